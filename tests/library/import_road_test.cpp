// Another library's database imported as the program does it: the library menu's "Import
// Library" opens the check panel, whose import asks for the file and runs the job on the
// panel's jobs thread. The files are hostile: every form a stored path takes, many beat
// rows for one track at a tempo and length that make millions of beats, rows without a
// path. What came in is looked at in the library, in its database once saved, and after a
// restart.

#include "library_support.h"

#include "app/helpers.h"
#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/beat_grid.h"
#include "dbase/ui/CheckLibWidget.h"
#include "resources/resources.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace dj::dbase;
using dj::view::CheckLibWidget;

namespace {

class ImportRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        kelvra::initResources();
        lib.start();
        other = lib.home() + "/other.db";
        lt::RawDb raw(other);
        raw.createLibraryTables();
    }
    void TearDown() override { CheckLibWidget::setChoosers(nullptr, nullptr); }

    void exec(const QString& sql)
    {
        lt::RawDb raw(other);
        ASSERT_TRUE(raw.exec(sql)) << sql.toStdString();
    }
    // The check panel's import of the file, to its end; its final text.
    QString import()
    {
        CheckLibWidget panel(nullptr);
        CheckLibWidget::setChoosers(nullptr, [this](QWidget*) { return other; });
        panel.importLibrary();
        EXPECT_TRUE(kt::waitFor([&] { return !panel.worker()->isRunning() && panel.form()->busylabel->text() != "Working..."; },
                                120000));
        return panel.form()->busylabel->text();
    }
    // The grid a deck is given for the track.
    QVector<double> deckGrid(const QString& path)
    {
        return lib.db()->GetMediaInfo(path, false, -1, dj::enPriorityNormal).beats;
    }

    lt::Library lib;
    QString other;
};

// The grid of a track whose first beat is `first`, at 120 BPM, 10 s long.
QVector<double> gridFrom(double first)
{
    QVector<double> out;
    for (int i = 0; first + i * 0.5 < 10.0; ++i)
        out << first + i * 0.5;
    return out;
}

} // namespace

// Each form a database may hold a path in brings the track in with its grid and cues, under
// the path in this system's form, and keeps them through the save and a restart.
TEST_F(ImportRoad, EveryStoredPathFormKeepsItsGridAndCues)
{
    struct Form {
        const char* stored;  // the tracks row's absolutepath
        const char* rowsAt;  // the trackId of its beat-grid and cue rows
        const char* path;    // the path the library holds it under
    } forms[] = {
        {"C:\\Music\\a.mp3", "C:\\Music\\a.mp3", "C:/Music/a.mp3"},
        {"\\\\server\\share\\b.mp3", "\\\\server\\share\\b.mp3", "/server/share/b.mp3"},
        {"C:/Music\\Sub\\c.mp3", "C:/Music\\Sub\\c.mp3", "C:/Music/Sub/c.mp3"},
        {"/m//d.mp3", "/m//d.mp3", "/m/d.mp3"},
        {"C:\\\\Music\\\\e.mp3", "C:\\\\Music\\\\e.mp3", "C:/Music/e.mp3"},
        {"/x/live\\take f.mp3", "/x/live\\take f.mp3", "/x/live\\take f.mp3"},
        {"D:/Music/g.mp3", "D:\\Music\\g.mp3", "D:/Music/g.mp3"},
        {"/x/h.mp3", "/x/h.mp3", "/x/h.mp3"},
        {"/m///i.mp3", "/m///i.mp3", "/m/i.mp3"},
        {"\\\\server/share\\j.mp3", "\\\\server/share\\j.mp3", "/server/share/j.mp3"},
        {"c:/music\\k.mp3", "c:/music\\k.mp3", "c:/music/k.mp3"},
    };
    const int count = int(std::size(forms));
    for (int i = 0; i < count; ++i) {
        const Form& f = forms[i];
        exec(QStringLiteral("INSERT INTO tracks (title, bpm, length, absolutepath, tags_read) VALUES ('t%1', 120, 10, '%2', 1)")
                 .arg(i)
                 .arg(f.stored));
        exec(QStringLiteral("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) VALUES ('%1', %2, 3, 0.5)")
                 .arg(f.rowsAt)
                 .arg(0.125 + 0.03125 * i));
        exec(QStringLiteral("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('%1', 'cue %2', %2, 4.5)")
                 .arg(f.rowsAt)
                 .arg(i + 1));
    }
    EXPECT_EQ(import(), QStringLiteral("Import done. %1 files added to database").arg(count));

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(forms[i].stored);
            const QString path = QString::fromLatin1(forms[i].path);
            TrackPtr t = lib.db()->m_allTracksValue(path);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->timeSignature, 3);
            EXPECT_EQ(t->cues.keys(), QList<int>({i + 1}));
            EXPECT_EQ(t->cues.value(i + 1).name, QStringLiteral("cue %1").arg(i + 1));
            EXPECT_EQ(deckGrid(path), gridFrom(0.125 + 0.03125 * i));
        }
    };
    check("imported");
    ASSERT_TRUE(lib.db()->WaitForSaves(30000));
    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(forms[i].stored);
            const QString path = QString::fromLatin1(forms[i].path).replace("'", "''");
            EXPECT_DOUBLE_EQ(raw.scalar("SELECT beatpos FROM trackBeats WHERE trackId='" + path + "'").toDouble(),
                             0.125 + 0.03125 * i);
            EXPECT_EQ(raw.scalar("SELECT cuenumber FROM trackCues WHERE trackId='" + path + "'").toInt(), i + 1);
        }
    }
    lib.reopen();
    EXPECT_EQ(lib.db()->m_allTracksSize(), count);
    check("after a restart");
}

