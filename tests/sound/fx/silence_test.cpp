// Silence through the built-in effects: an effect fed zeros with its state silent takes a
// short way, and over a whole session (silence, a burst of music, tails ringing out, knobs
// turned during the silence, long silence under a running oscillator, a probe at the end)
// it gives, block by block and bit for bit, what the same effect gives with the short
// ways switched off, and is left in the same state (the probe shows it). Once every tail
// has died away, no block of silence runs a full loop any more.

#include "fx_support.h"

#include "sound/fx/silence.h"
#include "testkit/audio_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

using namespace snd::fx;

namespace {
constexpr int Rate = 44100;

struct Case {
    const char* name;
    Type type;
    int channels;
    Params params;                 // set before the session
    std::function<Params(int)> turn; // a knob turned during the silence (step 0, 1, ...)
    double tailSeconds;            // silence long enough for the tail to die away
};

// The session's input: 0.5 s of silence, a second of music (drum hits, tones, the two
// channels apart), the tail's silence with the knob turned twice, long silence, a probe
// (more music, the knob turned again), the tail's silence again.
struct Piece {
    int frames;
    bool sound;
    int turn; // the knob's step turned at the start of the piece, -1 for none
};

std::vector<float> music(int frames, int channels)
{
    kt::AudioFixtureShape shape;
    shape.seconds = double(frames) / Rate + 0.1;
    shape.channels = 2;
    shape.signal = kt::AudioSignal::Music;
    const std::vector<float> stereo = kt::musicSignal(shape);
    std::vector<float> v(std::size_t(frames) * std::size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[std::size_t(i) * channels + c] = stereo[std::size_t(i) * 2 + std::size_t(c % 2)] * (c < 2 ? 1.0f : 0.5f);
    return v;
}

// Block sizes that cross the glide steps (16 frames) and the oscillators' updates at odd places.
int blockAt(int k)
{
    static const int sizes[] = {256, 100, 37, 512, 1, 255, 64};
    return sizes[k % 7];
}

bool sameBits(const float* a, const float* b, std::size_t n, std::size_t* at)
{
    for (std::size_t i = 0; i < n; ++i)
        if (std::memcmp(a + i, b + i, sizeof(float)) != 0) {
            *at = i;
            return false;
        }
    return true;
}

class SilenceShortcut : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { setSilenceShortcuts(true); }
};

TEST_P(SilenceShortcut, GivesTheFullLoopsSamplesAndStateThroughASession)
{
    const Case& c = GetParam();
    auto cheap = create(c.type, Rate, c.channels);
    auto full = create(c.type, Rate, c.channels);
    ASSERT_TRUE(cheap && full);
    ASSERT_TRUE(cheap->setParams(c.params));
    ASSERT_TRUE(full->setParams(c.params));

    const int tail = int(c.tailSeconds * Rate);
    // The probe's knob reaches as far back as the lines go, so that it reads what the
    // silence left in every part of them.
    const std::vector<Piece> pieces = {
        {Rate / 2, false, -1}, {Rate, true, -1},       {tail / 2, false, 0}, {tail / 2, false, 1},
        {3 * Rate, false, -1}, {8 * Rate / 5, true, 2}, {tail, false, -1},    {Rate / 2, false, -1},
    };
    const std::vector<float> sound = music(Rate + 8 * Rate / 5, c.channels);
    std::size_t soundAt = 0;
    int k = 0;
    std::uint64_t lastRestRuns = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const Piece& piece = pieces[p];
        if (piece.turn >= 0 && c.turn) {
            ASSERT_TRUE(cheap->setParams(c.turn(piece.turn)));
            ASSERT_TRUE(full->setParams(c.turn(piece.turn)));
        }
        if (p + 1 == pieces.size())
            lastRestRuns = fullRunsOnSilence();
        for (int done = 0; done < piece.frames; ++k) {
            const int n = std::min(blockAt(k), piece.frames - done);
            std::vector<float> a(std::size_t(n) * c.channels, 0.0f);
            if (piece.sound) {
                std::copy(sound.begin() + long(soundAt), sound.begin() + long(soundAt + a.size()), a.begin());
                soundAt += a.size();
            }
            std::vector<float> b = a;
            setSilenceShortcuts(true);
            cheap->process(a.data(), n, c.channels);
            setSilenceShortcuts(false);
            full->process(b.data(), n, c.channels);
            std::size_t at = 0;
            ASSERT_TRUE(sameBits(a.data(), b.data(), a.size(), &at))
                << c.name << ": piece " << p << ", frame " << done + int(at) / c.channels << " channel "
                << at % c.channels << ": " << a[at] << " against " << b[at];
            done += n;
        }
    }
    setSilenceShortcuts(true);
    // The last half second came after every tail had died away: all of it took the short way.
    EXPECT_EQ(fullRunsOnSilence(), lastRestRuns) << c.name << ": silence still ran the full loop";
}

