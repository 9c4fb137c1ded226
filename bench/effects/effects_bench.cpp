// Prints "name value unit" lines: the time a deck's effect stack (three EQ bands, the
// low-pass filter switched on, the post-filtering limiter) takes per 512-frame block,
// with the knobs at rest and while every EQ knob glides (frame-by-frame processing);
// then, for stereo 512-frame blocks at 48 kHz, the share of one core's real time each
// effect kit takes (fx_<kind>_pct), the costliest of the custom effects switched on,
// steady and while a knob glides (fx_custom_worst_pct, fx_custom_worst_glide_pct), and
// the worst kit's cost in silence over its cost with signal (fx_silence_ratio).
// The effects are judged against a deck: in the same run, the share of a core one deck
// with key lock takes to render (deck_keylock_pct, the render of deck_bench's deck_rt),
// and each judged figure over it (fx_reverb_over_deck, fx_custom_worst_over_deck).
// Every custom effect's own cost goes to the standard error.

#include "app/app_settings.h"
#include "audio/effects/CAudioEffectZPEffect.h"
#include "audio/effects/EffectConfig.h"
#include "audio/effects/effect_descriptions.h"
#include "sound/dsp/bit_crusher.h"
#include "sound/dsp/chorus_flanger.h"
#include "sound/dsp/delay.h"
#include "sound/dsp/phaser.h"
#include "sound/dsp/resonance_lp.h"
#include "sound/dsp/reverb.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"

#include "deck_render.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using dj::audio::CAudioEffectZPEffect;

namespace {
// With eqType the name is looked up inside that equaliser's element, without it directly under the
// document's root.
std::unique_ptr<CAudioEffectZPEffect> make(const char* file, const char* name, const char* eqType = nullptr)
{
    QDomDocument doc;
    dj::audio::loadEffectDescription(QLatin1String(file), doc);
    const QDomElement parent = eqType ? dj::audio::findEqElement(doc, QLatin1String(eqType)) : doc.documentElement();
    auto e = std::make_unique<CAudioEffectZPEffect>(100);
    e->LoadConfig(dj::audio::findNamedChild(parent, QLatin1String(name)), false);
    return e;
}

// Runs the effects in order over one interleaved stereo buffer, each taking the output of the one
// before, and returns microseconds per block. Refilling the buffer with a sine is part of the
// timed span. When glide is set, the first three entries of the stack must be the EQ bands.
double run(std::vector<std::unique_ptr<CAudioEffectZPEffect>>& stack, bool glide, int blocks)
{
    std::vector<float> buf(512 * 2);
    double phase = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 512; ++i, phase += 0.0625)
            buf[size_t(2 * i)] = buf[size_t(2 * i + 1)] = float(0.5 * std::sin(phase));
        // A new target every 200 blocks keeps the knobs moving: 1000 at block 0, 0 at block 200,
        // 1000 again at block 400. Over 4000 blocks that makes 20 changes.
        if (glide && b % 200 == 0)
            for (int k = 0; k < 3; ++k)
                stack[size_t(k)]->ModifyParam(0, (b / 200) % 2 ? 0.f : 1000.f);
        for (auto& e : stack)
            e->processBuffer(buf.data(), 512, 2);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s / blocks * 1e6;
}
constexpr int kRate = 48000;
constexpr int kBlock = 512;

// A stereo planar signal like music (a kick, a chord, noise), or silence.
struct Planar {
    std::vector<float> l, r;
    // Two seconds by default. The generator has a fixed seed, so every measurement gets the same
    // samples, and the parts add up to at most 0.9, below full scale.
    explicit Planar(bool signal, int frames = kRate * 2) : l(size_t(frames)), r(size_t(frames))
    {
        if (!signal)
            return;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> n(-0.1f, 0.1f);
        for (int i = 0; i < frames; ++i) {
            // beat restarts every half second, which retriggers the kick: at t = 0.75 it is 0.25
            // and the kick has decayed to exp(-5), under 1 % of its start.
            const double t = double(i) / kRate, beat = std::fmod(t, 0.5);
            const double kick = 0.6 * std::exp(-beat * 20) * std::sin(2 * M_PI * 60 * beat);
            // The two sides differ in chord note and in noise, so an effect cannot get by with
            // identical channels.
            l[size_t(i)] = float(kick + 0.2 * std::sin(2 * M_PI * 220 * t) + n(rng));
            r[size_t(i)] = float(kick + 0.2 * std::sin(2 * M_PI * 277 * t) + n(rng));
        }
    }
};

