// The folder tree as a user reaches it with the mouse: a click on a node's arrow opens it, a
// click on a node shows its tracks after the pause. Every kind of node that holds tracks
// shows exactly its own tracks (artists, genres and history periods by their names); one
// node alone is drawn selected after a drop, a save or a delete; the "Artist" and "Genre"
// nodes take the artists and genres of a library that fills while they are open; a
// collapse and the right button move the selection as the tree's rules say; a node opened
// while its folder is still being listed opens once the listing is in; the current node stays
// in view in folders deeper than the tree is wide; a changed folder opened by its arrow just
// before another one shows its new listing.

#include "panel_road_support.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/formats.h"
#include "app/helpers.h"
#include "dbase/BrowserModel.h"
#include "dbase/BrowserTreeItem.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/IconButton.h"
#include "dbase/ui/TrackListView.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace dj;
using namespace dj::dbase;
using namespace dj::view;

namespace {

// One step down the tree: the child of that category, and of that name when one is given.
struct Step {
    CATEGORY category;
    const char* name = nullptr;
};

// The debug lines written while the object lives.
class DebugLines {
public:
    DebugLines()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtDebugMsg && s_lines)
                s_lines->append(text);
        });
    }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    int count(const QString& text) const { return int(m_lines.count(text)); }
    bool has(const QString& prefix) const
    {
        for (const QString& line : m_lines)
            if (line.startsWith(prefix))
                return true;
        return false;
    }

private:
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

class TreeRoad : public bt::PanelRoad {
protected:
    void openPanel()
    {
        bt::PanelRoad::openPanel(QSize(1200, 800));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    QAbstractItemModel* model() { return tree()->model(); }
    QStringList shownFiles()
    {
        QStringList out = bt::PanelRoad::shownFiles();
        out.sort();
        return out;
    }
    QModelIndex childOf(const QModelIndex& parent, const Step& step)
    {
        for (int r = 0; r < model()->rowCount(parent); ++r) {
            const QModelIndex i = model()->index(r, 0, parent);
            if (i.data(BrowserModel::BrowserCategoryRole).toInt() == int(step.category)
                && (!step.name || i.data(Qt::DisplayRole).toString() == QString::fromUtf8(step.name)))
                return i;
        }
        return {};
    }
    // The point of the node's expand arrow, in the viewport.
    QPoint arrowOf(const QModelIndex& node)
    {
        const QRect r = tree()->visualRect(node);
        return QPoint(r.left() - tree()->indentation() / 2, r.center().y());
    }
    // Opens the node by a click on its arrow.
    void open(const QModelIndex& node)
    {
        ASSERT_TRUE(node.isValid());
        if (tree()->isExpanded(node))
            return;
        tree()->scrollTo(node);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, arrowOf(node));
        ASSERT_TRUE(kt::waitFor([&] { return tree()->isExpanded(node); }, 10000))
            << node.data().toString().toStdString();
        // A node opened by its arrow may be listed afresh: its children are those of the
        // new listing once it is in.
        BrowserTreeItem* item = tree()->browserModel()->nodeOf(node);
        ASSERT_TRUE(kt::waitFor([&] { return item->m_populated && !item->m_populating; }, 10000));
    }
    // Walks down the steps, opening each node on the way by its arrow; the last node is
    // not opened. Children listed in the background are waited for.
    QModelIndex reach(const QList<Step>& steps)
    {
        QModelIndex at;
        for (int i = 0; i < steps.size(); ++i) {
            QModelIndex next;
            const bool found = kt::waitFor([&] { return (next = childOf(at, steps.at(i))).isValid(); }, 10000);
            EXPECT_TRUE(found) << "no node " << int(steps.at(i).category) << " " << (steps.at(i).name ? steps.at(i).name : "");
            if (!found)
                return {};
            at = next;
            if (i + 1 < steps.size()) {
                open(at);
                if (!tree()->isExpanded(at))
                    return {};
            }
        }
        return at;
    }
    // The selected rows of the tree, as the view draws them.
    QModelIndexList highlighted() { return tree()->selectionModel()->selectedRows(0); }
};

