#include "sound/dsp/time_stretcher.h"

#include "sound/dsp/kit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>
#include <cstdio>
#include <cstdlib>

namespace snd::dsp {

namespace {

constexpr float kMinStretch = 0.1f, kMaxStretch = 10.0f;
constexpr float kMinPitch = 0.25f, kMaxPitch = 4.0f;
constexpr int kChunk = 4096;               // largest block handed to Rubber Band at once
constexpr int64_t kHistoryFrames = 1 << 17; // input kept for the bypass path and re-priming
constexpr int64_t kFifoFrames = 1 << 16;    // stretched output waiting to be handed out
constexpr int kMaxChannels = 8;
constexpr int kUncapped = 1 << 30;
constexpr int64_t kRawFrames = 1 << 17;     // the caller's input, kept for the resampler
constexpr int kHalfTaps = 32;               // the resampler's kernel, zero crossings each side
constexpr int kKernelRes = 256;             // kernel table points per zero crossing
constexpr double kCutoff = 0.97;            // the resampler's cutoff, share of the Nyquist rate
constexpr double kKaiserBeta = 8.6;

// The smallest stretch the engine applies internally (stretch x pitch: it stretches by
// that and resamples by the pitch). Below the smallest stretch it would starve. The finer
// engine with its standard window takes input hops of 1024 frames below 0.125, and then
// reads past the end of its analysis buffer (Rubber Band 3.1): whatever lies in memory
// after it enters the analysis, now and then NaN, which it then reports in a flood and
// carries into its output. It is never run there.
float minEffectiveStretch(TimeStretcher::Engine e)
{
    return e == TimeStretcher::Engine::Finer ? 0.135f : kMinStretch * 0.999f;
}

// Each factor has its range, and their product the engine's.
bool validFactors(float s, float p, TimeStretcher::Engine e)
{
    return std::isfinite(s) && std::isfinite(p) && s >= kMinStretch && s <= kMaxStretch &&
           p >= kMinPitch && p <= kMaxPitch && s * p >= minEffectiveStretch(e);
}

// Rubber Band reports to stderr by default. Its only reports at our debug level are about
// its own buffers: creation runs every instance through the extreme factors on purpose (to
// size the output cap and to keep later allocations off the render thread), and each of
// those corners prints a warning. A report on the render thread must not write anywhere,
// so every report is dropped.
struct QuietLog final : RubberBand::RubberBandStretcher::Logger {
    void log(const char*) override {}
    void log(const char*, double) override {}
    void log(const char*, double, double) override {}
};

// Keeps each band of the stretched sound at the level of the input it stands for.
//
// A phase vocoder keeps a steady tone at its level, but not noise: the overlapping
// windows it adds up were given new phases, and where a band holds noise (hats, a
// snare's rattle, breath, room) they add up partly out of phase. The finer engine's short
// window loses about 0.7..1 dB of steady noise in every band, its standard window about
// 0.4..0.6 dB, and music as much as its noise weighs in each band. The keeper measures,
// per channel and per band (eight bands of about an octave, 20 Hz up), the power of the
// input being heard and the power of the output, each averaged over about half a second
// of the music (the input's average counts in the input's time), and moves an equaliser
// on the output (a low shelf, six peaks an octave wide, a high shelf) until the two
// agree, slowly (over about a second) and within +-1.5 dB. So a tone, which loses
// nothing, is left as it is, and a band of noise gets back what it lost. With the pitch
// shifted, an output band is compared with the input band it came from.
//
// The meters take windows of 2048 frames every 1024 (Hann), both channels of a pair in one
// complex FFT. Everything is sized at init; the rest allocates nothing.
class LevelKeeper {
public:
    static constexpr int kFft = 2048, kHop = 1024, kBands = 8;
    static constexpr double kMaxDb = 1.5;   // the largest correction either way
    static constexpr double kMeterSeconds = 0.5;
    static constexpr double kLoopSeconds = 1.0;

    void init(int channels, double rate)
    {
        ch = channels;
        sr = rate;
        kappa = double(kHop) / (kLoopSeconds * rate);
        win.resize(kFft);
        double w2 = 0;
        for (int i = 0; i < kFft; ++i) {
            win[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * M_PI * i / kFft));
            w2 += double(win[size_t(i)]) * win[size_t(i)];
        }
        // the mean square a band's bins stand for
        norm = 2.0 / (double(kFft) * w2);
        // the twiddles of the stage of butterflies `half` apart, at [half, 2 half)
        twr.assign(kFft, 0.f);
        twi.assign(kFft, 0.f);
        for (int half = 1; half < kFft; half <<= 1)
            for (int k = 0; k < half; ++k) {
                twr[size_t(half + k)] = float(std::cos(-M_PI * k / half));
                twi[size_t(half + k)] = float(std::sin(-M_PI * k / half));
            }
        rev.resize(kFft);
        for (int i = 0, j = 0; i < kFft; ++i) {
            rev[size_t(i)] = j;
            int bit = kFft >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
        }
        re.assign(kFft, 0.f);
        im.assign(kFft, 0.f);
        for (Meter* m : {&in, &out}) {
            m->ring.assign(size_t(ch) * kFft, 0.f);
            m->power.assign(size_t(ch) * kBands, 0.0);
            m->bands.assign(size_t(ch) * kBands, 0.0);
            m->fill = 0;
            m->count = 0;
        }
        gainDb.assign(size_t(ch) * kBands, 0.0);
        eq.assign(size_t(ch) * kBands, Biquad{});
        setFactors(1.0, 1.0);
        for (int c = 0; c < ch; ++c)
            for (int b = 0; b < kBands; ++b)
                design(c, b);
    }

    // The next frames do not follow the last ones (the stretcher restarts): the meters
    // drop their partial windows and the equaliser starts from rest. What was learnt
    // stays.
    void restart()
    {
        in.fill = out.fill = 0;
        for (Biquad& e : eq)
            e.z1 = e.z2 = 0;
    }

    // The factors in force: the input's time runs 1 / stretch as fast as the output's,
    // and an output band holds what the pitch factor moved there.
    void setFactors(double stretch, double pitch)
    {
        inPerOut = 1.0 / stretch;
        if (pitch == mappedPitch)
            return;
        mappedPitch = pitch;
        const double top = 0.49 * sr;
        for (int b = 0; b < kBands; ++b) {
            const double lo = kEdges[b], hi = std::min({kEdges[b + 1], top, top * pitch});
            active[b] = hi > lo * 1.2;
            outLo[b] = std::max(1, int(std::lround(lo * kFft / sr)));
            outHi[b] = std::max(outLo[b] + 1, int(std::lround(hi * kFft / sr)));
            inLo[b] = std::max(1, int(std::lround(lo / pitch * kFft / sr)));
            inHi[b] = std::min(kFft / 2, std::max(inLo[b] + 1, int(std::lround(hi / pitch * kFft / sr))));
        }
    }

    // The next input frames do not follow the last ones.
    void restartInput() { in.fill = 0; }

    // Input frames now heard (planar, `n` of each channel).
    void input(const float* const* x, int n) { take(in, x, n); }

    // Applies the gains to `n` output frames in place (planar), then meters them.
    void output(float* const* x, int n)
    {
        int c = 0;
        for (; c + 1 < ch; c += 2) // two channels at once: their filters run side by side
            for (int b = 0; b < kBands; ++b)
                Biquad::runPair(eq[idx(c, b)], eq[idx(c + 1, b)], x[c], x[c + 1], n);
        for (; c < ch; ++c)
            for (int b = 0; b < kBands; ++b)
                eq[idx(c, b)].run(x[c], n);
        take(out, x, n);
    }

    double gainDbOf(int c, int b) const { return gainDb[idx(c, b)]; }

private:
    static constexpr double kEdges[kBands + 1] = {20, 150, 300, 600, 1200, 2400, 4800, 9600, 20000};

    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        void run(float* x, int n)
        {
            for (int i = 0; i < n; ++i) {
                const double v = x[i], y = b0 * v + z1;
                z1 = b1 * v - a1 * y + z2;
                z2 = b2 * v - a2 * y;
                x[i] = float(y);
            }
        }
        static void runPair(Biquad& e, Biquad& f, float* x, float* u, int n)
        {
            double z1 = e.z1, z2 = e.z2, w1 = f.z1, w2 = f.z2;
            for (int i = 0; i < n; ++i) {
                const double v = x[i], y = e.b0 * v + z1;
                const double s = u[i], t = f.b0 * s + w1;
                z1 = e.b1 * v - e.a1 * y + z2;
                z2 = e.b2 * v - e.a2 * y;
                w1 = f.b1 * s - f.a1 * t + w2;
                w2 = f.b2 * s - f.a2 * t;
                x[i] = float(y);
                u[i] = float(t);
            }
            e.z1 = z1, e.z2 = z2, f.z1 = w1, f.z2 = w2;
        }
    };

    struct Meter {
        std::vector<float> ring;    // ch planes of kFft: the window being filled
        std::vector<double> power;  // averaged mean square per channel and band
        std::vector<double> bands;  // the last window's
        int fill = 0;
        int64_t count = 0;          // windows measured
    };

    int ch = 2;
    double sr = 44100, kappa = 0.02, norm = 1, inPerOut = 1, mappedPitch = 0;
    std::vector<float> win, twr, twi, re, im;
    std::vector<int> rev;
    Meter in, out;
    int inLo[kBands] = {}, inHi[kBands] = {}, outLo[kBands] = {}, outHi[kBands] = {};
    bool active[kBands] = {};
    std::vector<double> gainDb;
    std::vector<Biquad> eq;

    size_t idx(int c, int b) const { return size_t(c) * kBands + size_t(b); }

