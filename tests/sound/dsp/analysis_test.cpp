#include "sound/dsp/beat_tracker.h"
#include "sound/dsp/key_detector.h"
#include "sound/dsp/loudness.h"
#include "signals_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace snd::dsp;
using namespace dsptest;

namespace {

constexpr float kRate = 44100.f;
constexpr int kBlock = 4096;

// Feeds a planar signal in the analysis thread's 4096-frame blocks, with the values
// below 1e-6 set to 0 as the analysis does (the analysers see the positive half only).
void feedRectified(const Planar& in, const std::function<void(const float* const*, int)>& sink)
{
    std::vector<std::vector<float>> buf(in.data.size(), std::vector<float>(kBlock));
    std::vector<const float*> ptrs;
    for (auto& b : buf)
        ptrs.push_back(b.data());
    for (int64_t at = 0; at < in.frames(); at += kBlock) {
        const int n = int(std::min<int64_t>(kBlock, in.frames() - at));
        for (size_t c = 0; c < buf.size(); ++c)
            for (int i = 0; i < n; ++i) {
                float v = in.data[c][size_t(at + i)];
                buf[c][size_t(i)] = v >= 1e-6f ? v : 0.f;
            }
        sink(ptrs.data(), n);
    }
}

struct Beats {
    float bpm[2] = {};
    std::vector<BeatTracker::BeatMark> marks[2];
    int firstDown[2] = {-1, -1};
    int signature = 0;
};

Beats track(const std::vector<float>& mono, float hint = 0.f, float rate = kRate)
{
    std::unique_ptr<BeatTracker> bt;
    EXPECT_EQ(BeatTracker::create(bt, rate, 2, 1, 30.f), 0);
    bt->setBeatMusicOpt(true);
    if (hint > 0)
        bt->setInitialBpmEstimate(hint);
    Planar in(mono);
    feedRectified(in, [&](const float* const* p, int n) { EXPECT_EQ(bt->preAnalysis(p, n), 0); });
    bt->finishPreAnalysis(true);
    Beats b;
    EXPECT_EQ(bt->process(), 0);
    for (int mode : {0, 1}) {
        b.bpm[mode] = bt->overallTempo(mode);
        for (int i = 0; i < bt->numBeatMarks(mode); ++i) {
            BeatTracker::BeatMark m;
            EXPECT_EQ(bt->beatMark(m, i, mode), 0);
            b.marks[mode].push_back(m);
        }
        b.firstDown[mode] = bt->firstDownBeatEstimate(0, mode);
    }
    b.signature = bt->timeSignature(1);
    BeatTracker::BeatMark m;
    EXPECT_EQ(bt->beatMark(m, -1, 0), 2);
    EXPECT_EQ(bt->beatMark(m, bt->numBeatMarks(0), 0), 2);
    return b;
}

// The nearest true beat to a frame, given the first beat and the period (in frames).
double offBeat(int64_t frame, double first, double period)
{
    double n = std::round((double(frame) - first) / period);
    return double(frame) - (first + n * period);
}

} // namespace

TEST(BeatTracker, TempoFirstBeatAndGridOnSyntheticTracks)
{
    struct Case { const char* kind; double bpm; double first; } cases[] = {
        {"clicks", 70, 0.25}, {"clicks", 120, 0.5}, {"clicks", 124, 0.1}, {"clicks", 174, 0.3},
        {"mix", 120, 0.2},    {"mix", 124, 0.35}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.bpm);
        auto x = std::string(c.kind) == "clicks" ? clickTrack(c.bpm, 30.0, kRate, c.first)
                                                 : drumMix(c.bpm, 30.0, kRate, c.first);
        Beats b = track(x, float(c.bpm < 90 || c.bpm > 160 ? c.bpm : 0.0));
        const double period = 60.0 / c.bpm * kRate;
        const double first = c.first * kRate;
        EXPECT_NEAR(b.bpm[BeatTracker::Straight], c.bpm, 0.2);
        EXPECT_NEAR(b.bpm[BeatTracker::Dynamic], c.bpm, 0.5);
        for (int mode : {0, 1}) {
            ASSERT_GT(b.marks[mode].size(), size_t(30.0 * c.bpm / 60.0 * 0.8));
            // every mark sits on a beat (within 20 ms); the first one near the first beat
            int off = 0;
            for (auto& m : b.marks[mode])
                if (std::fabs(offBeat(m.frame, first, period)) > 0.02 * kRate)
                    ++off;
            EXPECT_LE(off, int(b.marks[mode].size() / 20)) << "mode " << mode;
            EXPECT_LT(std::fabs(double(b.marks[mode].front().frame) - first), 0.02 * kRate + period)
                << "mode " << mode;
        }
        // the straight grid is evenly spaced
        auto& s = b.marks[BeatTracker::Straight];
        for (size_t i = 2; i < s.size(); ++i)
            EXPECT_LE(std::llabs((s[i].frame - s[i - 1].frame) - (s[1].frame - s[0].frame)), 1);
        EXPECT_EQ(b.signature, 4);
    }
}

