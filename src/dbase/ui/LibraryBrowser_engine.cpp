// The load road, pre-listening, the browser controls that controllers and the keyboard map
// (engine properties), and the UI actions that keep several browser panels in step.

#include "dbase/ui/LibraryBrowser.h"

#include "app/app_settings.h"
#include "app/bus/UIDJError.h"
#include "dbase/BrowserModel.h"
#include "dbase/BrowserTreeItem.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/IconButton.h"
#include "dbase/ui/RenameDlg.h"
#include "dbase/ui/TrackListView.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <cmath>

namespace dj {
namespace view {

using namespace dj::dbase;

// The index only supplies a row: the track itself is read from column 0 under Qt::UserRole, so an
// index of whichever column was clicked gives the same track. An invalid index gives a null
// TrackPtr, which callers must test.
TrackPtr LibraryBrowser::trackOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    return m_trackTable->searchModel()->index(index.row(), 0).data(Qt::UserRole).value<TrackPtr>();
}

// The text travels as a string value on channel 0, whatever channel this panel has.
void LibraryBrowser::sendBrowserError(const QString& text, bool learnable)
{
    control_value v;
    v.kind = VALUE_string;
    v.text = text;
    sendAction(UI_browser_error, 0, v, learnable);
}

// Checks run from the cheapest to the last refusal: usable index, stored path, file on disk, free
// deck. The action goes out on m_channel, so a caller that wants another deck has to change
// m_channel first, as loadOntoDeck does.
void LibraryBrowser::LoadFile(const QModelIndex& index)
{
    if (!index.isValid() || !index.model())
        return;
    // The path hangs on column 0 of the row, hence the sibling; the index itself may lie in
    // another column.
    const QString path = index.sibling(index.row(), 0).data(Qt::UserRole + 1).toString();
    if (path.isEmpty())
        return;
    if (!QFile::exists(path)) {
        sendBrowserError(tr("File %1 does not exist. Please relocate.").arg(path));
        return;
    }
    // Slot 0 stands for channel 1 and slot 1 for channel 2. One playing deck is no obstacle here;
    // the load is refused only when both entries are true.
    if (m_deckPlaying[0] && m_deckPlaying[1]) {
        UIDJError error;
        error.code = DJErrorEnum(8);
        error.text = tr("All decks are playing. Stop one deck to load a new Track!");
        error.priority = 95;
        error.channel = m_channel;
        emit send_error(DJErrorEnum(8), m_channel, QVariant::fromValue(error));
        return;
    }
    control_value v;
    v.kind = VALUE_string;
    v.text = path;
    // The panel's own id goes along with the path, so the load can be traced to the panel that
    // asked for it.
    v.extra = m_uuid;
    sendAction(UI_load, m_channel, v, true);
}

// Works from the table's current index, not from the selection. A row without a track or with an
// empty path sends nothing.
void LibraryBrowser::PreListenTrack()
{
    const TrackPtr track = trackOf(m_trackTable->currentIndex());
    if (!track || track->columns[AbsolutePath].isEmpty())
        return;
    control_value v;
    v.kind = VALUE_string;
    v.text = track->columns[AbsolutePath];
    sendAction(UI_file_prelisten, m_channel, v, true);
}

// The argument is ignored: the rows come from the table's selection. Callers therefore have to
// select the row before calling, otherwise the cover and the button follow the previous selection.
// Panels with a channel other than 0 do nothing here.
void LibraryBrowser::TracklistItemSelected(const QModelIndex&)
{
    if (m_channel != 0)
        return;
    const QModelIndexList rows = m_trackTable->GetSelectedIndexes();
    if (noRowSelected(rows))
        return;
    // A cover is looked up for a single row only; with several rows selected the label keeps what
    // it shows.
    if (rows.size() == 1)
        ProcessCoverForSelectedTrack(m_trackTable->currentIndex());
    const int category = treeCategory();
    TrySetButtonVisibilityWithPriority(m_createPlaylistButton,
                                       category != CATEGORY_PLAYLIST && category != CATEGORY_PARTY_PLAYLIST);
}

// More than a test: for an empty selection it also clears the cover and hides the create button,
// so callers can simply return when it gives true. A non-empty selection changes nothing.
bool LibraryBrowser::noRowSelected(const QModelIndexList& rows)
{
    if (!rows.isEmpty())
        return false;
    if (m_coverLabel)
        m_coverLabel->clear();
    TrySetButtonVisibilityWithPriority(m_createPlaylistButton, false);
    return true;
}

void LibraryBrowser::ShowCreatePlaylist()
{
    if (!m_createPlaylistButton)
        return;
    const QModelIndexList rows = m_trackTable->GetSelectedIndexes();
    if (noRowSelected(rows))
        return;
    // Run for its cover handling, which takes effect only in the panel with channel 0. The button
    // is decided again by the line after it, so that line has to stay last.
    if (rows.size() == 1)
        TracklistItemSelected(m_trackTable->currentIndex());
    TrySetButtonVisibilityWithPriority(m_createPlaylistButton, treeCategory() != CATEGORY_PLAYLIST);
}

// Two channels are in play: the argument picks which suggestion the table gives, while the action
// is sent on the panel's own m_channel.
void LibraryBrowser::MixSong(UIChannelIdEnum channel)
{
    MixSong(m_trackTable->GetSongToMixIndex(channel, false), UIChannelIdEnum(m_channel), true);
}

// Common end of the mix and the load-only roads; mix chooses between UI_mix and UI_mix_load. The
// order matters: the path is checked first, then a running automix may refuse the track, then
// learn mode may take the action, and only after that is the advice counted and the action sent.
void LibraryBrowser::MixSong(const QModelIndex& index, UIChannelIdEnum channel, bool mix)
{
    // A default-constructed index has no model, so "no suggestion" turns into an empty path and
    // ends in the message about an empty playlist.
    const QString path = index.model() ? index.sibling(index.row(), 0).data(Qt::UserRole + 2).toString() : QString();
    if (path.isEmpty()) {
        sendBrowserError(tr("There are no tracks in the playlist."));
        return;
    }
    if (!QFile::exists(path)) {
        sendBrowserError(tr("File %1 does not exist. Please relocate.").arg(path));
        return;
    }
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // While automix runs, the track becomes its current one, when automix plays the list of
    // that channel; otherwise nothing is sent.
    if (m_automixAction->text() == tr("Stop Automix") && !db->SetCurrentTrack(path, int(channel)))
        return;
    control_value v;
    v.text = path;
    // In learn mode the action is reported for learning and not carried out: the return comes
    // before the advice count and before do_action.
    if (global_settings.learnModeNow()) {
        emit global_settings.control_learned(mix ? UI_mix : UI_mix_load, int(channel), v);
        return;
    }
    // Counts advice that is really sent, since the refusals and learn mode have returned by now. A
    // path the database gives no track for is still sent, just not counted.
    if (const TrackPtr track = db->m_allTracksValue(path))
        ++track->mixAdviceCount;
    emit do_action(mix ? UI_mix : UI_mix_load, int(channel), v);
}

// ----- engine properties ----------------------------------------------------------------------

void LibraryBrowser::loadOntoDeck(int deck)
{
    // Loads the first selected row, however many are selected.
    const QModelIndexList selected = m_trackTable->GetSelectedIndexes();
    if (selected.isEmpty())
        return;
    const QModelIndex first = selected.first();
    // LoadFile takes its target from m_channel, so the deck is put there for the length of the
    // call. With m_channel 0 and deck 2 it goes 0, 2, 0. The old value must come back, because
    // channel 0 is what marks the panel that obeys the browser controls. Slots run directly by
    // LoadFile's signals see the deck number meanwhile.
    const int saved = m_channel;
    m_channel = deck;
    if (first.row() >= 0 && first.row() < m_trackTable->searchModel()->rowCount())
        LoadFile(first);
    m_channel = saved;
}

void LibraryBrowser::switchToTable()
{
    FocusChanged(false);
    SearchTableModel* model = m_trackTable->searchModel();
    // Returns to the remembered track, or to the first row if there is none. The remembered row
    // may lie beyond a list that has since become shorter: row 40 in a list of 10 rows becomes row
    // 0 in the same column.
    QModelIndex target = m_lastTrackIndex;
    if (!target.isValid() && model->rowCount() > 0)
        target = model->index(0, 0);
    if (target.isValid() && (target.row() < 0 || target.row() >= model->rowCount()))
        target = model->index(0, target.column());
    // With every row hidden there is nothing to select. Otherwise the row is selected before
    // TracklistItemSelected runs, because that method reads the selection and not its argument.
    if (!m_trackTable->GetVisibleIndexes().isEmpty() && target.isValid()) {
        m_trackTable->setCurrentIndex(target);
        m_trackTable->selectRow(target.row());
        TracklistItemSelected(target);
    }
}

void LibraryBrowser::toggleCurrentFolder()
{
    if (!m_treeView)
        return;
    const QModelIndex current = m_treeView->currentIndex();
    // The node is registered before the test for children, so a node without children is
    // registered too but not toggled.
    m_treeView->addIndexToBeExpanded(current);
    if (!current.isValid() || !m_treeView->model()->index(0, 0, current).isValid())
        return;
    m_treeView->setExpanded(current, !m_treeView->isExpanded(current));
}

// Moves the selection one shown row up (d below 0) or down (d above 0). Without a selection or
// without rows it does nothing; it does not pick a starting row itself.
void LibraryBrowser::tableStep(int d)
{
    SearchTableModel* model = m_trackTable->searchModel();
    const QModelIndexList selected = m_trackTable->GetSelectedIndexes();
    if (selected.isEmpty() || model->rowCount() == 0)
        return;
    QModelIndex f = selected.first();
    const QModelIndexList visible = m_trackTable->GetVisibleIndexes();
    // A filter can hide the selected row. The step then starts from the first visible row instead.
    if (m_trackTable->isRowHidden(f.row()) && !visible.isEmpty())
        f = visible.first();
    // Decides between stepping and landing. A visible selection moves on to its neighbour; a
    // hidden one lands on f itself, so with row 4 hidden and row 7 the first visible, one step
    // down selects 7 and does not skip it.
    const bool inVisible = visible.contains(selected.first());
    QModelIndex target;
    if (d < 0 && f.row() >= 1)
        target = inVisible ? m_trackTable->GetTargetIndex(f.row(), true) : f;
    else if (d > 0 && f.row() < model->rowCount() - 1)
        target = inVisible ? m_trackTable->GetTargetIndex(f.row(), false) : f;
    // At either end there is no target: in 10 rows, a step down from row 9 fails the test 9 < 9
    // and the selection stays. A successful step is remembered in m_lastTrackIndex, from where
    // switchToTable resumes.
    if (target.isValid()) {
        m_trackTable->setCurrentIndex(target);
        m_lastTrackIndex = target;
        m_trackTable->selectRow(target.row());
    }
    TracklistItemSelected(target);
}

// Walks the tree as it looks on screen, children included: up enters an expanded neighbour from
// below, down enters an expanded node from above, and leaving a list of children leads back to the
// parent's level. The order of the cases is what gives this walk, as each one returns.
void LibraryBrowser::treeStep(int d)
{
    QAbstractItemModel* model = m_treeView->model();
    const QModelIndex k = m_treeView->currentIndex();
    if (!k.isValid())
        return;
    const QModelIndex p = k.parent();
    // Top-level rows can be hidden, so their neighbour is asked from the view; among children it
    // is plainly the row before or after. A negative row gives no sibling, which leads to the
    // leaving case further down.
    const int targetRow = !p.isValid() ? m_treeView->GetNextVisibleIndex(k.row(), d < 0) : k.row() + d;
    const QModelIndex s = targetRow < 0 ? QModelIndex() : (targetRow == k.row() ? k : model->index(targetRow, 0, p));
    // Going up onto an expanded sibling means its last child is the next line above. If row 1 is
    // open with 3 children, a step up from row 2 lands on child 2 of row 1.
    if (s.isValid() && d < 0 && m_treeView->isExpanded(s) && model->rowCount(s) > 0) {
        m_treeView->setCurrentIndex(model->index(model->rowCount(s) - 1, 0, s));
        return;
    }
    // Has to come before the plain sibling move, or a step down would jump over the children of an
    // open node.
    if (d > 0 && m_treeView->isExpanded(k)) {
        const QModelIndex child = model->index(0, 0, k);
        if (child.isValid())
            m_treeView->setCurrentIndex(child);
        return;
    }
    if (s.isValid()) {
        m_treeView->setCurrentIndex(s);
        return;
    }
    // Leaving a list of children: the parent, or the top-level row after it; a hidden
    // neighbouring top-level row gives the nearest shown one.
    if (!p.isValid())
        return;
    const int n = m_treeView->GetNextVisibleIndex(p.row(), d < 0);
    if (d < 0 && k == model->index(0, 0, p)) {
        m_treeView->setCurrentIndex(m_treeView->isRowHidden(p.row() - 1, QModelIndex()) ? m_treeView->GetIndexForRow(n)
                                                                                         : p);
        return;
    }
    // Stepping down past the last child of row 1 goes to top-level row 2, or to row n if row 2 is
    // hidden. Without a next row the current node stays.
    const QModelIndex next = p.sibling(p.row() + 1, 0);
    if (d > 0 && next.isValid())
        m_treeView->setCurrentIndex(m_treeView->isRowHidden(p.row() + 1, QModelIndex()) ? m_treeView->GetIndexForRow(n)
                                                                                         : next);
}

// Deck events are followed by every panel, browser controls only by the one with channel 0. The
// way out of a case matters: break reaches the automix repeat update at the end, return skips it.
void LibraryBrowser::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    const bool full = m_channel == 0;
    switch (int(property)) {
    case AUDIO_loaded_file: {
        if (channel > 1000)
            return;
        const QString path = value.toString();
        if (path.isEmpty())
            break;
        // A fresh load leaves the deck not playing until AUDIO_play arrives, so the deck is open
        // to another load.
        if (channel == 1 || channel == 2)
            m_deckPlaying[channel - 1] = false;
        VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
        const TrackPtr track = db->m_allTracksContains(path) ? db->m_allTracksValue(path) : TrackPtr();
        // A track that is unknown or whose tags were not read is handed to the database before
        // advice for it is requested.
        if (!track || !track->tagsRead)
            db->ProcessTracks({path}, false);
        m_trackTable->SmartAdvise(path, UIChannelIdEnum(channel));
        break;
    }
    case AUDIO_play:
        if (channel == 1 || channel == 2)
            m_deckPlaying[channel - 1] = true;
        break;
    case AUDIO_pause:
    case AUDIO_stop:
    case AUDIO_track_unloaded:
        if (channel == 1 || channel == 2)
            m_deckPlaying[channel - 1] = false;
        break;
    case AUDIO_bpm_results:
        if (value.canConvert<AUDIOBPMResults>())
            m_trackTable->SmartAdvise(value.value<AUDIOBPMResults>().path, UIChannelIdEnum(channel));
        break;
    case AUDIO_automix_state: {
        const bool on = value.toInt() != 0;
        // The label doubles as the automix state: MixSong compares it with tr("Stop Automix").
        // Changing the wording here without changing it there would make MixSong take automix for
        // stopped.
        m_automixAction->setText(on ? tr("Stop Automix") : tr("Start Automix"));
        m_continueAutomixAction->setVisible(!on);
        break;
    }
    case AUDIO_browser_up_down:
        if (!full)
            return;
        // Only the sign counts, so a value of 5 still moves one line; 0 counts as up. The focus
        // decides whether tree or table moves.
        if (m_treeFocused && m_treeView)
            treeStep(value.toInt() > 0 ? 1 : -1);
        else
            tableStep(value.toInt() > 0 ? 1 : -1);
        break;
    case AUDIO_browser_folder_files: {
        if (!full)
            return;
        const int v = value.toInt();
        // 1 goes to the table, 0 to the tree, other values do nothing. On 0 the current folder is
        // toggled even when the focus has only just moved to the tree.
        if (v == 1) {
            switchToTable();
        } else if (v == 0) {
            if (!m_treeFocused) {
                FocusChanged(true);
                m_trackTable->clearSelection();
            }
            toggleCurrentFolder();
        }
        break;
    }
    case AUDIO_browser_load_deck:
    case AUDIO_browser_load_deck_or_expand: {
        if (!full)
            return;
        // With the focus in the tree the combined control opens or closes the folder; it loads
        // only from the table.
        if (property == AUDIO_browser_load_deck_or_expand && m_treeFocused) {
            toggleCurrentFolder();
            break;
        }
        if ((channel == 1 || channel == 2) && m_deckPlaying[channel - 1]) {
            UIDJError error;
            error.code = DJErrorEnum(8);
            error.text = tr("Playing Deck %1, Stop deck to load a new Track!").arg(channel);
            error.priority = 95;
            error.channel = m_channel;
            emit send_error(DJErrorEnum(8), m_channel, QVariant::fromValue(error));
            return;
        }
        // The deck number comes from the value for the plain load control and from the channel for
        // the combined one.
        loadOntoDeck(property == AUDIO_browser_load_deck ? value.toInt() : channel);
        break;
    }
    case AUDIO_track_played: {
        const QString path = value.toString();
        if (path.isEmpty() || !QFileInfo::exists(path))
            break;
        VPlaylistDatabase::getInstance()->UpdatePlayedTrack(path);
        m_trackTable->UpdateData();
        // From the first played track on there is something to clear, so the button is offered.
        TrySetButtonVisibilityWithPriority(m_clearPlayedButton, true);
        break;
    }
    case AUDIO_browser_toggle_folder_or_files:
        if (!full)
            return;
        if (m_treeFocused) {
            switchToTable();
        } else {
            FocusChanged(true);
            // The table loses its selection when the tree takes over; the row tableStep remembered
            // stays in m_lastTrackIndex for the way back.
            m_trackTable->clearSelection();
        }
        break;
    case AUDIO_file_prelisten:
        if (!full)
            return;
        PreListenTrack();
        break;
    case AUDIO_mix_best_song:
        MixSong(m_trackTable->GetSongToMixIndex(UIChannelIdEnum(channel), true), UIChannelIdEnum(m_channel), true);
        break;
    case AUDIO_load_best_song:
        // Unlike the mix case above, the load goes to the channel that came with the event, not to
        // m_channel.
        MixSong(m_trackTable->GetSongToMixIndex(UIChannelIdEnum(channel), true), UIChannelIdEnum(channel), false);
        break;
    default:
        break;
    }
    // Reached by each property that leaves the switch with break, handled or not, which keeps the
    // database's repeat flag equal to the action's check mark.
    VPlaylistDatabase::getInstance()->SetAutomixRepeat(m_repeatAction->isChecked());
}

