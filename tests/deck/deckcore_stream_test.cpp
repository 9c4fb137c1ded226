// The scratcher's stream writer over a real ring buffer and time stretcher: exact play
// at unity, tempo and pitch, reverse, pause decay and fade-in, loops, sync marks, beat
// notices, scratching and the interpolator.

#include "app/scratch_tuning.h"
#include "audio/deck/IBeatNotify.h"
#include "audio/deck/LoopInterval.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"
#include "deckcore_support.h"
#include "testkit/realtime_thread.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

using dj::audio::BassCircularBuffer;
using dj::audio::LoopInterval;
using dj::audio::Scratcher;
using deckcore::signalAt;

namespace {

constexpr int kRate = 44100;
constexpr int kFade = Scratcher::kFadeFrames;

// A track as the deck sets it up: ring buffer, play scratcher with its stretcher, the
// fast buffer sized to one stretcher step, a pending jump to 0.
struct Player {
    std::unique_ptr<BassCircularBuffer> rb;
    std::unique_ptr<Scratcher> s;
    explicit Player(const QString& path)
    {
        rb = std::make_unique<BassCircularBuffer>(path);
        s = std::make_unique<Scratcher>();
        s->setDefaultPlayBackRate(rb->getSampleRate());
        s->setPendingSeek(0);
        EXPECT_TRUE(s->initElastique(2, rb->getSampleRate()));
        rb->setFastBufferSize((unsigned long long)s->stretcherInputSize());
        rb->waitForData(8192, 5000);
    }
    std::vector<float> play(long long frames, int block = 512) { return deckcore::render(rb.get(), s.get(), frames, block); }
    long long pos() { return s->getPosition(false); }
};

// Checks that output frames [k0, k0 + count) are the test signal from frame f0 on,
// stepping by `step`; reports the first difference.
::testing::AssertionResult isSignal(const std::vector<float>& out, long long k0, long long count, long long f0,
                                    int step = 1)
{
    if ((k0 + count) * 2 > (long long)out.size())
        return ::testing::AssertionFailure() << "only " << out.size() / 2 << " frames rendered";
    for (long long i = 0; i < count; ++i) {
        const long long f = f0 + i * step;
        for (int c = 0; c < 2; ++c)
            if (out[size_t(k0 + i) * 2 + c] != signalAt(f, c))
                return ::testing::AssertionFailure() << "output frame " << k0 + i << " is not source frame " << f;
    }
    return ::testing::AssertionSuccess();
}

// The source frame whose left sample is the output frame k's (searched in [lo, hi)).
long long sourceFrameOf(const std::vector<float>& out, long long k, long long lo, long long hi)
{
    for (long long f = std::max(lo, 0LL); f < hi; ++f)
        if (signalAt(f, 0) == out[size_t(k) * 2] && signalAt(f, 1) == out[size_t(k) * 2 + 1])
            return f;
    return -1;
}

class StreamWriter : public ::testing::Test {
protected:
    static QTemporaryDir* dir;
    static QString track; // 12 s of the test signal
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        track = deckcore::writeSignalWav(dir->path(), "track.wav", 12LL * kRate);
    }
    static void TearDownTestSuite() { delete dir; }
};
QTemporaryDir* StreamWriter::dir = nullptr;
QString StreamWriter::track;

