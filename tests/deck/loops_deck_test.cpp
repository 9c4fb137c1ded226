// The deck's loop: bounds and their reports, the fitting of loops to the beat grid, the
// breaking of a loop by a jump, the loop selection, the running-loop mode, and loops of
// every defined length playing seamlessly over a click track.

#include "deckobj_support.h"

#include "app/bus/AudioProperty.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"
#include "testkit/audio_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace deckobj;
using namespace dj;
using dj::audio::BassStream;

namespace {

constexpr int kRate = 44100;

// A click track: a 2 ms burst of 3 kHz (Hann window) on every beat of a grid at `bpm`
// from `firstBeat` seconds, in frames F + k x B with F and B truncated as the deck
// counts them, over a quiet 441 Hz tone; the same on both channels.
struct ClickTrack {
    QTemporaryDir dir;
    QString path;
    std::vector<float> decoded; // what the decoder makes of the file
    double bpm;
    double firstBeat;
    long long F, B;

    ClickTrack(double seconds, double bpmValue = 120, double first = 0.5)
        : bpm(bpmValue), firstBeat(first)
    {
        F = (long long)(first * kRate);
        B = (long long)(60.0 / bpm * kRate);
        const long long frames = (long long)(seconds * kRate);
        // Under the clicks a quiet tone, so that no stretch of the file is silent.
        std::vector<float> s(size_t(frames) * 2, 0.0f);
        for (long long f = 0; f < frames; ++f)
            s[size_t(f) * 2] = s[size_t(f) * 2 + 1] = float(0.05 * std::sin(2 * M_PI * 441.0 * (f + 0.5) / kRate));
        const int burst = kRate / 500;
        for (long long beat = F; beat < frames; beat += B)
            for (int i = 0; i < burst && beat + i < frames; ++i) {
                const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / burst);
                const float v = float(0.8 * w * std::sin(2 * M_PI * 3000.0 * i / kRate));
                s[size_t(beat + i) * 2] += v;
                s[size_t(beat + i) * 2 + 1] += v;
            }
        path = dir.path() + "/click.wav";
        kt::writeTestWav(path, s, kRate, 2, true);
        decoded = decodeFile(path);
    }

    dj::AUDIOTrackInfo info() const
    {
        dj::AUDIOTrackInfo i;
        i.path = path;
        i.maxValGain = -9999.0f;
        i.bpm = float(bpm);
        for (double t = firstBeat; t < 60; t += 60.0 / bpm)
            i.beats.append(t);
        return i;
    }
};

bool loadTrack(DeckRig& rig, const ClickTrack& track)
{
    return rig.deck().OpenStream(track.path, track.info()) && rig.waitForData(32768);
}

long long frameOf(double seconds) { return (long long)std::llround(seconds * kRate); }

// The largest sample-to-sample step of a stereo run, over both channels.
double largestStep(const std::vector<float>& stereo, size_t fromFrame, size_t toFrame)
{
    double m = 0;
    for (size_t f = fromFrame + 1; f < toFrame && f * 2 + 1 < stereo.size(); ++f)
        for (int c = 0; c < 2; ++c)
            m = std::max(m, double(std::fabs(stereo[f * 2 + c] - stereo[(f - 1) * 2 + c])));
    return m;
}

std::optional<double> lastSelection(const DeckRig& rig)
{
    if (const Report* r = rig.last(AUDIO_loop_selection))
        return r->value.toDouble();
    return std::nullopt;
}

} // namespace

