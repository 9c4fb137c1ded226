// The browser's playlists as the user reaches them: chosen by a click in the tree (automix
// plays them, sorts and reorders are stored), deleted with the Delete key, edited from the
// playlist menu with its real dialogs answered, grown by drops on their nodes (read off the
// GUI thread), two track tables editing the list they share, relocating a missing track, and
// look-ups that leave the folders of the disk alone.

#include "browser_support.h"
#include "panel_road_support.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "dbase/BrowserModel.h"
#include "dbase/BrowserTreeItem.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/TrackListView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::dbase;
using namespace dj::view;

namespace {

// The file names of a playlist file's entries, in file order (M3U: every line that is not
// a comment; PLS: the "FileN=" lines).
QStringList entriesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        QString entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith(QLatin1Char('#')) || entry.startsWith(QLatin1Char('[')))
            continue;
        if (path.endsWith(QLatin1String(".pls"))) {
            if (!entry.startsWith(QLatin1String("File")))
                continue;
            entry = entry.section(QLatin1Char('='), 1);
        }
        out << QFileInfo(entry).fileName();
    }
    return out;
}

// The entry of that text in the menu's entries or in their submenus.
QAction* actionNamed(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* a : actions)
        if (a->text() == text)
            return a;
    for (QAction* a : actions)
        if (a->menu())
            if (QAction* found = actionNamed(a->menu()->actions(), text))
                return found;
    return nullptr;
}

class Roads : public bt::PanelRoad {
protected:
    void SetUp() override
    {
        bt::PanelRoad::SetUp();
        a = fx->addTrack("set/a kick.wav", 3000);
        b = fx->addTrack("set/b snare.wav", 5000);
        c = fx->addTrack("set/c hat.wav", 7000);
        d = fx->addTrack("set/d ride.wav", 9000);
        for (const auto& [t, title] : {std::pair{a, "Delta"}, {b, "Alpha"}, {c, "Charlie"}, {d, "Bravo"}})
            t->columns[Title] = QString::fromLatin1(title);
    }
    void openPanel()
    {
        bt::PanelRoad::openPanel();
        tree()->expand(tree()->playlistsIndex());
    }
    void clickPlaylist(const QString& path, int rows)
    {
        click(tree()->playlistIndex(path));
        ASSERT_TRUE(kt::waitFor([&] { return table()->model()->rowCount() == rows; }, 5000))
            << table()->model()->rowCount();
    }
    // Triggers an entry of the menu the playlist management button opens now.
    void playlistEntry(const QString& text)
    {
        QMenu* menu = panel->favPlaylistMenu();
        QAction* entry = menu ? actionNamed(menu->actions(), text) : nullptr;
        ASSERT_NE(entry, nullptr) << text.toStdString();
        entry->trigger();
    }

    TrackPtr a, b, c, d;
};

// A playlist clicked in the tree is the library's playlist: automix plays its tracks, a
// header click and a drag reorder are written into its file; another node ends that.
TEST_F(Roads, APlaylistChosenInTheTreeIsAutomixedAndStoresItsNewOrder)
{
    const QString set = playlist(QStringLiteral("Set"), {a, b, c});
    openPanel();
    clickPlaylist(set, 3);
    EXPECT_EQ(db()->currentPlaylist(), set);
    db()->StartAutomix(0, false); // as the engine does on "automix" from this browser
    EXPECT_EQ(db()->NumberOfAutomixTracks(), 3);

    QHeaderView* header = table()->horizontalHeader();
    ASSERT_FALSE(table()->isColumnHidden(Title));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(Title) + 5, header->height() / 2));
    EXPECT_EQ(shownFiles(), (QStringList{"b snare.wav", "c hat.wav", "a kick.wav"}));
    EXPECT_EQ(entriesOf(set), (QStringList{"b snare.wav", "c hat.wav", "a kick.wav"}));

    // Dragged within the table: the first row goes last (the table's drop moves the rows).
    ASSERT_TRUE(table()->moveRows({0}, -1));
    EXPECT_EQ(entriesOf(set), (QStringList{"c hat.wav", "a kick.wav", "b snare.wav"}));

    // Sorted again: stored in its new order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(Title) + 5, header->height() / 2));
    EXPECT_EQ(entriesOf(set), (QStringList{"a kick.wav", "c hat.wav", "b snare.wav"}));

    // A group node is no playlist: the table's sorts leave the file alone.
    click(tree()->playlistsIndex());
    EXPECT_TRUE(db()->currentPlaylist().isEmpty());
    fx->show(panel.get(), {a, b, c});
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(Title) + 5, header->height() / 2));
    EXPECT_EQ(entriesOf(set), (QStringList{"a kick.wav", "c hat.wav", "b snare.wav"}));
}