TEST_F(StreamWriter, AtUnityPlaysTheFileSampleForSampleAfterEverySeek)
{
    Player p(track);
    p.s->setTargetSpeed(1.0);
    std::vector<float> out = p.play(20000);
    // The start fades in from silence over the fade length, then the file itself plays.
    EXPECT_EQ(out[0], 0.f);
    EXPECT_NEAR(out[500 * 2], signalAt(500, 0) * 0.5f, 1e-6);
    EXPECT_TRUE(isSignal(out, kFade, 19000, kFade));
    // One call runs at most one stretcher step: a large request gets what is queued plus
    // one step.
    std::vector<float> big(4096 * 2);
    const unsigned bytes = Scratcher::WriteScratchStream(p.rb.get(), big.data(), 4096 * 8, p.s.get());
    EXPECT_GT(bytes, 0u);
    EXPECT_LE(bytes, unsigned(Scratcher::kStretchBelowBytes + Scratcher::kStepFrames * 8));
    EXPECT_TRUE(isSignal(big, 0, bytes / 8, 20000));
    p.play(1000);

    for (long long target : {300001LL, 77LL, 5LL * kRate + 3, 11LL * kRate}) {
        p.s->setPendingSeek(target);
        EXPECT_EQ(p.pos(), target) << "a pending jump is the reported position";
        out = p.play(9000, 333);
        EXPECT_TRUE(isSignal(out, kFade, 8000, target + kFade)) << "after the jump to " << target;
        EXPECT_NEAR(double(p.pos()), double(target + 9000), 256.0);
    }
    EXPECT_EQ(p.rb->timedOutReads(), 0);
}

TEST_F(StreamWriter, TempoPitchAndKeyMoveThePositionByTheirRate)
{
    struct Case {
        double pitch, tempo, key, seconds, rate;
    };
    const Case cases[] = {
        {1.0, 1.08, 1.0, 10.0, 1.08}, // tempo +8 %: key lock keeps the pitch
        {1.08, 1.0, 1.0, 4.0, 1.08},  // pitch +8 % without key lock: faster and higher
        {1.0, 1.0, 1.1, 4.0, 1.0},    // key alone does not move faster
        {1.0, 0.9, 1.0, 4.0, 0.9},
    };
    for (const Case& c : cases) {
        Player p(track);
        p.s->setPitch(c.pitch);
        p.s->setTempo(c.tempo);
        p.s->setKey(c.key);
        p.s->setTargetSpeed(1.0);
        const long long frames = (long long)(c.seconds * kRate);
        const std::vector<float> out = p.play(frames);
        ASSERT_EQ((long long)out.size() / 2, frames);
        EXPECT_NEAR(double(p.pos()), c.rate * double(frames), 512.0)
            << "pitch " << c.pitch << " tempo " << c.tempo << " key " << c.key;
        EXPECT_EQ(p.s->stretchErrors(), 0);
    }
}

TEST_F(StreamWriter, ReversePlayRunsBackwards)
{
    Player p(track);
    p.s->setPendingSeek(6LL * kRate);
    p.s->setTargetSpeed(1.0);
    p.play(4000);
    const long long before = p.pos();
    p.s->setReverse(true);
    const std::vector<float> out = p.play(kRate, 256);
    EXPECT_NEAR(double(p.pos()), double(before - kRate), 700.0);
    // Past the turn the output is the source read backwards, frame by frame.
    const long long k = 20000;
    const long long f = sourceFrameOf(out, k, before - 30000, before);
    ASSERT_GE(f, 0);
    EXPECT_TRUE(isSignal(out, k, 5000, f, -1));
}

TEST_F(StreamWriter, PauseDecaysToExactSilenceAndPlayFadesBackIn)
{
    Player p(track);
    p.s->setTargetSpeed(1.0);
    std::vector<float> out = p.play(5000);
    const float last = out.back();
    p.s->setTargetSpeed(0.0);
    out = p.play(4000);
    EXPECT_FLOAT_EQ(out[1], last * 0.995f);
    for (size_t i = 3; i < out.size(); i += 2) {
        const float prev = out[i - 2];
        if (std::fabs(prev) > 0.0001f)
            ASSERT_FLOAT_EQ(out[i], prev * 0.995f) << "frame " << i / 2;
        else
            ASSERT_EQ(out[i], 0.f) << "frame " << i / 2;
    }
    EXPECT_EQ(out[out.size() - 1], 0.f);
    EXPECT_EQ(out[out.size() - 2], 0.f);

    // Play again: a fade-in from that silence, then the track goes on where it paused.
    p.s->setTargetSpeed(1.0);
    out = p.play(3000);
    EXPECT_EQ(out[0], 0.f);
    EXPECT_LE(std::fabs(out[200]), 0.5f * 0.21f);
    const long long f = sourceFrameOf(out, kFade, 5000, 7000);
    ASSERT_GE(f, 0) << "play resumes near where it paused";
    EXPECT_TRUE(isSignal(out, kFade, 1500, f));
}