// ----- UI actions from the other panels -------------------------------------------------------

void LibraryBrowser::broadcastTreeChange(UIActionEnum action, const QString& key, bool playlist, const QString& name)
{
    // The layout received_ui_action expects: the sender's id in text so that the sender can skip
    // its own message, temporary true for a playlist and false for a favourite folder, and the key
    // followed by the new name in extra.
    control_value v;
    v.text = m_uuid;
    v.temporary = playlist;
    v.extra = QStringList{key, name};
    emit do_action(action, m_channel, v);
}

void LibraryBrowser::received_ui_action(UIActionEnum action, int channel, control_value value)
{
    // text holds a panel id for the browser item and view actions, but a track path for the tempo
    // actions, so own is consulted only in the former.
    const bool own = value.text == m_uuid;
    // Qt turns a single string into a list of one entry, so the bare path from UpdatePlaylist and
    // the pair from broadcastTreeChange are both read here. value(0) and value(1) give an empty
    // string when the entry is absent, where indexing would go out of range.
    const QStringList item = value.extra.toStringList();
    const QString key = item.value(0);
    switch (action) {
    case UI_browser_updateview: {
        if (own)
            return;
        const QString fade = value.extra.toString();
        // One action carries two kinds of change: an empty extra means the repeat setting, taken
        // from recognised; otherwise extra names the fade action to check, matched by its
        // displayed text.
        if (fade.isEmpty()) {
            m_repeatAction->setChecked(value.recognised);
            return;
        }
        for (QAction* a : m_fadeActions)
            if (a->text() == fade) {
                a->setChecked(true);
                break;
            }
        return;
    }
    case UI_browser_additem:
        if (own || !m_treeView)
            return;
        if (value.temporary)
            m_treeView->AddPlaylist(key, true);
        else
            m_treeView->AddFavoriteFolder(key);
        return;
    case UI_browser_deleteitem:
        if (own || !m_treeView)
            return;
        if (value.temporary) {
            // Asked here too; a playlist this tree does not show is no node to delete.
            const QModelIndex index = m_treeView->playlistIndex(key);
            if (index.isValid())
                m_treeView->DeletePlaylist(index, true);
        } else
            m_treeView->DeleteFavoriteFolder(key);
        return;
    case UI_browser_renameitem:
        if (own || !m_treeView)
            return;
        if (!value.temporary) {
            m_treeView->RenameFavoriteFolder(key, item.value(1));
        } else {
            const QModelIndex index = m_treeView->playlistIndex(key);
            // An unknown playlist or an empty new name leaves the file alone.
            if (index.isValid() && !item.value(1).isEmpty())
                m_treeView->browserModel()->RenamePlaylistFile(index.parent(), index, item.value(1));
        }
        return;
    case UI_edit_bpm:
        m_trackTable->SmartAdvise(value.text, UIChannelIdEnum(channel));
        m_trackTable->UpdateData();
        return;
    case UI_show_panel:
        m_trackTable->UpdateData();
        return;
    case UI_double_bpm:
    case UI_divide_bpm:
    case UI_modify_bpm:
        // Only a string value carries a track path; other kinds have nothing to advise on.
        if (value.kind == VALUE_string) {
            m_trackTable->SmartAdvise(value.text, UIChannelIdEnum(channel));
            m_trackTable->UpdateData();
        }
        return;
    case UI_update_all_tracks_tables:
        // Every panel shows the chosen node, the sender too. A number no category can be
        // (a controller's or a keyboard's value) is not turned into one.
        if (!std::isfinite(value.number) || std::fabs(value.number) > 1e6)
            return;
        // Converting a double that does not fit an int is undefined in C++, so the range test
        // above must stay ahead of this cast.
        m_trackTable->UpdateView(value.text, CATEGORY(int(value.number)), value.extra);
        return;
    default:
        return;
    }
}

