/*
 * Holds the settings of an indicator and converts them between the skin element, the fields and a
 * list of named attribute records. The type field steers most of it: load and save handle only the
 * picture positions and counts that belong to the current type, whereas get_all_atributes lists
 * those of all seven types. set_atribute writes a single field by name and does not look at the
 * type. A point of (-1, -1) stands for a picture that is not given, and load relies on that to
 * decide when to try an older child name.
 */
#include "model/visual.h"

#include "model/tables.h"

namespace dj::model {

using editor::ed_control_atribute;

visual::visual()
{
    add_ref();
}

// The type must be settled before any picture is read, since it selects the branch below. Fields
// of the other types are not touched and keep the values they had.
void visual::load(const QDomElement& e)
{
    get_control_geometry(e);
    chan = format::read_channel(e);

    const QString src = e.attribute(QStringLiteral("source"));
    // The fallback -1 is no valid row, which makes an unknown name distinguishable from row 0.
    int s = table_value(UIVisualSources, src, -1);
    if (s < 0) {
        // Alternative spellings that the table does not contain are mapped to their rows by hand,
        // so "vumeterright" becomes 5. These numbers must follow the row order of UIVisualSources.
        // As save writes the table's name for the row, such a spelling is replaced on the next
        // save.
        if (src == QLatin1String("vumeterleft"))
            s = 4;
        else if (src == QLatin1String("vumeterright"))
            s = 5;
        else if (src == QLatin1String("sample"))
            s = 8;
    }
    // A name that is unknown in both places leaves the current source alone.
    if (s >= 0)
        source = s;
    factor = format::to_int(e.attribute(QStringLiteral("factor")));

    const QString typeText = e.attribute(QStringLiteral("type"));
    const int t = table_value(UIVisualTypes, typeText, -1);
    bool rotate = false;
    // The type is handled like the source: a table row if there is one, "rotate" as another name
    // for row 3, and otherwise no change.
    if (t >= 0) {
        type = t;
    } else if (typeText == QLatin1String("rotate")) {
        type = 3;
        rotate = true;
    }
    if (!rotate && type == 2) {
        const QString o = e.attribute(QStringLiteral("orientation"));
        // Anything but the two exact names, including a missing attribute, counts as progress,
        // which is 4 and not 2.
        orientation = o == QLatin1String("horizontal") ? 0 : o == QLatin1String("vertical") ? 1 : 4;
        // The current direction serves as the fallback, so a missing or unknown name does not
        // reset it.
        direction = table_value(UIDirections, e.attribute(QStringLiteral("direction")), direction, 4);
    }

    if (type == 4) {
        // childName remembers which child supplied the position, because the frame counts must be
        // read from that same child. If "custom-graph-pos" is absent and "down" is present, nb and
        // nbx come from "down".
        QString childName = QStringLiteral("custom-graph-pos");
        custom_graph_pos = get_point(e, childName);
        if (custom_graph_pos == QPoint(-1, -1)) {
            childName = QStringLiteral("down");
            custom_graph_pos = get_point(e, childName);
        }
        if (custom_graph_pos == QPoint(-1, -1)) {
            // Without a picture, both counts are reset to a single frame.
            nb = nbx = 1;
        } else {
            const QDomElement c = e.firstChildElement(childName);
            // A count that is missing, zero or negative becomes 1, so a loaded strip has at least
            // one frame and one frame per row.
            nb = qMax(1, format::to_int(c.attribute(QStringLiteral("nb"))));
            nbx = qMax(1, format::to_int(c.attribute(QStringLiteral("nbx"))));
        }
    } else if (type == 5) {
        length_graph_pos = get_point(e, QStringLiteral("length-graph-pos"));
        const QDomElement lc = e.firstChildElement(QStringLiteral("length-graph-pos"));
        // Size and counts are taken only if the child exists and neither coordinate is negative;
        // otherwise they keep their earlier values. The loop strip below follows the same rule but
        // has no size of its own, as it shares length_size.
        if (!lc.isNull() && length_graph_pos.x() >= 0 && length_graph_pos.y() >= 0) {
            length_size = QSize(qMax(1, format::to_coordinate(lc.attribute(QStringLiteral("width-length")))),
                                qMax(1, format::to_coordinate(lc.attribute(QStringLiteral("height-length")))));
            nb_length = format::to_int(lc.attribute(QStringLiteral("nb-length")));
            // nbx_length changes only when its attribute is present, so its default of 0 survives
            // a skin that leaves it out.
            const QString x = lc.attribute(QStringLiteral("nbx-length"));
            if (!x.isEmpty())
                nbx_length = format::to_int(x);
        }
        loop_graph_pos = get_point(e, QStringLiteral("loop-graph-pos"));
        const QDomElement pc = e.firstChildElement(QStringLiteral("loop-graph-pos"));
        if (!pc.isNull() && loop_graph_pos.x() >= 0 && loop_graph_pos.y() >= 0) {
            nb_loop = format::to_int(pc.attribute(QStringLiteral("nb-loop")));
            const QString x = pc.attribute(QStringLiteral("nbx-loop"));
            if (!x.isEmpty())
                nbx_loop = format::to_int(x);
        }
        bool ok = false;
        const double off = e.attribute(QStringLiteral("circle-offset")).toDouble(&ok);
        circle_offset = ok ? off : 0.0;
        // The lower bound is applied after both blocks, so it also covers counts that were not
        // read from the skin.
        nb_length = qMax(1, nb_length);
        nb_loop = qMax(1, nb_loop);
    } else {
        // Older skins name the pictures "up" and "down"; only "linear" takes them straight.
        const bool straight = type == 2;
        // The newer name wins, and each of the two points falls back separately. For a type other
        // than "linear" the older names are crossed: a child "down" at (10, 20) ends up in
        // up_graph_pos, and "up" in down_graph_pos.
        up_graph_pos = get_point(e, QStringLiteral("up-graph-pos"));
        if (up_graph_pos == QPoint(-1, -1))
            up_graph_pos = get_point(e, straight ? QStringLiteral("up") : QStringLiteral("down"));
        down_graph_pos = get_point(e, QStringLiteral("down-graph-pos"));
        if (down_graph_pos == QPoint(-1, -1))
            down_graph_pos = get_point(e, straight ? QStringLiteral("down") : QStringLiteral("up"));
    }
    // The two masks are independent of the type and are read for every visual.
    clipmask = get_point(e, QStringLiteral("clipmask"));
    deck_mask = get_point(e, QStringLiteral("deck-mask"));
}

// Only the current type's settings are written, so values entered for another type are lost once
// the skin is saved and loaded again. The element is returned without a parent for the caller to
// insert.
QDomElement visual::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("visual"));
    put_control_geometry(doc, e);
    e.setAttribute(QStringLiteral("chann"), format::channel_text(chan));
    e.setAttribute(QStringLiteral("source"), table_name(UIVisualSources, source, 0));
    e.setAttribute(QStringLiteral("factor"), QString::number(factor));
    e.setAttribute(QStringLiteral("type"), table_name(UIVisualTypes, type, 0));
    if (type == 2) {
        // Every value other than 0 and 1 is written as "progress", which load turns back into 4.
        e.setAttribute(QStringLiteral("orientation"),
                       orientation == 1   ? QStringLiteral("vertical")
                       : orientation == 0 ? QStringLiteral("horizontal")
                                          : QStringLiteral("progress"));
        e.setAttribute(QStringLiteral("direction"), table_name(UIDirections, direction, 0));
    }
    if (type == 4) {
        // Built by hand because the counts have to sit on the same child as the position, where
        // load looks for them.
        QDomElement c = doc.createElement(QStringLiteral("custom-graph-pos"));
        c.setAttribute(QStringLiteral("x"), QString::number(custom_graph_pos.x()));
        c.setAttribute(QStringLiteral("y"), QString::number(custom_graph_pos.y()));
        c.setAttribute(QStringLiteral("nb"), QString::number(nb));
        c.setAttribute(QStringLiteral("nbx"), QString::number(nbx));
        e.appendChild(c);
    } else if (type == 5) {
        QDomElement l = doc.createElement(QStringLiteral("length-graph-pos"));
        l.setAttribute(QStringLiteral("x"), QString::number(length_graph_pos.x()));
        l.setAttribute(QStringLiteral("y"), QString::number(length_graph_pos.y()));
        l.setAttribute(QStringLiteral("width-length"), QString::number(length_size.width()));
        l.setAttribute(QStringLiteral("height-length"), QString::number(length_size.height()));
        l.setAttribute(QStringLiteral("nb-length"), QString::number(nb_length));
        l.setAttribute(QStringLiteral("nbx-length"), QString::number(nbx_length));
        e.appendChild(l);
        QDomElement p = doc.createElement(QStringLiteral("loop-graph-pos"));
        p.setAttribute(QStringLiteral("x"), QString::number(loop_graph_pos.x()));
        p.setAttribute(QStringLiteral("y"), QString::number(loop_graph_pos.y()));
        p.setAttribute(QStringLiteral("nb-loop"), QString::number(nb_loop));
        p.setAttribute(QStringLiteral("nbx-loop"), QString::number(nbx_loop));
        e.appendChild(p);
        // Six significant digits are kept, so 0.12345678 is stored as 0.123457.
        e.setAttribute(QStringLiteral("circle-offset"), QString::number(circle_offset, 'g', 6));
    } else {
        put_point(doc, e, QStringLiteral("up-graph-pos"), up_graph_pos, true);
        put_point(doc, e, QStringLiteral("down-graph-pos"), down_graph_pos, true);
    }
    put_point(doc, e, QStringLiteral("clipmask"), clipmask, true);
    put_point(doc, e, QStringLiteral("deck-mask"), deck_mask, true);
    return e;
}

