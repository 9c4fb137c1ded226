// Favourite folders, playlists and automix.

#include "dbase/VPlaylistDatabase.h"

#include "app/FileUtils.h"
#include "app/formats.h"
#include "app/helpers.h"
#include "app/trace.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/workers/M3UPlaylist.h"
#include "dbase/workers/PLSPlaylist.h"
#include "dbase/workers/XSPFPlaylist.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dj {
namespace dbase {

// ----- favourite folders --------------------------------------------------------------------

QStringList VPlaylistDatabase::GetFavoriteFolderList()
{
    // The list is flat, three strings per folder: id, path, display name. Readers have to step
    // through it by three. Databases that cannot be opened or queried are left out and the others
    // still count.
    QStringList out;
    for (const QString& root : m_connections.roots()) {
        QSqlDatabase* db = connectDB(root, true);
        if (!db)
            continue;
        QSqlQueryDebugOnError q(*db);
        q.prepare(QStringLiteral("SELECT FolderID,FolderPath,DisplayName from tblFolderScan"));
        if (!q.exec())
            continue;
        while (q.next()) {
            QString path = q.value(1).toString();
            // Undoes the short form written by AddFavoriteFolder: with the root "/mnt/usb",
            // "#/Sets" becomes "/mnt/usb/Sets". The root is the one the database was opened for,
            // so a drive mounted elsewhere still yields valid paths.
            if (path.startsWith(QLatin1Char('#')))
                path = root + path.mid(1);
            out << q.value(0).toString() << path << q.value(2).toString();
        }
    }
    return out;
}

QString VPlaylistDatabase::AddFavoriteFolder(const QString& path, const QString& displayName)
{
    QString root = m_connections.rootContaining(path);
    QString stored = path;
    // A folder below a known root is stored relative to it: with the root "/mnt/usb",
    // "/mnt/usb/Sets" is kept as "#/Sets". Other folders go into the main database with their full
    // path.
    if (!root.isEmpty())
        stored = QStringLiteral("#") + path.mid(root.size());
    else
        root = m_mainRoot;
    QSqlDatabase* db = connectDB(root, true);
    if (!db)
        return QString();
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("INSERT INTO tblFolderScan(Scan,FolderPath, DisplayName) values(0, :path, :displayName)"));
    q.bindValue(QStringLiteral(":path"), stored);
    q.bindValue(QStringLiteral(":displayName"), displayName);
    // An empty string means that nothing was added; otherwise the caller gets the new row's id,
    // which RemoveFavoriteFolder takes.
    if (!q.exec())
        return QString();
    return q.lastInsertId().toString();
}

void VPlaylistDatabase::RemoveFavoriteFolder(const QString& path, const QString& folderId)
{
    // The path only picks the database; the row itself is found by its id. Ids are given out by
    // each database on its own, so the same id may stand for another folder elsewhere.
    QString root = m_connections.rootContaining(dj::toUniversalSeparators(path));
    if (root.isEmpty())
        root = m_mainRoot;
    QSqlDatabase* db = connectDB(root, true);
    if (!db)
        return;
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("DELETE FROM tblFolderScan WHERE FolderID=:id"));
    q.bindValue(QStringLiteral(":id"), folderId);
    q.exec();
}

void VPlaylistDatabase::RenameFavoriteFolder(const QString& path, const QString& displayName)
{
    const QString universal = dj::toUniversalSeparators(path);
    QString root = m_connections.rootContaining(universal);
    QString stored = universal;
    // Builds the same "#" form that AddFavoriteFolder stores, because the row is looked up by that
    // text. With a full path, a folder below a root would match nothing.
    if (!root.isEmpty())
        stored = QStringLiteral("#") + universal.mid(root.size());
    else
        root = m_mainRoot;
    QSqlDatabase* db = connectDB(root, true);
    if (!db)
        return;
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("UPDATE tblFolderScan SET DisplayName=:displayname WHERE FolderPath=:path"));
    q.bindValue(QStringLiteral(":displayname"), displayName);
    q.bindValue(QStringLiteral(":path"), stored);
    q.exec();
}

// ----- playlists: listing and reading ------------------------------------------------------

