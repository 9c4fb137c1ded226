// Skins come from other people: hostile skin files are refused before any element is
// looked at, and the start-up choice goes on to the next candidate and names the refused
// ones.

#include "skin_support.h"

#include "app/xml_reader.h"
#include "testkit/hostile_xml.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::model;
using skintest::SkinEnv;

namespace {

QByteArray goodSkin(const QString& texture)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE SkinML>\n"
                          "<skin title=\"t\" texture=\"%1\" width=\"32\" height=\"16\">\n"
                          " <button action=\"play\"><size width=\"8\" height=\"8\"/><pos x=\"0\" y=\"0\"/></button>\n"
                          " <panel id=\"p\"><button action=\"cue\"/></panel>\n</skin>\n")
        .arg(texture)
        .toUtf8();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SkinHostile, EveryHostileSkinIsRefusedWithAReason)
{
    SkinEnv env;
    const QString folder = env.root() + "/skins";
    ASSERT_TRUE(skintest::writeTexture(folder + "/t.png", QSize(32, 24)));
    ASSERT_TRUE(skintest::writeFile(folder + "/good.xml", goodSkin("t.png")));
    {
        skin s;
        ASSERT_TRUE(s.load_xml(folder + "/good.xml", false, nullptr, nullptr, nullptr, false));
        EXPECT_TRUE(s.refused_skins.isEmpty());
    }
    int n = 0;
    for (const kt::HostileXml& h : kt::hostileDocuments(goodSkin("t.png"), "skin", "panel")) {
        SCOPED_TRACE(h.name);
        const QString path = folder + QStringLiteral("/hostile%1.xml").arg(++n);
        ASSERT_TRUE(skintest::writeFile(path, h.text));
        skin s;
        QString message;
        int line = -1, column = -1;
        EXPECT_FALSE(s.load_xml(path, false, &message, &line, &column, false));
        EXPECT_FALSE(message.isEmpty());
        EXPECT_FALSE(s.isLoaded());
        EXPECT_TRUE(s.root.children.isEmpty()) << "no element was built";
        ASSERT_EQ(s.refused_skins.size(), 1);
        EXPECT_TRUE(s.refused_skins.first().contains(QDir::toNativeSeparators(path)));
        // The quick form (previews) refuses them as well.
        skin quick;
        EXPECT_FALSE(quick.quick_load_xml(path));
        EXPECT_EQ(readAll(path), h.text) << "reading leaves the file alone";
    }
}

TEST(SkinHostile, TheStartUpChoiceSkipsHostileSkinsAndNamesThem)
{
    SkinEnv env;
    const QString folder = env.root() + "/app/skin"; // a search folder
    ASSERT_TRUE(skintest::writeTexture(folder + "/t.png", QSize(32, 24)));
    const QList<kt::HostileXml> table = kt::hostileDocuments(goodSkin("t.png"), "skin", "panel");
    // Names sort before the good skin, so each one is tried first.
    for (int i = 0; i < table.size(); ++i)
        ASSERT_TRUE(skintest::writeFile(folder + QStringLiteral("/a%1.xml").arg(i, 2, 10, QLatin1Char('0')), table[i].text));
    ASSERT_TRUE(skintest::writeFile(folder + "/z-good.xml", goodSkin("t.png")));

    skin s;
    s.load_skin();
    EXPECT_EQ(QFileInfo(s.file_path).fileName(), "z-good.xml");
    EXPECT_TRUE(s.isLoaded());
    // Every hostile file that names the texture was refused for its XML (the entity
    // documents name none and would be passed over anyway).
    EXPECT_GE(s.refused_skins.size(), table.size() - 2);
    for (const QString& r : s.refused_skins)
        EXPECT_TRUE(r.contains("/a") || r.contains("\\a")) << r.toStdString();
}
