// The browser panel as host and as follower of its settings: the mapping-mode editor in the
// full browser's layout, the party menu and its dialog, the tree's root rows after the
// browser settings, the tree following mounted volumes, and the whole library shown again
// after the browser settings named another database.

#include "browser_support.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/controller_types.h"
#include "dbase/BrowserModel.h"
#include "dbase/BrowserTreeItem.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/BrowserServices.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/IconButton.h"
#include "dbase/ui/TrackListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::dbase;
using namespace dj::view;

// The editor as the panel sees it: a widget that ends with mappingFinished(bool).
class FakeMappingEditor : public QWidget {
    Q_OBJECT
public:
    FakeMappingEditor(QWidget* parent, MappingData* data)
        : QWidget(parent)
        , data(data)
    {
    }
    MappingData* data;
signals:
    void mappingFinished(bool accepted);
};

namespace {

struct Services {
    QList<QPointer<FakeMappingEditor>> editors;
    QList<bool> partyRuns;
    Services()
    {
        BrowserServices s;
        s.makeMappingEditor = [this](QWidget* parent, MappingData* data) -> QWidget* {
            auto* e = new FakeMappingEditor(parent, data);
            editors << e;
            return e;
        };
        s.runPartyDialog = [this](QWidget*, bool showExisting) { partyRuns << showExisting; };
        BrowserServices::install(s);
    }
    ~Services() { BrowserServices::install({}); }
};

// Answers the next modal message box, noting its title and text.
struct BoxWatch {
    QString title, text;
    int boxes = 0;
    QTimer timer;
    BoxWatch()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                title = box->windowTitle();
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer.start();
    }
};

QStringList childNames(QAbstractItemModel* model, const QModelIndex& parent)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(parent); ++r)
        out << model->index(r, 0, parent).data(Qt::DisplayRole).toString();
    return out;
}

int rootRowOf(ExplorerTreeView* tree, int category)
{
    auto* model = tree->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data(BrowserModel::BrowserCategoryRole).toInt() == category)
            return r;
    return -1;
}

// The entries of an M3U file (its non-comment lines).
QStringList m3uEntries(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            out << QString::fromUtf8(line.trimmed());
    return out;
}

QAction* entry(QMenu* menu, const char* text)
{
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String(text))
            return a;
    return nullptr;
}

class Hosting : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx = std::make_unique<bt::Fixture>();
        a = fx->addTrack("set/a kick.wav");
        b = fx->addTrack("set/b snare.wav", 8000);
        panel = std::make_unique<LibraryBrowser>(nullptr, bt::fullLook());
        panel->resize(900, 400);
        panel->show();
    }
    void TearDown() override
    {
        deck.reset();
        panel.reset();
        fx.reset();
    }
    std::unique_ptr<bt::Fixture> fx;
    std::unique_ptr<LibraryBrowser> panel;
    std::unique_ptr<LibraryBrowser> deck;
    TrackPtr a, b;
};