namespace {

QString playlistFolder()
{
    return dj::toUniversalSeparators(dj::get_user_directory() + QStringLiteral("/Playlist/"));
}

} // namespace

QStringList VPlaylistDatabase::GetPlayLists()
{
    QStringList out;
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return out;
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("Select * from playlistdesc"));
    if (!q.exec())
        return out;
    while (q.next())
        out << q.value(0).toString() << q.value(1).toString() << q.value(3).toString();
    return out;
}

QFileInfoList VPlaylistDatabase::GetPlaylistsFromFolder()
{
    // The program's own playlists in every format it writes there, in the folder's order.
    return QDir(playlistFolder())
        .entryInfoList({QStringLiteral("*.m3u"), QStringLiteral("*.pls"), QStringLiteral("*.xspf")}, QDir::Files,
                       QDir::Unsorted);
}

bool VPlaylistDatabase::ReadPlaylistTracks(const QString& path, TrackList* tracks, QString* error)
{
    const QFileInfo fi(path);
    std::unique_ptr<PlaylistFile> playlist(playlistForFile(fi));
    // False with the error text left alone means that the file's format has no reader;
    // FillPlaylistTracks uses that to tell this case from a failed read.
    if (!playlist)
        return false;
    // The entries are read first and the error text is checked afterwards, so an empty playlist
    // without an error is a valid result.
    const QStringList entries = playlist->GetTracksPaths();
    if (!playlist->errorString().isEmpty()) {
        if (error)
            *error = playlist->errorString();
        return false;
    }
    TrackList list;
    list.reserve(entries.size());
    for (const QString& entry : entries) {
        const QFileInfo file(entry);
        // An entry whose file does not exist is kept, so a playlist does not lose tracks that lie
        // on a drive that is not connected. Only something that exists and is no regular file is
        // left out.
        if (file.exists() && !file.isFile())
            continue; // a folder, FIFO or device never becomes a track
        // A new Track is made only when the library does not hold the path yet, so playlist and
        // library share one record. An entry listed twice appears twice, both times as the same
        // record.
        list.append(m_allTracksTakeOrInsert(entry, [&] { return TrackPtr(new Track(file, false, false)); }));
    }
    // Written only on success; a failed read leaves the caller's list as it was. The pointer may
    // be null when only the result matters.
    if (tracks)
        *tracks = std::move(list);
    return true;
}

bool VPlaylistDatabase::FillPlaylistTracks(const QString& path, int key)
{
    TrackList list;
    QString error;
    if (!ReadPlaylistTracks(path, &list, &error)) {
        // A playlist that cannot be read changes nothing: the list it had stays.
        if (error.isEmpty())
            qDebug() << "Could not load playlist file " << path;
        else
            emitAction(UI_browser_error, 0, error);
        return false;
    }
    // Replaces the whole list held under this key.
    m_playlistTracks.insert(key, list);
    return true;
}

// ----- playlists: writing -----------------------------------------------------------------------

void VPlaylistDatabase::UpdateCurrentPlaylist(int key)
{
    if (!m_playlistSelected || m_currentPlaylist.isEmpty())
        return;
    UpdatePlaylist(m_currentPlaylist, key);
}

bool VPlaylistDatabase::UpdatePlaylist(const QString& path, int key)
{
    // A key without a list gives an empty one, and rows and file are then written with no entries,
    // so the key has to be filled before this call.
    const TrackList list = m_playlistTracks.value(key);
    // The rows of a registered playlist are replaced, each by the track's stored path; a
    // file that was never registered gets no rows. The file is rewritten either way.
    if (QSqlDatabase* db = connectDB(m_mainRoot, true)) {
        const QString id = playlistIdOf(db, path);
        if (!id.isEmpty()) {
            QStringList stored;
            for (const TrackPtr& t : list) {
                if (!t)
                    continue;
                // Each track is locked just long enough to copy its stored path, and none is
                // locked while the database is written.
                QMutexLocker lock(&t->mutex);
                stored.append(t->absolutepath_2_db());
            }
            replacePlaylistRows(db, id, stored);
        }
    }
    return writePlaylistFile(path, list);
}

