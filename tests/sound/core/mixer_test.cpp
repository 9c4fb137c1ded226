// Mixer rendering on the manual-clock null device: DSP order, pause, matrices,
// resampling, the repeated-pull contract, ended streams and volume ramps.

#include "core_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace snd;

namespace {

// Checks what the audio graph computes, block by block, with the test deciding when each block is
// made. Streams and plain mixers are pulled directly with getData, while output mixers must be
// started with play and are then heard through render, which moves the device's manual clock.
// Constant sources make a single sample tell which source, matrix or volume produced it, and
// positions and the sources' own counters tell how much was pulled. Changes made between two pulls
// show up in the next block, so the order of calls in a test is part of what it checks.
class Mixer : public ct::ManualEngine {};

// Filled from inside the DSP callbacks. The array has a fixed size, so logging needs no
// allocation; only the first count entries are valid.
struct OrderLog {
    int ids[64];
    int count = 0;
};
// Handed to the DSP as its user pointer, so it must stay where it is while the DSP is installed.
// All probes of a test share one log.
struct Probe {
    OrderLog* log;
    int id;
};
// Leaves the audio untouched and notes only that it ran. Calls beyond the 64th entry are dropped,
// not written past the array.
void probeDsp(Handle, Handle, float*, int, int, void* user)
{
    auto* p = static_cast<Probe*>(user);
    if (p->log->count < 64)
        p->log->ids[p->log->count++] = p->id;
}

TEST_F(Mixer, DspsRunByDescendingPriorityThenInstallOrder)
{
    ct::ConstState cs{{0.1f, 0.1f}};
    Handle s = createStream(rate, 2, ct::constProc, &cs);
    ASSERT_NE(s, 0u);
    OrderLog log;
    const int prios[] = {10, 1000, 10, -5, 1000, 0, -10002, 2001};
    Probe probes[8];
    Handle dsps[8];
    for (int i = 0; i < 8; ++i) {
        probes[i] = {&log, i};
        dsps[i] = addDsp(s, probeDsp, &probes[i], prios[i]);
        ASSERT_NE(dsps[i], 0u);
    }
    std::vector<float> buf(256 * 2);
    ASSERT_EQ(getData(s, buf.data(), 256), 256);
    // Ids in running order: 2001 is id 7, the two at 1000 are 1 and 4, the two at 10 are 0 and 2,
    // then 0, -5 and -10002 are 5, 3 and 6. Equal priorities keep the order in which they were
    // added. Eight entries also show that one 256-frame read runs each DSP once.
    const std::vector<int> expected = {7, 1, 4, 0, 2, 5, 3, 6};
    EXPECT_EQ(std::vector<int>(log.ids, log.ids + log.count), expected);

    // Removing takes effect from the next block; the rest keep their order.
    ASSERT_TRUE(removeDsp(s, dsps[4]));
    EXPECT_FALSE(removeDsp(s, dsps[4]));
    EXPECT_EQ(lastError(), Error::BadHandle);
    // Resetting the count is enough to empty the log, as older entries are not read.
    log.count = 0;
    ASSERT_EQ(getData(s, buf.data(), 256), 256);
    EXPECT_EQ(std::vector<int>(log.ids, log.ids + log.count), (std::vector<int>{7, 1, 0, 2, 5, 3, 6}));
}

TEST_F(Mixer, PausedSourceIsNotPulled)
{
    ct::ConstState cs{{0.5f, 0.5f}};
    Handle s = createStream(rate, 2, ct::constProc, &cs);
    Handle out = createOutputMixer(device, 0);
    ASSERT_NE(out, 0u);
    ASSERT_TRUE(mixerAddSource(out, s, SourcePaused));
    ASSERT_TRUE(play(out));
    auto a = render(512);
    // Position and produced are both 0: the paused source was not asked at all, rather than asked
    // and thrown away.
    EXPECT_EQ(channelPosition(s), 0);
    EXPECT_EQ(cs.produced, 0);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float v) { return v == 0.f; }));
    EXPECT_EQ(channelPosition(out), 512); // the output mixer still counts rendered frames

    // The second argument gives the new flag values and the third says which flags to change, so 0
    // under SourcePaused resumes the source. The result is the flags after the change, and -1 on
    // failure.
    EXPECT_EQ(sourceFlags(s, 0, SourcePaused), 0);
    auto b = render(512);
    EXPECT_EQ(channelPosition(s), 512);
    EXPECT_FLOAT_EQ(b.back(), 0.5f);
    EXPECT_EQ(sourceFlags(s, SourcePaused, SourcePaused), int64_t(SourcePaused));
    render(256);
    // The position stays at 512 although another 256 frames were rendered.
    EXPECT_EQ(channelPosition(s), 512);
    // Flags of a channel that is in no mixer: failure.
    Handle loose = createStream(rate, 2, ct::constProc, &cs);
    EXPECT_EQ(sourceFlags(loose, 0, 0), -1);
    EXPECT_EQ(sourceFlags(0, 0, 0), -1);
    EXPECT_EQ(lastError(), Error::BadHandle);
}

