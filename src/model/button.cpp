/*
 * Translates a button between its skin element, its fields and the editor's records. Each
 * direction runs in the same parts: the action block, the geometry, the pictures listed in
 * kPictures, the mask rectangle and the caption. Loading depends on that order, since picture
 * points may be given relative to the button's position. An edit is offered to the action block,
 * the geometry and the pictures in turn, and only a name that none of them takes reaches the mask
 * and caption fields.
 */
#include "model/button.h"

#include "model/tables.h"

namespace dj::model {

using editor::ed_control_atribute;

namespace {
// Picture fields with their child names and the older names read in their place.
struct PictureField {
    // The name serves as the child element's name in the skin and as the record's name in the
    // editor. The alias is tried only on loading; a null one means there is no older name.
    const char* name;
    QPoint button::*field;
    const char* alias;
};
const PictureField kPictures[] = {
    {"normal", &button::normal, "up"},
    {"hover", &button::hover, "over"},
    {"pressed", &button::pressed, "down"},
    {"selected", &button::selected, nullptr},
    {"seleted-hover", &button::seleted_hover, nullptr},
    {"seleted-pushed", &button::seleted_pushed, nullptr},
    {"custom", &button::custom, nullptr},
    {"mask", &button::mask, "clipmask"},
    {"deck-mask", &button::deck_mask, nullptr},
};
} // namespace

button::button()
{
    add_ref();
}

void button::load(const QDomElement& e)
{
    action_block::read(e);
    // Has to come before the pictures: get_point adds a coordinate starting with "+" to pos. With
    // pos at 100, 50, a "normal" child with x="+200" y="10" gives the point 300, 10.
    get_control_geometry(e);
    for (const PictureField& p : kPictures) {
        QPoint v = get_point(e, QLatin1String(p.name));
        // The point -1, -1 is what get_point returns for a missing child, so the older name is
        // read only when the current one is absent. If both are missing the field stays -1, -1,
        // which save leaves out.
        if (v == QPoint(-1, -1) && p.alias)
            v = get_point(e, QLatin1String(p.alias));
        this->*p.field = v;
    }
    get_mask_rect(e, mask_rect, elliptic);

    const QDomElement t = e.firstChildElement(QStringLiteral("text"));
    if (t.isNull())
        return;
    // The whole font is set first, since fromString would overwrite the size and weight that the
    // separate attributes below put on top of it.
    text.font.fromString(t.attribute(QStringLiteral("font")));
    const int px = format::to_int(t.attribute(QStringLiteral("size")));
    // QFont accepts only pixel sizes above zero, so any other size leaves the one from the font
    // text in place.
    if (px > 0)
        text.font.setPixelSize(px);
    if (t.attribute(QStringLiteral("weight")).compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0)
        text.font.setWeight(QFont::Bold);
    text.color = format::to_color(t.attribute(QStringLiteral("color")));
    text.align = table_value(UITextAligns, t.attribute(QStringLiteral("align")), 2);
    text.text = t.attribute(QStringLiteral("format"));
    // Scrolling and capslock are on unless the attribute says "no" in any case; a missing
    // attribute therefore counts as on.
    text.scroll = format::not_no_any_case(t.attribute(QStringLiteral("scroll")));
    text.capslock = format::not_no_any_case(t.attribute(QStringLiteral("capslock")));
    // This flag is not part of the skin element: it starts off with each loaded caption and
    // changes only through the editor.
    text.resetcounter = false;
    text.dx = format::to_coordinate(t.attribute(QStringLiteral("dx")));
    text.dy = format::to_coordinate(t.attribute(QStringLiteral("dy")));
    text.width = format::to_coordinate(t.attribute(QStringLiteral("width")));
}

QDomElement button::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("button"));
    action_block::write(e);
    put_control_geometry(doc, e);
    // Points with a negative coordinate are skipped, so an absent picture stays absent. The others
    // are written as absolute numbers under the current name: an "up" child comes back as
    // "normal".
    for (const PictureField& p : kPictures)
        put_point(doc, e, QLatin1String(p.name), this->*p.field, true);
    put_mask_rect(doc, e, mask_rect, elliptic);
    // Without a caption text no child is written, and the font, colour and offsets are then not
    // stored either.
    if (!text.text.isEmpty()) {
        QDomElement t = doc.createElement(QStringLiteral("text"));
        t.setAttribute(QStringLiteral("dx"), QString::number(text.dx));
        t.setAttribute(QStringLiteral("dy"), QString::number(text.dy));
        t.setAttribute(QStringLiteral("width"), QString::number(text.width));
        // The font text already carries pixel size and weight, so the "size" and "weight"
        // attributes that load understands are not written again.
        t.setAttribute(QStringLiteral("font"), text.font.toString());
        t.setAttribute(QStringLiteral("color"), format::color_text(text.color));
        t.setAttribute(QStringLiteral("align"), table_name(UITextAligns, text.align, 2));
        t.setAttribute(QStringLiteral("format"), text.text);
        t.setAttribute(QStringLiteral("scroll"), format::yes_no(text.scroll));
        t.setAttribute(QStringLiteral("capslock"), format::yes_no(text.capslock));
        e.appendChild(t);
    }
    return e;
}

