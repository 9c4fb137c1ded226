// Benchmarks of the sound core:
//   render_rt  two decks through deck mixers and splits into a master and a headphone
//              mixer, ten DSPs in the chains, 256-frame blocks on the manual clock:
//              multiple of real time on one core.
//   xruns_256  two decks with key lock on a JACK server (dummy driver) at a 256-frame
//              period for 60 s: underruns; then min_period, the smallest period with no
//              underrun in 30 s.

#include "bench.h"

#include "sound/core/sound.h"
#include "sound/dsp/time_stretcher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include <time.h>

namespace {

using namespace snd;

double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A 440 Hz sine by rotation (cheap, so the figure is the engine's).
struct Sine {
    double c = std::cos(2 * M_PI * 440.0 / 44100.0), s = std::sin(2 * M_PI * 440.0 / 44100.0);
    double x = 0.3, y = 0;
    int n = 0;
    float next()
    {
        const double nx = x * c - y * s, ny = x * s + y * c;
        x = nx;
        y = ny;
        if (++n == 4096) { // keep the amplitude from drifting
            const double k = 0.3 / std::sqrt(x * x + y * y);
            x *= k;
            y *= k;
            n = 0;
        }
        return float(y);
    }
};

int sineProc(float* buf, int frames, void* user)
{
    auto* s = static_cast<Sine*>(user);
    for (int i = 0; i < frames; ++i)
        buf[2 * i] = buf[2 * i + 1] = s->next();
    return frames;
}

void gainDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    const float g = *static_cast<float*>(user);
    for (int i = 0; i < frames * channels; ++i)
        buf[i] *= g;
}

// The product's own chain members, in their plain form: a dry copy and the wet/dry
// mix around an effect bank, a one-pole tone filter and a peak meter.
struct DeckState {
    float dry[4096 * 2];
    float lp[2] = {0, 0};
    float peak = 0;
};
void dryCopyDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    std::copy(buf, buf + frames * channels, static_cast<DeckState*>(user)->dry);
}
void wetDryDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    const float* dry = static_cast<DeckState*>(user)->dry;
    for (int i = 0; i < frames * channels; ++i)
        buf[i] = 0.5f * buf[i] + 0.5f * dry[i];
}
void toneDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    auto* st = static_cast<DeckState*>(user);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2 && c < channels; ++c) {
            st->lp[c] += 0.2f * (buf[i * channels + c] - st->lp[c]);
            buf[i * channels + c] = st->lp[c];
        }
}
void meterDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    auto* st = static_cast<DeckState*>(user);
    float p = 0;
    for (int i = 0; i < frames * channels; ++i)
        p = std::max(p, std::fabs(buf[i]));
    st->peak = p;
}

// A deck: a user stream into a deck mixer with its chain, split to Master and Headphones.
struct Deck {
    Handle stream = 0, mixer = 0, toMaster = 0, toPhones = 0;
};

// Four DSPs on the deck (dry copy, bank effect or kill filter, wet/dry, gain) and a
// meter on its first split. With builtInFx the bank effect is three peaking EQ bands.
Deck buildDeck(StreamProc proc, void* user, Handle master, Handle phones, float* gain, DeckState* st,
               bool builtInFx)
{
    Deck d;
    d.stream = createStream(44100, 2, proc, user);
    d.mixer = createMixer(44100, 2);
    mixerAddSource(d.mixer, d.stream);
    addDsp(d.mixer, dryCopyDsp, st, 2001);
    if (builtInFx) {
        const float centres[] = {70, 800, 12000};
        for (float c : centres) {
            Handle fx = addFx(d.mixer, fx::Type::PeakEq, 2000);
            fx::PeakEqParams p;
            p.centreHz = c;
            p.bandwidthOct = 1.0f;
            p.gainDb = -6.0f;
            setFxParams(fx, p);
        }
    } else {
        addDsp(d.mixer, toneDsp, st, 2000);
    }
    addDsp(d.mixer, wetDryDsp, st, 1999);
    addDsp(d.mixer, gainDsp, gain, 10);
    d.toMaster = createSplit(d.mixer);
    d.toPhones = createSplit(d.mixer);
    addDsp(d.toMaster, meterDsp, st, -50000);
    const float mm[] = {1, 0, 0, 1, 0, 0, 0, 0};
    const float hm[] = {0, 0, 0, 0, 1, 0, 0, 1};
    mixerAddSource(master, d.toMaster, SourceMatrix);
    setSourceMatrix(d.toMaster, mm, 4, 2);
    mixerAddSource(phones, d.toPhones, SourceMatrix);
    setSourceMatrix(d.toPhones, hm, 4, 2);
    return d;
}

double renderOnce(bool builtInFx)
{
    InitOptions o;
    o.nullOnly = true;
    o.nullPaced = false;
    o.nullChannels = 4;
    if (!init(o))
        return 0;
    const int dev = nullOutputIndex();
    openOutputDevice(dev, 44100);
    Handle master = createOutputMixer(dev, 4), phones = createOutputMixer(dev, 4);
    float gain = 0.9f;
    Sine a, b;
    auto sa = std::make_unique<DeckState>(), sb = std::make_unique<DeckState>();
    buildDeck(sineProc, &a, master, phones, &gain, sa.get(), builtInFx);
    buildDeck(sineProc, &b, master, phones, &gain, sb.get(), builtInFx);
    // Master chain: the master volume and the limiter stage.
    addDsp(master, gainDsp, &gain, -10001);
    if (builtInFx)
        addFx(master, fx::Type::Compressor, -10002);
    play(master);
    play(phones);
    const int seconds = 60, block = 256;
    const int blocks = seconds * 44100 / block;
    const double t0 = threadCpuSeconds();
    for (int i = 0; i < blocks; ++i)
        renderNull(block);
    const double cpu = threadCpuSeconds() - t0;
    shutdown();
    return double(blocks) * block / 44100.0 / cpu;
}

void renderRt()
{
    // Eleven DSPs: four on each deck, a meter on each deck's master split and the master
    // volume (the engine's own cost).
    bench::figure("render_rt", renderOnce(false), "x");
    // The same graph with the built-in kill-filter bands and a compressor (adds the FX cost).
    bench::figure("render_rt_builtin_fx", renderOnce(true), "x");
}

} // namespace

BENCH_SUITE("render_rt", renderRt);
