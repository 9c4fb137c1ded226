/*
 * Renders drum, bass and pad tracks sample by sample, together with the exact beat and downbeat
 * times a tempo reader should find. groove() takes a table of step rows from patternOf(), walks
 * bars and sixteenth steps, and calls one voice function per hit. Every voice synthesises its own
 * sound and adds it through put() into one shared stereo buffer. Noise comes from a single
 * generator passed to each voice, and timing and velocity spread from a second one, both seeded
 * from the arguments, so the order of calls is part of the result. The whole mix is scaled to a
 * fixed peak only after the last bar.
 */
#include "groove_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace at {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A cheap white-noise source (xorshift), -1..1.
struct Noise {
    // Must start non-zero: the shifts and xors map zero to zero, so the source would then stay
    // silent.
    uint32_t s;
    double next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Reading the 32 bits as signed and dividing by 2^31 gives -1 up to just under 1.
        return double(int32_t(s)) / 2147483648.0;
    }
};

// First-order filter with its state in `y`. high() is the input minus low(), so both advance the
// same state; use one instance for one signal and one of the two methods.
struct OnePole {
    double a = 0, y = 0;
    OnePole(double hz, double rate) : a(1.0 - std::exp(-2.0 * kPi * hz / rate)) {}
    double low(double x) { return y += a * (x - y); }
    double high(double x) { return x - low(x); }
};

// Adds to what is there, so voices overlap freely. Frames outside the buffer are dropped, which
// lets jitter or a long decay run over an edge without checks in the voices. The indexing assumes
// two interleaved channels.
void put(Audio& a, int64_t frame, double l, double r)
{
    if (frame < 0 || frame >= a.frames())
        return;
    a.data[size_t(frame * 2)] += float(l);
    a.data[size_t(frame * 2 + 1)] += float(r);
}

int64_t frameAt(const Audio& a, double t) { return int64_t(std::llround(t * a.rate)); }

// Bass drum: a sine falling from `top` to about 50 Hz, a short click on the attack.
void kick(Audio& a, double at, double amp, double decay, double top, Noise& n)
{
    // Six decay constants: the envelope is then at exp(-6), about 0.0025, so the cut is not heard.
    const int64_t start = frameAt(a, at), len = int64_t(decay * 6 * a.rate);
    double phase = 0;
    for (int64_t i = 0; i < len; ++i) {
        const double t = double(i) / a.rate;
        // The pitch drop has a 30 ms time constant: from a `top` of 150 Hz it is near 86 Hz after
        // 30 ms.
        const double f = 48.0 + (top - 48.0) * std::exp(-t / 0.03);
        // The phase is summed frame by frame because the frequency moves; sin(2 * pi * f * t) with
        // a changing f would sound a different pitch.
        phase += 2 * kPi * f / a.rate;
        const double attack = std::min(1.0, t / 0.0008);
        double v = attack * std::exp(-t / decay) * std::sin(phase);
        if (t < 0.004)
            v += 0.35 * n.next() * (1.0 - t / 0.004);
        put(a, start + i, amp * v, amp * v);
    }
}

// Snare: a body of two partials and a band of noise that rings longer.
void snare(Audio& a, double at, double amp, double decay, double tone, double l, double r, Noise& n)
{
    const int64_t start = frameAt(a, at), len = int64_t(decay * 6 * a.rate);
    // The filters are local, so each hit starts from a cleared state, while the noise carries on
    // from the previous hit. Together they leave a band of roughly 900 to 9000 Hz.
    OnePole hp(900, a.rate), lp(9000, a.rate);
    for (int64_t i = 0; i < len; ++i) {
        const double t = double(i) / a.rate;
        const double body = std::exp(-t / 0.045) * (std::sin(2 * kPi * tone * t) + 0.5 * std::sin(2 * kPi * tone * 1.72 * t));
        const double rattle = lp.low(hp.high(n.next())) * std::exp(-t / decay) * 1.6;
        const double v = amp * std::min(1.0, t / 0.0005) * (0.55 * body + rattle);
        put(a, start + i, v * l, v * r);
    }
}

