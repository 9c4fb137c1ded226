#pragma once
// The real-time harness of the engine's and the deck's tests: the sound layer on its null
// devices driven by the manual clock (a test renders on its own thread, block by block),
// and the capture of what the null output plays; the test thread's Qt events are served
// in between through the test kit's waitFor and spin. Header only: the test folders that
// use it link the sound layer.

#include "app/app_settings.h"
#include "sound/core/sound.h"
#include "testkit/testkit.h"

#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kt {

struct ManualClockOptions {
    int channels = 4;            // channels of the null output device
    // An environment variable that, when set to a number, gives the null output's channel
    // count instead (read when the tests start, so a test program may set it while it
    // starts up); empty for none.
    const char* channelsVariable = "";
    // An environment variable that, when set, adds the real device list (PortAudio)
    // beside the null device; empty for the null devices only.
    const char* realDevicesVariable = "";
    int openRate = 0;            // opens the null output at this rate before the tests, when not 0
    bool tempHome = false;       // a temporary home folder for the whole program
    // The decks' post-filtering is a limiter with +3 dB of output gain; tests that measure
    // levels against the decoded file run with the limiter filter switch off (every
    // dynamics filter then passes audio untouched), and switch it on where they want it.
    bool limiterOff = true;
};

// Starts the sound layer before the first test of the program and shuts it down after
// the last. Meant for a static initialiser: returns the environment gtest owns.
inline ::testing::Environment* addManualClockEnvironment(ManualClockOptions options)
{
    struct Environment : ::testing::Environment {
        explicit Environment(ManualClockOptions o) : options(o) {}
        void SetUp() override
        {
            if (options.tempHome)
                home = std::make_unique<TempHome>();
            snd::InitOptions init;
            init.nullOnly = !*options.realDevicesVariable || qEnvironmentVariableIsEmpty(options.realDevicesVariable);
            init.nullPaced = false;
            init.nullChannels = options.channels;
            if (*options.channelsVariable && qEnvironmentVariableIntValue(options.channelsVariable) > 0)
                init.nullChannels = qEnvironmentVariableIntValue(options.channelsVariable);
            ASSERT_TRUE(snd::init(init));
            if (options.openRate > 0)
                ASSERT_NE(snd::openOutputDevice(snd::nullOutputIndex(), options.openRate), snd::OpenResult::Failed);
            if (options.limiterOff)
                dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = false; });
        }
        void TearDown() override { snd::shutdown(); }
        ManualClockOptions options;
        std::unique_ptr<TempHome> home;
    };
    return ::testing::AddGlobalTestEnvironment(new Environment(options));
}

// Renders `frames` frames of the null output on this thread, in blocks of `block` frames
// with `pauseUs` between them (so that decoders keep ahead), and returns what the device
// played, interleaved at its channel count.
inline std::vector<float> renderCaptured(int frames, int block = 0, int pauseUs = 0)
{
    snd::setNullCapture(frames);
    if (block <= 0) {
        snd::renderNull(frames);
    } else {
        for (int done = 0; done < frames; done += block) {
            snd::renderNull(block);
            if (pauseUs > 0)
                QThread::usleep(pauseUs);
        }
    }
    std::vector<float> captured = snd::takeNullCapture();
    snd::setNullCapture(0);
    return captured;
}

} // namespace kt
