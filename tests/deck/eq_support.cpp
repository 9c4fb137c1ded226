/*
 * Renders reach a test as levels: the RMS of the left samples goes through a dB conversion, while
 * the limiter setting is held by scope and sine files are reused from a temporary directory.
 */
#include "eq_support.h"

#include "app/app_settings.h"
#include "testkit/audio_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace eqt {

QString SineFiles::path(double freq, double seconds, float amplitude)
{
    // All three arguments go into the name: path(1000, 6.0) gives sine_1000_6_0.25.wav, and
    // another amplitude gets its own file.
    const QString p = dir_.path() + QStringLiteral("/sine_%1_%2_%3.wav").arg(freq).arg(seconds).arg(amplitude);
    if (QFile::exists(p))
        return p;
    return deckobj::writeSineWav(p, (long long)(seconds * 44100), freq, amplitude);
}

double rmsLeft(const std::vector<float>& stereo, size_t from, size_t to)
{
    to = std::min(to, stereo.size() / 2);
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(stereo[2 * i]) * stereo[2 * i];
    // An empty range gives 0; with from past the end, to - from would wrap.
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// The floor makes silence -600 dB, not minus infinity.
double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-30)); }

LimiterSwitch::LimiterSwitch(bool on) : before_(dj::global_settings.limiterEnabledNow())
{
    dj::global_settings.update([on](dj::app_settings_values& v) { v.limiter_filter_enabled = on; });
}

// Nested switches end in reverse order, so the outermost one's saved value is restored last.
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
