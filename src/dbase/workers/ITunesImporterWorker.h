#pragma once
// The background half of the iTunes library import: reads the library file once, front
// to back, with the program's streaming XML reader (under the limits of a music library
// file), and hands every playable track and every playlist to its owner through queued
// signals, keeping nothing once its run is over.
//
// The document is a property list: a root dict whose "Tracks" dict holds one dict per
// track and whose "Playlists" array holds one dict per playlist. Blanks and line breaks
// between a key and its value are allowed. A document that is missing, empty, too
// large, not well-formed, cut short or outside the XML limits is a failure: m_failed is
// set, importError is sent (with an empty text) and m_error holds the file's name and
// why, with the line and column. What was read before the damage is handed on, the entry
// or playlist in hand included.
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

#include <functional>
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
    // Why the run failed: the file's name and the reason.
    QString m_error;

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
    QString elementText();
    void skipElement();
    bool isContainer() const;
    // The text of a simple value; a dict or array value is passed over (empty text).
    QString valueText();
    // Walks the key and value pairs of the dict the reader stands in, up to its end: for
    // each key the reader is moved onto its value's start tag, which pair reads or skips.
    // Blanks, line breaks and comments may stand between a key and its value. False for
    // a stop or a reader error.
    bool readPairs(const std::function<void(const QString& key)>& pair);
    // Walks the child elements of the array or dict the reader stands in; element reads
    // or skips each. False for a stop or a reader error.
    bool readElements(const std::function<void()>& element);
    void readRootDict();
    void readPlaylists();
    void readTrackEntry();
    void readItems(ItunesPlaylist& playlist);
    void fail(const QString& why);

    std::unique_ptr<dj::xml::StreamReader> m_xml;
};

// Registers TrackIdListPtr (also as "TrackIdListPtr") for queued signals.
void registerItunesTypes();

} // namespace dbase
} // namespace dj

Q_DECLARE_METATYPE(dj::dbase::TrackIdListPtr)
