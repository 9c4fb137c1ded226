// Beat loops through the engine's loop button, heard on the Master output of the null
// device as the engine renders it: a 1 kHz tone (louder on the left) under a click on every
// beat of a 120 BPM grid. Every turn of a loop on a stretched deck, the first one too, keeps
// the tone and the click grid. Leaving goes on from where the deck plays: no frame of the
// tone dips, and the clicks keep their grid across the moment of leaving and across the
// loop's old end, with key lock on and off, at the track's own speed and slowed down.

#include "engine_support.h"

#include "audio/deck/BassCircularBuffer.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "testkit/control_values.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace enginetest;
using dj::audio::BassStream;

namespace {

namespace m = kt::measure;

constexpr int kRate = 44100;
constexpr double kSeconds = 12;
constexpr double kBpm = 120;
constexpr double kFirstBeat = 0.5;

class LoopRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<EngineRig>();
        path = dir.path() + "/tone_clicks.wav";
        ASSERT_TRUE(kt::writeTestWav(path, m::toneAndClicks(kSeconds, kRate, kBpm, kFirstBeat), kRate, 2, true));
    }
    void TearDown() override { rig.reset(); }

    // With the track's beat grid of `bpm` from `first` (by default the clicks' own).
    void load(double bpm = kBpm, double first = kFirstBeat)
    {
        bool ok = false;
        onEngine([&] {
            BassStream* d = rig->deck(1);
            dj::AUDIOTrackInfo info;
            info.path = path;
            info.maxValGain = -9999.0f;
            info.bpm = float(bpm);
            for (double t = first; t < kSeconds; t += 60.0 / bpm)
                info.beats.append(t);
            ok = d->OpenStream(path, info);
            static_cast<dj::audio::Deck*>(d)->setVolume(100);
            d->setGain(0);
        });
        ASSERT_TRUE(ok);
        ASSERT_TRUE(rig->deck(1)->playBuffer()->waitForData(8192, 5000));
    }
    double position() { return fromEngine([&] { return rig->deck(1)->getOriginalSecPosition(); }); }
    bool looping() { return fromEngine([&] { return rig->deck(1)->isLooping(); }); }

    std::unique_ptr<EngineRig> rig;
    QTemporaryDir dir;
    QString path;
};

} // namespace

