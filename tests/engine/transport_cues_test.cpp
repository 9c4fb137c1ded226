// The engine's transport and cue actions: the three cue buttons, hot cues from a mouse
// and from velocity pads, cue point actions, play-pause, jumps by beat and seek step,
// beat sync, jog scratching and unloading, each reaching the deck its channel names.

#include "engine_support.h"

#include "app/app_settings.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"
#include "app/bus/velocity_data.h"
#include "sound/core/sound.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;
using dj::audio::BassStream;

namespace {

constexpr int kRate = 44100;

struct DeckState {
    bool playing = false;
    bool cueing = false;
    bool hotCueing = false;
    int active = -1;
    int held = 0;
    quint64 frame = 0;
    double seconds = 0;
};

class Transport : public RigTest {
protected:
    DeckState state(int n)
    {
        DeckState s;
        onEngine([&] {
            BassStream* d = rig->deck(n);
            s.playing = d->isPlaying();
            s.cueing = d->isCueing();
            s.hotCueing = d->isHotCueing();
            s.active = d->getActiveCue();
            s.held = d->heldHotCues();
            s.frame = d->getMixerBytesPosition(false);
            s.seconds = d->getOriginalSecPosition();
        });
        return s;
    }
    quint64 cueFrames(int n, int cue)
    {
        return fromEngine([&] { return rig->deck(n)->cues().value(cue).frames; });
    }
    bool cueSet(int n, int cue)
    {
        return fromEngine([&] { return rig->deck(n)->isCueSet(cue); });
    }
    void moveTo(int n, double seconds)
    {
        onEngine([&] { rig->deck(n)->setSecPosition(seconds, 0); });
    }
    // A press or a release of a button action with a number and a payload.
    void button(dj::UIActionEnum action, int channel, bool pressed, double number = 0,
                QVariant extra = {})
    {
        dj::control_value v;
        v.kind = dj::VALUE_set;
        v.number = number;
        v.pressed = pressed;
        v.extra = extra;
        rig->action(action, channel, v);
    }
    // Loads the sine with a beat grid of `bpm` from `firstBeat` on.
    bool loadWithGrid(int n, float bpm, double firstBeat = 0, double seconds = 20)
    {
        const QString path = rig->sineFile(seconds);
        bool ok = false;
        onEngine([&] {
            dj::AUDIOTrackInfo info;
            info.path = path;
            info.maxValGain = -9999.0f;
            info.bpm = bpm;
            for (double t = firstBeat; t < seconds; t += 60.0 / bpm)
                info.beats.append(t);
            BassStream* d = rig->deck(n);
            ok = d->OpenStream(path, info);
            static_cast<dj::audio::Deck*>(d)->setVolume(100);
        });
        auto* rb = rig->deck(n)->playBuffer();
        return ok && rb && rb->waitForData(8192, 5000);
    }
    // Advances the manual clock by `frames`.
    void render(int frames)
    {
        rig->pump(2);
        rig->render(frames);
        rig->pump(2);
    }
    std::vector<bool> reported(dj::AUDIOEnum property, int channel)
    {
        std::vector<bool> out;
        onEngine([&] {
            for (const Report& r : rig->reports)
                if (r.property == property && r.channel == channel)
                    out.push_back(r.value.toBool());
        });
        return out;
    }
    void clearReports()
    {
        onEngine([&] { rig->reports.clear(); });
    }

};

// "cue_stop" is a held cue button: away from the cue a press sets it, at the cue a
// press previews until the release, which returns to the cue and stops; a press while
// playing returns and stops.
TEST_F(Transport, CueStopSetsPreviewsAndReturns)
{
    ASSERT_TRUE(rig->load(1, rig->sineFile()));
    moveTo(1, 2.0);
    button(dj::UI_cue_stop, 1, true);
    DeckState s = state(1);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(cueFrames(1, 1), quint64(2 * kRate));
    button(dj::UI_cue_stop, 1, false);
    EXPECT_FALSE(state(1).playing) << "the release of the press that set the cue";

    clearReports();
    button(dj::UI_cue_stop, 1, true);
    s = state(1);
    EXPECT_TRUE(s.playing);
    EXPECT_TRUE(s.cueing);
    EXPECT_EQ(reported(dj::AUDIO_cueing, 1).back(), true);
    // The preview plays on (once the decoder has caught up with the jump).
    for (int i = 0; i < 100 && state(1).frame <= quint64(2 * kRate); ++i)
        render(2048);
    EXPECT_GT(state(1).frame, quint64(2 * kRate)) << "the preview plays on";
    button(dj::UI_cue_stop, 1, false);
    s = state(1);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(s.cueing);
    EXPECT_EQ(s.frame, quint64(2 * kRate));
    EXPECT_EQ(reported(dj::AUDIO_cueing, 1).back(), false);

    // Moved away while stopped: the press moves the active cue here.
    moveTo(1, 3.0);
    button(dj::UI_cue_stop, 1, true);
    button(dj::UI_cue_stop, 1, false);
    EXPECT_EQ(cueFrames(1, 1), quint64(3 * kRate));
    EXPECT_FALSE(state(1).playing);

    rig->action(dj::UI_play, 1);
    render(4096);
    button(dj::UI_cue_stop, 1, true);
    s = state(1);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.frame, quint64(3 * kRate));
}

