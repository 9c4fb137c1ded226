#pragma once
// Fixtures of the deck core tests: generated WAV files whose every frame is told apart,
// and a puller that renders a scratcher the way a mixer does.

#include <QString>

#include <vector>

namespace dj::audio {
class BassCircularBuffer;
class Scratcher;
}

namespace deckcore {

// A sample of the test signal: distinct for every frame and channel, exactly
// representable in float, in -0.5 .. 0.5.
float signalAt(long long frame, int channel);
// Interleaved frames of the test signal.
std::vector<float> signalFrames(long long frames, int channels);
// A float WAV of `frames` frames of the test signal; empty string on failure.
QString writeSignalWav(const QString& dir, const QString& name, long long frames, int channels = 2,
                       int rate = 44100);
// A float WAV of a sine of `hz` Hz (amplitude 0.5) on both channels.
QString writeSineWav(const QString& dir, const QString& name, long long frames, double hz, int rate = 44100);

// Renders `frames` stereo frames from the scratcher the way the deck mixer pulls its
// stream: asks again until the block is full; a call that gives nothing waits for the
// decoder (off the audio path) and asks again, a bounded number of times.
std::vector<float> render(dj::audio::BassCircularBuffer* rb, dj::audio::Scratcher* s, long long frames,
                          int block = 512);

} // namespace deckcore