    // The band's filter for its gain (RBJ shelves and peaks at the band's middle).
    void design(int c, int b)
    {
        const double A = std::pow(10.0, gainDb[idx(c, b)] / 40.0);
        const bool low = b == 0, high = b == kBands - 1;
        const double f0 = low ? kEdges[1] : high ? kEdges[kBands - 1] : std::sqrt(kEdges[b] * kEdges[b + 1]);
        const double w = 2 * M_PI * std::min(f0, 0.45 * sr) / sr, cs = std::cos(w), sn = std::sin(w);
        double b0, b1, b2, a0, a1, a2;
        if (low || high) {
            const double sq = 2 * std::sqrt(A) * sn / std::sqrt(2.0);
            const double s = high ? -1.0 : 1.0; // the high shelf mirrors the low one
            b0 = A * ((A + 1) - s * (A - 1) * cs + sq);
            b1 = s * 2 * A * ((A - 1) - s * (A + 1) * cs);
            b2 = A * ((A + 1) - s * (A - 1) * cs - sq);
            a0 = (A + 1) + s * (A - 1) * cs + sq;
            a1 = -s * 2 * ((A - 1) + s * (A + 1) * cs);
            a2 = (A + 1) + s * (A - 1) * cs - sq;
        } else {
            const double alpha = sn / (2 * 1.41);
            b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A;
            a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
        }
        Biquad& e = eq[idx(c, b)];
        e.b0 = b0 / a0, e.b1 = b1 / a0, e.b2 = b2 / a0, e.a1 = a1 / a0, e.a2 = a2 / a0;
    }

    void fft()
    {
        float* r = re.data();
        float* q = im.data();
        for (int i = 0; i < kFft; ++i) {
            const int j = rev[size_t(i)];
            if (i < j) {
                std::swap(r[i], r[j]);
                std::swap(q[i], q[j]);
            }
        }
        // the first two stages at once (twiddles 1 and -i)
        for (int i = 0; i < kFft; i += 4) {
            const float r0 = r[i] + r[i + 1], q0 = q[i] + q[i + 1], r1 = r[i] - r[i + 1], q1 = q[i] - q[i + 1];
            const float r2 = r[i + 2] + r[i + 3], q2 = q[i + 2] + q[i + 3];
            const float r3 = r[i + 2] - r[i + 3], q3 = q[i + 2] - q[i + 3];
            r[i] = r0 + r2, q[i] = q0 + q2;
            r[i + 2] = r0 - r2, q[i + 2] = q0 - q2;
            r[i + 1] = r1 + q3, q[i + 1] = q1 - r3;
            r[i + 3] = r1 - q3, q[i + 3] = q1 + r3;
        }
        for (int half = 4; half < kFft; half <<= 1) {
            const float* wr = twr.data() + half;
            const float* wi = twi.data() + half;
            for (int i = 0; i < kFft; i += 2 * half) {
                float* ar = r + i;
                float* ai = q + i;
                float* br = ar + half;
                float* bi = ai + half;
                for (int k = 0; k < half; ++k) {
                    const float vr = br[k] * wr[k] - bi[k] * wi[k], vi = br[k] * wi[k] + bi[k] * wr[k];
                    br[k] = ar[k] - vr;
                    bi[k] = ai[k] - vi;
                    ar[k] += vr;
                    ai[k] += vi;
                }
            }
        }
    }

    void take(Meter& m, const float* const* x, int n)
    {
        for (int done = 0; done < n;) {
            const int k = std::min(n - done, kFft - m.fill);
            for (int c = 0; c < ch; ++c)
                std::copy(x[c] + done, x[c] + done + k, m.ring.data() + size_t(c) * kFft + size_t(m.fill));
            m.fill += k;
            done += k;
            if (m.fill < kFft)
                continue;
            measure(m);
            // the windows overlap by half
            for (int c = 0; c < ch; ++c) {
                float* plane = m.ring.data() + size_t(c) * kFft;
                std::copy(plane + kHop, plane + kFft, plane);
            }
            m.fill = kFft - kHop;
        }
    }

    void measure(Meter& m)
    {
        const bool isIn = &m == &in;
        const int* lo = isIn ? inLo : outLo;
        const int* hi = isIn ? inHi : outHi;
        std::fill(m.bands.begin(), m.bands.end(), 0.0);
        for (int c0 = 0; c0 < ch; c0 += 2) {
            const int c1 = c0 + 1;
            const float* x0 = m.ring.data() + size_t(c0) * kFft;
            const float* x1 = c1 < ch ? m.ring.data() + size_t(c1) * kFft : nullptr;
            for (int i = 0; i < kFft; ++i) {
                re[size_t(i)] = x0[i] * win[size_t(i)];
                im[size_t(i)] = x1 ? x1[i] * win[size_t(i)] : 0.f;
            }
            fft();
            for (int b = 0; b < kBands; ++b) {
                double p0 = 0, p1 = 0;
                for (int k = lo[b]; k < hi[b]; ++k) {
                    // the two channels' spectra out of the one of (c0 + i c1)
                    const size_t j = size_t(k), jm = size_t(kFft - k);
                    const double sr0 = double(re[j]) + re[jm], si0 = double(im[j]) - im[jm];
                    const double dr = double(re[j]) - re[jm], di = double(im[j]) + im[jm];
                    p0 += sr0 * sr0 + si0 * si0;
                    p1 += dr * dr + di * di;
                }
                m.bands[idx(c0, b)] = 0.25 * p0 * norm;
                if (x1)
                    m.bands[idx(c1, b)] = 0.25 * p1 * norm;
            }
        }
        // Averaged over about kMeterSeconds of the output's time; at first over all so far.
        ++m.count;
        const double frames = kMeterSeconds * sr * (isIn ? inPerOut : 1.0);
        const double a = std::max(1.0 / double(m.count), 1.0 - std::exp(-double(kHop) / frames));
        for (size_t i = 0; i < m.power.size(); ++i)
            m.power[i] += a * (m.bands[i] - m.power[i]);
        if (isIn || in.count == 0)
            return;
        // Each output window moves the gains a step towards what makes the levels agree.
        for (int c = 0; c < ch; ++c)
            for (int b = 0; b < kBands; ++b) {
                const double pi = in.power[idx(c, b)], po = out.power[idx(c, b)];
                if (!active[b] || pi < kFloor || po < kFloor)
                    continue;
                const double err = std::clamp(10.0 * std::log10(pi / po), -3.0, 3.0);
                const double g = std::clamp(gainDb[idx(c, b)] + kappa * err, -kMaxDb, kMaxDb);
                if (g != gainDb[idx(c, b)]) {
                    gainDb[idx(c, b)] = g;
                    design(c, b);
                }
            }
    }

    static constexpr double kFloor = 1e-10; // -100 dB: bands with nothing in them stay as they are
};

} // namespace

struct TimeStretcher::Impl {
    int step = 128;
    int ch = 2;
    float rate = 44100.f;
    Engine engine = Engine::Faster;
    int cap = kUncapped;
    int fadeLen = 441;

    float stretch = 1.f, pitch = 1.f;

    // The engine only stretches; its pitch scale stays 1. The pitch is shifted by
    // resampling the input first: `speed` (the pitch factor) input frames go into each
    // frame of the history, and the engine stretches the history by rs = stretch x pitch.
    // A pure change of rate (stretch x pitch = 1: the deck's rate factor with key lock
    // off) is then heard through the bypass, which plays the resampled history; the engine
    // is left running only while something is stretched, and never at a ratio of
    // exactly 1. (Run at a stretch and pitch whose product is 1, Rubber Band switches
    // between its resampler alone and its full path on its own, and a held tone dipped by
    // 3..17 dB at each switch.)
    float rs = 1.f;
    double speed = 1.0;
    std::vector<float> raw;     // ch planes of kRawFrames: the caller's input
    int64_t rawFed = 0;         // caller frames taken since the last reset
    double rpos = 0.0;          // caller position of the next history frame
    std::vector<double> srcPos; // kHistoryFrames: the caller position of each history frame
    std::vector<float> kernel;  // Kaiser-windowed sinc, kKernelRes points per zero crossing

    // Input history, indexed by absolute input frame (from the last reset).
    std::vector<float> hist; // ch planes of kHistoryFrames
    int64_t fed = 0;

    // One engine, the input it is fed and the output it made. The stretcher hears one,
    // `L`; the finer engines have a second, `next`, that takes over where the input
    // jumps (a loop's end to its start) once announced (spliceAhead below).
    struct Lane {
        std::unique_ptr<RubberBand::RubberBandStretcher> rb;
        // Stretched output queue, with the input advance each frame stands for.
        std::vector<float> fifo; // ch planes of kFifoFrames
        std::vector<float> fifoAdv;
        int64_t fifoRead = 0, fifoWrite = 0;
        int64_t feedPos = 0;              // next input frame the engine gets
        int64_t silentBefore = INT64_MIN; // frames before this go to the engine as silence
        int64_t discardLeft = 0;          // start delay still to drop from the engine's output
        int64_t produced = 0;             // frames the engine gave since it was primed
        double yield = 1.0;               // output per input frame it gave at its last feed
        // How far the input its output stands for runs ahead of the time position (input
        // frames): the cross-fade from the bypass lines the engine up with the bypass by
        // the waveform, and on a held tone that can be a few periods off its delay.
        double offset = 0.0;
        // The part of the offset the alignment at a jump added (input frames, at most
        // spliceShift output frames either way): the next jump's engine is lined up with
        // the offset without it, so that no jump adds to what the last one moved.
        double shift = 0.0;
        // The finer engines' output keeps the input's level band by band.
        LevelKeeper keeper;
        // Input frames [bufFrom, bufTo) come from `buf` (ch planes of kSpliceFrames) instead
        // of the history; the frames after it from the history again, or, without
        // `histAfter`, as silence.
        const float* buf = nullptr;
        int64_t bufFrom = 0, bufTo = 0;
        bool histAfter = true;
    };
    Lane L, next;
    bool withNext = false; // `next` has an engine

