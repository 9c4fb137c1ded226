/*
 * Moves a text zone between its skin element, its fields in memory and a list of named attribute
 * records. load fills the fields and leaves exactly five entries in texts, so a segment number in
 * an outside name maps straight to a list position: numbers start at 1 there and at 0 in texts.
 * save builds a new element from the fields, get_all_atributes lists them as records, and
 * set_atribute changes one field chosen by name.
 */
#include "model/textzone.h"

#include "model/tables.h"

namespace dj::model {

using editor::ed_control_atribute;

textzone::textzone()
{
    // Runs for a newly constructed zone only. The defaulted copy constructor does not execute this
    // body, and copy() passes its result through owned_copy instead.
    add_ref();
}

void textzone::load(const QDomElement& e)
{
    get_control_geometry(e);
    chan = format::read_channel(e);
    mask = get_point(e, QStringLiteral("mask"));
    get_mask_rect(e, mask_rect, elliptic);
    editable = format::is_yes(e.attribute(QStringLiteral("editable")));
    capslock = format::is_yes(e.attribute(QStringLiteral("capslock")));

    // Without this, a second load on the same object would append five more segments and the
    // numbers would no longer match the positions.
    texts.clear();
    for (int n = 1; n <= kSegments; ++n) {
        QDomElement t = e.firstChildElement(QStringLiteral("text") + QString::number(n));
        // An unnumbered "text" child stands in for the first segment only. If "text1" exists as
        // well, the unnumbered one is ignored.
        if (t.isNull() && n == 1)
            t = e.firstChildElement(QStringLiteral("text"));
        // A missing child still yields a default segment, so a skin with only text1 and text3
        // keeps text3 at index 2.
        text_info seg;
        if (!t.isNull()) {
            // The font string has to come first: fromString sets the whole font, and would wipe
            // out a size or weight applied before it.
            if (t.hasAttribute(QStringLiteral("font")))
                seg.font.fromString(t.attribute(QStringLiteral("font")));
            // QFont takes only pixel sizes above zero, so any other value leaves the size that the
            // font already has.
            const int px = format::to_int(t.attribute(QStringLiteral("size")));
            if (px > 0)
                seg.font.setPixelSize(px);
            if (t.attribute(QStringLiteral("weight")).compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0)
                seg.font.setWeight(QFont::Bold);
            seg.color = format::to_color(t.attribute(QStringLiteral("color")));
            // An align name that the table lacks falls back to row 2, center, the same as the
            // default in text_info.
            seg.align = table_value(UITextAligns, t.attribute(QStringLiteral("align")), 2);
            seg.text = t.attribute(QStringLiteral("format"));
            seg.scroll = format::not_no_any_case(t.attribute(QStringLiteral("scroll")));
            seg.resetcounter = format::not_no_any_case(t.attribute(QStringLiteral("resetcounter")));
        }
        texts.append(seg);
    }
}

// The returned element belongs to doc but has no parent yet, so the caller must insert it into the
// tree.
QDomElement textzone::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("textzone"));
    put_control_geometry(doc, e);
    e.setAttribute(QStringLiteral("chann"), format::channel_text(chan));
    put_point(doc, e, QStringLiteral("mask"), mask, true);
    put_mask_rect(doc, e, mask_rect, elliptic);
    e.setAttribute(QStringLiteral("editable"), format::yes_no(editable));
    e.setAttribute(QStringLiteral("capslock"), format::yes_no(capslock));
    for (int k = 0; k < texts.size(); ++k) {
        const text_info& seg = texts[k];
        // Segments without text are not written. The number comes from the index, not from a
        // running count, so with segments 1 and 3 filled the children are text1 and text3, and
        // load returns both to their old slots.
        if (seg.text.isEmpty())
            continue;
        QDomElement t = doc.createElement(QStringLiteral("text") + QString::number(k + 1));
        // The font string already carries pixel size and weight, so neither is written as an
        // attribute of its own.
        t.setAttribute(QStringLiteral("font"), seg.font.toString());
        t.setAttribute(QStringLiteral("color"), format::color_text(seg.color));
        t.setAttribute(QStringLiteral("align"), table_name(UITextAligns, seg.align, 2));
        t.setAttribute(QStringLiteral("format"), seg.text);
        t.setAttribute(QStringLiteral("scroll"), format::yes_no(seg.scroll));
        t.setAttribute(QStringLiteral("resetcounter"), format::yes_no(seg.resetcounter));
        e.appendChild(t);
    }
    return e;
}

