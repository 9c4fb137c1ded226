// Schema creation, upgrades of older databases, path repair and the admin settings.

#include "library_support.h"
#include "testkit/testkit.h"

#include "app/nametables.h"
#include "dbase/LibraryConnections.h"

#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

const QStringList kAllTables = {"tblAdmin", "samples", "recordings", "tblFolderScan", "tracks",
                                "playlistdesc", "playlists", "trackBeats", "trackCues"};

QStringList tablesOf(lt::RawDb& raw)
{
    return raw.column("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
}

// A main database as an older version left it: a 28-column tracks table without
// smart_advisor and tags_read, a 3-column favourites table, a 4-column beat table,
// backslash paths, and settings the user changed.
void writeOldDatabase(const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    lt::RawDb raw(file);
    ASSERT_TRUE(raw.exec("CREATE TABLE 'tblAdmin' ('key' TEXT PRIMARY KEY NOT NULL UNIQUE, 'group' TEXT NOT NULL DEFAULT GENERAL, 'keyval' TEXT)"));
    for (const auto& [k, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"DB_VERSION", "0.043"}, {"SEARCHBY&ARTIST", "1"}, {"SHOWCOL1", "1 1 400"}, {"FADE LENGTH", "8s"}})
        ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO tblAdmin VALUES ('%1', 'BROWSER', '%2')").arg(k, v)));
    ASSERT_TRUE(raw.exec(
        "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, album TEXT, albumartist TEXT, artist TEXT, bitrate INTEGER, "
        "comment TEXT, composer TEXT, coverimage TEXT, title TEXT, bpm DECIMAL(5,1), max_val_gain FLOAT, tracknumber INTEGER, "
        "drive TEXT, filepath TEXT, filename TEXT, absolutepath TEXT, filetype TEXT, key INTEGER, genre TEXT, filesize INTEGER, "
        "length DATETIME, rating INTEGER, filedate DATETIME, year INTEGER, playcount INTEGER, first_played DATETIME, "
        "last_played DATETIME, first_seen DATETIME)"));
    ASSERT_TRUE(raw.exec(
        "INSERT INTO tracks (album, artist, title, bpm, max_val_gain, drive, filepath, filename, absolutepath, key, genre, length, playcount) "
        "VALUES ('Old Album', 'Old Artist', 'Old Song', 120, -3.5, 'C:\\', 'C:\\Music', 'old.mp3', 'C:\\Music\\old.mp3', 5, 'Techno', 10, 2)"));
    ASSERT_TRUE(raw.exec(
        "INSERT INTO tracks (album, artist, title, bpm, drive, filepath, filename, absolutepath, length) "
        "VALUES ('B', 'B', 'Second', 0, '/home/', '/home/u', 'b.mp3', '/home/u/b.mp3', 100)"));
    ASSERT_TRUE(raw.exec("CREATE TABLE tblFolderScan (Scan NUMERIC, FolderID INTEGER PRIMARY KEY, FolderPath TEXT)"));
    ASSERT_TRUE(raw.exec("INSERT INTO tblFolderScan (Scan, FolderPath) VALUES (0, '/home/u/Sets')"));
    ASSERT_TRUE(raw.exec("CREATE TABLE trackBeats (id INTEGER PRIMARY KEY AUTOINCREMENT, trackId TEXT, beatpos DECIMAL(5,1), timesignature INTEGER)"));
    ASSERT_TRUE(raw.exec("INSERT INTO trackBeats (trackId, beatpos, timesignature) VALUES ('C:\\Music\\old.mp3', 1.25, 3)"));
    ASSERT_TRUE(raw.exec("CREATE TABLE trackCues (id INTEGER PRIMARY KEY AUTOINCREMENT, trackId TEXT, cuename TEXT, cuenumber INTEGER, cuepos DECIMAL(5,1))"));
    // Cue 1 is stored twice (backslash and slash form), cue 2 only with backslashes.
    ASSERT_TRUE(raw.exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('C:\\Music\\old.mp3', 'one', 1, 1.5)"));
    ASSERT_TRUE(raw.exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('C:/Music/old.mp3', 'one', 1, 1.5)"));
    ASSERT_TRUE(raw.exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('C:\\Music\\old.mp3', 'two', 2, 7.5)"));
}

// The debug lines written while the object lives (the query wrapper logs a failed statement
// in three of them).
class DebugLines {
public:
    DebugLines()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            QMutexLocker lock(&s_mutex);
            if (type == QtDebugMsg && s_lines)
                s_lines->append(text);
        });
    }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&s_mutex);
        s_lines = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return m_lines;
    }