// "cue_play" returns to the cue while playing and starts playback on its release.
TEST_F(Transport, CuePlayStartsOnRelease)
{
    ASSERT_TRUE(rig->load(2, rig->sineFile()));
    moveTo(2, 1.5);
    button(dj::UI_cue_play, 2, true); // sets cue 1
    moveTo(2, 1.5);
    button(dj::UI_cue_play, 2, true);
    EXPECT_FALSE(state(2).playing) << "a press at the cue does nothing";
    button(dj::UI_cue_play, 2, false);
    EXPECT_TRUE(state(2).playing);

    render(8192);
    button(dj::UI_cue_play, 2, true);
    DeckState s = state(2);
    EXPECT_TRUE(s.playing) << "a press while playing keeps playing";
    EXPECT_EQ(s.frame, quint64(1.5 * kRate));
    button(dj::UI_cue_play, 2, false);
    EXPECT_TRUE(state(2).playing);
    EXPECT_FALSE(state(1).playing) << "the other deck is not touched";
}

// "smart_cue": a preview from the cue while held; a press on a playing deck jumps back
// and keeps playing.
TEST_F(Transport, SmartCuePreviewsAndJumpsBack)
{
    ASSERT_TRUE(rig->load(1, rig->sineFile()));
    moveTo(1, 4.0);
    button(dj::UI_smart_cue, 1, true);
    button(dj::UI_smart_cue, 1, false);
    EXPECT_FALSE(state(1).playing);
    EXPECT_EQ(cueFrames(1, 1), quint64(4 * kRate));

    clearReports();
    button(dj::UI_smart_cue, 1, true);
    EXPECT_TRUE(state(1).playing);
    EXPECT_TRUE(state(1).cueing);
    render(4096);
    button(dj::UI_smart_cue, 1, false);
    DeckState s = state(1);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(s.cueing);
    EXPECT_EQ(s.frame, quint64(4 * kRate));
    // Reported on the smart-cueing property: play() clears both, then the preview's own.
    EXPECT_EQ(reported(dj::AUDIO_smart_cueing, 1), (std::vector<bool>{false, true, false}));

    rig->action(dj::UI_play, 1);
    render(8192);
    button(dj::UI_smart_cue, 1, true);
    s = state(1);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.frame, quint64(4 * kRate));
    render(4096);
    const quint64 before = state(1).frame;
    button(dj::UI_smart_cue, 1, false);
    EXPECT_TRUE(state(1).playing);
    EXPECT_EQ(state(1).frame, before) << "the release of that press does nothing";
}

// "play_pause" pauses a playing deck, but a cue preview becomes normal play.
TEST_F(Transport, PlayPauseEndsPreviews)
{
    ASSERT_TRUE(rig->load(1, rig->sineFile()));
    button(dj::UI_cue_stop, 1, true); // cue 1 at 0
    button(dj::UI_cue_stop, 1, false);
    button(dj::UI_cue_stop, 1, true); // preview
    ASSERT_TRUE(state(1).cueing);
    rig->action(dj::UI_play_pause, 1);
    EXPECT_TRUE(state(1).playing);
    EXPECT_FALSE(state(1).cueing);
    button(dj::UI_cue_stop, 1, false);
    EXPECT_TRUE(state(1).playing) << "the release no longer ends a preview";
    rig->action(dj::UI_play_pause, 1);
    EXPECT_FALSE(state(1).playing);
    rig->action(dj::UI_play_pause, 1);
    EXPECT_TRUE(state(1).playing);
}

