// Writing tracks with their beat grids and cues, reading the tracks of one database, the
// start-up load, removable volumes, samples and recordings.

#include "dbase/VPlaylistDatabase.h"

#include "app/helpers.h"
#include "app/trace.h"
#include "dbase/beat_grid.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/TagsManagement.h"
#include "dbase/stored_paths.h"
#include "dbase/workers/SaveToDatabaseThread.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace dj {
namespace dbase {

namespace {

std::function<void(int)> g_saveStepHook;

void step(int n)
{
    if (g_saveStepHook)
        g_saveStepHook(n);
}

// What one save needs of a record, copied under the record's lock so that the save never
// reads a text another thread is writing.
struct TrackSnapshot {
    QVector<QString> columns;
    QVector<double> beats;
    QMap<qint32, dj::AudioCue> cues;
    qint32 timeSignature = 0;
    double bpmOffset = 0;
    float maxValGain = -9999.0f;
    bool tagsRead = false;
    bool inDatabase = false;
    bool removed = false;
    bool relative = false;
    QString previousPath;
    QString stored;      // stored absolute path
    QString storedOld;   // stored form of the previous path, or empty
    QString drive;
    QString filePath;
    QString cover;
};

QString storedForm(const QString& text, bool relative, const QString& drive)
{
    if (!relative || drive.isEmpty())
        return text;
    QString s = text;
    return s.replace(drive, QStringLiteral("#"));
}

float toFloat(const QString& s)
{
    bool ok = false;
    const float v = s.toFloat(&ok);
    return ok ? v : 0.0f;
}

int toInt(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

bool exec(QSqlQuery& q)
{
    return q.exec();
}

// Runs a kept statement; a failure is logged and counted at once, as the query wrapper
// would.
bool runKept(QSqlQuery& q, const QString& file)
{
    if (q.exec())
        return true;
    QSqlQueryDebugOnError::noteFailure(file, q.lastError());
    qDebug() << "~QSqlQueryDebugOnError" << "Query failed:" << q.lastQuery();
    qDebug() << "~QSqlQueryDebugOnError" << "database error text:" << q.lastError().databaseText();
    qDebug() << "~QSqlQueryDebugOnError" << "driver error text:" << q.lastError().driverText();
    return false;
}

} // namespace

void VPlaylistDatabase::setSaveStepHook(std::function<void(int)> hook)
{
    g_saveStepHook = std::move(hook);
}

// ----- choosing the database --------------------------------------------------------------

QString VPlaylistDatabase::rootOfTrack(const Track& track) const
{
    // The longest registered root the path lies under; a path under none goes to the
    // main database.
    const QString root = m_connections.rootContaining(track.columns[AbsolutePath]);
    return root.isEmpty() ? m_mainRoot : root;
}

QString VPlaylistDatabase::storedOldPath(const Track& track) const
{
    return storedForm(dj::toUniversalSeparators(track.previousPath), track.pathIsRelative, track.columns[Drive]);
}

// ----- saving -------------------------------------------------------------------------------

void VPlaylistDatabase::SaveTrackToDB(TrackPtr track)
{
    if (track)
        saveTrackNow(track);
}

void VPlaylistDatabase::saveTrackNow(const TrackPtr& track)
{
    TrackSnapshot s;
    QString root;
    {
        QMutexLocker lock(&track->mutex);
        if (track->columns[AbsolutePath].isEmpty())
            return;
        root = m_connections.rootContaining(track->columns[AbsolutePath]);
        if (!root.isEmpty() && m_connections.flag(root) == 1) {
            // A file on a mounted volume belongs to that volume's database, stored
            // relative to the volume.
            track->columns[Drive] = root;
            track->pathIsRelative = true;
        } else if (track->pathIsRelative && track->columns[AbsolutePath].startsWith(track->columns[Drive])) {
            // Its volume is not mounted: nothing may go into another database.
            TRACE("Volume of %s is not mounted; not saved", qPrintable(track->columns[AbsolutePath]));
            return;
        } else if (track->pathIsRelative) {
            // Moved off its volume: from now on a track of the main database.
            track->pathIsRelative = false;
            track->columns[Drive] = Track::driveOf(QFileInfo(track->columns[AbsolutePath]));
        }
        if (root.isEmpty())
            root = m_mainRoot;
        s.columns = track->columns;
        s.cues = track->cues;
        s.maxValGain = track->maxValGain;
        s.tagsRead = track->tagsRead;
        s.inDatabase = track->inDatabase;
        s.removed = track->removed;
        s.relative = track->pathIsRelative;
        s.previousPath = track->previousPath;
        s.drive = track->drive_2_db();
        s.filePath = track->filepath_2_db();
        s.stored = track->absolutepath_2_db();
        s.cover = track->coverimage_2_db();
        s.storedOld = s.previousPath.isEmpty() ? QString() : storedOldPath(*track);
    }
    {
        QMutexLocker lock(&m_analyzeMutex);
        QMutexLocker trackLock(&track->mutex);
        s.beats = track->beats;
        s.timeSignature = track->timeSignature;
        s.bpmOffset = track->bpmOffset;
    }
    if (s.storedOld == s.stored)
        s.storedOld.clear(); // a "move" onto itself must not delete the track's own rows

    const QString file = LibraryConnections::fileOf(root);
    const int damageBefore = QSqlQueryDebugOnError::failuresOf(file).damage;
    QSqlDatabase* db = connectDB(root, true);
    if (!db || !db->isOpen()) {
        saveFailed(root, s.columns[AbsolutePath], damageBefore, tr("the database cannot be used"));
        return;
    }

    // One transaction per record: its row, beat grid and cues land together or not at all.
    if (!LibraryConnections::beginWrite(*db)) {
        TRACE("Unable to start a transaction for %s", qPrintable(s.stored));
        QSqlQueryDebugOnError::noteFailure(file, db->lastError());
        saveFailed(root, s.columns[AbsolutePath], damageBefore, db->lastError().text());
        return;
    }
    bool ok = true;
    bool inserted = false;
    auto del3 = [&](const QString& key) {
        for (const char* sql : {"DELETE FROM trackCues  WHERE trackId = :absolutepath",
                                "DELETE FROM trackBeats  WHERE trackId = :absolutepath",
                                "DELETE FROM tracks  WHERE absolutepath = :absolutepath"}) {
            QSqlQueryDebugOnError q(*db);
            q.prepare(QString::fromLatin1(sql));
            q.bindValue(QStringLiteral(":absolutepath"), key);
            ok = q.exec() && ok;
            step(10);
        }
    };

    if (s.removed) {
        // A removed track loses its rows; one that never had any gets none.
        del3(s.stored);
        if (!s.storedOld.isEmpty())
            del3(s.storedOld);
    } else {
        if (s.inDatabase && !s.storedOld.isEmpty()) {
            // A renamed or moved file: clear what stands under the new path, then move
            // the rows from the old path to the new one.
            del3(s.stored);
            for (const char* sql : {"UPDATE trackCues SET trackId=:newTrackId WHERE trackId=:trackId",
                                    "UPDATE trackBeats SET trackId=:newTrackId WHERE trackId=:trackId"}) {
                QSqlQueryDebugOnError q(*db);
                q.prepare(QString::fromLatin1(sql));
                q.bindValue(QStringLiteral(":newTrackId"), s.stored);
                q.bindValue(QStringLiteral(":trackId"), s.storedOld);
                ok = q.exec() && ok;
                step(20);
            }
        }
        step(1);
        ok = ok && writeBeats(db, s.stored, s.beats, s.timeSignature, s.bpmOffset);
        step(2);
        ok = ok && writeCues(db, s.stored, s.cues);
        step(3);
        bool updated = false;
        if (ok && s.inDatabase) {
            // The stored path is written only when the track moves, so a plain update
            // leaves the path index alone.
            const bool moving = !s.storedOld.isEmpty();
            QSqlQuery* kept = m_connections.cachedQuery(db, QStringLiteral(
                "UPDATE tracks SET album=:album, albumartist=:albumartist, artist=:artist, comment=:comment, "
                "composer=:composer, title=:title, tracknumber=:tracknumber, filename=:filename, genre=:genre, "
                "rating = :rating, playcount = :playcount, length = :length, first_played = :first_played, "
                "last_played = :last_played, bpm = :bpm, key = :key, filedate = :filedate, tags_read = :tags_read, "
                "drive=:drive, filepath=:filepath, %1 year=:year, bitrate=:bitrate, "
                "max_val_gain=:max_val_gain, coverimage=:coverimage, filetype=:filetype, filesize=:filesize "
                "WHERE absolutepath=:absolutepath")
                          .arg(moving ? QStringLiteral("absolutepath=:newabsolutepath,") : QString()));
            if (!kept) {
                db->rollback();
                saveFailed(root, s.columns[AbsolutePath], damageBefore);
                return;
            }
            QSqlQuery& q = *kept;
            const QVector<QString>& c = s.columns;
            q.bindValue(QStringLiteral(":album"), c[Album]);
            q.bindValue(QStringLiteral(":albumartist"), c[AlbumArtist]);
            q.bindValue(QStringLiteral(":artist"), c[Artist]);
            q.bindValue(QStringLiteral(":comment"), c[Comment]);
            q.bindValue(QStringLiteral(":composer"), c[Composer]);
            q.bindValue(QStringLiteral(":title"), c[Title]);
            q.bindValue(QStringLiteral(":tracknumber"), c[Tracknumber]);
            q.bindValue(QStringLiteral(":filename"), c[FileName]);
            q.bindValue(QStringLiteral(":genre"), c[Genre]);
            q.bindValue(QStringLiteral(":rating"), toInt(c[Rating]));
            q.bindValue(QStringLiteral(":playcount"), toInt(c[PlayCount]));
            q.bindValue(QStringLiteral(":length"), c[Length]);
            q.bindValue(QStringLiteral(":first_played"), c[FirstPlayed]);
            q.bindValue(QStringLiteral(":last_played"), c[LastPlayed]);
            q.bindValue(QStringLiteral(":bpm"), toFloat(c[Bpm]));
            q.bindValue(QStringLiteral(":key"), c[Key]);
            q.bindValue(QStringLiteral(":filedate"), c[FileDate]);
            q.bindValue(QStringLiteral(":tags_read"), s.tagsRead ? 1 : 0);
            q.bindValue(QStringLiteral(":drive"), s.drive);
            q.bindValue(QStringLiteral(":filepath"), s.filePath);
            if (moving)
                q.bindValue(QStringLiteral(":newabsolutepath"), s.stored);
            q.bindValue(QStringLiteral(":year"), c[Year]);
            q.bindValue(QStringLiteral(":bitrate"), c[Bitrate]);
            q.bindValue(QStringLiteral(":max_val_gain"), s.maxValGain);
            q.bindValue(QStringLiteral(":coverimage"), s.cover);
            q.bindValue(QStringLiteral(":filetype"), c[FileType]);
            q.bindValue(QStringLiteral(":filesize"), c[FileSize]);
            q.bindValue(QStringLiteral(":absolutepath"), s.storedOld.isEmpty() ? s.stored : s.storedOld);
            ok = runKept(q, file);
            if (!ok)
                TRACE("updateQuery errors");
            updated = ok && q.numRowsAffected() > 0;
        }
        step(4);
        if (ok && !updated) {
            // A new track, or a stored one whose row has gone: insert it.
            QSqlQueryDebugOnError q(*db);
            q.prepare(QStringLiteral(
                "INSERT INTO tracks ( album, albumartist,artist, bitrate ,bpm ,max_val_gain ,comment ,composer,"
                "coverimage,title,tracknumber ,drive ,filepath, filename,absolutepath,filetype,key,genre,filesize, "
                "length ,rating,filedate,year,playcount,first_played,last_played , first_seen, tags_read  ) VALUES "
                "(:album ,:albumartist ,:artist,:bitrate,:bpm,:max_val_gain,:comment,:composer,:coverimage,:title,"
                ":tracknumber, :drive,:filepath,:filename,:absolutepath,:filetype,:key,:genre,:filesize , :length,"
                ":rating,:filedate,:year,:playcount,:first_played,:last_played ,:first_seen, :tags_read ) "));
            const QVector<QString>& c = s.columns;
            q.bindValue(QStringLiteral(":album"), c[Album]);
            q.bindValue(QStringLiteral(":albumartist"), c[AlbumArtist]);
            q.bindValue(QStringLiteral(":artist"), c[Artist]);
            q.bindValue(QStringLiteral(":bitrate"), c[Bitrate]);
            q.bindValue(QStringLiteral(":bpm"), toFloat(c[Bpm]));
            q.bindValue(QStringLiteral(":max_val_gain"), s.maxValGain);
            q.bindValue(QStringLiteral(":comment"), c[Comment]);
            q.bindValue(QStringLiteral(":composer"), c[Composer]);
            q.bindValue(QStringLiteral(":coverimage"), s.cover);
            q.bindValue(QStringLiteral(":title"), c[Title]);
            q.bindValue(QStringLiteral(":tracknumber"), c[Tracknumber]);
            q.bindValue(QStringLiteral(":drive"), s.drive);
            q.bindValue(QStringLiteral(":filepath"), s.filePath);
            q.bindValue(QStringLiteral(":filename"), c[FileName]);
            q.bindValue(QStringLiteral(":absolutepath"), s.stored);
            q.bindValue(QStringLiteral(":filetype"), c[FileType]);
            q.bindValue(QStringLiteral(":key"), c[Key]);
            q.bindValue(QStringLiteral(":genre"), c[Genre]);
            q.bindValue(QStringLiteral(":filesize"), c[FileSize]);
            q.bindValue(QStringLiteral(":length"), c[Length]);
            q.bindValue(QStringLiteral(":rating"), c[Rating]);
            q.bindValue(QStringLiteral(":filedate"), c[FileDate]);
            q.bindValue(QStringLiteral(":year"), c[Year]);
            q.bindValue(QStringLiteral(":playcount"), c[PlayCount]);
            q.bindValue(QStringLiteral(":first_played"), c[FirstPlayed]);
            q.bindValue(QStringLiteral(":last_played"), c[LastPlayed]);
            q.bindValue(QStringLiteral(":first_seen"), c[FirstSeen]);
            q.bindValue(QStringLiteral(":tags_read"), s.tagsRead ? 1 : 0);
            ok = exec(q);
            if (!ok)
                TRACE("Unable to insert database entry for file");
            inserted = ok;
        }
    }
    step(5);
    if (ok) {
        ok = db->commit();
        if (!ok)
            QSqlQueryDebugOnError::noteFailure(file, db->lastError());
    }
    if (!ok) {
        db->rollback();
        saveFailed(root, s.columns[AbsolutePath], damageBefore);
        return;
    }
    saveSucceeded(root);
    QMutexLocker lock(&track->mutex);
    if (inserted)
        track->inDatabase = true;
    if (!s.removed && track->previousPath == s.previousPath)
        track->previousPath.clear();
}

void VPlaylistDatabase::saveFailed(const QString& root, const QString& track, int damageBefore, const QString& why)
{
    const QString file = LibraryConnections::fileOf(root);
    const QSqlQueryDebugOnError::Failures f = QSqlQueryDebugOnError::failuresOf(file);
    if (f.damage > damageBefore) {
        // The file itself is damaged: nothing more is written to it (the user hears of
        // it from the damage handler); the next start keeps it aside.
        m_connections.reportDamage(root, f.lastDamage, false);
        return;
    }
    if (m_connections.isRefused(root))
        return; // the user was told when the file was found damaged
    {
        QMutexLocker lock(&m_failingMutex);
        if (m_failingRoots.contains(root))
            return; // told already; the next success ends the run of failures
        m_failingRoots.insert(root);
    }
    const QString reason = why.isEmpty() ? f.last : why;
    tellUser(tr("The changes to %1 could not be saved in the library database %2: %3")
                 .arg(QDir::toNativeSeparators(track), QDir::toNativeSeparators(file), reason));
}

void VPlaylistDatabase::saveSucceeded(const QString& root)
{
    QMutexLocker lock(&m_failingMutex);
    m_failingRoots.remove(root);
}

void VPlaylistDatabase::UpdateDBTracksTags(QSqlDatabase* db, TrackPtr track)
{
    // The update is part of the one-transaction save; a stored track goes through it.
    Q_UNUSED(db)
    if (track && track->inDatabase)
        saveTrackNow(track);
}

bool VPlaylistDatabase::writeBeats(QSqlDatabase* db, const QString& stored, const QVector<double>& beats,
                                   qint32 timeSignature, double bpmOffset)
{
    if (beats.isEmpty())
        return true; // a track without a grid leaves its stored grid alone
    qint64 id = -1;
    {
        QSqlQuery* q = m_connections.cachedQuery(
            db, QStringLiteral("SELECT id, beatpos, timesignature, bpmoffset FROM trackBeats WHERE trackId=:trackId"));
        if (!q)
            return false;
        q->bindValue(QStringLiteral(":trackId"), stored);
        if (!runKept(*q, db->databaseName()))
            return false;
        bool same = false;
        if (q->next()) {
            id = q->value(0).toLongLong();
            // An unchanged grid is not written again.
            same = q->value(1).toDouble() == beats.first() && q->value(2).toInt() == timeSignature
                && q->value(3).toDouble() == bpmOffset;
        }
        q->finish();
        if (same)
            return true;
    }
    QSqlQuery* q = m_connections.cachedQuery(
        db, id >= 0 ? QStringLiteral("UPDATE trackBeats SET bpmoffset=:bpmoffset, beatpos=:beatpos, "
                                     "timesignature=:timesignature WHERE id=:id")
                    : QStringLiteral("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) "
                                     "VALUES (:trackId, :beatpos, :timesignature, :bpmoffset)"));
    if (!q)
        return false;
    if (id >= 0)
        q->bindValue(QStringLiteral(":id"), id);
    else
        q->bindValue(QStringLiteral(":trackId"), stored);
    q->bindValue(QStringLiteral(":beatpos"), beats.first());
    q->bindValue(QStringLiteral(":timesignature"), timeSignature);
    q->bindValue(QStringLiteral(":bpmoffset"), bpmOffset);
    if (!runKept(*q, db->databaseName())) {
        TRACE("Unable to insert database entry for file");
        return false;
    }
    return true;
}

bool VPlaylistDatabase::writeCues(QSqlDatabase* db, const QString& stored, const QMap<qint32, dj::AudioCue>& cues)
{
    if (cues.isEmpty()) {
        QSqlQueryDebugOnError q(*db);
        q.prepare(QStringLiteral("DELETE FROM trackCues WHERE trackId=:trackId"));
        q.bindValue(QStringLiteral(":trackId"), stored);
        if (!q.exec()) {
            TRACE("Unable to delete trackCues");
            return false;
        }
        return true;
    }
    // The stored cues of the track, by number.
    QMap<qint32, QPair<QString, double>> rows;
    {
        QSqlQuery* q = m_connections.cachedQuery(
            db, QStringLiteral("SELECT cuename, cuenumber, cuepos FROM trackCues WHERE trackId=:trackId"));
        if (!q)
            return false;
        q->bindValue(QStringLiteral(":trackId"), stored);
        if (!runKept(*q, db->databaseName()))
            return false;
        while (q->next())
            rows.insert(q->value(1).toInt(), {q->value(0).toString(), q->value(2).toDouble()});
        q->finish();
    }
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        if (cues.contains(it.key()))
            continue;
        QSqlQueryDebugOnError q(*db);
        q.prepare(QStringLiteral("DELETE FROM trackCues WHERE trackId=:trackId AND cuenumber=:cuenumber"));
        q.bindValue(QStringLiteral(":trackId"), stored);
        q.bindValue(QStringLiteral(":cuenumber"), it.key());
        if (!q.exec())
            return false;
    }
    for (const dj::AudioCue& cue : cues) {
        auto row = rows.constFind(cue.number);
        QSqlQueryDebugOnError q(*db);
        if (row == rows.constEnd()) {
            q.prepare(QStringLiteral("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) "
                                     "VALUES (:trackId, :cuename, :cuenumber, :cuepos)"));
        } else if (row->first != cue.name || row->second != cue.seconds) {
            q.prepare(QStringLiteral("UPDATE trackCues SET cuename=:cuename, cuepos=:cuepos "
                                     "WHERE trackId=:trackId AND cuenumber=:cuenumber"));
        } else {
            continue;
        }
        q.bindValue(QStringLiteral(":trackId"), stored);
        q.bindValue(QStringLiteral(":cuename"), cue.name);
        q.bindValue(QStringLiteral(":cuenumber"), cue.number);
        q.bindValue(QStringLiteral(":cuepos"), cue.seconds);
        if (!q.exec()) {
            TRACE("Unable to insert database entry for file");
            return false;
        }
    }
    return true;
}

void VPlaylistDatabase::FillBeatsTable(QSqlDatabase* db, TrackPtr track)
{
    if (!db || !track)
        return;
    QVector<double> beats;
    qint32 ts = 0;
    double offset = 0;
    {
        QMutexLocker lock(&m_analyzeMutex);
        QMutexLocker trackLock(&track->mutex);
        beats = track->beats;
        ts = track->timeSignature;
        offset = track->bpmOffset;
    }
    writeBeats(db, track->absolutepath_2_db(), beats, ts, offset);
}

void VPlaylistDatabase::FillCuesTable(QSqlDatabase* db, TrackPtr track)
{
    if (!db || !track)
        return;
    QMap<qint32, dj::AudioCue> cues;
    {
        QMutexLocker lock(&track->mutex);
        cues = track->cues;
    }
    writeCues(db, track->absolutepath_2_db(), cues);
}

bool VPlaylistDatabase::CheckCueTableForTrack(QSqlDatabase* db, TrackPtr track, dj::AudioCue cue)
{
    if (!db || !track)
        return false;
    const QString stored = track->absolutepath_2_db();
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("SELECT cuename, cuenumber, cuepos FROM trackCues WHERE trackId=:trackId"));
    q.bindValue(QStringLiteral(":trackId"), stored);
    if (!q.exec())
        return false;
    bool found = false;
    QList<int> stale;
    while (q.next()) {
        const int number = q.value(1).toInt();
        if (number == cue.number) {
            found = true;
            if (q.value(0).toString() != cue.name || q.value(2).toDouble() != cue.seconds) {
                QSqlQueryDebugOnError u(*db);
                u.prepare(QStringLiteral("UPDATE trackCues SET cuename=:cuename, cuepos=:cuepos "
                                         "WHERE trackId=:trackId AND cuenumber=:cuenumber"));
                u.bindValue(QStringLiteral(":cuename"), cue.name);
                u.bindValue(QStringLiteral(":cuepos"), cue.seconds);
                u.bindValue(QStringLiteral(":trackId"), stored);
                u.bindValue(QStringLiteral(":cuenumber"), cue.number);
                u.exec();
            }
        } else if (!track->cues.contains(number)) {
            stale.append(number);
        }
    }
    for (int number : stale) {
        QSqlQueryDebugOnError d(*db);
        d.prepare(QStringLiteral("DELETE FROM trackCues WHERE trackId=:trackId AND cuenumber=:cuenumber"));
        d.bindValue(QStringLiteral(":trackId"), stored);
        d.bindValue(QStringLiteral(":cuenumber"), number);
        d.exec();
    }
    return found;
}