TEST(BeatTracker, OtherSampleRates)
{
    for (float rate : {22050.f, 48000.f, 96000.f}) {
        SCOPED_TRACE(rate);
        const double bpm = 124, first = 0.3;
        Beats b = track(drumMix(bpm, 30.0, rate, first), 0.f, rate);
        EXPECT_NEAR(b.bpm[BeatTracker::Straight], bpm, 0.2);
        const double period = 60.0 / bpm * rate;
        for (auto& m : b.marks[BeatTracker::Straight])
            EXPECT_LT(std::fabs(offBeat(m.frame, first * rate, period)), 0.02 * rate) << m.frame;
    }
}

TEST(BeatTracker, FirstDownbeatFollowsTheBar)
{
    // The mix puts the bass note on the first beat of each bar; start it one beat in
    // by prefixing a bar that has no bass note at its start.
    auto x = drumMix(120, 30.0, kRate, 0.2);
    Beats b = track(x);
    ASSERT_GE(b.firstDown[BeatTracker::Dynamic], 0);
    ASSERT_LT(b.firstDown[BeatTracker::Dynamic], 4);
    const auto& m = b.marks[BeatTracker::Dynamic][size_t(b.firstDown[BeatTracker::Dynamic])];
    const double period = 0.5 * kRate;
    // bars start at 0.2 s + 4k beats
    double beatNo = std::round((double(m.frame) - 0.2 * kRate) / period);
    EXPECT_EQ(int(beatNo) % 4, 0) << "downbeat at beat " << beatNo;
}

// A click track whose bar starts on its third click, marked only by a louder click: the
// accent, not a change of sound, gives the downbeat.
TEST(BeatTracker, AnAccentedClickMarksTheDownbeat)
{
    const double bpm = 120, first = 0.3, beat = 60.0 / bpm;
    std::vector<float> x = clickTrack(bpm, 30.0, kRate, first);
    for (auto& v : x)
        v *= 0.4f;
    const auto accents = clickTrack(bpm / 4, 30.0, kRate, first + 2 * beat);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += accents[i] * 0.6f;
    Beats b = track(x);
    for (int mode : {0, 1}) {
        ASSERT_GE(b.firstDown[mode], 0);
        const auto& m = b.marks[mode][size_t(b.firstDown[mode])];
        const double beatNo = std::round((double(m.frame) - first * kRate) / (beat * kRate));
        EXPECT_EQ((int(beatNo) + 4 - 2) % 4, 0) << "mode " << mode << ": downbeat at beat " << beatNo;
    }
}

// Three beats to the bar: the chord changes at each bar start, where the kick also
// falls; the other beats carry a lighter click.
TEST(BeatTracker, TimeSignatureOfAWaltz)
{
    const double bpm = 132, first = 0.3;
    const double beat = 60.0 / bpm;
    std::vector<float> x = clickTrack(bpm, 30.0, kRate, first);
    for (auto& v : x)
        v *= 0.4f;
    const int roots[4] = {0, 5, 7, 3};
    int bar = 0;
    for (double t = first; t + 3 * beat < 30.0; t += 3 * beat, ++bar) {
        auto chord = chordWithBass(roots[bar % 4], false, 3 * beat, kRate);
        auto kick = drumMix(bpm, beat, kRate, 0.0);
        const size_t at = size_t(t * kRate);
        for (size_t i = 0; i < chord.size() && at + i < x.size(); ++i)
            x[at + i] += chord[i] * 1.5f + (i < kick.size() ? kick[i] : 0.f);
    }
    Beats b = track(x);
    EXPECT_NEAR(b.bpm[BeatTracker::Straight], bpm, 0.3);
    EXPECT_EQ(b.signature, 3);
    ASSERT_GE(b.firstDown[BeatTracker::Dynamic], 0);
    const auto& m = b.marks[BeatTracker::Dynamic][size_t(b.firstDown[BeatTracker::Dynamic])];
    const double beatNo = std::round((double(m.frame) - first * kRate) / (beat * kRate));
    EXPECT_EQ(int(beatNo) % 3, 0) << "downbeat at beat " << beatNo;

    // a few bars of common time are not enough to call it anything else
    EXPECT_EQ(track(drumMix(124, 8.0, kRate, 0.1)).signature, 4);
}

