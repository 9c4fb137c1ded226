// The skin fader and knob: thumb geometry, what a drag sends, the engine's values and the
// shadow thumb.

#include "view_support.h"

#include "app/bus/AudioProperty.h"
#include "app/bus/audiotypes.h"
#include "app/app_settings.h"
#include "app/bus/deck_reports.h"
#include "audio/deck/EffectBank.h"
#include "model/slider.h"
#include "view/slider_view.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

// The toolkit's own entry for a window system's mouse event: the toolkit tells clicks from
// double clicks by their time and place.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

using namespace dj;
using view_test::Recorder;
using view_test::mouse;

namespace {

// Builds a slider description in memory, so no skin is loaded. Only orientation 1 gets the tall
// 20x200 shape; the others start as 200x20, and the knob tests that need another size set it
// afterwards.
std::unique_ptr<model::slider> fader(UIActionEnum action, int channel, int orientation, int direction = 0)
{
    auto m = std::make_unique<model::slider>();
    m->pos = QPoint(0, 0);
    m->size = orientation == 1 ? QSize(20, 200) : QSize(200, 20);
    control_value v;
    v.kind = VALUE_set;
    m->action = action;
    m->chann = channel;
    m->value = v;
    // The three click actions get copies of the value. A test that later changes m->value.number
    // has to assign them again, or the clicks keep the old number.
    m->leftclick = m->rightclick = m->dblclick = {action, channel, v};
    m->orientation = orientation;
    m->direction = direction;
    m->normal = view_test::slot(0, 0);
    m->thumb_normal = view_test::slot(1, 1);
    m->thumb_size = orientation == 1 ? QSize(20, 9) : QSize(9, 20);
    return m;
}

// Payload of an engine report. With pending set, the slider keeps its own value and shows the
// reported one as the shadow thumb.
AudioProp prop(double ui, bool pending = false)
{
    AudioProp p;
    p.ui_value = ui;
    p.takeover_pending = pending;
    return p;
}

// Sliders are children of host but are owned by the unique_ptr of the test body, so they go before
// host does and are not deleted twice. The tests share the texture, the host window and the
// recorder through this fixture.
struct SliderFixture : ::testing::Test {
    QImage tex = view_test::texture();
    QWidget host;
    Recorder rec;
    // Callers often pass a temporary model, as in make(*fader(...)), which dies at the end of that
    // statement. The view must therefore have copied what it needs from the model by the time its
    // constructor returns. The texture lives as long as the fixture.
    std::unique_ptr<view::slider_view> make(const model::slider& m)
    {
        auto s = std::make_unique<view::slider_view>(&host, &m, &tex);
        // From here on, what the slider sends lands in rec.sent in order, which is what the input
        // tests read.
        QObject::connect(s.get(), &view::slider_view::do_action, &rec, &Recorder::take);
        return s;
    }
    // global_settings outlives a test. Learn mode left on would make the presses of later tests be
    // reported instead of sent, and TearDown runs even when an ASSERT ends the test early.
    void TearDown() override { global_settings.setLearnMode(false); }
};

using SliderGeometry = SliderFixture;
using SliderInput = SliderFixture;
using SliderFeedback = SliderFixture;

// The thumb's near edge travels 200 - 9 = 191 pixels, so value 32766 puts it at 191 and not at
// 200. Vertical tracks run the other way: value 0 is at y = 191.
TEST_F(SliderGeometry, ThumbFollowsTheValueAlongTheTrack)
{
    struct Case {
        int orientation, direction, value;
        QPoint topLeft;
    };
    // 200-pixel track, 9-pixel thumb (half 4).
    const Case cases[] = {
        {0, 0, 0, {0, 0}},       {0, 0, 32766, {191, 0}}, // horizontal, value 0 at the left
        {0, 2, 0, {191, 0}},     {0, 2, 32766, {0, 0}},   // "left": inverted
        {1, 0, 0, {0, 191}},     {1, 0, 32766, {0, 0}},   // vertical, value 0 at the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << "/" << c.direction << "/" << c.value);
        auto s = make(*fader(UI_level, 1, c.orientation, c.direction));
        s->handle_audio_prop(c.value, false);
        EXPECT_EQ(s->thumbRect().topLeft(), c.topLeft);
    }
    // The thumb keeps its skin size when the window doubles.
    auto s = make(*fader(UI_level, 1, 0));
    s->resize_received(2.0f, 2.0f);
    EXPECT_EQ(s->geometry(), QRect(0, 0, 400, 40));
    EXPECT_EQ(s->thumbRect().width(), 9);
    // Scales apply to the skin's rectangle, not to the current one: 1.0 after 2.0 gives 200x20
    // again, where scaling the current size would leave 400x40.
    s->resize_received(1.0f, 1.0f);
    EXPECT_EQ(s->geometry(), QRect(0, 0, 200, 20));
}

TEST_F(SliderGeometry, SensibilityAndKnobFrames)
{
    // The factor is 1 + percent / 100, so 50 gives 1.5 and -50 gives 0.5. At -100 it would be 0
    // and at -300 it would be -2; a drag is divided by the factor, so such results fall back to 1.
    for (auto [percent, factor] : {std::pair{0, 1.0f}, {50, 1.5f}, {-50, 0.5f}, {-100, 1.0f}, {-300, 1.0f}}) {
        auto m = fader(UI_level, 1, 0);
        m->thumb_sensibility = percent;
        EXPECT_FLOAT_EQ(make(*m)->sensibilityFactor(), factor) << percent;
    }
    auto m = fader(UIActionEnum(36), 1, 3);
    m->size = QSize(16, 16);
    m->nb_normal = 10;
    m->nbx_normal = 4;
    // The frame count is nb_normal itself; 10 is not rounded to a multiple of nbx_normal, such as
    // 8 or 12.
    EXPECT_EQ(make(*m)->frameCount(), 10);
}

TEST_F(SliderInput, DragAcrossTheTrackSendsTheWholeRangeWithoutMovingThePointer)
{
    auto s = make(*fader(UI_level, 1, 0));
    // The press lands at x = 100 while the thumb stands at 0. It must send the current value, 0,
    // and not jump to the pointer.
    mouse(s.get(), QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].value.number, 0);
    EXPECT_TRUE(rec.sent[0].value.pressed);
    // The drag is measured from the pointer's own steps.
    mouse(s.get(), QEvent::MouseMove, {150, 10}, Qt::NoButton, Qt::LeftButton);
    // 50 pixels of the 200-pixel track are a quarter of the scale: 32766 * 50 / 200 = 8191.5, cut
    // to 8191. The divisor is the whole track, not the 191 pixels the thumb travels, which would
    // give 8577.
    EXPECT_EQ(rec.sent.last().value.number, 8191);
    // This step and the next run past the ends of the track on purpose: the value stops at 32766
    // and at 0 instead of overshooting.
    mouse(s.get(), QEvent::MouseMove, {400, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(rec.sent.last().value.number, 32766);
    EXPECT_EQ(s->value(), 32766);
    mouse(s.get(), QEvent::MouseMove, {-300, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(rec.sent.last().value.number, 0);
    mouse(s.get(), QEvent::MouseButtonRelease, {-300, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(rec.sent.last().action, UI_level);
    EXPECT_EQ(rec.sent.last().channel, 1);
    EXPECT_FALSE(rec.sent.last().value.pressed);
    EXPECT_EQ(rec.sent.last().value.kind, VALUE_set);
}

// A click's release puts the pointer back on the thumb's centre, and the toolkit takes that
// move for the user's: a press where the pointer was put, in the double-click time, is still
// the second click of a double click, wherever the first one was. A press that comes later,
// or after the user moved the mouse away, is a click of its own; so is a first press that
// was dragged away and back (no click), and the third press of a quick triple click.
TEST_F(SliderInput, ADoubleClickIsTakenWhereTheFirstClickPutThePointer)
{
    struct Case {
        const char* name;
        int x;     // the first click, as a distance from the thumb's left edge
        int wait;  // ms between the clicks
        int moved; // how far the user moved the mouse after the first click
        bool doubleClick;
        int dragged = 0; // how far the first press was dragged away and back before its release
    };
    // The interval is a platform setting, so the waits are built from it rather than from a fixed
    // number.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // The thumb is 40 pixels wide here, so x = 0 and x = 39 are its outermost columns, 20 is its
    // centre and 90 lies beside it.
    const Case cases[] = {
        {"thumb's left column", 0, 40, 0, true},
        {"thumb's right column", 39, 40, 0, true},
        {"beside the thumb", 90, 40, 0, true},
        {"the thumb's centre", 20, 40, 0, true},
        {"slower than a double click", 0, interval + 50, 0, false},
        {"moved away meanwhile", 0, 40, 30, false},
        {"first press dragged away and back", 0, 40, 0, false, 30},
    };
    // The events go in through the native window, so the host needs a real, exposed one:
    // windowHandle() is null until it has been created.
    host.setGeometry(100, 100, 400, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Event times are counted by hand, so the gaps between clicks do not depend on how fast the
    // test runs.
    ulong time = 500000;
    Qt::MouseButtons held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.sent.clear();
        time += ulong(interval) + 100; // apart from the case before
        auto m = fader(UI_pitch, 1, 0);
        m->thumb_size = QSize(40, 20);
        // fader() gives the three click actions the same value. A different kind for the double
        // click is what lets the checks below tell which action was sent.
        m->dblclick.value.kind = VALUE_reset;
        auto s = make(*m);
        s->move(50, 40);
        // A child created after its parent was shown stays hidden until it is shown itself.
        s->show();
        QCoreApplication::processEvents();
        const QRect thumb = s->thumbRect();
        // Sends one event to the window, not to the slider, so that the toolkit makes its own
        // choice of target and of click or double click. It takes a position in slider coordinates
        // and moves the clock on by 20 ms first. With a wait of 40 the two presses are therefore
        // 20 + 40 + 20 = 80 ms apart.
        auto send = [&](QEvent::Type type, QPoint at) {
            time += 20;
            // The state holds the buttons down after the event, so it is empty for a release.
            held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            const QPoint local = s->mapTo(&host, at);
            qt_handleMouseEvent(host.windowHandle(), local, host.mapToGlobal(local), held, Qt::LeftButton, type,
                                Qt::NoModifier, int(time));
            QCoreApplication::processEvents();
        };
        const QPoint first(thumb.left() + c.x, 10);
        send(QEvent::MouseButtonPress, first);
        // The press ends where it began, so its place alone would not tell it from a click; the
        // movement in between is what must rule out the double click.
        if (c.dragged) {
            send(QEvent::MouseMove, first + QPoint(c.dragged, 0));
            send(QEvent::MouseMove, first);
        }
        send(QEvent::MouseButtonRelease, first);
        ASSERT_EQ(s->mapFromGlobal(QCursor::pos()).x(), thumb.left() + 20) << "put back on the thumb";
        time += ulong(c.wait);
        // The second press is aimed at the pointer's present place, not at the first click. With x
        // = 90 the two are 70 pixels apart, and the pair must still count as a double click.
        const QPoint second = s->mapFromGlobal(QCursor::pos()) + QPoint(c.moved, 0);
        send(QEvent::MouseButtonPress, second);
        send(QEvent::MouseButtonRelease, second);
        const int n = int(rec.sent.size());
        // Two presses and two releases make at least four sends. The dragged case may add more in
        // between, so the second click is read from the end of the list.
        ASSERT_GE(n, 4);
        EXPECT_EQ(rec.sent[n - 2].value.kind, c.doubleClick ? VALUE_reset : VALUE_set);
        EXPECT_TRUE(rec.sent[n - 2].value.pressed);
        EXPECT_EQ(rec.sent[n - 1].value.kind, c.doubleClick ? VALUE_reset : VALUE_set);
        EXPECT_FALSE(rec.sent[n - 1].value.pressed);
        // Only the first case meets both conditions, so the triple click is tried once.
        if (c.doubleClick && c.x == 0) {
            // A third press at once, where the pointer stands: a click of its own.
            rec.sent.clear();
            const QPoint third = s->mapFromGlobal(QCursor::pos()) + QPoint(3, 0);
            send(QEvent::MouseButtonPress, third);
            send(QEvent::MouseButtonRelease, third);
            ASSERT_FALSE(rec.sent.isEmpty());
            EXPECT_NE(rec.sent.first().value.kind, VALUE_reset) << "the third press of a triple click";
        }
    }
}

TEST_F(SliderInput, KnobsTurnWithVerticalMovementScaledBySensibility)
{
    // A rise of 10 pixels on a 40-pixel knob is 32766 * 10 / 40 = 8191.5; from 100 that ends at
    // 8291. Sensibility 100 doubles the factor and halves the step to 4095.75, which ends at 4195.
    for (auto [percent, expected] : {std::pair{0, 8291}, {100, 4195}}) {
        auto m = fader(UIActionEnum(36), 1, 2);
        m->size = QSize(40, 40);
        m->thumb_sensibility = percent;
        auto knob = make(*m);
        knob->handle_audio_prop(100, false);
        mouse(knob.get(), QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
        mouse(knob.get(), QEvent::MouseMove, {20, 10}, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(knob->value(), expected) << percent;
        mouse(knob.get(), QEvent::MouseMove, {20, -500}, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(knob->value(), 32766) << "stops at the top";
    }
}

TEST_F(SliderInput, DragEndsWithAReleaseWhenTheWindowLosesFocusOrTheSliderIsHidden)
{
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "window deactivated");
        rec.sent.clear();
        auto s = make(*fader(UI_level, 1, 0));
        host.show();
        // The slider has to be visible, or hiding its parent would bring it no hide event. In the
        // second round the host is already on screen, so the new child needs its own show().
        s->show();
        mouse(s.get(), QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::LeftButton);
        if (hide) {
            host.hide(); // the panel around it closes
        } else {
            // Sent straight to the slider, so the test does not depend on a window manager moving
            // the focus.
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(s.get(), &deactivate);
        }
        ASSERT_EQ(rec.sent.size(), 2);
        EXPECT_FALSE(rec.sent.last().value.pressed);
        // The real release arrives after the drag has already been ended. It must send nothing, or
        // the receiver would get two releases for one press.
        mouse(s.get(), QEvent::MouseButtonRelease, {100, 10}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(rec.sent.size(), 2);
    }
}

TEST_F(SliderInput, RelativeSlidersSendStepsRiseAsMinus)
{
    auto m = fader(UIActionEnum(54), 1, 0);
    m->relative = true;
    m->thumb_size = QSize(20, 20);
    auto s = make(*m);
    mouse(s.get(), QEvent::MouseButtonPress, {70, 10}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(rec.sent.size(), 1);
    // Unlike the plain fader above, the press moves the thumb to the pointer. Its centre travels
    // 200 - 20 = 180 pixels starting at 10, so x = 70 gives 32766 * 60 / 180 = 10922. The step
    // sent with the press is still 0.
    EXPECT_EQ(s->value(), 10922);
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_increment);
    EXPECT_EQ(rec.sent[0].value.number, 0);
    mouse(s.get(), QEvent::MouseMove, {80, 10}, Qt::NoButton, Qt::LeftButton);
    // The number is a size without sign and the kind carries the direction. Ten pixels to the
    // right are 32766 * 10 / 180 = 1820.33, sent as a decrement of 1820, and the way back is an
    // increment of the same size.
    EXPECT_EQ(rec.sent.last().value.kind, VALUE_decrement);
    EXPECT_EQ(rec.sent.last().value.number, 1820);
    mouse(s.get(), QEvent::MouseMove, {70, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(rec.sent.last().value.kind, VALUE_increment);
    EXPECT_EQ(rec.sent.last().value.number, 1820);
}

TEST_F(SliderInput, WheelStepIsSentAsItFallsAndWaitsForTheEngine)
{
    // Past the top of the scale too: the engine takes the value.
    for (auto [direction, expected] : {std::pair{0, 32820}, {1, 32580}}) {
        rec.sent.clear();
        auto s = make(*fader(UI_level, 1, 0, direction));
        s->handle_audio_prop(32700, false);
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(s.get(), &e);
        ASSERT_EQ(rec.sent.size(), 1);
        EXPECT_EQ(rec.sent[0].value.number, expected);
        // The slider does not move on its own account here; its value changes when the engine
        // reports back.
        EXPECT_EQ(s->value(), 32700);
    }
}

TEST_F(SliderInput, LearnModeReportsInsteadOfSending)
{
    auto s = make(*fader(UI_level, 2, 0));
    int learned = 0;
    // Counts the reports that carry this slider's own action and channel; others add 0. Press,
    // move and release together must give two, not three.
    auto c = QObject::connect(&global_settings, &app_settings::control_learned,
                              [&](UIActionEnum a, int ch, control_value) { learned += a == UI_level && ch == 2; });
    global_settings.setLearnMode(true);
    mouse(s.get(), QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::LeftButton);
    mouse(s.get(), QEvent::MouseMove, {150, 10}, Qt::NoButton, Qt::LeftButton);
    mouse(s.get(), QEvent::MouseButtonRelease, {150, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(rec.sent.isEmpty());
    EXPECT_EQ(learned, 2);
    // The lambda holds a reference to the local counter while global_settings lives on, so the
    // connection must end before the test returns.
    QObject::disconnect(c);
}

TEST_F(SliderFeedback, EngineValuesMoveTheSliderWithoutEchoAndShadowWhileNotTakenOver)
{
    auto s = make(*fader(UI_level, 1, 0));
    // Both the property and the channel have to match. This report and the next each get one of
    // them wrong, and the value stays at 0.
    s->received_audio_property_changed(AUDIO_deck_volume, 2, QVariant::fromValue(prop(5000)));
    EXPECT_EQ(s->value(), 0) << "another deck's report";
    s->received_audio_property_changed(AUDIO_master_volume, 1, QVariant::fromValue(prop(5000)));
    EXPECT_EQ(s->value(), 0) << "another parameter's report";

    s->received_audio_property_changed(AUDIO_deck_volume, 1, QVariant::fromValue(prop(8000)));
    EXPECT_EQ(s->value(), 8000);
    EXPECT_EQ(s->engineValue(), 8000);
    // -1 stands for no shadow, since 0 is a real position.
    EXPECT_EQ(s->shadowValue(), -1);

    s->received_audio_property_changed(AUDIO_deck_volume, 1, QVariant::fromValue(prop(20000, true)));
    EXPECT_EQ(s->value(), 8000);
    EXPECT_EQ(s->shadowValue(), 20000);
    // The thumb's centre is at 4 + 20000 / 32766 * 191 = 120.58, cut to 120, so the left edge is
    // at 116. The cut comes before the half width is taken off.
    EXPECT_EQ(s->shadowThumbRect().left(), int(4 + 20000.0f / 32766 * 191) - 4);

    // A report without the pending flag moves the slider and clears the shadow in one go.
    s->received_audio_property_changed(AUDIO_deck_volume, 1, QVariant::fromValue(prop(9000)));
    EXPECT_EQ(s->value(), 9000);
    EXPECT_EQ(s->shadowValue(), -1);
    EXPECT_TRUE(rec.sent.isEmpty()) << "an engine value is never sent back";

    // A payload of the wrong type reads as zero.
    s->received_audio_property_changed(AUDIO_deck_volume, 1, QVariant(QStringLiteral("x")));
    EXPECT_EQ(s->value(), 0);
}

TEST_F(SliderFeedback, PitchBendAndEndlessLoopKnobs)
{
    auto pitch = make(*fader(UI_pitch, 1, 0));
    pitch->received_audio_property_changed(AUDIO_pitch, 1, QVariant::fromValue(prop(16383)));
    pitch->received_audio_property_changed(AUDIOEnum(96), 1, 0.03);
    // A bend of 0.03 is a quarter of the scale: 16383 + 8191.5, cut to 24574.
    EXPECT_EQ(pitch->value(), 24574);
    pitch->received_audio_property_changed(AUDIOEnum(96), 1, -0.07);
    // The bend counts from the last pitch report, not from the value shown. -0.07 is 19113 below
    // 16383 and stops at 0; taken from the 24574 on show it would have left 5460.
    EXPECT_EQ(pitch->value(), 0);
    pitch->received_audio_property_changed(AUDIO_pitch_range, 2, 12);
    EXPECT_EQ(pitch->pitchRangeIndex(), 9);

    struct Case {
        int start;
        double step;
        int shown;
    };
    // These reports carry a step, not a position. 32700 + 100 passes the top and restarts at 1
    // without carrying the rest over; 50 - 100 falls below 0 and goes to 32766. 32666 + 100 lands
    // exactly on 32766, which already wraps to 1.
    for (const Case& c : {Case{32700, 100, 1}, Case{50, -100, 32766}, Case{32666, 100, 1}}) {
        auto knob = make(*fader(UIActionEnum(54), 1, 3));
        knob->handle_audio_prop(c.start, false);
        knob->received_audio_property_changed(AUDIOEnum(75), 1, QVariant::fromValue(prop(c.step)));
        EXPECT_EQ(knob->value(), c.shown) << c.start;
    }
}

TEST_F(SliderFeedback, BankWetnessFollowsItsDeckOnly)
{
    AUDIOEffectBankActivationStatus bank;
    bank.wetness1 = 0.5f;
    bank.wetness2 = 0.25f;
    auto deck1 = make(*fader(UIActionEnum(181), 1, 0));
    deck1->received_audio_property_changed(AUDIOEnum(102), 1, QVariant::fromValue(bank));
    // 0.5 * 32766 = 16383 comes from wetness1. The other field would give 8191, so a mix-up of the
    // two would show.
    EXPECT_EQ(deck1->value(), 16383);
    auto deck3 = make(*fader(UIActionEnum(181), 3, 0));
    deck3->received_audio_property_changed(AUDIOEnum(102), 3, QVariant::fromValue(bank));
    // Deck 3 has no wetness in this record, so even a report on its own channel leaves it at 0.
    EXPECT_EQ(deck3->value(), 0);
}

TEST_F(SliderFeedback, EffectKnobsFollowTheirSlotsEffectParameter)
{
    // Effect i has parameter p at 1000 * (i + 1) + p on the UI scale; slots hold 2 and 0;
    // the current effect is 1.
    AUDIOEffectBankReport report;
    // The values differ for every effect and parameter, so the number shown tells which one was
    // read. Parameters count from 0 here and from 1 in the action names: 3001 is effect 2 read
    // through UI_set_effect_param2.
    for (int i = 0; i < 3; ++i) {
        AUDIOEffect e;
        for (int p = 0; p < 6; ++p)
            e.params[size_t(p)].uiValue = 1000 * (i + 1) + p;
        report.effects << e;
    }
    // Slot numbers on the knobs count from 1, so slot 1 is the first entry, effect 2, and slot 2
    // is effect 0.
    report.slotList = {2, 0};
    report.current = 1;
    struct Case {
        UIActionEnum action;
        double number; // the slot the knob names, 0 for the current effect
        int channel;
        int shown;
    };
    const Case cases[] = {
        {UI_set_effect_param2, 1, 1, 3001}, // slot 1: effect 2, parameter 2
        {UI_set_effect_param1, 2, 1, 1000}, // slot 2: effect 0
        {UI_set_effect_param5, 0, 1, 2004}, // the current effect
        {UI_set_effect_param1, 3, 1, 2000}, // a slot past the list: the current effect
        {UI_set_effect_param1, 1, 2, 0},    // the other bank's report
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " slot " << c.number);
        auto m = fader(c.action, c.channel, 0);
        m->value.number = c.number;
        m->leftclick = m->rightclick = m->dblclick = {c.action, c.channel, m->value};
        auto s = make(*m);
        s->received_audio_property_changed(AUDIO_effects, 1, QVariant::fromValue(report));
        EXPECT_EQ(s->value(), c.shown);
    }
    // An empty list or a current effect outside it changes nothing.
    auto s = make(*fader(UI_set_effect_param1, 1, 0));
    // 777 is neither 0 nor a value in the report, so a slider that was reset or wrongly updated
    // would be noticed.
    s->handle_audio_prop(777, false);
    s->received_audio_property_changed(AUDIO_effects, 1, QVariant::fromValue(AUDIOEffectBankReport()));
    AUDIOEffectBankReport stray = report;
    // The report holds three effects, so index 9 is outside the list.
    stray.current = 9;
    s->received_audio_property_changed(AUDIO_effects, 1, QVariant::fromValue(stray));
    EXPECT_EQ(s->value(), 777);
    EXPECT_TRUE(rec.sent.isEmpty());
}

TEST_F(SliderFeedback, SampleVolumeFollowsItsSlotOfItsDeck)
{
    AUDIOSamples deck2;
    for (int i = 1; i <= 3; ++i) {
        AUDIOSample e;
        e.slot = i;
        e.volume.ui_value = 10000 * i;
        deck2.samples << e;
    }
    // The channel is 1000 * deck + slot: 2003 is slot 3 of deck 2. The other three should ignore
    // deck 2's report: 2 names no slot, 1003 belongs to deck 1, and 2004 is a slot the report does
    // not hold.
    auto slot3 = make(*fader(UI_sample_volume, 2003, 0));
    auto deckWide = make(*fader(UI_sample_volume, 2, 0));
    auto deck1 = make(*fader(UI_sample_volume, 1003, 0));
    auto past = make(*fader(UI_sample_volume, 2004, 0));
    for (auto* s : {slot3.get(), deckWide.get(), deck1.get(), past.get()})
        s->received_audio_property_changed(AUDIO_samples, 2, QVariant::fromValue(deck2));
    EXPECT_EQ(slot3->value(), 30000);
    EXPECT_EQ(deckWide->value(), 0);
    EXPECT_EQ(deck1->value(), 0);
    EXPECT_EQ(past->value(), 0);
}

TEST_F(SliderFeedback, LimitReportsMoveTheirThumb)
{
    // Makes a slider with two thumbs, a low and a high limit. The knob number goes into the click
    // actions as well, because fader() has already copied the value.
    auto limits = [&](UIActionEnum action, int channel, double knob) {
        auto m = fader(action, channel, 5);
        m->value.number = knob;
        m->leftclick = m->rightclick = m->dblclick = {action, channel, m->value};
        return make(*m);
    };
    // Banks count from 0 and channels from 1, so a slider on channel 2 takes reports of bank 1,
    // and one on channel 1 takes bank 0.
    auto limit = [](int bank, bool lower, int value, int knob) {
        AUDIOEffectLimitInfo info;
        info.bank = bank;
        info.lower = lower;
        info.limit = value;
        info.knob = knob;
        return QVariant::fromValue(info);
    };
    auto knob1 = limits(UI_set_limits_param1, 2, 1);
    knob1->received_audio_property_changed(AUDIO_effect_param_limit, 2, limit(1, true, 5000, 1));
    knob1->received_audio_property_changed(AUDIO_effect_param_limit, 2, limit(1, false, 30000, 1));
    EXPECT_EQ(knob1->lowValue(), 5000);
    EXPECT_EQ(knob1->highValue(), 30000);
    // Another knob, another bank, or the bank on the wrong channel: nothing moves.
    knob1->received_audio_property_changed(AUDIO_effect_param_limit, 2, limit(1, true, 7000, 2));
    knob1->received_audio_property_changed(AUDIO_effect_param_limit, 2, limit(0, true, 7000, 1));
    knob1->received_audio_property_changed(AUDIO_effect_param_limit, 1, limit(0, true, 7000, 1));
    EXPECT_EQ(knob1->lowValue(), 5000);

    // The wetness limits arrive under a property of their own. The report names the high limit, so
    // the low thumb must stay at 0.
    auto wet = limits(UI_set_wetness_lmits, 1, 0);
    wet->received_audio_property_changed(AUDIO_effect_wetness_limit, 1, limit(0, false, 20000, 0));
    EXPECT_EQ(wet->highValue(), 20000);
    EXPECT_EQ(wet->lowValue(), 0);

    // While the high thumb is dragged, a low-limit report goes to the dragged thumb.
    knob1->resize_received(1, 1);
    knob1->received_audio_property_changed(AUDIO_effect_param_limit, 2, limit(1, true, 5000, 1));
    // The thumbs stand at 5000 and 30000, far enough apart for a press on this centre to take the
    // high one.
    const QPoint high = knob1->highThumbRect().center();
    mouse(knob1.get(), QEvent::MouseButtonPress, high, Qt::LeftButton, Qt::LeftButton);
    knob1->received_audio_property_changed(AUDIO_effect_param_limit, 2, limit(1, true, 25000, 1));
    EXPECT_EQ(knob1->highValue(), 25000);
    EXPECT_EQ(knob1->lowValue(), 5000);
    mouse(knob1.get(), QEvent::MouseButtonRelease, high, Qt::LeftButton, Qt::NoButton);
}

TEST_F(SliderFeedback, ZoomSliderSendsItsStartValueOnceAtItsFirstPaint)
{
    QWidget hiddenPanel(&host);
    // A child hidden explicitly stays hidden when its parent is shown, so this panel's slider gets
    // no paint from host.show().
    hiddenPanel.hide();
    auto m = fader(UI_zoom, 1, 0);
    m->value.number = 12;
    m->leftclick = m->rightclick = m->dblclick = {UI_zoom, 1, m->value};
    // Built by hand because make() would put it straight on the host. It is declared after its
    // panel, so it is destroyed first and the panel does not delete it too.
    auto inPanel = std::make_unique<view::slider_view>(&hiddenPanel, m.get(), &tex);
    QObject::connect(inPanel.get(), &view::slider_view::do_action, &rec, &Recorder::take);
    auto shown = make(*m);
    EXPECT_TRUE(rec.sent.isEmpty()) << "nothing before the first paint";

    host.show();
    // grab() renders the widget and so brings a paint event. If showing the host has already
    // painted it, the count is still one.
    shown->grab(); // a paint
    ASSERT_EQ(rec.sent.size(), 1) << "the slider in the hidden panel is not painted";
    EXPECT_EQ(rec.sent[0].action, UI_zoom);
    // The start value goes out on channel 0 although the model names channel 1.
    EXPECT_EQ(rec.sent[0].channel, 0);
    EXPECT_EQ(rec.sent[0].value.number, 12);
    shown->grab();
    host.hide();
    host.show();
    EXPECT_EQ(rec.sent.size(), 1) << "later paints send nothing";
    hiddenPanel.show();
    inPanel->grab();
    ASSERT_EQ(rec.sent.size(), 2) << "the slider of the panel sends at its first paint";
    EXPECT_EQ(rec.sent[1].value.number, 12);
    host.hide();
}

} // namespace
