/*
 * Finds plug-ins, translations and fonts in folders passed in by the caller, and sets the
 * allocator's limits where glibc is used. pluginPaths() builds on pluginFolder(); the other
 * functions are independent of each other.
 */
#include "shell/startup.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif


#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QTranslator>

namespace dj::main {

QString pluginFolder(const QString& applicationFolder)
{
    // The ".." is resolved in the text of the path: "/opt/app/bin" gives "/opt/app", and the
    // folder looked for is "/opt/app/Plugins".
    const QString parent = QDir::cleanPath(QDir(applicationFolder).absolutePath() + QStringLiteral("/.."));
    const QString plugins = QDir(parent).absoluteFilePath(QStringLiteral("Plugins"));
    // Without a "Plugins" folder the parent of the application folder itself is searched.
    return QFileInfo(plugins).isDir() ? plugins : parent;
}

QStringList pluginPaths(const QString& applicationFolder, const QStringList& toolkitPaths)
{
    QStringList paths{pluginFolder(applicationFolder)};
    for (const QString& p : toolkitPaths) {
        // Cleaned before the comparison, which is by exact text: "/usr/lib/qt/" and "/usr/lib/qt"
        // count as one folder.
        const QString clean = QDir::cleanPath(p);
        if (!paths.contains(clean))
            paths << clean;
    }
    return paths;
}

bool loadTranslation(QTranslator& translator, const QString& applicationFolder, const QString& suffix,
                     const QString& systemLocale)
{
    const QString folder = applicationFolder + QStringLiteral("/locale");
    // A suffix wins over any locale: "de" gives "strings.de". With an empty suffix, a systemLocale
    // of "de_DE" gives "strings.de_DE", and the system is asked only when both are empty.
    const QString name = suffix.isEmpty()
        ? (systemLocale.isEmpty() ? QLocale::system().name() : systemLocale)
        : suffix;
    return translator.load(QStringLiteral("strings.") + name, folder);
}

QStringList addApplicationFonts(const QString& fontFolder)
{
    QStringList loaded;
    QDir dir(fontFolder);
    if (!dir.exists())
        return loaded;
    // The name filter ignores case as well, so "A.TTF" is found; "b.ttf" comes before it in the
    // list.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.ttf")},
                                                  QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                  QDir::Name | QDir::IgnoreCase | QDir::Reversed);
    for (const QFileInfo& fi : files) {
        const QString path = fi.canonicalFilePath();
        // Failure is -1, while 0 is a valid font id.
        if (QFontDatabase::addApplicationFont(path) < 0) {
            qDebug() << "Could not load" << path;
            qDebug() << "Currently only TrueType fonts, TrueType font collections, and OpenType fonts are supported.";
            continue;
        }
        loaded << path;
    }
    return loaded;
}

void setUpHeap()
{
#if defined(__GLIBC__)
    // Two: the GUI thread and every other thread do not wait on one lock.
    mallopt(M_ARENA_MAX, 2);
    // A threshold set once stays (and so does the trim threshold, 128 KiB).
    mallopt(M_MMAP_THRESHOLD, kHeapMapThreshold);
#endif
}

} // namespace dj::main
