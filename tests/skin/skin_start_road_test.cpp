// The skin a start chooses, through the whole program's start-up: a hostile skin the user
// had chosen is refused with its reason and the default skin shows; a start that dies
// before its window has painted (here: a child process that ends itself at the first
// paint, as the 40000-button skin crashed there) leaves its skin, and the next start shows
// the default skin and tells the user which skin it left.

#include "program_rig.h"
#include "skin_support.h"

#include "app/FileUtils.h"
#include "app/bus/settings_categories.h"
#include "app/settings_manager.h"
#include "model/skin.h"
#include "shell/MainController.h"
#include "view/skin_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace dj;

namespace {

constexpr const char* kChildVariable = "KELVRA_SKIN_START_CHILD";

QString rememberedSkin()
{
    return settings_manager::instance()->get_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml"));
}

// One start over the current home in which the user chooses `path` as the skin to use
// next time (as the skin page stores it); ends in order, the settings written.
void chooseSkinForNextStart(const QString& path)
{
    rig::Program program;
    ASSERT_TRUE(program.started());
    settings_manager::instance()->set_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml"), path);
}

QString userSkinFolder()
{
    return QDir::cleanPath(dj::get_user_directory() + QStringLiteral("/skin"));
}

bool showsTheDefaultSkin(rig::Program& program)
{
    const QString remembered = rememberedSkin();
    return program.window() && remembered.contains(QLatin1String("KELVRA_mac_"))
        && !remembered.startsWith(userSkinFolder());
}

QString noticeNaming(rig::Program& program, const QString& path)
{
    for (const QString& n : program.window() ? program.controller()->notices() : QStringList())
        if (n.contains(QDir::toNativeSeparators(path)))
            return n;
    return QString();
}

} // namespace

TEST(SkinStartRoad, AHostileSkinChosenByTheUserIsRefusedAndTheDefaultSkinShows)
{
    kt::TempHome home;
    // 40000 sibling buttons: inside the reader's size limit, far past the elements a skin
    // may have (it crashed the window's first paint).
    const QString hostile = userSkinFolder() + QStringLiteral("/many.xml");
    QString body;
    for (int i = 0; i < 40000; ++i)
        body += QStringLiteral(" <button action=\"play\"><size width=\"8\" height=\"8\"/><pos x=\"0\" y=\"0\"/></button>\n");
    ASSERT_TRUE(skintest::writeSkin(hostile, QStringLiteral("many.png"), true, QString(), body));
    chooseSkinForNextStart(hostile);

    rig::Program program;
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(showsTheDefaultSkin(program)) << rememberedSkin().toStdString();
    const QString notice = noticeNaming(program, hostile);
    EXPECT_TRUE(notice.contains(QLatin1String("more than the 10000 elements"))) << notice.toStdString();
}

// Run by the test below in a process of its own: a start over the home it is given that
// ends the process at its window's first paint.
TEST(SkinStartRoad, ChildStartThatDiesAtItsFirstPaint)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "run by AStartThatDiedBeforeItsWindowPaintedLeavesItsSkin";
    struct DieAtPaint : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && watched->isWidgetType())
                std::_Exit(3);
            return false;
        }
    } filter;
    qApp->installEventFilter(&filter);
    rig::Program program;
    kt::waitFor([] { return false; }, 10000);
    std::_Exit(4); // never painted
}

TEST(SkinStartRoad, AStartThatDiedBeforeItsWindowPaintedLeavesItsSkin)
{
    kt::TempHome home;
    const QString mine = skintest::installTestSkin(userSkinFolder());
    ASSERT_FALSE(mine.isEmpty());
    chooseSkinForNextStart(mine);
    ASSERT_FALSE(QFile::exists(dj::model::skin::window_trial_path())) << "an orderly end leaves no note";

    // The start with that skin dies at its window's first paint.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // the temporary home
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SkinStartRoad.ChildStartThatDiesAtItsFirstPaint")});
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitCode(), 3) << child.readAllStandardError().right(2000).toStdString();
    ASSERT_EQ(dj::model::skin::unfinished_window_trial(), mine) << "the dead start left its note";

    // The next start passes over that skin, shows the default one and says so.
    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(showsTheDefaultSkin(program)) << rememberedSkin().toStdString();
        EXPECT_FALSE(noticeNaming(program, mine).isEmpty());
        EXPECT_TRUE(rig::waitFor([] { return !QFile::exists(dj::model::skin::window_trial_path()); }, 10000))
            << "the window painted: its start is no failed one";
    }

    // Chosen again, the skin is used again.
    chooseSkinForNextStart(mine);
    rig::Program program;
    ASSERT_TRUE(program.started());
    EXPECT_EQ(rememberedSkin(), mine);
    EXPECT_TRUE(noticeNaming(program, mine).isEmpty());
}