// The matrix has one row for each mixer channel and one column for each source channel. In the
// second-pair case the rows are 0 0, 0 0, 1 0 and 0 1, so a source of 0.25 and 0.5 gives 0, 0,
// 0.25 and 0.5. Products are added without scaling: a row of 1 1 gives 0.75.
struct RoutingCase {
    const char* name;
    int srcChannels;
    int mixChannels;
    std::vector<float> matrix; // empty: no matrix
    std::vector<float> expected;
};

TEST_F(Mixer, RoutesChannelsByMatrix)
{
    const RoutingCase cases[] = {
        {"stereo straight", 2, 2, {}, {0.25f, 0.5f}},
        {"mono from left", 2, 2, {1, 0, 1, 0}, {0.25f, 0.25f}},
        {"mono from right", 2, 2, {0, 1, 0, 1}, {0.5f, 0.5f}},
        {"mono sum not halved", 2, 2, {1, 1, 1, 1}, {0.75f, 0.75f}},
        {"second pair of four", 2, 4, {0, 0, 0, 0, 1, 0, 0, 1}, {0, 0, 0.25f, 0.5f}},
        {"mono source to both", 1, 2, {}, {0.25f, 0.25f}},
        {"mono source left only", 1, 2, {1, 0}, {0.25f, 0}},
        {"stereo into four, no matrix", 2, 4, {}, {0.25f, 0.5f, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ct::ConstState cs;
        cs.value = c.srcChannels == 2 ? std::vector<float>{0.25f, 0.5f} : std::vector<float>{0.25f};
        Handle s = createStream(rate, c.srcChannels, ct::constProc, &cs);
        Handle m = createMixer(rate, c.mixChannels);
        // The matrix is set on the source, not on the mixer, after the source has been added with
        // SourceMatrix.
        ASSERT_TRUE(mixerAddSource(m, s, c.matrix.empty() ? 0 : SourceMatrix));
        if (!c.matrix.empty())
            ASSERT_TRUE(setSourceMatrix(s, c.matrix.data(), c.mixChannels, c.srcChannels));
        std::vector<float> buf(size_t(128) * c.mixChannels);
        ASSERT_EQ(getData(m, buf.data(), 128), 128);
        // The source is constant, so the last frame is enough to read the routing from.
        std::vector<float> last(buf.end() - c.mixChannels, buf.end());
        for (int ch = 0; ch < c.mixChannels; ++ch)
            EXPECT_FLOAT_EQ(last[ch], c.expected[ch]) << "channel " << ch;
        freeChannel(m);
        freeChannel(s);
    }
}

TEST_F(Mixer, SourcesAtAnotherRateAreResampled)
{
    ct::SineState sine;
    sine.rate = 48000;
    sine.freq = 1000;
    Handle s = createStream(48000, 2, ct::sineProc, &sine);
    Handle m = createMixer(44100, 2);
    ASSERT_TRUE(mixerAddSource(m, s));
    std::vector<float> buf(44100 * 2);
    ASSERT_EQ(getData(m, buf.data(), 44100), 44100);
    std::vector<float> tail(buf.begin() + 4410 * 2, buf.end()); // past the filter's start-up
    // Samples passed on without rate conversion would sound at 1000 * 44100 / 48000, about 919 Hz,
    // far outside the 1 Hz tolerance.
    EXPECT_NEAR(ct::zeroCrossingFrequency(tail, 2, 0, 44100), 1000.0, 1.0);
    // The source was consumed at its own rate (plus the resampler's look-ahead).
    EXPECT_NEAR(double(channelPosition(s)), 48000.0, 2048.0);
}

TEST_F(Mixer, SourceAtTheMixerRateIsBitExact)
{
    ct::SineState a, b;
    Handle s = createStream(rate, 2, ct::sineProc, &a);
    Handle m = createMixer(rate, 2);
    ASSERT_TRUE(mixerAddSource(m, s));
    std::vector<float> got(3000 * 2), want(3000 * 2);
    ASSERT_EQ(getData(m, got.data(), 3000), 3000);
    // The second generator starts from the same state as the first but is called directly. Exact
    // equality means the mixer neither filters nor scales a source that needs no conversion.
    ct::sineProc(want.data(), 3000, &b);
    EXPECT_EQ(got, want);
}

TEST_F(Mixer, ShortAnswersAreAskedAgainUntilTheBlockIsFull)
{
    ct::SineState sine, ref;
    sine.maxPerCall = 100;
    Handle s = createStream(rate, 2, ct::sineProc, &sine);
    Handle m = createMixer(rate, 2);
    ASSERT_TRUE(mixerAddSource(m, s));
    std::vector<float> got(1024 * 2), want(1024 * 2);
    ASSERT_EQ(getData(m, got.data(), 1024), 1024);
    ct::sineProc(want.data(), 1024, &ref);
    EXPECT_EQ(got, want);
    // Ten calls bring 1000 frames and an eleventh the missing 24. A short answer is therefore not
    // taken as the end, and the equality above shows no gap at the joins.
    EXPECT_EQ(sine.calls.load(), 11);
}

TEST_F(Mixer, NothingNowIsSilenceEndedStaysSilentUntilReset)
{
    // The two sources stop in different ways: idle answers zero frames after 300 and may go on
    // later, ending reports its end after 200.
    ct::ConstState idle{{0.5f, 0.5f}};
    idle.answerZeroAfter = 300;
    ct::ConstState ending{{0.25f, 0.25f}};
    ending.remaining = 200;
    Handle a = createStream(rate, 2, ct::constProc, &idle);
    Handle b = createStream(rate, 2, ct::constProc, &ending);
    Handle ma = createMixer(rate, 2), mb = createMixer(rate, 2);
    ASSERT_TRUE(mixerAddSource(ma, a));
    ASSERT_TRUE(mixerAddSource(mb, b));
    std::vector<float> buf(512 * 2);

    ASSERT_EQ(getData(ma, buf.data(), 512), 512);
    // Frame 299 is the last of the 300 delivered; the index is doubled because the buffer is
    // stereo.
    EXPECT_FLOAT_EQ(buf[299 * 2], 0.5f);
    EXPECT_FLOAT_EQ(buf[300 * 2], 0.f);
    idle.answerZeroAfter = -1; // "nothing now" did not end it: it plays again
    ASSERT_EQ(getData(ma, buf.data(), 512), 512);
    EXPECT_FLOAT_EQ(buf[0], 0.5f);

    ASSERT_EQ(getData(mb, buf.data(), 512), 512);
    EXPECT_FLOAT_EQ(buf[199 * 2], 0.25f);
    EXPECT_FLOAT_EQ(buf[200 * 2], 0.f);
    ending.remaining = -1; // the procedure would play again, but the stream has ended
    ASSERT_EQ(getData(mb, buf.data(), 512), 512);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](float v) { return v == 0.f; }));
    // Still 200: once ended, the procedure is not called again, whatever it would now answer.
    EXPECT_EQ(ending.produced, 200);
    // Direct reads of the ended stream report the end.
    EXPECT_EQ(getData(b, buf.data(), 16), -1);
    EXPECT_EQ(lastError(), Error::Ended);

    // The reset clears the ended state and the position. The source can deliver again because
    // remaining was set to -1 above.
    ASSERT_TRUE(setChannelPosition(b, 0));
    EXPECT_EQ(channelPosition(b), 0);
    ASSERT_EQ(getData(mb, buf.data(), 512), 512);
    EXPECT_FLOAT_EQ(buf[0], 0.25f);
    EXPECT_FALSE(setChannelPosition(b, 100)); // user streams only reset to 0
}

