// The skin a start chooses, through the whole program's start-up: the skin the user chose
// last time is taken when it reads with its texture file; a hostile one, or one whose
// texture is gone, gives way to the default skin, and nothing is said about it.

#include "program_rig.h"
#include "skin_support.h"

#include "app/bus/settings_categories.h"
#include "app/settings_manager.h"
#include "shell/MainController.h"
#include "view/skin_view.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace dj;

namespace {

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

QString ownSkinFolder(const kt::TempHome& home)
{
    return QDir(home.path()).filePath(QStringLiteral("my skins"));
}

bool showsTheDefaultSkin(rig::Program& program)
{
    return program.window() && QFileInfo(rememberedSkin()).fileName().startsWith(QLatin1String("KELVRA_mac_"));
}

QStringList noticesNaming(rig::Program& program, const QString& path)
{
    QStringList found;
    for (const QString& n : program.controller()->notices())
        if (n.contains(QDir::toNativeSeparators(path)) || n.contains(QFileInfo(path).fileName()))
            found << n;
    return found;
}

} // namespace

TEST(SkinStartRoad, TheChosenSkinIsTakenWithItsTextureFileElseTheDefaultShowsWithoutAWord)
{
    struct Case {
        const char* name;
        bool textureFile;      // the skin's texture file is there
        bool hostile;          // 40000 sibling buttons, far past the elements a skin may have
        bool taken;
    };
    const Case cases[] = {
        {"a skin with its texture", true, false, true},
        {"a skin whose texture is gone", false, false, false},
        {"a skin past a skin's bounds", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::TempHome home;
        QString body;
        if (c.hostile)
            for (int i = 0; i < 40000; ++i)
                body += QStringLiteral(" <button action=\"play\"><size width=\"8\" height=\"8\"/><pos x=\"0\" y=\"0\"/></button>\n");
        const QString mine = ownSkinFolder(home) + QStringLiteral("/mine.xml");
        ASSERT_TRUE(skintest::writeSkin(mine, QStringLiteral("mine.png"), c.textureFile, QString(), body));
        chooseSkinForNextStart(mine);

        rig::Program program;
        ASSERT_TRUE(program.started());
        if (c.taken) {
            EXPECT_EQ(rememberedSkin(), mine);
            EXPECT_EQ(program.window()->skinSize(), QSize(32, 16)) << "the window is built from the chosen skin";
        } else {
            EXPECT_TRUE(showsTheDefaultSkin(program)) << rememberedSkin().toStdString();
        }
        const QStringList named = noticesNaming(program, mine);
        EXPECT_TRUE(named.isEmpty()) << named.join('\n').toStdString();
    }
}
