#pragma once
// A deck's beat clock: a thread that divides the deck's beat into eight ticks and
// announces each on beatSignal(tick, time), time being the moment the tick was due on the
// process clock. The deck's step sequencer counts the ticks.
//
// Two modes:
//   - track beats: the clock ticks all the time and pulls its beat start toward 0.1 s
//     before the beats the deck reports while it plays (the lead leaves the sequencer
//     time to hand its hits to the render thread, which starts them on the deck's beat);
//   - manual beats: the clock runs free at the deck's tempo, ignores the deck's beats and
//     ticks only between startBeats(true) and startBeats(false).
//
// Tick numbers: track beat index × 8 + sub-beat counter while a deck beat is known,
// sub-beat counter − 8 otherwise; a multiple of 8 starts a beat of the clock.
//
// Threads: the clock's own thread (highest priority) runs the loop, a timed wait up to
// the next tick that a reported beat cuts short, and an untimed one while nobody needs
// the ticks (track beats unheard, manual beats not started); receiveBeatFromTrack runs on the render thread (one
// lock-free store and a wake); the rest on the deck's thread.

#include "audio/deck/IBeatNotify.h"

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>
#include <thread>

namespace dj::audio {

class TempoProvider : public QObject, public IBeatNotify {
    Q_OBJECT
public:
    static constexpr double kLeadSeconds = 0.1;
    static constexpr int kMaxWaitMs = 25; // the longest sleep between two looks

    // The loop's own state and one turn of it, apart from the thread so that the rules
    // can be checked at any time.
    struct Loop {
        int sub = 0;            // the sub-beat of the next tick, 0 to 7
        double beatStart = 0.0; // when the last tick with sub-beat 0 was emitted
    };
    struct Inputs {
        double tickInterval = 1.0 / 12.0;
        double tempoRatio = 1.0;
        double lastTick = 0.0;
        double trackBeatTime = -1.0;
        int trackBeatIndex = -1;
        bool manual = false;
    };
    // Whether a tick is due at `now`; when it is, its number, and the loop moves on (the
    // caller stores `at`, the moment the tick was due, as the last tick time and sends it
    // with the tick). `correction` receives the share of the phase error taken off this
    // tick.
    static bool turn(Loop& loop, const Inputs& in, double now, qint64& tick, double* correction = nullptr,
                     double* at = nullptr);

    explicit TempoProvider(QObject* parent = nullptr);
    ~TempoProvider() override;

    void setBeatInfo(double firstBeat, double beatLength, double sampleRate, double tempoRatio);
    void setBeatSignalAvailable(bool available);
    bool setBPM(float bpm);
    float getBPM() const { return m_bpm.load(); }
    float bpm() const { return m_bpm.load(); }
    void setManualBeats(bool manual);
    void startBeats(bool start);
    // Whether anyone counts the track-beat ticks (the sequencer while it plays). Unheard,
    // the clock's thread sleeps; heard again, it first moves on by the ticks that fell
    // due meanwhile, so that it stands where a clock that never slept would stand.
    void setListening(bool listening);
    bool listening() const { return m_listening.load(); }
    // Render thread.
    void receiveBeatFromTrack(long long index, double time) override;

    bool manualBeats() const;
    bool beatsStarted() const;
    double tickInterval() const { return m_tickInterval.load(); }
    double ratio() const { return m_tempoRatio.load(); }
    long long lastBeat() const;
    // When the last tick was due (0 after a restart, before its first tick).
    double lastTickTime() const { return m_lastTick.load(); }

    // The process clock the loop reads (Sys::GetSeconds unless set; tests).
    void setClock(double (*clock)()) { m_clock.store(clock ? clock : &defaultClock); }

signals:
    void beatSignal(long long tick, double time);

private:
    static double defaultClock();
    void run();
    void restart();
    void wakeLoop();
    // Moves the loop on by the ticks due up to `now`, without announcing them.
    void catchUp(Loop& loop, double now);
    Inputs inputs() const;

    std::atomic<double> m_tickInterval{1.0 / 12.0};
    std::atomic<double> m_tempoRatio{1.0};
    std::atomic<double> m_lastTick{0.0};
    std::atomic<float> m_bpm{0.0f};
    // The deck's last beat: written by the render thread without a lock (the time first,
    // then the index), read by the loop.
    std::atomic<double> m_trackBeatTime{-1.0};
    std::atomic<int> m_trackBeatIndex{-1};
    QMutex m_waitLock;
    QWaitCondition m_wake;
    std::atomic<bool> m_manual{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_listening{false};
    std::atomic<bool> m_stop{false};
    std::atomic<double (*)()> m_clock{&defaultClock};
    std::thread m_thread;
};

} // namespace dj::audio