TEST_F(Mixer, VolumeStepsAreRamped)
{
    ct::ConstState cs{{1.f, 1.f}};
    Handle s = createStream(rate, 2, ct::constProc, &cs);
    Handle m = createMixer(rate, 2);
    ASSERT_TRUE(mixerAddSource(m, s));
    std::vector<float> buf(1024 * 2);
    // This block settles the source at full volume, so the next one contains the whole change.
    ASSERT_EQ(getData(m, buf.data(), 1024), 1024);
    ASSERT_TRUE(setVolume(s, 0.f));
    // The new volume is reported at once, before any of the ramp has been rendered.
    EXPECT_EQ(getVolume(s), 0.f);
    ASSERT_EQ(getData(m, buf.data(), 1024), 1024);
    // Begins with the step from the previous block's last value, 1, to the first new sample, so a
    // jump at the block boundary counts as well.
    float maxStep = 1.f - buf[0];
    for (int i = 1; i < 1024; ++i)
        maxStep = std::max(maxStep, std::fabs(buf[i * 2] - buf[(i - 1) * 2]));
    // An even ramp over 1024 frames moves by 1/1024 a frame, about 0.00098; the limit is one and a
    // half times that, while an abrupt change would be a step of 1.
    EXPECT_LT(maxStep, 1.5f / 1024);
    EXPECT_NEAR(buf[1023 * 2], 0.f, 1e-6);
    EXPECT_FALSE(setVolume(s, -1.f));
    EXPECT_EQ(lastError(), Error::IllegalParameter);
}

