/*
 * Keeps the latest report per key in a hash and the order of change in a list beside it. Both must
 * change together, or the size limit and the replay order no longer hold.
 */
#include "midi/FeedbackHistory.h"

#include "app/bus/audiotypes.h"

namespace dj::midi {

void FeedbackHistory::record(AUDIOEnum property, int channel, const QVariant& payload)
{
    // Positions, meters and track information are no state of an LED.
    if (property == AUDIO_media_info || property == AUDIO_song_positions || property == AUDIO_visuals)
        return;
    Key key{qint32(property), qint32(channel), 0};
    if (property == AUDIO_cue_set || property == AUDIO_cue_removed) {
        // A cue's last report, set or removed, is its state.
        key.property = qint32(AUDIO_cue_set);
        // A set report carries the whole cue, a removal just its number. Cue 3 set and then
        // removed leaves one entry, the removal.
        key.detail = property == AUDIO_cue_set ? payload.value<AudioCue>().number : payload.toInt();
    }
    // A known key only moves to the end; a new one at the limit pushes out the oldest.
    if (m_reports.contains(key))
        m_order.removeOne(key);
    else if (m_order.size() >= kMaxEntries)
        m_reports.remove(m_order.takeFirst());
    m_order.append(key);
    m_reports.insert(key, Report{property, channel, payload});
}

void FeedbackHistory::replay(const std::function<void(AUDIOEnum, int, const QVariant&)>& fn) const
{
    for (const Key& key : m_order) {
        const auto it = m_reports.constFind(key);
        if (it != m_reports.constEnd())
            fn(it->property, it->channel, it->payload);
    }
}

void FeedbackHistory::clear()
{
    m_order.clear();
    m_reports.clear();
}

} // namespace dj::midi