// ----- favourite folders and playlists -----------------------------------------------------------

QModelIndex LibraryBrowser::currentPlaylistNode() const
{
    if (!m_treeView)
        return {};
    const QModelIndex current = m_treeView->currentIndex();
    // A valid result implies that m_treeView exists, which is why callers use the tree after
    // testing only the index.
    return current.data(BrowserModel::BrowserCategoryRole).toInt() == CATEGORY_PLAYLIST ? current : QModelIndex();
}

void LibraryBrowser::writePlaylistOf(bool allRows)
{
    // No choice ends the export without touching the tree. allRows is false from CreatePlaylist
    // and true from SavePlaylist.
    const std::optional<ExportChoice> choice = prompts().askExport(this, QStringLiteral("Playlist"));
    if (!choice)
        return;
    QString path;
    if (!choice->name.isEmpty()) {
        path = m_trackTable->createPlaylist(choice->name, choice->format, allRows);
        if (path.isEmpty())
            sendBrowserError(tr("The playlist %1 could not be written.").arg(choice->name));
    }
    // The new playlist is shown and chosen in the tree, and listed in the other panels.
    if (m_treeView)
        m_treeView->AddPlaylist(path, false);
    // The other panels hear of the playlist only once its file has been written.
    if (!path.isEmpty())
        UpdatePlaylist(path);
}

