// Renaming, removing, deleting, moving, copying and revealing the files of the tracks in
// the table. Moves, copies and the Trash run on a worker thread; the records follow their
// files when the outcomes come back, one record at a time.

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
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMenu>
#include <QPointer>
#include <QtConcurrent>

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
    RenameDlg dialog(track, this, QString(), QString());
    dialog.exec();
    if (!dialog.GetRenameSucceded())
        return;
    const QString newPath = track->columns[AbsolutePath];
    if (treeCategory() == CATEGORY_PLAYLIST && m_treeView)
        m_trackTable->searchModel()->storePlaylist(m_treeView->GetItemPath());
    m_trackTable->UpdateData();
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
    const TrackList tracks = selectedTracks();
    if (tracks.isEmpty() || m_fileJobRunning)
        return; // none selected, none asked
    QStringList names;
    for (const TrackPtr& t : tracks)
        names << QFileInfo(t->columns[AbsolutePath]).fileName();
    if (!prompts().question(tr("Are you sure?"),
                            tr("Move these %n file(s) to the Trash?\n%1", nullptr, int(names.size()))
                                .arg(names.join(QLatin1Char('\n')))))
        return;
    startFileJob(TrackFileOperation::Trash, tracks, QString());
}

void LibraryBrowser::RemoveSong()
{
    m_trackTable->RemoveItem();
    // The playlist file follows only a list that is its entries (not rows the table still
    // showed from elsewhere).
    if (m_treeView && treeCategory() == CATEGORY_PLAYLIST)
        m_trackTable->searchModel()->storePlaylist(m_treeView->GetItemPath());
}

TrackList LibraryBrowser::moveOrCopyTracks() const
{
    const TrackList selected = selectedTracks();
    if (selected.size() >= 2)
        return selected;
    const TrackPtr t = trackOf(m_trackTable->currentIndex());
    return t ? TrackList{t} : TrackList();
}

void LibraryBrowser::chooseFolderAndRun(TrackFileOperation operation, const QString& caption)
{
    const TrackList tracks = moveOrCopyTracks();
    if (tracks.isEmpty() || m_fileJobRunning)
        return;
    const QString folder =
        prompts().chooseFolder(caption, QFileInfo(tracks.first()->columns[AbsolutePath]).absolutePath());
    if (folder.isEmpty())
        return;
    startFileJob(operation, tracks, folder);
}

void LibraryBrowser::MoveToFile()
{
    chooseFolderAndRun(TrackFileOperation::Move, tr("Move to"));
}

void LibraryBrowser::CopyToFile()
{
    chooseFolderAndRun(TrackFileOperation::Copy, tr("Copy to"));
}

void LibraryBrowser::OpenInExplorer()
{
    const TrackPtr track = trackOf(m_trackTable->currentIndex());
    if (track)
        revealFile(track->columns[AbsolutePath]);
}

void LibraryBrowser::startFileJob(TrackFileOperation operation, const TrackList& tracks, const QString& folder)
{
    QStringList sources;
    for (const TrackPtr& t : tracks)
        sources << t->columns[AbsolutePath];
    m_fileJobRunning = true;
    QPointer<LibraryBrowser> self(this);
    auto* watcher = new QFutureWatcher<QList<TrackFileOutcome>>(this);
    connect(watcher, &QFutureWatcher<QList<TrackFileOutcome>>::finished, this, [this, watcher, operation, tracks] {
        const QList<TrackFileOutcome> outcomes = watcher->result();
        watcher->deleteLater();
        takeFileJob(operation, tracks, outcomes);
    });
    const QString verb = operation == TrackFileOperation::Move   ? QStringLiteral("Moving")
                         : operation == TrackFileOperation::Copy ? QStringLiteral("Copying")
                                                                 : QStringLiteral("Deleting");
    watcher->setFuture(QtConcurrent::run([operation, sources, folder, self, verb] {
        return runTrackFileJob(operation, sources, folder, [self, verb](int done, int total) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, verb, done, total] {
                    if (self)
                        self->LoadingFilesMessageSlot(QStringLiteral("%1 files: %2 of %3").arg(verb).arg(done).arg(total));
                },
                Qt::QueuedConnection);
        });
    }));
}

void LibraryBrowser::takeFileJob(TrackFileOperation operation, const TrackList& tracks,
                                 const QList<TrackFileOutcome>& outcomes)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    TrackList done;
    QStringList failed;
    for (int i = 0; i < outcomes.size() && i < tracks.size(); ++i) {
        const TrackFileOutcome& o = outcomes.at(i);
        if (!o.ok) {
            failed << QFileInfo(o.source).fileName();
            continue;
        }
        const TrackPtr& t = tracks.at(i);
        switch (operation) {
        case TrackFileOperation::Move:
            if (t->columns[AbsolutePath] != dj::toUniversalSeparators(o.target))
                db->MovedTrack(t, QFileInfo(o.target).absolutePath());
            done << t;
            break;
        case TrackFileOperation::Copy:
            db->AppendTrack(o.target);
            break;
        case TrackFileOperation::Trash:
            db->RemoveTrack(t);
            done << t;
            break;
        }
    }
    if (operation == TrackFileOperation::Trash && treeCategory() == CATEGORY_PLAYLIST && m_treeView) {
        removeFromCurrentList(done);
        m_trackTable->searchModel()->storePlaylist(m_treeView->GetItemPath());
    } else if (operation != TrackFileOperation::Copy) {
        removeFromCurrentList(done);
    }
    if (operation != TrackFileOperation::Copy) {
        m_trackTable->clearSelection();
        m_trackTable->UpdateData();
    }
    m_fileJobRunning = false;
    if (!failed.isEmpty()) {
        const QString what = operation == TrackFileOperation::Move   ? tr("moved")
                             : operation == TrackFileOperation::Copy ? tr("copied")
                                                                     : tr("moved to the Trash");
        sendBrowserError(tr("These files could not be %1: %2").arg(what, failed.join(QStringLiteral(", "))));
    }
    emit fileJobFinished();
}

} // namespace view
} // namespace dj
