// Encoders: the WAV file writer and an external program fed on stdin, the queue's
// counts, overflow, stop now / stop after the queue, and a program that goes away.

#include "sound/decode/decoder.h"
#include "sound/decode/encoder.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

// Counts allocations made by threads that asked for it, to show that write() allocates
// nothing.
namespace {
// The flag and the counter are per thread, so allocations made by the encoder's own threads or by
// the test framework never reach the producer's count.
thread_local bool tCountAllocations = false;
thread_local int tAllocations = 0;
} // namespace

// Replaces the global operator new for the whole test program. Array new ends up here too, since
// its default version calls this one.
void* operator new(std::size_t n)
{
    if (tCountAllocations) ++tAllocations;
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened gives the same empty array as an empty file, so callers check the
// size before they look at any bytes.
QByteArray readAll(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A sine block, stereo float.
std::vector<float> sineBlock(int frames, int start, float amp = 0.5f)
{
    std::vector<float> b(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        // The phase follows the absolute frame number, so sineBlock(300, 300) carries on exactly
        // where sineBlock(300, 0) ended and joined blocks form one unbroken tone.
        const float v = amp * float(std::sin(2 * M_PI * 1000.0 * (start + i) / 44100.0));
        b[size_t(i) * 2] = v;
        // The right channel is the left one negated, so swapped or merged channels would not
        // compare equal.
        b[size_t(i) * 2 + 1] = -v;
    }
    return b;
}

// A script that copies its stdin into the file named by its first argument. Its path has
// a space, so the command line must be split with quotes honoured.
QString catScript(const QTemporaryDir& dir, const char* body = "exec cat > \"$1\"\n")
{
    const QString p = dir.path() + "/my encoder.sh";
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n");
    f.write(body);
    // Closing flushes the script and gives up the write handle; Linux refuses to execute a file
    // that is still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return p;
}

// Polls until the condition holds or the limit has passed. The condition runs once per round, so
// it may do work of its own, such as writing another block.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// One frame is 2 channels of 4 bytes, which is where the factor 8 in the byte counts below comes
// from.
const snd::PcmFormat kStereoFloat{44100, 2, snd::SampleFormat::Float32};

TEST(FileEncoder, StopAfterQueueWritesEverythingFromAnotherThread)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/rec_1.wav";
    snd::Error err;
    snd::Encoder::Options opt;
    opt.queueBytes = 64 * 1024; // small, so that the queue wraps many times
    auto enc = snd::Encoder::startFile(path.toStdString(), kStereoFloat, opt, &err);
    ASSERT_TRUE(enc) << int(err);
    EXPECT_TRUE(enc->isAlive());
    const int blocks = 400, frames = 333;
    // Built before the producer starts, so that the counted thread does nothing but call write()
    // and yield.
    const auto ref = sineBlock(blocks * frames, 0);
    int allocations = -1;
    uint64_t refusedBytes = 0;
    std::thread producer([&] {
        tCountAllocations = true;
        for (int b = 0; b < blocks; ++b) {
            const float* x = ref.data() + size_t(b) * frames * 2;
            // A full queue refuses the block; this producer offers it again.
            while (!enc->write(x, size_t(frames) * 8)) {
                // Each refused attempt adds the whole block again: a block of 2664 bytes refused
                // three times before it is taken adds 7992 here, and counts().dropped must agree.
                refusedBytes += size_t(frames) * 8;
                std::this_thread::yield();
            }
        }
        // The counter disappears with its thread, so it is copied out before the thread ends. The
        // starting value of -1 cannot pass for a count of zero.
        allocations = tAllocations;
    });
    producer.join();
    EXPECT_EQ(allocations, 0) << "write() allocated";
    const auto c = enc->counts();
    EXPECT_EQ(c.in, uint64_t(blocks) * frames * 8);
    EXPECT_EQ(c.dropped, refusedBytes);
    EXPECT_TRUE(enc->stopAfterQueue());
    EXPECT_FALSE(enc->write("x", 1)) << "writes after stop must be refused";
    enc.reset(); // may be destroyed while it drains
    // With the encoder object gone, this static wait is what tells that the file is complete; it
    // must come before the file is opened for reading.
    ASSERT_TRUE(snd::Encoder::waitForBackground(10000));

    auto d = snd::FileDecoder::open(path.toStdString(), {});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lengthFrames(), int64_t(blocks) * frames);
    std::vector<float> all(size_t(blocks) * frames * 2);
    ASSERT_EQ(d->read(all.data(), blocks * frames), blocks * frames);
    // Exact equality is right here: the samples are stored as the same 32-bit floats, with no
    // conversion that could round them.
    for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(all[i], ref[i]) << i;
}

