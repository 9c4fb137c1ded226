#pragma once
// The engine's 33 ms reports as the display widgets take them: the position record
// (AUDIO_song_positions with a dj::AudioSongPos) and the meter record (AUDIO_visuals with
// a dj::VisualsSource), relayed when they differ from the last one relayed (a record
// equal to the last changes nothing on screen, so it wakes no widget), and the decks'
// play positions that the scrolling waveform reads between two reports. A widget that
// starts following a record late takes the last one at once (follow*). The shell
// connects the engine's position and meter signals to the two slots and installs the
// position reader; tests feed the slots and install a reader of their own.

#include "app/bus/audio_enum.h"
#include "app/bus/engine_reports.h"

#include <QObject>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

namespace dj::view {

class engine_feed : public QObject {
    Q_OBJECT
public:
    static engine_feed* instance();

    // Reads deck 1's or 2's play position in seconds of its file without waiting:
    // false when the position cannot be had at once (the deck is busy, loading).
    using PositionReader = std::function<bool(int deck, double& seconds)>;
    void setPositionReader(PositionReader reader);

    // The deck's play position in seconds of its file: what the reader gives, else the
    // last position known (read before, or reported), 0 for a deck without a track and
    // for any deck but 1 and 2. Never waits.
    double deckSecondPosition(int deck);

    // Connects `slot` of `receiver` to the position (meter) reports and, when one came
    // already, hands it the last one at once.
    template <typename R>
    using Slot = void (R::*)(AUDIOEnum, int, QVariant);
    template <typename R>
    QMetaObject::Connection followPositions(R* receiver, Slot<R> slot)
    {
        return follow(&engine_feed::send_audio_position_changed, m_positions, receiver, slot);
    }
    template <typename R>
    QMetaObject::Connection followMeters(R* receiver, Slot<R> slot)
    {
        return follow(&engine_feed::send_audio_visuals_changed, m_meters, receiver, slot);
    }

    // Forgets the last records and positions (a new engine, a test of its own).
    void forget();

public slots:
    void received_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value);

signals:
    void send_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void send_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value);

private:
    struct Report {
        AUDIOEnum property;
        int channel;
        QVariant value;
    };
    template <typename R, typename Signal>
    QMetaObject::Connection follow(Signal signal, const std::optional<Report>& last, R* receiver, Slot<R> slot)
    {
        auto c = connect(this, signal, receiver, slot);
        if (last)
            (receiver->*slot)(last->property, last->channel, last->value);
        return c;
    }
    // Keeps the report as the last one; false when it equals the last one.
    template <typename T>
    static bool keep(std::optional<Report>& last, AUDIOEnum property, int channel, const QVariant& value);

    engine_feed() = default;
    PositionReader m_reader;
    std::array<double, 2> m_last{0.0, 0.0};
    std::optional<Report> m_positions, m_meters;
};

} // namespace dj::view
