#pragma once
// One slot of a deck's step sequencer: a short file (31 s at most) decoded whole into
// memory as float stereo at the sequencer's rate when it is loaded. Its hits are played by
// the sequencer's render stream straight from that memory, so that a hit coming before the
// previous one has finished sounds together with it.
//
// The memory a hit uses is never freed under it: a load or a close puts the new memory (or
// none) in place, cuts the slot's sounding hits on the render thread, waits for the render
// thread to pass a block boundary, and only then frees the old memory.
//
// Threads: open, close and stop on the engine thread; the pattern is written there and
// read by the sequencer thread; sound() and cutGeneration() are read by the render
// thread (ArrangerDeck_render.cpp).

#include "app/bus/error_enum.h"
#include "app/bus/sampler_reports.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <atomic>
#include <vector>

namespace dj::audio {

class BassArrangerSample : public QObject {
    Q_OBJECT
public:
    static constexpr double kMaxSeconds = 31.0;

    // Interleaved stereo float at the sequencer's rate.
    struct Sound {
        std::vector<float> frames;
        long long count = 0;
    };

    BassArrangerSample(int id, int rate);
    ~BassArrangerSample() override;

    bool open(const QString& path);
    void close();
    // Cuts every sounding hit; the sample stays loaded.
    void stop();
    bool isLoaded() const { return m_sound.load() != nullptr; }
    // The sequencer's rate; a loaded sample is decoded at it.
    void setRate(int rate);

    int id() const { return m_id; }
    QString name() const { return m_name; }
    QString path() const { return m_path; }
    double seconds() const { return m_seconds; }

    // The pattern row: 16 steps, step 1 first.
    void setStep(int step, bool on);
    bool stepOn(int step) const;

    // Render thread.
    const Sound* sound() const { return m_sound.load(std::memory_order_acquire); }
    unsigned cutGeneration() const { return m_cut.load(std::memory_order_acquire); }

signals:
    void sample_error(dj::DJErrorEnum error, int channel, QVariant value);

private:
    void replace(Sound* sound);

    int m_id;
    int m_rate;
    QString m_name;
    QString m_path;
    double m_seconds = 0;
    std::array<std::atomic<bool>, 16> m_steps{};
    std::atomic<Sound*> m_sound{nullptr};
    std::atomic<unsigned> m_cut{0};
};

} // namespace dj::audio
