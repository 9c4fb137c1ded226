// A deck's cue points: set at the play position or at a time, renamed, removed and
// recalled, with the frames the deck then plays and the reports the library stores.

#include "deckobj_support.h"

#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace deckobj;
using namespace dj;

namespace {

constexpr int kRate = 44100;
constexpr int kFade = dj::audio::Scratcher::kFadeFrames;

// The file frame that `out` from `from` on (2048 frames) resembles best, searched
// within `reach` frames of `guess`: the largest normalised correlation. The left channel
// is a sweep, so only the right place matches; a gain on the way does not move it.
long long bestMatch(const std::vector<float>& out, long long from, const std::vector<float>& file,
                    long long guess, long long reach)
{
    constexpr long long kWindow = 2048;
    double bestScore = -2;
    long long best = -1;
    for (long long f = std::max(0LL, guess - reach); f <= guess + reach; ++f) {
        if (size_t(f + kWindow) * 2 > file.size())
            break;
        double xy = 0, xx = 0, yy = 0;
        for (long long i = 0; i < kWindow * 2; ++i) {
            const double x = out[size_t(from * 2 + i)];
            const double y = file[size_t(f * 2 + i)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        const double score = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : -1;
        if (score > bestScore) {
            bestScore = score;
            best = f;
        }
    }
    return best;
}

std::vector<Report> only(const std::vector<Report>& reports, std::initializer_list<AUDIOEnum> kinds)
{
    std::vector<Report> out;
    for (const auto& r : reports)
        for (AUDIOEnum k : kinds)
            if (r.property == k)
                out.push_back(r);
    return out;
}

class DeckCues : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.load(file.path)); }

    // Lets the decoder fill the region the deck jumped to before the clock pulls it.
    void settleAt(quint64 frame)
    {
        auto* rb = rig.deck().playBuffer();
        rb->setPosition((long long)frame);
        rb->waitForData(32768, 5000);
    }

    // Plays from where the deck stands and checks that the output, after the start
    // fade, is the file from `fileFrame` on.
    void expectPlaysFrom(long long fileFrame, const char* what)
    {
        auto& deck = rig.deck();
        ASSERT_TRUE(deck.play());
        const auto out = rig.render(8192);
        ASSERT_TRUE(deck.pause());
        rig.render(2048); // lets the pause fade out
        const long long lead = leadingSilence(out);
        ASSERT_LT(lead, 4096) << what;
        // The first frame of the fade-in is silent too: the deck starts at `lead - 1`.
        const long long start = lead > 0 ? lead - 1 : 0;
        const long long skip = kFade + 256;
        EXPECT_EQ(bestMatch(out, start + skip, file.decoded, fileFrame + skip, 3000), fileFrame + skip)
            << what << " lead " << lead;
    }

    ReferenceFile file{4.0};
    DeckRig rig;
};

