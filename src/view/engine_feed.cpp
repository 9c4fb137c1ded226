/*
 * Relays engine reports that differ from the last one sent and answers position queries from a
 * two-entry cache. Position reports and successful reads both write m_last, so a query that cannot
 * read returns whichever came last. The reports stored by keep are also what late followers are
 * handed.
 */
#include "view/engine_feed.h"

namespace dj::view {

engine_feed* engine_feed::instance()
{
    static engine_feed* feed = new engine_feed;
    return feed;
}

void engine_feed::setPositionReader(PositionReader reader)
{
    m_reader = std::move(reader);
}

void engine_feed::forget()
{
    // The installed reader stays; only the remembered values go.
    m_last = {0.0, 0.0};
    m_positions.reset();
    m_meters.reset();
}

double engine_feed::deckSecondPosition(int deck)
{
    if (deck != 1 && deck != 2)
        return 0.0;
    double seconds = 0.0;
    if (m_reader && m_reader(deck, seconds))
        m_last[size_t(deck - 1)] = seconds;
    return m_last[size_t(deck - 1)];
}

// A repeat has the same property, channel and v. The report is stored before the caller emits it,
// so a widget that starts following during the signal gets the new one.
template <typename T>
bool engine_feed::keep(std::optional<Report>& last, AUDIOEnum property, int channel, const QVariant& value)
{
    // A payload of another type is never taken for a repeat.
    const bool typed = value.canConvert<T>();
    if (typed && last && last->property == property && last->channel == channel && last->value.canConvert<T>()
        && last->value.value<T>().v == value.value<T>().v)
        return false;
    last = Report{property, channel, value};
    return true;
}

void engine_feed::received_audio_position_changed(AUDIOEnum property, int channel, QVariant value)
{
    // This runs for a repeated report too, since a read may have changed m_last in between.
    // Negative positions count as 0.
    if (value.canConvert<AudioSongPos>()) {
        const AudioSongPos pos = value.value<AudioSongPos>();
        // Without a reader (or while it cannot read) the last report stands in.
        for (size_t d = 0; d < 2; ++d)
            m_last[d] = pos.v[d] >= 0 ? pos.v[d] : 0.0;
    }
    if (keep<AudioSongPos>(m_positions, property, channel, value))
        emit send_audio_position_changed(property, channel, value);
}

void engine_feed::received_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value)
{
    if (keep<VisualsSource>(m_meters, property, channel, value))
        emit send_audio_visuals_changed(property, channel, value);
}

} // namespace dj::view
