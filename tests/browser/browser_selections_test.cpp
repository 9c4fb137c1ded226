// The artist, genre and history nodes: the panel shows the selection's rows and total as
// soon as the node is chosen, and after quick switches shows the newest node only, in the
// deck browser that follows it too.

#include "browser_support.h"

#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/TrackListView.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

using namespace dj;
using namespace dj::dbase;
using namespace dj::view;

namespace {

// Each test starts with twelve track records, a playlist file holding two of them and a full panel
// that has already sent its first node. The tests drive the panel through UpdateTracksTables and
// read the outcome in two ways: the rows from the table model, and the total from the actions the
// recorder has collected.
class Selections : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx = std::make_unique<bt::Fixture>();
        const QDateTime now = QDateTime::currentDateTime();
        struct Row {
            const char* artist;
            const char* genre;
            qint64 playedDaysAgo; // -1: never played
            int length;
        };
        // Mixed-case and non-ASCII names, empty artists and genres, plays of every period.
        const Row rows[] = {
            {"Eve", "House", 0, 200},         {"eve", "Deep House", 3, 181},   {"EVE", "ÉLECTRO", 20, 305},
            {"", "électro-pop", 90, 240},     {"Zoë", "Électro House", 0, 199}, {"ZOË", "", -1, 222},
            {"Adam", "hip-hop", 400, 187},    {"", "House", 6, 263},           {"Ève", "HOUSE", 45, 174},
            {"Mø", "Dub", -1, 0},             {"adam ", "Hip-Hop", 1, 301},     {"Eve", "Techno", 200, 256},
        };
        // The counter names the files "track 0.wav", "track 1.wav" and so on, in step with the
        // position in `tracks`. The row numbers expected further down are these positions, so a
        // row put in the middle of the table shifts them.
        int n = 0;
        for (const Row& r : rows) {
            TrackPtr t = fx->addTrack(QStringLiteral("sel/track %1.wav").arg(n++));
            t->columns[Artist] = QString::fromUtf8(r.artist);
            t->columns[Genre] = QString::fromUtf8(r.genre);
            t->columns[Length] = QString::number(r.length);
            // The extra minute puts the time before now: 0 days gives a play one minute ago, 3
            // days gives three days and one minute. With -1 the column is left as it was.
            if (r.playedDaysAgo >= 0)
                t->columns[LastPlayed] = now.addDays(-r.playedDaysAgo).addSecs(-60).toString(Qt::TextDate);
            t->SetDates();
            tracks << t;
        }
        // A playlist file of two of them.
        playlist = QDir(fx->lib().music()).filePath(QStringLiteral("two.m3u"));
        QFile file(playlist);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Track 5 comes before track 0, so the file's order differs from the order in which the
        // records were added.
        file.write(("#EXTM3U\n" + tracks.at(5)->columns[AbsolutePath] + "\n" + tracks.at(0)->columns[AbsolutePath]
                    + "\n")
                       .toUtf8());
        file.close();
        // The panel is built once the records and the playlist file are there. The recorder
        // follows at once, since settle() looks for an action among those it has recorded.
        panel = std::make_unique<LibraryBrowser>(nullptr, bt::fullLook());
        rec = std::make_unique<bt::Recorder>(panel.get());
        settle(*rec);
    }
    // A new panel's tree sends its first node after a pause; the test waits for it.
    static void settle(const bt::Recorder& r)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !r.of(UI_update_all_tracks_tables).isEmpty(); }, 10000));
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the recorder listens to the panel, and the
        // panel works on the library that the fixture owns.
        rec.reset();
        panel.reset();
        fx.reset();
    }
    // Reads the records back from the model row by row, so comparing two of these lists checks the
    // order of the rows as well as their content.
    static TrackList shown(LibraryBrowser* p)
    {
        TrackList out;
        auto* m = p->trackTable()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data(Qt::UserRole).value<TrackPtr>();
        return out;
    }
    QString lastTotal() const
    {
        const QList<bt::Sent> totals = rec->of(UI_browser_displayTracks_number_duration);
        return totals.isEmpty() ? QStringLiteral("<none>") : totals.last().value.text;
    }
    // For comparisons where the order of rows doesn't matter. It holds the addresses of the
    // records, so two records with equal columns stay distinct, while the same record listed twice
    // counts once.
    static QSet<Track*> setOf(const TrackList& list)
    {
        QSet<Track*> out;
        for (const TrackPtr& t : list)
            out.insert(t.data());
        return out;
    }

    // The node's path; "playlist" stands for the playlist file.
    QString pathOf(const char* path) const
    {
        return QByteArray(path) == "playlist" ? playlist : QString::fromUtf8(path);
    }

    std::unique_ptr<bt::Fixture> fx;
    QString playlist;
    std::unique_ptr<LibraryBrowser> panel;
    std::unique_ptr<bt::Recorder> rec;
    TrackList tracks;
};

