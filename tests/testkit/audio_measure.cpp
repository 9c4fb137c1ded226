/*
 * Builds test signals whose content is known in advance and turns audio back into numbers to
 * compare with them. The spectral measurements share one path: powerSpectrum cuts a channel into
 * windows and runs each through fft, and bandLevels, noteFrequency and toneLevelDb read the
 * averaged bins. The others work on the samples directly. For loops and jumps, toneAndClicks makes
 * the track and loopClicksHeard predicts the clicks, while channelOf feeds clickOnsets, whose
 * result frameLevels needs before dippedFrames can leave out the clicks. No state survives a call,
 * so equal input gives equal results.
 */
#include "audio_measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace kt::measure {

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the input in bit-reversed order, which the in-place stages below need. j counts in step
    // with i but carries from the top bit down: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7. Swapping
    // only when i < j moves each pair once; without that test the second visit would undo the
    // first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Each stage joins pairs of transforms of len / 2 points into one of len points, so the stages
    // must run from short to long.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                // Both values are read before either is written, because the results overwrite
                // them.
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

namespace {

// A power of two, as fft requires. At 44100 Hz a bin is 5.38 Hz wide, fine enough for the lowest
// band of kBands.
constexpr int kWindow = 8192;

// Power spectrum of one channel, averaged over half-overlapping Hann windows.
std::vector<double> powerSpectrum(const std::vector<float>& stereo, int channel, int window)
{
    const size_t frames = stereo.size() / 2;
    // Half the bins suffice: the spectrum of real samples mirrors itself above the middle.
    std::vector<double> power(static_cast<size_t>(window / 2), 0.0);
    std::vector<double> hann(static_cast<size_t>(window));
    // Dividing by window, not window - 1, makes the Hann periodic, which the constant sum of
    // overlapping windows relies on.
    for (int i = 0; i < window; ++i)
        hann[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / window);
    int count = 0;
    std::vector<std::complex<double>> a(static_cast<size_t>(window));
    // A hop of a quarter window: the squared Hann windows then add up to a constant, so a
    // transient counts the same wherever it falls.
    for (size_t start = 0; start + size_t(window) <= frames; start += size_t(window / 4), ++count) {
        for (int i = 0; i < window; ++i)
            a[size_t(i)] = double(stereo[2 * (start + size_t(i)) + size_t(channel)]) * hann[size_t(i)];
        fft(a);
        for (int k = 0; k < window / 2; ++k)
            power[size_t(k)] += std::norm(a[size_t(k)]);
    }
    // Audio shorter than one window leaves count at 0; dividing by 1 then returns zeros instead of
    // NaN. A tail that does not fill a window is not measured.
    for (double& p : power)
        p /= std::max(count, 1);
    return power;
}

// A linear congruential generator: unsigned arithmetic wraps modulo 2^32, so a given seed yields
// the same noise on every run.
uint32_t nextNoise(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// Reads the 32 bits as a signed number, which gives values from -1 up to just below 1.
double white(uint32_t& state) { return double(int32_t(nextNoise(state))) / 2147483648.0; }

} // namespace

// Synthesises a single bar and copies it, noise included, so bars are identical sample for sample.
std::vector<float> grooveBars(int bars, int rate, double noteHz)
{
    const int bar = barFrames(rate);
    const int beat = bar / 4, eighth = bar / 8;
    std::vector<float> one(size_t(bar) * 2);
    uint32_t noise = 0x2545F491u;
    double previous = 0;
    const double twoPi = 2 * M_PI;
    const double bassNotes[4] = {55.0, 82.41, 65.41, 73.42};
    for (int i = 0; i < bar; ++i) {
        const double t = double(i) / rate;
        // Time since the last beat and the last eighth. Restarting them is what retriggers the
        // decays below.
        const double tb = double(i % beat) / rate, te = double(i % eighth) / rate;
        const int beatInBar = i / beat;
        const double w = white(noise);
        // The difference of successive noise samples weakens the lows, so the hat sounds brighter
        // than the snare's plain noise.
        const double hiss = w - previous;
        previous = w;
        // The phase term makes the pitch fall: its slope is 50 + 90 * exp(-30 * tb) Hz, so the
        // kick starts at 140 Hz and settles towards 50 Hz.
        const double kick = 0.35 * std::exp(-tb / 0.12) * std::sin(twoPi * (50.0 * tb + 3.0 * (1.0 - std::exp(-30.0 * tb))));
        const double snare = beatInBar % 2 == 1 ? std::exp(-tb / 0.08) * (0.12 * w + 0.08 * std::sin(twoPi * 190.0 * tb)) : 0.0;
        const double hat = 0.10 * std::exp(-te / 0.03) * hiss;
        const double bass = 0.10 * std::sin(twoPi * bassNotes[beatInBar] * tb) * std::min(1.0, tb / 0.005);
        // These run on bar time, not beat time, and also close on whole periods: 261.5, 329.5 and
        // 392 Hz make 523, 659 and 784 periods in two seconds.
        const double chord = 0.04 * (std::sin(twoPi * 261.5 * t) + std::sin(twoPi * 329.5 * t + 0.5) + std::sin(twoPi * 392.0 * t + 1.0));
        // Whole periods of the note and the lead fit in the bar, so the bar repeats
        // without a step.
        const double note = std::sin(twoPi * noteHz * t);
        const double lead = 0.03 * std::sin(twoPi * 3500.0 * t) * (0.6 + 0.4 * std::sin(twoPi * 2.0 * t));
        const double gain = i < bar / 2 ? 1.0 : 0.5;
        // Added outside gain, so the floor stays at the same level in the quieter half. Each frame
        // draws from the generator three times; another draw would change all the noise after it.
        const double floorL = 1e-4 * white(noise), floorR = 1e-4 * white(noise);
        one[2 * size_t(i)] = float(gain * (kick + snare + 0.4 * hat + bass + chord + 0.10 * note + 0.5 * lead) + floorL);
        one[2 * size_t(i) + 1] = float(gain * (kick + 0.5 * snare + hat + 0.7 * bass + 0.8 * chord + 0.06 * note + lead) + floorR);
    }
    std::vector<float> out;
    // A negative count would turn into a huge size_t here; clamped, it gives an empty result.
    out.reserve(one.size() * size_t(std::max(bars, 0)));
    for (int b = 0; b < bars; ++b)
        out.insert(out.end(), one.begin(), one.end());
    return out;
}

BandLevels bandLevels(const std::vector<float>& stereo, int rate)
{
    BandLevels levels(kBands.size());
    for (int c = 0; c < 2; ++c) {
        const std::vector<double> power = powerSpectrum(stereo, c, kWindow);
        for (size_t b = 0; b < kBands.size(); ++b) {
            // The tiny start value makes silence read -300 dB instead of minus infinity. The sums
            // are not scaled to full scale, so levels mean something only against other results of
            // this function.
            double sum = 1e-30;
            // Bin 0, the DC offset, is skipped.
            for (size_t k = 1; k < power.size(); ++k) {
                const double f = double(k) * rate / kWindow;
                // The upper edge is exclusive, so a bin at 630 Hz counts in one band only. At
                // 44100 Hz the first band takes bins 8 to 29 (43 to 156 Hz).
                if (f >= kBands[b].low && f < kBands[b].high)
                    sum += power[k];
            }
            levels[b][size_t(c)] = 10.0 * std::log10(sum);
        }
    }
    return levels;
}

double noteFrequency(const std::vector<float>& stereo, int channel, int rate)
{
    // Four times the window of bandLevels, for bins of 1.35 Hz at 44100 Hz; it needs 0.74 s of
    // audio there.
    constexpr int window = 32768;
    if (stereo.size() / 2 < size_t(window))
        return 0;
    const std::vector<double> power = powerSpectrum(stereo, channel, window);
    const double bin = double(rate) / window;
    const size_t from = size_t(0.8 * kNote / bin), to = size_t(1.2 * kNote / bin);
    size_t best = from;
    // The k + 1 test keeps the right-hand neighbour, read below, inside the array.
    for (size_t k = from; k <= to && k + 1 < power.size(); ++k)
        if (power[k] > power[best])
            best = k;
    // A parabola through the log powers around the peak.
    const double a = std::log(power[best - 1] + 1e-30), b = std::log(power[best] + 1e-30),
                 c = std::log(power[best + 1] + 1e-30);
    const double denom = a - 2 * b + c;
    // The shift is in bins and leans to the stronger neighbour: a = -2, b = 0, c = -1 give +0.17.
    // Three equal powers, as in silence, make denom 0. The clamp matters when the best bin lies at
    // the edge of the search range and is no true peak.
    const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0.0;
    return (double(best) + std::clamp(shift, -0.5, 0.5)) * bin;
}

double toneLevelDb(const std::vector<float>& stereo, int channel, int rate, double freq)
{
    // The power within 15 Hz of the tone, from the averaged spectrum: unlike one
    // transform over the whole stretch, it does not cancel when the tone's phase jumps (a
    // stretcher resets phases at transients).
    constexpr int window = 8192;
    // The same value that silence gives below, where 1e-20 is all that is left in the logarithm.
    if (stereo.size() / 2 < size_t(window))
        return -400.0;
    const std::vector<double> power = powerSpectrum(stereo, channel, window);
    double sum = 0;
    for (size_t k = 1; k < power.size(); ++k)
        if (std::fabs(double(k) * rate / window - freq) <= 15.0)
            sum += power[k];
    // A sine of amplitude A puts A^2 / 4 x N x (sum of the squared window) in its lobe.
    double w2 = 0;
    for (int i = 0; i < window; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / window);
        w2 += w * w;
    }
    // Solves the relation above for A. A sine of amplitude 1 reads 0 dB and one of 0.25 reads -12
    // dB.
    const double amplitude = 2.0 * std::sqrt(sum / (double(window) * w2));
    return 20.0 * std::log10(amplitude + 1e-20);
}

