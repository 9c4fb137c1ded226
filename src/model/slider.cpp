/*
 * Reads a slider from a skin element, writes it back, and lets an editor list and change its
 * values by name. load() accepts several spellings of the same setting, including a nested fader
 * child, and folds them into one set of fields, which save() writes in a single form. The
 * orientation steers much of this: which fader parts are read, which attributes are written, and
 * how the editor numbers a direction.
 */
#include "model/slider.h"

#include "model/tables.h"

namespace dj::model {

using editor::ed_control_atribute;

slider::slider()
{
    add_ref();
}

// Meant for a freshly built slider: some fields keep their earlier value when an attribute is
// missing, so a second load into the same object can leave traces of the first.
void slider::load(const QDomElement& e)
{
    action_block::read_main(e);
    const QString actionText = e.attribute(QStringLiteral("action"));
    // An action such as sample_volume_3 carries its number in the name: the prefix is cut off and
    // the remaining 3 goes into value, replacing the kind and number that read_main() left there.
    if (action == UI_sample_volume && actionText.contains(QLatin1String("sample_volume_"))) {
        QString rest = actionText;
        rest.remove(QStringLiteral("sample_volume_"));
        value.kind = VALUE_set;
        value.number = format::to_int(rest);
    }
    action_block::read_clicks(e);

    // The current value doubles as the fallback, so a missing or unknown word leaves a new slider
    // at row 0. The orientation must be known before the fader is read below.
    orientation = table_value(UIOrientations, e.attribute(QStringLiteral("orientation")), orientation);
    direction = table_value(UIDirections, e.attribute(QStringLiteral("direction")), direction);
    if (format::is_yes(e.attribute(QStringLiteral("relative"))))
        relative = true;
    anglemin = format::to_int(e.attribute(QStringLiteral("anglemin")));
    anglemax = format::to_int(e.attribute(QStringLiteral("anglemax")));
    sectsize = format::to_int(e.attribute(QStringLiteral("sectsize")));
    nb_normal = format::to_int(e.attribute(QStringLiteral("nb-normal")));
    nb_hover = format::to_int(e.attribute(QStringLiteral("nb-hover")));
    // Assigns only when the attribute has text, unlike the plain assignments above, which
    // overwrite their field in either case.
    auto optional = [&e](const char* name, int& field) {
        const QString t = e.attribute(QLatin1String(name));
        if (!t.isEmpty())
            field = format::to_int(t);
    };
    optional("nbx-normal", nbx_normal);
    optional("nbx-hover", nbx_hover);
    optional("thumb-sensibility", thumb_sensibility);

    get_control_geometry(e);
    normal = get_point(e, QStringLiteral("normal"));
    // (-1, -1) marks a picture that was not given; only then is the alternative name tried.
    if (normal == QPoint(-1, -1))
        normal = get_point(e, QStringLiteral("up"));
    selected = get_point(e, QStringLiteral("selected"));

    const QDomElement fader = e.firstChildElement(QStringLiteral("fader"));
    // With a fader child, the thumb pictures and thumb size of the slider itself are not read, and
    // the fader's sensibility, if given, overrides thumb-sensibility.
    if (fader.isNull()) {
        thumb_normal = get_point(e, QStringLiteral("thumb-normal"));
        thumb_hover = get_point(e, QStringLiteral("thumb-hover"));
        thumb_pushed = get_point(e, QStringLiteral("thumb-pushed"));
        thumb_size = get_size(e, QStringLiteral("thumb-size"));
    } else {
        const QString sens = fader.attribute(QStringLiteral("sensibility"));
        if (!sens.isEmpty())
            thumb_sensibility = format::to_int(sens);
        // For a round knob the fader's pos and over are pictures of the whole body, so they
        // replace normal and selected as read above. For other orientations the same two children
        // are thumb pictures.
        if (orientation == 3) {
            // Only positive counts are taken, so a child without nb keeps the count read from the
            // slider. A pos child with nb 31 and nbx 8 sets nb_normal to 31 and nbx_normal to 8.
            auto frames = [&fader](const char* child, int& nb, int& nbx) {
                const QDomElement c = fader.firstChildElement(QLatin1String(child));
                if (c.isNull())
                    return;
                const int n = format::to_int(c.attribute(QStringLiteral("nb")));
                if (n > 0)
                    nb = n;
                const QString x = c.attribute(QStringLiteral("nbx"));
                if (!x.isEmpty() && format::to_int(x) > 0)
                    nbx = format::to_int(x);
            };
            normal = get_point(fader, QStringLiteral("pos"));
            frames("pos", nb_normal, nbx_normal);
            selected = get_point(fader, QStringLiteral("over"));
            frames("over", nb_hover, nbx_hover);
            const QString amin = fader.attribute(QStringLiteral("anglemin"));
            const QString amax = fader.attribute(QStringLiteral("anglemax"));
            // Both angles together turn the knob into a circular slider, for which save() writes
            // angles instead of frame counts. One angle alone is ignored.
            if (!amin.isEmpty() && !amax.isEmpty()) {
                orientation = 2;
                anglemin = format::to_int(amin);
                anglemax = format::to_int(amax);
            }
        } else {
            thumb_normal = get_point(fader, QStringLiteral("pos"));
            thumb_hover = get_point(fader, QStringLiteral("over"));
            thumb_pushed = get_point(fader, QStringLiteral("down"));
            thumb_size = get_size(fader, QStringLiteral("size"));
        }
    }

    mask = get_point(e, QStringLiteral("mask"));
    if (mask == QPoint(-1, -1))
        mask = get_point(e, QStringLiteral("clipmask"));
    get_mask_rect(e, mask_rect, elliptic);
    deck_mask = get_point(e, QStringLiteral("deck-mask"));
    // Runs after the fader step because either source may supply the counts; 0 or less becomes 1.
    if (nb_normal < 1)
        nb_normal = 1;
    if (nb_hover < 1)
        nb_hover = 1;
}

// Thumb data goes on the slider itself, not into a fader child, so a slider loaded from the nested
// form is saved in the flat one. QDomDocument creates the element without inserting it; the caller
// has to place it.
QDomElement slider::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("slider"));
    action_block::write(e);
    e.setAttribute(QStringLiteral("orientation"), table_name(UIOrientations, orientation, 0));
    e.setAttribute(QStringLiteral("direction"), table_name(UIDirections, direction, 0));
    e.setAttribute(QStringLiteral("relative"), format::yes_no(relative));
    if (thumb_sensibility > 0)
        e.setAttribute(QStringLiteral("thumb-sensibility"), QString::number(thumb_sensibility));
    if (orientation == 2) {
        e.setAttribute(QStringLiteral("anglemin"), QString::number(anglemin));
        e.setAttribute(QStringLiteral("anglemax"), QString::number(anglemax));
        e.setAttribute(QStringLiteral("sectsize"), QString::number(sectsize));
    }
    if (orientation == 3) {
        e.setAttribute(QStringLiteral("nb-normal"), QString::number(nb_normal));
        if (nbx_normal > 0)
            e.setAttribute(QStringLiteral("nbx-normal"), QString::number(nbx_normal));
        // The hover count is written only when there is a hover picture, meaning both coordinates
        // of selected are 0 or more. A row length of 0 is left out, as it already means one row.
        if (selected.x() >= 0 && selected.y() >= 0) {
            e.setAttribute(QStringLiteral("nb-hover"), QString::number(nb_hover));
            if (nbx_hover > 0)
                e.setAttribute(QStringLiteral("nbx-hover"), QString::number(nbx_hover));
        }
    }
    put_control_geometry(doc, e);
    put_slider_pictures(doc, e, *this);
    return e;
}