// Clap: three quick bursts of band noise, then a tail.
void clap(Audio& a, double at, double amp, double l, double r, Noise& n)
{
    const int64_t start = frameAt(a, at), len = int64_t(0.35 * a.rate);
    OnePole hp(800, a.rate), lp(3500, a.rate);
    for (int64_t i = 0; i < len; ++i) {
        const double t = double(i) / a.rate;
        // The tail holds at 1 for 20 ms and then falls with a 70 ms constant.
        double env = std::exp(-std::max(0.0, t - 0.02) / 0.07);
        // Burst and tail are combined by maximum, not by sum, so the peaks at 0, 9 and 18 ms start
        // at 1.3 rather than 2.3.
        for (double b : {0.0, 0.009, 0.018})
            if (t >= b && t < b + 0.009)
                env = std::max(env, std::exp(-(t - b) / 0.003) * 1.3);
        const double v = amp * env * lp.low(hp.high(n.next())) * 2.2;
        put(a, start + i, v * l, v * r);
    }
}

// Hats and shakers: highpassed noise; `attack` softens the front of a shaker.
void hat(Audio& a, double at, double amp, double decay, double attack, double l, double r, Noise& n)
{
    // The decay only begins once the attack is over, so the attack is added to the length: a
    // shaker with 0.03 and 0.006 lasts 0.186 s.
    const int64_t start = frameAt(a, at), len = int64_t((decay * 6 + attack) * a.rate);
    // Two equal filters in series cut the lows more steeply than one.
    OnePole hp1(6500, a.rate), hp2(6500, a.rate);
    for (int64_t i = 0; i < len; ++i) {
        const double t = double(i) / a.rate;
        // An `attack` of 0 cannot be a divisor; it gets a 0.3 ms ramp instead.
        const double front = attack > 0 ? std::min(1.0, t / attack) : std::min(1.0, t / 0.0003);
        const double v = amp * front * std::exp(-std::max(0.0, t - attack) / decay) * hp2.high(hp1.high(n.next())) * 2.0;
        put(a, start + i, v * l, v * r);
    }
}

// Ride: inharmonic partials over a little noise, ringing long.
void ride(Audio& a, double at, double amp, double l, double r, Noise& n)
{
    // Each value serves as frequency in Hz and, below, as start phase in radians, which keeps the
    // partials from all starting in step.
    static const double partials[] = {2910, 4370, 5620, 7740, 9130};
    const int64_t start = frameAt(a, at), len = int64_t(0.9 * a.rate);
    OnePole hp(5000, a.rate);
    for (int64_t i = 0; i < len; ++i) {
        const double t = double(i) / a.rate;
        double v = 0;
        for (double p : partials)
            v += std::sin(2 * kPi * p * t + p);
        // The noise dies away within a few tens of milliseconds and the partials ring on with a
        // 350 ms constant.
        v = 0.18 * v * std::exp(-t / 0.35) + 0.6 * hp.high(n.next()) * std::exp(-t / 0.06);
        v *= amp * std::min(1.0, t / 0.0005);
        put(a, start + i, v * l, v * r);
    }
}

// Bass: a rounded sine with a touch of its octave, short fades at both ends.
void bass(Audio& a, double at, double seconds, double hz, double amp, double attack)
{
    const int64_t start = frameAt(a, at), len = int64_t(seconds * a.rate);
    for (int64_t i = 0; i < len; ++i) {
        const double t = double(i) / a.rate;
        // The smallest of the three terms wins: the fade in, full level, or a 20 ms fade out
        // reaching zero at `seconds`. `attack` must be above zero. The exponential brings the
        // level down to about 0.61 by the end.
        const double env = std::min({1.0, t / attack, (seconds - t) / 0.02}) * std::exp(-t / (seconds * 2.0));
        const double x = std::sin(2 * kPi * hz * t) + 0.25 * std::sin(4 * kPi * hz * t);
        // tanh rounds the peaks and keeps the wave within -1..1 before `amp`.
        const double v = amp * env * std::tanh(1.4 * x);
        put(a, start + i, v, v);
    }
}

