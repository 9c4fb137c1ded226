// The library's maintenance from the browser: the check panel in place of the tracks panel
// (count and check, re-analyse, import a library), importing a folder, the stop-analysis
// button and re-analysing the selected tracks.

#include "dbase/ui/LibraryBrowser.h"

#include "dbase/BrowserModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/CheckLibWidget.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/IconButton.h"
#include "dbase/ui/TrackListView.h"

#include <QFileInfo>
#include <QSplitter>

#include <QFileDialog>

namespace dj {
namespace view {

using namespace dj::dbase;

// Swaps the tracks panel for the check panel, which is built on the first call and only hidden and
// shown after that. It returns false for a deck browser or a browser without a tree. Callers must
// test the result before they use m_checkLibPanel, which may still be null then.
bool LibraryBrowser::openCheckPanel()
{
    if (m_channel != 0 || !m_treeView)
        return false;
    // The check panel takes the place of the tracks panel; its share is given by the tracks
    // panel's height, which the splitter scales to its width.
    QList<int> sizes = m_splitter->sizes();
    // The sizes are read before the layout changes. On the first opening, sizes of 200, 800 and
    // 150 with a panel height of 500 become 200, 500, 800 and 150, so entry 1 belongs to the check
    // panel inserted at index 1 below.
    sizes.insert(1, m_tracksPanel->height());
    m_tracksPanel->hide();
    if (m_checkLibPanel) {
        // A panel already on screen keeps the widths the user gave it.
        if (m_checkLibPanel->isHidden()) {
            m_splitter->setSizes(sizes);
            m_checkLibPanel->show();
        }
    } else {
        m_checkLibPanel = new CheckLibWidget(m_splitter);
        // A child made with the splitter as parent is appended at its end; this moves it to index
        // 1. The sizes are set only afterwards, because setSizes goes by position.
        m_splitter->insertWidget(1, m_checkLibPanel);
        m_checkLibPanel->setStyleSheet(QStringLiteral("#CheckLibWidget {background-color: #1F1F1D;}"));
        m_splitter->setSizes(sizes);
        connect(m_checkLibPanel, &CheckLibWidget::back, this, &LibraryBrowser::CloseCheckLibPanel);
    }
    // A reused panel may still hold the job of its last opening, so each opening resets it before
    // the caller starts another.
    m_checkLibPanel->StopJobAndReset();
    return true;
}

void LibraryBrowser::CloseCheckLibPanel()
{
    if (!m_checkLibPanel)
        return;
    QList<int> sizes = m_splitter->sizes();
    sizes.insert(1, m_checkLibPanel->height());
    // Hidden, not deleted: the next openCheckPanel finds the same object with its back signal
    // still connected.
    m_checkLibPanel->hide();
    m_tracksPanel->show();
    m_splitter->setSizes(sizes);
}

void LibraryBrowser::checkLib()
{
    if (openCheckPanel())
        m_checkLibPanel->StartCountFilesToProcess();
}

void LibraryBrowser::analyze()
{
    // Asked before the panel opens, so a refusal leaves the layout untouched.
    if (!prompts().question(tr("Are you sure?"), tr("Are you sure you want to reanalyze the entire library?")))
        return;
    if (openCheckPanel())
        m_checkLibPanel->ReanalyzeLib();
}

void LibraryBrowser::import_lib()
{
    if (openCheckPanel())
        m_checkLibPanel->importLibrary();
}

void LibraryBrowser::import_folder()
{
    const QString folder = prompts().chooseFolder(this, QStringLiteral("Folder to import"), QStringLiteral("./"),
                                                  int(QFileDialog::ShowDirsOnly));
    // An empty path means the folder choice was cancelled.
    if (folder.isEmpty())
        return;
    VPlaylistDatabase::getInstance()->PopulateFilesInDirs(folder, true);
}

void LibraryBrowser::RefreshFavFolder()
{
    if (!m_treeView)
        return;
    const QModelIndexList selected = m_treeView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // Only the first selected tree item counts; its path becomes the table's folder filter again.
    m_trackTable->filterDir(selected.first().data(BrowserModel::BrowserFilePathRole).toString());
    m_trackTable->showhideAllcolumns();
}

void LibraryBrowser::StopAnalyze()
{
    VPlaylistDatabase::getInstance()->StopAnalyze();
}

void LibraryBrowser::ShowStopAnalyze(bool show)
{
    if (m_channel == 0)
        TrySetButtonVisibilityWithPriority(m_stopAnalyzeButton, show);
}

void LibraryBrowser::HideStopAnalyze()
{
    if (m_channel == 0)
        TrySetButtonVisibilityWithPriority(m_stopAnalyzeButton, false);
}

void LibraryBrowser::ReAnalyzeBPM()
{
    // Queue and index are reset together; an index left from an earlier run would point into the
    // middle of the new queue.
    m_analyzeQueue.clear();
    m_analyzeIndex = 0;
    const QModelIndexList selected = m_trackTable->GetSelectedIndexes();
    const QModelIndexList visible = m_trackTable->GetVisibleIndexes();
    if (m_channel == 0)
        TrySetButtonVisibilityWithPriority(m_stopAnalyzeButton, true);
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    for (const QModelIndex& index : selected) {
        // Model indexes are equal only for the same model, row and column, so both lists have to
        // come from the same model.
        if (!visible.contains(index))
            continue; // hidden by the search
        const TrackPtr track = trackOf(index);
        if (!track)
            continue;
        const QString path = track->columns[AbsolutePath];
        // A missing file is reported and skipped; the rest of the selection is still analysed.
        if (!QFileInfo::exists(path)) {
            sendBrowserError(tr("File %1 does not exist. Please relocate.").arg(path), false);
            continue;
        }
        m_analyzeQueue << path;
        db->GetMediaInfo(path, true, m_channel, enPriorityNormal);
    }
}

void LibraryBrowser::StartAnalyzeTrack()
{
    // The index may run past the end, as receieve_analyze_track_message raises it without a check.
    // With three paths queued, index 2 requests the last one and index 3 does nothing.
    if (m_analyzeIndex < m_analyzeQueue.size()) {
        VPlaylistDatabase::getInstance()->GetMediaInfo(m_analyzeQueue.at(m_analyzeIndex), true, m_channel,
                                                       enPriorityNormal);
        m_analyzeStarted = true;
    }
}

} // namespace view
} // namespace dj