// The Delete key on a playlist node asks, then deletes file, row and node; on a favourite
// it removes the favourite; on any other node it does nothing at all. The tree does this
// itself: it hands no deletion to the panel.
TEST_F(Roads, TheDeleteKeyDeletesPlaylistsAfterAskingAndFavourites)
{
    const QString gone = playlist(QStringLiteral("Gone"), {a, b});
    const QString kept = playlist(QStringLiteral("Kept"), {c});
    const QString crate = QDir(fx->lib().music()).filePath(QStringLiteral("set"));
    openPanel();
    ASSERT_TRUE(panel->addFavorite(crate));
    clickPlaylist(gone, 2);
    tree()->setFocus();
    QSignalSpy handedOn(tree(), &ExplorerTreeView::deleteTreeItem);
    {
        // "Cancel", then Escape: nothing goes.
        bt::ModalAnswers answers({[](QWidget* box) { bt::clickButton(box, QStringLiteral("Cancel")); },
                                  [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }});
        QTest::keyClick(tree(), Qt::Key_Delete);
        QTest::keyClick(tree(), Qt::Key_Delete);
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(answers.titles().value(0), QStringLiteral("KELVRA"));
        EXPECT_TRUE(answers.texts().value(0).contains(QStringLiteral("Are you sure you want to delete the selected playlist?")));
    }
    EXPECT_TRUE(QFile::exists(gone));
    {
        bt::ModalAnswers answers({[](QWidget* box) { bt::clickButton(box, QStringLiteral("Delete")); }});
        QTest::keyClick(tree(), Qt::Key_Delete);
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_FALSE(tree()->playlistIndex(gone).isValid());
    EXPECT_FALSE(db()->GetPlayLists().contains(gone));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_EQ(tree()->currentIndex(), tree()->playlistsIndex());
    ASSERT_TRUE(kt::waitFor([&] { return table()->model()->rowCount() == 0; }));

    // A favourite folder: gone from the tree and the library without a question, its files
    // kept.
    const QModelIndex favourite = tree()->model()->index(tree()->model()->rowCount() - 1, 0);
    ASSERT_EQ(favourite.data(BrowserModel::BrowserCategoryRole).toInt(), int(CATEGORY_FAVORITE_FOLDER));
    tree()->setCurrentIndex(favourite);
    {
        bt::ModalAnswers answers;
        QTest::keyClick(tree(), Qt::Key_Delete);
        EXPECT_EQ(answers.unexpected(), 0);
    }
    EXPECT_TRUE(db()->GetFavoriteFolderList().isEmpty());
    EXPECT_NE(tree()->model()->index(tree()->model()->rowCount() - 1, 0).data(BrowserModel::BrowserCategoryRole).toInt(),
              int(CATEGORY_FAVORITE_FOLDER));
    EXPECT_TRUE(QFile::exists(a->columns[AbsolutePath]));

    // "History": nothing asked, nothing changed.
    tree()->setCurrentIndex(tree()->model()->index(5, 0));
    bt::ModalAnswers none;
    QTest::keyClick(tree(), Qt::Key_Delete);
    QTest::qWait(30);
    EXPECT_EQ(none.unexpected(), 0);
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(tree()->playlistIndex(kept).isValid());
    EXPECT_EQ(handedOn.size(), 0);
}

// The user's playlist "Party" and the party playlist are two files: deleting or renaming
// the one leaves the other, its file and its row alone.
TEST_F(Roads, ThePlaylistNamedPartyIsNotThePartyPlaylist)
{
    db()->m_playlistTracks.insert(77, {a, b});
    const QString party = db()->SavePlaylist(0, QString(), 77, true);
    ASSERT_EQ(party, get_party_playlist_path());
    const QString mine = playlist(QStringLiteral("Party"), {c, d});
    ASSERT_NE(mine, party);
    const QStringList partyBytes = entriesOf(party);
    openPanel();

    clickPlaylist(mine, 2);
    {
        QString offered;
        bt::ModalAnswers answers({[&](QWidget* d) {
            offered = d->findChild<QLineEdit*>()->text();
            bt::typeAndClick(d, QStringLiteral("Club"), QStringLiteral("Ok"));
        }});
        playlistEntry(QStringLiteral("&Rename"));
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(offered, QStringLiteral("Party"));
    }
    const QString club = QFileInfo(mine).absolutePath() + QStringLiteral("/Club.m3u");
    EXPECT_TRUE(QFile::exists(club));
    EXPECT_FALSE(QFile::exists(mine));
    EXPECT_TRUE(tree()->playlistIndex(club).isValid());
    EXPECT_EQ(entriesOf(party), partyBytes);
    EXPECT_TRUE(db()->GetPlayLists().contains(party));
    EXPECT_TRUE(db()->GetPlayLists().contains(club));

    // The name back, then deleted: the party playlist still stands.
    {
        bt::ModalAnswers answers({[](QWidget* d) { bt::typeAndClick(d, QStringLiteral("Party"), QStringLiteral("Ok")); }});
        playlistEntry(QStringLiteral("&Rename"));
    }
    ASSERT_TRUE(QFile::exists(mine));
    {
        bt::ModalAnswers answers({[](QWidget* box) { bt::clickButton(box, QStringLiteral("Delete")); }});
        playlistEntry(QStringLiteral("&Delete"));
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_FALSE(QFile::exists(mine));
    EXPECT_FALSE(db()->GetPlayLists().contains(mine));
    EXPECT_EQ(entriesOf(party), partyBytes);
    EXPECT_TRUE(db()->GetPlayLists().contains(party));
}

// A rename the disk refuses (a name too long for the file system) leaves the node as it
// was and tells the user; an empty name is asked for again.
TEST_F(Roads, AFailedRenameLeavesTheNodeAndSaysSo)
{
    const QString set = playlist(QStringLiteral("Set"), {a, b});
    openPanel();
    clickPlaylist(set, 2);
    const QString longName(300, QLatin1Char('x'));
    {
        bt::ModalAnswers answers({[](QWidget* d) { bt::typeAndClick(d, QString(), QStringLiteral("Ok")); },
                                  [](QWidget* box) { bt::clickButton(box, QStringLiteral("OK")); },
                                  [&](QWidget* d) { bt::typeAndClick(d, longName, QStringLiteral("Ok")); }});
        playlistEntry(QStringLiteral("&Rename"));
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Please enter a name!")});
        EXPECT_EQ(answers.titles().value(0), QStringLiteral("Rename Playlist"));
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_TRUE(QFile::exists(set));
    const QModelIndex node = tree()->playlistIndex(set);
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(node.data(Qt::DisplayRole).toString(), QStringLiteral("Set.m3u"));
    ASSERT_EQ(rec->of(UI_browser_error).size(), 1);
    EXPECT_TRUE(rec->of(UI_browser_error).first().value.text.contains(QStringLiteral("Set.m3u")));
    EXPECT_TRUE(rec->of(UI_browser_renameitem).isEmpty());
    EXPECT_TRUE(db()->GetPlayLists().contains(set));
}

// "&Remove duplicates" and "&Clear" change the playlist's file with the table; "&Save..."
// writes the rows shown as a new playlist and opens it.
TEST_F(Roads, ThePlaylistMenuEditsTheFileAndSavesWhatIsShown)
{
    const QString set = playlist(QStringLiteral("Set"), {a, b, a, c, b});
    const QString other = playlist(QStringLiteral("Other"), {d});
    openPanel();
    clickPlaylist(set, 5);
    playlistEntry(QStringLiteral("&Remove duplicates"));
    EXPECT_EQ(shownFiles(), (QStringList{"a kick.wav", "b snare.wav", "c hat.wav"}));
    EXPECT_EQ(entriesOf(set), (QStringList{"a kick.wav", "b snare.wav", "c hat.wav"}));

    // Saved while a search shows two of the rows: those two become the new playlist.
    panel->searchEdit()->setText(QStringLiteral("Delta"));
    ASSERT_EQ(table()->model()->rowCount(), 1);
    {
        bt::ModalAnswers answers({[](QWidget* d) { bt::typeAndClick(d, QStringLiteral("Hits"), QStringLiteral("Ok")); }});
        playlistEntry(QStringLiteral("&Save..."));
        EXPECT_EQ(answers.titles(), QStringList{QStringLiteral("Playlist Name")});
    }
    const QString hits = QFileInfo(set).absolutePath() + QStringLiteral("/Hits.m3u");
    EXPECT_EQ(entriesOf(hits), QStringList{"a kick.wav"});
    EXPECT_EQ(tree()->currentIndex(), tree()->playlistIndex(hits));
    EXPECT_EQ(rec->of(UI_browser_additem).size(), 1);

    clickPlaylist(set, 3);
    playlistEntry(QStringLiteral("&Clear"));
    EXPECT_EQ(table()->model()->rowCount(), 0);
    EXPECT_EQ(entriesOf(set), QStringList());
    // Away and back: the tracks do not come back.
    clickPlaylist(other, 1);
    click(tree()->playlistIndex(set));
    QTest::qWait(300);
    EXPECT_EQ(table()->model()->rowCount(), 0);
    EXPECT_EQ(entriesOf(other), QStringList{"d ride.wav"});
}

// A folder scan still under way when a group node is chosen never fills that node's table.
TEST_F(Roads, AFolderScanLateForAGroupNodeIsDropped)
{
    for (int i = 0; i < 40; ++i)
        fx->addTrack(QStringLiteral("big/%1.wav").arg(i, 3, 10, QLatin1Char('0')), 100);
    openPanel();
    const QString folder = QDir(fx->lib().music()).filePath(QStringLiteral("big"));
    for (CATEGORY group : {CATEGORY_HISTORY, CATEGORY_PLAYLISTS, CATEGORY_EXPLORER, CATEGORY_SOUND_LIBRARIES}) {
        SCOPED_TRACE(int(group));
        // The tree's two requests, the second before the scan of the first could answer.
        emit tree()->updateTracksTable(folder, CATEGORY_FOLDER, QVariant());
        emit tree()->updateTracksTable(QString(), group, QVariant());
        QTest::qWait(400);
        EXPECT_EQ(table()->model()->rowCount(), 0);
    }
    // The folder alone still fills the table.
    emit tree()->updateTracksTable(folder, CATEGORY_FOLDER, QVariant());
    EXPECT_TRUE(kt::waitFor([&] { return table()->model()->rowCount() == 40; }, 5000));
}

// Tracks dropped on a playlist node: the file is read and written with the tracks added,
// and the table shows the playlist as it is now. A drop on "Playlists" makes a new
// playlist, opened and chosen.
TEST_F(Roads, ADropOnAPlaylistExtendsItAndShowsIt)
{
    // A PLS of many entries written by another program, all one track but the last.
    const QString dir = get_user_directory() + QStringLiteral("/Playlist");
    QDir().mkpath(dir);
    const QString big = dir + QStringLiteral("/Big.pls");
    const int count = 20000;
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = "[playlist]\n";
        for (int i = 1; i <= count; ++i)
            text += "File" + QByteArray::number(i) + "=" + (i == count ? b : a)->columns[AbsolutePath].toUtf8() + "\n";
        text += "NumberOfEntries=" + QByteArray::number(count) + "\nVersion=2\n";
        f.write(text);
    }
    openPanel();
    clickPlaylist(big, count);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(c->columns[AbsolutePath]), QUrl::fromLocalFile(d->columns[AbsolutePath])});
    dropOnTree(tree()->visualRect(tree()->playlistIndex(big)).center(), mime);
    const QStringList entries = entriesOf(big);
    ASSERT_EQ(entries.size(), count + 2);
    EXPECT_EQ(entries.mid(count - 1), (QStringList{"b snare.wav", "c hat.wav", "d ride.wav"}));
    ASSERT_TRUE(kt::waitFor([&] { return table()->model()->rowCount() == count + 2; }, 10000));
    EXPECT_EQ(shownFiles().mid(count), (QStringList{"c hat.wav", "d ride.wav"}));

    // On "Playlists": a name is asked, and the new playlist is opened and shown.
    bt::ModalAnswers answers({[](QWidget* d) { bt::typeAndClick(d, QStringLiteral("Fresh"), QStringLiteral("Ok")); }});
    dropOnTree(tree()->visualRect(tree()->playlistsIndex()).center(), mime);
    EXPECT_EQ(answers.pending(), 0);
    const QString fresh = dir + QStringLiteral("/Fresh.m3u");
    EXPECT_EQ(entriesOf(fresh), (QStringList{"c hat.wav", "d ride.wav"}));
    EXPECT_EQ(tree()->currentIndex(), tree()->playlistIndex(fresh));
    EXPECT_TRUE(tree()->isExpanded(tree()->playlistsIndex()));
    EXPECT_TRUE(kt::waitFor([&] { return shownFiles() == QStringList{"c hat.wav", "d ride.wav"}; }, 5000));
}

