// The settings window in the whole program on a real display server (Xvfb): the skin
// window's settings button opens it over the skin, every tab shows its page, Ok stores a
// changed value and Cancel puts a changed value back. Screenshots of every tab are kept
// under the build folder (tests/e2e-shots/settings_<tab>.png).

#include "e2e_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "app/settings_panel.h"
#include "resources/resources.h"
#include "settings/settings_window.h"
#include "settings/vertical_tabs.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "shell/sound_hooks.h"
#include "sound/core/sound.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/skin_view.h"

#include <QDir>
#include <QSlider>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace dj;
using namespace e2e;

namespace {

// The mean grey of a strip at the right edge, beside the settings panel.
double edgeBrightness(const QImage& image)
{
    double sum = 0;
    int n = 0;
    // Every third pixel in both directions is enough for a mean: in a 1280-pixel-wide image x runs
    // from 1180 to 1279, 34 samples a row. The comma expression counts n along with x.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = image.width() - 100; x < image.width(); x += 3, ++n)
            sum += qGray(image.pixel(x, y));
    // An image with no rows never enters the loops, so n stays 0 and the result is 0 instead of a
    // division by zero.
    return n ? sum / n : 0;
}

TEST(EndToEnd, TheSettingsButtonOpensEveryPageOverTheSkinOkStoresCancelRestores)
{
    // The skip comes before any set-up, so there is nothing to undo when no display server runs.
    if (!g_servers.display)
        GTEST_SKIP() << g_servers.why.toStdString();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString shots = kt::binaryDir() + QStringLiteral("/tests/e2e-shots");
    QDir().mkpath(shots);

    // Declared ahead of the controller and destroyed at the end of the scope, so it outlives
    // everything deleted at the bottom of the test.
    kt::TempHome home;
    qputenv("KELVRA_AUTO_ANSWER_DIALOGS", "1");
    qputenv("KELVRA_AUDIO_DEVICE", "null");
    kelvra::initResources();
    dj::main::registerBusTypes();
    dj::main::installSoundHooks();
    dj::main::setLibraryPort(dj::main::defaultLibraryPort());

    auto* controller = new dj::main::MainController(nullptr, nullptr);
    dj::view::skin_view* skin = showWindow(controller);
    ASSERT_TRUE(skin);
    QTest::qWait(300);
    // The baseline has to be taken while the settings window is still closed; the darkening check
    // further down compares against it.
    const double plain = edgeBrightness(screenshot(skin));

    auto* button = findWidget<dj::view::button_view>(
        skin, [](auto* b) { return b->getDefaultAction() == UI_settings && b->isVisible(); });
    ASSERT_TRUE(button) << "the skin has a settings button";
    auto* window = qobject_cast<dj::settings_window*>(settings_manager::instance()->window());
    ASSERT_TRUE(window);
    // Used for both the Ok and the Cancel round. It returns false if the window is still hidden
    // after five seconds.
    auto open = [&] {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        return QTest::qWaitFor([&] { return window->isVisible(); }, 5000);
    };
    ASSERT_TRUE(open()) << "the settings button opens the window";
    EXPECT_EQ(window->parentWidget(), skin);
    // A child widget's geometry is in its parent's coordinates, so equality with the skin's rect
    // means origin 0,0 and the full size of the skin.
    EXPECT_EQ(window->geometry(), skin->rect());
    QTest::qWait(300);
    const QImage covered = screenshot(skin);
    covered.save(shots + QStringLiteral("/settings_opened.png"));
    // The limit is relative to the baseline: a strip with mean grey 80 before must now be below
    // 40.
    EXPECT_LT(edgeBrightness(covered), plain * 0.5) << "the backdrop darkens the skin beside the panel";
    const QWidget* frame = window->findChild<QWidget*>("settings_frame");
    ASSERT_TRUE(frame);
    // Only the horizontal centre is checked, within 2 pixels: on a skin 1280 wide, 638 to 642
    // passes.
    EXPECT_NEAR(frame->geometry().center().x(), skin->width() / 2, 2) << "the panel at the top centre";

    for (int i = 0; i < window->panelCount(); ++i) {
        const QString title = window->panelTitle(i);
        SCOPED_TRACE(title.toStdString());
        // One index serves the tab bar, the titles and the panels, so their orders must agree.
        window->tabs()->setCurrentIndex(i);
        QTest::qWait(150);
        ASSERT_TRUE(window->panel(i)->isVisible());
        const QImage shot = screenshot(skin);
        shot.save(QStringLiteral("%1/settings_%2.png").arg(shots, title));
        EXPECT_GT(distinctColours(shot), 20) << "the page is drawn";
        EXPECT_LT(blackShare(shot), 0.6);
    }

    // Ok stores a changed value.
    auto* scratch = window->findChild<QSlider*>("slider_scratch_sensitivity");
    ASSERT_TRUE(scratch);
    // The loop left the last tab current, so the tab holding this group is brought forward first.
    window->enableWindow(window->findChild<QWidget*>("settings_panel_group"));
    scratch->setValue(64);
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    // The stored property is text while the live setting is a number, so both are checked.
    EXPECT_EQ(settings_manager::instance()->get_property(SETTINGS_GENERAL, "scratch-sensitivity"), "64");
    EXPECT_EQ(global_settings.scratchSensitivityNow(), 64);

    // Cancel puts a changed value back.
    ASSERT_TRUE(open());
    // The value must differ from the stored 64, or the checks after Cancel would pass without
    // anything being restored.
    scratch->setValue(9);
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    EXPECT_EQ(settings_manager::instance()->get_property(SETTINGS_GENERAL, "scratch-sensitivity"), "64");
    EXPECT_EQ(scratch->value(), 64);
    EXPECT_EQ(global_settings.scratchSensitivityNow(), 64);

    // The controller goes first, while the hooks, library port and sound layer it was built on are
    // still in place.
    delete controller;
    dj::main::removeSoundHooks();
    dj::main::setLibraryPort({});
    snd::shutdown();
}

} // namespace
