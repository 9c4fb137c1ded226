// Element model base: geometry children with the "+" relative form, writers that leave
// out unset values, reference counting and copies; the action block shared by buttons
// and sliders.

#include "skin_support.h"

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::model;
using skintest::element;
using skintest::load;
using skintest::saved;

namespace {

// The "+" works per axis: with the model at (100, 200), x="+10" gives 110 while y="5" stays 5. The
// sign after it is part of the number, so "+-2" at 60 gives 58. A missing or unreadable number
// counts as 0, which makes "+x" at 4 just 4. A missing child is told apart from these by (-1, -1).
TEST(SkinGeometry, PointsResolvePlusAgainstTheModelPosition)
{
    struct Case {
        const char* xml;
        QPoint origin;
        QPoint expected;
    } cases[] = {
        {R"(<e><p x="+10" y="5"/></e>)", {0, 0}, {10, 5}},
        {R"(<e><p x="+10" y="5"/></e>)", {100, 200}, {110, 5}},
        {R"(<e><p x="+3" y="+-2"/></e>)", {50, 60}, {53, 58}},
        {R"(<e><p x="7"/></e>)", {9, 9}, {7, 0}},
        {R"(<e><p x="abc" y="+x"/></e>)", {4, 4}, {0, 4}},
        {R"(<e/>)", {4, 4}, {-1, -1}},
    };
    for (const Case& c : cases) {
        grabzone m;
        m.pos = c.origin;
        EXPECT_EQ(m.get_point(element(QString::fromLatin1(c.xml)), QStringLiteral("p")), c.expected) << c.xml;
    }
}

TEST(SkinGeometry, SizesAndRectanglesReadTheirChild)
{
    grabzone m;
    m.pos = QPoint(100, 100);
    // A child that is there but lacks an attribute reads that side as 0, while a missing child
    // gives -1 for both sides. Callers can therefore tell "no size given" from "size given without
    // a height".
    EXPECT_EQ(m.get_size(element(R"(<e><size width="20"/></e>)"), QStringLiteral("size")), QSize(20, 0));
    EXPECT_EQ(m.get_size(element(R"(<e><size/></e>)"), QStringLiteral("size")), QSize(0, 0));
    EXPECT_EQ(m.get_size(element(R"(<e/>)"), QStringLiteral("size")), QSize(-1, -1));
    // "+" is not a relative form in rectangles.
    EXPECT_EQ(m.get_rect(element(R"(<e><r x="+3" y="4" width="10" height="2"/></e>)"), QStringLiteral("r")),
              QRect(3, 4, 10, 2));
    // QRect is null when width and height are both 0, so a missing rectangle differs from a
    // missing size or point, which are -1.
    EXPECT_TRUE(m.get_rect(element(R"(<e/>)"), QStringLiteral("r")).isNull());
}

TEST(SkinGeometry, WritersLeaveOutWhatReadsAsUnset)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("e"));
    // One side of 0 is enough for a size to be left out, even though the height here is 40.
    control::put_size(doc, e, QStringLiteral("s0"), QSize(0, 40));
    // The last argument decides about a coordinate of -1: with true the point counts as unset and
    // is skipped, with false the same point is written further down.
    control::put_point(doc, e, QStringLiteral("p0"), QPoint(-1, 5), true);
    control::put_rect(doc, e, QStringLiteral("r0"), QRect(0, 0, 0, 0));
    EXPECT_FALSE(e.hasChildNodes());
    control::put_point(doc, e, QStringLiteral("p1"), QPoint(-1, 5), false);
    control::put_rect(doc, e, QStringLiteral("r1"), QRect(2, 3, 4, 5));
    // The expected text lists the attributes in alphabetical order, so the comparison does not
    // hang on the order in which they were set.
    EXPECT_EQ(skintest::canonical(e),
              QStringLiteral(R"(<e><p1 x="-1" y="5"></p1><r1 height="5" width="4" x="2" y="3"></r1></e>)"));
}