QByteArray itunesLibrary(const QStringList& files)
{
    QByteArray tracks, items;
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray id = QByteArray::number(100 + i);
        tracks += "\t\t<key>" + id + "</key>\n\t\t<dict>\n\t\t\t<key>Track ID</key><integer>" + id
                  + "</integer>\n\t\t\t<key>Name</key><string>" + QFileInfo(files.at(i)).baseName().toUtf8()
                  + "</string>\n\t\t\t<key>Location</key><string>file://localhost"
                  + QUrl::toPercentEncoding(files.at(i), "/") + "</string>\n\t\t</dict>\n";
        items += "\t\t\t\t<dict><key>Track ID</key><integer>" + id + "</integer></dict>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>Tracks</key>\n\t<dict>\n"
           + tracks + "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>Name</key><string>Warm Up</string>\n"
           + "\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n" + items
           + "\t\t\t</array>\n\t\t</dict>\n\t</array>\n</dict>\n</plist>\n";
}

} // namespace

// Every node of a kind that holds tracks, reached and chosen by the mouse, shows exactly its
// tracks: an artist, a genre and a history period are selected by their own names.
TEST_F(TreeRoad, EveryNodeThatHoldsTracksShowsItsOwnTracks)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Song {
        const char* file;
        const char* artist;
        const char* genre;
        qint64 playedDaysAgo; // -1: never
        int plays;
        const char* rating;
        qint64 seenDaysAgo;
    };
    const Song songs[] = {
        {"s0.wav", "Eve", "House", 0, 3, "5", 1},     {"s1.wav", "Eve", "Techno", 3, 1, "3", 10},
        {"s2.wav", "Adam", "House", 20, 0, "", 1},    {"s3.wav", "Zoë", "Dub", 400, 0, "4", 30},
        {"s4.wav", "", "", -1, 0, "", 30},
    };
    for (const Song& s : songs) {
        TrackPtr t = fx->addTrack(QStringLiteral("songs/") + QString::fromLatin1(s.file));
        t->columns[Artist] = QString::fromUtf8(s.artist);
        t->columns[Genre] = QString::fromUtf8(s.genre);
        t->columns[Length] = QStringLiteral("200");
        t->columns[Rating] = QString::fromLatin1(s.rating);
        if (s.playedDaysAgo >= 0)
            t->columns[LastPlayed] = now.addDays(-s.playedDaysAgo).toString(Qt::TextDate);
        t->columns[PlayCount] = QString::number(s.plays);
        t->columns[FirstSeen] = now.addDays(-s.seenDaysAgo).toString(Qt::TextDate);
        t->SetDates();
    }
    const TrackList records = db()->m_allTracksValues();
    auto record = [&](const char* file) {
        for (const TrackPtr& t : records)
            if (t->columns[FileName] == QLatin1String(file))
                return t;
        return TrackPtr();
    };
    const QString set = playlist(QStringLiteral("Set"), {record("s3.wav"), record("s4.wav")});

    // Recordings, loops, a favourite folder, a volume and an iTunes library, each with files
    // of its own.
    const QString home = fx->lib().home();
    const QString mix = home + QStringLiteral("/Mix");
    for (const char* f : {"mix one.wav", "mix two.wav"})
        lt::makeFile(mix + QLatin1Char('/') + QLatin1String(f), 2048);
    const QString previousRecordFolder = global_settings.snapshot().record_directory;
    global_settings.update([&](app_settings_values& v) { v.record_directory = mix; });
    for (const char* f : {"loop one.wav", "loop two.wav"})
        lt::makeFile(get_loop_samples_directory() + QLatin1Char('/') + QLatin1String(f), 2048);
    const QString crate = home + QStringLiteral("/crate");
    for (const char* f : {"crate a.wav", "crate b.wav"})
        lt::makeFile(crate + QLatin1Char('/') + QLatin1String(f), 2048);
    lt::makeFile(fx->lib().volumes() + QStringLiteral("/Stick/stick.wav"), 2048);
    const QString itunesFolder = fx->lib().music() + QStringLiteral("/itunes songs");
    const QStringList itunesFiles = {lt::makeFile(itunesFolder + QStringLiteral("/it one.wav"), 2048),
                                     lt::makeFile(itunesFolder + QStringLiteral("/it two.wav"), 2048)};
    {
        QFile xml(FileUtils::getMusicDir() + QStringLiteral("/iTunes/iTunes Music Library.xml"));
        QDir().mkpath(QFileInfo(xml).absolutePath());
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(itunesLibrary(itunesFiles));
    }
    // "All Samples" lists the factory kit beside the program too.
    QStringList allSamples = {QStringLiteral("loop one.wav"), QStringLiteral("loop two.wav")};
    for (const QString& suffix : getFormatStringList())
        allSamples += QDir(FileUtils::getSamplesDir()).entryList({QStringLiteral("*.") + suffix}, QDir::Files);
    allSamples.removeDuplicates();
    allSamples.sort();

    openPanel();
    ASSERT_TRUE(panel->addFavorite(crate));

    struct Case {
        QList<Step> path;
        QStringList files;
    };
    const Case cases[] = {
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_ALL_SONGS}}, {"s0.wav", "s1.wav", "s2.wav", "s3.wav", "s4.wav"}},
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_ARTISTS}, {CATEGORY_ARTIST, "Eve"}}, {"s0.wav", "s1.wav"}},
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_ARTISTS}, {CATEGORY_ARTIST, "Adam"}}, {"s2.wav"}},
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_ARTISTS}, {CATEGORY_ARTIST, "Zoë"}}, {"s3.wav"}},
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_GENRES}, {CATEGORY_GENRE, "House"}}, {"s0.wav", "s2.wav"}},
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_GENRES}, {CATEGORY_GENRE, "Techno"}}, {"s1.wav"}},
        {{{CATEGORY_HISTORY}, {CATEGORY_HISTORY_PERIOD, "Today"}}, {"s0.wav"}},
        {{{CATEGORY_HISTORY}, {CATEGORY_HISTORY_PERIOD, "Last 7 days"}}, {"s0.wav", "s1.wav"}},
        {{{CATEGORY_HISTORY}, {CATEGORY_HISTORY_PERIOD, "This month"}}, {"s0.wav", "s1.wav", "s2.wav"}},
        {{{CATEGORY_HISTORY}, {CATEGORY_HISTORY_PERIOD, "Older"}}, {"s3.wav"}},
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_LAST_ADDED}}, {"s0.wav", "s2.wav"}},
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_MOST_PLAYED}}, {"s0.wav", "s1.wav"}},
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_TOP_RATED}}, {"s0.wav", "s3.wav"}},
        {{{CATEGORY_RECORDINGS}, {CATEGORY_SAMPLES}}, {"loop one.wav", "loop two.wav"}},
        {{{CATEGORY_RECORDINGS}, {CATEGORY_MIX}}, {"mix one.wav", "mix two.wav"}},
        {{{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_ALL_SAMPLES}}, allSamples},
        {{{CATEGORY_PLAYLISTS}, {CATEGORY_PLAYLIST, "Set.m3u"}}, {"s3.wav", "s4.wav"}},
        {{{CATEGORY_FAVORITE_FOLDER, "crate"}}, {"crate a.wav", "crate b.wav"}},
        {{{CATEGORY_EXPLORER}, {CATEGORY_FOLDER, "Stick"}}, {"stick.wav"}},
        {{{CATEGORY_ITUNES}, {CATEGORY_ITUNES_PLAYLIST, "Warm Up"}}, {"it one.wav", "it two.wav"}},
    };
    QStringList before = shownFiles();
    for (const Case& c : cases) {
        const Step& last = c.path.last();
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(last.category)).arg(QString::fromUtf8(last.name ? last.name : ""))
                         .toStdString());
        ASSERT_NE(c.files, before) << "each node shows other rows than the one before";
        const QModelIndex node = reach(c.path);
        ASSERT_TRUE(node.isValid());
        click(node);
        EXPECT_EQ(tree()->currentIndex(), node);
        EXPECT_TRUE(kt::waitFor([&] { return shownFiles() == c.files; }, 10000))
            << shownFiles().join(QLatin1String(", ")).toStdString();
        before = c.files;
    }
    EXPECT_EQ(db()->currentPlaylist(), QString()) << "the last node chosen was no playlist";
    global_settings.update([&](app_settings_values& v) { v.record_directory = previousRecordFolder; });
}

