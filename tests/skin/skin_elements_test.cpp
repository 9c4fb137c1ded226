// Element models read from and written to their skin elements: the fields each element
// fills, the older names read in place of current ones, what the writers leave out, the
// editor edits, and copies.

#include "skin_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::model;
using skintest::load;
using skintest::saved;

namespace {

// Loading the saved element of a model gives a model that saves the same.
template <class T>
void expectStableRoundTrip(const T& m, const char* what)
{
    // The saved text is the yardstick for both checks below. A field the writer leaves out doesn't
    // show in it, so a model with such a field needs its own assertion, as the panel colour has
    // further down.
    const QString first = saved(m);
    QDomDocument doc;
    // The deleter is control_releaser rather than the default delete, so the model is released the
    // same way here as everywhere else in these tests.
    std::unique_ptr<T, control_releaser> again(new T());
    // The element goes straight from save to load without being turned into text first, so this
    // covers the model and its DOM element, not parsing.
    again->load(m.save(doc));
    EXPECT_EQ(saved(*again), first) << what;
    // copy() hands over a new object through the base type, and this pointer takes ownership of
    // it. The copy is held to the same text as the reloaded model.
    std::unique_ptr<control, control_releaser> c(m.copy());
    EXPECT_EQ(saved(*c), first) << what << " (copy)";
}

// ---- button -------------------------------------------------------------------------

TEST(SkinButton, PicturesWithOlderNames)
{
    // Four of the children use older names: up, over, down and clipmask. The two selected pictures
    // differ by one letter, and custom has one negative coordinate, so each child tests a separate
    // reading or writing rule.
    auto b = load<button>(QStringLiteral(R"(<button><pos x="100" y="0"/>
        <up x="10" y="20"/><over x="+1" y="2"/><down x="3" y="4"/><clipmask x="5" y="6"/>
        <seleted-hover x="7" y="8"/><selected-pushed x="9" y="9"/><custom x="5" y="-1"/></button>)"));
    EXPECT_EQ(b->normal, QPoint(10, 20));
    // A coordinate with a plus sign is an offset from the element's pos, and one without is
    // absolute. Here "+1" on a pos x of 100 gives 101, while "2" stays 2.
    EXPECT_EQ(b->hover, QPoint(101, 2));
    EXPECT_EQ(b->pressed, QPoint(3, 4));
    EXPECT_EQ(b->mask, QPoint(5, 6));
    EXPECT_EQ(b->seleted_hover, QPoint(7, 8));
    EXPECT_EQ(b->seleted_pushed, QPoint(-1, -1)) << "only the file format's spelling is read";
    const QString out = saved(*b);
    EXPECT_TRUE(out.contains(QStringLiteral(R"(<normal x="10" y="20">)")));
    // The sum is what gets written, so the offset form is lost on saving and moving pos in the
    // saved file would no longer move this picture.
    EXPECT_TRUE(out.contains(QStringLiteral(R"(<hover x="101" y="2">)")));
    EXPECT_FALSE(out.contains(QStringLiteral("<up"))) << "older names are never written";
    EXPECT_FALSE(out.contains(QStringLiteral("<custom"))) << "a point with a negative coordinate";

    // The older name is only a fallback: with both present, normal keeps (1, 1) and the (10, 20)
    // from up is not used.
    auto both = load<button>(QStringLiteral(R"(<button><normal x="1" y="1"/><up x="10" y="20"/></button>)"));
    EXPECT_EQ(both->normal, QPoint(1, 1));
}

TEST(SkinButton, MaskRectangleAndItsEllipticFlag)
{
    // Each row gives a mask-rect child, the flag expected after loading, and whether the rectangle
    // is expected in the saved text. The two results are independent, as the last row shows.
    struct Case {
        const char* child;
        bool elliptic;
        bool written;
    } cases[] = {
        {R"(<mask-rect x="0" y="0" width="8" height="8" elliptic="YES"/>)", true, true},
        {R"(<mask-rect x="0" y="0" width="8" height="8" elliptic="true"/>)", false, true},
        {R"(<mask-rect x="0" y="0" width="0" height="8" elliptic="yes"/>)", true, false},
    };
    for (const Case& c : cases) {
        auto b = load<button>(QStringLiteral("<button>%1</button>").arg(QLatin1String(c.child)));
        // "YES" and "yes" both switch the flag on, but "true" does not: the flag is a yes/no word,
        // not a general boolean.
        EXPECT_EQ(b->elliptic, c.elliptic) << c.child;
        // A rectangle with a zero side is not written even though its flag was read, so the flag
        // of the 0 by 8 row is lost on saving.
        EXPECT_EQ(saved(*b).contains(QStringLiteral("<mask-rect")), c.written) << c.child;
    }
}

TEST(SkinButton, Caption)
{
    // Without a text child the caption keeps its constructed state, which differs from what an
    // incomplete text child gives: capslock is off and resetcounter on here, and the reverse in
    // the next case.
    auto none = load<button>(QStringLiteral("<button/>"));
    EXPECT_FALSE(none->text.capslock);
    EXPECT_TRUE(none->text.resetcounter);
    EXPECT_FALSE(saved(*none).contains(QRegularExpression(QStringLiteral("<text\\d"))));

    auto b = load<button>(QStringLiteral(
        R"(<button><text format="PLAY" align="right" size="14" weight="BOLD" color="#FF0000" dx="2" dy="-3" width="40"/></button>)"));
    EXPECT_EQ(b->text.text, QStringLiteral("PLAY"));
    EXPECT_EQ(b->text.align, 1);
    EXPECT_EQ(b->text.font.pixelSize(), 14);
    EXPECT_EQ(b->text.font.weight(), QFont::Bold);
    EXPECT_EQ(b->text.color, QColor(255, 0, 0));
    EXPECT_TRUE(b->text.capslock) << "a missing capslock reads as on";
    // scroll is missing from the child too, and likewise reads as on.
    EXPECT_TRUE(b->text.scroll);
    EXPECT_FALSE(b->text.resetcounter);
    EXPECT_EQ(b->text.dx, 2);
    EXPECT_EQ(b->text.dy, -3);
    EXPECT_EQ(b->text.width, 40);
    const QString out = saved(*b);
    EXPECT_TRUE(out.contains(QStringLiteral(R"(align="right")")));
    // Colours are written in lower case whatever case was read, so a saved file can differ from
    // its source in text but not in colour.
    EXPECT_TRUE(out.contains(QStringLiteral(R"(color="#ff0000")")));
    expectStableRoundTrip(*b, "caption");

    // Only spellings the reader knows are taken. "Left" with a capital ends up as 2, the centre
    // value, and the numeric weight "700" does not give bold although QFont::Bold has that number
    // in Qt 6.
    auto other = load<button>(QStringLiteral(R"(<button><text format="x" align="Left" weight="700" scroll="NO" capslock="no"/></button>)"));
    EXPECT_EQ(other->text.align, 2);
    EXPECT_NE(other->text.font.weight(), QFont::Bold);
    // The "no" of scroll is accepted in upper case, unlike the visible attribute of a panel, which
    // needs it in lower case.
    EXPECT_FALSE(other->text.scroll);
    EXPECT_FALSE(other->text.capslock);
}

TEST(SkinButton, EditsAndCopy)
{
    // The text child has no align, so the caption starts at 2. The refused edit below is checked
    // against that value.
    auto b = load<button>(QStringLiteral(R"(<button action="cue_play" chann="2"><size width="8" height="8"/><pos x="1" y="1"/><normal x="3" y="4"/><text format="CUE"/></button>)"));
    b->set_atribute(QStringLiteral("width"), 99);
    b->set_atribute(QStringLiteral("textwidth"), 120);
    // The caption width goes by the record name textwidth, so the 120 passed under that name is
    // expected and not the 99 passed as width.
    EXPECT_EQ(b->text.width, 120);
    const QFont before = b->text.font;
    b->set_atribute(QStringLiteral("font"), 12);
    // A number is not a font, so the edit leaves the whole font as it was and does not treat 12 as
    // a size.
    EXPECT_EQ(b->text.font, before);
    b->set_atribute(QStringLiteral("align"), 7);
    EXPECT_EQ(b->text.align, 2) << "an alignment without a name is refused";
    b->set_atribute(QStringLiteral("color"), QStringLiteral("red"));
    EXPECT_EQ(b->text.color, QColor(Qt::red));
    // The editor uses the same misspelt name as the file format, so the record name must not be
    // tidied up on its own.
    b->set_atribute(QStringLiteral("seleted-pushed"), QPoint(9, 9));
    EXPECT_EQ(b->seleted_pushed, QPoint(9, 9));
    expectStableRoundTrip(*b, "edited button");
}

// ---- panel and group ----------------------------------------------------------------

TEST(SkinPanel, ReadsWritesAndEdits)
{
    // Only the exact lower-case "no" hides a panel. Upper case, unknown words and an empty value
    // all leave it visible.
    for (const char* v : {"NO", "yes", "hidden", ""}) {
        auto p = load<panel>(QStringLiteral(R"(<panel visible="%1"/>)").arg(QLatin1String(v)));
        EXPECT_TRUE(p->visible) << v;
    }
    auto hidden = load<panel>(QStringLiteral(R"(<panel visible="no"/>)"));
    EXPECT_FALSE(hidden->visible);
    EXPECT_TRUE(saved(*hidden).contains(QStringLiteral(R"(visible="no")")));

    // The older names differ by element: here down fills normal, while on a button down fills
    // pressed and up fills normal.
    auto p = load<panel>(QStringLiteral(R"(<panel color="#A0B1C2" chan="2"><size width="10" height="10"/><pos x="100" y="50"/>
        <down x="10" y="20"/><up x="1" y="2"/><hidden-graphic x="5" y="-1"/><deck-mask x="+4" y="+2"/></panel>)"));
    EXPECT_EQ(p->normal, QPoint(10, 20));
    EXPECT_EQ(p->hidden_graphic, QPoint(5, -1)) << "(5, -1) is not (-1, -1), so the older name is not read";
    // Both coordinates are offsets from pos (100, 50): 100 + 4 is 104 and 50 + 2 is 52.
    EXPECT_EQ(p->deck_mask, QPoint(104, 52));
    EXPECT_EQ(p->color, QStringLiteral("#A0B1C2"));
    // chan is read because chann is missing. The two-axis pad at the end of the file has no such
    // fallback.
    EXPECT_EQ(p->chann, 2);
    EXPECT_TRUE(p->id.isEmpty());
    const QString out = saved(*p);
    // An empty id is still written as an attribute, unlike a picture without a place, which is
    // left out altogether.
    EXPECT_TRUE(out.contains(QStringLiteral(R"(id="")")));
    EXPECT_TRUE(out.contains(QStringLiteral(R"(<normal x="10" y="20">)")));
    EXPECT_FALSE(out.contains(QStringLiteral("<down")));
    // (5, -1) counts as read when loading but as absent when writing. The reader's test is against
    // (-1, -1), whereas one negative coordinate is enough for the writer to drop the point.
    EXPECT_FALSE(out.contains(QStringLiteral("<hidden-graphic")));
    EXPECT_FALSE(out.contains(QStringLiteral("color=")));
    // The panel colour is read but never written, so a copy made by saving and loading would lose
    // it. This holds copy() to carrying the field across directly.
    std::unique_ptr<control, control_releaser> c(p->copy());
    EXPECT_EQ(static_cast<panel*>(c.get())->color, QStringLiteral("#A0B1C2"));
    // The colour can't be edited either: the value read from the file stays.
    p->set_atribute(QStringLiteral("color"), QStringLiteral("#000000"));
    EXPECT_EQ(p->color, QStringLiteral("#A0B1C2"));
    expectStableRoundTrip(*p, "panel");

    auto g = load<group>(QStringLiteral(R"(<group id="G" visible="no"><size width="5" height="5"/><pos x="3" y="3"/></group>)"));
    // A group takes neither size nor pos from its element. It keeps 80 by 40 at (0, 0) in spite of
    // the children, writes neither, and ignores an edit of pos.
    EXPECT_EQ(g->size, QSize(80, 40));
    EXPECT_EQ(g->pos, QPoint(0, 0));
    EXPECT_FALSE(g->visible);
    // The whole text is compared, so this fails if a group starts to write any further attribute
    // or child.
    EXPECT_EQ(saved(*g), QStringLiteral(R"(<group id="G" visible="no"></group>)"));
    EXPECT_EQ(g->get_all_atributes().size(), 2);
    g->set_atribute(QStringLiteral("pos"), QPoint(9, 9));
    EXPECT_EQ(g->pos, QPoint(0, 0));
}

// ---- browser ------------------------------------------------------------------------

TEST(SkinBrowser, DefaultsAndColours)
{
    auto b = load<browser>(QStringLiteral("<browser/>"));
    EXPECT_EQ(b->main_font_color, QColor(255, 255, 255));
    EXPECT_EQ(b->main_font_color_over, QColor(255, 255, 0));
    EXPECT_EQ(b->main_font_color_selected, QColor(0, 170, 0));
    EXPECT_EQ(b->options_font_color, QColor(255, 255, 0));
    EXPECT_EQ(b->options_font_color_over, QColor(0, 255, 0));
    EXPECT_EQ(b->options_font_color_selected, QColor(0, 170, 255));
    EXPECT_EQ(b->stripes_color, QColor(23, 23, 23));
    EXPECT_EQ(b->highlight_color, QColor(104, 138, 43));
    // The background has no default colour. An invalid QColor gives "#000000" as its name, so it
    // is still written, as black.
    EXPECT_FALSE(b->background_color.isValid());
    EXPECT_EQ(b->thumb_width, 14);
    EXPECT_EQ(b->thumb_height, 6);
    EXPECT_FALSE(b->deck_browser);
    EXPECT_TRUE(saved(*b).contains(QStringLiteral(R"(background-color="#000000")")));

    auto x = load<browser>(QStringLiteral(
        R"(<browser main-font-color="nocolour" main-font-color-selected="#AABBCC" deck-browser="Yes" thumb_height="-3" thumb_width="x" chann="active"/>)"));
    // The default stands in only for a missing attribute. Text that is present but no colour
    // leaves the field invalid, and it is then written as "#000000" and reads back as a real
    // black.
    EXPECT_FALSE(x->main_font_color.isValid()) << "a text that is no colour is not replaced by the default";
    EXPECT_TRUE(x->deck_browser);
    EXPECT_EQ(x->thumb_height, -3);
    // "x" is no number, so the default 14 stays, while the height of -3 is a whole number and is
    // taken although it is negative.
    EXPECT_EQ(x->thumb_width, 14);
    // Any whole number is taken as it stands and written back so.
    EXPECT_EQ(load<browser>(QStringLiteral(R"(<browser thumb_width="2000000"/>)"))->thumb_width, 2000000);
    const QString out = saved(*x);
    EXPECT_TRUE(out.contains(QStringLiteral(R"(main-font-color="#000000")")));
    EXPECT_TRUE(out.contains(QStringLiteral(R"(main-font-color-selected="#aabbcc")")));
    EXPECT_TRUE(out.contains(QStringLiteral(R"(chann="active")")));

    auto records = x->get_all_atributes();
    const auto tw = std::find_if(records.begin(), records.end(),
                                 [](const auto& r) { return r.name == QLatin1String("thumb_width"); });
    // The search may come back empty, and the next line dereferences the iterator, so the test has
    // to stop here instead of carrying on.
    ASSERT_NE(tw, records.end());
    // The width is offered to the editor as text, so the edits below pass strings.
    EXPECT_EQ(tw->value.metaType().id(), QMetaType::QString);
    x->set_atribute(QStringLiteral("thumb_width"), QStringLiteral("20"));
    EXPECT_EQ(x->thumb_width, 20);
    x->set_atribute(QStringLiteral("thumb_width"), QStringLiteral("wide"));
    // Editing and loading treat bad text differently: an edit to "wide" sets 0, while loading "x"
    // kept 14.
    EXPECT_EQ(x->thumb_width, 0);
    x->set_atribute(QStringLiteral("stripes-color"), QStringLiteral("navy"));
    // Colour edits accept SVG colour names. navy is (0, 0, 128), the same as Qt::darkBlue.
    EXPECT_EQ(x->stripes_color, QColor(Qt::darkBlue));
    x->set_atribute(QStringLiteral("stripes-color"), 5);
    // A value that is not text leaves the colour alone. The cue label colour of the scrolling
    // waveform is cleared by such a value instead.
    EXPECT_EQ(x->stripes_color, QColor(Qt::darkBlue));
    expectStableRoundTrip(*x, "browser");
}

// ---- zones and logo -----------------------------------------------------------------

TEST(SkinZones, JogDropGrabAndLogo)
{
    auto s = load<scratch>(QStringLiteral(R"(<scratch chan="2"><pos x="100" y="200"/><mousemask x="+5" y="+5"/>
        <mask-rect x="0" y="0" width="0" height="4"/><mouserect x="2" y="3" width="40" height="40" elliptic="yes"/></scratch>)"));
    EXPECT_EQ(s->chann, 2);
    // mousemask is the older name of mask and follows the same offset rule: (100 + 5, 200 + 5).
    EXPECT_EQ(s->mask, QPoint(105, 205));
    // The mask-rect child is there but has zero width, so the older mouserect supplies the
    // rectangle.
    EXPECT_EQ(s->mask_rect, QRect(2, 3, 40, 40));
    EXPECT_FALSE(s->elliptic) << "only the mask-rect child carries the flag";
    const QString out = saved(*s);
    EXPECT_TRUE(out.contains(QStringLiteral(R"(<mask x="105" y="205">)")));
    EXPECT_TRUE(out.contains(QStringLiteral(R"(elliptic="no")")));
    EXPECT_FALSE(out.contains(QStringLiteral("mousemask")));
    auto bare = load<scratch>(QStringLiteral("<scratch/>"));
    EXPECT_FALSE(saved(*bare).contains(QStringLiteral("mask-rect")));

    auto d = load<dropzone>(QStringLiteral(R"(<dropzone chann="default" id="7"/>)"));
    EXPECT_EQ(d->id, 7);
    EXPECT_TRUE(saved(*d).contains(QStringLiteral(R"(chann="default")")));
    auto d2 = load<dropzone>(QStringLiteral(R"(<dropzone id="seven"/>)"));
    // The id of a drop zone is a number, and text that isn't one reads as 0.
    EXPECT_EQ(d2->id, 0);
    d2->set_atribute(QStringLiteral("mask"), QPoint(1, 1));
    // value(0) gives a default record when the list is empty, so an empty list fails the
    // comparison rather than reading out of range.
    EXPECT_EQ(d->get_all_atributes().value(0).name, QStringLiteral("id"));

    auto l = load<logo>(QStringLiteral(R"(<logo><pos x="100" y="20"/><graph-pos x="+10" y="+5"/></logo>)"));
    EXPECT_EQ(l->graph_pos, QPoint(110, 25));
    EXPECT_TRUE(saved(*l).contains(QStringLiteral(R"(<graph-pos x="110" y="25">)")));
    l->set_atribute(QStringLiteral("graph-pos"), QPoint(5, -1));
    // One negative coordinate is enough to make the writer leave the picture out, so an edit to
    // (5, -1) removes it from the file.
    EXPECT_FALSE(saved(*l).contains(QStringLiteral("graph-pos")));

    auto g = load<grabzone>(QStringLiteral(R"(<grabzone id="x"><size width="4" height="4"/><pos x="0" y="0"/><normal x="1" y="1"/></grabzone>)"));
    // The id and the normal picture are neither kept nor written. Attributes come out in
    // alphabetical order, hence height before width, and the exact comparison depends on that.
    EXPECT_EQ(saved(*g), QStringLiteral(R"(<grabzone><size height="4" width="4"></size><pos x="0" y="0"></pos></grabzone>)"));
    const auto rec = g->get_all_atributes();
    ASSERT_EQ(rec.size(), 1);
    EXPECT_EQ(rec[0].children.size(), 1);
}

// ---- slider -------------------------------------------------------------------------

TEST(SkinSlider, DefaultsAndWriting)
{
    auto s = load<slider>(QStringLiteral("<slider/>"));
    EXPECT_EQ(s->orientation, 0);
    EXPECT_EQ(s->direction, 0);
    EXPECT_EQ(s->nb_normal, 1);
    EXPECT_EQ(s->nb_hover, 1);
    EXPECT_EQ(s->thumb_size, QSize(-1, -1));
    // An empty slider writes only attributes: the thumb size of (-1, -1) and the strip counts of 1
    // leave no trace in the text.
    EXPECT_EQ(saved(*s), QStringLiteral(R"(<slider action="nothing" chann="default" direction="up" )"
                                        R"(orientation="horizontal" relative="no" value="0"></slider>)"));

    auto r = load<slider>(QStringLiteral(R"(<slider orientation="Round" relative="YES" nb-normal="0"/>)"));
    // Orientation names are case-sensitive, so "Round" falls back to 0, horizontal, while "YES" is
    // accepted for relative.
    EXPECT_EQ(r->orientation, 0);
    EXPECT_TRUE(r->relative);
    // A strip has at least one picture, so a count of 0 is raised to 1.
    EXPECT_EQ(r->nb_normal, 1);
}

TEST(SkinSlider, SampleVolumeNumberAndLegacyFader)
{
    // The number at the end of the action name is split off into the value: "sample_volume_3"
    // becomes the action sample_volume with the value 3, and it is saved in those two parts.
    auto s = load<slider>(QStringLiteral(R"(<slider action="sample_volume_3" rightclick="reset"/>)"));
    EXPECT_EQ(s->action, UI_sample_volume);
    EXPECT_EQ(s->value.kind, VALUE_set);
    EXPECT_EQ(s->value.number, 3);
    // No leftclick is given, so that gesture takes the main value. rightclick has a value of its
    // own and keeps it.
    EXPECT_EQ(s->leftclick.value.number, 3);
    EXPECT_EQ(s->rightclick.value.kind, VALUE_reset);
    EXPECT_TRUE(saved(*s).contains(QStringLiteral(R"(action="sample_volume")")));
    EXPECT_TRUE(saved(*s).contains(QStringLiteral(R"(value="3")")));

    auto knob = load<slider>(QStringLiteral(R"(<slider orientation="round"><normal x="0" y="0"/>
        <fader anglemin="-135" anglemax="135"><pos x="10" y="10" nb="5"/></fader></slider>)"));
    // This fader gives both angles, and the "round" slider ends up as 2, the value "circle" has.
    // The next one gives only anglemin and stays at 3.
    EXPECT_EQ(knob->orientation, 2);
    EXPECT_EQ(knob->anglemin, -135);
    EXPECT_EQ(knob->anglemax, 135);
    // The picture in the fader child replaces the slider's own normal at (0, 0), and the nb of 5
    // comes with it.
    EXPECT_EQ(knob->normal, QPoint(10, 10));
    EXPECT_EQ(knob->nb_normal, 5);

    auto round = load<slider>(QStringLiteral(R"(<slider orientation="round"><fader anglemin="-135"><pos x="1" y="2" nb="8" nbx="4"/><over x="3" y="4" nb="2"/></fader></slider>)"));
    EXPECT_EQ(round->orientation, 3);
    EXPECT_EQ(round->nb_normal, 8);
    EXPECT_EQ(round->nbx_normal, 4);
    EXPECT_EQ(round->selected, QPoint(3, 4));
    EXPECT_EQ(round->nb_hover, 2);
    expectStableRoundTrip(*round, "round knob");

    auto fader = load<slider>(QStringLiteral(R"(<slider orientation="vertical"><thumb-normal x="99" y="99"/>
        <fader sensibility="20"><pos x="1" y="1"/><over x="2" y="2"/><down x="3" y="3"/><size width="4" height="5"/></fader></slider>)"));
    // The fader child wins over thumb-normal, so (99, 99) is dropped. On this vertical slider its
    // pictures go to the thumb, where on the knobs above they went to the knob itself.
    EXPECT_EQ(fader->thumb_normal, QPoint(1, 1));
    EXPECT_EQ(fader->thumb_pushed, QPoint(3, 3));
    EXPECT_EQ(fader->thumb_size, QSize(4, 5));
    EXPECT_EQ(fader->thumb_sensibility, 20);
    // The old layout is only read. Saving moves its content to the current names, and the round
    // trip below shows that nothing written is lost by that.
    EXPECT_FALSE(saved(*fader).contains(QStringLiteral("<fader")));
    expectStableRoundTrip(*fader, "legacy fader");
}

TEST(SkinSlider, RoundKnobWritingAndCircleDirection)
{
    auto knob = load<slider>(QStringLiteral(R"(<slider orientation="round" nb-normal="4" nb-hover="3"/>)"));
    // The count of the normal strip is written even without a normal picture, unlike the hover
    // count.
    EXPECT_TRUE(saved(*knob).contains(QStringLiteral(R"(nb-normal="4")")));
    EXPECT_FALSE(saved(*knob).contains(QStringLiteral("nb-hover"))) << "no hover strip without its picture";

    auto circle = load<slider>(QStringLiteral(R"(<slider orientation="circle" direction="ccw" anglemin="-90" anglemax="90"/>)"));
    const auto list = circle->get_all_atributes();
    const auto o = std::find_if(list.begin(), list.end(), [](const auto& r) { return r.name == QLatin1String("orientation"); });
    ASSERT_NE(o, list.end());
    // The orientation record has several direction children, one for each kind of slider, and
    // second_value says which orientation a child belongs to. 2 is the circle.
    const auto d = std::find_if(o->children.begin(), o->children.end(), [](const auto& r) {
        return r.name == QLatin1String("direction") && r.second_value.toInt() == 2;
    });
    ASSERT_NE(d, o->children.end());
    // The record holds the position in the circle's own list of choices, where "ccw" is 1, not the
    // number stored in the model.
    EXPECT_EQ(d->value.toInt(), 1);
    circle->set_atribute(QStringLiteral("direction"), 0);
    // Position 0 of that list is "cw", which the model stores as 4. Passing the stored number to
    // the editor, or the position to the field, would mix up the two scales.
    EXPECT_EQ(circle->direction, 4);
    EXPECT_TRUE(saved(*circle).contains(QStringLiteral(R"(direction="cw")")));
    circle->set_atribute(QStringLiteral("orientation"), 17);
    EXPECT_EQ(circle->orientation, 2) << "an orientation without a name is refused";
    expectStableRoundTrip(*circle, "circle");
}

// ---- scrolling waveform -------------------------------------------------------------

TEST(SkinRhythm, LegacyNamesGiveTheSameModel)
{
    // Each point has its own number, and the legacy text repeats the numbers in the matching
    // places, so two names read the wrong way round would show up as a difference.
    const QString current = QStringLiteral(R"(<rhythm chann="1" type="color"><normal x="1" y="1"/>
        <graph-pos1 x="2" y="2"/><graph-unselected-pos1 x="3" y="3"/><graph-all-pos1 x="4" y="4"/>
        <graph-pos2 x="5" y="5"/><graph-unselected-pos2 x="6" y="6"/><graph-all-pos2 x="7" y="7"/>
        <cbg1><cbg-pos x="8" y="8"/><cbg-size width="9" height="9"/><cbg-active-graph-pos x="10" y="10"/><cbg-inactive-graph-pos x="11" y="11"/></cbg1>
        <cue1><cue-graph-pos x="12" y="12"/><cue-size width="3" height="4"/></cue1></rhythm>)");
    // The digits of the older names don't line up with the current ones: chan2_active2 is
    // graph-pos2, but chan2_active1 is graph-unselected-pos2.
    const QString legacy = QStringLiteral(R"(<rhythm chann="1" type="color"><up x="1" y="1"/>
        <chan1_active1 x="2" y="2"/><chan1_active2 x="3" y="3"/><both_active1 x="4" y="4"/>
        <chan2_active2 x="5" y="5"/><chan2_active1 x="6" y="6"/><both_active2 x="7" y="7"/>
        <grid1><pos x="8" y="8"/><size width="9" height="9"/><active1 x="10" y="10"/><active2 x="11" y="11"/></grid1>
        <cue1><down x="12" y="12"/><size width="3" height="4"/></cue1></rhythm>)");
    auto a = load<rhythm>(current);
    auto b = load<rhythm>(legacy);
    EXPECT_EQ(saved(*a), saved(*b));
    EXPECT_EQ(a->type, 0);
    // Names count from 1 and arrays from 0, so graph-unselected-pos2 is found at index 1.
    EXPECT_EQ(a->graph_unselected_pos[1], QPoint(6, 6));
    EXPECT_EQ(a->cbg[0].cbg_size, QSize(9, 9));
    expectStableRoundTrip(*a, "rhythm");
}

TEST(SkinRhythm, CueMaskAndTextOverrideAndBarsWithoutPlace)
{
    auto r = load<rhythm>(QStringLiteral(R"(<rhythm type="Color"><cue2 cue-font-color="#00ff00"><cue-size width="3" height="3"/>
        <mask x="0" y="0" width="6" height="7"/><text font="DejaVu Sans,9,-1,5,400,0,0,0,0,0" size="11"/></cue2>
        <cbg1><cbg-size width="10" height="10"/></cbg1><cbg2><cbg-pos x="0" y="0"/><cbg-size width="0" height="3"/></cbg2>
        <cue1><cue-size/></cue1></rhythm>)"));
    // "color" reads as 0 above and "Color" as 1 here, because the type name is compared with its
    // case.
    EXPECT_EQ(r->type, 1);
    // The mask child replaces the size from cue-size, so 3 by 3 becomes 6 by 7.
    EXPECT_EQ(r->cue_size[1], QSize(6, 7));
    // The size attribute overrides the point size of 9 inside the font description.
    EXPECT_EQ(r->cue_font[1].pixelSize(), 11);
    EXPECT_FALSE(r->cue_font_color[1].isValid()) << "a text child without colour clears the label colour";
    EXPECT_EQ(r->cue_size[0], QSize(0, 0));
    const QString out = saved(*r);
    EXPECT_FALSE(out.contains(QStringLiteral("<cbg1"))) << "a bar without a place is not written";
    // The second bar has a place but zero width, which keeps it out as well.
    EXPECT_FALSE(out.contains(QStringLiteral("<cbg2")));

    r->set_atribute(QStringLiteral("graph-color1"), 4);
    EXPECT_FALSE(r->graph_color[0].isValid());
    r->set_atribute(QStringLiteral("graph-color1"), QStringLiteral("red"));
    EXPECT_EQ(r->graph_color[0], QColor(Qt::red));
    r->set_atribute(QStringLiteral("cue-font-color1"), QStringLiteral("red"));
    r->set_atribute(QStringLiteral("cue-font-color1"), 4);
    // The colour was red before this edit, so a value that is not text clears it rather than
    // leaving it as it was.
    EXPECT_FALSE(r->cue_font_color[0].isValid());
    r->set_atribute(QStringLiteral("graph-pos3"), QPoint(1, 1));
    r->set_atribute(QStringLiteral("cbg-pos2"), QPoint(4, 4));
    EXPECT_EQ(r->cbg[1].cbg_pos, QPoint(4, 4));
    r->set_atribute(QStringLiteral("type"), 5);
    EXPECT_EQ(r->type, 1);
}

// ---- song position ------------------------------------------------------------------

TEST(SkinSongpos, DefaultsLegacyPicturesAndCues)
{
    // The constructor sets a cue size of 15 by 15, but loading an element without one drops it:
    // the text expected below has no cue-size.
    auto fresh = std::unique_ptr<songpos, control_releaser>(new songpos());
    EXPECT_TRUE(saved(*fresh).contains(QStringLiteral(R"(<cue-size height="15" width="15">)")));

    auto s = load<songpos>(QStringLiteral("<songpos/>"));
    EXPECT_EQ(saved(*s), QStringLiteral(R"(<songpos chann="default" type="waveform"></songpos>)"));

    auto old = load<songpos>(QStringLiteral(R"(<songpos type="Circular"><down x="1" y="1"/><volume x="2" y="2"/>
        <cue-normal x="9" y="9"/><cues><up x="3" y="3"/><over x="4" y="4"/><size width="5" height="6"/></cues></songpos>)"));
    // "Circular" with a capital is not recognised and gives 0, the waveform, while the lower-case
    // name below gives 1.
    EXPECT_EQ(old->type, 0);
    EXPECT_EQ(old->song_not_played_min, QPoint(1, 1));
    EXPECT_EQ(old->song_not_played_max, QPoint(2, 2));
    EXPECT_EQ(old->cue_normal, QPoint(3, 3)) << "the cues layout replaces every cue field";
    EXPECT_EQ(old->cue_pushed, QPoint(-1, -1));
    EXPECT_EQ(old->cue_size, QSize(5, 6));
    EXPECT_TRUE(saved(*old).contains(QStringLiteral("<song-not-played-max")));

    auto both = load<songpos>(QStringLiteral(R"(<songpos type="circular"><cue-size width="2" height="2"/><cues><up x="3" y="3"/></cues></songpos>)"));
    EXPECT_EQ(both->type, 1);
    // This element has a cue-size of its own, and the up picture in its cues child is not taken
    // over.
    EXPECT_EQ(both->cue_normal, QPoint(-1, -1));
    expectStableRoundTrip(*old, "songpos");
}

// ---- text zone ----------------------------------------------------------------------

TEST(SkinTextzone, Segments)
{
    auto none = load<textzone>(QStringLiteral("<textzone/>"));
    // There are five segments however many are in the file. The check has to stop the test on
    // failure because fixed indexes follow.
    ASSERT_EQ(none->texts.size(), 5);
    EXPECT_EQ(none->texts[0].align, 2);
    EXPECT_TRUE(none->texts[4].scroll);
    // The digit in the pattern matters: a plain search for "<text" would also find the "<textzone"
    // tag.
    EXPECT_FALSE(saved(*none).contains(QRegularExpression(QStringLiteral("<text\\d"))));

    auto one = load<textzone>(QStringLiteral(R"(<textzone><text format="a"/></textzone>)"));
    EXPECT_EQ(one->texts[0].text, QStringLiteral("a"));
    auto pref = load<textzone>(QStringLiteral(R"(<textzone><text format="a"/><text1 format="b"/><text6 format="z"/></textzone>)"));
    // An unnumbered text fills the first segment only when text1 is absent. A sixth segment has no
    // slot and is dropped without growing the list.
    EXPECT_EQ(pref->texts[0].text, QStringLiteral("b"));
    EXPECT_EQ(pref->texts.size(), 5);

    auto t = load<textzone>(QStringLiteral(R"(<textzone chann="" chan="2" editable="Yes"><pos x="100" y="50"/>
        <mask x="+5" y="3"/><text1 format="%title" align="Center" scroll="NO" size="0"/><text3 format="%bpm"/></textzone>)"));
    // An empty chann counts as missing here, so chan is read.
    EXPECT_EQ(t->chan, 2);
    EXPECT_TRUE(t->editable);
    EXPECT_EQ(t->mask, QPoint(105, 3));
    EXPECT_EQ(t->texts[0].align, 2);
    EXPECT_FALSE(t->texts[0].scroll);
    const QString out = saved(*t);
    EXPECT_TRUE(out.contains(QStringLiteral("<text1 ")));
    EXPECT_TRUE(out.contains(QStringLiteral("<text3 ")));
    EXPECT_FALSE(out.contains(QStringLiteral("<text2 ")));
    QDomDocument doc;
    auto back = std::unique_ptr<textzone, control_releaser>(new textzone());
    back->load(t->save(doc));
    // Segments without text are not written, but the others keep their numbers, so the gap at the
    // second place survives the round trip and the third doesn't move up.
    EXPECT_TRUE(back->texts[1].text.isEmpty());
    EXPECT_EQ(back->texts[2].text, QStringLiteral("%bpm"));

    auto act = load<textzone>(QStringLiteral(R"(<textzone chann="ACTIVE"/>)"));
    EXPECT_EQ(act->chan, 0);
    t->set_atribute(QStringLiteral("format9"), QStringLiteral("x"));
    t->set_atribute(QStringLiteral("format2"), QStringLiteral("%artist"));
    EXPECT_EQ(t->texts[1].text, QStringLiteral("%artist"));
    // Any whole number is stored as an alignment; the writer gives one without a name as
    // "center".
    t->set_atribute(QStringLiteral("align1"), 9);
    EXPECT_EQ(t->texts[0].align, 9);
    {
        QDomDocument doc;
        auto back = std::unique_ptr<textzone, control_releaser>(new textzone());
        back->load(t->save(doc));
        EXPECT_EQ(back->texts[0].align, 2);
    }
    t->set_atribute(QStringLiteral("align1"), 2);
    expectStableRoundTrip(*t, "textzone");
}

// ---- visual indicator ---------------------------------------------------------------

TEST(SkinVisual, SourcesTypesAndPictures)
{
    auto v = load<visual>(QStringLiteral(R"(<visual source="vumeterright"/>)"));
    EXPECT_EQ(v->source, 5);
    EXPECT_EQ(v->factor, 0);
    // "vumeterright" is an older source name. It shares number 5 with "level_right", which is the
    // name written.
    EXPECT_TRUE(saved(*v).contains(QStringLiteral(R"(source="level_right")")));
    EXPECT_EQ(load<visual>(QStringLiteral(R"(<visual source="Level"/>)"))->source, 0);

    auto rot = load<visual>(QStringLiteral(R"(<visual type="rotate" orientation="horizontal"><down x="1" y="1"/><up x="2" y="2"/></visual>)"));
    EXPECT_EQ(rot->type, 3);
    // Orientation numbers belong to the element: horizontal is 1 here but 0 on a slider.
    EXPECT_EQ(rot->orientation, 1);
    EXPECT_EQ(rot->up_graph_pos, QPoint(1, 1)) << "older names are read crosswise";
    EXPECT_EQ(rot->down_graph_pos, QPoint(2, 2));

    auto lin = load<visual>(QStringLiteral(R"(<visual type="linear" direction="cw"><down x="1" y="1"/><up x="2" y="2"/></visual>)"));
    // A linear visual given "cw" as its direction turns into orientation 4, saved as "progress",
    // and its direction goes back to 0.
    EXPECT_EQ(lin->orientation, 4);
    EXPECT_EQ(lin->direction, 0);
    // The crosswise reading applies to the rotating type above. On a linear visual, up and down go
    // to the pictures of the same name.
    EXPECT_EQ(lin->up_graph_pos, QPoint(2, 2));
    EXPECT_TRUE(saved(*lin).contains(QStringLiteral(R"(orientation="progress")")));

    auto custom = load<visual>(QStringLiteral(R"(<visual type="custom"><down x="4" y="5" nb="0" nbx="3"/></visual>)"));
    EXPECT_EQ(custom->custom_graph_pos, QPoint(4, 5));
    // As with slider strips, a count of 0 becomes 1, while the nbx of 3 is kept.
    EXPECT_EQ(custom->nb, 1);
    EXPECT_EQ(custom->nbx, 3);
    auto bare = load<visual>(QStringLiteral(R"(<visual type="custom"/>)"));
    EXPECT_EQ(bare->nb, 1);
    EXPECT_EQ(bare->nbx, 1);

    auto len = load<visual>(QStringLiteral(R"(<visual type="length_in_circles" circle-offset="0.25">
        <length-graph-pos x="-1" y="4" width-length="9" nb-length="6"/><loop-graph-pos x="1" y="1" nb-loop="3" nbx-loop=""/></visual>)"));
    // The negative x makes the length picture absent, and its other attributes are then ignored
    // too: neither the count of 6 nor the width of 9 is taken.
    EXPECT_EQ(len->nb_length, 1);
    EXPECT_EQ(len->length_size, QSize(1, 1));
    EXPECT_EQ(len->nb_loop, 3);
    // An empty nbx-loop reads as 0 and is not raised to 1, unlike nb above.
    EXPECT_EQ(len->nbx_loop, 0);
    EXPECT_DOUBLE_EQ(len->circle_offset, 0.25);
    expectStableRoundTrip(*len, "length_in_circles");
    auto none = load<visual>(QStringLiteral(R"(<visual type="length_in_circles"/>)"));
    QDomDocument doc;
    auto back = std::unique_ptr<visual, control_releaser>(new visual());
    back->load(none->save(doc));
    // Saving an element without the length picture must not invent a place for it, so the point is
    // still (-1, -1) after reloading.
    EXPECT_EQ(back->length_graph_pos, QPoint(-1, -1));

    // Any whole number is stored; the writer gives a source, type or direction without a
    // name as the first row's.
    v->set_atribute(QStringLiteral("source"), 40);
    v->set_atribute(QStringLiteral("type"), -3);
    v->set_atribute(QStringLiteral("direction"), 17);
    EXPECT_EQ(v->source, 40);
    EXPECT_EQ(v->type, -3);
    EXPECT_EQ(v->direction, 17);
    const QString odd = saved(*v);
    // The expected names come from the first row of each table, so reordering those tables changes
    // what is written for an unnamed number.
    EXPECT_TRUE(odd.contains(QStringLiteral(R"(source=")") + QLatin1String(UIVisualSources[0].name)));
    EXPECT_TRUE(odd.contains(QStringLiteral(R"(type=")") + QLatin1String(UIVisualTypes[0].name)));
    // The fields are set directly here. 4 is the number of "cw", as it is for a circle slider.
    v->direction = 4;
    v->type = 2;
    EXPECT_TRUE(saved(*v).contains(QStringLiteral(R"(direction="cw")")));
    EXPECT_FALSE(saved(*load<visual>(QStringLiteral("<visual/>"))).contains(QStringLiteral("up-graph-pos")));
}

// ---- two-axis pad -------------------------------------------------------------------

TEST(SkinSlider2d, BindingsOfBothAxes)
{
    auto p = load<slider2d>(QStringLiteral("<slider2d/>"));
    EXPECT_EQ(p->action_h.action, UI_nothing);
    EXPECT_EQ(p->action_v.value.kind, VALUE_set);
    // Without click attributes, a gesture's binding equals the main binding of its axis.
    EXPECT_TRUE(bindings_equal(p->leftclick_v, p->action_v));
    EXPECT_EQ(p->size, QSize(-1, -1));
    EXPECT_EQ(p->get_all_atributes().size(), 11);

    auto q = load<slider2d>(QStringLiteral(R"(<slider2d actionH="set_effect_param1" actionV="set_effect_param2" chann="active" chan="2"
        value="100" leftclick="100" rightclick="" dblclick="reset" relative="true" thumb-sensibility="-3"><pos x="100" y="0"/><normal x="+5" y="0"/></slider2d>)"));
    EXPECT_EQ(q->action_h.action, UI_set_effect_param1);
    EXPECT_EQ(q->action_v.action, UI_set_effect_param2);
    // The channel is common to both axes and to the gestures checked here. "active" is stored as
    // -1, and the chan of 2 beside it has no effect.
    for (const action_binding* b : {&q->action_h, &q->leftclick_h, &q->dblclick_h, &q->action_v, &q->rightclick_v})
        EXPECT_EQ(b->chann, -1);
    // relative is a yes/no word as well, so "true" leaves it off.
    EXPECT_FALSE(q->relative);
    EXPECT_EQ(q->normal, QPoint(105, 0));
    EXPECT_EQ(q->thumb_sensibility, -3);
    const QString out = saved(*q);
    EXPECT_FALSE(out.contains(QStringLiteral("leftclick="))) << "a click value equal to the main one";
    EXPECT_TRUE(out.contains(QStringLiteral(R"(dblclick="reset")")));
    EXPECT_TRUE(out.contains(QStringLiteral(R"(chann="active")")));
    // A negative sensibility is kept in the model when loaded but never written, so it is gone
    // after a save.
    EXPECT_FALSE(out.contains(QStringLiteral("thumb-sensibility")));

    q->set_atribute(QStringLiteral("value-int"), 7);
    // leftclick had the same value as the main one, so it follows the edit to 7. dblclick has its
    // own "reset" and stays as it is.
    EXPECT_EQ(q->leftclick_v.value.number, 7);
    EXPECT_EQ(q->leftclick_h.value.number, 7);
    EXPECT_EQ(q->leftclick_h.action, UI_set_effect_param2) << "both records of the gesture copy the vertical one";
    EXPECT_EQ(q->dblclick_v.value.kind, VALUE_reset);
    EXPECT_EQ(q->dblclick_h.action, UI_set_effect_param1) << "a click value of its own keeps its records";
    q->set_atribute(QStringLiteral("thumb-sensibility"), -3);
    // An edit raises a negative sensibility to 0, where loading kept the -3.
    EXPECT_EQ(q->thumb_sensibility, 0);
    q->set_atribute(QStringLiteral("value"), 7);
    // Editing under "value" stores text even when a number is passed. A numeric value has to be
    // edited through "value-int".
    EXPECT_EQ(q->action_v.value.kind, VALUE_string);
    q->set_atribute(QStringLiteral("chann"), 2);
    EXPECT_TRUE(saved(*q).contains(QStringLiteral(R"(chann="2")")));
    q->set_atribute(QStringLiteral("actionH"), 999);
    // An action number without an entry is refused, and the earlier action stays.
    EXPECT_EQ(q->action_h.action, UI_set_effect_param1);
    expectStableRoundTrip(*q, "slider2d");

    auto noFallback = load<slider2d>(QStringLiteral(R"(<slider2d chan="2"/>)"));
    EXPECT_EQ(noFallback->action_h.chann, 0) << "the pad reads chann only";
}

} // namespace
