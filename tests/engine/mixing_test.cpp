// What each output receives from two decks through the crossfader, channel faders,
// master volume and the headphone cue and mix, measured on the rendered device channels.

#include "engine_support.h"

#include "testkit/control_values.h"

#include <gtest/gtest.h>

using namespace enginetest;
using dj::audio::Deck;

namespace {

class Mixing : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<EngineRig>();
        const QString file = rig->sineFile();
        ASSERT_TRUE(rig->load(1, file));
        ASSERT_TRUE(rig->load(2, file));
    }
    void TearDown() override { rig.reset(); }

    // Plays deck n alone and measures the outputs.
    Levels solo(int n)
    {
        onEngine([&] {
            rig->deck(n)->play();
            rig->deck(3 - n)->pause();
        });
        Levels l = rig->measure();
        onEngine([&] { rig->deck(n)->pause(); });
        return l;
    }
    void onEngineSet(const std::function<void(dj::audio::BassControl*)>& f)
    {
        onEngine([&] { f(rig->engine); });
    }

    std::unique_ptr<EngineRig> rig;
};

TEST_F(Mixing, CrossfaderCurvesShapeTheMasterOfEachDeck)
{
    // Full level for each deck at its own end of the crossfader.
    onEngineSet([](auto* e) { e->setCrossfader(100); });
    const double fullA = solo(1).master();
    onEngineSet([](auto* e) { e->setCrossfader(0); });
    const double fullB = solo(2).master();
    ASSERT_GT(fullA, 0.05);
    ASSERT_GT(fullB, 0.05);

    struct Row { float position; double fadeA, fadeB; };
    const Row rows[] = {{0, 0, 1}, {33, 0, 1}, {50, 0.5, 0.5}, {80, 1, 0}, {100, 1, 0}};
    for (const Row& r : rows) {
        onEngineSet([&](auto* e) { e->setCrossfader(r.position); });
        EXPECT_NEAR(solo(1).master() / fullA, r.fadeA, 0.03) << "position " << r.position;
        EXPECT_NEAR(solo(2).master() / fullB, r.fadeB, 0.03) << "position " << r.position;
    }
}

TEST_F(Mixing, ChannelFaderAndMasterVolumeActOnTheMasterOnly)
{
    onEngineSet([](auto* e) {
        e->setCrossfader(100);
        e->setHeadphoneMix(0);
        e->setHeadphoneVolume(1);
    });
    const Levels full = solo(1);
    onEngine([&] { static_cast<Deck*>(rig->deck(1))->setVolume(50); });
    const Levels half = solo(1);
    EXPECT_NEAR(half.master() / full.master(), 0.5, 0.03);
    // A cued deck at mix 0 is heard in the headphones whatever its fader.
    EXPECT_NEAR(half.phones() / full.phones(), 1.0, 0.03);

    onEngineSet([](auto* e) { e->setMasterVolume(0.25f); });
    const Levels quiet = solo(1);
    EXPECT_NEAR(quiet.master() / half.master(), 0.25, 0.03);
    EXPECT_NEAR(quiet.phones() / half.phones(), 1.0, 0.03);

    // Above full scale too, as it is asked for, and reported so.
    rig->reports.clear();
    onEngineSet([](auto* e) { e->setMasterVolume(1.5f); });
    const Levels loud = solo(1);
    EXPECT_NEAR(loud.master() / quiet.master(), 6.0, 0.2);
    double reported = -1;
    onEngine([&] {
        for (const Report& r : rig->reports)
            if (r.property == dj::AUDIO_master_volume)
                reported = r.value.value<dj::AudioProp>().value;
    });
    EXPECT_DOUBLE_EQ(reported, 1.5);
}

