// Decoder streams over every supported format: exact length, sample-exact seeking,
// native 16-bit streams, and the end of the stream.

#include "sound/decode/decoder.h"
#include "testkit/audio_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <random>
#include <vector>

using kt::AudioFormat;

namespace {

// Built on the first call and kept until the process exits, so the tests of DecoderFormats share
// one set of fixtures.
kt::AudioFixtures& fixtures()
{
    static kt::AudioFixtures f;
    return f;
}

// Reads from the decoder's current position until read() gives a negative count or zero, and
// returns interleaved samples, so the size is frames times channels. A decode error stops the loop
// just as the end does; callers notice a short result by comparing the size with lengthFrames().
std::vector<float> decodeAll(snd::FileDecoder& d, int block = 4096)
{
    std::vector<float> all;
    std::vector<float> buf(size_t(block) * d.channels());
    for (;;) {
        const int64_t n = d.read(buf.data(), block);
        if (n < 0) break;
        // n counts frames, not samples, so it is scaled by the channel count. A short last block
        // appends just its valid part, not the stale rest of buf.
        all.insert(all.end(), buf.begin(), buf.begin() + n * d.channels());
        if (n == 0) break;
    }
    return all;
}

// Largest absolute difference over n samples, not frames: callers multiply by the channel count.
// Gives 0 when n is 0.
double maxDiff(const float* a, const float* b, size_t n)
{
    double m = 0;
    for (size_t i = 0; i < n; ++i) m = std::max(m, double(std::fabs(a[i] - b[i])));
    return m;
}

// Seeks are exact for every codec, AAC's noise substitution included.
double seekTolerance(AudioFormat) { return 0.0; }

class DecoderFormats : public ::testing::TestWithParam<AudioFormat> {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the bodies can open
    // path_ without checking it again.
    void SetUp() override
    {
        if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame or sox missing";
        path_ = fixtures().path(GetParam());
        ASSERT_FALSE(path_.isEmpty()) << "fixture could not be made";
    }
    QString path_;
};

TEST_P(DecoderFormats, LengthMatchesSequentialDecodeAndEndComesAfterLastFrame)
{
    snd::Error err;
    auto d = snd::FileDecoder::open(path_.toStdString(), {}, &err);
    ASSERT_TRUE(d) << "error " << int(err);
    EXPECT_EQ(d->sampleRate(), 44100);
    EXPECT_EQ(d->channels(), 2);
    // Default options deliver floats: 2 channels of 4 bytes each.
    EXPECT_EQ(d->bytesPerFrame(), 8);
    EXPECT_EQ(d->fileSize(), QFile(path_).size());

    const int64_t len = d->lengthFrames();
    const int64_t source = 3 * 44100;
    // Lossless files and files with gapless information (LAME's tag, the MP4 edit list,
    // Ogg granule positions) give the source length. Raw ADTS and untagged mp3 carry the
    // encoder's delay and padding; the WMA encoder drops part of its last block.
    switch (GetParam()) {
    case AudioFormat::AacAdts:
    case AudioFormat::Mp3VbrNoTag:
        EXPECT_GE(len, source);
        EXPECT_LE(len, source + 4096);
        break;
    case AudioFormat::Wma: EXPECT_NEAR(double(len), double(source), 2048.0); break;
    default: EXPECT_EQ(len, source);
    }

    // 1000 does not divide the source length: 132300 frames take 132 full blocks and one of 300,
    // so the short last read is covered too.
    const auto all = decodeAll(*d, 1000);
    EXPECT_EQ(int64_t(all.size() / 2), len);
    EXPECT_EQ(d->position(), len);
    float buf[16];
    // decodeAll() has already met the end; a further read must report it again rather than return
    // 0 or old data.
    EXPECT_EQ(d->read(buf, 8), -1);
    EXPECT_EQ(d->lastError(), snd::Error::Ended);

    // The right channel holds the 440 Hz + 1250 Hz tone, the left the sweep: compare the
    // right channel's energy with the reference over the middle second.
    const auto ref = kt::referenceSignal({});
    const int64_t offset = len - source; // leading padding of formats without gapless data
    double e = 0, er = 0, cross = 0;
    for (int64_t i = 44100; i < 2 * 44100; ++i) {
        // offset is negative when the decoded length falls short of the source, which the WMA case
        // permits; it is then taken as 0. Energy over a whole second of steady tone barely depends
        // on a small misalignment, so a rough offset is enough.
        const float a = all[size_t(i + std::max<int64_t>(offset, 0)) * 2 + 1];
        const float r = ref[size_t(i) * 2 + 1];
        e += a * a; er += r * r; cross += a * r;
    }
    EXPECT_NEAR(e / er, 1.0, 0.1) << "level or channel order wrong";
    if (kt::isLossless(GetParam())) {
        // 1/16384 is two steps of a 16-bit sample (2/32768), which leaves room for rounding in the
        // fixture and the decoder.
        EXPECT_LT(maxDiff(all.data(), ref.data(), ref.size()), 1.0 / 16384) << "lossless data differ";
    }
}

// One sequential pass supplies the expected samples, then the same decoder is repositioned. The
// first seek therefore starts from a stream that has already ended.
TEST_P(DecoderFormats, RandomSeeksEqualSequentialDecode)
{
    auto d = snd::FileDecoder::open(path_.toStdString(), {});
    ASSERT_TRUE(d);
    const auto all = decodeAll(*d);
    const int64_t len = d->lengthFrames();
    // A fixed seed repeats the same targets from run to run, so a failing seek can be reproduced.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int64_t> pick(0, len - 1);
    // The edges come first: the first frame, the last one, a point with fewer frames left than a
    // read asks for, and one frame past the start.
    std::vector<int64_t> targets = {0, len - 1, len - 300, 1, 44100};
    while (targets.size() < 25) targets.push_back(pick(rng));
    std::vector<float> buf(2048 * 2);
    for (int64_t t : targets) {
        ASSERT_TRUE(d->seek(t)) << "seek to " << t;
        EXPECT_EQ(d->position(), t);
        // A read must fill the request unless the stream ends first: 2048 frames in the middle,
        // 300 from len - 300, and 1 from len - 1.
        const int64_t want = std::min<int64_t>(2048, len - t);
        const int64_t n = d->read(buf.data(), 2048);
        ASSERT_EQ(n, want) << "at " << t;
        EXPECT_LE(maxDiff(buf.data(), all.data() + t * 2, size_t(n) * 2), seekTolerance(GetParam()))
            << "seek to frame " << t << " of " << len;
    }
    EXPECT_TRUE(d->seek(len)); // at the end: allowed, and nothing more to read
    EXPECT_EQ(d->read(buf.data(), 16), -1);
    EXPECT_FALSE(d->seek(len + 1));
    EXPECT_EQ(d->lastError(), snd::Error::Position);
    EXPECT_FALSE(d->seek(-1));
}

TEST_P(DecoderFormats, SixteenBitStreamConvertsAsDivisionBy32768)
{
    // With asFloat off, read() still fills the float buffer and also hands out the 16-bit samples
    // through its third argument.
    auto d = snd::FileDecoder::open(path_.toStdString(), {.asFloat = false});
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->isFloat());
    EXPECT_EQ(d->bytesPerFrame(), 4);
    EXPECT_EQ(d->lengthBytes(), d->lengthFrames() * 4);
    std::vector<float> f(4096 * 2);
    std::vector<int16_t> s(4096 * 2);
    ASSERT_TRUE(d->seek(d->lengthFrames() / 3));
    const int64_t n = d->read(f.data(), 4096, s.data());
    ASSERT_EQ(n, 4096);
    int nonzero = 0;
    for (int i = 0; i < n * 2; ++i) {
        // Exact comparison is valid because a 16-bit integer fits a float's mantissa and 32768 is
        // a power of two: 16384 gives exactly 0.5 and -32768 gives -1.0.
        ASSERT_EQ(f[size_t(i)], s[size_t(i)] / 32768.0f);
        nonzero += s[size_t(i)] != 0;
    }
    // Guards against a pass on silence, where both buffers would agree at zero. The block holds
    // 8192 samples.
    EXPECT_GT(nonzero, 4000);
    // The same frames come from a float stream, rounded to 16 bits.
    auto g = snd::FileDecoder::open(path_.toStdString(), {});
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->seek(d->lengthFrames() / 3));
    std::vector<float> h(4096 * 2);
    ASSERT_EQ(g->read(h.data(), 4096), 4096);
    // Rounding moves a sample by at most half a step, but 1.0 can be stored no higher than 32767,
    // a full step away, hence the limit of 1/32768.
    EXPECT_LE(maxDiff(h.data(), f.data(), h.size()), 1.0 / 32768 + seekTolerance(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(AllFormats, DecoderFormats, ::testing::ValuesIn(kt::allAudioFormats()),
                         [](const auto& info) {
                             QString n = kt::audioFormatName(info.param);
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so hyphens are replaced.
                             return n.replace('-', '_').toStdString();
                         });

// Other rates and mono: the time-base arithmetic and the gapless data at other rates.
struct LayoutCase {
    AudioFormat format;
    int rate;
    int channels;
    // True when the decoder must recover the source length to the frame; false allows 4096 frames
    // either way.
    bool exactLength;
};

class DecoderLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DecoderLayouts, LengthAndSeeksAtOtherRatesAndMono)
{
    if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame or sox missing";
    const auto c = GetParam();
    // Declared before the decoder and so destroyed after it: the directory is removed once the
    // decoder is gone.
    QTemporaryDir dir;
    const kt::AudioFixtureShape shape{2.0, c.rate, c.channels};
    const QString p = dir.path() + "/f." + kt::audioFormatExtension(c.format);
    ASSERT_TRUE(kt::makeAudioFixture(c.format, p, shape));
    auto d = snd::FileDecoder::open(p.toStdString(), {});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->sampleRate(), c.rate);
    EXPECT_EQ(d->channels(), c.channels);
    const int64_t source = 2 * c.rate;
    if (c.exactLength) EXPECT_EQ(d->lengthFrames(), source);
    else EXPECT_NEAR(double(d->lengthFrames()), double(source), 4096.0);
    const auto all = decodeAll(*d);
    // Fatal on a mismatch, because the seeks below index into this data by frame numbers drawn
    // from lengthFrames().
    ASSERT_EQ(int64_t(all.size()) / c.channels, d->lengthFrames());
    std::mt19937 rng(99);
    std::uniform_int_distribution<int64_t> pick(0, d->lengthFrames() - 1);
    std::vector<float> buf(size_t(1024) * c.channels);
    for (int i = 0; i < 12; ++i) {
        const int64_t t = pick(rng);
        ASSERT_TRUE(d->seek(t));
        const int64_t n = d->read(buf.data(), 1024);
        ASSERT_EQ(n, std::min<int64_t>(1024, d->lengthFrames() - t));
        // Just the n frames returned are compared; near the end the rest of buf still holds
        // samples from an earlier pass.
        EXPECT_EQ(maxDiff(buf.data(), all.data() + t * c.channels, size_t(n) * c.channels), 0.0) << "at " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DecoderLayouts,
                         ::testing::Values(LayoutCase{AudioFormat::Mp3VbrTag, 48000, 1, true},
                                           LayoutCase{AudioFormat::Mp3Cbr, 22050, 2, true},
                                           LayoutCase{AudioFormat::M4a, 48000, 1, true},
                                           LayoutCase{AudioFormat::Ogg, 22050, 1, true},
                                           LayoutCase{AudioFormat::AacAdts, 32000, 2, false},
                                           LayoutCase{AudioFormat::Wma, 48000, 2, false},
                                           LayoutCase{AudioFormat::AifcFloat, 96000, 1, true}));

// The length is an exact multiple of the read size, so the last full block and the end of the
// stream fall on separate reads.
TEST(Decoder, FileEndingOnABlockBoundaryEndsWithoutError)
{
    QTemporaryDir dir;
    const int frames = 4096 * 5;
    std::vector<float> x(size_t(frames) * 2, 0.25f);
    const QString p = dir.path() + "/blocks.wav";
    ASSERT_TRUE(kt::writeTestWav(p, x, 44100, 2, true));
    auto d = snd::FileDecoder::open(p.toStdString(), {});
    ASSERT_TRUE(d);
    ASSERT_EQ(d->lengthFrames(), frames);
    std::vector<float> buf(4096 * 2);
    for (int b = 0; b < 5; ++b) {
        ASSERT_EQ(d->read(buf.data(), 4096), 4096) << "block " << b;
        // Still Ok after the fifth block, although no frames remain: the end is reported by the
        // next read, not in advance.
        EXPECT_EQ(d->lastError(), snd::Error::Ok);
    }
    EXPECT_EQ(d->read(buf.data(), 4096), -1);
    EXPECT_EQ(d->lastError(), snd::Error::Ended);
}

TEST(Decoder, MonoFileAndOddRate)
{
    QTemporaryDir dir;
    // 44117 mono samples, so samples equal frames. The extra 17 keep the length off a whole
    // second.
    std::vector<float> x(22050 * 2 + 17);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(i * 0.01));
    const QString p = dir.path() + "/mono.wav";
    ASSERT_TRUE(kt::writeTestWav(p, x, 22050, 1, false));
    auto d = snd::FileDecoder::open(p.toStdString(), {});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->channels(), 1);
    EXPECT_EQ(d->sampleRate(), 22050);
    EXPECT_EQ(d->lengthFrames(), int64_t(x.size()));
    // 44117 / 22050 is about 2.00077 s. One frame lasts about 45 microseconds, so this tolerance
    // exposes an error of even a single frame.
    EXPECT_NEAR(d->lengthSeconds(), double(x.size()) / 22050, 1e-9);
}

} // namespace
