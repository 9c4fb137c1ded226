// The shell's small windows: the shutdown progress dialog, the controller banner and the
// scratch tuning window.
#include <gtest/gtest.h>

#include "app/DebugWindow.h"
#include "app/scratch_tuning.h"
#include "shell/ShutdownProgress.h"
#include "shell/popup_connected.h"
#include "resources/resources.h"
#include "testkit/testkit.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

using kt::waitFor;

// ---- shutdown progress --------------------------------------------------------------

TEST(SpineShutdownProgress, StartsHiddenAndShowsWithTheFirstValue)
{
    ShutdownProgress d;
    EXPECT_TRUE(d.isHidden());
    EXPECT_EQ(d.form()->progressBar->value(), 0);
    EXPECT_EQ(d.form()->label->text(), QStringLiteral("Storing  Sound Library..."));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("KELVRA 18"));
    // The first SetProgress call is what shows the dialog. Constructing it only sets the texts and
    // a bar at 0.
    d.SetProgress(5.0f);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isModal());
}

TEST(SpineShutdownProgress, BarClampsAndTruncates)
{
    // 42.9 gives 42 and 99.99 gives 99, so the fraction is dropped, not rounded, and the bar reads
    // 100 only from 100 percent on. Values outside 0 to 100 end at the nearer limit.
    const struct { float in; int bar; } cases[] = {
        {150.0f, 100}, {-3.0f, 0}, {42.9f, 42}, {0.0f, 0}, {100.0f, 100}, {99.99f, 99},
    };
    // One dialog takes all the cases in turn, so the bar also has to go down, as from 100 to 0 in
    // the first two.
    ShutdownProgress d;
    for (const auto& c : cases) {
        d.SetProgress(c.in);
        EXPECT_EQ(d.form()->progressBar->value(), c.bar) << "percent " << c.in;
    }
}

TEST(SpineShutdownProgress, CancelBeforeTheFirstValueKeepsTheDialogHiddenForGood)
{
    ShutdownProgress d;
    d.form()->cancelPushButton->click();
    EXPECT_TRUE(d.cancelRequested());
    // Two calls, because the refusal to show must last and not just swallow the first value.
    d.SetProgress(10.0f);
    d.SetProgress(80.0f);
    EXPECT_TRUE(d.isHidden());
}

TEST(SpineShutdownProgress, ClosingTheWindowCountsAsCancel)
{
    ShutdownProgress d;
    d.SetProgress(30.0f);
    ASSERT_TRUE(d.isVisible());
    d.close();
    EXPECT_TRUE(d.cancelRequested());
    EXPECT_TRUE(d.isHidden());
    // A late progress value must not bring back a window the user has closed.
    d.SetProgress(60.0f);
    EXPECT_TRUE(d.isHidden());
}

// ---- controller banner --------------------------------------------------------------

namespace {
// Encodes a plain red PNG of the given size in memory and returns it as base64 text, the form in
// which the banner takes its picture. The tests recognise the picture by its size alone, so each
// uses a size of its own.
QString pngBase64(const QSize& size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}
} // namespace

TEST(SpineControllerBanner, ShowsTheNameInCapitalsAtAFixedSize)
{
    kelvra::initResources();
    for (const QString& name : {QStringLiteral("Mixtrack Two"), QString(),
                                QStringLiteral("a controller with a very very long name indeed, longer than the banner")}) {
        popup_connected p(name, QString());
        EXPECT_EQ(p.form()->labelName->text(), name.toUpper());
        EXPECT_EQ(p.size(), QSize(800, 100));
        // Equal minimum and maximum sizes pin the window, so neither the empty name nor the
        // overlong one can stretch or shrink it.
        EXPECT_EQ(p.minimumSize(), QSize(800, 100));
        EXPECT_EQ(p.maximumSize(), QSize(800, 100));
        EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
    }
}

