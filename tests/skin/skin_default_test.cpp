// The program's default skins read through the skin document: every element is read,
// every action keyword names an action of the table, the texture covers the window, the
// document writes back to itself, and the start-up choice takes the right one per screen.

#include "skin_support.h"

#include "app/FileUtils.h"
#include "app/settings_manager.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::model;
using skintest::SkinEnv;

namespace {

// Each test starts with its own SkinEnv and file list. SetUp skips the test when the list is
// empty, so the bodies can call files.first() without a check and a loop over the files never
// passes by doing nothing.
class DefaultSkin : public ::testing::Test {
protected:
    void SetUp() override
    {
        files = skintest::defaultSkinFiles();
        if (files.isEmpty())
            GTEST_SKIP() << "the default skin has not been generated in this build";
    }
    SkinEnv env;
    QStringList files;
};

// Collects the action keywords of every element below e.
void collectKeywords(const QDomElement& e, QStringList& out)
{
    // Only the elements below e are looked at, so attributes of the element passed in by the
    // caller are not collected.
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        // One element can add up to three keywords, since each of the attributes is collected when
        // present.
        for (const char* a : {"action", "actionH", "actionV"})
            if (c.hasAttribute(QLatin1String(a)))
                out << c.attribute(QLatin1String(a));
        collectKeywords(c, out);
    }
}

// Counts the descendants of n without n itself: a node with one child that has two children gives
// 1 + 2 = 3. The element count in the first test also starts below the document element, so the
// two can be compared.
int countNodes(const element_node& n)
{
    int count = 0;
    for (const element_node* c : n.children)
        count += 1 + countNodes(*c);
    return count;
}

TEST_F(DefaultSkin, EveryFileReadsWithKnownActionsAndItsTexture)
{
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        skin s;
        QString msg;
        int line = 0, column = 0;
        ASSERT_TRUE(s.load_xml(path, false, &msg, &line, &column, false)) << msg.toStdString() << " at " << line;
        ASSERT_NE(s.texture_image, nullptr);
        ASSERT_FALSE(s.texture_image->isNull());
        EXPECT_GE(s.texture_image->width(), s.width);
        EXPECT_GE(s.texture_image->height(), s.height);
        EXPECT_TRUE(s.deck_default_color[0].isValid());
        EXPECT_TRUE(s.deck_default_color[1].isValid());
        EXPECT_FALSE(s.getPreviewImage().isNull());

        QStringList keywords;
        collectKeywords(s.document.documentElement(), keywords);
        EXPECT_FALSE(keywords.isEmpty());
        // The keyword "nothing" is left out because UI_nothing is also the answer this check takes
        // as the sign of an unknown keyword.
        for (const QString& k : keywords)
            if (k != QLatin1String("nothing"))
                EXPECT_NE(control::get_action_id(k), UI_nothing) << "unknown action keyword " << k.toStdString();

        // Every element of the file became a node (skin parameter children are not elements).
        int elements = 0;
        // A std::function rather than auto, because the lambda calls itself through the captured
        // name.
        std::function<void(const QDomElement&)> count = [&](const QDomElement& e) {
            for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                QString tag = c.tagName();
                // The reader turns both spellings into a panel node, so the older one has to count
                // as a known tag here too.
                if (tag == QLatin1String("pannel"))
                    tag = QStringLiteral("panel");
                // An unknown element is passed over with everything inside it, as the reader does;
                // counting its children would make the two totals differ.
                if (element_kind(tag) < 0)
                    continue;
                ++elements;
                count(c);
            }
        };
        count(s.document.documentElement());
        EXPECT_EQ(countNodes(s.root), elements);
        // Without a lower bound, a file in which nothing was recognised would pass the comparison
        // above as 0 == 0.
        EXPECT_GT(elements, 20);

        const QString out = env.root() + QLatin1Char('/') + QFileInfo(path).fileName();
        ASSERT_TRUE(s.save_xml(out));
        skin back;
        // A texture is looked up from the folder of its skin file, so it goes beside the written
        // copy.
        QFile::copy(s.texture_path, env.root() + QLatin1Char('/') + s.texture);
        ASSERT_TRUE(back.load_xml(out, false, nullptr, nullptr, nullptr, false));
        QDomDocument a, b;
        EXPECT_EQ(skintest::canonical(s.generate_xml_for_element(a, s.root)),
                  skintest::canonical(back.generate_xml_for_element(b, back.root)));
    }
}

TEST_F(DefaultSkin, StartUpChoicePerScreen)
{
    // The program finds its skins beside its own folder: <build>/skin for <build>/bin.
    const QString skinFolder = QFileInfo(files.first()).absolutePath();
    const QStringList names = QDir(skinFolder).entryList({QStringLiteral("KELVRA_mac_*.xml")});
    if (!names.contains(QStringLiteral("KELVRA_mac_1280X800.xml")) || !names.contains(QStringLiteral("KELVRA_mac_1024X600.xml")))
        GTEST_SKIP() << "the default skin folder does not hold both sizes";
    FileUtils::setAppDirOverride(QFileInfo(skinFolder).absolutePath() + QStringLiteral("/bin"));
    // The middle case needs both dimensions: 1366x768 is wider than 1280 but lower than 800, so
    // the smaller skin is expected.
    const struct {
        int w, h;
        const char* expected;
    } cases[] = {
        {1440, 900, "KELVRA_mac_1280X800.xml"},
        {1366, 768, "KELVRA_mac_1024X600.xml"},
        {1024, 600, "KELVRA_mac_1024X600.xml"},
    };
    for (const auto& c : cases) {
        skin::set_screen_size_provider([&c] { return QSize(c.w, c.h); });
        // Loading a skin stores its path under this key. It is emptied in each round so that the
        // skin of the previous round is not simply taken again.
        settings_manager::instance()->set_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml"), QString());
        skin s;
        s.load_skin();
        EXPECT_EQ(QFileInfo(s.file_path).fileName(), QLatin1String(c.expected)) << c.w << "x" << c.h;
        EXPECT_NE(s.texture_image, nullptr);
    }
}

} // namespace
