// What the analysis thread measures on music-like material through several encoders:
// tempo and beat grid, downbeat and time signature, key and tuning, programme loudness.

#include "analysis_support.h"
#include "groove_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace at;

namespace {

struct RhythmCase {
    const char* kind;
    double bpm;
    Encoder encoder;
};

class Tempo : public ::testing::TestWithParam<RhythmCase> {};

TEST_P(Tempo, BpmBeatsAndDownbeatFollowTheOnsets)
{
    const RhythmCase c = GetParam();
    if (!canEncode(c.encoder))
        GTEST_SKIP() << "no encoder " << nameOf(c.encoder).toStdString();
    const Rhythm r = std::string(c.kind) == "click" ? clickTrack(c.bpm, 24.0) : drumLoop(c.bpm, 24.0);
    Files files;
    const QString path = files.make(r.audio, c.encoder, c.kind);
    ASSERT_FALSE(path.isEmpty());

    // Fast music comes out at its own tempo without a hint (174, not 87); the tags' BPM,
    // which the library passes as the hint, still decides for the others.
    const float hint = c.bpm < 90 ? float(c.bpm) : 0.f;
    const Analysis a = analyzeFile(path, hint);
    ASSERT_TRUE(a.finished) << "error: " << a.error;
    ASSERT_TRUE(a.haveBpm);
    EXPECT_NEAR(a.bpm.bpm, c.bpm, c.bpm * 0.02);
    EXPECT_NEAR(a.closing.bpm, float(a.bpm.bpm), 1e-3);
    EXPECT_EQ(a.bpm.timeSignature, 4);

    // One grid entry per beat of the BPM sent, each on an onset.
    ASSERT_GT(a.bpm.beats.size(), 20);
    int onOnsets = 0;
    for (const dj::BeatInfo& b : a.bpm.beats)
        if (nearest(r.beats, b.position) <= 0.015)
            ++onOnsets;
    EXPECT_GE(onOnsets, int(a.bpm.beats.size()) * 9 / 10);
    std::vector<double> gaps;
    for (qsizetype i = 1; i < a.bpm.beats.size(); ++i)
        gaps.push_back(a.bpm.beats[i].position - a.bpm.beats[i - 1].position);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], 60.0 / a.bpm.bpm, 0.01);

    // The first downbeat indexes the list sent and falls on an accented beat.
    ASSERT_GE(a.bpm.downbeatIndex, 0);
    ASSERT_LT(a.bpm.downbeatIndex, a.bpm.beats.size());
    EXPECT_LE(nearest(r.downbeats, a.bpm.beats[a.bpm.downbeatIndex].position), 0.015);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, Tempo,
    ::testing::Values(RhythmCase{"click", 90, Encoder::Wav16}, RhythmCase{"click", 120, Encoder::Mp3Lame},
                      RhythmCase{"click", 128, Encoder::OggVorbis}, RhythmCase{"click", 174, Encoder::M4aAac},
                      RhythmCase{"drums", 90, Encoder::OggEnc}, RhythmCase{"drums", 120, Encoder::WavFloat},
                      RhythmCase{"drums", 128, Encoder::Mp3Lame}, RhythmCase{"drums", 174, Encoder::Wav16}),
    [](const auto& info) {
        return std::string(info.param.kind) + "_" + std::to_string(int(info.param.bpm)) + "_"
               + nameOf(info.param.encoder).replace('-', '_').toStdString();
    });

// The beat grid sent: one entry per beat of the BPM sent, nearly all of them on beats.
void expectGridOnBeats(const Analysis& a, const Rhythm& r)
{
    ASSERT_GT(a.bpm.beats.size(), 20);
    int onBeats = 0;
    for (const dj::BeatInfo& b : a.bpm.beats)
        if (nearest(r.beats, b.position) <= 0.02)
            ++onBeats;
    EXPECT_GE(onBeats, int(a.bpm.beats.size()) * 9 / 10);
    std::vector<double> gaps;
    for (qsizetype i = 1; i < a.bpm.beats.size(); ++i)
        gaps.push_back(a.bpm.beats[i].position - a.bpm.beats[i - 1].position);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], 60.0 / a.bpm.bpm, 0.01);
}

// Without a hint, grooves read at the tempo DJs count, neither half nor double: hip-hop
// whose loud eighth-note hats fill the halfway points between its beats, or whose
// sixteenths are accented on the eighths, or swung; drum and bass whose half-time feel
// (the snare on 3) or two-step makes it sound at half; and house and breakbeat between.
class GrooveTempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(GrooveTempo, ReadsTheTempoDJsCount)
{
    const TempoCase c = GetParam();
    if (!canEncode(c.encoder))
        GTEST_SKIP() << "no encoder " << nameOf(c.encoder).toStdString();
    const Rhythm r = groove(c.style, c.bpm, c.pattern, 24.0);
    Files files;
    const QString path = files.make(r.audio, c.encoder, "groove");
    ASSERT_FALSE(path.isEmpty());
    const Analysis a = analyzeFile(path);
    ASSERT_TRUE(a.finished) << "error: " << a.error;
    ASSERT_TRUE(a.haveBpm);
    EXPECT_NEAR(a.bpm.bpm, c.bpm, c.bpm * 0.02);
    EXPECT_NEAR(a.closing.bpm, float(a.bpm.bpm), 1e-3);
    expectGridOnBeats(a, r);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, GrooveTempo,
    ::testing::Values(TempoCase{Style::HipHop, 90, 0, Encoder::Wav16}, TempoCase{Style::HipHop, 97, 1, Encoder::Mp3Lame},
                      TempoCase{Style::HipHop, 86, 2, Encoder::OggEnc},
                      TempoCase{Style::HipHopSwing, 88, 0, Encoder::M4aAac},
                      TempoCase{Style::DrumAndBass, 174, 0, Encoder::OggVorbis},
                      TempoCase{Style::DrumAndBass, 172, 1, Encoder::AiffSox},
                      TempoCase{Style::DrumAndBass, 176, 2, Encoder::Mp3Lame},
                      TempoCase{Style::House, 124, 1, Encoder::Mp3Lame},
                      TempoCase{Style::Breakbeat, 140, 0, Encoder::OggEnc}),
    [](const auto& info) { return caseName(info.param); });