int VPlaylistDatabase::getTrackId(TrackPtr track)
{
    if (!track)
        return -1;
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return -1;
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("SELECT id FROM tracks WHERE title=:title"));
    q.bindValue(QStringLiteral(":title"), track->columns[Title]);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toString().toInt();
}

int VPlaylistDatabase::updateFileEntry(const QFileInfo& file, const QDateTime& time)
{
    Q_UNUSED(time)
    Block block("int dj::dbase::VPlaylistDatabase::updateFileEntry(const QFileInfo &, const QDateTime)");
    TRACE("aici trimit mesaj de get info");
    emitAction(UI_get_media_info, 0, file.canonicalFilePath());
    return -1;
}

// ----- reading the beat and cue rows of one stored path ------------------------------------

QString VPlaylistDatabase::keyForStored(QSqlDatabase* db, const QString& stored)
{
    QString root;
    const QMap<QString, unsigned> roots = m_connections.snapshot();
    for (auto it = roots.constBegin(); it != roots.constEnd(); ++it)
        if (it.value() == 1 && m_connections.connection(it.key(), false) == db) {
            root = it.key();
            break;
        }
    if (!root.isEmpty() && stored.size() >= 2 && stored.startsWith(QLatin1Char('#')))
        return dj::toUniversalSeparators(root + stored.mid(1));
    return storedPathToUniversal(stored);
}

