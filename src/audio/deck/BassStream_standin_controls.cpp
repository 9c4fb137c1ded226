// MINIMAL STAND-IN of the deck's pitch, key, BPM, cue and loop operations, to be
// replaced when those are built. Pitch moves the tempo (key lock on) or the playback
// rate (key lock off) of both scratchers; key shifts by semitones; cues are kept in a
// map; a loop is one interval handed to the active scratcher.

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

void BassStream::receive_scratch_timed_out() { m_scratching = false; }

void BassStream::setEditBPM(double bpm)
{
    m_trackInfo.bpmResults.bpm = bpm;
    m_trackInfo.bpm = float(bpm);
    recomputeBeatsList(0);
    updateBeatInfo();
    emitProperty(AUDIO_bpm_results, QVariant::fromValue(m_trackInfo.bpmResults));
}

void BassStream::removeAllCues()
{
    const QList<int> numbers = m_cues.keys();
    m_cues.clear();
    for (int n : numbers)
        emitProperty(AUDIO_cue_removed, n);
    m_activeCue = -1;
}

void BassStream::setActiveCueToFirst() { m_activeCue = m_cues.isEmpty() ? -1 : m_cues.firstKey(); }

bool BassStream::addCue(int number, double seconds)
{
    dj::AudioCue cue;
    cue.file = m_trackInfo.path;
    cue.number = number;
    cue.seconds = seconds;
    cue.frames = quint64(std::max(0.0, seconds * rate()));
    m_cues.insert(number, cue);
    emitProperty(AUDIO_cue_set, QVariant::fromValue(cue));
    return true;
}

void BassStream::setCueing(bool on)
{
    m_cueing = on;
    emitProperty(AUDIO_cueing, on);
}

void BassStream::setSmartCueing(bool on)
{
    m_cueing = on;
    emitProperty(AUDIO_smart_cueing, on);
}

double BassStream::GetLoopStart()
{
    QMutexLocker lock(&m_loopLock);
    return m_looping ? double(m_loopStart) / rate() : -1.0;
}

double BassStream::GetLoopLengthSeconds()
{
    QMutexLocker lock(&m_loopLock);
    return m_looping ? double(m_loopEnd - m_loopStart) / rate() : 0.0;
}

double BassStream::GetLoopLengthBeats() { return m_loopLength.value; }

bool BassStream::setLoop(quint64 startFrame, quint64 endFrame)
{
    if (!m_proxy.getScratcher() || endFrame <= startFrame)
        return false;
    {
        QMutexLocker lock(&m_loopLock);
        m_looping = true;
        m_loopStart = qint64(startFrame);
        m_loopEnd = qint64(endFrame);
    }
    {
        QMutexLocker lock(&m_loopInterval.mutex);
        m_loopInterval.easyLoop = m_easyLoopMode;
        m_loopInterval.start = startFrame;
        m_loopInterval.end = endFrame;
    }
    m_proxy.setFastBufferStart(startFrame);
    m_proxy.setLoop(&m_loopInterval);
    sendLoopInfo();
    return true;
}

bool BassStream::removeLoop()
{
    if (!m_proxy.getScratcher())
        return false;
    m_proxy.removeLoop();
    QMutexLocker lock(&m_loopLock);
    m_looping = false;
    m_loopStart = -1;
    m_loopEnd = -1;
    return true;
}

void BassStream::breakLoopIfSeekOutOfRange(double seconds)
{
    Scratcher* s = m_proxy.getScratcher();
    if (!s || !s->loop())
        return;
    qint64 start, end;
    {
        QMutexLocker lock(&m_loopLock);
        if (!m_looping)
            return;
        start = m_loopStart;
        end = m_loopEnd;
    }
    const double frame = seconds * rate();
    if (frame < double(start) - 2.0 || frame > double(end)) {
        removeLoop();
        sendLoopInfo();
    }
}

} // namespace dj::audio
