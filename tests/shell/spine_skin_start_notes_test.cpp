// What a start says about its skin, through the whole program's start-up: after a start
// that died before its window painted, the next start leaves that skin for the default one
// and says so, unless the skin that died is the default itself, which is taken again
// without a word (no variant takes its place for good); a skin refused for its texture
// (missing, or larger than a texture may be) is named with the reason, and the default
// skin shows.

#include "program_rig.h"

#include "app/FileUtils.h"
#include "app/bus/settings_categories.h"
#include "app/settings_manager.h"
#include "model/skin.h"
#include "shell/MainController.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace dj;

namespace {

QString rememberedSkin()
{
    return settings_manager::instance()->get_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml"));
}

QString defaultSkin(const char* variant)
{
    return QDir::cleanPath(kt::binaryDir() + QStringLiteral("/skin/KELVRA_mac_%1.xml").arg(QLatin1String(variant)));
}

// The screen the choice fits: the 1280 x 800 design is the default skin on it.
struct LargeScreen {
    LargeScreen() { model::skin::set_screen_size_provider([] { return QSize(1920, 1080); }); }
    ~LargeScreen() { model::skin::set_screen_size_provider({}); }
};

// One start over the current home in which the user chooses `path` for the next start;
// it ends in order, the settings written.
void chooseSkinForNextStart(const QString& path)
{
    rig::Program program;
    ASSERT_TRUE(program.started());
    settings_manager::instance()->set_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml"), path);
}

QStringList noticesNaming(const rig::Program& program, const QString& text)
{
    QStringList found;
    for (const QString& n : program.controller()->notices())
        if (n.contains(text))
            found << n;
    return found;
}

bool writeTexture(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter(&image).fillRect(0, 0, qMin(8, size.width()), qMin(8, size.height()), Qt::red);
    return image.save(path, "PNG");
}

// A small skin of the user's own, in the user's skin folder.
QString writeUserSkin(const QString& texture)
{
    const QString folder = QDir::cleanPath(get_user_directory() + QStringLiteral("/skin"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/mine.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral("<skin title=\"mine\" texture=\"%1\" width=\"32\" height=\"16\">"
                              "<button action=\"play\"><size width=\"8\" height=\"8\"/><pos x=\"0\" y=\"0\"/>"
                              "</button></skin>")
                   .arg(texture)
                   .toUtf8());
    return path;
}

} // namespace

TEST(SkinStartNotes, AfterAStartThatDiedTheDefaultSkinShowsAndOnlyAnotherSkinLeftIsNamed)
{
    struct Case {
        const char* name;
        const char* died;   // the variant the start that died was built from
        bool named;         // the next start names it as not used
    };
    const Case cases[] = {
        {"the default skin itself", "1280X800", false},
        {"a variant the user chose", "1024X600", true},
    };
    LargeScreen screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::TempHome home;
        const QString died = defaultSkin(c.died);
        ASSERT_TRUE(QFileInfo(died).isFile()) << died.toStdString();
        ASSERT_NO_FATAL_FAILURE(chooseSkinForNextStart(died));
        // The start with that skin died before its window painted: its note is left.
        ASSERT_TRUE(model::skin::begin_window_trial(died));

        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            rig::Program program;
            ASSERT_TRUE(program.started());
            EXPECT_EQ(rememberedSkin().toStdString(), defaultSkin("1280X800").toStdString());
            const QStringList named = noticesNaming(program, QDir::toNativeSeparators(died));
            if (c.named && start == 1) {
                ASSERT_EQ(named.size(), 1) << program.controller()->notices().join('\n').toStdString();
                EXPECT_TRUE(named.first().contains(QLatin1String("The default skin is in use")));
            } else {
                EXPECT_TRUE(named.isEmpty()) << named.join('\n').toStdString();
            }
            EXPECT_TRUE(rig::waitFor([] { return !QFile::exists(model::skin::window_trial_path()); }, 10000))
                << "the window painted: its start is no failed one";
        }
    }
}

TEST(SkinStartNotes, ASkinRefusedForItsTextureIsNamedWithTheReason)
{
    struct Case {
        const char* name;
        QSize texture; // empty: no texture file
        const char* reason;
    };
    const Case cases[] = {
        {"missing texture", QSize(), "is missing"},
        {"texture wider than a texture may be", QSize(16385, 2), "16385 x 2 pixels"},
    };
    LargeScreen screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::TempHome home;
        const QString mine = writeUserSkin(QStringLiteral("mine.png"));
        ASSERT_FALSE(mine.isEmpty());
        if (!c.texture.isEmpty())
            ASSERT_TRUE(writeTexture(QFileInfo(mine).absolutePath() + QStringLiteral("/mine.png"), c.texture));
        ASSERT_NO_FATAL_FAILURE(chooseSkinForNextStart(mine));

        rig::Program program;
        ASSERT_TRUE(program.started());
        EXPECT_EQ(rememberedSkin().toStdString(), defaultSkin("1280X800").toStdString());
        const QStringList named = noticesNaming(program, QDir::toNativeSeparators(mine));
        EXPECT_EQ(named.size(), 1) << program.controller()->notices().join('\n').toStdString();
        for (const QString& n : named) {
            EXPECT_TRUE(n.contains(QLatin1String(c.reason))) << n.toStdString();
            EXPECT_TRUE(n.contains(QLatin1String("mine.png"))) << n.toStdString();
        }
    }
}