// Each setting takes the values of its range, both ends included; a value outside it
// is refused and leaves the setting as it was.
TEST_F(Mixer, SettingsTakeOnlyTheirRange)
{
    struct Row {
        Config key;
        int min, max;
    };
    const Row rows[] = {
        {Config::UpdatePeriodMs, 1, 100}, {Config::BufferMs, 1, 5000}, {Config::PeriodFrames, 0, 8192},
        {Config::StreamVolume, 0, 10000}, {Config::SampleVolume, 0, 10000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.key));
        // Kept so that the setting can be put back at the end of the row and does not reach later
        // tests.
        const int before = getConfig(r.key);
        // The minimum comes first and the maximum last, as the refused values below are checked
        // against a setting still at its maximum.
        for (int v : {r.min, r.max}) {
            EXPECT_TRUE(setConfig(r.key, v));
            EXPECT_EQ(lastError(), Error::Ok);
            EXPECT_EQ(getConfig(r.key), v);
        }
        for (int v : {r.min - 1, r.max + 1}) {
            EXPECT_FALSE(setConfig(r.key, v));
            EXPECT_EQ(lastError(), Error::IllegalParameter);
            EXPECT_EQ(getConfig(r.key), r.max);
        }
        ASSERT_TRUE(setConfig(r.key, before));
    }
    // A key that does not exist is refused on writing and reads as -1, a value outside all the
    // ranges above.
    EXPECT_FALSE(setConfig(Config(99), 1));
    EXPECT_EQ(getConfig(Config(99)), -1);
    EXPECT_EQ(lastError(), Error::IllegalParameter);
}

