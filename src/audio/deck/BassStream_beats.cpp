// The beat grid, the beats the play scratcher passes, the automix trigger and the end
// of the track.

#include "audio/deck/BassStream.h"

#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace dj::audio {

void BassStream::recomputeBeatsList(double shift)
{
    dj::AUDIOBPMResults& results = m_trackInfo.bpmResults;
    if (m_trackInfo.path.isEmpty() || results.beats.isEmpty())
        return;
    const double first = results.beats.first().position + shift;
    const double length = m_trackInfo.length;
    if (!(length > first) || first < 0)
        return;
    // A BPM of 0 leaves the first beat alone (the interval is infinite); a negative or
    // infinite one would never reach the end of the track.
    if (!(results.bpm >= 0) || !std::isfinite(results.bpm))
        return;
    const double interval = 60.0 / results.bpm;
    results.bpmOffset += shift;
    results.beats.clear();
    results.beats.append(dj::BeatInfo{first, float(results.bpm), 0});
    // The grid is as long as the track, bounded: a BPM or a length from a damaged record
    // cannot make it take all memory.
    for (long long i = 1; i < kMaxBeats; ++i) {
        const double p = first + double(i) * interval;
        if (!(p < length))
            break;
        results.beats.append(dj::BeatInfo{p, float(results.bpm), 0});
    }
    results.path = m_trackInfo.path;
    emitProperty(AUDIO_bpm_results, QVariant::fromValue(results));
    updateBeatInfo();
}

void BassStream::resetBpmOffset() { m_trackInfo.bpmResults.bpmOffset = 0.0; }

void BassStream::sendCurrentBeatId()
{
    const long long beat = m_currentBeat.load(std::memory_order_acquire);
    if (beat >= 0 && beat != m_lastSentBeat)
        emitProperty(AUDIO_beat_index, QVariant::fromValue<qint64>(beat));
    m_lastSentBeat = beat;
}

void BassStream::installAutomixTrigger(double leadSeconds)
{
    m_automixLead = leadSeconds;
    if (!m_playScratcher)
        return;
    const long long length = m_playBuffer ? m_playBuffer->getFileLength() : 0;
    const double rate = m_playBuffer ? m_playBuffer->getSampleRate() : 44100;
    // A lead that is no number places the trigger at the end; one beyond any track fires
    // at once, as a lead longer than the track does.
    const double lead = std::isfinite(leadSeconds) ? std::clamp(rate * leadSeconds, -1e15, 1e15) : 0.0;
    const long long position = length - (long long)lead;
    m_playScratcher->removeSyncSignal(m_automixSyncId);
    m_automixSyncId = m_playScratcher->setSyncSignal(Scratcher::kSyncPosition, position);
}

void BassStream::signalAutomixTriggered()
{
    emit stream_property_changed(AUDIO_automix_point, 0, 0);
}

void BassStream::receiveSyncSignal(int id)
{
    if (id == 0)
        qDebug() << "received invalid sync signal id 0";
    // Both scratchers number their end mark 1, and the sender is not looked at: the end
    // of the recorded data in the external-source mode stops and rewinds the deck too.
    if (id == m_automixSyncId) {
        emit stream_property_changed(AUDIO_automix_point, 0, 0);
    } else if (id == m_endSyncId) {
        stop();
        m_proxy.setPosition(0);
        emit stream_property_changed(AUDIO_end_of_track, 0, m_deckNumber);
    }
}

} // namespace dj::audio
