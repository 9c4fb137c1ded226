// Text zones: the placeholders and their values as the engine sends them, the time format,
// values that bring placeholders of their own, the status line's alerts by kind and
// priority, the once-a-second times, the processor load, the BPM entry field and the
// sample-name editor, segments, clicks and scaling.

#include "display_support.h"
#include "view_support.h"

#include "app/app_settings.h"
#include "app/bus/AudioProperty.h"
#include "model/textzone.h"
#include "view/library_access.h"
#include "view/textzone_view.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <limits>
#include <memory>

using namespace dj;
using view_test::Recorder;

namespace {

// Fixture around one zone on a host widget. A test makes a zone, sends it values through prop()
// and error(), moves ms by hand and reads the text back, so nothing here waits for real time to
// pass.
struct Zone : ::testing::Test {
    // Declared before z and so destroyed after it: the zone is gone before the widget it sits on.
    QWidget host;
    Recorder rec;
    std::unique_ptr<view::textzone_view> z;
    qint64 ms = 100000;
    QTime tod = QTime(15, 7, 9);

    Zone()
    {
        host.resize(500, 300);
        // The lambdas read the fixture's members at the moment of the call, so a test that changes
        // ms moves the zone's time at once. The clock is static, shared by whatever zone exists,
        // and has to be in place before make().
        view::textzone_view::setClock({[this] { return ms; }, [this] { return tod; }});
    }
    // The zone goes first, while its clock still works. Then the clock is emptied, since its
    // lambdas point into this fixture and would outlive it.
    ~Zone() override
    {
        z.reset();
        view::textzone_view::setClock({});
        // The access object is shared by the whole process, and the functions installed by the
        // sample editor test refer to that test's locals, which are already gone here.
        view::library_access::instance()->install({});
        // The key cases write this global; put back so that the next test starts from the same
        // notation.
        global_settings.tonality_standard_notation = false;
    }

