// Queries over the in-memory library and the library check jobs.

#include "dbase/VPlaylistDatabase.h"

#include "dbase/memory_trim.h"

#include "app/FileUtils.h"

#include "app/helpers.h"
#include "app/nametables.h"
#include "app/trace.h"
#include "dbase/beat_grid.h"
#include "dbase/date_keys.h"
#include "dbase/in_parts.h"
#include "dbase/stored_paths.h"
#include "dbase/track_values.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/TagsManagement.h"
#include "dbase/workers/BassDetectBPMThread.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMultiMap>
#include <QSqlError>
#include <QStringMatcher>
#include <QThread>
#include <QWaitCondition>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <vector>

#include <cmath>

namespace dj {
namespace dbase {

namespace {

double lengthOf(const Track& t)
{
    bool ok = false;
    const double v = t.columns[Length].toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

// ----- queries -----------------------------------------------------------------------------

std::shared_ptr<TrackSearchIndex> VPlaylistDatabase::searchIndex()
{
    QMutexLocker lock(&m_allTracksMutex);
    if (!m_searchIndexStale)
        return m_searchIndex;
    // A map filled record by record, or a bulk load that superseded a build: the index is
    // built now, and this search walks the records.
    if (m_searchIndexBuild == 0)
        startSearchIndexBuild();
    return nullptr;
}

void VPlaylistDatabase::prepareSearchIndex()
{
    QMutexLocker lock(&m_allTracksMutex);
    startSearchIndexBuild();
}

void VPlaylistDatabase::startSearchIndexBuild()
{
    static quint64 lastBuild = 0;
    const quint64 build = ++lastBuild;
    m_searchIndexBuild = build;
    m_searchIndexStale = true;
    m_journalPaths.clear();
    m_journalTouched.clear();
    // A build still running is superseded: it finds its number gone and drops its index.
    // Each build waits for the one before, so waiting for the last waits for all.
    QFuture<void> previous = m_searchIndexFuture;
    m_searchIndexFuture = QtConcurrent::run([this, snapshot = m_allTracks, build, previous]() mutable {
        previous.waitForFinished();
        auto fresh = std::make_shared<TrackSearchIndex>();
        fresh->reset(snapshot);
        snapshot.clear();
        fresh->prepare();
        // The records' texts read for the build are gone again.
        returnFreedMemory();
        if (m_searchIndexBuildHook)
            m_searchIndexBuildHook();
        QMutexLocker lock(&m_allTracksMutex);
        if (m_searchIndexBuild != build)
            return;
        // What changed since the snapshot reaches the new index before anyone sees it; its
        // records are read at the next search.
        for (const QString& path : std::as_const(m_journalPaths)) {
            const auto it = m_allTracks.constFind(path);
            if (it != m_allTracks.constEnd())
                fresh->insert(path, it.value());
            else
                fresh->remove(path);
        }
        for (const Track* t : std::as_const(m_journalTouched))
            fresh->touch(t);
        m_journalPaths.clear();
        m_journalTouched.clear();
        m_searchIndex = std::move(fresh);
        m_searchIndexStale = false;
        m_searchIndexBuild = 0;
    });
}

bool VPlaylistDatabase::searchIndexReady()
{
    QMutexLocker lock(&m_allTracksMutex);
    return !m_searchIndexStale;
}

void VPlaylistDatabase::waitForSearchIndex()
{
    QFuture<void> build;
    {
        QMutexLocker lock(&m_allTracksMutex);
        build = m_searchIndexFuture;
    }
    build.waitForFinished();
}

int VPlaylistDatabase::SearchTrack(TrackList& result, const QString& text, int mask)
{
    const TrackMatcher matcher(text, mask);
    if (matcher.mask() == 0)
        return 0;
    qint64 total = 0;
    if (const auto index = searchIndex())
        total = index->search(matcher, result);
    else
        total = TrackSearchIndex::walk(m_allTracksValues(), matcher, result);
    return int(qMin<qint64>(total, std::numeric_limits<int>::max()));
}

int VPlaylistDatabase::SearchTrackIn(const TrackList& list, TrackList& result, const QString& text, int mask)
{
    const TrackMatcher matcher(text, mask);
    if (matcher.mask() == 0)
        return 0;
    qint64 total = 0;
    if (const auto index = searchIndex())
        total = index->searchIn(list, matcher, result);
    else
        total = TrackSearchIndex::walk(list, matcher, result);
    return int(qMin<qint64>(total, std::numeric_limits<int>::max()));
}

int VPlaylistDatabase::SearchTrackPlain(TrackList& result, const QString& text, int mask)
{
    QHash<QString, TrackPtr> snapshot;
    {
        QMutexLocker lock(&m_allTracksMutex);
        snapshot = m_allTracks;
    }
    const TrackMatcher matcher(text, mask);
    if (matcher.mask() == 0)
        return 0;
    long long total = 0;
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        const TrackPtr& t = it.value();
        QMutexLocker lock(&t->mutex);
        if (!matcher.matches(*t))
            continue;
        result.append(t);
        total = static_cast<long long>(std::trunc(double(total) + lengthOf(*t)));
    }
    return int(qMin<long long>(total, std::numeric_limits<int>::max()));
}

void VPlaylistDatabase::trackTextChanged(const TrackPtr& track)
{
    if (!track)
        return;
    QMutexLocker lock(&m_allTracksMutex);
    m_searchIndex->touch(track.data());
    if (m_searchIndexBuild != 0)
        m_journalTouched.insert(track.data());
}

namespace {

// A date text's time in milliseconds since the epoch; false for a text that is no date.
bool dateMs(const QString& text, qint64* ms)
{
    if (text.isEmpty())
        return false;
    *ms = dateKey(text);
    if (*ms != 0)
        return true;
    // 0 is also what an unreadable text gives: only the parser tells the two apart.
    const QDateTime parsed = QDateTime::fromString(text, Qt::TextDate);
    *ms = parsed.isValid() ? parsed.toMSecsSinceEpoch() : 0;
    return parsed.isValid();
}

} // namespace

struct VPlaylistDatabase::SelectionWalk {
    QHash<QString, TrackPtr> snapshot; // the map walked
    searchType selection = SEARCH_SONGS;
    QString text;
    TrackList tracks;
    int total = 0;
    int seconds = 0;
    bool done = false; // under m_selectionWalksMutex
    QWaitCondition finished;
};

TrackList VPlaylistDatabase::selectRecords(const QHash<QString, TrackPtr>& snapshot, const QDateTime& from,
                                           const QDateTime& to, searchType selection, const QString& text, int* total,
                                           int* wholeSeconds)
{
    if (total)
        *total = 0;
    if (wholeSeconds)
        *wholeSeconds = 0;
    if (selection < SEARCH_PLAYED || selection > SEARCH_ARTIST)
        return {};
    // The records in the map's order; each is read once, the map in parts on several
    // threads, and the parts' picks are joined in that order.
    std::vector<const TrackPtr*> records;
    records.reserve(size_t(snapshot.size()));
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        records.push_back(&it.value());
    struct Pick {
        qsizetype at;  // the record's place in the map's order
        double length; // its Length column as a number
        qint64 age;    // first-seen selection: seconds before `to`
    };
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    const qint64 fromS = from.toSecsSinceEpoch();
    const qint64 toS = to.toSecsSinceEpoch();
    const qsizetype n = qsizetype(records.size());
    const int parts = partsFor(n);
    std::vector<std::vector<Pick>> picked(static_cast<size_t>(parts));
    std::atomic<qint64> seconds{0};
    inParts(n, [&](qsizetype first, qsizetype last) {
        int part = 0;
        while (part + 1 < parts && n * (part + 1) / parts <= first)
            ++part;
        std::vector<Pick>& out = picked[size_t(part)];
        qint64 partSeconds = 0;
        for (qsizetype i = first; i < last; ++i) {
            const TrackPtr& tp = *records[size_t(i)];
            if (!tp)
                continue;
            Track& t = *tp;
            QMutexLocker lock(&t.mutex);
            bool take = false;
            qint64 age = 0;
            switch (selection) {
            case SEARCH_PLAYED: {
                qint64 ms = 0;
                take = dateMs(t.columns[LastPlayed], &ms) && ms >= fromMs && ms <= toMs;
                break;
            }
            case SEARCH_FIRST_SEEN: {
                qint64 ms = 0;
                if (dateMs(t.columns[FirstSeen], &ms)) {
                    const qint64 s = ms / 1000;
                    take = s > fromS && s < toS;
                    age = toS - s;
                }
                break;
            }
            case SEARCH_SONGS:
                take = !t.isSample && !t.isRecording;
                break;
            case SEARCH_GENRE:
                take = t.columns[Genre].contains(text, Qt::CaseInsensitive);
                break;
            case SEARCH_ARTIST:
                take = t.columns[Artist].compare(text, Qt::CaseInsensitive) == 0;
                break;
            }
            if (take) {
                out.push_back({i, lengthOf(t), age});
                partSeconds += lengthSeconds(t.columns[Length]);
            }
        }
        seconds += partSeconds;
    });
    std::vector<Pick> picks;
    for (std::vector<Pick>& part : picked) {
        picks.insert(picks.end(), part.begin(), part.end());
        part = {};
    }
    // The total adds the lengths in the map's order, dropping the fraction at each step.
    long long sum = 0;
    for (const Pick& p : picks)
        sum = static_cast<long long>(std::trunc(double(sum) + p.length));
    if (selection == SEARCH_FIRST_SEEN) {
        // Newest first; records of the same second in the reverse of the map's order.
        std::sort(picks.begin(), picks.end(),
                  [](const Pick& a, const Pick& b) { return a.age != b.age ? a.age < b.age : a.at > b.at; });
    }
    // The list is filled in parts too: every row takes a reference to its record.
    TrackList tracks(qsizetype(picks.size()));
    TrackPtr* rows = tracks.data();
    inParts(qsizetype(picks.size()), [&](qsizetype first, qsizetype last) {
        for (qsizetype i = first; i < last; ++i)
            rows[i] = *records[size_t(picks[size_t(i)].at)];
    });
    if (total)
        *total = int(sum);
    if (wholeSeconds)
        *wholeSeconds = int(qMin<qint64>(seconds, std::numeric_limits<int>::max()));
    return tracks;
}

int VPlaylistDatabase::m_allTracksSelectAccordingToDate(TrackList& result, int& total, const QDateTime& from,
                                                         const QDateTime& to, searchType selection, const QString& text,
                                                         int* seconds)
{
    total = 0;
    if (seconds)
        *seconds = 0;
    if (selection < SEARCH_PLAYED || selection > SEARCH_ARTIST)
        return 0;
    QHash<QString, TrackPtr> snapshot;
    {
        QMutexLocker lock(&m_allTracksMutex);
        snapshot = m_allTracks;
    }
    // The songs asked for while a walk for them runs over the same map come from that walk:
    // a deck browser's table asks at the same moment as the full one's.
    const bool shared = selection == SEARCH_SONGS;
    std::shared_ptr<SelectionWalk> walk;
    bool mine = true;
    if (shared) {
        QMutexLocker lock(&m_selectionWalksMutex);
        for (const std::shared_ptr<SelectionWalk>& w : std::as_const(m_selectionWalks))
            if (w->selection == selection && w->text == text && w->snapshot.isSharedWith(snapshot)) {
                walk = w;
                mine = false;
                break;
            }
        if (!walk) {
            walk = std::make_shared<SelectionWalk>();
            walk->snapshot = snapshot;
            walk->selection = selection;
            walk->text = text;
            m_selectionWalks.append(walk);
        }
    }
    if (!shared) {
        const TrackList tracks = selectRecords(snapshot, from, to, selection, text, &total, seconds);
        result += tracks;
        return int(tracks.size());
    }
    if (mine) {
        TrackList tracks = selectRecords(snapshot, from, to, selection, text, &walk->total, &walk->seconds);
        QMutexLocker lock(&m_selectionWalksMutex);
        walk->tracks = std::move(tracks);
        walk->done = true;
        m_selectionWalks.removeOne(walk);
        walk->finished.wakeAll();
    } else {
        QMutexLocker lock(&m_selectionWalksMutex);
        while (!walk->done)
            walk->finished.wait(&m_selectionWalksMutex);
    }
    if (result.isEmpty())
        result = walk->tracks;
    else
        result += walk->tracks;
    total = walk->total;
    if (seconds)
        *seconds = walk->seconds;
    return int(walk->tracks.size());
}

void VPlaylistDatabase::m_allTrackGetGenres(QSet<QString>& genres)
{
    QHash<QString, TrackPtr> snapshot;
    {
        QMutexLocker lock(&m_allTracksMutex);
        snapshot = m_allTracks;
    }
    for (const TrackPtr& t : std::as_const(snapshot))
        if (!t->columns[Genre].isEmpty())
            genres.insert(t->columns[Genre]);
}

QStringList VPlaylistDatabase::GetArtists()
{
    QHash<QString, TrackPtr> snapshot;
    {
        QMutexLocker lock(&m_allTracksMutex);
        snapshot = m_allTracks;
    }
    QSet<QString> seen;
    QStringList out;
    for (const TrackPtr& t : std::as_const(snapshot)) {
        const QString& a = t->columns[Artist];
        if (!a.isEmpty() && !seen.contains(a)) {
            seen.insert(a);
            out.append(a);
        }
    }
    return out;
}

bool VPlaylistDatabase::IsPathOnRemovableDrive(const QString& path)
{
    const QString root = m_connections.rootContaining(path);
    return !root.isEmpty() && m_connections.flag(root) == 1;
}

int VPlaylistDatabase::GetDBTrackCount()
{
    int sum = 0;
    for (const QString& root : m_connections.roots()) {
        QSqlDatabase* db = connectDB(root, true);
        if (!db || !db->isOpen())
            continue;
        QSqlQueryDebugOnError q(QStringLiteral("SELECT count(*) FROM tracks"), *db);
        if (q.isActive() && q.next())
            sum += q.value(0).toInt();
    }
    return sum;
}

// ----- the job frame ------------------------------------------------------------------------

void VPlaylistDatabase::setJobStop(bool value)
{
    QMutexLocker lock(&m_jobMutex);
    m_stopJob = value;
}

bool VPlaylistDatabase::jobStopRequested()
{
    QMutexLocker lock(&m_jobMutex);
    return m_stopJob;
}

bool VPlaylistDatabase::JobStarted()
{
    return m_countJobRunning || m_analyzeJobRunning || m_removeJobRunning || m_relocateJobRunning || m_mergeJobRunning;
}

void VPlaylistDatabase::StopJob(dj::dbase::AnalizeDBJobs job)
{
    switch (job) {
    case JOB_ANALIZE:
    case JOB_REANALYZE_LIB:
        if (!m_analyzeJobRunning)
            return;
        {
            QMutexLocker lock(&m_analyzeMutex);
            if (m_analyzeThread && m_analyzeThread->isRunning()) {
                m_analyzeThread->stop();
                m_analyzeQueue.clear();
                m_analyzeSet.clear();
            } else {
                // Nothing is analysing, so nothing would end the job: end it here.
                m_analyzeJobRunning = false;
            }
        }
        setJobStop(true);
        break;
    case JOB_RELOCATE:
        if (m_relocateJobRunning)
            setJobStop(true);
        break;
    case JOB_MERGE_DATABASE:
        if (m_mergeJobRunning)
            setJobStop(true);
        break;
    default:
        setJobStop(true);
        break;
    }
}

namespace {

// Emits about once per percent: only when the share grew by more than one point.
struct Progress {
    int last = 0;
    template <typename Emit>
    void step(int done, int total, Emit emitIt)
    {
        if (total <= 0)
            return;
        const float percent = float(done) * 100.0f / float(total);
        if (percent > float(last + 1)) {
            last = int(percent);
            emitIt(last);
        }
    }
};

} // namespace

void VPlaylistDatabase::CountFilesJob(QStringList* missing, QStringList* notAnalyzed, int* trackCount)
{
    const int total = GetDBTrackCount();
    m_countJobRunning = true;
    setJobStop(false);
    int done = 0;
    bool stopped = false;
    Progress progress;
    const QMap<QString, unsigned> roots = m_connections.snapshot();
    for (auto it = roots.constBegin(); it != roots.constEnd(); ++it) {
        QSqlDatabase* db = connectDB(it.key(), true);
        if (!db || !db->isOpen())
            continue;
        QSqlQueryDebugOnError q(*db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id,absolutepath,bpm,key,tags_read  FROM tracks")))
            continue;
        while (!stopped && q.next()) {
            // A stop request ends the count early (the panel's "Back").
            if ((done & 63) == 0 && jobStopRequested()) {
                stopped = true;
                break;
            }
            // The record's key, as the load made it from the row.
            QString path = q.value(1).toString();
            if (it.value() == 1)
                path = volumeFileOf(it.key(), dj::toUniversalSeparators(path));
            else
                path = storedPathToUniversal(path);
            if (!QFileInfo::exists(path)) {
                if (missing)
                    missing->append(path);
            } else {
                const bool notDone = q.value(4).toInt() == 0 || (q.value(2).toDouble() == 0.0 && q.value(3).toString().isEmpty());
                if (notDone && notAnalyzed)
                    notAnalyzed->append(path);
            }
            progress.step(done, total, [&](int p) { emit update_analize_progresbar(path, p); });
            ++done;
        }
        if (stopped)
            break;
    }
    if (trackCount)
        *trackCount = stopped ? done : total;
    m_countJobRunning = false;
}

void VPlaylistDatabase::AnalizeJob(QStringList* paths)
{
    const QStringList list = paths ? *paths : QStringList();
    const int n = int(list.size());
    m_analyzeJobRunning = true;
    setJobStop(false);
    emit update_status(QStringLiteral("Reading Tags..."));
    int k = 0;
    Progress progress;
    for (const QString& path : list) {
        if (jobStopRequested()) {
            m_analyzeJobRunning = false;
            return;
        }
        TrackPtr t = m_allTracksValue(path);
        if (!t)
            continue;
        dj::AudioMediaInfo info;
        const bool tagged = dj::audio::TagsManagement().readTags(path, &info, false);
        {
            QMutexLocker lock(&m_analyzeMutex);
            QMutexLocker trackLock(&t->mutex);
            QVector<QString>& c = t->columns;
            // Tags that could not be read, a BPM the tags lack and a length the decoder
            // could not find leave what the record holds.
            if (tagged)
                dj::audio::TagsManagement::setTagColumns(c, info, path);
            else if (c[Title].isEmpty())
                c[Title] = QFileInfo(path).completeBaseName();
            if (info.bpm > 0)
                c[Bpm] = QString::number(double(info.bpm), 'g', 6);
            if (info.length > 0) {
                c[Length] = QString::number(info.length, 'g', 6);
                c[Bitrate] = QString::number(info.bitrate, 'g', 6);
            }
        }
        trackTextChanged(t);
        progress.step(k, n, [&](int p) {
            emit update_analize_progresbar(QStringLiteral("%1 (%2/%3)").arg(path).arg(k + 1).arg(n), p);
        });
        ++k;
    }
    emit update_status(QStringLiteral("Full BPM Analyze:"));
    int queued = 0;
    for (const QString& path : list) {
        QMutexLocker lock(&m_analyzeMutex);
        TrackPtr t = m_allTracksValue(path);
        if (!t)
            continue;
        // A job's results may replace what is stored: it asks for a fresh analysis.
        analyzeTrackLocked(path, float(t->getBPM()), 0, dj::enPriorityHigh, true);
        ++queued;
    }
    if (queued == 0)
        m_analyzeJobRunning = false; // nothing to wait for
}

void VPlaylistDatabase::ReanalyzeLibJob()
{
    const TrackList all = m_allTracksValues();
    m_analyzeJobRunning = true;
    setJobStop(false);
    emit update_status(QStringLiteral("Full BPM Analyze:"));
    int queued = 0;
    for (const TrackPtr& t : all) {
        if (jobStopRequested())
            break;
        QMutexLocker lock(&m_analyzeMutex);
        analyzeTrackLocked(t->columns[AbsolutePath], float(t->getBPM()), 0, dj::enPriorityHigh, true);
        ++queued;
    }
    if (queued == 0)
        m_analyzeJobRunning = false;
}

void VPlaylistDatabase::RemoveJob(QStringList* list)
{
    if (m_removeJobRunning || !list)
        return;
    const QStringList entries = *list;
    const int n = int(entries.size());
    m_removeJobRunning = true;
    setJobStop(false);
    Progress progress;
    for (int k = 0; k < n; ++k) {
        const QString& p = entries.at(k);
        QString root = m_connections.rootContaining(p);
        if (root.isEmpty())
            root = m_mainRoot;
        // A path the library holds no record for is bound as listed.
        QString stored = p;
        if (TrackPtr t = m_allTracksValue(p)) {
            QMutexLocker lock(&t->mutex);
            stored = t->absolutepath_2_db();
        }
        if (QSqlDatabase* db = connectDB(root, true)) {
            const bool tx = LibraryConnections::beginWrite(*db);
            QSqlQueryDebugOnError q(*db);
            for (const char* table : {"tracks", "trackCues", "trackBeats"}) {
                const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2=:absolutepath")
                                        .arg(QLatin1String(table),
                                             QLatin1String(qstrcmp(table, "tracks") == 0 ? "absolutepath" : "trackId"));
                if (!q.prepare(sql)) {
                    TRACE("Failed to prepare DELETE FROM %s with error: %s", table, qPrintable(q.lastError().driverText()));
                    continue;
                }
                q.bindValue(QStringLiteral(":absolutepath"), stored);
                if (!q.exec())
                    TRACE("Failed to DELETE FROM %s with error: %s", table, qPrintable(q.lastError().driverText()));
            }
            if (tx && !db->commit())
                db->rollback();
        }
        m_allTracksRemove(p);
        progress.step(k, n, [&](int percent) { emit update_analize_progresbar(p, percent); });
        if (jobStopRequested())
            break;
    }
    m_removeJobRunning = false;
}

void VPlaylistDatabase::recursive_folder_search(QString folder, QMap<QString, QString>* names, int* counter)
{
    QSet<QString> visited;
    // Depth first, a folder's files before its sub-folders; a folder reached twice
    // through links is walked once.
    std::function<void(const QString&)> walk = [&](const QString& f) {
        const QString canonical = QFileInfo(f).canonicalFilePath();
        if (canonical.isEmpty()) {
            // A folder that is not there (or cannot be reached) lists nothing.
            emit update_analize_progresbar(f, 100);
            return;
        }
        if (visited.contains(canonical))
            return;
        visited.insert(canonical);
        const QDir dir(f);
        const QFileInfoList subfolders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        const QFileInfoList files = dir.entryInfoList(GetMusicTypeFileList(),
                                                      QDir::Files | QDir::NoSymLinks | QDir::Readable | QDir::Writable,
                                                      QDir::Unsorted);
        emit update_analize_progresbar(f, 100);
        if (jobStopRequested() || *counter == 0)
            return;
        for (const QFileInfo& fi : files) {
            auto it = names->find(fi.fileName());
            if (it != names->end()) {
                *it = dj::toUniversalSeparators(fi.absoluteFilePath());
                --*counter;
            }
        }
        if (subfolders.isEmpty() || *counter <= 0)
            return;
        for (const QFileInfo& sub : subfolders)
            walk(sub.absoluteFilePath());
    };
    walk(folder);
}

int VPlaylistDatabase::RelocateJob(QStringList* list, QString folder)
{
    if (m_relocateJobRunning || !list)
        return -1;
    const QStringList entries = *list;
    m_relocateJobRunning = true;
    setJobStop(false);
    static const QString kNotFound = QStringLiteral("NOT FOUND");
    QMap<QString, QString> names;
    for (const QString& p : entries)
        names.insert(QFileInfo(p).fileName(), kNotFound);
    int counter = int(entries.size());
    recursive_folder_search(folder, &names, &counter);
    QStringList kept;
    for (const QString& p : entries) {
        const QString name = QFileInfo(p).fileName();
        const QString found = names.value(name);
        if (found == kNotFound) {
            kept.append(p);
            continue;
        }
        TrackPtr t = m_allTracksValue(p);
        if (!t) {
            m_allTracksRemove(p);
            continue;
        }
        if (t->columns[FileSize] != QString::number(QFileInfo(found).size())) {
            kept.append(p);
            names[name] = kNotFound;
            emit update_analize_progresbar(QStringLiteral("Found file : ") + name + QStringLiteral("with wrong file size!"), 100);
            continue;
        }
        if (m_allTracksContains(found)) {
            // Another record already stands for the found file: this one stays missing.
            kept.append(p);
            continue;
        }
        RelocateTrack(t, found);
        // Whatever is still stored under the old path goes, as the remove job does it (it
        // tells no progress for one entry).
        QStringList old{p};
        RemoveJob(&old);
        emit update_analize_progresbar(QStringLiteral("Found file : ") + name + QStringLiteral(" relocating to..."), 100);
    }
    *list = kept;
    m_relocateJobRunning = false;
    return int(kept.size());
}

int VPlaylistDatabase::mergeLocalDatabase(const QString& path)
{
    // The other database is outside input: it is opened read-only under a name of its
    // own (never one of the library's connections), and only on this thread.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("merge|%1|%2").arg(path).arg(serial.fetch_add(1));
    // SQLite would wait on a FIFO for a writer: only a regular file is opened.
    if (!FileUtils::isRegularFile(path))
        return 0;
    TrackList imported;
    bool drive = false;
    m_mergeJobRunning = true;
    setJobStop(false);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(path);
        other.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        other.open();
        QStringList sampleList;
        {
            QMutexLocker lock(&m_listsMutex);
            sampleList = m_samples;
        }
        const QSet<QString> samples(sampleList.begin(), sampleList.end());
        int count = 0;
        {
            QSqlQueryDebugOnError q(QStringLiteral("SELECT count(*) FROM tracks"), other);
            if (q.isActive() && q.next())
                count = q.value(0).toInt();
        }
        QSqlQueryDebugOnError q(other);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT * FROM tracks"))) {
            const float step = 100.0f / float(count);
            int index = 0;
            while (q.next()) {
                if (jobStopRequested())
                    break;
                const QString stored = q.value(16).toString();
                const QString once = storedPathToUniversal(stored);
                // One pass leaves two of three slashes in a row ("/m///a.mp3"): the path
                // is the form no further pass changes, which its grid, its cues and the
                // next load look it up by.
                QString p = once;
                for (QString again = dj::toUniversalSeparators(p); again != p; again = dj::toUniversalSeparators(p))
                    p = again;
                // One map test a row: a record taken over below is held from then on, so
                // a later row of the same path reads as held. The library's own load
                // keys such a path by one pass: held under that form, it is held too.
                const bool held = m_allTracksContains(p) || (once != p && m_allTracksContains(once));
                const int percent = count > 0 ? int(float(index) * step) : 0;
                ++index;
                if (held) {
                    emit update_analize_progresbar(QStringLiteral("File allready in database : ") + p, percent);
                    continue;
                }
                emit update_analize_progresbar(QStringLiteral("Importing file : ") + p, percent);
                // A row without a path names no file: a record under "" would be counted
                // as imported and never saved.
                if (p.isEmpty())
                    continue;
                if (p.size() >= 2 && p.startsWith(QLatin1Char('#'))) {
                    // A volume's database holds paths relative to its volume: the job ends
                    // here; what was taken over before this row stays.
                    drive = true;
                    break;
                }
                TrackPtr t(new Track(false));
                t->columns[Album] = q.value(1).toString();
                t->columns[AlbumArtist] = q.value(2).toString();
                t->columns[Artist] = q.value(3).toString();
                t->columns[Bitrate] = q.value(4).toString();
                t->columns[Comment] = q.value(5).toString();
                t->columns[Composer] = q.value(6).toString();
                t->columns[Coverimage] = storedPathToUniversal(q.value(7).toString());
                t->columns[Title] = q.value(8).toString();
                t->columns[Bpm] = q.value(10).toString();
                {
                    const QVariant gain = q.value(11);
                    bool ok = false;
                    const float g = gain.toFloat(&ok);
                    t->maxValGain = gain.isNull() || !ok ? -9999.0f : g; // empty: not measured
                }
                t->columns[Tracknumber] = q.value(12).toString();
                t->columns[Drive] = storedPathToUniversal(q.value(13).toString());
                t->columns[FilePath] = storedPathToUniversal(q.value(14).toString());
                t->columns[FileName] = dj::toUniversalSeparators(q.value(15).toString());
                t->columns[AbsolutePath] = p;
                t->columns[FileType] = q.value(17).toString();
                t->columns[Key] = q.value(18).toString();
                t->columns[Genre] = q.value(19).toString();
                t->columns[FileSize] = q.value(20).toString();
                t->columns[Length] = q.value(21).toString();
                t->columns[Rating] = q.value(22).toString();
                t->columns[FileDate] = q.value(23).toString();
                t->columns[Year] = q.value(24).toString();
                t->columns[PlayCount] = q.value(25).toString();
                t->columns[FirstPlayed] = q.value(26).toString();
                t->columns[LastPlayed] = q.value(27).toString();
                t->columns[FirstSeen] = q.value(28).toString();
                t->tagsRead = q.value(29).toInt() != 0;
                t->SetTrackExistsInDatabase(false);
                t->SetIsSample(samples.contains(p) || samples.contains(once));
                t->tagsLoaded = true;
                t->SetDates();
                m_allTracksInsert(p, t);
                const QString genre = t->columns[Genre];
                QMetaObject::invokeMethod(this, [this, genre] { SetGenreColor(genre); }, Qt::QueuedConnection);
                // The other file is no library root: its rows are read under the path as
                // it is, under the path with the other separators (a system with drive
                // letters wrote its beat-grid and cue rows with backslashes) and under the
                // row's own text.
                ReadBeatsTable(&other, p, stored);
                ReadCuesTable(&other, p, stored);
                {
                    // A track without a stored grid gets the even one of its BPM, held as
                    // its first beat like the grids read (see ReadBeatsTable).
                    QMutexLocker lock(&t->mutex);
                    if (t->beats.isEmpty() && makesEvenGrid(t->getFloatBpm(), t->columns[Length].toDouble()))
                        t->beats.append(0.0);
                }
                t->CheckIsAnalyzed();
                imported.append(t);
            }
        }
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    UpdateTracksToSave(imported);
    m_mergeJobRunning = false;
    return drive ? -1 : int(imported.size());
}

} // namespace dbase
} // namespace dj
