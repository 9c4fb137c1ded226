// The crossfader curve editor under mouse input: a point is added within 5 px of a
// segment, the pinned ends keep their x, drags are clamped to the widget, free points
// are deleted with the right button, and a drag past a neighbour re-sorts the curve while
// the dragged point stays the one under the cursor.

#include "settings/HoverPoints.h"
#include "settings/MixerWidget.h"

#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace dj;

namespace {

// Drives a real widget with synthetic mouse events and reads the result from deck A's editor. A
// test presses at a position, moves without a second press so the same drag goes on, checks the
// points, then usually releases. The index of the current point ties these steps together: the
// press sets it, moves act on it and the release puts it back to -1. One widget serves a whole
// test, so curves, pins and selection carry over from step to step.
class CurveEditor : public ::testing::Test {
protected:
    // Also called by hand inside a test, to put the three-point curve back on the same widget.
    void SetUp() override
    {
        // Mouse positions and curve points share these coordinates, and the clamping tests expect
        // 200 as the far limit.
        widget.setFixedSize(200, 200);
        widget.show();
        // Deck B's editor sees events first: keep it out of the way unless a test needs it.
        widget.editorB->setPoints(QPolygonF());
        // The line is flat at y = 100, so a press's vertical offset is its distance from the
        // segment. Pins are set after the points because setPoints clears them.
        a()->setPoints(QPolygonF(QList<QPointF>{{0, 100}, {100, 100}, {200, 100}}));
        a()->pinPoint(0, HoverPoints::PinLeft);
        a()->pinPoint(2, HoverPoints::PinRight);
    }
    HoverPoints* a() { return widget.editorA; }
    MixerWidget widget;
};

TEST_F(CurveEditor, APressNearASegmentAddsAPointThereAndDragsIt)
{
    struct Case { QPoint at; bool added; };
    const Case cases[] = {
        {{50, 104}, true},   // 4 px below the segment
        {{150, 96}, true},   // 4 px above
        {{50, 106}, false},  // 6 px away
        {{100, 130}, false}, // far away
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.at.y());
        // Made after SetUp, so it counts only what this case's press emits.
        QSignalSpy changed(&widget, &MixerWidget::colorsChanged);
        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(a()->points().size(), c.added ? 4 : 3);
        EXPECT_EQ(changed.size(), c.added ? 1 : 0);
        if (c.added) {
            EXPECT_TRUE(a()->points().contains(QPointF(c.at)));
            // (50, 104) goes to (55, 64) and (150, 96) to (155, 56): both stay inside the widget
            // and between their neighbours, so neither clamping nor sorting alters the result.
            QTest::mouseMove(&widget, c.at + QPoint(5, -40));
            EXPECT_TRUE(a()->points().contains(QPointF(c.at + QPoint(5, -40)))) << "the new point is dragged";
        }
        QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, c.at);
    }
    // A press on a point selects it and adds nothing.
    SetUp();
    // This spot is also at distance 0 from both segments, so a hit on a point has to win over a
    // hit on a segment.
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(a()->points().size(), 3) << "a press on a point selects it";
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
}

TEST_F(CurveEditor, PinnedEndsKeepTheirXAndEveryDragIsClampedToTheWidget)
{
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(0, 100));
    QTest::mouseMove(&widget, QPoint(60, 30));
    EXPECT_EQ(a()->points().first(), QPointF(0, 30)) << "the left end moves only up and down";
    // Still the first press: y = 260 is held at 200, the widget's height, not 199.
    QTest::mouseMove(&widget, QPoint(60, 260));
    EXPECT_EQ(a()->points().first(), QPointF(0, 200)) << "clamped to the bottom edge";
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(60, 260));

    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(&widget, QPoint(150, -50));
    EXPECT_EQ(a()->points().at(1), QPointF(150, 0)) << "clamped to the top edge";
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(150, -50));
    EXPECT_EQ(a()->currentIndex(), -1);
}

