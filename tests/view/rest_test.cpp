// The window at rest: a report that brings nothing new schedules no paint (the feed, text
// zones, sliders, the 2D pad, meters), a scrolling waveform repaints only when its deck
// crosses a column, and the timers that animate (the scrolling of long lines, the clock)
// run only while there is something to show, and start again on the value that needs
// them; the status line's blink, once started, ticks without painting while nothing blinks.

#include "display_support.h"
#include "view_support.h"
#include "testkit/paint_counter.h"

#include "app/app_settings.h"
#include "app/bus/AudioProperty.h"
#include "app/bus/UIDJError.h"
#include "app/bus/effect_reports.h"
#include "model/rhythm.h"
#include "model/slider.h"
#include "model/slider2d.h"
#include "model/textzone.h"
#include "model/visual.h"
#include "view/engine_feed.h"
#include "view/rhythm_view.h"
#include "view/slider2d_view.h"
#include "view/slider_view.h"
#include "view/textzone_view.h"
#include "view/visual_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dj;

namespace {

using kt::PaintCounter;

// The paints that what `feed` does brings, once every scheduled paint has been made.
int paintsOf(QWidget* w, const std::function<void()>& feed)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    PaintCounter counter(w);
    feed();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return counter.paints;
}

// The GUI event loop run for `ms`, waiting whenever it has nothing to do.
void loopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QTest::qWait(10);
    return condition();
}

struct Rest : ::testing::Test {
    QWidget host;
    QImage tex = view_test::texture();
    display_test::FakeEngine engine;
    qint64 ms = 100000;
    QTime tod = QTime(15, 7, 9, 250);

    Rest()
    {
        host.resize(600, 400);
        view::textzone_view::setClock({[this] { return ms; }, [this] { return tod; }});
    }
    ~Rest() override
    {
        view::textzone_view::setClock({});
        global_settings.smooth_animation = true;
    }
    void shown(QWidget* w)
    {
        host.show();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        paintsOf(w, [] {});
    }
    std::unique_ptr<view::textzone_view> zone(const QString& format, QSize size = QSize(100, 20))
    {
        model::textzone m;
        m.pos = QPoint(0, 0);
        m.size = size;
        m.chan = 1;
        text_info s;
        s.text = format;
        s.font.setPixelSize(12);
        s.scroll = true;
        m.texts = {s};
        auto z = std::make_unique<view::textzone_view>(&host, &m, nullptr);
        shown(z.get());
        return z;
    }
    static VisualsSource meters(float load)
    {
        VisualsSource v;
        v.v[1] = load;
        return v;
    }
    static QVariant media(const QString& title)
    {
        AudioMediaInfo m;
        m.path = QStringLiteral("/m/track.mp3");
        m.title = title;
        m.length = 200;
        return QVariant::fromValue(m);
    }
};

TEST_F(Rest, FeedRelaysOnlyChangedRecordsAndHandsTheLastToALateFollower)
{
    auto* feed = view::engine_feed::instance();
    int relayed = 0;
    auto c = QObject::connect(feed, &view::engine_feed::send_audio_position_changed, [&] { ++relayed; });
    engine.sendPositions(display_test::positions(12.0, 30.0));
    engine.sendPositions(display_test::positions(12.0, 30.0));
    EXPECT_EQ(relayed, 1) << "a repeated record wakes nobody";
    engine.sendPositions(display_test::positions(12.0, 30.5));
    EXPECT_EQ(relayed, 2);
    feed->received_audio_position_changed(AUDIO_song_position, 1, QStringLiteral("junk"));
    feed->received_audio_position_changed(AUDIO_song_position, 1, QStringLiteral("junk"));
    EXPECT_EQ(relayed, 4) << "a payload of another type is never taken for a repeat";
    engine.sendPositions(display_test::positions(12.0, 30.5));
    EXPECT_EQ(relayed, 5);
    QObject::disconnect(c);

    // A zone made after the last report shows it without waiting for a change.
    auto z = zone(QStringLiteral("-%left"));
    z->received_audio_property_changed(AUDIO_track_length, 1, QVariant::fromValue(display_test::musicTrack(200, false)));
    EXPECT_EQ(z->lastText(), QStringLiteral("- 0:03:08"));
}

