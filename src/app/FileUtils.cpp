/*
 * Locates the folders of the application and the user, and trashes, moves, copies, lists and reads
 * files. The public methods lead into helpers of the unnamed namespace: moves and copies run
 * through moveOrCopy, which turns to replaceWithCopy where a rename cannot do the job, and
 * trashing runs through trashFile, which reserves a name in the Trash before it touches the file.
 * The folder override and the confirm hook are the only state kept between calls; one mutex guards
 * both, and a new value affects only the calls that read it afterwards.
 */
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

#include <QDateTime>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_hookMutex;
QString g_appDirOverride;
FileUtils::ConfirmHook g_confirmHook;

// Creates the folder when missing (one level); failures are left to the caller.
QString ensureDir(const QString& path)
{
    // Makes the last level only, so the parent must exist; the path comes back even when the
    // folder could not be made.
    QDir dir(path);
    if (!dir.exists())
        QDir().mkdir(path);
    return path;
}

bool confirm(const QString& title, const QString& text)
{
    // The hook is copied under the lock and called after its release, because a hook that itself
    // called getAppDir or setConfirmHook would otherwise deadlock on the non-recursive mutex.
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

// The user's Trash of the desktop's trash convention: "$XDG_DATA_HOME/Trash" (by default
// "~/.local/share/Trash") with its "files" and "info" folders, each made when missing with
// access for the user alone. Empty when it cannot be made.
QString userTrash(QString* error)
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is treated like an unset one, so the Trash never depends on the
    // current folder.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    const QString trash = QDir::cleanPath(data + QStringLiteral("/Trash"));
    // The mkdir below makes a single level, so the parents of the Trash have to exist first.
    QDir().mkpath(QDir::cleanPath(data));
    // The order matters: the Trash itself has to be there before its two sub-folders.
    for (const QString& folder : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
        const QByteArray name = QFile::encodeName(folder);
        // EEXIST is no failure here, but it does not tell what holds the name; the lstat below
        // does.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = QStringLiteral("the Trash folder %1 cannot be made: %2")
                             .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
            return QString();
        }
        struct stat st {};
        // lstat does not follow links, so a symbolic link in place of a folder is refused even
        // when it points to one. Adding entries to a folder takes both write and search
        // permission.
        if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(name.constData(), W_OK | X_OK) != 0) {
            if (error)
                *error = QStringLiteral("the Trash folder %1 is not a folder the user can write").arg(folder);
            return QString();
        }
    }
    return trash;
}

