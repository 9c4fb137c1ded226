/*
 * Puts together the browser panel from folder tree, track table, search box and tool buttons, and
 * passes what the user does in it on as actions. The main browser and the deck browsers, which
 * have no tree, share this code, so widgets of the tree side are tested for null where both can
 * pass. A node chosen in the tree reaches UpdateTracksTables(), which refills the table and
 * reports list and total time; library signals arrive through the UpdateTrackList() overloads.
 * Menu options are read from the library during construction and stored again by the destructor.
 */
#include "dbase/ui/LibraryBrowser.h"

#include "app/app_settings.h"
#include "app/helpers.h"
#include "app/nametables.h"
#include "app/settings_manager.h"
#include "dbase/BrowserModel.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/CheckLibWidget.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/ExportFormatPopup.h"
#include "dbase/ui/IconButton.h"
#include "dbase/ui/TrackItemDelegate.h"
#include "dbase/ui/TrackListView.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QEvent>
#include <QResizeEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QUuid>
#include <QVBoxLayout>

namespace dj {
namespace view {

using namespace dj::dbase;

namespace {

const char* const kHorizontalScrollStyle =
    "QScrollBar:horizontal { border-image: url(:/sampler/h_scroll_bgnd.png) ; height: 14px;  margin: 0px 14px 0px "
    "14px;} QScrollBar::handle:horizontal {min-width:6px; max-width:6px;height: 14px;  "
    "border-image:url(:/sampler/h_scroll_thumb.png)no-repeat; border-left: 1px transparent;border-right: 1px "
    "transparent; margin: 1px 0px 1px 0px; }  QScrollBar::add-line:horizontal {  border: 0px solid transparent; "
    "background: transparent;  width: 10px; subcontrol-position: right; subcontrol-origin: margin;} "
    "QScrollBar::sub-line:horizontal {  border: 0px solid transparent; background: transparent;  width: 10px; "
    "subcontrol-position: left;  subcontrol-origin: margin;} QScrollBar:left-arrow:horizontal {width:0px; height: "
    "0px;}QScrollBar::right-arrow:horizontal {width:0px; height: 0px;}QScrollBar::add-page:horizontal, "
    "QScrollBar::sub-page:horizontal {    background: none;} ";

// The browser's menus: one dark style, with the differences of some menus.
const char* const kMenuStyle =
    "QMenu {background:#1f1c1e;color:white;}QMenu::item{background:#1f1c1e;color:white;}"
    "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
    "QMenu::item:disabled{background:gray;}";
// The "exclusive" state matches actions of an exclusive action group, as in the fade length menu,
// which is the one that adds these rules.
const char* const kExclusiveChecks =
    "QMenu::indicator:exclusive:unchecked {image: url(:/sampler/checkbox_normal_settings.png);}"
    "QMenu::indicator:exclusive:unchecked:selected {image: url(:/sampler/checkbox_normal_settings.png);}"
    "QMenu::indicator:exclusive:checked {image: url(:/sampler/checkbox_selected_settings.png);}"
    "QMenu::indicator:exclusive:checked:selected {image: url(:/sampler/checkbox_selected_settings.png);}";
// Counterpart for actions that can be checked side by side: the search fields, whose group is not
// exclusive, and "&All Songs", which is in no group.
const char* const kNonExclusiveChecks =
    "QMenu::indicator:non-exclusive:unchecked {image: url(:/sampler/checkbox_normal_settings.png);}"
    "QMenu::indicator:non-exclusive:unchecked:selected {image: url(:/sampler/checkbox_normal_settings.png);}"
    "QMenu::indicator:non-exclusive:checked {image: url(:/sampler/checkbox_selected_settings.png);}"
    "QMenu::indicator:non-exclusive:checked:selected {image: url(:/sampler/checkbox_selected_settings.png);}";
const char* const kTracksMenuStyle =
    "QMenu {background:#1f1c1e;color:white;border: 2px solid white;}QMenu::item{background:#1f1c1e;color:white;}"
    "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
    "QMenu::item:disabled{color:gray;}QMenu::separator{background:white;height:0.5px;}";
const char* const kBpmMenuStyle =
    "QMenu {background:#1f1c1e;color:white;border: 2px solid white;}QMenu::item{background:#1f1c1e;color:white;}"
    "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
    "QMenu::item:disabled{color:gray;}";
const char* const kFileOperationsMenuStyle =
    "QMenu {background:#1f1c1e;color:white;border: 2px solid white;}QMenu::item{background:#1f1c1e;color:white;}"
    "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
    "QMenu::item:disabled{background:gray;}";

// The vertical slider that stands in for a scroll bar; its groove rule stands twice in the
// table's sheet.
QString sliderSheet(int w, int h, bool table)
{
    const QString groove = QStringLiteral("QSlider::groove:vertical {background: qradialgradient(cx:0.5, cy:0.5, "
                                          "radius:0.5, fx:0.5, fy:0.5,stop:0 #8B8B87, stop:1 #4F5348 );width:2px ;}");
    // The negative side margin lets the handle stand out over the 2 pixel groove on both sides.
    // With a width of 15 it is 7, since the division drops the half.
    const QString handle = QStringLiteral("QSlider::handle:vertical {  background: #82E8FF; border: 0px solid #5c5c5c; "
                                          "width:%1px;height:%2px;  margin: 0 -%3px;}")
                               .arg(w)
                               .arg(h)
                               .arg(w / 2);
    if (!table)
        return handle + groove;
    return QStringLiteral("QSlider::groove:vertical {background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, "
                          "fy:0.5,stop:0 #8B8B87, stop:1 #4F5348 );width:2px;}")
           + handle + groove;
}

// Goes by index with the texts in BuildFadeDurationMenu(): entry 3 is the 4 behind "4s". Both
// lists have to be changed together.
const int kFadeSeconds[6] = {0, 1, 2, 4, 8, 16};

// The prefix must be spelled exactly like this, because it is part of the resource path.
QString img(const char* name)
{
    return QStringLiteral(":/ChangebleSkin/") + QLatin1String(name);
}

// Makes a button without a parent: the caller has to put it into a layout, which gives it one. A
// higher priority number means a less important button, which gives way earlier; an empty tip
// leaves the button without a tool tip.
IconButton* makeButton(const char* normal, const char* disabled, const char* hover, const char* pressed,
                       const QString& tip, int priority)
{
    auto* b = new IconButton(img(normal), img(disabled), img(hover), img(pressed));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    b->setPriority(priority);
    return b;
}

// The prompts that show real dialogs. The question is true for Yes alone, so closing the box means
// no; the folder choice gives an empty string when it is cancelled.
BrowserPrompts defaultPrompts()
{
    BrowserPrompts p;
    p.question = [](const QString& title, const QString& text) {
        return QMessageBox::critical(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    p.chooseFolder = [](QWidget* parent, const QString& caption, const QString& start, int options) {
        return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::Options(options));
    };
    p.askExport = [](QWidget* parent, const QString& kind) -> std::optional<ExportChoice> {
        ExportFormatPopup dialog(parent, kind);
        // The dialog closes with 1 from its accept() and with 0 when it is cancelled. No value is
        // thus different from a choice with an empty name, which some kinds allow.
        if (dialog.exec() != 1)
            return std::nullopt;
        return ExportChoice{dialog.GetFileName(), dialog.GetFormat()};
    };
    return p;
}

} // namespace

// One set of prompts for all browsers of the program, made on first use. It is handed out by
// reference, so a change takes effect for every later question.
BrowserPrompts& LibraryBrowser::prompts()
{
    static BrowserPrompts p = defaultPrompts();
    return p;
}

// Takes over the prompts that are set and puts the default in place of each empty one, so the
// stored functions can be called without a test. Passing an empty BrowserPrompts therefore
// restores the defaults.
void LibraryBrowser::setPrompts(const BrowserPrompts& p)
{
    BrowserPrompts d = defaultPrompts();
    prompts().question = p.question ? p.question : d.question;
    prompts().chooseFolder = p.chooseFolder ? p.chooseFolder : d.chooseFolder;
    prompts().askExport = p.askExport ? p.askExport : d.askExport;
}

// Builds the widgets in an order that later steps rely on: the menus and single widgets first,
// then initView(), which arranges them, then the library connections, and at the end the first
// fill. The look decides between the main browser, which gets a tree, and a deck browser, which
// gets none; m_treeView is what the later code tests to tell them apart.
LibraryBrowser::LibraryBrowser(QWidget* parent, const BrowserLook& look)
    : QWidget(parent)
    , m_channel(look.channel)
    , m_uuid(QUuid::createUuid().toString())
{
    registerTrackTypes();
    m_thumbWidth = look.thumbWidth;
    m_thumbHeight = look.thumbHeight;
    // Two panel names joined by "^", sent as one text by ShowDeckPanel(). A parent name without
    // "left" in it is taken for the right side.
    if (look.deckBrowser)
        m_deckPanelNames = look.parentName.contains(QLatin1String("left"))
                               ? QStringLiteral("left_browser_arr^left_disk")
                               : QStringLiteral("right_browser_arr^right_disk");

    QPalette pal;
    const QColor back = look.deckBrowser ? QColor(Qt::transparent) : QColor(QStringLiteral("#1F1F1D"));
    pal.setColor(QPalette::All, QPalette::Text, Qt::white);
    pal.setColor(QPalette::All, QPalette::Window, back);
    pal.setColor(QPalette::All, QPalette::Base, back);
    pal.setColor(QPalette::All, QPalette::AlternateBase,
                 look.deckBrowser ? QColor(Qt::transparent) : QColor(QStringLiteral("#282828")));
    QLinearGradient highlight(0, 0.5, 1, 0.5);
    // Coordinates from 0 to 1 then refer to the painted area, so the gradient spans a selected
    // cell of whatever width.
    highlight.setCoordinateMode(QGradient::ObjectBoundingMode);
    highlight.setColorAt(0, QColor(47, 86, 94));
    highlight.setColorAt(0.5, QColor(64, 64, 63));
    highlight.setColorAt(1, QColor(47, 86, 94));
    pal.setBrush(QPalette::All, QPalette::Highlight, QBrush(highlight));
    pal.setColor(QPalette::All, QPalette::BrightText, look.selectedOptionsColor);
    pal.setColor(QPalette::All, QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::All, QPalette::HighlightedText, Qt::white);
    setPalette(pal);

    m_splitter = new QSplitter(this);
    m_treeVertSlider = new QSlider(Qt::Vertical, this);
    m_treeVertSlider->setStyleSheet(sliderSheet(m_thumbWidth, m_thumbHeight, false));
    m_treeVertSlider->hide();
    // A vertical slider has its minimum at the bottom, a scroll bar at the top. The inversion
    // makes both run the same way.
    m_treeVertSlider->setInvertedAppearance(true);

    if (!look.deckBrowser) {
        // Deck browsers skip this block, which leaves them without tree and folder label; the
        // tree's slider exists in both and stays hidden there.
        m_treeView = new ExplorerTreeView(look.mainFont, this, m_channel, true);
        m_treeView->setPalette(pal);
        m_treeView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_treeView->verticalScrollBar()->hide();
        m_treeView->horizontalScrollBar()->setStyleSheet(QLatin1String(kHorizontalScrollStyle));
        connect(m_treeView, &ExplorerTreeView::updateTracksTable, this, &LibraryBrowser::UpdateTracksTables);
        connect(m_treeView->browserModel(), &BrowserModel::updateTracksTable, this,
                &LibraryBrowser::updateTableViewSlot);
        connect(m_treeView, &ExplorerTreeView::deleteTreeItem, this, &LibraryBrowser::deleteTreeItem);
        // A playlist renamed in this tree: the table follows its file; a refused rename is
        // said.
        connect(m_treeView, &ExplorerTreeView::playlistRenamed, this, [this](const QString& from, const QString& to) {
            // The table is created further down in this constructor. The lambda reads the member
            // when the signal arrives, so the order does no harm here, whereas a direct connection
            // to the table would need it to exist already.
            m_trackTable->searchModel()->followRenamedPlaylist(from, to);
        });
        connect(m_treeView, &ExplorerTreeView::playlistRenameRefused, this,
                [this](const QString& message) { sendBrowserError(message); });
        connect(m_treeView->browserModel(), &BrowserModel::updateBrowserPlaylist, this, &LibraryBrowser::UpdatePlaylist);
        connect(m_treeView->browserModel(), &BrowserModel::playlistError, this,
                [this](const QString& message) { sendBrowserError(message); });
        // Slider and hidden scroll bar drive each other through two connections. This does not go
        // round in circles, because valueChanged is emitted only when the value really changes.
        // The table's slider is tied in the same way.
        connect(m_treeVertSlider, &QSlider::valueChanged, m_treeView->verticalScrollBar(), &QScrollBar::setValue);
        connect(m_treeView->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int lo, int hi) {
            // The range is passed on before the slider is shown; with nothing to scroll, as with a
            // range of 0 to 0, it disappears.
            m_treeVertSlider->setRange(lo, hi);
            m_treeVertSlider->setVisible(hi > lo);
        });
        connect(m_treeView->verticalScrollBar(), &QScrollBar::valueChanged, m_treeVertSlider, &QSlider::setValue);
        m_foldersLabel = new QLabel(tr("FOLDERS"));
        m_foldersLabel->setPalette(pal);
        m_foldersLabel->setFont(look.mainFont);
    }