Params biquadTurn(int step)
{
    BiquadParams p;
    p.kind = BiquadKind::LowPass;
    p.centreHz = step == 0 ? 300.0f : step == 1 ? 2500.0f : 900.0f;
    p.q = 2.0f;
    return p;
}

Params peakTurn(int step)
{
    PeakEqParams p;
    p.band = 1;
    p.centreHz = 2000.0f;
    p.bandwidthOct = 1.0f;
    p.gainDb = step == 0 ? -15.0f : step == 1 ? 6.0f : 0.0f;
    return p;
}

const Case kCases[] = {
    {"echo", Type::Echo, 2, EchoParams{3000, 0.5f, 0.6f, AllChannels},
     [](int s) -> Params { return EchoParams{s == 1 ? 1200 : s == 2 ? 44100 : 5000, 0.7f, s == 2 ? 0.0f : 0.5f, AllChannels}; },
     12.0},
    {"echo on the left only", Type::Echo, 2, EchoParams{2000, 0.5f, 0.5f, channelBit(0)},
     [](int s) -> Params { return EchoParams{s == 2 ? 44100 : 2000, 0.5f, s == 2 ? 0.0f : 0.5f, channelBit(0)}; }, 7.0},
    {"flanger", Type::Flanger, 2, FlangerParams{0.0035f, 0.7f, 0.6f, AllChannels},
     [](int s) -> Params { return FlangerParams{s == 1 ? 0.5f : 0.003f, 0.4f, 0.3f, AllChannels}; }, 3.0},
    {"reverb", Type::Reverb, 2, ReverbParams{3000, 0.5f, 0.7f, 0.3f, AllChannels},
     [](int s) -> Params { return ReverbParams{s == 1 ? 8000 : s == 2 ? 22050 : 2000, 0.3f, s == 2 ? 0.05f : 0.5f, 0.6f, AllChannels}; },
     14.0},
    {"chorus", Type::Chorus, 2, ChorusParams{0.9f, 0.5f, 0.4f, 2.0f, 9.0f, 1.3f, AllChannels},
     [](int s) -> Params { return ChorusParams{0.8f, 0.6f, -0.3f, 1.0f, s == 1 ? 30.0f : 5.0f, 4.7f, AllChannels}; },
     3.0},
    {"auto-wah", Type::AutoWah, 2, AutoWahParams{},
     [](int s) -> Params { return AutoWahParams{s == 1 ? 7.0f : 0.3f, 300.0f, 3.0f, 0.5f, 1.2f, 4.0f, AllChannels}; },
     2.0},
    {"compressor", Type::Compressor, 2, CompressorParams{-30.0f, 4.0f, 5.0f, 300.0f, 6.0f, AllChannels},
     [](int s) -> Params { return CompressorParams{s == 1 ? -10.0f : -40.0f, 8.0f, 1.0f, 900.0f, 0.0f, AllChannels}; },
     2.0},
    {"rotate", Type::Rotate, 2, RotateParams{0.7f, AllChannels},
     [](int s) -> Params { return RotateParams{s == 1 ? 13.0f : 0.21f, AllChannels}; }, 1.0},
    {"biquad gliding", Type::Biquad, 2, biquadTurn(2), biquadTurn, 1.0},
    {"legacy low-pass", Type::LowPass, 2, LowPassParams{5.0f, 700.0f, AllChannels},
     [](int s) -> Params { return LowPassParams{s == 1 ? 1.0f : 8.0f, s == 1 ? 4000.0f : 250.0f, AllChannels}; }, 1.0},
    {"kill filters", Type::PeakEq, 2, PeakEqParams{0, 100.0f, 1.0f, 0.70710678f, -15.0f, AllChannels}, peakTurn, 3.0},
    {"four channels", Type::Chorus, 4, ChorusParams{}, nullptr, 2.0},
};

INSTANTIATE_TEST_SUITE_P(Effects, SilenceShortcut, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Zeros are +0.0 only: a block of -0.0, or of a value far below hearing, runs the full
// loop (and still gives what the full loop gives).
TEST(SilenceShortcut, OnlyPositiveZeroCountsAsSilence)
{
    const float negativeZero = -0.0f;
    std::vector<float> v(512, 0.0f);
    EXPECT_TRUE(isSilent(v.data(), v.size()));
    for (std::size_t at : {std::size_t(0), std::size_t(15), std::size_t(16), std::size_t(300), std::size_t(511)}) {
        std::vector<float> w = v;
        w[at] = negativeZero;
        EXPECT_FALSE(isSilent(w.data(), w.size())) << at;
        w[at] = 1e-38f;
        EXPECT_FALSE(isSilent(w.data(), w.size())) << at;
    }
    EXPECT_FALSE(isSilent(std::vector<float>(7, negativeZero).data(), 7));
    EXPECT_TRUE(isSilent(v.data(), 0));
}

} // namespace
