/*
 * Converts two container models between skin XML, their fields and the editor's property records.
 * load fills fields from an element and save builds a new element from them. get_all_atributes and
 * set_atribute are tied only by name, so a record listed by the first needs a match in the second
 * or in the shared geometry edit.
 */
#include "model/panel.h"

namespace dj::model {

using editor::ed_control_atribute;

panel::panel()
{
    // ref_count starts at 0, so this gives the maker its one reference; copy() bypasses this
    // constructor, and owned_copy sets the count there.
    add_ref();
}

void panel::load(const QDomElement& e)
{
    chann = format::read_channel(e);
    // Only the exact text "no" hides the panel; "No" or a missing attribute leaves the flag as it
    // was.
    if (e.attribute(QStringLiteral("visible")) == QLatin1String("no"))
        visible = false;
    color = e.attribute(QStringLiteral("color"));
    id = e.attribute(QStringLiteral("id"));
    // Must come before the points: get_point resolves "+" values against pos, which is set here.
    get_control_geometry(e);
    normal = get_point(e, QStringLiteral("normal"));
    // A "normal" that is set wins; "down" is read only when it gives (-1, -1).
    if (normal == QPoint(-1, -1))
        normal = get_point(e, QStringLiteral("down"));
    hidden_graphic = get_point(e, QStringLiteral("hidden-graphic"));
    if (hidden_graphic == QPoint(-1, -1))
        hidden_graphic = get_point(e, QStringLiteral("up"));
    mask = get_point(e, QStringLiteral("mask"));
    deck_mask = get_point(e, QStringLiteral("deck-mask"));
}

QDomElement panel::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("panel"));
    e.setAttribute(QStringLiteral("visible"), format::yes_no(visible));
    e.setAttribute(QStringLiteral("id"), id);
    e.setAttribute(QStringLiteral("chann"), format::channel_text(chann));
    put_control_geometry(doc, e);
    // An unset point writes no child, so a later load finds it missing and gets (-1, -1) again.
    put_point(doc, e, QStringLiteral("normal"), normal, true);
    put_point(doc, e, QStringLiteral("hidden-graphic"), hidden_graphic, true);
    put_point(doc, e, QStringLiteral("mask"), mask, true);
    put_point(doc, e, QStringLiteral("deck-mask"), deck_mask, true);
    return e;
}

QList<ed_control_atribute> panel::get_all_atributes() const
{
    QList<ed_control_atribute> list;
    list << ed_control_atribute(QStringLiteral("id"), id)
         << ed_control_atribute(QStringLiteral("visible"), visible);
    ed_control_atribute s(QStringLiteral("size"), size);
    // Nesting only groups the records: set_atribute receives the bare name, such as "mask",
    // without its parent.
    s.children << ed_control_atribute(QStringLiteral("pos"), pos)
               << ed_control_atribute(QStringLiteral("normal"), normal)
               << ed_control_atribute(QStringLiteral("hidden-graphic"), hidden_graphic)
               << ed_control_atribute(QStringLiteral("mask"), mask)
               << ed_control_atribute(QStringLiteral("deck-mask"), deck_mask);
    list << s << ed_control_atribute(QStringLiteral("chann"), chann);
    return list;
}

void panel::set_atribute(const QString& name, const QVariant& v)
{
    // Takes "pos" and "size"; a name that matches nothing below either changes nothing.
    if (set_geometry_atribute(name, v))
        return;
    if (name == QLatin1String("chann"))
        chann = v.toInt();
    else if (name == QLatin1String("id"))
        id = v.toString();
    else if (name == QLatin1String("visible"))
        visible = v.toBool();
    else if (name == QLatin1String("normal"))
        normal = v.toPoint();
    else if (name == QLatin1String("hidden-graphic"))
        hidden_graphic = v.toPoint();
    else if (name == QLatin1String("mask"))
        mask = v.toPoint();
    else if (name == QLatin1String("deck-mask"))
        deck_mask = v.toPoint();
}

group::group()
{
    add_ref();
}

void group::load(const QDomElement& e)
{
    if (e.attribute(QStringLiteral("visible")) == QLatin1String("no"))
        visible = false;
    id = e.attribute(QStringLiteral("id"));
}

QDomElement group::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("group"));
    e.setAttribute(QStringLiteral("visible"), format::yes_no(visible));
    e.setAttribute(QStringLiteral("id"), id);
    return e;
}

QList<ed_control_atribute> group::get_all_atributes() const
{
    return {ed_control_atribute(QStringLiteral("visible"), visible),
            ed_control_atribute(QStringLiteral("id"), id)};
}

// Geometry names have no effect here, and get_all_atributes lists none.
void group::set_atribute(const QString& name, const QVariant& v)
{
    if (name == QLatin1String("id"))
        id = v.toString();
    else if (name == QLatin1String("visible"))
        visible = v.toBool();
}

} // namespace dj::model
