// The deck's speed and key: the pitch in percent as a rate factor (key lock off) or a
// tempo ratio (key lock on), the key shift, the gradual pitch reset, timed and instant
// pitch bends and the plain sample-rate operations.
//
// The values go to both scratchers through the proxy; the render thread reads them as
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
    return m_pitchState.keyLock ? getTempo() : getPercentSamplerate();
}

bool BassStream::setPitch(float percent, bool clearOverride)
{
    if (clearOverride)
        m_pitchState.pitch.pending = -1;
    const bool ok = m_pitchState.keyLock ? setTempo(percent) : setPercentSamplerate(percent);
    // The sample slots follow the deck's tempo.
    if (m_proxy.getScratcher()) {
        const float ratio = float(m_proxy.getStrechRatio());
        for (BassSample3* s : std::as_const(m_samples))
            s->setStrechRatio(ratio);
    }
    m_pitchState.pitch.value = percent;
    emitProperty(AUDIO_pitch, audio_prop_variant(m_pitchState.pitch, false, false));
    if (!ok)
        return false;
    updateLength();
    updateBeatInfo();
    emitProperty(AUDIO_stretch_ratio, std::max(kMinReportedRatio, m_proxy.getStrechRatio()));
    return true;
}

bool BassStream::setPercentSamplerate(float percent)
{
    if (!hasFile() || percent < m_pitchState.sampleRatePercent.min || percent > m_pitchState.sampleRatePercent.max)
        return false;
    const int rate = fileRate();
    if (rate <= 0)
        return false;
    const int n = int(float(rate) * ((percent + 100.0f) / 100.0f));
    m_proxy.setPitch(float(double(n) / double(rate)));
    m_pitchState.sampleRatePercent.value = percent;
    return true;
}

bool BassStream::setTempo(float percent)
{
    const float limited = std::clamp(percent, float(m_pitchState.tempo.min), float(m_pitchState.tempo.max));
    double ratio;
    if (!m_pitchState.keyLock) {
        ratio = limited / 100.0 + 1.0;
    } else {
        // The stretcher adds only what the rate factor does not already give.
        const double p = activeRateFactor();
        const double base = (p - 1.0) * 100.0;
        const float d = float(limited - base);
        if (d > 0) {
            const double top = p != 0.0 ? std::fabs((m_pitchState.tempo.max / 100.0 + 1.0) / p) : 1.0;
            const double span = m_pitchState.tempo.max - base;
            ratio = span > 0 ? (top - 1.0) * d / span + 1.0 : 1.0;
        } else {
            const double span = base - m_pitchState.tempo.min;
            ratio = span > 0 ? 1.0 + d / span : 1.0;
        }
    }
    m_proxy.setTempo(float(ratio));
    m_pitchState.tempo.value = limited;
    return m_proxy.getScratcher() != nullptr;
}

bool BassStream::resetTempo()
{
    return setTempo(0);
}

void BassStream::setKeylock(bool on)
{
    m_pitchState.keyLock = on;
    if (!on) {
        // The whole pitch moves to the rate factor.
        setTempo(0);
        setPercentSamplerate(float(m_pitchState.pitch.value));
    } else {
        // The key stays where it is: the rate factor keeps the shift it had (a playing
        // track does not jump in pitch at the press), the tempo ratio gives only what
        // the rate does not, and later pitch moves change the tempo alone.
        setTempo(float(m_pitchState.pitch.value));
    }
    emitProperty(AUDIO_key_lock, on);
}

void BassStream::toggleKeylock()
{
    setKeylock(!m_pitchState.keyLock);
}

void BassStream::pitchReset_start()
{
    if (m_pitchState.resetTimer)
        return;
    m_pitchState.pitch.pending = -1;
    m_pitchState.resetTimer = new QTimer(this);
    m_pitchState.resetTimer->setInterval(kPitchResetMs);
    connect(m_pitchState.resetTimer, &QTimer::timeout, this, &BassStream::onTimer_pitch_reset);
    m_pitchState.resetTimer->start();
    emitProperty(AUDIO_pitch_reset_start, 0);
}

void BassStream::onTimer_pitch_reset()
{
    if (!m_pitchState.resetTimer)
        return;
    const double raw = m_pitchState.keyLock ? m_proxy.getStrechRatio() * 100.0 - 100.0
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
    if (!m_pitchState.resetTimer)
        return;
    m_pitchState.resetTimer->stop();
    delete m_pitchState.resetTimer;
    m_pitchState.resetTimer = nullptr;
    emitProperty(AUDIO_pitch_reset_stop, 0);
}

