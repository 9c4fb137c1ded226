/*
 * Implements four small skin elements that share one pattern: load reads the common geometry and
 * then the element's own fields, save builds a new element from them, get_all_atributes lists them
 * as named records, and set_atribute changes one by name. In each set_atribute the geometry names
 * are tried before the class's own, and an unknown name is ignored. The classes share no state
 * with each other. An element returned by save has no parent, so the caller inserts it.
 */
#include "model/zones.h"

namespace dj::model {

using editor::ed_control_atribute;

// ---- jog zone ----------------------------------------------------------------------

scratch::scratch()
{
    // The other three constructors make the same call. Copies do not pass through it, because the
    // copy constructors are defaulted and copy() uses owned_copy.
    add_ref();
}

void scratch::load(const QDomElement& e)
{
    get_control_geometry(e);
    chann = format::read_channel(e);
    mask = get_point(e, QStringLiteral("mask"));
    // "mousemask" is an accepted older or alternative name, tried only if "mask" gave no point.
    // save writes "mask" in either case, so the name changes after one round trip.
    if (mask == QPoint(-1, -1))
        mask = get_point(e, QStringLiteral("mousemask"));
    get_mask_rect(e, mask_rect, elliptic);
    // A QRect is valid only with a width and height above zero, so an empty rectangle also leads
    // to "mouserect". The elliptic flag is not affected by this second attempt.
    if (!mask_rect.isValid())
        mask_rect = get_rect(e, QStringLiteral("mouserect"));
}

QDomElement scratch::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("scratch"));
    e.setAttribute(QStringLiteral("chann"), format::channel_text(chann));
    put_control_geometry(doc, e);
    put_point(doc, e, QStringLiteral("mask"), mask, true);
    put_mask_rect(doc, e, mask_rect, elliptic);
    return e;
}

QList<ed_control_atribute> scratch::get_all_atributes() const
{
    ed_control_atribute s(QStringLiteral("size"), size);
    // Position and mask are nested under the size record, although set_atribute takes them as
    // plain names without a parent.
    s.children << ed_control_atribute(QStringLiteral("pos"), pos)
               << ed_control_atribute(QStringLiteral("mask"), mask);
    const ed_control_atribute mr = format::mask_rect_record(mask_rect, elliptic);
    return {s, ed_control_atribute(QStringLiteral("chann"), chann), mr};
}

void scratch::set_atribute(const QString& name, const QVariant& v)
{
    // A true result means the name was a geometry one and has been dealt with, so the comparisons
    // below can be skipped.
    if (set_geometry_atribute(name, v))
        return;
    if (name == QLatin1String("chann"))
        chann = v.toInt();
    else if (name == QLatin1String("mask"))
        mask = v.toPoint();
    else if (name == QLatin1String("mask-rect"))
        mask_rect = v.toRect();
    else if (name == QLatin1String("elliptic"))
        elliptic = v.toBool();
}

// ---- drop zone ---------------------------------------------------------------------

dropzone::dropzone()
{
    add_ref();
}

void dropzone::load(const QDomElement& e)
{
    get_control_geometry(e);
    chann = format::read_channel(e);
    // The number is taken as it stands: nothing here checks that two drop zones have different
    // ids.
    id = format::to_int(e.attribute(QStringLiteral("id")));
}

QDomElement dropzone::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("dropzone"));
    e.setAttribute(QStringLiteral("chann"), format::channel_text(chann));
    e.setAttribute(QStringLiteral("id"), QString::number(id));
    put_control_geometry(doc, e);
    return e;
}

QList<ed_control_atribute> dropzone::get_all_atributes() const
{
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos);
    // The order of this list is the order of the records handed out: id first, then the geometry,
    // then the channel.
    return {ed_control_atribute(QStringLiteral("id"), id), s,
            ed_control_atribute(QStringLiteral("chann"), chann)};
}

void dropzone::set_atribute(const QString& name, const QVariant& v)
{
    if (set_geometry_atribute(name, v))
        return;
    if (name == QLatin1String("chann"))
        chann = v.toInt();
    else if (name == QLatin1String("id"))
        id = v.toInt();
}

// ---- window-drag zone --------------------------------------------------------------

grabzone::grabzone()
{
    add_ref();
}

void grabzone::load(const QDomElement& e)
{
    // This zone has no fields beyond the common geometry, so the other methods handle nothing else
    // either.
    get_control_geometry(e);
}

QDomElement grabzone::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("grabzone"));
    put_control_geometry(doc, e);
    return e;
}

QList<ed_control_atribute> grabzone::get_all_atributes() const
{
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos);
    return {s};
}

void grabzone::set_atribute(const QString& name, const QVariant& v)
{
    // The result can be dropped because no further names remain to be tried.
    set_geometry_atribute(name, v);
}

// ---- logo --------------------------------------------------------------------------

logo::logo()
{
    add_ref();
}

void logo::load(const QDomElement& e)
{
    get_control_geometry(e);
    // Only the corner of the picture is read; its extent is the element's own size, so resizing
    // the logo also changes how much of the texture it covers.
    graph_pos = get_point(e, QStringLiteral("graph-pos"));
}

QDomElement logo::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("logo"));
    put_control_geometry(doc, e);
    put_point(doc, e, QStringLiteral("graph-pos"), graph_pos, true);
    return e;
}

QList<ed_control_atribute> logo::get_all_atributes() const
{
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos)
               << ed_control_atribute(QStringLiteral("graph-pos"), graph_pos);
    return {s};
}

void logo::set_atribute(const QString& name, const QVariant& v)
{
    if (set_geometry_atribute(name, v))
        return;
    if (name == QLatin1String("graph-pos"))
        graph_pos = v.toPoint();
}

} // namespace dj::model
