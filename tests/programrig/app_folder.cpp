/*
 * Builds a temporary folder holding a link to the build's skin and copies of both sample kits,
 * then makes its bin folder the program's own. A static object does this on the first call, and
 * later calls return the same result.
 */
#include "app_folder.h"

#include "app/FileUtils.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace rig {

namespace {

struct InstalledFolder {
    InstalledFolder()
    {
        const QString bin = dir.path() + QStringLiteral("/bin");
        ok = dir.isValid()
             && QFile::link(kt::binaryDir() + QStringLiteral("/skin"), dir.path() + QStringLiteral("/skin"));
        for (const char* kit : {"Samples", "Sequencer Samples"}) {
            const QString from = kt::binaryDir() + QStringLiteral("/bin/") + QLatin1String(kit);
            const QString to = bin + QLatin1Char('/') + QLatin1String(kit);
            ok = ok && QDir().mkpath(to);
            const QStringList files = QDir(from).entryList(QDir::Files);
            // A missing kit folder lists as empty, so this count also turns that case into false.
            ok = ok && files.size() == 4;
            for (const QString& f : files)
                ok = ok && QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
        }
        if (ok)
            FileUtils::setAppDirOverride(bin);
    }
    QTemporaryDir dir;
    bool ok = false;
};

} // namespace

bool useInstalledFolder()
{
    static InstalledFolder folder;
    return folder.ok;
}

} // namespace rig