// Hot cues: an unset number is set; a mouse click on a stopped deck plays on after the
// release; velocity pads play while held, the last release returns and pauses.
TEST_F(Transport, HotCuesFromMouseAndPads)
{
    ASSERT_TRUE(rig->load(1, rig->sineFile()));
    moveTo(1, 1.0);
    button(dj::UI_hot_cue, 1, true, 3.7);
    EXPECT_TRUE(cueSet(1, 3));
    EXPECT_FALSE(state(1).playing);
    moveTo(1, 2.0);
    button(dj::UI_hot_cue, 1, false, 4);
    EXPECT_TRUE(cueSet(1, 4)) << "a release sets an unset cue too";
    EXPECT_EQ(state(1).held, 0);

    // Mouse: plays from the cue and keeps playing.
    moveTo(1, 5.0);
    button(dj::UI_hot_cue, 1, true, 3);
    DeckState s = state(1);
    EXPECT_TRUE(s.playing);
    EXPECT_FALSE(s.hotCueing);
    EXPECT_EQ(s.frame, quint64(kRate));
    button(dj::UI_hot_cue, 1, false, 3);
    EXPECT_TRUE(state(1).playing);
    EXPECT_EQ(state(1).held, 0);

    // Two pads: the preview lasts until the last one is released.
    rig->action(dj::UI_pause, 1);
    const QVariant pad = QVariant::fromValue(dj::velocity_data{1, 90});
    button(dj::UI_hot_cue, 1, true, 3, pad);
    s = state(1);
    EXPECT_TRUE(s.playing);
    EXPECT_TRUE(s.hotCueing);
    button(dj::UI_hot_cue, 1, true, 4, pad);
    EXPECT_EQ(state(1).held, 2);
    EXPECT_EQ(state(1).frame, quint64(2 * kRate));
    render(4096);
    button(dj::UI_hot_cue, 1, false, 3, pad);
    EXPECT_TRUE(state(1).playing);
    button(dj::UI_hot_cue, 1, false, 4, pad);
    s = state(1);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(s.hotCueing);
    EXPECT_EQ(s.held, 0);
    EXPECT_EQ(s.frame, quint64(2 * kRate));
    EXPECT_EQ(s.active, 4);

    // A pad with no velocity behaves as a click; play-pause turns a pad preview into play.
    button(dj::UI_hot_cue, 1, true, 3, QVariant::fromValue(dj::velocity_data{1, 0}));
    EXPECT_FALSE(state(1).hotCueing);
    button(dj::UI_hot_cue, 1, false, 3);
    rig->action(dj::UI_pause, 1);
    button(dj::UI_hot_cue, 1, true, 3, pad);
    rig->action(dj::UI_play_pause, 1);
    EXPECT_TRUE(state(1).playing);
    EXPECT_FALSE(state(1).hotCueing);
    button(dj::UI_hot_cue, 1, false, 3, pad);
    EXPECT_TRUE(state(1).playing) << "the preview became normal play";
}

// The cue point actions reach the deck their channel names, with the number truncated
// and the value's text as the name.
TEST_F(Transport, CuePointActionsReachTheirDeck)
{
    ASSERT_TRUE(rig->load(2, rig->sineFile()));
    moveTo(2, 6.0);
    button(dj::UI_set_cue, 2, true, 2.9);
    moveTo(2, 8.0);
    button(dj::UI_set_cue, 200000, true, 5); // deck 2 through the sub-index channel form
    EXPECT_EQ(cueFrames(2, 2), quint64(6 * kRate));
    EXPECT_EQ(cueFrames(2, 5), quint64(8 * kRate));

    dj::control_value name;
    name.kind = dj::VALUE_string;
    name.number = 2;
    name.text = QStringLiteral("Break");
    rig->action(dj::UI_set_cue_name, 2, name);
    QString stored;
    onEngine([&] { stored = rig->deck(2)->cues().value(2).name; });
    EXPECT_EQ(stored, QStringLiteral("Break"));

    button(dj::UI_goto_cue, 2, true, 2);
    EXPECT_EQ(state(2).frame, quint64(6 * kRate));
    EXPECT_EQ(state(2).active, 2);
    button(dj::UI_delete_cue, 2, true, 0); // the active cue
    EXPECT_FALSE(cueSet(2, 2));
    EXPECT_EQ(state(2).active, 5);
    button(dj::UI_goto_cue, 1, true, 5);
    EXPECT_EQ(state(2).frame, quint64(6 * kRate)) << "deck 1 has no cue 5";
}