// Without a track the bounds read -1 and the length 0, and the forms that take seconds
// refuse; a start alone never makes a loop, and an end at or before the start is kept
// but does not loop.
TEST(DeckLoopBounds, WithoutTrackAndWithoutStart)
{
    ClickTrack track(4); // outlives the deck that reads it
    DeckRig rig;
    BassStream& deck = rig.deck();
    EXPECT_EQ(deck.GetLoopStart(), -1.0);
    EXPECT_EQ(deck.GetLoopEnd(), -1.0);
    EXPECT_EQ(deck.GetLoopLengthSeconds(), 0.0);
    EXPECT_FALSE(deck.SetLoopStart(1.0, false));
    EXPECT_FALSE(deck.SetLoopEnd(2.0, false, false));
    EXPECT_FALSE(deck.SetLoopEnd(false));
    EXPECT_FALSE(deck.isLooping());

    ASSERT_TRUE(loadTrack(rig, track));
    deck.setEasyLoopMode(false);
    rig.seekAndSettle(44100);
    EXPECT_FALSE(deck.SetLoopEnd(false)) << "no start";
    EXPECT_DOUBLE_EQ(deck.GetLoopEnd(), 1.0);
    EXPECT_EQ(deck.GetLoopLengthSeconds(), 0.0);
    EXPECT_FALSE(deck.isLooping());

    ASSERT_TRUE(deck.SetLoopStart(2.0, false));
    EXPECT_FALSE(deck.SetLoopEnd(2.0, false, false)) << "end at the start";
    EXPECT_FALSE(deck.SetLoopEnd(1.5, false, false)) << "end before the start";
    EXPECT_DOUBLE_EQ(deck.GetLoopEnd(), 1.5);
    EXPECT_FALSE(deck.isLooping());
    EXPECT_FALSE(deck.SetLoopStart(-0.5, false)) << "a time before the track";
    EXPECT_FALSE(deck.SetLoopStart(std::nan(""), false));
    EXPECT_DOUBLE_EQ(deck.GetLoopStart(), 2.0);

    ASSERT_TRUE(deck.SetLoopEnd(3.0, false, false));
    EXPECT_TRUE(deck.isLooping());
    EXPECT_DOUBLE_EQ(deck.GetLoopLengthSeconds(), 1.0);
    EXPECT_TRUE(deck.removeLoop());
    EXPECT_FALSE(deck.isLooping());
    EXPECT_EQ(deck.GetLoopStart(), -1.0);
    EXPECT_EQ(deck.GetLoopEnd(), -1.0);
}

// A start set on an empty deck does not survive into the next track.
TEST(DeckLoopBounds, BoundsOfAnEmptyDeckDoNotReachTheNextTrack)
{
    ClickTrack track(3);
    DeckRig rig;
    BassStream& deck = rig.deck();
    EXPECT_TRUE(deck.SetLoopStart(false));
    ASSERT_TRUE(loadTrack(rig, track));
    EXPECT_EQ(deck.GetLoopStart(), -1.0);
}

// The beat interval comes from the track's own BPM, 1.5 s below 40 BPM.
TEST(DeckLoopBounds, BeatInterval)
{
    for (auto [bpm, interval] : {std::pair{35.0, 1.5}, {128.0, 0.46875}, {120.0, 0.5}, {39.9, 1.5}}) {
        ClickTrack track(2, bpm);
        DeckRig rig;
        ASSERT_TRUE(rig.deck().OpenStream(track.path, track.info()));
        EXPECT_DOUBLE_EQ(rig.deck().GetBeatInterval(), interval) << bpm;
    }
}

