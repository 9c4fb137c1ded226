#pragma once
// Helpers of the effect tests: signal generators, levels, and a scripted filter that
// records what the chain does to it.

#include "audio/effects/CAudioEffectZPEffect.h"
#include "audio/effects/ZPFilterBase.h"

#include <QDomDocument>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace et {

// Interleaved stereo sine, both channels alike.
std::vector<float> stereoSine(double freq, double rate, int frames, float amplitude = 0.5f);
// Seeded interleaved stereo noise in -amplitude..amplitude.
std::vector<float> stereoNoise(unsigned seed, int frames, float amplitude = 0.5f);
// Interleaved stereo that behaves like music: a kick on every beat, a hi-hat between, a
// bass line and a chord whose level moves bar by bar, the right channel mixed apart.
std::vector<float> stereoMusic(double rate, int frames, unsigned seed = 1);

// Planar stereo run through one filter (and whatever follows it) in blocks.
struct Planar {
    std::vector<float> l, r;
    Planar() = default;
    explicit Planar(const std::vector<float>& interleaved);
    explicit Planar(int frames) : l(size_t(frames), 0.f), r(size_t(frames), 0.f) {}
    int frames() const { return int(l.size()); }
};
// Runs the blocks through the filter in place; false when a block answered non-zero.
bool runFilter(dj::audio::ZPFilterBase& f, Planar& p, int block = 512);

// RMS of channel 0 over frames [from, to).
double rmsLeft(const std::vector<float>& buf, int from, int to);
double db(double ratio);

// Runs an interleaved stereo buffer through an effect in blocks of `block` frames.
void runBlocks(dj::audio::CAudioEffectZPEffect& e, std::vector<float>& buf, int block = 512);

// Runs 1.1 s of silence through an effect, so that an always-on effect has finished
// its switch-on ramp.
void warmUp(dj::audio::CAudioEffectZPEffect& e);

// An effect loaded from one embedded description (by file, optional EQ type, name).
std::unique_ptr<dj::audio::CAudioEffectZPEffect> builtinEffect(const QString& file, const QString& name,
                                                              int priority = 100, const QString& eqType = {});

// A filter whose processing is a fixed gain and offset, with a scripted result code,
// counting the calls it receives. Its one parameter (0..1000) is stored as is.
class ScriptedFilter : public dj::audio::ZPFilterBase {
public:
    explicit ScriptedFilter(float gain = 1.f, float offset = 0.f, int result = 0);
    int Process(float** in, float** out, int frames) override;
    float GetParam(int) override { return m_param; }
    int SetParam(int, float v) override { m_param = v; ++setCalls; return 0; }
    void SaveConfig(QDomElement&) override {}
    void LoadConfig(const QDomElement&) override;
    int SetBypass(bool) override { return 0; }
    bool GetBypass() override { return false; }
    int Reset() override { return 0; }
    QWidget* GetSettingsUi(QWidget*) override { return nullptr; }
    QString filterIDString() override { return QStringLiteral("Scripted"); }
    int filterID() override { return 99; }
    bool SetSampleRate(int) override { return rateAnswer; }
    void effectWasTurnedOff() override { ++turnedOff; ZPFilterBase::effectWasTurnedOff(); }

    float gain, offset;
    int result;
    int processCalls = 0;
    int setCalls = 0;
    int turnedOff = 0;
    bool rateAnswer = true;
    int loadDelayMs = 0;        // LoadConfig takes this long
    std::atomic<bool> loading{false};
    float m_param = 500;
};

} // namespace et