    std::vector<float> scratch; // ch planes of kChunk
    std::vector<float*> scratchPtr;

    bool rbActive = false;   // the stretcher path produces output
    // LeadIn: the bypass path is still heard while the stretcher, started at the frame
    // where the lead-in ends, gets its start fill a piece at a time; then the cross-fade.
    enum class Fade { None, LeadIn, ToStretch, ToBypass } fade = Fade::None;
    int leadLeft = 0;        // bypass frames still to hand out before the cross-fade
    int paceCredit = 0;      // output frames since the last feed of the lead-in
    int fadePos = 0;         // frames of the fade done

    int64_t bypassRead = 0;  // next input frame the bypass path hands out
    // The cross-fade about to start looks for the offset where the two paths agree.
    bool alignPending = false;
    std::vector<float> alignFixed, alignMoving; // ch planes of alignStride each
    std::vector<double> alignScores;            // the scores of every second offset a jump's look takes
    int alignStride = 0;

    bool keeping = false;    // the lanes' level keepers work (the finer engines)
    int64_t heard = -1;      // next input frame the keeper's input meter takes (-1: none)
    double timePos = 0.0;
    int64_t shortfall = 0;

    // What other threads may read while the render thread runs (the deck asks for its
    // position from the engine thread).
    std::atomic<int64_t> pubPos{0}, pubFed{0}, pubShort{0};
    void publish()
    {
        pubPos.store(int64_t(std::floor(callerPos(timePos))), std::memory_order_relaxed);
        pubFed.store(rawFed, std::memory_order_relaxed);
        pubShort.store(shortfall, std::memory_order_relaxed);
    }

    float* histPlane(int c) { return hist.data() + size_t(c) * kHistoryFrames; }
    float* fifoPlane(int c) { return L.fifo.data() + size_t(c) * kFifoFrames; }
    const float* histPlane(int c) const { return hist.data() + size_t(c) * kHistoryFrames; }
    int64_t histStart() const { return std::max<int64_t>(0, fed - kHistoryFrames); }
    int64_t fifoSize() const { return L.fifoWrite - L.fifoRead; }
    static int64_t fifoSize(const Lane& x) { return x.fifoWrite - x.fifoRead; }

