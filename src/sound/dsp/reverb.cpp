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

constexpr int kLines = 8;
// Lengths at 44.1 kHz, scaled to the rate: the tail's lines (about 47 to 101 ms, mutually
// prime), the input diffusers of each channel, and the early reflection taps in ms.
constexpr double kLineLen[kLines] = {2053, 2389, 2707, 3049, 3373, 3727, 4057, 4451};
constexpr int kDiffusers = 4;
constexpr double kDiffLen[2][kDiffusers] = {{142, 107, 379, 277}, {151, 113, 397, 293}};
constexpr int kTaps = 10;
constexpr double kTapMs[2][kTaps] = {{4.3, 7.9, 11.7, 15.1, 21.5, 27.3, 33.1, 41.7, 52.3, 63.1},
                                     {5.1, 9.2, 12.9, 17.3, 23.9, 29.7, 36.1, 44.3, 55.9, 67.7}};
constexpr double kModDepth = 8.0;    // frames at 44.1 kHz, at liveness 1
constexpr double kMaxDiffScale = 1.7; // the diffusers' length at steepness 0
constexpr int kModStep = 16;

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Lossless 8-point mixing (fast Walsh-Hadamard transform, normalised).
inline void hadamard8(double* v)
{
    for (int h = 1; h < kLines; h <<= 1)
        for (int i = 0; i < kLines; i += h << 1)
            for (int j = i; j < i + h; ++j) {
                const double a = v[j], b = v[j + h];
                v[j] = a + b;
                v[j + h] = a - b;
            }
    constexpr double norm = 0.35355339059327373; // 1 / sqrt(8)
    for (int i = 0; i < kLines; ++i)
        v[i] *= norm;
}

// Identity up to 1, then bends towards 2: keeps an accumulating tail bounded.
inline double softLimit(double x)
{
    const double a = std::fabs(x);
    if (a <= 1.0)
        return x;
    const double over = a - 1.0;
    return std::copysign(1.0 + over / (1.0 + over), x);
}
} // namespace

struct Reverb::Impl {
    Impl() : state(kRanges, kPresets[0]) {}
    detail::KitState<12> state;
    std::atomic<int> hold{HoldOff};
    int fs = 44100;
    int ch = 2;
    double scale = 1.0; // rate / 44100

    // render-thread state
    unsigned seen = 0;
    bool primed = false;
    int heldMode = HoldOff;
    int holdSeen = HoldOff;
    detail::TapLine pre, early, tail;
    std::array<detail::TapLine, kDiffusers> diff;
    BiquadCoeffs shelfK, cutK;
    BiquadState shelf[2], cut[2];
    double lineLen[kLines];
    double lineGain[kLines];
    double damp[kLines] = {};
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
        seen = v;
        holdSeen = h;
        heldMode = (h == HoldOn || h == HoldAccumulate) ? h : HoldOff;
        wet.setTarget(state[Wetness]);
        preFrames.setTarget(double(state[PreDelay]) * fs);
        const double bal = state[ERLRBalance];
        erW.setTarget(dbToGain(state[ERGain]) * std::min(1.0, 1.0 - bal));
        lrW.setTarget(dbToGain(state[LRGain]) * std::min(1.0, 1.0 + bal));
        diffG.setTarget(0.75 * double(state[Diffusion]));
        diffScale.setTarget(0.3 + (kMaxDiffScale - 0.3) * (1.0 - double(state[BuildUpSteepness])));
        live.setTarget(kModDepth * scale * double(state[Liveness]));

        BiquadDesign sh;
        sh.kind = snd::fx::BiquadKind::LowShelf;
        sh.centreHz = 250.0;
        sh.gainDb = state[BassBoost];
        shelfK = snd::fx::detail::designBiquad(sh, fs);
        const double hc = std::min(double(state[HighCut]), 0.45 * fs);
        BiquadDesign lp;
        lp.kind = snd::fx::BiquadKind::LowPass;
        lp.centreHz = hc;
        cutK = snd::fx::detail::designBiquad(lp, fs);
        dampCoeff = 1.0 - std::exp(-2.0 * snd::fx::detail::Pi * hc / fs);