// The full browser and a deck browser show one playlist; the deck's table is sorted. A
// removal in the full browser takes the row its user chose, and the file gets what that
// table shows less the row, not the deck's list.
TEST_F(Roads, TwoTablesSharingTheListEachRemoveTheirOwnRows)
{
    const QString set = playlist(QStringLiteral("Set"), {a, b, c, d});
    openPanel();
    LibraryBrowser deck(nullptr, bt::deckLook(1));
    QObject::connect(panel.get(), &LibraryBrowser::do_action, &deck, &LibraryBrowser::received_ui_action);
    QObject::connect(&deck, &LibraryBrowser::do_action, panel.get(), &LibraryBrowser::received_ui_action);
    clickPlaylist(set, 4);
    ASSERT_TRUE(kt::waitFor([&] { return deck.trackTable()->model()->rowCount() == 4; }, 5000));
    // The deck's table sorted by title, twice: descending.
    deck.trackTable()->sortBySection(Title);
    deck.trackTable()->sortBySection(Title);
    EXPECT_EQ(shownFiles(deck.trackTable()), (QStringList{"a kick.wav", "c hat.wav", "d ride.wav", "b snare.wav"}));
    EXPECT_EQ(shownFiles(), (QStringList{"a kick.wav", "b snare.wav", "c hat.wav", "d ride.wav"}));

    // In the full browser, the second row (b) is removed from the playlist.
    table()->selectRow(1);
    const QList<QAction*> entries = panel->prepareTracksMenu();
    QAction* remove = actionNamed(entries, QStringLiteral("&Remove From Playlist"));
    ASSERT_TRUE(remove && remove->isEnabled());
    remove->trigger();
    EXPECT_EQ(shownFiles(), (QStringList{"a kick.wav", "c hat.wav", "d ride.wav"}));
    EXPECT_EQ(entriesOf(set), (QStringList{"a kick.wav", "c hat.wav", "d ride.wav"}));
    EXPECT_TRUE(db()->m_allTracksContains(b->columns[AbsolutePath]));
}

