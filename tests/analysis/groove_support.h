#pragma once
// Drum grooves of the styles DJs play, for judging the tempo the analysis reads: kicks
// with a pitch sweep and a click, snares and claps of tone and noise, closed and open
// hats, rides and shakers with their own decays, a bass line and a pad, played with a
// little timing and velocity spread, with a breakdown, fills and instruments panned
// apart. Each style has more than one pattern; the known tempo is the one DJs count.
//
//  - hip-hop, 85 to 100 BPM: kick and snare on 2 and 4, loud eighth-note hats (straight),
//    or swung hats (sixteenths with a push, or a triplet feel);
//  - house, 120 to 130: four on the floor, off-beat open hats, claps on 2 and 4;
//  - breakbeat, around 140: syncopated kicks, ghost snares, sixteenth hats;
//  - drum and bass, 170 to 178: half-time (snare on 3) or two-step, eighth-note hats and
//    a ride, a long sub bass; to the ear it may sit at half its tempo.

#include "analysis_support.h"

#include <ostream>
#include <string>
#include <vector>

namespace at {

enum class Style { HipHop, HipHopSwing, House, Breakbeat, DrumAndBass };

QString styleName(Style s);
// `pattern` picks one of the style's patterns (0, 1, 2; others wrap). Deterministic.
Rhythm groove(Style style, double bpm, int pattern, double seconds, double first = 0.4);

struct TempoCase {
    Style style;
    double bpm;
    int pattern;
    Encoder encoder;
};

// The tempo table: every style over its range, each with more than one pattern and encoder.
std::vector<TempoCase> tempoTable();
// "hiphop_90_p0_lame"
std::string caseName(const TempoCase& c);
inline void PrintTo(const TempoCase& c, std::ostream* os) { *os << caseName(c); }

} // namespace at
