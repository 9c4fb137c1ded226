/*
 * Controls level in four modes that differ only in the gain curve and in which direction counts as
 * attack. For each frame a peak detector follows the input or a separate detector signal, target()
 * turns its level into a wanted gain in dB, and that gain, smoothed by attack or release, is
 * applied to the signal read from a look-ahead ring. Setters and reset() only store atomics, which
 * process() reads at the start of a block. A shortcut for silent blocks must leave the same state
 * behind as the full loop, so a change to the detector or the smoothing belongs in both loops.
 */
#include "sound/dsp/dynamics.h"

#include "sound/dsp/kit.h"
#include "sound/fx/silence.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace snd::dsp {

namespace {

struct Range {
    float lo, hi;
};
constexpr Range kRanges[6] = {{-120.f, 0.f}, {1.f, 100.f}, {0.00001f, 0.1f},
                              {0.001f, 4.f}, {-80.f, 80.f}, {0.f, 0.01f}};
constexpr float kInitial[6] = {-6.f, 2.f, 0.001f, 0.2f, 0.f, 0.f};
constexpr double kFloorDb = -120.0;      // the deepest gain (gate closed)
constexpr double kDetectorRelease = 0.02; // the level detector's fall time, seconds

// The floor of 1e-12 makes digital silence read as -240 dB instead of minus infinity, which keeps
// the gain arithmetic finite.
inline double toDb(double lin) { return 20.0 * std::log10(std::max(lin, 1e-12)); }

} // namespace

struct Dynamics::Impl {
    float fs = 44100.f;
    int ch = 2;
    std::atomic<float> param[6];
    std::atomic<int> mode{Compressor};
    std::atomic<bool> link{false}, bypass{false}, noise{false}, resetPending{false};
    // The gains as other threads may read them; gainDb belongs to the audio thread alone.
    std::unique_ptr<std::atomic<float>[]> gainOut;

    // audio-thread state
    std::vector<double> env, gainDb;
    std::vector<float> delay; // ch rings of delayLen
    // The longest look-ahead in frames plus one, set in create().
    int delayLen = 1;
    int writePos = 0;
    int quietFrames = 0; // frames of +0.0 alone written into the rings, up to delayLen

    // Touches audio-thread state, so it runs only in create(), before the instance is handed out,
    // and inside process(). Each gain restarts at 0 dB, even for a gate, which then closes at its
    // release speed if the level is low. The rings are all zeros afterwards, hence the full
    // quietFrames; writePos may stay anywhere.
    void clearState()
    {
        std::fill(env.begin(), env.end(), 0.0);
        std::fill(gainDb.begin(), gainDb.end(), 0.0);
        std::fill(delay.begin(), delay.end(), 0.f);
        quietFrames = delayLen;
        for (int c = 0; c < ch; ++c)
            gainOut[size_t(c)].store(0.f, std::memory_order_relaxed);
    }

    // The gain in dB the mode asks for at a detected level.
    static double target(int m, double levelDb, double thr, double ratio)
    {
        switch (m) {
        case Compressor:
            // Threshold -6 dB, ratio 2 and a level of 0 dB give -6 * (1 - 1/2) = -3 dB. Ratio 1
            // gives no reduction.
            return levelDb > thr ? -(levelDb - thr) * (1.0 - 1.0 / ratio) : 0.0;
        case Limiter:
            return levelDb > thr ? -(levelDb - thr) : 0.0;
        case Expander:
            // Threshold -6 dB, ratio 2 and a level of -16 dB give -10 dB. High ratios stop at the
            // floor.
            return levelDb < thr ? std::max(kFloorDb, -(thr - levelDb) * (ratio - 1.0)) : 0.0;
        case NoiseGate:
            return levelDb < thr ? kFloorDb : 0.0;
        default:
            return 0.0;
        }
    }
};

