// The main controller's skin change, new-version question and installation of a checked
// setup.
#include <gtest/gtest.h>

#include "app/settings_manager.h"
#include "app/settings_window_host.h"
#include "audio/BassControl.h"
#include "online/online_messages.h"
#include "online/updateChecker.h"
#include "resources/resources.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "testkit/testkit.h"
#include "testkit/testkit.h"
#include "view/GUIView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QPointer>

using dj::main::MainController;
using kt::waitFor;

namespace {

// The lines written to the debug stream while it lives.
class DebugLines {
public:
    // The message handler is a plain function pointer without a context, so the lines and the
    // previous handler are static. Two objects alive at once would therefore share the lines and
    // overwrite the saved handler; use one at a time.
    DebugLines()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&DebugLines::take);
    }
    ~DebugLines() { qInstallMessageHandler(s_previous); }
    QStringList naming(const QString& text) const { return s_lines.filter(text); }

private:
    // Keeps the line and does not pass it on, so captured output does not appear in the test log.
    static void take(QtMsgType, const QMessageLogContext&, const QString& line) { s_lines << line; }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

// Runs the real controller with hooks in place of the dialogs and of the system's file opener. A
// test sets the hooks it needs, and TearDown clears them all.
class SpineSkinUpdate : public ::testing::Test {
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
    void TearDown() override
    {
        // The hooks are process-wide and hold lambdas that capture locals of the test body, which
        // no longer exist here. They are emptied before the controller is deleted, so that its end
        // cannot call into them.
        MainController::updatePromptAnswerer() = {};
        dj::online::setBoxRunner({});
        dj::common::updateChecker::setOpener({});
        delete controller;
    }
    static void click(QMessageBox& box, const QString& text, bool tick)
    {
        // The tick is set in a pass of its own, before the click, because the click answers the
        // box and a later tick would come too late.
        for (QAbstractButton* b : box.buttons()) {
            if (auto* check = qobject_cast<QCheckBox*>(b))
                check->setChecked(tick);
        }
        for (QAbstractButton* b : box.buttons())
            if (b->text() == text)
                b->click();
    }
    kt::TempHome home;
    MainController* controller = nullptr;
};

TEST_F(SpineSkinUpdate, AMissingSkinKeepsTheWindowAValidOneRebuildsItWiredToTheEngine)
{
    // A QPointer turns null when the window is destroyed, so the later check for its end touches
    // no dangling pointer.
    QPointer<dj::view::skin_view> first = controller->skinWindow();
    ASSERT_TRUE(first);
    {
        // The block limits the capture to this one call; the previous handler is back right after
        // it.
        DebugLines lines;
        controller->receive_change_skin(home.path() + "/missing.xml");
        EXPECT_EQ(lines.naming("not loaded"), QStringList()) << "the document's own refusal is all that is said";
    }
    EXPECT_EQ(controller->skinWindow(), first.data());
    EXPECT_TRUE(first->isVisible());

    const QString skin = kt::binaryDir() + "/skin/KELVRA_mac_1024X600.xml";
    // Needed first, as a missing file would leave the old window in place, as just shown, and the
    // checks below would mislead.
    ASSERT_TRUE(QFile::exists(skin));
    controller->receive_change_skin(skin);
    dj::view::skin_view* second = controller->skinWindow();
    ASSERT_TRUE(second);
    EXPECT_TRUE(first.isNull()) << "the old window is gone";
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->windowModality(), Qt::WindowModal);

    auto* engine = dj::audio::BassControl::getInstance();
    // The count so far is the base and any rise passes, since other actions may have reached the
    // engine before.
    const int actions = engine->uiActionsReceived();
    emit second->send_ui_action(dj::UI_about, 1, dj::control_value());
    EXPECT_TRUE(waitFor([&] { return engine->uiActionsReceived() > actions; }, 3000));
    const int properties = second->propertiesReceived();
    // Emits the signal from the engine's own thread, so the value takes the same way to the window
    // as in normal running.
    QMetaObject::invokeMethod(engine, [engine] {
        emit engine->send_audio_property_changed(dj::AUDIOEnum(4), 1, QVariant(1.0));
    });
    EXPECT_TRUE(waitFor([&] { return second->propertiesReceived() > properties; }, 3000));
    emit second->send_ui_action(dj::UI_close, 0, dj::control_value());
    EXPECT_TRUE(waitFor([&] { return controller->isClosing(); }, 3000));
}