TEST_F(Mixer, DeviceSumsItsOutputMixersTimesStreamVolume)
{
    ct::ConstState a{{0.25f, 0.25f}}, b{{0.125f, 0.5f}};
    Handle sa = createStream(rate, 2, ct::constProc, &a);
    Handle sb = createStream(rate, 2, ct::constProc, &b);
    Handle m1 = createOutputMixer(device, 0), m2 = createOutputMixer(device, 0);
    ASSERT_TRUE(mixerAddSource(m1, sa));
    ASSERT_TRUE(mixerAddSource(m2, sb));
    ASSERT_TRUE(play(m1));
    auto only1 = render(256);
    EXPECT_FLOAT_EQ(only1.back(), 0.25f);
    ASSERT_TRUE(play(m2));
    // The scale ends at 10000, so 5000 halves the sum of all streams.
    ASSERT_TRUE(setConfig(Config::StreamVolume, 5000));
    render(256); // the global volume ramps over this block
    auto both = render(256);
    // The last frame's left sample is (0.25 + 0.125) * 0.5 = 0.1875 and its right one (0.25 + 0.5)
    // * 0.5 = 0.375. The mixers are added first and the global volume applies to the sum.
    EXPECT_FLOAT_EQ(both[both.size() - 2], (0.25f + 0.125f) * 0.5f);
    EXPECT_FLOAT_EQ(both.back(), (0.25f + 0.5f) * 0.5f);
    EXPECT_EQ(isActive(m1), Active::Playing);
    ASSERT_TRUE(pause(m1));
    EXPECT_EQ(isActive(m1), Active::Paused);
    // Output mixers are not decode channels.
    std::vector<float> buf(64);
    EXPECT_EQ(getData(m1, buf.data(), 32), -1);
    EXPECT_EQ(lastError(), Error::Decode);
}

TEST_F(Mixer, LockedDeviceRendersNothingNewAndChangesApplyTogether)
{
    ct::ConstState a{{0.25f, 0.25f}}, b{{0.5f, 0.5f}};
    Handle sa = createStream(rate, 2, ct::constProc, &a);
    Handle sb = createStream(rate, 2, ct::constProc, &b);
    Handle m1 = createOutputMixer(device, 0), m2 = createOutputMixer(device, 0);
    // Both sources are added paused, so the mixers are already running and only the flags decide
    // when sound starts.
    ASSERT_TRUE(mixerAddSource(m1, sa, SourcePaused));
    ASSERT_TRUE(mixerAddSource(m2, sb, SourcePaused));
    play(m1);
    play(m2);
    render(256);
    // Both mixers belong to one device and each is locked in turn; the device renders again once
    // both locks are let go.
    ASSERT_TRUE(lockChannel(m1, true));
    ASSERT_TRUE(lockChannel(m2, true));
    sourceFlags(sa, 0, SourcePaused);
    // Rendering from the thread that holds the lock returns a silent block instead of waiting, and
    // the mixer's position stays at 256.
    auto locked = render(256);
    EXPECT_TRUE(std::all_of(locked.begin(), locked.end(), [](float v) { return v == 0.f; }));
    EXPECT_EQ(channelPosition(m1), 256);
    sourceFlags(sb, 0, SourcePaused);
    lockChannel(m2, false);
    lockChannel(m1, false);
    auto after = render(256);
    // 0.25 + 0.5 = 0.75 in the very first frame. A resume applied before the unlock would have put
    // one source ahead, which the equal positions also rule out.
    EXPECT_FLOAT_EQ(after[0], 0.75f); // both sources start in the same frame
    EXPECT_EQ(channelPosition(sa), channelPosition(sb));
}