// Pad: a chord of soft saw-like voices, detuned apart in the two channels, slow in and out.
void pad(Audio& a, double at, double seconds, const std::vector<double>& notes, double amp)
{
    const int64_t start = frameAt(a, at), len = int64_t(seconds * a.rate);
    for (int64_t i = 0; i < len; ++i) {
        const double t = double(i) / a.rate;
        const double env = std::min({1.0, t / 0.4, (seconds - t) / 0.3});
        double l = 0, r = 0;
        for (double f : notes)
            for (int h = 1; h <= 5; ++h) {
                // Harmonics weighted by 1/h give the saw-like tone. The factors 1.003 and 0.997
                // put the channels about 10 cents apart, and the 1.3 rad offset on the right makes
                // them differ from the first frame.
                l += std::sin(2 * kPi * f * 1.003 * h * t) / (h * 1.5);
                r += std::sin(2 * kPi * f * 0.997 * h * t + 1.3) / (h * 1.5);
            }
        put(a, start + i, amp * env * l, amp * env * r);
    }
}

// Turns a row character into a loudness. Anything not listed, the '.' included, gives 0, which
// groove() takes as no hit.
double velocity(char c)
{
    switch (c) {
    case 'X': return 1.0;
    case 'x': return 0.85;
    case 'o': return 0.65;
    case 'g': return 0.32;
    default: return 0.0;
    }
}

enum class Swing { Straight, Sixteenths, Triplet };

// One bar of a groove. Each row needs 16 characters, one per sixteenth, as groove() indexes 0 to
// 15 without a length check. patternOf() fills the fields by position, so reordering them changes
// the meaning of every table entry.
struct Pattern {
    const char* kick;
    const char* snare;
    const char* clap;
    const char* hat;
    const char* openHat;
    const char* shaker;
    const char* ride;
    // Only whether a letter is a hit counts here; the bass level does not follow the letter.
    const char* bass; // where bass notes start
    Swing swing = Swing::Straight;
    double hatLevel = 0.5;
    double kickDecay = 0.11;
    double kickTop = 150;
    double snareDecay = 0.12;
    double jitter = 0.002; // seconds, standard deviation
    // Chooses notes of nearly half a bar on the root over short ones that move to the fifth.
    bool longBass = false;
};

// Sixteen rests for an unused row, which must still be a readable string.
const char* kNone = "................";

