// The equaliser, kills and filter effects change while the deck renders, and the
// render allocates nothing for it.

#include "eq_support.h"
#include "testkit/counting_allocator.h"

#include "audio/effects/CAudioEffectZPEffect.h"

#include <gtest/gtest.h>


using namespace deckobj;
using dj::audio::BassStream;

namespace {
// Renders on this thread (the manual clock) and counts what the render allocates.
long renderCounted(int frames)
{
    snd::setNullCapture(frames);
    const long before = kt::gAllocations.load();
    {
        kt::CountAllocations counting;
        snd::renderNull(frames);
    }
    const long made = kt::gAllocations.load() - before;
    snd::takeNullCapture();
    snd::setNullCapture(0);
    return made;
}
} // namespace

// Knob sweeps (the band effects' smoothing runs frame by frame then), band fades, kills
// (the peaking filters glide) and the pass filter switching sides, all between blocks
// of a playing deck with its post-filtering on: nothing is allocated in the render.
TEST(EqRealtime, RenderAllocatesNothingWhileTheEqualiserMoves)
{
    eqt::SineFiles sines;
    eqt::LimiterSwitch limiter(true);
    DeckRig rig;
    BassStream& deck = rig.deck();
    ASSERT_TRUE(rig.load(sines.path(1000, 6.0)));
    ASSERT_TRUE(rig.waitForData(32768));
    deck.setKeylock(false);
    ASSERT_TRUE(deck.play());
    for (int i = 0; i < 8; ++i) {
        rig.waitForData(8192);
        renderCounted(512); // the first blocks may set the play side up
    }

    long allocations = 0;
    dj::control_value v;
    v.kind = dj::VALUE_set;
    for (int step = 0; step < 40; ++step) {
        const float knob = float((step * 137) % 1001);
        deck.setBass(knob);
        deck.setMid(1000 - knob);
        deck.setTreble(knob / 2);
        deck.applyEQFade(float(step % 5) / 4.0f, step % 3);
        deck.killMid(step % 2);
        deck.killTreble((step / 3) % 2);
        v.number = (step * 4099) % 32767;
        deck.setPassFilterAmount(v);
        if (step % 7 == 0)
            deck.togglePassFiltering(-1);
        rig.waitForData(8192);
        allocations += renderCounted(1024);
    }
    EXPECT_EQ(allocations, 0);
}