// Fitting to a grid of 120 BPM from 0.5 s (F = B = 22050 frames): a start goes to the
// nearest line (half-way to the later), an end 0.4 beat or more past a line to the next
// line, a loop is at least one beat long, bounds before the first beat go to it.
TEST(DeckLoopGrid, FitsBoundsToTheGrid)
{
    struct Case {
        double start; // -1: none
        double end;   // -1: none
        double fittedStart, fittedEnd;
    };
    const Case cases[] = {
        {1.3, -1, 1.5, -1},     {1.24, -1, 1.0, -1},   {1.25, -1, 1.5, -1},
        {0.2, -1, 0.5, -1},     {1.0, 2.3, 1.0, 2.5},  {1.0, 2.15, 1.0, 2.0},
        {1.0, 2.2, 1.0, 2.5},   {1.5, 1.55, 1.5, 2.0}, {-1, 0.3, -1, 1.0},
        {2.5, 1.0, 2.5, 1.0},   {0.2, 0.3, 0.5, 1.0},
    };
    ClickTrack track(4);
    DeckRig rig;
    BassStream& deck = rig.deck();
    ASSERT_TRUE(loadTrack(rig, track));
    for (const Case& c : cases) {
        deck.removeLoop();
        if (c.start >= 0)
            ASSERT_TRUE(deck.SetLoopStart(c.start, true));
        if (c.end >= 0)
            deck.SetLoopEnd(c.end, true, true);
        EXPECT_NEAR(deck.GetLoopStart(), c.fittedStart, 1e-9) << c.start << " " << c.end;
        EXPECT_NEAR(deck.GetLoopEnd(), c.fittedEnd, 1e-9) << c.start << " " << c.end;
        EXPECT_EQ(deck.isLooping(), c.fittedEnd > c.fittedStart && c.fittedStart >= 0);
    }

    // Easy-loop mode off: the bounds stay where they were put; switching it on fits them.
    deck.removeLoop();
    deck.setEasyLoopMode(false);
    ASSERT_TRUE(deck.SetLoopStart(1.3, true));
    ASSERT_TRUE(deck.SetLoopEnd(2.3, true, false));
    EXPECT_NEAR(deck.GetLoopStart(), 1.3, 1e-4);
    EXPECT_NEAR(deck.GetLoopEnd(), 2.3, 1e-4);
    rig.clear();
    deck.setEasyLoopMode(true);
    EXPECT_NEAR(deck.GetLoopStart(), 1.5, 1e-9);
    EXPECT_NEAR(deck.GetLoopEnd(), 2.5, 1e-9);
    EXPECT_TRUE(deck.isLooping());
    ASSERT_EQ(rig.count(AUDIO_loop), 1);
    EXPECT_EQ(deck.playBuffer()->fastBufferStart(), frameOf(1.5)) << "the wrap reads the fitted start from memory";
}

// No grid, a grid whose first beat has no BPM, or one whose beats are shorter than a
// frame: nothing is fitted.
TEST(DeckLoopGrid, WithoutUsableGridNothingMoves)
{
    ClickTrack track(3);
    enum { NoBeats, ZeroBpm, BeatBelowAFrame };
    for (int kind : {NoBeats, ZeroBpm, BeatBelowAFrame}) {
        DeckRig rig;
        BassStream& deck = rig.deck();
        auto info = track.info();
        if (kind == ZeroBpm)
            info.bpm = 0;
        else if (kind == BeatBelowAFrame)
            info.bpm = 3.0e6f;
        else
            info.beats.clear();
        ASSERT_TRUE(deck.OpenStream(track.path, info));
        ASSERT_TRUE(deck.SetLoopStart(1.3, true));
        EXPECT_NEAR(deck.GetLoopStart(), 1.3, 1e-4) << kind;
        ASSERT_TRUE(deck.SetLoopEnd(2.3, true, true));
        EXPECT_NEAR(deck.GetLoopEnd(), 2.3, 1e-4) << kind;
    }
}

// A jump breaks the loop when it lands more than 2 frames before the start or after the
// end; breaking clears the bounds and reports the loop, keeping reports nothing.
TEST(DeckLoopBreak, JumpsOutsideTheLoopBreakIt)
{
    ClickTrack track(13);
    DeckRig rig;
    BassStream& deck = rig.deck();
    ASSERT_TRUE(loadTrack(rig, track));
    deck.setEasyLoopMode(false);
    for (auto [t, breaks] : {std::pair{9.99997, false}, {10.0, false}, {11.0, false}, {12.0, false},
                             {9.9999, true}, {12.001, true}, {0.0, true}}) {
        deck.removeLoop();
        ASSERT_TRUE(deck.SetLoopStart(10.0, false));
        ASSERT_TRUE(deck.SetLoopEnd(12.0, false, false));
        rig.clear();
        deck.breakLoopIfSeekOutOfRange(t);
        EXPECT_EQ(deck.isLooping(), !breaks) << t;
        EXPECT_EQ(rig.count(AUDIO_loop), breaks ? 1 : 0) << t;
        EXPECT_EQ(deck.GetLoopStart(), breaks ? -1.0 : 10.0) << t;
    }
    // Through the deck's own jump: into the loop keeps it, past it breaks it.
    deck.removeLoop();
    ASSERT_TRUE(deck.SetLoopStart(10.0, false));
    ASSERT_TRUE(deck.SetLoopEnd(12.0, false, false));
    deck.setSecPosition(11.0, 0);
    EXPECT_TRUE(deck.isLooping());
    deck.setSecPosition(5.0, 0);
    EXPECT_FALSE(deck.isLooping());
    EXPECT_NEAR(deck.getOriginalSecPosition(), 5.0, 1e-6);
}