    // The fade length menu has to come first, since BuildMenuPlaylistMgmt() inserts it as a
    // submenu.
    BuildFadeDurationMenu();
    BuildMenuPlaylistMgmt();
    BuildMenuPartyMgmt();

    m_clearPlayedButton = makeButton("clear_played_normal.png", "clear_played_disabled.png", "clear_played_hover.png",
                                     "clear_played_pressed.png", tr("Clear Played Tracks"), 7);
    // Starts hidden; resizeEvent() shows it once the library holds a track marked as played.
    m_clearPlayedButton->hide();
    connect(m_clearPlayedButton, &QToolButton::clicked, this, &LibraryBrowser::ClearPlayedTracks);

    // Global search is on at every start, whatever was stored before.
    global_settings.browser.global_search = true;
    // The flag in global_settings counts for this run either way; it is written to the settings
    // only if a settings manager already exists.
    if (settings_manager::exists())
        settings_manager::instance()->set_property(SETTINGS_BROWSER, QStringLiteral("global-search"),
                                                   QStringLiteral("1"));

    m_searchPanel = new QWidget(this);
    m_searchPanel->setPalette(pal);
    m_searchLabel = new QLabel(tr("SEARCH:"));
    m_searchLabel->setPalette(pal);
    m_searchLabel->setFont(look.mainFont);
    m_searchLabel->setStyleSheet(QStringLiteral("QLabel {border-image: url(:/ChangebleSkin/header_bgnd.png); "
                                                "margin-right:4px; margin-left:4px; padding-left: 2px;}"));
    m_searchEdit = new QLineEdit;
    m_searchEdit->setPalette(pal);
    m_searchEdit->setObjectName(QStringLiteral("browserSearch"));
    m_searchEdit->setStyleSheet(QStringLiteral(
        "QLineEdit{border-image: url(:/ChangebleSkin/search_box_bgnd.png);}"
        "QLineEdit QMenu {background:#1f1c1e;color:white;}QLineEdit QMenu::item{background:#1f1c1e;color:white;}"
        "QLineEdit QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, "
        "stop:1 #b3b3b3);}QLineEdit QMenu::item:disabled{color:gray;}QLineEdit{width : 105}"));
    m_searchEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Searches at each change of the text, including one made by code: ClearSearchText() and the
    // clearing in UpdateTracksTables() start a search through this connection.
    connect(m_searchEdit, &QLineEdit::textChanged, this, &LibraryBrowser::SearchTrack);
    m_clearSearchButton = makeButton("clear_search_txt_normal.png", "clear_search_txt_normal.png",
                                     "clear_search_txt_over.png", "clear_search_txt_pressed.png", tr("Clear Search"), -1);
    connect(m_clearSearchButton, &QToolButton::clicked, this, &LibraryBrowser::ClearSearchText);
    m_searchOptionsButton =
        makeButton("search2.png", "search2.png", "searchOver.png", "searchPressed.png", tr("Search Options"), -1);
    m_searchOptionsButton->setPopupMode(QToolButton::InstantPopup);
    // Must come after the global search flag was set above, because the menu takes the first state
    // of "&All Songs" from it.
    m_searchOptionsMenu = BuildSearchOptionsMenu();
    m_searchOptionsButton->setMenu(m_searchOptionsMenu);
    connect(m_searchOptionsButton, &QToolButton::clicked, this, &LibraryBrowser::MenuSearchOptions);
    // The button pops its menu up at once (it reports no click then): "&All Songs" follows the
    // global-search flag each time the menu opens.
    connect(m_searchOptionsMenu, &QMenu::aboutToShow, this,
            [this] { m_allSongsAction->setChecked(global_settings.browser.global_search); });
    connect(&global_settings, &app_settings::settings_changed, this, &LibraryBrowser::received_settings_changed);
    connect(&global_settings, &app_settings::mapping_mode_changed, this,
            &LibraryBrowser::received_mapping_mode_changed);