    // Builds a zone with one segment per format, in the order given, and replaces the zone made
    // before, so an earlier returned pointer is dead after the next call. The model is a local:
    // the zone's constructor has to take what it needs from it before this returns.
    view::textzone_view* make(QStringList formats, int channel = 1, bool editable = false, bool capslock = false)
    {
        model::textzone m;
        m.pos = QPoint(10, 20);
        m.size = QSize(100, 30);
        m.chan = channel;
        m.editable = editable;
        m.capslock = capslock;
        // Drops whatever segments a fresh model may bring, so that the zone has just those in
        // formats.
        m.texts.clear();
        for (const QString& f : formats) {
            text_info s;
            s.text = f;
            s.font.setPixelSize(12);
            m.texts.append(s);
        }
        // The new zone is built before the assignment deletes the old one, so for a moment both
        // sit on the host.
        z = std::make_unique<view::textzone_view>(&host, &m, nullptr);
        QObject::connect(z.get(), &view::textzone_view::do_action, &rec, &Recorder::take);
        host.show();
        z->show();
        // A widget that is not visible ignores repaint(), and several tests count or read
        // repaints. EXPECT rather than ASSERT, because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return z.get();
    }
    // The default channel matches the one make() gives a zone. Tests pass another to play a
    // different deck, or 0 for values such as the pitch range and the recording status.
    void prop(AUDIOEnum p, QVariant v, int channel = 1) { z->received_audio_property_changed(p, channel, v); }
    // Substitutes the placeholders directly, without painting, so what comes back is the text
    // alone. It moves the clock, which tests that count milliseconds have to allow for.
    QString shown()
    {
        ms += 1000;  // past the throttle
        return z->parse_text(z->currentFormat());
    }
    // The kind goes in twice, as the argument of the call and as the code inside the record, and
    // the two may differ: DJERROR_general with the record kind 9 is the clear request. The
    // record's channel is left at its default, so a test that needs one fills its own record.
    void error(DJErrorEnum kind, int recordKind, int priority, const QString& text = QStringLiteral("message"))
    {
        UIDJError e;
        e.code = DJErrorEnum(recordKind);
        e.text = text;
        e.priority = priority;
        z->received_error(kind, 0, QVariant::fromValue(e));
    }
};

// The path is the default one of bpm(), so both speak of the same track. The length of 200 s is
// what the remaining times count from, and the file name has two dots to show where the title
// fallback cuts it.
AudioMediaInfo media(const QString& title, const QString& artist = QStringLiteral("Artist"))
{
    AudioMediaInfo m;
    m.path = QStringLiteral("/m/track.mp3");
    m.fileName = QStringLiteral("01. Intro.mp3");
    m.title = title;
    m.artist = artist;
    m.album = QStringLiteral("Album");
    m.length = 200;
    return m;
}

// The result names the track it was measured on. A time signature of 4 is what the zone shows as
// "4/8".
AUDIOBPMResults bpm(double value, const QString& path = QStringLiteral("/m/track.mp3"))
{
    AUDIOBPMResults r;
    r.bpm = value;
    r.timeSignature = 4;
    r.path = path;
    return r;
}

// The slot list runs against the effect list, so a mix-up of slot and list index shows: "%effect2"
// takes slotList[1] = 0, which is Echo, while effects[1] is Flanger. There is no third slot, so
// "%effect3" gives a blank, and the parameter 42.4 reads 42.
AUDIOEffectBankReport effects()
{
    AUDIOEffectBankReport r;
    AUDIOEffect a, b;
    a.name = QStringLiteral("Echo");
    a.params[0].value = 42.4;
    b.name = QStringLiteral("Flanger");
    r.effects = {a, b};
    r.slotList = {1, 0};
    r.current = 1;
    return r;
}

// A table of format, values sent and expected text. A case gets a new zone, so no track, cue or
// effect carries over from the case before.
TEST_F(Zone, PlaceholdersShowTheValuesTheZoneWasSent)
{
    using Setup = std::function<void(Zone&)>;
    struct Case {
        QString format;
        Setup setup;
        QString expected;
    };
    const Setup none = [](Zone&) {};
    // Returns a setup to be run later from the table. It captures by copy, because title and
    // artist are gone by the time the loop calls it.
    const auto withMedia = [](QString title, QString artist = QStringLiteral("Artist")) {
        return [=](Zone& t) { t.prop(AUDIO_media_info, QVariant::fromValue(media(title, artist))); };
    };
    // The loop's ends stay fixed, as "%loop" is tested on the beats: 0.125 reads 1/8 and 64 reads
    // 64, while 0.75 and 128 give the same "<->" as a zone without a loop.
    const auto loop = [](double beats) {
        return [=](Zone& t) { t.prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{1.0, 2.0, beats})); };
    };
    // The percentage is the ratio's distance from 1: 1.015 gives +1.5%, 0.98 gives -2.0%, and
    // exactly 1 shows 0.0% without a sign.
    const auto ratio = [](double r) { return [=](Zone& t) { t.prop(AUDIO_stretch_ratio, r); }; };
    // Sets the notation before the key is sent. Key 3 reads "C  Maj" in the standard notation and
    // "1d" in the other; 30 and -7 lie outside the known keys and read as no key.
    const auto key = [](int k, bool standard) {
        return [=](Zone& t) {
            global_settings.tonality_standard_notation = standard;
            AUDIOKeyResults r;
            r.key = k;
            t.prop(AUDIO_key_results, QVariant::fromValue(r));
        };
    };
    // Both messages carry the same path, with backslashes, so the tempo belongs to the file just
    // loaded. At 128 "%Pbpm___" loses its underscores; at 0 it reads "-___".
    const auto loaded = [](double value) {
        return [=](Zone& t) {
            t.prop(AUDIO_loaded_file, QStringLiteral("\\m\\track.mp3"));
            t.prop(AUDIO_bpm_results, QVariant::fromValue(bpm(value, QStringLiteral("\\m\\track.mp3"))));
        };
    };
    // The slot counts from 1: slot 2 makes "%mainsample" the second entry, snare. In this deck 1
    // zone "%sample1" is replaced, while "%sample2" and "%sample01" stay as written.
    const auto samples = [](Zone& t) {
        AUDIOSamples s;
        for (const char* n : {"kick", "snare", "hat"})
            s.samples.append(AUDIOSample{1, QString::fromLatin1(n), QString(), 1.0, {}, false, false, false});
        s.slot = 2;
        t.prop(AUDIO_samples, QVariant::fromValue(s));
    };
    // Cue at 100 s, position 40.3 s. The elapsed time reads 0:00:40 and the time to the cue
    // 0:01:00, though 59.7 s are left: the times are worked out from whole seconds, so that 40 and
    // 60 add up to the cue's 100.
    const auto cue = [](Zone& t) {
        t.prop(AUDIO_media_info, QVariant::fromValue(media(QStringLiteral("T"))));
        t.prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{QString(), 1, 100.0, 0, QStringLiteral("Cue 1")}));
        t.z->received_audio_position_changed(AUDIO_song_positions, 1, QVariant::fromValue(display_test::positions(40.3)));
    };
    const Case cases[] = {
        // A zone before any track.
        {QStringLiteral("%title|%author|%album"), none, QStringLiteral("||")},
        {QStringLiteral("%time %Ptime"), none, QStringLiteral(" 0:00:00  0:00:00")},
        {QStringLiteral("%spent %left"), none, QStringLiteral(" 0:00:00  0:00:00")},
        {QStringLiteral("%bpm"), none, QStringLiteral("90.00")},
        {QStringLiteral("%Pbpm"), none, QStringLiteral("--.--\n0.0%")},
        {QStringLiteral("%key|%timesignature|%loop|%pitchrange"), none, QStringLiteral(" - |-|<->|6")},
        {QStringLiteral("%cpu %arranger_sample %cue1"), none, QStringLiteral("0% not loaded not set")},
        // Time of day and stopwatch.
        {QStringLiteral("%fullhour %hour"), none, QStringLiteral("15:07:09 3:07PM")},
        {QStringLiteral("%counter"), none, QStringLiteral("00:00:00.0").replace(QLatin1Char('.'), QLatin1Char(':'))},
        // Track values.
        {QStringLiteral("%title - %author"), withMedia(QStringLiteral("Song")), QStringLiteral("Song - Artist")},
        // Without a title: the file name up to its first dot.
        {QStringLiteral("%title"), withMedia(QString()), QStringLiteral("01")},
        // What a value brings is shown as written, never read as a placeholder.
        {QStringLiteral("%title - %author"), withMedia(QStringLiteral("%alert %cue1"), QStringLiteral("%cpu%%")),
         QStringLiteral("%alert %cue1 - %cpu%%")},
        {QStringLiteral("%pitch_percent"), ratio(1.015), QStringLiteral("+1.5%")},
        {QStringLiteral("%pitch_percent"), ratio(1.0), QStringLiteral("0.0%")},
        {QStringLiteral("%pitch_percent"), ratio(0.98), QStringLiteral("-2.0%")},
        {QStringLiteral("%pitch"), none, QStringLiteral("%pitch")},
        {QStringLiteral("%pitchrange %pitch"), [](Zone& t) { t.prop(AUDIO_pitch_range, 3, 0); }, QStringLiteral("12 0.00")},
        {QStringLiteral("%pitchrange"), [](Zone& t) { t.prop(AUDIO_pitch_range, 12, 0); }, QStringLiteral(" - ")},
        {QStringLiteral("%pitchrange"), [](Zone& t) { t.prop(AUDIO_pitch_range, -1, 0); }, QStringLiteral(" - ")},
        {QStringLiteral("%key"), key(3, true), QStringLiteral("C  Maj")},
        {QStringLiteral("%pkey"), key(3, false), QStringLiteral("1d")},
        {QStringLiteral("%key"), key(30, true), QStringLiteral(" - ")},
        {QStringLiteral("%key"), key(-7, false), QStringLiteral(" - ")},
        {QStringLiteral("%Pbpm"), loaded(128), QStringLiteral("128.00\n0.0%")},
        {QStringLiteral("%Pbpm___"), loaded(128), QStringLiteral("128.00")},
        {QStringLiteral("%Pbpm___"), loaded(0), QStringLiteral("-___")},
        {QStringLiteral("%timesignature"), loaded(128), QStringLiteral("4/8")},
        {QStringLiteral("%loop"), loop(0.125), QStringLiteral("1/8")},
        {QStringLiteral("%loop"), loop(64), QStringLiteral("64")},
        {QStringLiteral("%loop"), loop(0.75), QStringLiteral("<->")},
        {QStringLiteral("%loop"), loop(128), QStringLiteral("<->")},
        {QStringLiteral("%loop_run"), [](Zone& t) { t.prop(AUDIO_running_loop_mode, true); }, QStringLiteral("RUN")},
        {QStringLiteral("%effect2|%EFFECT2|%effect3|%effect"), [](Zone& t) { t.prop(AUDIO_effects, QVariant::fromValue(effects())); },
         QStringLiteral("Echo|Echo| |No effect")},
        {QStringLiteral("%currenteffect %peffect2_param1"), [](Zone& t) { t.prop(AUDIO_effects, QVariant::fromValue(effects())); },
         QStringLiteral("Flanger 42")},
        {QStringLiteral("%sample1 %sample2 %sample01"), samples, QStringLiteral("kick %sample2 %sample01")},
        {QStringLiteral("%mainsample"), samples, QStringLiteral("snare")},
        {QStringLiteral("%sample1"), none, QStringLiteral("%sample1")},
        {QStringLiteral("%cue|%cue01|%CPU"), none, QStringLiteral("%cue|%cue01|%CPU")},
        {QStringLiteral("%namecue1|%cue1|%tocue1|%fromcue1|%Bcue1|%cue2|%spent"), cue,
         QStringLiteral("Cue 1| 0:01:40| 0:01:00|-0:01:00|not implemented|not set| 0:00:40")},
        {QStringLiteral("%spent|%Pleft|%Bleft|%start"),
         [](Zone& t) {
             t.prop(AUDIO_media_info, QVariant::fromValue(media(QStringLiteral("T"))));
             // At twice the speed, the 100 whole seconds left of 200 pass in 50, which "%Pleft"
             // shows. "%spent" is not scaled and still reads 0:01:40 at 100.7 s.
             t.prop(AUDIO_stretch_ratio, 2.0);
             t.z->received_audio_position_changed(AUDIO_song_positions, 1,
                                                  QVariant::fromValue(display_test::positions(100.7)));
         },
         QStringLiteral(" 0:01:40| 0:00:50|not implemented|not implemented")},
        {QStringLiteral("%level"), [](Zone& t) { t.prop(AUDIO_gain, QVariant::fromValue(AudioProp{0, 1.26, 0, false, false})); },
         QStringLiteral("1.3")},
        {QStringLiteral("%arranger_sample"), [](Zone& t) { t.prop(AUDIO_arranger_sample_name, QStringLiteral("loop"), 1); },
         QStringLiteral("not loaded")},
        {QStringLiteral("unknown %words stay"), none, QStringLiteral("unknown %words stay")},
        // Times that are not finite, or too large for the format, show as 100 hours and more.
        {QStringLiteral("%time|%Ptime|%left|%Pleft"),
         [](Zone& t) {
             AudioMediaInfo m = media(QStringLiteral("T"));
             // NaN compares false with any limit, so a check for "too large" alone lets it
             // through, and turning it into an integer is undefined in C++.
             m.length = std::numeric_limits<double>::quiet_NaN();
             t.prop(AUDIO_media_info, QVariant::fromValue(m));
         },
         QStringLiteral("--:--:--|--:--:--|--:--:--|--:--:--")},
        {QStringLiteral("%time|%spent"),
         [](Zone& t) {
             AudioMediaInfo m = media(QStringLiteral("T"));
             // Finite, so a test for infinity does not catch it, yet far past what a 64-bit count
             // of milliseconds can hold. The position sent below is beyond that range on the
             // negative side and reads as zero, not as dashes.
             m.length = 1e300;
             t.prop(AUDIO_media_info, QVariant::fromValue(m));
             t.z->received_audio_position_changed(AUDIO_song_positions, 1,
                                                  QVariant::fromValue(display_test::positions(-1e19)));
         },
         QStringLiteral("--:--:--| 0:00:00")},
        {QStringLiteral("%cue1|%Pcue1|%tocue1|%fromcue1|%cue2"),
         [](Zone& t) {
             t.prop(AUDIO_media_info, QVariant::fromValue(media(QStringLiteral("T"))));
             // An infinite cue stays infinite after the position is subtracted, so the times to
             // and from it show dashes as well as the cue's own. Cue 2 covers the far negative
             // side, which gives dashes without a minus sign.
             t.prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{QString(), 1, std::numeric_limits<double>::infinity(), 0,
                                                                 QStringLiteral("Cue 1")}));
             t.prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{QString(), 2, -1e30, 0, QStringLiteral("Cue 2")}));
         },
         QStringLiteral("--:--:--|--:--:--|--:--:--|--:--:--|--:--:--")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        // The zone has to exist before the setup runs, as the setup sends its values straight to
        // it.
        make({c.format});
        c.setup(*this);
        EXPECT_EQ(shown(), c.expected);
    }
    // A zone of no deck has no position: its elapsed and remaining times stay as written.
    make({QStringLiteral("%spent %Bspent %Bleft %Btime")}, 1003);
    EXPECT_EQ(shown(), QStringLiteral("%spent %Bspent %Bleft not implemented"));
    // Capitals for a capslock zone, substituted values too.
    make({QStringLiteral("%title")}, 1, false, true);
    prop(AUDIO_media_info, QVariant::fromValue(media(QStringLiteral("Intro"))));
    EXPECT_EQ(shown(), QStringLiteral("INTRO"));
}