TEST_F(Rest, UnchangedValuesScheduleNoPaintChangedOnesDo)
{
    // Text zone: the processor load shows as a whole percentage.
    auto load = zone(QStringLiteral("CPU %cpu"));
    auto loadReport = [&](float v) {
        ms += 1000;  // past the slow texts' 300 ms
        return paintsOf(load.get(), [&] { engine.sendMeters(meters(v)); });
    };
    EXPECT_GE(loadReport(0.25f), 1);
    EXPECT_EQ(loadReport(0.252f), 0) << "still 25 %";
    EXPECT_GE(loadReport(0.31f), 1);

    // Slider: an engine value it shows already.
    model::slider fader;
    fader.pos = QPoint(0, 0);
    fader.size = QSize(200, 20);
    fader.orientation = 0;
    fader.action = UI_level;
    fader.chann = 1;
    fader.value.kind = VALUE_set;
    fader.leftclick = fader.rightclick = fader.dblclick = {UI_level, 1, fader.value};
    fader.normal = view_test::slot(0, 0);
    fader.thumb_normal = view_test::slot(1, 1);
    fader.thumb_size = QSize(9, 20);
    view::slider_view slider(&host, &fader, &tex);
    shown(&slider);
    auto volume = [&](double ui, bool pending = false) {
        AudioProp p;
        p.ui_value = ui;
        p.takeover_pending = pending;
        return paintsOf(&slider, [&] {
            slider.received_audio_property_changed(AUDIO_deck_volume, 1, QVariant::fromValue(p));
        });
    };
    EXPECT_GE(volume(8000), 1);
    EXPECT_EQ(volume(8000), 0);
    EXPECT_GE(volume(20000, true), 1) << "the shadow thumb shows the engine's value";
    EXPECT_EQ(volume(20000, true), 0);
    EXPECT_GE(volume(20000), 1) << "taken over: the shadow goes";

    // 2D pad: other reports, and effect reports that leave the thumb where it is.
    model::slider2d padModel;
    padModel.pos = QPoint(0, 0);
    padModel.size = QSize(100, 80);
    padModel.action_h = {UI_set_effect_param1, 1, get_value_by_string_value(QStringLiteral("2"))};
    padModel.action_v = {UI_set_effect_param2, 1, get_value_by_string_value(QStringLiteral("2"))};
    view::slider2d_view pad(&host, &padModel, nullptr);
    shown(&pad);
    AUDIOEffectBankReport bank;
    bank.effects.resize(3);
    bank.slotList = {2, 0, 1};
    bank.effects[0].params[0].uiValue = 16383;
    bank.effects[0].params[1].uiValue = 16383;
    auto padReport = [&](AUDIOEnum property, QVariant v) {
        return paintsOf(&pad, [&] { pad.received_audio_property_changed(property, 1, v); });
    };
    EXPECT_EQ(padReport(AUDIO_play, 0), 0) << "not the pad's report";
    EXPECT_EQ(padReport(AUDIO_effects, QVariant::fromValue(bank)), 0) << "the thumb is in the middle already";
    bank.effects[0].params[0].uiValue = 32766;
    EXPECT_GE(padReport(AUDIO_effects, QVariant::fromValue(bank)), 1);

    // Meter: a level that fills the same pixels.
    model::visual bar;
    bar.pos = QPoint(0, 0);
    bar.size = QSize(100, 100);
    bar.chan = 1;
    bar.type = 2;    // a bar
    bar.source = 6;  // the processor load
    bar.up_graph_pos = view_test::slot(1, 0);
    bar.down_graph_pos = view_test::slot(2, 0);
    view::visual_view meter(&host, &bar, &tex);
    meter.resize_received(1.0f, 1.0f);
    shown(&meter);
    // The meter draws its level when the event loop is about to wait: reports that come
    // together are painted once.
    auto level = [&](float v) {
        return paintsOf(&meter, [&] {
            engine.sendMeters(meters(0.9f));
            engine.sendMeters(meters(v));
            loopFor(20);
        });
    };
    EXPECT_EQ(level(0.405f), 1);
    EXPECT_EQ(level(0.401f), 0) << "the same 40 pixels";
    EXPECT_GE(level(0.5f), 1);
}

TEST_F(Rest, WaveformRepaintsOnlyWhenItsDeckCrossesAColumn)
{
    global_settings.smooth_animation = true;
    model::rhythm m;
    m.pos = QPoint(0, 0);
    m.size = QSize(400, 60);
    m.chann = 1;
    view::rhythm_view w(&host, &m, &tex);
    w.resize_received(1.0f, 1.0f);
    shown(&w);
    w.received_audio_property_changed(AUDIO_track_length, 1, QVariant::fromValue(display_test::musicTrack(300)));
    engine.deckSeconds = {20.0, 0.0};
    ASSERT_TRUE(w.smoothAnimation());
    EXPECT_GE(paintsOf(&w, [] { loopFor(50); }), 1) << "the deck's place shows";
    // Passes of the event loop with the decks still: no paint.
    EXPECT_EQ(paintsOf(&w, [] { loopFor(100); }), 0) << "both decks still";
    EXPECT_NEAR(w.deckPosition(1), 20.0, 1e-9);
    // Less than a column (10 ms at zoom 1): no paint; a column further on: one.
    engine.deckSeconds[0] = 20.004;
    EXPECT_EQ(paintsOf(&w, [] { loopFor(50); }), 0) << "within the same column";
    engine.deckSeconds[0] = 21.0;
    EXPECT_GE(paintsOf(&w, [] { loopFor(50); }), 1) << "a jog moved the deck";
    EXPECT_NEAR(w.deckPosition(1), 21.0, 1e-9);
    EXPECT_EQ(paintsOf(&w, [] { loopFor(100); }), 0) << "still again";
}

