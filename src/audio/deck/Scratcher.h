#pragma once
// The scratcher turns the frames of one decoder ring buffer into the sound of a deck.
// It holds the play state the deck sets (target speed, pitch, tempo, key, reverse,
// scratching), the jog target while scratching, the time stretcher, the deck's loop,
// the sync marks at which it signals the deck and the beat grid from which it tells
// the deck's beat listener when a beat passes. WriteScratchStream, run on the render
// thread, renders the audio.
//
// Threads: the deck calls the setters on the engine thread; WriteScratchStream and the
// beat notices run on the render thread (Scratcher_render.cpp). Values shared between them are atomics; the
// render thread takes the scratcher's mutexes only with try-locks, and never allocates.
// Fired sync marks are queued without locks and signalled from the scratcher's own
// thread (deliverSyncSignals, run by a timer there, or called directly).

#include "app/bus/audiotypes.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <memory>

class CStdMemBuffer;

namespace snd::dsp {
class TimeStretcher;
}

namespace dj::audio {

class BassCircularBuffer;
class IBeatNotify;
struct LoopInterval;

namespace stream_timer {
// The longest time in seconds that one WriteScratchStream call took (all decks).
extern std::atomic<double> _max_delay;
} // namespace stream_timer

class Scratcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepFrames = 128;       // output of one stretcher step
    static constexpr int kQueueBytes = 4096;      // output queue of stretched frames
    static constexpr int kStretchBelowBytes = 352; // stretch only while the queue holds no more
    static constexpr int kFadeFrames = 1000;       // fade-in after a reset or a stop
    static constexpr int kSmoothRingSize = 100000;

    // Sync mark types.
    static constexpr unsigned int kSyncEndOfTrack = 2; // the read position reached the length
    static constexpr unsigned int kSyncPosition = 4;   // the read position reached the mark's frame
    static constexpr unsigned int kSyncRemoved = 0xFFFFFFFFu;

    Scratcher();
    ~Scratcher() override;

    // Creates and prepares the time stretcher (engine thread). False when one exists
    // already or it cannot be made or prepared.
    bool initElastique(int channels, int sampleRate);
    bool hasStretcher() const { return m_stretcher != nullptr; }
    // Making a stretcher costs tens of milliseconds, so finished ones are kept for the
    // next track. prepareStretchers makes `count` spare ones for `sampleRate` ahead of
    // time (engine thread, off the loading path); initElastique takes a spare one first.
    static void prepareStretchers(int sampleRate, int count);
    static int spareStretchers();
    // The largest input one stretcher step asks for (0 without a stretcher); the deck
    // sizes the ring buffer's fast buffer to it.
    int stretcherInputSize() const { return m_inputSize; }