namespace {
// Rows written by a system with drive letters may hold the path with backslashes for its
// separators. A path of this system that holds a backslash has it in a name: the path with
// slashes there names another file, whose rows are not this one's.
QString withOtherSeparators(QString path)
{
    if (!path.contains(QLatin1Char('\\')))
        return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (isDriveSystemPath(path))
        return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Runs a select of a track's rows: under its stored path, under that path with the other
// separators, and under the text its tracks row holds (another library's database keeps its
// rows under its own text: "\\server\share\a.mp3", "C:/Music\Sub\a.mp3", "/m//a.mp3").
bool selectTrackRows(QSqlQueryDebugOnError& q, const QString& sql, const QString& storedPath, const QString& rowText)
{
    q.prepare(sql);
    q.bindValue(QStringLiteral(":trackId"), storedPath);
    q.bindValue(QStringLiteral(":alternateId"), withOtherSeparators(storedPath));
    q.bindValue(QStringLiteral(":rowId"), rowText.isEmpty() ? storedPath : rowText);
    if (q.exec())
        return true;
    TRACE("Unable to read database entry for file");
    return false;
}
} // namespace

void VPlaylistDatabase::ReadBeatsTable(QSqlDatabase* db, const QString& storedPath, const QString& rowText)
{
    if (!db)
        return;
    QSqlQueryDebugOnError q(*db);
    q.setForwardOnly(true);
    if (!selectTrackRows(q,
                         QStringLiteral("SELECT beatpos, timesignature, bpmoffset, trackId FROM trackBeats "
                                        "WHERE trackId=:trackId or trackId=:alternateId or trackId=:rowId"),
                         storedPath, rowText))
        return;
    // A track has one grid. Of several rows (a file without the unique index, or rows under
    // more than one form of the path) the first under the path itself is taken, else the
    // first under the tracks row's text, else the first under the other separators: the
    // path repair, too, keeps the row written with "/" over its backslash twin.
    auto rank = [&](const QString& id) { return id == storedPath ? 0 : id == rowText ? 1 : 2; };
    TrackPtr t;
    int best = 3;
    double first = 0;
    int timeSignature = 0;
    double offset = 0;
    while (best > 0 && q.next()) {
        if (!t) {
            t = m_allTracksValue(keyForStored(db, storedPath));
            if (!t) {
                TRACE("track not found");
                return;
            }
        }
        const int r = rank(q.value(3).toString());
        if (r >= best)
            continue;
        best = r;
        first = q.value(0).toDouble();
        timeSignature = q.value(1).toInt();
        offset = q.value(2).toDouble();
    }
    if (!t)
        return;
    QMutexLocker lock(&t->mutex);
    // Held as its first beat, as a loaded library holds its grids: the whole grid is laid
    // when a deck asks for the track, so no BPM and length of a row size memory here.
    t->beats.clear();
    if (std::isfinite(first) && t->columns[Length].toDouble() > first)
        t->beats.append(first);
    t->timeSignature = timeSignature;
    t->bpmOffset = offset;
}

void VPlaylistDatabase::ReadCuesTable(QSqlDatabase* db, const QString& storedPath, const QString& rowText)
{
    if (!db)
        return;
    QSqlQueryDebugOnError q(*db);
    q.setForwardOnly(true);
    if (!selectTrackRows(q,
                         QStringLiteral("SELECT cuename, cuenumber, cuepos FROM trackCues "
                                        "WHERE trackId=:trackId or trackId=:alternateId or trackId=:rowId"),
                         storedPath, rowText))
        return;
    const QString key = keyForStored(db, storedPath);
    while (q.next()) {
        TrackPtr t = m_allTracksValue(key);
        if (!t) {
            TRACE("track not found");
            return;
        }
        dj::AudioCue cue;
        cue.name = q.value(0).toString();
        cue.number = q.value(1).toInt();
        cue.seconds = q.value(2).toDouble();
        QMutexLocker lock(&t->mutex);
        t->cues.insert(cue.number, cue);
    }
}

// ----- samples and recordings -------------------------------------------------------------

namespace {

// The one-column file lists of the main database: table and column are fixed names,
// the path is bound.
void addListEntry(QSqlDatabase& db, const char* table, const char* column, const QString& path)
{
    const QLatin1String t(table), c(column);
    const QString placeholder = QLatin1Char(':') + c;
    QSqlQueryDebugOnError check(db);
    check.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2=:%2").arg(t, c));
    check.bindValue(placeholder, path);
    if (check.exec() && check.next() && check.value(0).toInt() > 0)
        return;
    QSqlQueryDebugOnError q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (:%2)").arg(t, c));
    q.bindValue(placeholder, path);
    if (!q.exec())
        TRACE("Unable to insert database entry for file");
}

QStringList listEntries(QSqlDatabase& db, const char* table, const char* column)
{
    QStringList out;
    QSqlQueryDebugOnError q(QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(column), QLatin1String(table)),
                            db);
    while (q.isActive() && q.next())
        out.append(q.value(0).toString());
    return out;
}

} // namespace