    m_trackTable = new TrackListView(this, m_channel, true);
    m_trackTable->setObjectName(QStringLiteral("browserTracks"));
    if (!look.deckBrowser)
        m_trackTable->setStyleSheet(QStringLiteral("QTableView {background:#1F1F1D;}"));
    m_tableVertSlider = new QSlider(Qt::Vertical);
    m_tableVertSlider->setStyleSheet(sliderSheet(m_thumbWidth, m_thumbHeight, true));
    m_tableVertSlider->hide();
    m_tableVertSlider->setInvertedAppearance(true);
    m_trackTable->setFont(look.mainFont);
    m_trackTable->horizontalHeader()->setFont(look.mainFont);
    m_trackTable->horizontalHeader()->setSectionsMovable(true);
    m_trackTable->horizontalHeader()->setPalette(pal);
    m_trackTable->horizontalHeader()->setStyleSheet(
        look.deckBrowser
            ? QStringLiteral("QHeaderView{background: transparent;}QHeaderView::section {border-image:url(:/ChangebleSkin/"
                             "header_bgnd.png);padding-left:4px; border: 1px solid transparent;  margin-left:5px; "
                             "margin-right:5px; }")
            : QStringLiteral("QHeaderView{background: #1F1F1D;}QHeaderView::section {background-color:#1F1F1D;"
                             "background-image:url(:/ChangebleSkin/header_bgnd.png);padding-right:4px;padding-left:4px;"
                             "border-bottom:0px solid transparent;border-top:0px solid transparent;border-left:0px solid "
                             "transparent;border-right: 0px solid #515E67;  margin-top:5px;margin-left:5px;"
                             "margin-right:5px;margin-bottom:0px;}"));
    // Frame, scroll bar and row height are set here rather than in the style sheet, which
    // FocusChanged() replaces as a whole in the main browser.
    m_trackTable->setFrameShape(QFrame::NoFrame);
    m_trackTable->setFrameShadow(QFrame::Plain);
    m_trackTable->horizontalScrollBar()->setStyleSheet(QLatin1String(kHorizontalScrollStyle));
    m_trackTable->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_trackTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_trackTable->setPalette(pal);
    // Rows are as high as a line of the chosen font plus 4 pixels, so a larger font does not get
    // cut off.
    m_trackTable->verticalHeader()->setDefaultSectionSize(QFontMetrics(look.mainFont).lineSpacing() + 4);
    BuildTracksMenu();
    // Without this policy the table would not emit customContextMenuRequested, and the track menu
    // would not open.
    m_trackTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_trackTable, &QWidget::customContextMenuRequested, this, &LibraryBrowser::MenuTracklist);
    connect(m_trackTable, &QAbstractItemView::doubleClicked, this, &LibraryBrowser::LoadFile);
    connect(m_trackTable, &QAbstractItemView::clicked, this, &LibraryBrowser::TracklistItemSelected);
    connect(m_tableVertSlider, &QSlider::valueChanged, m_trackTable->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_trackTable->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int lo, int hi) {
        m_tableVertSlider->setRange(lo, hi);
        m_tableVertSlider->setVisible(hi > lo);
    });
    connect(m_trackTable->verticalScrollBar(), &QScrollBar::valueChanged, m_tableVertSlider, &QSlider::setValue);
    connect(m_trackTable, &TrackListView::updateTotalTime, this, &LibraryBrowser::updateTotalTime);
    connect(m_trackTable->searchModel(), &SearchTableModel::sendLoadingMessage, this,
            &LibraryBrowser::LoadingFilesMessageSlot);

    // Expects search row, table, sliders and the clear-played button to exist, and for the main
    // browser the tree and its label. The splitter settings below need its result, as they refer
    // to the two panels it adds.
    initView(look.deckBrowser);

    m_trackTable->horizontalHeader()->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (m_treeView) {
        m_treeView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_treeView->header()->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_treeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        m_treeView->header()->setStretchLastSection(false);
        m_treeView->setAutoScroll(true);
        // Extra width is shared 20 to 80 between the folder side and the tracks, by the order in
        // which initView() added the panels.
        m_splitter->setStretchFactor(0, 20);
        m_splitter->setStretchFactor(1, 80);
        m_splitter->adjustSize();
        m_splitter->updateGeometry();
    }

    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // The library has two signals of this name and this class two slots, one pair for a list of
    // tracks and one for a text. qOverload picks the matching ones.
    connect(db, qOverload<TrackList, bool>(&VPlaylistDatabase::updateTracksTable), this,
            qOverload<const TrackList&, bool>(&LibraryBrowser::UpdateTrackList));
    connect(db, qOverload<QString, bool>(&VPlaylistDatabase::updateTracksTable), this,
            qOverload<const QString&, bool>(&LibraryBrowser::UpdateTrackList));
    connect(db, &VPlaylistDatabase::updateCoverForTrack, this, &LibraryBrowser::updateCoverForTrack);
    connect(db, &VPlaylistDatabase::importing_Files_finished, this, &LibraryBrowser::LoadingFilesMessageSlot);
    connect(db, &VPlaylistDatabase::update_current_tracks_table, this,
            &LibraryBrowser::received_update_current_tracks_table);
    connect(db, &VPlaylistDatabase::show_stop_analyze, this, &LibraryBrowser::ShowStopAnalyze);
    connect(db, &VPlaylistDatabase::hide_stop_analyze, this, &LibraryBrowser::HideStopAnalyze);

    setObjectName(QStringLiteral("Browser View"));
    m_trackTable->UpdateData();
    // Applies the stored settings by hand, since no signal announces values that were there
    // before. In the main browser this can also load the library file named in them.
    received_settings_changed(SETTINGS_BROWSER);
    setCursor(Qt::ArrowCursor);
    if (m_treeView) {
        // The tree starts on its first node and as the active side. The event filters are
        // installed after that, and from then on FocusChanged() follows the keyboard focus.
        m_treeView->setCurrentIndex(m_treeView->model()->index(0, 0));
        FocusChanged(true);
        m_treeView->installEventFilter(this);
        m_trackTable->installEventFilter(this);
        m_treeView->setFocusPolicy(Qt::ClickFocus);
    }
    m_trackTable->setFocusPolicy(Qt::ClickFocus);
}

QWidget* LibraryBrowser::checkPanel() const
{
    return m_checkLibPanel;
}

// Ends mapping mode if its editor is still open, stores the menu options and then deletes the
// menus. The order matters because the Save methods read the checked state from actions that are
// destroyed together with their menus.
LibraryBrowser::~LibraryBrowser()
{
    unregisterMappingHost(this);
    if (m_mappingWidget) {
        // Mapping mode does not outlive its editor: it ends as cancelled.
        dropMappingEditor();
        emit global_settings.mapping_mode_finished(false);
    }
    delete m_checkLibPanel;
    m_checkLibPanel = nullptr;
    // The options are read from the actions, so they are stored before anything goes.
    SaveSearchOptionsToDB();
    SavePlaylistMgmtMenuOptionsToDB();
    SaveFadeDurationToDb();
    // Deleting a child widget early is fine, as it leaves its parent's list. The library
    // management menu was made without a parent, so nothing but this would free it. The fade
    // length menu is not listed: it is a child of the browser and goes with it.
    delete m_tracksMenu;
    delete m_searchOptionsMenu;
    delete m_playlistMgmtMenu;
    delete m_favoriteMenu;
    delete m_dbManagementMenu;
    delete m_partyMenu;
}