struct Node {
    CATEGORY category;
    const char* path;
};

const Node kNodes[] = {
    {CATEGORY_ARTIST, "eve"},         {CATEGORY_ARTIST, "EVE"},         {CATEGORY_ARTIST, ""},
    {CATEGORY_ARTIST, "zoë"},         {CATEGORY_ARTIST, "adam"},        {CATEGORY_GENRE, "house"},
    {CATEGORY_GENRE, "électro"},      {CATEGORY_GENRE, "HIP-HOP"},      {CATEGORY_GENRE, ""},
    {CATEGORY_HISTORY_PERIOD, "Today"}, {CATEGORY_HISTORY_PERIOD, "Last 7 days"},
    {CATEGORY_HISTORY_PERIOD, "This month"}, {CATEGORY_HISTORY_PERIOD, "Older"}, {CATEGORY_LAST_ADDED, ""},
};

} // namespace

// Each node is chosen twice. The first call gives the reference list and total; then other rows
// are put into the table and the node is chosen again. The checks follow with no wait and no event
// processing between, so a list delivered later through the event loop would fail them.
TEST_F(Selections, ASelectionIsShownBeforeTheCallReturns)
{
    for (const Node& node : kNodes) {
        const QString path = QString::fromUtf8(node.path);
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(node.category)).arg(path).toStdString());
        panel->UpdateTracksTables(path, node.category, QVariant());
        const TrackList first = shown(panel.get());
        const QString firstTotal = lastTotal();
        // Tracks 0 and 1 replace the node's rows, so the second call has something to change. The
        // spy is created after this, and so counts only the resets which that call causes.
        fx->show(panel.get(), tracks.mid(0, 2));
        QSignalSpy resets(panel->trackTable()->model(), &QAbstractItemModel::modelReset);
        panel->UpdateTracksTables(path, node.category, QVariant());
        EXPECT_FALSE(resets.isEmpty());
        EXPECT_EQ(shown(panel.get()), first);
        EXPECT_EQ(lastTotal(), firstTotal);
    }

    // What the walk picks: an artist equal ignoring case (also beyond ASCII, but an accent
    // is no case), a genre that contains the text ignoring case, the empty artist only for
    // records without one.
    struct Expect {
        Node node;
        QList<int> rows; // of the fixture
    };
    // "eve" takes rows 0, 1, 2 and 11 but not row 8, "Ève". "adam" takes row 6 only, because the
    // name in row 10 ends in a space. "house" finds "Deep House" in row 1 and "Électro House" in
    // row 4 as well as the plain names in rows 0, 7 and 8.
    const Expect expects[] = {
        {{CATEGORY_ARTIST, "eve"}, {0, 1, 2, 11}}, {{CATEGORY_ARTIST, ""}, {3, 7}},
        {{CATEGORY_ARTIST, "zoë"}, {4, 5}},        {{CATEGORY_ARTIST, "adam"}, {6}},
        {{CATEGORY_GENRE, "électro"}, {2, 3, 4}},  {{CATEGORY_GENRE, "house"}, {0, 1, 4, 7, 8}},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.node.path);
        // Emptied first, so that rows left by the previous case can't pass for this one's.
        fx->show(panel.get(), {});
        QSignalSpy resets(panel->trackTable()->model(), &QAbstractItemModel::modelReset);
        panel->UpdateTracksTables(QString::fromUtf8(e.node.path), e.node.category, QVariant());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !resets.isEmpty(); }, 10000));
        TrackList want;
        for (int r : e.rows)
            want << tracks.at(r);
        EXPECT_EQ(setOf(shown(panel.get())), setOf(want));
        // The set hides duplicates: rows 0, 1, 2, 11 and 0 again would give the right set but five
        // rows instead of four.
        EXPECT_EQ(shown(panel.get()).size(), want.size());
    }
}

