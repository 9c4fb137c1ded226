#include "settings/SkinFinderThread.h"

#include "model/skin.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace dj {

QStringList SkinFinderThread::searchFolders()
{
    static const std::array<const char*, 4> names = {"skin", "../skin", "../../skin", "KELVRA 18.app/Contents/skin"};
    // Each name is taken from the folder the one before entered, without ever changing the
    // process's working directory (the start-up may be reading skins from it meanwhile).
    QString base = QDir::currentPath();
    QStringList folders;
    for (const char* name : names) {
        const QString folder = QDir::cleanPath(QDir(base).absoluteFilePath(QLatin1String(name)));
        const QFileInfo info(folder);
        if (!info.isDir() || !info.isExecutable())
            continue;
        base = folder;
        folders << folder;
    }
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
