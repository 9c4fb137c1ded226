#pragma once
// The sound layer on the null device, rendered by the manual clock, and music-like test
// signals: transients, level changes and different left and right channels.

#include "audio/audio_mixer_records.h"
#include "sound/core/sound.h"

#include <QString>

#include <vector>

namespace samplertest {

constexpr int kRate = 44100;

// Interleaved stereo: a kick-like transient every `beatFrames`, a rising level, and the
// right channel a different mix of the left.
std::vector<float> music(long long frames, int beatFrames = 11025, long long from = 0);

// The null output device open at 44.1 kHz (or `rate`) with a Master output mixer on
// channels 1-2 fed by a user stream playing music(). Renders with render().
class NullMaster {
public:
    explicit NullMaster(int rate = kRate);
    ~NullMaster();
    dj::audio::AudioMixer* mixer() { return &m_record; }
    // Renders `frames` frames (in device blocks) and keeps the device's output.
    void render(long long frames);
    // The captured output's first two channels.
    std::vector<float> masterCapture();

private:
    static int Proc(float* buffer, int frames, void* user);
    dj::audio::AudioMixer m_record;
    snd::Handle m_source = 0;
    long long m_position = 0;
    int m_device = 0;
    std::vector<float> m_capture;
    int m_channels = 4;
};

// The null output device at 44.1 kHz with a Master output mixer on channels 1-2 fed by a
// deck mixer (a decoding mixer the test adds its sources to), rendered on the manual
// clock: while a block renders, the sampler's clock reads the block's start, frames
// rendered / rate. Renders in blocks of kBlock frames.
class NullDeck {
public:
    static constexpr int kBlock = 256;
    NullDeck();
    ~NullDeck();
    snd::Handle deckMixer() const { return m_deck; }
    // The deck rebuilds its mixer: the old one is freed, a new one takes its place.
    snd::Handle rebuildDeckMixer();
    // The manual clock: seconds rendered so far.
    static double now();
    void renderBlock();
    void render(long long frames);
    // The Master output's two channels, interleaved, from the start.
    std::vector<float> master() const { return m_master; }

private:
    snd::Handle m_out = 0;
    snd::Handle m_deck = 0;
    int m_device = 0;
    std::vector<float> m_master;
};

// Frames of one channel of interleaved stereo where a sound starts: above `threshold`
// after at least `quiet` frames at or below it.
std::vector<long long> onsets(const std::vector<float>& stereo, int channel, float threshold = 0.02f,
                              int quiet = 600);

// Reads a whole file through the sound layer's decoder (interleaved float).
std::vector<float> decodeAll(const QString& path, int* channels = nullptr, int* rate = nullptr);

} // namespace samplertest
