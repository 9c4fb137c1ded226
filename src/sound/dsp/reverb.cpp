/*
 * Renders a stereo reverb: each channel runs through a pre-delay, a bass shelf and a low-pass,
 * then feeds ten early reflection taps and, through four all-pass diffusers, a shared eight-line
 * feedback network that makes the tail. process takes up a pending reset and changed parameters
 * once per block, then lets steady choose between two renderers of the same network.
 * processGliding works out the delays at each frame; processSteady takes them apart once in a
 * Steady object and renders mostly in runs of 16 frames. Both work on the same rings, filter
 * states, damping and modulation counter in Impl, so a stream can change from one to the other at
 * any block boundary.
 */
#include "sound/dsp/reverb.h"

#include "sound/dsp/kit_state.h"
#include "sound/dsp/tap_line.h"
#include "sound/fx/dsp_util.h"

#include <array>
#include <cmath>

namespace snd::dsp {

namespace {
using snd::fx::detail::BiquadCoeffs;
using snd::fx::detail::BiquadDesign;
using snd::fx::detail::BiquadState;
using snd::fx::detail::flush;
using snd::fx::detail::Smoother;

// Indexed by parameter, in the column order of kPresets, so the two tables must change together.
// The upper pre-delay limit also sizes a ring in create: 0.3 s at 44.1 kHz takes about 13230
// frames.
constexpr detail::ParamRange kRanges[12] = {
    {0.f, 1.f},     {0.f, 0.3f},     {-18.f, 18.f}, {100.f, 20000.f}, {0.0005f, 0.9995f}, {1e-10f, 100.f},
    {-1.f, 1.f},    {-12.f, 12.f},   {-12.f, 12.f}, {0.f, 1.f},       {0.f, 1.f},         {0.f, 1.f},
};

// wetness, pre-delay, bass, high cut, low-pass amount, time, balance, early gain, late
// gain, liveness, diffusion, steepness
constexpr float kPresets[7][12] = {
    {0.35f, 0.020f, 0.f, 8000.f, 0.50f, 2.2f, 0.2f, 0.f, 0.f, 0.5f, 0.70f, 0.5f},   // medium concert hall
    {0.40f, 0.030f, 2.f, 7000.f, 0.50f, 3.5f, 0.3f, -2.f, 0.f, 0.6f, 0.80f, 0.4f},  // large concert hall
    {0.35f, 0.005f, -2.f, 12000.f, 0.30f, 2.0f, 0.6f, -6.f, 0.f, 0.4f, 0.90f, 0.8f}, // rich plate
    {0.45f, 0.050f, 3.f, 5000.f, 0.60f, 6.0f, 0.4f, -3.f, 0.f, 0.7f, 0.85f, 0.3f},  // large cathedral
    {0.25f, 0.004f, 0.f, 10000.f, 0.40f, 0.6f, -0.3f, 0.f, -3.f, 0.2f, 0.60f, 0.9f}, // small room
    {0.30f, 0.010f, -3.f, 9000.f, 0.45f, 0.9f, 0.f, -1.f, -1.f, 0.3f, 0.50f, 0.7f},  // alternative room 1
    {0.30f, 0.015f, 4.f, 6000.f, 0.55f, 1.3f, 0.2f, -2.f, 0.f, 0.8f, 0.65f, 0.6f},  // alternative room 2
};

// Tied to hadamard8 and to the late output sums, which are written out for exactly eight lines;
// changing it means rewriting both.
constexpr int kLines = 8;
// Lengths at 44.1 kHz, scaled to the rate: the tail's lines (about 47 to 101 ms, mutually
// prime), the input diffusers of each channel, and the early reflection taps in ms.
constexpr double kLineLen[kLines] = {2053, 2389, 2707, 3049, 3373, 3727, 4057, 4451};
constexpr int kDiffusers = 4;
// The second row is the longer one in every column, and create relies on that when it sizes the
// rings from row 1 alone.
constexpr double kDiffLen[2][kDiffusers] = {{142, 107, 379, 277}, {151, 113, 397, 293}};
constexpr int kTaps = 10;
// The last entry of the second row must stay the largest of the table, since the early ring is
// allocated from it.
constexpr double kTapMs[2][kTaps] = {{4.3, 7.9, 11.7, 15.1, 21.5, 27.3, 33.1, 41.7, 52.3, 63.1},
                                     {5.1, 9.2, 12.9, 17.3, 23.9, 29.7, 36.1, 44.3, 55.9, 67.7}};
// The sweep is one-sided, so a line grows by up to twice this: 16 frames at 44.1 kHz.
constexpr double kModDepth = 8.0;    // frames at 44.1 kHz, at liveness 1
constexpr double kMaxDiffScale = 1.7; // the diffusers' length at steepness 0
constexpr int kModStep = 16;

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Lossless 8-point mixing (fast Walsh-Hadamard transform, normalised), written out.
inline void hadamard8(double* v)
{
    // Three rounds of sums and differences, with every input read before the first output is
    // written, which makes the in-place use work. The norm keeps the energy: an input of 1 in v[0]
    // alone leaves 0.3536 in all eight places, whose squares add up to 1. Without it each pass
    // would gain a factor of about 2.83.
    const double a0 = v[0] + v[1], a1 = v[0] - v[1], a2 = v[2] + v[3], a3 = v[2] - v[3];
    const double a4 = v[4] + v[5], a5 = v[4] - v[5], a6 = v[6] + v[7], a7 = v[6] - v[7];
    const double b0 = a0 + a2, b2 = a0 - a2, b1 = a1 + a3, b3 = a1 - a3;
    const double b4 = a4 + a6, b6 = a4 - a6, b5 = a5 + a7, b7 = a5 - a7;
    constexpr double norm = 0.35355339059327373; // 1 / sqrt(8)
    v[0] = (b0 + b4) * norm;
    v[4] = (b0 - b4) * norm;
    v[1] = (b1 + b5) * norm;
    v[5] = (b1 - b5) * norm;
    v[2] = (b2 + b6) * norm;
    v[6] = (b2 - b6) * norm;
    v[3] = (b3 + b7) * norm;
    v[7] = (b3 - b7) * norm;
}

// Identity up to 1, then bends towards 2: keeps an accumulating tail bounded.
inline double softLimit(double x)
{
    const double a = std::fabs(x);
    if (a <= 1.0)
        return x;
    // Value and slope both meet the straight part at 1, so there is no kink. An input of 2 gives
    // 1.5, -3 gives about -1.667, and the result stays within 2 however large the input.
    const double over = a - 1.0;
    return std::copysign(1.0 + over / (1.0 + over), x);
}

// A delay taken apart once for many frames, read from a ring at its own position (the
// interpolated read of DelayLine::readAt).
struct Tap {
    std::size_t whole = 1;
    float t = 0.f;
};
inline float ringRead(const float* ring, std::size_t mask, std::size_t pos, Tap tap)
{
    // The subtraction may wrap below zero; unsigned arithmetic and the mask still land on the
    // right frame because the ring length is a power of two. With whole 3 and t 0.25 the result is
    // three quarters of the frame 3 back and one quarter of the frame 4 back.
    const float a = ring[(pos - tap.whole) & mask];
    return a + (ring[(pos - tap.whole - 1) & mask] - a) * tap.t;
}
} // namespace

// Setters reach only state and hold, which may change during a block. Everything from seen
// downwards belongs to the thread that calls process and has no locking of its own.
struct Reverb::Impl {
    Impl() : state(kRanges, kPresets[0]) {}
    detail::KitState<12> state;
    std::atomic<int> hold{HoldOff};
    int fs = 44100;
    int ch = 2;
    double scale = 1.0; // rate / 44100

