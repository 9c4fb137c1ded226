// The decoder ring buffer: the window of four blocks, its moves and re-centring, the
// fast buffer, mono widening, the recording variant, and open failures.

#include "audio/deck/BassCircularBuffer.h"
#include "deckcore_support.h"
#include "testkit/audio_fixtures.h"

#include <QFile>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using dj::audio::BassCircularBuffer;
using deckcore::signalAt;

namespace {

constexpr long long B = BassCircularBuffer::kBlockFrames;

// Reads `n` frames at the read position once the decoder has them; checks them against
// the test signal. Returns the frames delivered.
long long readChecked(BassCircularBuffer& rb, long long n, int channels = 2)
{
    std::vector<float> buf(size_t(n) * 2);
    const long long at = rb.getPosition();
    EXPECT_TRUE(rb.waitForData(n, 5000)) << "at " << at;
    // A read that meets the decoder thread in the window's lock delivers nothing and may be
    // tried again: the frames are there.
    long long got = 0;
    for (int tries = 0; tries < 1000 && got == 0 && at < rb.getFileLength(); ++tries) {
        got = rb.getBuffer(reinterpret_cast<float(*)[2]>(buf.data()), n, false);
        if (got == 0)
            QThread::usleep(100);
    }
    for (long long f = 0; f < got; ++f) {
        const float l = signalAt(at + f, 0);
        const float r = channels == 1 ? l : signalAt(at + f, 1);
        if (buf[size_t(f) * 2] != l || buf[size_t(f) * 2 + 1] != r) {
            ADD_FAILURE() << "frame " << at + f << " differs";
            break;
        }
    }
    return got;
}

bool waitBlocks(BassCircularBuffer& rb, std::vector<bool> filled)
{
    for (int t = 0; t < 500; ++t) {
        bool all = true;
        for (int i = 0; i < 4; ++i)
            all = all && (!filled[i] || rb.blockFilled(i));
        if (all)
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Whether the window comes to `base`: a move of the read position that meets the decoder
// thread in the window's lock leaves the window's move to it, a moment later.
bool windowSettles(BassCircularBuffer& rb, long long base)
{
    for (int t = 0; t < 1000 && rb.windowBase() != base; ++t)
        QThread::msleep(2);
    return rb.windowBase() == base;
}

class RingBuffer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString wav(long long frames, int channels = 2)
    {
        return deckcore::writeSignalWav(dir.path(), QString("s%1_%2.wav").arg(frames).arg(channels), frames, channels);
    }
};

TEST_F(RingBuffer, ShortFilesFillOnlyTheBlocksTheySpan)
{
    {
        BassCircularBuffer rb(wav(1000));
        ASSERT_TRUE(rb.hasDecodeStream());
        EXPECT_EQ(rb.getFileLength(), 1000);
        EXPECT_EQ(readChecked(rb, 600), 600);
        EXPECT_EQ(readChecked(rb, 600), 400) << "reads stop at the length";
        EXPECT_EQ(readChecked(rb, 10), 0);
        QThread::msleep(120); // two decoder passes
        EXPECT_TRUE(rb.blockFilled(0));
        EXPECT_FALSE(rb.blockFilled(1));
    }
    {
        const long long len = B * 5 / 2;
        BassCircularBuffer rb(wav(len));
        ASSERT_TRUE(waitBlocks(rb, {true, true, true, false}));
        long long total = 0;
        while (long long got = readChecked(rb, 4096))
            total += got;
        EXPECT_EQ(total, len);
        EXPECT_EQ(rb.windowBase(), 0) << "a window over the whole file never moves";
        EXPECT_FALSE(rb.blockFilled(3));
    }
}

TEST_F(RingBuffer, ForwardAndBackwardReadsKeepTheirPlaceInTheWindow)
{
    const long long len = 10 * B;
    BassCircularBuffer rb(wav(len));
    ASSERT_TRUE(rb.hasDecodeStream());
    long long lastBase = 0;
    int moves = 0;
    while (rb.getPosition() < 8 * B) {
        ASSERT_GT(readChecked(rb, 5000), 0);
        if (rb.windowBase() != lastBase) {
            ++moves;
            lastBase = rb.windowBase();
            EXPECT_EQ((rb.getPosition() - lastBase) / B, 2) << "forward play sits in block 2";
        }
    }
    EXPECT_GE(moves, 5);

    // Backwards from the middle: each step reads the frames before the read position.
    ASSERT_TRUE(rb.setPosition(5 * B + 123));
    lastBase = rb.windowBase();
    moves = 0;
    long long pos = rb.getPosition();
    while (pos > 6000) {
        pos -= 6000;
        ASSERT_TRUE(rb.setPosition(pos));
        ASSERT_EQ(readChecked(rb, 6000), 6000);
        if (rb.windowBase() != lastBase) {
            ++moves;
            lastBase = rb.windowBase();
            if (lastBase > 0)
                EXPECT_EQ((pos - lastBase) / B, 1) << "reverse play sits in block 1";
        }
    }
    EXPECT_GE(moves, 3);
    EXPECT_EQ(rb.windowBase(), 0);
}

TEST_F(RingBuffer, SeeksRecentreTheWindow)
{
    const long long len = 12 * B;
    BassCircularBuffer rb(wav(len));
    struct Seek {
        long long from, to, base;
    };
    const Seek cases[] = {
        {0, B + 10, 0},              // one block forward: nothing moves
        {0, 3 * B + 10, 2 * B},      // three blocks forward: two moves, the frame in block 1
        {0, 4 * B + 5, 4 * B},       // a window or more away: every block starts afresh
        {8 * B, 7 * B + 1, 7 * B},   // one block back: the frame lands in block 0
        {8 * B, 5 * B, 5 * B},       // three blocks back: three moves
    };
    for (const Seek& c : cases) {
        // A jump from a window or more away puts the window on the start's block.
        ASSERT_TRUE(rb.setPosition(c.from >= 6 * B ? 0 : 11 * B));
        ASSERT_TRUE(rb.setPosition(c.from));
        ASSERT_TRUE(windowSettles(rb, c.from / B * B)) << rb.windowBase();
        ASSERT_TRUE(rb.setPosition(c.to));
        EXPECT_TRUE(windowSettles(rb, c.base)) << c.from << " -> " << c.to << ": " << rb.windowBase();
        EXPECT_EQ(readChecked(rb, 1000), 1000);
    }
    EXPECT_FALSE(rb.setPosition(-1));
    EXPECT_FALSE(rb.setPosition(len + 1));
    EXPECT_TRUE(rb.setPosition(len)) << "the length itself is a valid place";
    EXPECT_EQ(readChecked(rb, 10), 0);
}

// The render thread moves the read position (a seek, a loop's wrap, reverse play) while the
// decoder thread holds the window between two reads: the move does not wait for it. The
// read position is where it was asked at once, and the window follows once it is free.
TEST_F(RingBuffer, AMoveWhileTheDecoderHoldsTheWindowDoesNotWaitForIt)
{
    const long long len = 12 * B;
    BassCircularBuffer rb(wav(len));
    struct Move {
        long long from, to, base;
    };
    const Move cases[] = {
        {0, 3 * B + 10, 2 * B},    // forward in the window: the window moves on
        {0, 8 * B + 5, 8 * B},     // a window or more away: every block afresh
        {8 * B, 5 * B + 7, 5 * B}, // back: the window moves back
    };
    for (const Move& c : cases) {
        SCOPED_TRACE(c.to);
        ASSERT_TRUE(rb.setPosition(c.from >= 6 * B ? 0 : 11 * B));
        ASSERT_TRUE(rb.setPosition(c.from));
        ASSERT_TRUE(rb.waitForData(1000, 5000));
        rb.holdWindowForTesting(true);
        std::promise<bool> moved;
        std::future<bool> result = moved.get_future();
        std::thread render([&] { moved.set_value(rb.setPosition(c.to)); });
        const bool returned = result.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
        const long long position = rb.getPosition();
        rb.holdWindowForTesting(false);
        render.join();
        EXPECT_TRUE(returned) << "the move waited for the window's lock";
        EXPECT_TRUE(result.get());
        EXPECT_EQ(position, c.to);
        EXPECT_TRUE(windowSettles(rb, c.base)) << rb.windowBase();
        EXPECT_EQ(readChecked(rb, 1000), 1000);
    }
}

TEST_F(RingBuffer, ReadEndingOnTheLastFrameOfTheWindowNeedsNoMoreBlocks)
{
    BassCircularBuffer rb(wav(4 * B));
    ASSERT_TRUE(rb.setPosition(4 * B - 2000));
    EXPECT_EQ(readChecked(rb, 2000), 2000);
    EXPECT_EQ(rb.windowBase(), 0);
}

TEST_F(RingBuffer, MonoIsWidenedToBothChannels)
{
    BassCircularBuffer rb(wav(B + 500, 1));
    ASSERT_TRUE(rb.hasDecodeStream());
    EXPECT_EQ(rb.getChannels(), 1);
    ASSERT_TRUE(rb.setPosition(B - 100));
    EXPECT_EQ(readChecked(rb, 400, 1), 400);
}

TEST_F(RingBuffer, FastBufferServesTheLoopStartFromMemory)
{
    BassCircularBuffer rb(wav(10 * B));
    rb.setFastBufferSize(8192);
    const long long loopStart = 7 * B + 321;
    rb.setFastBufferStart((unsigned long long)loopStart);
    for (int t = 0; t < 400 && !rb.fastBufferFilled(); ++t)
        QThread::msleep(5);
    ASSERT_TRUE(rb.fastBufferFilled());
    EXPECT_EQ(rb.fastBufferCount(), 8192);
    // A jump to the loop start empties the window, yet the read is served at once, and
    // only up to the end of the preloaded run.
    ASSERT_TRUE(rb.setPosition(loopStart));
    std::vector<float> buf(20000 * 2);
    EXPECT_EQ(rb.getBuffer(reinterpret_cast<float(*)[2]>(buf.data()), 10000, false), 8192);
    for (long long f = 0; f < 8192; f += 97)
        ASSERT_EQ(buf[size_t(f) * 2 + 1], signalAt(loopStart + f, 1));
    EXPECT_EQ(rb.getPosition(), loopStart + 8192);
}

TEST_F(RingBuffer, FilesThatCannotBePlayedGiveTheirReasonAndNoThread)
{
    QFile empty(dir.filePath("empty.mp3"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile junk(dir.filePath("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    const QString threeCh = wav(2000, 3);
    struct Case {
        QString path;
        const char* reason;
    };
    const Case cases[] = {{dir.filePath("missing.wav"), "Unsupported file format."},
                          {empty.fileName(), "Unsupported file format."},
                          {junk.fileName(), "Unsupported file format."},
                          {threeCh, "Channels number not supported."}};
    for (const Case& c : cases) {
        BassCircularBuffer rb(c.path);
        EXPECT_FALSE(rb.hasDecodeStream()) << c.path.toStdString();
        EXPECT_EQ(rb.errorText(), QString(c.reason)) << c.path.toStdString();
        EXPECT_FALSE(rb.isRunning());
        float f[4][2];
        EXPECT_EQ(rb.getBuffer(f, 4, false), 0);
        EXPECT_FALSE(rb.setPosition(0));
    }
}

TEST_F(RingBuffer, AFileGoneWhilePlayingIsReported)
{
    const QString path = wav(5 * B);
    BassCircularBuffer rb(path);
    QStringList messages;
    QObject here; // the messages come to this thread, as to the deck's
    QObject::connect(&rb, &BassCircularBuffer::sendFileError, &here, [&](const QString& m) { messages << m; });
    ASSERT_TRUE(rb.waitForData(1000, 5000));
    ASSERT_TRUE(QFile::remove(path));
    // The window at the end holds blocks past the file's end: their reads give nothing.
    ASSERT_TRUE(rb.setPosition(5 * B - 10));
    QElapsedTimer t;
    t.start();
    while (messages.isEmpty() && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    ASSERT_FALSE(messages.isEmpty());
    for (const QString& m : messages)
        EXPECT_EQ(m, QString("File %1 could not be read").arg(path));
}

// A rolling record buffer in memory: the whole recording is kept, the in-memory copy of
// the newest audio holds the last `fastBytes` bytes.
class FakeRecord : public dj::audio::RecordBufferSource {
public:
    std::mutex m;
    std::vector<char> data;
    long long reader = 0;
    long long fastBytes = 0;
    void append(long long frames, long long firstFrame)
    {
        std::lock_guard<std::mutex> l(m);
        for (long long f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c) {
                const float v = signalAt(firstFrame + f, c);
                const char* p = reinterpret_cast<const char*>(&v);
                data.insert(data.end(), p, p + 4);
            }
    }
    long long getPseudoLength() override { std::lock_guard<std::mutex> l(m); return (long long)data.size(); }
    bool refuseSeeks = false;
    long long getPseudoPosition() override { std::lock_guard<std::mutex> l(m); return reader; }
    bool setPseudoPosition(long long b) override
    {
        std::lock_guard<std::mutex> l(m);
        if (refuseSeeks || b < 0 || b >= (long long)data.size())
            return false;
        reader = b;
        return true;
    }
    long long getRecordingBuffer(char* dst, long long bytes) override
    {
        std::lock_guard<std::mutex> l(m);
        const long long n = std::min<long long>(bytes, (long long)data.size() - reader);
        if (n <= 0)
            return 0;
        std::memcpy(dst, data.data() + reader, size_t(n));
        reader += n;
        return n;
    }
    long long getDataAvailableUntilTheEndOfBuffer() override { std::lock_guard<std::mutex> l(m); return (long long)data.size() - reader; }
    long long getFastBuffer(char* dst, long long position, long long count) override
    {
        std::lock_guard<std::mutex> l(m);
        const long long from = (long long)data.size() - fastBytes;
        if (fastBytes <= 0 || position < from || position >= (long long)data.size())
            return 0;
        const long long n = std::min<long long>(count, (long long)data.size() - position);
        std::memcpy(dst, data.data() + position, size_t(n));
        return n;
    }
};

TEST(RecordRingBuffer, GrowsWithTheRecordingAndReadsItBack)
{
    FakeRecord rec;
    BassCircularBuffer rb("record", &rec, 48000);
    EXPECT_TRUE(rb.isRecordingVariant());
    EXPECT_EQ(rb.getSampleRate(), 48000);
    EXPECT_EQ(rb.getFileLength(), 0);
    rec.append(1, 0);
    EXPECT_EQ(rb.getFileLength(), 1) << "8 recorded bytes are one frame";
    rec.append(B + 999, 1);
    EXPECT_EQ(rb.getFileLength(), B + 1000);
    // What is available counts from the decoder thread's read position, which moves on
    // its own: only the bound is fixed.
    EXPECT_TRUE(rb.dataAvailable(0));
    EXPECT_FALSE(rb.dataAvailable(8 * (B + 1001)));
    // Only whole blocks are committed from a recording: block 0 is ready, block 1 is not.
    EXPECT_EQ(readChecked(rb, 3000), 3000);
    ASSERT_TRUE(rb.setPosition(B + 100));
    float f[16][2];
    QThread::msleep(120);
    EXPECT_EQ(rb.getBuffer(f, 16, false), 0);
    // The newest audio comes from the record buffer's in-memory copy.
    rec.fastBytes = 8 * 2000;
    EXPECT_EQ(rb.getBuffer(f, 16, false), 16);
    EXPECT_EQ(f[0][0], signalAt(B + 100, 0));
}

TEST(RecordRingBuffer, AWaitingReadGivesUpInsteadOfHoldingTheMixingThread)
{
    FakeRecord rec;
    rec.append(4 * B, 0);
    rec.reader = 8;         // off every block start,
    rec.refuseSeeks = true; // so that no block can ever be decoded
    BassCircularBuffer rb("record", &rec, 44100);
    ASSERT_TRUE(rb.setPosition(2 * B));
    float f[64][2];
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(rb.getBuffer(f, 64, true), 0);
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_EQ(rb.timedOutReads(), 1);
    EXPECT_FALSE(rb.blockFilled(0)) << "a refused seek commits nothing";
}

// A recording that tells its growth never wakes the decoder for a read that gave
// nothing: a fast buffer whose first read failed is loaded on a later pass by itself.
TEST(RecordRingBuffer, AFailedFastBufferReadIsTriedAgain)
{
    struct FlakyRecord : FakeRecord {
        std::atomic<int> failures{1};
        bool watchGrowth(void (*)(void*), void*) override { return true; }
        long long getRecordingBuffer(char* dst, long long bytes) override
        {
            // The fast buffer's read (1000 frames), not a block's.
            if (bytes == 1000 * 8 && failures.fetch_sub(1) > 0)
                return 0;
            return FakeRecord::getRecordingBuffer(dst, bytes);
        }
    } rec;
    rec.append(3000, 0); // less than a block: no block is committed, none asks for a retry
    BassCircularBuffer rb("record", &rec, 44100);
    QThread::msleep(50); // the decoder has made its first pass and sleeps
    rb.setFastBufferSize(1000);
    rb.setFastBufferStart(0);
    QElapsedTimer t;
    t.start();
    while (!rb.fastBufferFilled() && t.elapsed() < 1000)
        QThread::msleep(5);
    ASSERT_TRUE(rb.fastBufferFilled());
    EXPECT_LE(rec.failures.load(), 0) << "the first read failed";
    EXPECT_EQ(rb.fastBufferCount(), 1000);
    float f[4][2];
    EXPECT_EQ(rb.getBuffer(f, 4, false), 4);
    EXPECT_EQ(f[3][1], signalAt(3, 1));
}

} // namespace
