// MINIMAL STAND-IN of the deck's pitch, tempo, key and BPM operations, to be replaced
// when they are built. Pitch moves the tempo (key lock on) or the playback rate (key
// lock off) of both scratchers; key shifts by semitones.

#include "audio/deck/BassStream.h"

#include "audio/deck/Scratcher.h"
#include "audio/deck/basscircularbuffer.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

bool BassStream::setPitch(float percent, bool)
{
    m_pitch.value = std::clamp(double(percent), m_pitch.min, m_pitch.max);
    const float factor = float(m_pitch.value / 100.0 + 1.0);
    if (m_keyLock) {
        m_proxy.setPitch(1.0f);
        m_proxy.setTempo(factor);
    } else {
        m_proxy.setTempo(1.0f);
        m_proxy.setPitch(factor);
    }
    emitProperty(AUDIO_pitch, audio_prop_variant(m_pitch, false, false));
    const double ratio = m_keyLock ? m_proxy.getStrechRatio() : double(factor);
    emitProperty(AUDIO_stretch_ratio, std::max(1.0 / 32766.0, ratio));
    updateLength();
    updateBeatInfo();
    return true;
}

bool BassStream::setKey(float semitones)
{
    m_key.value = std::clamp(double(semitones), m_key.min, m_key.max);
    m_proxy.setKey(std::pow(2.0, m_key.value / 12.0));
    emitProperty(AUDIO_key, audio_prop_variant(m_key, false, false));
    return true;
}

void BassStream::setKeylock(bool on)
{
    m_keyLock = on;
    setPitch(float(m_pitch.value), false);
    emitProperty(AUDIO_key_lock, on);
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

void BassStream::onTimer_pitch_bend()
{
    m_pitchBendTimer->stop();
    emitProperty(AUDIO_pitch_bend, 0.0);
}

void BassStream::setEditBPM(double bpm)
{
    m_trackInfo.bpmResults.bpm = bpm;
    m_trackInfo.bpm = float(bpm);
    recomputeBeatsList(0);
    updateBeatInfo();
    emitProperty(AUDIO_bpm_results, QVariant::fromValue(m_trackInfo.bpmResults));
}

} // namespace dj::audio