namespace {
// Returns the length and first frame of the longest run, or 0 and -1 when there is none.
std::pair<int64_t, int64_t> silence(const std::vector<float>& stereo)
{
    int64_t best = 0, bestAt = -1, run = 0;
    for (size_t f = 0; f + 1 < stereo.size(); f += 2) {
        if (stereo[f] == 0.0f && stereo[f + 1] == 0.0f) {
            // The strict comparison keeps the earliest of equally long runs.
            if (++run > best) {
                best = run;
                // A run over frames 10 to 14 has length 5 at frame 14, and 14 - 5 + 1 gives 10.
                bestAt = int64_t(f / 2) - run + 1;
            }
        } else {
            run = 0;
        }
    }
    return {best, bestAt};
}
} // namespace

int64_t longestSilence(const std::vector<float>& stereo) { return silence(stereo).first; }
int64_t longestSilenceAt(const std::vector<float>& stereo) { return silence(stereo).second; }

double levelDb(const std::vector<float>& stereo, int channel)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(channel); i < stereo.size(); i += 2, ++n)
        sum += double(stereo[i]) * stereo[i];
    // An RMS level: a full-scale sine reads -3 dB here but 0 dB in toneLevelDb. No samples read
    // -300 dB.
    return 10.0 * std::log10(n ? sum / double(n) + 1e-30 : 1e-30);
}