// The manual clock counts the graph's time: a block that another thread's lock keeps from
// rendering comes once the lock is let go, so no frame of the test's clock is lost to it.
TEST_F(Mixer, ManualClockRendersTheBlockAnotherThreadsLockHeldBack)
{
    ct::ConstState a{{0.25f, 0.25f}};
    Handle sa = createStream(rate, 2, ct::constProc, &a);
    Handle m = createOutputMixer(device, 0);
    ASSERT_TRUE(mixerAddSource(m, sa));
    play(m);
    render(256);
    // locked tells the test thread that the lock is held; rendered tells the control thread that
    // the block has come back.
    std::atomic<bool> locked{false}, rendered{false};
    // The hold has to be bounded: render returns only after the lock is let go, and rendered is
    // set only after that, so waiting for it without a limit would never end. The limit is 50
    // sleeps of at least 1 ms.
    std::thread control([&] {
        lockChannel(m, true);
        locked = true;
        // Held while the test thread renders (long enough for it to meet the lock).
        for (int i = 0; i < 50 && !rendered.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lockChannel(m, false);
    });
    // Without this wait the render could run before the lock is taken and the test would check
    // nothing.
    while (!locked.load())
        std::this_thread::yield();
    const std::vector<float> block = render(256);
    rendered = true;
    control.join();
    ASSERT_EQ(block.size(), 256u * size_t(deviceChannels));
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float v) { return v == 0.25f; }));
    EXPECT_EQ(channelPosition(m), 512);
    // 512 is the first block plus this one: the block held back was rendered once, neither dropped
    // nor repeated.
    EXPECT_EQ(a.produced, 512);
}

TEST_F(Mixer, AddRemoveAndFreeRules)
{
    ct::ConstState cs{{0.5f, 0.5f}};
    Handle s = createStream(rate, 2, ct::constProc, &cs);
    Handle m = createMixer(rate, 2), m2 = createMixer(rate, 2);
    ASSERT_TRUE(mixerAddSource(m, s));
    // A source belongs to one mixer at a time; it must be removed before another will take it.
    EXPECT_FALSE(mixerAddSource(m2, s));
    EXPECT_EQ(lastError(), Error::AlreadyAdded);
    EXPECT_EQ(mixerOfSource(s), m);
    // A mixer can itself be a source, so a read of m2 pulls m, which pulls s.
    ASSERT_TRUE(mixerAddSource(m2, m));
    EXPECT_FALSE(mixerAddSource(m, m2)); // no cycles
    std::vector<float> buf(128 * 2);
    ASSERT_EQ(getData(m2, buf.data(), 128), 128);
    EXPECT_FLOAT_EQ(buf.back(), 0.5f);
    ASSERT_TRUE(mixerRemoveSource(s));
    EXPECT_EQ(mixerOfSource(s), 0u);
    // With its only source gone, the inner mixer still delivers full blocks, now silent, and does
    // not count as ended.
    ASSERT_EQ(getData(m2, buf.data(), 128), 128);
    EXPECT_FLOAT_EQ(buf.back(), 0.f);
    ASSERT_TRUE(mixerAddSource(m, s));
    // The stream is freed while still in the mixer, with no removal first. Its handle is dead at
    // once, and the read below must still fill its block.
    ASSERT_TRUE(freeChannel(s));
    EXPECT_FALSE(freeChannel(s));
    EXPECT_EQ(lastError(), Error::BadHandle);
    ASSERT_EQ(getData(m2, buf.data(), 128), 128);
    ChannelInfo info;
    EXPECT_FALSE(channelInfo(s, info));
}

