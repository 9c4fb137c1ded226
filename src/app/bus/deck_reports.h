#pragma once
// Report types of a deck that the shared value types do not hold yet: the deck mode,
// the rolling record buffer's fill level, a waveform batch and the sample-slot report.

#include "app/bus/AudioProperty.h"

#include <QMetaType>
#include <QString>
#include <QVector>

#include <array>

namespace dj {

// A deck's mode and the deck panel shown: 0 player, 1 sampler, 2 sequencer (all three
// play the loaded track), 3 external source (the deck plays its rolling record buffer).
enum UIPanelDeckMode : int {
    DECK_MODE_PLAYER = 0,
    DECK_MODE_SAMPLER = 1,
    DECK_MODE_SEQUENCER = 2,
    DECK_MODE_EXTERNAL = 3,
};

// Fill level of a deck's rolling record buffer, 0 (empty) to 1 (full).
struct AUDIOCircularBufferStatus {
    double level = 0;
};

// A batch of waveform blocks from the waveform scan: per entry the block's time (block
// index × 10 ms) and its left and right peak. The rolling record buffer sends only the
// last two numbers (blocks written, negated once the ring wrapped, and the ring's size).
struct AudioPeak {
    static constexpr int kCapacity = 2000;
    int count = 0;                          // entries used
    std::array<double, kCapacity> times{};  // seconds from the start of the file
    std::array<float, kCapacity> left{};
    std::array<float, kCapacity> right{};
    int progress = 0;                       // the highest block index scanned so far
    int total = 0;                          // blocks in all
};

// One sample slot as a deck reports it.
struct AUDIOSample {
    int slot = 0;
    QString name;         // display name, "<not loaded>" when empty
    QString file;
    double length = 0;    // seconds
    AudioProp volume;     // interface value 0..32766, value 0..100
    bool loop = false;
    bool playing = false;
    bool recording = false;
};

// A deck's sample slots (in slot order) and the slot the report is about.
struct AUDIOSamples {
    QVector<AUDIOSample> samples;
    int slot = 0;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::AUDIOCircularBufferStatus)
Q_DECLARE_METATYPE(dj::AudioPeak)
Q_DECLARE_METATYPE(dj::AUDIOSample)
Q_DECLARE_METATYPE(dj::AUDIOSamples)