std::vector<float> pairOf(const std::vector<float>& interleaved, int channels, int first)
{
    std::vector<float> out;
    // A pair that does not fit gives an empty result, not an error.
    if (channels < first + 2)
        return out;
    out.reserve(interleaved.size() / size_t(channels) * 2);
    for (size_t i = 0; i + size_t(channels) <= interleaved.size(); i += size_t(channels)) {
        out.push_back(interleaved[i + size_t(first)]);
        out.push_back(interleaved[i + size_t(first) + 1]);
    }
    return out;
}

std::vector<double> hitTimes(const std::vector<float>& stereo, int rate)
{
    // At least one frame, since a window of 0 would keep the loop below from advancing.
    const size_t window = size_t(std::max(1, rate / 100));
    std::vector<double> level;
    for (size_t i = 0; i + 2 * window <= stereo.size(); i += 2 * window) {
        double sum = 0;
        for (size_t j = i; j < i + 2 * window; ++j)
            sum += double(stereo[j]) * stereo[j];
        level.push_back(std::sqrt(sum / double(2 * window)));
    }
    const double loudest = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    std::vector<double> times;
    // The thresholds are relative to the loudest window, so without this floor of -60 dB faint
    // noise would count as hits.
    if (loudest < 1e-3)
        return times;
    // The quiet arms the count and a hit disarms it. An onset that spans two windows, the
    // first not yet loud enough, leaves it armed for the second.
    bool armed = true;
    int quiet = 0;
    for (size_t w = 0; w < level.size(); ++w) {
        if (armed && level[w] > loudest / 3) {
            times.push_back(double(w) / 100.0);
            armed = false;
        }
        // Three quiet windows in a row are needed. One between a sixth and a third of the loudest
        // starts the count again without being a hit.
        quiet = level[w] < loudest / 6 ? quiet + 1 : 0;
        armed = armed || quiet >= 3;
    }
    return times;
}

