#pragma once
// The library browser panel, in its two kinds: the full browser (channel 0) with the folder
// tree, its tool-button column, the track table, the search column and the cover picture;
// and a deck browser (a deck's channel) with a track table, a bottom bar and a search line.
// The DJ finds tracks here, loads and pre-listens them, searches as they type, and renames,
// removes, deletes, moves and copies their files. Requests to the engine, the skin window
// and the other browser panels leave as UI actions through do_action; the library is called
// directly. Every browser panel receives the skin window's broadcast of UI actions and
// ignores the ones it sent itself.
//
// GUI thread.

#include "app/Track.h"
#include "app/bus/audio_enum.h"
#include "app/bus/browser_categories.h"
#include "app/bus/control_value.h"
#include "app/bus/error_enum.h"
#include "app/bus/settings_categories.h"
#include "app/bus/ui_actions.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <memory>
#include <functional>
#include <optional>

class QAbstractButton;
class QAction;
class QActionGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QResizeEvent;
class QSlider;
class QSplitter;
class QVBoxLayout;

namespace dj {
class MappingData;

namespace dbase {
class FileInfosDialog;
}

namespace view {

class CheckLibWidget;
class ExplorerTreeView;
class IconButton;
class PlaylistView;
class TrackListView;

// What the skin says of one browser element.
struct BrowserLook {
    int channel = 0;
    bool deckBrowser = false;
    QFont mainFont;
    QColor selectedOptionsColor = Qt::white;
    int thumbWidth = 14;
    int thumbHeight = 6;
    QString parentName; // a deck browser beside a "left" panel shows the left panels
};

struct ExportChoice {
    QString name;
    int format = 0;
};

// The questions the panel asks the user; tests answer them.
struct BrowserPrompts {
    std::function<bool(const QString& title, const QString& text)> question;
    // A folder chosen under `caption` from `start`; `options` are QFileDialog::Options.
    std::function<QString(QWidget* parent, const QString& caption, const QString& start, int options)> chooseFolder;
    // The name dialog of a new playlist or a history export ("Playlist" or "History"):
    // the entered name and the format number, nothing when it was cancelled.
    std::function<std::optional<ExportChoice>(QWidget* parent, const QString& kind)> askExport;
};

class LibraryBrowser : public QWidget {
    Q_OBJECT
public:
    LibraryBrowser(QWidget* parent, const BrowserLook& look);
    ~LibraryBrowser() override;

    static void setPrompts(const BrowserPrompts& prompts);
    static BrowserPrompts& prompts();

    // Reads "FADE LENGTH": the number of the stored text ("8s" or "8"), its first "s" read
    // as a blank; 0 when it is no number.
    static int fadeNumberFromStored(const QString& stored);

    int channel() const { return m_channel; }
    QString uuid() const { return m_uuid; }
    TrackListView* trackTable() const { return m_trackTable; }
    ExplorerTreeView* treeView() const { return m_treeView; }
    QLineEdit* searchEdit() const { return m_searchEdit; }
    QLabel* coverLabel() const { return m_coverLabel; }
    bool treeFocused() const { return m_treeFocused; }
    QList<QAction*> searchFieldActions() const { return m_searchFieldActions; }
    QList<QAction*> fadeLengthActions() const { return m_fadeActions; }
    QAction* repeatAction() const { return m_repeatAction; }
    QAction* autoRemovePlayedAction() const { return m_autoRemovePlayedAction; }
    QAction* automixAction() const { return m_automixAction; }
    QAction* continueAutomixAction() const { return m_continueAutomixAction; }
    QAction* allSongsAction() const { return m_allSongsAction; }
    QMenu* tracksMenu() const { return m_tracksMenu; }
    QMenu* searchOptionsMenu() const { return m_searchOptionsMenu; }
    QMenu* playlistMgmtMenu() const { return m_playlistMgmtMenu; }
    QMenu* playlistMenu() const { return m_playlistMenu; }
    QMenu* favoriteMenu() const { return m_favoriteMenu; }
    QMenu* dbManagementMenu() const { return m_dbManagementMenu; }
    IconButton* manageLibraryButton() const { return m_manageLibraryButton; }
    IconButton* automixButton() const { return m_automixButton; }
    IconButton* searchOptionsButton() const { return m_searchOptionsButton; }
    IconButton* favoriteButton() const { return m_favoriteButton; }
    IconButton* playlistMgmtButton() const { return m_playlistMgmtButton; }
    IconButton* partyButton() const { return m_partyButton; }
    IconButton* createPlaylistButton() const { return m_createPlaylistButton; }
    IconButton* clearPlayedButton() const { return m_clearPlayedButton; }
    IconButton* stopAnalyzeButton() const { return m_stopAnalyzeButton; }
    QWidget* checkPanel() const;
    QWidget* tracksPanel() const { return m_tracksPanel; }
    // Entries of the tracks menu as they stand for the current selection (empty when the
    // menu would not open).
    QList<QAction*> prepareTracksMenu();