// The tags' BPM, which the library passes as the hint, decides between half and double
// time whatever the onsets say; a hint no tag can hold (outside 40 to 300 BPM, as from a
// damaged library record) is no hint, and the analysis still gives the tempo.
TEST(Tempo, TheTagsTempoDecidesAndAnImpossibleOneIsIgnored)
{
    struct Case {
        const char* name;
        Rhythm rhythm;
        double tempo; // as DJs count it
    };
    const Case cases[] = {{"dnb", groove(Style::DrumAndBass, 174, 0, 24.0), 174},
                          {"hiphop", groove(Style::HipHop, 90, 1, 24.0), 90},
                          {"loop", drumLoop(174, 24.0), 174}};
    Files files;
    for (const Case& c : cases) {
        const QString path = files.make(c.rhythm.audio, Encoder::Wav16, c.name);
        for (double hint : {c.tempo / 2, c.tempo, c.tempo * 2}) {
            if (hint < 60 || hint > 200)
                continue;
            const Analysis a = analyzeFile(path, float(hint));
            ASSERT_TRUE(a.haveBpm) << c.name << " hint " << hint;
            EXPECT_NEAR(a.bpm.bpm, hint, hint * 0.02) << c.name << " hint " << hint;
        }
        for (float hint : {5000.f, 400.f, 20.f, 0.001f}) {
            const Analysis a = analyzeFile(path, hint);
            ASSERT_TRUE(a.haveBpm) << c.name << " hint " << hint;
            EXPECT_NEAR(a.bpm.bpm, c.tempo, c.tempo * 0.02) << c.name << " hint " << hint;
            if (std::string(c.name) == "dnb")
                expectGridOnBeats(a, c.rhythm);
        }
    }
}

struct KeyCase {
    int root; // semitones from A
    bool minor;
    int key;
    Encoder encoder;
};

class Key : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Key, ChordsGiveTheirKey)
{
    const KeyCase c = GetParam();
    if (!canEncode(c.encoder))
        GTEST_SKIP();
    Files files;
    const QString path = files.make(chordProgression(c.root, c.minor, 16.0), c.encoder, "chords");
    const Analysis a = analyzeFile(path);
    ASSERT_TRUE(a.finished);
    ASSERT_TRUE(a.haveKey);
    EXPECT_EQ(a.key.key, c.key);
    EXPECT_EQ(a.closing.key, c.key);
    EXPECT_EQ(a.key.path, path);
    EXPECT_NEAR(a.key.tuning, 440.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Keys, Key,
                         ::testing::Values(KeyCase{0, false, 0, Encoder::Wav16},       // A major
                                           KeyCase{3, true, 15, Encoder::Mp3Lame},     // c minor
                                           KeyCase{9, false, 9, Encoder::OggVorbis},   // F# major
                                           KeyCase{11, true, 23, Encoder::Wma2}));     // g# minor

// Music tuned away from 440 Hz: the tuning is measured and the key is read on a grid at
// that tuning (at 432 Hz, a third of a semitone low, A major must not read as Ab major).
TEST(Key, TuningIsMeasuredAndTheKeyFollowsIt)
{
    struct Case {
        int root;
        bool minor;
        double tuning;
        int key;
    };
    for (const Case c : {Case{0, false, 432.0, 0}, Case{3, true, 432.0, 15}, Case{9, false, 447.0, 9}}) {
        Files files;
        const QString path = files.make(chordProgression(c.root, c.minor, 16.0, c.tuning), Encoder::Wav16, "tuned");
        const Analysis a = analyzeFile(path);
        ASSERT_TRUE(a.haveKey) << c.tuning;
        EXPECT_NEAR(a.key.tuning, c.tuning, 1.0);
        EXPECT_EQ(a.key.key, c.key) << "root " << c.root << " at " << c.tuning << " Hz";
    }
}

TEST(Loudness, CalibrationSinesReadTheirLevel)
{
    // A 1 kHz stereo sine in phase reads its level in LUFS; the whole waveform is measured,
    // not its positive half.
    Files files;
    for (double level : {-23.0, -33.0}) {
        const QString path = files.make(sine(1000, level, 20.0), Encoder::WavFloat, "sine");
        const Analysis a = analyzeFile(path);
        ASSERT_TRUE(a.finished);
        EXPECT_NEAR(a.closing.gain, level, 0.1);
    }
}

} // namespace
