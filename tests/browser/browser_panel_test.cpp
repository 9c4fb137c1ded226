// The library browser panel on a temporary library: the load road, the category switch,
// the engine's browser controls, the stored options, reordering by drag, and the panels
// keeping each other in step.

#include "browser_support.h"

#include "app/app_settings.h"
#include "app/MessageBoxProvider.h"
#include "app/settings_manager.h"
#include "app/bus/AutomixOptions.h"
#include "app/bus/UIDJError.h"
#include "app/bus/audio_enum.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/BrowserModel.h"
#include "dbase/BrowserTreeItem.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/IconButton.h"
#include "dbase/ui/TrackItemDelegate.h"
#include "dbase/ui/TrackListView.h"

#include <QAction>
#include <QMessageBox>
#include <QApplication>
#include <QResizeEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace dj;
using namespace dj::dbase;
using namespace dj::view;

namespace {

class Panel : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx = std::make_unique<bt::Fixture>();
        a = fx->addTrack("set/a kick.wav");
        b = fx->addTrack("set/b snare.wav", 8000);
        c = fx->addTrack("set/c ünïcode name.wav", 12000);
        d = fx->addTrack("set/d.wav", 2000);
        panel = std::make_unique<LibraryBrowser>(nullptr, bt::fullLook());
        rec = std::make_unique<bt::Recorder>(panel.get());
        fx->show(panel.get(), {a, b, c, d});
    }
    void TearDown() override
    {
        rec.reset();
        panel.reset();
        fx.reset();
    }
    QModelIndex row(int r) { return panel->trackTable()->model()->index(r, 0); }
    QStringList shownTitles()
    {
        QStringList out;
        auto* m = panel->trackTable()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data(Qt::UserRole).value<TrackPtr>()->columns[Title];
        return out;
    }
    void play(int deck, bool on)
    {
        panel->received_audio_property_changed(on ? AUDIO_play : AUDIO_pause, deck, QVariant());
    }

    std::unique_ptr<bt::Fixture> fx;
    std::unique_ptr<LibraryBrowser> panel;
    std::unique_ptr<bt::Recorder> rec;
    TrackPtr a, b, c, d;
};

// File present or missing, none, one or both decks playing, learn off or on: exactly one
// of "load", "browser_error" on channel 0 or error 8, to the engine or to the learning editor.
TEST_F(Panel, LoadRoadTable)
{
    enum Outcome { Load, Missing, Busy };
    for (bool missing : {false, true})
        for (int playing : {0, 1, 2})
            for (bool learn : {false, true}) {
                SCOPED_TRACE(testing::Message() << "missing " << missing << " playing " << playing << " learn " << learn);
                fx->show(panel.get(), {a, b, c, d});
                const QString path = b->columns[AbsolutePath];
                if (missing)
                    QFile::rename(path, path + ".gone");
                play(1, playing >= 1);
                play(2, playing >= 2);
                global_settings.setLearnMode(learn);
                rec->clear();
                panel->LoadFile(row(1));
                global_settings.setLearnMode(false);
                if (missing)
                    QFile::rename(path + ".gone", path);

                const Outcome expected = missing ? Missing : playing == 2 ? Busy : Load;
                const QList<bt::Sent>& road = learn ? rec->learned : rec->sent;
                const QList<bt::Sent>& other = learn ? rec->sent : rec->learned;
                EXPECT_TRUE(other.isEmpty());
                if (expected == Busy) {
                    EXPECT_TRUE(road.isEmpty());
                    ASSERT_EQ(rec->errors.size(), 1);
                    const UIDJError e = rec->errors.first().value<UIDJError>();
                    EXPECT_EQ(int(e.code), 8);
                    EXPECT_EQ(e.priority, 95);
                    EXPECT_EQ(e.text, QStringLiteral("All decks are playing. Stop one deck to load a new Track!"));
                    continue;
                }
                EXPECT_TRUE(rec->errors.isEmpty());
                ASSERT_EQ(road.size(), 1);
                if (expected == Missing) {
                    EXPECT_EQ(road.first().action, UI_browser_error);
                    EXPECT_EQ(road.first().channel, 0);
                    EXPECT_EQ(road.first().value.text,
                              QStringLiteral("File %1 does not exist. Please relocate.").arg(path));
                } else {
                    EXPECT_EQ(road.first().action, UI_load);
                    EXPECT_EQ(road.first().channel, 0);
                    EXPECT_EQ(road.first().value.text, path);
                    EXPECT_EQ(road.first().value.extra.toString(), panel->uuid());
                }
            }
}

TEST_F(Panel, LoadDeckPropertyRefusesAPlayingDeckAndLoadsAfterStop)
{
    panel->trackTable()->selectRow(2);
    play(1, true);
    rec->clear();
    panel->received_audio_property_changed(AUDIO_browser_load_deck, 1, 1);
    EXPECT_TRUE(rec->of(UI_load).isEmpty());
    ASSERT_EQ(rec->errors.size(), 1);
    EXPECT_EQ(rec->errors.first().value<UIDJError>().text,
              QStringLiteral("Playing Deck 1, Stop deck to load a new Track!"));

    panel->received_audio_property_changed(AUDIO_stop, 1, QVariant());
    rec->clear();
    panel->received_audio_property_changed(AUDIO_browser_load_deck, 1, 1);
    ASSERT_EQ(rec->of(UI_load).size(), 1);
    EXPECT_EQ(rec->of(UI_load).first().channel, 1);
    EXPECT_EQ(rec->of(UI_load).first().value.text, c->columns[AbsolutePath]);
    // The panel's own channel comes back after the request.
    rec->clear();
    panel->LoadFile(row(0));
    EXPECT_EQ(rec->of(UI_load).first().channel, 0);
}

TEST_F(Panel, TableStepsAndFocusSwitchFollowTheEngine)
{
    panel->received_audio_property_changed(AUDIO_browser_folder_files, 0, 1);
    EXPECT_FALSE(panel->treeFocused());
    ASSERT_EQ(panel->trackTable()->selectedRows().size(), 1);
    EXPECT_EQ(panel->trackTable()->selectedRows().first().row(), 0);

    panel->received_audio_property_changed(AUDIO_browser_up_down, 0, 1);
    panel->received_audio_property_changed(AUDIO_browser_up_down, 0, 1);
    EXPECT_EQ(panel->trackTable()->selectedRows().first().row(), 2);
    panel->received_audio_property_changed(AUDIO_browser_up_down, 0, -1);
    EXPECT_EQ(panel->trackTable()->selectedRows().first().row(), 1);

    // Focus reports of the panel itself come back as 2 or 3 and change nothing.
    panel->received_audio_property_changed(AUDIO_browser_folder_files, 0, 2);
    EXPECT_FALSE(panel->treeFocused());
    panel->received_audio_property_changed(AUDIO_browser_toggle_folder_or_files, 0, 0);
    EXPECT_TRUE(panel->treeFocused());
    EXPECT_TRUE(panel->trackTable()->selectedRows().isEmpty());
}

TEST_F(Panel, FocusSwitchReportsTheSideTwice)
{
    auto numbers = [&] {
        QList<int> out;
        for (const bt::Sent& s : rec->of(UI_browser_folder_files))
            out << int(s.value.number);
        return out;
    };
    rec->clear();
    panel->FocusChanged(false);
    EXPECT_EQ(numbers(), (QList<int>{0, 2}));
    rec->clear();
    panel->FocusChanged(true);
    EXPECT_EQ(numbers(), (QList<int>{1, 1}));
    // Learn mode hands the reports to the learning editor.
    global_settings.setLearnMode(true);
    rec->clear();
    panel->FocusChanged(false);
    global_settings.setLearnMode(false);
    EXPECT_TRUE(numbers().isEmpty());
    EXPECT_EQ(rec->learned.size(), 2);
}