// The selection steps by halves and doubles; only the bounds 1/32 and 64 themselves stop
// it, so a selection between the defined lengths steps past them. 0 means "not chosen"
// and starts at 1/32. It is reported, as 0.0 while the deck loops.
TEST(DeckLoopSelection, StepsWithinTheBounds)
{
    struct Case {
        double before;
        UIValueEnum kind;
        double after;
        std::optional<double> reported;
    };
    const Case cases[] = {
        {4, VALUE_increment, 8, 8},          {4, VALUE_decrement, 2, 2},
        {64, VALUE_increment, 64, {}},       {1.0 / 32, VALUE_decrement, 1.0 / 32, {}},
        {0, VALUE_decrement, 1.0 / 32, {}},  {0, VALUE_increment, 1.0 / 16, 1.0 / 16},
        {48, VALUE_increment, 96, 96},       {0.75, VALUE_decrement, 0.375, 0.375},
        {0.046875, VALUE_decrement, 0.0234375, 0.0234375},
        {4, VALUE_reset, 4, 4},              {0, VALUE_set, 1.0 / 32, 1.0 / 32},
    };
    ClickTrack track(3);
    DeckRig rig;
    BassStream& deck = rig.deck();
    for (const Case& c : cases) {
        deck.setLoopSelection(c.before);
        rig.clear();
        deck.moveLoopSelection(c.kind);
        EXPECT_DOUBLE_EQ(deck.getLoopSelection(), c.after) << c.before << " kind " << int(c.kind);
        EXPECT_EQ(lastSelection(rig), c.reported) << c.before << " kind " << int(c.kind);
    }

    ASSERT_TRUE(loadTrack(rig, track));
    ASSERT_TRUE(deck.SetLoopStart(1.0, false));
    ASSERT_TRUE(deck.SetLoopEnd(1.5, false, false));
    deck.setLoopSelection(4);
    rig.clear();
    deck.moveLoopSelection(VALUE_increment);
    EXPECT_EQ(deck.getLoopSelection(), 8);
    EXPECT_EQ(lastSelection(rig), 0.0);
}

// The running-loop mode changes only while the deck does not loop; with it on, leaving
// a loop continues where the track would have been without the loop.
TEST(DeckLoopRunning, ModeChangesOnlyOutsideALoopAndLeavingRunsOn)
{
    ClickTrack track(6);
    DeckRig rig;
    BassStream& deck = rig.deck();
    ASSERT_TRUE(loadTrack(rig, track));
    rig.clear();
    deck.setRunningLoopMode(true);
    EXPECT_TRUE(deck.getRunningLoopMode());
    ASSERT_EQ(rig.count(AUDIO_running_loop_mode), 1);

    rig.seekAndSettle(frameOf(1.0));
    ASSERT_TRUE(deck.SetLoopStart(1.0, false));
    ASSERT_TRUE(deck.SetLoopEnd(1.5, false, true));
    rig.clear();
    deck.setRunningLoopMode(false);
    EXPECT_TRUE(deck.getRunningLoopMode()) << "ignored while looping";
    EXPECT_EQ(rig.count(AUDIO_running_loop_mode), 0);

    ASSERT_TRUE(deck.play());
    for (int i = 0; i < 10; ++i) { // 2 s of playing: four turns of the half-second loop
        rig.render(8820);
        rig.waitForData(8192);
        const double at = deck.getOriginalSecPosition();
        EXPECT_GE(at, 1.0 - 0.02);
        EXPECT_LT(at, 1.5 + 0.02);
    }
    deck.removeLoop();
    EXPECT_NEAR(deck.getOriginalSecPosition(), 3.0, 0.05);
}

