// Presses on the default skin's window as the window system delivers them, through the
// whole program: the events go to the window, and the toolkit tells single clicks from
// double clicks by their time and place, as it does for a real mouse. Two quick presses of
// RANGE step the pitch range twice (the second one comes as a double click); a window
// button held with the left button is let go without acting once the right button was
// clicked meanwhile, and a held temporary value is still put back; a double click on the pitch
// fader, on its thumb or beside it, puts the pitch back to 0.

#include "program_rig.h"

#include "app/bus/AudioProperty.h"
#include "audio/deck/BassStream.h"
#include "settings/settings_window.h"
#include "view/button_view.h"
#include "view/skin_view.h"
#include "view/slider_view.h"

#include <QApplication>
#include <QDir>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// The toolkit's own entry for a window system's mouse event (what the test library uses).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

using namespace dj;

namespace {

// A mouse as the window system reports it: events on the window, 20 ms apart unless
// told to wait.
class Mouse {
public:
    explicit Mouse(QWidget* window) : m_window(window->windowHandle()), m_top(window) {}
    void press(QWidget* w, Qt::MouseButton b = Qt::LeftButton) { send(w, b, QEvent::MouseButtonPress); }
    void release(QWidget* w, Qt::MouseButton b = Qt::LeftButton) { send(w, b, QEvent::MouseButtonRelease); }
    // At a point of the widget.
    void press(QWidget* w, QPoint at) { send(w, Qt::LeftButton, QEvent::MouseButtonPress, at); }
    void release(QWidget* w, QPoint at) { send(w, Qt::LeftButton, QEvent::MouseButtonRelease, at); }
    // Where the pointer is now, in the widget (a program may have moved it).
    static QPoint pointer(QWidget* w) { return w->mapFromGlobal(QCursor::pos()); }
    void click(QWidget* w)
    {
        press(w);
        release(w);
    }
    // Longer than a double click takes.
    void pause() { m_time += QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100; }

private:
    void send(QWidget* w, Qt::MouseButton b, QEvent::Type type, std::optional<QPoint> at = {})
    {
        m_time += 20;
        if (type == QEvent::MouseButtonPress)
            m_buttons |= b;
        else
            m_buttons &= ~b;
        const QPoint local = w->mapTo(m_top, at.value_or(w->rect().center()));
        qt_handleMouseEvent(m_window, local, m_top->mapToGlobal(local), m_buttons, b, type, Qt::NoModifier, m_time);
        QCoreApplication::processEvents();
    }
    QWindow* m_window;
    QWidget* m_top;
    Qt::MouseButtons m_buttons;
    int m_time = 100000;
};

class SkinPressesRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
        view::skin_view* w = program->window();
        w->showNormal();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 5000));
        mouse = std::make_unique<Mouse>(w);
    }
    void TearDown() override
    {
        mouse.reset();
        program.reset();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            rig::onEngine([] {});
            QCoreApplication::processEvents();
        }
    }
    view::button_view* button(UIActionEnum action, int channel)
    {
        const QList<view::button_view*> found = program->buttons(action, channel);
        return found.isEmpty() ? nullptr : found.first();
    }
    double pitchRange(int deck)
    {
        double r = 0;
        rig::onEngine([&] { r = program->deck(deck)->pitchProperty()->max; });
        return r;
    }
    double pitch(int deck)
    {
        double p = 0;
        rig::onEngine([&] { p = program->deck(deck)->pitchProperty()->value; });
        return p;
    }
    double bend(int deck)
    {
        double b = 0;
        rig::onEngine([&] { b = program->deck(deck)->instantBendAmount(); });
        return b;
    }
    static bool settingsShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<settings_window*>(w) && w->isVisible())
                return true;
        return false;
    }
    kt::TempHome home;
    std::unique_ptr<rig::Program> program;
    std::unique_ptr<Mouse> mouse;
};

TEST_F(SkinPressesRoad, TwoQuickPressesOfRangeStepTheRangeTwice)
{
    view::button_view* range = button(UI_pitch_range, 1);
    ASSERT_NE(range, nullptr);
    static constexpr double kRanges[] = {6, 8, 10, 12, 16, 20, 25, 33, 50, 100};
    auto index = [&] {
        const double r = pitchRange(1);
        for (int i = 0; i < 10; ++i)
            if (kRanges[i] == r)
                return i;
        return -1;
    };
    settle();
    const int first = index();
    ASSERT_GE(first, 0);
    // The second press of a quick pair reaches the button as a double click.
    struct Kinds : QObject {
        int doubles = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            doubles += e->type() == QEvent::MouseButtonDblClick;
            return false;
        }
    } kinds;
    range->installEventFilter(&kinds);
    mouse->click(range);
    mouse->click(range);
    settle();
    EXPECT_EQ(kinds.doubles, 1);
    EXPECT_EQ(index(), (first + 2) % 10) << "two quick presses";
    mouse->pause();
    mouse->click(range);
    mouse->pause();
    mouse->click(range);
    settle();
    EXPECT_EQ(index(), (first + 4) % 10) << "two slow presses";
}

