#pragma once
// Effect bank helpers: a steady tone fed straight into a deck's mixer (so the banks see a
// known signal without the track path), level and step measures of rendered output.

#include "deckobj_support.h"

#include "audio/deck/EffectBank.h"

#include <vector>

namespace banks {

// A sine on both channels, added to the deck mixer as a source for the object's life.
class Tone {
public:
    Tone(dj::audio::BassStream& deck, double hz, float amplitude = 0.5f);
    ~Tone();
    void setAmplitude(float a) { amplitude_ = a; }

private:
    static int proc(float* buffer, int frames, void* user);
    snd::Handle stream_ = 0;
    double phase_ = 0;
    double step_ = 0;
    float amplitude_ = 0.5f;
};

double rms(const std::vector<float>& stereo, size_t skipFrames = 0);
// Largest difference between neighbouring samples of one channel.
double largestStep(const std::vector<float>& stereo);
// The built-in effect object behind entry `index` of `bank`.
dj::audio::BuiltinAudioEffect* builtin(dj::audio::BassStream& deck, int index, int bank);
// Whether the entry's effect sits on the deck mixer now.
bool installed(dj::audio::BassStream& deck, int index, int bank);

} // namespace banks
