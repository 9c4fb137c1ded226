// Key lock through the default skin, measured on the Master output: the KEY button holds
// the key of a playing track, and a press never moves the key it has (on both decks); the
// stretched sound keeps every band of the track at its level in both channels and its
// onsets sharp, and neither a KEY toggle nor a pitch move leaves a gap of digital silence.
//
// The track is a one-bar groove repeated (kick, snare left of centre, hats right of
// centre, a bass line, a chord, a held 1 kHz note louder on the left, a quieter second
// half-bar, and a noise floor so that no frame of it is digital silence). Any whole
// number of bars of it holds the same energy in every band, so a window of bars of the
// stretched output compares with a window of bars of the unstretched one whatever its
// phase.

#include "program_rig.h"
#include "testkit/audio_measure.h"

#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/slider_view.h"

#include <QDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kt::measure;

namespace {

constexpr int kRate = 44100;
constexpr int kDeviceChannels = 4;

// Renders `frames` of the null output, the decks' decoders ahead; the Master pair.
std::vector<float> play(rig::Program& p, int frames)
{
    const std::vector<float> all = p.renderAhead(frames);
    EXPECT_EQ(all.size(), size_t(frames) * kDeviceChannels) << "every frame rendered is heard";
    return pairOf(all, kDeviceChannels, 0);
}

bool keyLock(rig::Program& p, int deck)
{
    bool on = false;
    rig::onEngine([&] { on = p.deck(deck)->getKeylock(); });
    return on;
}

double pitchOf(rig::Program& p, int deck)
{
    double v = 0;
    rig::onEngine([&] { v = p.deck(deck)->getPitch(); });
    return v;
}

// The deck's pitch once the fader's last move has arrived (an action may wait in the
// engine behind a library answer): the same reading three times over 60 ms.
double settledPitch(rig::Program& p, int deck)
{
    double last = pitchOf(p, deck);
    for (int same = 0, tries = 0; same < 3 && tries < 200; ++tries) {
        kt::spin(20);
        const double now = pitchOf(p, deck);
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

// The deck's pitch fader put where the deck reads `percent` (to 0.02 points).
void movePitch(rig::Program& p, int deck, double percent)
{
    dj::view::slider_view* fader = p.slider(dj::UI_pitch, deck);
    ASSERT_NE(fader, nullptr);
    // The fader's scale is linear; find its two ends' pitches, then step to the target.
    fader->setValue(fader->minimum());
    const double atMin = settledPitch(p, deck);
    fader->setValue(fader->maximum());
    const double atMax = settledPitch(p, deck);
    ASSERT_NE(atMin, atMax);
    int v = int(std::lround(fader->minimum() + (percent - atMin) / (atMax - atMin) * (fader->maximum() - fader->minimum())));
    for (int i = 0; i < 40; ++i) {
        fader->setValue(std::clamp(v, fader->minimum(), fader->maximum()));
        const double now = settledPitch(p, deck);
        if (std::fabs(now - percent) < 0.02)
            return;
        v += (now < percent) == (atMax > atMin) ? 1 : -1;
    }
    FAIL() << "the pitch fader does not reach " << percent << " % (" << pitchOf(p, deck) << ")";
}

// The energy above `cutoffHz` (a second-order high-pass, both channels) in frames of
// `frame` samples.
std::vector<double> highEnergy(const std::vector<float>& stereo, double cutoffHz, size_t frame)
{
    const double w0 = 2 * M_PI * cutoffHz / kRate, cs = std::cos(w0), alpha = std::sin(w0) / (2 * 0.7071);
    const double a0 = 1 + alpha;
    const double b0 = (1 + cs) / 2 / a0, b1 = -(1 + cs) / a0, b2 = b0, a1 = -2 * cs / a0, a2 = (1 - alpha) / a0;
    std::vector<double> energy(stereo.size() / 2 / frame, 0.0);
    for (int c = 0; c < 2; ++c) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < energy.size() * frame; ++i) {
            const double x = stereo[2 * i + size_t(c)];
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            energy[i / frame] += y * y;
        }
    }
    return energy;
}

// How sharply the groove's hats stand out: the HF energy (above 2 kHz, both channels) in
// frames of 44 samples (1 ms); the grid of eighths (`eighth` frames of the track, played at
// `tempo`) laid where it catches the most energy; at each of its points, the peak within
// 5 ms, its first 4 ms against the 4..22 ms before it, in dB; the median over the grid. A
// stretcher that smears a transient over its window puts a pre-echo before it and takes
// the edge off its peak.
double onsetSharpness(const std::vector<float>& stereo, double eighth, double tempo)
{
    std::vector<double> energy = highEnergy(stereo, 2000.0, 44);
    const double spacing = eighth / tempo / 44.0;
    const int n = int((double(energy.size()) - 40) / spacing) - 1;
    int phase = 0;
    double best = -1;
    for (int o = 30; o < 30 + int(spacing); ++o) {
        double sum = 0;
        for (int g = 0; g < n; ++g)
            sum += energy[size_t(o + std::lround(g * spacing))];
        if (sum > best)
            best = sum, phase = o;
    }
    std::vector<double> contrast;
    for (int g = 0; g < n; ++g) {
        const int at = phase + int(std::lround(g * spacing));
        int k = at;
        for (int j = std::max(at - 5, 22); j <= at + 5 && j + 4 < int(energy.size()); ++j)
            if (energy[size_t(j)] > energy[size_t(k)])
                k = j;
        if (k < 22 || k + 4 >= int(energy.size()))
            continue;
        double before = 0, peak = 0;
        for (int j = k - 22; j < k - 4; ++j)
            before += energy[size_t(j)] / 18;
        for (int j = k; j < k + 4; ++j)
            peak += energy[size_t(j)] / 4;
        contrast.push_back(10 * std::log10((peak + 1e-30) / (before + 1e-30)));
    }
    if (contrast.empty())
        return 0;
    std::nth_element(contrast.begin(), contrast.begin() + long(contrast.size() / 2), contrast.end());
    return contrast[contrast.size() / 2];
}

void clickKey(rig::Program& p, int deck)
{
    const QList<dj::view::button_view*> key = p.buttons(dj::UI_toggle_keylock, deck);
    ASSERT_FALSE(key.isEmpty());
    const bool before = keyLock(p, deck);
    p.click(key.first());
    EXPECT_TRUE(rig::waitFor([&] { return keyLock(p, deck) != before; }, 2000));
}

// The lowest level, in dB against `ref` (mean square), of windows of 5 ms (five periods of
// the held tone, about as many of it shifted by the pitch) stepped by 0.5 ms, each
// channel on its own; -200 when a window is silent.
double lowestLevel(const std::vector<float>& stereo, const double ref[2])
{
    constexpr int kWin = 220, kHop = 22;
    double low = 0;
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; (i + kWin) * 2 <= stereo.size(); i += kHop) {
            double e = 0;
            for (size_t j = i; j < i + kWin; ++j)
                e += double(stereo[2 * j + size_t(c)]) * stereo[2 * j + size_t(c)];
            low = std::min(low, e > 0 ? 10 * std::log10(e / kWin / ref[c]) : -200.0);
        }
    return low;
}

