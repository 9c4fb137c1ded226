// The recording file's name through the whole program: the start shows and stores a stored
// "a.b.c.wav" as "a.b.c" (the "wave" format takes its suffix off once), and opening the
// settings window again and again leaves the name as it is.

#include "program_rig.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "settings/settings_record_ui.h"
#include "settings/settings_window.h"
#include "view/skin_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace dj;

namespace {

QString stored(const char* key)
{
    return settings_manager::instance()->get_property(SETTINGS_AUDIO, key);
}

TEST(RecordStart, TheNameLosesItsSuffixOnceAtTheStartAndNeverAtAnOpening)
{
    kt::TempHome home;
    settings_manager::instance()->set_property(SETTINGS_AUDIO, "record-format", "0");
    settings_manager::instance()->set_property(SETTINGS_AUDIO, "record-filename", "a.b.c.wav");
    settings_manager::instance()->release();

    rig::Program program;
    ASSERT_TRUE(program.started());
    EXPECT_EQ(stored("record-filename").toStdString(), "a.b.c");
    EXPECT_EQ(global_settings.recordSettings().file_name.toStdString(), "a.b.c");

    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        program.window()->receive_action(UI_settings, 0, control_value());
        auto* window = qobject_cast<settings_window*>(settings_manager::instance()->window());
        ASSERT_TRUE(window && window->isVisible());
        auto* page = window->findChild<audio::settings_record_ui*>();
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->fileField()->text().endsWith("/a.b.c")) << page->fileField()->text().toStdString();
        QTest::mousePress(window->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(stored("record-filename").toStdString(), "a.b.c");
    }
}

} // namespace