// Mapping mode: the editor takes the full browser's place and ends it once; a second start
// keeps only the newest editor; an end without an editor announces nothing; a deck browser
// is left as it is.
TEST_F(Hosting, MappingModeEditorTakesTheFullBrowsersPlaceAndEndsOnce)
{
    Services services;
    deck = std::make_unique<LibraryBrowser>(nullptr, bt::deckLook(1));
    deck->show();
    QList<bool> ends;
    QObject context;
    QObject::connect(&global_settings, &app_settings::mapping_mode_finished, &context, [&](bool ok) { ends << ok; });
    auto shown = [&] {
        return panel->splitter()->isVisible() && panel->treeView()->isVisible()
               && panel->trackTable()->isVisible() && panel->searchEdit()->isVisible();
    };
    ASSERT_TRUE(shown());

    // An end with no editor: everything shown, nothing announced.
    panel->received_mapping_mode_finished(true);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(ends.isEmpty());

    MappingData first, second;
    emit global_settings.mapping_mode_changed(&first);
    ASSERT_EQ(services.editors.size(), 1) << "one editor, in the full browser only";
    QPointer<FakeMappingEditor> older = services.editors.first();
    EXPECT_EQ(panel->mappingEditor(), older.data());
    EXPECT_EQ(older->parentWidget(), panel.get());
    EXPECT_EQ(older->data, &first);
    EXPECT_GE(panel->layout()->indexOf(older), 0) << "in the panel's main layout";
    EXPECT_TRUE(older->isVisible());
    EXPECT_FALSE(panel->treeView()->isVisible());
    EXPECT_FALSE(panel->trackTable()->isVisible());
    EXPECT_FALSE(panel->searchEdit()->isVisible());
    EXPECT_EQ(deck->mappingEditor(), nullptr);
    EXPECT_TRUE(deck->trackTable()->isVisible()) << "the deck browser keeps its table";
    EXPECT_TRUE(deck->searchEdit()->isVisible());

    // A second start: the newest editor stays, the older one goes without a word.
    emit global_settings.mapping_mode_changed(&second);
    ASSERT_EQ(services.editors.size(), 2);
    QPointer<FakeMappingEditor> newest = services.editors.last();
    EXPECT_EQ(panel->mappingEditor(), newest.data());
    EXPECT_EQ(panel->layout()->indexOf(older), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return older.isNull(); }, 5000));
    EXPECT_TRUE(ends.isEmpty());

    emit newest->mappingFinished(true);
    EXPECT_EQ(ends, QList<bool>{true});
    EXPECT_EQ(panel->mappingEditor(), nullptr);
    EXPECT_TRUE(shown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return newest.isNull(); }, 5000));

    // A deck browser's end leaves it alone; a cancelled run announces false.
    deck->received_mapping_mode_finished(true);
    EXPECT_TRUE(deck->trackTable()->isVisible());
    EXPECT_FALSE(deck->splitter()->isVisible());
    emit global_settings.mapping_mode_changed(&first);
    ASSERT_NE(panel->mappingEditor(), nullptr);
    emit services.editors.last()->mappingFinished(false);
    EXPECT_EQ(ends, (QList<bool>{true, false}));
    EXPECT_TRUE(shown());
}

// Of two full browsers the older hosts the editor; when it goes, its open editor ends
// mapping mode as cancelled and the other browser hosts the next one.
TEST_F(Hosting, OneFullBrowserHostsTheMappingEditor)
{
    Services services;
    auto second = std::make_unique<LibraryBrowser>(nullptr, bt::fullLook());
    QList<bool> ends;
    QObject context;
    QObject::connect(&global_settings, &app_settings::mapping_mode_finished, &context, [&](bool ok) { ends << ok; });
    MappingData data;
    emit global_settings.mapping_mode_changed(&data);
    ASSERT_EQ(services.editors.size(), 1);
    EXPECT_EQ(panel->mappingEditor(), services.editors.first().data());
    EXPECT_EQ(second->mappingEditor(), nullptr);
    panel.reset();
    EXPECT_EQ(ends, QList<bool>{false});
    EXPECT_TRUE(services.editors.first().isNull());
    EXPECT_EQ(LibraryBrowser::mappingEditorHost(), second.get());
    emit global_settings.mapping_mode_changed(&data);
    EXPECT_NE(second->mappingEditor(), nullptr);
    second.reset();
    EXPECT_EQ(ends, (QList<bool>{false, false}));
}

// The party menu: creating needs tracks (else the warning and no dialog); the info runs the
// dialog for the existing party whatever the list holds.
TEST_F(Hosting, PartyMenuRunsTheDialogOnlyWithTracksToUpload)
{
    Services services;
    QMenu* menu = panel->partyMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* act : menu->actions())
        texts << act->text();
    EXPECT_EQ(texts, (QStringList{"&Create a party", "&Get party info", "&Empty party"}));

    const struct {
        const char* entry;
        int tracks;
        QList<bool> runs;
        bool warned;
    } cases[] = {
        {"&Create a party", 0, {}, true},
        {"&Create a party", 1, {false}, false},
        {"&Get party info", 0, {true}, false},
        {"&Get party info", 2, {true}, false},
    };
    for (const auto& c : cases) {
        services.partyRuns.clear();
        TrackList list;
        if (c.tracks > 0)
            list << a;
        if (c.tracks > 1)
            list << b;
        fx->show(panel.get(), list);
        BoxWatch watch;
        entry(menu, c.entry)->trigger();
        EXPECT_EQ(services.partyRuns, c.runs) << c.entry << " " << c.tracks;
        EXPECT_EQ(watch.boxes, c.warned ? 1 : 0) << c.entry << " " << c.tracks;
        if (c.warned) {
            EXPECT_EQ(watch.title, QStringLiteral("Could not upload your party"));
            EXPECT_EQ(watch.text, QStringLiteral("You must add some tracks to your party before you can upload it"));
        }
    }
}