TEST_F(StreamWriter, LoopsWrapOnTheirFrames)
{
    struct Case {
        const char* name;
        unsigned long long start, end;
        long long jumpTo;
        bool easy;
        long long expectFirst; // source frame of output frame kFade
    };
    // A loop shorter than one stretcher step; a jump past the end with and without the
    // easy-loop flag.
    const Case cases[] = {
        {"short", 10000, 10050, 10000, false, 10000 + kFade % 50},
        {"easy", 20000, 30000, 30010, true, 20010 + kFade},
        {"plain", 20000, 30000, 30010, false, 20000 + kFade},
    };
    for (const Case& c : cases) {
        Player p(track);
        LoopInterval loop;
        loop.start = c.start;
        loop.end = c.end;
        loop.easyLoop = c.easy;
        p.rb->setFastBufferStart(c.start);
        for (int t = 0; t < 400 && !p.rb->fastBufferFilled(); ++t)
            QThread::msleep(5);
        p.s->setLoop(&loop);
        p.s->setPendingSeek(c.jumpTo);
        p.s->setTargetSpeed(1.0);
        const std::vector<float> out = p.play(4000, 100);
        const long long len = (long long)(c.end - c.start);
        const long long first = c.expectFirst;
        // Every output frame from the fade on is the loop's frame in turn.
        bool ok = true;
        for (long long k = kFade; k < 4000 && ok; ++k) {
            const long long f = (long long)c.start + ((first - (long long)c.start) + (k - kFade)) % len;
            ok = isSignal(out, k, 1, f);
            EXPECT_TRUE(ok) << c.name << ": output frame " << k << " should be source frame " << f;
        }
        const long long pos = p.pos();
        EXPECT_GE(pos, (long long)c.start) << c.name;
        EXPECT_LT(pos, (long long)c.end) << c.name;
    }
}

TEST_F(StreamWriter, PositionInALoopStaysInsideItOnceItTurnedAndTheRunningPositionKeepsGrowing)
{
    Player p(track);
    LoopInterval loop;
    loop.start = 50000;
    loop.end = 52000;
    std::atomic<bool> running{true};
    p.s->setRunningLoopFlag(&running);
    p.rb->setFastBufferStart(loop.start);
    p.s->setPendingSeek(49000);
    p.s->setTargetSpeed(1.0);
    p.play(400, 64);
    p.s->setLoop(&loop); // ahead of where the deck plays
    long long lastRunning = -1, last = p.pos();
    int turns = 0;
    for (int i = 0; i < 200; ++i) {
        p.play(64, 64);
        const long long pos = p.pos();
        if (pos < last)
            ++turns;
        // Up to the loop's start the deck plays on towards it; from its first turn on,
        // the audio the stretcher still holds from before a wrap is reported before the end.
        if (turns == 0) {
            ASSERT_GE(pos, last) << "before the loop's first turn";
        } else {
            ASSERT_GE(pos, (long long)loop.start - 1);
            ASSERT_LE(pos, (long long)loop.end);
        }
        last = pos;
        const long long runningPos = p.s->getPosition(true);
        ASSERT_GE(runningPos, lastRunning);
        lastRunning = runningPos;
    }
    EXPECT_GT(turns, 3);
    EXPECT_GT(lastRunning, (long long)loop.end + 5000) << "the running position passed every repetition";
}