// A drum loop that behaves like a recorded one: 120 BPM, swung eighths; a kick whose pitch
// falls from 165 to 45 Hz, a snare of noise over a 190 Hz body (left of centre), closed
// hats of varied velocity and an open hat at the end of each bar (right of centre), a
// room on the snare and the hats (two combs, one per channel), `bars` bars.
std::vector<float> drumLoopBars(int bars)
{
    const int n = bars * barFrames(kRate);
    std::vector<double> l(size_t(n), 0.0), r(size_t(n), 0.0), room(size_t(n), 0.0);
    uint32_t seed = 7;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / 16777216.0 - 0.5;
    };
    for (int b = 0; b < bars; ++b)
        for (int e = 0; e < 8; ++e) {
            const int at = int((b * 2.0 + e * 0.25 + (e % 2 ? 0.03 : 0.0)) * kRate);
            const double velocity = 0.5 + 0.5 * ((e * 37 + b * 11) % 7) / 6.0;
            const bool open = e == 7;
            for (int k = 0; k < int((open ? 0.2 : 0.03) * kRate) && at + k < n; ++k) {
                const double v = noise() * std::exp(-k / double(kRate) * (open ? 15 : 150)) * velocity * 0.4;
                l[size_t(at + k)] += 0.6 * v, r[size_t(at + k)] += v, room[size_t(at + k)] += 0.3 * v;
            }
            if (e % 4 == 0)
                for (int k = 0; k < int(0.4 * kRate) && at + k < n; ++k) {
                    const double t = k / double(kRate);
                    const double v = 0.8 * std::exp(-t * 8) * std::sin(2 * M_PI * (45 * t + 120 * (1 - std::exp(-t * 25)) / 25));
                    l[size_t(at + k)] += v, r[size_t(at + k)] += v;
                }
            if (e == 2 || e == 6)
                for (int k = 0; k < int(0.25 * kRate) && at + k < n; ++k) {
                    const double t = k / double(kRate);
                    const double v = 0.5 * std::exp(-t * 20) * noise() + 0.3 * std::exp(-t * 30) * std::sin(2 * M_PI * 190 * t);
                    l[size_t(at + k)] += v, r[size_t(at + k)] += 0.7 * v, room[size_t(at + k)] += 0.4 * v;
                }
        }
    std::vector<float> out(2 * size_t(n));
    std::vector<double> c1(size_t(n), 0.0), c2(size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        c1[size_t(i)] = room[size_t(i)] + (i >= 1557 ? 0.7 * c1[size_t(i - 1557)] : 0.0);
        c2[size_t(i)] = room[size_t(i)] + (i >= 1617 ? 0.7 * c2[size_t(i - 1617)] : 0.0);
        out[2 * size_t(i)] = float(0.8 * (l[size_t(i)] + 0.15 * c1[size_t(i)]));
        out[2 * size_t(i) + 1] = float(0.8 * (r[size_t(i)] + 0.15 * c2[size_t(i)]));
    }
    return out;
}

