// MINIMAL STAND-IN of the deck's cue points, to be replaced when they are built: cues
// are kept in a map and reported.

#include "audio/deck/BassStream.h"

#include "audio/deck/Scratcher.h"
#include "audio/deck/basscircularbuffer.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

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

} // namespace dj::audio
