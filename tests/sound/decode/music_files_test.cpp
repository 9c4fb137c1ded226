// Files as a DJ's library holds them: a music-like signal (drum hits, noise bursts, level
// changes, breaks, stereo differences) encoded by every encoder we have per format. Each
// file must give its source's length (less only what the format cannot carry) and every
// seek must give the same samples as a sequential read, bit for bit.

#include "sound/decode/decoder.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using kt::AudioFormat;

namespace {

constexpr int kRate = 44100;
// Not a whole number of milliseconds: MP4 counts an edit's duration in milliseconds.
constexpr double kSeconds = 32.4269;
const int64_t kSource = std::llround(kSeconds * kRate);

kt::AudioFixtures& music()
{
    static kt::AudioFixtures f(kt::AudioFixtureShape{kSeconds, kRate, 2, kt::AudioSignal::Music});
    return f;
}

// What a format may add to or take from the source's length.
struct LengthRule {
    int64_t minExtra = 0;
    int64_t maxExtra = 0;
    const char* why = "gapless information or exact container";
};

struct MusicCase {
    AudioFormat format;
    LengthRule length;
};

std::vector<MusicCase> musicCases()
{
    const LengthRule exact{};
    // No gapless information: the decoder's output holds the encoder's delay and fills the
    // last frame (MP3: 1152 frames a frame, 576 + 529 of delay for LAME; AAC: 1024 a frame,
    // 1024 of priming).
    const LengthRule lameNoTag{1105, 1105 + 1152, "mp3 without a LAME tag: delay and padding stay"};
    // Shine leaves out the source's last partial frames, and FFmpeg's tag for it states
    // no encoder delay: the FFmpeg command line gives the same frames.
    const LengthRule shine{-2 * 1152, 0, "shine drops the end of the source"};
    const LengthRule adts{1024, 1024 + 1024, "ADTS carries no gapless information: priming and padding stay"};
    const LengthRule wma{-2048, 2048, "the WMA encoder drops or adds part of its last block"};
    return {
        {AudioFormat::Mp3Cbr, exact},          {AudioFormat::Mp3VbrTag, exact},
        {AudioFormat::Mp3VbrNoTag, lameNoTag}, {AudioFormat::Mp3Ffmpeg, exact},
        {AudioFormat::Mp3Shine, shine},        {AudioFormat::Ogg, exact},
        {AudioFormat::OggEnc, exact},          {AudioFormat::OggStartGranule, exact},
        {AudioFormat::OggPaddedSetup, exact},  {AudioFormat::AacAdts, adts},
        {AudioFormat::M4a, exact},             {AudioFormat::Wma, wma},
        {AudioFormat::Wav16, exact},           {AudioFormat::Wav24, exact},
        {AudioFormat::WavFloat, exact},        {AudioFormat::Aiff, exact},
        {AudioFormat::AifcFloat, exact},
    };
}

std::vector<float> readToEnd(snd::FileDecoder& d)
{
    std::vector<float> all;
    all.reserve(size_t(d.lengthFrames() + 1) * d.channels());
    std::vector<float> buf(size_t(3000) * d.channels()); // not a multiple of any codec's frame
    int64_t n;
    while ((n = d.read(buf.data(), 3000)) > 0) all.insert(all.end(), buf.begin(), buf.begin() + n * d.channels());
    return all;
}

class MusicFiles : public ::testing::TestWithParam<MusicCase> {
protected:
    void SetUp() override
    {
        if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame, oggenc or sox missing";
        path_ = music().path(GetParam().format);
        ASSERT_FALSE(path_.isEmpty()) << "fixture could not be made";
    }
    QString path_;
};

TEST_P(MusicFiles, SourceLengthAndEverySeekEqualsTheSequentialRead)
{
    const MusicCase& c = GetParam();
    snd::Error err;
    auto d = snd::FileDecoder::open(path_.toStdString(), {}, &err);
    ASSERT_TRUE(d) << "error " << int(err);
    ASSERT_EQ(d->channels(), 2);
    ASSERT_EQ(d->sampleRate(), kRate);
    const int64_t len = d->lengthFrames();
    EXPECT_GE(len - kSource, c.length.minExtra) << c.length.why;
    EXPECT_LE(len - kSource, c.length.maxExtra) << c.length.why;

    const std::vector<float> all = readToEnd(*d);
    ASSERT_EQ(int64_t(all.size() / 2), len) << "the frames read differ from the length announced";
    EXPECT_EQ(d->lastError(), snd::Error::Ended);

    // The end of the track is there: the last half second holds the music, not silence.
    double tail = 0;
    for (int64_t i = len - kRate / 2 - 2000; i < len - 2000; ++i) tail = std::max(tail, double(std::fabs(all[size_t(i) * 2])));
    EXPECT_GT(tail, 0.01) << "the end of the track is missing";

    std::mt19937 rng(20240607u + unsigned(c.format));
    std::uniform_int_distribution<int64_t> pick(0, len - 1);
    std::vector<int64_t> targets = {0, 1, len - 1, len - 2048, 1023, 1024, 1025, 2047, 4096};
    while (targets.size() < 100) targets.push_back(pick(rng));
    // Near-by targets in both directions: backwards by a few frames and forwards within a block.
    targets.push_back(targets[20] - 3);
    targets.push_back(targets[20] + 700);
    std::vector<float> buf(2048 * 2);
    int exact = 0;
    for (int64_t t : targets) {
        if (t < 0 || t >= len) continue;
        ASSERT_TRUE(d->seek(t)) << "seek to " << t;
        const int64_t want = std::min<int64_t>(2048, len - t);
        ASSERT_EQ(d->read(buf.data(), 2048), want) << "at " << t;
        if (std::memcmp(buf.data(), all.data() + t * 2, size_t(want) * 2 * sizeof(float)) == 0) {
            ++exact;
        } else {
            double worst = 0;
            for (int64_t i = 0; i < want * 2; ++i) worst = std::max(worst, double(std::fabs(buf[size_t(i)] - all[size_t(t * 2 + i)])));
            ADD_FAILURE() << "seek to " << t << " of " << len << " differs from the sequential read by " << worst;
        }
    }
    EXPECT_GE(exact, 100);
}

INSTANTIATE_TEST_SUITE_P(Encoders, MusicFiles, ::testing::ValuesIn(musicCases()), [](const auto& info) {
    QString n = kt::audioFormatName(info.param.format);
    return n.replace('-', '_').toStdString();
});

} // namespace