// The shape of the hats' onsets: the energy above 5 kHz (both channels) in frames of 11
// samples (0.25 ms); at each peak that stands above the 15 ms before it and above 5 % of
// the loudest, the time its amplitude takes from 10 to 90 % of the peak's (ms), and the
// energy 2..10 ms before the peak against the peak's (dB, the pre-echo); medians.
struct OnsetShape {
    double riseMs = 0, preEchoDb = 0;
};
OnsetShape onsetShape(const std::vector<float>& stereo)
{
    std::vector<double> e = highEnergy(stereo, 5000.0, 11);
    const double loudest = e.empty() ? 0 : *std::max_element(e.begin(), e.end());
    std::vector<double> rises, pres;
    for (size_t i = 60; i + 8 < e.size(); ++i) {
        if (e[i] < 0.05 * loudest || std::any_of(e.begin() + long(i) - 60, e.begin() + long(i) + 9,
                                                 [&](double v) { return v > e[i]; }))
            continue;
        const double a = std::sqrt(e[i]);
        size_t k = i;
        while (k > 0 && std::sqrt(e[k]) > 0.9 * a)
            --k;
        const size_t at90 = k;
        while (k > 0 && std::sqrt(e[k]) > 0.1 * a)
            --k;
        rises.push_back(double(at90 - k) * 11 * 1000.0 / kRate);
        double before = 0;
        for (size_t j = i - 40; j < i - 8; ++j)
            before += e[j] / 32;
        pres.push_back(10 * std::log10(before / e[i] + 1e-30));
    }
    OnsetShape s;
    if (rises.empty())
        return s;
    std::nth_element(rises.begin(), rises.begin() + long(rises.size() / 2), rises.end());
    std::nth_element(pres.begin(), pres.begin() + long(pres.size() / 2), pres.end());
    s.riseMs = rises[rises.size() / 2];
    s.preEchoDb = pres[pres.size() / 2];
    return s;
}

class KeyLockRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        track = QDir(home.path()).filePath(QStringLiteral("groove.wav"));
        ASSERT_TRUE(kt::writeTestWav(track, grooveBars(40, kRate), kRate, 2, true));
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
    }
    void TearDown() override { program.reset(); }

    // Loads the groove on `deck` and plays it from the deck's own button.
    void startDeck(int deck)
    {
        // A deck refuses a drop while it plays: the window may still show the last
        // track playing for a moment after its pause.
        ASSERT_TRUE(rig::waitFor([&] { return program->drop(deck, track); }, 5000));
        ASSERT_TRUE(program->waitLoaded(deck));
        const QList<dj::view::button_view*> playButton = program->buttons(dj::UI_play_pause, deck);
        ASSERT_FALSE(playButton.isEmpty());
        program->click(playButton.first());
        ASSERT_TRUE(rig::waitFor([&] {
            bool on = false;
            rig::onEngine([&] { on = program->deck(deck)->isPlaying(); });
            return on;
        }, 5000));
    }

    kt::TempHome home;
    QString track;
    std::unique_ptr<rig::Program> program;
};

