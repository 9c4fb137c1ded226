/*
 * Checks the cell background of sampleTableViewItemDelegate, first through its colour functions,
 * then by painting into an image and reading pixels back. The row picks the fill: flat for row 0,
 * a left-to-right gradient for row 1, and none for either when the delegate is built with true. A
 * vertical line closes the right edge in both modes.
 */
#include <gtest/gtest.h>

#include "app/sampleTableViewItemDelegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

using dj::sampleTableViewItemDelegate;

TEST(SpineRowPainter, GradientColoursOfAnOddRow)
{
    // The first colours fit base * (1 + intensity), truncated and capped at 255: 31 * 1.15 = 35.65
    // gives 35, 100 * 2 gives 200, and white stays at 255. The second colour is computed from the
    // first, not from the base.
    const struct { const char* base; float intensity; QColor first; QColor second; } cases[] = {
        {"#1F1F1F", 0.15f, QColor(35, 35, 35), QColor(13, 12, 25)},
        {"#FFFFFF", 0.15f, QColor(255, 255, 255), QColor(98, 94, 182)},
        {"#000000", 0.5f, QColor(0, 0, 0), QColor(0, 0, 0)},
        {"#646464", 1.0f, QColor(200, 200, 200), QColor(76, 74, 142)},
    };
    for (const auto& c : cases) {
        const QColor first = sampleTableViewItemDelegate::gradientStart(QColor(QLatin1String(c.base)), c.intensity);
        EXPECT_EQ(first, c.first) << c.base;
        EXPECT_EQ(sampleTableViewItemDelegate::gradientEnd(first), c.second) << c.base;
    }
}

namespace {
// Paints one cell of the given row into a picture pre-filled with magenta.
QImage paintCell(sampleTableViewItemDelegate& d, int row, QSize size = QSize(100, 20))
{
    QStandardItemModel model(2, 1);
    // The image is 10 pixels wider than the cell, so paint spilling over the right edge would
    // replace the magenta there.
    QImage img(size.width() + 10, size.height(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    QStyleOptionViewItem opt;
    opt.rect = QRect(QPoint(0, 0), size);
    opt.state = QStyle::State_Enabled;
    d.paint(&p, opt, model.index(row, 0));
    p.end();
    return img;
}
} // namespace

TEST(SpineRowPainter, EvenRowsFlatOddRowsGradientAndAGridLine)
{
    sampleTableViewItemDelegate d;
    d.setColor(QStringLiteral("#1F1F1F"));
    d.setIntensity(0.15f);

    const QImage even = paintCell(d, 0);
    EXPECT_EQ(QColor(even.pixel(10, 10)), QColor(0x1F, 0x1F, 0x1F));
    EXPECT_EQ(QColor(even.pixel(80, 10)), QColor(0x1F, 0x1F, 0x1F));
    EXPECT_EQ(QColor(even.pixel(99, 10)), QColor(0x69, 0x81, 0x98)); // grid line at the right edge
    EXPECT_EQ(QColor(even.pixel(105, 10)), QColor(Qt::magenta));     // nothing outside the cell

    const QImage odd = paintCell(d, 1);
    // Column 98 is the last before the grid line at 99. The tolerance of 2 leaves room for
    // gradient interpolation.
    const QColor left(odd.pixel(0, 10)), right(odd.pixel(98, 10));
    EXPECT_NEAR(left.red(), 35, 2);
    EXPECT_NEAR(left.blue(), 35, 2);
    EXPECT_NEAR(right.red(), 13, 2);
    EXPECT_NEAR(right.blue(), 25, 2);

    // A colour change takes effect at the next paint.
    d.setColor(QStringLiteral("red"));
    EXPECT_EQ(QColor(paintCell(d, 0).pixel(10, 10)), QColor(Qt::red));
}

TEST(SpineRowPainter, PlainPaintsNoBackgroundAndADarkerLine)
{
    sampleTableViewItemDelegate d(true);
    for (int row : {0, 1}) {
        const QImage img = paintCell(d, row);
        // Magenta left inside the cell means that no background was painted for this row.
        EXPECT_EQ(QColor(img.pixel(10, 10)), QColor(Qt::magenta)) << row;
        EXPECT_EQ(QColor(img.pixel(99, 10)), QColor(0x51, 0x5E, 0x67)) << row;
    }
}