// Also on the grid that does not fit the clicks (below), key-locked: left while the wrap
// is announced to the stretcher and its input has not wrapped yet (0.15 s), and once it
// has and the wrap is not heard yet (0.012 s).
TEST_F(LoopRoad, LeavingABeatLoopKeepsTheToneAndTheClickGrid)
{
    struct Case {
        bool fits;         // the grid the clicks' own, else 120.108 BPM (below)
        bool keyLock;
        double pitch;      // percent
        double leaveAhead; // seconds of the loop left when it is left
    };
    const Case cases[] = {
        {true, true, 0, 0.9},     {true, false, 0, 0.9},     {true, true, 0, 0.012},  {true, false, 0, 0.012},
        {true, true, -5, 0.9},    {true, false, -5, 0.9},    {true, true, -5, 0.012}, {true, false, -5, 0.012},
        {false, true, -5, 0.012}, {false, true, -5, 0.15},   {false, true, 4, 0.012}, {false, true, 4, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fits ? "" : "a grid off the clicks, ") << "key lock " << c.keyLock
                                        << ", pitch " << c.pitch << " %, leaving " << c.leaveAhead
                                        << " s before the loop's end");
        if (&c == &cases[0] || c.fits != (&c)[-1].fits)
            c.fits ? load() : load(120.108, 0.503871);
        onEngine([&] {
            BassStream* d = rig->deck(1);
            d->pause();
            d->removeLoop();
            d->setKeylock(c.keyLock);
            d->setPitch(float(c.pitch), true);
            d->setSecPosition(1.3, 1);
        });
        rig->action(dj::UI_play, 1, valueOf(dj::VALUE_set, 1));
        rig->render(4096);
        rig->action(dj::UI_loop, 1, kt::setValue(4)); // 1.5 .. 3.5 s
        ASSERT_TRUE(looping());
        const double end = fromEngine([&] { return rig->deck(1)->GetLoopEnd(); });
        ASSERT_NEAR(end, c.fits ? 3.5 : 3.501156, c.fits ? 1e-9 : 1e-4);

        // Round the loop to its start again, then on to the moment of leaving.
        double was = position();
        for (int i = 0; i < 2000; ++i) {
            rig->render(512);
            const double now = position();
            if (now < was)
                break;
            was = now;
        }
        ASSERT_LT(position(), 2.0) << "the loop turned";
        std::vector<float> heard;
        for (int i = 0; i < 2000 && position() < end - c.leaveAhead; ++i) {
            const std::vector<float> block = rig->render(512, true);
            heard.insert(heard.end(), block.begin(), block.end());
        }
        const double at = position();
        ASSERT_GE(at, end - c.leaveAhead);
        ASSERT_LT(at, end);
        rig->action(dj::UI_loop, 1, kt::setValue(4));
        ASSERT_FALSE(looping());
        const size_t leaveFrame = heard.size() / 4;
        const std::vector<float> after = rig->render(int(1.6 * kRate), true);
        heard.insert(heard.end(), after.begin(), after.end());
        EXPECT_GT(position(), end + 0.5) << "the track plays on past the loop";

        const std::vector<double> left = m::channelOf(heard, 4, 0);
        const std::vector<long long> onsets = m::clickOnsets(left);
        ASSERT_GE(onsets.size(), 5u);
        // At the track's own speed every click keeps its frame; resampled (key lock off)
        // within 3 frames; stretched within 0.5 ms.
        const double interval = 60.0 / kBpm / (1 + c.pitch / 100) * kRate;
        const double slack = c.pitch == 0 ? 1.0 : c.keyLock ? 0.0005 * kRate : 3.0;
        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR(double(onsets[i] - onsets[i - 1]), interval, slack)
                << "clicks " << i - 1 << " and " << i << " of " << onsets.size() << ", " << double(onsets[i]) / kRate
                << " s into " << double(left.size()) / kRate << " s heard";

        // Each 5 ms frame of the tone (its own level, so that a jump in its phase counts;
        // resampled with key lock off) against the median of the frames around it (50 ms
        // either side).
        const m::FrameLevels l = m::toneFrameLevels(left, c.keyLock ? 1000 : 1000 * (1 + c.pitch / 100), kRate);
        for (size_t f : m::dippedFrames(l))
            ADD_FAILURE() << "5 ms frame " << f << " of " << l.db.size() << " dips (the loop is left after frame "
                          << leaveFrame / 220 << ")";
    }
}

// Plays the deck key-locked at `pitch` percent from half a second before `at` seconds and
// sets a loop of `beats` beats through the loop button once it plays at `at`; answers the
// position just before.
static double startLoopOnStretchedDeck(EngineRig& rig, double pitch, double at, double beats = 4)
{
    onEngine([&] {
        BassStream* d = rig.deck(1);
        d->setKeylock(true);
        d->setPitch(float(pitch), true);
        d->setSecPosition(at - 0.5, 1);
    });
    rig.action(dj::UI_play, 1, valueOf(dj::VALUE_set, 1));
    auto position = [&] { return fromEngine([&] { return rig.deck(1)->getOriginalSecPosition(); }); };
    for (int i = 0; i < 200 && position() < at; ++i)
        rig.render(256);
    const double before = position();
    rig.action(dj::UI_loop, 1, kt::setValue(beats));
    return before;
}

// Clicks on their stretched grid (within 0.5 ms) and no 5 ms frame of the tone (its own
// level) more than 1 dB under its neighbours.
static void expectToneAndGrid(const std::vector<float>& heard, double pitch, const std::string& where)
{
    const std::vector<double> left = m::channelOf(heard, 4, 0);
    const std::vector<long long> onsets = m::clickOnsets(left);
    const double interval = 60.0 / kBpm / (1 + pitch / 100) * kRate;
    EXPECT_GE(double(onsets.size()), double(left.size()) / interval - 2) << "clicks lost" << where;
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(double(onsets[i] - onsets[i - 1]), interval, 0.0005 * kRate)
            << "clicks " << i - 1 << " and " << i << ", " << double(onsets[i]) / kRate << " s into "
            << double(left.size()) / kRate << " s heard" << where;
    const m::FrameLevels l = m::toneFrameLevels(left, 1000, kRate);
    for (size_t f : m::dippedFrames(l))
        ADD_FAILURE() << "5 ms frame " << f << " (" << double(f) / 200 << " s) dips to " << l.db[f] << " dB" << where;
}

