#pragma once
// The front of the read-only iTunes library import: finds the library file under the
// user's Music folder, runs the reader on its own thread at the lowest priority, collects
// what it delivers (tracks by iTunes id, playlists by name, the names in the order they
// first came) and ends with importSucceeded or importFailed. Neither the iTunes file nor
// the library's database is changed.
//
// What the reader delivers goes into the collections as it comes (a later track of the
// same id, a later playlist of the same name replaces the earlier one; a name keeps its
// first place); nothing clears them. Everything runs in the owner's thread (the GUI
// thread) except the reader.

#include "app/Track.h"
#include "dbase/workers/ITunesImporterWorker.h"

#include <QHash>
#include <QObject>
#include <QStringList>

namespace dj {
namespace dbase {

class ITunesImporter : public QObject {
    Q_OBJECT
public:
    explicit ITunesImporter(QObject* parent = nullptr);
    // Stops and deletes a running reader; no end signal follows.
    ~ITunesImporter() override;

    void startImporting();
    // Starts a reader unless one runs.
    virtual void import();
    bool importing() const { return m_importing; }

    // The iTunes library file: "iTunes Music Library.xml" in the Music folder's "iTunes"
    // folder, else "iTunes Library.xml" there.
    static QString libraryFilePath();

    const QStringList& playlistNames() const { return m_playlistNames; }
    const QHash<QString, TrackIdListPtr>& playlists() const { return m_playlists; }
    const QHash<int, TrackPtr>& tracks() const { return m_tracks; }
    // The tracks of a playlist by name, in its order; ids without a track are skipped.
    TrackList playlistTracks(const QString& name) const;

public slots:
    void finishUp();
    void trackAdded(int id, dj::dbase::TrackPtr track);
    void playlistadded(QString name, dj::dbase::TrackIdListPtr playlist);

signals:
    void importFailed();
    void importSucceeded();
    void importError(QString message);
    void showMessage(QString message);
    void trackDiscarded(QString path);
    void trackMatchFound(dj::dbase::TrackPtr track, QString path);
    void trackMatchMultiple(dj::dbase::TrackList tracks, QString path);

private:
    bool m_importing = false;
    ITunesImporterWorker* m_worker = nullptr;
    QStringList m_playlistNames;
    QHash<QString, TrackIdListPtr> m_playlists;
    QHash<int, TrackPtr> m_tracks;
};

} // namespace dbase
} // namespace dj