TEST_F(SkinPressesRoad, AWindowButtonLetGoAfterARightClickDoesNothing)
{
    view::skin_view* w = program->window();
    view::button_view* minimize = button(UI_minimize, 0);
    view::button_view* settings = button(UI_settings, 0);
    ASSERT_NE(minimize, nullptr);
    ASSERT_NE(settings, nullptr);

    // Held with the left button, the right one clicked meanwhile, then let go.
    for (view::button_view* b : {minimize, settings}) {
        SCOPED_TRACE(b->objectName().toStdString());
        mouse->pause();
        mouse->press(b);
        mouse->press(b, Qt::RightButton);
        mouse->release(b, Qt::RightButton);
        mouse->release(b);
        settle();
        EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);
        EXPECT_FALSE(settingsShown());
        EXPECT_FALSE(b->isHeld());
    }
    // A click of its own still acts.
    mouse->pause();
    mouse->click(minimize);
    settle();
    EXPECT_TRUE(rig::waitFor([&] { return bool(w->windowState() & Qt::WindowMinimized); }, 3000));
}

TEST_F(SkinPressesRoad, AHeldBendIsPutBackWhenARightClickEndsThePress)
{
    const QList<view::button_view*> bends = program->buttons(UI_pitch_bend, 1);
    ASSERT_FALSE(bends.isEmpty());
    view::button_view* up = nullptr;
    for (view::button_view* b : bends)
        if (b->defaultValue().kind == VALUE_increment)
            up = b;
    ASSERT_NE(up, nullptr);
    const QString track = QDir(home.path()).filePath(QStringLiteral("groove.wav"));
    ASSERT_TRUE(rig::writeMusicWav(track, 10));
    ASSERT_TRUE(program->drop(1, track));
    ASSERT_TRUE(program->waitLoaded(1));
    view::button_view* play = button(UI_play_pause, 1);
    ASSERT_NE(play, nullptr);
    mouse->click(play);
    ASSERT_TRUE(rig::waitFor([&] {
        bool on = false;
        rig::onEngine([&] { on = program->deck(1)->isPlaying(); });
        return on;
    }, 3000));
    ASSERT_EQ(bend(1), 0.0);
    mouse->press(up);
    settle();
    EXPECT_GT(bend(1), 0.0) << "the bend holds while pressed ";
    mouse->press(up, Qt::RightButton);
    mouse->release(up, Qt::RightButton);
    settle();
    EXPECT_EQ(bend(1), 0.0) << "the bend ends with the press";
    mouse->release(up);
    settle();
    EXPECT_EQ(bend(1), 0.0);
    EXPECT_FALSE(up->isHeld());
}

// The pitch fader's double-click value puts the deck back to 0 %. The release of a click puts
// the pointer back on the thumb's centre, so the second click of a double click comes where
// the pointer was put, up to half the thumb away from the first or, for a first click off the
// thumb, farther: a double click on the top, the centre or the bottom row of the thumb, and
// one on the track above or below it, each resets the pitch.
TEST_F(SkinPressesRoad, ADoubleClickOnThePitchFaderOnOrOffItsThumbResetsThePitch)
{
    view::slider_view* fader = program->slider(UI_pitch, 1);
    ASSERT_NE(fader, nullptr);
    const QRect thumb0 = fader->thumbRect();
    ASSERT_GT(thumb0.height(), 2 * QGuiApplication::styleHints()->mouseDoubleClickDistance() + 1)
        << "a thumb whose ends lie within the double-click distance of its centre shows nothing";
    struct Row {
        const char* name;
        std::function<int(const QRect&)> y;
    };
    const Row rows[] = {
        {"top row", [](const QRect& t) { return t.top(); }},
        {"centre", [](const QRect& t) { return t.center().y(); }},
        {"bottom row", [](const QRect& t) { return t.bottom(); }},
        {"above the thumb", [](const QRect& t) { return t.top() - 8; }},
        {"below the thumb", [](const QRect& t) { return t.bottom() + 8; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mouse->pause();
        program->drag(fader, 0.75);
        settle();
        ASSERT_GT(pitch(1), 1.0) << "the fader moved the pitch off 0";
        const QRect thumb = fader->thumbRect();
        const QPoint at(thumb.center().x(), row.y(thumb));
        ASSERT_TRUE(fader->rect().contains(at));
        mouse->pause();
        mouse->press(fader, at);
        mouse->release(fader, at);
        // The second click comes where the pointer now is, as with a real mouse.
        const QPoint now = Mouse::pointer(fader);
        mouse->press(fader, now);
        mouse->release(fader, now);
        settle();
        EXPECT_EQ(pitch(1), 0.0) << "clicked at y " << at.y() << " on the thumb " << thumb.top() << ".."
                                 << thumb.bottom() << ", second click at y " << now.y();
    }
}

} // namespace