// A loop left again before the deck got to its start (set a moment before the grid line it
// starts on, while the stretcher has already read past it): the deck plays on from where
// it is, without a jump, and keeps the tone and the grid.
TEST_F(LoopRoad, LeavingALoopBeforeItsStartPlaysOn)
{
    for (const double at : {1.44, 1.47}) {
        SCOPED_TRACE(testing::Message() << "the loop set at " << at << " s");
        load();
        const double before = startLoopOnStretchedDeck(*rig, -5, at);
        ASSERT_TRUE(looping());
        std::vector<float> heard = rig->render(1024, true);
        ASSERT_LT(position(), 1.5) << "the deck reached the loop's start";
        rig->action(dj::UI_loop, 1, kt::setValue(4));
        ASSERT_FALSE(looping());
        const std::vector<float> after = rig->render(kRate, true);
        heard.insert(heard.end(), after.begin(), after.end());
        EXPECT_NEAR(position(), before + (1024.0 + kRate) / kRate * 0.95, 0.02) << "the deck jumped";
        expectToneAndGrid(heard, -5, ", leaving before the start");
    }
}

namespace {

// Every click heard where the loop puts it (the first the `first` seconds of the track, on),
// every click due heard, and no 5 ms frame of the tone more than 1 dB under its neighbours in
// either channel: the tone's own level in each frame, so that a jump in its phase counts as
// well as a drop of its level. The clicks within 3 ms: at each wrap the hand-over to the
// stretcher's second engine may move what follows by up to 2.5 ms, never further, and the
// stretcher places a click within 0.5 ms.
void expectLoopClicksAndTone(const std::vector<float>& heard, double first, double tempo, double loopStart,
                             double loopEnd)
{
    const std::vector<double> left = m::channelOf(heard, 4, 0);
    const std::vector<long long> onsets = m::clickOnsets(left);
    ASSERT_FALSE(onsets.empty());
    // (a click due in the last 10 ms heard may not be whole)
    const double span = double(left.size()) - double(onsets[0]) - 0.01 * kRate;
    std::vector<double> due = m::loopClicksHeard(first, tempo, kRate, kBpm, kFirstBeat, loopStart, loopEnd, span);
    while (!due.empty() && due.back() > span)
        due.pop_back();
    const double slack = 0.003 * kRate;
    size_t i = 1;
    for (; i < onsets.size() && double(onsets[i] - onsets[0]) < span + slack; ++i) {
        if (i < due.size()) {
            EXPECT_NEAR(double(onsets[i] - onsets[0]), due[i], slack)
                << "click " << i << ", " << double(onsets[i]) / kRate << " s into " << double(left.size()) / kRate
                << " s heard (the loop " << loopStart << " .. " << loopEnd << " s)";
        }
    }
    EXPECT_EQ(i, due.size()) << "clicks heard, against those due";
    for (int ch = 0; ch < 2; ++ch) {
        const m::FrameLevels l = m::toneFrameLevels(m::channelOf(heard, 4, ch), 1000, kRate);
        for (size_t f : m::dippedFrames(l))
            ADD_FAILURE() << "channel " << ch << ": 5 ms frame " << f << " (" << double(f) / 200 << " s) dips to "
                          << l.db[f] << " dB";
    }
}

} // namespace