TEST_F(StreamWriter, SyncMarksFireOnceUntilASeekReArmsTheEnd)
{
    Player p(track);
    std::vector<int> fired;
    QObject::connect(p.s.get(), &Scratcher::syncSignal, [&](int h) { fired.push_back(h); });
    const int end = p.s->setSyncSignal(Scratcher::kSyncEndOfTrack, 0);
    const int automix = p.s->setSyncSignal(Scratcher::kSyncPosition, 1000);
    const int removed = p.s->setSyncSignal(Scratcher::kSyncPosition, 2000);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(automix, 2);
    EXPECT_TRUE(p.s->removeSyncSignal(removed));
    EXPECT_TRUE(p.s->removeSyncSignal(removed));
    EXPECT_FALSE(p.s->removeSyncSignal(0));
    EXPECT_FALSE(p.s->removeSyncSignal(4));

    const long long length = p.rb->getFileLength();
    p.s->setPendingSeek(length - 3000);
    p.s->setTargetSpeed(1.0);
    p.play(6000);
    p.s->deliverSyncSignals();
    EXPECT_EQ(fired, (std::vector<int>{automix, end})) << "the passed mark fires at once, the end once";
    EXPECT_TRUE(p.s->endReached());
    p.play(3000);
    p.s->deliverSyncSignals();
    EXPECT_EQ(fired.size(), 2u);

    p.s->setPendingSeek(length - 1000);
    EXPECT_FALSE(p.s->endReached());
    p.play(4000);
    p.s->deliverSyncSignals();
    EXPECT_EQ(fired, (std::vector<int>{automix, end, end}));
}

TEST_F(StreamWriter, EndOfTrackPlaysOutIntoSilenceAndASeekPastItLandsOnTheLastFrame)
{
    Player p(track);
    const long long length = p.rb->getFileLength();
    p.s->setPendingSeek(length + 5000);
    EXPECT_EQ(p.pos(), length + 5000);
    p.s->setTargetSpeed(1.0);
    const std::vector<float> out = p.play(3000);
    ASSERT_EQ(out.size(), 6000u) << "the end never stops the stream";
    for (size_t i = 2 * kFade; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.f);
    EXPECT_LE(p.pos(), length);
}

struct BeatLog : dj::audio::IBeatNotify {
    std::mutex m;
    std::vector<long long> beats;
    void receiveBeatFromTrack(long long beat, double) override
    {
        std::lock_guard<std::mutex> l(m);
        beats.push_back(beat);
    }
};

TEST_F(StreamWriter, BeatsAreToldOncePerBeatAndTickWhileStopped)
{
    Player p(track);
    BeatLog log;
    p.s->setBeatListener(&log);
    dj::AUDIOBPMResults grid;
    grid.beats = {dj::BeatInfo{0.1, 120.f, 0.f}};
    p.s->setBeatInfo(grid, kRate);
    EXPECT_DOUBLE_EQ(p.s->framesPerBeat(), 22050.0);
    EXPECT_DOUBLE_EQ(p.s->firstBeat(), 4410.0);
    p.s->setTargetSpeed(1.0);
    p.play(3 * kRate, 441);
    {
        std::vector<long long> played;
        for (long long b : log.beats)
            if (b >= 0)
                played.push_back(b);
        EXPECT_EQ(played, (std::vector<long long>{0, 1, 2, 3, 4, 5})) << "reads missed: " << p.rb->missedReads();
    }
    // A loop of one beat (beat 2 to beat 3): its beat is told at every turn.
    log.beats.clear();
    LoopInterval loop;
    loop.start = 4410 + 2 * 22050;
    loop.end = loop.start + 22050;
    loop.easyLoop = true;
    p.rb->setFastBufferStart(loop.start);
    for (int t = 0; t < 400 && !p.rb->fastBufferFilled(); ++t)
        QThread::msleep(5);
    p.s->setLoop(&loop);
    p.s->setPendingSeek((long long)loop.start + 11025);
    p.play(3 * kRate, 441); // half a turn, then five turns and a half: six starts
    {
        std::vector<long long> played;
        for (long long b : log.beats)
            if (b >= 0)
                played.push_back(b);
        EXPECT_EQ(played, (std::vector<long long>{2, 2, 2, 2, 2, 2})) << "reads missed: " << p.rb->missedReads();
    }
    p.s->setLoop(nullptr);

    // Stopped: the free-running clock ticks with index -1 at the tempo (0.5 s).
    log.beats.clear();
    p.s->setTargetSpeed(0.0);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1100) {
        p.play(256, 256);
        QThread::msleep(5);
    }
    ASSERT_GE(log.beats.size(), 2u);
    EXPECT_LE(log.beats.size(), 3u);
    for (long long b : log.beats)
        EXPECT_EQ(b, -1);
}

