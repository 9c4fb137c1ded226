// The About page over the application's update checker: the check offers only what the
// start-up check announced, the confirmation decides (and is reported to the analytics
// client), progress moves the bar only while it is shown, errors reset the controls and
// re-enable Ok, and Ok or Cancel of the window put the page back to idle.

#include "settings_support.h"

#include "app/settings_window_host.h"
#include "online/online_messages.h"
#include "online/updateChecker.h"
#include "settings/settings_about.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace dj;

namespace {

// Drives a settings_about page through direct calls and reads its labels, buttons, progress bar
// and signals. SetUp routes message boxes to a runner that records the box's text in boxes and
// clicks the button whose text equals answer, so a test sets answer before the call that asks.
// boxes is not cleared within a test, so its size is a running count. TearDown removes the runner,
// which holds a pointer to the fixture, before the fixture is destroyed.
class AboutPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        online::setBoxRunner([this](QMessageBox& box) {
            // The text is recorded before the answer, so a box with no button of that text still
            // counts. The return value is 0 whichever button was clicked, so it tells the caller
            // nothing about the choice.
            boxes << box.text();
            for (QAbstractButton* b : box.buttons())
                if (b->text() == answer)
                    b->click();
            return 0;
        });
    }
    void TearDown() override { online::setBoxRunner({}); }

    // Declared before the checker, so the store exists when the checker is built and outlives it.
    st::Store fixture;
    common::updateChecker checker;
    QStringList boxes;
    QString answer = "Ok";
};

TEST_F(AboutPage, TheCheckOffersOnlyANewerAnnouncedVersion)
{
    settings_about page(&checker);
    EXPECT_EQ(page.versionLabel()->text(), "Version: 1.0.104 build 4739");
    EXPECT_TRUE(page.licencesLabel()->text().contains("/ThirdPartiesSoftware.rtf"));
    page.check_update();
    EXPECT_EQ(boxes, QStringList{"No new updates available."});
    // The same text as the version label after its "Version: " prefix.
    page.show_update_button("1.0.104 build 4739");
    page.check_update();
    EXPECT_EQ(boxes.size(), 2) << "the program's own version is no update";
    page.show_update_button("2.0.1");
    // isHidden() reads the button's own flag; isVisible() would be false here anyway, because the
    // page is never shown.
    EXPECT_TRUE(page.updateButton()->isHidden()) << "an announcement alone shows nothing";
    page.check_update();
    EXPECT_FALSE(page.updateButton()->isHidden());
    EXPECT_TRUE(page.checkButton()->isHidden());
    EXPECT_EQ(boxes.size(), 2);
}

TEST_F(AboutPage, TheConfirmationDecidesAndASetupThatCannotStartChangesNothing)
{
    settings_about page(&checker);
    QSignalSpy logged(&page, &settings_about::logAction);
    QSignalSpy okEnabled(&page, &settings_about::set_apply_button_enable);
    page.show_update_button("2.0.1");
    page.check_update();
    answer = "No";
    page.get_update();
    EXPECT_EQ(boxes.last(), "Are you sure you want to update to version 2.0.1 ?");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.first().first().toString(), "Update refused");
    answer = "Yes";
    page.get_update(); // the checker has no setup named: the download does not start
    // The one event is still the refusal's.
    EXPECT_EQ(logged.size(), 1) << "no event when the download did not start";
    EXPECT_TRUE(page.progress()->isHidden());
    EXPECT_TRUE(page.updateButton()->isEnabled());
    EXPECT_EQ(okEnabled.size(), 0);
}

TEST_F(AboutPage, ProgressErrorsAndTheWindowsOkAndCancel)
{
    settings_about page(&checker);
    QSignalSpy okEnabled(&page, &settings_about::set_apply_button_enable);
    // A child widget becomes visible only once its window is shown, so the page is shown before
    // the bar.
    page.show();
    page.progress()->show(); // as a running download shows it
    page.update_progress_bar(50, 200);
    // 50 of 200 is 25 per cent.
    EXPECT_EQ(page.progress()->value(), 25);
    page.update_progress_bar(10, 0);
    EXPECT_EQ(page.progress()->value(), 25) << "a total of 0 leaves the bar";
    page.error_received(QString());
    EXPECT_TRUE(boxes.isEmpty()) << "an empty error only resets";
    EXPECT_TRUE(page.progress()->isHidden());
    EXPECT_EQ(page.progress()->value(), 0);
    ASSERT_EQ(okEnabled.size(), 1);
    EXPECT_TRUE(okEnabled.first().first().toBool());
    // This would read 50 if the bar, hidden by the error above, still took progress.
    page.update_progress_bar(100, 200);
    EXPECT_EQ(page.progress()->value(), 0) << "progress while the bar is hidden is ignored";

    page.error_received("Connection to host timeout! <b>not markup</b>");
    EXPECT_EQ(boxes, QStringList{"Connection to host timeout! <b>not markup</b>"});

    page.show_update_button("2.0.1");
    page.check_update();
    EXPECT_TRUE(page.apply_settings());
    EXPECT_FALSE(page.checkButton()->isHidden());
    EXPECT_TRUE(page.updateButton()->isHidden());
    page.cancel_settings();
    // The spy counts from the start of the test: one signal from the first error, and two more
    // across the second error, the Ok and the Cancel.
    EXPECT_EQ(okEnabled.size(), 3);
}

TEST_F(AboutPage, FromTheStartUpPromptTheWindowOpensOnThisPage)
{
    auto* page = new settings_about(&checker);
    fixture.store()->register_settings_panel(SETTINGS_ABOUT, page);
    fixture.store()->register_settings_panel(SETTINGS_AUDIO, new settings_panel(SETTINGS_AUDIO));
    page->show_update_button("2.0.1");
    // No check_update() comes first: unlike a bare announcement, opening the window this way must
    // itself swap the check button for the update button.
    page->show_about_window();
    settings_window_host* window = fixture.store()->window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->panel(1), page);
    EXPECT_FALSE(page->updateButton()->isHidden());
    EXPECT_TRUE(page->checkButton()->isHidden());
    fixture.store()->hide_settings_window(true);
}

} // namespace