    // render-thread state
    unsigned seen = 0;
    // False until the first pickUp, which must run even if no parameter was ever set, because it
    // is what fills the filter coefficients and line gains.
    bool primed = false;
    int heldMode = HoldOff;
    // The hold value as stored, kept apart from heldMode, the mode acted upon; comparing the
    // stored value avoids redoing the work at every block when the mode is one that counts as off.
    int holdSeen = HoldOff;
    detail::TapLine pre, early, tail;
    std::array<detail::TapLine, kDiffusers> diff;
    BiquadCoeffs shelfK, cutK;
    BiquadState shelf[2], cut[2];
    double lineLen[kLines];
    double lineGain[kLines];
    double damp[kLines] = {};
    // Phases are in cycles, 0 up to 1, and advance once per kModStep frames; modNow is the extra
    // delay in frames that results.
    double modPhase[kLines] = {}, modInc[kLines] = {}, modNow[kLines] = {};
    double dampCoeff = 0.5;
    int modCount = 0;
    Smoother wet, preFrames, erW, lrW, diffG, diffScale, live;

    void pickUp()
    {
        const unsigned v = state.version();
        const int h = hold.load(std::memory_order_relaxed);
        if (v == seen && h == holdSeen && primed)
            return;
        // Takes the version sampled before the values are read, not a fresh one, so a version that
        // moves on during the reads makes the next block pick up again.
        seen = v;
        holdSeen = h;
        heldMode = (h == HoldOn || h == HoldAccumulate) ? h : HoldOff;
        wet.setTarget(state[Wetness]);
        preFrames.setTarget(double(state[PreDelay]) * fs);
        const double bal = state[ERLRBalance];
        // The balance only ever turns one side down: 0.3 leaves the late part at full weight and
        // scales the early part by 0.7, while -1 silences the late part.
        erW.setTarget(dbToGain(state[ERGain]) * std::min(1.0, 1.0 - bal));
        lrW.setTarget(dbToGain(state[LRGain]) * std::min(1.0, 1.0 + bal));
        // The factor 0.75 keeps the all-pass feedback below 1 even at full diffusion; at 1 the
        // diffusers would ring without decaying.
        diffG.setTarget(0.75 * double(state[Diffusion]));
        // Steepness 1 shortens the diffusers to 0.3 of their length, 0.5 leaves them as tabled,
        // and 0 stretches them to kMaxDiffScale, the most their rings are allocated for.
        diffScale.setTarget(0.3 + (kMaxDiffScale - 0.3) * (1.0 - double(state[BuildUpSteepness])));
        live.setTarget(kModDepth * scale * double(state[Liveness]));

        BiquadDesign sh;
        sh.kind = snd::fx::BiquadKind::LowShelf;
        sh.centreHz = 250.0;
        sh.gainDb = state[BassBoost];
        shelfK = snd::fx::detail::designBiquad(sh, fs);
        // Keeps the cut-off below half the sample rate, which the range alone does not: at 8000 Hz
        // a setting of 20000 Hz becomes 3600 Hz.
        const double hc = std::min(double(state[HighCut]), 0.45 * fs);
        BiquadDesign lp;
        lp.kind = snd::fx::BiquadKind::LowPass;
        lp.centreHz = hc;
        cutK = snd::fx::detail::designBiquad(lp, fs);
        // One-pole coefficient for the same cut-off, used inside the tail loop so that highs fade
        // faster than lows. At 8000 Hz and a rate of 44100 it is about 0.68.
        dampCoeff = 1.0 - std::exp(-2.0 * snd::fx::detail::Pi * hc / fs);

        const double t60 = state[ReverbTime];
        // A line of L frames is passed t60 * fs / L times in the reverb time, so this gain per
        // pass adds up to 10^-3, or -60 dB, whatever the length. The 2053-frame line at 2.2 s and
        // 44.1 kHz gets about 0.864. While held the gain is 1, so nothing decays.
        for (int i = 0; i < kLines; ++i)
            lineGain[i] = heldMode != HoldOff ? 1.0 : std::pow(10.0, -3.0 * lineLen[i] / (t60 * fs));
        // The first block starts at the parameters' values instead of gliding there; later changes
        // glide. Coefficients and line gains are not smoothed and switch at the start of the
        // block.
        if (!primed)
            for (Smoother* s : {&wet, &preFrames, &erW, &lrW, &diffG, &diffScale, &live})
                s->snap(s->target());
        primed = true;
    }

