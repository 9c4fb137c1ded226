// A damaged library database: found when it opens, kept aside byte for byte and never
// written to, the user told which file and where it went, the library started empty in
// a new file that keeps what is saved afterwards. Failed saves are told as well, hostile
// playlist files are refused, and a damaged or hostile database offered for import brings in
// only what it can say.

#include "library_support.h"

#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/SearchTableModel.h"
#include "dbase/beat_grid.h"
#include "dbase/workers/XSPFPlaylist.h"
#include "testkit/hostile_xml.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dj::dbase;

namespace {

// Collects the library's notices for the life of the object.
struct Notices {
    QStringList texts;
    Notices()
    {
        VPlaylistDatabase::setNoticeSink([this](const QString& t) { texts.append(t); });
    }
    ~Notices() { VPlaylistDatabase::setNoticeSink({}); }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// The kept database files (their -wal and -shm files go along under the same name).
QStringList keptFiles(const QString& root)
{
    QStringList out;
    for (const QString& name : QDir(root).entryList({"KELVRA.db.damaged-*"}, QDir::Files, QDir::Name))
        if (!name.endsWith("-wal") && !name.endsWith("-shm") && !name.endsWith("-journal"))
            out << name;
    return out;
}

// The page size the file's header declares (1 stands for 65536).
int pageSize(const QByteArray& d)
{
    const int v = (uchar(d[16]) << 8) | uchar(d[17]);
    return v == 1 ? 65536 : v;
}

// The file with two of its pages (numbered from 1) exchanged.
QByteArray swapPages(QByteArray d, int a, int b)
{
    const int size = pageSize(d);
    const QByteArray first = d.mid(qsizetype(a - 1) * size, size);
    const QByteArray second = d.mid(qsizetype(b - 1) * size, size);
    d.replace(qsizetype(a - 1) * size, size, second);
    d.replace(qsizetype(b - 1) * size, size, first);
    return d;
}

// The schema format number (header offset 44, big-endian) set to a value SQLite refuses.
QByteArray schemaFormat(QByteArray d, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        d[44 + i] = char(value >> (8 * (3 - i)));
    return d;
}

using RootPages = QMap<QString, int>;

} // namespace

// A damaged file may still open and even pass SQLite's quick check while the load reads
// less than it holds (a table's root page exchanged with another's): each damage below
// is caught at start-up, and the library never starts as a smaller library without a word.
TEST(LibraryDamage, ADamagedDatabaseIsKeptAsideAndTheLibraryStartsAfresh)
{
    struct Damage {
        const char* name;
        std::function<QByteArray(QByteArray, const RootPages&)> apply;
    } damages[] = {
        {"header bytes zeroed", [](QByteArray d, const RootPages&) { d[0] = 0; d[1] = 0; return d; }},
        {"cut in half", [](QByteArray d, const RootPages&) { return d.left(d.size() / 2); }},
        {"a page overwritten with random bytes",
         [](QByteArray d, const RootPages&) {
             const int page = pageSize(d);
             const int at = (d.size() / page / 2) * page; // a page in the middle
             QRandomGenerator random(15);
             for (int i = 0; i < page && at + i < d.size(); ++i)
                 d[at + i] = char(random.bounded(256));
             return d;
         }},
        {"schema format number 5", [](QByteArray d, const RootPages&) { return schemaFormat(d, 5); }},
        {"schema format number 0xffffffff", [](QByteArray d, const RootPages&) { return schemaFormat(d, 0xffffffffu); }},
        {"tracks root page exchanged with the cues' root page",
         [](QByteArray d, const RootPages& r) { return swapPages(d, r["tracks"], r["trackCues"]); }},
        {"tracks root page exchanged with the playlists' root page",
         [](QByteArray d, const RootPages& r) { return swapPages(d, r["tracks"], r["playlists"]); }},
        {"tracks root page exchanged with the samples' root page",
         [](QByteArray d, const RootPages& r) { return swapPages(d, r["tracks"], r["samples"]); }},
        {"cues root page exchanged with the beats' root page",
         [](QByteArray d, const RootPages& r) { return swapPages(d, r["trackCues"], r["trackBeats"]); }},
        {"tracks root page exchanged with its index's root page",
         [](QByteArray d, const RootPages& r) { return swapPages(d, r["tracks"], r["tracksIndex"]); }},
    };
    // Each damage in a run of its own: a failed assertion ends only its case.
    for (const Damage& damage : damages) [&] {
        SCOPED_TRACE(damage.name);
        QByteArray damaged;
        QString file;
        lt::Library lib;
        {
            // A library of 30 tracks, written and closed.
            lib.start();
            TrackList tracks;
            for (int i = 0; i < 30; ++i) {
                const QString path = lt::makeFile(lib.music() + QStringLiteral("/Track %1.mp3").arg(i));
                TrackPtr t = lt::fullTrack(path);
                lib.db()->m_allTracksInsert(path, t);
                tracks << t;
            }
            lib.db()->UpdateTracksToSave(tracks);
            lib.reopen();
            ASSERT_EQ(lib.db()->m_allTracksSize(), 30);
            lib.shutdown();
            file = lib.root() + "KELVRA.db";
            ASSERT_FALSE(QFileInfo::exists(file + "-wal") && QFileInfo(file + "-wal").size() > 0)
                << "everything is in the database file once the library is closed";
            RootPages roots;
            {
                lt::RawDb raw(file);
                QSqlQuery q(raw.db());
                ASSERT_TRUE(q.exec("SELECT name, rootpage FROM sqlite_master WHERE rootpage > 0"));
                while (q.next())
                    roots.insert(q.value(0).toString(), q.value(1).toInt());
            }
            for (const char* table : {"tracks", "trackCues", "trackBeats", "playlists", "samples", "tracksIndex"})
                ASSERT_GT(roots.value(table), 1) << table;
            damaged = damage.apply(readAll(file), roots);
            ASSERT_GT(damaged.size(), 8192);
            writeAll(file, damaged);
        }

        Notices notices;
        lib.reopen();
        // Told once, with the file and where it was kept.
        ASSERT_EQ(notices.texts.size(), 1) << notices.texts.join('\n').toStdString();
        const QStringList kept = keptFiles(lib.root());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(notices.texts.first().contains(QDir::toNativeSeparators(file)));
        EXPECT_TRUE(notices.texts.first().contains(kept.first()));
        EXPECT_TRUE(readAll(lib.root() + kept.first()) == damaged) << "kept aside byte for byte";
        // The library starts empty in a new, sound file.
        EXPECT_EQ(lib.db()->m_allTracksSize(), 0);
        EXPECT_TRUE(LibraryConnections::probe(file).isEmpty());

        // What is saved now survives a restart, and the kept file is left alone.
        const QString path = lt::makeFile(lib.music() + "/After.mp3");
        TrackPtr t = lt::fullTrack(path);
        lib.db()->m_allTracksInsert(path, t);
        lib.db()->UpdateTracksToSave({t});
        lib.reopen();
        EXPECT_TRUE(lib.db()->m_allTracksContains(path));
        EXPECT_EQ(lib.db()->m_allTracksSize(), 1);
        EXPECT_EQ(notices.texts.size(), 1);
        EXPECT_EQ(keptFiles(lib.root()), kept);
        EXPECT_TRUE(readAll(lib.root() + kept.first()) == damaged);
    }();
}

TEST(LibraryDamage, AFailedSaveIsToldOnceUntilSavesWorkAgain)
{
    Notices notices;
    lt::Library lib;
    lib.start();
    lib.db()->LoadTracksFromDb(nullptr, nullptr);
    ASSERT_TRUE(notices.texts.isEmpty());
    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        ASSERT_TRUE(raw.exec("ALTER TABLE tracks RENAME TO tracks_away"));
    }
    TrackList tracks;
    for (int i = 0; i < 3; ++i) {
        const QString path = lt::makeFile(lib.music() + QStringLiteral("/s%1.mp3").arg(i));
        TrackPtr t = lt::fullTrack(path);
        lib.db()->m_allTracksInsert(path, t);
        tracks << t;
    }
    lib.db()->UpdateTracksToSave(tracks);
    ASSERT_TRUE(lib.db()->WaitForSaves(30000));
    ASSERT_TRUE(kt::waitFor([&] { return !notices.texts.isEmpty(); }, 10000));
    kt::spin(50);
    ASSERT_EQ(notices.texts.size(), 1) << "one notice for a run of failures";
    EXPECT_TRUE(notices.texts.first().contains("s0.mp3")) << notices.texts.first().toStdString();
    EXPECT_TRUE(notices.texts.first().contains("KELVRA.db"));
    EXPECT_FALSE(tracks.first()->inDatabase);

    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        ASSERT_TRUE(raw.exec("ALTER TABLE tracks_away RENAME TO tracks"));
    }
    lib.db()->UpdateTracksToSave(tracks);
    ASSERT_TRUE(lib.db()->WaitForSaves(30000));
    EXPECT_TRUE(tracks.first()->inDatabase);
    // A new failure after a success is told again.
    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        ASSERT_TRUE(raw.exec("DROP TABLE tracks"));
    }
    const QString path = lt::makeFile(lib.music() + "/later.mp3");
    TrackPtr later = lt::fullTrack(path);
    lib.db()->UpdateTracksToSave({later});
    ASSERT_TRUE(lib.db()->WaitForSaves(30000));
    EXPECT_TRUE(kt::waitFor([&] { return notices.texts.size() == 2; }, 10000));
}

