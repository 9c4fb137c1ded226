// Track information, manual and analysed BPM, relocation of a missing file, and the cover
// of the selected track.

#include "dbase/ui/LibraryBrowser.h"

#include "dbase/CoverImageManager.h"
#include "dbase/TagsManagement.h"
#include "app/FileUtils.h"
#include "app/helpers.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/track_values.h"
#include "dbase/ui/EditBPMDialog.h"
#include "dbase/ui/FileInfosDialog.h"
#include "dbase/ui/TrackListView.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

namespace dj {
namespace view {

using namespace dj::dbase;

// Writes the record's editable columns to the file's tags, then stores the record and tells the
// decks. A failed tag write is reported and returned as false, but the record is stored and
// announced all the same, so false does not mean that nothing changed.
bool LibraryBrowser::applyTrackEdit(const TrackPtr& track)
{
    // With tag writing off nothing is written, stored or told.
    if (!track || !m_writeTags)
        return false;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QString path = track->columns[AbsolutePath];
    // Sized for every column so that it can be indexed by column number like the record; columns
    // outside the list below stay null strings.
    QVector<QString> tags(kTrackColumnCount);
    for (int column : {Title, Artist, Bpm, Genre, Album, Comment, Composer, AlbumArtist, Tracknumber, Year})
        tags[column] = track->columns[column];
    track->tagsRead = true;
    track->UpdateBeats();
    db->SetGenreColor(track->columns[Genre]);
    const bool written = dj::audio::TagsManagement().writeTags(path, tags);
    if (!written)
        sendBrowserError(tr("The tags of %1 could not be written to the file.").arg(QFileInfo(path).fileName()));
    // Read after writeTags, because writing changes the file's modification time; a date taken
    // earlier would no longer match the file.
    track->columns[FileDate] = QFileInfo(path).lastModified().toString(Qt::TextDate);
    db->m_allTracksInsert(path, track);
    db->UpdateTracksToSave({track});
    control_value v;
    v.text = path;
    v.extra = 1;
    sendAction(UI_database, m_channel, v, false); // the decks holding the file take the change
    return written;
}

// Shows the information dialog for the current row and saves through applyTrackEdit when it is
// accepted. The cover is either at hand or arrives while the dialog is open, by way of
// updateCoverForTrack.
void LibraryBrowser::FileInfos()
{
    const TrackPtr track = trackOf(m_trackTable->currentIndex());
    if (!track)
        return;
    FileInfosDialog dialog(track, m_writeTags, this);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setStyleSheet(QStringLiteral(
        "QDialog{ font-weight=bold;border-width: 4px; background:#1F1F1D;}QScrollArea QWidget { "
        "background-color:#595959;}QScrollArea QComboBox{background:#666666; color:#E6E6E6; }"
        "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}QLabel{font-weight: bold;color:#E6E6E6}"
        "QGroupBox{font-weight: bold;color:#E6E6E6}QPlainTextEdit{background:#666666; color:#E6E6E6; border: 1px "
        "solid #595959;}QPlainTextEdit:disabled{background:#8C8C8C; color:#BFBFBF; border: 1px solid #595959;}"
        "QLineEdit {background:#666666; color:#E6E6E6; border: 1px solid #595959;}QLineEdit:disabled"
        "{background:#8C8C8C; color:#BFBFBF; border: 1px solid #595959;}"));
    const QImage cover = CoverImageManager::getInstance()->getImage(track->columns[Coverimage],
                                                                    track->columns[AbsolutePath],
                                                                    dialog.GetCoverArtSize());
    if (!cover.isNull()) {
        dialog.SetCoverArt(cover);
    } else {
        // The dialog waits for its cover.
        m_fileInfosDialog = &dialog;
        // The request carries the dialog's cover size, by which updateCoverForTrack recognises the
        // answer. The pointer is set first so that an answer finds the dialog.
        VPlaylistDatabase::getInstance()->ProcessTracksCover(track, dialog.GetCoverArtSize(), QVariant());
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The dialog lives on this stack frame, so the pointer must not outlast it. Covers arriving
    // from here on are matched against the cover label instead.
    m_fileInfosDialog = nullptr;
    if (accepted)
        applyTrackEdit(track);
}

void LibraryBrowser::ManualEditBPM()
{
    const TrackPtr track = trackOf(m_trackTable->currentIndex());
    if (!track)
        return;
    // On "OK" the dialog leaves the text typed in the shared record; nothing is saved, sent
    // or refreshed here.
    EditBPMDialog dialog(track, nullptr);
    dialog.exec();
}

// Points the record of a missing file at a file the user picks. It stops if the old file still
// exists, the choice is cancelled or the picked file already has a record.
void LibraryBrowser::RelocateTrack()
{
    const TrackPtr track = trackOf(m_trackTable->currentIndex());
    if (!track)
        return;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QString oldPath = dj::toUniversalSeparators(columnOf(track, AbsolutePath));
    if (QFileInfo::exists(oldPath)) {
        sendBrowserError(tr("No missing track to relocate. Relocating aborted."));
        return;
    }
    const QStringList types = db->GetMusicTypeFileList();
    // The patterns are joined into one filter entry, separated by spaces: types A and B give
    // "Music files (A B )".
    QString filter = QStringLiteral("Music files (");
    for (const QString& type : types)
        filter += type + QLatin1Char(' ');
    filter += QLatin1Char(')');
    QFileDialog dialog(nullptr, QString(), QString(), QString());
    dialog.setNameFilter(filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(dj::get_user_directory());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Brought to an absolute path with universal separators, because the lookup below goes by the
    // path's text and another spelling of the same file could be missed.
    const QString chosen = dj::toUniversalSeparators(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
    if (db->m_allTracksContains(chosen)) {
        // Another record already stands for that file (as the library's own relocation
        // job leaves it).
        sendBrowserError(tr("%1 is already a track of the library. Relocating aborted.").arg(QFileInfo(chosen).fileName()));
        return;
    }
    // The table shows the moved record, which it shares, when it next paints the row.
    db->RelocateTrack(track, chosen);
}

// Shows the row's cover in the full browser's label. A cover not at hand is requested, and
// updateCoverForTrack fills the label later.
void LibraryBrowser::ProcessCoverForSelectedTrack(const QModelIndex& index)
{
    if (m_channel != 0 || !m_coverLabel)
        return;
    const TrackPtr track = trackOf(index);
    if (!track) {
        m_coverLabel->clear();
        return;
    }
    // The label's size also identifies the request: if the label is resized before the answer
    // comes, updateCoverForTrack drops that answer.
    const QSize size = m_coverLabel->size();
    const QImage image =
        CoverImageManager::getInstance()->getImage(track->columns[Coverimage], track->columns[AbsolutePath], size);
    if (image.isNull()) {
        // Emptied first, so the previous track's cover does not stand beside the new selection
        // while the request runs.
        m_coverLabel->clear();
        VPlaylistDatabase::getInstance()->ProcessTracksCover(track, size, QVariant());
        return;
    }
    m_coverLabel->setPixmap(QPixmap::fromImage(image));
}

// Takes the news that a cover was processed and fetches the image itself, since only path and size
// are passed in. The size decides the receiver: with a dialog cover of 200x200 and a label of
// 120x120, a 120x120 answer goes to the label even while the dialog is open.
void LibraryBrowser::updateCoverForTrack(const QString& path, const QSize& size, const QVariant&)
{
    if (m_fileInfosDialog && size == m_fileInfosDialog->GetCoverArtSize()) {
        // The dialog was opened for the table's current row, so the track is taken from there and
        // not from the path.
        const TrackPtr track = trackOf(m_trackTable->currentIndex());
        if (track) {
            const QImage image = CoverImageManager::getInstance()->getImage(track->columns[Coverimage],
                                                                            track->columns[AbsolutePath], size);
            // Without an image the dialog keeps what it shows.
            if (!image.isNull())
                m_fileInfosDialog->SetCoverArt(image);
        }
        return;
    }
    if (m_channel != 0 || !m_coverLabel || size != m_coverLabel->size())
        return;
    const QModelIndexList rows = m_trackTable->GetSelectedIndexes();
    // The label stands for a single track, so nothing is drawn for an empty or multiple selection.
    if (rows.size() != 1 || path.isEmpty())
        return;
    const TrackPtr record = VPlaylistDatabase::getInstance()->m_allTracksValue(path);
    // The selection may have moved on since the request. The records themselves are compared, so a
    // late cover of another track is ignored.
    if (!record || trackOf(rows.first()) != record)
        return;
    const QImage image =
        CoverImageManager::getInstance()->getImage(record->columns[Coverimage], record->columns[AbsolutePath], size);
    // Still no image after processing: the label is emptied and no new request is made, as a track
    // without a cover could otherwise be requested over and over.
    if (image.isNull())
        m_coverLabel->clear();
    else
        m_coverLabel->setPixmap(QPixmap::fromImage(image));
}

} // namespace view
} // namespace dj