void VPlaylistDatabase::SaveSampleToDB(const QString& path)
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (db && !path.isEmpty())
        addListEntry(*db, "samples", "sampleId", path);
}

void VPlaylistDatabase::SaveRecordingToDB(const QString& path)
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (db && !path.isEmpty())
        addListEntry(*db, "recordings", "recordId", path);
}

void VPlaylistDatabase::loadTablesFromMainDB(ProgressProc)
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return;
    const QStringList samples = listEntries(*db, "samples", "sampleId");
    const QStringList recordings = listEntries(*db, "recordings", "recordId");
    QMutexLocker lock(&m_listsMutex);
    m_samples.append(samples);
    m_recordings.append(recordings);
}

bool VPlaylistDatabase::CheckAndAddSample(const QString& path)
{
    {
        QMutexLocker lock(&m_listsMutex);
        if (!m_samples.contains(path))
            m_samples.append(path);
    }
    return !m_allTracksContains(path);
}

bool VPlaylistDatabase::CheckAndAddRecord(const QString& path)
{
    QMutexLocker lock(&m_listsMutex);
    if (m_recordings.contains(path)) {
        lock.unlock();
        return !m_allTracksContains(path);
    }
    m_recordings.append(path); // each recording is listed once
    return true;
}

QStringList VPlaylistDatabase::getSamples()
{
    QStringList samples;
    {
        QMutexLocker lock(&m_listsMutex);
        samples = m_samples;
    }
    QStringList out;
    for (const QString& p : samples) {
        const QFileInfo fi(p);
        if (!fi.exists())
            continue;
        const QString entry = QFileInfo(fi.canonicalPath()).filePath().toLower() + QLatin1Char('/') + fi.fileName();
        if (!out.contains(entry))
            out.append(entry);
    }
    return out;
}

