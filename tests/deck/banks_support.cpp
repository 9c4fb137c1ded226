/*
 * Feeds a generated sine into a deck's mixer and measures what comes out, with lookups for the
 * effect behind a bank entry. The stream calls back into the Tone through a raw pointer, so the
 * object must stay in place until its destructor frees the stream.
 */
#include "banks_support.h"

#include <cmath>

namespace banks {

Tone::Tone(dj::audio::BassStream& deck, double hz, float amplitude)
    : step_(2 * M_PI * hz / 44100.0), amplitude_(amplitude)
{
    stream_ = snd::createStream(44100, 2, &Tone::proc, this);
    snd::mixerAddSource(deck.deckMixer(), stream_, 0);
}

Tone::~Tone()
{
    snd::freeChannel(stream_);
}

int Tone::proc(float* buffer, int frames, void* user)
{
    auto* t = static_cast<Tone*>(user);
    for (int i = 0; i < frames; ++i) {
        const float v = t->amplitude_ * float(std::sin(t->phase_));
        buffer[2 * i] = buffer[2 * i + 1] = v;
        t->phase_ += t->step_;
        // Keeps the phase small over long renders; one subtraction is enough while hz is below
        // 44100.
        if (t->phase_ > 2 * M_PI)
            t->phase_ -= 2 * M_PI;
    }
    return frames;
}

double rms(const std::vector<float>& stereo, size_t skipFrames)
{
    double sum = 0;
    size_t n = 0;
    // Samples are interleaved, so skipping 100 frames starts at index 200. Skipping everything
    // returns 0 instead of dividing by zero.
    for (size_t i = skipFrames * 2; i < stereo.size(); ++i, ++n)
        sum += double(stereo[i]) * stereo[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

double largestStep(const std::vector<float>& stereo)
{
    double worst = 0;
    // Even indices only: the left channel is measured.
    for (size_t i = 2; i < stereo.size(); i += 2)
        worst = std::max(worst, double(std::fabs(stereo[i] - stereo[i - 2])));
    return worst;
}

dj::audio::BuiltinAudioEffect* builtin(dj::audio::BassStream& deck, int index, int bank)
{
    const dj::audio::BassEffect* entry = deck.effectEntry(index, bank);
    // Null for a missing entry or another effect type, which installed() reports as false.
    return entry ? dynamic_cast<dj::audio::BuiltinAudioEffect*>(entry->effect) : nullptr;
}

bool installed(dj::audio::BassStream& deck, int index, int bank)
{
    auto* e = builtin(deck, index, bank);
    return e && e->effectHandle() != 0;
}

} // namespace banks