TEST(FileEncoder, StopNowClosesTheFileWithCorrectSizes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/clip.wav";
    auto enc = snd::Encoder::startFile(path.toStdString(), {44100, 2, snd::SampleFormat::Int16});
    ASSERT_TRUE(enc);
    std::vector<int16_t> x(512 * 2, 1000);
    ASSERT_TRUE(enc->write(x.data(), x.size() * 2));
    // The queue must be empty before stop(), which does not wait for queued data; otherwise the
    // sizes below could come out smaller.
    ASSERT_TRUE(waitFor([&] { return enc->counts().queued == 0; }));
    EXPECT_TRUE(enc->stop());
    EXPECT_FALSE(enc->stop()) << "a second stop has nothing to stop";
    EXPECT_FALSE(enc->isAlive());
    const QByteArray b = readAll(path);
    // A 44-byte header, then 512 frames of 2 channels at 2 bytes each, 2048 bytes.
    ASSERT_EQ(b.size(), 44 + 2048);
    uint32_t dataSize;
    // The data chunk's size is the last field of the 44-byte header, at offset 40.
    std::memcpy(&dataSize, b.constData() + 40, 4);
    EXPECT_EQ(dataSize, 2048u);
    EXPECT_EQ(uint8_t(b[20]), 1); // PCM tag for a 16-bit channel
}

TEST(FileEncoder, RefusesUnwritablePath)
{
    snd::Error err;
    EXPECT_FALSE(snd::Encoder::startFile("/nonexistent-folder/x.wav", kStereoFloat, &err));
    EXPECT_EQ(err, snd::Error::FileOpen);
    EXPECT_FALSE(snd::Encoder::startFile("/tmp/x.wav", {44100, 0, snd::SampleFormat::Float32}, &err));
    EXPECT_EQ(err, snd::Error::IllegalParameter);
}

TEST(CommandEncoder, FeedsAWavStreamToTheProgramsStdin)
{
    QTemporaryDir dir;
    const QString script = catScript(dir);
    const QString out = dir.path() + "/out file.bin";
    const QString marker = dir.path() + "/marker";
    // Shell syntax after the arguments is passed on as arguments, never run.
    const std::string cmd = "\"" + script.toStdString() + "\" \"" + out.toStdString() + "\" ; touch \"" +
                            marker.toStdString() + "\"";
    snd::Error err;
    auto enc = snd::Encoder::startCommand(cmd, kStereoFloat, &err);
    ASSERT_TRUE(enc) << int(err);
    std::vector<float> all;
    for (int b = 0; b < 50; ++b) {
        const auto x = sineBlock(300, b * 300);
        all.insert(all.end(), x.begin(), x.end());
        ASSERT_TRUE(enc->write(x.data(), x.size() * 4));
    }
    EXPECT_EQ(enc->counts().in, all.size() * 4);
    EXPECT_TRUE(enc->stopAfterQueue());
    enc.reset();
    ASSERT_TRUE(snd::Encoder::waitForBackground(10000));

    const QByteArray b = readAll(out);
    ASSERT_EQ(b.size(), 44 + int(all.size() * 4));
    // A pipe cannot be rewound to fill in the sizes at the end, so the header sent to a program
    // carries the unknown-size value from the start.
    const auto h = snd::wavHeader(kStereoFloat, snd::kWavUnknownSize);
    EXPECT_EQ(b.left(44), QByteArray(reinterpret_cast<const char*>(h.data()), 44));
    EXPECT_EQ(std::memcmp(b.constData() + 44, all.data(), all.size() * 4), 0);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the command line went through a shell";
}

