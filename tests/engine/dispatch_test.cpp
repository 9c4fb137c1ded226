// The dispatcher: channel resolution, the busy and ready guards, and the cases reaching
// their deck or the engine.

#include "engine_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace enginetest;
using dj::audio::BassControl;
using dj::audio::BassStream;

namespace {

// Stands for the controller engine: actions it sends come from mapping files.
class MidiControllerDouble : public QObject {
    Q_OBJECT
signals:
    // Both doubles declare a signal of the same signature, so the engine's slot gets equal
    // arguments from either and only the sending object differs.
    void send_midi_action(dj::UIActionEnum action, int channel, dj::control_value value);
};

// Stands for the program's own senders (skin, dialogs).
class ProgramSenderDouble : public QObject {
    Q_OBJECT
signals:
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
};

// Tests act through rig->action or a connected sender and read deck state inside onEngine or
// fromEngine, which run the lambda on the engine's side and hand the result back before the test
// goes on.
class Dispatch : public RigTest {
protected:
    // Which deck a channel names: 1, 2, 0 (none) or -9 (dropped).
    int resolve(int channel)
    {
        int result = 0;
        onEngine([&] {
            bool dropped = false;
            BassStream* d = rig->engine->resolveChannel(channel, dropped);
            // The dropped flag is looked at before the pointer, which keeps two outcomes apart:
            // channel 4 is dropped and gives -9, while channel 5 merely names no deck and gives 0.
            result = dropped ? -9 : d == rig->deck(1) ? 1 : d == rig->deck(2) ? 2 : 0;
        });
        return result;
    }
    bool playing(int n)
    {
        return fromEngine([&] { return rig->deck(n)->isPlaying(); });
    }
};

TEST_F(Dispatch, FixedChannelsResolve)
{
    struct Row { int channel; int deck; };
    // From 100000 on, the hundred-thousands digit decides: 100007 and 199999 go to deck 1, 200003
    // to deck 2, and 300001 to the default deck as channel 3 does. 400000 is past the last such
    // range.
    const Row rows[] = {
        {1, 1}, {2, 2}, {3, 1}, {4, -9}, {-1, 1}, {5, 0}, {-2, 0}, {1500, 0}, {99999, 0},
        {100000, 1}, {100007, 1}, {199999, 1}, {200003, 2}, {300001, 1}, {400000, 0}, {1000000, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(resolve(r.channel), r.deck) << "channel " << r.channel;

    // Channel -1 follows the selected deck, which was deck 1 in the rows above.
    rig->action(dj::UI_select, 2);
    EXPECT_EQ(resolve(-1), 2);
}

TEST_F(Dispatch, ChannelZeroPicksAFreeDeckAndSetsTheDefault)
{
    const QString file = rig->sineFile(10);
    // Both empty: deck 1; the default deck stays deck 1.
    EXPECT_EQ(resolve(0), 1);
    ASSERT_TRUE(rig->load(1, file));
    // Resolving channel 0 has a side effect: it stores its pick as the default deck, which channel
    // 3 then reads. The order of these calls therefore matters.
    EXPECT_EQ(resolve(0), 2);
    EXPECT_EQ(resolve(3), 2);
    ASSERT_TRUE(rig->load(2, file));
    onEngine([&] { rig->deck(1)->play(); });
    // With both decks loaded, the one that is not playing counts as free.
    EXPECT_EQ(resolve(0), 2);
    onEngine([&] { rig->deck(2)->play(); });
    // Both playing: deck 1, and the default deck becomes none, so channel 3 is dropped.
    EXPECT_EQ(resolve(0), 1);
    EXPECT_EQ(resolve(3), -9);
    // The 300000 range reads the same empty default but is not dropped: its action would run
    // without a deck.
    EXPECT_EQ(resolve(300005), 0);
}

TEST_F(Dispatch, TransportActionsReachTheirDeck)
{
    const QString file = rig->sineFile(10);
    ASSERT_TRUE(rig->load(1, file));
    ASSERT_TRUE(rig->load(2, file));
    rig->action(dj::UI_play, 2);
    EXPECT_TRUE(playing(2));
    EXPECT_FALSE(playing(1));
    rig->action(dj::UI_play_pause, 1);
    EXPECT_TRUE(playing(1));
    rig->action(dj::UI_play_pause, 1);
    EXPECT_FALSE(playing(1));
    rig->action(dj::UI_pause, 2);
    EXPECT_FALSE(playing(2));
    // A channel that names no deck runs the case without one: nothing plays.
    rig->action(dj::UI_play, 5);
    EXPECT_FALSE(playing(1));
    EXPECT_FALSE(playing(2));
    // A position jump lands where the value says.
    dj::control_value v;
    v.kind = dj::VALUE_set;
    // Half of the full scale of 32766, so in a ten-second track the jump lands at 5.0 s. Deck 1
    // was paused above, so the position does not run on before it is read.
    v.number = 16383;
    rig->action(dj::UI_song_pos, 1, v);
    double position = 0;
    onEngine([&] { position = rig->deck(1)->getOriginalSecPosition(); });
    EXPECT_NEAR(position, 5.0, 0.1);
}

TEST_F(Dispatch, LoadEqAndKeyLockReachTheDeck)
{
    dj::control_value load;
    load.kind = dj::VALUE_string;
    load.text = rig->sineFile(10);
    rig->action(dj::UI_load, 2, load);
    bool loaded = false;
    onEngine([&] { loaded = rig->deck(2)->isTrackLoaded(); });
    EXPECT_TRUE(loaded);

    auto lastEqLow = [&] {
        // Reports pile up over the test, so the loop keeps overwriting v and the newest one wins.
        // The start value of -1 lies outside the 0 to 1000 range and shows that no report came.
        double v = -1;
        for (const Report& r : rig->reports)
            if (r.property == dj::AUDIO_eq_low && r.channel == 2)
                v = r.value.value<dj::AudioProp>().value;
        return v;
    };
    dj::control_value v;
    v.kind = dj::VALUE_set;
    v.number = 32766;
    rig->action(dj::UI_bass, 2, v);
    EXPECT_NEAR(lastEqLow(), 1000, 0.5);
    // The number is still 32766 from the step before; a reset ignores it and goes to the middle,
    // 500.
    v.kind = dj::VALUE_reset;
    rig->action(dj::UI_bass, 2, v);
    EXPECT_NEAR(lastEqLow(), 500, 0.5);
    v.kind = dj::VALUE_set;
    // Moves the band off its middle first, so that the 500 after UI_eq_reset can only come from
    // that action.
    v.number = 0;
    rig->action(dj::UI_bass, 2, v);
    EXPECT_NEAR(lastEqLow(), 0, 0.5);
    rig->action(dj::UI_eq_reset, 2);
    EXPECT_NEAR(lastEqLow(), 500, 0.5);

    // A click toggles key lock; a held (temporary) key holds it while it is held.
    auto keylock = [&] { return fromEngine([&] { return rig->deck(2)->getKeylock(); }); };
    const bool before = keylock();
    dj::control_value press;
    press.pressed = true;
    rig->action(dj::UI_toggle_keylock, 2, press);
    EXPECT_NE(keylock(), before);
    rig->action(dj::UI_toggle_keylock, 2, press);
    EXPECT_EQ(keylock(), before);
    dj::control_value held = press;
    // A temporary press switches the lock and its release switches it back, unlike the plain
    // clicks above, where a second press was needed.
    held.temporary = true;
    rig->action(dj::UI_toggle_keylock, 2, held);
    EXPECT_NE(keylock(), before) << "while held";
    held.pressed = false;
    rig->action(dj::UI_toggle_keylock, 2, held);
    EXPECT_EQ(keylock(), before) << "let go";
}

TEST_F(Dispatch, BusyEngineAndChannelFourDropEverything)
{
    const QString file = rig->sineFile(10);
    ASSERT_TRUE(rig->load(1, file));
    onEngine([&] { rig->engine->setBusy(true); });
    rig->action(dj::UI_play, 1);
    rig->action(dj::UI_select, 2);
    EXPECT_FALSE(playing(1));
    // selectedDeck counts from 0, so 0 is deck 1: the select of deck 2 was dropped.
    EXPECT_EQ(rig->engine->selectedDeck(), 0);
    // Answering a message box ends the busy state. Without it the next select would be dropped for
    // being busy and would show nothing about channel 4.
    onEngine([&] { rig->engine->receive_messageBox_res(0, 0); });
    rig->action(dj::UI_select, 4);
    EXPECT_EQ(rig->engine->selectedDeck(), 0);
    rig->action(dj::UI_play, 1);
    EXPECT_TRUE(playing(1));
}

TEST_F(Dispatch, MixerActionsReportTheirValues)
{
    dj::control_value v;
    v.kind = dj::VALUE_set;
    v.number = 32766;
    rig->reports.clear();
    rig->action(dj::UI_headphone_mix, 0, v);
    v.kind = dj::VALUE_decrement;
    // A tenth of 32766. The mix was just set to 1.0 and the cue action lowers that same value,
    // which gives 0.9.
    v.number = 3276.6;
    rig->action(dj::UI_headphone_cue, 0, v);
    EXPECT_NEAR(rig->engine->getHeadphoneMix(), 0.9, 0.01);
    rig->action(dj::UI_pfl_select, 2);
    bool cue = true;
    // The deck starts cued, so one pfl_select turns the flag off; cue starts as true so that an
    // unchanged flag fails the test.
    onEngine([&] { cue = static_cast<dj::audio::Deck*>(rig->deck(2))->m_deckFlag; });
    EXPECT_FALSE(cue);

    // right -> left -> none -> left
    std::vector<int> sides;
    for (int i = 0; i < 3; ++i) {
        rig->action(dj::UI_crossfader_toggle_source_left, 2);
        // A value of 1 is the left side and 0 is none. The deck starts on the right, so the first
        // toggle goes straight to left.
        onEngine([&] { sides.push_back(static_cast<dj::audio::Deck*>(rig->deck(2))->m_deckValue); });
    }
    EXPECT_EQ(sides, (std::vector<int>{1, 0, 1}));

    bool sawMix = false, sawPfl = false;
    for (const Report& r : rig->reports) {
        sawMix = sawMix || r.property == dj::AUDIO_headphone_mix;
        sawPfl = sawPfl || (r.property == dj::AUDIO_pfl_on && r.channel == 2 && !r.value.toBool());
    }
    EXPECT_TRUE(sawMix);
    EXPECT_TRUE(sawPfl);
}

TEST_F(Dispatch, EncodeStartNeedsAWholeNumber)
{
    auto count = [&] {
        int n = 0;
        for (const Report& r : rig->reports)
            n += r.property == dj::AUDIO_recording_file;
        return n;
    };
    rig->reports.clear();
    dj::control_value v;
    // A QVariant holding the text "1" converts to an integer, so the engine has to look at the
    // stored type and not at whether a conversion succeeds.
    v.extra = QStringLiteral("1");
    rig->action(dj::UI_encode_start, 0, v);
    v.extra = QVariant();
    rig->action(dj::UI_encode_start, 0, v);
    EXPECT_EQ(count(), 0);
    v.extra = 1;
    rig->action(dj::UI_encode_start, 0, v);
    EXPECT_EQ(count(), 1);
}

TEST_F(Dispatch, MappedInternalActionsAreRefused)
{
    // Counts the engine's questions to the library: automix_continue asks it first.
    struct AskedLibrary : StubLibrary {
        // Atomic because the engine's side counts while the test resets and reads it.
        std::atomic<int> asked{0};
        void hasPlaylistTracks(int, LibraryReply<bool> reply) override
        {
            ++asked;
            reply(false);
        }
    } library;
    onEngine([&] { rig->engine->setAutomixLibrary(&library); });

    MidiControllerDouble controller;
    QObject::connect(&controller, &MidiControllerDouble::send_midi_action, rig->engine,
                     &BassControl::received_ui_action);
    // The skin's buttons and the program's dialogs send from their own objects.
    ProgramSenderDouble program;
    QObject::connect(&program, &ProgramSenderDouble::send_ui_action, rig->engine, &BassControl::received_ui_action);

    const auto recordingReported = [&] {
        for (const Report& r : rig->reports)
            if (r.property == dj::AUDIO_recording_file)
                return true;
        return false;
    };
    struct Row {
        dj::UIActionEnum action;
        QVariant extra;
        std::function<bool()> tookEffect; // empty: the engine has no case for it
    };
    // Rows with an empty tookEffect are still sent from both objects, but only their place on the
    // internal list is checked.
    const Row rows[] = {
        {dj::UI_automix_continue, {}, [&] { return library.asked > 0; }},
        {dj::UI_sample_renamed, QStringList{"/a.wav", "/b.wav"}, {}},
        {dj::UI_record_save_dialog, {}, {}},
        {dj::UI_encode_start, 1, recordingReported},
        {dj::UI_led_jog, 1, {}},
    };
    const auto send = [&](auto& sender, auto signal, const Row& r) {
        // Clears the traces of the previous send, or an effect the program caused in one step
        // would count against the controller in the next.
        onEngine([&] { rig->reports.clear(); });
        library.asked = 0;
        dj::control_value v;
        v.extra = r.extra;
        emit (sender.*signal)(r.action, 0, v);
        rig->pump(20);
        // The emit may only queue the call for the engine's thread. This empty job waits its turn
        // there, so the action has been handled by the time send returns.
        onEngine([] {});
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.action));
        EXPECT_TRUE(dj::is_internal_only_action(r.action));
        // The controller goes first and must change nothing; the same action from the program must
        // then work, which shows that the sender caused the refusal. The guard on tookEffect is
        // needed because calling an empty std::function throws.
        send(controller, &MidiControllerDouble::send_midi_action, r);
        if (r.tookEffect) {
            EXPECT_FALSE(fromEngine(r.tookEffect));
        }
        send(program, &ProgramSenderDouble::send_ui_action, r);
        if (r.tookEffect) {
            EXPECT_TRUE(fromEngine(r.tookEffect));
        }
    }
    EXPECT_FALSE(dj::is_internal_only_action(dj::UI_automix));
    EXPECT_FALSE(dj::is_internal_only_action(dj::UI_song_end_time_alert));

    // A mixer action from the controller still works.
    dj::control_value v;
    v.kind = dj::VALUE_set;
    v.number = 0;
    // Shows that the controller's connection delivers at all; otherwise the refusals above would
    // also pass with a dead connection.
    emit controller.send_midi_action(dj::UI_headphone_volume, 0, v);
    rig->pump(20);
    onEngine([] {});
    EXPECT_NEAR(rig->engine->getHeadphoneVolume(), 0.0, 1e-6);
    // The library is a local of this test, so the engine must let go of it before it is destroyed.
    onEngine([&] { rig->engine->setAutomixLibrary(nullptr); });
}

TEST(LoopValue, KindsAndTemporaryValues)
{
    // The arguments are the least value, the greatest and the starting one, as the cut, boost and
    // reset rows show.
    AudioProperty p(1.0 / 32, 64, 4);
    struct Row { dj::UIValueEnum kind; double number; double expected; };
    const Row rows[] = {
        {dj::VALUE_increment, 0, 8}, {dj::VALUE_decrement, 0, 2}, {dj::VALUE_boost, 0, 64},
        {dj::VALUE_cut, 0, 1.0 / 32}, {dj::VALUE_reset, 0, 4}, {dj::VALUE_set, 0.1, double(0.1f)},
        {dj::VALUE_auto, 0, 4}, {dj::VALUE_string, 0, 0},
    };
    for (const Row& r : rows) {
        dj::control_value v;
        v.kind = r.kind;
        v.number = r.number;
        // The call returns the new value without storing it: each row starts from 4 again, so
        // increment gives 8 and the decrement after it gives 2. A set value passes through float,
        // hence double(0.1f) in the rows.
        EXPECT_DOUBLE_EQ(BassControl::getNewLoopValue(v, &p, -1), r.expected) << int(r.kind);
    }
    // At the upper limit doubling stays at 64 and does not give 128.
    p.value = 64;
    dj::control_value plus;
    plus.kind = dj::VALUE_increment;
    EXPECT_EQ(BassControl::getNewLoopValue(plus, &p, -1), 64);

    p.value = 4;
    dj::control_value t;
    t.kind = dj::VALUE_set;
    t.number = 1;
    t.temporary = true;
    t.pressed = true;
    // A temporary press returns the new length and keeps the old one, 4, in saved for the release.
    EXPECT_EQ(BassControl::getNewLoopValue(t, &p, -1), 1);
    EXPECT_EQ(p.saved, 4);
    // Stored by hand, as getNewLoopValue leaves it to its caller. If the second press saved the
    // current value, 1 would replace the 4 and the release could not bring it back.
    p.value = 1;
    EXPECT_EQ(BassControl::getNewLoopValue(t, &p, -1), 1); // a second press keeps the first
    EXPECT_EQ(p.saved, 4);
    t.pressed = false;
    // The release ignores the number, which is still 1, and returns the saved 4. It then sets
    // saved to -1, which marks that nothing is held.
    EXPECT_EQ(BassControl::getNewLoopValue(t, &p, -1), 4);
    EXPECT_EQ(p.saved, -1);
}

} // namespace

#include "dispatch_test.moc"
