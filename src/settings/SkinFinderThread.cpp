#include "settings/SkinFinderThread.h"

#include "model/skin.h"

#include <QDir>
#include <QFileInfo>

namespace dj {

QStringList SkinFinderThread::searchFolders()
{
    QStringList folders;
    for (const QString& folder : model::skin_search_folders())
        if (QFileInfo(folder).isDir() && QFileInfo(folder).isExecutable())
            folders << folder;
    if (folders.isEmpty())
        folders << model::skin_folder_path();
    return folders;
}

void SkinFinderThread::update_skin_list()
{
    model::skin document;
    QStringList names, paths, refused;
    for (const QString& folder : searchFolders()) {
        const QFileInfoList files = QDir(folder).entryInfoList(
            {QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
            QDir::Name | QDir::IgnoreCase | QDir::Reversed);
        for (const QFileInfo& file : files) {
            const QString path = file.absoluteFilePath();
            if (paths.contains(path))
                continue;
            if (!document.quick_load_xml(path)) {
                refused << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), document.last_refusal);
                continue;
            }
            names << (document.title.isEmpty() ? file.completeBaseName() : document.title);
            paths << path;
        }
    }
    emit skin_finder_refused(refused);
    emit skin_finder_finished(names, paths);
}

} // namespace dj