// Key lock on, stretched, a beat loop of four beats, one or a half set through the loop
// button on a freshly loaded track, at -5, -3, +3 and +4 %: the deck goes on from where it
// plays until the loop's end, and every turn, the first as well as the later ones, keeps
// the tone and the click grid (above). On the clicks' own grid the loop fits the tone (2000,
// 500 or 250 of its periods); the grid the program finds for a short track can be a little
// off the music's (120.108 BPM for these 120 BPM clicks), and a loop of its beats is some
// 80, 20 or 10 frames shorter than the tone and the clicks repeat in, so that every wrap
// splices the tone. Also set from inside the loop, and on a grid that puts the loop's ends
// between the clicks. (Fed the splice, the stretcher made a dip of up to 12 dB for 15..20 ms
// at some wraps; its second engine, taking over at the phase the tone has at the loop's
// start, jumped the tone's phase at most wraps of a loop that fits, by as much as the loop's
// stretched length missed a whole number of the tone's periods: 3..22 dB in a 5 ms frame.)
TEST_F(LoopRoad, EveryTurnOfAStretchedLoopKeepsTheToneAndTheClickGrid)
{
    struct Grid {
        double bpm, first;
    };
    struct Case {
        Grid grid;
        double beats; // the loop button's
        double pitch; // percent
        double at;    // seconds: where the loop is set (its start, 1.5 s, is ahead at 1.3)
    };
    const Grid own{kBpm, kFirstBeat}, off{120.108, 0.503871}, between{119.7, 0.62};
    std::vector<Case> cases;
    for (const Grid& g : {own, off})
        for (double beats : {4.0, 1.0, 0.5})
            for (double pitch : {-5.0, -3.0, 3.0, 4.0})
                cases.push_back({g, beats, pitch, 1.3});
    cases.push_back({own, 4, -5, 1.6});
    cases.push_back({own, 4, -3, 1.6});
    cases.push_back({off, 4, -5, 1.7});
    cases.push_back({between, 4, -5, 1.3});
    cases.push_back({between, 4, 3, 1.3});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid.bpm << " BPM from " << c.grid.first << " s, loop "
                                        << c.beats << ", pitch " << c.pitch << " %, set at " << c.at << " s");
        load(c.grid.bpm, c.grid.first); // a new track each time: this loop is its first
        const double before = startLoopOnStretchedDeck(*rig, c.pitch, c.at, c.beats);
        ASSERT_TRUE(looping());
        const double loopStart = fromEngine([&] { return rig->deck(1)->GetLoopStart(); });
        const double loopEnd = fromEngine([&] { return rig->deck(1)->GetLoopEnd(); });
        ASSERT_NEAR(loopEnd - loopStart, c.beats * 60 / c.grid.bpm, 1e-4);
        ASSERT_EQ(std::fabs(loopEnd - loopStart - c.beats * 0.5) * kRate < 1, c.grid.bpm == kBpm)
            << "the loop fits the tone on the clicks' own grid only";
        EXPECT_NEAR(position(), before, 0.02) << "setting the loop moved the deck";

        // The turns, the first at the loop's end; a half-beat loop's sixteen take 4.2 s.
        const size_t want = c.beats == 4 ? 4 : c.beats == 1 ? 8 : 16;
        const double tempo = 1 + c.pitch / 100;
        std::vector<float> heard;
        std::vector<double> turns; // seconds heard when the position went back to the start
        double was = position();
        for (int i = 0; i < 4000 && turns.size() < want; ++i) {
            const std::vector<float> block = rig->render(512, true);
            heard.insert(heard.end(), block.begin(), block.end());
            const double now = position();
            if (now < was - (loopEnd - loopStart) / 2)
                turns.push_back(double(heard.size() / 4) / kRate);
            was = now;
        }
        ASSERT_EQ(turns.size(), want) << "the loop did not turn";
        EXPECT_NEAR(turns[0], (loopEnd - before) / tempo, 0.03) << "the first turn";
        for (size_t t = 1; t < turns.size(); ++t)
            EXPECT_NEAR(turns[t] - turns[t - 1], (loopEnd - loopStart) / tempo, 0.03) << "turn " << t + 1;
        const std::vector<float> more = rig->render(kRate / 3, true);
        heard.insert(heard.end(), more.begin(), more.end());

        const double first = kFirstBeat + std::ceil((c.at + 0.05 - kFirstBeat) / 0.5) * 0.5;
        expectLoopClicksAndTone(heard, first, tempo, loopStart, loopEnd);
    }
}