// Root mean square over all interleaved samples from index from, which counts samples, not frames:
// 1024 frames of stereo are index 2048. The vector must be longer than from, as the sum is divided
// by the difference.
float rms(const std::vector<float>& d, size_t from)
{
    double acc = 0;
    for (size_t i = from; i < d.size(); ++i)
        acc += double(d[i]) * d[i];
    return float(std::sqrt(acc / double(d.size() - from)));
}

TEST_F(Mixer, BuiltInFxRunInTheChainAndComeOffAtOnce)
{
    ct::SineState sine;
    sine.freq = 8000;
    Handle s = createStream(rate, 2, ct::sineProc, &sine);
    Handle m = createMixer(rate, 2);
    ASSERT_TRUE(mixerAddSource(m, s));
    std::vector<float> buf(4096 * 2);
    ASSERT_EQ(getData(m, buf.data(), 4096), 4096);
    const float dry = rms(buf, 0);

    Handle lp = addFx(m, fx::Type::Biquad, 100);
    ASSERT_NE(lp, 0u);
    // The current settings are read first so that only the kind and the frequency change. p has to
    // hold biquad settings, because std::get throws for any other kind.
    fx::Params p = fx::BiquadParams{};
    ASSERT_TRUE(getFxParams(lp, p));
    auto bq = std::get<fx::BiquadParams>(p);
    bq.kind = fx::BiquadKind::LowPass;
    bq.centreHz = 500;
    ASSERT_TRUE(setFxParams(lp, bq));
    EXPECT_FALSE(setFxParams(lp, fx::EchoParams{})); // a record of another effect
    EXPECT_EQ(lastError(), Error::IllegalParameter);
    ASSERT_EQ(getData(m, buf.data(), 4096), 4096);
    // The first 1024 frames are left out while the filter settles. A second-order low-pass at 500
    // Hz lets through roughly (500 / 8000)^2, or 0.4 %, of an 8000 Hz tone, well below the 5 %
    // limit.
    EXPECT_LT(rms(buf, 1024 * 2), dry * 0.05f);

    ASSERT_TRUE(removeFx(m, lp));
    EXPECT_FALSE(setFxParams(lp, bq));
    EXPECT_EQ(lastError(), Error::BadHandle);
    ASSERT_EQ(getData(m, buf.data(), 4096), 4096);
    // Measured from the first sample, so the filter must be gone from the start of the block, with
    // no tail.
    EXPECT_NEAR(rms(buf, 0), dry, dry * 0.01f);

    // Every built-in type can be put on a channel.
    for (fx::Type t : {fx::Type::Biquad, fx::Type::LowPass, fx::Type::PeakEq, fx::Type::Echo, fx::Type::Flanger,
                       fx::Type::Reverb, fx::Type::Chorus, fx::Type::AutoWah, fx::Type::Compressor,
                       fx::Type::Rotate}) {
        Handle h = addFx(m, t, 0);
        EXPECT_NE(h, 0u) << int(t);
    }
    // None of the effects above was removed, so this read runs all ten in one chain.
    EXPECT_EQ(getData(m, buf.data(), 4096), 4096);
    EXPECT_EQ(addFx(0, fx::Type::Echo, 0), 0u);
}

TEST_F(Mixer, LevelIsThePeakOfTheLastBlockPacked)
{
    ct::ConstState cs{{0.25f, -0.5f}};
    Handle s = createStream(rate, 2, ct::constProc, &cs);
    std::vector<float> buf(256 * 2);
    // The first call comes before any data is read; its result is not used.
    channelLevel(s); // asks for the level to be measured
    ASSERT_EQ(getData(s, buf.data(), 256), 256);
    const uint32_t level = channelLevel(s);
    // The low half holds the left peak and the high half the right, with 32768 as full scale: 0.25
    // gives 8192, and -0.5 gives 16384 because the sign is dropped.
    EXPECT_EQ(level & 0xFFFF, 8192u);
    EXPECT_EQ(level >> 16, 16384u);
    EXPECT_EQ(channelLevel(0), 0xFFFFFFFFu);
}

} // namespace