QList<ed_control_atribute> visual::get_all_atributes() const
{
    QList<ed_control_atribute> list;
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos)
               << ed_control_atribute(QStringLiteral("deck-mask"), deck_mask);
    list << s << ed_control_atribute(QStringLiteral("chann"), chan)
         << format::enum_record(QStringLiteral("source"), source, table_names(UIVisualSources))
         << ed_control_atribute(QStringLiteral("factor"), factor);
    ed_control_atribute t = format::enum_record(QStringLiteral("type"), type, table_names(UIVisualTypes));
    // Walks through all type rows and hangs the records of each under the "type" record, marked
    // with the row they belong to. This lets the list cover types that are not currently selected.
    for (int ty = 0; ty <= 6; ++ty) {
        if (ty == 5) {
            ed_control_atribute l(QStringLiteral("length-graph-pos"), length_graph_pos, 5);
            l.children << ed_control_atribute(QStringLiteral("width-length"), length_size.width())
                       << ed_control_atribute(QStringLiteral("height-length"), length_size.height())
                       << ed_control_atribute(QStringLiteral("nb-length"), nb_length)
                       << ed_control_atribute(QStringLiteral("nbx-length"), nbx_length);
            ed_control_atribute p(QStringLiteral("loop-graph-pos"), loop_graph_pos, 5);
            p.children << ed_control_atribute(QStringLiteral("nb-loop"), nb_loop)
                       << ed_control_atribute(QStringLiteral("nbx-loop"), nbx_loop);
            t.children << l << p << ed_control_atribute(QStringLiteral("circle-offset"), circle_offset, 5);
        } else if (ty == 4) {
            ed_control_atribute c(QStringLiteral("custom-graph-pos"), custom_graph_pos, 4);
            c.children << ed_control_atribute(QStringLiteral("nb"), nb)
                       << ed_control_atribute(QStringLiteral("nbx"), nbx);
            t.children << c;
        } else {
            if (ty == 2) {
                t.children << format::enum_record(QStringLiteral("orientation"), orientation,
                                                  {QStringLiteral("horizontal"), QStringLiteral("vertical"),
                                                   QStringLiteral("progress")},
                                                  2)
                           << format::enum_record(QStringLiteral("direction"), direction,
                                                  table_names(UIDirections, 4), 2);
            }
            // These two records appear five times, for rows 0, 1, 2, 3 and 6. All copies carry the
            // same names and show the same two fields, so a change made for one type applies to
            // the others.
            t.children << ed_control_atribute(QStringLiteral("up-graph-pos"), up_graph_pos, ty)
                       << ed_control_atribute(QStringLiteral("down-graph-pos"), down_graph_pos, ty);
        }
    }
    list << t << ed_control_atribute(QStringLiteral("clipmask"), clipmask);
    return list;
}

