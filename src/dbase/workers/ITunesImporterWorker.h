#pragma once
// The background half of the iTunes library import: reads the library file once, front
// to back, with the program's streaming XML reader (under the limits of a music library
// file), and hands every playable track and every playlist to its owner through queued
// signals, keeping nothing once its run is over.
//
// The document is a property list whose dicts hold key and value pairs. The walk reads
// every "key" element it meets, wherever it stands: "Tracks" is followed by the dict of
// track entries, "Playlists" by the array of playlist dicts. Blanks, line breaks and
// comments may stand between a key and its value. A value that holds elements ends the
// reading (what came before it stands; the import succeeds). A document that is missing,
// not a regular file, not well-formed, cut short or outside the XML limits is a failure:
// m_failed is set and importError is sent (with an empty text); what was read before the
// damage is handed on, the entry or playlist in hand included.
//
// Threads: the owner creates and deletes the worker in its own thread and writes m_path
// before the start; run and the readers execute on the worker's thread. m_mutex guards
// m_stop only, which the owner sets to end a run early.

#include "app/Track.h"

#include <QMetaType>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringView>
#include <QThread>
#include <QVector>

#include <memory>

namespace dj {
namespace xml {
class StreamReader;
}
namespace dbase {

// One iTunes playlist: its name and the iTunes track ids of its items in document order.
struct ItunesPlaylist {
    QString name;
    QVector<int> trackIds;
};
using TrackIdListPtr = QSharedPointer<ItunesPlaylist>;

class ITunesImporterWorker : public QThread {
    Q_OBJECT
public:
    ITunesImporterWorker();
    // Waits for the thread to end.
    ~ITunesImporterWorker() override;

    // Reads the "Tracks" dict the reader stands on, emitting trackAdded per playable entry.
    void readTrackElement();
    // Reads the playlist dict the reader stands on and emits playlistadded once.
    bool readPlaylistElement();

    QMutex m_mutex;
    bool m_stop = false;
    bool m_failed = false;
    QString m_path;

signals:
    void importError(QString message);
    void showMessage(QString message);
    void trackAdded(int id, dj::dbase::TrackPtr track);
    void playlistadded(QString name, dj::dbase::TrackIdListPtr playlist);

protected:
    void run() override;

private:
    bool stopRequested();
    bool hasError() const;
    QStringView name() const;
    bool nextStartElement();
    // The text of the current element (the reader stands on its end tag afterwards).
    QString elementText();
    // The text of the value that follows a key: the next start element's text, empty when
    // the dict ends first.
    QString valueText();
    void skipElement();
    // One entry's dict, emitting trackAdded when its file type is playable; false for a stop.
    bool readTrackEntry();
    void fail();

    bool m_childElements = false; // the reading ended at a value holding elements
    std::unique_ptr<dj::xml::StreamReader> m_xml;
};

// Registers TrackIdListPtr (also as "TrackIdListPtr") for queued signals.
void registerItunesTypes();

} // namespace dbase
} // namespace dj

Q_DECLARE_METATYPE(dj::dbase::TrackIdListPtr)