int countHits(const std::vector<float>& stereo, int rate)
{
    return int(hitTimes(stereo, rate).size());
}

double medianHitInterval(const std::vector<float>& stereo, int rate)
{
    const std::vector<double> times = hitTimes(stereo, rate);
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    if (gaps.empty())
        return 0;
    // With an even number of gaps this picks the upper of the two middle ones, with no averaging.
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

float peakOf(const std::vector<float>& samples)
{
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

std::vector<float> toneAndClicks(double seconds, int rate, double bpm, double firstBeat, double toneHz)
{
    const long long frames = (long long)(seconds * rate);
    std::vector<float> s(size_t(std::max(frames, 0LL)) * 2);
    for (long long f = 0; f < frames; ++f) {
        const double tone = std::sin(2 * M_PI * toneHz * double(f) / rate);
        s[size_t(f) * 2] = float(0.25 * tone);
        s[size_t(f) * 2 + 1] = float(0.18 * tone);
    }
    // Cut to whole frames: 120 BPM at 44100 Hz gives 22050. The loop below tests beat > 0 because
    // a step of 0 would never end.
    const long long beat = (long long)(60.0 / bpm * rate);
    // A click that would run past the end is left out whole.
    for (long long at = (long long)(firstBeat * rate); beat > 0 && at + kClickFrames < frames; at += beat)
        for (int i = 0; i < kClickFrames; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / kClickFrames);
            const float v = float(0.6 * w * std::sin(2 * M_PI * 5000.0 * i / rate));
            s[size_t(at + i) * 2] += v;
            // The opposite sign lets the clicks cancel when the channels are added, while the tone
            // remains.
            s[size_t(at + i) * 2 + 1] -= v;
        }
    return s;
}

std::vector<double> loopClicksHeard(double from, double tempo, int rate, double bpm, double firstBeat,
                                    double loopStart, double loopEnd, double heardFrames, std::vector<double>* wraps)
{
    std::vector<double> due;
    const double beat = 60.0 / bpm, click = double(kClickFrames) / rate;
    if (!(beat > 0) || !(tempo > 0) || !(loopEnd > loopStart))
        return due;
    // t is the position in the track and heard the time listened, both in seconds; they differ by
    // the tempo and the loop's turns. The limit is tested before each step, so the last entry can
    // lie beyond heardFrames.
    for (double t = from, heard = 0; heard * rate < heardFrames && due.size() < 100000;) {
        // The first beat at or after t. The 1e-9 tolerance keeps rounding from skipping a beat
        // that t already stands on.
        const double next = std::max(firstBeat, firstBeat + std::ceil((t - firstBeat) / beat - 1e-9) * beat);
        // From loopEnd onwards the loop no longer catches the track, so playback runs on without a
        // turn.
        const double until = t < loopEnd ? loopEnd : 1e300;
        // With beats every 0.5 s and a loop from 0 to 1 s, the clicks at 0 and 0.5 fit, the one at
        // 1 does not, and after the turn the click at 0 is due.
        if (next + click <= until) {
            heard += (next - t) / tempo;
            // Steps just past this beat, by more than the tolerance above, or the same click would
            // be found again.
            t = next + 1e-6;
            due.push_back(heard * rate);
        } else {
            heard += (until - t) / tempo;
            if (wraps)
                wraps->push_back(heard * rate);
            t = loopStart;
        }
    }
    return due;
}

std::vector<double> channelOf(const std::vector<float>& interleaved, int channels, int channel)
{
    std::vector<double> out(interleaved.size() / size_t(channels));
    for (size_t f = 0; f < out.size(); ++f)
        out[f] = interleaved[f * size_t(channels) + size_t(channel)];
    return out;
}

std::vector<long long> clickOnsets(const std::vector<double>& x)
{
    std::vector<double> e(x.size(), 0.0);
    double sum = 0, peak = 0;
    for (size_t i = 2; i < x.size(); ++i) {
        // This favours high frequencies: at 44100 Hz it scales a 5 kHz sine by 0.49 and a 1 kHz
        // one by 0.02.
        const double d2 = x[i] - 2 * x[i - 1] + x[i - 2];
        sum += d2 * d2;
        // Drops the term that leaves the window, so sum covers the last kClickFrames terms. It is
        // highest once the window covers the click, so the frame reported lies near the click's
        // end.
        if (i >= 2 + kClickFrames) {
            const double o = x[i - kClickFrames] - 2 * x[i - kClickFrames - 1] + x[i - kClickFrames - 2];
            sum -= o * o;
        }
        // Adding and subtracting can leave a rounding error slightly below zero.
        e[i] = std::max(sum, 0.0);
        peak = std::max(peak, e[i]);
    }
    std::vector<long long> onsets;
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i] < peak / 4)
            continue;
        size_t best = i;
        // The run ends only below a sixteenth of the peak, lower than where it began, so a ripple
        // around a quarter does not split one click in two. It advances the outer i, so the search
        // resumes after the run.
        for (; i < e.size() && e[i] >= peak / 16; ++i)
            if (e[i] > e[best])
                best = i;
        onsets.push_back((long long)best);
    }
    return onsets;
}

