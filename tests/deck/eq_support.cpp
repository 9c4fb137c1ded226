#include "eq_support.h"

#include "app/app_settings.h"
#include "testkit/audio_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace eqt {

namespace {
// The decks' post-filtering is a limiter with +3 dB of output gain. The deck tests
// compare the rendered output with the decoded file, so they run with the limiter
// filter switch off (every dynamics filter then passes audio untouched); a test that
// wants the post-filtering switches it on with LimiterSwitch.
struct LimiterOff : ::testing::Environment {
    void SetUp() override
    {
        dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = false; });
    }
};
const auto* g_limiterOff = ::testing::AddGlobalTestEnvironment(new LimiterOff);
} // namespace

QString SineFiles::path(double freq, double seconds, float amplitude)
{
    const QString p = dir_.path() + QStringLiteral("/sine_%1_%2_%3.wav").arg(freq).arg(seconds).arg(amplitude);
    if (QFile::exists(p))
        return p;
    const int rate = 44100;
    const int frames = int(seconds * rate);
    std::vector<float> s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        s[2 * size_t(i)] = s[2 * size_t(i) + 1] = amplitude * float(std::sin(2 * M_PI * freq * i / rate));
    return kt::writeTestWav(p, s, rate, 2, true) ? p : QString();
}

double rmsLeft(const std::vector<float>& stereo, size_t from, size_t to)
{
    to = std::min(to, stereo.size() / 2);
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(stereo[2 * i]) * stereo[2 * i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-30)); }

LimiterSwitch::LimiterSwitch(bool on) : before_(dj::global_settings.limiterEnabledNow())
{
    dj::global_settings.update([on](dj::app_settings_values& v) { v.limiter_filter_enabled = on; });
}

LimiterSwitch::~LimiterSwitch()
{
    const bool before = before_;
    dj::global_settings.update([before](dj::app_settings_values& v) { v.limiter_filter_enabled = before; });
}

double levelDb(deckobj::DeckRig& rig, int frames)
{
    return db(rmsLeft(rig.renderSteady(frames)));
}

} // namespace eqt
