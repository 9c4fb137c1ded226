/*
 * Generates repeatable test signals, runs them through effects and filters block by block, and
 * measures the result. Effects take interleaved buffers, with frame i at 2i and 2i+1, whereas
 * filters take one pointer per channel, so Planar splits the samples first. ScriptedFilter stands
 * in a chain as a filter with predictable arithmetic and a chosen result code. Linking this code
 * in also registers a global test environment that holds a temporary home from before the first
 * test until after the last.
 */
#include "effects_support.h"

#include "audio/effects/effect_descriptions.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {
// Every effects test program runs against a temporary home: filters read the settings
// store (the delay's crossfade length), which must never be the user's.
struct TemporaryHome : ::testing::Environment {
    void SetUp() override { home = std::make_unique<kt::TempHome>(); }
    void TearDown() override { home.reset(); }
    std::unique_ptr<kt::TempHome> home;
};
// Registered during static initialisation, hence before RUN_ALL_TESTS, which is when the
// environment has to be known. GoogleTest takes ownership of the object, so nothing here deletes
// it.
[[maybe_unused]] ::testing::Environment* const s_home = ::testing::AddGlobalTestEnvironment(new TemporaryHome);
} // namespace

namespace et {

std::vector<float> stereoSine(double freq, double rate, int frames, float amplitude)
{
    std::vector<float> v(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        v[size_t(2 * i)] = v[size_t(2 * i + 1)] =
            float(amplitude * std::sin(2 * M_PI * freq * double(i) / rate));
    return v;
}

// Left and right draw separate values, so the channels differ. A seed repeats its sequence within
// one standard library; the distribution's exact output is not fixed by the C++ standard.
std::vector<float> stereoNoise(unsigned seed, int frames, float amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(size_t(frames) * 2);
    for (float& x : v)
        x = d(rng);
    return v;
}

std::vector<float> stereoMusic(double rate, int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.f, 1.f);
    std::vector<float> v(size_t(frames) * 2);
    // 124 beats a minute: about 21338.7 frames per beat at 44100 Hz. The fraction is kept so that
    // the beats do not drift.
    const double beat = 60.0 / 124.0 * rate;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double inBeat = std::fmod(double(i), beat) / rate;
        const int bar = int(double(i) / (4 * beat));
        // The kick's frequency term starts at 140 Hz and falls towards 50 while the level decays,
        // from 0.6 to about 0.08 after 0.1 s.
        const double kick = 0.6 * std::exp(-inBeat * 20) * std::sin(2 * M_PI * (50 + 90 * std::exp(-inBeat * 40)) * inBeat);
        // Shifting by half a beat makes this zero midway between two kicks, where the hat is
        // loudest.
        const double offBeat = std::fmod(double(i) + beat / 2, beat) / rate;
        const double hat = 0.2 * std::exp(-offBeat * 90) * noise(rng);
        // The level steps through 0.15, 0.25 and 0.35 by bar and the bass alternates between two
        // notes, so the pairing repeats every six bars.
        const double level = 0.15 + 0.1 * (bar % 3);
        const double bass = 0.25 * std::sin(2 * M_PI * (bar % 2 ? 55.0 : 41.2) * t);
        const double chord = level * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t) +
                                      0.5 * std::sin(2 * M_PI * 329.6 * t));
        v[size_t(2 * i)] = float(kick + hat + bass + 0.6 * chord);
        v[size_t(2 * i + 1)] = float(0.8 * kick + 0.5 * hat + bass + chord);
    }
    return v;
}

Planar::Planar(const std::vector<float>& interleaved)
{
    const size_t n = interleaved.size() / 2;
    l.resize(n);
    r.resize(n);
    for (size_t i = 0; i < n; ++i) {
        l[i] = interleaved[2 * i];
        r[i] = interleaved[2 * i + 1];
    }
}

bool runFilter(dj::audio::ZPFilterBase& f, Planar& p, int block)
{
    bool ok = true;
    for (int at = 0; at < p.frames(); at += block) {
        float* ptr[2] = {p.l.data() + at, p.r.data() + at};
        // Process stands before ok in the expression, so a failed block does not keep the later
        // ones from running. With 1000 frames and a block of 512 the last call gets 488.
        ok = f.Process(ptr, ptr, std::min(block, p.frames() - at)) == 0 && ok;
    }
    return ok;
}

double rmsLeft(const std::vector<float>& buf, int from, int to)
{
    double s = 0;
    for (int i = from; i < to; ++i)
        s += double(buf[size_t(2 * i)]) * buf[size_t(2 * i)];
    // An empty range gives 0 instead of dividing by zero. The caller keeps from and to within the
    // buffer's frames.
    return std::sqrt(s / std::max(1, to - from));
}

// The floor of 1e-30 turns a ratio of zero into -600 dB instead of minus infinity.
double db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-30)); }

void runBlocks(dj::audio::CAudioEffectZPEffect& e, std::vector<float>& buf, int block)
{
    const int frames = int(buf.size() / 2);
    for (int at = 0; at < frames; at += block)
        e.processBuffer(buf.data() + size_t(at) * 2, std::min(block, frames - at), 2);
}

void warmUp(dj::audio::CAudioEffectZPEffect& e)
{
    // Comes to 97020 frames, or 194040 floats: 2.2 s at 44100 Hz, 1.1 s at 88200 Hz.
    std::vector<float> silence(size_t(44100 * 1.1 * 2) * 2, 0.f);
    runBlocks(e, silence);
}

// Without an eqType the name is looked up under the document's root, otherwise under that EQ's
// element. Gives nullptr when the description does not load or the name is not found. The priority
// goes to the constructor, and a priority attribute in the description replaces it.
std::unique_ptr<dj::audio::CAudioEffectZPEffect> builtinEffect(const QString& file, const QString& name,
                                                              int priority, const QString& eqType)
{
    QDomDocument doc;
    if (!dj::audio::loadEffectDescription(file, doc))
        return nullptr;
    QDomElement parent = eqType.isEmpty() ? doc.documentElement() : dj::audio::findEqElement(doc, eqType);
    QDomElement e = dj::audio::findNamedChild(parent, name);
    if (e.isNull())
        return nullptr;
    auto effect = std::make_unique<dj::audio::CAudioEffectZPEffect>(priority);
    effect->LoadConfig(e, false);
    return effect;
}

ScriptedFilter::ScriptedFilter(float g, float o, int r) : gain(g), offset(o), result(r)
{
    // Minimum 0, centre 500 and maximum 1000 make a knob position and its value the same number,
    // 250 giving 250.
    static const dj::audio::ZPFilterMinMaxRow row{0, 0, 500, 1000, false, false};
    copyMinMaxRangeFrom(&row, 1);
}

void ScriptedFilter::LoadConfig(const QDomElement&)
{
    // The flag is atomic so that another thread can watch a load in progress, which loadDelayMs
    // stretches.
    loading = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(loadDelayMs));
    loading = false;
}

int ScriptedFilter::Process(float** in, float** out, int frames)
{
    ++processCalls;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = in[c][i] * gain + offset;
    // processNext is handed no result code, so this has to be set before the call. The samples are
    // already written by then, so a non-zero result ends the chain but keeps this filter's output.
    m_lastResult = result;
    return processNext(in, out, frames);
}

} // namespace et