// Share of one core's real time that `block` takes on stereo 512-frame blocks at 48 kHz.
double realtimePct(const std::function<void(float**, int)>& block, bool signal)
{
    Planar p(signal);
    // 96000 frames hold 187 whole blocks; the last 256 frames are left out, so block always gets
    // exactly kBlock frames.
    const int blocks = int(p.l.size()) / kBlock;
    auto pass = [&](int rounds) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (int b = 0; b < blocks; ++b) {
                // The pointer pair is rebuilt for each call, so a callee that moves the pointers
                // does not disturb the next block.
                float* ptr[2] = {p.l.data() + b * kBlock, p.r.data() + b * kBlock};
                block(ptr, kBlock);
            }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    pass(1); // warm up
    double best = 1e9;
    // The quickest of three passes is kept, being the one least disturbed by other work on the
    // machine.
    for (int k = 0; k < 3; ++k)
        best = std::min(best, pass(2));
    // The 2.0 matches the two rounds in pass(2) and must change with it. 2 x 187 blocks are about
    // 3.99 s of audio, so a best pass of 0.04 s gives about 1 %.
    const double audio = 2.0 * blocks * kBlock / double(kRate);
    return best / audio * 100.0;
}

// An effect ready to run in place on planar channels. Copies of run share one effect object,
// including its internal state, and keep it alive.
struct Kit {
    const char* name;
    std::function<void(float**, int)> run;
};

std::vector<Kit> makeKits()
{
    using namespace snd::dsp;
    std::vector<Kit> kits;
    // std::function needs a copyable callable, which a lambda holding a unique_ptr is not. Each
    // effect is therefore created into a unique_ptr and then moved to a shared_ptr that the lambda
    // captures; the kits below follow the same pattern.
    std::shared_ptr<BitCrusher> bc;
    {
        std::unique_ptr<BitCrusher> u;
        BitCrusher::create(u, kRate, 2);
        u->setParam(BitCrusher::BitDepth, 6);
        u->setParam(BitCrusher::Downsample, 3);
        bc = std::move(u);
    }
    kits.push_back({"bitcrush", [bc](float** p, int n) { bc->process(p, p, n); }});
    std::shared_ptr<Delay> dl;
    {
        std::unique_ptr<Delay> u;
        Delay::create(u, kRate, 2, 8.f, 0.f);
        u->setParam(Delay::MeanDelay, 0.375f);
        u->setParam(Delay::Feedback, 0.5f);
        u->setParam(Delay::LowPass, 0.3f);
        u->setParam(Delay::CrossFeedback, 0.3f);
        dl = std::move(u);
    }
    kits.push_back({"delay", [dl](float** p, int n) { dl->process(p, p, n); }});
    std::shared_ptr<ChorusFlanger> cf;
    {
        std::unique_ptr<ChorusFlanger> u;
        ChorusFlanger::create(u, kRate, 2);
        u->setPreset(ChorusFlanger::WhiteChorus);
        cf = std::move(u);
    }
    kits.push_back({"chorusflanger", [cf](float** p, int n) { cf->process(p, p, n); }});
    std::shared_ptr<Phaser> ph;
    {
        std::unique_ptr<Phaser> u;
        Phaser::create(u, kRate, 2);
        u->setNumOfStages(10);
        ph = std::move(u);
    }
    kits.push_back({"phaser", [ph](float** p, int n) { ph->process(p, p, n); }});
    std::shared_ptr<ResonanceLp> lp;
    {
        std::unique_ptr<ResonanceLp> u;
        ResonanceLp::create(u, kRate, 2);
        u->setLfoType(0);
        u->setParam(ResonanceLp::Rate, 2.f);
        lp = std::move(u);
    }
    kits.push_back({"resonance", [lp](float** p, int n) { lp->process(p, p, n); }});
    std::shared_ptr<Reverb> rv;
    {
        std::unique_ptr<Reverb> u;
        Reverb::create(u, kRate, 2, 0);
        u->setPreset(1);
        u->setLiveness(0.6f);
        rv = std::move(u);
    }
    kits.push_back({"reverb", [rv](float** p, int n) { rv->process(p, p, n); }});
    return kits;
}

