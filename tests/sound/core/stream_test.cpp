// File decoder channels, bad files, and encoder taps (WAV file and external command).

#include "core_support.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>
#include <random>

using namespace snd;

namespace {

// Decodes files, compares them sample by sample with known data, and taps channels into a WAV file
// or a command's standard input. A tap records what a channel produces as it is read, so each tap
// test starts the encoder, pulls the channel with getData or readAll, stops the encoder and then
// examines the output. Input files come from the fixture tools or are written into a temporary
// directory. Tests that need outside programs are skipped when those are not there.
class Streams : public ct::ManualEngine {};

// Reads from the current position until getData gives 0 or less, so an end, an empty queue and an
// error all just stop it. The channels argument must match the channel, since it sizes the buffer
// and turns frames into samples.
std::vector<float> readAll(Handle h, int channels)
{
    std::vector<float> all, buf(4096 * size_t(channels));
    // getData counts frames, so a short last block adds r * channels samples and leaves out the
    // old contents behind them.
    int64_t r;
    while ((r = getData(h, buf.data(), 4096)) > 0)
        all.insert(all.end(), buf.begin(), buf.begin() + r * channels);
    return all;
}

TEST_F(Streams, FileChannelsHaveExactLengthsAndSeeks)
{
    if (!kt::haveAudioFixtureTools())
        GTEST_SKIP() << "ffmpeg, sox or lame missing";
    kt::AudioFixtureShape shape;
    shape.seconds = 2.0;
    kt::AudioFixtures fixtures(shape);
    // A fixed seed, so a failing seek can be repeated.
    std::mt19937 rng(7);
    for (kt::AudioFormat f : kt::allAudioFormats()) {
        SCOPED_TRACE(kt::audioFormatName(f).toStdString());
        const QString path = fixtures.path(f);
        ASSERT_FALSE(path.isEmpty());
        Handle h = openFile(path.toStdString(), true);
        ASSERT_NE(h, 0u) << int(lastError());
        ChannelInfo info;
        ASSERT_TRUE(channelInfo(h, info));
        EXPECT_EQ(info.kind, ChannelKind::File);
        EXPECT_EQ(info.channels, 2);
        // Two channels of 4-byte floats.
        EXPECT_EQ(bytesPerFrame(h), 8);
        EXPECT_EQ(fileSize(h), QFile(path).size());
        const int64_t length = channelLength(h);
        const std::vector<float> all = readAll(h, 2);
        EXPECT_EQ(int64_t(all.size() / 2), length);
        // The tolerance is for the formats whose encoding changes the length a little; the check
        // above it, against the frames really decoded, is exact.
        EXPECT_NEAR(framesToSeconds(h, length), 2.0, 0.1);
        for (int i = 0; i < 3; ++i) {
            // Stays 600 frames before the end so that the 512-frame read below is always full.
            const int64_t at = std::uniform_int_distribution<int64_t>(0, length - 600)(rng);
            ASSERT_TRUE(setChannelPosition(h, at));
            EXPECT_EQ(channelPosition(h), at);
            std::vector<float> buf(512 * 2);
            ASSERT_EQ(getData(h, buf.data(), 512), 512);
            // The samples after a seek must equal those of the straight read exactly, so a decoder
            // that lands a frame off or starts with unsettled output fails. Frame 1000, for
            // example, is compared from sample 2000.
            EXPECT_TRUE(std::equal(buf.begin(), buf.end(), all.begin() + at * 2)) << "seek to " << at;
        }
        freeChannel(h);
    }
}

TEST_F(Streams, SixteenBitFilesCountNativeBytes)
{
    QTemporaryDir dir;
    std::vector<float> d(1000 * 2);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = float(int(i % 64) - 32) / 64.f;
    const QString path = dir.filePath("a.wav");
    ASSERT_TRUE(kt::writeTestWav(path, d, rate, 2, false));
    Handle h = openFile(path.toStdString(), false);
    ASSERT_NE(h, 0u);
    // Opened with false, the channel counts in the file's own format: 2 channels * 2 bytes = 4,
    // and 1000 frames make 4000 bytes. getData still gives floats.
    EXPECT_EQ(bytesPerFrame(h), 4);
    EXPECT_EQ(framesToBytes(h, channelLength(h)), 4000);
    EXPECT_EQ(bytesToFrames(h, 4000), 1000);
    ChannelInfo info;
    channelInfo(h, info);
    EXPECT_EQ(info.format, SampleFormat::Int16);
    EXPECT_FALSE(info.flags & FlagFloat);
    const auto all = readAll(h, 2);
    ASSERT_EQ(all.size(), d.size());
    EXPECT_FLOAT_EQ(all[5], d[5]);
}

TEST_F(Streams, BrokenFilesAreRefusedWithAnError)
{
    QTemporaryDir dir;
    // The file is closed when f goes out of scope, so its bytes are on disk before openFile sees
    // the returned path.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return dir.filePath(name).toStdString();
    };
    QByteArray random(20000, 0);
    QRandomGenerator gen(3);
    for (auto& c : random)
        c = char(gen.bounded(256));
    std::vector<float> d(2000 * 2, 0.25f);
    ASSERT_TRUE(kt::writeTestWav(dir.filePath("whole.wav"), d, rate, 2, true));
    QFile whole(dir.filePath("whole.wav"));
    whole.open(QIODevice::ReadOnly);
    const QByteArray wav = whole.readAll();
    // Nothing at all, noise, a WAV header cut at 30 of its 44 bytes, plain text under a WAV name,
    // and a path that does not exist.
    const std::string cases[] = {
        write("empty.mp3", {}),
        write("random.ogg", random),
        write("header-only.wav", wav.left(30)),
        write("text.wav", "this is not audio at all"),
        dir.filePath("missing.wav").toStdString(),
    };
    for (const auto& p : cases) {
        SCOPED_TRACE(p);
        EXPECT_EQ(openFile(p, true), 0u);
        EXPECT_NE(lastError(), Error::Ok);
    }
    // A file cut in its data opens, and its length is what is really there.
    const std::string cut = write("cut.wav", wav.left(44 + 1000 * 8 + 3));
    Handle h = openFile(cut, true);
    if (h) {
        EXPECT_LE(channelLength(h), 1000);
        EXPECT_EQ(int64_t(readAll(h, 2).size() / 2), channelLength(h));
    }
}