TEST_F(Panel, TheSettingsGenreColoursGoIntoTheLibrarysColours)
{
    VPlaylistDatabase* db = fx->lib().db();
    const auto before = global_settings.browser.genre_colors;
    // Four or fewer: they join the library's colours, opaque; a name that is no colour
    // gives black.
    db->m_genreColors.insert(QStringLiteral("Polka"), QColor(Qt::red));
    db->m_genreColors.insert(QStringLiteral("House"), QColor(Qt::blue));
    global_settings.browser.genre_colors = {{QStringLiteral("House"), QStringLiteral("#80112233")},
                                            {QStringLiteral("Techno"), QStringLiteral("#00ff00")},
                                            {QStringLiteral("Dub"), QStringLiteral("no colour")}};
    panel->received_settings_changed(SETTINGS_BROWSER);
    EXPECT_EQ(db->m_genreColors.value(QStringLiteral("Polka")), QColor(Qt::red)) << "a genre the settings lack keeps its colour";
    EXPECT_EQ(db->m_genreColors.value(QStringLiteral("House")), QColor(0x11, 0x22, 0x33)) << "opaque";
    EXPECT_EQ(db->m_genreColors.value(QStringLiteral("Techno")), QColor(0, 255, 0));
    EXPECT_EQ(db->m_genreColors.value(QStringLiteral("Dub")), QColor(0, 0, 0));
    // Five: the library's map holds exactly those five afterwards.
    global_settings.browser.genre_colors = {{QStringLiteral("A"), QStringLiteral("#010101")},
                                            {QStringLiteral("B"), QStringLiteral("#020202")},
                                            {QStringLiteral("C"), QStringLiteral("#030303")},
                                            {QStringLiteral("D"), QStringLiteral("#040404")},
                                            {QStringLiteral("E"), QStringLiteral("#050505")}};
    panel->received_settings_changed(SETTINGS_BROWSER);
    global_settings.browser.genre_colors = before;
    QStringList genres = db->m_genreColors.keys();
    genres.sort();
    EXPECT_EQ(genres, (QStringList{"A", "B", "C", "D", "E"}));
}

// The check panel takes the tracks panel's place; "Back" gives the tracks panel the width
// the check panel had.
TEST_F(Panel, CheckPanelTakesThePlaceOfTheTracksPanel)
{
    panel->resize(1600, 300);
    panel->show();
    QTest::qWait(50);
    auto* splitter = qobject_cast<QSplitter*>(panel->splitter());
    ASSERT_NE(splitter, nullptr);
    panel->checkLib();
    QWidget* check = panel->checkPanel();
    ASSERT_NE(check, nullptr);
    QTest::qWait(50);
    EXPECT_TRUE(panel->tracksPanel()->isHidden());
    EXPECT_FALSE(check->isHidden());
    EXPECT_GT(check->width(), 0);
    const int checkWidth = check->width();
    panel->CloseCheckLibPanel();
    QTest::qWait(50);
    EXPECT_TRUE(check->isHidden());
    EXPECT_FALSE(panel->tracksPanel()->isHidden());
    EXPECT_NEAR(panel->tracksPanel()->width(), checkWidth, 2);
}

TEST_F(Panel, AGroupNodeLeavesTheAutomixListAlone)
{
    VPlaylistDatabase* db = fx->lib().db();
    db->SetPlaylist(QDir(fx->lib().music()).filePath(QStringLiteral("set.m3u")), true);
    db->StartAutomix(0, false);
    ASSERT_EQ(db->NumberOfAutomixTracks(), 4);
    panel->UpdateTracksTables(QString(), CATEGORY_HISTORY, QVariant());
    EXPECT_EQ(panel->trackTable()->model()->rowCount(), 0);
    EXPECT_EQ(db->NumberOfAutomixTracks(), 4);
}

TEST_F(Panel, StopAnalyzeButtonFollowsTheLibrary)
{
    panel->ShowStopAnalyze(true);
    EXPECT_FALSE(panel->stopAnalyzeButton()->isHidden());
    panel->HideStopAnalyze();
    EXPECT_TRUE(panel->stopAnalyzeButton()->isHidden());
    LibraryBrowser deck(nullptr, bt::deckLook(1));
    deck.ShowStopAnalyze(true); // a deck browser has no such button
}

TEST_F(Panel, DeckBrowserIgnoresBrowserControlsButTakesPlayState)
{
    LibraryBrowser deck(nullptr, bt::deckLook(2));
    bt::Recorder r(&deck);
    deck.trackTable()->selectRow(0);
    for (AUDIOEnum p : {AUDIO_browser_up_down, AUDIO_browser_folder_files, AUDIO_browser_load_deck,
                        AUDIO_browser_load_deck_or_expand, AUDIO_file_prelisten})
        deck.received_audio_property_changed(p, 2, 1);
    EXPECT_TRUE(r.sent.isEmpty());
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_EQ(deck.treeView(), nullptr);
}

TEST_F(Panel, AutomixStateRenamesTheEntries)
{
    panel->received_audio_property_changed(AUDIO_automix_state, 0, 1);
    EXPECT_EQ(panel->automixAction()->text(), QStringLiteral("Stop Automix"));
    EXPECT_FALSE(panel->continueAutomixAction()->isVisible());
    panel->received_audio_property_changed(AUDIO_automix_state, 0, 0);
    EXPECT_EQ(panel->automixAction()->text(), QStringLiteral("Start Automix"));
}

// The automix button, without pictures and in no layout, stands at the panel's top left
// corner when the panel is first shown: a click there starts automix on the panel's channel.
// The first category switch hides it for good.
TEST_F(Panel, TheAutomixButtonAtTheTopLeftStartsAutomixUntilTheFirstSwitch)
{
    panel->resize(900, 400);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    const QPoint corner(5, 5);
    QWidget* hit = panel->childAt(corner);
    ASSERT_EQ(hit, panel->automixButton());
    EXPECT_GT(hit->width(), 5);
    EXPECT_GT(hit->height(), 5);
    rec->clear();
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(panel.get(), corner));
    ASSERT_EQ(rec->of(UI_automix).size(), 1);
    EXPECT_EQ(rec->of(UI_automix).first().channel, 0);

    panel->UpdateTracksTables(QStringLiteral("/x"), CATEGORY_ALL_SONGS, QVariant());
    EXPECT_TRUE(panel->automixButton()->isHidden());
    EXPECT_NE(panel->childAt(corner), panel->automixButton());
}

// A deck reports its track; the best song for the other deck is the one that mixes best,
// equal keys counting two points whatever their numbers (also outside 0 to 23).
TEST_F(Panel, BestSongForTheOtherDeckCountsEqualKeysOfAnyNumber)
{
    struct Tags {
        TrackPtr t;
        const char *bpm, *genre, *key;
    };
    for (const Tags& g : {Tags{a, "128", "Pop", "30"}, Tags{b, "0", "Rock", "30"}, Tags{c, "0", "Pop", "5"},
                          Tags{d, "0", "Jazz", "7"}}) {
        g.t->columns[Bpm] = QString::fromLatin1(g.bpm);
        g.t->columns[Genre] = QString::fromLatin1(g.genre);
        g.t->columns[Key] = QString::fromLatin1(g.key);
        g.t->tagsRead = true;
    }
    fx->show(panel.get(), {a, b, c, d});
    panel->received_audio_property_changed(AUDIO_loaded_file, 1, a->columns[AbsolutePath]);
    EXPECT_EQ(row(1).sibling(1, Match).data().toString(), QStringLiteral("40%"));
    EXPECT_EQ(row(2).sibling(2, Match).data().toString(), QStringLiteral("20%"));
    rec->clear();
    panel->received_audio_property_changed(AUDIO_load_best_song, 2, QVariant());
    ASSERT_EQ(rec->of(UI_mix_load).size(), 1);
    EXPECT_EQ(rec->of(UI_mix_load).first().value.text, b->columns[AbsolutePath]);
    EXPECT_EQ(rec->of(UI_mix_load).first().channel, 2) << "on the deck the request named";
}