    void init()
    {
        using RB = RubberBand::RubberBandStretcher;
        // The engine's pitch scale stays 1 (the resampler in front of it shifts the
        // pitch). The faster engine's fast pitch mode keeps its own resampler off then;
        // in the consistent mode it would run always and rebuild, allocating, its tables
        // at every change of the stretch. The finer engine keeps the consistent mode.
        //
        // The faster engine runs with smooth transients: no phase resets. Its onset
        // detector counts the bins that rose by 3 dB against all bins above its floor,
        // so a sustained tone (a sine, a bass note, a pad) trips it every few chunks; in
        // the crisp mode each such "onset" resets every bin's phase, and the tone jumps
        // in pitch (several hundred cents over about one window, some 3000 frames
        // apart). The mixed mode spares only the band of about 150 Hz..1 kHz and still
        // breaks bass and 1 kHz tones. Without resets the onsets soften by a few
        // milliseconds, which the ear forgives far more readily than a warbling sustain.
        // Its phases run bin by bin (independent): the laminar mode locks bins to the
        // nearest spectral peak, and after the instance has run at other ratios (the
        // warm-up below, any earlier track) a reset does not clear all of what that
        // locking depends on, so two notes a fifth apart came out with the upper one
        // swinging by 10..50 cents. Independent phases cost no more CPU.
        //
        // The faster engine is not level-true: with independent phases the overlapping
        // windows no longer add up in phase, and music loses about 3 dB in every band
        // (more in some, and unequally in the two channels). The finer engine keeps each
        // band within a few tenths of a dB at the usual tempos, so the deck's key lock
        // runs on it. It analyses both channels together, so the stereo image stays as it
        // was (each channel still gets its own magnitudes: a channel that is silent stays
        // silent), and it resamples in its consistent mode, so the pitch moving through 1
        // (key lock switched, a key shift) changes nothing in its pipeline: no jump, no
        // gap.
        //
        // The finer engine with its short window analyses one FFT size instead of three
        // and needs about a quarter of the work of its standard window: this is what a
        // key-locked deck can afford (two of them in a small share of a core; its standard
        // window, which halves a hat's rise to about 2..3.5 ms and keeps its pre-echo some
        // 10 dB lower, costs two decks more than a third of a core). It keeps tones
        // steadier than either other choice (no phase resets, no drift between bins); a
        // hat's 10-90 % rise takes about 4..7.5 ms (0.5 ms in the source), with a pre-echo
        // some 10..17 dB under its peak. Like every phase vocoder it loses some of the level of noise (steady noise
        // about 0.7..1 dB in every band, a groove's hats up to 0.7 dB); the level keeper
        // (above) gives it back, so every band stays within about 0.2 dB. (The other
        // choices measured: the faster engine with phase resets at onsets, crisp or
        // mixed, laminar or independent, keeps a groove's bands within about 0.6 dB and its
        // onsets sharp, but loses 1..3 dB of steady noise and jumps by hundreds to
        // thousands of cents on sustained tones at each reset; with channels together it
        // also carries a tone of one channel into the other; with smooth transients it
        // loses 2..4 dB everywhere.) Its pitch mode is the high-quality one, which at
        // pitch 1 costs as little as the fast one.
        RB::Options opts = RB::OptionProcessRealTime | RB::OptionThreadingNever;
        switch (engine) {
        case Engine::Finer:
            opts |= RB::OptionEngineFiner | RB::OptionPitchHighConsistency | RB::OptionChannelsTogether;
            break;
        case Engine::FinerShort:
            opts |= RB::OptionEngineFiner | RB::OptionWindowShort | RB::OptionPitchHighQuality |
                    RB::OptionChannelsTogether;
            break;
        case Engine::Faster:
            opts |= RB::OptionEngineFaster | RB::OptionPitchHighSpeed | RB::OptionTransientsSmooth |
                    RB::OptionPhaseIndependent;
            break;
        }
        keeping = engine != Engine::Faster;
        withNext = withNext && lazy();
        for (Lane* x : {&L, &next}) {
            if (x == &next && !withNext)
                break;
            x->rb = std::make_unique<RB>(size_t(std::lround(rate)), size_t(ch), std::make_shared<QuietLog>(), opts,
                                         1.0, 1.0);
            x->rb->setMaxProcessSize(kChunk);
            x->fifo.assign(size_t(ch) * kFifoFrames, 0.f);
            x->fifoAdv.assign(kFifoFrames, 1.f);
            if (keeping)
                x->keeper.init(ch, rate);
        }
        if (withNext) {
            into.assign(size_t(ch) * kSpliceFrames, 0.f);
            onward.assign(size_t(ch) * kSpliceFrames, 0.f);
        }
        hist.assign(size_t(ch) * kHistoryFrames, 0.f);
        scratch.assign(size_t(ch) * kChunk, 0.f);
        scratchPtr.resize(ch);
        for (int c = 0; c < ch; ++c)
            scratchPtr[c] = scratch.data() + size_t(c) * kChunk;
        fadeLen = std::max(1, int(std::lround(rate * 0.01f)));
        joinLen = std::max(1, int(std::lround(rate * 0.000181f)));
        spliceShift = std::max(1, int(std::lround(rate * 0.0025f)));
        raw.assign(size_t(ch) * kRawFrames, 0.f);
        srcPos.assign(kHistoryFrames, 0.0);
        kernel.assign(size_t(kHalfTaps) * kKernelRes + 2, 0.f);
        auto bessel0 = [](double x) {
            double sum = 1, term = 1;
            for (int k = 1; k < 40; ++k) {
                term *= (x / (2 * k)) * (x / (2 * k));
                sum += term;
            }
            return sum;
        };
        for (int i = 0; i <= kHalfTaps * kKernelRes; ++i) {
            const double x = double(i) / kKernelRes, r = x / kHalfTaps;
            const double sinc = i == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            kernel[size_t(i)] = float(sinc * bessel0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) /
                                      bessel0(kKaiserBeta));
        }
        alignStride = kAlignMax + 2 * kAlignFrames + fadeLen;
        alignFixed.assign(size_t(ch) * size_t(alignStride), 0.f);
        alignMoving.assign(size_t(ch) * size_t(alignStride), 0.f);
        alignScores.assign(size_t(spliceShift + 2), 0.0); // (only the jump's look keeps its scores)
    }

    // Nothing to stretch: the bypass plays the (resampled) history.
    bool unity() const { return std::fabs(double(stretch) * double(pitch) - 1.0) < 1e-5; }

    float rawAt(int c, int64_t pos) const
    {
        if (pos < 0 || pos >= rawFed || pos < rawFed - kRawFrames)
            return 0.f;
        return raw[size_t(c) * kRawFrames + size_t(pos & (kRawFrames - 1))];
    }

    // At speed 1 on a whole frame the resampler copies; else it reads that many frames
    // of the caller's input beyond the position.
    bool copying() const { return speed == 1.0 && rpos == std::floor(rpos); }
    double cutoff() const { return kCutoff * std::min(1.0, 1.0 / speed); }
    int lookahead() const { return copying() ? 0 : int(std::ceil(kHalfTaps / cutoff())) + 1; }

    // Turns the caller's input taken so far into history frames (at most `most`).
    void resample(int64_t most)
    {
        const double fc = cutoff();
        const double reach = kHalfTaps / fc;
        const int kernelEnd = kHalfTaps * kKernelRes;
        if (copying()) {
            // whole frames at speed 1: a plain copy, as far as the input goes
            const int64_t from = int64_t(rpos);
            const int64_t n = std::clamp<int64_t>(rawFed - from, 0, most);
            for (int64_t i = 0; i < n; ++i) {
                const size_t at = size_t((fed + i) & (kHistoryFrames - 1));
                const size_t src = size_t((from + i) & (kRawFrames - 1));
                for (int c = 0; c < ch; ++c)
                    histPlane(c)[at] = raw[size_t(c) * kRawFrames + src];
                srcPos[at] = double(from + i);
            }
            fed += n;
            rpos += double(n);
            return;
        }
        // otherwise the windowed sinc (the phase stays off the whole frames from here on)
        const int ahead = lookahead();
        for (int64_t made = 0; made < most; ++made) {
            if (int64_t(std::floor(rpos)) + ahead >= rawFed)
                break;
            const size_t at = size_t(fed & (kHistoryFrames - 1));
            float acc[kMaxChannels] = {};
            double wsum = 0;
            const int64_t j0 = int64_t(std::ceil(rpos - reach)), j1 = int64_t(std::floor(rpos + reach));
            for (int64_t j = j0; j <= j1; ++j) {
                const double x = std::fabs(rpos - double(j)) * fc * kKernelRes;
                const int k = int(x);
                if (k >= kernelEnd)
                    continue;
                const float f = float(x - double(k));
                const float w = kernel[size_t(k)] + f * (kernel[size_t(k) + 1] - kernel[size_t(k)]);
                wsum += w;
                for (int c = 0; c < ch; ++c)
                    acc[c] += w * rawAt(c, j);
            }
            const float g = wsum > 0 ? float(1.0 / wsum) : 0.f;
            for (int c = 0; c < ch; ++c)
                histPlane(c)[at] = acc[c] * g;
            srcPos[at] = rpos;
            ++fed;
            rpos += speed;
        }
    }

    // The caller position of history position `t`.
    double callerPos(double t) const
    {
        const int64_t i = int64_t(std::floor(t));
        double p;
        if (i >= fed) {
            p = rpos + (t - double(fed)) * speed;
        } else if (i < histStart()) {
            p = srcPos[size_t(histStart() & (kHistoryFrames - 1))];
        } else {
            const double a = srcPos[size_t(i & (kHistoryFrames - 1))];
            const double b = i + 1 < fed ? srcPos[size_t((i + 1) & (kHistoryFrames - 1))] : rpos;
            p = a + (t - double(i)) * (b - a);
        }
        return std::clamp(p, 0.0, double(rawFed));
    }

    // Hands the factors to an engine, touching only what changed (setting a pitch
    // scale, even 1, can start the resampler, and each change makes Rubber Band
    // recompute its increments).
    void applyRatios(Lane& x)
    {
        if (x.rb->getTimeRatio() != double(rs))
            x.rb->setTimeRatio(rs);
        if (x.rb->getPitchScale() != 1.0)
            x.rb->setPitchScale(1.0);
    }
    void applyRatios() { applyRatios(L); }

    // Moves everything an engine has ready into its output queue.
    void drain(Lane& x)
    {
        const float adv = 1.f / rs;
        for (;;) {
            int avail = x.rb->available();
            if (avail <= 0)
                break;
            int n = std::min(avail, kChunk);
            size_t got = x.rb->retrieve(scratchPtr.data(), size_t(n));
            if (got == 0)
                break;
            x.produced += int64_t(got);
            size_t from = 0;
            if (x.discardLeft > 0) {
                size_t drop = size_t(std::min<int64_t>(x.discardLeft, int64_t(got)));
                x.discardLeft -= int64_t(drop);
                from = drop;
            }
            if (keeping && got > from) {
                float* kept[kMaxChannels];
                for (int c = 0; c < ch; ++c)
                    kept[c] = scratchPtr[c] + from;
                x.keeper.output(kept, int(got - from));
            }
            for (size_t i = from; i < got; ++i) {
                if (fifoSize(x) >= kFifoFrames)
                    break; // cannot happen with the sizes above; drop rather than overwrite
                size_t w = size_t(x.fifoWrite & (kFifoFrames - 1));
                for (int c = 0; c < ch; ++c)
                    x.fifo[size_t(c) * kFifoFrames + w] = scratchPtr[c][i];
                x.fifoAdv[w] = adv;
                ++x.fifoWrite;
            }
        }
    }

    // The finer engine gets its input as its output needs it. (The faster engine gets it
    // all at once: its output follows the pieces it is given, and its tones hold their
    // pitch best fed as much as there is.)
    bool lazy() const { return engine != Engine::Faster; }

    // The input frame `pos` as an engine gets it: silence before its start, its buffer
    // where it has one, else the history (silence where that does not reach).
    float inputAt(const Lane& x, int c, int64_t pos) const
    {
        if (pos < x.silentBefore)
            return 0.f;
        if (x.buf && pos >= x.bufFrom) {
            if (pos < x.bufTo)
                return x.buf[size_t(c) * kSpliceFrames + size_t(pos - x.bufFrom)];
            if (!x.histAfter)
                return 0.f;
        }
        return histAt(c, pos);
    }

    // The first input frame an engine cannot be fed yet: the history's end, unless its
    // buffer carries it further.
    int64_t reach(const Lane& x) const
    {
        if (!x.buf || (fed < x.bufFrom && x.silentBefore < x.bufFrom))
            return fed;
        if (!x.histAfter)
            return std::numeric_limits<int64_t>::max() / 4;
        return std::max(fed, x.bufTo);
    }

    // Feeds an engine its input (up to `upTo`), piece by piece, until its output queue
    // holds `target` frames. Frames before the start of the history (or before 0) are
    // fed as silence. Feeding only what the output needs spreads the work evenly over
    // the steps: the engine works a hop at a time, and a whole burst of input at once
    // (after a reset, or after a step that asked for much) would run several hops in
    // one step. At most `calls` pieces go in; answers how many did.
    int feedFor(Lane& x, int64_t target, int64_t upTo, int calls = kUncapped)
    {
        const int64_t in0 = x.feedPos, out0 = x.produced;
        // Only a feed into a full pipeline tells the current rate; the fill after a
        // reset gives little output for much input.
        const bool steady = x.rb->getSamplesRequired() <= x.rb->getInputIncrement();
        int pieces = 0;
        while (x.feedPos < upTo && fifoSize(x) < target && calls-- > 0) {
            // In real-time mode Rubber Band turns only about one chunk of each
            // process() call into output, so feed it in the pieces it asks for.
            const int64_t want = std::max<int64_t>(
                1, int64_t(std::max(x.rb->getSamplesRequired(), x.rb->getInputIncrement())));
            int n = int(std::min<int64_t>({int64_t(kChunk), upTo - x.feedPos, want}));
            for (int c = 0; c < ch; ++c)
                for (int i = 0; i < n; ++i)
                    scratchPtr[c][i] = inputAt(x, c, x.feedPos + i);
            x.rb->process(scratchPtr.data(), size_t(n), false);
            x.feedPos += n;
            ++pieces;
            drain(x);
        }
        const int64_t dIn = x.feedPos - in0;
        if (steady && dIn >= int64_t(x.rb->getInputIncrement()) && dIn > 0)
            x.yield = double(x.produced - out0) / double(dIn);
        return pieces;
    }
    int feedFor(int64_t target, int64_t upTo, int calls = kUncapped) { return feedFor(L, target, upTo, calls); }

    // Restarts an engine so that its first output lines up with input frame `at`, fed
    // from `from - pad` on (frames before `silentFrom` as silence); the output of the
    // pad and of the input before `at` is dropped.
    void primeLane(Lane& x, double at, int64_t from, int64_t silentFrom)
    {
        x.rb->reset();
        applyRatios(x);
        x.fifoRead = x.fifoWrite = 0;
        const int64_t pad = int64_t(x.rb->getPreferredStartPad());
        x.silentBefore = silentFrom;
        x.discardLeft = int64_t(x.rb->getStartDelay()) + std::max<int64_t>(0, std::llround((at - double(from)) * double(rs)));
        x.offset = 0.0;
        x.shift = 0.0;
        x.feedPos = from - pad;
        x.produced = 0;
        x.yield = rs;
        x.buf = nullptr;
        x.histAfter = true;
        if (keeping)
            x.keeper.restart();
    }

    // Restarts the stretcher so that its first output lines up with input frame `at`.
    // With `paced`, nothing goes in yet: the lead-in feeds it, and the stretcher starts
    // as the engine expects to start, on a pad of silence, followed by a run-in of the
    // input before `at` whose output is dropped. (Started on a pad that held the music
    // itself, the finer short-window engine saw a window full of sound after nothing at
    // all, and some 30..50 ms into its output now and then reset the phases of a held
    // tone against those it had made: the tone dipped by up to 12 dB for 15..20 ms, at a
    // few tempos and starting phases out of every hundred. Its start from silence swells
    // for about 20 ms; past that it holds every tone from its first hop on.)
    void prime(int64_t at, bool paced = false)
    {
        dropSplice();
        joinLeft = 0;
        const int64_t from = paced ? std::clamp<int64_t>(at - kRunInFrames, histStart(), at) : at;
        primeLane(L, double(at), from, paced ? from : INT64_MIN);
        rbActive = true;
        heard = -1;
        if (paced)
            return;
        // The start pad goes in at once (it gives no output of its own); what follows
        // waits until the output asks for it.
        feedFor(kFifoFrames, lazy() ? std::min(at, fed) : fed);
    }

    // A jump in the input announced ahead (spliceAhead): at input frame `spliceAt` the
    // frames stop following those before them (a loop's end to its start). A phase
    // vocoder that meets such a join in its input makes a dip of it: its windows across
    // the join hold a held tone twice, in two phases, and the short-window engine then
    // resets the tone's phases against those it had made (9..14 dB for 5..20 ms at a
    // jump of 30..330 degrees in a 1 kHz tone). So no engine is fed the join. `next`
    // starts as a stretcher starts from the bypass, on a pad of silence and a run-in of
    // the frames before the frame it jumps to (from `into`), fed one piece at a time in
    // steps where the engine heard does no work, until its output reaches a little past
    // `spliceAt` (Priming, then Ready); the engine heard is fed the frames that follow
    // where the jump leaves (`onward`) from `spliceAt` on, and the output switches to
    // `next` about the frame that stands for `spliceAt`, where the two agree best
    // (alignSwitch), with the shortest of fades (switchLanes). Where `next` is not ready
    // when the engine heard needs
    // the frames past the jump, the jump is fed to that engine as it comes. (Measured with
    // a loop 80 frames off a 1 kHz tone's period: unannounced, dips of 15..29 dB at most
    // wraps at 0.95..1.04; announced, none in 130 wraps at 0.90..1.10.)
    enum class Splice { None, Priming, Ready } splice = Splice::None;
    int64_t spliceAt = 0;
    int spliceLead = 0;      // frames of the run-in before spliceAt
    bool nextFresh = false;  // `next` restarted for the jump
    int onwardFrames = 0;
    std::vector<float> into, onward; // ch planes of kSpliceFrames each
    int sinceMainFed = 0, sinceNextFed = 0; // steps since each engine was last fed
    int steadySteps = 0;                    // steps since the factors last changed
    // The most frames of either side a jump takes; the run-in before the frame jumped
    // to; the frames from that frame on that `next` runs through before it is heard (as
    // many as it needs to be ready at any accepted stretch, and no more: the frames
    // after come from the history, where the input has jumped); the frames after the
    // jump's start the engine heard needs at least.
    static constexpr int kSpliceFrames = 8192;
    static constexpr int kSpliceRunIn = TimeStretcher::kSpliceRunIn;
    static constexpr int kSpliceInto = TimeStretcher::kSpliceAfter;
    static constexpr int kSpliceOnward = TimeStretcher::kSpliceAfter;
    // `next` gets a piece at most every kSplicePace steps, and only two steps or more
    // after the engine heard was fed (it works a hop every 512 output frames, four steps
    // of 128): so the two never work in the same step, nor, at 256 frames a render call,
    // in the same call. The jump must be announced this many steps ahead of the engine
    // heard reaching it (`next` needs about nine pieces), with factors that have held
    // for kSteadySteps.
    static constexpr int kSplicePace = 4;
    static constexpr int kSpliceLeadSteps = 48;
    static constexpr int kSteadySteps = 8;

    // Whether a jump at `at` can be taken now (see spliceAhead).
    bool canSplice(int64_t at) const
    {
        if (!withNext || !rbActive || fade != Fade::None || alignPending || splice != Splice::None || joinLeft > 0)
            return false;
        if (steadySteps < kSteadySteps || !copying() || fed != rawFed || rs < 0.5f || rs > 2.f)
            return false;
        // the engine heard still runs on the buffer of the last jump
        if (L.buf && L.feedPos < L.bufTo)
            return false;
        const double lead = double(at - L.feedPos) * double(rs) / double(step);
        return lead >= kSpliceLeadSteps && at - fed < kHistoryFrames / 4;
    }

    int spliceAhead(int64_t at, const float* const* in, int inFrames, int inLead, const float* const* on, int onFrames)
    {
        if (!canSplice(at) || inLead < 0 || inLead > inFrames || inFrames - inLead < kSpliceInto ||
            onFrames < kSpliceOnward)
            return Refused;
        for (int c = 0; c < ch; ++c)
            if (!in[c] || !on[c])
                return Refused;
        const int lead = std::min(inLead, kSpliceRunIn);
        const int count = lead + kSpliceInto;
        onwardFrames = std::min(onFrames, kSpliceFrames);
        for (int c = 0; c < ch; ++c) {
            std::copy(in[c] + (inLead - lead), in[c] + (inLead - lead) + count, into.data() + size_t(c) * kSpliceFrames);
            std::copy(on[c], on[c] + onwardFrames, onward.data() + size_t(c) * kSpliceFrames);
        }
        spliceAt = at;
        spliceLead = lead;
        splice = Splice::Priming;
        nextFresh = false; // restarted in its first paced step (a reset costs some 50 us)
        sinceNextFed = kSplicePace;
        return Ok;
    }

    // Restarts `next` for the jump. It is heard about where the output of the engine heard
    // reaches `spliceAt`, from the frame among its first ones that agrees best with that
    // engine's output past there (alignSwitch): its first frame stands for spliceShift
    // output frames before the one that keeps the grid the engine heard had before the
    // alignment of the last jump (its offset without its shift), or for the first frame of
    // the run-in where that does not reach so far back.
    void restartNext()
    {
        const double keep = double(spliceAt) - L.shift;
        const double head = std::max(double(spliceAt - spliceLead), keep - double(spliceShift) / double(rs));
        spliceNominal = std::max<int64_t>(0, std::llround((keep - head) * double(rs)));
        spliceHead = head;
        switchAt = -1;
        primeLane(next, head, spliceAt - spliceLead, spliceAt - spliceLead);
        next.offset = L.offset - L.shift;
        next.buf = into.data();
        next.bufFrom = spliceAt - spliceLead;
        next.bufTo = spliceAt + kSpliceInto;
        next.histAfter = true;
        if (keeping) {
            // what the engine heard has learnt of the levels (the sizes agree: no allocation)
            next.keeper = L.keeper;
            next.keeper.restart();
        }
        nextFresh = true;
    }

    // Forgets the jump (the callers see to the engine heard's buffer).
    void dropSplice()
    {
        splice = Splice::None;
    }

    // The jump is called off while the engine heard has not gone past it.
    void cancelSplice()
    {
        if (splice == Splice::None || L.feedPos > spliceAt)
            return;
        if (L.buf == onward.data())
            L.buf = nullptr;
        splice = Splice::None;
    }

    // The input from `from` on follows the frames the jump left, `onward` (the caller
    // left its loop after its input had jumped): the engine heard goes on through them
    // and the history from `from`, and `next` is not heard.
    bool carryOn(int64_t from)
    {
        if (splice == Splice::None || from < spliceAt || from - spliceAt > onwardFrames ||
            L.feedPos > spliceAt + onwardFrames)
            return false;
        L.buf = onward.data();
        L.bufFrom = spliceAt;
        L.bufTo = from;
        L.histAfter = true;
        splice = Splice::None;
        return true;
    }

    // Once a step: `next` gets its piece when the pace allows, and once its output
    // reaches the jump, the engine heard is fed the frames that follow where the jump
    // leaves.
    void primeNext(bool mainFed)
    {
        sinceMainFed = mainFed ? 0 : sinceMainFed + 1;
        ++sinceNextFed;
        if (splice != Splice::Priming)
            return;
        if (sinceMainFed >= 2 && sinceNextFed >= kSplicePace) {
            if (!nextFresh) {
                restartNext();
                sinceNextFed = 0;
            } else if (feedFor(next, nextReady(), reach(next), 1) > 0) {
                sinceNextFed = 0;
            }
        }
        if (nextFresh && next.discardLeft == 0 && fifoSize(next) >= nextReady()) {
            splice = Splice::Ready;
            readyExtra = 0;
            L.buf = onward.data();
            L.bufFrom = spliceAt;
            L.bufTo = spliceAt + onwardFrames;
            L.histAfter = false;
        }
    }

    // The input frame the output stands for spliceShift output frames on, on the grid a
    // jump is lined up against: where it reaches the jump, the switch is chosen
    // (alignSwitch).
    double gridAhead() const
    {
        const double on = double(spliceShift) / double(rs);
        return fade == Fade::ToBypass ? double(bypassRead) + on : timePos + L.offset - L.shift + on + 0.5 / double(rs);
    }

    // The output `next` makes before it is ready: what the switch looks among and compares,
    // and a step.
    int64_t nextReady() const { return spliceNominal + spliceShift + std::max(fadeLen, step); }

    // Feeds the engine heard for the step; before `next` is ready it is not fed past the
    // jump, and where it needs to be, the jump is given up.
    int feedMain(int64_t target)
    {
        if (splice == Splice::Ready) {
            // What the switch compares and the join's fade, wherever in the step they fall:
            // from 8 steps before the output reaches where the switch is chosen, a step more
            // at a time, so that the engine heard works no more than two steps' worth in any
            // one. (Not before: the engine's output made earlier than it is heard meets its
            // level keeper's input meter at other times.)
            const int most = 2 * spliceShift + fadeLen + joinLen;
            if (readyExtra > 0 || double(spliceAt) - gridAhead() <= double(spliceShift + 8 * step) / double(rs))
                readyExtra = std::min(readyExtra + step, most);
            target += readyExtra;
        }
        if (splice != Splice::Priming)
            return feedFor(target, reach(L));
        int pieces = feedFor(target, std::min(reach(L), spliceAt));
        if (fifoSize() < target && L.feedPos >= spliceAt) {
            splice = Splice::None;
            pieces += feedFor(target, reach(L));
        }
        return pieces;
    }

    // Where `next` is heard from. It starts the tone at the phase the tone has at the frame
    // jumped to, while the engine heard has brought it to wherever the loop's length in its
    // output, against the tone's period, put it: a loop that fits the music unstretched
    // joins the tone to itself, stretched, in a jump of phase (95 degrees of a held 1 kHz
    // tone at each wrap of a loop of four beats at 120 BPM key-locked at -5 %: the tone's
    // own level in the 5 ms where the jump fell dipped by up to 6 dB, at other lengths and
    // tempos by up to 22 dB, heard as a tick), and one that does not fit joins it where the
    // loop does. So before the engine heard reaches the jump, the
    // output of `next` is looked among, spliceShift either way of the frame that keeps the
    // grid, for the frames that agree best over 10 ms with the output of the engine heard
    // past the jump (it goes on through the frames that follow where the jump leaves), as
    // the cross-fades of the bypass are lined up; of those about as good (within
    // kSpliceSlack of the best), the nearest to that grid (a held tone agrees as well a
    // period either way). Where those frames come later than the engine heard would have
    // them, that engine is heard up to the jump and `next` from the frames it has before
    // the one jumped to (from its run-in); where earlier, `next` is heard from the frame
    // jumped to, that much before the engine heard reaches the jump, and the last frames of
    // that engine's turn are not heard: the frames a jump lands on (a loop's first beat)
    // are always heard whole. The beats move by 2.5 ms at most, and never further: each
    // jump is lined up against the grid as it was before the last one's alignment (the
    // shift of the engine heard is not carried on), and the time position goes on as it was.
    void alignSwitch()
    {
        // the frame of the engine heard that stands for the jump, and the frame of `next`
        // that stands for the frame jumped to
        const int64_t q0 = std::max<int64_t>(
            0, int64_t(std::ceil((double(spliceAt) - timePos - L.offset - 0.5 / double(rs)) * double(rs))));
        const int64_t c0 = std::max<int64_t>(0, std::llround((double(spliceAt) - spliceHead) * double(rs)));
        const int len = fadeLen;
        const int64_t span = spliceNominal + spliceShift;
        int64_t d = c0; // without a look, the grid of the engine heard
        if (fade == Fade::None && fifoSize(L) >= q0 + len && fifoSize(next) >= span + len) {
            copyQueue(alignFixed.data(), L, L.fifoRead + q0, len);
            copyQueue(alignMoving.data(), next, next.fifoRead, span + len);
            d = bestOffset(alignFixed.data(), alignMoving.data(), len, span, std::min(spliceNominal, span),
                           kSpliceSlack);
        }
        const int64_t early = std::min(q0, std::max<int64_t>(0, d - c0));
        switchAt = L.fifoRead + q0 - early;
        nextDrop = std::min(d - early, fifoSize(next));
        nextShift = double(d - spliceNominal) / double(rs);
    }
    int spliceShift = 110;      // output frames either way: 2.5 ms
    static constexpr double kSpliceSlack = 0.02;
    double spliceHead = 0;      // the input frame the first frame of `next` stands for
    int64_t spliceNominal = 0;  // frames of `next` before the one that keeps the grid
    int64_t switchAt = -1;      // the frame of the engine heard `next` takes over at (-1: not looked yet)
    int64_t nextDrop = 0;       // frames of `next` not heard
    int readyExtra = 0;         // output the engine heard holds beyond a step, once `next` is ready
    double nextShift = 0;       // the shift `next` is heard with

    // The output reaches the frame alignSwitch chose: `next` is heard from here, and the
    // engine left waits for the next jump. The engine left fades out under it over joinLen
    // frames, so that the two sides join without a step in the waveform: a hard switch
    // leaves one where the two engines' waveforms meet a little apart (a tick; at 10 of 130
    // joins of a tone, a click to a detector), and a fade of 8 frames leaves none. Short, so
    // that it leaves a transient on the frame jumped to as it is (over 32 frames, the copy of
    // a click the engine left has from after a loop's end thinned the one on the loop's
    // first frame, in other phases, until a detector missed it).
    void switchLanes()
    {
        next.fifoRead += nextDrop;
        next.offset = L.offset - L.shift + nextShift;
        next.shift = nextShift;
        std::swap(L, next);
        splice = Splice::None;
        switchAt = -1;
        joinLeft = joinLen;
    }
    int joinLen = 8;   // about 0.18 ms
    int joinLeft = 0;  // frames of the join's fade still to do

    // Leaving the unity bypass, the finer engines first run through their start fill
    // (three or four hops of work before the first output frame): done in one step, it
    // made that step cost several times a normal one, and two decks switched together
    // (key lock on both, a sync) put it into one render call. So the bypass goes on for a
    // lead-in of kLeadFrames while the stretcher, started on its pad of silence and the
    // run-in before the frame where the lead-in ends, is fed one piece for every
    // kPaceFrames of output (about twice what a running stretcher takes, so never more
    // than one piece in a render call of 256 frames); then the cross-fade starts, on a
    // stretcher that is running.
    // The new tempo is heard that much later (about 70 ms); the time position follows
    // what is heard throughout.
    static constexpr int kLeadFrames = 3072, kPaceFrames = 256;
    // The input before the lead-in's end that the stretcher runs through unheard: twice
    // what its start from silence takes to settle.
    static constexpr int kRunInFrames = 2048;
    static constexpr int kAlignFrames = 192;
    static constexpr int kAlignMax = 4096; // the most stretched frames looked among

    void startLeadIn()
    {
        // Started kAlignFrames early, the stretcher has its output at the lead-in's end
        // about that much ahead, and the cross-fade looks for the frame that agrees
        // within twice that.
        prime(bypassRead + kLeadFrames - kAlignFrames, true);
        fade = Fade::LeadIn;
        alignPending = true;
        leadLeft = kLeadFrames;
        paceCredit = std::max(0, kPaceFrames - step); // the first piece goes in with the next step
    }

    void resetAll()
    {
        fed = 0;
        rawFed = 0;
        rpos = 0.0;
        bypassRead = 0;
        timePos = 0.0;
        L.fifoRead = L.fifoWrite = 0;
        fade = Fade::None;
        fadePos = 0;
        alignPending = false;
        dropSplice();
        L.buf = nullptr;
        joinLeft = 0;
        if (unity()) {
            rbActive = false;
        } else {
            prime(0);
        }
        publish();
    }

    void applyFactors(float s, float p)
    {
        const bool wasUnity = unity();
        const bool changed = s != stretch || p != pitch;
        const bool newSpeed = double(p) != speed;
        stretch = s;
        pitch = p;
        speed = double(p);
        const bool nowUnity = unity();
        rs = nowUnity ? 1.f : float(double(s) * double(p));
        if (keeping) {
            L.keeper.setFactors(rs, 1.0);
            if (withNext)
                next.keeper.setFactors(rs, 1.0);
        }
        if (changed) {
            steadySteps = 0;
            // `next`'s run-in was made at the ratio it started with: its output would not
            // line up with the jump. Once it is ready, it follows the factors as the engine
            // heard does; a new pitch resamples the history from here on, which its buffer
            // does not hold.
            if (splice == Splice::Priming || (newSpeed && fed < spliceAt))
                cancelSplice();
            else if (splice == Splice::Ready && newSpeed)
                next.bufTo = std::max(next.bufFrom, std::min(next.bufTo, std::max(next.feedPos, fed)));
        }
        if (splice == Splice::Ready)
            applyRatios(next);
        if (!rbActive) {
            if (!nowUnity && lazy()) {
                startLeadIn();
            } else if (!nowUnity) {
                prime(bypassRead);
                fade = Fade::ToStretch;
                fadePos = 0;
            }
            publish();
            return;
        }
        applyRatios();
        if (wasUnity == nowUnity)
            return;
        if (nowUnity && fade == Fade::LeadIn) {
            // Nothing of the stretcher was heard yet: the bypass just goes on.
            rbActive = false;
            fade = Fade::None;
            alignPending = false;
        } else if (nowUnity) {
            // Leaving the stretcher: the bypass path continues where the listener is.
            int64_t at = std::llround(timePos);
            at = std::clamp(at, histStart(), fed);
            int done = fade == Fade::ToStretch ? fadeLen - fadePos : 0;
            if (fade != Fade::ToStretch) {
                bypassRead = at;
                alignPending = true;
            }
            fade = Fade::ToBypass;
            fadePos = done;
        } else if (fade == Fade::ToBypass) {
            int done = fadeLen - fadePos;
            fade = Fade::ToStretch;
            fadePos = done;
            timePos = double(bypassRead);
            alignPending = false;
        }
        publish();
    }

    // The stretched output the queue should hold after a step: one step, and before a
    // cross-fade starts all of the fade and the range its offset is looked for in. (During
    // the lead-in the queue fills towards that at its pace.)
    int64_t fillTarget() const
    {
        if (!alignPending)
            return step;
        if (fade == Fade::LeadIn)
            return step + fadeLen + alignSpan();
        if (fade == Fade::ToBypass)
            return step + fadeLen;
        return step;
    }

    // The stretched frames the lead-in's end chooses among.
    int64_t alignSpan() const
    {
        return std::min<int64_t>(kAlignMax, int64_t(std::ceil(2 * kAlignFrames * rs)));
    }

    // Finds the offset (0..span) at which `len` frames of `moving` (ch planes of
    // `stride`) agree best with the first `len` frames of `fixed` (ch planes of `stride`)
    // by normalised correlation; `prefer` wins unless another offset is clearly better.
    // With `slack`, the offset nearest to `prefer` of those that come within that share of
    // the best. Every second offset first, then the neighbours of the one chosen.
    int64_t bestOffset(const float* fixed, const float* moving, int len, int64_t span, int64_t prefer,
                       double slack = 0.0)
    {
        auto score = [&](int64_t d) {
            float xy = 0, yy = 0;
            for (int c = 0; c < ch; ++c) {
                const float* x = fixed + size_t(c) * alignStride;
                const float* y = moving + size_t(c) * alignStride + d;
                for (int i = 0; i < len; ++i)
                    xy += x[i] * y[i], yy += y[i] * y[i];
            }
            return yy > 0 ? double(xy) / std::sqrt(double(yy)) : 0.0;
        };
        int64_t best = prefer;
        double bestScore = score(prefer) * 1.001 + 1e-9;
        if (slack <= 0.0) {
            for (int64_t d = 0; d <= span; d += 2)
                if (const double sc = score(d); sc > bestScore)
                    bestScore = sc, best = d;
        } else {
            double top = bestScore;
            const int64_t n = std::min<int64_t>(span / 2 + 1, int64_t(alignScores.size()));
            for (int64_t i = 0; i < n; ++i)
                top = std::max(top, alignScores[size_t(i)] = score(2 * i));
            const double enough = top > 0 ? top * (1.0 - slack) : top;
            bool found = bestScore >= enough;
            for (int64_t i = 0; i < n; ++i)
                if (alignScores[size_t(i)] >= enough &&
                    (!found || std::llabs(2 * i - prefer) < std::llabs(best - prefer)))
                    bestScore = alignScores[size_t(i)], best = 2 * i, found = true;
        }
        for (int64_t d : {best - 1, best + 1})
            if (d >= 0 && d <= span)
                if (const double sc = score(d); sc > bestScore)
                    bestScore = sc, best = d;
        return best;
    }

    // Copies `n` frames of the history from `at` (each channel to a plane of
    // alignStride of `to`).
    void copyHistory(float* to, int64_t at, int64_t n) const
    {
        for (int c = 0; c < ch; ++c)
            for (int64_t i = 0; i < n; ++i)
                to[size_t(c) * alignStride + size_t(i)] = histAt(c, at + i);
    }

    void copyQueue(float* to, int64_t from, int64_t n) const { copyQueue(to, L, from, n); }
    void copyQueue(float* to, const Lane& x, int64_t from, int64_t n) const
    {
        for (int c = 0; c < ch; ++c) {
            const float* f = x.fifo.data() + size_t(c) * kFifoFrames;
            for (int64_t i = 0; i < n; ++i)
                to[size_t(c) * alignStride + size_t(i)] = f[size_t((from + i) & (kFifoFrames - 1))];
        }
    }

    // Leaving the stretcher: a phase vocoder's output does not keep the exact offset
    // to its input that its position says (its phases run on from what it heard, and
    // after a pitch or tempo move its delay moves by some frames), so a tone faded
    // into a copy of itself that was out of phase and dipped by up to 20 dB. The bypass
    // starts instead where the input agrees best with the stretched output the fade
    // hears, within kAlignFrames of the position.
    void alignBypass()
    {
        alignPending = false;
        const int len = int(std::min<int64_t>(fadeLen, fifoSize()));
        if (len < 16)
            return;
        const int64_t lo = std::max(histStart(), bypassRead - kAlignFrames);
        const int64_t span = std::min<int64_t>(bypassRead + kAlignFrames, fed - len) - lo;
        if (span < 0 || bypassRead < lo)
            return;
        copyQueue(alignFixed.data(), L.fifoRead, len);
        copyHistory(alignMoving.data(), lo, span + len);
        bypassRead = lo + bestOffset(alignFixed.data(), alignMoving.data(), len, span, bypassRead - lo);
        timePos = double(bypassRead);
        L.offset = 0.0;
    }

    // Reaching the stretcher after the lead-in: the stretched frames before the one that
    // agrees best with the bypass are dropped.
    void alignStretch()
    {
        alignPending = false;
        const int64_t avail = fifoSize();
        const int len = int(std::min<int64_t>(fadeLen, std::min<int64_t>(avail, fed - bypassRead)));
        // (started kAlignFrames early: the stretched frame at the queue's head stands for
        // that much before the bypass)
        L.offset = -double(kAlignFrames);
        if (len < 16)
            return;
        const int64_t span = std::min<int64_t>(avail - len, alignSpan());
        copyHistory(alignFixed.data(), bypassRead, len);
        copyQueue(alignMoving.data(), L.fifoRead, span + len);
        const int64_t nominal = std::llround(kAlignFrames * rs);
        const int64_t drop = bestOffset(alignFixed.data(), alignMoving.data(), len, span, std::min<int64_t>(span, nominal));
        L.fifoRead += drop;
        L.offset = double(drop - nominal) / double(rs);
    }

    // The caller frames the next step needs: what makes the history frames it needs.
    int need() const
    {
        const int64_t n = needHistory();
        if (n <= 0)
            return 0;
        const double last = rpos + double(n - 1) * speed;
        const int64_t want = int64_t(std::floor(last)) + lookahead() + 1 - rawFed;
        return int(std::clamp<int64_t>(want, 0, cap));
    }

    // History frames the next step needs beyond those made.
    int64_t needHistory() const
    {
        int64_t n = 0;
        const bool bypassPath = !rbActive || fade != Fade::None;
        if (bypassPath)
            n = std::max<int64_t>(n, bypassRead + step + (alignPending ? fadeLen + kAlignFrames : 0) - fed);
        if (rbActive) {
            // Output still missing for this step, counting the start delay that is
            // dropped from the stretcher's output before anything is heard.
            const int64_t held = fifoSize() + int64_t(std::max(0, L.rb->available())) - L.discardLeft;
            // Keep one nominal chunk of output in reserve beyond the step: Rubber Band's
            // output per chunk dips now and then (transients, drift correction).
            const int64_t inc = std::max<int64_t>(1, int64_t(L.rb->getInputIncrement()));
            const int64_t reserve = int64_t(std::ceil(double(inc) * double(rs)));
            const int64_t want = fillTarget();
            if (held < want) {
                // Rubber Band works in chunks: once it has what getSamplesRequired() asks,
                // each further input increment yields output at about the rate observed
                // lately (which ramps towards the stretch factor after a reset). Ask for
                // enough chunks at that rate, with a margin; a surplus waits in the queue
                // and the next steps ask for nothing.
                const int64_t deficit = want + reserve - held;
                const double rateNow = std::max(0.02 * double(rs),
                                                std::min(double(rs), L.yield));
                const double perChunk = std::max(1.0, double(inc) * rateNow * 0.75);
                const int64_t chunks = int64_t(std::ceil(double(deficit) / perChunk)) + 2;
                // and never less than the input the deficit stands for at that rate
                const int64_t atRate = int64_t(std::ceil(double(deficit) / (rateNow * 0.75)));
                int64_t ask = int64_t(L.rb->getSamplesRequired()) + std::max(chunks * inc, atRate + 2 * inc);
                // Until the faster engines have given their first output, their pipelines
                // are still filling and give less than the chunk count says; two start
                // pads more covers that. (Asked for, not worked on: the short window's
                // engine is fed only what its output needs.) The finer engine with its
                // standard window asks for what it needs itself (getSamplesRequired).
                if (L.produced == 0 && engine != Engine::Finer)
                    ask += 2 * int64_t(L.rb->getPreferredStartPad());
                // What the history holds for the stretcher already counts.
                // (Started ahead for a lead-in, the stretcher may wait for frames not
                // taken yet: those count too.)
                n = std::max<int64_t>(n, ask - (fed - L.feedPos));
            }
            // Fed from a buffer past a jump, the engine needs no history there, but the
            // input goes on as before: the history reaches as far as the engine has gone
            // (the time position never passes the history's end, and the engine heard
            // after the jump reads on from it).
            if (L.buf)
                n = std::max<int64_t>(n, L.feedPos - fed);
        }
        return n;
    }

    float histAt(int c, int64_t pos) const
    {
        if (pos < histStart() || pos >= fed)
            return 0.f;
        return histPlane(c)[size_t(pos & (kHistoryFrames - 1))];
    }

    int run(const float* const* in, int n, float* const* out)
    {
        // 1. Take the input, resample it into the history (and feed the stretcher).
        for (int i = 0; i < n; ++i) {
            const size_t idx = size_t((rawFed + i) & (kRawFrames - 1));
            for (int c = 0; c < ch; ++c)
                raw[size_t(c) * kRawFrames + idx] = in[c][i];
        }
        rawFed += n;
        resample(kHistoryFrames / 2);
        if (rbActive && fade == Fade::LeadIn && leadLeft > step) {
            int calls = 0;
            for (paceCredit += step; paceCredit >= kPaceFrames; paceCredit -= kPaceFrames)
                ++calls;
            // Fed up to the output the cross-fade needs at its start; the rest as usual.
            feedFor(fillTarget() + int64_t(L.rb->getInputIncrement()), fed, calls);
        } else if (rbActive) {
            const bool mainFed = feedMain(lazy() ? fillTarget() : kFifoFrames) > 0;
            if (withNext)
                primeNext(mainFed);
        }
        steadySteps = std::min(steadySteps + 1, kSteadySteps);

        // 2. Hand out one step.
        for (int k = 0; k < step; ++k) {
            if (rbActive && fade == Fade::LeadIn && leadLeft == 0) {
                fade = Fade::ToStretch;
                fadePos = 0;
                if (alignPending)
                    alignStretch();
            }
            if (fade == Fade::ToBypass && alignPending)
                alignBypass();
            if (!rbActive || fade == Fade::LeadIn) {
                if (rbActive)
                    --leadLeft;
                bool have = bypassRead < fed;
                for (int c = 0; c < ch; ++c)
                    out[c][k] = histAt(c, bypassRead);
                if (!have)
                    ++shortfall;
                ++bypassRead;
                timePos = double(bypassRead);
                continue;
            }
            // Where the output nears the jump, where `next` is heard from is chosen; then
            // it is heard from there.
            if (splice == Splice::Ready && switchAt < 0 && gridAhead() >= double(spliceAt))
                alignSwitch();
            if (splice == Splice::Ready && switchAt >= 0 && L.fifoRead >= switchAt)
                switchLanes();
            float adv = 0.f;
            bool haveS = fifoSize() > 0;
            size_t r = size_t(L.fifoRead & (kFifoFrames - 1));
            if (haveS) {
                adv = L.fifoAdv[r];
                ++L.fifoRead;
            }
            if (fade == Fade::None) {
                for (int c = 0; c < ch; ++c)
                    out[c][k] = haveS ? fifoPlane(c)[r] : 0.f;
                if (joinLeft > 0 && fifoSize(next) > 0) {
                    const float w = float(joinLeft) / float(joinLen + 1);
                    const size_t q = size_t(next.fifoRead & (kFifoFrames - 1));
                    for (int c = 0; c < ch; ++c)
                        out[c][k] = out[c][k] * (1.f - w) + next.fifo[size_t(c) * kFifoFrames + q] * w;
                    ++next.fifoRead;
                    --joinLeft;
                }
                if (!haveS) {
                    ++shortfall;
                    adv = 1.f / rs;
                }
                timePos += adv;
                continue;
            }
            joinLeft = 0;
            const float w = (float(fadePos) + 0.5f) / float(fadeLen);
            const float wS = fade == Fade::ToStretch ? w : 1.f - w;
            for (int c = 0; c < ch; ++c) {
                float s = haveS ? fifoPlane(c)[r] : 0.f;
                float b = histAt(c, bypassRead);
                out[c][k] = s * wS + b * (1.f - wS);
            }
            ++bypassRead;
            if (fade == Fade::ToStretch)
                timePos += haveS ? adv : 1.f / rs;
            else
                timePos = double(bypassRead);
            if (++fadePos >= fadeLen) {
                if (fade == Fade::ToBypass) {
                    rbActive = false;
                    L.fifoRead = L.fifoWrite = 0;
                    dropSplice();
                    L.buf = nullptr;
                }
                fade = Fade::None;
                fadePos = 0;
            }
        }
        timePos = std::clamp(timePos, 0.0, double(fed));
        hear();
        publish();
        return Ok;
    }

    // Hands the keeper's input meter the input heard since the last step, while only
    // the stretcher is heard.
    void hear()
    {
        if (!keeping)
            return;
        if (!rbActive || fade != Fade::None) {
            heard = -1;
            return;
        }
        const int64_t now = std::clamp(int64_t(timePos), histStart(), fed);
        if (heard < 0 || heard > now || heard < histStart()) {
            heard = now;
            L.keeper.restartInput();
            return;
        }
        while (heard < now) {
            const int64_t at = heard & (kHistoryFrames - 1);
            int n = int(std::min<int64_t>(now - heard, kHistoryFrames - at));
            const float* planes[kMaxChannels];
            if (L.buf && heard < L.bufTo && heard + n > L.bufFrom) {
                // the input the engine heard was fed there is its buffer's
                n = std::min(n, kChunk);
                for (int c = 0; c < ch; ++c) {
                    for (int i = 0; i < n; ++i)
                        scratchPtr[c][i] = inputAt(L, c, heard + i);
                    planes[c] = scratchPtr[c];
                }
            } else {
                for (int c = 0; c < ch; ++c)
                    planes[c] = histPlane(c) + at;
            }
            L.keeper.input(planes, n);
            heard += n;
        }
    }
};