    // Every smoother at its target and every line written through since the last clear:
    // the delays hold still for the block (the tail's move every kModStep frames), so
    // each is taken apart once instead of at every frame.
    bool steady(bool frozen) const
    {
        for (const Smoother* m : {&wet, &preFrames, &erW, &lrW, &diffG, &diffScale})
            if (!m->settled())
                return false;
        // A frozen tail uses depth 0 and processGliding does not step live then, so waiting for it
        // to settle could keep the slower path running for as long as the hold lasts.
        if (!frozen && !live.settled())
            return false;
        // After a clear the lines have to fill again before their rings may be read directly, so
        // the blocks following a reset take the gliding path.
        if (!pre.full() || !early.full() || !tail.full())
            return false;
        for (const auto& a : diff)
            if (!a.full())
                return false;
        return true;
    }

    // The tail lines' modulation one step on (every kModStep frames), at `depth` frames.
    void stepModulation(double depth)
    {
        for (int l = 0; l < kLines; ++l) {
            modPhase[l] += modInc[l];
            // Wraps the phase into 0 up to 1, which keeps its precision over long running times.
            modPhase[l] -= std::floor(modPhase[l]);
            // Ranges from 0 to twice the depth and is never negative, so a tail line is never read
            // closer than its base length. Steady relies on this when it checks whether runs are
            // possible.
            modNow[l] = depth * (1.0 + std::sin(2.0 * snd::fx::detail::Pi * modPhase[l]));
        }
    }

    struct Steady;
    void processSteady(float* const* in, float* const* out, int frames, bool frozen, bool accumulate,
                       double dampAmount);
    void processGliding(float* const* in, float* const* out, int frames, bool frozen, bool accumulate,
                        double dampAmount);

