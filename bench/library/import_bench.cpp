// Importing another library database of 80,000 tracks (library job 6) in a temporary user
// folder: the job as it is, and the job as it was before its duplicate test became one map
// look-up a row (each row compared with every row kept so far), both in the same run.

#include "import_bench.h"

#include "bench.h"
#include "library_fill.h"

#include "app/FileUtils.h"
#include "app/helpers.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/beat_grid.h"
#include "dbase/stored_paths.h"
#include "dbase/QSqlQueryDebugOnError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cstdio>

using namespace dj::dbase;

namespace {

// The former job: the rows gathered first, each tested against all rows gathered so far,
// then the beats and cues of each read and the records put into the library.
int importAsBefore(VPlaylistDatabase* db, const QString& path)
{
    TrackList imported;
    {
        // The connection goes by name, and removeDatabase() below needs that name free of users:
        // the braces end the life of the queries first, then of this handle. With one still alive
        // Qt would warn that the connection is in use and its queries would stop working.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("before"));
        other.setDatabaseName(path);
        // Connect options count only when set before open().
        other.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        other.open();
        int count = 0;
        {
            QSqlQueryDebugOnError q(QStringLiteral("SELECT count(*) FROM tracks"), other);
            if (q.isActive() && q.next())
                count = q.value(0).toInt();
        }
        QSqlQueryDebugOnError q(other);
        // Rows are read once from first to last, so the query need not keep the ones already
        // passed; only next() may move it.
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT * FROM tracks"))) {
            // Percent for each row: with 80,000 rows the step is 0.00125, so row 40,000 reports
            // 50. A count of 0, from an empty table or a failed query, gives a step of 0 and no
            // division by zero.
            const float step = count > 0 ? 100.0f / float(count) : 0.0f;
            int index = 0;
            QList<QPair<QString, TrackPtr>> rows;
            while (q.next()) {
                const QString p = storedPathToUniversal(q.value(16).toString());
                // This sees only tracks the library already holds. The rows kept here enter the
                // library in the second loop, so a path repeated within the imported file has to
                // be found by the search through `rows`.
                const bool held = db->m_allTracksContains(p);
                const int percent = int(float(index) * step);
                ++index;
                bool dup = false;
                // The loop runs over all kept rows even after a match, so its cost grows with the
                // square of the count: 80,000 distinct paths make 80,000 * 79,999 / 2, about 3.2
                // billion passes. This is the part the two timings differ in by design.
                for (const auto& r : rows)
                    dup = dup || r.first == p;
                // A row with no path is skipped too, since the path is the track's key. The index
                // has already moved on, so the progress counts rows read, not rows kept.
                if (held || dup || p.isEmpty()) {
                    emit db->update_analize_progresbar(QStringLiteral("File allready in database : ") + p, percent);
                    continue;
                }
                emit db->update_analize_progresbar(QStringLiteral("Importing file : ") + p, percent);
                TrackPtr t(new Track(false));
                // Positions are those of SELECT *, so they hold only for this column order of the
                // tracks table. Columns that need a path conversion, a null test or another type
                // are read one by one below.
                for (const auto& [column, position] : {std::pair{Album, 1}, {AlbumArtist, 2}, {Artist, 3}, {Bitrate, 4},
                                                       {Comment, 5}, {Composer, 6}, {Title, 8}, {Bpm, 10},
                                                       {Tracknumber, 12}, {FileType, 17}, {Key, 18}, {Genre, 19},
                                                       {FileSize, 20}, {Length, 21}, {Rating, 22}, {FileDate, 23},
                                                       {Year, 24}, {PlayCount, 25}, {FirstPlayed, 26},
                                                       {LastPlayed, 27}, {FirstSeen, 28}})
                    t->columns[column] = q.value(position).toString();
                t->columns[Coverimage] = storedPathToUniversal(q.value(7).toString());
                // A NULL gain becomes -9999, because toFloat() would turn it into 0 and it could
                // no longer be told from a stored gain of 0.
                t->maxValGain = q.value(11).isNull() ? -9999.0f : q.value(11).toFloat();
                t->columns[Drive] = storedPathToUniversal(q.value(13).toString());
                t->columns[FilePath] = storedPathToUniversal(q.value(14).toString());
                t->columns[FileName] = dj::toUniversalSeparators(q.value(15).toString());
                t->columns[AbsolutePath] = p;
                t->tagsRead = q.value(29).toInt() != 0;
                t->tagsLoaded = true;
                t->SetDates();
                rows.append({p, t});
            }
            // Second pass, two queries for each kept track. It needs the Bpm and Length texts
            // filled in by the first pass, as the grid is built from them.
            for (auto& r : rows) {
                TrackPtr t = r.second;
                {
                    QSqlQueryDebugOnError b(other);
                    b.prepare(QStringLiteral("SELECT beatpos, timesignature, bpmoffset FROM trackBeats WHERE trackId=:t"));
                    b.bindValue(QStringLiteral(":t"), r.first);
                    if (b.exec() && b.next()) {
                        appendGrid(t->beats, b.value(0).toDouble(), t->columns[Bpm].toDouble(), t->columns[Length].toDouble());
                        t->timeSignature = b.value(1).toInt();
                        t->bpmOffset = b.value(2).toDouble();
                    }
                }
                {
                    QSqlQueryDebugOnError c(other);
                    c.prepare(QStringLiteral("SELECT cuename, cuenumber, cuepos FROM trackCues WHERE trackId=:t"));
                    c.bindValue(QStringLiteral(":t"), r.first);
                    if (c.exec())
                        while (c.next()) {
                            dj::AudioCue cue;
                            cue.name = c.value(0).toString();
                            cue.number = c.value(1).toInt();
                            cue.seconds = c.value(2).toDouble();
                            t->cues.insert(cue.number, cue);
                        }
                }
                // A track that got no beats from its stored row receives a grid starting at 0.0.
                // This comes before CheckIsAnalyzed() so that the check meets the track with its
                // beats and cues in place.
                if (t->beats.isEmpty())
                    appendGrid(t->beats, 0.0, t->columns[Bpm].toDouble(), t->columns[Length].toDouble());
                t->CheckIsAnalyzed();
                db->m_allTracksInsert(r.first, t);
                imported.append(t);
            }
        }
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("before"));
    // The whole list is handed over in one call, after the other database is closed. The saving
    // itself is not waited for, so the timing covers the hand-over only.
    db->UpdateTracksToSave(imported);
    return int(imported.size());
}