// Rows still shown from a folder while the chosen playlist is being read are not that
// playlist: removing one of them leaves the playlist's file as it was.
TEST_F(Roads, AnEditBeforeThePlaylistArrivedLeavesItsFileAlone)
{
    const QString set = playlist(QStringLiteral("Set"), {c, d});
    openPanel();
    const QString folder = QFileInfo(a->columns[AbsolutePath]).absolutePath();
    emit tree()->updateTracksTable(folder, CATEGORY_FOLDER, QVariant());
    ASSERT_TRUE(kt::waitFor([&] { return table()->model()->rowCount() == 4; }, 5000));
    // The playlist is chosen; before its entries are read, a shown row is removed.
    tree()->setCurrentIndex(tree()->playlistIndex(set));
    emit tree()->updateTracksTable(set, CATEGORY_PLAYLIST, QVariant());
    table()->selectRow(0);
    QAction* remove = actionNamed(panel->prepareTracksMenu(), QStringLiteral("&Remove From Playlist"));
    ASSERT_TRUE(remove && remove->isEnabled());
    remove->trigger();
    ASSERT_TRUE(kt::waitFor([&] { return shownFiles() == QStringList{"c hat.wav", "d ride.wav"}; }, 5000));
    EXPECT_EQ(entriesOf(set), (QStringList{"c hat.wav", "d ride.wav"}));
}