TEST_F(SpineSkinUpdate, TheNewVersionQuestionAndASuppressedVersion)
{
    int accepted = 0;
    QStringList notices;
    QObject::connect(controller, &MainController::get_update, [&] { ++accepted; });
    QObject::connect(controller, &MainController::sendNotification, [&](const QString& n) { notices << n; });
    // The About page asks once more before it downloads; here it is told No.
    QStringList confirmations;
    // Set before the popup is shown, because accepting leads to this second question within the
    // same call. Its "No" stops the download, yet get_update and the "Update accepted" notice
    // still count.
    dj::online::setBoxRunner([&](QMessageBox& box) {
        confirmations << box.text();
        for (QAbstractButton* b : box.buttons())
            if (b->text() == "No")
                b->click();
        return 0;
    });
    int asked = 0;
    MainController::updatePromptAnswerer() = [&](QMessageBox& box) {
        ++asked;
        EXPECT_EQ(box.textFormat(), Qt::RichText);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("KELVRA"));
        EXPECT_TRUE(box.styleSheet().startsWith(
            "QDialog{ font-weight=bold;border-width: 4px; background:#1F1F1D;}"
            "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
            "QLabel{font-weight: bold;color:#E6E6E6}QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"))
            << box.styleSheet().toStdString();
        EXPECT_TRUE(box.styleSheet().endsWith("QPushButton { height:23; width: 75;}"));
        // Ticking the box along with "Yes" is what gets 2.0.1 stored as the version not to offer
        // again.
        click(box, "Yes", true);
    };
    controller->show_update_popup("2.0.1");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(notices, QStringList{"Update accepted"});
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_TRUE(confirmations.first().startsWith("Are you sure you want to update to version"));
    EXPECT_EQ(dj::settings_manager::instance()->get_property(dj::SETTINGS_ABOUT, "latest_version"), QStringLiteral("2.0.1"));
    controller->show_update_popup("2.0.1");
    EXPECT_EQ(asked, 1) << "a suppressed version is not offered again";
    MainController::updatePromptAnswerer() = [&](QMessageBox& box) {
        ++asked;
        click(box, "No", false);
    };
    // 2.0.2 differs from the stored 2.0.1, so the question comes up again: `asked` goes from 1 to
    // 2, while `accepted` stays at 1.
    controller->show_update_popup("2.0.2");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(notices.last(), QStringLiteral("Update refused"));
}

TEST_F(SpineSkinUpdate, ADownloadedSetupIsOpenedAtOnceAndTheProgramClosesEvenWhenItDidNotOpen)
{
    const QString setup = home.path() + "/setup.dmg";
    QFile f(setup);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("setup");
    f.close();
    QStringList opened;
    // Takes the place of the system's opener: it records the path and reports failure, so the
    // closing below is checked on the failing route.
    dj::common::updateChecker::setOpener([&](const QString& path) {
        opened << path;
        return false; // the system could not open it
    });
    int boxes = 0;
    dj::online::setBoxRunner([&](QMessageBox&) {
        ++boxes;
        return 0;
    });
    auto* store = dj::settings_manager::instance();
    // Opened beforehand so that its closing can be seen; a window that was never visible would
    // pass the later check for nothing.
    store->show_settings_window(true);
    ASSERT_TRUE(store->window() && store->window()->isVisible());
    {
        DebugLines lines;
        controller->install_update(setup);
        // Compares whole lines: exactly one line names the path, and it holds nothing but the
        // path.
        EXPECT_EQ(lines.naming(setup), QStringList{setup}) << "the path, once";
    }
    EXPECT_EQ(opened, QStringList{setup});
    EXPECT_EQ(boxes, 0) << "nothing is asked";
    EXPECT_FALSE(store->window()->isVisible()) << "the settings window closed in full";
    EXPECT_TRUE(controller->isClosing());
}

} // namespace