// "Mix now" and the best songs: a row without a track and a missing file are said on channel
// 0; while automix runs the track becomes its current one, and a request for another list
// than automix's sends nothing; learning takes the action instead of the engine.
TEST_F(Panel, MixingATrackChecksItsFileAndAutomix)
{
    QAction* mixNow = nullptr;
    for (QAction* e : panel->tracksMenu()->actions())
        if (e->text() == QStringLiteral("&Mix now"))
            mixNow = e;
    ASSERT_NE(mixNow, nullptr);
    auto errors = [&] {
        QStringList out;
        for (const bt::Sent& s : rec->of(UI_browser_error)) {
            EXPECT_EQ(s.channel, 0);
            out << s.value.text;
        }
        return out;
    };

    panel->trackTable()->setCurrentIndex(QModelIndex());
    mixNow->trigger();
    EXPECT_EQ(errors(), QStringList{QStringLiteral("There are no tracks in the playlist.")});
    rec->clear();
    const QString bPath = b->columns[AbsolutePath];
    QFile::rename(bPath, bPath + ".gone");
    panel->trackTable()->setCurrentIndex(row(1));
    mixNow->trigger();
    QFile::rename(bPath + ".gone", bPath);
    EXPECT_EQ(errors(), QStringList{QStringLiteral("File %1 does not exist. Please relocate.").arg(bPath)});
    EXPECT_TRUE(rec->of(UI_mix).isEmpty());

    rec->clear();
    const int before = a->mixAdviceCount;
    panel->trackTable()->setCurrentIndex(row(0));
    mixNow->trigger();
    ASSERT_EQ(rec->of(UI_mix).size(), 1);
    EXPECT_EQ(rec->of(UI_mix).first().channel, 0);
    EXPECT_EQ(rec->of(UI_mix).first().value.text, a->columns[AbsolutePath]);
    EXPECT_EQ(a->mixAdviceCount, before + 1);

    // Automix runs over the main browser's list: a request for deck 1's list sends nothing.
    fx->lib().db()->SetPlaylist(QDir(fx->lib().music()).filePath(QStringLiteral("set.m3u")), true);
    fx->lib().db()->StartAutomix(0, false);
    panel->received_audio_property_changed(AUDIO_automix_state, 0, 1);
    rec->clear();
    panel->received_audio_property_changed(AUDIO_load_best_song, 1, QVariant());
    EXPECT_TRUE(rec->of(UI_mix_load).isEmpty());
    EXPECT_TRUE(errors().isEmpty());
    mixNow->trigger();
    ASSERT_EQ(rec->of(UI_mix).size(), 1);
    EXPECT_EQ(fx->lib().db()->GetCurrentAutomixTrack(), 0) << "the track mixed is automix's current one";

    global_settings.setLearnMode(true);
    rec->clear();
    mixNow->trigger();
    global_settings.setLearnMode(false);
    EXPECT_TRUE(rec->sent.isEmpty());
    ASSERT_EQ(rec->learned.size(), 1);
    EXPECT_EQ(rec->learned.first().action, UI_mix);
    EXPECT_EQ(a->mixAdviceCount, before + 2);
}

// The create-playlist button shows while tracks are selected outside a playlist; with no
// selection it hides and the cover goes.
TEST_F(Panel, ShowCreatePlaylistFollowsTheSelectionAndThePlaylistNode)
{
    panel->coverLabel()->setPixmap(QPixmap(10, 10));
    panel->trackTable()->clearSelection();
    panel->ShowCreatePlaylist();
    EXPECT_TRUE(panel->createPlaylistButton()->isHidden());
    EXPECT_TRUE(panel->coverLabel()->pixmap().isNull());
    panel->trackTable()->selectRow(1);
    panel->ShowCreatePlaylist();
    EXPECT_FALSE(panel->createPlaylistButton()->isHidden()) << "the current node is no playlist";
    const QString set = fx->lib().home() + QStringLiteral("/Documents/KELVRA 18/Playlist/Set.m3u");
    lt::makeFile(set);
    ASSERT_TRUE(panel->treeView()->AddPlaylist(set, false).isValid());
    ASSERT_EQ(panel->treeView()->GetCurrentCategory(), int(CATEGORY_PLAYLIST));
    panel->trackTable()->selectRow(2);
    panel->ShowCreatePlaylist();
    EXPECT_TRUE(panel->createPlaylistButton()->isHidden()) << "a playlist node is current";
}

// HighlightPlayingTrack puts a new row delegate in place: a path in the table marks its row,
// an empty path marks none.
TEST_F(Panel, HighlightPlayingTrackMarksTheTracksRowWithANewDelegate)
{
    TrackListView* table = panel->trackTable();
    panel->resize(900, 400);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    const QColor mark(16, 78, 139);
    auto marked = [&](int r) {
        const QImage shot = table->viewport()->grab().toImage();
        const QRect cell = table->visualRect(table->model()->index(r, Title));
        return QColor(shot.pixel(cell.center().x(), cell.top() + 1)) == mark;
    };
    const QPointer<dbase::TrackItemDelegate> first = table->GetTrackItemDelagate();
    table->HighlightPlayingTrack(b->columns[AbsolutePath]);
    EXPECT_TRUE(first.isNull()) << "the old delegate goes";
    EXPECT_EQ(table->itemDelegate(), table->GetTrackItemDelagate());
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(0));
    table->HighlightPlayingTrack(QString());
    EXPECT_FALSE(marked(1));
}

// The panel's declared members that no signal reaches: a playlist entry loads its track on
// the panel's channel (an entry without a path nothing), the playlist menu holds "&Mix now"
// and "&Remove", "Extend Browser" sends "extend_browser" on channel 0, and the
// not-implemented commands say so on the critical stream and in a box.
TEST_F(Panel, DeclaredCommandsLoadMixExtendOrSayTheyAreNotImplemented)
{
    rec->clear();
    panel->PlayPlaylistFile(QModelIndex());
    EXPECT_TRUE(rec->of(UI_load).isEmpty());
    panel->PlayPlaylistFile(row(2));
    ASSERT_EQ(rec->of(UI_load).size(), 1);
    EXPECT_EQ(rec->of(UI_load).first().value.text, c->columns[AbsolutePath]);
    EXPECT_EQ(rec->of(UI_load).first().channel, 0);

    QTimer::singleShot(0, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    panel->MenuPlaylist(QPoint());
    ASSERT_NE(panel->playlistMenu(), nullptr);
    QStringList entries;
    for (QAction* a : panel->playlistMenu()->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList{"&Mix now", "&Remove"}));

    rec->clear();
    panel->ExtendBrowser();
    ASSERT_EQ(rec->of(UI_extend_browser).size(), 1);
    EXPECT_EQ(rec->of(UI_extend_browser).first().channel, 0);

    QStringList boxes;
    MessageBoxProvider::setRunner([&boxes](QMessageBox& box) {
        boxes << box.text();
        return int(QMessageBox::Ok);
    });
    static QStringList critical;
    critical.clear();
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& t) {
        if (type == QtCriticalMsg)
            critical << t;
    });
    panel->TitleFromTag();
    panel->RepeatSong();
    qInstallMessageHandler(before);
    MessageBoxProvider::setRunner({});
    EXPECT_EQ(boxes, (QStringList{"Not implemented", "Not implemented"}));
    EXPECT_EQ(critical, (QStringList{"NOT-IMPLEMENTED:  void dj::view::browser_view::TitleFromTag()",
                                     "NOT-IMPLEMENTED:  void dj::view::browser_view::RepeatSong()"}));
}

