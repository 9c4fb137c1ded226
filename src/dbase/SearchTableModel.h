#pragma once
// The item model behind the library browser's track table: one row per track and the 28
// track columns. Outside a search it shows the library's current table list (entry 0 of
// the library's list store); while a search is active it shows the search's hits. Its
// operations fill that list from the browser's categories, folders and playlists, sort,
// search and edit it, and rate every row against the track on a deck (smart advice).
//
// Threads: the model lives in the GUI thread and is called there. The folder-scan worker
// runs on a thread of its own; its results come back queued and are taken only when they
// still answer the request the table waits for. Every change of what the table shows is
// announced to the views as Qt's model contract says (a new list as one reset).

#include "app/Track.h"
#include "app/bus/browser_categories.h"
#include "app/bus/ui_actions.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>

namespace dj {

// The keys that mix with each key number (a row of six key numbers separated by blanks):
// the key, the keys five and seven semitones above it, and the relative key of each.
extern const char* const matching_keys[24];

namespace dbase {

class ScanTracksFolderWorker;

// A list selected from the in-memory library and its total seconds.
struct SelectedTracks {
    TrackList tracks;
    int seconds = 0;
};

class SearchTableModel : public QAbstractItemModel {
    Q_OBJECT

public:
    SearchTableModel(QObject* parent, int channel);
    ~SearchTableModel() override;

    // ----- the model contract ----------------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The track a row shows (null outside the list).
    TrackPtr trackAt(int row) const;
    int channel() const { return m_channel; }

    // ----- totals ---------------------------------------------------------------------------
    int GetTotalSeconds() const { return m_totalSeconds; }
    void updateTotalSeconds();
    // "12 songs, 45:15", or an empty text when the total is 0 seconds.
    QString GetTotalTimeString() const;
    // Empties the current table list (a group node of the tree): a folder or playlist still
    // being read for the table is no longer taken when it comes.
    void clear();
    void updateTableView() { clear(); }
    void filterTracks() {}

    // ----- sorting ----------------------------------------------------------------------------
    // Sorts the shown list by a column, tracks without a value last in both orders (also
    // the current table list in search mode), and resets the views; column 0, and the same
    // column and order again, are ignored.
    void SortTable(int column, Qt::SortOrder order);
    // Sorts the current table list in place, whatever the search state; emits nothing.
    void SortChannelTracks(int column, Qt::SortOrder order);
    // Most played, best rated first; no tie-break.
    static bool PlayCountLessThan(TrackPtr a, TrackPtr b);
    static bool RatingLessThan(TrackPtr a, TrackPtr b);

    // ----- filling from the browser (worker-backed) -----------------------------------
    void LoadPlaylist(const QString& path);
    void filterDir(const QString& path);
    void filterAllSongs();
    void filterAllSamples();
    void filterRecordings();
    void filterLoopSamples();

    // ----- filling from the browser (from the in-memory library) ----------------------
    void filterArtists(const QString& artist);
    void filterGenres(const QString& genre);
    void filterHistory(const QString& name);
    void GetTodayHistory();
    void GetLast7DaysHistory();
    void GetThisMonthHistory();
    void GetOlderHistory();
    void filterRecentlyAdded();
    void filterMostPlayed();
    void filterTopRated();

    // ----- replacing and refreshing -----------------------------------------------------
    // Shows a handed-in list (an iTunes playlist): known paths show the library's records.
    void ReplaceTracks(const TrackList& tracks);
    // Repaints the rows of tracks whose tags were just read.
    void UpdateData(const TrackList& tracks);
    // Takes over a current table list that someone else stored, else only repaints.
    void UpdateData();

    // ----- playlists ------------------------------------------------------------------------
    // Saves the rows as a new playlist file (the library makes a file name of the name);
    // the path, or an empty text when nothing was written.
    QString createPlaylist(const QString& name, int format, const QList<QModelIndex>& rows);
    void filterPlaylist(const QString& playlistId);
    // Empties the current table list; given a playlist file, the empty list stands for
    // that file's entries (so that storing it empties the file).
    void clearPlaylist(const QString& playlistFile = QString());
    // Renames the playlist file at `path` (a plain file name in its folder); false when the
    // file could not be renamed.
    bool renamePlaylist(const QString& path, const QString& newName);
    // The playlist file the list or the rows are the entries of was renamed.
    void followRenamedPlaylist(const QString& path, const QString& renamed);
    // Deletes the stored playlist of the file at `path`; a table that shows it is emptied.
    void deletePlaylist(const QString& path);
    // The playlist file whose entries the current table list is (as read from it, or as
    // edited since), empty when the list came from anywhere else. The list is shared by
    // every track table, and so is this.
    static QString currentListPlaylist();
    // Writes the current table list into the playlist file at `path` when the list is that
    // file's entries; false, with nothing written, when it holds other rows.
    bool storePlaylist(const QString& path);
    // The same for the playlist the browser's tree has chosen.
    bool storeCurrentPlaylist();
    // Stores a list as the current table list, the entries of `playlistFile` (or of none).
    static void storeCurrentList(const TrackList& list, const QString& playlistFile);
    // The rows this table shows now and the playlist file they are the entries of (empty
    // when none); another table may have stored a list of its own since.
    TrackList shownTracks() const { return m_rows; }
    QString shownPlaylist() const { return m_rowsPlaylist; }