// After a drop on a playlist node, a save of the table as a playlist and a playlist's
// deletion, the node the tree made current is the only one drawn selected.
TEST_F(TreeRoad, OneNodeAloneIsDrawnSelectedAfterADropASaveAndADelete)
{
    const TrackPtr a = fx->addTrack(QStringLiteral("set/a.wav"));
    const TrackPtr b = fx->addTrack(QStringLiteral("set/b.wav"));
    const TrackPtr c = fx->addTrack(QStringLiteral("set/c.wav"));
    const QString one = playlist(QStringLiteral("One"), {a});
    const QString two = playlist(QStringLiteral("Two"), {b});
    openPanel();
    const QModelIndex playlists = reach({{CATEGORY_PLAYLISTS}});
    open(playlists);
    auto onlyCurrent = [&](const QModelIndex& node) {
        const QModelIndexList selected = highlighted();
        EXPECT_EQ(selected.size(), 1) << "nodes drawn selected: " << selected.size();
        EXPECT_EQ(tree()->currentIndex(), node);
        if (!selected.isEmpty()) {
            EXPECT_EQ(selected.first(), node);
        }
    };

    // Tracks dropped on "Playlists" make a new playlist, which becomes current.
    click(tree()->playlistIndex(one));
    {
        bt::ModalAnswers answers({[](QWidget* d) { bt::typeAndClick(d, QStringLiteral("Dropped"), QStringLiteral("Ok")); }});
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(c->columns[AbsolutePath])});
        dropOnTree(tree()->visualRect(playlists).center(), mime);
        EXPECT_EQ(answers.pending(), 0);
    }
    const QString dropped = QFileInfo(one).absolutePath() + QStringLiteral("/Dropped.m3u");
    ASSERT_TRUE(tree()->playlistIndex(dropped).isValid());
    onlyCurrent(tree()->playlistIndex(dropped));

    // The table saved as a playlist from the playlist menu: the new playlist is current.
    click(tree()->playlistIndex(two));
    ASSERT_TRUE(kt::waitFor([&] { return table()->model()->rowCount() == 1; }, 5000));
    {
        bt::ModalAnswers answers({[](QWidget* d) { bt::typeAndClick(d, QStringLiteral("Saved"), QStringLiteral("Ok")); }});
        QMenu* menu = panel->favPlaylistMenu();
        ASSERT_NE(menu, nullptr);
        QAction* save = nullptr;
        for (QAction* entry : menu->actions())
            if (entry->text() == QStringLiteral("&Save..."))
                save = entry;
        ASSERT_NE(save, nullptr);
        save->trigger();
        EXPECT_EQ(answers.pending(), 0);
    }
    const QString saved = QFileInfo(one).absolutePath() + QStringLiteral("/Saved.m3u");
    ASSERT_TRUE(tree()->playlistIndex(saved).isValid());
    onlyCurrent(tree()->playlistIndex(saved));

    // A playlist deleted with the Delete key: "Playlists" is current.
    click(tree()->playlistIndex(two));
    tree()->setFocus();
    {
        bt::ModalAnswers answers({[](QWidget* box) { bt::clickButton(box, QStringLiteral("Delete")); }});
        QTest::keyClick(tree(), Qt::Key_Delete);
        EXPECT_EQ(answers.pending(), 0);
    }
    ASSERT_FALSE(tree()->playlistIndex(two).isValid());
    onlyCurrent(tree()->playlistsIndex());
}