// "skip_beat" moves one beat whatever the number; "seek" moves by a quarter beat per
// 33 units or to an absolute place, and leaves a playing deck alone without its modifier.
TEST_F(Transport, SkipBeatAndSeekSteps)
{
    ASSERT_TRUE(loadWithGrid(1, 120)); // beats every 0.5 s, 20 s
    moveTo(1, 10.0);
    struct Step { dj::UIActionEnum action; dj::UIValueEnum kind; double number; double expected; };
    const Step steps[] = {
        {dj::UI_skip_beat, dj::VALUE_increment, 4, 10.5},
        {dj::UI_skip_beat, dj::VALUE_decrement, 1, 10.0},
        {dj::UI_seek, dj::VALUE_increment, 33, 10.125},
        {dj::UI_seek, dj::VALUE_decrement, 66, 9.875},
        {dj::UI_seek, dj::VALUE_set, 16383, 10.0},
        {dj::UI_seek, dj::VALUE_set, 32766, 20.0},
        {dj::UI_seek, dj::VALUE_decrement, 33 * 4 * 100, 0.0},
        {dj::UI_skip_beat, dj::VALUE_decrement, 1, 0.0},
    };
    for (const Step& s : steps) {
        dj::control_value v;
        v.kind = s.kind;
        v.number = s.number;
        v.pressed = true;
        rig->action(s.action, 1, v);
        EXPECT_NEAR(state(1).seconds, s.expected, 1.0 / kRate)
            << int(s.action) << " kind " << int(s.kind) << " number " << s.number;
    }

    // Held (temporary) steps repeat on the deck's seek timer until the release.
    const auto seeking = [&] {
        bool on = false;
        onEngine([&] { on = rig->deck(1)->is_timer_seeking(); });
        return on;
    };
    for (dj::UIActionEnum action : {dj::UI_skip_beat, dj::UI_seek}) {
        dj::control_value held;
        held.kind = dj::VALUE_increment;
        held.number = 33;
        held.temporary = true;
        held.pressed = true;
        rig->action(action, 1, held);
        EXPECT_TRUE(seeking()) << int(action);
        held.pressed = false;
        rig->action(action, 1, held);
        EXPECT_FALSE(seeking()) << int(action);
    }

    // Past the end the deck stops.
    moveTo(1, 19.8);
    rig->action(dj::UI_play, 1);
    dj::control_value skip;
    skip.kind = dj::VALUE_increment;
    rig->action(dj::UI_skip_beat, 1, skip);
    EXPECT_FALSE(state(1).playing);
    EXPECT_EQ(state(1).seconds, 0.0);

    // A playing deck seeks only with the modifier.
    moveTo(1, 5.0);
    rig->action(dj::UI_play, 1);
    dj::control_value seek;
    seek.kind = dj::VALUE_set;
    seek.number = 0;
    rig->action(dj::UI_seek, 1, seek);
    EXPECT_GT(state(1).seconds, 4.9);
    seek.extra = true;
    rig->action(dj::UI_seek, 1, seek);
    EXPECT_EQ(state(1).seconds, 0.0);
}