namespace {

// Runs an instance through factor pairs and answers the largest input a step asked
// for.
int runCorners(TimeStretcher::Impl& p, const std::vector<std::pair<float, float>>& corners, int stepsPerCorner)
{
    const int ch = p.ch, step = p.step;
    constexpr size_t kLen = 65536;
    std::vector<float> in(size_t(ch) * kLen, 0.f);
    for (size_t i = 0; i < kLen; ++i)
        for (int c = 0; c < ch; ++c)
            in[size_t(c) * kLen + i] = 0.3f * std::sin(0.05f * float(i) * float(c + 1));
    std::vector<const float*> inPtr(static_cast<size_t>(ch));
    for (int c = 0; c < ch; ++c)
        inPtr[size_t(c)] = in.data() + size_t(c) * kLen;
    std::vector<float> outBuf(size_t(ch) * size_t(step));
    std::vector<float*> outPtr(static_cast<size_t>(ch));
    for (int c = 0; c < ch; ++c)
        outPtr[size_t(c)] = outBuf.data() + size_t(c) * size_t(step);
    int worst = step;
    for (auto& cf : corners) {
        p.applyFactors(cf.first, cf.second);
        p.resetAll();
        for (int s = 0; s < stepsPerCorner; ++s) {
            const int n = std::min<int>(p.need(), int(kLen));
            worst = std::max(worst, n);
            p.run(inPtr.data(), n, outPtr.data());
        }
    }
    return worst;
}

// The cap on one step's input, found once per configuration by a probe instance run
// at the extreme factor pairs.
int capFor(const TimeStretcher::Impl& shape)
{
    static std::mutex m;
    static std::map<std::tuple<int, int, float, int>, int> cache;
    const auto key = std::make_tuple(shape.step, shape.ch, shape.rate, int(shape.engine));
    std::lock_guard<std::mutex> lock(m);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    TimeStretcher::Impl probe;
    probe.step = shape.step;
    probe.ch = shape.ch;
    probe.rate = shape.rate;
    probe.engine = shape.engine;
    probe.init();
    // The smallest stretches the engine takes, at pitch 1 and at the lowest pitch.
    const float low = std::max(kMinStretch, minEffectiveStretch(shape.engine) / 0.999f);
    const int worst = runCorners(probe,
                                 {{low / kMinPitch, kMinPitch}, {low, 1.f}, {0.1f, 4.f}, {0.25f, 4.f}, {1.f, 4.f},
                                  {10.f, 4.f}, {10.f, 0.25f}, {1.06f, 1.03f}},
                                 16);
    // Never more than half the history, so that one step's input cannot overrun it.
    const int cap = std::min<int>(worst + worst / 4 + shape.step, int(kHistoryFrames / 2));
    cache[key] = cap;
    return cap;
}

// Rubber Band sizes some of its buffers the first time a stretch needs them. Running
// the new instance once across the usual span of tempo changes, at creation, keeps
// those allocations off the render thread later. The pitch stays at 1: the resampler
// then stays off until a caller really shifts the pitch.
void warmUp(TimeStretcher::Impl& p)
{
    const std::vector<std::pair<float, float>> corners = {{0.5f, 1.f}, {2.f, 1.f}, {1.06f, 1.f}, {0.94f, 1.f}};
    runCorners(p, corners, 4);
    if (p.withNext) {
        // the second engine as well
        std::swap(p.L, p.next);
        runCorners(p, corners, 4);
        std::swap(p.L, p.next);
    }
    p.applyFactors(1.f, 1.f);
    p.shortfall = 0;
    p.resetAll();
    if (p.keeping) {
        // what they learnt of the warm-up's tones is forgotten
        p.L.keeper.init(p.ch, p.rate);
        if (p.withNext)
            p.next.keeper.init(p.ch, p.rate);
    }
}

} // namespace