TEST_F(Streams, WavTapRecordsWhatTheChannelProduces)
{
    QTemporaryDir dir;
    Handle p = createPushStream(rate, 2);
    Handle split = createSplit(p);
    const std::string out = dir.filePath("rec.wav").toStdString();
    // The tap goes on before data is put and read, so it sees the stream from its first frame.
    Handle enc = startEncoderFile(split, out, false);
    ASSERT_NE(enc, 0u) << int(lastError());
    std::vector<float> d(3000 * 2);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = float(i) / float(d.size());
    putData(p, d.data(), 3000);
    std::vector<float> buf(2048 * 2);
    int64_t total = 0, r;
    // Reads 2048 frames, then 952, then stops on the empty queue.
    while ((r = getData(split, buf.data(), 2048)) > 0)
        total += r;
    EXPECT_EQ(total, 3000);
    Encoder::Counts c;
    ASSERT_TRUE(encoderCounts(enc, c));
    // The count is in bytes: 3000 frames of two 4-byte floats are 24000.
    EXPECT_EQ(c.in, 3000u * 8);
    EXPECT_EQ(c.dropped, 0u);
    ASSERT_TRUE(stopEncoder(enc));
    // The handle is used up by the first stop.
    EXPECT_FALSE(stopEncoder(enc));
    auto wi = readWavInfo(out);
    ASSERT_TRUE(wi.has_value());
    // Format tag 3 is floating point in a WAV header; 1, in the next test, is integer PCM.
    EXPECT_EQ(wi->formatTag, 3);
    EXPECT_EQ(wi->dataOffset, 44);
    EXPECT_EQ(wi->dataBytes, 3000 * 8);
    QFile f(QString::fromStdString(out));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 44 + 3000 * 8);
    // Neighbouring samples differ throughout the ramp, so a lost, doubled or swapped sample shows,
    // as would a trip through 16 bits.
    EXPECT_EQ(std::memcmp(bytes.constData() + 44, d.data(), d.size() * sizeof(float)), 0);
}

