#include "app/FileUtils.h"

#include "app/formats.h"
#include "app/helpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

namespace {

QMutex g_hookMutex;
QString g_appDirOverride;
FileUtils::ConfirmHook g_confirmHook;

// Creates the folder when missing (one level); failures are left to the caller.
QString ensureDir(const QString& path)
{
    QDir dir(path);
    if (!dir.exists())
        QDir().mkdir(path);
    return path;
}

bool confirm(const QString& title, const QString& text)
{
    FileUtils::ConfirmHook hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_confirmHook;
    }
    if (hook)
        return hook(title, text);
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::NoButton);
    return box.exec() == QMessageBox::Yes;
}

bool moveToTrash(const QString& path)
{
    // The Trash lives in the data folder, which a fresh account may not have yet.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        QDir().mkpath(data);
    if (!QFile::moveToTrash(path)) {
        qDebug() << "Error deleting file";
        return false;
    }
    return true;
}

bool samePath(const QString& source, const QString& target)
{
    if (source == target)
        return true;
    const QFileInfo a(source);
    const QFileInfo b(target);
    if (a.exists() && b.exists())
        return a.canonicalFilePath() == b.canonicalFilePath();
    return QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath());
}

// Puts a copy of source beside target under a temporary name, then renames it over the
// target, so that the target is either the old or the new file at every moment.
bool replaceWithCopy(const QString& source, const QString& target)
{
    const QFileInfo targetInfo(target);
    QTemporaryFile temp(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
                        + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (temp.write(buffer, n) != n)
            return false;
    }
    if (!temp.flush())
        return false;
    temp.setPermissions(in.permissions());
    const QString tempPath = temp.fileName();
    temp.close();
    // rename(2) replaces the target atomically; QFile::rename refuses existing targets.
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

bool moveOrCopy(const QString& source, const QString& target, bool move)
{
    if (samePath(source, target))
        return true;
    if (!QFileInfo(source).isFile())
        return false;
    if (move) {
        const bool targetExists = QFileInfo::exists(target);
        if (!targetExists && QFile::rename(source, target))
            return true;
        // Same file system: rename(2) replaces an existing target atomically.
        if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
            return true;
        // Across file systems: copy into place first, then remove the source.
        if (!replaceWithCopy(source, target))
            return false;
        QFile::remove(source);
        return true;
    }
    if (!QFileInfo::exists(target))
        return QFile::copy(source, target);
    return replaceWithCopy(source, target);
}

QString intoFolder(const QString& folder, const QString& source)
{
    const QString name = QFileInfo(source).fileName();
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString join(const QString& first, const QString& second)
{
    if (second.startsWith(QLatin1Char('/')))
        return second;
    QString result = first;
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return dj::toUniversalSeparators(result + second);
}

void listInto(const QString& folder, bool recursive, QList<QFileInfo>& result)
{
    QDir dir(folder);
    const QStringList entries = dir.entryList(
        QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot,
        QDir::Name | QDir::DirsLast);
    QStringList folders;
    for (const QString& name : entries) {
        const QString path = join(folder, name);
        const QFileInfo info(path);
        if (dj::dbase::isSuppordetExtension(info.suffix().toLower()))
            result.append(info);
        if (recursive && info.isDir())
            folders.append(path);
    }
    for (const QString& sub : std::as_const(folders))
        listInto(sub, true, result);
}

} // namespace

QString FileUtils::getAppDir()
{
    {
        QMutexLocker lock(&g_hookMutex);
        if (!g_appDirOverride.isEmpty())
            return g_appDirOverride;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

void FileUtils::setAppDirOverride(const QString& folder)
{
    QMutexLocker lock(&g_hookMutex);
    g_appDirOverride = folder;
}

void FileUtils::setConfirmHook(ConfirmHook hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_confirmHook = std::move(hook);
}

QString FileUtils::getRecordDir()
{
    return ensureDir(getAppDir() + QStringLiteral("/Records"));
}

QString FileUtils::getSamplesDir()
{
    return ensureDir(QDir(getAppDir() + QStringLiteral("/Samples")).absolutePath());
}

QString FileUtils::getArrangerSamplesDir()
{
    return ensureDir(getAppDir() + QStringLiteral("/Sequencer Samples"));
}

QString FileUtils::getVSTDir()
{
    return getAppDir() + QStringLiteral("/VST Plugins");
}

QString FileUtils::getBassPluginsDir()
{
    return getAppDir() + QStringLiteral("/plugins");
}

QString FileUtils::getHomeDir()
{
    return QDir::homePath();
}

QString FileUtils::getMusicDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

QString FileUtils::getMyDocumentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool FileUtils::deleteFile(const QString& path, bool askAndTrash)
{
    if (!askAndTrash)
        return QFile::remove(path);
    if (!confirm(QStringLiteral("Are you sure?"),
                 QStringLiteral("\nDeleting file:\n") + path))
        return false;
    return moveToTrash(path);
}

bool FileUtils::deleteFiles(const QStringList& paths, bool)
{
    if (!confirm(QStringLiteral("Are you sure?"),
                 QStringLiteral("\nDeleting ") + QString::number(paths.size())
                     + QStringLiteral(" files:\n")))
        return false;
    bool all = true;
    for (const QString& path : paths)
        all = moveToTrash(path) && all;
    return !paths.isEmpty() && all;
}

bool FileUtils::moveFile(const QString& source, const QString& target)
{
    return moveOrCopy(source, target, true);
}

bool FileUtils::copyFile(const QString& source, const QString& target)
{
    return moveOrCopy(source, target, false);
}

bool FileUtils::moveFiles(const QStringList& sources, const QString& folder)
{
    bool all = true;
    for (const QString& source : sources)
        all = moveOrCopy(source, intoFolder(folder, source), true) && all;
    return all;
}

bool FileUtils::writeFileAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool FileUtils::copyFiles(const QStringList& sources, const QString& folder)
{
    bool all = true;
    for (const QString& source : sources)
        all = moveOrCopy(source, intoFolder(folder, source), false) && all;
    return all;
}

QList<QFileInfo> FileUtils::getFilesInDir(const QString& folder, bool recursive)
{
    QList<QFileInfo> result;
    listInto(folder, recursive, result);
    return result;
}

namespace dj {

QString get_application_directory()
{
    return FileUtils::getAppDir();
}

QString get_user_directory()
{
    const QString documents = FileUtils::getMyDocumentsDir();
    const QString path = documents + QLatin1Char('/') + QStringLiteral("KELVRA 18");
    // A fresh home may have no Documents folder yet; create it with the user folder.
    QDir().mkpath(path);
    return path;
}

QString get_loop_samples_directory()
{
    const QString records = get_user_directory() + QStringLiteral("/Records");
    QDir().mkdir(records);
    const QString samples = records + QStringLiteral("/Samples");
    QDir().mkdir(samples);
    return samples;
}

QString get_party_playlist_path()
{
    const QString party = ensureDir(get_user_directory() + QStringLiteral("/Party"));
    return party + QStringLiteral("/Party.m3u");
}

} // namespace dj