// A deck reports a pitch change as its pitch, then its new stretch ratio: a zone of the
// pitch in percent (which the stretch ratio gives) shows the new value once both came, not
// the one before (a beat sync changes the pitch in one step).
TEST_F(Zone, PitchPercentFollowsTheDecksLastPitchChange)
{
    make({QStringLiteral("%pitch_percent")});
    z->show();
    for (const auto& [pitch, expected] : {std::pair{-4.79, "-4.8%"}, std::pair{22.4, "+22.4%"}, std::pair{0.0, "0.0%"}}) {
        // Past the throttle once per round. The clock then stands still between the two messages,
        // so a text made from the new pitch and the old ratio would be reused and the check below
        // would see it.
        ms += 1000;
        prop(AUDIO_pitch, QVariant::fromValue(AudioProp{0, pitch, 0, false, false}));
        // For -4.79 the ratio is 0.9521, which the zone shows as -4.8%.
        prop(AUDIO_stretch_ratio, 1.0 + pitch / 100.0);
        // Paints now instead of at the next event loop pass, so lastText() is what the zone drew
        // after both messages.
        z->repaint();
        EXPECT_EQ(z->lastText(), QString::fromLatin1(expected));
    }
}

// Whole seconds are cut, not rounded: 83456 ms is 0:01:23. The first character is a blank or the
// minus sign, so the digits keep their place. 359999999 ms is the last value shown as a time;
// 360000000, a full 100 hours, turns to dashes on either side of zero.
TEST_F(Zone, TimeFormat)
{
    make({QStringLiteral("%time")});
    const QPair<qint64, QString> cases[] = {
        {83456, QStringLiteral(" 0:01:23")},        {-5000, QStringLiteral("-0:00:05")},
        {3725000, QStringLiteral(" 1:02:05")},      {359999999, QStringLiteral(" 99:59:59")},
        {360000000, QStringLiteral("--:--:--")},    {-360000000, QStringLiteral("--:--:--")},
        {0, QStringLiteral(" 0:00:00")},
    };
    for (const auto& [msecs, text] : cases)
        EXPECT_EQ(z->get_formated_time(msecs), text) << msecs;
}

