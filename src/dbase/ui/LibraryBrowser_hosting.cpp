// The browser panel's guests: the controller mapping-mode editor, which the full browser shows
// in place of its tree, table and search column while mapping mode runs, and the party menu
// with its upload dialog. Both live in areas above the panel and come through the services
// the program's shell installs (BrowserServices).

#include "dbase/ui/LibraryBrowser.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "dbase/BrowserModel.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/BrowserServices.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/TrackListView.h"

#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>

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
    const QString party = dj::get_party_playlist_path();
    m_trackTable->searchModel()->clearPlaylist(party);
    // Always the party's own file, written empty: whatever node the tree has current and
    // whichever table this is, no other playlist or list is written.
    VPlaylistDatabase::getInstance()->WritePlaylist(party, TrackList());
}

} // namespace view
} // namespace dj
