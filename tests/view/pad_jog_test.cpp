// The two-axis pad, the jog zone and the logo: the pad's values at its edges and its
// thumb following the effect list, the jog's turns and its learn mode, the logo's picture.

#include "display_support.h"
#include "view_support.h"

#include "app/app_settings.h"
#include "app/bus/effect_reports.h"
#include "model/slider2d.h"
#include "model/zones.h"
#include "view/logo_view.h"
#include "view/scratch_view.h"
#include "view/slider2d_view.h"
#include "testkit/paint_counter.h"

#include <QApplication>
#include <QPainter>
#include <QtMath>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace dj;
using view_test::Recorder;

namespace {

// Drives a pad and a jog with synthetic mouse events and effect reports, and reads painted pixels
// where a picture matters. Both fixtures connect the view's do_action to a Recorder, so a test
// reads rec.sent as the ordered list of what a gesture sent and clears it between gestures.
// Gestures need the order press, move, release, because the views act on a move only while they
// hold a press. The learn mode and the settings signal go through global_settings, which outlives
// a test, so the jog fixture puts its changes back.
struct Pad : ::testing::Test {
    QWidget host;
    Recorder rec;
    std::unique_ptr<view::slider2d_view> w;

    // Both axes get the same skin value and channel 1. The fixture keeps the pad, so a second call
    // destroys the one before and makes pointers to it invalid.
    view::slider2d_view* make(QSize size = QSize(100, 80), const QString& value = QStringLiteral("2"))
    {
        model::slider2d m;
        m.pos = QPoint(0, 0);
        m.size = size;
        m.action_h = {UI_set_effect_param1, 1, get_value_by_string_value(value)};
        m.action_v = {UI_set_effect_param2, 1, get_value_by_string_value(value)};
        w = std::make_unique<view::slider2d_view>(&host, &m, nullptr);
        QObject::connect(w.get(), &view::slider2d_view::do_action, &rec, &Recorder::take);
        return w.get();
    }
    void press(QPoint at) { view_test::mouse(w.get(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    // A move has no button of its own; the held left button is given in the button state, as Qt
    // reports a drag.
    void move(QPoint at) { view_test::mouse(w.get(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint at) { view_test::mouse(w.get(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
};

TEST_F(Pad, ThumbMovesByThePointerAndReportsBothAxes)
{
    make();
    // With no report received yet the thumb stands in the middle of the 100 by 80 pad.
    EXPECT_EQ(w->thumbPosition(), QPoint(50, 40));
    EXPECT_EQ(w->toolTip(), QString::fromLatin1(UIActions[UI_set_effect_param2].help));
    press(QPoint(10, 10));
    EXPECT_EQ(w->thumbPosition(), QPoint(50, 40)) << "a press does not move the thumb";
    EXPECT_TRUE(rec.sent.isEmpty());
    // The pointer goes 200 right and 110 up from the press, which would put the thumb at (250,
    // -70); it is held at (100, 0). The top edge is the vertical maximum, 32766.
    move(QPoint(210, -100));  // beyond the top right corner
    EXPECT_EQ(w->thumbPosition(), QPoint(100, 0));
    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_EQ(rec.sent[0].action, UI_set_effect_param2) << "vertical first";
    EXPECT_EQ(rec.sent[0].value.number, 32766);
    EXPECT_EQ(rec.sent[1].action, UI_set_effect_param1);
    EXPECT_EQ(rec.sent[1].value.number, 32766);
    EXPECT_EQ(rec.sent[1].value.extra.toDouble(), 2.0) << "the skin's number names the effect slot";
    move(QPoint(-300, 300));  // beyond the bottom left corner
    EXPECT_EQ(rec.sent[2].value.number, 0);
    EXPECT_EQ(rec.sent[3].value.number, 0);
    // The move counts from the last pointer position and the held thumb, not from the press: (0,
    // 80) plus (25, -20) gives (25, 60). The overshoot is forgotten, so the thumb leaves the edge
    // as soon as the pointer turns back. Both values are a quarter of 32766, 8191.5, rounded down
    // to 8191.
    move(QPoint(-275, 280));  // a quarter across, a quarter up
    EXPECT_EQ(rec.sent[5].value.number, std::floor(25.0 / 100 * 32766));
    EXPECT_EQ(rec.sent[4].value.number, std::floor(20.0 / 80 * 32766));
    rec.sent.clear();
    release(QPoint(-275, 280));
    ASSERT_EQ(rec.sent.size(), 2) << "the release sends both again";
    EXPECT_EQ(rec.sent[0].action, UI_set_effect_param2);
    EXPECT_EQ(rec.sent[1].value.number, std::floor(25.0 / 100 * 32766));
    rec.sent.clear();
    move(QPoint(0, 0));
    EXPECT_TRUE(rec.sent.isEmpty()) << "moving without a press sends nothing";
    // Qt delivers a double click in place of the second press, so the release after it must find
    // nothing held.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &dbl);
    release(QPoint(5, 5));
    EXPECT_TRUE(rec.sent.isEmpty()) << "a double click is no press";
}

TEST_F(Pad, ThumbFollowsTheEffectParameters)
{
    make();
    AUDIOEffectBankReport r;
    r.effects.resize(3);
    // 16383 is half of 32766, so the first parameter puts the thumb at x 50 of 100; the full
    // second parameter puts it at the top, y 0.
    r.effects[0].params[0].uiValue = 16383;
    r.effects[0].params[1].uiValue = 32766;
    r.slotList = {2, 0, 1};
    r.current = 0;
    w->received_audio_property_changed(AUDIO_effects, 1, QVariant::fromValue(r));
    EXPECT_EQ(w->thumbPosition(), QPoint(50, 0)) << "slot 2 (the skin's number) holds effect 0";
    // Another bank's report, and a report while dragging, move nothing.
    r.effects[0].params[0].uiValue = 0;
    // The first parameter is now 0, so a report wrongly taken from here on would show as a thumb
    // at x 0.
    w->received_audio_property_changed(AUDIO_effects, 2, QVariant::fromValue(r));
    EXPECT_EQ(w->thumbPosition(), QPoint(50, 0));
    press(QPoint(1, 1));
    w->received_audio_property_changed(AUDIO_effects, 1, QVariant::fromValue(r));
    EXPECT_EQ(w->thumbPosition(), QPoint(50, 0));
    // Ends the drag, so that the reports below are turned down for their contents and not because
    // the pad is held.
    release(QPoint(1, 1));
    // Slots and indexes outside the lists, and empty lists, are no position.
    for (QVector<int> list : {QVector<int>{}, QVector<int>{9, 9}, QVector<int>{-1, -1}}) {
        r.slotList = list;
        w->received_audio_property_changed(AUDIO_effects, 1, QVariant::fromValue(r));
        EXPECT_EQ(w->thumbPosition(), QPoint(50, 0));
    }
    w->received_audio_property_changed(AUDIO_effects, 1, QVariant::fromValue(AUDIOEffectBankReport{}));
    // A payload of another type must be ignored like an empty report.
    w->received_audio_property_changed(AUDIO_effects, 1, QStringLiteral("junk"));
    EXPECT_EQ(w->thumbPosition(), QPoint(50, 0));
}

// A deck colour chosen on the skin page repaints a pad that shows the deck's colour.
TEST_F(Pad, ASkinSettingsChangeRepaintsAPadWithADeckMask)
{
    for (bool deckMask : {true, false}) {
        SCOPED_TRACE(deckMask);
        model::slider2d m;
        m.pos = QPoint(0, 0);
        m.size = QSize(40, 40);
        if (deckMask)
            m.deck_mask = QPoint(0, 0);
        view::slider2d_view pad(&host, &m, nullptr);
        host.show();
        pad.show();
        // Lets the paints caused by showing the pad pass before the counter is attached.
        QCoreApplication::processEvents();
        kt::PaintCounter paints(&pad);
        emit global_settings.settings_changed(SETTINGS_MIDI);
        EXPECT_EQ(paints.paints, 0) << "another category";
        // No events are processed between the signal and the check, so what counts is a paint done
        // while the signal is delivered.
        emit global_settings.settings_changed(SETTINGS_SKIN);
        EXPECT_EQ(paints.paints, deckMask ? 1 : 0);
    }
}

TEST_F(Pad, EmptySkinValueIsSentAsSetAndAZeroSizePadSendsNothing)
{
    // Without a number in the skin the value's kind is VALUE_set, and the pad still sends one
    // action for each axis.
    make(QSize(100, 80), QString());
    press(QPoint(1, 1));
    move(QPoint(30, 1));
    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_set);
    release(QPoint(30, 1));
    rec.sent.clear();
    // A pad without width or height gives no range to turn a thumb position into a value, so even
    // a full press, move and release must stay silent.
    make(QSize(0, 0));
    press(QPoint(0, 0));
    move(QPoint(5, 5));
    release(QPoint(5, 5));
    EXPECT_TRUE(rec.sent.isEmpty());
    // The picture is not looked at; painting at size zero has to finish.
    display_test::grab(w.get());
}

// A round jog of 100 by 100 on channel 1, its midpoint at (50, 50). The learned list gets three
// numbers for a learned control: action, channel and value kind.
struct Jog : ::testing::Test {
    QWidget host;
    Recorder rec;
    std::unique_ptr<view::scratch_view> w;
    QList<int> learned;
    QMetaObject::Connection learning;

    Jog()
    {
        model::scratch m;
        m.pos = QPoint(0, 0);
        m.size = QSize(100, 100);
        m.chann = 1;
        m.mask_rect = QRect(0, 0, 100, 100);
        m.elliptic = true;
        w = std::make_unique<view::scratch_view>(&host, &m, nullptr);
        QObject::connect(w.get(), &view::scratch_view::do_action, &rec, &Recorder::take);
        // The lambda holds this and the connection has no receiver object that would end it, so
        // the handle is kept for the destructor to disconnect.
        learning = QObject::connect(&global_settings, &app_settings::control_learned,
                                    [this](UIActionEnum a, int ch, control_value v) {
                                        learned << int(a) << ch << int(v.kind);
                                    });
    }
    ~Jog() override
    {
        QObject::disconnect(learning);
        // Put back here as well, because a failed ASSERT leaves the test before its own reset.
        global_settings.learn_mode = false;
    }
    // A point 40 pixels from the midpoint. Screen y grows downwards, so growing angles run
    // clockwise: 0 gives (90, 50) and 90 gives (50, 90). Rounding to whole pixels shifts the angle
    // a little, hence the tolerances in the tests.
    static QPoint onRim(double degrees)
    {
        const double a = qDegreesToRadians(degrees);
        return QPoint(int(std::lround(50 + 40 * std::cos(a))), int(std::lround(50 + 40 * std::sin(a))));
    }
    void press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { view_test::mouse(w.get(), QEvent::MouseButtonPress, at, b, b); }
    void move(QPoint at) { view_test::mouse(w.get(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        view_test::mouse(w.get(), QEvent::MouseButtonRelease, at, b, Qt::NoButton);
    }
};

TEST_F(Jog, TurnsBecomeScratchAmounts)
{
    EXPECT_EQ(w->objectName(), QStringLiteral("scratch1"));
    press(QPoint(90, 50));  // three o'clock
    move(QPoint(50, 90));   // a quarter turn clockwise: six o'clock
    release(QPoint(50, 90));
    ASSERT_EQ(rec.sent.size(), 3);
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_set);
    EXPECT_TRUE(rec.sent[0].value.pressed);
    EXPECT_EQ(rec.sent[1].action, UI_scratch);
    EXPECT_EQ(rec.sent[1].value.kind, VALUE_increment);
    // A full turn is 32766 units, so a quarter is 8191.5; the fraction is kept.
    EXPECT_EQ(rec.sent[1].value.number, 8191.5);
    EXPECT_TRUE(rec.sent[1].value.pressed);
    EXPECT_EQ(rec.sent[2].value.kind, VALUE_set);
    EXPECT_FALSE(rec.sent[2].value.pressed);

    // One turn in small moves adds up to a full turn, either way round.
    for (int direction : {1, -1}) {
        rec.sent.clear();
        press(onRim(0));
        // Steps of 10 degrees are about 910 units, below the 2048 up to which a move through angle
        // 0 counts directly.
        for (int d = 10; d <= 360; d += 10)
            move(onRim(direction * d));
        release(onRim(0));
        double total = 0;
        for (const auto& s : rec.sent)
            if (s.value.kind == VALUE_increment || s.value.kind == VALUE_decrement) {
                EXPECT_EQ(s.value.kind, direction > 0 ? VALUE_increment : VALUE_decrement);
                // The number is a size without sign and the kind tells the direction, so both ways
                // round add up to plus 32766.
                total += s.value.number;
            }
        EXPECT_NEAR(total, 32766, 60) << direction;
    }
}

// Across the left of the midpoint (where the angle jumps between +pi and -pi) a move
// counts along the shorter arc; across its right (through angle 0) it counts directly up
// to 2048 units (22.5 degrees), and a longer one as if it had gone the other way round.
TEST_F(Jog, MovesAcrossEitherSideOfTheMidpoint)
{
    struct Case {
        QPoint from, to;
        double degrees;  // clockwise on screen
    } cases[] = {
        {onRim(-10), onRim(10), 20},     // through three o'clock, within 22.5 degrees
        {onRim(10), onRim(-10), -20},
        {onRim(-30), onRim(30), -300},   // through three o'clock, more than 22.5 degrees
        {onRim(30), onRim(-30), 300},
        {onRim(170), onRim(190), 20},    // through nine o'clock
        {onRim(190), onRim(170), -20},
        {onRim(100), onRim(260), 160},   // through nine o'clock, a long move
        {QPoint(90, 50), QPoint(70, 50), 0},  // towards the midpoint
        {QPoint(50, 50), QPoint(50, 90), 90}, // from the exact centre: angle 0
    };
    for (const Case& c : cases) {
        const double d = view::scratch_view::turnBetween(c.from, c.to, QSize(100, 100));
        // Half a turn is 16383 units, so 20 degrees are about 1820. The allowance of 200 units is
        // some 2.2 degrees, while one pixel on the rim is about 1.4.
        EXPECT_NEAR(d, c.degrees / 180.0 * 16383, 200) << c.degrees;
    }
}

TEST_F(Jog, OtherButtonsAndLearnMode)
{
    press(QPoint(90, 50), Qt::RightButton);
    // The helper still reports the left button as held, so the silence has to come from the
    // refused press and not from the button state.
    move(QPoint(50, 90));
    release(QPoint(50, 90), Qt::RightButton);
    EXPECT_TRUE(rec.sent.isEmpty()) << "the right button holds nothing";
    EXPECT_FALSE(w->isPressed());

    // In learn mode the press is offered to learning and holds nothing; the moves and the
    // release that follow are sent as ever.
    global_settings.learn_mode = true;
    press(QPoint(90, 50));
    EXPECT_TRUE(rec.sent.isEmpty());
    // Three numbers, so learning was offered the control once, with VALUE_auto in place of a jog
    // amount.
    EXPECT_EQ(learned, (QList<int>{UI_scratch, 1, VALUE_auto}));
    move(QPoint(50, 90));
    release(QPoint(50, 90));
    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_increment);
    // The amount is marked as pressed although the press itself was never sent.
    EXPECT_TRUE(rec.sent[0].value.pressed);
    EXPECT_EQ(rec.sent[1].value.kind, VALUE_set);
    EXPECT_FALSE(rec.sent[1].value.pressed);
    const QImage img = display_test::grab(w.get());
    EXPECT_TRUE(display_test::near(img.pixel(50, 50), QColor(255, 255, 0, 100), 3)) << "shown in yellow";
    global_settings.learn_mode = false;
    EXPECT_EQ(qAlpha(display_test::grab(w.get()).pixel(50, 50)), 0) << "invisible otherwise";
}

TEST(Logo, PaintsItsPictureOnceScaled)
{
    QImage tex(300, 100, QImage::Format_ARGB32_Premultiplied);
    tex.fill(Qt::black);
    // The painter is a temporary that ends with this statement, so the picture is complete before
    // a logo reads it. The patch has the logo's unscaled size and lies at its graph_pos.
    QPainter(&tex).fillRect(QRect(100, 20, 60, 30), QColor(0, 200, 100));
    QWidget host;
    model::logo m;
    m.pos = QPoint(10, 10);
    m.size = QSize(60, 30);
    m.graph_pos = QPoint(100, 20);
    view::logo_view logo(&host, &m, &tex);
    EXPECT_EQ(logo.objectName(), QStringLiteral("logo_view"));
    EXPECT_EQ(qAlpha(display_test::grab(&logo).pixel(30, 15)), 0) << "nothing before the first scale";
    // Different factors for the two axes: (10, 10) with 60 by 30 becomes (20, 10) with 120 by 30.
    logo.resize_received(2.0f, 1.0f);
    EXPECT_EQ(logo.geometry(), QRect(20, 10, 120, 30));
    const QImage img = display_test::grab(&logo);
    // The 60 by 30 patch keeps its shape in the 120 by 30 widget and stands at the left, so x 30
    // is painted and x 100 is not.
    EXPECT_TRUE(display_test::near(img.pixel(30, 15), QColor(0, 200, 100)));
    EXPECT_EQ(qAlpha(img.pixel(100, 15)), 0) << "its own aspect ratio: the right part stays empty";

    // A graph_pos of (-1, -1) means no picture, so nothing appears even after scaling.
    m.graph_pos = QPoint(-1, -1);
    view::logo_view none(&host, &m, &tex);
    none.resize_received(1.0f, 1.0f);
    EXPECT_EQ(qAlpha(display_test::grab(&none).pixel(30, 15)), 0);
}

} // namespace