// While the library has no artists and genres, the "Artist" and "Genre" nodes are empty
// (nothing to open) and are listed afresh whenever they are opened; the check ends once both
// lists have content, and the artists and genres that came show when the nodes are opened
// again.
TEST_F(TreeRoad, NewArtistsAndGenresShowWhenTheirNodesAreOpenedAgain)
{
    openPanel();
    const QModelIndex artists = reach({{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_ARTISTS}});
    const QModelIndex genres = reach({{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_GENRES}});
    BrowserModel* m = tree()->browserModel();
    ASSERT_EQ(m->nodeOf(artists)->ChildrenCount(), 0);
    ASSERT_EQ(m->nodeOf(genres)->ChildrenCount(), 0);
    EXPECT_TRUE(tree()->listsTimerActive());
    ASSERT_TRUE(kt::waitFor([&] { return !m->nodeOf(artists)->m_populated && !m->nodeOf(genres)->m_populated; }, 10000))
        << "marked for listing while the library has none";

    // The library takes a track with an artist and a genre.
    TrackPtr t = fx->addTrack(QStringLiteral("new/nova.wav"));
    {
        QMutexLocker lock(&t->mutex);
        t->columns[Artist] = QStringLiteral("Nova");
        t->columns[Genre] = QStringLiteral("Garage");
    }
    db()->m_allTracksInsert(t->columns[AbsolutePath], t);
    EXPECT_TRUE(kt::waitFor([&] { return !tree()->listsTimerActive(); }, 10000)) << "the lists are checked for ever";

    // "Sound Libraries" closed and opened again: the nodes list what came, the artist
    // shows its track when chosen.
    const QModelIndex sound = artists.parent();
    tree()->collapse(sound);
    open(sound);
    EXPECT_TRUE(kt::waitFor([&] { return m->nodeOf(artists)->ChildrenCount() == 1; }, 10000));
    EXPECT_TRUE(kt::waitFor([&] { return m->nodeOf(genres)->ChildrenCount() == 1; }, 10000));
    EXPECT_EQ(reach({{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_ARTISTS}, {CATEGORY_ARTIST, "Nova"}}).parent(), artists);
    EXPECT_EQ(reach({{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_GENRES}, {CATEGORY_GENRE, "Garage"}}).parent(), genres);
    click(reach({{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_ARTISTS}, {CATEGORY_ARTIST, "Nova"}}));
    EXPECT_TRUE(kt::waitFor([&] { return shownFiles() == QStringList{QStringLiteral("nova.wav")}; }, 10000));
}