TEST_F(Selections, QuickSwitchesShowTheNewestNodeOnlyAlsoInTheFollowingDeckBrowser)
{
    LibraryBrowser deck(nullptr, bt::deckLook(1));
    // The deck browser gets its nodes through this connection alone; the test calls
    // UpdateTracksTables on the panel only.
    QObject::connect(panel.get(), &LibraryBrowser::do_action, &deck, &LibraryBrowser::received_ui_action);

    struct Sequence {
        Node first;
        Node second;
    };
    const Sequence sequences[] = {
        {{CATEGORY_ARTIST, "eve"}, {CATEGORY_GENRE, "house"}},
        {{CATEGORY_GENRE, "house"}, {CATEGORY_HISTORY_PERIOD, "Older"}},
        {{CATEGORY_HISTORY_PERIOD, "Older"}, {CATEGORY_ALL_SONGS, ""}},
        {{CATEGORY_ALL_SONGS, ""}, {CATEGORY_ARTIST, "eve"}},
        {{CATEGORY_TOP_RATED, ""}, {CATEGORY_ARTIST, ""}},
        {{CATEGORY_GENRE, "house"}, {CATEGORY_PLAYLIST, "playlist"}},
    };
    for (const Sequence& s : sequences) {
        const QString first = pathOf(s.first.path);
        const QString second = pathOf(s.second.path);
        SCOPED_TRACE(QStringLiteral("%1 then %2").arg(int(s.first.category)).arg(int(s.second.category)).toStdString());
        // Both nodes' lists and the newest one's total.
        const auto fill = [&](const Node& node) {
            // Most lists can be read as soon as the call returns. For all songs and for the
            // playlist the row count is awaited first, twelve and two rows, and after that the
            // deck browser has to show the same list.
            panel->UpdateTracksTables(pathOf(node.path), node.category, QVariant());
            if (node.category == CATEGORY_ALL_SONGS)
                EXPECT_TRUE(QTest::qWaitFor([&] { return shown(panel.get()).size() == tracks.size(); }, 10000));
            if (node.category == CATEGORY_PLAYLIST)
                EXPECT_TRUE(QTest::qWaitFor([&] { return shown(panel.get()).size() == 2; }, 10000));
            const TrackList list = shown(panel.get());
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown(&deck) == list; }, 10000));
            return list;
        };
        const TrackList older = fill(s.first);
        const TrackList want = fill(s.second);
        const QString wantTotal = lastTotal();
        ASSERT_FALSE(want.isEmpty());
        // If both nodes gave the same list, a late arrival of the older one could not be told from
        // the newest.
        ASSERT_NE(older, want);

        fx->show(panel.get(), {});
        fx->show(&deck, {});
        // Collects what either table shows after each reset, in one common order. The sequence
        // older, want passes; older, want, older fails at its third entry, even when the last
        // reset came from the other table. The tables are emptied before the recording starts.
        QList<TrackList> seen;
        for (LibraryBrowser* p : {panel.get(), &deck})
            QObject::connect(p->trackTable()->model(), &QAbstractItemModel::modelReset, p,
                             [&seen, p] { seen << shown(p); });
        // The two calls follow each other directly, so anything the first one left to the event
        // loop is still pending when the second is made.
        panel->UpdateTracksTables(first, s.first.category, QVariant());
        panel->UpdateTracksTables(second, s.second.category, QVariant());
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(panel.get()) == want && shown(&deck) == want; }, 10000));
        // The earlier node's list, still on its way, is never shown.
        QTest::qWait(150);
        // `seen` ends with this pass of the loop while both tables live on, so the lambdas that
        // refer to it are removed here, by their receiver p.
        for (LibraryBrowser* p : {panel.get(), &deck})
            p->trackTable()->model()->disconnect(p);
        EXPECT_EQ(shown(panel.get()), want);
        EXPECT_EQ(shown(&deck), want);
        // The recorder listens to the panel, not to the deck browser. A total sent late for the
        // first node would be the last one recorded and would show up here.
        EXPECT_EQ(lastTotal(), wantTotal);
        // On the way only the first node's own list may show, and never after the newest.
        for (int i = 0; i < seen.size(); ++i)
            EXPECT_TRUE(seen.at(i).isEmpty() || seen.at(i) == want || (seen.at(i) == older && !seen.mid(0, i).contains(want)))
                << seen.at(i).size() << " rows shown on the way";
    }
}
