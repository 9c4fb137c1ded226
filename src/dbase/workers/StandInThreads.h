#pragma once
// Minimal stand-ins for the worker threads of the analysis, tag and cover subsystem and
// for the browser's directory thread, to be replaced by the full threads. They keep the
// interface the library relies on: queues under their own mutex, the result signals,
// a stop that waits. They compute nothing: the tag thread makes a record from the file
// name, the analysis thread reports every request as not analysable, the cover thread
// answers "no cover".

#include "app/bus/audiotypes.h"
#include "app/Track.h"
#include "app/bus/analysis_request.h"
#include "app/bus/AudioAnalyzeData.h"
#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

#include <atomic>

namespace dj {

namespace audio {

class BassDetectBPMThread : public QThread {
    Q_OBJECT
public:
    explicit BassDetectBPMThread(const QSet<dj::stAnalyzeTracksPriority>& requests);
    ~BassDetectBPMThread() override;

    // Ignores a path already held; a priority-3 request goes first, any other last.
    void UpdateTracksToAnalyze(const dj::stAnalyzeTracksPriority& request);
    // Empties the queue and waits for the thread.
    void stop();
    void clearStop() { m_stop = false; }
    // Channel of the request being worked on, or -2 when idle.
    int GetCurrentChannel() const;
    QList<dj::stAnalyzeTracksPriority> queued() const;

signals:
    void terminated();
    void analyze_message(dj::AUDIOEnum property, int channel, QVariant value);
    void bpm_results(dj::AUDIOEnum property, int channel, QVariant value);
    void beats_results(dj::AUDIOEnum property, int channel, QVariant value);
    void key_results(dj::AUDIOEnum property, int channel, QVariant value);

protected:
    void run() override;

private:
    mutable QMutex m_mutex;
    QList<dj::stAnalyzeTracksPriority> m_queue;
    std::atomic<bool> m_stop{false};
    int m_currentChannel = -2;
    int m_total = 0;
};

} // namespace audio

namespace dbase {

class FileInfoThread : public QThread {
    Q_OBJECT
public:
    FileInfoThread(const QStringList& files, bool mode);
    ~FileInfoThread() override;
    void UpdateTracksToProcess(const QStringList& files, bool immediate);
    void stop();
    QStringList queued() const;

signals:
    void updateTracks(TrackList tracks, bool mode);
    void updateReadTagsNumber(int count);

protected:
    void run() override;

private:
    mutable QMutex m_mutex;
    QStringList m_files;
    bool m_mode = false;
    bool m_immediate = false;
    std::atomic<bool> m_stop{false};
};

class CoverProviderThread : public QThread {
    Q_OBJECT
public:
    CoverProviderThread();
    ~CoverProviderThread() override;
    void AddTrackToProcess(TrackPtr track, QSize size, QVariant cookie);
    void stop();

signals:
    void updateCoverForTrack(QString path, QSize size, QVariant cookie);

protected:
    void run() override;

private:
    struct Request {
        TrackPtr track;
        QSize size;
        QVariant cookie;
    };
    QMutex m_mutex;
    QList<Request> m_queue;
    std::atomic<bool> m_stop{false};
};

// Lists folders for the browser tree on request; this stand-in only idles until stopped.
class DirThread : public QThread {
    Q_OBJECT
public:
    DirThread();
    ~DirThread() override;
    void stop();

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
};

} // namespace dbase
} // namespace dj