// The side panels start locked: a toggle changes nothing; unlocked, the left side folds to
// 15 pixels with its widgets hidden and comes back at the width it had; locked again, it
// stays as it is.
TEST_F(Panel, ASidePanelFoldsOnlyOnceUnlocked)
{
    panel->resize(1000, 400);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    auto* panes = qobject_cast<QSplitter*>(panel->splitter());
    ASSERT_NE(panes, nullptr);
    const int before = panes->sizes().value(0);
    ASSERT_GT(before, 15);
    panel->ToggleLPannelOut();
    EXPECT_EQ(panes->sizes().value(0), before) << "locked";
    panel->clickLLock();
    panel->ToggleLPannelOut();
    EXPECT_EQ(panes->sizes().value(0), 15);
    EXPECT_FALSE(panel->treeView()->isVisible());
    panel->ToggleLPannelOut(); // folded already
    EXPECT_EQ(panes->sizes().value(0), 15);
    panel->ToggleLPannelIn();
    EXPECT_EQ(panes->sizes().value(0), before);
    EXPECT_TRUE(panel->treeView()->isVisible());
    panel->clickLLock();
    panel->ToggleLPannelOut();
    EXPECT_EQ(panes->sizes().value(0), before);
}

// "&Manual Edit" leaves the typed tempo in the shared record as typed; nothing is sent.
TEST_F(Panel, ManualEditLeavesTheTypedTempoInTheRecord)
{
    panel->trackTable()->setCurrentIndex(row(1));
    rec->clear();
    {
        bt::ModalAnswers answers({[](QWidget* d) {
            auto* edit = d->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->setText(QStringLiteral("128.50"));
            qobject_cast<QDialog*>(d)->accept();
        }});
        panel->ManualEditBPM();
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_EQ(b->columns[Bpm], QStringLiteral("128.50"));
    EXPECT_TRUE(rec->sent.isEmpty());
}

// A tree deletion request tells the other panels (by the favourite's id) and deletes nothing
// in this panel; while a mapping is learned it only goes to the learning editor.
TEST_F(Panel, ATreeDeletionRequestIsBroadcastAndDeletesNothingHere)
{
    const QString dir = QDir(fx->lib().music()).filePath(QStringLiteral("fav"));
    QDir().mkpath(dir);
    ASSERT_TRUE(panel->addFavorite(dir));
    ExplorerTreeView* tree = panel->treeView();
    const QModelIndex node = tree->model()->index(tree->model()->rowCount() - 1, 0);
    const QString id = tree->browserModel()->nodeOf(node)->m_id;
    rec->clear();
    panel->deleteTreeItem(node, false);
    ASSERT_EQ(rec->of(UI_browser_deleteitem).size(), 1);
    EXPECT_EQ(rec->of(UI_browser_deleteitem).first().value.extra.toStringList().value(0), id);
    EXPECT_FALSE(rec->of(UI_browser_deleteitem).first().value.temporary);
    EXPECT_TRUE(tree->favoriteIndex(id).isValid());
    global_settings.setLearnMode(true);
    rec->clear();
    panel->deleteTreeItem(node, false);
    global_settings.setLearnMode(false);
    EXPECT_TRUE(rec->of(UI_browser_deleteitem).isEmpty());
    ASSERT_EQ(rec->learned.size(), 1);
    EXPECT_EQ(rec->learned.first().action, UI_browser_deleteitem);
    EXPECT_TRUE(tree->favoriteIndex(id).isValid());
}

TEST_F(Panel, PlayedTrackShowsTheClearButtonOnlyForAnExistingFile)
{
    panel->received_audio_property_changed(AUDIO_track_played, 1, QStringLiteral("/nowhere/x.wav"));
    EXPECT_TRUE(panel->clearPlayedButton()->isHidden());
    panel->received_audio_property_changed(AUDIO_track_played, 1, a->columns[AbsolutePath]);
    EXPECT_FALSE(panel->clearPlayedButton()->isHidden());
}

// Categories 0 to 29 and beyond: one "update all tracks tables" per switch with the node
// carried along, the count sent after it, and the category's buttons.
TEST_F(Panel, CategorySwitchSendsOneUpdateAndShowsItsButtons)
{
    for (int category = 0; category < kCategoryCount; ++category) {
        SCOPED_TRACE(category);
        rec->clear();
        panel->UpdateTracksTables(QStringLiteral("/x"), CATEGORY(category), QVariant());
        ASSERT_EQ(rec->of(UI_update_all_tracks_tables).size(), 1);
        EXPECT_EQ(int(rec->of(UI_update_all_tracks_tables).first().value.number), category);
        // The table's own count while it fills, if any, then the switch's.
        ASSERT_GE(rec->of(UI_browser_displayTracks_number_duration).size(), 1);
        EXPECT_EQ(rec->sent.last().action, UI_browser_displayTracks_number_duration);
        EXPECT_EQ(rec->sent.last().value.text, panel->trackTable()->searchModel()->GetTotalTimeString());
        EXPECT_EQ(!panel->playlistMgmtButton()->isHidden(),
                  category == CATEGORY_PLAYLIST || category == CATEGORY_FAVORITE_FOLDER);
        EXPECT_EQ(!panel->favoriteButton()->isHidden(), category == CATEGORY_FOLDER);
    }
    panel->UpdateTracksTables(QStringLiteral("/x"), CATEGORY_FAVORITE_FOLDER, QVariant());
    EXPECT_EQ(panel->playlistMgmtButton()->toolTip(), QStringLiteral("Favorite Folder Management"));
    panel->UpdateTracksTables(QStringLiteral("/x"), CATEGORY_PLAYLIST, QVariant());
    EXPECT_EQ(panel->playlistMgmtButton()->toolTip(), QStringLiteral("Playlist Management"));

    // Learn mode: the switch is reported to the learning editor, the count still goes out.
    global_settings.setLearnMode(true);
    rec->clear();
    panel->UpdateTracksTables(QStringLiteral("/x"), CATEGORY_ALL_SONGS, QVariant());
    global_settings.setLearnMode(false);
    EXPECT_TRUE(rec->of(UI_update_all_tracks_tables).isEmpty());
    EXPECT_EQ(rec->learned.size(), 1);
    EXPECT_GE(rec->of(UI_browser_displayTracks_number_duration).size(), 1);
}

// The category switch clears the cover of the main browser's channel only: a full browser
// placed on another channel keeps its picture.
TEST(PanelCover, TheSwitchClearsTheCoverOnChannelZeroOnly)
{
    bt::Fixture fx;
    for (int channel : {0, 3}) {
        SCOPED_TRACE(channel);
        view::BrowserLook look = bt::fullLook();
        look.channel = channel;
        LibraryBrowser p(nullptr, look);
        ASSERT_NE(p.coverLabel(), nullptr);
        QPixmap cover(20, 20);
        cover.fill(Qt::red);
        p.coverLabel()->setPixmap(cover);
        p.UpdateTracksTables(QStringLiteral("/x"), CATEGORY_ALL_SONGS, QVariant());
        EXPECT_EQ(p.coverLabel()->pixmap().isNull(), channel == 0);
    }
}

// "update all tracks tables" has every panel, the sender too, show the chosen node.
TEST_F(Panel, EveryPanelShowsTheChosenNodeAndANumberThatIsNoCategoryIsIgnored)
{
    LibraryBrowser other(nullptr, bt::fullLook());
    QObject::connect(panel.get(), &LibraryBrowser::do_action, &other, &LibraryBrowser::received_ui_action);
    QObject::connect(panel.get(), &LibraryBrowser::do_action, panel.get(), &LibraryBrowser::received_ui_action);
    fx->show(panel.get(), {a, b, c, d});
    other.trackTable()->UpdateData();
    QSignalSpy resets(other.trackTable()->model(), &QAbstractItemModel::modelReset);
    panel->UpdateTracksTables(QString(), CATEGORY_HISTORY, QVariant()); // empties the table
    EXPECT_EQ(resets.size(), 1) << "the other panel follows at once";
    EXPECT_EQ(other.trackTable()->model()->rowCount(), 0);
    EXPECT_EQ(panel->trackTable()->model()->rowCount(), 0);

    // A number that is no category: ignored.
    fx->show(&other, {a, b});
    for (double bad : {-1.0, 30.0, 1e9, std::nan(""), HUGE_VAL}) {
        control_value v;
        v.number = bad;
        other.received_ui_action(UI_update_all_tracks_tables, 0, v);
    }
    QTest::qWait(50);
    EXPECT_EQ(other.trackTable()->model()->rowCount(), 2);
}

TEST_F(Panel, SearchWithNoFieldsChecksTitleAndClearingRestoresTheList)
{
    for (QAction* f : panel->searchFieldActions())
        f->setChecked(false);
    global_settings.browser.global_search = false;
    panel->searchEdit()->setText(QStringLiteral("snare"));
    EXPECT_TRUE(panel->searchFieldActions().first()->isChecked());
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("b snare")});
    panel->ClearSearchText();
    EXPECT_EQ(shownTitles().size(), 4);
}