    // Empties the signal memory only. Smoothers, modulation phases and parameters carry on, so a
    // reset silences the tail without changing the sound that follows.
    void clear()
    {
        pre.clear();
        early.clear();
        tail.clear();
        for (auto& a : diff)
            a.clear();
        for (int c = 0; c < 2; ++c) {
            shelf[c].clear();
            cut[c].clear();
        }
        std::fill(std::begin(damp), std::end(damp), 0.0);
    }
};

Reverb::Reverb(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Reverb::~Reverb() = default;

int Reverb::create(std::unique_ptr<Reverb>& out, int sampleRate, int channels, int)
{
    // Done before the checks, so a refused call leaves the caller with an empty pointer rather
    // than an earlier instance.
    out.reset();
    if (channels < 1 || sampleRate < 8000)
        return Refused;
    auto p = std::make_unique<Impl>();
    p->fs = sampleRate;
    p->ch = channels;
    p->scale = double(sampleRate) / 44100.0;
    // Two channels even for a mono instance, since the network always computes both sides; the
    // extra frames leave room for the interpolated read's older neighbour.
    p->pre.allocate(2, size_t(std::ceil(kRanges[PreDelay].hi * sampleRate)) + 4);
    p->early.allocate(2, size_t(std::ceil(kTapMs[1][kTaps - 1] * 0.001 * sampleRate)) + 4);
    for (int k = 0; k < kDiffusers; ++k)
        p->diff[size_t(k)].allocate(2, size_t(std::ceil(kDiffLen[1][k] * p->scale * kMaxDiffScale)) + 4);
    double longest = 0;
    for (int i = 0; i < kLines; ++i) {
        // A whole number of frames, so with the modulation at zero the read needs no
        // interpolation. Frozen sound therefore circulates without the loss of highs that repeated
        // interpolation would bring.
        p->lineLen[i] = std::round(kLineLen[i] * p->scale);
        longest = std::max(longest, p->lineLen[i]);
        // slow, unrelated rates so that the lines never move together
        p->modInc[i] = (0.31 + 0.073 * i) / sampleRate * kModStep;
        p->modPhase[i] = 0.125 * i;
    }
    // Covers the longest line at the far end of its sweep, base length plus twice the full
    // modulation depth.
    p->tail.allocate(kLines, size_t(longest + 2 * kModDepth * p->scale) + 4);
    for (Smoother* s : {&p->wet, &p->erW, &p->lrW, &p->diffG, &p->live})
        s->setup(sampleRate, 0.01);
    p->preFrames.setup(sampleRate, 0.05);
    p->diffScale.setup(sampleRate, 0.05);
    out.reset(new Reverb(std::move(p)));
    return Ok;
}

int Reverb::process(float* const* in, float* const* out, int frames)
{
    if (!detail::validBuffers(in, out, d->ch, frames))
        return Refused;
    snd::fx::detail::DenormalGuard guard;
    Impl& s = *d;
    // The rings are cleared here, on the rendering thread, and before steady is asked, so that it
    // sees the emptied lines.
    if (s.state.takeReset())
        s.clear();
    s.pickUp();
    // The reverb works on the first two channels; further ones pass through dry, and the copy is
    // skipped where input and output are the same buffer.
    for (int c = 2; c < s.ch; ++c)
        if (out[c] != in[c])
            std::copy(in[c], in[c] + frames, out[c]);
    const bool frozen = s.heldMode == HoldOn;
    const bool accumulate = s.heldMode == HoldAccumulate;
    // Damping inside the loop would wear a frozen tail down even with line gains of 1, so it is
    // switched off with the decay.
    const double dampAmount = frozen ? 0.0 : double(s.state[LPAmount]);
    if (s.steady(frozen))
        s.processSteady(in, out, frames, frozen, accumulate, dampAmount);
    else
        s.processGliding(in, out, frames, frozen, accumulate, dampAmount);
    return Ok;
}

// While a parameter glides or a line fills after a clear: every delay is worked out at
// every frame.
void Reverb::Impl::processGliding(float* const* in, float* const* out, int frames, bool frozen, bool accumulate,
                                  double dampAmount)
{
    Impl& s = *this;
    const int two = ch > 1 ? 2 : 1;
    double tapFrames[2][kTaps];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kTaps; ++k)
            tapFrames[c][k] = kTapMs[c][k] * 0.001 * s.fs;
    for (int i = 0; i < frames; ++i) {
        const double wet = s.wet.step(1e-9), preD = s.preFrames.step(1e-6);
        const double erW = s.erW.step(1e-9), lrW = s.lrW.step(1e-9);
        const double g = s.diffG.step(1e-9), sc = s.diffScale.step(1e-9);
        const double depth = frozen ? 0.0 : s.live.step(1e-9);
        // The counter lives in Impl and outlasts the block, so the steps stay 16 frames apart
        // whatever the block sizes are.
        if (s.modCount == 0)
            s.stepModulation(depth);
        s.modCount = (s.modCount + 1) % kModStep;

        double x[2], diffused[2], er[2];
        x[0] = in[0][i];
        x[1] = ch > 1 ? in[1][i] : x[0];
        for (int c = 0; c < 2; ++c) {
            // pre-delay (below one frame it leans on the current input)
            double p = preD < 1.0 ? x[c] + (s.pre.read(c, 1.0) - x[c]) * preD : s.pre.read(c, preD);
            // Written only after the read above, when the newest stored frame is the previous one.
            // That is why delays below one frame blend with x: 0.4 gives 0.6 of the current input
            // and 0.4 of the one before.
            s.pre.write(c, float(x[c]));
            p = s.cut[c].tick(s.cutK, s.shelf[c].tick(s.shelfK, float(p)));
            // early reflections: alternating signs, falling gains
            double e = 0, gain = 0.5;
            // The gains run 0.5, -0.425, 0.361, -0.307 and so on.
            for (int k = 0; k < kTaps; ++k, gain *= -0.85)
                e += gain * s.early.read(c, tapFrames[c][k]);
            s.early.write(c, float(p));
            er[c] = e;
            // input diffusion: series all-passes
            double v = p;
            for (int k = 0; k < kDiffusers; ++k) {
                // All-pass step: the line stores v + g * dd and passes on dd - g * w, which smears
                // the signal in time but leaves its long-term spectrum flat. With an empty line, g
                // 0.5 and an input of 1, it stores 1 and gives -0.5.
                const double dd = s.diff[size_t(k)].read(c, kDiffLen[c][k] * s.scale * sc);
                const double w = v + g * dd;
                v = dd - g * w;
                s.diff[size_t(k)].write(c, float(flush(w)));
            }
            diffused[c] = v;
        }
        double o[kLines], m[kLines];
        // All eight outputs are read before any line is written, because the mixing makes every
        // new input depend on all of them.
        for (int l = 0; l < kLines; ++l) {
            o[l] = s.tail.read(l, s.lineLen[l] + s.modNow[l]);
            s.damp[l] = flush(s.damp[l] + dampCoeff * (o[l] - s.damp[l]));
            m[l] = (o[l] + dampAmount * (s.damp[l] - o[l])) * s.lineGain[l];
        }
        hadamard8(m);
        for (int l = 0; l < kLines; ++l) {
            // Even lines take the left side and odd lines the right; the mixing then spreads both
            // over all lines. Freezing cuts only this feed, so early reflections of the live input
            // are still heard.
            double w = m[l] + (frozen ? 0.0 : 0.5 * diffused[l & 1]);
            // Accumulating keeps line gains of 1 while input still enters, so the level would grow
            // without bound if it were not bent here.
            if (accumulate)
                w = softLimit(w);
            s.tail.write(l, float(flush(w)));
        }
        // Taken from the line outputs before damping and mixing; left uses the even lines and
        // right the odd ones, with alternating signs that keep the two sides unlike each other.
        const double late[2] = {0.5 * (o[0] - o[2] + o[4] - o[6]), 0.5 * (o[1] - o[3] + o[5] - o[7])};
        for (int c = 0; c < two; ++c) {
            // Reads the input just before the output is written, so processing a channel in place
            // works.
            const float dry = in[c][i];
            const float rev = float(erW * er[c] + lrW * late[c]);
            out[c][i] = dry + float(wet) * (rev - dry);
        }
        s.pre.advance();
        s.early.advance();
        for (auto& a : s.diff)
            a.advance();
        s.tail.advance();
    }
}

// The steady network: the smoothers stand at their targets and every line reads written
// frames, so every delay is taken apart once for the block (the tail's at each step of
// its modulation) and every read is the plain interpolated read of its ring.
namespace {
// Must equal kModStep: the tail delays are constant only between two modulation steps, and a run
// uses one set of them.
constexpr int kRun = kModStep; // frames of a run: one step of the tail's modulation

// A ring read `whole` frames back from a position, for one frame or for a run of frames
// starting there: contiguous when the run does not cross the ring's end.
struct RingTap {
    Tap tap;
    double gain = 0;
};

struct Ring {
    float* data = nullptr;
    std::size_t mask = 0;
    float read(std::size_t pos, Tap t) const { return ringRead(data, mask, pos, t); }
    // The run's reads pos .. pos + kRun - 1 as floats.
    void readRun(std::size_t pos, Tap t, float* out) const
    {
        // Index of the older neighbour of the run's first frame, the lowest index needed; p starts
        // one above it so that p[-1] is valid. With pos 100 and whole 50, first is 49 and the run
        // reads frames 49 to 65. Runs that would reach the ring's end are masked frame by frame
        // instead.
        const std::size_t first = (pos - t.whole - 1) & mask;
        if (first + kRun < mask) {
            const float* p = data + first + 1;
            for (int i = 0; i < kRun; ++i)
                out[i] = p[i] + (p[i - 1] - p[i]) * t.t;
        } else {
            for (int i = 0; i < kRun; ++i)
                out[i] = ringRead(data, mask, pos + std::size_t(i), t);
        }
    }
    void writeRun(std::size_t pos, const float* v) const
    {
        const std::size_t first = pos & mask;
        if (first + kRun <= mask) {
            float* p = data + first;
            for (int i = 0; i < kRun; ++i)
                p[i] = v[i];
        } else {
            for (int i = 0; i < kRun; ++i)
                data[(pos + std::size_t(i)) & mask] = v[i];
        }
    }
};
} // namespace

// A snapshot for one block: settled smoother values, split delays and raw ring pointers. It holds
// a reference to Impl and must not outlive the block, since later parameter changes would not
// reach it.
struct Reverb::Impl::Steady {
    Impl& s;
    bool frozen, accumulate;
    double dampAmount;
    double wetV, preD, erV, lrV, g, depth, feed;
    Tap preTap;
    Tap earlyTap[2][kTaps];
    double tapGain[kTaps];
    Tap diffTap[2][kDiffusers];
    Tap tailTap[kLines];
    Ring preRing[2], earlyRing[2], diffRing[kDiffusers][2], tailRing[kLines];
    bool runs = true; // every delay reaches back past a whole run