// The n-th name a file may take in the Trash: its own, then "name.2.suffix", ...
QString trashName(const QFileInfo& file, int n)
{
    if (n <= 1)
        return file.fileName();
    // With n = 2, "song.mp3" becomes "song.2.mp3", "a.tar.gz" becomes "a.tar.2.gz" and "README"
    // becomes "README.2". Only the last suffix is split off, so the file type stays readable.
    const QString suffix = file.suffix();
    const QString stem = suffix.isEmpty() ? file.fileName() : file.completeBaseName();
    return stem + QLatin1Char('.') + QString::number(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool replaceWithCopy(const QString& source, const QString& target);

// Copies a file that cannot be renamed into the Trash (another file system) under its
// Trash name; the copy is complete before it takes that name.
bool copyIntoTrash(const QString& source, const QString& target)
{
    // replaceWithCopy would overwrite an existing target, which here would be another trashed
    // file.
    if (QFileInfo::exists(target))
        return false;
    return replaceWithCopy(source, target);
}

// Works in three steps: find a free name and reserve it with the information file, write that
// file, then bring the file itself over. Each failure after the reservation removes the
// information file again, so no entry stays without its file.
bool trashFile(const QString& path, QString* error, QString* where)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        // Logged even when the caller passes no error pointer, as deleteFile and deleteFiles do.
        qDebug() << "Error deleting file";
        return false;
    };
    const QFileInfo file(path);
    // exists() follows links, so a link whose target is gone needs the second test; such a link
    // can still be trashed.
    if (!file.exists() && !file.isSymLink())
        return fail(QStringLiteral("the file does not exist"));
    const QString absolute = QDir::cleanPath(file.absoluteFilePath());
    QString why;
    const QString trash = userTrash(&why);
    if (trash.isEmpty())
        return fail(why);
    // The added slash keeps a neighbour such as "Trash2" from counting as inside "Trash".
    if (absolute == trash || absolute.startsWith(trash + QLatin1Char('/')))
        return fail(QStringLiteral("the file is in the Trash already"));
    // The information file is made first, exclusively: it reserves the name.
    constexpr int kNames = 10000;
    QString name, info;
    int fd = -1;
    // A name is free only when neither "files" nor "info" has it. If "song.mp3" is taken in
    // either, the next round tries "song.2.mp3"; an error other than EEXIST ends the search, as
    // another name would not help.
    for (int n = 1; n <= kNames && fd < 0; ++n) {
        name = trashName(file, n);
        info = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        struct stat st {};
        if (::lstat(QFile::encodeName(trash + QStringLiteral("/files/") + name).constData(), &st) == 0)
            continue;
        // O_EXCL makes the check and the creation one step, so two processes trashing files of the
        // same name cannot both get it.
        fd = ::open(QFile::encodeName(info).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return fail(QStringLiteral("%1: %2").arg(info, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (fd < 0)
        return fail(QStringLiteral("no free name in the Trash"));
    // Slashes stay as they are and other special characters are percent-encoded: "/home/u/a b.mp3"
    // is stored as "/home/u/a%20b.mp3". The deletion time is local time.
    const QByteArray text = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/")
                            + "\nDeletionDate="
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1()
                            + "\n";
    // A short write, for instance on a full disk, counts as a failure too.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    const QByteArray infoName = QFile::encodeName(info);
    if (!written) {
        ::unlink(infoName.constData());
        return fail(QStringLiteral("the Trash information cannot be written"));
    }
    const QString target = trash + QStringLiteral("/files/") + name;
    const QByteArray from = QFile::encodeName(absolute);
    const QByteArray to = QFile::encodeName(target);
    if (::rename(from.constData(), to.constData()) != 0) {
        // Saved at once, because the copy and the unlink calls below can overwrite errno before
        // the reason is reported.
        const int renameError = errno;
        bool copied = false;
        // Only a regular file is copied across file systems; a folder or a symbolic link fails
        // with the rename error.
        if (renameError == EXDEV && file.isFile() && !file.isSymLink() && copyIntoTrash(absolute, target)) {
            // If the source cannot be removed, the copy is taken back, so the file stays where it
            // was and is not left in both places.
            if (::unlink(from.constData()) == 0)
                copied = true;
            else
                ::unlink(to.constData());
        }
        if (!copied) {
            ::unlink(infoName.constData());
            return fail(QString::fromLocal8Bit(std::strerror(renameError)));
        }
    }
    // Set on success only; after a failure the caller's text is unchanged.
    if (where)
        *where = target;
    return true;
}

// When both exist, links are resolved before comparing; otherwise only the spelling is cleaned, so
// "/m/x/../a.mp3" equals "/m/a.mp3". A move or copy onto itself can thus be recognised before
// anything is written.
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
    // The temporary file lies in the target's own folder because rename(2) works only within one
    // file system. On each early return below, its destructor removes the partial copy.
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
    // Brings buffered data to the system now, so that a write error shows up before the old target
    // is replaced.
    if (!temp.flush())
        return false;
    // A temporary file is created for its owner alone; without this the target would lose the
    // source's access rights.
    temp.setPermissions(in.permissions());
    // Asked for while the file is open: on Linux Qt may keep it unnamed until fileName() gives it
    // a name, and the rename needs one.
    const QString tempPath = temp.fileName();
    temp.close();
    // rename(2) replaces the target atomically; QFile::rename refuses existing targets.
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // The temporary name is gone after the rename, so the destructor has nothing left to remove.
    temp.setAutoRemove(false);
    return true;
}

bool moveOrCopy(const QString& source, const QString& target, bool move)
{
    if (samePath(source, target))
        return true;
    // Refuses folders and missing sources before the target is touched; a link to a regular file
    // passes.
    if (!QFileInfo(source).isFile())
        return false;
    if (move) {
        // A new target goes through QFile::rename, which never overwrites; an existing one needs
        // the calls below.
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
    // QFile::copy refuses an existing target, so replacing one takes the temporary copy.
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
    // An absolute second part wins and the first is dropped: "/m" and "/x/a.mp3" give "/x/a.mp3".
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
    // Hidden entries are left out, as QDir::Hidden is not asked for.
    const QStringList entries = dir.entryList(
        QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot,
        QDir::Name | QDir::DirsLast);
    QStringList folders;
    for (const QString& name : entries) {
        const QString path = join(folder, name);
        const QFileInfo info(path);
        // The suffix is lowered first, so "SONG.MP3" is tested as "mp3".
        if (dj::dbase::isSuppordetExtension(info.suffix().toLower()))
            result.append(info);
        if (recursive && info.isDir())
            folders.append(path);
    }
    // Sub-folders wait until this folder is finished, so its own entries come before anything
    // found deeper.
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
    // Serves calls made before the application object exists. The section drops the last part of
    // the path: "/opt/x/bin/app" gives "/opt/x/bin".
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
    // Has to be absolute, because Track compares it as text with a file's absolute folder to
    // recognise samples.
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
    // A refusal and a failed move both return false, so the caller cannot tell them apart by the
    // result.
    if (!confirm(QStringLiteral("Are you sure?"),
                 QStringLiteral("\nDeleting file:\n") + path))
        return false;
    return trashFile(path, nullptr, nullptr);
}

bool FileUtils::deleteFiles(const QStringList& paths, bool)
{
    if (!confirm(QStringLiteral("Are you sure?"),
                 QStringLiteral("\nDeleting ") + QString::number(paths.size())
                     + QStringLiteral(" files:\n")))
        return false;
    bool any = false;
    // trashFile stands left of the ||, so each path is tried even after an earlier one succeeded.
    for (const QString& path : paths)
        any = trashFile(path, nullptr, nullptr) || any;
    return any;
}

bool FileUtils::isRegularFile(const QString& path, qint64 maxBytes)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // A file of exactly maxBytes still passes, as it does in readRegularFile.
    return S_ISREG(st.st_mode) && qint64(st.st_size) <= maxBytes;
}

bool FileUtils::readRegularFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no file name"));
    // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("it is not a regular file"));
    }
    // Checked before the buffer is allocated, so the limit also bounds the memory used.
    if (qint64(st.st_size) > maxBytes) {
        ::close(fd);
        return fail(QStringLiteral("the file is larger than %1 bytes").arg(maxBytes));
    }
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qint64 got = 0;
    // A file that grows while it is read is taken up to the size it had.
    while (got < bytes.size()) {
        // One read may give less than asked: a 10-byte file may arrive as 4 and then 6 bytes, so
        // each read continues at the offset reached.
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    // A file that shrank meanwhile ends early; the part of the buffer that was never filled is cut
    // off.
    bytes.truncate(qsizetype(got));
    if (data)
        *data = std::move(bytes);
    return true;
}

bool FileUtils::moveToTrash(const QString& path, QString* error, QString* where)
{
    return trashFile(path, error, where);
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

QString FileUtils::keepAside(const QString& path)
{
    const QString stem = path + QStringLiteral(".broken-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString kept = stem;
    // The first name has no counter; later ones within the same second end in "-2", "-3" and so
    // on.
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = stem + QLatin1Char('-') + QString::number(n);
    // Neither call overwrites an existing file, so an earlier kept document survives.
    if (QFile::rename(path, kept) || QFile::copy(path, kept))
        return kept;
    return QString();
}

bool FileUtils::writeFileAtomically(const QString& path, const QByteArray& data)
{
    // QSaveFile writes to a temporary file, and only commit() puts it in place of the old one;
    // leaving before that keeps the old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool FileUtils::sameFile(const QString& a, const QString& b)
{
    // Equal texts count as the same even when no such file exists; different texts need both files
    // to be there.
    if (a == b)
        return true;
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one device, so both values must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
    // mkdir makes one level at a time, so "Records" has to come before "Samples".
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
