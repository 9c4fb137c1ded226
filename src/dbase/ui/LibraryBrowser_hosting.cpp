// The browser panel's guests: the controller mapping-mode editor, which the full browser shows
// in place of its tree, table and search column while mapping mode runs, and the party menu
// with its upload dialog. Both live in areas above the panel and come through the services
// the program's shell installs (BrowserServices).

#include "dbase/ui/LibraryBrowser.h"

#include "app/FileUtils.h"
#include "app/MessageBoxProvider.h"
#include "app/app_settings.h"
#include "dbase/BrowserModel.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/BrowserServices.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/IconButton.h"
#include "dbase/ui/PlaylistView.h"
#include "dbase/ui/TrackListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>

#include <algorithm>

namespace dj {
namespace view {

using namespace dj::dbase;

namespace {

// Full browsers alive, oldest first; the first one hosts the mapping-mode editor.
QList<LibraryBrowser*>& mappingHosts()
{
    static QList<LibraryBrowser*> hosts;
    return hosts;
}

const char* const kWarningStyle =
    "QDialog{background:#1F1F1D;}QLabel{color:#E6E6E6;font-weight:bold;}"
    "QPushButton{color:#E6E6E6;font-weight:bold;border-image:url(:/closeDialog/res/btn_normal.png);"
    "width:120px;height:23px;}"
    "QPushButton:disabled{border-image:url(:/closeDialog/res/btn_disabled.png);}"
    "QPushButton:hover{border-image:url(:/closeDialog/res/btn_hover.png);}"
    "QPushButton:pressed{border-image:url(:/closeDialog/res/btn_pressed.png);}"
    "QPushButton::menu-indicator{image:none;background:transparent;}";

} // namespace

void LibraryBrowser::registerMappingHost(LibraryBrowser* panel)
{
    if (!mappingHosts().contains(panel))
        mappingHosts().append(panel);
}

void LibraryBrowser::unregisterMappingHost(LibraryBrowser* panel)
{
    mappingHosts().removeAll(panel);
}

LibraryBrowser* LibraryBrowser::mappingEditorHost()
{
    return mappingHosts().isEmpty() ? nullptr : mappingHosts().first();
}

QWidget* LibraryBrowser::splitter() const
{
    return m_splitter;
}

// ----- mapping mode ------------------------------------------------------------------------------

void LibraryBrowser::dropMappingEditor()
{
    QWidget* editor = m_mappingWidget.data();
    m_mappingWidget = nullptr;
    if (!editor)
        return;
    // The editor may be inside its own signal: it goes once control is back in the loop.
    disconnect(editor, nullptr, this, nullptr);
    if (m_mainLayout)
        m_mainLayout->removeWidget(editor);
    editor->hide();
    editor->deleteLater();
}

void LibraryBrowser::received_mapping_mode_changed(dj::MappingData* data)
{
    // A deck browser has no main layout to take the editor; of several full browsers the
    // oldest hosts it, so mapping mode has one editor and ends once.
    if (!m_mainLayout || !data || mappingEditorHost() != this)
        return;
    const auto& make = BrowserServices::instance().makeMappingEditor;
    if (!make) {
        qWarning() << "mapping mode: no editor can be built";
        return;
    }
    // A new start replaces an editor still open: only the newest one ends mapping mode.
    dropMappingEditor();
    m_splitter->hide();
    m_searchPanel->hide();
    QWidget* editor = make(this, data);
    if (!editor) {
        m_splitter->show();
        m_searchPanel->show();
        return;
    }
    m_mappingWidget = editor;
    m_mainLayout->addWidget(editor, 0);
    if (!connect(editor, SIGNAL(mappingFinished(bool)), this, SLOT(received_mapping_mode_finished(bool))))
        qWarning() << "mapping mode: the editor announces no end";
    editor->show();
}

void LibraryBrowser::received_mapping_mode_finished(bool accepted)
{
    if (!m_mainLayout)
        return; // a deck browser keeps its own panes as they are
    m_splitter->show();
    m_searchPanel->show();
    if (!m_mappingWidget)
        return;
    dropMappingEditor();
    m_mainLayout->update();
    update();
    emit global_settings.mapping_mode_finished(accepted);
}

// ----- party -------------------------------------------------------------------------------------

void LibraryBrowser::BuildMenuPartyMgmt()
{
    m_partyMenu = new QMenu(this);
    m_partyMenu->setStyleSheet(QStringLiteral(
        "QMenu {background:#1f1c1e;color:white;}QMenu::item{background:#1f1c1e;color:white;}"
        "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
        "QMenu::item:disabled{background:gray;}"));
    m_partyMenu->addAction(tr("&Create a party"), this, &LibraryBrowser::UploadPartyToServer);
    m_partyMenu->addAction(tr("&Get party info"), this, &LibraryBrowser::GetPartyInfoFromServer);
    m_partyMenu->addAction(tr("&Empty party"), this, &LibraryBrowser::EmptyCurrentParty);
}

QMenu* LibraryBrowser::favPlaylistMenu() const
{
    if (!m_treeView)
        return nullptr;
    const QModelIndexList selected = m_treeView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return nullptr; // nothing chosen, nothing to manage
    switch (selected.first().data(BrowserModel::BrowserCategoryRole).toInt()) {
    case CATEGORY_PARTY_PLAYLIST:
        return m_partyMenu;
    case CATEGORY_FAVORITE_FOLDER:
        return m_favoriteMenu;
    case CATEGORY_PLAYLIST:
        return m_playlistMgmtMenu;
    default:
        return nullptr;
    }
}

void LibraryBrowser::ShowFavPlaylistMenu()
{
    if (QMenu* menu = favPlaylistMenu())
        menu->exec(QCursor::pos());
}

void LibraryBrowser::UploadPartyToServer()
{
    if (VPlaylistDatabase::getInstance()->playlistTracks(0).isEmpty()) {
        QMessageBox box(QMessageBox::Critical, tr("Could not upload your party"),
                        tr("You must add some tracks to your party before you can upload it"), QMessageBox::Ok, this,
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box.setStyleSheet(QLatin1String(kWarningStyle));
        box.exec();
        return;
    }
    if (const auto& run = BrowserServices::instance().runPartyDialog)
        run(this, false);
}

void LibraryBrowser::GetPartyInfoFromServer()
{
    if (const auto& run = BrowserServices::instance().runPartyDialog)
        run(this, true);
}

void LibraryBrowser::EmptyCurrentParty()
{
    // Every row goes; the library writes the emptied list to the tree's item, the party
    // playlist's file when the party node is chosen (the party menu opens only then).
    m_trackTable->RemoveAllItems();
    if (m_treeView)
        VPlaylistDatabase::getInstance()->UpdatePlaylist(m_treeView->GetItemPath(), m_channel);
}

// ----- the playlist menu and the temporary playlist view ---------------------------------------

void LibraryBrowser::BuildMenuPlaylist()
{
    if (m_playlistMenu)
        return;
    m_playlistMenu = new QMenu(this);
    m_repeatSongAction = new QAction(tr("&Repeat Song..."), this);
    m_repeatSongAction->setCheckable(true);
    connect(m_repeatSongAction, &QAction::triggered, this, &LibraryBrowser::RepeatSong);
    m_playlistMixNowAction = new QAction(tr("&Mix now"), this);
    connect(m_playlistMixNowAction, &QAction::triggered, this, [this] { MixSong(UIChannelIdEnum(m_channel)); });
    m_playlistRemoveAction = new QAction(tr("&Remove"), this);
    connect(m_playlistRemoveAction, &QAction::triggered, this, &LibraryBrowser::RemoveSong);
    m_playlistMenu->addAction(m_playlistMixNowAction);
    m_playlistMenu->addAction(m_playlistRemoveAction);
}

void LibraryBrowser::MenuPlaylist(const QPoint&)
{
    BuildMenuPlaylist();
    m_playlistMenu->exec(QCursor::pos());
}

void LibraryBrowser::PlayPlaylistFile(const QModelIndex& index)
{
    const QString path = index.model() ? index.data(Qt::UserRole + 1).toString() : QString();
    if (path.isEmpty())
        return;
    control_value v;
    v.text = path;
    emit do_action(UI_load, m_channel, v);
}

void LibraryBrowser::removePlaylistItem()
{
    if (m_playlistView)
        m_playlistView->RemovedPlayedItems();
}

void LibraryBrowser::AutoremovePlaylistItem()
{
    if (m_playlistView)
        m_playlistView->setAutoRemove(m_autoRemovePlayedAction->isChecked());
}

// ----- extend, side panels and the declared commands -------------------------------------------

void LibraryBrowser::ExtendBrowser()
{
    emit do_action(UI_extend_browser, 0, control_value());
}

void LibraryBrowser::showSide(bool left, bool shown)
{
    Side& side = left ? m_leftSide : m_rightSide;
    // The left side: the folder tree, the favourite button and the left panel's widgets; the
    // right side: the temporary playlist view, the automix button and the playlist and
    // party menu buttons. What the panel has not made is skipped.
    QList<QWidget*> widgets = left ? QList<QWidget*>{m_treeView, m_favoriteButton}
                                   : QList<QWidget*>{m_playlistView, m_automixButton, m_playlistMgmtButton,
                                                     m_partyButton};
    if (left && m_leftPanel)
        widgets << m_leftPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : widgets)
        if (w)
            w->setVisible(shown);
    if (side.lockButton)
        side.lockButton->setVisible(shown);
    if (side.expandButton)
        side.expandButton->setVisible(!shown);
}

void LibraryBrowser::setSideSizes(bool left, bool collapsing)
{
    if (!m_splitter)
        return;
    if (collapsing && !m_widthsTaken) {
        const QList<int> sizes = m_splitter->sizes();
        m_leftWidth = sizes.value(0);
        m_rightWidth = sizes.size() > 2 ? sizes.value(2) : 0;
        m_widthsTaken = true;
    }
    const Side& other = left ? m_rightSide : m_leftSide;
    const int mine = collapsing ? 15 : (left ? m_leftWidth : m_rightWidth);
    const int theirs = other.collapsed ? 15 : (left ? m_rightWidth : m_leftWidth);
    const int leftSize = left ? mine : theirs;
    const int rightSize = left ? theirs : mine;
    m_splitter->setSizes({leftSize, std::max(0, m_splitter->width() - leftSize - rightSize), rightSize});
}

void LibraryBrowser::toggleSide(bool left, bool collapse)
{
    Side& side = left ? m_leftSide : m_rightSide;
    if (side.collapsed == collapse || side.locked)
        return;
    showSide(left, !collapse);
    setSideSizes(left, collapse);
    side.collapsed = collapse;
}

void LibraryBrowser::ToggleLPannelOut()
{
    toggleSide(true, true);
}

void LibraryBrowser::ToggleLPannelIn()
{
    toggleSide(true, false);
}

void LibraryBrowser::ToggleRPannelOut()
{
    toggleSide(false, true);
}

void LibraryBrowser::ToggleRPannelIn()
{
    toggleSide(false, false);
}

namespace {

void flipLock(bool& locked, QAbstractButton* button)
{
    locked = !locked;
    if (button) {
        button->setText(locked ? QStringLiteral("*") : QStringLiteral("#"));
        button->setChecked(locked);
    }
}

} // namespace

void LibraryBrowser::clickLLock()
{
    flipLock(m_leftSide.locked, m_leftSide.lockButton);
}

void LibraryBrowser::clickRLock()
{
    flipLock(m_rightSide.locked, m_rightSide.lockButton);
}

void LibraryBrowser::notImplemented(const char* signature)
{
    qCritical() << "NOT-IMPLEMENTED: " << signature;
    dj::MessageBoxProvider::instance()->show_message_box(QMessageBox::NoIcon, QString(), QStringLiteral("Not implemented"),
                                                         QMessageBox::Ok, 0);
}

void LibraryBrowser::TitleFromTag() { notImplemented("void dj::view::browser_view::TitleFromTag()"); }
void LibraryBrowser::TitleFromFile() { notImplemented("void dj::view::browser_view::TitleFromFile()"); }
void LibraryBrowser::ReloadTags() { notImplemented("void dj::view::browser_view::ReloadTags()"); }
void LibraryBrowser::EraseComments() { notImplemented("void dj::view::browser_view::EraseComments()"); }
void LibraryBrowser::RemoveFilefromDB() { notImplemented("void dj::view::browser_view::RemoveFilefromDB()"); }
void LibraryBrowser::AddFiletoDB() { notImplemented("void dj::view::browser_view::AddFiletoDB()"); }
void LibraryBrowser::LoadPlaylist() { notImplemented("void dj::view::browser_view::LoadPlaylist()"); }
void LibraryBrowser::RepeatSong() { notImplemented("void dj::view::browser_view::RepeatSong()"); }

void LibraryBrowser::UpdateTracksFinished()
{
    m_trackTable->UpdateData();
}

void LibraryBrowser::receieve_analyze_track_message()
{
    ++m_analyzeIndex;
    StartAnalyzeTrack();
}

void LibraryBrowser::scan_disks()
{
}

} // namespace view
} // namespace dj