// On by default the key holds at -3.2 %; off, the held note follows the tempo; on again,
// it stays where it was (the rate keeps its shift: the key never jumps at a press), and so
// after every further toggle, on each deck.
TEST_F(KeyLockRoad, ThePressNeverMovesTheKeyOnBothDecks)
{
    for (int deck : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "deck " << deck);
        startDeck(deck);
        ASSERT_TRUE(keyLock(*program, deck)) << "key lock is on by default";
        movePitch(*program, deck, -3.2);
        play(*program, kRate); // the stretcher settles
        const double tempo = 1.0 + pitchOf(*program, deck) / 100.0;
        for (int toggle = 0; toggle < 5; ++toggle) {
            const bool on = keyLock(*program, deck);
            SCOPED_TRACE(testing::Message() << "toggle " << toggle << ", key lock " << on);
            play(*program, kRate / 4);
            const auto out = play(*program, kRate);
            // Within 5 cents; the track plays at the same speed throughout.
            const double expected = toggle == 0 ? kNote : kNote * tempo;
            EXPECT_NEAR(noteFrequency(out, 0, kRate), expected, 3.0);
            EXPECT_NEAR(noteFrequency(out, 1, kRate), expected, 3.0);
            EXPECT_NEAR(1.0 + pitchOf(*program, deck) / 100.0, tempo, 1e-4);
            clickKey(*program, deck);
            EXPECT_NE(keyLock(*program, deck), on);
        }
        // The deck stops for the next one.
        program->click(program->buttons(dj::UI_play_pause, deck).first());
        rig::onEngine([] {});
    }
}

// At the usual key-lock tempos (up to the 8 % of the default range) every band of the
// groove keeps its level in each channel within 0.5 dB of the unstretched sound, the noise
// of the hats and the snare above 2.5 kHz too, and the balance of the channels within
// 0.5 dB (the old stretcher lost 3 to 8 dB everywhere). The onsets stay sharp: their
// contrast against what comes before them drops by no more than 4 dB (the old one's
// smeared them by 10).
TEST_F(KeyLockRoad, StretchedSoundKeepsEveryBandTheBalanceAndTheOnsets)
{
    startDeck(1);
    const int bar = barFrames(kRate);
    play(*program, bar); // the deck's start
    const auto reference = play(*program, 4 * bar);
    const BandLevels ref = bandLevels(reference, kRate);
    const double sharp = onsetSharpness(reference, bar / 8.0, 1.0);
    EXPECT_GT(sharp, 10.0) << "the groove's hats stand out";
    for (double percent : {-3.2, -1.1, 8.0}) {
        SCOPED_TRACE(testing::Message() << percent << " %");
        movePitch(*program, 1, percent);
        const double tempo = 1.0 + pitchOf(*program, 1) / 100.0;
        play(*program, bar / 2);
        // Four bars of the track, stretched.
        const auto out = play(*program, int(std::lround(4 * bar / tempo)));
        const BandLevels got = bandLevels(out, kRate);
        for (size_t b = 0; b < got.size(); ++b) {
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(got[b][c] - ref[b][c], 0.0, 0.5)
                    << "band " << kBands[b].low << "-" << kBands[b].high << " Hz, channel " << c;
            EXPECT_NEAR((got[b][0] - got[b][1]) - (ref[b][0] - ref[b][1]), 0.0, 0.5)
                << "balance in band " << kBands[b].low << "-" << kBands[b].high << " Hz";
        }
        EXPECT_NEAR(noteFrequency(out, 0, kRate), kNote, 3.0);
        const double stretched = onsetSharpness(out, bar / 8.0, tempo);
        EXPECT_LT(sharp - stretched, 4.0) << "hats " << sharp << " dB unstretched, " << stretched << " dB stretched";
    }
}

// KEY toggled and the pitch fader moved while the deck plays: the output never falls to
// digital silence (the groove has none of its own). Each action comes after the idle
// deck 2 has gone to rest, so each also wakes it.
TEST_F(KeyLockRoad, NoGapWhenKeyLockSwitchesOrThePitchMoves)
{
    startDeck(1);
    play(*program, kRate / 2);
    std::vector<float> out;
    auto more = [&] {
        const auto block = play(*program, kRate * 5 / 2);
        out.insert(out.end(), block.begin(), block.end());
    };
    for (double percent : {-3.2, 0.0, 2.5, -1.1}) {
        movePitch(*program, 1, percent);
        more();
        for (int i = 0; i < 2; ++i) {
            clickKey(*program, 1);
            more();
        }
    }
    // Both channels can cross 0 together now and then; a gap is a run of such frames.
    EXPECT_LT(longestSilence(out), 8) << "at output frame " << longestSilenceAt(out);
}