TEST(BeatTracker, RefusesBadUseAndTooShortInput)
{
    std::unique_ptr<BeatTracker> bt;
    EXPECT_EQ(BeatTracker::create(bt, 0.f, 2), 2);
    EXPECT_EQ(BeatTracker::create(bt, kRate, 0), 2);
    ASSERT_EQ(BeatTracker::create(bt, kRate, 2), 0);
    EXPECT_EQ(bt->process(), 2); // not finished
    EXPECT_EQ(bt->preAnalysis(nullptr, 10), 2);
    std::vector<float> x(1000, 0.1f);
    const float* p[2] = {x.data(), x.data()};
    EXPECT_EQ(bt->preAnalysis(p, 1000), 0);
    bt->finishPreAnalysis(true);
    EXPECT_EQ(bt->preAnalysis(p, 1000), 2);
    EXPECT_EQ(bt->process(), 2); // a fraction of a second has no tempo
    EXPECT_EQ(bt->numBeatMarks(0), 0);
    EXPECT_EQ(bt->firstDownBeatEstimate(0, 0), -1);
    EXPECT_EQ(bt->overallTempo(1), 0.f);

    // twenty seconds of silence: no onsets, so no tempo and no grid
    std::unique_ptr<BeatTracker> quiet;
    ASSERT_EQ(BeatTracker::create(quiet, kRate, 2), 0);
    Planar silence(std::vector<float>(size_t(kRate * 20), 0.f));
    feedRectified(silence, [&](const float* const* q, int n) { EXPECT_EQ(quiet->preAnalysis(q, n), 0); });
    quiet->finishPreAnalysis(true);
    EXPECT_EQ(quiet->process(), 2);
    EXPECT_EQ(quiet->numBeatMarks(1), 0);
}

namespace {

// I-IV-V-I (minor: i-iv-V-i) with a bass line, one second per chord.
std::vector<float> progression(int root, bool minor, double seconds, double a4 = 440.0)
{
    std::vector<float> out;
    const int degrees[4] = {0, 5, 7, 0};
    while (double(out.size()) < seconds * kRate)
        for (int dgr = 0; dgr < 4; ++dgr) {
            auto c = chordWithBass((root + degrees[dgr]) % 12, minor && dgr != 2, 1.0, kRate, a4);
            out.insert(out.end(), c.begin(), c.end());
        }
    out.resize(size_t(seconds * kRate));
    return out;
}

KeyDetector::Result detect(const std::vector<float>& mono, float* pcs = nullptr, float* strengths = nullptr,
                           int* status = nullptr)
{
    std::unique_ptr<KeyDetector> kd;
    EXPECT_EQ(KeyDetector::create(kd, kRate, 2, 0.f, false), 0);
    Planar in(mono);
    feedRectified(in, [&](const float* const* p, int n) { EXPECT_EQ(kd->process(p, n), 0); });
    KeyDetector::Result r;
    float pc[12], ks[24];
    int s = kd->overallResults(r, pcs ? pcs : pc, strengths ? strengths : ks);
    if (status)
        *status = s;
    return r;
}

} // namespace

// Every major and minor key, numbered from A (0 A major .. 11 G# major, 12 A minor ..).
TEST(KeyDetector, AllTwentyFourKeysInTheirNumbering)
{
    for (int minor = 0; minor < 2; ++minor)
        for (int root = 0; root < 12; ++root) { // root from C
            const int expected = (root + 3) % 12 + (minor ? 12 : 0);
            SCOPED_TRACE(KeyDetector::keyName(expected));
            float ks[24];
            auto r = detect(progression(root, minor, 12.0), nullptr, ks);
            EXPECT_EQ(r.key, expected) << "got " << r.name;
            EXPECT_EQ(r.name, KeyDetector::keyName(expected));
            EXPECT_GT(r.score, 0.f);
            EXPECT_LE(r.score, 1.f);
            for (int k = 0; k < 24; ++k)
                EXPECT_LE(ks[k], ks[expected] + 1e-6f) << k;
        }
    EXPECT_EQ(KeyDetector::keyName(0), "A major");
    EXPECT_EQ(KeyDetector::keyName(15), "C minor");
    EXPECT_EQ(KeyDetector::keyName(-1), "");
    EXPECT_EQ(KeyDetector::keyName(24), "");
}

