#pragma once
// The beat tracker's choice between a tempo and its double or half, for tracks analysed
// without a tempo hint. Internal to the beat tracker.
//
// A period search reads fast music at half its tempo (drum and bass at 87) as readily as
// it reads a slow groove with busy hats at double (hip-hop at 180); onset strength halfway
// between the beats cannot tell the two apart, since a loud eighth-note hat puts it there
// as surely as a back-beat does. What does tell them apart, on a grid of the slower
// reading:
//  - the tempo prior: the double must lie within the range DJs play (up to 185 BPM);
//  - sub-beat texture: onsets at the quarters of the slow beat as strong as at its half
//    (eighth-note hats of fast music), where a slow groove's hats play eighths only, or
//    sixteenths clearly accented on the eighths, or swung;
//  - bar structure: the kick band (below about 180 Hz) hits halfway between the slow beats
//    as hard as on them, and either its pattern repeats every two slow beats as strongly
//    as every four (a bar of the fast tempo) or every slow beat sounds alike (a back-beat
//    on each), where a slow groove's kick on the "and" comes in a pattern of four slow
//    beats that alternate kick and snare.

#include <vector>

namespace snd::dsp::octave {

// The fastest tempo DJs play: a reading above it is halved, a double above it is never
// taken. Readings from 150 BPM up may be double the tempo, readings up to half the fastest
// may be half of it; readings between stand.
constexpr double kFastestBpm = 185.0;
constexpr double kFastReadingBpm = 150.0;

// Ratios on a bar of four slow beats, each place averaged over the bars.
struct Evidence {
    double evenness = 0;    // onsets at the quarters over those halfway (the lowest beat)
    double texture = 0;     // onsets at the quarters over those on the beat (the lowest beat)
    double halfwayKick = 0; // kick band: halfway over on the beats
    double barRepeat = 0;   // kick band: repetition at two slow beats over that at four
                            // (0 for tracks shorter than six bars)
    double beatsAlike = 0;  // onsets on the quietest beat over those on the loudest
    bool measured = false;
};

// The median of the intervals between beats (positions in onset-curve steps); 0 for fewer
// than two beats.
double medianInterval(const std::vector<double>& beats);

// The evidence on a grid of slow beats (positions in onset-curve steps) over the onset
// curve and the kick band's onset curve (one value per step each).
Evidence measure(const std::vector<double>& onsets, const std::vector<double>& kick,
                 const std::vector<double>& slowBeats);

// True when the evidence says the slow grid's halfway points are beats too.
bool fastIsTheBeat(const Evidence& e);

// The tempo to track again at, given the beats tracked without a hint (in onset-curve
// steps) and their tempo, or 0 to keep the reading.
double choose(double bpm, const std::vector<double>& onsets, const std::vector<double>& kick,
              const std::vector<double>& beats);

} // namespace snd::dsp::octave