// Arranges the widgets the constructor made and creates the buttons and panels that one kind of
// browser needs. Many of those widgets have had no parent so far; putting them into a layout gives
// them one and with it an owner. A deck browser gets its table above a bar with buttons and search
// and leaves early; the rest of the method builds the main browser's three parts: folder side,
// tracks and search panel.
void LibraryBrowser::initView(bool deckBrowser)
{
    m_tracksPanel = new QWidget;
    auto* tracksLayout = new QHBoxLayout(m_tracksPanel);
    tracksLayout->setSpacing(deckBrowser ? 1 : 0);
    if (!deckBrowser)
        tracksLayout->setContentsMargins(0, 0, 0, 0);
    tracksLayout->addWidget(m_trackTable);
    tracksLayout->addWidget(m_tableVertSlider);

    m_searchRow = new QWidget;
    auto* searchRowLayout = new QHBoxLayout(m_searchRow);
    searchRowLayout->addWidget(m_searchEdit);
    searchRowLayout->addWidget(m_clearSearchButton);
    searchRowLayout->addWidget(m_searchOptionsButton);
    auto* searchLayout = new QVBoxLayout(m_searchPanel);
    searchLayout->setSpacing(0);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(m_searchLabel);
    searchLayout->addWidget(m_searchRow);

    if (deckBrowser) {
        m_deckMainLayout = new QVBoxLayout(this);
        m_deckMainLayout->setSpacing(1);
        m_deckMainLayout->setContentsMargins(1, 1, 1, 1);
        m_deckBottomBar = new QWidget;
        auto* bottom = new QHBoxLayout(m_deckBottomBar);
        bottom->setSpacing(1);
        bottom->setContentsMargins(1, 1, 1, 1);
        // The bar takes its minimum and maximum size from its contents, so free height goes to the
        // table above it.
        bottom->setSizeConstraint(QLayout::SetMinAndMaxSize);
        m_buttonsPanel = new QWidget;
        auto* buttons = new QHBoxLayout(m_buttonsPanel);
        buttons->setSizeConstraint(QLayout::SetMinAndMaxSize);
        m_showDeckPanelButton = makeButton("show_panel_normal.png", "show_panel_disabled.png", "show_panel_over.png",
                                           "show_panel_pressed.png", QString(), -1);
        connect(m_showDeckPanelButton, &QToolButton::clicked, this, &LibraryBrowser::ShowDeckPanel);
        buttons->addWidget(m_showDeckPanelButton);
        buttons->addWidget(m_clearPlayedButton);
        // The one button of the room rule that a deck browser has.
        m_columnButtons = {m_clearPlayedButton};
        bottom->addWidget(m_buttonsPanel);
        bottom->addWidget(m_searchPanel);
        m_deckMainLayout->addWidget(m_tracksPanel);
        m_deckMainLayout->addWidget(m_deckBottomBar);
        m_splitter->setOrientation(Qt::Vertical);
        m_splitter->setHandleWidth(1);
        m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle:vertical {background: transparent;}"));
        // The splitter was made for both kinds of browser but holds nothing here. Hiding it keeps
        // an empty widget from lying over the panel.
        m_splitter->hide();
        return;
    }

    m_mainLayout = new QHBoxLayout(this);
    // Done for the main browser alone; the destructor takes the registration back.
    registerMappingHost(this);
    m_mainLayout->setSpacing(1);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addWidget(m_splitter);
    m_mainLayout->addWidget(m_searchPanel);
    m_splitter->setHandleWidth(1);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle {background: #333333;}"));

    m_leftPanel = new QWidget;
    auto* leftLayout = new QHBoxLayout(m_leftPanel);
    leftLayout->setSpacing(0);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_leftPanel->setStyleSheet(QStringLiteral("QWidget{background:transparent;margin-right:2px;}"));
    m_buttonsPanel = new QWidget;
    // Keeps the column's width when its buttons are hidden: a button of 35 pixels plus the margins
    // of 5 on either side makes 45.
    m_buttonsPanel->setMinimumWidth(45);
    m_buttonsPanel->setStyleSheet(QStringLiteral("QWidget{background:#1F1F1D;}"));
    auto* buttons = new QVBoxLayout(m_buttonsPanel);
    buttons->setSpacing(1);
    buttons->setContentsMargins(5, 5, 5, 5);
    m_favoriteButton = makeButton("favorite_normal.png", "favorite_disabled.png", "favorite_hover.png",
                                  "favorite_pressed.png", tr("Add as favorite folder"), 4);
    connect(m_favoriteButton, &QToolButton::clicked, this, &LibraryBrowser::AddFavoritefolder);
    BuildFavoriteMenu();
    m_createPlaylistButton = makeButton("create_plst_normal.png", "create_plst_normal.png", "create_plst_hover.png",
                                        "create_plst_pressed.png", tr("Create Playlist"), 6);
    m_createPlaylistButton->hide();
    connect(m_createPlaylistButton, &QToolButton::clicked, this, &LibraryBrowser::CreatePlaylist);
    m_playlistMgmtButton = makeButton("playlist_mgmt_normal.png", "playlist_mgmt_normal.png",
                                      "playlist_mgmt_hover.png", "playlist_mgmt_pressed.png", QString(), -1);
    m_playlistMgmtButton->setContextMenuPolicy(Qt::CustomContextMenu);
    // No menu is attached to this button here, so a press comes through as a click and ends in
    // ShowFavPlaylistMenu(). The party button is set up alike.
    m_playlistMgmtButton->setPopupMode(QToolButton::InstantPopup);
    m_playlistMgmtButton->hide();
    m_partyButton = makeButton("playlist_party_normal.png", "playlist_party_normal.png", "playlist_party_hover.png",
                               "playlist_party_pressed.png", QString(), 3);
    m_partyButton->setContextMenuPolicy(Qt::CustomContextMenu);
    m_partyButton->setPopupMode(QToolButton::InstantPopup);
    m_manageLibraryButton = makeButton("library_mgr_nomal.png", "library_mgr_nomal.png", "library_mgr_hover.png",
                                       "library_mgr_pressed.png", tr("Manage Library"), 5);
    BuildDbManagementMenu();
    m_stopAnalyzeButton = makeButton("stop_analyze_normal.png", "stop_analyze_disabled.png", "stop_analyze_over.png",
                                     "stop_analyze_pressed.png", tr("Stop analyze"), 1);
    m_stopAnalyzeButton->hide();
    connect(m_stopAnalyzeButton, &QToolButton::clicked, this, &LibraryBrowser::StopAnalyze);
    connect(m_manageLibraryButton, &QToolButton::clicked, this, &LibraryBrowser::ManageLibraries);
    connect(m_playlistMgmtButton, &QToolButton::clicked, this, &LibraryBrowser::ShowFavPlaylistMenu);
    connect(m_partyButton, &QToolButton::clicked, this, &LibraryBrowser::ShowFavPlaylistMenu);
    m_columnButtons = {m_favoriteButton,     m_createPlaylistButton, m_clearPlayedButton,
                       m_playlistMgmtButton, m_partyButton,          m_manageLibraryButton};
    // Six buttons from top to bottom in list order. The stop button is added to the list after the
    // loop because it has its own place at the foot of the column, yet it must be in the list to
    // be counted, resized and moved out of the way like the others.
    for (IconButton* b : m_columnButtons)
        buttons->addWidget(b);
    m_columnButtons << m_stopAnalyzeButton;
    // Index 6 is the place right after the six buttons; the number has to follow if the list above
    // gets longer.
    buttons->insertStretch(6);
    buttons->addWidget(m_stopAnalyzeButton);

    m_foldersPanel = new QWidget;
    m_foldersPanel->setStyleSheet(QStringLiteral("QWidget{background:#1F1F1D; margin-left:3px;}"));
    auto* folders = new QVBoxLayout(m_foldersPanel);
    folders->setSpacing(0);
    folders->setContentsMargins(3, 3, 3, 3);
    m_foldersLabel->setMinimumWidth(210);
    m_foldersLabel->setStyleSheet(QStringLiteral(
        "QLabel{border: 1px solid transparent;border-image:url(:/ChangebleSkin/header_bgnd.png);padding-left:4px;"
        "margin-right:3px;margin-left:3px;margin-bottom:5px;}"));
    folders->addWidget(m_foldersLabel);
    m_treeRow = new QWidget;
    auto* treeRowLayout = new QHBoxLayout(m_treeRow);
    treeRowLayout->setSpacing(0);
    treeRowLayout->setContentsMargins(0, 0, 0, 0);
    treeRowLayout->addWidget(m_treeView);
    treeRowLayout->addWidget(m_treeVertSlider);
    folders->addWidget(m_treeRow);
    leftLayout->addWidget(m_buttonsPanel);
    leftLayout->addWidget(m_foldersPanel);
    m_splitter->addWidget(m_leftPanel);
    m_splitter->addWidget(m_tracksPanel);
    m_tracksPanel->setStyleSheet(QStringLiteral("QWidget{background:#1F1F1D;}"));

    // With a fixed width the search panel stays as it is when the window is resized, and the
    // splitter takes the difference.
    m_searchPanel->setFixedWidth(150);
    m_searchPanel->setStyleSheet(QStringLiteral("QWidget{background:#1F1F1D;margin-right:2px;}"));
    m_searchLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    searchRowLayout->setContentsMargins(2, 2, 2, 2);
    searchRowLayout->setSpacing(0);
    m_searchEdit->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_clearSearchButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_searchOptionsButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_coverLabel = new QLabel;
    m_coverLabel->setStyleSheet(QStringLiteral("QLabel{border:0px;background:transparent; margin:5px;}"));
    m_coverLabel->setAlignment(Qt::AlignCenter);
    // The stretch of 1 gives the cover picture all the height that label and search row leave.
    searchLayout->addWidget(m_coverLabel, 1);
    // No pictures and in no layout, at the panel's top left corner with a child widget's
    // first size (its size hint is 0 by 0); every category switch hides it.
    m_automixButton = new IconButton(QString(), QString(), QString(), QString(), this);
    connect(m_automixButton, &QToolButton::clicked, this, &LibraryBrowser::StartAutomix);
    // "Extend Browser": no column or bar of the layout holds it, so it stays unshown.
    m_extendBrowserButton = std::make_unique<IconButton>(QString(), QString(), QString(), QString(), nullptr);
    m_extendBrowserButton->setToolTip(tr("Extend Browser"));
    connect(m_extendBrowserButton.get(), &QToolButton::clicked, this, &LibraryBrowser::ExtendBrowser);
}

// Builds the six lengths as checkable actions of an exclusive group, so checking one unchecks the
// last. Each action carries its seconds as data, which keeps the number apart from the translated
// text. The stored choice is read last, when the actions exist.
void LibraryBrowser::BuildFadeDurationMenu()
{
    m_fadeLengthMenu = new QMenu(tr("Fade Length"), this);
    m_fadeLengthMenu->setStyleSheet(QLatin1String(kMenuStyle) + QLatin1String(kExclusiveChecks));
    m_fadeLengthGroup = new QActionGroup(this);
    m_fadeLengthGroup->setExclusive(true);
    const char* const lengths[6] = {QT_TR_NOOP("0s"), QT_TR_NOOP("1s"), QT_TR_NOOP("2s"),
                                    QT_TR_NOOP("4s"), QT_TR_NOOP("8s"), QT_TR_NOOP("16s")};
    for (int i = 0; i < 6; ++i) {
        QAction* a = m_fadeLengthMenu->addAction(tr(lengths[i]));
        a->setCheckable(true);
        a->setData(kFadeSeconds[i]);
        m_fadeLengthGroup->addAction(a);
        m_fadeActions << a;
        connect(a, &QAction::triggered, this, &LibraryBrowser::FadeDurationChanged);
    }
    LoadFadeDurationFromDB();
}

// Builds the playlist menu and the two actions that stand outside it. Each entry is tied to a slot
// of this class; the pointers are kept so that other methods can show, hide or check them.
void LibraryBrowser::BuildMenuPlaylistMgmt()
{
    m_playlistMgmtMenu = new QMenu(this);
    m_playlistMgmtMenu->setStyleSheet(QLatin1String(kMenuStyle));
    m_automixAction = m_playlistMgmtMenu->addAction(tr("&Start Automix"), this, &LibraryBrowser::StartAutomix);
    m_automixAction->setToolTip(tr("Start automix"));
    m_continueAutomixAction = m_playlistMgmtMenu->addAction(tr("Continue Automix"), this,
                                                            &LibraryBrowser::ContinueAutomix);
    m_continueAutomixAction->setToolTip(tr("Continue Automix"));
    // Hidden at first; "&Start Automix" is the entry offered from the beginning.
    m_continueAutomixAction->setVisible(false);
    m_playlistMgmtMenu->addSeparator();
    // The submenu remains a child of the browser, as adding it to a menu does not hand over
    // ownership.
    m_playlistMgmtMenu->addMenu(m_fadeLengthMenu);
    m_playlistMgmtMenu->addSeparator();
    m_renamePlaylistAction = m_playlistMgmtMenu->addAction(tr("&Rename"), this, &LibraryBrowser::RenamePlaylist);
    m_renamePlaylistAction->setToolTip(tr("Rename"));
    m_clearPlaylistAction = m_playlistMgmtMenu->addAction(tr("&Clear"), this, &LibraryBrowser::clearPlaylist);
    m_clearPlaylistAction->setToolTip(tr("Clear"));
    m_deletePlaylistAction = m_playlistMgmtMenu->addAction(tr("&Delete"), this, &LibraryBrowser::DeletePlaylist);
    m_deletePlaylistAction->setToolTip(tr("Delete"));
    m_playlistMgmtMenu->addSeparator();
    m_shufflePlaylistAction = m_playlistMgmtMenu->addAction(tr("&Shuffle"), this, &LibraryBrowser::shufflePlaylist);
    m_shufflePlaylistAction->setToolTip(tr("Shuffle"));
    m_repeatAction = m_playlistMgmtMenu->addAction(tr("Repeat"), this, &LibraryBrowser::RepeatPlaylist);
    m_repeatAction->setCheckable(true);
    m_repeatAction->setToolTip(tr("Repeat"));
    m_removeDuplicatesAction = m_playlistMgmtMenu->addAction(tr("&Remove duplicates"), this,
                                                             &LibraryBrowser::removeDupItem);
    m_removeDuplicatesAction->setToolTip(tr("Remove duplicates"));
    m_playlistMgmtMenu->addSeparator();
    m_savePlaylistAction = m_playlistMgmtMenu->addAction(tr("&Save..."), this, &LibraryBrowser::SavePlaylist);
    // In no menu: they act on the temporary playlist view, which no browser places.
    m_autoRemovePlayedAction = new QAction(tr("Auto remove played"), this);
    m_autoRemovePlayedAction->setCheckable(true);
    connect(m_autoRemovePlayedAction, &QAction::triggered, this, &LibraryBrowser::AutoremovePlaylistItem);
    m_removePlayedAction = new QAction(tr("&Remove Already played"), this);
    connect(m_removePlayedAction, &QAction::triggered, this, &LibraryBrowser::removePlaylistItem);
    // Needs both checkable actions from above, because it sets their state.
    LoadPlaylistMgmtMenuOptionsFromDB();
}

// Builds the menu of search fields and returns it. The order of the fields has a meaning beyond
// the display: SearchTrack() turns the position into a bit, and the stored options are matched
// with searchOptionsKeyNames by the same position. A new field therefore belongs at the end,
// unless the table's search and the key names are changed as well.
QMenu* LibraryBrowser::BuildSearchOptionsMenu()
{
    auto* menu = new QMenu(this);
    menu->setStyleSheet(QLatin1String(kMenuStyle) + QLatin1String(kNonExclusiveChecks));
    m_searchOptionsGroup = new QActionGroup(this);
    m_searchOptionsGroup->setExclusive(false);
    const char* const fields[] = {QT_TR_NOOP("&Title"),        QT_TR_NOOP("&Artist"),   QT_TR_NOOP("&File Name"),
                                  QT_TR_NOOP("&Album"),        QT_TR_NOOP("&Genre"),    QT_TR_NOOP("&Year"),
                                  QT_TR_NOOP("&BPM"),          QT_TR_NOOP("&Comment"),  QT_TR_NOOP("&Album Artist"),
                                  QT_TR_NOOP("&Track Number"), QT_TR_NOOP("&Key")};
    for (const char* f : fields) {
        QAction* a = menu->addAction(tr(f));
        a->setCheckable(true);
        m_searchOptionsGroup->addAction(a);
        m_searchFieldActions << a;
        // Tied to triggered, which stands for a click by the user. Loading the stored options with
        // setChecked() starts no search, which matters because the track table does not exist yet
        // at that point.
        connect(a, &QAction::triggered, this, &LibraryBrowser::SearchTrack);
    }
    menu->addSeparator();
    m_allSongsAction = menu->addAction(tr("&All Songs"));
    m_allSongsAction->setCheckable(true);
    // Set before the connection is made, so this first state is not written back to the settings.
    m_allSongsAction->setChecked(global_settings.browser.global_search);
    connect(m_allSongsAction, &QAction::toggled, this, &LibraryBrowser::global_search_option_changed);
    LoadSearchOptionsFromDB();
    return menu;
}

// Builds the context menu of the table with its BPM and file submenus. It is made once and reused;
// MenuTracklist() is connected to the table's request for it.
void LibraryBrowser::BuildTracksMenu()
{
    m_tracksMenu = new QMenu(this);
    m_tracksMenu->setStyleSheet(QLatin1String(kTracksMenuStyle));
    m_preListenAction = m_tracksMenu->addAction(tr("&Pre-listen Track"), this, &LibraryBrowser::PreListenTrack);
    m_fileInfosAction = m_tracksMenu->addAction(tr("&File Infos"), this, &LibraryBrowser::FileInfos);
    m_relocateAction = m_tracksMenu->addAction(tr("&Relocate"), this, &LibraryBrowser::RelocateTrack);
    m_bpmMenu = m_tracksMenu->addMenu(tr("BPM"));
    m_bpmMenu->setStyleSheet(QLatin1String(kBpmMenuStyle));
    m_reAnalyzeAction = m_bpmMenu->addAction(tr("&Re-Analyze"), this, &LibraryBrowser::ReAnalyzeBPM);
    m_manualBpmAction = m_bpmMenu->addAction(tr("&Manual Edit"), this, &LibraryBrowser::ManualEditBPM);
    m_fileOperationsMenu = m_tracksMenu->addMenu(tr("File Operations"));
    m_fileOperationsMenu->setStyleSheet(QLatin1String(kFileOperationsMenuStyle));
    m_renameFileAction = m_fileOperationsMenu->addAction(tr("&Rename"), this, &LibraryBrowser::RenameFile);
    m_removeFileAction = m_fileOperationsMenu->addAction(tr("&Remove"), this, &LibraryBrowser::RemoveFile);
    m_deleteFileAction = m_fileOperationsMenu->addAction(tr("&Delete from disk"), this, &LibraryBrowser::DeleteFile);
    m_copyToAction = m_fileOperationsMenu->addAction(tr("&Copy to"), this, &LibraryBrowser::CopyToFile);
    m_moveToAction = m_fileOperationsMenu->addAction(tr("&Move to"), this, &LibraryBrowser::MoveToFile);
    m_revealAction = m_fileOperationsMenu->addAction(tr("&Reveal in File Manager"), this,
                                                     &LibraryBrowser::OpenInExplorer);
    m_tracksMenu->addSeparator();
    // The slot needs a channel, which a menu action does not carry, so a lambda adds this
    // browser's own.
    m_mixNowAction = m_tracksMenu->addAction(tr("&Mix now"), this,
                                             [this] { MixSong(UIChannelIdEnum(m_channel)); });
    m_removeFromPlaylistAction = m_tracksMenu->addAction(tr("&Remove From Playlist"), this,
                                                         &LibraryBrowser::RemoveSong);
}

void LibraryBrowser::BuildFavoriteMenu()
{
    m_favoriteMenu = new QMenu(this);
    m_favoriteMenu->setStyleSheet(QLatin1String(kMenuStyle));
    m_favoriteMenu->addAction(tr("Refresh Favorite Folder"), this, &LibraryBrowser::RefreshFavFolder);
    m_favoriteMenu->addAction(tr("Rename Favorite Folder"), this, &LibraryBrowser::RenameFavFolder);
    m_favoriteMenu->addAction(tr("Delete Favorite Folder"), this, &LibraryBrowser::DeleteFavFolder);
}

void LibraryBrowser::BuildDbManagementMenu()
{
    // Has no parent, unlike the other menus; the destructor frees it.
    m_dbManagementMenu = new QMenu;
    m_dbManagementMenu->setStyleSheet(QLatin1String(kMenuStyle));
    m_dbManagementMenu->addAction(tr("Check Library"), this, &LibraryBrowser::checkLib);
    m_dbManagementMenu->addAction(tr("Analyze"), this, &LibraryBrowser::analyze);
    m_dbManagementMenu->addAction(tr("Import Folder"), this, &LibraryBrowser::import_folder);
    m_dbManagementMenu->addAction(tr("Import Library"), this, &LibraryBrowser::import_lib);
}

// Opens the menu at the mouse pointer and returns when it is closed. A deck browser does not build
// this menu.
void LibraryBrowser::ManageLibraries()
{
    if (m_dbManagementMenu)
        m_dbManagementMenu->exec(QCursor::pos());
}

void LibraryBrowser::shufflePlaylist()
{
    // The shown order and automix's; the playlist file keeps its order until a later
    // command writes it.
    m_trackTable->shuffle();
}

// ----- stored options ----------------------------------------------------------------------------

void LibraryBrowser::SaveSearchOptionsToDB()
{
    // Stores one "1" or "0" per field under the key at the same position. The loop stops at the
    // shorter of the two lists, so a field without a key is simply not stored.
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    for (int i = 0; i < m_searchFieldActions.size() && i < searchOptionsKeyNames.size(); ++i)
        db->SetSettingsKeyValues(searchOptionsKeyNames.at(i),
                                 m_searchFieldActions.at(i)->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                                 QStringLiteral("BROWSER"));
}

// Stores the two checkable options as "1" or "0"; LoadPlaylistMgmtMenuOptionsFromDB() reads them
// back under the same keys.
void LibraryBrowser::SavePlaylistMgmtMenuOptionsToDB()
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    db->SetSettingsKeyValues(QStringLiteral("REPEAT"), m_repeatAction->isChecked() ? QStringLiteral("1")
                                                                                     : QStringLiteral("0"),
                             QStringLiteral("BROWSER"));
    db->SetSettingsKeyValues(QStringLiteral("AUTO REMOVE PLAYED"),
                             m_autoRemovePlayedAction->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                             QStringLiteral("BROWSER"));
}