bool BassStream::setPitchBend(double amount, int releaseMs)
{
    if (!isPlaying())
        return true;
    const double pitch = m_pitchState.pitch.value;
    m_pitchState.bendActive = true;

    // Bend amounts are shares of the track's own speed. With key lock on the tempo ratio
    // carries a bend; with it off the rate factor does, and the tempo ratio stays (moving
    // both would bend by the amount twice over).
    if (m_pitchState.bendTimer && m_pitchState.bendTimer->isActive()) {
        // A running timed bend accumulates; the tempo follows at the next tick.
        m_pitchState.timedBendAmount += amount;
        if (pitch + m_pitchState.timedBendAmount * 100.0 > 100.0)
            m_pitchState.timedBendAmount = 1.0 - pitch / 100.0;
        else if (pitch + m_pitchState.timedBendAmount * 100.0 < -100.0)
            m_pitchState.timedBendAmount = -1.0 - pitch / 100.0;
        if (!m_pitchState.keyLock)
            setPercentSamplerate(float(pitch + m_pitchState.timedBendAmount * 100.0));
        return false;
    }

    if (releaseMs > 0) {
        m_pitchState.timedBendBase = activeTempoRatio();
        m_pitchState.timedBendAmount = amount;
        if (m_pitchState.bendTimer)
            m_pitchState.bendTimer->start(releaseMs);
        return true;
    }

    if (amount == 0) {
        if (m_pitchState.instantBendAmount == 0)
            return true;
        m_proxy.setTempo(float(m_pitchState.instantBendBase));
        m_pitchState.instantBendAmount = 0;
        if (!m_pitchState.keyLock)
            setPercentSamplerate(float(pitch));
        emitProperty(AUDIO_pitch_bend, 0.0);
        return true;
    }

    if (m_pitchState.instantBendAmount == 0)
        m_pitchState.instantBendBase = activeTempoRatio();
    m_pitchState.instantBendAmount += amount;
    const float v = std::clamp(float(m_pitchState.instantBendAmount * 100.0 + pitch), -100.0f, 100.0f);
    m_pitchState.instantBendAmount = (double(v) - pitch) / 100.0;
    if (m_pitchState.keyLock)
        m_proxy.setTempo(float(std::clamp(activeTempoRatio() + amount, m_pitchState.bendFactor.min,
                                          m_pitchState.bendFactor.max)));
    else
        setPercentSamplerate(float(pitch + m_pitchState.instantBendAmount * 100.0));
    emitProperty(AUDIO_pitch_bend, m_pitchState.instantBendAmount);
    return true;
}

void BassStream::onTimer_pitch_bend()
{
    if (m_pitchState.bendActive) {
        const float tempo = float(m_pitchState.timedBendBase + m_pitchState.timedBendAmount);
        if (m_pitchState.keyLock)
            m_proxy.setTempo(std::clamp(tempo, float(m_pitchState.bendFactor.min), float(m_pitchState.bendFactor.max)));
        else
            setPercentSamplerate(float(m_pitchState.pitch.value + m_pitchState.timedBendAmount * 100.0));
        emitProperty(AUDIO_pitch_bend, m_pitchState.timedBendAmount);
        m_pitchState.bendActive = false;
        return;
    }
    // No bend call since the last tick: the bend is over.
    m_proxy.setTempo(float(m_pitchState.timedBendBase));
    if (m_pitchState.bendTimer)
        m_pitchState.bendTimer->stop();
    if (!m_pitchState.keyLock)
        setPercentSamplerate(float(m_pitchState.pitch.value));
    emitProperty(AUDIO_pitch_bend, 0.0);
}

double BassStream::keyRatioFor(double k)
{
    return k >= 0 ? 1.0 + k / 12.0 : 1.0 / (1.0 - k / 12.0);
}

bool BassStream::setKey(float semitones)
{
    // Five octaves either way; a shift that is not a number is none.
    m_pitchState.key.value = std::isfinite(semitones) ? std::clamp(double(semitones), -60.0, 60.0) : 0.0;
    emitProperty(AUDIO_key, audio_prop_variant(m_pitchState.key, true, false));
    if (!m_pitchState.keyKnobOn || !m_proxy.getScratcher())
        return false;
    m_proxy.setKey(keyRatioFor(m_pitchState.key.value));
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
    m_pitchState.keyKnobOn = on < 0 ? !m_pitchState.keyKnobOn : on != 0;
    if (m_pitchState.keyKnobOn)
        setKey(float(m_pitchState.key.value));
    else if (m_proxy.getScratcher())
        m_proxy.setKey(1.0);
    emitProperty(AUDIO_key_knob_on, m_pitchState.keyKnobOn);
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