bool VPlaylistDatabase::WritePlaylist(const QString& path, const TrackList& list)
{
    // The file comes first: a playlist that could not be written is not registered.
    if (!writePlaylistFile(path, list))
        return false;
    registerPlaylist(dj::toUniversalSeparators(path), QFileInfo(path).fileName(), GetTracksIds(list));
    return true;
}

bool VPlaylistDatabase::writePlaylistFile(const QString& path, const TrackList& list)
{
    // The file is rewritten in its own format, so it stays readable as what it is.
    const QFileInfo fi(path);
    QString error;
    bool written = false;
    // The numbers match the format argument of SavePlaylist: 0 is M3U, 1 is PLS and 2 is XSPF.
    switch (getFormat(fi)) {
    case 0: {
        M3UPlaylist m3u(list);
        written = m3u.save(fi, false);
        error = m3u.errorString();
        break;
    }
    case 1: {
        PLSPlaylist pls(list);
        written = pls.save(fi, false);
        error = pls.errorString();
        break;
    }
    case 2: {
        XSPFPlaylist x(list);
        // An XSPF playlist carries its title inside the file, so the title is read from the old
        // file before the save below overwrites it.
        x.setName(XSPFPlaylist(fi, false).name());
        written = x.savePlaylist(fi, false);
        error = x.errorString();
        break;
    }
    // Any other format writes nothing and leaves the error empty, so the caller gets false without
    // a message being shown.
    default:
        break;
    }
    if (!written && !error.isEmpty())
        emitAction(UI_browser_error, 0, error);
    return written;
}

QString VPlaylistDatabase::playlistIdOf(QSqlDatabase* db, const QString& url)
{
    QSqlQueryDebugOnError q(*db);
    // Matches the url letter for letter, unlike samePlaylistFile, so callers must pass it in the
    // form it was registered with. An empty result covers both an unknown playlist and a failed
    // query.
    q.prepare(QStringLiteral("SELECT id FROM playlistdesc WHERE url=:url"));
    q.bindValue(QStringLiteral(":url"), url);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return QString();
}

void VPlaylistDatabase::replacePlaylistRows(QSqlDatabase* db, const QString& id, const QStringList& paths)
{
    // Removal and new rows form one transaction, so others do not see a half-filled playlist. If
    // none could be begun, tx is false, the statements take effect one by one and the commit below
    // is skipped.
    const bool tx = LibraryConnections::beginWrite(*db);
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("DELETE FROM playlists WHERE playlistId=:playlistId"));
    q.bindValue(QStringLiteral(":playlistId"), id);
    q.exec();
    // One statement for every row: a playlist may hold many thousands of entries.
    q.prepare(QStringLiteral("INSERT INTO playlists (playlistId,trackId) VALUES(:playlistId,:trackId)"));
    // The rows go in with the order of the list, and a track listed twice gets two rows. A row
    // that fails is logged and the rest still go in.
    for (const QString& p : paths) {
        q.bindValue(QStringLiteral(":playlistId"), id);
        q.bindValue(QStringLiteral(":trackId"), p);
        if (!q.exec())
            TRACE("Unable to insert database entry for playlists");
    }
    // When the commit fails, the rollback brings the old rows back and leaves no transaction open
    // on the connection.
    if (tx && !db->commit())
        db->rollback();
}

QString VPlaylistDatabase::SavePlaylist(int format, const QString& name, int key, bool party)
{
    return SavePlaylist(format, name, m_playlistTracks.value(key), party);
}