// Stores the text of the checked length, for instance "4s", which fadeNumberFromStored() turns
// into a number at the next start. With nothing checked the earlier value is left alone.
void LibraryBrowser::SaveFadeDurationToDb()
{
    if (QAction* checked = m_fadeLengthGroup->checkedAction())
        VPlaylistDatabase::getInstance()->SetSettingsKeyValues(QStringLiteral("FADE LENGTH"), checked->text(),
                                                               QStringLiteral("BROWSER"));
}

// Anything but "1" unchecks the field. If that leaves none checked, the next search checks the
// first one again.
void LibraryBrowser::LoadSearchOptionsFromDB()
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    for (int i = 0; i < m_searchFieldActions.size() && i < searchOptionsKeyNames.size(); ++i)
        m_searchFieldActions.at(i)->setChecked(db->GetSettingsKeyValue(searchOptionsKeyNames.at(i))
                                               == QLatin1String("1"));
}

void LibraryBrowser::LoadPlaylistMgmtMenuOptionsFromDB()
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const bool repeat = db->GetSettingsKeyValue(QStringLiteral("REPEAT")) == QLatin1String("1");
    m_repeatAction->setChecked(repeat);
    // Has to be said to the library directly: setChecked() does not emit triggered, so
    // RepeatPlaylist() does not run.
    db->SetAutomixRepeat(repeat);
    m_autoRemovePlayedAction->setChecked(db->GetSettingsKeyValue(QStringLiteral("AUTO REMOVE PLAYED"))
                                         == QLatin1String("1"));
}

