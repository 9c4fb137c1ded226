#pragma once
// Folders of the application and of the user, and the file operations of the library
// browser and the sampler. Stateless; the folder functions may run on any thread.

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class FileUtils {
public:
    FileUtils() = default;

    // Application folders.
    static QString getAppDir();
    static QString getRecordDir();           // created when missing
    static QString getSamplesDir();          // absolute, created when missing
    static QString getArrangerSamplesDir();  // created when missing
    static QString getVSTDir();
    static QString getBassPluginsDir();

    // User folders.
    static QString getHomeDir();
    static QString getMusicDir();
    static QString getMyDocumentsDir();

    // Moves a file into the user's Trash ("$XDG_DATA_HOME/Trash", by default
    // "~/.local/share/Trash", made when missing) with its ".trashinfo" beside it in "info",
    // under a name of its own there. False, with the reason in `error`, when the file is
    // not in that Trash afterwards; `where` gets the file's path in the Trash.
    static bool moveToTrash(const QString& path, QString* error = nullptr, QString* where = nullptr);
    // Deletes one file: without question permanently; with question (after Yes) to the Trash.
    static bool deleteFile(const QString& path, bool askAndTrash);
    // Asks once, then moves each file to the Trash (a file that cannot go is logged). True
    // when the user said yes and at least one file went to the Trash.
    static bool deleteFiles(const QStringList& paths, bool askAndTrash = true);
    // Move or copy one file onto a target; an existing target is replaced only once the new
    // file is complete, and a source that is the target itself is left alone.
    static bool moveFile(const QString& source, const QString& target);
    static bool copyFile(const QString& source, const QString& target);
    // Move or copy files into a folder; goes on after a failure, true when all succeeded.
    static bool moveFiles(const QStringList& sources, const QString& folder);
    static bool copyFiles(const QStringList& sources, const QString& folder);
    // The two names stand for one file on disk: the same text, or the same device and inode
    // however the path is spelled (a linked folder, a hard link, a bind mount).
    static bool sameFile(const QString& a, const QString& b);
    // Replaces a file's content so that a crash or a full disk leaves the old content or the
    // new, never a part of it. False when the new content could not be written.
    static bool writeFileAtomically(const QString& path, const QByteArray& data);

    // Keeps a document the program cannot read under "<path>.broken-<date>-<time>" (a
    // counter added where that name is taken), moved, or copied where it cannot move.
    // The name it was kept under, or an empty text when it could not be kept.
    static QString keepAside(const QString& path);

    // Only regular files are read: a device (/dev/zero), a FIFO or a socket blocks or never
    // ends. isRegularFile: the path (symbolic links followed) names a regular file of at
    // most maxBytes bytes. readRegularFile: its bytes, the file opened without blocking
    // and checked on the opened file itself; false, with the reason, for anything else.
    static constexpr qint64 kMaxTrackFileBytes = qint64(16) << 30;
    static bool isRegularFile(const QString& path, qint64 maxBytes = kMaxTrackFileBytes);
    static bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* error = nullptr);

    // Playable audio files of a folder (name order, folders' files after), optionally
    // descending into sub-folders.
    static QList<QFileInfo> getFilesInDir(const QString& folder, bool recursive);

    // Replaces the application folder (tests and relocated installs); empty restores
    // the executable's folder.
    static void setAppDirOverride(const QString& folder);

    // The delete questions go through this hook when set: it gets the title and text and
    // returns true for Yes. Without a hook a modal message box asks.
    using ConfirmHook = std::function<bool(const QString& title, const QString& text)>;
    static void setConfirmHook(ConfirmHook hook);
};

namespace dj {

QString get_application_directory();
// The user folder "<Documents>/KELVRA 18", created on every call.
QString get_user_directory();
// "<user folder>/Records/Samples", both levels created on every call.
QString get_loop_samples_directory();
// "<user folder>/Party/Party.m3u"; the "Party" folder is created, the file is not.
QString get_party_playlist_path();

} // namespace dj