// `p` wraps by the number of patterns a style has: three for HipHop and DrumAndBass, two for the
// others, so pattern 2 of House is its pattern 0 again.
Pattern patternOf(Style s, int p)
{
    switch (s) {
    case Style::HipHop:
        if (p % 3 == 0)
            return {"x......x..x.....", "....X.......X...", kNone, "x.o.x.o.x.o.x.o.", kNone, kNone, kNone,
                    "x......x..x.....", Swing::Straight, 0.62, 0.14, 140, 0.16, 0.003, false};
        if (p % 3 == 1)
            return {"x.x.......x..x..", "....X.......X..g", kNone, "x.x.x.x.x.x.x.x.", "..............o.", kNone,
                    kNone, "x.........x.....", Swing::Straight, 0.7, 0.15, 130, 0.18, 0.003, false};
        return {"x......x.x......", "....X.......X...", kNone, "xgxgxgxgxgxgxgxg", kNone, kNone, kNone,
                "x......x.x......", Swing::Straight, 0.6, 0.13, 145, 0.15, 0.003, false};
    case Style::HipHopSwing:
        if (p % 2 == 0)
            return {"x.......x.x.....", "....X.......X...", kNone, "xgxgxgxgxgxgxgxg", kNone, kNone, kNone,
                    "x.......x.x.....", Swing::Sixteenths, 0.6, 0.14, 140, 0.16, 0.004, false};
        return {"x.....x.x.......", "....X.......X...", kNone, "x.x.x.x.x.x.x.x.", kNone, kNone, kNone,
                "x.....x.x.......", Swing::Triplet, 0.65, 0.15, 135, 0.17, 0.004, false};
    case Style::House:
        if (p % 2 == 0)
            return {"X...X...X...X...", kNone, "....x.......x...", ".g.g.g.g.g.g.g.g", "..x...x...x...x.", kNone, kNone,
                    "..x...x...x...x.", Swing::Straight, 0.5, 0.16, 160, 0.1, 0.0005, false};
        return {"X...X...X...X...", "....o.......o...", "....x.......x...", kNone, kNone, "xgogxgogxgogxgog",
                "x...x...x...x...", "x..x..x...x..x..", Swing::Straight, 0.45, 0.18, 150, 0.1, 0.0005, false};
    case Style::Breakbeat:
        if (p % 2 == 0)
            return {"x.x.......x.....", "....X..g.g..X...", kNone, "x.x.x.x.x.x.x.x.", "..............o.", kNone,
                    kNone, "x.x.......x.....", Swing::Straight, 0.5, 0.1, 155, 0.13, 0.002, false};
        return {"x.........xx....", "....X.......X..g", kNone, "xgxgxgxgxgxgxgxg", kNone, kNone, kNone,
                "x.........x.....", Swing::Straight, 0.5, 0.1, 160, 0.12, 0.002, false};
    case Style::DrumAndBass:
        if (p % 3 == 0) // half-time: the snare on 3
            return {"x.........x.....", "........X..g..g.", kNone, "x.o.x.o.x.o.x.o.", kNone, kNone, "o...o...o...o...",
                    "x.........x.....", Swing::Straight, 0.5, 0.08, 170, 0.12, 0.0015, true};
        if (p % 3 == 1) // two-step
            return {"x.........x.....", "....X.......X...", kNone, "x.x.x.x.x.x.x.x.", "......o.........", kNone,
                    kNone, "x.........x.....", Swing::Straight, 0.45, 0.08, 175, 0.1, 0.0015, true};
        // half-time with rolling sixteenths
        return {"x......x..x.....", "........X.g..g..", kNone, "xgogxgogxgogxgog", kNone, kNone, kNone,
                "x.........x.....", Swing::Straight, 0.45, 0.08, 170, 0.12, 0.0015, true};
    }
    // Leaves the rows null, which groove() cannot index, so a new Style needs its own case above.
    return {};
}

// Position of a sixteenth step within the bar, in steps, after the swing.
double swungStep(int step, Swing swing)
{
    // Every second sixteenth comes late: step 3 lands at 3.24, about 41 ms behind at 88 BPM.
    if (swing == Swing::Sixteenths && step % 2 == 1)
        return step + 0.24;
    // Only the middle of each beat moves: step 2 goes to 2.67, two thirds of the four-step beat.
    if (swing == Swing::Triplet && step % 4 == 2)
        return step + 2.0 / 3.0;
    return step;
}

} // namespace

QString styleName(Style s)
{
    switch (s) {
    case Style::HipHop: return "hiphop";
    case Style::HipHopSwing: return "hiphop_swing";
    case Style::House: return "house";
    case Style::Breakbeat: return "breakbeat";
    case Style::DrumAndBass: return "dnb";
    }
    return "style";
}