// Turns a stored length into its number: "16s" becomes "16 ", is trimmed and gives 16. A text
// without an "s", such as "8", works as well.
int LibraryBrowser::fadeNumberFromStored(const QString& stored)
{
    // The first "s" gives way to a blank; the rest is read as a decimal number.
    QString text = stored;
    const qsizetype s = text.indexOf(QLatin1Char('s'));
    if (s >= 0)
        text[s] = QLatin1Char(' ');
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    // An empty text or one with other characters in it gives 0, which selects "0s" in the menu.
    return ok ? n : 0;
}

// Finds the menu entry for the stored length, checks it and gives its seconds to the library. The
// comparison works on the entry's text and not on its data, so menu order decides between several
// matches.
void LibraryBrowser::LoadFadeDurationFromDB()
{
    const int n =
        fadeNumberFromStored(VPlaylistDatabase::getInstance()->GetSettingsKeyValue(QStringLiteral("FADE LENGTH")));
    // The first length, in menu order, whose text holds the number ("6" is found in "16s").
    const QString number = QString::number(n);
    // A stored 1 is found in "1s" before "16s" is reached. A stored 5 occurs in none of the texts;
    // then nothing is checked.
    for (QAction* a : std::as_const(m_fadeActions))
        if (a->text().contains(number)) {
            a->setChecked(true);
            break;
        }
    // setChecked() does not start FadeDurationChanged(), so the length is set here. The data of
    // the entry counts, not the number read: a stored 6 ends up as 16 seconds.
    if (QAction* checked = m_fadeLengthGroup->checkedAction())
        VPlaylistDatabase::getInstance()->SetFadeDuration(checked->data().toInt());
}

// Tells the other panels and the library about a newly chosen length. The message carries this
// browser's id, by which a receiver can recognise the sender, and the entry's text; the library
// gets the seconds.
void LibraryBrowser::FadeDurationChanged()
{
    QAction* checked = m_fadeLengthGroup->checkedAction();
    if (!checked)
        return;
    control_value v;
    v.text = m_uuid;
    v.extra = checked->text();
    sendAction(UI_browser_updateview, m_channel, v, true);
    // Also done in learn mode, where the message above is handed over for learning instead of
    // being sent.
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    db->SetFadeDuration(checked->data().toInt());
    db->SendAutomixOptions(); // a running automix takes the new length
}

void LibraryBrowser::RepeatPlaylist()
{
    // The library takes the state after the next engine report; the other panels now.
    control_value v;
    v.text = m_uuid;
    v.recognised = m_repeatAction->isChecked();
    sendAction(UI_browser_updateview, m_channel, v, true);
}

void LibraryBrowser::StartAutomix()
{
    sendAction(UI_automix, m_channel, control_value(), true);
}

void LibraryBrowser::ContinueAutomix()
{
    sendAction(UI_automix_continue, m_channel, control_value(), true);
}

// ----- category switch and search -------------------------------------------------------------

int LibraryBrowser::treeCategory() const
{
    // A deck browser has no tree and answers 0.
    return m_treeView ? m_treeView->GetCurrentCategory() : 0;
}

// The way out for the browser's commands. In learn mode a learnable one is reported through
// control_learned and is not carried out; the rest goes out as do_action. Callers that also change
// something locally do so in both cases.
void LibraryBrowser::sendAction(UIActionEnum action, int channel, const control_value& value, bool learnable)
{
    if (learnable && global_settings.learnModeNow()) {
        emit global_settings.control_learned(action, channel, value);
        return;
    }
    emit do_action(action, channel, value);
}

// Shows the tree node the user chose. It clears search text and sort mark, hides the buttons that
// belong to certain categories, shows the one that fits, refills the table and then tells the rest
// of the program about category, path and new total. The buttons are hidden first so that each
// category names just what it needs.
void LibraryBrowser::UpdateTracksTables(const QString& path, CATEGORY category, const QVariant& value)
{
    // Comes before UpdateView(), because clearing a text starts a search at once. That search then
    // still runs on the old list and does not touch the new one. If the box is already empty,
    // nothing is triggered.
    if (m_searchEdit)
        m_searchEdit->setText(QString());
    if (m_trackTable->horizontalHeader()->isSortIndicatorShown())
        m_trackTable->horizontalHeader()->setSortIndicatorShown(false);
    if (m_playlistMgmtButton)
        m_playlistMgmtButton->hide();
    if (m_partyButton)
        TrySetButtonVisibilityWithPriority(m_partyButton, false);
    if (m_automixButton)
        m_automixButton->hide();
    if (m_favoriteButton)
        TrySetButtonVisibilityWithPriority(m_favoriteButton, false);
    switch (int(category)) {
    case CATEGORY_PLAYLIST:
        if (m_playlistMgmtButton) {
            // With its priority of -1 this button can displace any other visible one in the
            // column, and HideALessPriorityButton() does not have it among its candidates, so it
            // keeps the place.
            TrySetButtonVisibilityWithPriority(m_playlistMgmtButton, true);
            m_playlistMgmtButton->setToolTip(tr("Playlist Management"));
        }
        break;
    case CATEGORY_FOLDER:
        // Goes through the room rule: in a short column it may have to wait until another button
        // leaves.
        if (m_favoriteButton)
            TrySetButtonVisibilityWithPriority(m_favoriteButton, true);
        break;
    case CATEGORY_FAVORITE_FOLDER:
        if (m_playlistMgmtButton) {
            m_playlistMgmtButton->show();
            m_playlistMgmtButton->setToolTip(tr("Favorite Folder Management"));
        }
        break;
    case CATEGORY_PARTY_PLAYLIST:
        if (m_partyButton) {
            m_partyButton->show();
            m_partyButton->setToolTip(tr("Party Management"));
        }
        break;
    default:
        break;
    }
    m_trackTable->UpdateView(path, category, value);

    control_value v;
    v.number = double(int(category));
    v.text = path;
    v.extra = value;
    // The same choice sendAction() makes for a learnable action. The table of this browser has
    // changed by now in either case.
    if (global_settings.learnModeNow()) {
        emit global_settings.control_learned(UI_update_all_tracks_tables, m_channel, v);
    } else {
        emit do_action(UI_update_all_tracks_tables, m_channel, v);
    }
    // The cover shown belonged to a track of the previous list.
    if (m_channel == 0 && m_coverLabel)
        m_coverLabel->clear();
    // The time is read after UpdateView(), so it describes the new list; it is sent in learn mode
    // too.
    control_value total;
    total.text = m_trackTable->searchModel()->GetTotalTimeString();
    emit do_action(UI_browser_displayTracks_number_duration, m_channel, total);
    // "Create Playlist" is offered only while rows are selected, and the refill may have changed
    // the selection.
    if (m_createPlaylistButton)
        TrySetButtonVisibilityWithPriority(m_createPlaylistButton, !m_trackTable->selectedRows().isEmpty());
}