    Steady(Impl& impl, bool frz, bool acc, double damping) : s(impl), frozen(frz), accumulate(acc), dampAmount(damping)
    {
        wetV = s.wet.value();
        preD = s.preFrames.value();
        erV = s.erW.value();
        lrV = s.lrW.value();
        g = s.diffG.value();
        const double sc = s.diffScale.value();
        depth = frozen ? 0.0 : s.live.value();
        feed = frozen ? 0.0 : 0.5;
        // Below one frame the tap stands at the previous frame, and the blend with the current
        // input happens at the point of use.
        s.pre.split(preD < 1.0 ? 1.0 : preD, preTap.whole, preTap.t);
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < kTaps; ++k)
                s.early.split(kTapMs[c][k] * 0.001 * s.fs, earlyTap[c][k].whole, earlyTap[c][k].t);
            for (int k = 0; k < kDiffusers; ++k)
                s.diff[size_t(k)].split(kDiffLen[c][k] * s.scale * sc, diffTap[c][k].whole, diffTap[c][k].t);
        }
        // Same start value and repeated factor as in the gliding loop, so both paths weigh the
        // taps with identical numbers.
        double gain = 0.5;
        for (int k = 0; k < kTaps; ++k, gain *= -0.85)
            tapGain[k] = gain;
        splitTail();
        for (int c = 0; c < 2; ++c) {
            preRing[c] = {s.pre.line().channel(c), s.pre.line().mask()};
            earlyRing[c] = {s.early.line().channel(c), s.early.line().mask()};
            for (int k = 0; k < kDiffusers; ++k)
                diffRing[k][c] = {s.diff[size_t(k)].line().channel(c), s.diff[size_t(k)].line().mask()};
        }
        for (int l = 0; l < kLines; ++l)
            tailRing[l] = {s.tail.line().channel(l), s.tail.line().mask()};
        // A run reads everything before it writes: each delay must reach back past the
        // run and stay clear of the frames the run writes one ring length later.
        auto clear = [](const Ring& r, Tap t) { return t.whole >= std::size_t(kRun) && t.whole + kRun + 2 <= r.mask; };
        // With a mask of 1023, delays of 16 to 1005 whole frames pass. The pre-delay is left out
        // because run reads and writes it frame by frame, so it may be shorter than a run.
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < kTaps; ++k)
                runs = runs && clear(earlyRing[c], earlyTap[c][k]);
            for (int k = 0; k < kDiffusers; ++k)
                runs = runs && clear(diffRing[k][c], diffTap[c][k]);
        }
        // Checks both ends of the sweep, base length and full modulation, instead of the current
        // tap, so the answer still holds when the taps move within the block.
        for (int l = 0; l < kLines; ++l)
            runs = runs && tailRing[l].mask > std::size_t(kRun) && clear(tailRing[l], {std::size_t(s.lineLen[l]), 0.f})
                   && std::size_t(s.lineLen[l] + 2 * kModDepth * s.scale) + kRun + 2 <= tailRing[l].mask;
    }

    void splitTail()
    {
        for (int l = 0; l < kLines; ++l)
            s.tail.split(s.lineLen[l] + s.modNow[l], tailTap[l].whole, tailTap[l].t);
    }

    void stepModulation()
    {
        s.stepModulation(depth);
        // The taps must be split again after every step; otherwise the lines would go on being
        // read at the old delays.
        splitTail();
    }

    // The tail's lines at one frame, from their outputs o: damping (its state in damp),
    // lossless mixing, the new input; writes the lines and gives the two late outputs.
    [[gnu::always_inline]] inline void tailFrame(const double* o, const double* diffused, std::size_t pos,
                                                 double* late, double* damp)
    {
        double m[kLines];
        for (int l = 0; l < kLines; ++l) {
            // damp is the caller's array: frames passes the state itself, run a local copy that it
            // has to store back.
            damp[l] = flush(damp[l] + s.dampCoeff * (o[l] - damp[l]));
            m[l] = (o[l] + dampAmount * (damp[l] - o[l])) * s.lineGain[l];
        }
        hadamard8(m);
        for (int l = 0; l < kLines; ++l) {
            double w = m[l] + (frozen ? 0.0 : feed * diffused[l & 1]);
            if (accumulate)
                w = softLimit(w);
            // Overwrites the slot of the current frame in each ring, so the caller must have read
            // this frame's outputs beforehand.
            tailRing[l].data[pos & tailRing[l].mask] = float(flush(w));
        }
        late[0] = 0.5 * (o[0] - o[2] + o[4] - o[6]);
        late[1] = 0.5 * (o[1] - o[3] + o[5] - o[7]);
    }

    // Frame by frame, as the gliding loop with the delays fixed.
    void frames(float* const* in, float* const* out, int from, int n)
    {
        if (n <= 0)
            return;
        const int two = s.ch > 1 ? 2 : 1;
        // Local copies of the write positions, moved along by hand while the lines' own positions
        // stand still until advance at the end.
        std::size_t prePos = s.pre.line().position(), earlyPos = s.early.line().position();
        std::size_t diffPos[kDiffusers];
        for (int k = 0; k < kDiffusers; ++k)
            diffPos[k] = s.diff[size_t(k)].line().position();
        std::size_t tailPos = s.tail.line().position();
        for (int i = from; i < from + n; ++i) {
            if (s.modCount == 0)
                stepModulation();
            s.modCount = (s.modCount + 1) % kModStep;
            double x[2], diffused[2], er[2];
            x[0] = in[0][i];
            x[1] = s.ch > 1 ? in[1][i] : x[0];
            for (int c = 0; c < 2; ++c) {
                const double r = preRing[c].read(prePos, preTap);
                double p = preD < 1.0 ? x[c] + (r - x[c]) * preD : r;
                preRing[c].data[prePos & preRing[c].mask] = float(x[c]);
                p = s.cut[c].tick(s.cutK, s.shelf[c].tick(s.shelfK, float(p)));
                double e = 0;
                for (int k = 0; k < kTaps; ++k)
                    e += tapGain[k] * earlyRing[c].read(earlyPos, earlyTap[c][k]);
                earlyRing[c].data[earlyPos & earlyRing[c].mask] = float(p);
                er[c] = e;
                double v = p;
                for (int k = 0; k < kDiffusers; ++k) {
                    const double dd = diffRing[k][c].read(diffPos[k], diffTap[c][k]);
                    const double w = v + g * dd;
                    v = dd - g * w;
                    diffRing[k][c].data[diffPos[k] & diffRing[k][c].mask] = float(flush(w));
                }
                diffused[c] = v;
            }
            double o[kLines], late[2];
            for (int l = 0; l < kLines; ++l)
                o[l] = tailRing[l].read(tailPos, tailTap[l]);
            tailFrame(o, diffused, tailPos, late, s.damp);
            for (int c = 0; c < two; ++c) {
                const float dry = in[c][i];
                const float rev = float(erV * er[c] + lrV * late[c]);
                out[c][i] = dry + float(wetV) * (rev - dry);
            }
            prePos = (prePos + 1) & preRing[0].mask;
            earlyPos = (earlyPos + 1) & earlyRing[0].mask;
            for (int k = 0; k < kDiffusers; ++k)
                diffPos[k] = (diffPos[k] + 1) & diffRing[k][0].mask;
            tailPos = (tailPos + 1) & tailRing[0].mask;
        }
        advance(n);
    }

    // One run of kRun frames starting at a step of the modulation, stage by stage: each
    // stage touches only its own lines and every delay reaches back past the run, so the
    // order of the operations on every line, and every result, is that of the frames.
    void run(float* const* in, float* const* out, int from)
    {
        // A run starts where modCount is 0, so the step due there is made here. The counter needs
        // no update, as 16 frames bring it back to 0.
        stepModulation();
        const int two = s.ch > 1 ? 2 : 1;
        double tone[2][kRun];
        {
            const std::size_t pos = s.pre.line().position();
            for (int c = 0; c < 2; ++c) {
                // A mono input feeds both sides, as in the other loops, while only the first
                // output is written at the end.
                const float* x = in[c < s.ch ? c : 0] + from;
                // The filters run on local copies of their state; without the store after the loop
                // the next run would start from stale values.
                BiquadState sh = s.shelf[c], cu = s.cut[c];
                const Ring& ring = preRing[c];
                for (int i = 0; i < kRun; ++i) {
                    const std::size_t at = pos + std::size_t(i);
                    const double xi = x[i];
                    const double r = ring.read(at, preTap);
                    const double p = preD < 1.0 ? xi + (r - xi) * preD : r;
                    ring.data[at & ring.mask] = float(xi);
                    tone[c][i] = cu.tick(s.cutK, sh.tick(s.shelfK, float(p)));
                }
                s.shelf[c] = sh;
                s.cut[c] = cu;
            }
        }
        double er[2][kRun];
        {
            const std::size_t pos = s.early.line().position();
            float r[kRun], t[kRun];
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < kRun; ++i)
                    er[c][i] = 0;
                // Taps are added in the same order as frame by frame, because floating-point sums
                // depend on the order and the result has to match.
                for (int k = 0; k < kTaps; ++k) {
                    earlyRing[c].readRun(pos, earlyTap[c][k], r);
                    const double gk = tapGain[k];
                    for (int i = 0; i < kRun; ++i)
                        er[c][i] += gk * double(r[i]);
                }
                for (int i = 0; i < kRun; ++i)
                    t[i] = float(tone[c][i]);
                earlyRing[c].writeRun(pos, t);
            }
        }
        double diffused[kRun][2];
        for (int c = 0; c < 2; ++c) {
            double v[kRun];
            for (int i = 0; i < kRun; ++i)
                v[i] = tone[c][i];
            // Each diffuser handles the whole run before the next one starts, with v carrying the
            // signal between them; this works because no read of a line needs a frame written in
            // the same run.
            for (int k = 0; k < kDiffusers; ++k) {
                const std::size_t pos = s.diff[size_t(k)].line().position();
                float r[kRun], w[kRun];
                diffRing[k][c].readRun(pos, diffTap[c][k], r);
                for (int i = 0; i < kRun; ++i) {
                    const double dd = r[i];
                    const double wi = v[i] + g * dd;
                    v[i] = dd - g * wi;
                    w[i] = float(flush(wi));
                }
                diffRing[k][c].writeRun(pos, w);
            }
            for (int i = 0; i < kRun; ++i)
                diffused[i][c] = v[i];
        }
        double late[kRun][2];
        {
            const std::size_t pos = s.tail.line().position();
            // Outputs for all 16 frames are collected before tailFrame writes the first, which is
            // allowed only because every tail delay is at least a run long.
            double o[kRun][kLines];
            float r[kRun];
            for (int l = 0; l < kLines; ++l) {
                tailRing[l].readRun(pos, tailTap[l], r);
                for (int i = 0; i < kRun; ++i)
                    o[i][l] = r[i];
            }
            double damp[kLines];
            std::copy(std::begin(s.damp), std::end(s.damp), damp);
            for (int i = 0; i < kRun; ++i)
                tailFrame(o[i], diffused[i], pos + std::size_t(i), late[i], damp);
            std::copy(std::begin(damp), std::end(damp), s.damp);
        }
        for (int c = 0; c < two; ++c) {
            const float* x = in[c] + from;
            float* y = out[c] + from;
            for (int i = 0; i < kRun; ++i) {
                const float dry = x[i];
                const float rev = float(erV * er[c][i] + lrV * late[i][c]);
                y[i] = dry + float(wetV) * (rev - dry);
            }
        }
        // Has to come last: every stage above takes its position from its line and expects the
        // start of the run.
        advance(kRun);
    }

    // The rings are written through raw pointers, so this is how the lines learn that n frames
    // have gone by. Calling it twice or leaving it out would shift every delay.
    void advance(int n)
    {
        s.pre.advance(std::size_t(n));
        s.early.advance(std::size_t(n));
        for (auto& a : s.diff)
            a.advance(std::size_t(n));
        s.tail.advance(std::size_t(n));
    }
};