TEST_F(Zone, SlowTextsAreReusedForThreeHundredMilliseconds)
{
    make({QStringLiteral("%album")});
    prop(AUDIO_media_info, QVariant::fromValue(media(QStringLiteral("T"))));
    // Makes the text and stores it with the present time, from which the steps below count.
    EXPECT_EQ(shown(), QStringLiteral("Album"));
    AudioMediaInfo other = media(QStringLiteral("T"));
    other.album = QStringLiteral("Other");
    prop(AUDIO_media_info, QVariant::fromValue(other));
    ms += 100;
    EXPECT_EQ(z->parse_text(z->currentFormat()), QStringLiteral("Album")) << "within 300 ms";
    // Without this timer the new album would stay hidden until something else made the zone paint.
    EXPECT_TRUE(z->clockTimerRunning()) << "a refresh comes within a second";
    // Now 350 ms after the text was made, so it is built again from the second record.
    ms += 250;
    EXPECT_EQ(z->parse_text(z->currentFormat()), QStringLiteral("Other"));
}

// A lower number is the more urgent alert, and 4096 is the idle level. The steps share one zone
// and build on the alert that the step before left up, so their order matters.
TEST_F(Zone, StatusLineTakesAlertsByKindAndPriority)
{
    make({QStringLiteral("%alert")});
    EXPECT_EQ(shown(), QStringLiteral("Ready..."));

    // Kind 0 turns the background red; a second one of the same priority is not shown;
    // a kind 5 of the same priority replaces it.
    error(DJERROR_general, 0, 40, QStringLiteral("first"));
    EXPECT_EQ(z->statusText(), QStringLiteral("first"));
    EXPECT_TRUE(z->backgroundFilled());
    EXPECT_TRUE(z->blinkTimerRunning());
    EXPECT_FALSE(z->alertTimerRunning()) << "priority 40 stays until replaced";
    error(DJERROR_general, 0, 40, QStringLiteral("second"));
    EXPECT_EQ(z->statusText(), QStringLiteral("first"));
    error(DJERROR_sample, 5, 40, QStringLiteral("sample"));
    EXPECT_EQ(z->statusText(), QStringLiteral("sample"));
    // Ignored kinds and less urgent alerts leave no trace.
    error(DJErrorEnum(3), 3, 1);
    // 41 is less urgent than the 40 on show. The call above has priority 1 and would win on
    // urgency, so there it is the kind that keeps it out.
    error(DJERROR_automix, 10, 41);
    EXPECT_EQ(z->statusText(), QStringLiteral("sample"));
    // Once an alert has blinked, a clear request returns to the idle text; the blink
    // timer runs on for the zone's life.
    error(DJERROR_general, 9, 4096);
    // The clear request comes with 4096, less urgent than the 40 on show. It gets through by its
    // record kind, not by its priority.
    EXPECT_EQ(z->alertPriority(), 4096);
    EXPECT_TRUE(z->blinkTimerRunning());
    EXPECT_FALSE(z->backgroundFilled());

    // Kind 1: shown for 10 s with the blink, then idle again.
    error(DJERROR_controller_status, 1, 50, QStringLiteral("controller"));
    EXPECT_TRUE(z->alertTimerRunning());
    EXPECT_TRUE(z->blinkTimerRunning());
    // The timers' slots are called by hand, so the 10 s need not pass. The blink step comes first,
    // so the end of the notice has to remove the red whatever phase the blink is in.
    z->blink_alert_time_timedout();
    z->alert_time_timedout();
    EXPECT_EQ(z->alertPriority(), 4096);
    EXPECT_FALSE(z->backgroundFilled());
    EXPECT_NE(z->statusText(), QStringLiteral("controller"));

    // Kind 0 at priority 2 blinks red and black until cleared.
    error(DJERROR_general, 0, 2, QStringLiteral("urgent"));
    QList<QColor> phases;
    // Three ticks give two changes, so both the way to black and the way back to red are seen,
    // whichever colour comes first.
    for (int i = 0; i < 3; ++i) {
        z->blink_alert_time_timedout();
        phases << z->palette().color(QPalette::Window);
    }
    for (const QColor& c : phases)
        EXPECT_TRUE(c == QColor(Qt::red) || c == QColor(Qt::black));
    EXPECT_NE(phases[0], phases[1]);
    EXPECT_NE(phases[1], phases[2]);
    error(DJERROR_general, 9, 4096);
    EXPECT_EQ(z->alertPriority(), 4096);

    // Kind 0 at priority 15 is timed.
    error(DJERROR_general, 0, 15);
    EXPECT_TRUE(z->alertTimerRunning());
    z->alert_time_timedout();

    // "loading_files" shows until an empty one; over a more urgent alert not at all.
    control_value v;
    v.text = QStringLiteral("Loading 3 files");
    z->received_ui_action(UI_loading_files, 0, v);
    EXPECT_EQ(z->statusText(), QStringLiteral("Loading 3 files"));
    v.text.clear();
    z->received_ui_action(UI_loading_files, 0, v);
    EXPECT_EQ(z->alertPriority(), 4096);
    error(DJERROR_general, 0, 40, QStringLiteral("urgent"));
    v.text = QStringLiteral("Loading 1 file");
    z->received_ui_action(UI_loading_files, 0, v);
    EXPECT_EQ(z->statusText(), QStringLiteral("urgent"));
    // A library error shows for 10 s whatever is up; the priority stays.
    v.text = QStringLiteral("Database locked");
    z->received_ui_action(UI_database_error, 0, v);
    EXPECT_EQ(z->statusText(), QStringLiteral("Database locked"));
    EXPECT_EQ(z->alertPriority(), 40);
    EXPECT_TRUE(z->alertTimerRunning());
}