// Global search is on after every start, whatever was stored; "&All Songs" stores the
// user's choice at once, and the search-options menu shows the flag as it is.
TEST_F(Panel, GlobalSearchIsOnAtEveryStartAndAllSongsStoresTheChoice)
{
    settings_manager* store = settings_manager::instance();
    store->set_property(SETTINGS_BROWSER, QStringLiteral("global-search"), QStringLiteral("0"));
    global_settings.browser.global_search = false;
    LibraryBrowser again(nullptr, bt::fullLook());
    EXPECT_TRUE(global_settings.browser.global_search);
    EXPECT_EQ(store->get_property(SETTINGS_BROWSER, QStringLiteral("global-search")), QStringLiteral("1"));
    EXPECT_TRUE(again.allSongsAction()->isChecked());
    again.allSongsAction()->setChecked(false);
    EXPECT_FALSE(global_settings.browser.global_search);
    EXPECT_EQ(store->get_property(SETTINGS_BROWSER, QStringLiteral("global-search")), QStringLiteral("0"));
    // Another part sets the flag: the menu shows it when it opens.
    global_settings.browser.global_search = true;
    QTimer::singleShot(0, again.searchOptionsMenu(), &QMenu::close);
    again.searchOptionsMenu()->exec(QPoint(0, 0));
    EXPECT_TRUE(again.allSongsAction()->isChecked());
}

// "FADE LENGTH": its first "s" read as a blank, the number found in the first length whose
// text holds it; no number is 0; a number no length holds checks none.
TEST_F(Panel, StoredOptionsRoundTrip)
{
    VPlaylistDatabase* db = fx->lib().db();
    const struct {
        const char* stored;
        int checked; // -1: none
    } fades[] = {{"16s", 16}, {"1s", 1}, {"6", 16}, {"6s", 16}, {"8", 8}, {"3s", -1}, {"", 0}, {"abc", 0}, {" 4s ", 4}};
    for (const auto& k : fades) {
        SCOPED_TRACE(k.stored);
        db->SetSettingsKeyValues(QStringLiteral("FADE LENGTH"), QString::fromUtf8(k.stored), QStringLiteral("BROWSER"));
        auto p = std::make_unique<LibraryBrowser>(nullptr, bt::fullLook());
        int checked = -1;
        for (QAction* f : p->fadeLengthActions())
            if (f->isChecked())
                checked = f->data().toInt();
        EXPECT_EQ(checked, k.checked);
        p.reset();
        // The checked length is stored as its text; with none checked nothing is written.
        EXPECT_EQ(db->GetSettingsKeyValue(QStringLiteral("FADE LENGTH")),
                  k.checked < 0 ? QString::fromUtf8(k.stored) : QStringLiteral("%1s").arg(k.checked));
    }

    {
        LibraryBrowser p(nullptr, bt::fullLook());
        p.searchFieldActions().at(5)->setChecked(true); // Year
        p.searchFieldActions().at(0)->setChecked(false);
        p.repeatAction()->setChecked(true);
        p.fadeLengthActions().at(4)->setChecked(true); // 8s
    }
    EXPECT_EQ(db->GetSettingsKeyValue(QStringLiteral("SEARCHBY&YEAR")), QStringLiteral("1"));
    EXPECT_EQ(db->GetSettingsKeyValue(QStringLiteral("SEARCHBY&TITLE")), QStringLiteral("0"));
    EXPECT_EQ(db->GetSettingsKeyValue(QStringLiteral("REPEAT")), QStringLiteral("1"));
    EXPECT_EQ(db->GetSettingsKeyValue(QStringLiteral("FADE LENGTH")), QStringLiteral("8s"));
    fx->lib().reopen();
    db = fx->lib().db();
    LibraryBrowser back(nullptr, bt::fullLook());
    EXPECT_TRUE(back.searchFieldActions().at(5)->isChecked());
    EXPECT_FALSE(back.searchFieldActions().at(0)->isChecked());
    EXPECT_TRUE(back.repeatAction()->isChecked());
    EXPECT_TRUE(back.fadeLengthActions().at(4)->isChecked());

    // Only "1" checks a field.
    db->SetSettingsKeyValues(QStringLiteral("SEARCHBY&YEAR"), QStringLiteral("true"), QStringLiteral("BROWSER"));
    LibraryBrowser strict(nullptr, bt::fullLook());
    EXPECT_FALSE(strict.searchFieldActions().at(5)->isChecked());
}

// A fade length chosen in one panel is applied, sent to the engine and checked in the other
// panels; Repeat is mirrored too; a length no entry has changes nothing; while a mapping
// is learned the other panels are not told.
TEST_F(Panel, FadeLengthAndRepeatReachTheOtherPanels)
{
    LibraryBrowser other(nullptr, bt::fullLook());
    QObject::connect(panel.get(), &LibraryBrowser::do_action, &other, &LibraryBrowser::received_ui_action);
    QObject::connect(panel.get(), &LibraryBrowser::do_action, panel.get(), &LibraryBrowser::received_ui_action);
    registerAutomixOptions();
    QSignalSpy toEngine(fx->lib().db(), &VPlaylistDatabase::send_ui_action);
    panel->fadeLengthActions().at(2)->trigger(); // "2s"
    EXPECT_TRUE(other.fadeLengthActions().at(2)->isChecked());
    ASSERT_EQ(toEngine.size(), 1);
    EXPECT_EQ(toEngine.first().at(0).value<UIActionEnum>(), UI_automix_config);
    EXPECT_EQ(toEngine.first().at(2).value<control_value>().extra.value<AutomixOptions>().fadeDuration, 2);

    panel->repeatAction()->trigger();
    EXPECT_TRUE(other.repeatAction()->isChecked());
    panel->repeatAction()->trigger();
    EXPECT_FALSE(other.repeatAction()->isChecked());

    control_value unknown;
    unknown.extra = QStringLiteral("3s");
    other.received_ui_action(UI_browser_updateview, 0, unknown);
    EXPECT_TRUE(other.fadeLengthActions().at(2)->isChecked());

    global_settings.setLearnMode(true);
    panel->fadeLengthActions().at(4)->trigger(); // "8s"
    global_settings.setLearnMode(false);
    EXPECT_TRUE(other.fadeLengthActions().at(2)->isChecked());
    ASSERT_EQ(rec->learned.size(), 1);
    EXPECT_EQ(rec->learned.first().action, UI_browser_updateview);
}