void visual::set_atribute(const QString& name, const QVariant& v)
{
    // Pairs each point's attribute name with the member it sets, so one helper call handles all
    // seven. A new point field needs a row here as well as its record in get_all_atributes.
    const format::point_field<visual> points[] = {{"length-graph-pos", &visual::length_graph_pos},
                                                  {"loop-graph-pos", &visual::loop_graph_pos},
                                                  {"up-graph-pos", &visual::up_graph_pos},
                                                  {"down-graph-pos", &visual::down_graph_pos},
                                                  {"custom-graph-pos", &visual::custom_graph_pos},
                                                  {"clipmask", &visual::clipmask},
                                                  {"deck-mask", &visual::deck_mask}};
    // Geometry names are tried first, then the points. Either call returns true once it has dealt
    // with the name, which ends the method.
    if (set_geometry_atribute(name, v) || format::set_point_field(*this, points, name, v))
        return;
    // Converted once for the integer fields below; a value that cannot be converted gives 0.
    // "circle-offset" reads the variant again as a double, since the integer would lose its
    // fraction. A name that matches nothing leaves the object unchanged.
    const int i = v.toInt();
    if (name == QLatin1String("chann"))
        chan = i;
    else if (name == QLatin1String("source"))
        source = i;
    else if (name == QLatin1String("factor"))
        factor = i;
    else if (name == QLatin1String("circle-offset"))
        circle_offset = v.toDouble();
    else if (name == QLatin1String("type"))
        type = i;
    else if (name == QLatin1String("orientation"))
        orientation = i;
    else if (name == QLatin1String("direction"))
        direction = i;
    else if (name == QLatin1String("width-length"))
        length_size.setWidth(i);
    else if (name == QLatin1String("height-length"))
        length_size.setHeight(i);
    else if (name == QLatin1String("nb-length"))
        nb_length = qMax(1, i);
    else if (name == QLatin1String("nbx-length"))
        nbx_length = qMax(0, i);
    else if (name == QLatin1String("nb-loop"))
        nb_loop = qMax(1, i);
    else if (name == QLatin1String("nbx-loop"))
        nbx_loop = qMax(0, i);
    else if (name == QLatin1String("nb"))
        nb = i;
    else if (name == QLatin1String("nbx"))
        nbx = i;
}

} // namespace dj::model