TEST_F(StreamWriter, ScratchingFollowsTheJogTargetAndPlayResumesWhereItEnded)
{
    Player p(track);
    p.s->setPendingSeek(kRate);
    p.s->setTargetSpeed(1.0);
    p.play(2000);
    const long long start = p.pos();
    p.s->BeganScratching(p.rb.get());
    p.s->SetTimeOffset(double(start) / kRate + 0.5);
    p.play(kRate, 256);
    const long long reached = p.pos();
    EXPECT_NEAR(double(reached), double(start + kRate / 2), 50.0);
    p.s->EndedScratching(p.rb.get());
    EXPECT_EQ(p.pos(), reached) << "the scratch position is where play resumes";
    const std::vector<float> out = p.play(3000);
    EXPECT_TRUE(isSignal(out, kFade, 1500, reached + kFade));
}

TEST_F(StreamWriter, ScratchSpeedFollowsTheSmoothedDistance)
{
    const std::uint32_t oldSmooth = SMOOTH_BUFFER_SIZE.load();
    SMOOTH_BUFFER_SIZE = 1; // the smoothed distance is the distance itself
    struct Case {
        double distance, step;
    };
    // SCRATCH_MAX_SPEED 16 at 44100 Hz: 2756 frames away moves one frame per frame; less
    // than one frame away does not move.
    for (const Case c : {Case{2756.0, 2756.0 * 16 / 44100}, Case{0.5, 0.0}, Case{-2756.0, -2756.0 * 16 / 44100}}) {
        Player p(track);
        p.s->setPendingSeek(100000);
        p.s->BeganScratching(p.rb.get());
        float frame[2];
        Scratcher::WriteScratchStream(p.rb.get(), frame, 8, p.s.get()); // takes the position
        const double at = double(p.pos());
        p.s->SetTimeOffset((at + c.distance) / kRate);
        Scratcher::WriteScratchStream(p.rb.get(), frame, 8, p.s.get());
        EXPECT_NEAR(p.s->pendingSeek() - at, c.step, 1e-6) << c.distance;
    }
    SMOOTH_BUFFER_SIZE = oldSmooth;
}

TEST_F(StreamWriter, EngineChangesWhileTheMixingThreadRendersNeverStallIt)
{
    Player p(track);
    LoopInterval loop;
    loop.start = 100000;
    loop.end = 130000;
    p.rb->setFastBufferStart(loop.start);
    p.s->setTargetSpeed(1.0);
    std::atomic<bool> stop{false};
    std::atomic<long long> rendered{0};
    std::atomic<double> slowest{0};
    std::atomic<long> timed{0};
    std::thread mixing([&] {
        // Only the time the call itself holds the thread counts, not a busy machine's.
        kt::CallTimer timer;
        std::vector<float> block(2 * 256);
        while (!stop.load()) {
            timer.start();
            const unsigned bytes = Scratcher::WriteScratchStream(p.rb.get(), block.data(), 256 * 8, p.s.get());
            const double dt = timer.stop();
            if (dt >= 0)
                ++timed;
            if (dt > slowest.load())
                slowest.store(dt);
            rendered += bytes / 8;
            // Between blocks the thread sleeps, as a device's render thread does between
            // its periods (at real-time priority it would otherwise keep a processor).
            std::this_thread::sleep_for(std::chrono::microseconds(bytes == 0 ? 200 : 50));
        }
    });
    const long long length = p.rb->getFileLength();
    QElapsedTimer t;
    t.start();
    // At least 600 ms of changes, and as long as it takes a busy machine (up to a minute)
    // for the mixing thread to render a second of audio meanwhile.
    for (int i = 0; t.elapsed() < 600 || (rendered.load() < 44100 && t.elapsed() < 60000); ++i) {
        switch (i % 8) {
        case 0: p.s->setPendingSeek((i * 7919LL * 37) % length); break;
        case 1: p.s->setTempo(0.9 + 0.02 * (i % 10)); break;
        case 2: p.s->setLoop(i % 16 == 2 ? &loop : nullptr); p.s->resetLoopAnchors(); break;
        case 3: p.s->setReverse(i % 24 == 3); break;
        case 4: p.s->BeganScratching(p.rb.get()); p.s->SetTimeOffset(double((i * 31) % 10)); break;
        case 5: p.s->EndedScratching(p.rb.get()); break;
        case 6: p.s->setTargetSpeed(i % 32 == 6 ? 0.0 : 1.0); break;
        case 7: {
            const long long pos = p.s->getPosition(i % 2 == 0);
            EXPECT_GE(pos, -1);
            EXPECT_LE(pos, length + 1);
            break;
        }
        }
        QThread::usleep(300);
    }
    stop = true;
    mixing.join();
    EXPECT_GT(rendered.load(), 44100) << "the mixing thread kept rendering";
    EXPECT_GT(timed.load(), 100);
    EXPECT_LT(slowest.load(), 0.05) << "no single call held the mixing thread for long";
}