TEST_F(Rest, ScrollTimerRunsOnlyForALineTooWideAndWakesOnlyWhenItMoves)
{
    auto z = zone(QStringLiteral("%title"), QSize(60, 20));
    auto title = [&](const QString& t) {
        z->received_audio_property_changed(AUDIO_media_info, 1, media(t));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    title(QStringLiteral("Short"));
    EXPECT_FALSE(view::textzone_view::scrollTimerRunning());
    title(QStringLiteral("A title too long"));
    ASSERT_TRUE(z->scrolls());
    EXPECT_TRUE(view::textzone_view::scrollTimerRunning());

    // Over a period the line waits at either end and moves between: a step paints
    // exactly when it shows the line elsewhere.
    int waits = 0, moves = 0;
    for (int step = 0; step < 120; ++step) {
        const QImage before = z->textImage();
        const int paints = paintsOf(z.get(), [&] { z->scroll_timer_timedout(); });
        const bool moved = z->textImage() != before;
        EXPECT_EQ(paints > 0, moved) << step;
        (moved ? moves : waits) += 1;
    }
    EXPECT_GE(waits, 4);
    EXPECT_GE(moves, 20);

    title(QStringLiteral("Short"));
    EXPECT_FALSE(view::textzone_view::scrollTimerRunning()) << "nothing scrolls: the timer stops";
    title(QStringLiteral("A title too long"));
    EXPECT_TRUE(view::textzone_view::scrollTimerRunning());
    z.reset();
    EXPECT_FALSE(view::textzone_view::scrollTimerRunning()) << "the zone went with its line";
}

TEST_F(Rest, BlinkTicksChangeNothingUntilAnAlertBlinksAndTheClockWakesEverySecond)
{
    auto status = zone(QStringLiteral("%alert"));
    auto error = [&](DJErrorEnum kind, int priority) {
        UIDJError e;
        e.code = DJErrorEnum(0);
        e.text = QStringLiteral("message");
        e.priority = priority;
        status->received_error(kind, 0, QVariant::fromValue(e));
    };
    error(DJERROR_general, 40);  // red until replaced, no alert timer
    ASSERT_TRUE(status->blinkTimerRunning());
    const QColor steady = status->palette().color(QPalette::Window);
    EXPECT_EQ(paintsOf(status.get(), [&] { status->blink_alert_time_timedout(); }), 0)
        << "nothing to blink: a tick paints nothing";
    EXPECT_EQ(status->palette().color(QPalette::Window), steady);
    EXPECT_TRUE(status->blinkTimerRunning()) << "the blink runs on for the zone's life";
    error(DJERROR_no_loop, 30);  // a timed alert
    EXPECT_TRUE(status->alertTimerRunning());
    const QPalette before = status->palette();
    status->blink_alert_time_timedout();
    EXPECT_NE(status->palette().color(QPalette::Window), before.color(QPalette::Window));

    // A slow zone painted within 300 ms of its making takes its last text (none yet), and
    // its refresh a second on shows the time.
    auto seconds = zone(QStringLiteral("%fullhour"));
    EXPECT_EQ(seconds->lastText(), QString());
    EXPECT_TRUE(seconds->clockTimerRunning());
    ms += 1000;
    seconds->update_time_timedout();
    // A clock wakes a second after each text it showed, with seconds or without.
    EXPECT_EQ(seconds->lastText(), QStringLiteral("15:07:09"));
    EXPECT_TRUE(seconds->clockTimerRunning());
    EXPECT_LE(seconds->clockTimerRemaining(), 1000);
    auto minutes = zone(QStringLiteral("%hour"));
    EXPECT_TRUE(minutes->clockTimerRunning());
    EXPECT_LE(minutes->clockTimerRemaining(), 1000) << "a clock without seconds wakes every second too";
    ms += 1000;
    tod = tod.addMSecs(10);  // a wake within the same second
    EXPECT_EQ(paintsOf(seconds.get(), [&] { seconds->update_time_timedout(); }), 0);
    ms += 1000;
    tod = QTime(15, 7, 10, 1);
    EXPECT_GE(paintsOf(seconds.get(), [&] { seconds->update_time_timedout(); }), 1);
    EXPECT_EQ(seconds->lastText(), QStringLiteral("15:07:10"));
}

} // namespace
