// Loading the tracks of a database into memory, the start-up load and removable volumes.

#include "dbase/VPlaylistDatabase.h"

#include "dbase/memory_trim.h"

#include "app/helpers.h"
#include "app/trace.h"
#include "dbase/beat_grid.h"
#include "dbase/date_keys.h"
#include "dbase/stored_paths.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/BrowserTreeItem.h"
#include "dbase/workers/SaveToDatabaseThread.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtConcurrent>

#include <limits>

namespace dj {
namespace dbase {

namespace {

// What an untrusted drive database may bring in.
inline constexpr int kMaxVolumeRows = 200000;

QMutex g_volumesMutex;
QString g_volumesRoot; // empty: the system's mount folders

struct BeatRow {
    double first = 0;
    qint32 timeSignature = 0;
    double offset = 0;
};

} // namespace

// ----- volumes ----------------------------------------------------------------------------

QStringList volumesRoots()
{
    {
        QMutexLocker lock(&g_volumesMutex);
        if (!g_volumesRoot.isEmpty())
            return {g_volumesRoot};
    }
    const QString user = qEnvironmentVariable("USER");
    QStringList out;
    if (!user.isEmpty()) {
        out.append(QStringLiteral("/media/") + user + QLatin1Char('/'));
        out.append(QStringLiteral("/run/media/") + user + QLatin1Char('/'));
    }
    return out;
}

void setVolumesRoot(const QString& folder)
{
    QMutexLocker lock(&g_volumesMutex);
    g_volumesRoot = folder.isEmpty() ? QString() : dj::toUniversalSeparators(folder + QLatin1Char('/'));
}

int GetDriveType(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return -1;
    QString configured;
    {
        QMutexLocker lock(&g_volumesMutex);
        configured = g_volumesRoot;
    }
    const QString clean = dj::toUniversalSeparators(fi.absoluteFilePath() + QLatin1Char('/'));
    if (!configured.isEmpty()) {
        // A configured volumes folder: each folder directly inside it is a volume.
        if (!clean.startsWith(configured))
            return 0;
        const QString rest = clean.mid(configured.size());
        return rest.count(QLatin1Char('/')) >= 1 && fi.isDir() ? 1 : 0;
    }
    // Mounted file systems: removable when the block device says so.
    const QStorageInfo storage(fi.absoluteFilePath());
    if (!storage.isValid() || !storage.isReady())
        return 0;
    QString device = QFileInfo(QString::fromLocal8Bit(storage.device())).canonicalFilePath();
    if (!device.startsWith(QLatin1String("/dev/")))
        return 0;
    QString name = device.mid(5);
    // A partition (sdb1, mmcblk0p1, nvme0n1p1) belongs to its disk's entry.
    for (int tries = 0; tries < 2 && !name.isEmpty(); ++tries) {
        QFile removable(QStringLiteral("/sys/block/%1/removable").arg(name));
        if (removable.open(QIODevice::ReadOnly))
            return removable.readAll().trimmed() == "1" ? 1 : 0;
        while (!name.isEmpty() && name.back().isDigit())
            name.chop(1);
        if (name.endsWith(QLatin1Char('p')) && (name.startsWith(QLatin1String("mmcblk")) || name.startsWith(QLatin1String("nvme"))))
            name.chop(1);
    }
    return 0;
}

// ----- reading one database -------------------------------------------------------------

struct VPlaylistDatabase::LoadedTracks {
    QList<QPair<QString, TrackPtr>> records;
    // What the full check found wrong with a file whose rows did not add up; empty when
    // the rows agree with the indexes (or the check found nothing).
    QString damage;
};

namespace {

// One tracks row as a record; false for a row that is not taken (an untrusted volume row).
// Texts that many tracks share (folders, artists, dates...) are kept once.
struct Interner {
    QSet<QString> pool;
    QString operator()(const QString& s)
    {
        if (s.isEmpty())
            return s;
        auto it = pool.constFind(s);
        if (it != pool.constEnd())
            return *it;
        pool.insert(s);
        return s;
    }
};

bool rowToTrack(const QSqlQuery& q, const QString& root, bool volume, const QSet<QString>& samples,
                const QHash<QString, QString>& mended, QString& key, QString& id, TrackPtr& out, Interner& in)
{
    // A row the path repair could not rewrite gives the key of its repaired form: only a
    // path of a system with drive letters has its backslashes made "/", and a volume's row
    // that the volume's repair read with its backslashes as separators is taken as mended.
    const QString raw = q.value(16).toString();
    const auto repaired = mended.constFind(raw);
    const QString stored = storedPathToUniversal(repaired == mended.constEnd() ? raw : *repaired);
    const bool relative = stored.size() >= 2 && stored.startsWith(QLatin1Char('#'));
    TrackPtr t(new Track(true));
    if (relative) {
        key = dj::toUniversalSeparators(root + stored.mid(1));
        t->pathIsRelative = true;
        t->columns[Drive] = root;
        // A file at the volume's root has the root itself for its folder, which the stored form
        // keeps whole (it lacks the "/" the root ends with): its folder is the key's.
        const QString folder = q.value(14).toString();
        t->columns[FilePath] = in(folder.startsWith(QLatin1Char('#')) && repaired == mended.constEnd()
                                      ? dj::toUniversalSeparators(root + folder.mid(1))
                                      : key.left(key.lastIndexOf(QLatin1Char('/'))));
        t->columns[AbsolutePath] = key;
        const QString cover = dj::toUniversalSeparators(q.value(7).toString());
        if (cover.isEmpty())
            t->columns[Coverimage] = QString();
        else if (cover.startsWith(QLatin1Char('#')))
            t->columns[Coverimage] = dj::toUniversalSeparators(root + cover.mid(1));
        else
            t->columns[Coverimage] = cover;
    } else {
        key = stored;
        t->columns[Drive] = in(storedPathToUniversal(q.value(13).toString()));
        t->columns[FilePath] = in(storedPathToUniversal(q.value(14).toString()));
        t->columns[AbsolutePath] = stored;
        t->columns[Coverimage] = storedPathToUniversal(q.value(7).toString());
    }
    if (volume) {
        // A volume's database is outside input: it may only describe files on that
        // volume, so rows with whole paths or paths that climb out are skipped.
        if (!relative || QDir::cleanPath(key) != key || !key.startsWith(root))
            return false;
    }
    id = relative ? stored : key;
    t->columns[FileName] = dj::toUniversalSeparators(q.value(15).toString());
    t->columns[Album] = in(q.value(1).toString());
    t->columns[AlbumArtist] = in(q.value(2).toString());
    t->columns[Artist] = in(q.value(3).toString());
    t->columns[Bitrate] = in(q.value(4).toString());
    t->columns[Comment] = in(q.value(5).toString());
    t->columns[Composer] = in(q.value(6).toString());
    t->columns[Title] = q.value(8).toString();
    t->columns[Bpm] = in(q.value(10).toString());
    {
        const QVariant gain = q.value(11);
        bool ok = false;
        const float g = gain.toFloat(&ok);
        t->maxValGain = gain.isNull() || !ok ? -9999.0f : g; // NULL: not measured
    }
    t->columns[Tracknumber] = in(q.value(12).toString());
    t->columns[FileType] = in(q.value(17).toString());
    t->columns[Key] = in(q.value(18).toString());
    t->columns[Genre] = in(q.value(19).toString());
    t->columns[FileSize] = q.value(20).toString();
    t->columns[Length] = in(q.value(21).toString());
    t->columns[Rating] = in(q.value(22).toString());
    t->columns[FileDate] = in(q.value(23).toString());
    t->columns[Year] = in(q.value(24).toString());
    t->columns[PlayCount] = in(q.value(25).toString());
    t->columns[FirstPlayed] = in(q.value(26).toString());
    t->columns[LastPlayed] = in(q.value(27).toString());
    t->columns[FirstSeen] = in(q.value(28).toString());
    t->tagsRead = q.value(29).toInt() != 0;
    t->inDatabase = true;
    t->isSample = samples.contains(key);
    for (int c : {FileDate, LastPlayed, FirstPlayed, FirstSeen})
        t->sortKeys[c] = dateKey(t->columns[c]);
    t->tagsLoaded = true;
    out = t;
    return true;
}

struct RowChunk {
    QList<QPair<QString, TrackPtr>> records;
    QStringList ids;
};

} // namespace

VPlaylistDatabase::LoadedTracks VPlaylistDatabase::readTracks(QSqlDatabase* db, const QString& volumeRoot,
                                                              ProgressProc callback, void* user)
{
    LoadedTracks out;
    if (!db || !db->isOpen())
        return out;
    const bool volume = !volumeRoot.isEmpty();
    const QString root = dj::toUniversalSeparators(volumeRoot);

    qint64 minId = 0, maxId = -1;
    int count = 0;
    {
        QSqlQueryDebugOnError q(QStringLiteral("SELECT min(id), max(id), count(*) FROM tracks"), *db);
        if (q.isActive() && q.next()) {
            minId = q.value(0).toLongLong();
            maxId = q.value(1).toLongLong();
            count = q.value(2).toInt();
        }
    }
    CheckAndFixTrackIdinDB(db);
    // A volume's rows that a system with drive letters wrote ("#Music\Sub\a.mp3") are told
    // from this system's names by the volume's files. A volume's database is read on a
    // worker, never on the GUI thread.
    const QHash<QString, QString> mended = volume ? mendVolumeSeparators(*db, root, kMaxVolumeRows) : QHash<QString, QString>();

    QStringList sampleList;
    {
        QMutexLocker lock(&m_listsMutex);
        sampleList = m_samples;
    }
    const QSet<QString> samples(sampleList.begin(), sampleList.end());

    // Which registered root this connection belongs to: worker threads open their own
    // connections to the same file. A connection the registry does not know is read here.
    QString connRoot = volume ? root : QString();
    if (!volume) {
        const QMap<QString, unsigned> roots = m_connections.snapshot();
        for (auto it = roots.constBegin(); it != roots.constEnd() && connRoot.isEmpty(); ++it)
            if (m_connections.connection(it.key(), false) == db)
                connRoot = it.key();
    }
    const int limit = volume ? kMaxVolumeRows : std::numeric_limits<int>::max();
    std::atomic<int> done{0};
    std::atomic<bool> limited{false};
    std::atomic<int> beatRows{0};
    std::atomic<int> cueRows{0};

    auto readRows = [&](QSqlDatabase* conn, qint64 from, qint64 to) {
        RowChunk chunk;
        QSqlQueryDebugOnError q(*conn);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT * FROM tracks WHERE id >= :from AND id < :to"));
        q.bindValue(QStringLiteral(":from"), from);
        q.bindValue(QStringLiteral(":to"), to);
        if (!q.exec())
            return chunk;
        QString key, id;
        TrackPtr t;
        Interner in;
        while (q.next()) {
            if (done.fetch_add(1) >= limit) {
                limited.store(true);
                break;
            }
            if (rowToTrack(q, root, volume, samples, mended, key, id, t, in)) {
                chunk.records.append({key, t});
                chunk.ids.append(id);
            }
        }
        return chunk;
    };
    // The track a beat-grid or cue row belongs to, as its tracks row gives it.
    auto trackIdOf = [&mended](const QVariant& value) {
        const QString id = value.toString();
        return mended.isEmpty() ? id : mended.value(id, id);
    };
    auto readBeats = [&beatRows, trackIdOf](QSqlDatabase* conn) {
        QHash<QString, BeatRow> beats;
        QSqlQueryDebugOnError q(*conn);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT trackId, beatpos, timesignature, bpmoffset FROM trackBeats")))
            while (q.next()) {
                beatRows.fetch_add(1);
                beats.insert(trackIdOf(q.value(0)), {q.value(1).toDouble(), q.value(2).toInt(), q.value(3).toDouble()});
            }
        return beats;
    };
    auto readCues = [&cueRows, trackIdOf](QSqlDatabase* conn) {
        QHash<QString, QList<dj::AudioCue>> cues;
        QSqlQueryDebugOnError q(*conn);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT trackId, cuename, cuenumber, cuepos FROM trackCues ORDER BY id")))
            while (q.next()) {
                cueRows.fetch_add(1);
                dj::AudioCue cue;
                cue.name = q.value(1).toString();
                cue.number = q.value(2).toInt();
                cue.seconds = q.value(3).toDouble();
                cues[trackIdOf(q.value(0))].append(cue);
            }
        return cues;
    };
    // A worker's own connection to the database, closed when its part is read.
    auto onWorker = [this, connRoot](auto fn) {
        return [this, connRoot, fn]() {
            QSqlDatabase* conn = m_connections.connection(connRoot, true);
            auto result = fn(conn && conn->isOpen() ? conn : nullptr);
            m_connections.closeInThisThread(connRoot);
            return result;
        };
    };

    QList<RowChunk> chunks;
    QHash<QString, BeatRow> beats;
    QHash<QString, QList<dj::AudioCue>> cues;
    const int parts = connRoot.isEmpty() || count < 4000 ? 1 : qBound(2, QThread::idealThreadCount(), 8);
    if (parts == 1 || maxId < minId) {
        beats = readBeats(db);
        cues = readCues(db);
        chunks.append(readRows(db, minId, maxId + 1));
        if (callback && count > 0) {
            // Read in one go: the percentages are passed after it, in order.
            const float step = 100.0f / float(count);
            int last = 0;
            for (int i = 0; i < count; ++i) {
                const int p = int(float(i) * step);
                if (p != last) {
                    callback(p, user);
                    last = p;
                }
            }
        }
    } else {
        auto safe = [](auto fn) {
            return [fn](QSqlDatabase* conn) { return conn ? fn(conn) : decltype(fn(conn))(); };
        };
        QFuture<QHash<QString, BeatRow>> fb = QtConcurrent::run(onWorker(safe(readBeats)));
        QFuture<QHash<QString, QList<dj::AudioCue>>> fc = QtConcurrent::run(onWorker(safe(readCues)));
        QList<QFuture<RowChunk>> fr;
        const qint64 span = (maxId - minId) / parts + 1;
        for (int k = 0; k < parts; ++k) {
            const qint64 from = minId + k * span;
            const qint64 to = k == parts - 1 ? maxId + 1 : from + span;
            fr.append(QtConcurrent::run(onWorker([readRows, from, to](QSqlDatabase* conn) {
                return conn ? readRows(conn, from, to) : RowChunk();
            })));
        }
        // Progress by rows read so far, in whole percent, each value once and rising.
        const float step = count > 0 ? 100.0f / float(count) : 0.0f;
        int last = 0;
        auto allDone = [&] {
            for (const auto& f : fr)
                if (!f.isFinished())
                    return false;
            return true;
        };
        while (!allDone()) {
            if (callback && count > 0) {
                const int p = int(float(qMin(done.load(), count - 1)) * step);
                for (int v = last + 1; v <= p; ++v)
                    callback(v, user);
                last = qMax(last, p);
            }
            QThread::msleep(5);
        }
        if (callback && count > 0)
            for (int v = last + 1; v <= int(float(count - 1) * step); ++v)
                callback(v, user);
        for (auto& f : fr)
            chunks.append(f.result());
        beats = fb.result();
        cues = fc.result();
    }

    auto attach = [&beats, &cues](RowChunk& chunk) {
        for (int i = 0; i < chunk.records.size(); ++i) {
            Track& t = *chunk.records[i].second;
            const QString& id = chunk.ids.at(i);
            const double bpm = t.getFloatBpm();
            const double length = t.columns[Length].toDouble();
            auto b = beats.constFind(id);
            if (b != beats.constEnd()) {
                // The first beat only; the grid is completed when the track is loaded.
                if (length > b->first)
                    t.beats.append(b->first);
                t.timeSignature = b->timeSignature;
                t.bpmOffset = b->offset;
            } else if (makesEvenGrid(bpm, length)) {
                // The first beat of the grid UpdateBeats makes.
                t.beats.append(0.0);
            }
            auto c = cues.constFind(id);
            if (c != cues.constEnd())
                for (const dj::AudioCue& cue : *c)
                    t.cues.insert(cue.number, cue);
            t.CheckIsAnalyzed();
        }
    };
    if (chunks.size() > 1)
        QtConcurrent::blockingMap(chunks, attach);
    else
        for (RowChunk& chunk : chunks)
            attach(chunk);
    int taken = 0;
    for (RowChunk& chunk : chunks) {
        taken += int(chunk.records.size());
        out.records.append(chunk.records);
        chunk.records.clear();
    }
    if (!limited.load())
        out.damage = crossCheck(db, {{QStringLiteral("tracks"), QStringLiteral("tracksIndex"), done.load()},
                                     {QStringLiteral("trackBeats"), QStringLiteral("trackBeatsIndex"), beatRows.load()},
                                     {QStringLiteral("trackCues"), QStringLiteral("trackCuesIndex"), cueRows.load()}},
                                volume ? done.load() : taken, done.load());
    return out;
}

QString VPlaylistDatabase::crossCheck(QSqlDatabase* db, const QList<TableRows>& tables, int taken, int rows)
{
    // The quick check does not compare a table with its indexes: a table whose root page
    // was exchanged with another's passes it and reads as fewer (or other) rows. When the
    // rows read do not add up with what the indexes hold, or rows are not tracks, the full
    // check decides.
    bool suspicious = taken < rows;
    for (const TableRows& t : tables) {
        QSqlQuery q(*db); // a missing index is no failure to count
        if (!q.exec(QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2").arg(t.table, t.index)) || !q.next())
            continue;
        if (q.value(0).toLongLong() != t.rows)
            suspicious = true;
    }
    if (!suspicious)
        return QString();
    QSqlQuery check(*db);
    if (!check.exec(QStringLiteral("PRAGMA integrity_check(8)")))
        return QSqlQueryDebugOnError::isDamage(check.lastError()) ? check.lastError().text() : QString();
    QStringList problems;
    while (check.next()) {
        const QString row = check.value(0).toString();
        if (row != QLatin1String("ok"))
            problems.append(row);
    }
    if (problems.isEmpty() && QSqlQueryDebugOnError::isDamage(check.lastError()))
        problems.append(check.lastError().text());
    if (!problems.isEmpty())
        qWarning().noquote() << "library database:" << db->databaseName() << "reads" << taken << "of" << rows
                             << "rows; the full check says:" << problems.join(QStringLiteral("; "));
    return problems.join(QStringLiteral("; "));
}

void VPlaylistDatabase::storeLoaded(LoadedTracks& loaded)
{
    QSet<QString> genres, artists;
    {
        QMutexLocker lock(&m_allTracksMutex);
        m_allTracks.reserve(m_allTracks.size() + loaded.records.size());
        for (const auto& r : loaded.records) {
            m_allTracks.insert(r.first, r.second);
            genres.insert(r.second->columns[Genre]);
            artists.insert(r.second->columns[Artist]);
        }
        // The index is built again from the whole map (a build running missed these).
        m_searchIndexStale = true;
        m_searchIndexBuild = 0;
    }
    // The browser rebuilds its lists when an artist it does not list came in.
    for (const QString& a : artists)
        if (!BrowserTreeItem::knowsArtist(a)) {
            BrowserTreeItem::repopulate_artists = true;
            BrowserTreeItem::repopulate_genres = true;
            break;
        }
    for (const QString& g : genres)
        SetGenreColor(g);
    loaded.records.clear();
}

// ----- start-up load -----------------------------------------------------------------------

bool VPlaylistDatabase::dropIfDamaged(const QString& root, int damageBefore, const QString& found)
{
    const QSqlQueryDebugOnError::Failures f = QSqlQueryDebugOnError::failuresOf(LibraryConnections::fileOf(root));
    if (f.damage <= damageBefore && found.isEmpty())
        return false;
    // The file's quick check passed, but reading it failed as only a damaged file does,
    // or its rows did not add up and the full check found the damage: it is treated as
    // the check would have treated it. This thread's connection goes first, the next one
    // moves the file aside and opens a new one.
    m_connections.closeInThisThread(root);
    m_connections.reportDamage(root, f.damage > damageBefore ? f.lastDamage : found, true);
    CheckDatabase(root == m_mainRoot ? LibraryConnections::fileOf(root) : root);
    return true;
}

void VPlaylistDatabase::LoadTracksFromDb(ProgressProc callback, void* user)
{
    const int damageBefore = QSqlQueryDebugOnError::failuresOf(LibraryConnections::fileOf(m_mainRoot)).damage;
    auto clearAll = [this] {
        m_allTracksClear();
        QMutexLocker lock(&m_listsMutex);
        m_samples.clear();
        m_recordings.clear();
    };
    clearAll();
    loadTablesFromMainDB(callback);
    QString found;
    if (QSqlDatabase* db = connectDB(m_mainRoot, true)) {
        LoadedTracks loaded = readTracks(db, QString(), callback, user);
        found = loaded.damage;
        if (found.isEmpty())
            storeLoaded(loaded);
    }
    // Every failed statement of the load counts: what a damaged file gave is dropped.
    if (dropIfDamaged(m_mainRoot, damageBefore, found))
        clearAll();

    // Each drive database is read on a worker thread (with its own connection), one after
    // the other in the listing's order, so a volume's database never runs on the GUI
    // thread; the worker's percentages are passed to the callback here, as they come.
    for (const QString& volumes : volumesRoots()) {
        const QFileInfoList entries = QDir(volumes).entryInfoList(
            QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        for (const QFileInfo& entry : entries) {
            const QString path = dj::toUniversalSeparators(entry.absoluteFilePath());
            const int type = GetDriveType(path);
            const QString root = path + QLatin1Char('/');
            qDebug() << "Drive at path: " << root << (type != 0 ? " is Removable" : " is NOT Removable");
            // The main library's own folder stays the main database.
            if (type != 1 || root == m_mainRoot)
                continue;
            addDatabase(root, 1);
            struct Percents {
                QMutex mutex;
                QList<int> values;
            } percents;
            auto collect = [](int percent, void* user) {
                auto* p = static_cast<Percents*>(user);
                QMutexLocker lock(&p->mutex);
                p->values.append(percent);
                return true;
            };
            QFuture<LoadedTracks> read = QtConcurrent::run([this, root, callback, collect, &percents] {
                LoadedTracks loaded;
                const int damageBefore = QSqlQueryDebugOnError::failuresOf(LibraryConnections::fileOf(root)).damage;
                QSqlDatabase* db = connectDB(root, true);
                if (db && db->isOpen()) {
                    CheckDatabase(root);
                    loaded = callback ? readTracks(db, root, collect, &percents) : readTracks(db, root, nullptr, nullptr);
                }
                if (dropIfDamaged(root, damageBefore, loaded.damage))
                    loaded = LoadedTracks();
                m_connections.closeInThisThread(root);
                return loaded;
            });
            auto pass = [&percents, callback, user] {
                QList<int> values;
                {
                    QMutexLocker lock(&percents.mutex);
                    values.swap(percents.values);
                }
                for (int v : values)
                    callback(v, user);
            };
            while (callback && !read.isFinished()) {
                pass();
                QThread::msleep(5);
            }
            LoadedTracks loaded = read.result();
            if (callback)
                pass();
            storeLoaded(loaded);
        }
    }
    // What the reads allocated and let go (row buffers, the chunks, the volumes' results)
    // goes back to the system before the index is built.
    returnFreedMemory();
    // The search index is built from the whole map on a worker; searches walk the records
    // until it is handed over.
    prepareSearchIndex();
}

QFuture<void> VPlaylistDatabase::UpdateDataBaseMap()
{
    QStringList current;
    QStringList added;
    for (const QString& volumes : volumesRoots()) {
        const QFileInfoList entries = QDir(volumes).entryInfoList(
            QDir::Dirs | QDir::Drives | QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        for (const QFileInfo& entry : entries) {
            const QString path = dj::toUniversalSeparators(entry.absoluteFilePath());
            const int type = GetDriveType(path);
            const QString root = path + QLatin1Char('/');
            qDebug() << "Drive at path: " << root << (type != 0 ? " is Removable" : " is NOT Removable");
            if (type == 1 || type == -1)
                current.append(root);
            if (type == 1 && root != m_mainRoot && !m_connections.contains(root)) {
                addDatabase(root, 1);
                added.append(root);
            }
        }
    }
    const QStringList volumeFolders = volumesRoots();
    for (const QString& root : m_connections.roots()) {
        if (current.contains(root) || root == m_mainRoot)
            continue;
        bool underVolumes = false;
        for (const QString& v : volumeFolders)
            underVolumes = underVolumes || root.startsWith(v);
        if (!underVolumes)
            continue;
        removeDatabase(root);
        qDebug() << "removed Database at path: " << root;
    }
    if (added.isEmpty())
        return QtFuture::makeReadyFuture();

    // New volumes are read on a worker, which also stores their records (the map has its
    // own lock); genre colours are given in the GUI thread.
    QFuture<void> f = QtConcurrent::run([this, added] {
        for (const QString& root : added) {
            const int damageBefore = QSqlQueryDebugOnError::failuresOf(LibraryConnections::fileOf(root)).damage;
            QSqlDatabase* db = connectDB(root, true);
            if (db && db->isOpen()) {
                CheckDatabase(root);
                LoadedTracks one = readTracks(db, root, nullptr, nullptr);
                if (dropIfDamaged(root, damageBefore))
                    one = LoadedTracks();
                QStringList genres;
                for (const auto& r : one.records) {
                    m_allTracksInsert(r.first, r.second);
                    genres.append(r.second->columns[Genre]);
                }
                QMetaObject::invokeMethod(this, [this, genres] {
                    for (const QString& g : genres)
                        SetGenreColor(g);
                }, Qt::QueuedConnection);
            }
            m_connections.closeInThisThread(root);
        }
    });
    m_volumeLoads.append(f);
    return f;
}

} // namespace dbase
} // namespace dj