// "&Relocate": refused for a track whose file is there; for a missing one the dialog offers
// the music files from the user folder, refuses any other file, and the record is found
// under its new path afterwards (cues, plays, removal).
TEST_F(Roads, RelocatePointsAMissingTrackAtAMusicFileAndReKeysIt)
{
    dj::AudioCue cue;
    cue.file = a->columns[AbsolutePath];
    cue.number = 2;
    cue.seconds = 12.5;
    a->cues.insert(2, cue);
    openPanel();
    fx->show(panel.get(), {a, b});
    table()->setCurrentIndex(table()->model()->index(0, 0));
    table()->selectRow(0);
    auto relocate = [&] { actionNamed(panel->prepareTracksMenu(), QStringLiteral("&Relocate"))->trigger(); };
    {
        bt::ModalAnswers none;
        relocate();
        QTest::qWait(30);
        EXPECT_TRUE(none.titles().isEmpty());
    }
    ASSERT_EQ(rec->of(UI_browser_error).size(), 1);
    EXPECT_EQ(rec->of(UI_browser_error).first().value.text,
              QStringLiteral("No missing track to relocate. Relocating aborted."));
    EXPECT_EQ(rec->of(UI_browser_error).first().channel, 0);

    const QString old = a->columns[AbsolutePath];
    const QString moved = get_user_directory() + QStringLiteral("/found/a kick.wav");
    QDir().mkpath(QFileInfo(moved).absolutePath());
    ASSERT_TRUE(QFile::rename(old, moved));
    rec->clear();
    QString filter;
    QString start;
    {
        bt::ModalAnswers answers({[&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            filter = dialog->nameFilters().value(0);
            start = dialog->directory().absolutePath();
            qobject_cast<QDialog*>(w)->reject(); // cancelled: nothing changes
        }});
        relocate();
        EXPECT_EQ(answers.pending(), 0);
    }
    QString expected = QStringLiteral("Music files (");
    for (const QString& type : db()->GetMusicTypeFileList())
        expected += type + QLatin1Char(' ');
    EXPECT_EQ(filter, expected + QLatin1Char(')'));
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Music files (*.mp3 ")));
    EXPECT_EQ(start, QDir(get_user_directory()).absolutePath());
    EXPECT_TRUE(rec->of(UI_browser_error).isEmpty());
    EXPECT_EQ(a->columns[AbsolutePath], old);

    {
        bt::ModalAnswers answers({[&](QWidget* w) { bt::chooseFile(w, moved); }});
        relocate();
    }
    EXPECT_EQ(a->columns[AbsolutePath], moved);
    EXPECT_EQ(db()->m_allTracksValue(moved), a);
    EXPECT_FALSE(db()->m_allTracksContains(old));
    EXPECT_EQ(db()->GetTrackCueInfo(moved).value(2).seconds, 12.5); // what a deck loading it gets
    const int plays = a->getPlayCount();
    db()->UpdateTrackPlayCount(moved); // the engine's report of a play
    EXPECT_EQ(a->getPlayCount(), plays + 1);
    // "&Remove" takes the record out of the library, under whichever path.
    const int records = db()->m_allTracksSize();
    table()->selectRow(0);
    actionNamed(panel->prepareTracksMenu(), QStringLiteral("&Remove"))->trigger();
    EXPECT_FALSE(db()->m_allTracksContains(moved));
    EXPECT_EQ(db()->m_allTracksSize(), records - 1);
}

// Finding a playlist's node (for another panel's broadcast) lists no folder of the disk.
TEST_F(Roads, PlaylistLookUpsLeaveTheFoldersAlone)
{
    for (int i = 0; i < 12; ++i)
        QDir().mkpath(fx->lib().home() + QStringLiteral("/dir%1/sub").arg(i));
    const QString set = playlist(QStringLiteral("Set"), {a});
    panel = std::make_unique<LibraryBrowser>(nullptr, bt::fullLook()); // never shown
    kt::spin(100);
    QStringList listedBefore = BrowserTreeItem::treeItemHash.keys();
    listedBefore.sort();
    control_value v;
    v.text = QStringLiteral("{another panel}");
    v.temporary = true;
    for (int i = 0; i < 6; ++i) {
        v.extra = QStringList{set + QStringLiteral(".none"), QStringLiteral("x.m3u")};
        panel->received_ui_action(UI_browser_renameitem, 0, v);
        panel->received_ui_action(UI_browser_deleteitem, 0, v);
        kt::spin(50); // folder listings that were asked for come back meanwhile
    }
    EXPECT_TRUE(tree()->playlistIndex(set).isValid());
    // No folder was listed for the look-ups: not the home folder, none of its folders.
    QStringList listed = BrowserTreeItem::treeItemHash.keys();
    listed.sort();
    EXPECT_EQ(listed, listedBefore);
    BrowserModel* model = tree()->browserModel();
    for (BrowserTreeItem* root : model->root()->getChildren())
        for (BrowserTreeItem* node : root->getChildren())
            if (node->m_category != CATEGORY_PLAYLIST && node->m_category != CATEGORY_PLAYLISTS)
                EXPECT_FALSE(node->m_populated || node->m_populating) << node->m_fileInfo.filePath().toStdString();
}

// Two panels: a playlist renamed or deleted in one is renamed or deleted there only: the
// panel tells the other panels of neither, and the user is asked once.
TEST_F(Roads, APlaylistRenamedOrDeletedInOnePanelIsNotToldToAnother)
{
    const QString set = playlist(QStringLiteral("Set"), {a, b});
    openPanel();
    LibraryBrowser other(nullptr, bt::fullLook());
    QObject::connect(panel.get(), &LibraryBrowser::do_action, &other, &LibraryBrowser::received_ui_action);
    other.treeView()->expand(other.treeView()->playlistsIndex());
    ASSERT_TRUE(kt::waitFor([&] { return other.treeView()->playlistIndex(set).isValid(); }, 5000));
    clickPlaylist(set, 2);
    rec->clear();
    {
        bt::ModalAnswers answers({[](QWidget* d) { bt::typeAndClick(d, QStringLiteral("Peak"), QStringLiteral("Ok")); }});
        playlistEntry(QStringLiteral("&Rename"));
        EXPECT_EQ(answers.pending(), 0);
    }
    const QString peak = QFileInfo(set).absolutePath() + QStringLiteral("/Peak.m3u");
    ASSERT_TRUE(QFile::exists(peak));
    EXPECT_TRUE(tree()->playlistIndex(peak).isValid());
    EXPECT_TRUE(rec->of(UI_browser_renameitem).isEmpty());
    EXPECT_TRUE(other.treeView()->playlistIndex(set).isValid()) << "the other panel renamed its node";

    // The renamed node is still the chosen one.
    ASSERT_EQ(QPersistentModelIndex(tree()->currentIndex()), QPersistentModelIndex(tree()->playlistIndex(peak)));
    rec->clear();
    {
        bt::ModalAnswers answers({[](QWidget* box) { bt::clickButton(box, QStringLiteral("Delete")); }});
        playlistEntry(QStringLiteral("&Delete"));
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(answers.unexpected(), 0) << "asked again in the other panel";
    }
    EXPECT_FALSE(QFile::exists(peak));
    EXPECT_FALSE(tree()->playlistIndex(peak).isValid());
    EXPECT_TRUE(rec->of(UI_browser_deleteitem).isEmpty());
    EXPECT_TRUE(other.treeView()->playlistIndex(set).isValid());
}

} // namespace

