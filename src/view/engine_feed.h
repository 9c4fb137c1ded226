#pragma once
// The engine's 33 ms reports as the display widgets take them: the position record
// (AUDIO_song_positions with a dj::AudioSongPos) and the meter record (AUDIO_visuals with
// a dj::VisualsSource), relayed unchanged, and the decks' play positions that the
// scrolling waveform reads between two reports. The shell connects the engine's
// position and meter signals to the two slots and installs the position reader; tests
// feed the slots and install a reader of their own.

#include "app/bus/audio_enum.h"

#include <QObject>
#include <QVariant>

#include <array>
#include <functional>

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

public slots:
    void received_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value);

signals:
    void send_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void send_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value);

private:
    engine_feed() = default;
    PositionReader m_reader;
    std::array<double, 2> m_last{0.0, 0.0};
};

} // namespace dj::view
