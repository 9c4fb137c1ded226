// The skin chosen at start-up: the remembered skin, the resolution-named skin that best
// fits the screen (green variants with the controller), else the first skin that loads
// with its own texture; folders resolved against the application folder.

#include "skin_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::model;
using skintest::SkinEnv;

namespace {

// Gives each test its own folders and stands in for the screen and the controller. Both are set
// through static functions of skin, so they apply to the skins a test creates afterwards and must
// be set before load_skin runs.
class SkinChoice : public ::testing::Test {
protected:
    SkinEnv env;
    // The skin folder beside the application folder, one of the search folders.
    QString skinDir() const { return env.root() + QStringLiteral("/app/skin"); }
    // The folder's own name begins like a skin file name, which lets a test show that the green
    // rewrite changes the file name alone.
    QString bundleDir() const { return env.appDir() + QStringLiteral("/KELVRA 18.app/Contents/skin"); }
    // Writes a skin together with a texture of the same base name: B.xml comes with B.png. Tests
    // for a missing texture call writeSkin directly with false instead, or remove the picture
    // afterwards.
    QString add(const QString& folder, const QString& name, const QString& colours = QString())
    {
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(skintest::writeSkin(path, QFileInfo(name).completeBaseName() + QStringLiteral(".png"), true, colours));
        return path;
    }
    static void screen(int w, int h)
    {
        // Captures by value, because the provider is called long after the arguments of this
        // function are gone.
        skin::set_screen_size_provider([w, h] { return QSize(w, h); });
    }
    static void console(bool present)
    {
        skin::set_console_probe([present](const QString& ids) {
            // Checked inside the probe, so each query made during a test has to ask for the green
            // controller's id.
            EXPECT_EQ(ids, QLatin1String(skin::kGreenConsoleUsbId));
            return present;
        });
    }
    static QString setting(const QString& key)
    {
        return settings_manager::instance()->get_property(SETTINGS_SKIN, key);
    }
    // An empty path means that nothing is remembered. Tests clear it between choices because a
    // successful choice stores its own path here, and the next load would start from that.
    static void remember(const QString& path)
    {
        settings_manager::instance()->set_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml"), path);
    }
    // Uses a new skin object for each choice, so just the settings carry over from one call to the
    // next. It returns the bare file name; tests that care about the folder look at file_path or
    // the stored setting.
    QString choose()
    {
        skin s;
        s.load_skin();
        return QFileInfo(s.file_path).fileName();
    }
};

TEST_F(SkinChoice, ScreenFitPicksTheNearestFittingOrTheSmallest)
{
    // A candidate fits when neither side is larger than the screen. For 1366 x 768 the 1280 x 800
    // skin is too tall, so 1024 x 768 wins although it is narrower. On 1024 x 600 none fits and
    // the smallest is taken, 1280 x 800. No candidates give an empty path.
    struct Case {
        QSize screen;
        QList<QSize> candidates;
        QSize expected;
    } cases[] = {
        {{1440, 900}, {{1280, 800}, {1440, 900}, {1920, 1080}}, {1440, 900}},
        {{1366, 768}, {{1280, 800}, {1024, 768}}, {1024, 768}},
        {{1024, 600}, {{1280, 800}, {1440, 900}}, {1280, 800}},
        {{1024, 600}, {{1440, 900}, {1280, 800}}, {1280, 800}},
        {{800, 600}, {}, {}},
    };
    skin s;
    for (const Case& c : cases) {
        screen(c.screen.width(), c.screen.height());
        // The key is the path that is returned and the value is the resolution that is compared,
        // so the paths need no files behind them.
        QMap<QString, screen_resolution> map;
        for (const QSize& r : c.candidates)
            map.insert(QStringLiteral("/s/%1x%2").arg(r.width()).arg(r.height()), {r.width(), r.height()});
        const QString expected = c.expected.isEmpty()
            ? QString()
            : QStringLiteral("/s/%1x%2").arg(c.expected.width()).arg(c.expected.height());
        EXPECT_EQ(s.get_preferred_resolution(map), expected) << c.screen.width() << "x" << c.screen.height();
    }
    // The distance is the straight line between the two sizes: 160 in width and 100 in height give
    // about 188.7. An exact match has 0 and so beats any other that fits.
    EXPECT_DOUBLE_EQ(skin::get_distance({1280, 800}, 1440, 900), std::sqrt(160.0 * 160 + 100 * 100));
}

TEST_F(SkinChoice, StartUpPicksTheFileForTheScreen)
{
    add(skinDir(), QStringLiteral("KELVRA_mac_1280X800.xml"));
    add(skinDir(), QStringLiteral("KELVRA_mac_1440X900.xml"));
    // The smallest skin lies in the other search folder, so the cases that expect it show that
    // candidates of both folders are compared together.
    add(env.appDir() + QStringLiteral("/skin"), QStringLiteral("KELVRA_mac_1024X768.xml"));
    const QString cwd = QDir::currentPath();
    const struct {
        // At 1024 x 600 and 1000 x 600 every file is too tall, so these two rows exercise the
        // fallback to the smallest.
        int w, h;
        const char* expected;
    } cases[] = {
        {1440, 900, "KELVRA_mac_1440X900.xml"},
        {1366, 768, "KELVRA_mac_1024X768.xml"},
        {1024, 600, "KELVRA_mac_1024X768.xml"},
        {1000, 600, "KELVRA_mac_1024X768.xml"},
    };
    for (const auto& c : cases) {
        // The choice of the previous row is now the remembered skin and would be loaded again
        // whatever the screen, so it is cleared first.
        remember(QString());
        screen(c.w, c.h);
        EXPECT_EQ(choose(), QLatin1String(c.expected)) << c.w << "x" << c.h;
    }
    EXPECT_EQ(QDir::currentPath(), cwd) << "the start-up choice never changes the current directory";
}

TEST_F(SkinChoice, FileNamesThatAnnounceAResolution)
{
    // Larger than any resolution in the table, so that the name alone decides whether a file is a
    // candidate.
    screen(4000, 4000);
    const struct {
        // The separator is a capital X; a doubled one is accepted, but a small x, a third part or
        // a side that is not a number is not. Extra text in front of the name or a further dot
        // before the ending rules a file out too.
        const char* name;
        bool candidate;
    } cases[] = {
        {"KELVRA_mac_1280X800.xml", true},
        {"KELVRA_mac_1280XX800.xml", true},
        {"KELVRA_mac_1280x800.xml", false},
        {"KELVRA_mac_1280X800X2.xml", false},
        {"KELVRA_mac_wideX800.xml", false},
        {"KELVRA_mac_1280X800.old.xml", false},
        {"test_KELVRA_mac_1024X768.xml", false},
        {"KELVRA_GREEN_mac_1280X800.xml", false},
    };
    for (const auto& c : cases) {
        // Leaves a single file in the folder for each row, so the result cannot come from the file
        // of an earlier row.
        QDir(skinDir()).removeRecursively();
        add(skinDir(), QLatin1String(c.name));
        skin s;
        EXPECT_EQ(s.load_skin_preferred(), c.candidate) << c.name;
    }
}

TEST_F(SkinChoice, GreenVariantsWithTheController)
{
    screen(1440, 900);
    add(skinDir(), QStringLiteral("KELVRA_mac_1280X800.xml"));
    add(skinDir(), QStringLiteral("KELVRA_GREEN_mac_1280X800.xml"));
    // Both files announce the same size, so the controller is the only thing that can decide
    // between them.
    console(false);
    EXPECT_EQ(choose(), QStringLiteral("KELVRA_mac_1280X800.xml"));
    // Without this the second choice would begin with the remembered plain skin and take the green
    // rewrite tested further down, not the choice by screen.
    remember(QString());
    console(true);
    EXPECT_EQ(choose(), QStringLiteral("KELVRA_GREEN_mac_1280X800.xml"));

    // A remembered skin becomes its green variant; the bundle folder's name is not touched.
    const QString green = add(bundleDir(), QStringLiteral("KELVRA_GREEN_mac_1024X768.xml"));
    // Of these names just the green one exists as a file. The other two load only if the rewrite
    // comes before the check that the file is there, and a name that is green already must pass
    // through unchanged.
    for (const char* name : {"KELVRA_BLACK_mac_1024X768.xml", "KELVRA_mac_1024X768.xml", "KELVRA_GREEN_mac_1024X768.xml"}) {
        remember(bundleDir() + QLatin1Char('/') + QLatin1String(name));
        skin s;
        s.load_skin();
        EXPECT_EQ(s.file_path, green) << name;
    }
    // A rewritten path without a file gives way to the preferred choice in green.
    remember(skinDir() + QStringLiteral("/KELVRA_BLACK_mac_800X600.xml"));
    EXPECT_EQ(choose(), QStringLiteral("KELVRA_GREEN_mac_1280X800.xml"));
}

TEST_F(SkinChoice, RememberedSkinNeedsItsTextureFile)
{
    screen(1440, 900);
    add(skinDir(), QStringLiteral("KELVRA_mac_1280X800.xml"), QStringLiteral(R"(deck1-default-color="#112233")"));
    // Lies outside the search folders, so this skin can be reached through its remembered path and
    // not by a scan.
    const QString other = env.root() + QStringLiteral("/mine");
    const QString kept = add(other, QStringLiteral("mine.xml"), QStringLiteral(R"(deck1-default-color="#abcdef")"));
    // A colour that neither skin has, so the checks below can tell who wrote the value last.
    global_settings.update([](app_settings_values& v) { v.deck_colors[0] = QColor(1, 2, 3); });
    remember(kept);
    EXPECT_EQ(choose(), QStringLiteral("mine.xml"));
    EXPECT_EQ(global_settings.deck_colors[0], QColor(1, 2, 3)) << "the user's colours stay with a remembered skin";

    // A texture that exists but cannot be decoded is accepted.
    skintest::writeFile(other + QStringLiteral("/mine.png"), "junk");
    EXPECT_EQ(choose(), QStringLiteral("mine.xml"));

    QFile::remove(other + QStringLiteral("/mine.png"));
    EXPECT_EQ(choose(), QStringLiteral("KELVRA_mac_1280X800.xml"));
    EXPECT_EQ(global_settings.deck_colors[0], QColor(0x11, 0x22, 0x33)) << "a newly chosen skin brings its colours";
    // The new colour goes to the stored settings as well as to memory, and the chosen path
    // replaces the remembered one, so the next start finds both.
    EXPECT_EQ(setting(QStringLiteral("deck1-color")), QStringLiteral("#112233"));
    EXPECT_EQ(setting(QStringLiteral("last-skin-xml")), skinDir() + QStringLiteral("/KELVRA_mac_1280X800.xml"));
}

TEST_F(SkinChoice, AChosenFileThatFailsGivesWayToTheNextOne)
{
    screen(1440, 900);
    // The tags do not close in order, so the file cannot be read. Its name matches the screen
    // exactly, which makes it the first candidate tried.
    skintest::writeFile(skinDir() + QStringLiteral("/KELVRA_mac_1440X900.xml"), "<skin><broken></skin>");
    add(skinDir(), QStringLiteral("KELVRA_mac_1280X800.xml"));
    EXPECT_EQ(choose(), QStringLiteral("KELVRA_mac_1280X800.xml"));

    // Every candidate fails: the scan of the search folders still finds a skin.
    QFile::remove(skinDir() + QStringLiteral("/KELVRA_mac_1280X800.png"));
    // Announces no resolution, so it can be found by the scan but not by the choice for the
    // screen.
    add(env.appDir() + QStringLiteral("/skin"), QStringLiteral("zzz.xml"));
    remember(QString());
    EXPECT_EQ(choose(), QStringLiteral("zzz.xml"));
}

TEST_F(SkinChoice, EveryFolderIsScannedAndTheLastThatYieldsASkinWins)
{
    const QString first = env.appDir() + QStringLiteral("/skin");
    // Has no texture file and so does not count as a skin that loads; the scan has to go on to the
    // next file in this folder.
    skintest::writeSkin(first + QStringLiteral("/a.xml"), QStringLiteral("missing.png"), false);
    add(first, QStringLiteral("B.xml"), QStringLiteral(R"(deck2-default-color="#445566")"));
    add(skinDir(), QStringLiteral("c.xml"), QStringLiteral(R"(deck2-default-color="#778899")"));
    add(skinDir(), QStringLiteral("d.xml"));
    // Two rules meet here: within a folder the first skin that loads is taken, so c.xml and not
    // d.xml, and between folders the later one replaces the earlier, so not B.xml.
    EXPECT_EQ(choose(), QStringLiteral("c.xml")) << "the later folder's first skin that loads";
    EXPECT_EQ(global_settings.deck_colors[1], QColor(0x77, 0x88, 0x99));
    EXPECT_EQ(setting(QStringLiteral("last-skin-xml")), skinDir() + QStringLiteral("/c.xml"));

    // A later folder that yields none leaves the earlier folder's skin, with its own colours.
    QDir(skinDir()).removeRecursively();
    skintest::writeSkin(skinDir() + QStringLiteral("/e.xml"), QStringLiteral("missing.png"), false);
    // c.xml is still remembered but its folder was just removed; clearing it leaves the result to
    // the scan alone.
    remember(QString());
    {
        skin s;
        s.load_skin();
        EXPECT_EQ(QFileInfo(s.file_path).fileName(), QStringLiteral("B.xml"));
        ASSERT_NE(s.texture_image, nullptr);
        EXPECT_EQ(QDir::cleanPath(s.texture_path), first + QStringLiteral("/B.png"));
    }
    // The colour of c.xml was in force until now, so this shows that B.xml brought its own.
    EXPECT_EQ(global_settings.deck_colors[1], QColor(0x44, 0x55, 0x66));

    // An image left in the document by an earlier load does not stand in for a missing texture.
    QDir(skinDir()).removeRecursively();
    // After this a.xml is the one skin left, and its texture is missing.
    QFile::remove(first + QStringLiteral("/B.xml"));
    remember(QString());
    skin s;
    // Puts a picture into the document before the skins are tried. A check that merely asked
    // whether an image is present would accept a.xml because of it.
    ASSERT_TRUE(s.load_image(first + QStringLiteral("/B.png")));
    s.load_skin();
    EXPECT_TRUE(s.texture_path.isEmpty());
    // A scan without a result stores no path, so the cleared setting stays empty.
    EXPECT_EQ(setting(QStringLiteral("last-skin-xml")), QString());
}

TEST_F(SkinChoice, ASkinThatFailsKeepsThePanelState)
{
    screen(1440, 900);
    const QString remembered = env.root() + QStringLiteral("/mine/mine.xml");
    skintest::writeSkin(remembered, QStringLiteral("gone.png"), false);
    // The fallback for the screen lacks its texture as well, so the remembered skin and the
    // candidate both fail and no choice is made.
    skintest::writeSkin(skinDir() + QStringLiteral("/KELVRA_mac_1280X800.xml"), QStringLiteral("gone.png"), false);
    remember(remembered);
    settings_manager::instance()->set_property(SETTINGS_SKIN, QStringLiteral("visible-panels"), QStringLiteral("fx1;"));
    skin s;
    s.load_skin();
    // With nothing chosen, both settings keep their values, so the remembered skin and its open
    // panels are still there once its texture is back.
    EXPECT_EQ(setting(QStringLiteral("last-skin-xml")), remembered);
    EXPECT_EQ(setting(QStringLiteral("visible-panels")), QStringLiteral("fx1;"));
}

TEST_F(SkinChoice, SkinsAreLookedForBesideTheApplicationOnly)
{
    // The user folder is no skin folder.
    ASSERT_FALSE(skintest::installTestSkin(env.userDir() + QStringLiteral("/skin")).isEmpty());
    {
        // A skin object of its own, so that nothing from this attempt carries into the second load
        // below.
        skin s;
        s.load_skin();
        EXPECT_FALSE(s.isLoaded()) << s.file_path.toStdString();
    }
    // The same test skin in a folder that is searched, so the place is the only difference from
    // the attempt above.
    const QString path = skintest::installTestSkin(env.appDir() + QStringLiteral("/skin"));
    ASSERT_FALSE(path.isEmpty());
    skin s;
    s.load_skin();
    EXPECT_EQ(s.file_path, path);
    ASSERT_NE(s.texture_image, nullptr);
    EXPECT_FALSE(s.texture_image->isNull());
    // A skin found by the scan brings its deck colours, just like one chosen for the screen.
    EXPECT_EQ(global_settings.deck_colors[0], QColor(0x00, 0xaa, 0xff));
}

} // namespace
