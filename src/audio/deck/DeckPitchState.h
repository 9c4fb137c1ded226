#pragma once
// A deck's pitch, tempo and key, its pitch bends and pitch reset, and its tap tempo
// (BassStream_pitch.cpp, BassStream_bpm.cpp).

#include "app/bus/AudioProperty.h"

#include <array>

class QTimer;

namespace dj::audio {

struct DeckPitchState {
    AudioProperty pitch{-100, 100, 0};             // percent of the track's own speed
    AudioProperty sampleRatePercent{-100, 100, 0};
    AudioProperty tempo{-100, 100, 0};
    AudioProperty key{-6, 6, 0};                   // semitones
    bool keyKnobOn = false;
    bool keyLock = true;
    AudioProperty bendFactor{0.05f, 2, 1};
    QTimer* bendTimer = nullptr;
    QTimer* resetTimer = nullptr;
    bool bendActive = false;
    double timedBendBase = 1.0;
    double timedBendAmount = 0;
    double instantBendBase = 1.0;
    double instantBendAmount = 0;

    // Tap tempo: the last ten intervals between taps.
    struct TapTempo {
        bool listening = false;
        bool started = false;
        std::array<double, 10> intervals{};
        int count = 0;
        double firstPosition = 0;
        double previousTime = 0;
        double lastTime = 0;
        double bpm = 0;
        QTimer* timer = nullptr;
    } tap;
};

} // namespace dj::audio
