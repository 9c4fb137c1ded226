// Panels and the window drag strip: painting, deck tint, scaling, visibility, dragging.

#include "view_support.h"

#include "app/app_settings.h"
#include "model/panel.h"
#include "view/panel_view.h"
#include "app/resizable_drag_zone.h"

#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace dj;

namespace {

// Builds panels from a model and reads back their pixels, geometry and visibility, then drags a
// window by its strip with synthetic mouse events. The odd position and size set here leave halves
// when scaled by 0.5, which tells truncation from rounding. Deck colours are read from
// global_settings, shared by the whole process, so the tint test has to set them before it builds
// its panels.
void setUp(model::panel& m)
{
    m.pos = QPoint(101, 51);
    m.size = QSize(199, 99);
    m.id = QStringLiteral("mixer");
}

TEST(Panel, PaintsColourOnlyWithoutPictureAndScalesByTruncation)
{
    QImage tex = view_test::texture();
    QWidget host;
    host.resize(400, 300);
    model::panel m;
    setUp(m);
    m.color = QStringLiteral("#336699");
    view::panel_view coloured(&host, &m, &tex, 2);
    EXPECT_EQ(coloured.get_group_id(), 2);
    EXPECT_EQ(coloured.objectName(), QStringLiteral("panel_view mixer"));
    EXPECT_TRUE(coloured.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(coloured.grab().toImage().pixelColor(5, 5), QColor("#336699"));

    // The colour stays set in the model, so this also shows that a picture wins over it.
    m.normal = view_test::slot(2, 2);
    view::panel_view pictured(&host, &m, &tex, -1);
    EXPECT_EQ(pictured.grab().toImage().pixel(5, 5), view_test::colourAt(2, 2).rgba());

    pictured.resize_received(0.5f, 0.5f);
    // 50.5, 25.5, 99.5 and 49.5 all lose their half; rounding up would give 51, 26, 100 and 50.
    EXPECT_EQ(pictured.geometry(), QRect(50, 25, 99, 49));
}

TEST(Panel, DeckTintIsTheDeckColourOrWhite)
{
    QImage tex(64, 64, QImage::Format_ARGB32_Premultiplied);
    tex.fill(Qt::black); // a mask that is set everywhere
    QWidget host;
    global_settings.deck_colors[0] = QColor(10, 200, 30);
    global_settings.deck_colors[1] = QColor(); // a stored colour that did not parse
    // Channel 1 takes deck_colors[0] and channel 2 deck_colors[1]. The invalid colour of channel 2
    // comes out black; white is for channels that are no deck here, 0 and 3.
    for (auto [channel, colour] :
         {std::pair{1, QColor(10, 200, 30)}, {0, QColor(Qt::white)}, {3, QColor(Qt::white)}, {2, QColor(Qt::black)}}) {
        model::panel m;
        m.pos = QPoint(0, 0);
        m.size = QSize(20, 20);
        m.deck_mask = QPoint(0, 0);
        m.chann = channel;
        view::panel_view p(&host, &m, &tex, -1);
        p.resize_received(1.0f, 1.0f);
        EXPECT_EQ(p.grab().toImage().pixelColor(10, 10), colour) << channel;
    }
    // Later tests in the same process would otherwise see this colour.
    global_settings.deck_colors[0] = QColor();
}

TEST(Panel, HiddenByDefaultOnlyWithoutAHiddenGraphic)
{
    QWidget host;
    model::panel m;
    setUp(m);
    m.visible = false;
    view::panel_view hidden(&host, &m, nullptr, -1);
    m.hidden_graphic = QPoint(0, 0);
    view::panel_view kept(&host, &m, nullptr, -1);
    // Showing the host also shows its children, except those hidden explicitly, so the first panel
    // must have been hidden that way.
    host.show();
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_TRUE(kept.isVisible());

    view::panel_view described(&host, QStringLiteral("1;0;lib;x;"));
    // The third field of the description becomes the id, and the group is -1.
    EXPECT_EQ(described.get_id(), QStringLiteral("lib"));
    EXPECT_EQ(described.get_group_id(), -1);
    EXPECT_FALSE(described.visible_by_default);
}

TEST(DragStrip, MovesTheOuterWindowButNotAboveTheMenuBar)
{
    QWidget top;
    top.resize(300, 200);
    top.move(100, 100);
    QWidget middle(&top);
    view::resizable_drag_zone strip(&middle);
    strip.resize(50, 20);
    top.show();
    // Read after showing, since the window system may place the window elsewhere than asked.
    const QPoint start = top.pos();
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton b, Qt::MouseButtons bs) {
        // The local point stays at (5, 5), so the drag has to be worked out from the global
        // positions.
        QMouseEvent e(type, QPointF(5, 5), QPointF(global), b, bs, Qt::NoModifier);
        QApplication::sendEvent(&strip, &e);
    };
    send(QEvent::MouseButtonPress, {500, 500}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, {520, 520}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(top.pos(), start) << "a right press does not drag";
    send(QEvent::MouseButtonRelease, {520, 520}, Qt::RightButton, Qt::NoButton);

    send(QEvent::MouseButtonPress, {500, 500}, Qt::LeftButton, Qt::LeftButton);
    // Aims the window's top at -80 whatever its start: from y 100 the pointer goes up 180. The
    // window stops at 22, while x follows by the full 30.
    send(QEvent::MouseMove, {530, 500 - start.y() - 80}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(top.pos(), QPoint(start.x() + 30, 22));
    send(QEvent::MouseButtonRelease, {530, 420}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(strip.isDragging());

    // A strip without a parent has no outer window to move and must not move itself.
    view::resizable_drag_zone alone;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&alone, &press);
    const QPoint alonePos = alone.pos();
    QMouseEvent move(QEvent::MouseMove, QPointF(9, 9), QPointF(90, 90), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&alone, &move);
    EXPECT_EQ(alone.pos(), alonePos);
}

} // namespace