// A collapse while a node is selected selects the collapsed node (and shows its table); a
// right click leaves the selection and the current node alone and notes the node for the
// context menu; the rows are one fixed height, 1.3 font heights.
TEST_F(TreeRoad, ACollapseAndTheRightButtonMoveTheSelectionAsTheTreeSays)
{
    fx->addTrack(QStringLiteral("songs/x.wav"));
    openPanel();
    const QModelIndex allSongs = reach({{CATEGORY_SOUND_LIBRARIES}, {CATEGORY_ALL_SONGS}});
    const QModelIndex sound = allSongs.parent();
    click(allSongs);
    ASSERT_TRUE(kt::waitFor([&] { return shownFiles() == QStringList{QStringLiteral("x.wav")}; }, 10000));

    // A right click on "History": nothing moves; the node is the context node.
    const QModelIndex history = reach({{CATEGORY_HISTORY}});
    QSignalSpy asked(tree(), &ExplorerTreeView::updateTracksTable);
    QTest::mouseClick(tree()->viewport(), Qt::RightButton, Qt::NoModifier, tree()->visualRect(history).center());
    EXPECT_EQ(tree()->currentIndex(), allSongs);
    EXPECT_EQ(highlighted(), QModelIndexList{allSongs});
    EXPECT_EQ(tree()->contextIndex(), history);
    EXPECT_FALSE(asked.wait(ExplorerTreeView::kSelectionPauseMs * 3));
    // On empty space: no context node.
    QTest::mouseClick(tree()->viewport(), Qt::RightButton, Qt::NoModifier,
                      QPoint(tree()->viewport()->width() / 2, tree()->viewport()->height() - 2));
    EXPECT_FALSE(tree()->contextIndex().isValid());

    // "Sound Libraries" collapsed by its arrow: it is selected and current, alone, and its
    // (empty) table follows.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, arrowOf(sound));
    ASSERT_FALSE(tree()->isExpanded(sound));
    EXPECT_EQ(tree()->currentIndex(), sound);
    EXPECT_EQ(highlighted(), QModelIndexList{sound});
    ASSERT_TRUE(asked.wait(5000));
    EXPECT_EQ(asked.last().at(1).value<CATEGORY>(), CATEGORY_SOUND_LIBRARIES);
    EXPECT_TRUE(kt::waitFor([&] { return shownFiles().isEmpty(); }, 5000));

    // With nothing selected a collapse selects nothing.
    open(sound);
    tree()->selectionModel()->clearSelection();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, arrowOf(sound));
    ASSERT_FALSE(tree()->isExpanded(sound));
    EXPECT_TRUE(highlighted().isEmpty());

    const int h = QFontMetrics(tree()->font()).height();
    EXPECT_EQ(tree()->visualRect(history).height(), int(double(h) + 0.3 * double(h)));
}