// A stretched loop of four beats of the grid off the clicks, grown or moved while its
// wrap is announced to the stretcher (a quarter of a second before its end: the wrap
// comes where the new bounds put it, between two clicks), and short loops on a click (a
// quarter of a beat, an eighth and a sixteenth, shorter than the run-in: too short for
// their wraps to be announced, played as before): each turn keeps the click grid of the
// loop as it is, and the long ones the tone. (The short loops' first turns, entered from
// before their start, come irregularly, as before.)
TEST_F(LoopRoad, AStretchedLoopMovedOrTooShortForItsWrapKeepsItsGrid)
{
    struct Case {
        const char* what;
        double from, beats; // the loop: its start, in seconds, and its length, in beats of the grid
        double moveBy, growBy; // 0.25 s before its end: its start moved and its end moved by so many beats
        double pitch;
        bool tone; // whether the tone is checked: in the short loops, the wraps are as before
    };
    const double beat = 60.0 / 120.108;
    const Case cases[] = {
        {"resized", 1.502971, 4, 0, 1.5, -5, true},
        {"resized, faster", 1.502971, 4, 0, 1.5, 4, true},
        {"moved", 1.502971, 4, 1, 1.5, -5, true},
        {"a quarter beat", 2.0 - 20.0 / kRate, 0.25, 0, 0, -5, false},
        {"an eighth", 2.0 - 20.0 / kRate, 0.125, 0, 0, -5, false},
        {"a sixteenth", 2.0 - 20.0 / kRate, 0.0625, 0, 0, -5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(120.108, 0.503871);
        onEngine([&] {
            BassStream* d = rig->deck(1);
            d->setKeylock(true);
            d->setPitch(float(c.pitch), true);
            d->setSecPosition(c.from - 0.2, 1);
        });
        rig->action(dj::UI_play, 1, valueOf(dj::VALUE_set, 1));
        rig->render(2048);
        double loopStart = c.from, loopEnd = c.from + c.beats * beat;
        const auto frame = [](double s) { return quint64(std::llround(s * kRate)); };
        ASSERT_TRUE(fromEngine([&] { return rig->deck(1)->setLoop(frame(loopStart), frame(loopEnd)); }));
        loopStart = double(frame(loopStart)) / kRate;
        loopEnd = double(frame(loopEnd)) / kRate;
        const double first = kFirstBeat + std::ceil((position() + 0.06 - kFirstBeat) / 0.5) * 0.5;
        std::vector<float> heard;
        if (c.moveBy != 0 || c.growBy != 0) {
            for (int i = 0; i < 2000 && position() < loopEnd - 0.25; ++i) {
                const std::vector<float> block = rig->render(256, true);
                heard.insert(heard.end(), block.begin(), block.end());
            }
            ASSERT_LT(position(), loopEnd - 0.2);
            loopStart += c.moveBy * beat;
            loopEnd += c.growBy * beat;
            ASSERT_TRUE(fromEngine([&] { return rig->deck(1)->setLoop(frame(loopStart), frame(loopEnd)); }));
            loopStart = double(frame(loopStart)) / kRate;
            loopEnd = double(frame(loopEnd)) / kRate;
        }
        const std::vector<float> more = rig->render(int(5.5 * kRate), true);
        heard.insert(heard.end(), more.begin(), more.end());

        const double tempo = 1 + c.pitch / 100;
        if (!c.tone) {
            const std::vector<double> left = m::channelOf(heard, 4, 0);
            const std::vector<long long> onsets = m::clickOnsets(left);
            ASSERT_GE(onsets.size(), 8u);
            // Every turn after the first few, when the stretcher's window spans several
            // turns, at the loop's period.
            for (size_t i = 4; i < onsets.size(); ++i)
                EXPECT_NEAR(double(onsets[i] - onsets[i - 1]), (loopEnd - loopStart) / tempo * kRate, 0.0005 * kRate)
                    << "turn " << i << ", " << double(onsets[i]) / kRate << " s into " << double(left.size()) / kRate
                    << " s heard";
            continue;
        }
        expectLoopClicksAndTone(heard, first, tempo, loopStart, loopEnd);
    }
}