TEST(SkinGeometry, LoadingWithoutGeometryGivesUnsetSizeAndPosition)
{
    auto b = load<button>(QStringLiteral("<button/>"));
    EXPECT_EQ(b->size, QSize(-1, -1));
    EXPECT_EQ(b->pos, QPoint(-1, -1));
    // The unset size of (-1, -1) must not turn into a size element when the button is saved, or
    // the next load would take it for a real one.
    EXPECT_EQ(saved(*b).indexOf(QStringLiteral("<size")), -1);
    auto g = load<grabzone>(QStringLiteral(R"(<grabzone><size width="10" height="4"/><pos x="1" y="2"/></grabzone>)"));
    EXPECT_EQ(g->get_geometry(), QRect(1, 2, 10, 4));
    // QRect::right() is x + width - 1, here 1 + 10 - 1 = 10, and not the first column past the
    // element.
    EXPECT_EQ(g->get_geometry().right(), 10);
}

// Counts destructions to show when a model really goes away.
int g_destroyed = 0;
// The override compiles only because the base destructor is virtual, which is also what lets a
// delete through a base pointer reach this counter.
struct counted : grabzone {
    ~counted() override { ++g_destroyed; }
};

TEST(SkinModelLifetime, ReleaseDestroysAtZeroAndCopiesAreIndependent)
{
    g_destroyed = 0;
    // A new model starts with the one reference of its creator. add_ref makes two, the first
    // release leaves one and the second destroys the object, so m must not be used after that.
    auto* m = new counted();
    EXPECT_EQ(m->ref_count, 1);
    m->add_ref();
    m->release();
    EXPECT_EQ(g_destroyed, 0);
    m->release();
    EXPECT_EQ(g_destroyed, 1);

    auto* a = new logo();
    a->pos = QPoint(5, 6);
    // The source holds two references when it is copied. If the copy took over that count, its
    // single release below would leave it alive.
    a->add_ref();
    control* c = a->copy();
    EXPECT_EQ(c->ref_count, 1) << "a copy holds one reference whatever the source holds";
    EXPECT_EQ(c->pos, QPoint(5, 6));
    c->release();
    EXPECT_EQ(a->pos, QPoint(5, 6));
    // Two releases match the creator's reference and the add_ref above. The copy was released on
    // its own and leaves the source's position as it was.
    a->release();
    a->release();
}

TEST(SkinEditorRecords, SecondValueOnlyWithThreeArguments)
{
    // value_type follows the first value and not the second one: 3 gives Int here, while the
    // record below gives QString although its second value is a number.
    const editor::ed_control_atribute two(QStringLiteral("n"), 3);
    const editor::ed_control_atribute three(QStringLiteral("n"), QStringLiteral("x"), 2);
    EXPECT_FALSE(two.has_second_value);
    EXPECT_FALSE(two.second_value.isValid());
    EXPECT_EQ(two.value_type, QMetaType::Int);
    EXPECT_TRUE(three.has_second_value);
    EXPECT_EQ(three.second_value.toInt(), 2);
    EXPECT_EQ(three.value_type, QMetaType::QString);
}

// ---- action keywords and channels ---------------------------------------------------