// A cue set at the play position and one set at a time both play their own frames when
// recalled, and the records carry frames and seconds of the file's rate.
TEST_F(DeckCues, RecalledCuesPlayTheirFrames)
{
    auto& deck = rig.deck();
    rig.seekAndSettle(100000);
    rig.clear();
    deck.setCue(2);
    deck.setCue(1, 1.0);
    const auto set = only(rig.reports, {AUDIO_cue_set});
    ASSERT_EQ(set.size(), 2u);
    const auto two = set[0].value.value<AudioCue>();
    EXPECT_EQ(two.number, 2);
    EXPECT_EQ(two.frames, 100000u);
    EXPECT_DOUBLE_EQ(two.seconds, 100000.0 / kRate);
    EXPECT_EQ(two.name, QStringLiteral("Cue 2"));
    EXPECT_EQ(two.file, file.path);
    const auto one = set[1].value.value<AudioCue>();
    EXPECT_EQ(one.frames, 44100u);
    EXPECT_EQ(one.seconds, 1.0);
    EXPECT_EQ(deck.getActiveCue(), 1) << "the last cue set is the active one";

    // Seconds to frames truncates toward zero; a time before the start, or not a
    // number, is the start (frame 0 at 0 s, the record the library then stores).
    struct AtTime {
        double seconds;
        quint64 frames;
        double stored;
    };
    for (const AtTime t : {AtTime{0.5 + 0.9 / kRate, 22050, 0.5 + 0.9 / kRate}, AtTime{-0.5, 0, 0},
                           AtTime{-1e300, 0, 0}, AtTime{std::nan(""), 0, 0}, AtTime{-HUGE_VAL, 0, 0}}) {
        rig.clear();
        deck.setCue(7, t.seconds);
        EXPECT_EQ(deck.cues().value(7).frames, t.frames) << t.seconds;
        const auto reported = only(rig.reports, {AUDIO_cue_set});
        ASSERT_EQ(reported.size(), 1u) << t.seconds;
        EXPECT_EQ(reported[0].value.value<AudioCue>().seconds, t.stored) << t.seconds;
    }
    deck.setCue(7, 0.5 + 0.9 / kRate);

    struct Jump { int cue; long long frame; };
    for (const Jump j : {Jump{1, 44100}, Jump{2, 100000}, Jump{7, 22050}}) {
        rig.seekAndSettle(150000);
        rig.clear();
        deck.goToCue(j.cue);
        // The jump is announced before it happens.
        ASSERT_FALSE(rig.reports.empty());
        EXPECT_EQ(rig.reports.front().property, AUDIO_jumped_to_cue);
        EXPECT_EQ(rig.reports.front().value.toInt(), j.cue);
        EXPECT_EQ(deck.getActiveCue(), j.cue);
        EXPECT_TRUE(deck.posIsAtCue(j.cue));
        EXPECT_EQ(deck.getMixerBytesPosition(false), quint64(j.frame));
        settleAt(quint64(j.frame));
        expectPlaysFrom(j.frame, "after the jump");
    }

    // One frame away is not at the cue.
    rig.seekAndSettle(100001);
    EXPECT_FALSE(deck.posIsAtCue(2));
    EXPECT_TRUE(deck.isCueSet(2));
    EXPECT_FALSE(deck.posIsAtCue(3)) << "an unset cue is never reached";
}

// Setting an existing cue again moves it and keeps its name; a rename reports the whole
// record and leaves the active cue alone; unset numbers change nothing.
TEST_F(DeckCues, NamesSurviveMovesAndUnsetNumbersAreLeftAlone)
{
    auto& deck = rig.deck();
    deck.setCue(3, 1.0);
    deck.setCue(4, 2.0);
    rig.clear();
    EXPECT_TRUE(deck.setCueName(3, QStringLiteral("Drop")));
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].property, AUDIO_cue_set);
    const auto renamed = rig.reports[0].value.value<AudioCue>();
    EXPECT_EQ(renamed.name, QStringLiteral("Drop"));
    EXPECT_EQ(renamed.frames, 44100u);
    EXPECT_EQ(renamed.file, file.path);
    EXPECT_EQ(deck.getActiveCue(), 4);

    rig.seekAndSettle(66150);
    deck.setCue(3);
    const AudioCue moved = deck.cues().value(3);
    EXPECT_EQ(moved.name, QStringLiteral("Drop"));
    EXPECT_EQ(moved.frames, 66150u);
    EXPECT_DOUBLE_EQ(moved.seconds, 1.5);

    rig.clear();
    EXPECT_FALSE(deck.setCueName(9, QStringLiteral("nothing")));
    deck.goToCue(9);
    deck.removeCue(9);
    EXPECT_TRUE(rig.reports.empty());
    EXPECT_FALSE(deck.isCueSet(9));
    EXPECT_EQ(deck.getActiveCue(), 3);
    EXPECT_EQ(deck.getMixerBytesPosition(false), 66150u);
}