QList<ed_control_atribute> slider::get_all_atributes() const
{
    QList<ed_control_atribute> list;
    action_block::append_attributes(list);
    list << ed_control_atribute(QStringLiteral("relative"), relative)
         << ed_control_atribute(QStringLiteral("thumb-sensibility"), thumb_sensibility);

    ed_control_atribute o = format::enum_record(QStringLiteral("orientation"), orientation,
                                                table_names(UIOrientations));
    auto thumbRecord = [this](int second) {
        ed_control_atribute t(QStringLiteral("thumb-size"), thumb_size, second);
        t.children << ed_control_atribute(QStringLiteral("thumb-normal"), thumb_normal)
                   << ed_control_atribute(QStringLiteral("thumb-hover"), thumb_hover)
                   << ed_control_atribute(QStringLiteral("thumb-pushed"), thumb_pushed);
        return t;
    };
    const QStringList upDown = {QStringLiteral("up"), QStringLiteral("down")};
    const QStringList turn = {QStringLiteral("cw"), QStringLiteral("ccw")};
    // The trailing number of each child lines up with a row of UIOrientations: thumbs under 0 and
    // 1, angles under 2, frame counts under 3. For circles the direction rows 4 and 5 are shifted
    // down to positions 0 and 1 of the turn list, so ccw, row 5, is listed as 1.
    o.children << thumbRecord(0)
               << format::enum_record(QStringLiteral("direction"), direction, upDown, 0)
               << thumbRecord(1)
               << format::enum_record(QStringLiteral("direction"), direction, upDown, 1)
               << format::enum_record(QStringLiteral("direction"), direction - 4, turn, 2)
               << ed_control_atribute(QStringLiteral("anglemin"), anglemin, 2)
               << ed_control_atribute(QStringLiteral("anglemax"), anglemax, 2)
               << ed_control_atribute(QStringLiteral("sectsize"), sectsize, 2)
               << ed_control_atribute(QStringLiteral("nb-normal"), nb_normal, 3)
               << ed_control_atribute(QStringLiteral("nbx-normal"), nbx_normal, 3)
               << ed_control_atribute(QStringLiteral("nb-hover"), nb_hover, 3)
               << ed_control_atribute(QStringLiteral("nbx-hover"), nbx_hover, 3);
    list << o;

    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos)
               << ed_control_atribute(QStringLiteral("normal"), normal)
               << ed_control_atribute(QStringLiteral("selected"), selected)
               << ed_control_atribute(QStringLiteral("mask"), mask)
               << ed_control_atribute(QStringLiteral("deck-mask"), deck_mask);
    const ed_control_atribute mr = format::mask_rect_record(mask_rect, elliptic);
    list << s << mr;
    return list;
}

