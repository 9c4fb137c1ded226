// The deck's speed and key: the pitch in percent as a rate factor (key lock off) or a
// tempo ratio (key lock on), the key shift, the gradual pitch reset, timed and instant
// pitch bends and the plain sample-rate operations.
//
// The values go to both scratchers through the proxy; the mixing thread reads them as
// atomics while it renders.

#include "audio/deck/BassStream.h"

#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// The smallest stretch ratio reported, one step of the UI scale.
constexpr double kMinReportedRatio = 1.0 / 32766.0;
constexpr int kPitchResetMs = 100;
constexpr double kPitchResetStep = 0.5;
} // namespace

bool BassStream::hasFile() const
{
    return m_proxy.getScratcher() != nullptr && m_proxy.getFileBuffer() != nullptr;
}

int BassStream::fileRate() const
{
    return m_proxy.getAudioRate();
}

double BassStream::activeRateFactor() const
{
    const Scratcher* s = m_proxy.getScratcher();
    return s ? s->pitch() : 1.0;
}

double BassStream::activeTempoRatio() const
{
    const Scratcher* s = m_proxy.getScratcher();
    return s ? s->tempo() : 1.0;
}

float BassStream::getPercentSamplerate()
{
    const int rate = fileRate();
    if (!hasFile() || rate <= 0)
        return -100.0f;
    const int n = int(double(rate) * activeRateFactor());
    return float(double(n) / double(rate) * 100.0 - 100.0);
}

float BassStream::getTempo()
{
    return float(m_proxy.getStrechRatio() * 100.0 - 100.0);
}

float BassStream::getPitch()
{
    return m_keyLock ? getTempo() : getPercentSamplerate();
}

bool BassStream::setPitch(float percent, bool clearOverride)
{
    if (clearOverride)
        m_pitch.pending = -1;
    const bool ok = m_keyLock ? setTempo(percent) : setPercentSamplerate(percent);
    // The sample slots follow the deck's tempo.
    if (m_proxy.getScratcher()) {
        const float ratio = float(m_proxy.getStrechRatio());
        for (BassSample3* s : std::as_const(m_samples))
            s->setStrechRatio(ratio);
    }
    m_pitch.value = percent;
    emitProperty(AUDIO_pitch, audio_prop_variant(m_pitch, false, false));
    if (!ok)
        return false;
    updateLength();
    updateBeatInfo();
    emitProperty(AUDIO_stretch_ratio, std::max(kMinReportedRatio, m_proxy.getStrechRatio()));
    return true;
}

bool BassStream::setPercentSamplerate(float percent)
{
    if (!hasFile() || percent < m_sampleRatePercent.min || percent > m_sampleRatePercent.max)
        return false;
    const int rate = fileRate();
    if (rate <= 0)
        return false;
    const int n = int(float(rate) * ((percent + 100.0f) / 100.0f));
    m_proxy.setPitch(float(double(n) / double(rate)));
    m_sampleRatePercent.value = percent;
    return true;
}

bool BassStream::setTempo(float percent)
{
    const float limited = std::clamp(percent, float(m_tempo.min), float(m_tempo.max));
    double ratio;
    if (!m_keyLock) {
        ratio = limited / 100.0 + 1.0;
    } else {
        // The stretcher adds only what the rate factor does not already give.
        const double p = activeRateFactor();
        const double base = (p - 1.0) * 100.0;
        const float d = float(limited - base);
        if (d > 0) {
            const double top = p != 0.0 ? std::fabs((m_tempo.max / 100.0 + 1.0) / p) : 1.0;
            const double span = m_tempo.max - base;
            ratio = span > 0 ? (top - 1.0) * d / span + 1.0 : 1.0;
        } else {
            const double span = base - m_tempo.min;
            ratio = span > 0 ? 1.0 + d / span : 1.0;
        }
    }
    m_proxy.setTempo(float(ratio));
    m_tempo.value = limited;
    return m_proxy.getScratcher() != nullptr;
}

bool BassStream::resetTempo()
{
    return setTempo(0);
}

void BassStream::setKeylock(bool on)
{
    m_keyLock = on;
    if (!on) {
        // The whole pitch moves to the rate factor.
        setTempo(0);
        setPercentSamplerate(float(m_pitch.value));
    } else {
        // The rate factor keeps its shift; further changes move the tempo only.
        setTempo(float(m_pitch.value));
    }
    emitProperty(AUDIO_key_lock, on);
}

void BassStream::toggleKeylock()
{
    setKeylock(!m_keyLock);
}

void BassStream::pitchReset_start()
{
    if (m_pitchResetTimer)
        return;
    m_pitch.pending = -1;
    m_pitchResetTimer = new QTimer(this);
    m_pitchResetTimer->setInterval(kPitchResetMs);
    connect(m_pitchResetTimer, &QTimer::timeout, this, &BassStream::onTimer_pitch_reset);
    m_pitchResetTimer->start();
    emitProperty(AUDIO_pitch_reset_start, 0);
}

void BassStream::onTimer_pitch_reset()
{
    if (!m_pitchResetTimer)
        return;
    const double raw = m_keyLock ? m_proxy.getStrechRatio() * 100.0 - 100.0
                                 : double(getPercentSamplerate());
    // To a ten-thousandth of a percent: the ratio's single-precision rounding must not
    // add a tick at the end of the glide.
    const double current = std::round(raw * 1e4) / 1e4;
    if (current >= -kPitchResetStep && current <= kPitchResetStep) {
        setPitch(0, false);
        pitchReset_stop();
    } else if (current > kPitchResetStep) {
        setPitch(float(current - kPitchResetStep), false);
    } else {
        setPitch(float(current + kPitchResetStep), false);
    }
}

