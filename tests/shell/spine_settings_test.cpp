// The settings pages as the start-up builds and wires them: the engine gets the mixer
// page's curves before any page was opened (the crossfader works from the first start),
// and the skin window's "settings" action opens the window over the skin window with
// every page, where Ok stores and Cancel restores.
#include <gtest/gtest.h>

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "audio/BassControl.h"
#include "resources/resources.h"
#include "settings/settings_window.h"
#include "settings/vertical_tabs.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "testkit/testkit.h"
#include "view/GUIView.h"
#include "view/skin_view.h"

#include <QPushButton>
#include <QSlider>
#include <QtTest/QTest>

using dj::main::MainController;

namespace {

// The controller is built anew for each test and shown with the "null" audio device. If the ASSERT
// in SetUp fails, the test body is skipped, but TearDown still runs and deletes the controller.
class SpineSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        kelvra::initResources();
        dj::main::registerBusTypes();
        qputenv("KELVRA_AUTO_ANSWER_DIALOGS", "1");
        qputenv("KELVRA_AUDIO_DEVICE", "null");
        dj::main::setLibraryPort({});
        controller = new MainController(nullptr, nullptr);
        ASSERT_TRUE(controller->show());
    }
    void TearDown() override { delete controller; }
    // As a member, it is built before SetUp and destroyed after TearDown, so the controller lives
    // and dies while the temporary home is still there.
    kt::TempHome home;
    MainController* controller = nullptr;
};

TEST_F(SpineSettings, TheEngineGetsTheDefaultCurvesBeforeAnyPageWasOpened)
{
    auto* engine = dj::audio::BassControl::getInstance();
    // The wait ends at a count of exactly 1; a count that has already reached 2 would run into the
    // 5 s limit.
    ASSERT_TRUE(kt::waitFor([&] { return engine->mixerValuesReceived() == 1; }, 5000));
    // The start value -1 matches none of the expected 0 and 1, so a value that was not filled in
    // cannot pass.
    float aAtA = -1, bAtA = -1, aAtB = -1, bAtB = -1;
    // Runs the lambda in the engine's thread and blocks until it is done, so the locals captured
    // by reference are alive and filled when the checks read them.
    QMetaObject::invokeMethod(
        engine,
        [&] {
            engine->getFadeValues1(0.0f, aAtA, bAtA);
            engine->getFadeValues1(100.0f, aAtB, bAtB);
        },
        Qt::BlockingQueuedConnection);
    EXPECT_FLOAT_EQ(aAtA, 1.0f);
    EXPECT_FLOAT_EQ(bAtA, 0.0f) << "deck B is silent at deck A's end";
    EXPECT_FLOAT_EQ(aAtB, 0.0f);
    EXPECT_FLOAT_EQ(bAtB, 1.0f);
}

TEST_F(SpineSettings, TheSettingsActionOpensEveryPageOverTheSkinWindowOkStoresCancelRestores)
{
    dj::view::skin_view* skin = controller->skinWindow();
    ASSERT_TRUE(skin);
    auto* store = dj::settings_manager::instance();
    skin->receive_action(dj::UI_settings, 0, dj::control_value());
    auto* window = qobject_cast<dj::settings_window*>(store->window());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), skin);
    EXPECT_EQ(window->geometry(), QRect(QPoint(0, 0), skin->size()));
    QStringList tabs;
    for (int i = 0; i < window->panelCount(); ++i)
        tabs << window->panelTitle(i);
    EXPECT_EQ(tabs, (QStringList{"audio", "connect", "skin", "mapping", "keyboard", "record", "general", "mixer",
                                 "browser", "about"}));

    // Found by object name. The pointer is used again after the window was closed and reopened, so
    // the page must keep its widgets in between.
    auto* scratch = window->findChild<QSlider*>("slider_scratch_sensitivity");
    ASSERT_TRUE(scratch);
    scratch->setValue(77);
    // A press without a release: the button has to act on the press itself.
    QTest::mousePress(window->okButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "scratch-sensitivity"), "77");
    EXPECT_EQ(dj::global_settings.scratchSensitivityNow(), 77);

    skin->receive_action(dj::UI_settings, 0, dj::control_value());
    // 12 reaches the slider but not the store; after Cancel both hold 77 again.
    scratch->setValue(12);
    QTest::mousePress(window->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "scratch-sensitivity"), "77");
    EXPECT_EQ(scratch->value(), 77) << "Cancel shows the stored value again";
}

} // namespace