TEST(LibraryDamage, HostilePlaylistFilesAreRefused)
{
    lt::Library lib;
    const QString track = lt::makeFile(lib.music() + "/in list.mp3");
    const QByteArray good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
                            "<title>List</title><trackList><track><location>" +
        QUrl::fromLocalFile(track).toEncoded() + "</location></track></trackList></playlist>\n";
    const QString path = lib.home() + "/list.xspf";
    writeAll(path, good);
    {
        XSPFPlaylist list(QFileInfo(path), false);
        EXPECT_EQ(list.GetTracksPaths(), QStringList({track}));
    }
    QList<kt::HostileXml> table = kt::hostileDocuments(good, "playlist", "trackList");
    // A list that starts well and goes bad later is refused whole.
    QByteArray lateDepth = good;
    lateDepth.insert(lateDepth.indexOf("</trackList>"), QByteArray("<x>").repeated(10000) + QByteArray("</x>").repeated(10000));
    table.append({"nested deep after a good entry", lateDepth});
    for (const kt::HostileXml& h : table) {
        SCOPED_TRACE(h.name);
        writeAll(path, h.text);
        XSPFPlaylist list(QFileInfo(path), false);
        EXPECT_TRUE(list.GetTracksPaths().isEmpty());
    }
}

// Another library's database offered for import (the check panel's job, on its jobs thread),
// damaged or holding values of the wrong kind: the job ends, what it counts as taken over is
// what the library holds and what it holds after a restart, and every grid a deck is given
// is finite, in order and within its bound.
TEST(LibraryDamage, AnImportedDatabaseBringsInOnlyWhatItCanSay)
{
    struct Case {
        const char* name;
        std::function<void(lt::RawDb&)> change; // on the sound file
        std::function<QByteArray(QByteArray)> damage; // then on its bytes
        int taken; // -2: any number the file still gives
    } cases[] = {
        {"as written", nullptr, nullptr, 30},
        {"header bytes zeroed", nullptr, [](QByteArray d) { d[0] = 0; d[1] = 0; return d; }, 0},
        {"cut in half", nullptr, [](QByteArray d) { return d.left(d.size() / 2); }, -2},
        {"empty file", nullptr, [](QByteArray) { return QByteArray(); }, 0},
        {"a page of random bytes", nullptr,
         [](QByteArray d) {
             const int page = pageSize(d);
             QRandomGenerator random(7);
             for (int i = 0; i < page && 2 * page + i < d.size(); ++i)
                 d[2 * page + i] = char(random.bounded(256));
             return d;
         },
         -2},
        {"no tracks table", [](lt::RawDb& raw) { raw.exec("DROP TABLE tracks"); }, nullptr, 0},
        {"a tracks table of five columns",
         [](lt::RawDb& raw) {
             raw.exec("DROP TABLE tracks");
             raw.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY, album, albumartist, artist, bitrate)");
             raw.exec("INSERT INTO tracks (album) VALUES ('a'), ('b')");
         },
         nullptr, 0},
        {"no beat-grid and cue tables",
         [](lt::RawDb& raw) {
             raw.exec("DROP TABLE trackBeats");
             raw.exec("DROP TABLE trackCues");
         },
         nullptr, 30},
        {"values of the wrong kind",
         [](lt::RawDb& raw) {
             raw.exec("UPDATE tracks SET bpm='fast', length=x'00ff', max_val_gain='loud', tags_read='maybe' WHERE id % 3 = 0");
             raw.exec("UPDATE tracks SET bpm='nan', length='inf' WHERE id % 3 = 1");
             raw.exec("UPDATE trackBeats SET beatpos='nan', timesignature='four', bpmoffset='inf' WHERE id % 2 = 0");
             raw.exec("UPDATE trackCues SET cuenumber='x', cuepos=NULL, cuename=x'ff00'");
         },
         nullptr, 30},
        {"tempo and length beyond any grid",
         [](lt::RawDb& raw) {
             raw.exec("UPDATE tracks SET bpm=1e308, length=1e308");
             raw.exec("UPDATE trackBeats SET beatpos=-1e308 WHERE id % 2 = 0");
         },
         nullptr, 30},
    };
    for (const Case& c : cases) [&] {
        SCOPED_TRACE(c.name);
        lt::Library lib;
        lib.start();
        const QString other = lib.home() + "/other.db";
        {
            lt::RawDb raw(other);
            raw.createLibraryTables();
            raw.exec("BEGIN");
            for (int i = 0; i < 30; ++i) {
                const QString path = QStringLiteral("/x/t%1.mp3").arg(i);
                raw.exec(QStringLiteral("INSERT INTO tracks (title, bpm, length, absolutepath) VALUES ('t', 120, 10, '%1')").arg(path));
                raw.exec(QStringLiteral("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) VALUES ('%1', 0.25, 4, 0)").arg(path));
                raw.exec(QStringLiteral("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('%1', 'c', 1, 2.5)").arg(path));
            }
            raw.exec("COMMIT");
            if (c.change)
                c.change(raw);
        }
        if (c.damage)
            writeAll(other, c.damage(readAll(other)));

        AnalizeDatabaseThread job(nullptr);
        job.m_importDatabase = other;
        job.startJob(JOB_MERGE_DATABASE);
        ASSERT_TRUE(job.wait(60000));
        const int taken = job.count();
        if (c.taken != -2)
            EXPECT_EQ(taken, c.taken);
        ASSERT_GE(taken, 0);
        EXPECT_EQ(lib.db()->m_allTracksSize(), taken);
        EXPECT_FALSE(lib.db()->m_allTracksContains(QString()));
        for (int i = 0; i < 30; ++i) {
            const QString path = QStringLiteral("/x/t%1.mp3").arg(i);
            if (!lib.db()->m_allTracksContains(path))
                continue;
            const QVector<double> grid = lib.db()->GetMediaInfo(path, false, -1, dj::enPriorityNormal).beats;
            EXPECT_LE(grid.size(), Track::kMaxGridBeats);
            EXPECT_TRUE(std::all_of(grid.cbegin(), grid.cend(), [](double b) { return std::isfinite(b); })) << i;
            EXPECT_TRUE(std::is_sorted(grid.cbegin(), grid.cend())) << i;
        }
        ASSERT_TRUE(lib.db()->WaitForSaves(30000));
        lib.reopen();
        EXPECT_EQ(lib.db()->m_allTracksSize(), taken) << "what was counted was saved";
    }();
}

