// The pointer during a slider drag, on a real display server (Xvfb, started before the
// application object; the tests are skipped without it): hidden from the press to the
// release, put back on a fader's thumb (or where the press was) at the release, moved to
// the other end at the wraps of relative faders and knobs, and held at the track's ends
// of a two-thumb slider.

#include "view_support.h"

#include "testkit/display_server.h"

#include "model/slider.h"
#include "view/slider_view.h"

#include <QApplication>
#include <QCursor>
#include <QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;
using view_test::Recorder;

namespace {

// A display server of this program's own, before main() makes the application object.
kt::DisplayServer g_display;

enum { kHorizontal = 0, kVertical = 1, kCircle = 2, kDouble = 5 };

std::unique_ptr<model::slider> sliderModel(int orientation, bool relative, int direction = 0)
{
    auto m = std::make_unique<model::slider>();
    m->pos = QPoint(0, 0);
    m->size = orientation == kVertical ? QSize(20, 200) : orientation == kCircle ? QSize(40, 40) : QSize(200, 20);
    control_value v;
    v.kind = VALUE_set;
    m->action = UI_level;
    m->chann = 1;
    m->value = v;
    m->leftclick = m->rightclick = m->dblclick = {UI_level, 1, v};
    m->orientation = orientation;
    m->direction = direction;
    m->relative = relative;
    m->normal = view_test::slot(0, 0);
    m->thumb_normal = view_test::slot(1, 1);
    m->thumb_size = orientation == kVertical ? QSize(20, 20) : QSize(20, 20);
    return m;
}

struct Pointer : ::testing::Test {
    QImage tex = view_test::texture();
    QWidget host;
    Recorder rec;
    std::unique_ptr<view::slider_view> s;

