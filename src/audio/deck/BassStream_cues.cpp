// The deck's cue points: a numbered list on the loaded track with one active cue, and
// the two preview flags the engine's cue buttons use. The deck does not store cues: the
// library keeps each one with its track when the deck reports it, and the engine puts
// the stored cues back when the track is loaded.

#include "audio/deck/BassStream.h"

#include <cmath>

namespace dj::audio {

dj::AudioCue BassStream::makeCue(int number, quint64 frames, double seconds) const
{
    // A cue that exists keeps its name; a new one is called after its number.
    dj::AudioCue cue;
    const auto it = m_cueState.points.constFind(number);
    if (it != m_cueState.points.cend()) {
        cue = it.value();
    } else {
        cue.name = QStringLiteral("Cue %1").arg(number);
    }
    cue.number = number;
    cue.frames = frames;
    cue.seconds = seconds;
    cue.file = m_proxy.getFile();
    return cue;
}

void BassStream::storeCue(const dj::AudioCue& cue)
{
    m_cueState.points.insert(cue.number, cue);
    m_cueState.active = cue.number;
    emitProperty(AUDIO_cue_set, QVariant::fromValue(cue));
}

bool BassStream::isCueSet(int number) { return m_cueState.points.contains(number); }

void BassStream::setCue(int number)
{
    if (!m_proxy.getFileBuffer())
        return;
    const quint64 frames = getMixerBytesPosition(false);
    storeCue(makeCue(number, frames, double(frames) / rate()));
}

bool BassStream::setCue(int number, double seconds)
{
    if (!m_proxy.getFileBuffer())
        return false;
    // Truncated toward zero. A position before the start, or not a number, is the
    // start, in seconds too, so that the record the library stores is a real time. A
    // time past the end of the track (a damaged record, a cue of another file) is
    // refused: no frame of the track stands there.
    const double f = rate() * seconds;
    if (!(f > 0)) {
        storeCue(makeCue(number, 0, 0.0));
        return true;
    }
    const long long length = m_proxy.getLengthInSamples();
    if (!(f <= double(std::max(0LL, length))))
        return false;
    storeCue(makeCue(number, quint64(f), seconds));
    return true;
}

bool BassStream::addCue(int number, double seconds)
{
    if (!m_proxy.getFileBuffer())
        return false;
    return setCue(number, seconds);
}

bool BassStream::setCueName(int number, QString name)
{
    auto it = m_cueState.points.find(number);
    if (it == m_cueState.points.end())
        return false;
    it->name = name;
    emitProperty(AUDIO_cue_set, QVariant::fromValue(it.value()));
    return true;
}

void BassStream::removeCue(int number)
{
    if (number == 0)
        number = m_cueState.active;
    const auto it = m_cueState.points.find(number);
    if (it == m_cueState.points.end())
        return;
    const dj::AudioCue removed = it.value();
    m_cueState.points.erase(it);
    emitProperty(AUDIO_cue_removed, number);
    emitProperty(AUDIO_cues_after_removal, QVariant::fromValue(removed));
    if (number == m_cueState.active)
        setActiveCueToFirst();
}

void BassStream::removeAllCues()
{
    // Taken out one at a time, so that a receiver of a report sees the list without
    // the cues already reported.
    while (!m_cueState.points.isEmpty()) {
        const int number = m_cueState.points.firstKey();
        m_cueState.points.erase(m_cueState.points.begin());
        emitProperty(AUDIO_cue_removed, number);
    }
    m_cueState.active = -1;
}

void BassStream::goToCue(int number)
{
    const auto it = m_cueState.points.constFind(number);
    if (it == m_cueState.points.cend())
        return;
    const dj::AudioCue cue = it.value();
    m_cueState.active = number;
    emitProperty(AUDIO_jumped_to_cue, number);
    if (m_peaksThread)
        emit scan_peaks_thread_seek_send(cue.seconds);
    setBytesPosition(cue.frames, false);
}

void BassStream::setActiveCueToFirst() { m_cueState.active = m_cueState.points.isEmpty() ? -1 : m_cueState.points.firstKey(); }

bool BassStream::posIsAtCue(int number)
{
    const auto it = m_cueState.points.constFind(number);
    return it != m_cueState.points.cend() && getMixerBytesPosition(false) == it->frames;
}

void BassStream::setCueing(bool on)
{
    if (on)
        keepNoticing();
    m_cueState.cueing = on;
    emitProperty(AUDIO_cueing, on);
}

void BassStream::setSmartCueing(bool on)
{
    m_cueState.cueing = on;
    emitProperty(AUDIO_smart_cueing, on);
}

} // namespace dj::audio