// The moves between the unity bypass and the stretcher, tempo moves, and the key lock
// switched on and off while stretched, on a held tone: the level never dips by more than
// 1 dB (a cross-fade that was not in phase dipped a 1 kHz tone by up to 20 dB some 100 ms
// after the move, the engine's resampler stopping at pitch 1 by up to 8 dB, and the
// engine run at a stretch and pitch whose product is 1 by 3..7 dB).
TEST_F(KeyLockRoad, PitchAndKeyMovesNeverDipAHeldTone)
{
    const QString tonePath = QDir(home.path()).filePath(QStringLiteral("tone.wav"));
    std::vector<float> tone(size_t(60 * kRate) * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i) {
        const double v = std::sin(2 * M_PI * kNote * double(i) / kRate);
        tone[2 * i] = float(0.5 * v);
        tone[2 * i + 1] = float(0.3 * v);
    }
    ASSERT_TRUE(kt::writeTestWav(tonePath, tone, kRate, 2, true));
    track = tonePath;
    startDeck(1);
    play(*program, kRate / 2);
    struct Move {
        const char* what;
        double pitch; // the fader's target, or NAN for a press of KEY
    };
    const Move moves[] = {{"0 -> +6 %, key lock on", 6.0}, {"+6 % -> 0", 0.0},
                          {"0 -> +6 %", 6.0},              {"KEY off at +6 %", NAN},
                          {"KEY on at +6 %", NAN},         {"+6 % -> -3 %", -3.0},
                          {"KEY off at -3 %", NAN},  {"KEY on at -3 %", NAN},
                          {"-3 % -> -8 %", -8.0},          {"-8 % -> 0", 0.0},
                          {"0 -> +2.5 %", 2.5},            {"+2.5 % -> 0", 0.0},
                          {"0 -> +8 %", 8.0},              {"+8 % -> 0", 0.0},
                          {"0 -> -1.1 %", -1.1},           {"-1.1 % -> 0", 0.0}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        const auto before = play(*program, kRate / 2);
        double ref[2] = {0, 0};
        for (size_t i = before.size() / 2 - 4410; i < before.size() / 2; ++i)
            for (int c = 0; c < 2; ++c)
                ref[c] += double(before[2 * i + size_t(c)]) * before[2 * i + size_t(c)] / 4410;
        ASSERT_GT(ref[1], 1e-4) << "the tone is heard";
        if (std::isnan(m.pitch))
            clickKey(*program, 1);
        else
            movePitch(*program, 1, m.pitch);
        const auto after = play(*program, kRate * 3 / 4);
        const double low = lowestLevel(after, ref);
        RecordProperty(m.what, std::to_string(low));
        EXPECT_GT(low, -1.0);
    }
}

// The hats' onsets under key lock at the usual tempos, on the groove and on a drum loop:
// their 10-90 % rise stays within 8.5 ms (0.5..1.3 ms unstretched) and the pre-echo 2..10
// ms before them at least 8 dB under their peak (-23..-52 dB unstretched). (The short analysis window the decks can
// afford smears a hat over about 4..6 ms; its standard window, four times the work,
// about 2.5 ms.)
TEST_F(KeyLockRoad, HatOnsetsRiseQuicklyWithoutMuchPreEcho)
{
    const QString loopPath = QDir(home.path()).filePath(QStringLiteral("drums.wav"));
    ASSERT_TRUE(kt::writeTestWav(loopPath, drumLoopBars(40), kRate, 2, true));
    for (const QString& path : {track, loopPath}) {
        SCOPED_TRACE(path.toStdString());
        track = path;
        startDeck(1);
        const int bar = barFrames(kRate);
        play(*program, bar);
        const OnsetShape ref = onsetShape(play(*program, 3 * bar));
        EXPECT_LT(ref.riseMs, 2.0);
        EXPECT_LT(ref.preEchoDb, -20.0);
        for (double percent : {-8.0, -3.0, 3.0, 8.0}) {
            SCOPED_TRACE(testing::Message() << percent << " %");
            movePitch(*program, 1, percent);
            play(*program, bar / 2);
            const OnsetShape got = onsetShape(play(*program, 3 * bar));
            const std::string at = std::to_string(int(percent)) + (path == loopPath ? "_drums" : "_groove");
            RecordProperty("rise_ms_" + at, std::to_string(got.riseMs));
            RecordProperty("pre_echo_db_" + at, std::to_string(got.preEchoDb));
            EXPECT_LT(got.riseMs, 8.5);
            EXPECT_LT(got.preEchoDb, -8.0);
        }
        movePitch(*program, 1, 0.0);
        program->click(program->buttons(dj::UI_play_pause, 1).first());
        rig::onEngine([] {});
    }
}

} // namespace
