// A user's keyboard map that the program cannot read, through the whole program's
// start-up: the start keeps it aside as "keyboard.xml.broken-<date>-<time>" and says so,
// the built-in shortcuts are in use, and the settings window's Ok writes them to a new
// "keyboard.xml" while the kept file stays as the user had it.

#include "program_rig.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "settings/keyboard_actions.h"
#include "settings/settings_keyboard_control.h"
#include "settings/settings_window.h"
#include "shell/MainController.h"
#include "view/skin_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace dj;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList keptAside(const QString& map)
{
    return QDir(QFileInfo(map).absolutePath())
        .entryList({QFileInfo(map).fileName() + ".broken-*"}, QDir::Files, QDir::Name);
}

QStringList noticesNaming(const rig::Program& program, const QString& text)
{
    QStringList found;
    for (const QString& n : program.controller()->notices())
        if (n.contains(text))
            found << n;
    return found;
}

// The user's three shortcuts; the second one's value holds a control character, which no
// XML document may hold, written as a character reference.
const QByteArray kUsersMap = "<!DOCTYPE KeyboardML>\n<keyboard>\n"
                             " <map name=\"P\" action=\"chann=1  action=play value=&quot;auto&quot;\"/>\n"
                             " <map name=\"F2\" action=\"chann=1  action=show_panel value=&quot;a&#x1;b&quot;\"/>\n"
                             " <map name=\"Ctrl+Q\" action=\"chann=2  action=play value=&quot;auto&quot;\"/>\n"
                             "</keyboard>\n";

TEST(KeyboardStart, AMapThatDoesNotReadIsKeptAsideToldAndLeftAloneByTheNextOk)
{
    kt::TempHome home;
    const QString map = get_keyboard_map_path(true);
    {
        QFile f(map);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kUsersMap);
    }
    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        const QStringList kept = keptAside(map);
        ASSERT_EQ(kept.size(), 1) << "the unreadable map is kept aside";
        const QString keptPath = QFileInfo(map).absolutePath() + "/" + kept.first();
        EXPECT_EQ(readAll(keptPath), kUsersMap) << "as the user had it";
        EXPECT_FALSE(QFileInfo::exists(map));
        const QStringList told = noticesNaming(program, QDir::toNativeSeparators(keptPath));
        ASSERT_EQ(told.size(), 1) << program.controller()->notices().join(" | ").toStdString();
        EXPECT_TRUE(told.first().contains("could not be read")) << told.first().toStdString();
        EXPECT_EQ(global_settings.keyboard_shortcuts.size(), 14) << "the built-in shortcuts are in use";

        // Ok in the settings window writes the list in use; the kept map stays.
        program.window()->receive_action(UI_settings, 0, control_value());
        auto* window = qobject_cast<settings_window*>(settings_manager::instance()->window());
        ASSERT_TRUE(window && window->isVisible());
        QTest::mousePress(window->okButton(), Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        QList<KeyboardShorcut> written;
        ASSERT_TRUE(settings_keyboard_control::read_keyboard_map(map, written));
        EXPECT_EQ(written.size(), 14);
        EXPECT_EQ(readAll(keptPath), kUsersMap);
        EXPECT_EQ(keptAside(map), kept);
    }
    {
        // The next start reads the new map and has nothing to say about it.
        rig::Program program;
        ASSERT_TRUE(program.started());
        EXPECT_EQ(keptAside(map).size(), 1);
        EXPECT_TRUE(noticesNaming(program, "keyboard").isEmpty())
            << program.controller()->notices().join(" | ").toStdString();
        EXPECT_EQ(global_settings.keyboard_shortcuts.size(), 14);
    }
}

} // namespace
