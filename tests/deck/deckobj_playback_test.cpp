// What a deck renders: the decoded file sample for sample at unity, the position at a
// changed tempo, reverse play, loops, stop and the end of the track.

#include "deckobj_support.h"

#include "audio/deck/Scratcher.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace deckobj;
using namespace dj;

namespace {

constexpr int kRate = 44100;
constexpr int kFade = dj::audio::Scratcher::kFadeFrames;

// Frames of `out` from `from` on that match the decoded file from `fileFrame` on. Equal
// means equal to the last bit of a full-scale sample (2^-24): the read path may round a
// sample of 1e-15 to 0, which no output stage can tell apart.
long long matchingFrames(const std::vector<float>& out, long long from,
                         const std::vector<float>& file, long long fileFrame)
{
    constexpr float kUlp = 1.0f / 16777216.0f;
    const auto same = [&](size_t a, size_t b) { return std::fabs(out[a] - file[b]) <= kUlp; };
    long long n = 0;
    while (size_t(from + n) * 2 + 1 < out.size() && size_t(fileFrame + n) * 2 + 1 < file.size()
           && same(size_t(from + n) * 2, size_t(fileFrame + n) * 2)
           && same(size_t(from + n) * 2 + 1, size_t(fileFrame + n) * 2 + 1))
        ++n;
    return n;
}

} // namespace

class DeckUnity : public ::testing::TestWithParam<bool> {};

// At pitch 0, with or without key lock, the deck passes the file through untouched:
// after the start fade every frame equals the decoded frame, from the start and after
// seeks forwards and backwards across ring-buffer blocks.
TEST_P(DeckUnity, RendersTheDecodedFileAfterEverySeek)
{
    ReferenceFile file(4.0);
    DeckRig rig;
    auto& deck = rig.deck();
    deck.setKeylock(GetParam());
    ASSERT_TRUE(rig.load(file.path));
    // The manual clock renders far faster than real time: let the decoder get ahead first,
    // its whole window, so that no read of the check meets a block being committed.
    ASSERT_TRUE(rig.waitForData(32768));
    ASSERT_TRUE(rig.waitForWindow());
    ASSERT_TRUE(deck.play());

    const auto check = [&](long long fileFrame, const char* what) {
        const auto out = rig.render(8192);
        const long long lead = leadingSilence(out);
        ASSERT_LT(lead, 4096) << what;
        // The first frame of the fade-in is silent too: the deck starts at `lead - 1`.
        const long long start = lead > 0 ? lead - 1 : 0;
        const long long same = matchingFrames(out, start + kFade, file.decoded, fileFrame + kFade);
        EXPECT_GE(same, 8192 - start - kFade - 1) << what << " lead " << lead;
    };
    check(0, "start");
    for (long long frame : {100000LL, 30000LL, 150000LL, 65536LL}) {
        rig.seekAndSettle(quint64(frame));
        check(frame, "seek");
    }
}

INSTANTIATE_TEST_SUITE_P(KeyLock, DeckUnity, ::testing::Values(false, true));

// Ten seconds of output at +8 % move the track position by 10.8 seconds (within one
// render block), with key lock (time stretching) and without (playback rate).
TEST(DeckTempo, EightPercentFasterAdvancesTenPointEightSeconds)
{
    ReferenceFile file(13.0);
    for (bool keyLock : {true, false}) {
        DeckRig rig;
        auto& deck = rig.deck();
        deck.setKeylock(keyLock);
        ASSERT_TRUE(rig.load(file.path));
        deck.setPitch(8, true);
        ASSERT_TRUE(deck.play());
        const double before = deck.getOriginalSecPosition();
        for (int i = 0; i < 10 * kRate / 4410; ++i) {
            // A read that met the decoder committing a block would deliver nothing and
            // leave the position where it was.
            rig.waitForData(8192);
            rig.waitForWindow();
            rig.render(4410);
        }
        const double moved = deck.getOriginalSecPosition() - before;
        EXPECT_NEAR(moved, 10.8, 512.0 / kRate) << "key lock " << keyLock;
        // With key lock the playing time runs at the stretch ratio: the same frame reads
        // 1/1.08 in playing seconds.
        if (keyLock)
            EXPECT_NEAR(deck.getSecPosition() * 1.08, deck.getOriginalSecPosition(), 1e-6);
    }
}

TEST(DeckTransport, ReversePlayRunsBackwards)
{
    ReferenceFile file(4.0);
    DeckRig rig;
    auto& deck = rig.deck();
    ASSERT_TRUE(rig.load(file.path));
    rig.seekAndSettle(88200);
    ASSERT_TRUE(deck.setPlayReverse(1));
    ASSERT_TRUE(deck.play());
    for (int i = 0; i < 10; ++i) {
        rig.render(4410);
        rig.waitForData(8192);
    }
    EXPECT_NEAR(deck.getOriginalSecPosition(), 1.0, 0.05);
    EXPECT_TRUE(deck.isPlayingReverse());
    ASSERT_FALSE(rig.reports.empty());
    EXPECT_EQ(rig.reports.back().property, AUDIO_play);
}