void Reverb::Impl::processSteady(float* const* in, float* const* out, int frames, bool frozen, bool accumulate,
                                 double dampAmount)
{
    Steady st(*this, frozen, accumulate, dampAmount);
    // Happens with short diffusers at low rates: at 8000 Hz and steepness 1 the 107-frame diffuser
    // shrinks to about 6 frames, less than a run.
    if (!st.runs) {
        st.frames(in, out, 0, frames);
        return;
    }
    // Frame by frame up to the modulation's next step, then whole runs, then the rest.
    const int lead = std::min(frames, (kModStep - modCount) % kModStep);
    // With modCount 5 and 100 frames, the lead is 11 frames, five runs cover 80 more and the last
    // 9 go frame by frame. A lead or rest of zero returns at once.
    st.frames(in, out, 0, lead);
    int at = lead;
    for (; at + kRun <= frames; at += kRun)
        st.run(in, out, at);
    st.frames(in, out, at, frames - at);
}

int Reverb::setParam(int index, float value) { return d->state.setClamped(index, value); }
float Reverb::getParam(int index) const { return d->state.get(index); }

int Reverb::setPreset(int preset)
{
    if (preset < 0 || preset >= PresetCount)
        return Refused;
    // Goes through the same setter as single parameters, so the smoothed values glide to the new
    // room and the sounding tail is not cleared.
    for (int i = 0; i < ParamCount; ++i)
        d->state.setClamped(i, kPresets[preset][i]);
    return Ok;
}

int Reverb::setHold(int mode)
{
    d->hold.store(mode, std::memory_order_relaxed);
    return Ok;
}
// Gives back the value as stored, even before the next block has taken it up.
int Reverb::getHold() const { return d->hold.load(std::memory_order_relaxed); }

int Reverb::reset()
{
    d->state.requestReset();
    return Ok;
}

int Reverb::sampleRate() const { return d->fs; }
int Reverb::channels() const { return d->ch; }

} // namespace snd::dsp