// A stored key is a number of any size: smart advice rates the rows against a track whose key
// has no row in the table of related keys (0 to 23) by equal keys alone.
TEST(LibraryDamage, AKeyOutsideTheKeyTableRatesByEqualKeysAlone)
{
    lt::Library lib;
    lib.start();
    const QString other = lib.home() + "/other.db";
    const char* keys[] = {"30", "-1", "24", "5", "30", "-1", "21"};
    {
        lt::RawDb raw(other);
        raw.createLibraryTables();
        for (int i = 0; i < int(std::size(keys)); ++i)
            raw.exec(QStringLiteral("INSERT INTO tracks (bpm, genre, key, absolutepath) VALUES (0, 'g%1', '%2', '/k/%1.mp3')")
                         .arg(i)
                         .arg(QLatin1String(keys[i])));
    }
    AnalizeDatabaseThread job(nullptr);
    job.m_importDatabase = other;
    job.startJob(JOB_MERGE_DATABASE);
    ASSERT_TRUE(job.wait(60000));
    ASSERT_EQ(job.count(), int(std::size(keys)));
    TrackList rows;
    for (int i = 0; i < int(std::size(keys)); ++i)
        rows << lib.db()->m_allTracksValue(QStringLiteral("/k/%1.mp3").arg(i));
    lib.db()->m_playlistTracks.insert(0, rows);
    SearchTableModel model(nullptr, 0);
    model.UpdateData();
    ASSERT_EQ(model.rowCount(), rows.size());
    auto match = [&](int row) { return model.index(row, Match).data().toString(); };
    // Against key 30 and key -1: the tempo (both 0) 2 points, the genre ("g") 1, an equal key
    // 2; no row is a related key.
    for (const auto& [reference, expected] :
         {std::pair{0, QStringList{"100%", "60%", "60%", "60%", "100%", "60%", "60%"}},
          {1, QStringList{"60%", "100%", "60%", "60%", "60%", "100%", "60%"}}}) {
        SCOPED_TRACE(keys[reference]);
        model.SmartAdvise(rows.at(reference)->columns[AbsolutePath], dj::UIChannelIdEnum(1));
        QStringList got;
        for (int r = 0; r < model.rowCount(); ++r)
            got << match(r);
        EXPECT_EQ(got, expected);
    }
    lib.db()->m_playlistTracks.remove(0);
}
