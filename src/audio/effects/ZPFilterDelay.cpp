#include "audio/effects/ZPFilterDelay.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

const ZPFilterDelay_minmax_struct ZPFilterDelay_minmax[9] = {
    {0, 0.f, 0.f, 0.f, false, false},       {1, 0.1f, 0.7f, 10.f, false, false},
    {2, 0.f, 4.f, 8.f, false, true},        {3, 0.f, 0.49995f, 0.9999f, false, false},
    {4, 0.f, 0.5f, 1.f, false, false},      {5, 0.f, 0.5f, 1.f, false, false},
    {6, 0.f, 0.49995f, 0.9999f, false, false}, {7, 0.f, 0.5f, 1.f, false, false},
    {8, 0.f, 0.5f, 1.f, false, false},
};

int TRANSITION_DURATION_IN_MILISECONDS = 150;
float g_actual_max_delay = 8.0f;

namespace {
constexpr float kKitMaxDelay = 8.0f;

// The longest block the owning effect hands over: a tenth of a second at the output rate,
// at least 4410 frames.
int largestBlock()
{
    return std::max(4410, dj::global_settings.sampleRateNow() / 10);
}
} // namespace

bool ZPFilterDelay::parseTransitionSetting(const QString& text, int& ms)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return false;
    ms = std::max(v, 0); // a negative duration crossfades in no time
    return true;
}

ZPFilterDelay::ZPFilterDelay(float sampleRate, int channels)
{
    parseTransitionSetting(dj::settings_manager::instance()->get_property(
                               dj::SETTINGS_EFFECTS, QStringLiteral("delay-transition-duration-in-ms")),
                           TRANSITION_DURATION_IN_MILISECONDS);
    initFresh(sampleRate, channels, ZPFilterDelay_minmax, 9);
    // The longest usable delay: the power of two at or above 8 s of frames, less one.
    std::uint32_t v = std::uint32_t(std::int32_t(kKitMaxDelay * sampleRate)) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    g_actual_max_delay = float(double(v) / double(sampleRate));
    if (m_kit)
        m_kit->setLfoType(0);
    computeTransitionLength();
    m_dryCapacity = largestBlock();
    for (auto& d : m_dry)
        d.assign(size_t(m_dryCapacity), 0.f);
}

ZPFilterDelay::ZPFilterDelay(ZPFilterDelay* source)
{
    m_dryCapacity = largestBlock();
    for (auto& d : m_dry)
        d.assign(size_t(m_dryCapacity), 0.f);
    initCopyOf(*source);
    computeTransitionLength();
}

int ZPFilterDelay::createKit(std::unique_ptr<snd::dsp::Delay>& out, float rate)
{
    return snd::dsp::Delay::create(out, rate, m_channels, kKitMaxDelay, 0.f);
}

void ZPFilterDelay::carryOver(snd::dsp::Delay& from, snd::dsp::Delay& to)
{
    for (int i = 0; i < 9; ++i)
        to.setParam(i, from.getParam(i));
    carryOscillator(from, to);
}

void ZPFilterDelay::computeTransitionLength()
{
    // The product in single precision, divided in double; a length beyond what an int
    // holds is held at the largest.
    m_transitionLen = std::max(
        0, wholeTowardZero(double(float(TRANSITION_DURATION_IN_MILISECONDS) * m_sampleRate) / 1000.0));
}

void ZPFilterDelay::afterRateChange()
{
    computeTransitionLength();
    // A shorter transition must not leave the crossfade past its end.
    m_transitionPos = std::clamp(m_transitionPos, 0, m_transitionLen);
}

const ZPFilterTempoEntry* ZPFilterDelay::tempoList(int* count) const
{
    if (count)
        *count = 7;
    return g_delay_bpm_list;
}

float ZPFilterDelay::tempoDelayOf(int index) const
{
    const float t = tempoPeriod(deckBpm(), g_delay_bpm_list[std::clamp(index, 0, 6)].bars);
    const float top = m_kit ? std::min(g_actual_max_delay, m_kit->maxDelay()) : g_actual_max_delay;
    return std::isnan(t) ? t : std::clamp(t, 0.f, top);
}

int ZPFilterDelay::Process(float** in, float** out, int frames)
{
    if (!m_kit)
        return m_lastResult;
    if (lockKit()) {
        if (takeTailClear())
            m_kit->reset();
        if (!tempoMode()) {
            m_lastResult = m_kit->process(in, out, frames);
        } else {
            for (int done = 0; done < frames;) {
                const int n = std::min(m_dryCapacity, frames - done);
                float* i2[2] = {in[0] + done, in[m_channels > 1 ? 1 : 0] + done};
                float* o2[2] = {out[0] + done, out[m_channels > 1 ? 1 : 0] + done};
                tempoBlock(i2, o2, n);
                done += n;
            }
        }
        unlockKit();
    }
    return processNext(in, out, frames);
}

void ZPFilterDelay::tempoBlock(float** in, float** out, int n)
{
    const int ch = std::min(m_channels, 2);
    for (int c = 0; c < ch; ++c)
        std::copy(in[c], in[c] + n, m_dry[c].data());
    const float D = tempoDelayOf(tempoIndex());
    const int Lt = m_transitionLen;
    int p = m_transitionPos;
    int s = 0;
    // The output w of the way from the delay (0) to the dry input (1), a linear crossfade:
    // it never leaves the range of its two signals, and where they agree (a bypassed or dry
    // delay) the sound passes as it is.
    auto mix = [&](int i, float w) {
        for (int c = 0; c < ch; ++c)
            out[c][i] += w * (m_dry[c][size_t(i)] - out[c][i]); // delay x (1 - w) + dry x w
    };
    const bool changed = !(D == m_lastTempoPeriod);
    if (changed && p != Lt) {
        const int m = std::min(Lt - p, n);
        m_lastResult = m_kit->process(in, out, m);
        for (int i = 0; i < m; ++i)
            mix(i, float(p + i + 1) / float(Lt));
        p += m;
        s = m;
    }
    if (changed && p == Lt && m_kit->setParam(2, D) == 0)
        m_lastTempoPeriod = D;
    if (s < n) {
        float* i2[2] = {in[0] + s, in[ch - 1] + s};
        float* o2[2] = {out[0] + s, out[ch - 1] + s};
        m_lastResult = m_kit->process(i2, o2, n - s);
        const int k = std::min(n - s, p);
        for (int j = 0; j < k; ++j)
            mix(s + j, float(p - 1 - j) / float(Lt));
        p -= k;
    }
    m_transitionPos = p;
}

void ZPFilterDelay::effectWasTurnedOff()
{
    // Runs on the render thread at the end of a switch-off: clears the echoes (the kit
    // does that without touching memory); when the owner holds the filter just now, they
    // are cleared before the next block.
    if (m_kit)
        clearTailNowOrNextBlock([this] { m_kit->reset(); });
    ZPFilterBase::effectWasTurnedOff();
}

void ZPFilterDelay::SaveConfig(QDomElement& filter)
{
    saveEnabled(filter);
    saveOscillator(filter);
    saveTempoParams(filter, 9);
}

void ZPFilterDelay::LoadConfig(const QDomElement& filter)
{
    loadEnabled(filter);
    loadOscillator(filter);
    loadTempoParams(filter, ZPFilterDelay_minmax, 9);
}

} // namespace dj::audio