// A folder node the controller opens while its folder is still being listed says
// "(Loading)" and opens by itself once the listing is in; one opened some other way before
// that leaves the queue at that moment.
TEST_F(TreeRoad, ANodeOpenedWhileItsFolderIsListedOpensWhenTheListingEnds)
{
    const QString crate = fx->lib().volumes() + QStringLiteral("/crate");
    lt::makeFile(crate + QStringLiteral("/inner/x.wav"));
    const QString other = fx->lib().home() + QStringLiteral("/other");
    lt::makeFile(other + QStringLiteral("/deep/y.wav"));
    openPanel();
    panel->FocusChanged(true);
    BrowserModel* m = tree()->browserModel();
    for (const QString& folder : {crate, other}) {
        SCOPED_TRACE(folder.toStdString());
        // A folder under a closed node ("Explorer" for a volume, the home folder node):
        // its folder is listed once the tree lays its row out (the model's row count of
        // the node starts the listing, as the view's layout does).
        const QModelIndex explorer = reach({{CATEGORY_EXPLORER}});
        QModelIndex parent = explorer;
        if (folder == other) {
            ASSERT_TRUE(kt::waitFor([&] { return (parent = childOf(explorer, {CATEGORY_FILE_ENTRY})).isValid(); }, 10000));
        }
        const char* name = folder == crate ? "crate" : "other";
        QModelIndex node;
        ASSERT_TRUE(kt::waitFor([&] { return (node = childOf(parent, {CATEGORY_FOLDER, name})).isValid(); }, 10000));
        tree()->setCurrentIndex(node);
        ASSERT_EQ(m->rowCount(node), 0);
        BrowserTreeItem* item = m->nodeOf(node);
        ASSERT_TRUE(item->m_populating);
        DebugLines lines;
        // The controller's "load or expand" while the tree has the focus.
        panel->received_audio_property_changed(AUDIO_browser_load_deck_or_expand, 0, 1);
        EXPECT_EQ(lines.count(QStringLiteral("Added item to expand queue")), 1);
        EXPECT_EQ(tree()->expandQueueSize(), 1);
        EXPECT_FALSE(tree()->isExpanded(node));
        EXPECT_TRUE(node.data().toString().endsWith(QStringLiteral("(Loading)"))) << node.data().toString().toStdString();
        if (folder == other) {
            // Opened another way before its listing ends: it leaves the queue at once.
            tree()->expand(node);
            EXPECT_EQ(tree()->expandQueueSize(), 0);
            EXPECT_EQ(lines.count(QStringLiteral("Removed item from expand queue")), 1);
            EXPECT_TRUE(kt::waitFor([&] { return !item->m_populating; }, 10000));
            EXPECT_TRUE(tree()->isExpanded(node));
            EXPECT_EQ(lines.count(QStringLiteral("Removed item from expand queue")), 1);
            continue;
        }
        EXPECT_TRUE(kt::waitFor([&] { return tree()->isExpanded(node); }, 10000));
        EXPECT_EQ(tree()->expandQueueSize(), 0);
        EXPECT_EQ(lines.count(QStringLiteral("Removed item from expand queue")), 1);
        EXPECT_EQ(node.data().toString(), QStringLiteral("crate"));
        EXPECT_TRUE(childOf(node, {CATEGORY_FOLDER, "inner"}).isValid());
    }
}

// The Delete key on a folder node does nothing at all: no question, the folder, its node
// and its files stay, and nothing becomes current.
TEST_F(TreeRoad, TheDeleteKeyOnAFolderDoesNothing)
{
    const QString stick = fx->lib().volumes() + QStringLiteral("/Stick");
    lt::makeFile(stick + QStringLiteral("/stick one.wav"), 2048);
    openPanel();
    const QModelIndex folder = reach({{CATEGORY_EXPLORER}, {CATEGORY_FOLDER, "Stick"}});
    click(folder);
    const QPersistentModelIndex current = tree()->currentIndex();
    ASSERT_EQ(current, QPersistentModelIndex(folder));
    const int roots = model()->rowCount();
    QSignalSpy handedOn(tree(), &ExplorerTreeView::deleteTreeItem);
    tree()->setFocus();
    bt::ModalAnswers none;
    QTest::keyClick(tree(), Qt::Key_Delete);
    QTest::qWait(30);
    EXPECT_EQ(none.unexpected(), 0);
    EXPECT_EQ(handedOn.size(), 0);
    EXPECT_EQ(QPersistentModelIndex(tree()->currentIndex()), current);
    EXPECT_TRUE(current.isValid());
    EXPECT_EQ(model()->rowCount(), roots);
    EXPECT_TRUE(QFile::exists(stick + QStringLiteral("/stick one.wav")));
}

