#pragma once
// The analysis thread: takes queued tracks one at a time and measures their tempo, beat
// grid, downbeat, key and programme loudness in one decoding pass, reporting progress,
// the results and a closing finished or error message.

#include "app/bus/AudioAnalyzeData.h"
#include "app/bus/audio_enum.h"
#include "app/bus/audiotypes.h"
#include "app/bus/analysis_request.h"
#include "dbase/workers/QueueWorker.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <atomic>

namespace dj {
namespace audio {

class BassDetectBPMThread : public dj::dbase::QueueWorker {
    Q_OBJECT
public:
    // Frames of one decoded block fed to the analysers.
    static constexpr int kBlockFrames = 4096;

    explicit BassDetectBPMThread(QSet<dj::stAnalyzeTracksPriority> requests);
    ~BassDetectBPMThread() override;

    // Queues a request unless its path waits already; priority 3 goes to the head.
    void UpdateTracksToAnalyze(dj::stAnalyzeTracksPriority request);
    // Stops the thread, empties the queue and waits; the file in hand is left after its
    // current block and reports nothing.
    void stop();
    // The channel of the request being analysed (the last one when idle, 0 before the first).
    int GetCurrentChannel() const;
    // The paths still waiting, in the order they will be analysed.
    QList<dj::stAnalyzeTracksPriority> queued() const;
    void clearStop() { m_stopRequest.store(false); }

    // Set by stop; while set no further request is taken and no result is sent.
    std::atomic<bool> m_stopRequest{false};

signals:
    void bpm_results(dj::AUDIOEnum property, int channel, QVariant value);
    void beats_results(dj::AUDIOEnum property, int channel, QVariant value);
    void key_results(dj::AUDIOEnum property, int channel, QVariant value);
    void analyze_message(dj::AUDIOEnum property, int channel, QVariant value);
    // Kept for owners that connect it; a thread that ends always sends finished().
    void terminated();

public slots:
    // Asks the analysis of the current file to end after its current block.
    void stop_thread_recieved();

protected:
    void run() override;
    void clearStopRequest() override { clearStop(); }

private:
    void AnalyzeTracks();
    void advancedAnalyze();
    void simpleAnalyze();
    void FilterBeats(dj::AUDIOBPMResults& results);
    void sendErrorMessage();
    void sendProgress(float percent);

    QSet<dj::stAnalyzeTracksPriority> m_pending;
    QList<dj::stAnalyzeTracksPriority> m_order;
    int m_current = 1;
    int m_batchSize = 0;
    QString m_currentPath;
    int m_currentChannel = 0;
    std::atomic<bool> m_leaveFile{false};
    bool m_currentFlag = false;
    float m_currentHint = 0.0f;
};

} // namespace audio
} // namespace dj
