// Loading the tracks of a database into memory, the start-up load and removable volumes.

#include "dbase/VPlaylistDatabase.h"

#include "app/helpers.h"
#include "app/trace.h"
#include "dbase/BeatGrid.h"
#include "dbase/QSqlQueryDebugOnError.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtConcurrent>

namespace dj {
namespace dbase {

namespace {

// What an untrusted drive database may bring in.
inline constexpr int kMaxVolumeRows = 200000;
inline constexpr int kMaxTextLength = 4096;
inline constexpr double kMaxBpm = 999.0;
inline constexpr double kMaxLengthSeconds = 24.0 * 3600.0;

QMutex g_volumesMutex;
QString g_volumesRoot; // empty: the system's mount folders

struct BeatRow {
    double first = 0;
    qint32 timeSignature = 0;
    double offset = 0;
};

QString cut(const QString& s)
{
    return s.size() > kMaxTextLength ? s.left(kMaxTextLength) : s;
}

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
};

VPlaylistDatabase::LoadedTracks VPlaylistDatabase::readTracks(QSqlDatabase* db, const QString& volumeRoot,
                                                              ProgressProc callback, void* user)
{
    LoadedTracks out;
    if (!db || !db->isOpen())
        return out;
    const bool volume = !volumeRoot.isEmpty();
    const QString root = dj::toUniversalSeparators(volumeRoot);

    int count = 0;
    if (callback) {
        QSqlQueryDebugOnError q(QStringLiteral("SELECT count(*) FROM tracks"), *db);
        if (q.isActive() && q.next())
            count = q.value(0).toInt();
    }

    CheckAndFixTrackIdinDB(db);

    // Beat and cue rows of the whole database in one pass each, by stored path.
    QHash<QString, BeatRow> beats;
    {
        QSqlQueryDebugOnError q(*db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT trackId, beatpos, timesignature, bpmoffset FROM trackBeats")))
            while (q.next())
                beats.insert(q.value(0).toString(), {q.value(1).toDouble(), q.value(2).toInt(), q.value(3).toDouble()});
    }
    QHash<QString, QList<dj::AudioCue>> cues;
    {
        QSqlQueryDebugOnError q(*db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT trackId, cuename, cuenumber, cuepos FROM trackCues ORDER BY id")))
            while (q.next()) {
                dj::AudioCue cue;
                cue.name = cut(q.value(1).toString());
                cue.number = q.value(2).toInt();
                cue.seconds = q.value(3).toDouble();
                cues[q.value(0).toString()].append(cue);
            }
    }

    QStringList samples;
    {
        QMutexLocker lock(&m_listsMutex);
        samples = m_samples;
    }
    const QSet<QString> sampleSet(samples.begin(), samples.end());

    QSqlQueryDebugOnError q(*db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM tracks")))
        return out;

    const float stepPercent = count > 0 ? 100.0f / float(count) : 0.0f;
    int last = 0;
    int i = 0;
    for (; q.next(); ++i) {
        if (volume && i >= kMaxVolumeRows) {
            qWarning() << "The database of" << root << "holds more tracks than are read from a volume";
            break;
        }
        if (callback && count > 0) {
            const int p = int(float(i) * stepPercent);
            if (p != last) {
                callback(p, user);
                last = p;
            }
        }
        const QString stored = dj::toUniversalSeparators(q.value(16).toString());
        const bool relative = stored.size() >= 2 && stored.startsWith(QLatin1Char('#'));
        QString key;
        TrackPtr t(new Track(true));
        if (relative) {
            key = dj::toUniversalSeparators(root + stored.mid(1));
            t->pathIsRelative = true;
            t->columns[Drive] = root;
            t->columns[FilePath] = dj::toUniversalSeparators(root + q.value(14).toString().mid(1));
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
            t->columns[Drive] = dj::toUniversalSeparators(q.value(13).toString());
            t->columns[FilePath] = dj::toUniversalSeparators(q.value(14).toString());
            t->columns[AbsolutePath] = stored;
            t->columns[Coverimage] = dj::toUniversalSeparators(q.value(7).toString());
        }
        if (volume) {
            // A volume's database is outside input: it may only describe files on that
            // volume, so rows with whole paths or paths that climb out are skipped.
            if (!relative || QDir::cleanPath(key) != key || !key.startsWith(root) || key.size() > kMaxTextLength)
                continue;
        }
        if (key.isEmpty())
            continue;
        t->columns[FileName] = cut(dj::toUniversalSeparators(q.value(15).toString()));
        t->columns[Album] = cut(q.value(1).toString());
        t->columns[AlbumArtist] = cut(q.value(2).toString());
        t->columns[Artist] = cut(q.value(3).toString());
        t->columns[Bitrate] = cut(q.value(4).toString());
        t->columns[Comment] = cut(q.value(5).toString());
        t->columns[Composer] = cut(q.value(6).toString());
        t->columns[Title] = cut(q.value(8).toString());
        t->columns[Bpm] = cut(q.value(10).toString());
        {
            bool ok = false;
            const float gain = q.value(11).toFloat(&ok);
            t->maxValGain = q.value(11).isNull() || !ok ? -9999.0f : gain; // NULL: not measured
        }
        t->columns[Tracknumber] = cut(q.value(12).toString());
        t->columns[FileType] = cut(q.value(17).toString());
        t->columns[Key] = cut(q.value(18).toString());
        t->columns[Genre] = cut(q.value(19).toString());
        t->columns[FileSize] = cut(q.value(20).toString());
        t->columns[Length] = cut(q.value(21).toString());
        t->columns[Rating] = cut(q.value(22).toString());
        t->columns[FileDate] = cut(q.value(23).toString());
        t->columns[Year] = cut(q.value(24).toString());
        t->columns[PlayCount] = cut(q.value(25).toString());
        t->columns[FirstPlayed] = cut(q.value(26).toString());
        t->columns[LastPlayed] = cut(q.value(27).toString());
        t->columns[FirstSeen] = cut(q.value(28).toString());
        t->tagsRead = q.value(29).toInt() != 0;
        t->inDatabase = true;
        t->isSample = sampleSet.contains(key);
        t->SetDates();
        t->tagsLoaded = true;

        double bpm = t->columns[Bpm].toDouble();
        double length = t->columns[Length].toDouble();
        if (!(bpm >= 0 && bpm <= kMaxBpm))
            bpm = 0;
        if (!(length >= 0 && length <= kMaxLengthSeconds))
            length = 0;
        const QString id = relative ? stored : key;
        auto b = beats.constFind(id);
        if (b != beats.constEnd()) {
            // The first beat only; the grid is completed when the track is loaded.
            if (length > b->first)
                t->beats.append(b->first);
            t->timeSignature = b->timeSignature;
            t->bpmOffset = b->offset;
        } else if (bpm > 0 && length > 0) {
            t->beats.append(0.0);
        }
        auto c = cues.constFind(id);
        if (c != cues.constEnd())
            for (const dj::AudioCue& cue : *c)
                t->cues.insert(cue.number, cue);
        t->CheckIsAnalyzed();
        out.records.append({key, t});
    }
    return out;
}

void VPlaylistDatabase::storeLoaded(LoadedTracks& loaded)
{
    for (const auto& r : loaded.records) {
        m_allTracksInsert(r.first, r.second);
        SetGenreColor(r.second->columns[Genre]);
    }
    loaded.records.clear();
}

void VPlaylistDatabase::loadTracksTables(ProgressProc callback, void* user, QSqlDatabase* db, const QString& volumeRoot)
{
    LoadedTracks loaded = readTracks(db, volumeRoot, callback, user);
    storeLoaded(loaded);
}

// ----- start-up load -----------------------------------------------------------------------

void VPlaylistDatabase::LoadTracksFromDb(ProgressProc callback, void* user)
{
    m_allTracksClear();
    {
        QMutexLocker lock(&m_listsMutex);
        m_samples.clear();
        m_recordings.clear();
    }
    loadTablesFromMainDB(callback);
    if (QSqlDatabase* db = connectDB(m_mainRoot, true))
        loadTracksTables(callback, user, db, QString());

    // Drive databases are read on worker threads (each with its own connection) and
    // stored here afterwards, so a volume's database never runs on the GUI thread.
    QList<QFuture<LoadedTracks>> reads;
    for (const QString& volumes : volumesRoots()) {
        const QFileInfoList entries = QDir(volumes).entryInfoList(
            QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        for (const QFileInfo& entry : entries) {
            const QString path = dj::toUniversalSeparators(entry.absoluteFilePath());
            const int type = GetDriveType(path);
            const QString root = path + QLatin1Char('/');
            qDebug() << "Drive at path: " << root << (type != 0 ? " is Removable" : " is NOT Removable");
            if (type != 1 || root == m_mainRoot)
                continue;
            addDatabase(root, 1);
            reads.append(QtConcurrent::run([this, root] {
                LoadedTracks loaded;
                QSqlDatabase* db = connectDB(root, true);
                if (db && db->isOpen()) {
                    CheckDatabase(root);
                    loaded = readTracks(db, root, nullptr, nullptr);
                }
                m_connections.closeInThisThread(root);
                return loaded;
            }));
        }
    }
    for (QFuture<LoadedTracks>& f : reads) {
        LoadedTracks loaded = f.result();
        storeLoaded(loaded);
    }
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
            QSqlDatabase* db = connectDB(root, true);
            if (db && db->isOpen()) {
                CheckDatabase(root);
                LoadedTracks one = readTracks(db, root, nullptr, nullptr);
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