TEST_F(CurveEditor, TheRightButtonDeletesFreePointsOnlyAndLockedEditorsOnlySelect)
{
    QSignalSpy changed(&widget, &MixerWidget::colorsChanged);
    QTest::mouseClick(&widget, Qt::RightButton, Qt::NoModifier, QPoint(0, 100));
    EXPECT_EQ(a()->points().size(), 3) << "a pinned end is not deleted";
    EXPECT_EQ(changed.size(), 1) << "but the change is still announced";
    QTest::mouseClick(&widget, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(a()->points(), QPolygonF(QList<QPointF>{{0, 100}, {200, 100}}));

    // This clears the pins too, so below it is the lock alone that prevents changes.
    a()->setPoints(QPolygonF(QList<QPointF>{{0, 100}, {100, 100}, {200, 100}}));
    a()->setEditable(false);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(a()->currentIndex(), 1) << "selected";
    QTest::mouseMove(&widget, QPoint(120, 20));
    EXPECT_EQ(a()->points().at(1), QPointF(100, 100)) << "but not dragged";
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(120, 20));
    QTest::mouseClick(&widget, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(a()->points().size(), 3);
    // Exactly on the segment, where an editable curve would gain a point.
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 100));
    EXPECT_EQ(a()->points().size(), 3) << "nothing is added to a locked curve";
}

TEST_F(CurveEditor, DraggingPastANeighbourReSortsAndKeepsTheDraggedPointCurrent)
{
    // The right end is now index 3, and both pins must be set again after the new points.
    a()->setPoints(QPolygonF(QList<QPointF>{{0, 100}, {60, 50}, {140, 150}, {200, 100}}));
    a()->pinPoint(0, HoverPoints::PinLeft);
    a()->pinPoint(3, HoverPoints::PinRight);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    ASSERT_EQ(a()->currentIndex(), 1);
    // x goes from 60 to 170, past the neighbour at 140, so the dragged point moves from index 1 to
    // 2.
    QTest::mouseMove(&widget, QPoint(170, 40));
    EXPECT_EQ(a()->points(), QPolygonF(QList<QPointF>{{0, 100}, {140, 150}, {170, 40}, {200, 100}}));
    EXPECT_EQ(a()->currentIndex(), 2) << "the dragged point stays current";
    // A second move shows whether the index followed the sort: a stale 1 would drag (140, 150)
    // instead.
    QTest::mouseMove(&widget, QPoint(180, 60));
    EXPECT_EQ(a()->points().at(2), QPointF(180, 60));
    EXPECT_EQ(a()->points().at(1), QPointF(140, 150)) << "the neighbour did not move";
    EXPECT_EQ(a()->pins(3), unsigned(HoverPoints::PinRight)) << "pins stay with their positions";
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(180, 60));
}

TEST_F(CurveEditor, DeckBWinsOverlappingPressesAndSetPointsClampsAndClearsPins)
{
    // Both curves now have a point at (100, 100), so one press could select in either editor.
    widget.editorB->setPoints(QPolygonF(QList<QPointF>{{0, 0}, {100, 100}, {200, 200}}));
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(widget.editorB->currentIndex(), 1);
    EXPECT_EQ(a()->currentIndex(), -1);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));

    // (-20, 300) becomes (0, 200) and (250, -5) becomes (200, 0). Index 0 was pinned in SetUp, so
    // a pin value of 0 shows the clearing.
    a()->setPoints(QPolygonF(QList<QPointF>{{-20, 300}, {250, -5}}));
    EXPECT_EQ(a()->points(), QPolygonF(QList<QPointF>{{0, 200}, {200, 0}}));
    EXPECT_EQ(a()->pins(0), 0u);
    EXPECT_EQ(widget.sizeHint(), QSize(250, 100));
    EXPECT_EQ(widget.colorAt(-5), 0u);
}

TEST(CurveDistance, TruncatesTheNumeratorBeforeTheAbsoluteValue)
{
    // (100 - 104.005) * 100 = -400.5, truncated to -400 before it is divided by the length.
    EXPECT_FLOAT_EQ(distance(QPointF(50, 104.005), QPointF(0, 100), QPointF(100, 100)), 4.0f);
    // The same offset on the other side: 400.5 is cut to 400, giving 4.0 where an untruncated
    // result would be 4.005. Rounding down would break the negative case, turning -400.5 into
    // -401.
    EXPECT_FLOAT_EQ(distance(QPointF(50, 95.995), QPointF(0, 100), QPointF(100, 100)), 4.0f);
}

} // namespace