    // The source's frames per second.
    void setDefaultPlayBackRate(double framesPerSecond);
    double sampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }

    // Scratching: begin, steer by absolute target (seconds), measure, end.
    void BeganScratching(BassCircularBuffer* buffer);
    void EndedScratching(BassCircularBuffer* buffer);
    void SetTimeOffset(double seconds);
    double jogTarget() const { return m_jogTarget.load(std::memory_order_relaxed); }
    double GetTimeOffset();
    void Update(float unused);
    // The jog speed estimate that Update maintains, frames per second.
    double jogSpeed() const { return m_jogSpeed; }

    // The frame the listener hears. With `runningLoop` and the deck's running-loop flag
    // set, the position the track would have reached without the loop.
    long long getPosition(bool runningLoop);

    // Sync marks (engine thread). Handles count from 1.
    int setSyncSignal(unsigned int type, long long frame);
    bool removeSyncSignal(int handle);
    // Emits syncSignal for each mark fired since the last call (scratcher's thread).
    void deliverSyncSignals();
    // Whether the delivery timer runs (scratcher's thread). The deck stops it, after a last
    // delivery, while no mark can fire (the deck cannot sound and nothing moved it of
    // late), and starts it again before anything may start it.
    void setDelivering(bool on);
    bool delivering() const { return m_deliveryTimer.isActive(); }
    // Whether a fired mark waits for its delivery.
    bool signalsWaiting() const
    {
        return m_firedRead.load(std::memory_order_relaxed) != m_firedWrite.load(std::memory_order_acquire);
    }

    // The beat grid (engine thread).
    void setBeatInfo(const dj::AUDIOBPMResults& results, double sampleRate);
    double framesPerBeat();
    double firstBeat();
    double beatSampleRate();

    // Play state, written by the deck's proxy on the engine thread.
    void setTargetSpeed(double speed) { m_targetSpeed.store(speed, std::memory_order_relaxed); }
    double targetSpeed() const { return m_targetSpeed.load(std::memory_order_relaxed); }
    void setPitch(double pitch) { m_pitch.store(pitch, std::memory_order_relaxed); }
    double pitch() const { return m_pitch.load(std::memory_order_relaxed); }
    void setTempo(double tempo) { m_tempo.store(tempo, std::memory_order_relaxed); }
    double tempo() const { return m_tempo.load(std::memory_order_relaxed); }
    void setKey(double key) { m_key.store(key, std::memory_order_relaxed); }
    double key() const { return m_key.load(std::memory_order_relaxed); }
    void setReverse(bool reverse) { m_reverse.store(reverse, std::memory_order_relaxed); }
    bool reverse() const { return m_reverse.load(std::memory_order_relaxed); }
    bool isScratching() const { return m_scratching.load(std::memory_order_relaxed); }

    // The deck's loop while one is set, else null. The record stays the deck's. A loop set
    // anew (where none was, or another record) has not turned yet.
    void setLoop(LoopInterval* loop)
    {
        if (loop && loop != m_loop.load(std::memory_order_relaxed))
            m_loopGeneration.fetch_add(1, std::memory_order_release);
        m_loop.store(loop, std::memory_order_release);
    }
    LoopInterval* loop() const { return m_loop.load(std::memory_order_acquire); }
    // Drops the loop so that playback goes on from where it is heard, without a jump
    // (engine thread, the loop record's only writer). Audio the stretcher has read after
    // the last wrap, ahead of what is heard, is carried on from the loop's end instead.
    void leaveLoop();
    // Whether the deck's running-loop flag is set.
    bool runningLoopOn() const { return m_runningLoop && m_runningLoop->load(std::memory_order_relaxed); }
    // Forgets the loop anchors (after the loop was removed).
    void resetLoopAnchors();
    // The deck's running-loop mode flag.
    void setRunningLoopFlag(const std::atomic<bool>* flag) { m_runningLoop = flag; }

    // A jump the next stream call carries out; clears the end-reached flag, so the
    // end-of-track mark can fire again. A negative frame is ignored.
    void setPendingSeek(long long frame);
    double pendingSeek() const { return m_pendingSeek.load(std::memory_order_acquire); }
    bool endReached() const { return m_endReached.load(std::memory_order_acquire); }
    // Guards the pending seek, the end-reached flag and the stretcher reset. Recursive,
    // so that a caller holding it may still call setPendingSeek.
    QRecursiveMutex& positionMutex() { return m_positionMutex; }

    // The deck, told of every beat the play scratcher passes (render thread).
    void setBeatListener(IBeatNotify* listener) { m_beatListener.store(listener, std::memory_order_release); }

    // Fills `bytes` bytes of stereo float at `buffer` from `ringBuffer` for the scratcher
    // `user`. Returns the bytes written (a multiple of 8), possibly fewer than asked, and
    // 0 when there is no ring buffer or no source audio is ready this time. It never
    // reports an end: the end of the track is the end-of-track sync mark.
    static unsigned int WriteScratchStream(BassCircularBuffer* ringBuffer, void* buffer,
                                           unsigned int bytes, void* user);

    // The 6-point interpolator of the scratch road: one stereo frame at fractional
    // position `pos`. False when the ring buffer refused the position or had no data.
    bool do_interpolation(BassCircularBuffer* ringBuffer, float* out, double pos);

    // Diagnostics of the render thread (counted there instead of logged).
    long long stretchErrors() const { return m_stretchErrors.load(std::memory_order_relaxed); }
    long long factorRefusals() const { return m_factorRefusals.load(std::memory_order_relaxed); }
    // Logs what the render thread counted since the last call (engine thread): a refused
    // stretch or pitch factor, a processing error of the stretcher with its code; each
    // line once however often it happened meanwhile.
    void logRenderNotices();
    int queuedBytes() const { return m_queuedBytes.load(std::memory_order_relaxed); }

signals:
    // A sync mark fired (handle as setSyncSignal returned it).
    void syncSignal(int handle);