    // Mapping mode: the editor the full browser hosts in place of its tree, table and
    // search column while mapping mode runs (null otherwise). One full browser hosts it,
    // the oldest one alive; null when the window has none.
    QWidget* mappingEditor() const { return m_mappingWidget.data(); }
    static LibraryBrowser* mappingEditorHost();
    QWidget* splitter() const;
    QWidget* searchPanel() const { return m_searchPanel; }
    // The party menu ("&Create a party", "&Get party info", "&Empty party").
    QMenu* partyMenu() const { return m_partyMenu; }
    // The menu the playlist management and party buttons open now: the menu of the tree's
    // selected node's kind; null when there is none.
    QMenu* favPlaylistMenu() const;

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void send_error(dj::DJErrorEnum error, int channel, QVariant value);

public slots:
    // ----- category switch, search and totals ------------------------------------------------
    void UpdateTracksTables(const QString& path, dj::dbase::CATEGORY category, const QVariant& value);
    void UpdateTrackList(const QString& path, bool listFinished);
    void UpdateTrackList(const dj::dbase::TrackList& tracks, bool flag);
    void SearchTrack();
    void ClearSearchText();
    void global_search_option_changed(bool on);
    void updateTotalTime();
    void LoadingFilesMessageSlot(const QString& message);
    void received_update_current_tracks_table();
    void updateTableViewSlot();

    // ----- loading and selection ----------------------------------------------------------------
    void LoadFile(const QModelIndex& index);
    void PreListenTrack();
    void TracklistItemSelected(const QModelIndex& index);
    // Full browser: the create-playlist button shows while tracks are selected outside a
    // playlist (the cover follows a single selected track).
    void ShowCreatePlaylist();
    // Mixes the table's current track on the browser's channel ("&Mix now").
    void MixSong(dj::UIChannelIdEnum channel);
    // "mix" (mix true) or "mix_load" of the row's track on the channel.
    void MixSong(const QModelIndex& index, dj::UIChannelIdEnum channel, bool mix);

    // ----- bus -------------------------------------------------------------------------------
    void received_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void received_settings_changed(dj::SettingsCategory_enum category);