TEST_F(Streams, SixteenBitDecoderTapWritesNativeSamples)
{
    QTemporaryDir dir;
    std::vector<float> d(1500 * 2);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = float(int(i % 200) - 100) / 128.f;
    ASSERT_TRUE(kt::writeTestWav(dir.filePath("in.wav"), d, rate, 2, false));
    Handle h = openFile(dir.filePath("in.wav").toStdString(), false);
    ASSERT_NE(h, 0u);
    // 500 of the 1500 frames are skipped, so the clip must hold the remaining 1000, 4 bytes each.
    ASSERT_TRUE(setChannelPosition(h, 500));
    const std::string out = dir.filePath("clip.wav").toStdString();
    Handle enc = startEncoderFile(h, out, false);
    ASSERT_NE(enc, 0u);
    // The samples are not needed; reading is what feeds the tap.
    readAll(h, 2);
    ASSERT_TRUE(stopEncoder(enc));
    auto wi = readWavInfo(out);
    ASSERT_TRUE(wi.has_value());
    EXPECT_EQ(wi->formatTag, 1);
    EXPECT_EQ(wi->bitsPerSample, 16);
    EXPECT_EQ(wi->dataBytes, 1000 * 4);
    QFile in(dir.filePath("in.wav")), clip(QString::fromStdString(out));
    in.open(QIODevice::ReadOnly);
    clip.open(QIODevice::ReadOnly);
    auto wiIn = readWavInfo(dir.filePath("in.wav").toStdString());
    ASSERT_TRUE(wiIn.has_value());
    // The expected bytes come straight from the input file, 500 * 4 = 2000 bytes into its data.
    // The offset is taken from its header, not assumed to be 44.
    const QByteArray src = in.readAll().mid(int(wiIn->dataOffset) + 500 * 4, 1000 * 4);
    EXPECT_EQ(clip.readAll().mid(44), src);
}

TEST_F(Streams, CommandTapFeedsAWavStreamOnStdin)
{
    if (!kt::haveTool("sh"))
        GTEST_SKIP();
    QTemporaryDir dir;
    const QString out = dir.filePath("piped out.bin");
    ct::ConstState cs{{0.5f, -0.5f}};
    Handle s = createStream(rate, 2, ct::constProc, &cs);
    // The file name has a space, so it stands in single quotes for the shell, inside the double
    // quotes that keep the -c script one argument.
    Handle enc = startEncoderCommand(s, "sh -c \"cat > '" + out.toStdString() + "'\"");
    ASSERT_NE(enc, 0u) << int(lastError());
    std::vector<float> buf(1000 * 2);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(getData(s, buf.data(), 1000), 1000);
    ASSERT_TRUE(stopEncoderAfterQueue(enc));
    // The command may still be writing after the stop call returns, so the file is not opened
    // until the background work has ended.
    ASSERT_TRUE(Encoder::waitForBackground(10000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 44 + 4000 * 8);
    EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
    uint32_t dataSize;
    std::memcpy(&dataSize, bytes.constData() + 40, 4);
    // Bytes 40 to 43 hold the data size. A pipe cannot be rewound to fill it in at the end, so the
    // header carries the unknown-size mark although 32000 bytes follow.
    EXPECT_EQ(dataSize, kWavUnknownSize);
    float first[2];
    std::memcpy(first, bytes.constData() + 44, 8);
    EXPECT_FLOAT_EQ(first[0], 0.5f);
    EXPECT_FLOAT_EQ(first[1], -0.5f);
    // A program that cannot be started and an empty command are both refused at the call, with no
    // handle.
    EXPECT_EQ(startEncoderCommand(s, "/nonexistent/encoder -"), 0u);
    EXPECT_EQ(startEncoderCommand(s, ""), 0u);
}

} // namespace