private:
    struct SyncMark {
        unsigned int type = 0;
        long long frame = 0;
        bool fired = false;
    };

    unsigned int write(BassCircularBuffer* rb, float* out, int frames);
    unsigned int writeStopped(float* out, int frames);
    unsigned int writeInterpolated(BassCircularBuffer* rb, float* out, int frames, double speed,
                                   long long length);
    unsigned int writeStretched(BassCircularBuffer* rb, float* out, int frames, double speed,
                                long long length, double now);
    bool resetForScratch(BassCircularBuffer* rb);
    int gatherForward(BassCircularBuffer* rb, int need, long long length, bool& giveUp);
    void announceWrap(BassCircularBuffer* rb, long long length, bool backwards);
    void checkWrap(long long fedBefore, int gathered);
    int gatherReverse(BassCircularBuffer* rb, int need, bool& giveUp);
    long long readWaiting(BassCircularBuffer* rb, float* dst, long long frames);
    void checkSyncMarks(BassCircularBuffer* rb, long long length);
    void beatClockTick(BassCircularBuffer* rb, double now, bool onlyWithBeats);
    void beatNotices(double now);
    void applyFade(float* frames, int count);
    void publishPosition(long long length);
    void queueFired(int handle);
    void noteDelay(double start);

    // Loop interval and running-loop anchors.
    std::atomic<LoopInterval*> m_loop{nullptr};
    std::atomic<double> m_fedFrames{0.0};
    const std::atomic<bool>* m_runningLoop = nullptr;
    std::atomic<double> m_loopAnchorPos{-1.0};
    std::atomic<double> m_loopAnchorTime{-1.0};
    unsigned long long m_loopStart = 0, m_loopEnd = 0; // last loop read (render thread)
    bool m_loopEasy = false;
    // The stretcher hears of each wrap ahead (announceWrap), with the frames around the
    // loop's start and after its end, so that no engine of its own is fed the join: the
    // loop announced (render thread), and where the last gather wrapped (frames into
    // it, -1 for none) and to which frame.
    long long m_spliceStart = -1, m_spliceEnd = -1;
    long long m_wrapIndex = -1, m_wrapTo = -1;
    // A wrap is announced once the reading is this close to the loop's end, with this
    // many frames after the end.
    static constexpr long long kSpliceLeadFrames = 16384;
    static constexpr int kSpliceOnwardFrames = 8192;
    // A loop left by leaveLoop, until the render thread has carried its reading on.
    std::atomic<bool> m_loopLeft{false};
    std::atomic<long long> m_leftStart{0}, m_leftEnd{0};
    // Whether a loop has turned: the reading wraps at a loop's end only once it got there,
    // and only then can audio before the loop's start still be heard from its last turn (a
    // loop set ahead of where the deck plays has it ahead, not behind). Each loop set gets
    // a generation; a wrap records the one it wrapped in (render thread), a jump forgets it.
    std::atomic<long long> m_loopGeneration{0};
    std::atomic<long long> m_turnedGeneration{-1};
    std::atomic<long long> m_leftGeneration{-2}; // of the loop leaveLoop left
    long long m_readGeneration = 0;               // of the loop last read (render thread)
    bool turned() const
    {
        return m_turnedGeneration.load(std::memory_order_acquire) == m_loopGeneration.load(std::memory_order_acquire);
    }
    bool leftTurned() const
    {
        return m_turnedGeneration.load(std::memory_order_acquire) == m_leftGeneration.load(std::memory_order_acquire);
    }
    void carryOnAfterLoop(BassCircularBuffer* rb, long long length);

    QMutex m_syncMutex;
    QVector<SyncMark> m_syncMarks;

    std::atomic<double> m_targetSpeed{0.0};
    std::atomic<double> m_pitch{1.0};
    std::atomic<double> m_tempo{1.0};
    std::atomic<double> m_key{1.0};
    std::atomic<bool> m_reverse{false};
    std::atomic<bool> m_scratching{false};
    std::atomic<double> m_inputPos{0.0};
    std::atomic<double> m_pendingSeek{-1.0};
    // The audible position of the stretched road: input position less (or, backwards,
    // plus) the audio still inside the stretcher. Published by the render thread.
    std::atomic<double> m_audible{0.0};
    bool m_gatheredReverse = false;

    double m_smoothDistance = 0.0;
    double m_jogSpeed = 0.0;
    std::unique_ptr<double[]> m_smoothRing;
    int m_ringIndex = 0;
    double m_lastJogUpdate = 0.0;
    std::atomic<double> m_jogTarget{0.0};
    double m_lastJogTarget = 0.0;

    float m_held[2] = {0.f, 0.f};

    int m_inputSize = 0;
    std::unique_ptr<float[]> m_stretchIn;   // interleaved input
    std::unique_ptr<float[]> m_stretchOut;  // interleaved output
    std::unique_ptr<float[]> m_planes;      // two input planes, then two output planes
    std::unique_ptr<CStdMemBuffer> m_queue;
    std::atomic<int> m_queuedBytes{0};

    std::atomic<double> m_sampleRate{44100.0};
    std::unique_ptr<snd::dsp::TimeStretcher> m_stretcher;
    std::atomic<long long> m_timePos{0};    // the stretcher's time position, published
    std::atomic<bool> m_stretcherIdle{true};
    double m_seekTarget = 0.0;
    QRecursiveMutex m_positionMutex;

    QMutex m_beatMutex;
    dj::AUDIOBPMResults m_beatInfo;
    double m_beatSampleRate = 44100.0;
    double m_firstBeat = -1.0;
    double m_framesPerBeat = 29400.0;
    double m_prevPosition = -1.0;
    long long m_lastNotifiedBeat = -2; // each beat is told once
    double m_lastBeatTime = 0.0;
    double m_lastCallTime = 0.0;

    std::atomic<bool> m_endReached{false};
    int m_fadeCount = 0;
    float m_fadeFrom[2] = {0.f, 0.f};
    std::atomic<IBeatNotify*> m_beatListener{nullptr};

    // Fired sync marks on their way from the render thread to deliverSyncSignals.
    static constexpr int kFiredRing = 64;
    int m_fired[kFiredRing] = {};
    std::atomic<unsigned> m_firedWrite{0};
    std::atomic<unsigned> m_firedRead{0};
    QTimer m_deliveryTimer;

    std::atomic<long long> m_stretchErrors{0};
    std::atomic<int> m_lastStretchError{0};
    std::atomic<long long> m_factorRefusals{0};
    long long m_loggedStretchErrors = 0; // engine thread
    long long m_loggedFactorRefusals = 0;
};

} // namespace dj::audio