void VPlaylistDatabase::CreateRecordTrack(const QString& path)
{
    // A file that is not there (a deleted recording) is no record.
    const QString universal = dj::toUniversalSeparators(path);
    if (!QFileInfo(universal).isFile())
        return;
    CheckAndAddRecord(universal);
    // The record is held in memory too: the tags and length read next land in it.
    TrackPtr t = m_allTracksTakeOrInsert(universal, [&] { return TrackPtr(new Track(QFileInfo(universal), false, true)); });
    ProcessTracks({universal}, false);
    UpdateTracksToSave({t});
}

void VPlaylistDatabase::TakeSampleFile(const dj::AudioSampleFile& file)
{
    if (file.path.isEmpty())
        return;
    if (!file.previous.isEmpty())
        MoveSampleTrack(dj::toUniversalSeparators(file.previous), dj::toUniversalSeparators(file.path));
    else if (!file.source.isEmpty())
        CreateLoopTrack(file);
    else
        CreateSampleTrack(dj::toUniversalSeparators(file.path));
}

void VPlaylistDatabase::CreateSampleTrack(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    if (!CheckAndAddSample(path))
        return; // held already: it keeps its record
    TrackPtr t = m_allTracksTakeOrInsert(path, [&] { return TrackPtr(new Track(QFileInfo(path), true, false)); });
    ProcessTracks({path}, false);
    UpdateTracksToSave({t});
}

