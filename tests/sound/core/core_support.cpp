/*
 * Drives the sound layer without hardware or a running clock: SetUp opens the null output and
 * turns on capture, and render then advances it by a chosen number of frames and hands back the
 * result. The stream procedures supply predictable input, and zeroCrossingFrequency measures what
 * came out.
 */
#include "core_support.h"

#include <algorithm>

namespace ct {

void ManualEngine::SetUp()
{
    snd::InitOptions o;
    o.nullOnly = true;
    o.nullPaced = false;
    o.nullChannels = deviceChannels;
    ASSERT_TRUE(snd::init(o));
    device = snd::nullOutputIndex();
    ASSERT_GT(device, 0);
    ASSERT_EQ(snd::openOutputDevice(device, rate), snd::OpenResult::Opened);
    // Room for 20 seconds, 882000 frames at 44100.
    snd::setNullCapture(int64_t(rate) * 20);
}

void ManualEngine::TearDown()
{
    snd::shutdown();
    snd::setConfig(snd::Config::StreamVolume, 10000);
}

std::vector<float> ManualEngine::render(int frames)
{
    snd::renderNull(frames);
    return snd::takeNullCapture();
}

int sineProc(float* buf, int frames, void* user)
{
    auto* s = static_cast<SineState*>(user);
    s->calls++;
    const int n = std::min(frames, s->maxPerCall);
    for (int i = 0; i < n; ++i) {
        const float v = float(s->amp * std::sin(s->phase));
        // The phase lives in the state, so successive calls continue one unbroken wave.
        s->phase += 2 * M_PI * s->freq / s->rate;
        for (int c = 0; c < s->channels; ++c)
            buf[i * s->channels + c] = v;
    }
    return n;
}

int constProc(float* buf, int frames, void* user)
{
    auto* s = static_cast<ConstState*>(user);
    const int ch = int(s->value.size());
    int n = frames;
    bool end = false;
    // With 100 remaining, 64 produced and 64 asked for, 36 are given and the end flag goes out
    // with them.
    if (s->remaining >= 0 && s->remaining - s->produced <= n) {
        n = int(s->remaining - s->produced);
        end = true;
    }
    if (s->answerZeroAfter >= 0) {
        if (s->produced >= s->answerZeroAfter)
            return 0;
        n = std::min<int64_t>(n, s->answerZeroAfter - s->produced);
    }
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < ch; ++c)
            buf[i * ch + c] = s->value[c];
    s->produced += n;
    return end ? (n | snd::kStreamEnded) : n;
}

double zeroCrossingFrequency(const std::vector<float>& d, int channels, int channel, int rate)
{
    const size_t frames = d.size() / channels;
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < frames; ++i) {
        const float a = d[(i - 1) * channels + channel], b = d[i * channels + channel];
        if (a < 0 && b >= 0) {
            if (first < 0)
                first = int(i);
            else
                ++count;
            last = int(i);
        }
    }
    if (count == 0)
        return 0;
    // The first crossing only starts the span. Crossings at frames 10, 110 and 210 give 2 periods
    // over 200 frames: 441 Hz at 44100.
    return double(count) * rate / double(last - first);
}

} // namespace ct
