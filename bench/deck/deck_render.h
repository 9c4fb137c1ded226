#pragma once
// The deck's render cost as the deck and effect benchmarks measure it: one deck on the
// null output device (manual clock, four channels, 44.1 kHz), key lock on at +6 %, through
// its mixer and two outputs (Master and Headphones), 60 s of audio rendered in 512-frame
// blocks. The sound layer must be up with that device open (initDeckRenderDevice).

#include "audio/audio_mixer_records.h"

#include <QString>
#include <QVector>

#include <memory>

namespace dj::audio {
class BassStream;
}

namespace benchdeck {

constexpr int kDeckRate = 44100;

// Starts the sound layer on the null devices only, rendered by the caller.
void initDeckRenderDevice();

// Master (channels 1-2) and Headphones (3-4) on the null device, playing while the object
// lives.
struct DeckOutputs {
    dj::audio::AudioMixer master, phones;
    QVector<dj::audio::AudioMixer*> list;
    DeckOutputs();
    ~DeckOutputs();
    DeckOutputs(const DeckOutputs&) = delete;
    DeckOutputs& operator=(const DeckOutputs&) = delete;
};

// Deck 1 on those outputs at full volume, nothing loaded.
std::unique_ptr<dj::audio::BassStream> makeDeck(DeckOutputs& out);

struct DeckRender {
    double realTime = 0;  // seconds of audio per second of work (deck_rt)
    double position = 0;  // where the track stood afterwards, seconds
    bool ok = false;
    double pctOfCore() const { return realTime > 0 ? 100.0 / realTime : 0; }
};

// Plays `path` (a 44.1 kHz file longer than 64 s) and measures.
DeckRender measureKeyLockDeck(const QString& path);

} // namespace benchdeck
