#pragma once
// The library's save thread: writes queued track records to their databases, one
// record (row, beat grid and cues) per transaction; an idle thread looks at its queue
// every 100 ms. At shutdown it writes the rest of its queue while a progress callback
// allows it.

#include "app/Track.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <functional>

namespace dj {
namespace dbase {

class SaveToDatabaseThread : public QThread {
    Q_OBJECT
public:
    // Writes one record; set by the library before the thread starts.
    using Saver = std::function<void(const TrackPtr&)>;

    SaveToDatabaseThread();
    ~SaveToDatabaseThread() override;

    void setSaver(Saver saver);
    // Appends records to the queue.
    void UpdateTracksList(const TrackList& tracks);
    // Sets the stop flag and waits for the thread. While stopping, before each record it
    // calls the callback (when there is one) with the share saved so far; false, or no
    // callback, ends the thread without saving the rest.
    void stop(bool (*callback)(int, void*), void* data);
    // Waits until everything queued so far is written. False on time-out.
    bool waitIdle(int timeoutMs);
    int pending() const;
    // True once stop (or the destructor) has asked the thread to end.
    bool stopRequested() const;

protected:
    void run() override;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    TrackList m_queue;
    Saver m_saver;
    bool m_stop = false;
    bool m_busy = false;
    bool (*m_callback)(int, void*) = nullptr;
    void* m_callbackData = nullptr;
};

} // namespace dbase
} // namespace dj