    void SetUp() override
    {
        if (!g_display.up() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no display server (Xvfb) to move the pointer on";
        host.setGeometry(100, 100, 400, 300);
    }
    void TearDown() override
    {
        s.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    view::slider_view* make(const model::slider& m, QPoint at = QPoint(50, 50))
    {
        s = std::make_unique<view::slider_view>(&host, &m, &tex);
        s->move(at);
        QObject::connect(s.get(), &view::slider_view::do_action, &rec, &Recorder::take);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        settle();
        return s.get();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
    }
    // The pointer put at a widget point, then the event sent there, as the system sends it.
    void send(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPoint global = s->mapToGlobal(local);
        QCursor::setPos(global);
        settle();
        QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(s.get(), &e);
        settle();
    }
    void press(QPoint at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(QPoint at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    QPoint pointer() const { return s->mapFromGlobal(QCursor::pos()); }
    static bool hidden()
    {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BlankCursor;
    }
};

} // namespace

TEST_F(Pointer, AFaderHidesThePointerWhileDraggedAndPutsItOnTheThumbAtTheRelease)
{
    struct Case {
        int orientation;
        QPoint pressAt, dragTo, releaseAt;
        QPoint expected; // widget point; -1 stands for the thumb's centre along the track
    };
    const Case cases[] = {
        // Released inside: the pointer's other coordinate is kept.
        {kHorizontal, {100, 10}, {150, 12}, {150, 12}, {-1, 12}},
        // Released outside the widget's height: the middle of it.
        {kHorizontal, {100, 10}, {40, 60}, {40, 60}, {-1, 10}},
        {kVertical, {10, 100}, {8, 40}, {8, 40}, {8, -1}},
        {kVertical, {10, 100}, {30, 160}, {30, 160}, {10, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " release " << c.releaseAt.x() << ","
                                        << c.releaseAt.y());
        make(*sliderModel(c.orientation, false));
        s->handle_audio_prop(16383, false);
        EXPECT_FALSE(hidden());
        press(c.pressAt);
        EXPECT_TRUE(hidden()) << "hidden from the press";
        moveTo(c.dragTo);
        EXPECT_TRUE(hidden()) << "and during the drag";
        EXPECT_NE(s->value(), 16383) << "the drag moved the fader";
        release(c.releaseAt);
        EXPECT_FALSE(hidden()) << "shown again at the release";
        const QRect thumb = s->thumbRect();
        QPoint expected = c.expected;
        if (expected.x() < 0)
            expected.setX(thumb.left() + 10);
        if (expected.y() < 0)
            expected.setY(thumb.top() + 10);
        EXPECT_EQ(pointer(), expected) << "on the thumb";
        ASSERT_FALSE(rec.sent.isEmpty());
        EXPECT_FALSE(rec.sent.last().value.pressed);
    }
}

TEST_F(Pointer, AKnobsPointerComesBackWhereThePressWas)
{
    make(*sliderModel(kCircle, false));
    s->handle_audio_prop(100, false);
    press({20, 30});
    EXPECT_TRUE(hidden());
    moveTo({20, 20});
    EXPECT_EQ(s->value(), 8291) << "a drag of 10 pixels up on a 40-pixel knob";
    release({20, 20});
    EXPECT_FALSE(hidden());
    EXPECT_EQ(pointer(), QPoint(20, 30));
}

TEST_F(Pointer, ADoubleClickLeavesThePointerShown)
{
    make(*sliderModel(kHorizontal, false));
    press({100, 10});
    release({100, 10});
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(100, 10), QPointF(s->mapToGlobal(QPoint(100, 10))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.get(), &dbl);
    EXPECT_FALSE(hidden());
    release({100, 10});
    EXPECT_FALSE(hidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "nothing restored that was not set";
}

TEST_F(Pointer, ARelativeFaderWrapsWithThePointerAtTheOtherEnd)
{
    // 200 pixels (or 200 high), 20-pixel thumb: half 10; the track's ends at 11 and 189.
    struct Case {
        int orientation, direction;
        QPoint pressAt, dragTo;
        int value;       // after the wrap
        QPoint pointer;  // widget point after the wrap
    };
    const Case cases[] = {
        {kHorizontal, 0, {70, 10}, {260, 15}, 0, {11, 15}},      // past the right end: 0, at the left
        {kHorizontal, 0, {70, 10}, {-40, 5}, 32766, {189, 5}},   // past the left end: the top, at the right
        {kHorizontal, 2, {70, 10}, {260, 15}, 32766, {11, 15}},  // inverted: the top shows at the left
        {kVertical, 0, {10, 100}, {6, -60}, 0, {6, 189}},        // up past the top: 0, at the bottom
        {kVertical, 0, {10, 100}, {6, 260}, 32766, {6, 11}},     // down past the bottom: the top, at the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " direction " << c.direction << " to "
                                        << c.dragTo.x() << "," << c.dragTo.y());
        make(*sliderModel(c.orientation, true, c.direction));
        rec.sent.clear();
        press(c.pressAt);
        ASSERT_FALSE(rec.sent.isEmpty());
        EXPECT_EQ(rec.sent.last().value.kind, VALUE_increment) << "the jump to the pointer is a step of 0";
        EXPECT_EQ(rec.sent.last().value.number, 0);
        moveTo(c.dragTo);
        EXPECT_EQ(s->value(), c.value);
        EXPECT_EQ(pointer(), c.pointer);
        EXPECT_EQ(rec.sent.last().value.number, 0) << "the wrap itself is a step of 0";
        // The drag carries on from there: a step inwards moves the value on from the wrap.
        const QPoint inwards = c.pointer + (c.orientation == kHorizontal ? QPoint(c.pointer.x() < 100 ? 18 : -18, 0)
                                                                         : QPoint(0, c.pointer.y() < 100 ? 18 : -18));
        moveTo(inwards);
        EXPECT_GT(std::abs(s->value() - c.value), 1000);
        EXPECT_LT(std::abs(s->value() - c.value), 6000) << "no jump across the track";
        release(inwards);
        EXPECT_FALSE(hidden());
    }
}

TEST_F(Pointer, ARelativeKnobIsEndless)
{
    // 40 pixels wide, sensibility 1: a span of 40 pixels for the whole range.
    make(*sliderModel(kCircle, true));
    s->handle_audio_prop(30000, false);
    press({20, 30});
    moveTo({20, 20}); // +8191: past the top
    EXPECT_EQ(s->value(), 0);
    EXPECT_EQ(pointer(), QPoint(0, 40)) << "carried on from the bottom, a span lower";
    moveTo({0, 30}); // 10 pixels up from there
    EXPECT_EQ(s->value(), 8191);
    moveTo({0, 70}); // 40 pixels down: past the bottom
    EXPECT_EQ(s->value(), 32766);
    EXPECT_EQ(pointer(), QPoint(0, 0));
    release({0, 0});
    EXPECT_EQ(pointer(), QPoint(20, 30)) << "back where the press was";
    EXPECT_FALSE(hidden());
}

TEST_F(Pointer, ATwoThumbSliderHoldsThePointerOnItsTrack)
{
    // 200 wide, 20-pixel thumbs: the track T is 160 pixels, from 20 to 180.
    auto m = sliderModel(kDouble, false);
    make(*m);
    s->update_thumb_rect(); // low 0 at [0, 20), high 32766 at [180, 200)
    const QRect low = s->thumbRect(), high = s->highThumbRect();
    ASSERT_EQ(low, QRect(0, 0, 20, 20));
    ASSERT_EQ(high, QRect(180, 0, 20, 20));

    press({5, 10});
    EXPECT_EQ(pointer(), low.topRight()) << "on the low thumb's inner edge";
    EXPECT_TRUE(hidden());
    moveTo({260, 10});
    EXPECT_EQ(pointer(), QPoint(20 + 160 + 1, 0)) << "held at the track's end";
    ASSERT_FALSE(rec.sent.isEmpty());
    EXPECT_EQ(rec.sent.last().value.number, 32766);
    EXPECT_EQ(rec.sent.last().value.extra.toInt(), -1) << "the low limit moves";
    moveTo({-50, 10});
    EXPECT_EQ(pointer(), QPoint(19, 0));
    EXPECT_EQ(rec.sent.last().value.number, 0);
    release({5, 10});
    EXPECT_EQ(pointer(), low.center()) << "back on the thumb let go";
    EXPECT_FALSE(hidden());

    press({190, 10});
    EXPECT_EQ(pointer(), high.topLeft());
    moveTo({-50, 10});
    EXPECT_EQ(pointer(), QPoint(20, 0));
    moveTo({300, 10});
    EXPECT_EQ(pointer(), QPoint(180, 0));
    release({300, 10});
    EXPECT_FALSE(hidden());
}