TEST(CommandEncoder, QueueOverflowDropsWholeBlocksAndStopNowDoesNotWait)
{
    QTemporaryDir dir;
    // A program that never reads its stdin.
    const QString script = catScript(dir, "exec sleep 30\n");
    snd::Encoder::Options opt;
    opt.queueBytes = 64 * 1024;
    opt.exitWaitMs = 100;
    auto enc = snd::Encoder::startCommand("\"" + script.toStdString() + "\"", kStereoFloat, opt);
    ASSERT_TRUE(enc);
    const auto x = sineBlock(1024, 0); // 8 KiB
    int accepted = 0, refused = 0;
    // Offers 200 blocks of 8192 bytes, 1,638,400 in all, while the queue has room for 8 and the
    // pipe takes only a little more, so refusals are certain. The conditional picks which counter
    // to increment.
    for (int i = 0; i < 200; ++i) (enc->write(x.data(), x.size() * 4) ? accepted : refused)++;
    const auto c = enc->counts();
    EXPECT_GT(refused, 0);
    // Exact multiples of 8192 in both counts show that no block was taken in part.
    EXPECT_EQ(c.in, uint64_t(accepted) * 8192);
    EXPECT_EQ(c.dropped, uint64_t(refused) * 8192);
    EXPECT_LE(c.queued, 64u * 1024);
    EXPECT_TRUE(c.alive);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(enc->stop());
    // The bound lies far above the 100 ms exit wait and far below the script's 30 seconds, so a
    // slow machine passes but waiting for the program does not.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "stop now waited for the stuck program";
    EXPECT_EQ(enc->counts().queued, 0u);
}

TEST(CommandEncoder, ProgramThatExitsMakesTheEncoderDead)
{
    QTemporaryDir dir;
    // head leaves after 10 bytes, fewer than the WAV header alone, so the pipe loses its reader
    // almost at once.
    const QString script = catScript(dir, "exec head -c 10 > /dev/null\n");
    auto enc = snd::Encoder::startCommand("\"" + script.toStdString() + "\"", kStereoFloat);
    ASSERT_TRUE(enc);
    const auto x = sineBlock(4096, 0);
    ASSERT_TRUE(waitFor([&] {
        // The result is ignored because a full queue may refuse a block. Writing goes on because a
        // pipe without a reader shows itself only when something is written to it.
        enc->write(x.data(), x.size() * 4);
        return !enc->counts().alive;
    }));
    EXPECT_FALSE(enc->write(x.data(), x.size() * 4));
    EXPECT_FALSE(enc->stop()) << "a dead encoder was not running";
}

TEST(CommandEncoder, StartFailures)
{
    snd::Error err;
    EXPECT_FALSE(snd::Encoder::startCommand("/nonexistent/encoder -b 128 - out.mp3", kStereoFloat, &err));
    EXPECT_EQ(err, snd::Error::Start);
    // A command line of blanks holds no program name, so it counts as a bad parameter and not as a
    // failed start.
    EXPECT_FALSE(snd::Encoder::startCommand("   ", kStereoFloat, &err));
    EXPECT_EQ(err, snd::Error::IllegalParameter);
}

TEST(CommandEncoder, LameMakesAnMp3OfTheRightLengthAndLevel)
{
    if (!kt::haveTool("lame")) GTEST_SKIP() << "lame missing";
    QTemporaryDir dir;
    const QString out = dir.path() + "/mix 1.mp3";
    auto enc = snd::Encoder::startCommand("\"/usr/bin/lame\" -b 128 - \"" + out.toStdString() + "\"", kStereoFloat);
    ASSERT_TRUE(enc);
    // 200 blocks of 441 frames, 10 ms each, make the 2 seconds checked below.
    for (int b = 0; b < 44100 * 2 / 441; ++b) {
        const auto x = sineBlock(441, b * 441);
        ASSERT_TRUE(enc->write(x.data(), x.size() * 4));
    }
    EXPECT_TRUE(enc->stopAfterQueue());
    ASSERT_TRUE(snd::Encoder::waitForBackground(20000));
    auto d = snd::FileDecoder::open(out.toStdString(), {});
    ASSERT_TRUE(d);
    // 0.03 s is 1323 frames, slightly more than one MP3 frame of 1152.
    EXPECT_NEAR(d->lengthSeconds(), 2.0, 0.03);
    std::vector<float> all(size_t(d->lengthFrames()) * 2);
    ASSERT_EQ(d->read(all.data(), d->lengthFrames()), d->lengthFrames());
    float peak = 0;
    // The indices count interleaved samples: 44100 up to 132300 is frame 22050 up to 66150, from
    // 0.5 s to 1.5 s, which keeps the encoder's edge effects out of the peak.
    for (size_t i = 44100; i < 3 * 44100 / 2 * 2 && i < all.size(); ++i) peak = std::max(peak, std::fabs(all[i]));
    EXPECT_NEAR(peak, 0.5f, 0.05f);
}

} // namespace