TEST_F(Panel, DragReorderAndDropBelowTheLastRowAppends)
{
    EXPECT_TRUE(panel->trackTable()->moveRows({0}, 2));
    EXPECT_EQ(shownTitles(), (QStringList{"b snare", "c ünïcode name", "a kick", "d"}));
    EXPECT_TRUE(panel->trackTable()->moveRows({0}, -1));
    EXPECT_EQ(shownTitles(), (QStringList{"c ünïcode name", "a kick", "d", "b snare"}));
    EXPECT_EQ(fx->lib().db()->playlistTracks(0).first(), c);
    // A drop that moves nothing, or names no row, still stores the list and refreshes the
    // table.
    for (const QList<int>& rows : {QList<int>{1}, QList<int>{}}) {
        QSignalSpy changed(panel->trackTable()->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(panel->trackTable()->model(), &QAbstractItemModel::modelReset);
        EXPECT_FALSE(panel->trackTable()->moveRows(rows, 1));
        EXPECT_GT(changed.size() + reset.size(), 0);
        EXPECT_EQ(shownTitles(), (QStringList{"c ünïcode name", "a kick", "d", "b snare"}));
    }
}

TEST_F(Panel, HeaderClickSortsAndAgainReverses)
{
    panel->trackTable()->sortBySection(Title);
    EXPECT_EQ(shownTitles(), (QStringList{"a kick", "b snare", "c ünïcode name", "d"}));
    panel->trackTable()->sortBySection(Title);
    EXPECT_EQ(shownTitles(), (QStringList{"d", "c ünïcode name", "b snare", "a kick"}));
    EXPECT_TRUE(panel->trackTable()->horizontalHeader()->isSortIndicatorShown());
    // A category switch hides the indicator again.
    panel->UpdateTracksTables(QString(), CATEGORY_HISTORY, QVariant());
    EXPECT_FALSE(panel->trackTable()->horizontalHeader()->isSortIndicatorShown());
}

TEST_F(Panel, TracksMenuNeedsASelectionAndOffersPlaylistEntriesOnlyThere)
{
    panel->trackTable()->clearSelection();
    EXPECT_TRUE(panel->prepareTracksMenu().isEmpty());
    panel->trackTable()->selectRow(0);
    const QList<QAction*> entries = panel->prepareTracksMenu();
    ASSERT_FALSE(entries.isEmpty());
    for (QAction* e : entries) {
        if (e->text() == QStringLiteral("&Remove From Playlist") || e->text() == QStringLiteral("&Mix now")) {
            EXPECT_FALSE(e->isEnabled());
        }
    }
}

// A tool button is as large as its normal image; an image that cannot be loaded (missing,
// or cut short though its header is whole) gives 0 by 0.
TEST(IconButtonSize, TheNormalImageLoadedWholeGivesTheSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    const QString whole = dir.filePath(QStringLiteral("whole.png"));
    ASSERT_TRUE(image.save(whole));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.png"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() - 20));
    out.close();
    const struct {
        QString path;
        QSize size;
    } cases[] = {{whole, QSize(40, 30)}, {cut, QSize(0, 0)}, {dir.filePath(QStringLiteral("none.png")), QSize(0, 0)},
                 {QString(), QSize(0, 0)}};
    for (const auto& c : cases)
        EXPECT_EQ(IconButton(c.path, c.path, c.path, c.path).sizeHint(), c.size) << c.path.toStdString();
}

TEST(ButtonRoom, TheLessImportantButtonGivesWayAndComesBack)
{
    bt::Fixture fx;
    LibraryBrowser p(nullptr, bt::fullLook());
    p.UpdateTracksTables(QString(), CATEGORY_HISTORY, QVariant());
    p.setMaxVisibleButtons(2);
    // Only "Manage Library" (5) is left; "Create Playlist" (6) fills the column.
    EXPECT_EQ(p.visibleColumnButtons(), 1);
    p.TrySetButtonVisibilityWithPriority(p.createPlaylistButton(), true);
    EXPECT_EQ(p.visibleColumnButtons(), 2);
    // The favourite button (4) is more important than 6: "Create Playlist" gives way.
    p.TrySetButtonVisibilityWithPriority(p.favoriteButton(), true);
    EXPECT_FALSE(p.favoriteButton()->isHidden());
    EXPECT_TRUE(p.createPlaylistButton()->isHidden());
    // "Clear Played Tracks" (7) finds nothing less important: it waits.
    p.TrySetButtonVisibilityWithPriority(p.clearPlayedButton(), true);
    EXPECT_TRUE(p.clearPlayedButton()->isHidden());
    // The favourite goes: the most important waiting button, 6 before 7, takes its place.
    p.TrySetButtonVisibilityWithPriority(p.favoriteButton(), false);
    EXPECT_FALSE(p.createPlaylistButton()->isHidden());
    EXPECT_TRUE(p.clearPlayedButton()->isHidden());
    EXPECT_EQ(p.visibleColumnButtons(), 2);
    // A waiting button its owner hides stops waiting: a place that frees stays free of it.
    p.TrySetButtonVisibilityWithPriority(p.clearPlayedButton(), false);
    p.TrySetButtonVisibilityWithPriority(p.createPlaylistButton(), false);
    EXPECT_TRUE(p.clearPlayedButton()->isHidden());
    EXPECT_EQ(p.visibleColumnButtons(), 1);
}

TEST(ButtonRoom, PanelHeightSetsHowManyButtonsFitAndTheirSize)
{
    bt::Fixture fx;
    LibraryBrowser p(nullptr, bt::fullLook());
    for (const auto& [h, fit, side] : {std::tuple{300, 8, 35}, {171, 4, 35}, {170, 7, 22}, {100, 4, 22}}) {
        SCOPED_TRACE(h);
        p.resize(800, h);
        QResizeEvent e(QSize(800, h), QSize(800, h + 1));
        QCoreApplication::sendEvent(&p, &e);
        EXPECT_EQ(p.maxVisibleButtons(), fit);
        EXPECT_EQ(p.favoriteButton()->width(), side);
    }
}

TEST(ButtonRoom, ShowPanelNamesTheDeckSidePanels)
{
    bt::Fixture fx;
    for (const auto& [parent, names, channel] :
         {std::tuple{"left_deck", "left_browser_arr^left_disk", 1}, {"deck two", "right_browser_arr^right_disk", 2}}) {
        BrowserLook look = bt::deckLook(channel);
        look.parentName = QString::fromLatin1(parent);
        LibraryBrowser deck(nullptr, look);
        bt::Recorder rec(&deck);
        deck.ShowDeckPanel();
        ASSERT_EQ(rec.of(UI_show_panel).size(), 1);
        EXPECT_EQ(rec.of(UI_show_panel).first().value.text, QString::fromLatin1(names));
        EXPECT_EQ(rec.of(UI_show_panel).first().channel, channel);
    }
}

} // namespace

namespace {

QModelIndex findTopLevel(QAbstractItemModel* m, int category)
{
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(BrowserModel::BrowserCategoryRole).toInt() == category)
            return m->index(r, 0);
    return {};
}

TEST(ColumnLayoutValue, ParseCases)
{
    const struct {
        const char* value;
        int column, flag, position, width;
    } cases[] = {
        {"1 5", 3, 1, 5, 100},   {"1 5 0", 3, 1, 5, 100}, {"1 5 120 7", 3, 1, 5, 100}, {"0 2 80", 3, 0, 2, 80},
        {"", 7, 0, 7, 100},      {"x y z", 4, 0, 0, 100}, {"  1   9  60 ", 2, 1, 9, 60}, {"1", 6, 1, 6, 100},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        const ColumnLayout l = parseColumnLayout(QString::fromUtf8(k.value), k.column);
        EXPECT_EQ(l.flag, k.flag);
        EXPECT_EQ(l.position, k.position);
        EXPECT_EQ(l.width, k.width);
    }
}