TimeStretcher::TimeStretcher(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
TimeStretcher::~TimeStretcher() = default;

int TimeStretcher::create(std::unique_ptr<TimeStretcher>& out, int stepFrames, int channels,
                          float sampleRate, Engine engine)
{
    out.reset();
    if (stepFrames < 1 || stepFrames > 8192 || channels < 1 || channels > kMaxChannels ||
        !(sampleRate > 0.f) || !std::isfinite(sampleRate))
        return Refused;
    auto impl = std::make_unique<Impl>();
    impl->step = stepFrames;
    impl->ch = channels;
    impl->rate = sampleRate;
    impl->engine = engine;
    impl->withNext = true;
    impl->init();
    impl->cap = capFor(*impl);
    warmUp(*impl);
    out.reset(new TimeStretcher(std::move(impl)));
    return Ok;
}

int TimeStretcher::stepFrames() const { return d->step; }
int TimeStretcher::channels() const { return d->ch; }
float TimeStretcher::sampleRate() const { return d->rate; }

int TimeStretcher::setStereoInputMode(int mode) { return mode == 0 ? Ok : Refused; }

int TimeStretcher::maxFramesNeeded(float, float) const { return d->cap; }

void TimeStretcher::reset() { d->resetAll(); }

int TimeStretcher::setStretchQPitchFactor(float& stretch, float pitch, bool)
{
    if (!validFactors(stretch, pitch, d->engine))
        return Refused;
    d->applyFactors(stretch, pitch);
    return Ok;
}

int TimeStretcher::setStretchPitchQFactor(float stretch, float& pitch, bool)
{
    if (!validFactors(stretch, pitch, d->engine))
        return Refused;
    d->applyFactors(stretch, pitch);
    return Ok;
}

float TimeStretcher::stretchFactor() const { return d->stretch; }
float TimeStretcher::pitchFactor() const { return d->pitch; }

int TimeStretcher::framesNeeded() const { return d->need(); }

bool TimeStretcher::canSplice(int64_t at) const { return d->canSplice(at); }

int TimeStretcher::spliceAhead(int64_t at, const float* const* into, int intoFrames, int intoLead,
                               const float* const* onward, int onwardFrames)
{
    if (!into || !onward)
        return Refused;
    return d->spliceAhead(at, into, intoFrames, intoLead, onward, onwardFrames);
}

int64_t TimeStretcher::splicePending() const { return d->splice == Impl::Splice::None ? -1 : d->spliceAt; }

void TimeStretcher::cancelSplice() { d->cancelSplice(); }

bool TimeStretcher::spliceCarriesOn(int64_t from) { return d->carryOn(from); }

int TimeStretcher::process(const float* const* in, int frames, float* const* out)
{
    if (!out || frames < 0 || frames > d->cap || (frames > 0 && !in))
        return Refused;
    for (int c = 0; c < d->ch; ++c)
        if (!out[c] || (frames > 0 && !in[c]))
            return Refused;
    return d->run(in, frames, out);
}

int64_t TimeStretcher::timePos() const { return d->pubPos.load(std::memory_order_relaxed); }
int64_t TimeStretcher::framesBuffered() const
{
    // read the position first: it never passes the fed count
    const int64_t pos = d->pubPos.load(std::memory_order_relaxed);
    return std::max<int64_t>(0, d->pubFed.load(std::memory_order_relaxed) - pos);
}
int64_t TimeStretcher::shortfallFrames() const { return d->pubShort.load(std::memory_order_relaxed); }

} // namespace snd::dsp