// A library over an empty main database in the folder; the caller shuts it down.
VPlaylistDatabase* emptyLibrary(const QString& folder)
{
    // SQLite keeps its write-ahead log and shared memory in files beside the database. They go
    // together with the main file, as a leftover log must not meet a new database of the same
    // name. The previous library must be shut down before this runs.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(folder + "/KELVRA.db" + suffix);
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    db->LoadDatabase(db->mainRoot() + "KELVRA.db");
    db->LoadTracksFromDb(nullptr, nullptr);
    return db;
}

} // namespace

// Creates an empty library only to obtain a file with the right tables, copies and fills it, then
// imports that copy twice, each time into a freshly emptied library, so that both jobs start from
// the same state.
void importFigures()
{
    const int rows = 80000;
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // Set before the first call to getInstance() and mainRoot(), so that whatever they derive from
    // HOME lies in the temporary folder.
    qputenv("HOME", home.path().toLocal8Bit());
    setVolumesRoot(home.path() + "/volumes");
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QString root = db->mainRoot();
    db->LoadDatabase(root + "KELVRA.db");
    db->Cleanup(nullptr, nullptr);
    // The database to import: a library's own file with its rows, beat grids and cues.
    const QString other = home.path() + "/other.db";
    // Only the main file is copied, so this has to follow Cleanup(): tables still waiting in a
    // write-ahead log would be missing from the copy.
    QFile::copy(root + "KELVRA.db", other);
    bench::fillLibrary(other, rows);

    QElapsedTimer timer;
    db = emptyLibrary(root);
    // Started after emptyLibrary(), so that creating and loading the empty database is not part of
    // the figure.
    timer.start();
    const int before = importAsBefore(db, other);
    const double beforeS = timer.nsecsElapsed() / 1e9;
    db->Cleanup(nullptr, nullptr); // the saves are not waited for

    db = emptyLibrary(root);
    timer.restart();
    const int after = db->mergeLocalDatabase(other);
    const double afterS = timer.nsecsElapsed() / 1e9;
    db->Cleanup(nullptr, nullptr);

    bench::figure("import_80k_before_s", beforeS, "s");
    bench::figure("import_80k_s", afterS, "s");
    // An import that skipped rows would look fast; a count other than 80,000 shows that its time
    // can't be compared.
    if (before != rows || after != rows)
        std::fprintf(stderr, "imported %d and %d tracks, expected %d\n", before, after, rows);
    // Put back before `home` goes out of scope and deletes its folder, so that later code does not
    // work with paths that are gone.
    setVolumesRoot(QString());
    qputenv("HOME", oldHome);
}