// Measures each custom effect steady and gliding, prints the worst of both and returns only the
// steady worst, which main sets against the deck. With an empty list it returns 0.
double customEffects()
{
    // The rate is set before the list and its copies are built, to match the 48 kHz signal that
    // realtimePct feeds them.
    dj::global_settings.update([](dj::app_settings_values& v) { v.sound_params.sample_rate = kRate; });
    dj::audio::EffectConfig list;
    double worst = 0, worstGlide = 0;
    std::string worstName, worstGlideName;
    for (int i = 0; i < list.count(); ++i) {
        CAudioEffectZPEffect copy(list.getEffect(i), 1000);
        // The transition time is zeroed before the switch-on, so that the activation uses it.
        copy.setOnTransitionTime(0);
        copy.ActivateEffect(true, 0);
        std::vector<float> inter(size_t(kBlock) * 2);
        auto runWith = [&](bool glide) {
            // The count runs on through the warm-up and all timed passes of one measurement, so
            // the glide does not restart with each pass.
            int calls = 0;
            return realtimePct(
                [&](float** p, int n) {
                    // The target flips every 40 blocks, about 0.43 s at 48 kHz, beginning with
                    // 1000.
                    if (glide && calls % 40 == 0)
                        copy.ModifyParam(0, (calls / 40) % 2 ? 0.f : 1000.f);
                    ++calls;
                    for (int k = 0; k < n; ++k) {
                        // The effect wants interleaved frames, so both channels are woven into
                        // inter. The result is not copied back, so each pass starts from the same
                        // signal. The weaving is timed along with the effect.
                        inter[size_t(2 * k)] = p[0][k];
                        inter[size_t(2 * k + 1)] = p[1][k];
                    }
                    copy.processBuffer(inter.data(), n, 2);
                },
                true);
        };
        // The steady run has to come first, because gliding leaves parameter 0 at 0 or 1000
        // instead of its initial value.
        const double steady = runWith(false), gliding = runWith(true);
        const std::string name = copy.GetName().toStdString();
        std::fprintf(stderr, "custom effect %s: %.3f %% steady, %.3f %% while a knob glides\n", name.c_str(), steady,
                     gliding);
        if (steady > worst) {
            worst = steady;
            worstName = name;
        }
        if (gliding > worstGlide) {
            worstGlide = gliding;
            worstGlideName = name;
        }
    }
    std::printf("fx_custom_worst_pct %.3f %%\n", worst);
    std::printf("fx_custom_worst_glide_pct %.3f %%\n", worstGlide);
    std::fprintf(stderr, "costliest custom effect: %s, while a knob glides: %s\n", worstName.c_str(),
                 worstGlideName.c_str());
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Settings and data paths are pointed at a temporary directory before the sound and effect
    // code runs, so the user's own files are neither read nor changed through them.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());

    // The deck the effects are judged against, first, on the null device.
    benchdeck::initDeckRenderDevice();
    // Stays 0 if the deck cannot play, which later leaves out the deck lines and avoids dividing
    // by zero.
    double deckPct = 0;
    {
        kt::AudioFixtureShape shape;
        // The deck render uses about 63.6 s of track at +6 %, so 70 s leaves some to spare.
        shape.seconds = 70;
        kt::AudioFixtures fixtures(shape);
        const benchdeck::DeckRender deck = benchdeck::measureKeyLockDeck(fixtures.path(kt::AudioFormat::Wav16));
        if (deck.ok)
            deckPct = deck.pctOfCore();
        else
            std::fprintf(stderr, "the deck could not play its fixture\n");
    }
    snd::shutdown();

    std::vector<std::unique_ptr<CAudioEffectZPEffect>> stack;
    // The order matters: run glides indices 0 to 2, and the filter is addressed below as index 3.
    for (const char* band : {"LowEQ", "MidEQ", "HighEQ"})
        stack.push_back(make("eq.xml", band, "normal"));
    stack.push_back(make("filter.xml", "LowPassFilter"));
    stack.push_back(make("post-filtering.xml", "PostFiltering"));
    stack[3]->setOnTransitionTime(0);
    stack[3]->ActivateEffect(true, 0);
    stack[3]->ModifyParam(0, 300);
    run(stack, false, 200); // settle the switch-on ramps
    std::printf("effects_stack_block_steady %.2f us\n", run(stack, false, 4000));
    std::printf("effects_stack_block_gliding %.2f us\n", run(stack, true, 4000));
    // A 512-frame block at 44.1 kHz lasts about 11610 us, so a stack that takes 50 us would score
    // about 232. This is a fresh run, not the steady figure printed above.
    std::printf("effects_stack_realtime_factor_steady %.1f x\n", 512.0 / 44100.0 * 1e6 / run(stack, false, 4000));

    double worstRatio = 0, reverbPct = 0;
    std::string worstKind;
    for (const Kit& k : makeKits()) {
        const double signal = realtimePct(k.run, true);
        // The silent run uses the same effect object straight after the signal run, so any tail
        // left inside it plays into the warm-up pass.
        const double silence = realtimePct(k.run, false);
        std::printf("fx_%s_pct %.3f %%\n", k.name, signal);
        if (std::string(k.name) == "reverb")
            reverbPct = signal;
        // Keeps the highest ratio: 0.30 % in silence against 0.20 % with signal gives 1.5, and
        // values above 1 mean that silence costs more.
        if (silence / signal > worstRatio) {
            worstRatio = silence / signal;
            worstKind = k.name;
        }
    }
    std::printf("fx_silence_ratio %.2f x\n", worstRatio);
    std::fprintf(stderr, "worst kit in silence: %s\n", worstKind.c_str());
    const double customPct = customEffects();
    if (deckPct > 0) {
        std::printf("deck_keylock_pct %.3f %%\n", deckPct);
        std::printf("fx_reverb_over_deck %.3f x\n", reverbPct / deckPct);
        std::printf("fx_custom_worst_over_deck %.3f x\n", customPct / deckPct);
    }
    return 0;
}