// Loops of every defined length, made as the loop button makes them (start at the play
// position fitted to the grid, end one loop length later), start on a grid line and
// play seamlessly: across each wrap the output equals the file read through the loop,
// and no step at the wrap exceeds the click track's own largest step.
TEST(DeckLoopPlayback, EveryDefinedLengthFitsTheGridAndWrapsSeamlessly)
{
    ClickTrack track(34.5);
    const double ownStep = largestStep(track.decoded, 0, track.decoded.size() / 2);
    ASSERT_GT(ownStep, 0.01);
    constexpr int kFade = dj::audio::Scratcher::kFadeFrames;

    for (bool keyLock : {true, false}) {
        DeckRig rig;
        BassStream& deck = rig.deck();
        deck.setKeylock(keyLock);
        ASSERT_TRUE(loadTrack(rig, track));
        for (double beats : dj::loop_value_vector) {
            SCOPED_TRACE(testing::Message() << beats << " beats, key lock " << keyLock);
            deck.pause();
            deck.removeLoop();
            rig.seekAndSettle(frameOf(1.3)); // off the grid; nearest line 1.5 s
            ASSERT_TRUE(deck.SetLoopStart(true));
            const double start = deck.GetLoopStart();
            ASSERT_NEAR(start, 1.5, 1e-9);
            ASSERT_TRUE(deck.SetLoopEnd(start + beats * deck.GetBeatInterval(), false, true));
            const long long s = frameOf(start);
            const long long e = frameOf(deck.GetLoopEnd());
            EXPECT_EQ((s - track.F) % track.B, 0) << "start on a grid line";
            EXPECT_NEAR(double(e - s), beats * double(track.B), 1.0);

            // Play from a little before the end, on past the wrap (twice for short loops).
            // On a loaded machine the decoder can miss a block: the mixer then hears a
            // stretch of exact silence (the file never is silent), which is left out; a
            // try that lost its alignment anyway is made again, up to three times.
            const long long from = std::max(s, e - 3000);
            const long long length = e - s;
            const long long frames =
                std::max<long long>(12000, (e - from) + std::min<long long>(length, 20000) + 6000);
            auto* rb = deck.playBuffer();
            long long mismatches = -1, firstMismatch = -1;
            double wrapStep = 0;
            size_t wrapCount = 0;
            for (int attempt = 0; attempt < 3 && mismatches != 0; ++attempt) {
                deck.pause();
                rig.seekAndSettle(quint64(from));
                QElapsedTimer t;
                t.start();
                while (!rb->fastBufferFilled() && t.elapsed() < 5000)
                    QThread::msleep(1);
                ASSERT_TRUE(deck.play());
                std::vector<float> out;
                for (long long done = 0; done < frames; done += 512) {
                    auto block = rig.render(512);
                    out.insert(out.end(), block.begin(), block.end());
                    rb->waitForData(4096, 5000);
                }
                const long long lead = leadingSilence(out);
                ASSERT_LT(lead, 4096);
                // The deck starts at `lead - 1` (that frame of the fade-in is silent too).
                const long long begin = lead > 0 ? lead - 1 : 0;
                std::vector<float> heard;
                for (size_t f = size_t(begin + kFade); f * 2 + 1 < out.size(); ++f)
                    if (out[f * 2] != 0.0f || out[f * 2 + 1] != 0.0f) {
                        heard.push_back(out[f * 2]);
                        heard.push_back(out[f * 2 + 1]);
                    }
                mismatches = 0;
                firstMismatch = -1;
                std::vector<size_t> wraps;
                for (size_t h = 0; h * 2 + 1 < heard.size(); ++h) {
                    long long f = from + kFade + (long long)h;
                    if (f >= e)
                        f = s + (f - e) % length;
                    if (f == s)
                        wraps.push_back(h);
                    for (int c = 0; c < 2; ++c)
                        if (std::fabs(heard[h * 2 + c] - track.decoded[size_t(f) * 2 + c]) > 1e-6f) {
                            ++mismatches;
                            if (firstMismatch < 0)
                                firstMismatch = (long long)h;
                        }
                }
                wrapCount = wraps.size();
                wrapStep = 0;
                for (size_t w : wraps)
                    wrapStep = std::max(wrapStep, largestStep(heard, w > 64 ? w - 64 : 0, w + 64));
            }
            ASSERT_GE(wrapCount, 1u);
            EXPECT_EQ(mismatches, 0) << "first at heard frame " << firstMismatch;
            EXPECT_LE(wrapStep, ownStep * 1.0001) << "largest step at a wrap";
        }
    }
}