// "&Empty party" (the party menu opens for the party node) takes every row out of the
// table and writes the emptied list to the tree's item, the party playlist's file; another
// playlist keeps its entries.
TEST_F(Hosting, EmptyPartyEmptiesTheTableAndThePartyFile)
{
    Services services;
    VPlaylistDatabase* db = fx->lib().db();
    const QString party = get_party_playlist_path();
    const QString other = QDir(fx->lib().home()).filePath("other.m3u");
    db->m_playlistTracks.insert(7, TrackList{a, b});
    ASSERT_TRUE(db->UpdatePlaylist(party, 7));
    ASSERT_TRUE(db->UpdatePlaylist(other, 7));
    ASSERT_EQ(m3uEntries(party).size(), 2);

    // The party node is the tree's current node, and the table shows the party.
    ExplorerTreeView* tree = panel->treeView();
    const QModelIndex playlists = tree->model()->index(rootRowOf(tree, CATEGORY_PLAYLISTS), 0);
    const QModelIndex partyNode = tree->browserModel()->AppendNewPlaylistFile(party, playlists);
    ASSERT_TRUE(partyNode.isValid());
    tree->browserModel()->nodeOf(partyNode)->m_category = CATEGORY_PARTY_PLAYLIST;
    tree->setCurrentIndex(partyNode);
    panel->UpdateTracksTables(party, CATEGORY_PARTY_PLAYLIST, QVariant());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->trackTable()->model()->rowCount() == 2; }, 10000));

    entry(panel->partyMenu(), "&Empty party")->trigger();
    EXPECT_EQ(panel->trackTable()->model()->rowCount(), 0);
    EXPECT_TRUE(db->playlistTracks(0).isEmpty());
    EXPECT_TRUE(m3uEntries(party).isEmpty());
    EXPECT_EQ(m3uEntries(other).size(), 2);
    EXPECT_TRUE(services.partyRuns.isEmpty());
}