void LibraryBrowser::UpdatePlaylist(const QString& path)
{
    control_value v;
    v.text = m_uuid;
    v.temporary = true; // a playlist, not a favourite folder
    v.extra = path;
    sendAction(UI_browser_additem, m_channel, v, true);
}

void LibraryBrowser::CreatePlaylist()
{
    writePlaylistOf(false);
}

void LibraryBrowser::SavePlaylist()
{
    writePlaylistOf(true);
}

void LibraryBrowser::clearPlaylist()
{
    const QModelIndex current = currentPlaylistNode();
    if (!current.isValid())
        return;
    const QString path = current.data(BrowserModel::BrowserFilePathRole).toString();
    // The emptied list is the playlist's: its file is emptied too.
    m_trackTable->searchModel()->clearPlaylist(path);
    // Storing has to follow the clearing, as the file is written from the model's state.
    m_trackTable->searchModel()->storePlaylist(path);
}

void LibraryBrowser::removeDupItem()
{
    const QModelIndex current = currentPlaylistNode();
    if (!current.isValid())
        return;
    m_trackTable->RemoveDuplicateItems();
    m_trackTable->searchModel()->storePlaylist(current.data(BrowserModel::BrowserFilePathRole).toString());
}

void LibraryBrowser::RenamePlaylist()
{
    // Playlist nodes only (the tree reports the outcome, see the constructor).
    if (currentPlaylistNode().isValid())
        m_treeView->RenamePlaylist(QModelIndex(), false);
}

