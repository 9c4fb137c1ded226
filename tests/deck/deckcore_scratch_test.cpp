// The scratcher proxy (active side, both sides, neutral answers without a side) and
// the deck's jog scratching (movement by sensitivity, limits, touch time-out, timers),
// and the waveform side of the track-length record.

#include "audio/deck/DeckScratch.h"
#include "audio/deck/LoopInterval.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/ScratcherProxy.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/track_length.h"
#include "deckcore_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace dj::audio;

namespace {

// The two sources differ in rate and length (3 s at 44100 Hz, 1 s at 48000 Hz), so an answer from
// the proxy tells which side gave it. The proxy starts without a side; each test registers what it
// needs. The directory is declared first and so destroyed last, after the buffers that read files
// in it.
class ProxyTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<BassCircularBuffer> trackBuf, recordBuf;
    Scratcher play, record;
    ScratcherProxy proxy;
    void SetUp() override
    {
        trackBuf = std::make_unique<BassCircularBuffer>(deckcore::writeSignalWav(dir.path(), "t.wav", 44100 * 3, 2, 44100));
        recordBuf = std::make_unique<BassCircularBuffer>(deckcore::writeSignalWav(dir.path(), "r.wav", 48000, 2, 48000));
    }
};

TEST_F(ProxyTest, WithoutASideItAnswersNeutrally)
{
    EXPECT_EQ(proxy.getScratcher(), nullptr);
    EXPECT_EQ(proxy.getFileBuffer(), nullptr);
    EXPECT_EQ(proxy.getAudioRate(), 44100);
    EXPECT_DOUBLE_EQ(proxy.getStrechRatio(), 1.0);
    EXPECT_FALSE(proxy.isPlaying());
    // Without a side the proxy is neither playing nor stopped, so one answer cannot be inferred
    // from the other.
    EXPECT_FALSE(proxy.isStopped());
    EXPECT_FALSE(proxy.isScratching());
    // Nothing to compare here: these calls pass by returning although no side can take them.
    proxy.play();
    proxy.setPosition(10);
    proxy.removeLoop();
    proxy.setTempo(1.1f);
}

TEST_F(ProxyTest, TransportGoesToTheActiveSideAndRatesToBoth)
{
    proxy.SetPlayScratcher(&play, trackBuf.get());
    proxy.SetRecordScratcher(&record, recordBuf.get());
    // The play side answers before any setScratchMode call.
    EXPECT_TRUE(proxy.isStopped());
    proxy.play();
    EXPECT_TRUE(proxy.isPlaying());

    proxy.setScratchMode(ScratchMode_Record);
    EXPECT_EQ(proxy.getScratcher(), &record);
    EXPECT_EQ(proxy.getFile(), recordBuf->sourcePath());
    EXPECT_EQ(proxy.getAudioRate(), 48000);
    EXPECT_EQ(proxy.getLengthInSamples(), 48000);
    EXPECT_DOUBLE_EQ(proxy.getLengthInSeconds(), 1.0);
    // 0.50001 s at 48000 Hz is 24000.48, which comes back as the whole frame 24000.
    EXPECT_EQ(proxy.seconds2Samples(0.50001), 24000);
    EXPECT_FALSE(proxy.isPlaying()) << "the record side was not started";

    proxy.setTempo(1.25f);
    proxy.setKey(0.5);
    proxy.setPitch(3.0f);
    for (Scratcher* s : {&play, &record}) {
        EXPECT_DOUBLE_EQ(s->tempo(), 1.25);
        EXPECT_DOUBLE_EQ(s->key(), 0.5);
        EXPECT_DOUBLE_EQ(s->pitch(), 2.0) << "the rate factor is limited to 2";
    }
    // The limit is symmetric: -7 becomes -2, and the sign survives as reverse.
    proxy.setPitch(-7.0f);
    EXPECT_DOUBLE_EQ(play.pitch(), -2.0);
    // 1.25 * -2.0 = -2.5; with the key of 0.5 counted in, it would be -1.25.
    EXPECT_DOUBLE_EQ(proxy.getStrechRatio(), -2.5) << "tempo times rate factor; the key does not change speed";

    proxy.setPosition(-5);
    // A negative pendingSeek means that no jump is waiting.
    EXPECT_LT(record.pendingSeek(), 0) << "negative jumps are ignored";
    proxy.setPosition(1234);
    EXPECT_EQ(proxy.getPosition(false), 1234);
    EXPECT_LT(play.pendingSeek(), 0) << "the play side is not touched";
}

TEST_F(ProxyTest, RemovingTheLoopJumpsToTheRunningPosition)
{
    proxy.SetPlayScratcher(&play, trackBuf.get());
    LoopInterval loop;
    loop.start = 1000;
    loop.end = 5000;
    std::atomic<bool> running{true};
    play.setRunningLoopFlag(&running);
    proxy.setPosition(3000);
    proxy.setLoop(&loop);
    // This query has a side effect the test depends on, so it must come between setLoop and
    // removeLoop. Nothing is rendered in between, so the running position is still 3000 when the
    // loop goes.
    EXPECT_EQ(proxy.getPosition(false), 3000); // sets the loop anchor here
    proxy.removeLoop();
    EXPECT_EQ(play.loop(), nullptr);
    EXPECT_EQ(play.pendingSeek(), 3000);
    EXPECT_FALSE(play.endReached());
}