// "Delete from disk" on rows of a shown playlist: the playlist loses exactly the rows whose
// files went to the Trash, in the table and in its file; the library's other records stay.
TEST_F(Roads, DeletingFilesOfAShownPlaylistTakesTheirRowsOutOfIt)
{
    const QString set = playlist(QStringLiteral("Set"), {a, b, c, d});
    openPanel();
    clickPlaylist(set, 4);
    table()->selectRow(0);
    table()->selectionModel()->select(table()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QString asked;
    FileUtils::setConfirmHook([&](const QString&, const QString& text) {
        asked = text;
        return true;
    });
    QAction* remove = actionNamed(panel->prepareTracksMenu(), QStringLiteral("&Delete from disk"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    FileUtils::setConfirmHook({});
    EXPECT_EQ(asked, QStringLiteral("\nDeleting 2 files:\n"));
    EXPECT_FALSE(QFile::exists(a->columns[AbsolutePath]));
    EXPECT_FALSE(QFile::exists(c->columns[AbsolutePath]));
    EXPECT_EQ(shownFiles(), QStringList({"b snare.wav", "d ride.wav"}));
    EXPECT_EQ(entriesOf(set), QStringList({"b snare.wav", "d ride.wav"}));
    EXPECT_TRUE(db()->m_allTracksContains(b->columns[AbsolutePath]));
    EXPECT_FALSE(db()->m_allTracksContains(a->columns[AbsolutePath]));
}

// A playlist's name is offered up to its first dot; Ok on the name it has changes nothing.
TEST_F(Roads, RenamingAPlaylistOffersItsNameUpToTheFirstDot)
{
    const QString dotted = playlist(QStringLiteral("Mix.2014"), {a, b});
    ASSERT_TRUE(dotted.endsWith(QLatin1String("/Mix.2014.m3u"))) << dotted.toStdString();
    openPanel();
    clickPlaylist(dotted, 2);
    QString offered;
    {
        bt::ModalAnswers answers({[&](QWidget* d) {
            offered = d->findChild<QLineEdit*>()->text();
            bt::typeAndClick(d, QStringLiteral("Party"), QStringLiteral("Ok"));
        }});
        playlistEntry(QStringLiteral("&Rename"));
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_EQ(offered, QStringLiteral("Mix"));
    const QString party = QFileInfo(dotted).absolutePath() + QStringLiteral("/Party.m3u");
    EXPECT_TRUE(QFile::exists(party));
    EXPECT_EQ(entriesOf(party), QStringList({"a kick.wav", "b snare.wav"}));
    ASSERT_TRUE(tree()->playlistIndex(party).isValid());
    EXPECT_EQ(tree()->playlistIndex(party).data(Qt::DisplayRole).toString(), QStringLiteral("Party.m3u"));
    {
        // The renamed node is still the chosen one.
        bt::ModalAnswers answers({[](QWidget* d) { bt::clickButton(d, QStringLiteral("Ok")); }});
        playlistEntry(QStringLiteral("&Rename"));
    }
    EXPECT_TRUE(QFile::exists(party));
    EXPECT_TRUE(rec->of(UI_browser_error).isEmpty());
}