// Many beat-grid rows for one track, under two forms of its path, at a tempo and a length
// that make two million beats: the track takes one grid, the first row under its path, in
// order and within the bound of a grid. A track of that tempo without rows gets its even
// grid. Until a deck asks, each is held as its first beat.
TEST_F(ImportRoad, ManyBeatRowsOfAHugeGridGiveOneBoundedGrid)
{
    const char* rows[][2] = {{"D:\\Set\\long.mp3", "0.75"}, {"D:/Set/long.mp3", "0.5"}, {"D:/Set/long.mp3", "0.25"},
                             {"D:\\Set\\long.mp3", "0.125"}};
    exec("INSERT INTO tracks (title, bpm, length, absolutepath) VALUES ('long', 1456, 86400, 'D:/Set/long.mp3')");
    exec("INSERT INTO tracks (title, bpm, length, absolutepath) VALUES ('even', 1456, 86400, '/x/even.mp3')");
    int timeSignature = 2;
    for (const auto& r : rows)
        exec(QStringLiteral("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) VALUES ('%1', %2, %3, 0)")
                 .arg(r[0], r[1])
                 .arg(timeSignature++));
    EXPECT_EQ(import(), "Import done. 2 files added to database");

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& [path, first] : {std::pair{"D:/Set/long.mp3", 0.5}, {"/x/even.mp3", 0.0}}) {
            SCOPED_TRACE(path);
            TrackPtr t = lib.db()->m_allTracksValue(path);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->beats, QVector<double>({first})) << "held as its first beat";
            const QVector<double> grid = deckGrid(path);
            ASSERT_FALSE(grid.isEmpty());
            EXPECT_DOUBLE_EQ(grid.first(), first);
            EXPECT_LE(grid.size(), Track::kMaxGridBeats);
            qsizetype beats = 0;
            while (first + double(beats) * (60.0 / 1456.0) < 86400.0)
                ++beats;
            EXPECT_EQ(grid.size(), beats);
            EXPECT_TRUE(std::is_sorted(grid.cbegin(), grid.cend()));
            EXPECT_LT(grid.last(), 86400.0);
        }
        EXPECT_EQ(lib.db()->m_allTracksValue("D:/Set/long.mp3")->timeSignature, 3);
    };
    check("imported");
    ASSERT_TRUE(lib.db()->WaitForSaves(30000));
    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        EXPECT_EQ(raw.column("SELECT beatpos || ' ' || timesignature FROM trackBeats WHERE trackId='D:/Set/long.mp3'"),
                  QStringList({"0.5 3"}));
    }
    lib.reopen();
    check("after a restart");
}

// A row without a path names no file: it is not taken over, so the count and the library
// after a restart agree.
TEST_F(ImportRoad, RowsWithoutAPathAreNotTakenOver)
{
    exec("INSERT INTO tracks (title, absolutepath) VALUES ('empty', '')");
    exec("INSERT INTO tracks (title, absolutepath) VALUES ('null', NULL)");
    exec("INSERT INTO tracks (title, bpm, length, absolutepath) VALUES ('kept', 120, 10, '/x/kept.mp3')");
    exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('', 'nowhere', 1, 1.0)");
    EXPECT_EQ(import(), "Import done. 1 files added to database");
    EXPECT_FALSE(lib.db()->m_allTracksContains(QString()));
    EXPECT_EQ(lib.db()->m_allTracksSize(), 1);
    lib.reopen();
    EXPECT_EQ(lib.db()->m_allTracksSize(), 1);
    EXPECT_TRUE(lib.db()->m_allTracksContains("/x/kept.mp3"));
}

// The library's own database imported takes nothing over, also where a path holds three
// slashes in a row: its own load keys that track by one pass of the separators, the import
// by the form no pass changes, and the two are one track.
TEST_F(ImportRoad, TheLibrarysOwnDatabaseTakesNothingOverWhateverItsPathForms)
{
    {
        lt::RawDb raw(lib.root() + "KELVRA.db");
        ASSERT_TRUE(raw.exec("INSERT INTO tracks (title, bpm, length, absolutepath, tags_read) VALUES ('own', 120, 10, '/m///own.mp3', 1)"));
        ASSERT_TRUE(raw.exec("INSERT INTO tracks (title, bpm, length, absolutepath, tags_read) VALUES ('plain', 120, 10, '/m/plain.mp3', 1)"));
    }
    lib.reopen();
    const int before = lib.db()->m_allTracksSize();
    ASSERT_EQ(before, 2);
    other = lib.root() + "KELVRA.db";
    EXPECT_EQ(import(), "Import done. 0 files added to database");
    EXPECT_EQ(lib.db()->m_allTracksSize(), before);
    ASSERT_TRUE(lib.db()->WaitForSaves(30000));
    lib.reopen();
    EXPECT_EQ(lib.db()->m_allTracksSize(), before);
}