QString VPlaylistDatabase::SavePlaylist(int format, const QString& name, const TrackList& list, bool party)
{
    // The party playlist has one set path and ignores the given name; other playlists get a path
    // made from name and format.
    const QString path = party ? dj::get_party_playlist_path() : createPlaylistPath(name, format);
    // Declared outside the switch because the object is needed after it, for its error text on
    // failure or for its path, name and tracks when it is registered.
    std::unique_ptr<PlaylistFile> playlist;
    bool written = false;
    switch (format) {
    case 0: {
        auto p = std::make_unique<M3UPlaylist>(list);
        p->setName(path);
        written = p->save(QFileInfo(path), false);
        playlist = std::move(p);
        break;
    }
    case 1: {
        auto p = std::make_unique<PLSPlaylist>(list);
        p->setName(path);
        written = p->save(QFileInfo(path), false);
        playlist = std::move(p);
        break;
    }
    case 2: {
        auto p = std::make_unique<XSPFPlaylist>(list);
        p->setName(path);
        written = p->savePlaylist(QFileInfo(path), false);
        playlist = std::move(p);
        break;
    }
    default:
        return path; // no playlist format: nothing written, nothing registered
    }
    // A playlist whose file could not be written is reported, neither registered nor
    // given a path.
    if (!written) {
        emitAction(UI_browser_error, 0, playlist->errorString());
        return QString();
    }
    // Reached only with the file written. Registration then takes its values from the playlist
    // object, not from this method's arguments.
    AddPlaylist(playlist.get());
    return path;
}

void VPlaylistDatabase::AddPlaylist(PlaylistFile* playlist)
{
    if (playlist)
        AddPlaylist(playlist->path(), playlist->name(), playlist->tracks());
}

void VPlaylistDatabase::AddPlaylist(const QString& url, const QString& name, const TrackList& tracks)
{
    // A fill worker registers the playlists it read on its own thread and connection (a
    // playlist of many thousands of rows would hold the GUI thread otherwise).
    registerPlaylist(url, name, GetTracksIds(tracks));
}

void VPlaylistDatabase::RegisterPlaylist(const QString& url, const QString& name, const TrackList& tracks)
{
    registerPlaylist(url, name, GetTracksIds(tracks));
}

void VPlaylistDatabase::registerPlaylist(const QString& url, const QString& name, const QStringList& paths)
{
    // Threads register one after another: a playlist's row is looked up, then made.
    static QMutex registering;
    QMutexLocker lock(&registering);
    if (QSqlDatabase* db = connectDB(m_mainRoot, true)) {
        // Looked up by url first, so registering a playlist again keeps its id and only replaces
        // its rows. The name in an existing row is not changed.
        QString id = playlistIdOf(db, url);
        if (id.isEmpty()) {
            QSqlQueryDebugOnError q(*db);
            q.prepare(QStringLiteral("INSERT INTO playlistdesc (name,description,url) VALUES (:name,:description,:url)"));
            q.bindValue(QStringLiteral(":name"), name);
            q.bindValue(QStringLiteral(":description"), QString(""));
            q.bindValue(QStringLiteral(":url"), url);
            if (!q.exec())
                TRACE("Unable to insert database entry for file");
            // Reading the id back by url also checks the insert: if that failed, the id stays
            // empty and no track rows are written for it.
            id = playlistIdOf(db, url);
        }
        if (id.isEmpty())
            TRACE("invalid playlist id");
        else
            replacePlaylistRows(db, id, paths);
    }
    // A worker's connection is not kept: the thread may serve anything next.
    if (QThread::currentThread() != thread())
        m_connections.closeInThisThread(m_mainRoot);
}

bool VPlaylistDatabase::CheckDbForPlaylist(const QString& url)
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return false;
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("SELECT id FROM playlistdesc WHERE url=:url"));
    q.bindValue(QStringLiteral(":url"), url);
    // A failed query also gives false, so the answer means "known to be registered" and not
    // "surely absent" when it is negative.
    return q.exec() && q.next() && !q.value(0).toString().isEmpty();
}

QStringList VPlaylistDatabase::GetTracksIds(const TrackList& tracks)
{
    QStringList out;
    for (const TrackPtr& t : tracks) {
        if (!t)
            continue;
        QMutexLocker lock(&t->mutex);
        // The ids are the tracks' absolute paths. Order and repeated tracks are kept, since the
        // playlist rows are written from this list.
        out.append(t->columns[AbsolutePath]);
    }
    return out;
}

bool VPlaylistDatabase::samePlaylistFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // The cleaned text is compared first, which also works for files that are gone:
    // "/p/x/../a.m3u" equals "/p/a.m3u" without touching the disk.
    if (dj::toUniversalSeparators(QDir::cleanPath(a)) == dj::toUniversalSeparators(QDir::cleanPath(b)))
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    // Canonical paths resolve links, so two names of one file match. They are empty for a file
    // that does not exist; without the first test, two absent files would count as the same.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