Rhythm groove(Style style, double bpm, int pattern, double seconds, double first)
{
    const Pattern p = patternOf(style, pattern);
    Rhythm r;
    r.audio.channels = 2;
    // The frame count is cut to a whole number before doubling, so the buffer always holds
    // complete stereo frames.
    r.audio.data.assign(size_t(int64_t(seconds * kRate)) * 2, 0.0f);
    // Both seeds depend on tempo, pattern and style, but not on `seconds` or `first`.
    Noise n{0x9e3779b9u ^ uint32_t(bpm * 100) ^ (uint32_t(pattern) << 20) ^ (uint32_t(style) << 24)};
    std::mt19937 rng(uint32_t(bpm * 10) + uint32_t(pattern) * 7919u + uint32_t(style) * 104729u);
    std::normal_distribution<double> jitter(0.0, p.jitter);
    std::uniform_real_distribution<double> spread(0.86, 1.0);

    const double beat = 60.0 / bpm, step = beat / 4, bar = beat * 4;
    // Only whole bars are played, with 0.2 s kept free at the end. At 120 BPM, 30 s and `first`
    // 0.4 this is 29.4 / 2, so 14 bars. Too short a length gives no bars, silence and empty beat
    // lists.
    const int bars = int((seconds - first - 0.2) / bar);
    // A breakdown a little after the middle (no kick, the snare low, the pad up); the last
    // third of the track 4 dB quieter; a snare fill closing every eighth bar.
    const int breakFrom = bars * 45 / 100, breakTo = std::max(breakFrom + 1, bars * 58 / 100);
    static const double roots[4] = {55.0, 43.65, 65.41, 49.0};
    for (int b = 0; b < bars; ++b) {
        const double start = first + b * bar;
        // With 14 bars the breakdown covers bars 6 and 7; the maximum above keeps it at least one
        // bar long in short tracks.
        const bool breakdown = b >= breakFrom && b < breakTo;
        const double level = b >= bars * 2 / 3 ? 0.63 : 1.0;
        // Bar 7 would be the first fill, but in a 14-bar track it lies in the breakdown and stays
        // without one.
        const bool fill = b % 8 == 7 && !breakdown;
        // Each root lasts two bars, matching the pad chords, so the progression repeats every
        // eight bars.
        const double root = roots[(b / 2) % 4];
        // The reference beats stay on the exact grid; swing and jitter move only the sound.
        for (int k = 0; k < 4; ++k)
            r.beats.push_back(start + k * beat);
        r.downbeats.push_back(start);
        if (b % 2 == 0) {
            // A minor chord two octaves above the bass root: 1.1892 is three semitones and 1.4983
            // seven.
            const double chord[] = {root * 4, root * 4 * 1.1892, root * 4 * 1.4983};
            pad(r.audio, start, std::min(2 * bar, seconds - start), {chord[0], chord[1], chord[2]},
                (breakdown ? 0.05 : 0.022) * level);
        }
        for (int s = 0; s < 16; ++s) {
            const double t0 = start + swungStep(s, p.swing) * step;
            // Draws a new offset at each call, so instruments on the same step do not hit at
            // exactly the same moment.
            auto when = [&] { return t0 + jitter(rng); };
            // Already contains `level`; the callers must not apply it again. The fill and the bass
            // do not use vel() and multiply by it themselves.
            auto vel = [&](const char* row) { return velocity(row[s]) * spread(rng) * level; };
            // The fill takes over the last beat: four snares rising from 0.35 to 0.71, with
            // everything else skipped by the `continue`.
            if (fill && s >= 12) {
                snare(r.audio, when(), (0.35 + 0.12 * (s - 12)) * level, p.snareDecay * 0.7, 200, 0.85, 0.75, n);
                continue;
            }
            // The track builds up: the first bar has kicks only in its first half, and snares and
            // claps wait for the second bar.
            if (!breakdown && (b > 0 || s < 8) && velocity(p.kick[s]) > 0)
                kick(r.audio, when(), 0.8 * vel(p.kick), p.kickDecay, p.kickTop, n);
            if (b > 0 && velocity(p.snare[s]) > 0)
                snare(r.audio, when(), 0.5 * vel(p.snare) * (breakdown ? 0.3 : 1.0), p.snareDecay, 190, 0.85, 0.7, n);
            if (b > 0 && velocity(p.clap[s]) > 0)
                clap(r.audio, when(), 0.45 * vel(p.clap) * (breakdown ? 0.3 : 1.0), 0.75, 0.85, n);
            // Open hats in every bar of house, every second bar elsewhere.
            const bool open = velocity(p.openHat[s]) > 0 && (style == Style::House || b % 2 == 1);
            // An open hat replaces the closed one on the same step. In HipHop pattern 1, step 14
            // is open in odd bars and closed in even ones.
            if (open)
                hat(r.audio, when(), p.hatLevel * vel(p.openHat), 0.09, 0, 0.6, 0.85, n);
            else if (velocity(p.hat[s]) > 0)
                hat(r.audio, when(), p.hatLevel * vel(p.hat), 0.018 + 0.01 * (s % 2), 0, 0.5, 0.9, n);
            if (velocity(p.shaker[s]) > 0)
                hat(r.audio, when(), p.hatLevel * 0.8 * vel(p.shaker), 0.03, 0.006, 0.35, 0.9, n);
            if (velocity(p.ride[s]) > 0)
                ride(r.audio, when(), 0.3 * vel(p.ride), 0.9, 0.45, n);
            // Bass notes start at `t0` without jitter, and their length is limited to what is left
            // of the track so the fade out still completes.
            if (!breakdown && velocity(p.bass[s]) > 0) {
                if (p.longBass)
                    bass(r.audio, t0, std::min(bar / 2 - 0.01, seconds - t0), root, 0.32 * level, 0.012);
                else
                    bass(r.audio, t0, std::min(step * 2.5, seconds - t0), root * (s >= 8 ? 1.5 : 1.0), 0.3 * level, 0.004);
            }
        }
    }
    // The voices add up without a limit, so the peak is known only now. One gain for all samples
    // keeps the level differences between sections.
    float peak = 0;
    for (float v : r.audio.data)
        peak = std::max(peak, std::fabs(v));
    // A silent buffer has no peak to divide by.
    if (peak > 0)
        for (float& v : r.audio.data)
            v *= 0.89f / peak;
    return r;
}