void slider::set_atribute(const QString& name, const QVariant& v)
{
    const format::point_field<slider> points[] = {
        {"normal", &slider::normal},             {"selected", &slider::selected},
        {"mask", &slider::mask},                 {"deck-mask", &slider::deck_mask},
        {"thumb-normal", &slider::thumb_normal}, {"thumb-hover", &slider::thumb_hover},
        {"thumb-pushed", &slider::thumb_pushed}};
    // The first helper that accepts the name ends the call, so the chain below handles only names
    // that none of them took. A name unknown there as well changes nothing.
    if (action_block::set(name, v) || set_geometry_atribute(name, v)
        || format::set_point_field(*this, points, name, v))
        return;
    if (name == QLatin1String("thumb-size"))
        thumb_size = v.toSize();
    else if (name == QLatin1String("mask-rect"))
        mask_rect = v.toRect();
    else if (name == QLatin1String("elliptic"))
        elliptic = v.toBool();
    else if (name == QLatin1String("relative"))
        relative = v.toBool();
    else if (name == QLatin1String("orientation")) {
        // Values without a row in the table are refused.
        if (table_has(UIOrientations, v.toInt()))
            orientation = v.toInt();
    } else if (name == QLatin1String("direction")) {
        // Undoes the shift made for circles: 1 becomes row 5, ccw, when the orientation is 2, and
        // stays row 1, down, otherwise. The orientation held at this moment decides, so set it
        // before the direction.
        const int d = v.toInt() + (orientation == 2 ? 4 : 0);
        if (table_has(UIDirections, d))
            direction = d;
    } else if (name == QLatin1String("anglemin"))
        anglemin = v.toInt();
    else if (name == QLatin1String("anglemax"))
        anglemax = v.toInt();
    else if (name == QLatin1String("sectsize"))
        sectsize = v.toInt();
    else if (name == QLatin1String("nb-normal"))
        nb_normal = qMax(1, v.toInt());
    else if (name == QLatin1String("nb-hover"))
        nb_hover = qMax(1, v.toInt());
    else if (name == QLatin1String("nbx-normal"))
        nbx_normal = qMax(0, v.toInt());
    else if (name == QLatin1String("nbx-hover"))
        nbx_hover = qMax(0, v.toInt());
    else if (name == QLatin1String("thumb-sensibility"))
        thumb_sensibility = qMax(0, v.toInt());
}

} // namespace dj::model