void BassStream::pitchReset_stop()
{
    if (!m_pitchResetTimer)
        return;
    m_pitchResetTimer->stop();
    delete m_pitchResetTimer;
    m_pitchResetTimer = nullptr;
    emitProperty(AUDIO_pitch_reset_stop, 0);
}

bool BassStream::setPitchBend(double amount, int releaseMs)
{
    if (!isPlaying())
        return true;
    const double pitch = m_pitch.value;
    m_bendActive = true;

    if (m_pitchBendTimer && m_pitchBendTimer->isActive()) {
        // A running timed bend accumulates; the tempo follows at the next tick.
        m_timedBendAmount += amount;
        if (pitch + m_timedBendAmount * 100.0 > 100.0)
            m_timedBendAmount = 1.0 - pitch / 100.0;
        else if (pitch + m_timedBendAmount * 100.0 < -100.0)
            m_timedBendAmount = -1.0 - pitch / 100.0;
        if (!m_keyLock)
            setPercentSamplerate(float(pitch + m_timedBendAmount * 100.0));
        return false;
    }

    if (releaseMs > 0) {
        m_timedBendBase = activeTempoRatio();
        m_timedBendAmount = amount;
        if (m_pitchBendTimer)
            m_pitchBendTimer->start(releaseMs);
        return true;
    }

    if (amount == 0) {
        if (m_instantBendAmount == 0)
            return true;
        m_proxy.setTempo(float(m_instantBendBase));
        m_instantBendAmount = 0;
        if (!m_keyLock)
            setPercentSamplerate(float(pitch));
        emitProperty(AUDIO_pitch_bend, 0.0);
        return true;
    }

    if (m_instantBendAmount == 0)
        m_instantBendBase = activeTempoRatio();
    m_instantBendAmount += amount;
    const float v = std::clamp(float(m_instantBendAmount * 100.0 + pitch), -100.0f, 100.0f);
    m_instantBendAmount = (double(v) - pitch) / 100.0;
    m_proxy.setTempo(float(std::clamp(activeTempoRatio() + amount, m_pitchBendFactor.min,
                                      m_pitchBendFactor.max)));
    if (!m_keyLock)
        setPercentSamplerate(float(pitch + m_instantBendAmount * 100.0));
    emitProperty(AUDIO_pitch_bend, m_instantBendAmount);
    return true;
}

void BassStream::onTimer_pitch_bend()
{
    if (m_bendActive) {
        const float tempo = float(m_timedBendBase + m_timedBendAmount);
        m_proxy.setTempo(std::clamp(tempo, float(m_pitchBendFactor.min), float(m_pitchBendFactor.max)));
        emitProperty(AUDIO_pitch_bend, m_timedBendAmount);
        m_bendActive = false;
        return;
    }
    // No bend call since the last tick: the bend is over.
    m_proxy.setTempo(float(m_timedBendBase));
    if (m_pitchBendTimer)
        m_pitchBendTimer->stop();
    if (!m_keyLock)
        setPercentSamplerate(float(m_pitch.value));
    emitProperty(AUDIO_pitch_bend, 0.0);
}

double BassStream::keyRatioFor(double k)
{
    return k >= 0 ? 1.0 + k / 12.0 : 1.0 / (1.0 - k / 12.0);
}

bool BassStream::setKey(float semitones)
{
    // Held within the key parameter's own range, which the UI scale and the
    // engine's key action span.
    m_key.value = std::clamp(double(semitones), m_key.min, m_key.max);
    emitProperty(AUDIO_key, audio_prop_variant(m_key, true, false));
    if (!m_keyKnobOn || !m_proxy.getScratcher())
        return false;
    m_proxy.setKey(keyRatioFor(m_key.value));
    return true;
}

float BassStream::getKey()
{
    const Scratcher* s = m_proxy.getScratcher();
    if (!s)
        return 0;
    const double r = s->key();
    if (!(r > 0))
        return 0;
    const double k = r >= 1.0 ? (r - 1.0) * 12.0 : 12.0 * (1.0 - 1.0 / r);
    // Whole semitones; the ratio's rounding must not drop a step (-5.9999 is -6).
    return float(std::trunc(k + std::copysign(1e-6, k)));
}

void BassStream::toggleKey(int on)
{
    m_keyKnobOn = on < 0 ? !m_keyKnobOn : on != 0;
    if (m_keyKnobOn)
        setKey(float(m_key.value));
    else if (m_proxy.getScratcher())
        m_proxy.setKey(1.0);
    emitProperty(AUDIO_key_knob_on, m_keyKnobOn);
}

int BassStream::getSamplerate()
{
    if (!hasFile())
        return 0;
    return int(double(fileRate()) * activeRateFactor());
}

bool BassStream::setSamplerate(int hz)
{
    const int rate = fileRate();
    if (!hasFile() || rate <= 0)
        return false;
    m_proxy.setPitch(float(double(hz) / double(rate)));
    return true;
}

void BassStream::resetSamplerate()
{
    const int rate = fileRate();
    if (!hasFile() || rate <= 0)
        return;
    // A track record without a sample rate plays at the file's own rate rather than
    // at a rate factor of 0, which would silence the deck.
    const int track = int(m_fileSampleRate[0]);
    m_proxy.setPitch(track > 0 ? float(double(track) / double(rate)) : 1.0f);
}

} // namespace dj::audio
