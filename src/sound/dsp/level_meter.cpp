#include "sound/dsp/level_meter.h"

#include "sound/dsp/kit.h"
#include "sound/fx/silence.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace snd::dsp {

namespace {
// A 5 ms burst reaches -2 dB (79.4 %) of its level: 1 - exp(-5 ms / tau) = 0.794.
constexpr double kAttackTau = 0.005 / 1.5805;
constexpr double kFallDb = 20.0, kFallSeconds = 1.7;
constexpr float kDenormalOffset = 1e-15f;
} // namespace

struct LevelMeter::Impl {
    int ch = 2;
    float attack = 0.f;  // fraction of the distance covered per frame while rising
    float fall = 1.f;    // factor per frame while falling
    std::vector<float> level;
    std::atomic<bool> noise{false};
    std::atomic<bool> inDb{false};
    std::atomic<bool> resetPending{false};
};

LevelMeter::LevelMeter(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
LevelMeter::~LevelMeter() = default;

int LevelMeter::create(std::unique_ptr<LevelMeter>& out, float sampleRate, int channels, int type)
{
    out.reset();
    if (!(sampleRate > 0.f) || !std::isfinite(sampleRate) || channels < 1 || channels > 32 ||
        type != PeakProgramme)
        return Refused;
    auto p = std::make_unique<Impl>();
    p->ch = channels;
    p->attack = float(1.0 - std::exp(-1.0 / (kAttackTau * sampleRate)));
    p->fall = float(std::pow(10.0, -kFallDb / 20.0 / (kFallSeconds * sampleRate)));
    p->level.assign(size_t(channels), 0.f);
    out.reset(new LevelMeter(std::move(p)));
    return Ok;
}

void LevelMeter::reset(bool) { d->resetPending.store(true, std::memory_order_release); }

void LevelMeter::setAddDenormalNoise(bool on) { d->noise.store(on, std::memory_order_relaxed); }
bool LevelMeter::addDenormalNoise() const { return d->noise.load(std::memory_order_relaxed); }
void LevelMeter::setOutputInDb(bool on) { d->inDb.store(on, std::memory_order_relaxed); }
bool LevelMeter::outputInDb() const { return d->inDb.load(std::memory_order_relaxed); }
int LevelMeter::channels() const { return d->ch; }

int LevelMeter::process(const float* in, float* out, int frames)
{
    if (!in || !out || frames < 0)
        return Refused;
    // A plain read first: the exchange writes the flag's line on every block otherwise.
    if (d->resetPending.load(std::memory_order_acquire) && d->resetPending.exchange(false, std::memory_order_acq_rel))
        for (auto& l : d->level)
            l = 0.f;
    const bool db = d->inDb.load(std::memory_order_relaxed);
    const float offset = d->noise.load(std::memory_order_relaxed) ? kDenormalOffset : 0.f;
    const int ch = d->ch;
    auto step = [&](float x, float& l) {
        if (x > l)
            l += (x - l) * d->attack;
        else
            l *= d->fall;
        l += offset;
        if (!offset && l < 1e-30f)
            l = 0.f; // flush what would become denormal
        const float v = l > offset ? l - offset : 0.f;
        return db ? (v > 1e-6f ? 20.f * std::log10(v) : kMinDb) : v;
    };
    // Silence: the levels fall as they would with x = 0 and are read out frame by frame;
    // once a frame leaves them as they were (at zero, or where the noise holds them),
    // every later frame reads the same.
    if (snd::fx::silenceShortcuts() && snd::fx::isSilent(in, size_t(frames) * size_t(ch))) {
        int i = 0;
        bool moved = true;
        for (; i < frames && moved; ++i) {
            moved = false;
            for (int c = 0; c < ch; ++c) {
                float& l = d->level[size_t(c)];
                const float was = l;
                out[size_t(i) * size_t(ch) + size_t(c)] = step(0.f, l);
                moved = moved || snd::fx::bitsOf(l) != snd::fx::bitsOf(was);
            }
        }
        if (i < frames) {
            // The last frame read, repeated: copied onto what follows in doubling runs.
            float* from = out + size_t(i - 1) * size_t(ch);
            const size_t values = size_t(frames - i + 1) * size_t(ch);
            for (size_t filled = size_t(ch); filled < values;) {
                const size_t n = std::min(filled, values - filled);
                std::memcpy(from + filled, from, n * sizeof(float));
                filled += n;
            }
        }
        return Ok;
    }
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c)
            out[size_t(i) * size_t(ch) + size_t(c)] =
                step(std::fabs(in[size_t(i) * size_t(ch) + size_t(c)]), d->level[size_t(c)]);
    return Ok;
}

} // namespace snd::dsp