        const double t60 = state[ReverbTime];
        for (int i = 0; i < kLines; ++i)
            lineGain[i] = heldMode != HoldOff ? 1.0 : std::pow(10.0, -3.0 * lineLen[i] / (t60 * fs));
        if (!primed)
            for (Smoother* s : {&wet, &preFrames, &erW, &lrW, &diffG, &diffScale, &live})
                s->snap(s->target());
        primed = true;
    }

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
    out.reset();
    if (channels < 1 || sampleRate < 8000)
        return Refused;
    auto p = std::make_unique<Impl>();
    p->fs = sampleRate;
    p->ch = channels;
    p->scale = double(sampleRate) / 44100.0;
    p->pre.allocate(2, size_t(std::ceil(kRanges[PreDelay].hi * sampleRate)) + 4);
    p->early.allocate(2, size_t(std::ceil(kTapMs[1][kTaps - 1] * 0.001 * sampleRate)) + 4);
    for (int k = 0; k < kDiffusers; ++k)
        p->diff[size_t(k)].allocate(2, size_t(std::ceil(kDiffLen[1][k] * p->scale * kMaxDiffScale)) + 4);
    double longest = 0;
    for (int i = 0; i < kLines; ++i) {
        p->lineLen[i] = std::round(kLineLen[i] * p->scale);
        longest = std::max(longest, p->lineLen[i]);
        // slow, unrelated rates so that the lines never move together
        p->modInc[i] = (0.31 + 0.073 * i) / sampleRate * kModStep;
        p->modPhase[i] = 0.125 * i;
    }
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
    if (s.state.takeReset())
        s.clear();
    s.pickUp();
    const int ch = s.ch;
    const int two = ch > 1 ? 2 : 1;
    for (int c = 2; c < ch; ++c)
        if (out[c] != in[c])
            std::copy(in[c], in[c] + frames, out[c]);
    const bool frozen = s.heldMode == HoldOn;
    const bool accumulate = s.heldMode == HoldAccumulate;
    const double dampAmount = frozen ? 0.0 : double(s.state[LPAmount]);
    const double dampCoeff = s.dampCoeff;
    double tapFrames[2][kTaps];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kTaps; ++k)
            tapFrames[c][k] = kTapMs[c][k] * 0.001 * s.fs;
    for (int i = 0; i < frames; ++i) {
        const double wet = s.wet.step(1e-9), preD = s.preFrames.step(1e-6);
        const double erW = s.erW.step(1e-9), lrW = s.lrW.step(1e-9);
        const double g = s.diffG.step(1e-9), sc = s.diffScale.step(1e-9);
        const double depth = frozen ? 0.0 : s.live.step(1e-9);
        if (s.modCount == 0)
            for (int l = 0; l < kLines; ++l) {
                s.modPhase[l] += s.modInc[l];
                s.modPhase[l] -= std::floor(s.modPhase[l]);
                s.modNow[l] = depth * (1.0 + std::sin(2.0 * snd::fx::detail::Pi * s.modPhase[l]));
            }
        s.modCount = (s.modCount + 1) % kModStep;

        double x[2], diffused[2], er[2];
        x[0] = in[0][i];
        x[1] = ch > 1 ? in[1][i] : x[0];
        for (int c = 0; c < 2; ++c) {
            // pre-delay (below one frame it leans on the current input)
            double p = preD < 1.0 ? x[c] + (s.pre.read(c, 1.0) - x[c]) * preD : s.pre.read(c, preD);
            s.pre.write(c, float(x[c]));
            p = s.cut[c].tick(s.cutK, s.shelf[c].tick(s.shelfK, float(p)));
            // early reflections: alternating signs, falling gains
            double e = 0, gain = 0.5;
            for (int k = 0; k < kTaps; ++k, gain *= -0.85)
                e += gain * s.early.read(c, tapFrames[c][k]);
            s.early.write(c, float(p));
            er[c] = e;
            // input diffusion: series all-passes
            double v = p;
            for (int k = 0; k < kDiffusers; ++k) {
                const double dd = s.diff[size_t(k)].read(c, kDiffLen[c][k] * s.scale * sc);
                const double w = v + g * dd;
                v = dd - g * w;
                s.diff[size_t(k)].write(c, float(flush(w)));
            }
            diffused[c] = v;
        }
        double o[kLines], m[kLines];
        for (int l = 0; l < kLines; ++l) {
            o[l] = s.tail.read(l, s.lineLen[l] + s.modNow[l]);
            s.damp[l] = flush(s.damp[l] + dampCoeff * (o[l] - s.damp[l]));
            m[l] = (o[l] + dampAmount * (s.damp[l] - o[l])) * s.lineGain[l];
        }
        hadamard8(m);
        for (int l = 0; l < kLines; ++l) {
            double w = m[l] + (frozen ? 0.0 : 0.5 * diffused[l & 1]);
            if (accumulate)
                w = softLimit(w);
            s.tail.write(l, float(flush(w)));
        }
        const double late[2] = {0.5 * (o[0] - o[2] + o[4] - o[6]), 0.5 * (o[1] - o[3] + o[5] - o[7])};
        for (int c = 0; c < two; ++c) {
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
    return Ok;
}

int Reverb::setParam(int index, float value) { return d->state.setClamped(index, value); }
float Reverb::getParam(int index) const { return d->state.get(index); }

int Reverb::setPreset(int preset)
{
    if (preset < 0 || preset >= PresetCount)
        return Refused;
    for (int i = 0; i < ParamCount; ++i)
        d->state.setClamped(i, kPresets[preset][i]);
    return Ok;
}

int Reverb::setHold(int mode)
{
    d->hold.store(mode, std::memory_order_relaxed);
    return Ok;
}
int Reverb::getHold() const { return d->hold.load(std::memory_order_relaxed); }

int Reverb::reset()
{
    d->state.requestReset();
    return Ok;
}

int Reverb::sampleRate() const { return d->fs; }
int Reverb::channels() const { return d->ch; }

} // namespace snd::dsp