TEST(SkinActions, KeywordsAreExactWithOlderNames)
{
    // Matching is exact in case and spaces, so "Play" and " play" give 0, the same result as
    // "nothing" and unknown words. Older spellings share the id of the current action, as
    // loop_move and shift_loop do with 54. The exception is sample_volume, which matches as a
    // prefix: any ending after it still gives 106, but text before it does not match.
    struct Case {
        const char* keyword;
        int expected;
    } cases[] = {
        {"play", 9},           {"Play", 0},              {" play", 0},
        {"", 0},               {"nothing", 0},           {"show_pannel", 77},
        {"play_stutter", 14},  {"pause_stop", 11},       {"effect_activate", 98},
        {"loop_move", 54},     {"shift_loop", 54},       {"effect_slider_1", 118},
        {"effect_slider_5", 122}, {"key_lock", 113},     {"sample_volume", 106},
        {"sample_volume_3", 106}, {"sample_volumeX", 106}, {"my_sample_volume", 0},
        {"sample_rec_loop", 105}, {"save_sample", 104},  {"sample_options", 103},
        {"no_such_action", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(control::get_action_id(QString::fromLatin1(c.keyword))), c.expected) << c.keyword;
    // Every table keyword resolves to its own row.
    for (const UIActionRow& row : UIActions)
        EXPECT_EQ(control::get_action_id(QLatin1String(row.keyword)), row.value) << row.keyword;
}

TEST(SkinActions, ChannelRule)
{
    // A chann that is not empty wins over chan; an empty one lets chan through. "active" is stored
    // as -1, and "default" in either case, unreadable text or no attribute at all as 0.
    struct Case {
        const char* attrs;
        int expected;
        const char* written;
    } cases[] = {
        {R"(chann="" chan="2")", 2, "2"},
        {R"(chann="1" chan="2")", 1, "1"},
        {R"(chann="DEFAULT")", 0, "default"},
        {R"(chann="default")", 0, "default"},
        {R"(chann="active")", -1, "active"},
        {R"(chan="3")", 3, "3"},
        {R"(chann="x")", 0, "default"},
        {"", 0, "default"},
    };
    for (const Case& c : cases) {
        auto p = load<panel>(QStringLiteral("<panel %1/>").arg(QLatin1String(c.attrs)));
        EXPECT_EQ(p->chann, c.expected) << c.attrs;
        // Whichever attribute was read, the number goes out under chann, and 0 goes out as the
        // word "default".
        EXPECT_TRUE(saved(*p).contains(QStringLiteral("chann=\"%1\"").arg(QLatin1String(c.written)))) << c.attrs;
    }
}

TEST(SkinActionBlock, ReadsAndWritesMainAndClickBindings)
{
    // The button uses an older keyword and an empty click value on purpose, so that the saved text
    // can be checked for the current keyword and for the attributes that should disappear.
    auto b = load<button>(QStringLiteral(R"(<button action="show_pannel" chann="active" value="+1" leftclick="-1" rightclick=""/>)"));
    EXPECT_EQ(b->action, UI_show_panel);
    EXPECT_EQ(b->chann, -1);
    EXPECT_EQ(b->value.kind, VALUE_increment);
    EXPECT_EQ(b->leftclick.value.kind, VALUE_decrement);
    EXPECT_EQ(b->leftclick.action, UI_show_panel) << "clicks carry the main action";
    EXPECT_EQ(b->leftclick.chann, -1);
    // A click binding equal to the main one is not written, which is why neither rightclick nor
    // dblclick shows up in the saved text below, while the differing leftclick does.
    EXPECT_TRUE(bindings_equal(b->rightclick, b->main_binding())) << "an empty click value is a missing one";
    const QString out = saved(*b);
    EXPECT_TRUE(out.contains(QStringLiteral(R"(action="show_panel")")));
    EXPECT_TRUE(out.contains(QStringLiteral(R"(leftclick="-1")")));
    EXPECT_FALSE(out.contains(QStringLiteral("rightclick")));
    EXPECT_FALSE(out.contains(QStringLiteral("dblclick")));

    auto plain = load<button>(QStringLiteral("<button/>"));
    EXPECT_EQ(plain->value.kind, VALUE_set);
    EXPECT_EQ(plain->value.number, 0);
    EXPECT_TRUE(saved(*plain).contains(QStringLiteral(R"(value="0")"))) << "value is always written";
    EXPECT_TRUE(saved(*plain).contains(QStringLiteral(R"(action="nothing")")));
}

TEST(SkinActionBlock, EditsCarryOverToClicksThatFollowedTheMainValue)
{
    // leftclick and dblclick are not given, so they start out equal to the main value and follow
    // its edits. rightclick has a value of its own and is skipped by them.
    auto b = load<button>(QStringLiteral(R"(<button action="play" value="2" rightclick="reset"/>)"));
    b->set_atribute(QStringLiteral("value-int"), 5);
    EXPECT_EQ(b->value.number, 5);
    EXPECT_EQ(b->leftclick.value.number, 5);
    EXPECT_EQ(b->dblclick.value.number, 5);
    EXPECT_EQ(b->rightclick.value.kind, VALUE_reset) << "a click value of its own is kept";

    b->set_atribute(QStringLiteral("chann"), -1);
    // Unlike the value, the channel belongs to the whole block, so the edit reaches rightclick
    // too, although that click kept its own value above.
    for (const action_binding* x : {&b->leftclick, &b->rightclick, &b->dblclick})
        EXPECT_EQ(x->chann, -1);
    EXPECT_EQ(b->chann, -1);

    // The editor passes the kind as an index; 7 is the string kind, the same number that the
    // value-string record carries as its second value in the next test.
    b->set_atribute(QStringLiteral("value"), 7);
    EXPECT_EQ(b->value.kind, VALUE_string);
    // Any other index is the kind itself, one without a name too; it lists and writes
    // without a row of the kind table.
    b->set_atribute(QStringLiteral("value"), 12);
    EXPECT_EQ(int(b->value.kind), 12);
    EXPECT_EQ(b->get_all_atributes().value(2).value.toInt(), 12);
    QDomDocument written;
    // Checks only that saving a kind without a name still produces the attribute, not what text it
    // holds.
    EXPECT_TRUE(b->save(written).hasAttribute(QStringLiteral("value")));
    // Goes back to the string kind first, so that the click text set next is compared with a main
    // value of an ordinary kind.
    b->set_atribute(QStringLiteral("value"), 7);
    b->set_atribute(QStringLiteral("leftclick-value-string"), QStringLiteral("x"));
    EXPECT_EQ(b->leftclick.value.text, QStringLiteral("x"));
    EXPECT_NE(b->value.text, QStringLiteral("x")) << "a click edit leaves the main value";

    // Ids without a row in the action table are refused, so writing never looks past it.
    b->set_atribute(QStringLiteral("action"), 500);
    EXPECT_EQ(b->action, UI_play);
    // 14 has a row in the table, the one that the keyword play_stutter also resolves to, so it is
    // accepted and handed on to the clicks.
    b->set_atribute(QStringLiteral("action"), 14);
    EXPECT_EQ(b->dblclick.action, UI_play_pause);
}

TEST(SkinActionBlock, EditorRecordsListTheBlockFirst)
{
    auto b = load<button>(QStringLiteral(R"(<button action="play" value="cut"/>)"));
    const auto list = b->get_all_atributes();
    // The loop and the checks below index the list directly, so a shorter one has to end the test
    // here.
    ASSERT_GE(list.size(), 6);
    const QStringList names = {QStringLiteral("action"), QStringLiteral("chann"), QStringLiteral("value"),
                               QStringLiteral("leftclick-value"), QStringLiteral("rightclick-value"),
                               QStringLiteral("dblclick-value")};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(list[i].name, names[i]);
    // The action record carries the choices for the editor's list in its first attribute, one name
    // for each row of the action table.
    EXPECT_EQ(list[0].attributes.value(0).value.toStringList().size(), UIActionCount);
    EXPECT_TRUE(list[0].enum_flag);
    EXPECT_EQ(list[2].value.toInt(), int(VALUE_cut));
    ASSERT_EQ(list[2].children.size(), 5);
    EXPECT_EQ(list[2].children[3].name, QStringLiteral("value-string"));
    // The second value of a child is the kind index that belongs to it, so editing "value" with 7
    // selects the kind that value-string fills in. The last child has no such index.
    EXPECT_EQ(list[2].children[3].second_value.toInt(), 7);
    EXPECT_FALSE(list[2].children[4].has_second_value);
    // The clicks repeat the children of the main value with their own prefix, which is the name
    // that set_atribute expects for an edit of that click alone.
    EXPECT_EQ(list[4].children[0].name, QStringLiteral("rightclick-value-int"));
}

} // namespace