// A loop keeps the position inside it; a stop reports pause then stop, rewinds to 0
// and removes the loop that frame 0 lies outside of; a restart plays from 0 again.
TEST(DeckTransport, LoopStopAndRestartLandOnTheirFrames)
{
    ReferenceFile file(4.0);
    DeckRig rig;
    auto& deck = rig.deck();
    ASSERT_TRUE(rig.load(file.path));
    rig.seekAndSettle(44100);
    ASSERT_TRUE(deck.setLoop(44100, 44100 + 22050));
    ASSERT_TRUE(deck.play());
    for (int i = 0; i < 12; ++i) {
        rig.render(2205);
        rig.waitForData(8192);
        const quint64 at = deck.getMixerBytesPosition(false);
        EXPECT_GE(at, 44100u - 512u);
        EXPECT_LT(at, 44100u + 22050u + 512u);
    }
    rig.clear();
    ASSERT_TRUE(deck.stop());
    EXPECT_EQ(rig.values(1), (std::vector<AUDIOEnum>{AUDIO_pause, AUDIO_loop, AUDIO_stop}));
    EXPECT_EQ(deck.getOriginalSecPosition(), 0.0);
    EXPECT_LT(deck.GetLoopStart(), 0.0);
    rig.render(1024);
    EXPECT_EQ(deck.getMixerBytesPosition(false), 0u) << "a stopped deck stays at frame 0";

    rig.clear();
    ASSERT_TRUE(deck.restart());
    EXPECT_EQ(rig.values(1), (std::vector<AUDIOEnum>{AUDIO_pause, AUDIO_stop, AUDIO_cueing,
                                                     AUDIO_smart_cueing, AUDIO_play}));
    rig.waitForData();
    rig.render(4410);
    EXPECT_NEAR(double(deck.getMixerBytesPosition(false)), 4410.0, 512.0);
}

// Reaching the end: pause, stop, then the end-of-track event on channel 0 with the deck
// number; the deck is back at frame 0 and plays the track again to its end.
TEST(DeckTransport, EndOfTrackStopsRewindsAndReports)
{
    ReferenceFile file(1.0);
    DeckRig rig;
    auto& deck = rig.deck();
    ASSERT_TRUE(rig.load(file.path));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(deck.play());
        rig.clear();
        rig.renderBlocks(kRate + 8192);
        ASSERT_TRUE(rig.waitForReport(AUDIO_end_of_track)) << "round " << round;
        std::vector<AUDIOEnum> seen;
        int endChannel = -1, endPayload = -1, automix = 0;
        for (const auto& r : rig.reports) {
            if (r.property == AUDIO_pause || r.property == AUDIO_stop)
                seen.push_back(r.property);
            if (r.property == AUDIO_end_of_track) {
                seen.push_back(r.property);
                endChannel = r.channel;
                endPayload = r.value.toInt();
            }
            if (r.property == AUDIO_automix_point && r.channel == 0)
                ++automix;
        }
        EXPECT_EQ(seen, (std::vector<AUDIOEnum>{AUDIO_pause, AUDIO_stop, AUDIO_end_of_track}))
            << "round " << round;
        EXPECT_EQ(endChannel, 0);
        EXPECT_EQ(endPayload, 1);
        // The automix point (no lead time: the end itself) fires once per track.
        EXPECT_EQ(automix, round == 0 ? 1 : 0) << "round " << round;
        EXPECT_FALSE(deck.isPlaying());
        EXPECT_EQ(deck.getOriginalSecPosition(), 0.0);
        rig.waitForData();
    }
}

// A timed seek whose step is not a number goes to the start, as any such seek does; one
// that reaches past the end stops the deck.
TEST(DeckTransport, TimedSeekOfNoNumberGoesToTheStartAndPastTheEndStops)
{
    ReferenceFile file(4.0);
    DeckRig rig;
    auto& deck = rig.deck();
    ASSERT_TRUE(rig.load(file.path));
    struct Case {
        double step;
        bool stops;
    };
    for (const Case c : {Case{std::nan(""), false}, Case{INFINITY, true}, Case{-INFINITY, false}}) {
        SCOPED_TRACE(testing::Message() << "step " << c.step);
        rig.seekAndSettle(88200);
        ASSERT_TRUE(deck.play());
        rig.clear();
        deck.seek_timer_start(c.step);
        deck.seek_timer_stop();
        EXPECT_EQ(deck.getOriginalSecPosition(), 0.0);
        EXPECT_EQ(deck.isPlaying(), !c.stops);
        EXPECT_EQ(rig.count(AUDIO_stop), c.stops ? 1 : 0);
    }
}