namespace {

// A row copied out of the table, so that the query is over before the caller changes or deletes
// rows.
struct PlaylistRow {
    QString id;
    QString url;
};

// The registered playlists whose file is `path` (in the main database).
QList<PlaylistRow> playlistRowsOf(QSqlDatabase* db, const QString& path)
{
    QList<PlaylistRow> rows;
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("SELECT id, url FROM playlistdesc"));
    if (!q.exec())
        return rows;
    while (q.next()) {
        const QString url = q.value(1).toString();
        // Compared here and not in SQL, since a url may be spelled differently or lead through a
        // link. Several rows can match one file, and callers treat them all.
        if (VPlaylistDatabase::samePlaylistFile(url, path))
            rows.append({q.value(0).toString(), url});
    }
    return rows;
}

} // namespace

bool VPlaylistDatabase::RenamePlaylist(const QString& path, const QString& newName)
{
    // The new name is a file name in the playlist's own folder, never a path.
    if (path.isEmpty() || newName.isEmpty() || newName.contains(QLatin1Char('/')) || newName.contains(QLatin1Char('\\'))
        || newName == QLatin1String(".") || newName == QLatin1String(".."))
        return false;
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    const QString folder = file.absoluteDir().canonicalPath();
    if (folder.isEmpty())
        return false;
    // The name is used as given, suffix included; unlike RenameTrack, nothing is added to it.
    const QString newPath = folder + QLatin1Char('/') + newName;
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    // Collected before the rename: matching through canonical paths needs the file to be still at
    // its old place. Without a database the list stays empty, so the loop below never uses the
    // null pointer.
    const QList<PlaylistRow> rows = db ? playlistRowsOf(db, path) : QList<PlaylistRow>();
    // An existing file is never replaced; the rows follow the file only once it moved.
    if (QFileInfo::exists(newPath) || !QFile::rename(path, newPath))
        return false;
    for (const PlaylistRow& row : rows) {
        QSqlQueryDebugOnError q(*db);
        q.prepare(QStringLiteral("UPDATE playlistdesc SET name=:name, url=:newurl WHERE id=:id"));
        q.bindValue(QStringLiteral(":name"), newName);
        q.bindValue(QStringLiteral(":newurl"), newPath);
        q.bindValue(QStringLiteral(":id"), row.id);
        q.exec();
    }
    // The open playlist follows its file, otherwise UpdateCurrentPlaylist would go on writing to
    // the old path.
    if (samePlaylistFile(m_currentPlaylist, path))
        m_currentPlaylist = newPath;
    return true;
}

void VPlaylistDatabase::DeletePlaylist(const QString& path)
{
    if (path.isEmpty())
        return;
    if (QSqlDatabase* db = connectDB(m_mainRoot, true)) {
        // Collected while the file still exists, since samePlaylistFile may have to resolve links;
        // that is why the file is removed last.
        const QList<PlaylistRow> rows = playlistRowsOf(db, path);
        // No transaction is begun when nothing is registered. With one, the track rows and the
        // description of all matching entries go together or, if the commit fails, stay together.
        const bool tx = !rows.isEmpty() && LibraryConnections::beginWrite(*db);
        for (const PlaylistRow& row : rows) {
            QSqlQueryDebugOnError q(*db);
            q.prepare(QStringLiteral("DELETE FROM playlists WHERE playlistId=:playlistId"));
            q.bindValue(QStringLiteral(":playlistId"), row.id);
            q.exec();
            q.prepare(QStringLiteral("DELETE FROM playlistdesc WHERE id=:id"));
            q.bindValue(QStringLiteral(":id"), row.id);
            q.exec();
        }
        if (tx && !db->commit())
            db->rollback();
    }
    // The file the user chose to delete goes from the disk.
    QFile::remove(path);
    if (samePlaylistFile(m_currentPlaylist, path)) {
        // With the selection cleared, UpdateCurrentPlaylist returns early and cannot write the
        // deleted file anew, and StartAutomix refuses to start.
        m_currentPlaylist.clear();
        m_playlistSelected = false;
    }
}