FrameLevels frameLevels(const std::vector<double>& x, const std::vector<long long>& onsets, int rate)
{
    // 220 frames at 44100 Hz. A rate under 200 gives 0, and the loop's n > 0 test then returns
    // empty levels.
    const size_t n = size_t(rate / 200);
    FrameLevels l;
    for (size_t f = 0; n > 0 && (f + 1) * n <= x.size(); ++f) {
        double sum = 0;
        for (size_t i = f * n; i < (f + 1) * n; ++i)
            sum += x[i] * x[i];
        l.db.push_back(10 * std::log10(sum / double(n) + 1e-20));
        bool c = false;
        // Marks each frame that the span of 2 * kClickFrames from the onset touches: with n = 220,
        // an onset at 430 spans 430 to 518 and marks frames 1 and 2.
        for (long long o : onsets)
            c = c || (o < (long long)((f + 1) * n) && o + 2 * kClickFrames > (long long)(f * n));
        l.click.push_back(c);
    }
    return l;
}

FrameLevels toneFrameLevels(const std::vector<double>& x, double toneHz, int rate)
{
    const size_t n = size_t(rate / 200);
    FrameLevels l;
    for (size_t f = 0; n > 0 && (f + 1) * n <= x.size(); ++f) {
        double xs = 0, xc = 0, ss = 0, sc = 0, cc = 0;
        for (size_t i = f * n; i < (f + 1) * n; ++i) {
            const double w = 2 * M_PI * toneHz * double(i) / rate, s = std::sin(w), c = std::cos(w);
            // Sums for fitting a * sin + b * cos. A frame need not hold whole periods, so the two
            // overlap (sc is not 0) and must be solved for together.
            xs += x[i] * s, xc += x[i] * c, ss += s * s, sc += s * c, cc += c * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = det != 0 ? (xs * cc - xc * sc) / det : 0, b = det != 0 ? (xc * ss - xs * sc) / det : 0;
        // The amplitude whatever the phase; 0.25 reads -12 dB, and a fit of zero reads -200 dB,
        // like silence in frameLevels.
        l.db.push_back(20 * std::log10(std::hypot(a, b) + 1e-10));
        // One entry per level, because dippedFrames indexes both lists alike.
        l.click.push_back(false);
    }
    return l;
}

std::vector<size_t> dippedFrames(const FrameLevels& l, double db)
{
    std::vector<size_t> dipped;
    for (size_t f = 0; f < l.db.size(); ++f) {
        if (l.click[f])
            continue;
        std::vector<double> around;
        // Up to ten frames either side, fewer at the ends; the test on f avoids unsigned
        // wrap-around. Frame f itself is included, so around is never empty.
        for (size_t g = f > 10 ? f - 10 : 0; g < std::min(l.db.size(), f + 11); ++g)
            if (!l.click[g])
                around.push_back(l.db[g]);
        std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
        // A level exactly db under the median counts as a dip: with a median of -12 and db = 1,
        // -13 is reported and -12.9 is not.
        if (!(l.db[f] > around[around.size() / 2] - db))
            dipped.push_back(f);
    }
    return dipped;
}

} // namespace kt::measure