// Refreshes the table after the library changed or a search ran. The total is worked out and sent
// only for a finished list, so a list that is still loading does not report partial times; with no
// tracks in list 0 nothing is sent.
void LibraryBrowser::UpdateTrackList(const QString&, bool listFinished)
{
    m_trackTable->UpdateData();
    m_analyzeStarted = false;
    SearchTableModel* model = m_trackTable->searchModel();
    if (!VPlaylistDatabase::getInstance()->playlistTracks(0).isEmpty() && listFinished) {
        // A search leaves the list and its total as they were; the hits bring their own.
        if (!m_searching)
            model->updateTotalSeconds();
        control_value v;
        v.text = model->GetTotalTimeString();
        emit do_action(UI_browser_displayTracks_number_duration, m_channel, v);
    }
}

// Shows the tracks that come with the signal in place of the model's own list. The flag is not
// looked at, and the total is taken from the model as it stands.
void LibraryBrowser::UpdateTrackList(const TrackList& tracks, bool)
{
    m_trackTable->UpdateData(tracks);
    m_analyzeStarted = false;
    if (!VPlaylistDatabase::getInstance()->playlistTracks(0).isEmpty()) {
        control_value v;
        v.text = m_trackTable->searchModel()->GetTotalTimeString();
        emit do_action(UI_browser_displayTracks_number_duration, m_channel, v);
    }
}

// Packs the checked fields into a bit mask and has the table search by it. The bit is the field's
// position in the menu: title (0) and genre (4) give 1 + 16 = 17. It runs on each change of the
// text and on a click on a field, so a changed field applies to the text already typed.
void LibraryBrowser::SearchTrack()
{
    const QString text = m_searchEdit->text();
    int mask = 0;
    for (int i = 0; i < m_searchFieldActions.size(); ++i)
        if (m_searchFieldActions.at(i)->isChecked())
            mask |= 1 << i;
    // A search needs at least one field. If the user unchecks the last, the first one in the menu
    // is checked again and visibly takes over; setChecked() does not lead back into this method.
    if (mask == 0) {
        m_searchFieldActions.first()->setChecked(true);
        mask = 1;
    }
    m_trackTable->SearchTrack(text, mask);
    // Tells UpdateTrackList() that the refresh comes from a search and must not recompute the
    // total. The flag is valid for this one direct call and has to be reset right after it, or
    // later library updates would keep an old total.
    m_searching = true;
    UpdateTrackList(QString(), true);
    m_searching = false;
}

// The search itself follows from the textChanged signal, so clearing an empty box does nothing.
void LibraryBrowser::ClearSearchText()
{
    m_searchEdit->clear();
}

// Follows the "&All Songs" entry, whether the user or code changes it. No search is started here;
// the new scope is there for the next one.
void LibraryBrowser::global_search_option_changed(bool on)
{
    global_settings.browser.global_search = on;
    if (settings_manager::exists())
        settings_manager::instance()->set_property(SETTINGS_BROWSER, QStringLiteral("global-search"),
                                                   on ? QStringLiteral("1") : QStringLiteral("0"));
}

void LibraryBrowser::MenuSearchOptions()
{
    // If the flag differs from the entry, this also runs global_search_option_changed(), which
    // writes the same value back.
    m_allSongsAction->setChecked(global_settings.browser.global_search);
    m_searchOptionsButton->showMenu();
}

void LibraryBrowser::updateTotalTime()
{
    control_value v;
    v.text = m_trackTable->searchModel()->GetTotalTimeString();
    emit do_action(UI_browser_displayTracks_number_duration, m_channel, v);
}

void LibraryBrowser::LoadingFilesMessageSlot(const QString& message)
{
    // All browsers are connected to the library's signal. Letting channel 0 alone pass it on keeps
    // a message from being sent once per browser.
    if (m_channel != 0)
        return;
    control_value v;
    v.text = message;
    emit do_action(UI_loading_files, 0, v);
}

void LibraryBrowser::received_update_current_tracks_table()
{
    if (!m_treeView)
        return;
    // Sends the current node again, as though the user had chosen it, so the table is filled anew
    // from the library. Without a tree there is no node to send.
    m_treeView->sendSelection(m_treeView->currentIndex());
}

void LibraryBrowser::updateTableViewSlot()
{
    m_trackTable->updateTableView();
}

// Takes over changed settings. General ones need no more than a refresh of the table; browser
// settings may switch the library, and they set genre colours, highlight and tag writing; other
// categories are ignored. The constructor calls it as well, to apply the settings found at the
// start.
void LibraryBrowser::received_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_GENERAL) {
        m_trackTable->UpdateData();
        return;
    }
    if (category != SETTINGS_BROWSER)
        return;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const cfg_browser& browser = global_settings.browser;
    // The main browser alone loads the library, so it happens once although each browser receives
    // the signal. The separators are unified before the path is used. If LoadDatabase() gives
    // false, tree and table keep what they show.
    if (!browser.database_path.isEmpty() && m_channel == 0 && m_treeView
        && db->LoadDatabase(dj::toUniversalSeparators(browser.database_path))) {
        // Another library file: its tracks, favourites and playlists replace the old ones.
        db->LoadTracksFromDb(nullptr, nullptr);
        m_treeView->reloadFromLibrary();
        // The table showed records of the old library: the current node is shown again.
        received_update_current_tracks_table();
    }
    if (m_channel == 0 && m_treeView)
        m_treeView->UpdateSettings();
    m_writeTags = browser.write_tags;
    // The settings' genre colours go into the library's map: with five or more they are the
    // whole map, with four or fewer they join the colours there. A name that is no colour
    // gives opaque black.
    if (browser.genre_colors.size() >= 5)
        db->m_genreColors.clear();
    for (auto it = browser.genre_colors.cbegin(); it != browser.genre_colors.cend(); ++it) {
        const QColor named(it.value());
        db->m_genreColors.insert(it.key(), QColor(named.red(), named.green(), named.blue()));
    }
    m_trackTable->GetTrackItemDelagate()->setupAlternateGradient(browser.highlight_color, browser.color_intensity);
    // The highlight colour is written into the style sheets there, so they are built again for the
    // side that is active now. A deck browser returns from it at once.
    FocusChanged(m_treeFocused);
    m_trackTable->UpdateData();
}

// Takes the played marks off in the library, refreshes this table and sends the update action for
// the others. The button then leaves its place to one that waits for room.
void LibraryBrowser::ClearPlayedTracks()
{
    VPlaylistDatabase::getInstance()->ClearPlayedTracks();
    m_trackTable->UpdateData();
    sendAction(UI_update_all_tracks_tables, m_channel, control_value(), true);
    TrySetButtonVisibilityWithPriority(m_clearPlayedButton, false);
}

// Brightens the highlight colour by the set intensity for the alternate rows of the active table.
// The alpha value is kept.
QColor LibraryBrowser::brightAlternateColour()
{
    const QColor base(global_settings.browser.highlight_color);
    const float k = global_settings.browser.color_intensity;
    // With an intensity of 0.5 a part of 100 becomes 150, and 200 would become 300 and is cut to
    // 255. Decimals are dropped.
    auto up = [k](int v) { return std::min(255, int(float(v) + float(v) * k)); };
    return QColor(up(base.red()), up(base.green()), up(base.blue()), base.alpha());
}

