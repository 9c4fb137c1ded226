#pragma once
// Helpers of the equaliser, filter and dynamics tests: sine files, levels on the
// rendered output, and a scoped switch of the limiter filter setting.

#include "deckobj_support.h"

#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace eqt {

// A stereo float WAV of a sine (both channels alike), made once per frequency.
class SineFiles {
public:
    QString path(double freq, double seconds = 4.0, float amplitude = 0.25f);

private:
    QTemporaryDir dir_;
};

// RMS of the left channel of interleaved stereo frames [from, to).
double rmsLeft(const std::vector<float>& stereo, size_t from = 0, size_t to = size_t(-1));
double db(double ratio);
// Level in dB of the left channel of the next `frames` frames the rig renders steadily.
double levelDb(deckobj::DeckRig& rig, int frames = 44100 / 2);

// The limiter filter switch (every dynamics filter) for the life of the object.
class LimiterSwitch {
public:
    explicit LimiterSwitch(bool on);
    ~LimiterSwitch();

private:
    bool before_;
};

} // namespace eqt
