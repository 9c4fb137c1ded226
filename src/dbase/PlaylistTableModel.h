#pragma once
// The item model behind the browser's playlist view: a flat table of tracks (the 28 track
// columns) that takes dropped files, moves rows dragged within it, edits its rows and is
// saved as an M3U, PLS or XSPF file of "My Documents/KELVRA/Playlist" in the home folder,
// registered in the library. GUI thread.

#include "app/Track.h"

#include <QAbstractItemModel>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace dj {
namespace dbase {

class PlaylistFile;

class PlaylistTableModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit PlaylistTableModel(QObject* parent);
    ~PlaylistTableModel() override;

    // ----- the model contract ----------------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    virtual QString selectStatement() const { return QString(); }

    // ----- storage ----------------------------------------------------------------------------
    // Dropped files become rows (at the end), or rows dragged within the table move to
    // the target row.
    void AddTempTrack(const QList<QUrl>& urls, bool move, int targetRow);
    // The rows of the library's "tblPlaylist" table as new records (caller owns the list).
    TrackList* GetPlaylistTracks();
    // Writes the table as a playlist file named `name` and registers it (also when the file
    // could not be written); false, with nothing done, for a name that is not a plain file
    // name or an unknown format.
    bool SavePlaylist(int format, const QString& name);
    void AddPlaylist(PlaylistFile* playlist);
    bool CheckDbForPlaylist(const QString& url);
    QStringList GetTracksIds(const TrackList& tracks);

    // ----- editing ----------------------------------------------------------------------------
    // Removes the listed rows (each once, whatever the flag).
    void RemoveItem(const QList<int>& rows, bool flag);
    // Changes no row: the views read the table again.
    void RemoveDuplicateItems();
    void RemoveDuplicatesFromPlaylistsTable(const QString& path);
    void ManagePlayedTracks(int row);
    void AutoRemoveTrack(int row);
    void RemovePlayedTracks();
    void shuffle();
    void clear();
    void filterTempTracks() {}

    // ----- sorting ------------------------------------------------------------------------------
    // A stable sort by one column's key (no key for Id, Match, Key and Coverimage).
    void SortTable(int column, Qt::SortOrder order);

    const TrackList& tracks() const { return m_tracks; }
    QString playlistId() const { return m_playlistId; }

    int m_playingRow = -1;

private:
    void setRows(const TrackList& rows);

    QModelIndex m_index;
    QString m_playlistId;
    TrackList m_tracks;
};

} // namespace dbase
} // namespace dj