private:
    static inline QMutex s_mutex;
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(LibrarySchema, FreshLibraryCreatesEveryTableIndexAndDefault)
{
    lt::Library lib;
    QSignalSpy errors(lib.db(), &VPlaylistDatabase::send_ui_action);
    lib.start();
    // The default database file did not exist yet: that is said, and the file is made.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].value<dj::UIActionEnum>(), dj::UI_database_error);
    EXPECT_EQ(errors[0][2].value<dj::control_value>().text,
              QStringLiteral("Database %1 does not exist. Database set to default").arg(lib.root() + "KELVRA.db"));
    lt::RawDb raw(lib.root() + "KELVRA.db");
    QStringList expected = kAllTables;
    expected.sort();
    QStringList have = tablesOf(raw);
    have.removeAll("sqlite_sequence");
    EXPECT_EQ(have, expected);
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
              QStringList({"trackBeatsIndex", "trackCuesIndex", "tracksIndex"}));
    EXPECT_EQ(raw.columns("tracks").size(), 30);
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("DB_VERSION"), "0.044");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("SHOWCOL5"), "1 8 153");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("SHOWCOL27"), "1 27 177");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("SEARCHBY&TITLE"), "1");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("SEARCHBY&KEY"), "0");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("FADE LENGTH"), "4s");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("no such key"), "");
    EXPECT_EQ(lib.db()->GetDatabasePath(), lib.root() + "KELVRA.db");
}

TEST(LibrarySchema, OldDatabaseUpgradesWithoutLosingTracksCuesOrBeats)
{
    lt::Library lib;
    writeOldDatabase(lib.root() + "KELVRA.db");
    lib.reopen();

    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_EQ(raw.scalar("SELECT keyval FROM tblAdmin WHERE key='DB_VERSION'").toString(), "0.044");
    // An older version's settings give way to the factory settings, every key of them.
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("SEARCHBY&ARTIST"), "0");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("SHOWCOL1"), "1 1 232");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("FADE LENGTH"), "4s");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("SHOWCOL2"), "1 2 90");
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("REPEAT"), "0");
    EXPECT_EQ(raw.scalar("SELECT \"group\" FROM tblAdmin WHERE key='DB_VERSION'").toString(), "BROWSER")
        << "a key already there keeps its group";

    // Tracks rebuilt in the current layout, no row lost, paths in "/" form.
    EXPECT_EQ(raw.columns("tracks").size(), 30);
    EXPECT_EQ(raw.columns("tracks").last(), "tags_read");
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM tracks").toInt(), 2);
    EXPECT_FALSE(tablesOf(raw).contains("temptracks"));
    EXPECT_EQ(raw.column("SELECT absolutepath FROM tracks ORDER BY id"), QStringList({"C:/Music/old.mp3", "/home/u/b.mp3"}));
    EXPECT_TRUE(raw.columns("tblFolderScan").contains("DisplayName"));
    EXPECT_TRUE(raw.columns("trackBeats").contains("bpmoffset"));
    // Cue 1's backslash twin went; cue 2, stored only with backslashes, was kept.
    EXPECT_EQ(raw.column("SELECT trackId || '#' || cuenumber FROM trackCues ORDER BY cuenumber"),
              QStringList({"C:/Music/old.mp3#1", "C:/Music/old.mp3#2"}));

    TrackPtr t = lib.db()->m_allTracksValue("C:/Music/old.mp3");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->columns[Title], "Old Song");
    EXPECT_EQ(t->columns[Artist], "Old Artist");
    EXPECT_EQ(t->columns[PlayCount], "2");
    EXPECT_FLOAT_EQ(t->maxValGain, -3.5f);
    EXPECT_EQ(t->timeSignature, 3);
    EXPECT_EQ(t->cues.keys(), QList<int>({1, 2}));
    EXPECT_EQ(t->cues.value(2).name, "two");
    // The grid is rebuilt from the stored first beat when the track is loaded on a deck.
    const dj::AUDIOTrackInfo info = lib.db()->GetMediaInfo("C:/Music/old.mp3", false, -1, dj::enPriorityNormal);
    ASSERT_FALSE(info.beats.isEmpty());
    EXPECT_DOUBLE_EQ(info.beats.first(), 1.25);
    EXPECT_EQ(info.beats.size(), 18); // 1.25, 1.75, ... 9.75
    EXPECT_EQ(lib.db()->GetFavoriteFolderList(), QStringList({"1", "/home/u/Sets", ""}));
}