QList<ed_control_atribute> button::get_all_atributes() const
{
    QList<ed_control_atribute> list;
    action_block::append_attributes(list);
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos);
    for (const PictureField& p : kPictures)
        s.children << ed_control_atribute(QLatin1String(p.name), this->*p.field);
    list << s;
    const ed_control_atribute mr = format::mask_rect_record(mask_rect, elliptic);
    list << mr;
    ed_control_atribute f(QStringLiteral("format"), text.text);
    // The caption's width is called "textwidth" here, unlike the skin's "width", and the caption
    // text itself goes by "format". set_atribute has to know each of these names.
    f.children << ed_control_atribute(QStringLiteral("dx"), text.dx)
               << ed_control_atribute(QStringLiteral("dy"), text.dy)
               << ed_control_atribute(QStringLiteral("textwidth"), text.width)
               << ed_control_atribute(QStringLiteral("font"), text.font)
               << ed_control_atribute(QStringLiteral("color"), text.color)
               << format::enum_record(QStringLiteral("align"), text.align,
                                      table_names(UITextAligns))
               << ed_control_atribute(QStringLiteral("scroll"), text.scroll)
               << ed_control_atribute(QStringLiteral("resetcounter"), text.resetcounter)
               << ed_control_atribute(QStringLiteral("capslock"), text.capslock);
    list << f;
    return list;
}

void button::set_atribute(const QString& name, const QVariant& v)
{
    // Each of the three returns true once it has recognised the name, which ends the search.
    if (action_block::set(name, v) || set_geometry_atribute(name, v)
        || format::set_point_field(*this, kPictures, name, v))
        return;
    if (name == QLatin1String("mask-rect"))
        mask_rect = v.toRect();
    else if (name == QLatin1String("elliptic"))
        elliptic = v.toBool();
    else if (name == QLatin1String("dx"))
        text.dx = v.toInt();
    else if (name == QLatin1String("dy"))
        text.dy = v.toInt();
    else if (name == QLatin1String("textwidth"))
        text.width = v.toInt();
    else if (name == QLatin1String("font")) {
        format::font_from_variant(v, text.font);
    } else if (name == QLatin1String("color")) {
        format::color_from_variant(v, text.color);
    } else if (name == QLatin1String("align")) {
        const int a = v.toInt();
        if (table_has(UITextAligns, a))  // a value without a name is refused
            text.align = a;
    } else if (name == QLatin1String("format"))
        text.text = v.toString();
    else if (name == QLatin1String("scroll"))
        text.scroll = v.toBool();
    else if (name == QLatin1String("resetcounter"))
        text.resetcounter = v.toBool();
    else if (name == QLatin1String("capslock"))
        text.capslock = v.toBool();
}

} // namespace dj::model