    // ----- tool buttons and menus ----------------------------------------------------------
    void ClearPlayedTracks();
    void MenuSearchOptions();
    // The library management menu at the mouse pointer.
    void ManageLibraries();
    void MenuTracklist(const QPoint& point);
    void FadeDurationChanged();
    void RepeatPlaylist();
    void StartAutomix();
    void ContinueAutomix();
    void AddFavoritefolder();
    // Makes a folder a favourite here and in every other browser panel.
    bool addFavorite(const QString& path);
    void RenameFavFolder();
    void DeleteFavFolder();
    void DeletePlaylist();
    void RenamePlaylist();
    // A new playlist file of the selected rows, shown in every panel's tree.
    void CreatePlaylist();
    // The same of every row the table shows.
    void SavePlaylist();
    // Empty the shown playlist, or drop its repeated tracks, in the table and in its file.
    void clearPlaylist();
    void removeDupItem();
    void shufflePlaylist();
    // Tells the other browser panels of a playlist file to show in their trees.
    void UpdatePlaylist(const QString& path);
    // The temporary playlist view's played tracks go, or its auto-remove flag follows
    // "Auto remove played"; nothing without that view (no browser places one).
    void removePlaylistItem();
    void AutoremovePlaylistItem();
    // "load" of the entry's track on the browser channel (no signal reaches it).
    void PlayPlaylistFile(const QModelIndex& index);
    // The playlist menu at the mouse pointer (no signal reaches it).
    void MenuPlaylist(const QPoint& point);
    // Sends "extend_browser" on channel 0.
    void ExtendBrowser();
    // The side panels of the splitter: collapsed to 15 pixels and expanded again unless
    // locked; the locks (no signal reaches these).
    void ToggleLPannelOut();
    void ToggleLPannelIn();
    void ToggleRPannelOut();
    void ToggleRPannelIn();
    void clickLLock();
    void clickRLock();
    // Declared commands that only say they are not implemented.
    void TitleFromTag();
    void TitleFromFile();
    void ReloadTags();
    void EraseComments();
    void RemoveFilefromDB();
    void AddFiletoDB();
    void LoadPlaylist();
    void RepeatSong();
    // Redraws the table (nothing connects it).
    void UpdateTracksFinished();
    // The next queued file of the re-analysis (nothing connects it).
    void receieve_analyze_track_message();
    // Does nothing; no menu reaches it.
    void scan_disks();
    // The Delete key on a playlist or favourite node of the tree.
    void deleteTreeItem(const QModelIndex& index, bool playlist);
    void FocusChanged(bool treeFocused);
    // The deck browser's show-panel button: the panels beside its deck.
    void ShowDeckPanel();
    void ShowFavPlaylistMenu();

    // ----- mapping mode and party ---------------------------------------------------------
    void received_mapping_mode_changed(dj::MappingData* data);
    void received_mapping_mode_finished(bool accepted);
    void UploadPartyToServer();
    void GetPartyInfoFromServer();
    void EmptyCurrentParty();

    // ----- track information and analysis ---------------------------------------------------
    void FileInfos();
    void ManualEditBPM();
    void ReAnalyzeBPM();
    void RelocateTrack();

    // ----- library maintenance ------------------------------------------------------------------
    void checkLib();
    void analyze();
    void import_folder();
    void import_lib();
    void CloseCheckLibPanel();
    void RefreshFavFolder();
    void StopAnalyze();
    void ShowStopAnalyze(bool show);
    void HideStopAnalyze();
    void ProcessCoverForSelectedTrack(const QModelIndex& index);
    void updateCoverForTrack(const QString& path, const QSize& size, const QVariant& value);