void VPlaylistDatabase::CreateLoopTrack(const dj::AudioSampleFile& loop)
{
    const QString target = dj::toUniversalSeparators(loop.path);
    const double length = loop.end - loop.start;
    if (!QFileInfo(target).isFile() || !std::isfinite(loop.start) || !std::isfinite(length) || !(length > 0))
        return;
    const TrackPtr source = m_allTracksValue(dj::toUniversalSeparators(loop.source));
    QVector<QString> tags(kTrackColumnCount);
    QVector<double> sourceBeats;
    float bpm = 0;
    bool analyzed = false;
    if (source) {
        QMutexLocker lock(&source->mutex);
        const QVector<QString>& c = source->columns;
        for (int column : {Title, Bpm, Genre, Album, Composer, AlbumArtist, Year})
            tags[column] = c[column];
        tags[Artist] = c[Artist] + QStringLiteral(" [Loop]");
        tags[Key] = c[Key]; // the record's; the file's tags leave it out
        bpm = source->getFloatBpm();
        analyzed = source->analyzed;
        sourceBeats = source->beats;
        const double sourceLength = c[Length].toDouble();
        expandCompactGrid(sourceBeats, bpm, std::max(sourceLength, loop.end + 1.0));
    }
    // The tags go into the file before its record is made, so that the record's reading of
    // the file's tags finds them. The file is replaced whole, so the slot reading it
    // meanwhile reads the one or the other, both the same audio.
    if (source) {
        QVector<QString> fileTags = tags;
        fileTags[Key].clear();
        dj::audio::TagsManagement().writeTags(target, fileTags);
    }
    // The same span cut again keeps its record; a loop of a track the library does not
    // hold gets no record here (the slot's question makes a plain one).
    if (!CheckAndAddSample(target) || !source)
        return;
    TrackPtr t(new Track(QFileInfo(target), false, false));
    for (int column : {Title, Artist, Bpm, Genre, Key, Album, Composer, AlbumArtist, Year})
        t->columns[column] = tags[column];
    t->analyzed = analyzed;
    // A tempo that is not a number above 0, or that would make more beats than a grid holds
    // (a BPM typed as 1e30), gives none.
    if (analyzed && makesEvenGrid(bpm, length)) {
        // The grid from the track's first beat at or after the loop's start, counted from
        // the loop's start, one beat apart up to the loop's end: a loop that starts on a beat
        // has that beat at 0.
        auto first = std::lower_bound(sourceBeats.cbegin(), sourceBeats.cend(), loop.start - 1e-9);
        if (first != sourceBeats.cend())
            appendGrid(t->beats, std::max(0.0, *first - loop.start), bpm, length);
        t->bpmOffset = 0;
    }
    t->CheckIsAnalyzed();
    m_allTracksInsert(target, t);
    UpdateTracksToSave({t});
}

void VPlaylistDatabase::MoveSampleTrack(const QString& previous, const QString& path)
{
    TrackPtr t = m_allTracksValue(previous);
    if (!t || !QFileInfo(path).isFile()) {
        CreateSampleTrack(path);
        return;
    }
    m_allTracksRemove(path);
    {
        QMutexLocker lock(&t->mutex);
        if (t->previousPath.isEmpty())
            t->previousPath = previous;
        t->updateFileTrack(QFileInfo(path));
        if (t->columns[AbsolutePath].isEmpty())
            t->columns[AbsolutePath] = path;
    }
    trackTextChanged(t);
    m_allTracksRemove(previous);
    CheckAndAddSample(path);
    m_allTracksInsert(path, t);
    UpdateTracksToSave({t});
}

} // namespace dbase
} // namespace dj