// The playlist management and party buttons open the menu of what is shown: the party menu
// for the party, else the menu of the selected node's kind; none without a selection.
TEST_F(Hosting, ButtonMenuFollowsTheCategory)
{
    ExplorerTreeView* tree = panel->treeView();
    auto first = [&]() -> QString {
        QMenu* m = panel->favPlaylistMenu();
        return m && !m->actions().isEmpty() ? m->actions().first()->text() : QString();
    };
    const QString folder = QDir(fx->lib().music()).filePath("set");
    ASSERT_TRUE(tree->AddFavoriteFolder(folder));
    const QModelIndex favourite = tree->model()->index(tree->model()->rowCount() - 1, 0);
    const QString list = QDir(fx->lib().home()).filePath("crate.m3u");
    fx->lib().db()->m_playlistTracks.insert(7, TrackList{a});
    ASSERT_TRUE(fx->lib().db()->UpdatePlaylist(list, 7));
    const QModelIndex playlist = tree->browserModel()->AppendNewPlaylistFile(
        list, tree->model()->index(rootRowOf(tree, CATEGORY_PLAYLISTS), 0));
    ASSERT_TRUE(playlist.isValid());

    tree->selectionModel()->clearSelection();
    panel->UpdateTracksTables(QString(), CATEGORY_ALL_SONGS, QVariant());
    EXPECT_EQ(first(), QString()) << "nothing selected, nothing to manage";

    tree->selectionModel()->setCurrentIndex(playlist, QItemSelectionModel::ClearAndSelect);
    panel->UpdateTracksTables(list, CATEGORY_PLAYLIST, QVariant());
    EXPECT_EQ(first(), QStringLiteral("&Start Automix"));
    EXPECT_TRUE(panel->playlistMgmtButton()->isVisibleTo(panel.get()));

    tree->selectionModel()->setCurrentIndex(favourite, QItemSelectionModel::ClearAndSelect);
    panel->UpdateTracksTables(folder, CATEGORY_FAVORITE_FOLDER, QVariant());
    EXPECT_EQ(first(), QStringLiteral("Refresh Favorite Folder"));

    // The party shows its button; the tree's selected node alone chooses the menu (here
    // the favourite folder's).
    panel->UpdateTracksTables(get_party_playlist_path(), CATEGORY_PARTY_PLAYLIST, QVariant());
    EXPECT_EQ(panel->favPlaylistMenu(), panel->favoriteMenu());
    EXPECT_TRUE(panel->partyButton()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->partyButton()->toolTip(), QStringLiteral("Party Management"));

    tree->selectionModel()->setCurrentIndex(tree->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    panel->UpdateTracksTables(QString(), CATEGORY_EXPLORER, QVariant());
    EXPECT_EQ(panel->favPlaylistMenu(), nullptr);
}

// Each root node's browser setting hides its row when off and shows it when on; the
// controller steps pass over a hidden row.
TEST_F(Hosting, BrowserSettingsHideAndShowTheRootRows)
{
    ExplorerTreeView* tree = panel->treeView();
    const struct {
        bool cfg_browser::*flag;
        int category;
    } roots[] = {
        {&cfg_browser::show_explorer, CATEGORY_EXPLORER},     {&cfg_browser::show_sound_libraries, CATEGORY_SOUND_LIBRARIES},
        {&cfg_browser::show_playlists, CATEGORY_PLAYLISTS},   {&cfg_browser::show_recordings, CATEGORY_RECORDINGS},
        {&cfg_browser::show_itunes, CATEGORY_ITUNES},         {&cfg_browser::show_history, CATEGORY_HISTORY},
    };
    ASSERT_TRUE(tree->AddFavoriteFolder(QDir(fx->lib().music()).filePath("set")));
    const int favouriteRow = tree->model()->rowCount() - 1;
    cfg_browser& browser = global_settings.browser;
    for (const auto& r : roots) {
        const int row = rootRowOf(tree, r.category);
        ASSERT_GE(row, 0);
        browser.*r.flag = false;
        emit global_settings.settings_changed(SETTINGS_BROWSER);
        for (const auto& other : roots)
            EXPECT_EQ(tree->isRowHidden(rootRowOf(tree, other.category), QModelIndex()), other.category == r.category)
                << "off: " << r.category << " row of " << other.category;
        EXPECT_FALSE(tree->isRowHidden(favouriteRow, QModelIndex()));
        EXPECT_EQ(tree->rootVisibility().value(row, true), false);
        if (row > 0)
            EXPECT_NE(tree->GetNextVisibleIndex(row - 1, false), row) << r.category;
        EXPECT_NE(tree->GetNextVisibleIndex(row + 1, true), row) << r.category;
        browser.*r.flag = true;
        emit global_settings.settings_changed(SETTINGS_BROWSER);
        EXPECT_FALSE(tree->isRowHidden(row, QModelIndex())) << "on: " << r.category;
        EXPECT_EQ(tree->rootVisibility().value(row, false), true);
    }
}

// A volume appearing in or leaving the volumes root lists "Explorer" again with the
// volumes as they now are.
TEST_F(Hosting, MountedVolumesAreListedUnderExplorer)
{
    ExplorerTreeView* tree = panel->treeView();
    auto* model = tree->model();
    const QModelIndex explorer = model->index(rootRowOf(tree, CATEGORY_EXPLORER), 0);
    ASSERT_TRUE(explorer.isValid());
    tree->expand(explorer);
    const QString volume = QStringLiteral("STICK ü 1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(explorer) > 0; }, 10000));
    ASSERT_FALSE(childNames(model, explorer).contains(volume));

    QSignalSpy changes(tree, &ExplorerTreeView::volumesChanged);
    ASSERT_TRUE(QDir(fx->lib().volumes()).mkdir(volume));
    ASSERT_TRUE(QTest::qWaitFor([&] { return childNames(model, explorer).contains(volume); }, 15000))
        << childNames(model, explorer).join(", ").toStdString();
    EXPECT_GE(changes.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->volumesUpdating(); }, 15000));

    ASSERT_TRUE(QDir(fx->lib().volumes()).rmdir(volume) || QDir(fx->lib().volumes() + "/" + volume).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !childNames(model, explorer).contains(volume); }, 15000))
        << childNames(model, explorer).join(", ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->volumesUpdating(); }, 15000));
}