// "Add as favorite folder" pressed while a folder is chosen: the folder becomes a favourite,
// the new favourite is the one chosen (current, alone selected, its tracks shown after the
// pause, every opened node closed) and the button goes; pressed on a node that is no
// folder, it adds nothing but still chooses the newest favourite and goes.
TEST_F(TreeRoad, AddAsFavouriteFolderChoosesTheNewFavouriteAndTheButtonGoes)
{
    const QString stick = fx->lib().volumes() + QStringLiteral("/Stick");
    lt::makeFile(stick + QStringLiteral("/stick one.wav"), 2048);
    lt::makeFile(stick + QStringLiteral("/stick two.wav"), 2048);
    openPanel();
    const QModelIndex explorer = reach({{CATEGORY_EXPLORER}});
    const QModelIndex folder = reach({{CATEGORY_EXPLORER}, {CATEGORY_FOLDER, "Stick"}});
    click(folder);
    IconButton* button = panel->favoriteButton();
    ASSERT_TRUE(kt::waitFor([&] { return button->isVisible(); }, 3000)) << "a folder offers the button";
    const int rootsBefore = model()->rowCount();

    QSignalSpy asked(tree(), &ExplorerTreeView::updateTracksTable);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(model()->rowCount(), rootsBefore + 1);
    const QModelIndex favourite = model()->index(rootsBefore, 0);
    EXPECT_EQ(favourite.data(BrowserModel::BrowserCategoryRole).toInt(), int(CATEGORY_FAVORITE_FOLDER));
    EXPECT_EQ(favourite.data(BrowserModel::BrowserFilePathRole).toString(), stick);
    EXPECT_EQ(tree()->currentIndex(), favourite);
    EXPECT_EQ(highlighted(), QModelIndexList{favourite}) << "the favourite alone is drawn selected";
    EXPECT_FALSE(tree()->isExpanded(explorer)) << "the tree's open nodes close";
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(db()->GetFavoriteFolderList().value(1), stick);
    ASSERT_TRUE(asked.wait(3000));
    EXPECT_EQ(asked.last().at(0).toString(), stick);
    EXPECT_EQ(asked.last().at(1).value<CATEGORY>(), CATEGORY_FAVORITE_FOLDER);
    EXPECT_TRUE(kt::waitFor([&] { return shownFiles() == QStringList({"stick one.wav", "stick two.wav"}); }, 10000))
        << shownFiles().join(QLatin1String(", ")).toStdString();
    EXPECT_TRUE(button->isHidden()) << "a favourite folder does not offer the button";
    EXPECT_TRUE(panel->playlistMgmtButton()->isVisible());
    EXPECT_EQ(panel->playlistMgmtButton()->toolTip(), QStringLiteral("Favorite Folder Management"));

    // On "History", no folder: nothing is added, the newest favourite is chosen again.
    const QModelIndex history = childOf(QModelIndex(), {CATEGORY_HISTORY});
    click(history);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(model()->rowCount(), rootsBefore + 1);
    EXPECT_EQ(db()->GetFavoriteFolderList().size(), 3);
    EXPECT_EQ(tree()->currentIndex(), favourite);
    EXPECT_TRUE(button->isHidden());
}

