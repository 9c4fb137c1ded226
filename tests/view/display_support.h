#pragma once
// Helpers of the display widget tests: a waveform record whose shared buffers hold a track
// that behaves like music (kicks, a quiet break, a louder chorus, left and right apart),
// filled as the scan would fill it; a fake engine that sends the 33 ms position and meter
// reports and answers position reads; pixel helpers.

#include "app/bus/audiotypes.h"
#include "app/bus/deck_reports.h"
#include "app/bus/engine_reports.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>

namespace display_test {

// A track of `seconds` at 120 BPM: a kick on every beat (a sharp attack decaying over
// 200 ms), a break of near silence from 40 % to 50 % of the track, a chorus 1.5 times as
// loud from 60 % to 80 %, the left channel a little louder than the right. With
// `scanned` false the buffers are allocated and zero (a scan not yet run).
dj::AUDIOLength musicTrack(double seconds, bool scanned = true, const QString& path = QStringLiteral("/m/track.mp3"));
// Fills the record's buffers for blocks [from, to) as the scan writes them.
void scanBlocks(const dj::AUDIOLength& record, int from, int to);
// The mid level and colour a block of musicTrack gets.
float midLevel(int block, int blocks);
unsigned int blockColour(float level);

// A scan batch with no entries telling that blocks up to `last` are written.
dj::AudioPeak batch(int last, int total);
// The batches the scan sends for blocks [from, to) of the record, at most 2000 entries
// each, with their times and peaks; fills the record's buffers for them first.
QList<dj::AudioPeak> scanBatches(const dj::AUDIOLength& record, int from, int to);

dj::AudioSongPos positions(double deck1, double deck2 = -1.0);

// The engine as the widgets see it: position and meter reports on the feed, and the
// play positions the position reader answers.
struct FakeEngine {
    std::array<double, 2> deckSeconds{0.0, 0.0};
    std::array<bool, 2> playing{false, false};  // the position runs on with the clock
    bool busy = false;  // a deck loading: reads fail
    QElapsedTimer clock;
    FakeEngine();
    // Starts deck 1 or 2 playing from `from` seconds.
    void play(int deck, double from);
    double position(int deck) const;
    ~FakeEngine();
    void sendPositions(const dj::AudioSongPos& pos);
    void sendMeters(const dj::VisualsSource& meters);
};

// The widget painted into an image of its size.
QImage grab(QWidget* w);
// Colours equal within tolerance in each of the four channels.
bool near(QRgb a, QColor b, int tolerance = 2);
// src at alpha over dst.
QColor over(QColor src, int alpha, QColor dst);

} // namespace display_test
