// Flat-layout skins: elements that name their panel and group by attributes are moved
// below that panel or group, creating the groups and extra panels the nesting needs.

#include "skin_support.h"

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::model;
using skintest::SkinEnv;

namespace {

class FlatImport : public ::testing::Test {
protected:
    SkinEnv env;
    std::unique_ptr<skin> doc = std::make_unique<skin>();

    // Loads a flat skin made of the given elements with the import.
    void import(const QString& body)
    {
        const QString path = env.root() + QStringLiteral("/flat.xml");
        ASSERT_TRUE(skintest::writeFile(path, (QStringLiteral("<skin>") + body + QStringLiteral("</skin>")).toUtf8()));
        ASSERT_TRUE(doc->load_xml(path, true, nullptr, nullptr, nullptr, false));
    }
    // "kind:id" of a node, with its children in brackets.
    static QString shape(const element_node& n)
    {
        QString out;
        for (const element_node* c : n.children) {
            QString id;
            if (auto* p = dynamic_cast<const panel*>(c->model))
                id = p->id;
            else if (auto* g = dynamic_cast<const group*>(c->model))
                id = g->id;
            else if (auto* d = dynamic_cast<const dropzone*>(c->model))
                id = QString::number(d->chann);
            out += element_tag(c->type) + QLatin1Char(':') + id;
            if (!c->children.isEmpty())
                out += QLatin1Char('[') + shape(*c) + QLatin1Char(']');
            out += QLatin1Char(' ');
        }
        return out.trimmed();
    }
    static QString geom(int x, int y, int w, int h)
    {
        return QStringLiteral(R"(<size width="%3" height="%4"/><pos x="%1" y="%2"/>)").arg(x).arg(y).arg(w).arg(h);
    }
};

// Drop zones serve as plain elements; their channel tells them apart in the shapes.
const QString P = QStringLiteral(R"(<panel id="D" group="L" visible="no"><size width="100" height="100"/><pos x="0" y="0"/></panel>)");

TEST_F(FlatImport, ElementsMoveIntoTheirPanelAndGroup)
{
    import(P + QStringLiteral(R"(<dropzone pannel="D" chann="1">%1</dropzone><dropzone pannel="D" chann="2">%2</dropzone>)")
                   .arg(geom(10, 10, 5, 5), geom(200, 200, 10, 20)));
    EXPECT_EQ(shape(doc->root), QStringLiteral("group:L[panel:D[dropzone:2] panel:D[dropzone:1]]"));
    // The panel made for the element outside D: the element's place and D's visibility,
    // created first in the group.
    const element_node* grp = doc->root.children[0];
    const auto* made = static_cast<const panel*>(grp->children[0]->model);
    EXPECT_EQ(made->get_geometry(), QRect(200, 200, 10, 20));
    EXPECT_FALSE(made->visible);
    ASSERT_EQ(doc->group_list.size(), 1);
    EXPECT_EQ(doc->group_list[0]->node, grp);
    // Records follow their nodes.
    EXPECT_EQ(doc->panel_membership_list[2]->node->parent, grp->children[0]);
}

TEST_F(FlatImport, AnElementBeforeItsPanelIsPlacedInTheSecondPass)
{
    import(QStringLiteral(R"(<dropzone pannel="D" chann="2">%1</dropzone>)").arg(geom(200, 200, 10, 20)) + P);
    EXPECT_EQ(shape(doc->root), QStringLiteral("group:L[panel:D[dropzone:2] panel:D]"));
}

TEST_F(FlatImport, UnplacedElementsStayAndAreReported)
{
    import(P + QStringLiteral(R"(<dropzone pannel="X" chann="3">%1</dropzone><dropzone group="G" pannel="D" chann="4">%2</dropzone>
        <dropzone id="only" chann="5">%1</dropzone><dropzone pannel="D" chann="6"><size width="0" height="0"/><pos x="1" y="1"/></dropzone>)")
                   .arg(geom(10, 10, 5, 5), geom(500, 500, 5, 5)));
    // X names no element; D does not contain the G element, so no group G is made; an
    // element with only an id never moves; a zero-size element is inside no panel.
    EXPECT_EQ(shape(doc->root),
              QStringLiteral("group:L[panel:D[dropzone:6] panel:D] dropzone:3 dropzone:4 dropzone:5"));
    EXPECT_EQ(doc->group_list.size(), 1);
}

TEST_F(FlatImport, OneGroupAcrossPanels)
{
    import(QStringLiteral(R"(<panel id="P1">%1</panel><panel id="P2">%2</panel>
        <dropzone group="G" pannel="P1" chann="1">%3</dropzone><dropzone group="G" pannel="P2" chann="2">%4</dropzone>)")
               .arg(geom(0, 0, 50, 50), geom(100, 0, 50, 50), geom(1, 1, 5, 5), geom(101, 1, 5, 5)));
    EXPECT_EQ(shape(doc->root), QStringLiteral("panel:P1[group:G[dropzone:1 dropzone:2]] panel:P2"));
}

TEST_F(FlatImport, CyclesDoNotBreakTheTree)
{
    import(QStringLiteral(R"(<panel id="A" pannel="B" group="G">%1</panel><panel id="B" pannel="A" group="G">%1</panel>
        <panel id="C" pannel="C">%1</panel>)").arg(geom(0, 0, 50, 50)));
    // Every node is still reachable exactly once from the root.
    int count = 0;
    std::function<void(const element_node&)> walk = [&](const element_node& n) {
        for (const element_node* c : n.children) {
            EXPECT_EQ(c->parent, &n);
            ++count;
            walk(*c);
        }
    };
    walk(doc->root);
    EXPECT_EQ(count, 4) << shape(doc->root).toStdString();
}

TEST_F(FlatImport, OrdinaryLoadsLeaveTheFlatLayoutAndImportsDoNotRememberTheSkin)
{
    const QString path = env.root() + QStringLiteral("/flat2.xml");
    ASSERT_TRUE(skintest::writeFile(path, (QStringLiteral("<skin>") + P + QStringLiteral("<dropzone pannel=\"D\">")
                                           + geom(1, 1, 2, 2) + QStringLiteral("</dropzone></skin>")).toUtf8()));
    ASSERT_TRUE(doc->load_xml(path, false, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(shape(doc->root), QStringLiteral("panel:D dropzone:0"));
    skin other;
    ASSERT_TRUE(other.load_xml(path, true, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(shape(other.root), QStringLiteral("group:L[panel:D[dropzone:0]]"));
}

} // namespace