std::vector<TempoCase> tempoTable()
{
    using S = Style;
    using E = Encoder;
    // Pattern numbers stay below each style's count, so no row repeats another's groove by
    // wrapping.
    return {
        {S::HipHop, 85, 0, E::Mp3Lame},      {S::HipHop, 90, 0, E::Wav16},     {S::HipHop, 90, 1, E::OggEnc},
        {S::HipHop, 92, 2, E::M4aAac},       {S::HipHop, 97, 0, E::OggVorbis}, {S::HipHop, 97, 1, E::Mp3Lame},
        {S::HipHop, 100, 2, E::AiffSox},     {S::HipHopSwing, 88, 0, E::Mp3Lame}, {S::HipHopSwing, 93, 1, E::Wav16},
        {S::HipHopSwing, 96, 0, E::OggEnc},  {S::HipHopSwing, 99, 1, E::M4aAac},
        {S::House, 120, 0, E::Mp3Lame},      {S::House, 124, 1, E::M4aAac},    {S::House, 126, 0, E::OggEnc},
        {S::House, 128, 1, E::Wav16},        {S::House, 130, 0, E::OggVorbis},
        {S::Breakbeat, 136, 1, E::Mp3Lame},  {S::Breakbeat, 140, 0, E::Wav16}, {S::Breakbeat, 140, 1, E::OggEnc},
        {S::Breakbeat, 142, 0, E::M4aAac},
        {S::DrumAndBass, 170, 0, E::Mp3Lame}, {S::DrumAndBass, 172, 1, E::OggVorbis},
        {S::DrumAndBass, 174, 0, E::Wav16},   {S::DrumAndBass, 174, 2, E::OggEnc},
        {S::DrumAndBass, 176, 1, E::AiffSox}, {S::DrumAndBass, 178, 2, E::M4aAac},
    };
}

std::string caseName(const TempoCase& c)
{
    // The fraction of the tempo is cut off, so cases differing only there would share a name.
    // Dashes become underscores because GoogleTest parameter names allow only letters, digits and
    // underscores.
    return styleName(c.style).toStdString() + "_" + std::to_string(int(c.bpm)) + "_p" + std::to_string(c.pattern) + "_"
           + nameOf(c.encoder).replace('-', '_').toStdString();
}

} // namespace at