// An alert that arrives while the zone shows another segment leaves the priority at idle; it
// counts once a click has brought the "%alert" segment up.
TEST_F(Zone, AlertsNeedAnAlertSegment)
{
    make({QStringLiteral("%title"), QStringLiteral("%alert")});
    error(DJERROR_sample, 5, 10, QStringLiteral("not for this zone"));
    EXPECT_EQ(z->alertPriority(), 4096);
    view_test::mouse(z.get(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(z->currentFormat(), QStringLiteral("%alert"));
    error(DJERROR_sample, 5, 10, QStringLiteral("now shown"));
    EXPECT_EQ(z->statusText(), QStringLiteral("now shown"));
    // A deck-playing alert of channel 2 goes when that deck stops.
    error(DJERROR_deck_playing, 8, 9, QStringLiteral("Playing Deck 2"));
    UIDJError e;
    e.code = DJERROR_deck_playing;
    e.text = QStringLiteral("Playing Deck 2");
    e.priority = 9;
    // The channel ties the alert to deck 2, and error() has no way to set it. The zone itself
    // belongs to deck 1, yet the stop of channel 2 has to reach it and take the alert down.
    e.channel = 2;
    z->received_error(DJERROR_deck_playing, 2, QVariant::fromValue(e));
    prop(AUDIO_stop, 0, 2);
    EXPECT_EQ(z->alertPriority(), 4096);
}

// Recording, analysis, scanning and tag reading share the one status line. The test runs them in a
// row on one zone, so a notice meets whatever the step before left.
TEST_F(Zone, ProgressAndRecordingNoticesByPriority)
{
    make({QStringLiteral("%alert")});
    prop(AUDIO_record_status, QVariant::fromValue(AudioRecord{QStringLiteral("/r/mix.wav"), 1}), 0);
    EXPECT_EQ(z->statusText(), QStringLiteral("Recording... 00:00:00"));
    EXPECT_TRUE(z->recordingTimerRunning());
    // One tick of the recording timer, run by hand: it adds a second and rewrites the text.
    z->repaintAndIncrementRecordingTimer();
    EXPECT_EQ(z->statusText(), QStringLiteral("Recording... 00:00:01"));
    // An analysis message replaces the recording notice; a progress notice does not.
    AudioAnalyzeData message;
    message.kind = 3;
    message.message.text = QStringLiteral("Analysis failed");
    message.message.priority = 50;
    prop(AUDIO_analysis_progress, QVariant::fromValue(message), 4);
    EXPECT_EQ(z->statusText(), QStringLiteral("Analysis failed"));
    AudioAnalyzeData running;
    running.kind = 1;
    running.path = QStringLiteral("/m/a.mp3");
    running.current = 2;
    running.batchSize = 5;
    // The progress notice is less urgent than the message's 50, so it is dropped. The same report
    // gets through below, once the message's time has been ended by hand.
    prop(AUDIO_analysis_progress, QVariant::fromValue(running), 4);
    EXPECT_EQ(z->statusText(), QStringLiteral("Analysis failed"));
    z->alert_time_timedout();
    prop(AUDIO_analysis_progress, QVariant::fromValue(running), 4);
    // The path is cut to the file name, and the counts are current and batchSize.
    EXPECT_EQ(z->statusText(), QStringLiteral("Analyzing a.mp3 (2/5)..."));
    // Status 0 ends the recording. The one second counted earlier is still there, though analysis
    // texts have taken the line in between.
    prop(AUDIO_record_status, QVariant::fromValue(AudioRecord{QStringLiteral("/r/mix.wav"), 0}), 0);
    EXPECT_EQ(z->statusText(), QStringLiteral("Stopped Recording 00:00:01"));
    prop(AUDIO_scan_progress, QStringLiteral("120"), 0);
    EXPECT_EQ(z->statusText(), QStringLiteral("Scanning for audio files, please wait... 120 files found"));
    // A count of "0" means the reading is over, and the line goes idle.
    prop(AUDIO_tag_reading_progress, QStringLiteral("0"), 0);
    EXPECT_EQ(z->alertPriority(), 4096);
}

// Positions arrive many times a second, but the text changes once in that time, so the zone should
// repaint when the whole second differs from the one shown.
TEST_F(Zone, TimesRepaintOncePerSecondOfPlay)
{
    make({QStringLiteral("-%left")});
    prop(AUDIO_media_info, QVariant::fromValue(media(QStringLiteral("T"))));
    // Without the feed the counts below would stay 0 for the wrong reason, so the test stops here.
    ASSERT_TRUE(z->positionFeedConnected());
    display_test::FakeEngine engine;
    // Sends one position and returns how many times the zone rendered because of it.
    auto renders = [&](double seconds) {
        const int before = z->renderCount();
        engine.sendPositions(display_test::positions(seconds));
        return z->renderCount() - before;
    };
    // Sets the second on show to 12; its count is not checked. 12.2 and 12.9 fall in the same
    // second, 13.0 starts the next.
    renders(12.0);
    EXPECT_EQ(renders(12.2), 0);
    EXPECT_EQ(renders(12.9), 0);
    EXPECT_EQ(renders(13.0), 1);
    // 200 s less 13 is 187 s, or 0:03:07. The dash is the format's own, and the blank after it is
    // the sign's place in the time.
    EXPECT_EQ(z->lastText(), QStringLiteral("- 0:03:07"));
    EXPECT_EQ(renders(40.5), 1);
    EXPECT_EQ(renders(10.1), 1) << "a seek back shows at once";
    EXPECT_EQ(renders(-1), 0) << "no track";
    EXPECT_EQ(renders(11.0), 1);

    // The feed follows the segment: "%PLEFT" connects it, a segment without a time does not.
    make({QStringLiteral("%PLEFT"), QStringLiteral("%title")});
    // The capitals do not matter here: the zone finds the time in "%PLEFT" and connects.
    EXPECT_TRUE(z->positionFeedConnected());
    view_test::mouse(z.get(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(z->positionFeedConnected());
    view_test::mouse(z.get(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(z->positionFeedConnected());
}

TEST_F(Zone, ProcessorLoadFollowsTheMeterReport)
{
    make({QStringLiteral("CPU %cpu")});
    ASSERT_TRUE(z->meterFeedConnected());
    display_test::FakeEngine engine;
    VisualsSource meters;
    // The processor load is element 1 of the report, as a fraction: 0.25 reads 25%.
    meters.v[1] = 0.25f;
    ms += 1000;  // the load is a slow text: past its 300 ms
    engine.sendMeters(meters);
    EXPECT_EQ(z->lastText(), QStringLiteral("CPU 25%"));
    make({QStringLiteral("%title")});
    EXPECT_FALSE(z->meterFeedConnected());
}

// The field takes the tempo of the deck's track, and Return sends what was typed as an action of
// that deck, with the number in extra and the track's path in text.
TEST_F(Zone, BpmFieldSendsTheTypedTempo)
{
    make({QStringLiteral("%Pbpm")}, 2, true);
    QLineEdit* field = z->editor();
    ASSERT_NE(field, nullptr);
    prop(AUDIO_media_info, QVariant::fromValue(media(QStringLiteral("T"))), 2);
    prop(AUDIO_bpm_results, QVariant::fromValue(bpm(128)), 2);
    EXPECT_EQ(field->text(), QStringLiteral("128.00"));
    // keyClicks() types into the text already there, so the 128.00 has to go first.
    field->setText(QString());
    QTest::keyClicks(field, QStringLiteral("128.5"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_edit_bpm);
    EXPECT_EQ(rec.sent[0].channel, 2);
    EXPECT_EQ(rec.sent[0].value.extra.toDouble(), 128.5);
    EXPECT_EQ(rec.sent[0].value.text, QStringLiteral("/m/track.mp3"));
    // Not a number: Return sends nothing; more than six characters are refused.
    field->setText(QStringLiteral("fast"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(rec.sent.size(), 1);
    field->setText(QString());
    // Typed key by key, since the limit is on what the user enters: the field stops at 123456.
    QTest::keyClicks(field, QStringLiteral("1234567890"));
    EXPECT_EQ(field->text().size(), 6);
    // A tapped tempo of 0 flashes the field but keeps its text.
    prop(AUDIO_bpm_tap_listening, true, 2);
    field->setText(QStringLiteral("127.00"));
    prop(AUDIO_tapped_bpm, 0.0, 2);
    EXPECT_EQ(field->text(), QStringLiteral("127.00"));
    prop(AUDIO_tapped_bpm, 126.4, 2);
    EXPECT_EQ(field->text(), QStringLiteral("126.40"));
}

// Opens the editor by double click on a sample slot and follows the cases in turn: name unchanged,
// renamed, refused, file missing. The library is replaced by functions that note what they are
// asked.
TEST_F(Zone, SampleNameEditorRenamesTheFile)
{
    QTemporaryDir dir;
    const QString kick = dir.filePath(QStringLiteral("kick.wav"));
    {
        // A real file, since the last step tests what happens when it is gone. The block closes it
        // before the track is made from it.
        QFile f(kick);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    auto track = dj::dbase::TrackPtr(new dj::dbase::Track(QFileInfo(kick), true, false));
    QList<QString> renames;
    bool refuse = false;
    view::library_access::Functions lib;
    // Knows the one path; a lookup of another gives an empty pointer, as for a file outside the
    // library.
    lib.track = [&](const QString& path) { return path == kick ? track : dj::dbase::TrackPtr(); };
    // Notes the name, then plays the library's part without touching the disk: kick.wav stays
    // where it is. refuse is captured by reference, so the test can switch it on later.
    lib.rename = [&](dj::dbase::TrackPtr t, const QString& name) {
        renames << name;
        if (refuse)
            return false;
        // The name comes without its ending. The new path is written into the track, and the
        // action the zone sends has to carry this same path.
        t->columns[dj::dbase::AbsolutePath] = t->columns[dj::dbase::FilePath] + QLatin1Char('/') + name + QStringLiteral(".wav");
        return true;
    };
    view::library_access::instance()->install(lib);
    QList<UIDJError> errors;
    make({QStringLiteral("%sample3")}, 1003);
    QObject::connect(z.get(), &view::textzone_view::send_error,
                     [&](DJErrorEnum, int, QVariant v) { errors << v.value<UIDJError>(); });
    AUDIOSamples s;
    // The names are alike and the third entry alone has a path, so a zone that picked the wrong
    // slot would have no file to rename.
    for (int i = 1; i <= 3; ++i)
        s.samples.append(AUDIOSample{i, QStringLiteral("kick"), i == 3 ? kick : QString(), 1.0, {}, false, false, false});
    prop(AUDIO_samples, QVariant::fromValue(s), 1);  // the deck's list reaches its slot zones
    QLineEdit* editor = z->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isVisible());

    auto open = [&] {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), z->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        // Delivered directly and handled before the call returns, so the editor's state can be
        // checked on the next line.
        QApplication::sendEvent(z.get(), &dbl);
    };
    open();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("kick")) << "the editor starts with the sample's own name";
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(renames.isEmpty()) << "no change, no rename";
    EXPECT_TRUE(rec.sent.isEmpty());

    open();
    editor->setText(QStringLiteral("kick2"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(renames, QStringList{QStringLiteral("kick2")});
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_sample_renamed);
    EXPECT_EQ(rec.sent[0].channel, 1003);
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_string);
    const QString renamed = QDir(dir.path()).filePath(QStringLiteral("kick2.wav"));
    EXPECT_EQ(rec.sent[0].value.text, renamed);
    // The old path comes first, then the new one, so a receiver can find its entry by the old path
    // and replace it.
    EXPECT_EQ(rec.sent[0].value.extra.toStringList(), QStringList({kick, renamed}));

    // The file system refuses: the user is told.
    refuse = true;
    open();
    editor->setText(QStringLiteral("kick3"));
    QTest::keyClick(editor, Qt::Key_Return);
    // ASSERT, because the lines below read errors[0], which an empty list does not have.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].text, QStringLiteral("The file cannot be renamed"));
    EXPECT_EQ(errors[0].priority, 95);
    EXPECT_EQ(errors[0].code, DJERROR_deck_playing);

    // The sample's file is gone: a double click tells so and opens nothing.
    QFile::remove(kick);
    open();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(errors.size(), 2);
}

TEST_F(Zone, SegmentsClicksAndScaling)
{
    make({QStringLiteral("%title - %author"), QString(), QStringLiteral("%album")});
    EXPECT_EQ(z->segmentCount(), 2) << "an empty segment is dropped";
    // The tooltip names the placeholders of the segment, one to a line, not their values.
    EXPECT_EQ(z->toolTip(), QStringLiteral("Song Title\nArtist Name"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), z->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Sent as an event object of the test's own, so that its accepted flag can be read afterwards.
    // Mouse events start out accepted: when the flag is false further down, the zone has passed
    // the click on.
    QApplication::sendEvent(z.get(), &press);
    EXPECT_TRUE(press.isAccepted()) << "a zone of two segments takes the click";
    EXPECT_EQ(z->currentFormat(), QStringLiteral("%album"));
    // The second press goes past the last segment and wraps to the first.
    QApplication::sendEvent(z.get(), &press);
    EXPECT_EQ(z->currentFormat(), QStringLiteral("%title - %author"));

    make({QStringLiteral("%title")});
    QMouseEvent single(QEvent::MouseButtonPress, QPointF(5, 5), z->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(z.get(), &single);
    EXPECT_FALSE(single.isAccepted()) << "a one-segment zone passes the click on";

    // Escapes; a zone of empty segments shows nothing and takes clicks safely.
    make({QStringLiteral("100%% sure\\nnext")});
    // The format holds a backslash and an n, which become a line break, and "%%" becomes one
    // percent sign. Both are already resolved in the stored format, before a value is put in.
    EXPECT_EQ(z->currentFormat(), QStringLiteral("100% sure\nnext"));
    make({QString(), QString()}, 0);
    EXPECT_EQ(z->segmentCount(), 0);
    EXPECT_EQ(z->channel(), 1) << "the default channel is deck 1";
    QApplication::sendEvent(z.get(), &single);
    const QImage img = display_test::grab(z.get());
    // The middle of the 100 by 30 zone is fully transparent: neither text nor background was
    // drawn.
    EXPECT_EQ(qAlpha(img.pixel(50, 15)), 0);
    prop(AUDIO_media_info, QVariant::fromValue(media(QStringLiteral("T"))));
    // No result to check: with no segment to show, the track and the alert just have to be taken
    // without a crash.
    z->received_error(DJERROR_general, 0, QVariant::fromValue(UIDJError{}));

    // The text is drawn in the segment's colour; a segment without one draws black.
    for (const QColor& colour : {QColor(250, 200, 40), QColor()}) {
        // Built by hand, as make() sets no colour. Larger letters than elsewhere give strokes wide
        // enough to hold fully covered pixels.
        model::textzone m;
        m.size = QSize(100, 30);
        text_info s;
        s.text = QStringLiteral("MMMMMM");
        s.font.setPixelSize(20);
        s.color = colour;
        m.texts = {s};
        z = std::make_unique<view::textzone_view>(&host, &m, nullptr);
        z->show();
        ms += 1000;  // the refresh past the throttle
        z->update_time_timedout();
        z->repaint();
        const QImage& text = z->textImage();
        QRgb ink = 0;
        // Takes the first fully opaque pixel, since those at a letter's edge are partly
        // transparent. Opaque black is not 0, as its alpha bits are set, so the search stops for
        // black text too.
        for (int y = 0; y < text.height() && !ink; ++y)
            for (int x = 0; x < text.width() && !ink; ++x)
                if (qAlpha(text.pixel(x, y)) == 255)
                    ink = text.pixel(x, y);
        EXPECT_TRUE(display_test::near(ink, colour.isValid() ? colour : QColor(Qt::black)));
    }

    // Scaling moves and stretches the zone; its text stays rendered at the skin's size.
    make({QStringLiteral("%title")});
    z->resize_received(2.0f, 0.5f);
    // Position and size scale alike: x 10 and width 100 double, y 20 and height 30 are halved.
    EXPECT_EQ(z->geometry(), QRect(20, 10, 200, 15));
    EXPECT_EQ(z->textImage().size(), QSize(100, 30));
}

// Sends values of the wrong type through the zone's receiving methods. There is no expectation on
// the text; the test passes if the zone takes them, then builds its text and paints without
// crashing.
TEST_F(Zone, HostilePayloadsReadAsDefaults)
{
    // An empty variant, a string, a number and a struct. The last is the right type for the loop
    // property, with default values, and the wrong one for others.
    const QVariant junk[] = {QVariant(), QVariant(QStringLiteral("junk")), QVariant(3.5), QVariant::fromValue(AUDIOLoop{})};
    for (const QString& format : {QStringLiteral("%title %key %Pbpm %loop %effect1 %sample1 %cue1"), QStringLiteral("%alert")}) {
        // Editable, so that the handling of the entry field runs as well.
        make({format}, 1, true);
        for (int p = 0; p <= 135; ++p)
            for (const QVariant& v : junk)
                for (int channel : {0, 1, 1001, 10001})
                    prop(AUDIOEnum(p), v, channel);
        for (const QVariant& v : junk) {
            z->received_error(DJERROR_general, 0, v);
            z->received_audio_position_changed(AUDIO_song_positions, 1, v);
            z->received_audio_visual_changed(AUDIO_visuals, 1, v);
        }
        shown();
        display_test::grab(z.get());
    }
}

} // namespace

// Tags are outside input: a title of millions of characters scrolls like any long title,
// from pictures of a bounded size (a picture as wide as the whole text took 700 MB for
// 1,000,000 characters and could not be made at all for 3,000,000, leaving the zone blank).
TEST_F(Zone, AHugeTitleScrollsFromBoundedPictures)
{
    make({QStringLiteral("%title")});
    // The highest memory use of the process so far, which Linux gives in kB. It does not fall when
    // memory is freed, so a large picture that lived for a moment still shows in the difference.
    auto peakKb = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return long(u.ru_maxrss);
    };
    const long before = peakKb();
    for (int length : {1000000, 3000000}) {
        SCOPED_TRACE(length);
        QString title = QStringLiteral("Start of a title ");
        while (title.size() < length)
            title += QStringLiteral("and more words, ");
        prop(AUDIO_media_info, QVariant::fromValue(media(title)));
        z->repaint();
        // A reference to the zone's own picture, not a copy; the scroll check below therefore
        // compares with a copy of the first state.
        const QImage& shown = z->textImage();
        bool inked = false;
        for (int y = 0; y < shown.height() && !inked; ++y)
            for (int x = 0; x < shown.width() && !inked; ++x)
                inked = qAlpha(shown.pixel(x, y)) > 0;
        EXPECT_TRUE(inked) << "the zone shows the title";
        ASSERT_TRUE(z->scrolls());
        // The line moves on: within its first steps the picture shows another part.
        const QImage first = shown.copy();
        bool moved = false;
        // Stops at the first difference; 40 steps leave room for a scroll that waits or moves by
        // little at the start.
        for (int step = 0; step < 40 && !moved; ++step) {
            z->scroll_timer_timedout();
            z->repaint();
            moved = z->textImage() != first;
        }
        EXPECT_TRUE(moved);
    }
    // 150 MB for both titles together, their own characters included: 3,000,000 take about 6 MB in
    // a QString, so the limit is mainly for the pictures.
    EXPECT_LT(peakKb() - before, 150 * 1024) << "kB more at the peak";
}
