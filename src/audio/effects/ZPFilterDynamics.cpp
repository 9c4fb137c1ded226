/*
 * Runs one dynamics processor of the DSP kit as a link in a filter chain: Process takes a block
 * through the kit, or copies it across unprocessed, and then hands it to the next filter. The kit
 * instance is shared by audio processing and the setters, so they reach it under the filter's
 * mutex, either waiting for it or going through lockKit, which can fail. Kit setters leave their
 * code in m_lastResult. Settings travel as XML attributes and numbered parameters, and a new
 * sample rate replaces the whole instance.
 */
#include "audio/effects/ZPFilterDynamics.h"

#include "app/app_settings.h"

namespace dj::audio {

// The first row runs from 0 down to -120, so code using these limits must not assume that they
// ascend.
const ZPFilterDynamics_minmax_struct ZPFilterDynamics_minmax[6] = {
    {0, 0.f, -60.f, -120.f, false, false},
    {1, 1.f, 50.f, 100.f, false, false},
    {2, 0.00001f, 0.049995f, 0.1f, false, false},
    {3, 0.001f, 1.9995f, 4.f, false, false},
    {4, -80.f, 0.f, 80.f, false, false},
    {5, 0.f, 0.005f, 0.01f, false, false},
};

ZPFilterDynamics::ZPFilterDynamics(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_lastResult = snd::dsp::Dynamics::create(m_kit, sampleRate, channels);
    if (m_kit)
        m_kit->setMode(snd::dsp::Dynamics::Compressor);
    copyMinMaxRangeFrom(ZPFilterDynamics_minmax, 6);
}

ZPFilterDynamics::ZPFilterDynamics(ZPFilterDynamics* source)
{
    m_isCopy = true;
    m_sampleRate = source->m_sampleRate;
    m_channels = source->m_channels;
    // The copy gets a kit of its own, and it has to exist before copyStateFrom, because the
    // setters do nothing without one.
    m_lastResult = snd::dsp::Dynamics::create(m_kit, m_sampleRate, m_channels);
    if (m_kit)
        m_kit->setMode(snd::dsp::Dynamics::Compressor);
    m_rows = source->m_rows;
    copyStateFrom(source);
    sharePaneOf(source);
}

ZPFilterDynamics::~ZPFilterDynamics()
{
    // Waits for a block or setter that still holds the mutex, so the kit is not destroyed under
    // it.
    QMutexLocker lock(&m_mutex);
    m_kit.reset();
}

int ZPFilterDynamics::Process(float** in, float** out, int frames)
{
    if (!m_kit)
        return m_lastResult;
    // The switch is tested first, so the lock is not even tried while the limiter is off. A failed
    // lock takes the same path as a switched-off limiter.
    if (dj::global_settings.limiterEnabledNow() && lockKit()) {
        m_lastResult = m_kit->process(in, nullptr, out, frames);
        unlockKit();
    } else if (in != out) {
        // Switched off (or the owner is swapping the instance): the block passes
        // unprocessed and the last result stays as it was.
        for (int c = 0; c < m_channels; ++c)
            std::copy(in[c], in[c] + frames, out[c]);
    }
    // Called after the unlock, so this filter's mutex is not held while the rest of the chain
    // runs.
    return processNext(in, out, frames);
}

float ZPFilterDynamics::GetParam(int index) { return m_kit ? m_kit->getParam(index) : 0.f; }

int ZPFilterDynamics::SetParam(int index, float value)
{
    if (m_kit && lockKit()) {
        m_lastResult = m_kit->setParam(index, value);
        unlockKit();
    }
    return m_lastResult;
}

int ZPFilterDynamics::SetBypass(bool on)
{
    QMutexLocker lock(&m_mutex);
    if (m_kit)
        m_lastResult = m_kit->setBypass(on);
    return m_lastResult;
}

bool ZPFilterDynamics::GetBypass() { return m_kit && m_kit->getBypass(); }

int ZPFilterDynamics::Reset()
{
    if (!lockKit())
        return m_lastResult;
    if (m_kit)
        m_lastResult = m_kit->reset();
    unlockKit();
    return m_lastResult;
}

void ZPFilterDynamics::receiveOperationModeChanged(int index)
{
    if (index != -1)
        SetMode(index);
}

void ZPFilterDynamics::receiveChannelLinkChanged(bool checked) { SetChannelLink(checked); }

int ZPFilterDynamics::GetMode() { return m_kit ? m_kit->getMode() : 0; }
bool ZPFilterDynamics::GetChannelLink() { return m_kit && m_kit->getChannelLink(); }

void ZPFilterDynamics::SetMode(int mode)
{
    QMutexLocker lock(&m_mutex);
    if (m_kit)
        m_lastResult = m_kit->setMode(mode);
}

void ZPFilterDynamics::SetChannelLink(bool on)
{
    QMutexLocker lock(&m_mutex);
    if (m_kit)
        m_lastResult = m_kit->setChannelLink(on);
}

void ZPFilterDynamics::changeParam(int index, float value, float minimum, float maximum, int)
{
    if (index < 0 || index >= m_rows.size())
        return;
    SetParam(index, value);
    // The value is kept as the row's centre as well, next to the new limits.
    m_rows[index].centre = value;
    m_rows[index].maximum = maximum;
    m_rows[index].minimum = minimum;
}

void ZPFilterDynamics::SaveConfig(QDomElement& filter)
{
    filter.setAttribute(QStringLiteral("enabled"), GetBypass() ? 0 : 1);
    const int mode = GetMode();
    filter.setAttribute(QStringLiteral("mode"), mode);
    filter.setAttribute(QStringLiteral("channel-link"), GetChannelLink() ? 1 : 0);
    // Modes 1 and 3 have no ratio: 1 & ~2 and 3 & ~2 both give 1, so 2 is passed. Modes 0 and 2
    // give 0, and -1 is passed.
    saveNumberedParams(filter, 6, modeWithoutRatio(mode) ? 2 : -1);
}

void ZPFilterDynamics::LoadConfig(const QDomElement& filter)
{
    bool ok = false;
    const int enabled = filter.attribute(QStringLiteral("enabled")).toInt(&ok);
    if (ok)
        SetBypass(enabled == 0);
    const int link = filter.attribute(QStringLiteral("channel-link")).toInt(&ok);
    if (ok)
        SetChannelLink(link != 0);
    // The mode is read before the parameters because it decides whether the ratio is loaded.
    // Without a readable mode the kit keeps its own, and 0 makes the ratio count as present.
    int mode = filter.attribute(QStringLiteral("mode")).toInt(&ok);
    if (ok)
        SetMode(mode);
    else
        mode = 0;
    loadNumberedParams(filter, ZPFilterDynamics_minmax, 6, modeWithoutRatio(mode) ? 2 : -1);
}

bool ZPFilterDynamics::SetSampleRate(int rate)
{
    if (float(rate) == m_sampleRate)
        return true;
    QMutexLocker lock(&m_mutex);
    std::unique_ptr<snd::dsp::Dynamics> fresh;
    m_lastResult = snd::dsp::Dynamics::create(fresh, float(rate), m_channels);
    if (!fresh)
        return true;
    // Taken over only once the new instance exists. After a failed creation the old kit and rate
    // stay, so a later call with the same rate tries again.
    m_sampleRate = float(rate);
    if (m_kit) {
        fresh->setChannelLink(m_kit->getChannelLink());
        fresh->setMode(m_kit->getMode());
        for (int i = 0; i < 6; ++i)
            fresh->setParam(i, m_kit->getParam(i));
    }
    // Not carried: the bypass state (the new instance is active) and the running state.
    m_kit = std::move(fresh);
    m_lastResult = 0; // the old instance's destruction
    return true;
}

} // namespace dj::audio