QList<ed_control_atribute> textzone::get_all_atributes() const
{
    QList<ed_control_atribute> list;
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos)
               << ed_control_atribute(QStringLiteral("mask"), mask);
    const ed_control_atribute mr = format::mask_rect_record(mask_rect, elliptic);
    list << s << ed_control_atribute(QStringLiteral("chann"), chan) << mr
         << ed_control_atribute(QStringLiteral("editable"), editable)
         << ed_control_atribute(QStringLiteral("capslock"), capslock);
    // Empty segments are listed too, unlike in save, so that they can be filled in. Each record
    // name ends in the segment number, which set_atribute splits off again.
    for (int k = 0; k < texts.size(); ++k) {
        const QString n = QString::number(k + 1);
        const text_info& seg = texts[k];
        ed_control_atribute f(QStringLiteral("format") + n, seg.text);
        f.children << ed_control_atribute(QStringLiteral("font") + n, seg.font)
                   << ed_control_atribute(QStringLiteral("color") + n, seg.color)
                   << format::enum_record(QStringLiteral("align") + n, seg.align,
                                          table_names(UITextAligns))
                   << ed_control_atribute(QStringLiteral("scroll") + n, seg.scroll)
                   << ed_control_atribute(QStringLiteral("resetcounter") + n, seg.resetcounter);
        list << f;
    }
    return list;
}

void textzone::set_atribute(const QString& name, const QVariant& v)
{
    if (set_geometry_atribute(name, v))
        return;
    if (name == QLatin1String("chann")) {
        chan = v.toInt();
        return;
    }
    if (name == QLatin1String("mask")) {
        mask = v.toPoint();
        return;
    }
    if (name == QLatin1String("mask-rect")) {
        mask_rect = v.toRect();
        return;
    }
    if (name == QLatin1String("elliptic")) {
        elliptic = v.toBool();
        return;
    }
    if (name == QLatin1String("editable")) {
        editable = v.toBool();
        return;
    }
    if (name == QLatin1String("capslock")) {
        capslock = v.toBool();
        return;
    }
    // Segment properties: a base name followed by the segment number.
    static const char* const bases[] = {"font", "color", "align", "format", "scroll", "resetcounter"};
    // None of these bases is the beginning of another, so a name can match one of them at most.
    for (const char* base : bases) {
        const QLatin1String b(base);
        if (!name.startsWith(b))
            continue;
        bool ok = false;
        const int k = name.mid(b.size()).toInt(&ok, 10);
        // Converting the number back to text rejects other spellings of it. "color2" selects index
        // 1, while "color", "color02" and, with five segments, "color6" change nothing. Before
        // load the list is empty, so every segment name is refused here.
        if (!ok || k < 1 || k > texts.size() || QString::number(k) != name.mid(b.size()))
            continue;
        text_info& seg = texts[k - 1];
        if (b == QLatin1String("font"))
            format::font_from_variant(v, seg.font);
        else if (b == QLatin1String("color"))
            format::color_from_variant(v, seg.color);
        else if (b == QLatin1String("align"))
            seg.align = v.toInt();
        else if (b == QLatin1String("format"))
            seg.text = v.toString();
        else if (b == QLatin1String("scroll"))
            seg.scroll = v.toBool();
        else
            seg.resetcounter = v.toBool();
        return;
    }
}

} // namespace dj::model