    // ----- track files ------------------------------------------------------------------------
    void RenameFile();
    void RemoveFile();
    void DeleteFile();
    void RemoveSong();
    void MoveToFile();
    void CopyToFile();
    void OpenInExplorer();

protected:
    void resizeEvent(QResizeEvent* event) override;

public:
    // Takes an edited record: saves it, writes its tags when the settings allow (a failed
    // write is reported) and tells the decks holding the file. False when the tags were
    // not written.
    bool applyTrackEdit(const dj::dbase::TrackPtr& track);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Stored options (the library's settings table, group "BROWSER").
    void SaveSearchOptionsToDB();
    void SavePlaylistMgmtMenuOptionsToDB();
    void SaveFadeDurationToDb();
    void LoadSearchOptionsFromDB();
    void LoadPlaylistMgmtMenuOptionsFromDB();
    void LoadFadeDurationFromDB();

    // Shows or hides a tool button of the left column by its priority: when the column has
    // no room, a button of lower priority gives way, else the button waits for room.
    void TrySetButtonVisibilityWithPriority(IconButton* button, bool visible);
    int visibleColumnButtons() const;
    void setMaxVisibleButtons(int count) { m_maxVisibleButtons = count; }
    int maxVisibleButtons() const { return m_maxVisibleButtons; }
    // Gives every button of the left column the side 22 (small) or 35 pixels.
    void SetSizeForLButtons(bool small);

private:
    void initView(bool deckBrowser);
    void BuildFadeDurationMenu();
    void BuildMenuPlaylistMgmt();
    void BuildMenuPartyMgmt();
    QMenu* BuildSearchOptionsMenu();
    void BuildTracksMenu();
    void BuildFavoriteMenu();
    void BuildDbManagementMenu();
    // The playlist menu ("&Mix now", "&Remove"), built on first use.
    void BuildMenuPlaylist();
    // The cover goes and the create-playlist button hides when no row is selected: true.
    bool noRowSelected(const QModelIndexList& rows);
    // Folds a side panel away (collapse) or back, unless it is locked or so already.
    void toggleSide(bool left, bool collapse);
    // Sets the splitter's three panes after a side toggle.
    void setSideSizes(bool left, bool collapsing);
    void showSide(bool left, bool shown);
    void notImplemented(const char* signature);
    void dropMappingEditor();
    static void registerMappingHost(LibraryBrowser* panel);
    static void unregisterMappingHost(LibraryBrowser* panel);
    void sendAction(dj::UIActionEnum action, int channel, const dj::control_value& value, bool learnable);
    void sendBrowserError(const QString& text, bool learnable = true);
    dj::dbase::TrackPtr trackOf(const QModelIndex& index) const;
    dj::dbase::TrackList selectedTracks() const;
    int treeCategory() const;
    void removeFromCurrentList(const dj::dbase::TrackList& tracks);
    // Writes a playlist file of the selected rows (or of every row shown) and shows it in
    // every panel's tree.
    void writePlaylistOf(bool allRows);
    // The tree's current node when it is a playlist file, else invalid.
    QModelIndex currentPlaylistNode() const;
    // The tracks a move or copy acts on (the selected rows, or the current row alone) and the
    // folder it goes to, asked starting in the first track's folder; false when there is no
    // track or the user cancelled.
    bool moveOrCopyTarget(dj::dbase::TrackList& tracks, QString& folder);
    bool openCheckPanel();
    void StartAnalyzeTrack();
    void broadcastTreeChange(dj::UIActionEnum action, const QString& key, bool playlist, const QString& name = {});
    void switchToTable();
    void toggleCurrentFolder();
    void tableStep(int direction);
    void treeStep(int direction);
    void loadOntoDeck(int deck);
    static QColor brightAlternateColour();
    bool HideALessPriorityButton(int priority);
    void ShowATempHiddenButton();

    int m_channel = 0;
    QString m_uuid;
    QString m_deckPanelNames;
    std::array<bool, 2> m_deckPlaying{{false, false}};
    bool m_treeFocused = false;
    bool m_writeTags = true;
    bool m_analyzeStarted = false;
    bool m_searching = false;
    int m_maxVisibleButtons = 4;
    int m_thumbWidth = 14;
    int m_thumbHeight = 6;
    QModelIndex m_lastTrackIndex;
    dj::dbase::FileInfosDialog* m_fileInfosDialog = nullptr;
    CheckLibWidget* m_checkLibPanel = nullptr;
    QStringList m_analyzeQueue;
    int m_analyzeIndex = 0; // open while it waits for its cover

    QSplitter* m_splitter = nullptr;
    QHBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_deckMainLayout = nullptr;
    QWidget* m_leftPanel = nullptr;
    QWidget* m_buttonsPanel = nullptr;
    QWidget* m_foldersPanel = nullptr;
    QWidget* m_tracksPanel = nullptr;
    QWidget* m_searchPanel = nullptr;
    QWidget* m_deckBottomBar = nullptr;
    QWidget* m_treeRow = nullptr;
    QWidget* m_searchRow = nullptr;
    QLabel* m_foldersLabel = nullptr;
    QLabel* m_searchLabel = nullptr;
    QLabel* m_coverLabel = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QSlider* m_treeVertSlider = nullptr;
    QSlider* m_tableVertSlider = nullptr;
    ExplorerTreeView* m_treeView = nullptr;
    TrackListView* m_trackTable = nullptr;

    IconButton* m_favoriteButton = nullptr;
    IconButton* m_createPlaylistButton = nullptr;
    IconButton* m_clearPlayedButton = nullptr;
    IconButton* m_showDeckPanelButton = nullptr;
    IconButton* m_manageLibraryButton = nullptr;
    IconButton* m_playlistMgmtButton = nullptr;
    IconButton* m_partyButton = nullptr;
    IconButton* m_stopAnalyzeButton = nullptr;
    IconButton* m_automixButton = nullptr;
    IconButton* m_clearSearchButton = nullptr;
    IconButton* m_searchOptionsButton = nullptr;
    QList<IconButton*> m_columnButtons;
    QList<IconButton*> m_tempHiddenButtons;

    QMenu* m_tracksMenu = nullptr;
    QMenu* m_fileOperationsMenu = nullptr;
    QAction* m_preListenAction = nullptr;
    QAction* m_fileInfosAction = nullptr;
    QAction* m_relocateAction = nullptr;
    QAction* m_reAnalyzeAction = nullptr;
    QAction* m_manualBpmAction = nullptr;
    QMenu* m_bpmMenu = nullptr;
    QAction* m_renameFileAction = nullptr;
    QAction* m_removeFileAction = nullptr;
    QAction* m_deleteFileAction = nullptr;
    QAction* m_copyToAction = nullptr;
    QAction* m_moveToAction = nullptr;
    QAction* m_revealAction = nullptr;
    QAction* m_mixNowAction = nullptr;
    QAction* m_removeFromPlaylistAction = nullptr;
    QMenu* m_searchOptionsMenu = nullptr;
    QActionGroup* m_searchOptionsGroup = nullptr;
    QList<QAction*> m_searchFieldActions;
    QAction* m_allSongsAction = nullptr;
    QMenu* m_playlistMgmtMenu = nullptr;
    QMenu* m_fadeLengthMenu = nullptr;
    QActionGroup* m_fadeLengthGroup = nullptr;
    QList<QAction*> m_fadeActions;
    QAction* m_automixAction = nullptr;
    QAction* m_continueAutomixAction = nullptr;
    QAction* m_repeatAction = nullptr;
    QAction* m_renamePlaylistAction = nullptr;
    QAction* m_clearPlaylistAction = nullptr;
    QAction* m_deletePlaylistAction = nullptr;
    QAction* m_shufflePlaylistAction = nullptr;
    QAction* m_removeDuplicatesAction = nullptr;
    QAction* m_savePlaylistAction = nullptr;
    QAction* m_autoRemovePlayedAction = nullptr;
    QAction* m_removePlayedAction = nullptr;
    // The playlist menu and its entries, made on first use.
    QMenu* m_playlistMenu = nullptr;
    QAction* m_repeatSongAction = nullptr;
    QAction* m_playlistMixNowAction = nullptr;
    QAction* m_playlistRemoveAction = nullptr;
    // No browser places the temporary playlist view: it stays null.
    PlaylistView* m_playlistView = nullptr;
    // "Extend Browser": in no layout (no tool button column holds it).
    std::unique_ptr<IconButton> m_extendBrowserButton;
    // The side panels: both locked and expanded at first; their lock and expand buttons
    // are not made.
    struct Side {
        bool locked = true;
        bool collapsed = false;
        QAbstractButton* lockButton = nullptr;
        QAbstractButton* expandButton = nullptr;
    };
    Side m_leftSide;
    Side m_rightSide;
    int m_leftWidth = 0;
    int m_rightWidth = 0;
    bool m_widthsTaken = false;
    QMenu* m_favoriteMenu = nullptr;
    QMenu* m_dbManagementMenu = nullptr;
    QMenu* m_partyMenu = nullptr;
    QPointer<QWidget> m_mappingWidget;
};

} // namespace view
} // namespace dj
