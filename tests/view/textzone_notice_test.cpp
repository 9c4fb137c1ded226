// The status line's timed notices that are too long for it: each road that times a notice
// keeps it up past its 10 s until its scroll has shown it whole, and then a moment at its
// end; a zone that is not on screen, and the longest wait, end it all the same. The zone's
// timers are run by hand, as the clock.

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
    void error(DJErrorEnum kind, int priority, const QString& text)
    {
        UIDJError e;
        e.code = kind;
        e.text = text;
        e.priority = priority;
        z->received_error(kind, 0, QVariant::fromValue(e));
    }
    void action(UIActionEnum a, const QString& text)
    {
        control_value v;
        v.kind = VALUE_string;
        v.text = text;
        z->received_ui_action(a, 0, v);
    }
    // Steps the scroll until the text was shown whole; the number of steps, -1 past a bound.
    int scrollThrough()
    {
        for (int steps = 1; steps < 2000; ++steps) {
            z->scroll_timer_timedout();
            z->repaint();
            if (z->shownWhole())
                return steps;
        }
        return -1;
    }
};

TEST_F(Notice, EveryTimedRoadKeepsALongNoticeUntilItWasShownWhole)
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
        // A notice that fits is shown whole at once and goes at its time.
        road.send(*this, QStringLiteral("Short"));
        paint();
        EXPECT_TRUE(z->shownWhole());
        z->alert_time_timedout();
        EXPECT_NE(z->statusText(), QStringLiteral("Short"));

        road.send(*this, kLong);
        paint();
        ASSERT_EQ(z->lastText(), kLong);
        ASSERT_TRUE(z->scrolls());
        EXPECT_FALSE(z->shownWhole());
        z->alert_time_timedout();
        EXPECT_EQ(z->statusText(), kLong) << "gone before it was shown whole";
        EXPECT_TRUE(z->alertTimerRunning());
        EXPECT_GT(scrollThrough(), 0);
        EXPECT_TRUE(z->alertTimerRunning()) << "a moment at its end";
        z->alert_time_timedout();
        EXPECT_NE(z->statusText(), kLong);
        EXPECT_FALSE(z->alertTimerRunning());
        z.reset();
    }
}

TEST_F(Notice, ANoticeNobodySeesOrThatNeverPassesEndsAllTheSame)
{
    make();
    // The zone off screen: nothing passes through it, the notice goes at its time.
    action(UI_browser_error, kLong);
    paint();
    ASSERT_FALSE(z->shownWhole());
    z->hide();
    z->alert_time_timedout();
    EXPECT_NE(z->statusText(), kLong);

    // On screen but never stepped on (a scroll that never moves): the waits end.
    z->show();
    action(UI_browser_error, kLong);
    paint();
    ASSERT_FALSE(z->shownWhole());
    int waits = 0;
    while (z->statusText() == kLong && waits < 1000) {
        z->alert_time_timedout();
        ++waits;
    }
    EXPECT_NE(z->statusText(), kLong);
    EXPECT_GT(waits, 100) << "the wait is long enough for a line of a few hundred characters";
    EXPECT_LE(waits, 200) << "the wait ends";
}

} // namespace
