#include "sound/dsp/beat_tracker_octave.h"

#include <algorithm>
#include <cmath>

namespace snd::dsp::octave {

namespace {

// Thresholds, measured on grooves of every style from 12 s to a minute long, at 80 to 182
// BPM, with quiet and loud hats, through several encoders (on the grid of the slower
// reading; "fast" and "slow" name the truth):
//  - evenness: fast 0.66 to 0.88 (half-time drum and bass); slow up to 0.2 (eighth-note
//    or swung hats) and 0.43 to 0.49 (sixteenths accented on the eighths), above 1 only
//    where neither quarters nor halfway points sound (a triplet feel), whose texture is
//    at most 0.10, against 0.24 and more for fast music;
//  - halfway kick: fast 1.1 to 2.6 (clicks, four-on-the-floor, two-step, breakbeats);
//    slow at most 0.9, or 1.3 to 1.9 with a kick on the "and" of one and three;
//  - then bar repeat: fast 0.85 to 1.5, slow at most 0.57; beats alike: fast 0.76 to
//    0.97 (a back-beat on every slow beat), slow at most 0.64.
constexpr double kEvenness = 0.58;
constexpr double kTexture = 0.2;
constexpr double kHalfwayKick = 0.85;
constexpr double kBarRepeat = 0.95;
constexpr double kBeatsAlike = 0.72;

// Slow beats needed for a judgement: two bars; and bars of kick band needed to judge how
// it repeats: six.
constexpr size_t kFewestBeats = 8;
constexpr double kFewestRepeatBeats = 24.0;

// The largest value of the curve within a step of a position.
double around(const std::vector<double>& x, double at)
{
    const long lo = std::max(0L, long(std::floor(at)) - 1);
    const long hi = std::min(long(x.size()) - 1, long(std::ceil(at)) + 1);
    double v = 0;
    for (long i = lo; i <= hi; ++i)
        v = std::max(v, x[size_t(i)]);
    return v;
}

// The curve less its mean over about 0.2 s, negative parts dropped: what stands out.
std::vector<double> standingOut(const std::vector<double>& x)
{
    constexpr long kHalfWidth = 8;
    std::vector<double> out(x.size(), 0.0);
    double sum = 0;
    long lo = 0, hi = -1;
    for (long i = 0; i < long(x.size()); ++i) {
        while (hi < std::min(long(x.size()) - 1, i + kHalfWidth))
            sum += x[size_t(++hi)];
        while (lo < i - kHalfWidth)
            sum -= x[size_t(lo++)];
        out[size_t(i)] = std::max(0.0, x[size_t(i)] - sum / double(hi - lo + 1));
    }
    return out;
}

// Autocorrelation at a fractional lag (in steps), per product.
double correlation(const std::vector<double>& x, double lag)
{
    auto at = [&](size_t l) {
        if (l >= x.size())
            return 0.0;
        double s = 0;
        for (size_t i = l; i < x.size(); ++i)
            s += x[i] * x[i - l];
        return s / double(x.size() - l);
    };
    const double whole = std::floor(lag);
    const double part = lag - whole;
    return (1.0 - part) * at(size_t(whole)) + part * at(size_t(whole) + 1);
}

// The strongest autocorrelation within 3 % of a lag (beat positions are tracked to a
// step, so the period is known to a few per cent only).
double peakCorrelation(const std::vector<double>& x, double lag)
{
    double best = 0;
    for (double l = lag * 0.97; l <= lag * 1.03; l += 0.25)
        best = std::max(best, correlation(x, l));
    return best;
}

} // namespace

double medianInterval(const std::vector<double>& beats)
{
    std::vector<double> iv;
    for (size_t i = 1; i < beats.size(); ++i)
        iv.push_back(beats[i] - beats[i - 1]);
    if (iv.empty())
        return 0.0;
    std::nth_element(iv.begin(), iv.begin() + long(iv.size() / 2), iv.end());
    return iv[iv.size() / 2];
}

Evidence measure(const std::vector<double>& onsets, const std::vector<double>& kick,
                 const std::vector<double>& slowBeats)
{
    Evidence e;
    const double period = medianInterval(slowBeats);
    if (slowBeats.size() < kFewestBeats || onsets.empty() || kick.size() != onsets.size() || !(period > 0))
        return e;

    // Mean strength per place in a bar of four slow beats: [beat][0 on it, 1 a quarter
    // after, 2 halfway, 3 three quarters]. The bar's phase does not matter.
    double full[4][4] = {}, low[4][4] = {};
    int count[4] = {};
    for (size_t i = 0; i + 1 < slowBeats.size(); ++i) {
        const double from = slowBeats[i], span = slowBeats[i + 1] - from;
        for (int q = 0; q < 4; ++q) {
            full[i % 4][q] += around(onsets, from + 0.25 * q * span);
            low[i % 4][q] += around(kick, from + 0.25 * q * span);
        }
        ++count[i % 4];
    }
    double kickOn = 0, kickHalf = 0, quietest = 1e300, loudest = 0;
    e.evenness = e.texture = 1e9;
    for (int b = 0; b < 4; ++b) {
        for (int q = 0; q < 4; ++q) {
            full[b][q] /= std::max(1, count[b]);
            low[b][q] /= std::max(1, count[b]);
        }
        // Snares ring into the quarters after them; the beats without one show the texture.
        const double quarters = 0.5 * (full[b][1] + full[b][3]);
        e.evenness = std::min(e.evenness, quarters / std::max(full[b][2], 1e-12));
        e.texture = std::min(e.texture, quarters / std::max(full[b][0], 1e-12));
        quietest = std::min(quietest, full[b][0]);
        loudest = std::max(loudest, full[b][0]);
        kickOn += low[b][0];
        kickHalf += low[b][2];
    }
    e.halfwayKick = kickOn > 0 ? kickHalf / kickOn : 0.0;
    e.beatsAlike = loudest > 0 ? quietest / loudest : 0.0;

    const std::vector<double> kicks = standingOut(kick);
    if (double(kicks.size()) >= kFewestRepeatBeats * period) {
        const double bar = peakCorrelation(kicks, 4.0 * period);
        e.barRepeat = bar > 0 ? peakCorrelation(kicks, 2.0 * period) / bar : 0.0;
    }
    e.measured = std::isfinite(e.evenness) && std::isfinite(e.texture) && std::isfinite(e.halfwayKick)
                 && std::isfinite(e.barRepeat);
    return e;
}

bool fastIsTheBeat(const Evidence& e)
{
    if (!e.measured)
        return false;
    const bool evenQuarters = e.evenness >= kEvenness && e.texture >= kTexture;
    const bool kickBetween = e.halfwayKick >= kHalfwayKick && (e.barRepeat >= kBarRepeat || e.beatsAlike >= kBeatsAlike);
    return evenQuarters || kickBetween;
}

double choose(double bpm, const std::vector<double>& onsets, const std::vector<double>& kick,
              const std::vector<double>& beats)
{
    if (!(bpm > 0) || !std::isfinite(bpm))
        return 0.0;
    // Beyond the range DJs play the half is the tempo.
    if (bpm > kFastestBpm)
        return bpm / 2.0;
    const bool readFast = bpm > kFastReadingBpm;
    if (!readFast && 2.0 * bpm > kFastestBpm)
        return 0.0; // between the two, a reading stands
    std::vector<double> slow;
    if (readFast) {
        // Every second beat, the half that carries the stronger onsets.
        double even = 0, odd = 0;
        for (size_t i = 0; i < beats.size(); ++i)
            (i % 2 ? odd : even) += around(onsets, beats[i]);
        for (size_t i = odd > even ? 1 : 0; i < beats.size(); i += 2)
            slow.push_back(beats[i]);
    } else {
        slow = beats;
    }
    const Evidence e = measure(onsets, kick, slow);
    if (!e.measured)
        return 0.0;
    const bool fast = fastIsTheBeat(e);
    if (fast && !readFast)
        return 2.0 * bpm;
    if (!fast && readFast)
        return bpm / 2.0;
    return 0.0;
}

} // namespace snd::dsp::octave