TEST(ColumnLayoutValue, StoredLayoutIsRestoredAndTheLastColumnStays)
{
    bt::Fixture fx;
    VPlaylistDatabase* db = fx.lib().db();
    for (int i = 0; i < kTrackColumnCount; ++i)
        db->SetSettingsKeyValues(QStringLiteral("SHOWCOL%1").arg(i), QStringLiteral("0 %1 50").arg(i),
                                 QStringLiteral("BROWSER"));
    db->SetSettingsKeyValues(QStringLiteral("SHOWCOL%1").arg(int(Title)), QStringLiteral("1 4 140"),
                             QStringLiteral("BROWSER"));
    db->SetSettingsKeyValues(QStringLiteral("SHOWCOL%1").arg(int(Length)), QStringLiteral("0 1 50"),
                             QStringLiteral("BROWSER"));
    {
        TrackListView table(nullptr, 0, true);
        EXPECT_FALSE(table.isColumnHidden(Title));
        EXPECT_TRUE(table.isColumnHidden(Artist));
        EXPECT_EQ(table.horizontalHeader()->visualIndex(Title), 4);
        EXPECT_EQ(table.horizontalHeader()->visualIndex(Length), 1);
        EXPECT_EQ(table.horizontalHeader()->visualIndex(Key), 7);
        EXPECT_EQ(table.columnWidth(Title), 140);
        // The only shown column cannot be hidden from the header menu, and nothing is stored.
        QAction* titleEntry = table.headerMenu()->actions().at(Title);
        EXPECT_TRUE(titleEntry->isChecked());
        titleEntry->trigger();
        EXPECT_FALSE(table.isColumnHidden(Title));
        EXPECT_TRUE(titleEntry->isChecked());
        table.setColumnShown(Artist, true);
        EXPECT_FALSE(table.isColumnHidden(Artist));
    }
    EXPECT_TRUE(db->GetSettingsKeyValue(QStringLiteral("SHOWCOL%1").arg(int(Artist))).startsWith(QStringLiteral("1 ")));
    EXPECT_EQ(db->GetSettingsKeyValue(QStringLiteral("SHOWCOL%1").arg(int(Title))), QStringLiteral("1 4 140"));
}

// The restore's moves and widths are stored again, as the value reads (a missing or 0
// width is stored as 100); a hidden column keeps its stored width through the restore and
// through being hidden from the header menu, and is shown at that width, also at the next
// start.
TEST(ColumnLayoutValue, TheRestoredLayoutIsStoredAndAHiddenColumnKeepsItsWidth)
{
    bt::Fixture fx;
    VPlaylistDatabase* db = fx.lib().db();
    auto store = [&](int column, const char* value) {
        db->SetSettingsKeyValues(QStringLiteral("SHOWCOL%1").arg(column), QString::fromLatin1(value),
                                 QStringLiteral("BROWSER"));
    };
    auto stored = [&](int column) { return db->GetSettingsKeyValue(QStringLiteral("SHOWCOL%1").arg(column)); };
    for (int i = 0; i < kTrackColumnCount; ++i)
        store(i, qPrintable(QStringLiteral("0 %1 50").arg(i)));
    store(Title, "1 4");    // no width
    store(Length, "1 1 0"); // a width of 0
    store(Artist, "0 2 80");
    auto entry = [](TrackListView& table, int column) { return table.headerMenu()->actions().at(column); };
    {
        TrackListView table(nullptr, 0, true);
        EXPECT_EQ(table.horizontalHeader()->visualIndex(Title), 4);
        EXPECT_EQ(table.horizontalHeader()->visualIndex(Length), 1);
        EXPECT_EQ(stored(Title), QStringLiteral("1 4 100"));
        EXPECT_EQ(stored(Length), QStringLiteral("1 1 100"));
        EXPECT_EQ(stored(Artist), QStringLiteral("0 2 80"));
        EXPECT_EQ(stored(Bpm), QStringLiteral("0 3 50"));

        entry(table, Artist)->trigger(); // shown
        EXPECT_FALSE(table.isColumnHidden(Artist));
        EXPECT_EQ(table.columnWidth(Artist), 80);
        EXPECT_EQ(stored(Artist), QStringLiteral("1 2 80"));
        table.horizontalHeader()->resizeSection(Artist, 90); // the user drags its border
        EXPECT_EQ(stored(Artist), QStringLiteral("1 2 90"));
        entry(table, Artist)->trigger(); // hidden again
        EXPECT_TRUE(table.isColumnHidden(Artist));
        EXPECT_EQ(stored(Artist), QStringLiteral("0 2 90"));
    }
    TrackListView table(nullptr, 0, true);
    EXPECT_TRUE(table.isColumnHidden(Artist));
    EXPECT_EQ(stored(Artist), QStringLiteral("0 2 90"));
    entry(table, Artist)->trigger();
    EXPECT_EQ(table.columnWidth(Artist), 90);
}

TEST(ColumnLayoutValue, DeleteKeyMakesTheSmallestSelectedRowCurrent)
{
    bt::Fixture fx;
    LibraryBrowser panel(nullptr, bt::fullLook());
    TrackList tracks;
    for (int i = 0; i < 5; ++i)
        tracks << fx.addTrack(QStringLiteral("k/%1.wav").arg(i));
    fx.show(&panel, tracks);
    TrackListView* t = panel.trackTable();
    t->selectRow(3);
    t->selectionModel()->select(t->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(t->currentIndex().row(), 1);
    EXPECT_EQ(fx.lib().db()->playlistTracks(0).size(), 5); // nothing removed
}

TEST(Tree, ControllerStepsWalkTheTreeAndItsOpenFolders)
{
    bt::Fixture fx;
    LibraryBrowser panel(nullptr, bt::fullLook());
    ExplorerTreeView* tree = panel.treeView();
    QAbstractItemModel* m = tree->model();
    panel.FocusChanged(true);
    auto step = [&](int d) { panel.received_audio_property_changed(AUDIO_browser_up_down, 0, d); };
    auto currentText = [&] { return tree->currentIndex().data(Qt::DisplayRole).toString(); };
    // "Sound Libraries" holds fixed groups and lists.
    const QModelIndex sound = findTopLevel(m, CATEGORY_SOUND_LIBRARIES);
    ASSERT_TRUE(sound.isValid());
    ASSERT_GT(m->rowCount(sound), 2);
    tree->setCurrentIndex(sound);
    tree->expand(sound);
    step(1); // into the open folder
    EXPECT_EQ(tree->currentIndex(), m->index(0, 0, sound));
    step(1);
    EXPECT_EQ(tree->currentIndex(), m->index(1, 0, sound));
    step(-1);
    step(-1); // up from the first child: the folder
    EXPECT_EQ(tree->currentIndex(), sound);
    // Down past the last child: the folder's next sibling.
    tree->setCurrentIndex(m->index(m->rowCount(sound) - 1, 0, sound));
    step(1);
    EXPECT_EQ(tree->currentIndex(), sound.sibling(sound.row() + 1, 0));
    // Up onto the open folder from its next sibling: its last child.
    step(-1);
    EXPECT_EQ(tree->currentIndex(), m->index(m->rowCount(sound) - 1, 0, sound));
    // At the first top-level row nothing moves up.
    tree->collapse(sound);
    tree->setCurrentIndex(m->index(0, 0));
    const QString first = currentText();
    step(-1);
    EXPECT_EQ(currentText(), first);
}

// Leaving a list of children past a top-level row the browser settings hide: down past the
// last child lands on the nearest shown row below the parent, up from the first child on the
// nearest shown row above it; with the row shown, on the row itself and on the parent.
TEST(Tree, ControllerStepsOutOfAListPassOverAHiddenTopLevelRow)
{
    bt::Fixture fx;
    LibraryBrowser panel(nullptr, bt::fullLook());
    ExplorerTreeView* tree = panel.treeView();
    QAbstractItemModel* m = tree->model();
    panel.FocusChanged(true);
    auto step = [&](int d) { panel.received_audio_property_changed(AUDIO_browser_up_down, 0, d); };
    const QModelIndex sound = findTopLevel(m, CATEGORY_SOUND_LIBRARIES);
    const QModelIndex playlists = findTopLevel(m, CATEGORY_PLAYLISTS);
    const QModelIndex recordings = findTopLevel(m, CATEGORY_RECORDINGS);
    ASSERT_EQ(playlists.row(), sound.row() + 1);
    ASSERT_EQ(recordings.row(), playlists.row() + 1);
    tree->expand(sound);
    tree->expand(recordings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->rowCount(sound) > 0 && m->rowCount(recordings) > 0; }, 10000));
    const QModelIndex lastOfSound = m->index(m->rowCount(sound) - 1, 0, sound);
    const QModelIndex firstOfRecordings = m->index(0, 0, recordings);
    const bool shown = global_settings.browser.show_playlists;
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden);
        global_settings.browser.show_playlists = !hidden;
        tree->UpdateSettings();
        ASSERT_EQ(tree->isRowHidden(playlists.row(), QModelIndex()), hidden);
        tree->setCurrentIndex(lastOfSound);
        step(1);
        EXPECT_EQ(tree->currentIndex(), hidden ? recordings : playlists);
        tree->setCurrentIndex(firstOfRecordings);
        step(-1);
        EXPECT_EQ(tree->currentIndex(), hidden ? sound : recordings);
    }
    global_settings.browser.show_playlists = shown;
    tree->UpdateSettings();
}