TEST(Interpolator, FollowsASmoothSignalBetweenFrames)
{
    QTemporaryDir dir;
    const QString path = deckcore::writeSineWav(dir.path(), "sine.wav", 20000, 441.0);
    BassCircularBuffer rb(path);
    ASSERT_TRUE(rb.waitForData(1000, 5000));
    Scratcher s;
    float out[2];
    double worst = 0;
    for (double pos = 1000.0; pos < 1100.0; pos += 0.13) {
        ASSERT_TRUE(rb.waitForData(16, 2000));
        bool ok = false;
        for (int t = 0; t < 100 && !ok; ++t) {
            ok = s.do_interpolation(&rb, out, pos);
            if (!ok)
                rb.waitForData(16, 100);
        }
        ASSERT_TRUE(ok);
        const double truth = 0.5 * std::sin(2 * M_PI * 441.0 * pos / 44100.0);
        worst = std::max(worst, std::fabs(double(out[0]) - truth));
        ASSERT_EQ(out[0], out[1]);
    }
    EXPECT_LT(worst, 1e-3);
    // At the end of the source the interpolator gives silence.
    ASSERT_TRUE(s.do_interpolation(&rb, out, 19998.0));
    EXPECT_EQ(out[0], 0.f);
}

TEST(ScratcherSetup, StretcherIsMadeOnceAndAnEmptyGridRescalesWithTheRate)
{
    Scratcher s;
    ASSERT_TRUE(s.initElastique(2, 44100));
    const int size = s.stretcherInputSize();
    EXPECT_GT(size, 128);
    EXPECT_FALSE(s.initElastique(2, 48000));
    EXPECT_EQ(s.stretcherInputSize(), size);

    EXPECT_DOUBLE_EQ(s.framesPerBeat(), 29400.0);
    s.setBeatInfo(dj::AUDIOBPMResults{}, 48000);
    EXPECT_DOUBLE_EQ(s.framesPerBeat(), 32000.0);
    EXPECT_DOUBLE_EQ(s.beatSampleRate(), 48000.0);
}

TEST(ScratcherSetup, FinishedStretchersServeTheNextTrack)
{
    Scratcher::prepareStretchers(22050, 1);
    const int spare = Scratcher::spareStretchers();
    ASSERT_GE(spare, 1);
    {
        Scratcher s;
        ASSERT_TRUE(s.initElastique(2, 22050));
        EXPECT_EQ(Scratcher::spareStretchers(), spare - 1);
    }
    EXPECT_EQ(Scratcher::spareStretchers(), spare) << "a scratcher's stretcher goes back when it is done";
}

} // namespace