// "sync" takes the other deck's tempo at the nearest power of two, aligns the beats of
// two playing decks, and widens both pitch ranges when the new pitch is outside them.
TEST_F(Transport, SyncMatchesTempoPhaseAndRange)
{
    ASSERT_TRUE(loadWithGrid(1, 128));
    const auto bpm = [&](int n) {
        double b = 0;
        onEngine([&] { b = rig->deck(n)->getBPM(); });
        return b;
    };
    const auto range = [&](int n) {
        double r = 0;
        onEngine([&] { r = rig->deck(n)->pitchProperty()->max; });
        return r;
    };
    dj::control_value six;
    six.kind = dj::VALUE_set;
    six.number = 0;
    rig->action(dj::UI_pitch_range, 0, six);
    ASSERT_EQ(range(1), 6.0);

    struct Row { float other; double expected; double range; };
    const Row rows[] = {
        {64, 128, 6},     // doubled
        {137, 137, 8},    // +7 %: outside 6, the range widens to 8
        {174, 87, 33},    // halved: -32 %
        {29, 87, 33},     // too slow: nothing
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(loadWithGrid(2, r.other));
        button(dj::UI_sync, 1, true);
        EXPECT_NEAR(bpm(1), r.expected, 0.01) << "other " << r.other;
        EXPECT_EQ(range(1), r.range) << "other " << r.other;
        EXPECT_EQ(range(2), r.range) << "other " << r.other;
    }
    // The release does nothing.
    ASSERT_TRUE(loadWithGrid(2, 128));
    button(dj::UI_sync, 1, false);
    EXPECT_NEAR(bpm(1), 87, 0.01);

    // Phase: both at 120 BPM from 0, deck 1 at 10.0 s, deck 2 at 15.1 s: deck 1 jumps
    // 0.1 s ahead so that both are 0.4 s before their next beat.
    ASSERT_TRUE(loadWithGrid(1, 120));
    ASSERT_TRUE(loadWithGrid(2, 120));
    moveTo(1, 10.0);
    moveTo(2, 15.1);
    rig->action(dj::UI_play, 1);
    rig->action(dj::UI_play, 2);
    onEngine([&] { rig->deck(2)->setBeatAligned(true); });
    button(dj::UI_sync, 1, true);
    EXPECT_NEAR(state(1).seconds, 10.1, 2.0 / kRate);
    EXPECT_NEAR(state(2).seconds, 15.1, 2.0 / kRate);
    // The deck moved into line is marked beat-aligned, the other one not; a load clears it.
    const auto aligned = [&](int n) { return fromEngine([&] { return rig->deck(n)->isBeatAligned(); }); };
    EXPECT_TRUE(aligned(1));
    EXPECT_FALSE(aligned(2));
    ASSERT_TRUE(loadWithGrid(1, 120));
    EXPECT_FALSE(aligned(1));
}

// Jog actions: with scratch mode off a jog on a playing deck bends its pitch; with the
// modifier, or on a stopped deck, it scratches. "unload_deck" ends automix whichever
// deck it unloads.
TEST_F(Transport, ScratchBendsOrScratchesAndUnloadEndsAutomix)
{
    ASSERT_TRUE(rig->load(1, rig->sineFile()));
    const auto scratching = [&] {
        bool s = false;
        onEngine([&] { s = rig->deck(1)->proxy().isScratching(); });
        return s;
    };
    const auto bends = [&] {
        int n = 0;
        onEngine([&] {
            for (const Report& r : rig->reports)
                if (r.property == dj::AUDIO_pitch_bend && r.channel == 1)
                    ++n;
        });
        return n;
    };
    dj::control_value mode;
    mode.pressed = true;
    rig->action(dj::UI_scratch_mode, 0, mode); // off
    rig->action(dj::UI_play, 1);

    dj::control_value jog;
    jog.kind = dj::VALUE_increment;
    jog.number = 20;
    jog.pressed = true;
    jog.number = 0;
    clearReports();
    rig->action(dj::UI_scratch, 1, jog);
    rig->pump(100);
    EXPECT_EQ(bends(), 0) << "a jog of 0 does nothing";
    jog.number = 20;
    rig->action(dj::UI_scratch, 1, jog);
    EXPECT_FALSE(scratching());
    QElapsedTimer waited;
    waited.start();
    while (bends() == 0 && waited.elapsed() < 3000)
        rig->pump(10);
    EXPECT_GT(bends(), 0) << "a jog on a playing deck bends";

    jog.number = 20;
    jog.extra = true;
    rig->action(dj::UI_scratch, 1, jog);
    EXPECT_TRUE(scratching()) << "with the modifier the jog scratches";
    jog.pressed = false;
    rig->action(dj::UI_scratch, 1, jog);
    EXPECT_FALSE(scratching());

    // A scratching deck ignores seeks.
    jog.pressed = true;
    rig->action(dj::UI_scratch_touchwheel, 1, jog);
    ASSERT_TRUE(scratching());
    const double at = state(1).seconds;
    dj::control_value seek;
    seek.kind = dj::VALUE_set;
    seek.number = 32766;
    seek.extra = true;
    rig->action(dj::UI_seek, 1, seek);
    EXPECT_NEAR(state(1).seconds, at, 0.05);
    jog.pressed = false;
    rig->action(dj::UI_scratch_touchwheel, 1, jog);

    onEngine([&] { rig->engine->setAutomix(1); });
    rig->action(dj::UI_unload_deck, 1);
    EXPECT_EQ(rig->engine->isAutomix(), 0);
    bool loaded = true;
    onEngine([&] { loaded = rig->deck(1)->isTrackLoaded(); });
    EXPECT_FALSE(loaded);
}