TEST_F(Mixing, HeadphoneCueMixAndVolume)
{
    onEngineSet([](auto* e) {
        e->setCrossfader(100);
        e->setHeadphoneVolume(1);
        e->setHeadphoneMix(0);
    });
    onEngine([&] { static_cast<Deck*>(rig->deck(1))->setVolume(50); });
    const double reference = solo(1).phones();
    ASSERT_GT(reference, 0.05);

    // send = (level × m + (1 − m)) × h when cued, level × m × h when not; level 0.5.
    struct Row { bool cue; float mix, volume; double expected; };
    const Row rows[] = {
        {true, 0, 0.5f, 0.5},  {true, 0.5f, 1, 0.75}, {true, 1, 1, 0.5},
        {false, 0, 1, 0.0},    {false, 0.5f, 0.5f, 0.125}, {false, 1, 1, 0.5},
    };
    for (const Row& r : rows) {
        onEngineSet([&](auto* e) {
            static_cast<Deck*>(e->deck1())->m_deckFlag = r.cue;
            e->setHeadphoneVolume(r.volume);
            e->setHeadphoneMix(r.mix);
        });
        EXPECT_NEAR(solo(1).phones() / reference, r.expected, 0.03)
            << "cue " << r.cue << " mix " << r.mix << " volume " << r.volume;
    }
}

TEST_F(Mixing, DispatcherActionsReachTheFaders)
{
    onEngineSet([](auto* e) { e->setCrossfader(100); });
    const double full = solo(1).master();
    dj::control_value v;
    v.kind = dj::VALUE_set;
    v.number = 0; // fully left: deck 1 silent with these curves
    rig->action(dj::UI_crossfader, 0, v);
    EXPECT_LT(solo(1).master() / full, 0.03);
    v.number = 32766;
    rig->action(dj::UI_crossfader, 0, v);
    v.number = 16383;
    rig->action(dj::UI_level, 1, v);
    EXPECT_NEAR(solo(1).master() / full, 0.5, 0.05);
    EXPECT_NEAR(static_cast<Deck*>(rig->deck(1))->getVolume(), 50, 0.1);
}

// A deck's level and gain keep a held value and a controller's soft takeover in the deck's
// own properties: the held value is undone on release, and a takeover fader that jumped
// away is refused until it crosses the deck's value, then followed however far it moves.
TEST_F(Mixing, LevelAndGainUndoAHeldValueAndPickUpATakeoverFader)
{
    struct Case {
        const char* what;
        dj::UIActionEnum action;
        dj::AUDIOEnum report;
        bool centred;
        double min, max, centre;
    } const cases[] = {
        {"level", dj::UI_level, dj::AUDIO_deck_volume, false, 0, 100, 50},
        {"gain", dj::UI_gain, dj::AUDIO_gain, true, -19.2361, 4.7639, -7.2361},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = [&] {
            return fromEngine([&] {
                return c.action == dj::UI_level ? double(rig->deck(1)->getVolume()) : double(rig->deck(1)->getGain());
            });
        };
        const auto at = [&](int position) {
            return c.centred ? UIValue2AudioValue(position, c.min, c.max, c.centre)
                             : UIValue2AudioValue(position, c.min, c.max);
        };
        const auto lastReport = [&] {
            for (auto it = rig->reports.rbegin(); it != rig->reports.rend(); ++it)
                if (it->property == c.report && it->channel == 1)
                    return it->value.value<dj::AudioProp>();
            return dj::AudioProp{};
        };

        rig->action(c.action, 1, kt::setValue(8000));
        const double base = read();
        ASSERT_NEAR(base, at(8000), 1e-3);

        // A "cut temporary" button: the minimum while it is held, the value before on release.
        dj::control_value held;
        held.kind = dj::VALUE_cut;
        held.temporary = true;
        held.pressed = true;
        rig->action(c.action, 1, held);
        EXPECT_NEAR(read(), c.min, 1e-3);
        held.pressed = false;
        rig->action(c.action, 1, held);
        EXPECT_NEAR(read(), base, 1e-4);

        // A takeover fader far above the value is refused, and so is its next far move.
        const auto fader = [&](int position) {
            dj::control_value v = kt::setValue(position);
            v.takeover = true;
            rig->action(c.action, 1, v);
        };
        fader(20000);
        EXPECT_NEAR(read(), base, 1e-4);
        EXPECT_TRUE(lastReport().takeover_pending);
        EXPECT_EQ(lastReport().ui_value, 20000);
        fader(14000);
        EXPECT_NEAR(read(), base, 1e-4);
        // It crosses the value on its way down: picked up, and followed from then on.
        fader(6000);
        EXPECT_NEAR(read(), at(6000), 1e-3);
        EXPECT_FALSE(lastReport().takeover_pending);
        fader(26000);
        EXPECT_NEAR(read(), at(26000), 1e-3);
    }
}

} // namespace
