#pragma once
// The deck's render cost as the deck and effect benchmarks measure it: one deck on the
// null output device (manual clock, four channels, 44.1 kHz), key lock on at +6 %, through
// its mixer and two outputs (Master and Headphones), 60 s of audio rendered in 512-frame
// blocks. The sound layer must be up with that device open (initDeckRenderDevice).

#include <QString>

namespace benchdeck {

constexpr int kDeckRate = 44100;

// Starts the sound layer on the null devices only, rendered by the caller.
void initDeckRenderDevice();

struct DeckRender {
    double realTime = 0;  // seconds of audio per second of work (deck_rt)
    double position = 0;  // where the track stood afterwards, seconds
    bool ok = false;
    double pctOfCore() const { return realTime > 0 ? 100.0 / realTime : 0; }
};

// Plays `path` (a 44.1 kHz file longer than 64 s) and measures.
DeckRender measureKeyLockDeck(const QString& path);

} // namespace benchdeck
