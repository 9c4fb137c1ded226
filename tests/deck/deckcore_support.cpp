/*
 * Builds deterministic test audio and pulls it back through a scratcher. A sample is computed from
 * its frame and channel alone, so a test can recompute the expected value at a given position
 * instead of storing it. The render loop fills its output block by block and waits on the ring
 * buffer when a block yields nothing.
 */
#include "deckcore_support.h"

#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"
#include "deckobj_support.h"
#include "testkit/audio_fixtures.h"

#include <QDir>

#include <cmath>

namespace deckcore {

float signalAt(long long frame, int channel)
{
    // Multiples of 2^-16 stay exact in float and in a float WAV.
    const long long k = (frame * 7919 + channel * 104729) % 65521;
    // k lies in 0..65520, so the result stays below 0.5; frame 0 of channel 1 gives k = 39208,
    // about 0.098.
    return float(k) / 65536.0f - 0.5f;
}

std::vector<float> signalFrames(long long frames, int channels)
{
    std::vector<float> v(size_t(frames) * channels);
    for (long long f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v[size_t(f) * channels + c] = signalAt(f, c);
    return v;
}

QString writeSignalWav(const QString& dir, const QString& name, long long frames, int channels, int rate)
{
    const QString path = QDir(dir).filePath(name);
    return kt::writeTestWav(path, signalFrames(frames, channels), rate, channels, true) ? path : QString();
}

QString writeSineWav(const QString& dir, const QString& name, long long frames, double hz, int rate)
{
    return deckobj::writeSineWav(QDir(dir).filePath(name), frames, hz, 0.5f, rate);
}

std::vector<float> render(dj::audio::BassCircularBuffer* rb, dj::audio::Scratcher* s, long long frames, int block)
{
    std::vector<float> out(size_t(frames) * 2, 0.f);
    long long done = 0;
    int idle = 0;
    while (done < frames) {
        const long long want = std::min<long long>(block, frames - done);
        long long got = 0;
        while (got < want) {
            const unsigned bytes = dj::audio::Scratcher::WriteScratchStream(
                rb, out.data() + (done + got) * 2, unsigned(want - got) * 8, s);
            if (bytes == 0)
                break;
            got += bytes / 8;
        }
        // A partly filled block counts as progress: 300 of 512 frames advance done by 300, and the
        // next request starts there.
        if (got == 0) {
            if (++idle > 200)
                break; // the decoder never delivered: leave the rest silent
            rb->waitForData(8192, 100);
            continue;
        }
        // Only consecutive empty rounds count towards the limit.
        idle = 0;
        done += got;
    }
    // After giving up, the result is shorter than frames * 2.
    out.resize(size_t(done) * 2);
    return out;
}

} // namespace deckcore