    // ----- editing --------------------------------------------------------------------------
    // Removes the listed rows of the shown list (each listed row once, whatever the flag).
    void RemoveItem(const QList<int>& rows, bool flag);
    // When files repeat in the current table list, keeps one entry per record, in the order
    // of their first rows.
    void RemoveDuplicateItems();
    // Draws the current table list's entries one by one, from a sequence seeded with the
    // milliseconds of the time of day.
    void shuffle();
    // An integer between the bounds, both included: the lower one plus the next value of
    // the GUI thread's sequence (0 to 2147483647) modulo the distance plus one.
    int randomize(int a, int b);

    // ----- search ---------------------------------------------------------------------------
    // Fills the search hits: the text in the fields of the mask (bit 0 Title to bit 10 Key),
    // over the current table list or, with the global-search flag, the whole library.
    void SearchTrack(const QString& text, int mask);
    TrackList SearchDb(const QString&, const QString&) { return TrackList(); }
    bool inSearchMode() const { return !m_searchTracks.isEmpty() || !m_searchText.isEmpty(); }
    TrackList searchTracks() const { return m_searchTracks; }
    QString searchText() const { return m_searchText; }
    int searchTotalSeconds() const { return m_searchTotalSeconds; }

    // ----- smart advice -------------------------------------------------------------------
    void SmartAdvise(const QString& path, dj::UIChannelIdEnum channel);
    int getBestTrackForMix(dj::UIChannelIdEnum channel);
    int getMatchScore(TrackPtr candidate, TrackPtr reference) const;
    bool CompareGenres(const QString& referenceGenre, const QString& candidateGenre) const;
    QString adviceReference() const { return m_adviceReference; }

signals:
    void updateTable();
    void sendLoadingMessage(QString text);
    // The playlist file the table waits for could not be read (the reason names the file);
    // the table shows it empty.
    void loadFailed(QString message);

public slots:
    // A fill worker's list, with the whole seconds of its rows (counted here when negative).
    void updateTrackFiles(TrackList tracks, QString source, int seconds = -1);
    void playlistLoadFailed(QString source, QString message);
    void filterDirThreadFinished();
    void sendLoadingNotif(QString text);
    void updateCoverForTrack(QString path, QSize size, QVariant value);

private:
    // The debug line of each tempo comparison of a search in the shown list.
    static void traceBpmComparisons(const TrackList& list, const QString& text, int mask);
    // What the table shows: the search hits in search mode, else the current table list.
    TrackList shownList() const;
    TrackList currentList() const;
    // Stores the current table list (the entries of `playlistFile` when one is given); the
    // views are told when the table shows it.
    void setCurrentList(const TrackList& list, const QString& playlistFile = QString());
    // Makes the views show `rows` (a reset).
    void showRows(const TrackList& rows);
    // Tells the views that the layout changed (after a new list).
    void announceLayout();
    void automixFollow();
    void listChanged();

    // Worker-backed requests.
    void requestFromWorker(dj::dbase::CATEGORY category, const QString& source, const QString& path,
                           const QString& text, bool emptyFirst);
    // A selection from the in-memory library replaces the current table list.
    void beginSelection();
    // Shows the library's records whose key (of the record and the two values) is at least
    // `least`, highest first.
    void selectFromLibrary(int least, int (*key)(Track&, qint64, qint64), qint64 from, qint64 to);
    void selectByDate(const QDateTime& from, const QDateTime& to, int type, const QString& text);
    void takeSelection(const SelectedTracks& selection);

    QVariant displayValue(const QString& text, const QString& absolutePath, const TrackPtr& ptr, int row,
                          int column) const;
    QString matchText(const TrackPtr& track) const;

    TrackList m_searchTracks;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_totalSeconds = 0;
    int m_searchTotalSeconds = 0;
    QString m_searchText{QLatin1String("")};
    ScanTracksFolderWorker* m_scanWorker = nullptr;
    QString m_adviceReference;
    std::array<QString, 2> m_deckTrackPaths;

    int m_channel = 0;
    TrackList m_rows;                 // what the views were last told the table holds
    QString m_rowsPlaylist;           // the playlist file m_rows are the entries of, if any
    bool m_requestIsPlaylist = false; // the worker request waited for reads a playlist file
    QString m_shownPlaylistId;        // the stored playlist filterPlaylist shows
    mutable QHash<const Track*, int> m_rowOfTrack; // last row of each record, built on demand
    mutable bool m_rowOfTrackValid = false;
};

} // namespace dbase
} // namespace dj