TEST(KeyDetector, PitchClassesAndTuning)
{
    // A sustained A minor triad tuned to 445 Hz.
    float pcs[12];
    auto r = detect(chordWithBass(9, true, 12.0, kRate, 445.0), pcs);
    EXPECT_NEAR(r.tuningHz, 445.f, 1.0f);
    // pitch classes from A: A (0), C (3) and E (7) stand out
    for (int pc = 0; pc < 12; ++pc)
        if (pc != 0 && pc != 3 && pc != 7) {
            EXPECT_LT(pcs[pc], std::min({pcs[0], pcs[3], pcs[7]})) << pc;
        }
    auto r440 = detect(progression(0, false, 8.0));
    EXPECT_NEAR(r440.tuningHz, 440.f, 1.0f);
}

TEST(KeyDetector, SilenceOrTooLittleAudioHasNoKey)
{
    int status = 0;
    auto r = detect(std::vector<float>(size_t(kRate * 0.5), 0.f), nullptr, nullptr, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(r.key, -1);
    EXPECT_EQ(r.name, "");
    auto silent = detect(std::vector<float>(size_t(kRate * 5), 0.f), nullptr, nullptr, &status);
    EXPECT_EQ(silent.key, -1);
    EXPECT_FLOAT_EQ(silent.tuningHz, 440.f);
}

namespace {

float loudnessOf(const std::vector<std::vector<float>>& ch, float* lra = nullptr, float* mn = nullptr,
                 float* mx = nullptr)
{
    std::unique_ptr<Loudness> l;
    EXPECT_EQ(Loudness::create(l, kRate, int(ch.size()), ch[0].size(), kBlock), 0);
    std::vector<const float*> p;
    for (auto& c : ch)
        p.push_back(c.data());
    // uneven block sizes, some larger than the block the meter was made for
    size_t at = 0;
    int sizes[] = {4096, 1000, 9000, 4096, 1};
    for (int k = 0; at < ch[0].size(); ++k) {
        int n = int(std::min<size_t>(size_t(sizes[k % 5]), ch[0].size() - at));
        std::vector<const float*> q;
        for (auto* c : p)
            q.push_back(c + at);
        EXPECT_EQ(l->process(q.data(), n), 0);
        at += size_t(n);
    }
    float a = 0, b = 0;
    float r = l->loudnessRange(a, b);
    if (lra)
        *lra = r;
    if (mn)
        *mn = a;
    if (mx)
        *mx = b;
    return l->programmeLoudness();
}

} // namespace

TEST(Loudness, ReferenceToneSilenceAndRange)
{
    // 1 kHz stereo at -23 dBFS reads -23 LUFS.
    const double amp = std::pow(10.0, -23.0 / 20.0);
    auto tone = sine(1000, 20.0, kRate, amp);
    EXPECT_NEAR(loudnessOf({tone, tone}), -23.f, 0.1f);
    // 10 dB quieter halfway through: the range sees both levels
    auto steps = tone;
    for (size_t i = steps.size() / 2; i < steps.size(); ++i)
        steps[i] *= float(std::pow(10.0, -10.0 / 20.0));
    float lra = 0, mn = 0, mx = 0;
    loudnessOf({steps, steps}, &lra, &mn, &mx);
    EXPECT_NEAR(lra, 10.f, 1.0f);
    EXPECT_NEAR(mx, -23.f, 0.3f);
    EXPECT_NEAR(mn, -33.f, 0.3f);
    // silence and a too-short signal read as the finite floor
    EXPECT_EQ(loudnessOf({std::vector<float>(size_t(kRate * 5), 0.f)}), Loudness::kFloorLufs);
    auto blip = sine(1000, 0.2, kRate, 0.5);
    EXPECT_EQ(loudnessOf({blip, blip}), Loudness::kFloorLufs);
    std::unique_ptr<Loudness> l;
    EXPECT_EQ(Loudness::create(l, kRate, 0, 0, kBlock), 2);
    EXPECT_EQ(Loudness::create(l, kRate, 2, 0, 0), 2);
    ASSERT_EQ(Loudness::create(l, kRate, 2, 0, kBlock), 0);
    EXPECT_EQ(l->process(nullptr, 10), 2);
}