// Folders nested deeper than the tree is wide, opened and stepped through with the arrow
// keys: at every step the tree scrolls the current node's left edge to its left side (as far
// as it scrolls), so the node is in view, on the way down and back up, after a jump to the
// deepest node and after a click on a node half way down. Each change of the current node
// tells both of the tree's scroll rules, one after the other.
TEST_F(TreeRoad, ArrowKeysThroughDeepFoldersKeepTheCurrentNodeInView)
{
    QString deepest = fx->lib().home() + QStringLiteral("/deep");
    const QString top = deepest;
    const int levels = 14;
    // The deepest folder's name is wider than the tree.
    for (int i = 1; i <= levels; ++i)
        deepest += i < levels ? QStringLiteral("/level %1").arg(i)
                              : QStringLiteral("/level %1, the last of them, with a long name").arg(i);
    lt::makeFile(deepest + QStringLiteral("/x.wav"), 2048);
    openPanel();
    ASSERT_TRUE(panel->addFavorite(top));
    QList<QModelIndex> chain{reach({{CATEGORY_FAVORITE_FOLDER, "deep"}})};
    QScrollBar* bar = tree()->horizontalScrollBar();
    const int width = tree()->viewport()->width();
    auto check = [&](const QModelIndex& expected, const char* way) {
        ASSERT_EQ(tree()->currentIndex(), expected) << way;
        const int left = tree()->visualRect(expected).left();
        const int contentLeft = left + bar->value();
        EXPECT_EQ(bar->value(), std::min(contentLeft, bar->maximum()))
            << way << ": the node's left edge is " << contentLeft << " px into the tree";
        EXPECT_GE(left, 0) << way;
        EXPECT_LT(left, width) << way << ": the node is out of view";
    };
    click(chain.first());
    tree()->setFocus();
    for (int i = 1; i <= levels; ++i) {
        // Right opens the node once its folder is listed; Down goes to its child.
        QModelIndex child;
        ASSERT_TRUE(kt::waitFor([&] { return (child = childOf(chain.last(), {CATEGORY_FOLDER})).isValid(); }, 10000));
        QTest::keyClick(tree(), Qt::Key_Right);
        ASSERT_TRUE(kt::waitFor([&] { return tree()->isExpanded(chain.last()); }, 10000)) << i;
        QTest::keyClick(tree(), Qt::Key_Down);
        chain << child;
        check(child, "down");
    }
    ASSERT_GT(tree()->visualRect(chain.last()).left() + bar->value(), width)
        << "the deepest node lies beyond the tree's width";
    for (int i = levels - 1; i >= 0; --i) {
        QTest::keyClick(tree(), Qt::Key_Up);
        check(chain.at(i), "up");
    }
    // Jumps: from the favourite to the deepest node (the tree's last row), and from the
    // tree's top row to a node half way down.
    QTest::keyClick(tree(), Qt::Key_End);
    check(chain.last(), "end");
    QTest::keyClick(tree(), Qt::Key_Home);
    check(model()->index(0, 0), "home");
    tree()->scrollTo(chain.at(9));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(tree()->visualRect(chain.at(9)).left() + 2, tree()->visualRect(chain.at(9)).center().y()));
    check(chain.at(9), "click");
}

// Two closed folders opened by their arrows in quick succession: each arrow has its folder
// checked for changes, and the first folder, changed on disk since it was listed, opens with
// its new listing although the second check started before the first one answered.
TEST_F(TreeRoad, TwoQuickArrowPressesOpenAChangedFolderWithItsNewListing)
{
    const QString a = fx->lib().home() + QStringLiteral("/crate a");
    const QString b = fx->lib().home() + QStringLiteral("/crate b");
    lt::makeFile(a + QStringLiteral("/old/x.wav"), 2048);
    lt::makeFile(b + QStringLiteral("/inner/y.wav"), 2048);
    openPanel();
    ASSERT_TRUE(panel->addFavorite(a));
    ASSERT_TRUE(panel->addFavorite(b));
    const QModelIndex first = reach({{CATEGORY_FAVORITE_FOLDER, "crate a"}});
    const QModelIndex second = reach({{CATEGORY_FAVORITE_FOLDER, "crate b"}});
    // Both listed once, then closed.
    for (const QModelIndex& node : {first, second}) {
        ASSERT_TRUE(kt::waitFor([&] { return childOf(node, {CATEGORY_FOLDER}).isValid(); }, 10000));
        open(node);
        tree()->collapse(node);
    }
    ASSERT_TRUE(childOf(first, {CATEGORY_FOLDER, "old"}).isValid());
    ASSERT_FALSE(tree()->isExpanded(first));
    kt::waitFor([&] { return tree()->pendingFolderChecks() == 0; }, 2000); // the opens' checks answered
    const int checksBefore = tree()->pendingFolderChecks();
    // The folder changes while its node is closed.
    QTest::qWait(20);
    ASSERT_TRUE(QDir().mkpath(a + QStringLiteral("/new")));
    QCoreApplication::processEvents();

    // Two quick presses: the second comes before the first folder's check answered.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, arrowOf(first));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, arrowOf(second));
    EXPECT_TRUE(tree()->isExpanded(first));
    EXPECT_TRUE(tree()->isExpanded(second));
    EXPECT_TRUE(kt::waitFor([&] { return childOf(first, {CATEGORY_FOLDER, "new"}).isValid(); }, 5000))
        << "the changed folder shows its old listing";
    EXPECT_TRUE(childOf(first, {CATEGORY_FOLDER, "old"}).isValid());
    EXPECT_TRUE(kt::waitFor([&] { return tree()->pendingFolderChecks() == checksBefore; }, 5000));
    EXPECT_TRUE(childOf(second, {CATEGORY_FOLDER, "inner"}).isValid());
}