// The controller's steps through the top rows go by the rows the tree has: after the last
// favourite was removed, a step down from the row now last finds no row below it and the
// tree keeps its current node.
TEST(Tree, AStepBelowTheLastTopRowAfterAFavouriteWentKeepsTheCurrentNode)
{
    bt::Fixture fx;
    LibraryBrowser panel(nullptr, bt::fullLook());
    ExplorerTreeView* tree = panel.treeView();
    QAbstractItemModel* m = tree->model();
    panel.FocusChanged(true);
    for (const char* name : {"fav one", "fav two"}) {
        const QString dir = QDir(fx.lib().music()).filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        ASSERT_TRUE(panel.addFavorite(dir));
    }
    const int rows = m->rowCount();
    tree->setCurrentIndex(m->index(rows - 1, 0));
    ASSERT_TRUE(tree->DeleteFavoriteFolder(QModelIndex()));
    ASSERT_EQ(m->rowCount(), rows - 1);
    const QModelIndex last = m->index(rows - 2, 0);
    tree->setCurrentIndex(last);
    EXPECT_EQ(tree->GetNextVisibleIndex(last.row(), false), -1);
    panel.received_audio_property_changed(AUDIO_browser_up_down, 0, 1);
    EXPECT_EQ(tree->currentIndex(), last);
    EXPECT_EQ(tree->GetNextVisibleIndex(0, true), -1);
}

// A step up onto an open folder that has no children lands on that folder: the tree keeps a
// current node, and the next step moves on from there.
TEST(Tree, AStepUpOntoAnOpenEmptyFolderLandsOnIt)
{
    bt::Fixture fx;
    LibraryBrowser panel(nullptr, bt::fullLook());
    ExplorerTreeView* tree = panel.treeView();
    QAbstractItemModel* m = tree->model();
    panel.FocusChanged(true);
    for (const char* name : {"empty crate", "last crate"}) {
        const QString dir = QDir(fx.lib().music()).filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        ASSERT_TRUE(panel.addFavorite(dir));
    }
    const QModelIndex empty = m->index(m->rowCount() - 2, 0);
    const QModelIndex last = m->index(m->rowCount() - 1, 0);
    tree->expand(empty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->browserModel()->nodeOf(empty)->m_populated; }, 10000));
    ASSERT_TRUE(tree->isExpanded(empty));
    ASSERT_EQ(m->rowCount(empty), 0);
    tree->setCurrentIndex(last);
    panel.received_audio_property_changed(AUDIO_browser_up_down, 0, -1);
    EXPECT_EQ(tree->currentIndex(), empty);
    panel.received_audio_property_changed(AUDIO_browser_up_down, 0, -1);
    EXPECT_EQ(tree->currentIndex(), m->index(empty.row() - 1, 0));
}

// Every folder check answers: of two started together both are taken, also two of one
// folder. A changed folder is listed again when next shown, a folder that is gone keeps its
// listing, and a node removed before its answer comes is left alone.
TEST(Tree, EveryFolderCheckAnswersAndAGoneOrDroppedFolderIsLeftAlone)
{
    bt::Fixture fx;
    LibraryBrowser panel(nullptr, bt::fullLook());
    ExplorerTreeView* tree = panel.treeView();
    BrowserModel* model = tree->browserModel();
    QStringList ids;
    QList<BrowserTreeItem*> nodes;
    for (const char* name : {"crate a", "crate b", "crate c", "crate d"}) {
        const QString dir = QDir(fx.lib().music()).filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        ASSERT_TRUE(panel.addFavorite(dir));
        BrowserTreeItem* node = model->root()->child(model->rowCount() - 1);
        node->m_path = dir;
        node->m_populated = true;
        node->m_lastModified = QDateTime(QDate(2001, 1, 1), QTime(0, 0)); // the folder changed since
        ids << node->m_id;
        nodes << node;
    }
    auto checked = [&](const QString& id) { tree->checkFolder(tree->favoriteIndex(id)); };
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
    // An answer taken marks the node for listing, and a listing that follows gives it the
    // folder's own time.
    auto taken = [&](BrowserTreeItem* node) {
        return QTest::qWaitFor([&] { return !node->m_populated || node->m_lastModified != old; }, 10000);
    };
    // a, then c at once: both answers are taken.
    checked(ids.at(0));
    checked(ids.at(2));
    ASSERT_TRUE(taken(nodes.at(2)));
    EXPECT_TRUE(taken(nodes.at(0))) << "the earlier check's answer was lost";
    // a twice at once: both answer, and none is left waiting.
    QTest::qWaitFor([&] { return !nodes.at(0)->m_populating; }, 10000);
    nodes[0]->m_populated = true;
    nodes[0]->m_lastModified = old;
    checked(ids.at(0));
    checked(ids.at(0));
    EXPECT_TRUE(taken(nodes.at(0)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->pendingFolderChecks() == 0; }, 10000));
    QTest::qWaitFor([&] { return !nodes.at(0)->m_populating; }, 10000);
    nodes[0]->m_populated = true;
    // b is gone: it keeps its listing.
    QDir(QDir(fx.lib().music()).filePath(QStringLiteral("crate b"))).removeRecursively();
    const int waiting = tree->pendingFolderChecks();
    checked(ids.at(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->pendingFolderChecks() == waiting; }, 10000));
    EXPECT_TRUE(nodes.at(1)->m_populated);
    // d goes before its answer comes.
    checked(ids.at(3));
    ASSERT_TRUE(tree->DeleteFavoriteFolder(ids.at(3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->pendingFolderChecks() == waiting; }, 10000));
    EXPECT_TRUE(nodes.at(0)->m_populated);
    EXPECT_TRUE(nodes.at(1)->m_populated);
}

TEST(Tree, QuickSelectionsMakeOneRequest)
{
    bt::Fixture fx;
    LibraryBrowser panel(nullptr, bt::fullLook());
    ExplorerTreeView* tree = panel.treeView();
    ASSERT_GE(tree->model()->rowCount(), 2);
    QSignalSpy requests(tree, &ExplorerTreeView::updateTracksTable);
    ASSERT_TRUE(kt::waitFor([&] { return !requests.isEmpty(); }, 30000)); // the first node chosen at start
    requests.clear();
    for (int i = 0; i < 5; ++i)
        tree->setCurrentIndex(tree->model()->index(i % tree->model()->rowCount(), 0));
    EXPECT_TRUE(requests.isEmpty());
    ASSERT_TRUE(requests.wait(5000));
    QTest::qWait(ExplorerTreeView::kSelectionPauseMs * 2);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().at(1).value<CATEGORY>(),
              CATEGORY(tree->currentIndex().data(BrowserModel::BrowserCategoryRole).toInt()));
}

} // namespace