// A jog on a stopped deck outside scratch mode scratches ten times as far as in scratch
// mode, except when it comes redirected from a jog pitch bend.
TEST_F(Transport, JogOnAStoppedDeckIsScaledOnlyWhenNotRedirected)
{
    const int sensitivity = dj::global_settings.snapshot().scratch_sensitivity;
    dj::global_settings.update([](dj::app_settings_values& v) { v.scratch_sensitivity = 50; });
    ASSERT_TRUE(rig->load(1, rig->sineFile()));
    moveTo(1, 10.0);
    const auto target = [&] {
        double t = 0;
        onEngine([&] {
            auto* s = rig->deck(1)->proxy().getScratcher();
            t = s->jogTarget() / kRate;
        });
        return t;
    };
    // Moves of 400 after the press that begins the scratch; what they moved the target.
    const auto jog = [&](dj::UIActionEnum action, dj::UIValueEnum kind) {
        dj::control_value v;
        v.kind = kind;
        v.number = 400;
        v.pressed = true;
        rig->action(action, 1, v);
        const double before = target();
        rig->action(action, 1, v);
        const double moved = target() - before;
        v.pressed = false;
        rig->action(action, 1, v);
        return moved;
    };
    const double inMode = jog(dj::UI_scratch, dj::VALUE_increment);
    EXPECT_GT(inMode, 0.0);
    EXPECT_NEAR(jog(dj::UI_scratch, dj::VALUE_decrement), -inMode, 1e-6) << "\"-\" scratches back";
    EXPECT_NEAR(jog(dj::UI_scratch_touchwheel, dj::VALUE_increment), inMode, 1e-6);

    dj::control_value toggle;
    toggle.pressed = true;
    rig->action(dj::UI_scratch_mode, 0, toggle); // off
    EXPECT_NEAR(jog(dj::UI_scratch, dj::VALUE_increment), 10 * inMode, 1e-5);
    // "pitch_bend" on a stopped deck hands the movement on unscaled.
    EXPECT_NEAR(jog(dj::UI_pitch_bend, dj::VALUE_increment), inMode, 1e-6);
    dj::global_settings.update([&](dj::app_settings_values& v) { v.scratch_sensitivity = sensitivity; });
}

// "song_pos" leaves a running loop first; "reverse" toggles; the two skin relays need no
// deck and carry the action's channel.
TEST_F(Transport, SongPositionReverseAndRelays)
{
    ASSERT_TRUE(rig->load(2, rig->sineFile()));
    bool looping = false;
    onEngine([&] {
        BassStream* d = rig->deck(2);
        d->SetLoopStart(2.0);
        d->SetLoopEnd(4.0);
        looping = d->isLooping();
    });
    ASSERT_TRUE(looping);
    clearReports();
    dj::control_value middle;
    middle.kind = dj::VALUE_set;
    middle.number = 16383;
    rig->action(dj::UI_song_pos, 2, middle);
    onEngine([&] { looping = rig->deck(2)->isLooping(); });
    EXPECT_FALSE(looping);
    EXPECT_FALSE(reported(dj::AUDIO_loop, 2).empty()) << "the loop's end is reported";
    EXPECT_NEAR(state(2).seconds, 10.0, 0.01);

    rig->action(dj::UI_reverse, 2);
    rig->action(dj::UI_reverse, 2);
    EXPECT_EQ(reported(dj::AUDIO_reverse, 2), (std::vector<bool>{true, false}));

    clearReports();
    dj::control_value zoom;
    zoom.kind = dj::VALUE_increment;
    zoom.number = 3;
    rig->action(dj::UI_zoom, 7, zoom);
    dj::control_value back;
    back.kind = dj::VALUE_decrement;
    rig->action(dj::UI_shift_cue_panel, 8, back);
    rig->action(dj::UI_shift_cue_panel, 8, zoom);
    std::vector<int> shifts;
    int zooms = 0;
    onEngine([&] {
        for (const Report& r : rig->reports) {
            if (r.property == dj::AUDIO_cue_panel_shift && r.channel == 8)
                shifts.push_back(r.value.toInt());
            if (r.property == dj::AUDIO_zoom && r.channel == 7) {
                const auto v = r.value.value<dj::control_value>();
                EXPECT_EQ(v.kind, dj::VALUE_increment);
                EXPECT_EQ(v.number, 3);
                ++zooms;
            }
        }
    });
    EXPECT_EQ(zooms, 1);
    EXPECT_EQ(shifts, (std::vector<int>{-1, 1}));
}

} // namespace