// The tables whose columns are counted are probed with a select of their rows: a missing
// one fails its probe, which is logged, and is created; an older one without rows still
// shows its columns and is brought up to date.
TEST(LibrarySchema, ProbesOfTablesWithColumnsLogAMissingTableAndSeeAnEmptyOne)
{
    lt::Library lib;
    const QString file = lib.root() + "KELVRA.db";
    {
        QDir().mkpath(lib.root());
        lt::RawDb raw(file);
        ASSERT_TRUE(raw.exec("CREATE TABLE 'tblAdmin' ('key' TEXT PRIMARY KEY NOT NULL UNIQUE, 'group' TEXT NOT NULL DEFAULT GENERAL, 'keyval' TEXT)"));
        ASSERT_TRUE(raw.exec("INSERT INTO tblAdmin VALUES ('DB_VERSION', 'GENERAL', '0.043')"));
    }
    {
        DebugLines debug;
        lib.start();
        const QStringList lines = debug.lines();
        for (const char* table : {"tblFolderScan", "tracks", "trackBeats"})
            EXPECT_TRUE(lines.contains(QStringLiteral("~QSqlQueryDebugOnError Query failed: \"SELECT * FROM %1 LIMIT 1\"")
                                           .arg(QLatin1String(table))))
                << table;
    }
    lib.shutdown();
    {
        lt::RawDb raw(file);
        for (const char* table : {"tblFolderScan", "tracks", "trackBeats"})
            ASSERT_TRUE(raw.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
        ASSERT_TRUE(raw.exec("CREATE TABLE tblFolderScan (Scan NUMERIC, FolderID INTEGER PRIMARY KEY, FolderPath TEXT)"));
        ASSERT_TRUE(raw.exec("CREATE TABLE trackBeats (id INTEGER PRIMARY KEY AUTOINCREMENT, trackId TEXT, beatpos DECIMAL(5,1), timesignature INTEGER)"));
        ASSERT_TRUE(raw.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, absolutepath TEXT)"));
        ASSERT_TRUE(raw.exec("UPDATE tblAdmin SET keyval='0.043' WHERE key='DB_VERSION'"));
    }
    lib.reopen();
    lt::RawDb raw(file);
    EXPECT_EQ(raw.columns("tblFolderScan").size(), 4);
    EXPECT_EQ(raw.columns("trackBeats").size(), 5);
    EXPECT_EQ(raw.columns("tracks").size(), 30);
}

TEST(LibrarySchema, TableMissingFromCurrentDatabaseIsCreatedAgain)
{
    lt::Library lib;
    lib.start();
    lib.shutdown();
    {
        lt::RawDb raw(QDir::homePath() + "/Documents/KELVRA 18/KELVRA.db");
        ASSERT_TRUE(raw.exec("DROP TABLE trackCues"));
        ASSERT_TRUE(raw.exec("UPDATE tblAdmin SET keyval='1 0 55' WHERE key='SHOWCOL0'"));
    }
    lib.reopen();
    lt::RawDb raw(lib.root() + "KELVRA.db");
    EXPECT_TRUE(tablesOf(raw).contains("trackCues"));
    EXPECT_EQ(lib.db()->GetSettingsKeyValue("SHOWCOL0"), "1 0 55") << "a current database keeps its settings";
}

TEST(LibrarySchema, DatabaseThatCannotBeOpenedIsReportedNotReplacedInMemory)
{
    lt::Library lib;
    // A folder where the database file should be: SQLite cannot open it.
    QDir().mkpath(lib.root() + "KELVRA.db");
    QSignalSpy actions(lib.db(), &VPlaylistDatabase::send_ui_action);
    lib.start();
    ASSERT_TRUE(kt::waitFor([&] { return actions.count() > 0; }));
    EXPECT_EQ(actions.first().at(0).value<dj::UIActionEnum>(), dj::UI_database_error);
    EXPECT_NE(lib.db()->GetDatabasePath(), ":memory:");
}

TEST(LibrarySchema, UpgradeOfTracksTableIsAllOrNothing)
{
    lt::Library lib;
    const QString file = lib.root() + "KELVRA.db";
    {
        lt::RawDb raw(file);
        ASSERT_TRUE(raw.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY, title TEXT, absolutepath TEXT)"));
        ASSERT_TRUE(raw.exec("INSERT INTO tracks (title, absolutepath) VALUES ('kept', '/a.mp3')"));
        // A table in the way of the rebuild's own table name makes it fail half-way.
        ASSERT_TRUE(raw.exec("CREATE VIEW temptracks AS SELECT 1"));
    }
    lib.start();
    lt::RawDb raw(file);
    EXPECT_EQ(raw.column("SELECT title FROM tracks"), QStringList({"kept"}));
}

TEST(LibrarySchema, VisibleColumnsAndGenreColours)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    for (int k = 0; k < kTrackColumnCount; ++k)
        db->m_columnPositions.append(0);
    for (int k = 0; k < kTrackColumnCount; ++k)
        db->m_columnPositions[defaultColumnOrder[k].first] = k;
    for (int n = 0; n < kTrackColumnCount; ++n)
        db->GetSettingsKeyValue(QStringLiteral("SHOWCOL%1").arg(n));
    // Reads and writes cache the same full value, so the list is of positions either way.
    EXPECT_EQ(db->GetVisibleColumnList(), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 27}));
    db->SetSettingsKeyValues("SHOWCOL27", "0 27 177", "BROWSER");
    EXPECT_EQ(db->GetVisibleColumnList().last(), 10);

    db->SetGenreColor("abc");
    db->SetGenreColor("Electronic");
    db->SetGenreColor("");
    EXPECT_EQ(db->m_genreColors.value("abc"), QColor(131, 103, 0));
    EXPECT_EQ(db->m_genreColors.value("Electronic"), QColor(147, 225, 176));
    EXPECT_FALSE(db->m_genreColors.contains(""));
}

// A worker of the shared thread pool outlives the library (and, at the end of the process,
// Qt's own registry of SQL connections): when its task closes its connection, the
// connection is gone from Qt's registry too, not left for the thread's end.
TEST(LibraryConnectionsTest, APooledWorkerKeepsNoConnectionAfterItsTask)
{
    kt::TempHome home;
    const QString root = home.path() + QStringLiteral("/lib/");
    QDir().mkpath(root);
    LibraryConnections registry;
    registry.add(root, 0);
    QString usedName;
    QtConcurrent::run([&] {
        QSqlDatabase* db = registry.connection(root, true);
        if (db && db->isOpen())
            usedName = registry.connectionName(root);
        registry.closeInThisThread(root);
    }).waitForFinished();
    ASSERT_FALSE(usedName.isEmpty());
    for (const QString& name : QSqlDatabase::connectionNames())
        EXPECT_FALSE(name.startsWith(usedName)) << name.toStdString();
    // The next task on that thread opens a fresh connection.
    bool reopened = false;
    QtConcurrent::run([&] {
        QSqlDatabase* db = registry.connection(root, true);
        reopened = db && db->isOpen();
        registry.closeInThisThread(root);
    }).waitForFinished();
    EXPECT_TRUE(reopened);
}