// Marks tree or table as the active side: it reports the change, then gives the active side the
// highlight colour and the other the panel colour, through style sheets, palettes and sliders. The
// state is kept in m_treeFocused, so a settings change can repeat it. It applies to channel 0 with
// a tree.
void LibraryBrowser::FocusChanged(bool treeFocused)
{
    if (m_channel != 0 || !m_treeView)
        return;
    m_treeFocused = treeFocused;
    // Two reports go out for a change in either direction, in the order of the array; in learn
    // mode both are handed over for learning.
    for (int number : treeFocused ? std::array<int, 2>{1, 1} : std::array<int, 2>{0, 2}) {
        control_value v;
        v.number = number;
        sendAction(UI_browser_folder_files, 0, v, true);
    }
    // The active side in the highlight colour, the other in the panel's.
    const QString panel = QStringLiteral("#1F1F1D");
    const QString highlight = global_settings.browser.highlight_color;
    const QString tableColour = treeFocused ? panel : highlight;
    const QString treeColour = treeFocused ? highlight : panel;
    m_trackTable->setStyleSheet(QStringLiteral("QTableView {background:") + tableColour + QStringLiteral(";}"));
    QPalette pal = m_trackTable->palette();
    // The alternate rows do not come from the style sheet but from the palette, so they need their
    // own change: a fixed dark grey while the tree is active, the brightened highlight while the
    // table is.
    pal.setColor(QPalette::All, QPalette::AlternateBase,
                 treeFocused ? QColor(QStringLiteral("#282828")) : brightAlternateColour());
    m_trackTable->setPalette(pal);
    m_trackTable->viewport()->update();
    // Setting a sheet replaces the earlier one completely. That is why the item, branch and header
    // rules are repeated here although only the background differs.
    m_treeView->setStyleSheet(
        QStringLiteral("QTreeView {border:0px solid transparent; background:") + treeColour
        + QStringLiteral(" ;}QTreeView::item {height: 16; margin-top: 2px;margin-right: 0px}QTreeView::item:selected "
                         "{background:qradialgradient(cx:0, cy:1, radius:0.5, stop:0 #396068, stop:0.5 #6A6A69, stop:1 "
                         "#396068) ; border:1px solid transparent;}QTreeView::branch:!has-children {background :")
        + treeColour
        + QStringLiteral(";}QTreeView::branch:has-children:!has-siblings:closed, "
                         "QTreeView::branch:closed:has-children:has-siblings {background: ")
        + treeColour
        + QStringLiteral("; border-image: none;image: url(:/sampler/arrow_closed.png);}"
                         "QTreeView::branch:open:has-children:!has-siblings, "
                         "QTreeView::branch:open:has-children:has-siblings {background: ")
        + treeColour
        + QStringLiteral("; border-image: none;image: url(:/sampler/arrow_open.png);}QHeaderView::section "
                         "{border-image:url(:/sampler/header_bgnd.png)repeat;padding-left:4px;}"
                         "QHeaderView{border-image:url(:/sampler/header_bgnd.png);}"));
    m_treeView->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal { border-image: url(:/sampler/h_scroll_bgnd.png) ; height: 14px;  "
                       "margin: 0px 0px 0px 0px; background:")
        + (treeFocused ? highlight : QStringLiteral(" transparent"))
        + QStringLiteral(" ; } QScrollBar::handle:horizontal {min-width:6px; max-width:6px;height: 14px;  "
                         "border-image:url(:/sampler/h_scroll_thumb.png)no-repeat; border-left: 1px transparent;"
                         "border-right: 1px transparent; margin: 1px 0px 1px 0px; }  QScrollBar::add-line:horizontal {  "
                         "border: 0px solid transparent; background: transparent;  width: 10px; subcontrol-position: "
                         "right; subcontrol-origin: margin;} QScrollBar::sub-line:horizontal {  border: 0px solid "
                         "transparent; background: transparent;  width: 10px; subcontrol-position: left;  "
                         "subcontrol-origin: margin;} QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal "
                         "{    background: none;} "));
    // Builds the slider's sheet with the background of its side. The sizes are those sliderSheet()
    // was given, so the handle does not jump when the focus changes.
    auto slider = [this](const QString& colour) {
        return QStringLiteral("QSlider:vertical { background: ") + colour + QStringLiteral(";width:")
               + QString::number(m_thumbWidth)
               + QStringLiteral("px;}QSlider::handle:vertical {  background: #82E8FF; border: 0px solid #5c5c5c; width:")
               + QString::number(m_thumbWidth) + QStringLiteral("px;height:") + QString::number(m_thumbHeight)
               + QStringLiteral("px;  margin: 0 -") + QString::number(m_thumbWidth / 2)
               + QStringLiteral("px;}QSlider::groove:vertical {background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, "
                                "fx:0.5, fy:0.5,stop:0 #8B8B87, stop:1 #4F5348 );width:2px ;}");
    };
    m_treeVertSlider->setStyleSheet(slider(treeColour));
    m_tableVertSlider->setStyleSheet(slider(tableColour));
    QPalette treePalette = m_treeView->palette();
    treePalette.setColor(QPalette::All, QPalette::Window, QColor(treeColour));
    m_treeView->setPalette(treePalette);
}

// Switches the active side when tree or table receives the keyboard focus. It returns false for
// every event, so the widgets still handle them as usual; returning true would swallow the event.
bool LibraryBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_treeView)
            FocusChanged(true);
        else if (watched == m_trackTable)
            FocusChanged(false);
    }
    return false;
}

// ----- tool-button room ---------------------------------------------------------------------------

int LibraryBrowser::visibleColumnButtons() const
{
    int n = 0;
    // Asks for isHidden() and not isVisible(): the latter is false for every button while the
    // browser itself is not shown, and the count would then be 0.
    for (IconButton* b : m_columnButtons)
        if (b && !b->isHidden())
            ++n;
    return n;
}

// Makes room by hiding one visible button whose number is higher than the given one, and remembers
// it as waiting. The candidates stand in falling order, 7, 6, 5, 4, 3, 1, so the first hit is the
// least important. For a priority of 4 these are clear-played, create and manage. False means that
// nothing had to give way and the caller gets no room.
bool LibraryBrowser::HideALessPriorityButton(int priority)
{
    // The least important buttons give way first; the playlist management button never.
    for (IconButton* b : {m_clearPlayedButton, m_createPlaylistButton, m_manageLibraryButton, m_favoriteButton,
                          m_partyButton, m_stopAnalyzeButton}) {
        if (!b || b->isHidden() || b->getPriority() <= priority)
            continue;
        b->hide();
        m_tempHiddenButtons << b;
        return true;
    }
    return false;
}

// Brings back the most important waiting button, that is the one with the lowest number: of 7 and
// 5 it is 5. It does not check for room; callers do that or are about to free a place.
void LibraryBrowser::ShowATempHiddenButton()
{
    if (m_tempHiddenButtons.isEmpty())
        return;
    IconButton* best = m_tempHiddenButtons.first();
    for (IconButton* b : m_tempHiddenButtons)
        if (b->getPriority() < best->getPriority())
            best = b;
    // removeAll() and not removeOne(), because a button that asked several times stands in the
    // list several times.
    m_tempHiddenButtons.removeAll(best);
    best->show();
}

// The entry point for showing or hiding a button of the column under the limit set by
// resizeEvent(). Hiding passes the place on to a waiting button; showing needs free room or a less
// important button to displace, and otherwise the button is put on the waiting list. Buttons
// outside the column are switched directly.
void LibraryBrowser::TrySetButtonVisibilityWithPriority(IconButton* button, bool visible)
{
    if (!button)
        return;
    if (!m_columnButtons.contains(button)) {
        button->setVisible(visible);
        return;
    }
    if (!visible) {
        // A visible button leaves its place to the best waiting one; a waiting button stops
        // waiting.
        if (!button->isHidden())
            ShowATempHiddenButton();
        m_tempHiddenButtons.removeAll(button);
        button->hide();
        return;
    }
    // A button that is already visible takes up no further room, so it passes even when the column
    // is full.
    if (visibleColumnButtons() < m_maxVisibleButtons || !button->isHidden()) {
        button->show();
        return;
    }
    // Say four places are taken by priorities 7, 5, 4 and 3. A request with 6 pushes out the 7 and
    // is shown. A request with 7 would find none with a higher number and has to wait.
    if (HideALessPriorityButton(button->getPriority()))
        button->show();
    else
        m_tempHiddenButtons << button;
}

// Gives all column buttons the same fixed square, hidden ones included, so they fit when they come
// back. It overrides the size taken from their images.
void LibraryBrowser::SetSizeForLButtons(bool small)
{
    const int side = small ? 22 : 35;
    for (IconButton* b : m_columnButtons) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setFixedSize(side, side);
    }
}

// Works out anew how many buttons fit, sets their size and then adapts what is shown. The limit
// and the size come first, because every decision after them goes by m_maxVisibleButtons. At the
// end the buttons that depend on selection and played tracks are asked for again, so they get the
// room that has appeared.
void LibraryBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int h = event->size().height();
    // The threshold must agree with the test passed to SetSizeForLButtons(): 170 high means small
    // buttons and 170 / 22 = 7 places, 171 means large ones and 171 / 35 = 4.
    const int side = h > 170 ? 35 : 22;
    m_maxVisibleButtons = h / side;
    SetSizeForLButtons(h < 171);
    const int visible = visibleColumnButtons();
    // Moves a single button per event. The 2 protects the stop button, whose priority is 1, from
    // being hidden for lack of height.
    if (m_maxVisibleButtons > visible)
        ShowATempHiddenButton();
    else if (m_maxVisibleButtons < visible)
        HideALessPriorityButton(2);
    if (m_createPlaylistButton && !m_trackTable->selectedRows().isEmpty())
        TrySetButtonVisibilityWithPriority(m_createPlaylistButton, true);
    bool played = false;
    // One played track is enough, so the loop stops at the first; null entries in the list are
    // passed over.
    for (const TrackPtr& t : VPlaylistDatabase::getInstance()->playlistTracks(0))
        if (t && t->played) {
            played = true;
            break;
        }
    // Called for both results: with no played track left the button goes and its place becomes
    // free.
    TrySetButtonVisibilityWithPriority(m_clearPlayedButton, played);
    if (m_manageLibraryButton)
        TrySetButtonVisibilityWithPriority(m_manageLibraryButton, true);
}

void LibraryBrowser::ShowDeckPanel()
{
    // Sends the two panel names as one text and chooses channel 1 for the left deck and 2 for the
    // right. The side is read from the names, so they and the channel cannot disagree.
    control_value v;
    v.text = m_deckPanelNames;
    sendAction(UI_show_panel, m_deckPanelNames.contains(QLatin1String("left")) ? 1 : 2, v, true);
}

} // namespace view
} // namespace dj