void LibraryBrowser::AddFavoritefolder()
{
    if (!m_treeView)
        return;
    // Read before SelectFavoriteFolder moves the current node; read later, the message to the
    // other panels would name whichever node is chosen then.
    const QString path = m_treeView->currentIndex().data(BrowserModel::BrowserFilePathRole).toString();
    const bool added = m_treeView->AddFavoriteFolder(QModelIndex());
    // The newest favourite becomes the tree's chosen node (also when the current node was
    // no folder), and the button has done its work.
    m_treeView->SelectFavoriteFolder();
    if (m_favoriteButton)
        m_favoriteButton->hide();
    if (added)
        broadcastTreeChange(UI_browser_additem, path, false);
}

// Gives false, and tells the other panels nothing, when there is no tree or the tree did not add
// the folder.
bool LibraryBrowser::addFavorite(const QString& path)
{
    if (!m_treeView || !m_treeView->AddFavoriteFolder(path))
        return false;
    broadcastTreeChange(UI_browser_additem, path, false);
    return true;
}

void LibraryBrowser::RenameFavFolder()
{
    if (!m_treeView)
        return;
    BrowserTreeItem* node = m_treeView->browserModel()->nodeOf(m_treeView->currentIndex());
    if (!node || node->m_category != CATEGORY_FAVORITE_FOLDER)
        return;
    // Taken before the rename, so that the message names the folder by the id it had when the
    // other panels last heard of it. An empty name afterwards means no rename, and nothing is
    // sent.
    const QString id = node->m_id;
    const QString name = m_treeView->RenameFavoriteFolder(QModelIndex(), false);
    if (!name.isEmpty())
        broadcastTreeChange(UI_browser_renameitem, id, false, name);
}