Dynamics::Dynamics(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Dynamics::~Dynamics() = default;

int Dynamics::create(std::unique_ptr<Dynamics>& out, float sampleRate, int channels)
{
    out.reset();
    if (channels < 1 || !(sampleRate > 0.f) || !std::isfinite(sampleRate))
        return Refused;
    auto p = std::make_unique<Impl>();
    p->fs = sampleRate;
    p->ch = channels;
    for (int i = 0; i < 6; ++i)
        p->param[i].store(kInitial[i]);
    p->gainOut.reset(new std::atomic<float>[size_t(channels)]);
    p->env.assign(size_t(channels), 0.0);
    p->gainDb.assign(size_t(channels), 0.0);
    // The extra slot lets the longest look-ahead be read without meeting the sample just written:
    // 0.01 s at 44100 Hz gives 441 + 1 slots.
    p->delayLen = int(std::ceil(double(kRanges[LookAhead].hi) * sampleRate)) + 1;
    p->delay.assign(size_t(channels) * size_t(p->delayLen), 0.f);
    // Needs gainOut and delayLen, so it comes after both are set.
    p->clearState();
    out.reset(new Dynamics(std::move(p)));
    return Ok;
}

int Dynamics::process(float* const* in, const float* const* detector, float* const* out, int frames)
{
    if (!in || !out || frames < 1)
        return Refused;
    for (int c = 0; c < d->ch; ++c)
        if (!in[c] || !out[c] || (detector && !detector[c]))
            return Refused;
    // A plain read first: the exchange writes the flag's line on every block otherwise.
    if (d->resetPending.load(std::memory_order_acquire) && d->resetPending.exchange(false, std::memory_order_acq_rel))
        d->clearState();
    const int m = d->mode.load(std::memory_order_relaxed);
    // An unknown mode passes the input through like bypass. Neither writes to the rings, so
    // quietFrames still describes them correctly.
    if (d->bypass.load(std::memory_order_relaxed) || m < Compressor || m > NoiseGate) {
        for (int c = 0; c < d->ch; ++c)
            if (out[c] != in[c])
                std::copy(in[c], in[c] + frames, out[c]);
        return Ok;
    }
    const double thr = d->param[Threshold].load(std::memory_order_relaxed);
    const double ratio = d->param[Ratio].load(std::memory_order_relaxed);
    // The share of the old gain kept per frame: the distance to a steady target shrinks to 1/e in
    // the attack time. For 0.001 s at 44100 Hz this is exp(-1 / 44.1), about 0.978.
    const double att = std::exp(-1.0 / (double(d->param[Attack].load(std::memory_order_relaxed)) * d->fs));
    const double rel = std::exp(-1.0 / (double(d->param[Release].load(std::memory_order_relaxed)) * d->fs));
    const double post = std::pow(10.0, double(d->param[PostGain].load(std::memory_order_relaxed)) / 20.0);
    // Rounded to whole frames and capped so that the read position stays inside the ring.
    const int la = std::min(d->delayLen - 1,
                            int(std::lround(double(d->param[LookAhead].load(std::memory_order_relaxed)) * d->fs)));
    const double envFall = std::exp(-1.0 / (kDetectorRelease * d->fs));
    const bool linked = d->link.load(std::memory_order_relaxed);
    const double offset = d->noise.load(std::memory_order_relaxed) ? 1e-20 : 0.0;
    // Compressor and limiter take hold by lowering the gain, expander and gate by
    // raising it (opening).
    const bool holdIsDown = m == Compressor || m == Limiter;
    const int ch = d->ch;
    const int len = d->delayLen;

    // Moves the gain one frame towards the target, in dB. From 0 towards -3 dB with a coefficient
    // of 0.978, the first step reaches about -0.066 dB.
    auto follow = [&](double g, double tgt) {
        const bool taking = holdIsDown ? tgt < g : tgt > g;
        const double a = taking ? att : rel;
        return a * g + (1.0 - a) * tgt;
    };

    // Silence in, and the look-ahead rings hold only zeros: every sample read from them is
    // +0.0 and x * gain * post is +0.0 (both factors positive), so the output is zeros.
    // The detector and the gain move on frame by frame, as the full loop moves them with
    // levels of zero (skipping only the gain's power, which meets nothing but zeros);
    // once a frame leaves them as they were, every later frame does too.
    const bool silentIn = snd::fx::silenceShortcuts() && snd::fx::isSilent(in, ch, frames);
    if (silentIn && d->quietFrames >= len
        && (!detector || snd::fx::isSilent(detector, ch, frames))) {
        const double zeroDb = toDb(0.0);
        // Saves the logarithm once the detector has reached zero; the value is the same as toDb()
        // gives.
        auto levelDb = [&](double e) { return e == 0.0 ? zeroDb : toDb(e); };
        for (int i = 0; i < frames; ++i) {
            bool moved = false;
            double linkedLevel = 0;
            for (int c = 0; c < ch; ++c) {
                const double x = 0.0;
                double& e = d->env[size_t(c)];
                const double was = e;
                e = x > e ? x : e * envFall + offset;
                if (e < 1e-20)
                    e = 0.0;
                // Compares bits, not values, so that even a change in the sign of a zero counts as
                // movement and the early exit leaves exactly the state the full loop would.
                moved = moved || std::bit_cast<uint64_t>(e) != std::bit_cast<uint64_t>(was);
                linkedLevel = std::max(linkedLevel, e);
            }
            double linkedGain = 0;
            if (linked) {
                const double tgt = Impl::target(m, levelDb(linkedLevel), thr, ratio);
                linkedGain = follow(d->gainDb[0], tgt);
            }
            for (int c = 0; c < ch; ++c) {
                double g;
                if (linked) {
                    g = linkedGain;
                } else {
                    const double tgt = Impl::target(m, levelDb(d->env[size_t(c)]), thr, ratio);
                    g = follow(d->gainDb[size_t(c)], tgt);
                }
                moved = moved || std::bit_cast<uint64_t>(g) != std::bit_cast<uint64_t>(d->gainDb[size_t(c)]);
                d->gainDb[size_t(c)] = g;
            }
            if (!moved) {
                // A frame that changed nothing: the rest of the block changes nothing.
                d->writePos = int((int64_t(d->writePos) + (frames - i)) % len);
                break;
            }
            d->writePos = (d->writePos + 1) % len;
        }
        for (int c = 0; c < ch; ++c) {
            // When working in place the buffer already holds the silence.
            if (out[c] != in[c])
                std::fill(out[c], out[c] + frames, 0.f);
            d->gainOut[size_t(c)].store(float(d->gainDb[size_t(c)]), std::memory_order_relaxed);
        }
        return Ok;
    }
    // Reached when the input is silent but the rings or the detector signal are not yet known to
    // be.
    if (silentIn)
        snd::fx::countFullRunOnSilence();
    // Silent blocks add up until the rings are overwritten throughout: with 442 slots and blocks
    // of 128 the count goes 128, 256, 384, 442, and the fifth block can take the shortcut. Any
    // other block starts the count again.
    d->quietFrames = silentIn ? std::min(len, d->quietFrames + frames) : 0;

    for (int i = 0; i < frames; ++i) {
        // level detection: instant rise, short fall
        double linkedLevel = 0;
        for (int c = 0; c < ch; ++c) {
            const double x = std::fabs(double(detector ? detector[c][i] : in[c][i]));
            double& e = d->env[size_t(c)];
            // A louder sample is taken at once; otherwise the level decays by envFall. Values
            // below 1e-20 become zero, so the tail ends instead of shrinking into denormals.
            e = x > e ? x : e * envFall + offset;
            if (e < 1e-20)
                e = 0.0;
            linkedLevel = std::max(linkedLevel, e);
        }
        // Adding len keeps the left side of % from going negative, as la is at most len - 1.
        const int readPos = (d->writePos - la + len) % len;
        double linkedGain = 0;
        if (linked) {
            const double tgt = Impl::target(m, toDb(linkedLevel), thr, ratio);
            // Linked channels all store the same gain, so channel 0 stands for them. When linking
            // is switched on, its gain is where the common one starts.
            linkedGain = follow(d->gainDb[0], tgt);
        }
        for (int c = 0; c < ch; ++c) {
            double g;
            if (linked) {
                g = linkedGain;
            } else {
                const double tgt = Impl::target(m, toDb(d->env[size_t(c)]), thr, ratio);
                g = follow(d->gainDb[size_t(c)], tgt);
            }
            d->gainDb[size_t(c)] = g;
            float* ring = d->delay.data() + size_t(c) * size_t(len);
            // Written before the read, so a look-ahead of 0 returns this very sample, and before
            // out, which may be the same buffer as in.
            ring[d->writePos] = in[c][i];
            const double x = ring[readPos];
            out[c][i] = float(x * std::pow(10.0, g / 20.0) * post);
        }
        d->writePos = (d->writePos + 1) % len;
    }
    // Published once per block: readers see the gain of its last frame.
    for (int c = 0; c < ch; ++c)
        d->gainOut[size_t(c)].store(float(d->gainDb[size_t(c)]), std::memory_order_relaxed);
    return Ok;
}

int Dynamics::setParam(int index, float value)
{
    // NaN and infinities are refused along with values out of range, and the old value stays.
    if (index < 0 || index > 5 || !std::isfinite(value) || value < kRanges[index].lo ||
        value > kRanges[index].hi)
        return Refused;
    d->param[index].store(value, std::memory_order_relaxed);
    return Ok;
}

float Dynamics::getParam(int index) const
{
    if (index < 0 || index > 5)
        return 0.f;
    return d->param[index].load(std::memory_order_relaxed);
}

int Dynamics::setMode(int mode)
{
    // Any number is stored and read back as given; process() decides whether it names a mode.
    d->mode.store(mode, std::memory_order_relaxed);
    return Ok;
}
int Dynamics::getMode() const { return d->mode.load(std::memory_order_relaxed); }

int Dynamics::setChannelLink(bool on)
{
    d->link.store(on, std::memory_order_relaxed);
    return Ok;
}
bool Dynamics::getChannelLink() const { return d->link.load(std::memory_order_relaxed); }

int Dynamics::setBypass(bool on)
{
    d->bypass.store(on, std::memory_order_relaxed);
    return Ok;
}
bool Dynamics::getBypass() const { return d->bypass.load(std::memory_order_relaxed); }

int Dynamics::reset()
{
    // Only raises the flag; the next process() call with valid buffers does the clearing on its
    // own thread, so the rings are never cleared while being read.
    d->resetPending.store(true, std::memory_order_release);
    return Ok;
}

int Dynamics::setAddDenormalNoise(bool on)
{
    d->noise.store(on, std::memory_order_relaxed);
    return Ok;
}
bool Dynamics::getAddDenormalNoise() const { return d->noise.load(std::memory_order_relaxed); }

// The gain in dB before the post gain. During bypass it stays at the last value published.
float Dynamics::currentGainDb(int channel) const
{
    if (channel < 0 || channel >= d->ch)
        return 0.f;
    return d->gainOut[size_t(channel)].load(std::memory_order_relaxed);
}

} // namespace snd::dsp
