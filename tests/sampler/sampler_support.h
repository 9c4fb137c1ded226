#pragma once
// The sound layer on the null device, rendered by the manual clock, and music-like test
// signals: transients, level changes and different left and right channels.

#include "audio/standin_audio_mixer.h"
#include "sound/core/sound.h"

#include <QString>

#include <vector>

namespace samplertest {

constexpr int kRate = 44100;

// Interleaved stereo: a kick-like transient every `beatFrames`, a rising level, and the
// right channel a different mix of the left.
std::vector<float> music(long long frames, int beatFrames = 11025, long long from = 0);

// The null output device open at 44.1 kHz with a Master output mixer on channels 1-2 fed
// by a user stream playing music(). Renders with render().
class NullMaster {
public:
    NullMaster();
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

// Reads a whole file through the sound layer's decoder (interleaved float).
std::vector<float> decodeAll(const QString& path, int* channels = nullptr, int* rate = nullptr);

} // namespace samplertest