// Removing reports the number and then the record (the library deletes the stored cue
// on the second); 0 names the active cue; removing all reports each number once and
// keeps the stored cues.
TEST_F(DeckCues, RemovalReportsAndMovesTheActiveCue)
{
    auto& deck = rig.deck();
    for (int n : {5, 1, 2})
        deck.setCue(n, double(n) / 2);
    deck.goToCue(2);
    rig.clear();
    deck.removeCue(0);
    ASSERT_EQ(rig.reports.size(), 2u);
    EXPECT_EQ(rig.reports[0].property, AUDIO_cue_removed);
    EXPECT_EQ(rig.reports[0].value.toInt(), 2);
    EXPECT_EQ(rig.reports[1].property, AUDIO_cues_after_removal);
    const auto removed = rig.reports[1].value.value<AudioCue>();
    EXPECT_EQ(removed.number, 2);
    EXPECT_EQ(removed.frames, 44100u);
    EXPECT_EQ(removed.file, file.path);
    EXPECT_EQ(deck.getActiveCue(), 1) << "the lowest remaining cue";

    // Removing a cue that is not the active one leaves the active cue.
    deck.removeCue(5);
    EXPECT_EQ(deck.getActiveCue(), 1);

    // An active number without a cue: 0 removes nothing.
    deck.setCue(2, 1.0);
    deck.setActiveCue(9);
    rig.clear();
    deck.removeCue(0);
    EXPECT_TRUE(rig.reports.empty());
    deck.setActiveCue(-1);
    deck.removeCue(0);
    EXPECT_TRUE(rig.reports.empty());
    EXPECT_EQ(deck.cues().size(), 2);

    // A cue numbered 0 can be set and recalled, but 0 in a removal means the active cue.
    deck.setCue(0, 0.25);
    deck.setActiveCue(2);
    deck.removeCue(0);
    EXPECT_TRUE(deck.isCueSet(0));
    EXPECT_FALSE(deck.isCueSet(2));

    deck.setCue(-3, 0.1);
    rig.clear();
    deck.removeAllCues();
    std::vector<int> numbers;
    for (const auto& r : rig.reports) {
        EXPECT_EQ(r.property, AUDIO_cue_removed);
        numbers.push_back(r.value.toInt());
    }
    EXPECT_EQ(numbers, (std::vector<int>{-3, 0, 1}));
    EXPECT_EQ(deck.getActiveCue(), -1);
    EXPECT_TRUE(deck.cues().isEmpty());
}

// Opening another track empties the list (reporting each cue) without touching the
// library's copy.
TEST_F(DeckCues, LoadingATrackEmptiesTheList)
{
    auto& deck = rig.deck();
    deck.setCue(1, 0.5);
    deck.setCue(4, 1.5);
    rig.clear();
    ASSERT_TRUE(rig.load(file.path));
    const auto removals = only(rig.reports, {AUDIO_cue_removed, AUDIO_cues_after_removal});
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_EQ(removals[0].value.toInt(), 1);
    EXPECT_EQ(removals[1].value.toInt(), 4);
    for (const auto& r : removals)
        EXPECT_EQ(r.property, AUDIO_cue_removed);
    EXPECT_TRUE(deck.cues().isEmpty());
    EXPECT_EQ(deck.getActiveCue(), -1);
}

// The two cueing setters share one flag but report on their own property; starting
// playback clears it with both reports.
TEST_F(DeckCues, CueingFlags)
{
    auto& deck = rig.deck();
    rig.clear();
    deck.setSmartCueing(true);
    EXPECT_TRUE(deck.isCueing());
    EXPECT_TRUE(deck.isSmartCueing());
    deck.setCueing(false);
    EXPECT_FALSE(deck.isSmartCueing());
    deck.setCueing(true);
    ASSERT_TRUE(deck.play());
    EXPECT_FALSE(deck.isCueing());
    std::vector<std::pair<AUDIOEnum, bool>> seen;
    for (const auto& r : only(rig.reports, {AUDIO_cueing, AUDIO_smart_cueing}))
        seen.push_back({r.property, r.value.toBool()});
    EXPECT_EQ(seen, (std::vector<std::pair<AUDIOEnum, bool>>{{AUDIO_smart_cueing, true},
                                                              {AUDIO_cueing, false},
                                                              {AUDIO_cueing, true},
                                                              {AUDIO_cueing, false},
                                                              {AUDIO_smart_cueing, false}}));
    deck.setHotCueing(true);
    EXPECT_TRUE(deck.isHotCueing());
    EXPECT_FALSE(deck.isCueing());
}

} // namespace

// Without a track nothing is set, recalled or reported.
TEST(DeckCuesEmpty, NothingWithoutATrack)
{
    DeckRig rig;
    auto& deck = rig.deck();
    rig.clear();
    deck.setCue(1);
    deck.setCue(2, 1.0);
    EXPECT_FALSE(deck.addCue(3, 1.0));
    deck.goToCue(1);
    EXPECT_FALSE(deck.setCueName(1, QStringLiteral("x")));
    EXPECT_TRUE(rig.reports.empty());
    EXPECT_FALSE(deck.isCueSet(1));
    EXPECT_EQ(deck.getActiveCue(), -1);
}