// The browser settings naming another database: the tree's favourites and playlists and the
// table's tracks come from the library as loaded again; the same database reloads nothing.
TEST_F(Hosting, DatabaseSwitchReloadsTreeAndTable)
{
    VPlaylistDatabase* db = fx->lib().db();
    ExplorerTreeView* tree = panel->treeView();
    auto* model = tree->model();

    // Stored in the database but not (yet) in the tree and the map.
    const QString crate = QDir(fx->lib().music()).filePath("crate");
    QDir().mkpath(crate);
    db->AddFavoriteFolder(crate, QStringLiteral("Warm-up crate"));
    const QString list = QDir(fx->lib().home()).filePath("stored set.m3u");
    ASSERT_TRUE(db->WritePlaylist(list, TrackList{a}));
    db->SaveTrackToDB(a);
    db->SaveTrackToDB(b);
    ASSERT_TRUE(db->WaitForSaves(30000));
    db->m_allTracksRemove(b->columns[AbsolutePath]);

    // The table shows "All Songs".
    const QModelIndex sound = model->index(rootRowOf(tree, CATEGORY_SOUND_LIBRARIES), 0);
    QModelIndex allSongs;
    for (int r = 0; r < model->rowCount(sound); ++r)
        if (model->index(r, 0, sound).data(BrowserModel::BrowserCategoryRole).toInt() == CATEGORY_ALL_SONGS)
            allSongs = model->index(r, 0, sound);
    ASSERT_TRUE(allSongs.isValid());
    tree->setCurrentIndex(allSongs);
    tree->sendSelection(allSongs);
    auto shownPaths = [&] {
        QStringList out;
        auto* m = panel->trackTable()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data(Qt::UserRole).value<TrackPtr>()->columns[AbsolutePath];
        out.sort();
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPaths() == QStringList{a->columns[AbsolutePath]}; }, 10000))
        << shownPaths().join(", ").toStdString();
    const QStringList rootsBefore = childNames(model, QModelIndex());
    ASSERT_FALSE(rootsBefore.contains(QStringLiteral("Warm-up crate")));

    // The same database: nothing is reloaded.
    global_settings.browser.database_path = db->mainRoot() + QStringLiteral("KELVRA.db");
    emit global_settings.settings_changed(SETTINGS_BROWSER);
    EXPECT_EQ(childNames(model, QModelIndex()), rootsBefore);
    EXPECT_FALSE(db->m_allTracksContains(b->columns[AbsolutePath]));

    // Another one (here: a file gone meanwhile, which the library reports and then takes
    // its default for): everything comes from the library as loaded again.
    global_settings.browser.database_path = QDir(fx->lib().home()).filePath("gone/other.db");
    emit global_settings.settings_changed(SETTINGS_BROWSER);
    EXPECT_TRUE(db->m_allTracksContains(b->columns[AbsolutePath]));
    const QStringList roots = childNames(model, QModelIndex());
    EXPECT_EQ(roots.count(QStringLiteral("Warm-up crate")), 1) << roots.join(", ").toStdString();
    const QModelIndex playlists = model->index(rootRowOf(tree, CATEGORY_PLAYLISTS), 0);
    int listed = 0;
    for (int r = 0; r < model->rowCount(playlists); ++r)
        listed += model->index(r, 0, playlists).data(BrowserModel::BrowserFilePathRole).toString() == list;
    EXPECT_EQ(listed, 1);
    QStringList both{a->columns[AbsolutePath], b->columns[AbsolutePath]};
    both.sort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPaths() == both; }, 10000)) << shownPaths().join(", ").toStdString();
    global_settings.browser.database_path.clear();
}

} // namespace

#include "browser_hosting_test.moc"
