#pragma once
// Helpers for the sound core tests: an engine on the manual-clock null device, and
// small stream procedures.

#include "sound/core/sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace ct {

// Starts the layer with only the null devices, on the manual clock, and opens the
// null output at `rate`. Frees everything at the end.
class ManualEngine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Renders `frames` on the null output and returns what the device produced.
    std::vector<float> render(int frames);

    int rate = 44100;
    int deviceChannels = 2;
    int device = 0;
};

// A user stream procedure playing a sine: user = SineState*.
struct SineState {
    double freq = 1000, rate = 44100, amp = 0.5, phase = 0;
    int channels = 2;
    int maxPerCall = 1 << 30; // frames the procedure gives per call at most
    std::atomic<int> calls{0};
};
int sineProc(float* buf, int frames, void* user);

// A constant value per channel: user = ConstState*.
struct ConstState {
    std::vector<float> value; // one per channel
    int64_t remaining = -1;   // frames before it ends (-1 never)
    int answerZeroAfter = -1; // frames after which it answers "nothing now"
    int64_t produced = 0;
};
int constProc(float* buf, int frames, void* user);

// Waits (on the test's own clock, looking every 5 ms) until pred() holds, at most `limit`;
// returns pred().
template <class P>
bool waitFor(P pred, std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
}

// Frequency of a channel of an interleaved signal, from its zero crossings.
double zeroCrossingFrequency(const std::vector<float>& data, int channels, int channel, int rate);

} // namespace ct
