#pragma once
// Payloads the engine sends with its position and meter reports.

#include <QMetaType>
#include <QString>

#include <array>

namespace dj {

// Positions sent every monitor tick: 0, 1 the decks' play positions in seconds of the file
// (-1 without a track); 2..5 deck 1's sampler slots 1..4; 6..9 deck 2's; 10, 11 the decks'
// sequencer positions. -1 where nothing is known.
struct AudioSongPos {
    std::array<double, 12> v;
    AudioSongPos() { v.fill(-1.0); }
};

// Meters sent every monitor tick: 1 processor load (0..1), 2 battery charge (0..1),
// 3, 4 left output level of deck 1, deck 2; 5, 6 right output level of deck 1, deck 2.
struct VisualsSource {
    std::array<float, 9> v;
    VisualsSource() { v.fill(0.0f); }
};

// A recording state report: the file (empty while none is known) and whether the
// recorder runs.
struct AudioRecord {
    QString path;
    int recording = 0;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::AudioSongPos)
Q_DECLARE_METATYPE(dj::VisualsSource)
Q_DECLARE_METATYPE(dj::AudioRecord)