// ----- automix ----------------------------------------------------------------------------------

dj::AUDIOTrackInfo VPlaylistDatabase::StartAutomix(int key, bool resume)
{
    QString current;
    {
        // The block ends before SendAutomixOptions, which locks the same mutex itself.
        QMutexLocker lock(&m_autoMixMutex);
        // Without a selected playlist or with an empty list the running mix is left as it was, and
        // the answer is the info for an empty path.
        if (!m_playlistSelected || m_playlistTracks.value(key).isEmpty())
            return GetMediaInfo(QString(), false, -1, dj::enPriorityNormal);
        if (resume) {
            // A resumed mix continues with the present tracks of its own playlist, so edits made
            // during the pause count. The key passed in only served the check above.
            m_autoMix.UpdateTracks(m_playlistTracks.value(m_autoMix.m_playlistId));
            m_autoMix.ContinueAutoMix();
        } else {
            m_autoMix.takeOver(AutoMixManager(key, m_playlistTracks.value(key)));
        }
        // Copied under the lock, so GetMediaInfo can work after it is released without the path
        // changing underneath.
        current = m_autoMix.m_currentTrack;
    }
    SendAutomixOptions();
    return GetMediaInfo(current, false, -1, dj::enPriorityNormal);
}

void VPlaylistDatabase::SendAutomixOptions()
{
    dj::AutomixOptions options;
    int key = 0;
    {
        // The values are copied under the lock and the signal is emitted after it. A slot
        // connected directly may then call back into the automix methods, which lock this mutex.
        QMutexLocker lock(&m_autoMixMutex);
        options.reserved = m_autoMix.m_optionFlag;
        options.fadeDuration = m_autoMix.m_fadeDuration;
        key = m_autoMix.m_playlistId;
    }
    dj::control_value v;
    v.extra = QVariant::fromValue(options);
    emit send_ui_action(UI_automix_config, key, v);
}

int VPlaylistDatabase::NumberOfAutomixTracks()
{
    QMutexLocker lock(&m_autoMixMutex);
    return int(m_autoMix.m_tracks.size());
}

bool VPlaylistDatabase::SetCurrentTrack(const QString& path, int key)
{
    QMutexLocker lock(&m_autoMixMutex);
    // A track chosen in another playlist must not move the running mix, so a foreign key is
    // refused. True means that the key matched; it does not tell whether the path was found.
    if (key != m_autoMix.m_playlistId)
        return false;
    m_autoMix.setCurrentTrack(path);
    return true;
}

int VPlaylistDatabase::GetCurrentAutomixTrack()
{
    QMutexLocker lock(&m_autoMixMutex);
    return m_autoMix.currentPosition();
}

dj::AUDIOTrackInfo VPlaylistDatabase::SetNextTrack()
{
    QString next;
    {
        QMutexLocker lock(&m_autoMixMutex);
        // The step and the reading of its result share one lock, so two callers cannot step in
        // between and both get the same track. The engine's automix event arrives here as well.
        m_autoMix.SetNextTrack();
        next = m_autoMix.m_nextTrack;
    }
    return GetMediaInfo(next, false, -1, dj::enPriorityNormal);
}

void VPlaylistDatabase::SetFadeDuration(int seconds)
{
    QMutexLocker lock(&m_autoMixMutex);
    // Only stored; the new value is sent out the next time SendAutomixOptions runs.
    m_autoMix.m_fadeDuration = seconds;
}

void VPlaylistDatabase::UpdateAutomixTracks(int key)
{
    QMutexLocker lock(&m_autoMixMutex);
    // Changes to a playlist that is not being mixed leave the running mix alone.
    if (key == m_autoMix.m_playlistId)
        m_autoMix.UpdateTracks(m_playlistTracks.value(key));
}

void VPlaylistDatabase::SetAutomixRepeat(bool on)
{
    QMutexLocker lock(&m_autoMixMutex);
    // Changes the flag of the present mix only and, like the fade duration, sends no notice.
    m_autoMix.m_repeat = on;
}

} // namespace dbase
} // namespace dj
