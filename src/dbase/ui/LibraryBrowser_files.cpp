// Renaming, removing, deleting, moving, copying and revealing the files of the tracks in
// the table. Each runs to its end in the GUI thread; a moved file's record follows it.

#include "dbase/ui/LibraryBrowser.h"

#include "app/FileUtils.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "app/helpers.h"
#include "dbase/ui/FileReveal.h"
#include "dbase/ui/RenameDlg.h"
#include "dbase/ui/TrackListView.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>

namespace dj {
namespace view {

using namespace dj::dbase;

TrackList LibraryBrowser::selectedTracks() const
{
    TrackList out;
    for (const QModelIndex& index : m_trackTable->selectedRows())
        if (const TrackPtr t = trackOf(index))
            out << t;
    return out;
}

void LibraryBrowser::removeFromCurrentList(const TrackList& tracks)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    TrackList list = db->playlistTracks(0);
    for (const TrackPtr& t : tracks) {
        const qsizetype at = list.indexOf(t); // by record, not by row
        if (at >= 0)
            list.removeAt(at);
    }
    SearchTableModel::storeCurrentList(list, SearchTableModel::currentListPlaylist());
}

QList<QAction*> LibraryBrowser::prepareTracksMenu()
{
    const QModelIndexList rows = m_trackTable->selectedRows();
    if (rows.isEmpty())
        return {};
    m_mixNowAction->setEnabled(false);
    m_removeFromPlaylistAction->setEnabled(false);
    if (m_channel != 0) {
        m_mixNowAction->setVisible(false);
        m_removeFromPlaylistAction->setVisible(false);
    } else {
        const int category = treeCategory();
        const bool playlist = category == CATEGORY_PLAYLIST || category == CATEGORY_PARTY_PLAYLIST;
        m_mixNowAction->setEnabled(playlist);
        m_removeFromPlaylistAction->setEnabled(playlist);
    }
    m_fileInfosAction->setVisible(rows.size() == 1);
    return m_tracksMenu->actions();
}

void LibraryBrowser::MenuTracklist(const QPoint&)
{
    if (prepareTracksMenu().isEmpty())
        return;
    m_tracksMenu->exec(QCursor::pos());
}

void LibraryBrowser::RenameFile()
{
    const TrackPtr track = trackOf(m_trackTable->currentIndex());
    if (!track)
        return;
    const QString oldPath = track->columns[AbsolutePath];
    // The dialog renames the file through the library and stays open until that worked
    // or the user gave up.
    RenameDlg dialog(track, nullptr, QStringLiteral("KELVRA"), QString());
    dialog.exec();
    // A shown playlist is written again, whatever happened in the dialog.
    if (treeCategory() == CATEGORY_PLAYLIST && m_treeView)
        m_trackTable->searchModel()->storePlaylist(m_treeView->GetItemPath());
    if (!dialog.GetRenameSucceded())
        return;
    const QString newPath = track->columns[AbsolutePath];
    if (track->isSample) {
        control_value v;
        v.kind = VALUE_string;
        v.text = newPath;
        v.extra = QStringList{oldPath, newPath};
        emit do_action(UI_sample_renamed, m_channel, v);
    }
}

void LibraryBrowser::RemoveFile()
{
    const TrackList tracks = selectedTracks();
    if (tracks.isEmpty())
        return;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    for (const TrackPtr& t : tracks)
        db->RemoveTrack(t);
    removeFromCurrentList(tracks);
    m_trackTable->UpdateData();
}

void LibraryBrowser::DeleteFile()
{
    TrackList tracks;
    QStringList paths;
    QModelIndexList rows;
    for (const QModelIndex& index : m_trackTable->selectedRows())
        if (const TrackPtr t = trackOf(index)) {
            tracks << t;
            paths << t->columns[AbsolutePath];
            rows << index;
        }
    // One question; the files go to the Trash (a file that cannot is logged and stays).
    if (!FileUtils::deleteFiles(paths, true))
        return;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    TrackList gone;
    for (const TrackPtr& t : std::as_const(tracks))
        if (!QFileInfo::exists(t->columns[AbsolutePath])) {
            gone << t;
            db->RemoveTrack(t);
        }
    // The rows whose files are still there end deselected; the others stay selected.
    QItemSelectionModel* selection = m_trackTable->selectionModel();
    for (int i = 0; i < rows.size(); ++i)
        if (QFileInfo::exists(paths.at(i)))
            selection->select(rows.at(i), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (treeCategory() == CATEGORY_PLAYLIST && m_treeView)
        RemoveSong();
    else
        removeFromCurrentList(gone);
    m_trackTable->UpdateData();
}

void LibraryBrowser::RemoveSong()
{
    m_trackTable->RemoveItem();
    // The playlist file follows only a list that is its entries (not rows the table still
    // showed from elsewhere).
    if (m_treeView && treeCategory() == CATEGORY_PLAYLIST)
        m_trackTable->searchModel()->storePlaylist(m_treeView->GetItemPath());
}

bool LibraryBrowser::moveOrCopyTarget(TrackList& tracks, QString& folder)
{
    tracks = selectedTracks();
    if (tracks.size() < 2) {
        const TrackPtr t = trackOf(m_trackTable->currentIndex());
        tracks = t ? TrackList{t} : TrackList();
    }
    if (tracks.isEmpty())
        return false;
    folder = prompts().chooseFolder(nullptr, tr("Move to"), QFileInfo(tracks.first()->columns[AbsolutePath]).absolutePath(),
                                    int(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks));
    return !folder.isEmpty();
}

namespace {

// The file's place in the folder; a file already there counts as moved or copied, and a
// file of the same name in the folder is never replaced.
enum class Outcome { Done, AlreadyThere, Failed };

Outcome moveOrCopyInto(const QString& source, const QString& folder, bool move)
{
    const QString target = QDir::cleanPath(folder + QLatin1Char('/') + QFileInfo(source).fileName());
    if (QFileInfo(target) == QFileInfo(source))
        return QFileInfo::exists(source) ? Outcome::AlreadyThere : Outcome::Failed;
    if (!QFileInfo::exists(source) || QFileInfo::exists(target))
        return Outcome::Failed;
    const bool ok = move ? FileUtils::moveFile(source, target) : FileUtils::copyFile(source, target);
    return ok ? Outcome::Done : Outcome::Failed;
}

} // namespace

void LibraryBrowser::MoveToFile()
{
    TrackList tracks;
    QString folder;
    if (!moveOrCopyTarget(tracks, folder))
        return;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    // Each record follows its own file, also when another file of the move failed.
    TrackList moved;
    for (const TrackPtr& t : tracks)
        if (moveOrCopyInto(t->columns[AbsolutePath], folder, true) != Outcome::Failed) {
            db->MovedTrack(t, folder);
            moved << t;
        }
    removeFromCurrentList(moved);
    m_trackTable->clearSelection();
    m_trackTable->UpdateData();
}

void LibraryBrowser::CopyToFile()
{
    TrackList tracks;
    QString folder;
    if (!moveOrCopyTarget(tracks, folder))
        return;
    QStringList copies;
    bool all = true;
    for (const TrackPtr& t : tracks) {
        const QString source = t->columns[AbsolutePath];
        switch (moveOrCopyInto(source, folder, false)) {
        case Outcome::Done:
            copies << QDir::cleanPath(folder + QLatin1Char('/') + QFileInfo(source).fileName());
            break;
        case Outcome::AlreadyThere:
            break; // the record of the file there stays the file's record
        case Outcome::Failed:
            all = false;
            break;
        }
    }
    // Several files go into the library only when every one of them was copied.
    if (!all && tracks.size() > 1)
        return;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    for (const QString& copy : std::as_const(copies))
        db->AppendTrack(copy);
}

void LibraryBrowser::OpenInExplorer()
{
    const TrackPtr track = trackOf(m_trackTable->currentIndex());
    if (track)
        revealFile(track->columns[AbsolutePath]);
}

} // namespace view
} // namespace dj
