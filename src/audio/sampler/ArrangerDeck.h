#pragma once
// A deck's step sequencer: four sample slots, each with a pattern of sixteen steps. While
// it plays it counts the ticks of the deck's beat clock, starts on the clock's next beat
// and plays one step every 8 / steps-per-beat ticks. A step due is handed to the render
// thread as a hit with the moment it is due (the clock's tick time plus its lead on the
// deck's beat); the sequencer's render stream, a source of the deck's mixer, starts each
// hit at the frame it is due, so the hits sound on the deck's beat however late a tick
// was delivered within the lead.
//
// Threads: the ticks and steps-per-beat changes arrive queued on the sequencer's own
// thread (highest priority); every other operation runs on the deck's thread; the render
// stream runs on the render thread (ArrangerDeck_render.cpp) and takes its hits from a
// lock-free queue that only the sequencer thread fills.

#include "app/bus/audio_enum.h"
#include "app/bus/error_enum.h"
#include "sound/core/sound.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <array>
#include <atomic>
#include <memory>

namespace dj::audio {

class BassArrangerSample;
class TempoProvider;

class ArrangerDeck : public QObject {
    Q_OBJECT
public:
    static constexpr int kSamples = 4;
    static constexpr int kSteps = 16;
    static constexpr int kVoices = 64;
    static constexpr int kQueue = 256;

    explicit ArrangerDeck(QObject* parent = nullptr);
    ~ArrangerDeck() override;

    // Builds (or rebuilds at a new rate) the render stream and the four slots; the first
    // time, fills the slots from the "Sequencer Samples" folder. A rebuild keeps the
    // samples the user loaded.
    bool init(int id, snd::Handle deckMixer, int sampleRate);
    void loadConfigSamples();
    // Ticks of `clock` reach the sequencer on its own thread.
    void attachClock(TempoProvider* clock);

    bool openSample(const QString& path, int slot);
    QString samplePath(int slot) const;
    bool setVolume(float volume);
    float getVolume() const { return m_volume.load() * 100.0f; }
    float volume() const { return m_volume.load(); }
    bool playArranger(float);
    bool stopArranger();
    bool pauseArranger();
    bool isPlaying() const { return m_playing.load(); }
    bool plugToMixer(int);
    bool unplugFromMixer(int);
    double getPosition() const;
    bool toggleBeat(int slot, int step);
    bool isBeatOn(int slot, int step) const;
    void sendConfig();
    double stepsPerBeat() const { return m_stepsPerBeat.load(); }
    int sequencerId() const { return m_id; }
    snd::Handle stream() const { return m_stream; }
    BassArrangerSample* sample(int slot) const;

    // Sequencer thread (tests may call it directly): one tick of the clock.
    void playSingleStep(qint64 tick, double time);

    // Render thread: the sequencer's stream.
    static int StreamProc(float* buffer, int frames, void* user);

public slots:
    void receiveBeatFromTrack(long long tick, double time);
    void multiplyStepsPerBeat(double factor);

signals:
    void arranger_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void sample_error(dj::DJErrorEnum error, int channel, QVariant value);

private:
    struct Hit {
        int slot = 0;
        double due = 0;
    };
    struct Voice {
        const void* sound = nullptr; // BassArrangerSample::Sound
        long long position = 0;
        int slot = -1;
        int startOffset = 0;
    };
    // Puts the render stream into the deck's mixer (once).
    void attachStream();
    void pushHit(const Hit& hit);
    void renderVoices(float* buffer, int frames);

    QThread m_thread;
    QObject* m_receiver = nullptr; // lives in m_thread
    TempoProvider* m_clock = nullptr; // the attached clock, which outlives the sequencer
    std::array<BassArrangerSample*, kSamples> m_samples{};
    // The patterns, slot by slot (deck's thread); each sample keeps a copy of its row for
    // the sequencer thread.
    std::array<std::array<bool, kSteps>, kSamples> m_pattern{};
    int m_id = 0;
    snd::Handle m_deckMixer = 0;
    snd::Handle m_stream = 0;
    int m_rate = 44100;
    bool m_filled = false;
    bool m_wasPlaying = false;
    std::atomic<int> m_currentStep{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_playing{false};
    std::atomic<float> m_volume{0.5f};
    std::atomic<int> m_stepsPerBeat{4};
    std::atomic<unsigned> m_cutAll{0};
    std::atomic<unsigned> m_cutHead{0}; // the hits sent before the last stop

    // Hits: one producer (the sequencer thread), one consumer (the render thread).
    std::array<Hit, kQueue> m_hits{};
    alignas(64) std::atomic<unsigned> m_hitHead{0};
    alignas(64) std::atomic<unsigned> m_hitTail{0};
    // Render-thread state.
    std::array<Voice, kVoices> m_voices{};
    std::array<Hit, kQueue> m_waiting{};
    int m_waitingCount = 0;
    std::array<unsigned, kSamples> m_seenCut{};
    unsigned m_seenCutAll = 0;
};

} // namespace dj::audio
