#include "settings/SkinFinderThread.h"

#include "model/skin.h"

#include <QDir>
#include <QFileInfo>


namespace dj {

QStringList SkinFinderThread::searchFolders()
{
    // The start-up's own search folders; the bundle's skin folder only when none of the
    // names could be entered, even when the folders entered hold no skin.
    QStringList folders = model::skin_search_folders();
    if (folders.isEmpty())
        folders << model::skin_folder_path();
    return folders;
}

void SkinFinderThread::update_skin_list()
{
    model::skin document;
    QStringList names, paths;
    for (const QString& folder : searchFolders()) {
        const QFileInfoList files = QDir(folder).entryInfoList(
            {QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
            QDir::Name | QDir::IgnoreCase | QDir::Reversed);
        for (const QFileInfo& file : files) {
            const QString path = file.absoluteFilePath();
            if (paths.contains(path))
                continue;
            if (!document.quick_load_xml(path))
                continue;
            names << (document.title.isEmpty() ? file.completeBaseName() : document.title);
            paths << path;
        }
    }
    emit skin_finder_finished(names, paths);
}

} // namespace dj