TEST(SpineControllerBanner, PictureFromTheMappingTheGenericOneOrNone)
{
    kelvra::initResources();
    {
        popup_connected p(QStringLiteral("x"), pngBase64(QSize(30, 20)));
        // The pixmap keeps the size of the encoded image, so the picture is not scaled to the
        // label.
        EXPECT_EQ(p.form()->labelPicture->pixmap().size(), QSize(30, 20));
    }
    {
        // As a mapping file's "picture" element may hold it: wrapped over indented lines.
        QString wrapped = QStringLiteral("\n    ");
        const QString text = pngBase64(QSize(24, 12));
        // Cuts the text into pieces of 64 characters. The last piece may be shorter, since mid()
        // stops at the end of the string. The line breaks and indents between the pieces must not
        // spoil the decoding.
        for (int i = 0; i < text.size(); i += 64)
            wrapped += text.mid(i, 64) + QStringLiteral("\n    ");
        popup_connected p(QStringLiteral("x"), wrapped);
        EXPECT_EQ(p.form()->labelPicture->pixmap().size(), QSize(24, 12));
    }
    {
        popup_connected p(QStringLiteral("x"), QString());
        EXPECT_FALSE(p.form()->labelPicture->pixmap().isNull()); // the embedded controller picture
    }
    // The two texts fail at different stages: the first is not proper base64, the second decodes
    // to bytes that are no image. Both leave the label empty; the generic picture stands in only
    // for a mapping without a picture.
    for (const QString& broken : {QStringLiteral("%%% not base64 %%%"),
                                  QString::fromLatin1(QByteArray("not a png").toBase64())}) {
        popup_connected p(QStringLiteral("x"), broken);
        EXPECT_TRUE(p.form()->labelPicture->pixmap().isNull()) << broken.toStdString();
    }
}

TEST(SpineControllerBanner, ClosesByItselfAfterThreeSeconds)
{
    popup_connected p(QStringLiteral("deck"), QString());
    QElapsedTimer t;
    t.start();
    p.show();
    ASSERT_TRUE(p.isVisible());
    ASSERT_TRUE(waitFor([&] { return !p.isVisible(); }, 5000));
    // The lower bound sits 100 ms under three seconds because a Qt timer may fire slightly early.
    // The wait above gives the upper bound.
    EXPECT_GE(t.elapsed(), 2900);
    EXPECT_FALSE(p.closeTimer().isActive());
}

TEST(SpineControllerBanner, ClosesAtOnceOnAMousePress)
{
    popup_connected p(QStringLiteral("deck"), QString());
    p.show();
    ASSERT_TRUE(p.isVisible());
    // A right-button press shows that closing is not tied to the left button. sendEvent delivers
    // the event before it returns, so the result can be checked without running the event loop.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&p, &press);
    EXPECT_FALSE(p.isVisible());
    // The press has to stop the timer too, or it would still fire for a banner that is already
    // closed.
    EXPECT_FALSE(p.closeTimer().isActive());
}

// ---- scratch tuning ------------------------------------------------------------------

TEST(SpineScratchTuning, StartValuesAndTheWindowWritesThroughAtOnce)
{
    // These are process-wide values, so the check relies on every earlier test having left them at
    // their defaults. That is also why they are restored at the end.
    EXPECT_EQ(SMOOTH_BUFFER_SIZE.load(), 2000u);
    EXPECT_DOUBLE_EQ(SCRATCH_MAX_SPEED.load(), 16.0);

    auto* w = new DebugWindow();
    const Ui_DebugWindow& ui = w->form();
    EXPECT_EQ(ui._scratchSmoothnessSpinBox->minimum(), 1);
    EXPECT_EQ(ui._scratchSmoothnessSpinBox->maximum(), 100000);
    ui._scratchSmoothnessSpinBox->setValue(500);
    // The value is already stored when setValue returns; no button and no event loop turn is
    // needed.
    EXPECT_EQ(SMOOTH_BUFFER_SIZE.load(), 500u);
    ui._scratchSpeedDoubleSpinBox->setValue(3.5);
    EXPECT_DOUBLE_EQ(SCRATCH_MAX_SPEED.load(), 3.5);
    // The spin box cannot take the divisor out of its range.
    ui._scratchSmoothnessSpinBox->setValue(0);
    // The spin box clamps to 1 and 100000 before it reports a change, so 0 is stored as 1 and
    // 5000000 as 100000.
    EXPECT_EQ(SMOOTH_BUFFER_SIZE.load(), 1u);
    ui._scratchSmoothnessSpinBox->setValue(5000000);
    EXPECT_EQ(SMOOTH_BUFFER_SIZE.load(), 100000u);

    w->show();
    EXPECT_FALSE(w->close()); // the close request is refused
    EXPECT_TRUE(w->isVisible());
    // The window refuses to close, so the test removes it by deleting it.
    delete w;
    SMOOTH_BUFFER_SIZE = dj::kSmoothBufferSizeDefault;
    SCRATCH_MAX_SPEED = dj::kScratchMaxSpeedDefault;
}
