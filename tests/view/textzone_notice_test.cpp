// The status line's timed notices and its blinking: every road that times a notice ends
// it at its 10 s, a long scrolling one too; a timed notice shows on red, blinking once an
// alert has blinked in the zone; a clear request returns to the idle text only once an
// alert has blinked, and takes the red with it. The zone's timers
// are run by hand, as the clock.

#include "app/bus/UIDJError.h"
#include "app/bus/control_value.h"
#include "model/textzone.h"
#include "view/textzone_view.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dj;

namespace {

const QString kLong = QStringLiteral("The playlist Friday warm-up set.m3u could not be renamed to Saturday closing set.m3u.");

struct Notice : ::testing::Test {
    QWidget host;
    std::unique_ptr<view::textzone_view> z;
    qint64 ms = 100000;

    Notice()
    {
        view::textzone_view::setClock({[this] { return ms; }, [] { return QTime(12, 0); }});
    }
    ~Notice() override
    {
        z.reset();
        view::textzone_view::setClock({});
    }
    // The zone's refresh a second on (past its 300 ms throttle): it shows what it was sent.
    void paint()
    {
        ms += 1000;
        z->update_time_timedout();
    }

    view::textzone_view* make()
    {
        model::textzone m;
        m.pos = QPoint(0, 0);
        m.size = QSize(100, 20);
        m.texts.clear();
        text_info s;
        s.text = QStringLiteral("%alert");
        s.font.setPixelSize(12);
        s.align = 1;
        m.texts.append(s);
        z = std::make_unique<view::textzone_view>(&host, &m, nullptr);
        host.resize(200, 100);
        host.show();
        z->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return z.get();
    }
    void error(DJErrorEnum kind, int priority, const QString& text, int recordKind = -1)
    {
        UIDJError e;
        e.code = DJErrorEnum(recordKind < 0 ? int(kind) : recordKind);
        e.text = text;
        e.priority = priority;
        z->received_error(kind, 0, QVariant::fromValue(e));
    }
    void clear() { error(DJERROR_general, 4096, QString(), DJERROR_clear); }
    void action(UIActionEnum a, const QString& text)
    {
        control_value v;
        v.kind = VALUE_string;
        v.text = text;
        z->received_ui_action(a, 0, v);
    }
};

TEST_F(Notice, EveryTimedRoadEndsItsNoticeAtItsTimeScrollingOrNot)
{
    const struct {
        const char* road;
        std::function<void(Notice&, const QString&)> send;
    } roads[] = {
        {"browser_error", [](Notice& n, const QString& t) { n.action(UI_browser_error, t); }},
        {"database_error", [](Notice& n, const QString& t) { n.action(UI_database_error, t); }},
        {"controller status", [](Notice& n, const QString& t) { n.error(DJERROR_controller_status, 50, t); }},
        {"no loop", [](Notice& n, const QString& t) { n.error(DJERROR_no_loop, 50, t); }},
        {"automix", [](Notice& n, const QString& t) { n.error(DJERROR_automix, 50, t); }},
        {"general, priority 15", [](Notice& n, const QString& t) { n.error(DJERROR_general, 15, t); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        make();
        for (const QString& text : {QStringLiteral("Short"), kLong}) {
            road.send(*this, text);
            paint();
            ASSERT_EQ(z->lastText(), text);
            EXPECT_EQ(z->scrolls(), text == kLong);
            EXPECT_TRUE(z->alertTimerRunning());
            // A few steps of the scroll, not enough to pass through the long one.
            for (int step = 0; step < 5; ++step) {
                z->scroll_timer_timedout();
                z->repaint();
            }
            z->alert_time_timedout();  // its 10 s are over: the idle text (none yet) is back
            EXPECT_EQ(z->statusText(), QString());
            EXPECT_EQ(z->alertPriority(), 4096);
            EXPECT_FALSE(z->backgroundFilled());
            paint();
            EXPECT_FALSE(z->scrolls());
        }
        z.reset();
    }
}

TEST_F(Notice, TimedNoticesBlinkOnceAnAlertHasBlinked)
{
    make();
    // Before any blink a timed notice shows on steady red.
    error(DJERROR_no_loop, 50, QStringLiteral("Create a loop first"));
    z->repaint();
    EXPECT_TRUE(z->backgroundFilled());
    EXPECT_FALSE(z->blinkTimerRunning());
    // A clear request before the first blink does nothing.
    clear();
    EXPECT_EQ(z->statusText(), QStringLiteral("Create a loop first"));
    z->alert_time_timedout();
    EXPECT_FALSE(z->backgroundFilled());

    // A controller notice blinks; from then on the blink goes on for the zone's life, so a
    // later timed notice blinks too.
    error(DJERROR_controller_status, 50, QStringLiteral("Controller found"));
    EXPECT_TRUE(z->blinkTimerRunning());
    z->alert_time_timedout();
    EXPECT_EQ(z->statusText(), QString());
    error(DJERROR_automix, 50, QStringLiteral("Automix stopped"));
    EXPECT_TRUE(z->blinkTimerRunning());
    QList<QColor> phases;
    for (int i = 0; i < 2; ++i) {
        z->blink_alert_time_timedout();
        phases << z->palette().color(QPalette::Window);
    }
    EXPECT_NE(phases[0], phases[1]) << "red and black in turn";

    // A clear request now returns to the idle text and ends the notice's time: no red
    // comes back over the idle text.
    clear();
    EXPECT_EQ(z->statusText(), QString());
    EXPECT_EQ(z->alertPriority(), 4096);
    EXPECT_FALSE(z->alertTimerRunning());
    EXPECT_TRUE(z->blinkTimerRunning()) << "the blink goes on at idle, ticking the next alert's phase";
    z->repaint();
    EXPECT_FALSE(z->backgroundFilled());
    // A notice kept until replaced goes with a clear too.
    error(DJERROR_sample, 60, QStringLiteral("Audio sample too long!"));
    EXPECT_FALSE(z->alertTimerRunning()) << "a sampler notice stays until replaced";
    clear();
    EXPECT_EQ(z->statusText(), QString());
    EXPECT_EQ(z->alertPriority(), 4096);
}

} // namespace