void LibraryBrowser::DeleteFavFolder()
{
    if (!m_treeView)
        return;
    BrowserTreeItem* node = m_treeView->browserModel()->nodeOf(m_treeView->currentIndex());
    if (!node || node->m_category != CATEGORY_FAVORITE_FOLDER)
        return;
    // Only the folder's place in the tree goes, without a question: its files stay.
    const QString id = node->m_id;
    // id is a copy made beforehand, because node belongs to the tree and must not be used once its
    // folder is deleted. The message follows only a successful deletion.
    if (m_treeView->DeleteFavoriteFolder(id))
        broadcastTreeChange(UI_browser_deleteitem, id, false);
}

void LibraryBrowser::DeletePlaylist()
{
    // The tree asks, deletes the stored playlist by its file and makes "Playlists" current.
    if (currentPlaylistNode().isValid())
        m_treeView->DeletePlaylist(QModelIndex(), false);
}

void LibraryBrowser::deleteTreeItem(const QModelIndex& index, bool playlist)
{
    // The other panels delete the node in their own trees; this panel deletes nothing. They
    // find it by the playlist's file or the favourite's id (an index of this tree means
    // nothing in theirs).
    BrowserTreeItem* node = m_treeView ? m_treeView->browserModel()->nodeOf(index) : nullptr;
    // Without a tree or node the key is empty; a playlist is named by its file path, a favourite
    // folder by its id. These are the same keys the delete case in received_ui_action looks up.
    const QString key = !node ? QString() : playlist ? index.data(BrowserModel::BrowserFilePathRole).toString() : node->m_id;
    control_value v;
    v.text = m_uuid;
    v.temporary = playlist;
    v.extra = QStringList{key, QString()};
    sendAction(UI_browser_deleteitem, m_channel, v, true);
}

} // namespace view
} // namespace dj