class JogTest : public ProxyTest {
protected:
    DeckScratch jog{&proxy};
    void SetUp() override
    {
        // The base set-up makes trackBuf, and the jump needs an active side, so the order of these
        // three calls matters.
        ProxyTest::SetUp();
        proxy.SetPlayScratcher(&play, trackBuf.get());
        proxy.setPosition(44100); // 1 s into a 3 s track
    }
    double target() const { return play.jogTarget() / 44100.0; }
};

TEST_F(JogTest, MovesBySensitivityAndOnlyFromTheSecondCall)
{
    struct Case {
        int sensitivity;
        double factor;
    };
    // The factor is the square of sensitivity / 50: 100 gives 4, 25 gives 0.25.
    for (const Case c : {Case{50, 1.0}, Case{100, 4.0}, Case{25, 0.25}}) {
        jog.setSensitivityOverride(c.sensitivity);
        jog.scratchTo(5000);
        EXPECT_TRUE(jog.isScratching());
        EXPECT_TRUE(play.isScratching());
        EXPECT_NEAR(target(), 1.0, 1e-9) << "the first call only begins the scratch";
        jog.scratchTo(5000);
        // At sensitivity 50 a movement of 5000 is about 0.277 s; at 100 it is 1.110 s, at 25 0.069
        // s.
        EXPECT_NEAR(target() - 1.0, 5000.0 / 32766 * 1.8181818181818181 * c.factor, 1e-9) << c.sensitivity;
        jog.scratchStop();
        EXPECT_FALSE(play.isScratching());
        // Back to 1 s, because the next case measures from there.
        proxy.setPosition(44100);
    }
}

TEST_F(JogTest, StaysWithinTheTrack)
{
    jog.setSensitivityOverride(100);
    jog.scratchTo(0);
    jog.scratchTo(-32766); // 7.3 s back from 1 s
    EXPECT_NEAR(target(), 0.0, 1e-9);
    jog.scratchTo(32766);
    jog.scratchTo(32766);
    // One call would already move 7.3 s on from 0, past the 3 s track; the target stops 10 ms
    // before the end, and the second call leaves it there.
    EXPECT_NEAR(target(), 3.0 - 0.01, 1e-9);
}

TEST_F(JogTest, TouchWheelEndsByItselfAndNoTicksOutliveAScratch)
{
    jog.scratchTo(100, true);
    jog.scratchTo(100, true);
    EXPECT_TRUE(jog.updateTimerActive());
    QElapsedTimer t;
    t.start();
    // The time-out needs a running event loop, so the wait processes events instead of sleeping.
    while (jog.isScratching() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(jog.isScratching());
    EXPECT_GE(t.elapsed(), 150);
    EXPECT_FALSE(jog.updateTimerActive());

    // Without the touch flag a scratch lasts until it is stopped.
    for (int i = 0; i < 10; ++i) {
        jog.scratchTo(100);
        jog.scratchTo(100);
        jog.scratchStop();
        // No events are processed in these rounds, so the timer must be off by the time
        // scratchStop returns.
        EXPECT_FALSE(jog.updateTimerActive());
    }
    jog.scratchTo(100);
    t.restart();
    // Events have to run here too, or a wrong time-out could never fire and the check would prove
    // nothing.
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(jog.isScratching());
    jog.scratchStop();

    // A touch-wheel scratch released by hand: its time-out does not end the next scratch.
    jog.scratchTo(100, true);
    jog.scratchTo(100, true);
    // Stopped before any event is processed, so the touch time-out has had no chance to fire yet.
    jog.scratchStop();
    jog.scratchTo(100);
    t.restart();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(jog.isScratching());
    jog.scratchStop();
}

TEST(TrackLength, BlocksAndSharedBuffers)
{
    // 100 blocks per second and one more: 180 * 100 + 1 = 18001. Zero length still has one block,
    // a negative length none.
    EXPECT_EQ(waveformBlockCount(180.0), 18001);
    EXPECT_EQ(waveformBlockCount(0.0), 1);
    EXPECT_EQ(waveformBlockCount(-1.0), 0);

    // A weak pointer watches the buffer without keeping it alive.
    QWeakPointer<float> peaks;
    {
        dj::AUDIOLength copy;
        {
            dj::AUDIOLength first = makeTrackLength(180.0, "a.wav");
            EXPECT_EQ(first.blocks, 18001);
            EXPECT_FALSE(first.ready);
            peaks = first.peaks.toWeakRef();
            copy = first;
            // Peaks lie in left/right pairs, so block 18000 has its right peak at index 36001. It
            // is written after the copy was made; finding it through the copy shows that both
            // share one buffer.
            first.peaks.data()[2 * 18000 + 1] = 0.75f; // the last block's right peak
        }
        ASSERT_FALSE(peaks.isNull()) << "a copy keeps the buffers";
        EXPECT_EQ(copy.peaks.data()[2 * 18000 + 1], 0.75f);
    }
    EXPECT_TRUE(peaks.isNull()) << "the last copy releases them";
}

} // namespace
