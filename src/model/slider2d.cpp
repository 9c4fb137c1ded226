/*
 * Models a two-axis pad as eight action records, a main one and three click ones for each axis,
 * although the file holds only two actions, one channel and one value per gesture. load() spreads
 * those few attributes over the records, and save() condenses them again, taking everything but
 * the horizontal action from the vertical records. Editor changes arrive by name in
 * set_atribute(), which has to spread each one in the same way.
 */
#include "model/slider2d.h"
#include "model/slider.h"

namespace dj::model {

using editor::ed_control_atribute;

namespace {
// Shared by load(), which reads each name from the element, and set_atribute(), which looks names
// up in it. A new point needs a row here, but save() and get_all_atributes() list their points
// separately.
const format::point_field<slider2d> kPoints[] = {
    {"normal", &slider2d::normal},           {"selected", &slider2d::selected},
    {"thumb-normal", &slider2d::thumb_normal}, {"thumb-hover", &slider2d::thumb_hover},
    {"thumb-pushed", &slider2d::thumb_pushed}, {"mask", &slider2d::mask},
    {"deck-mask", &slider2d::deck_mask},
};
} // namespace

slider2d::slider2d()
{
    add_ref();
}

void slider2d::load(const QDomElement& e)
{
    const int chann = format::read_channel(e, false);
    const control_value value = get_value_by_string_value(e.attribute(QStringLiteral("value")));
    action_h = {get_action_id(e.attribute(QStringLiteral("actionH"))), chann, value};
    // The clicks start as full copies of the main record, so a gesture without its own attribute
    // behaves like the main one. This has to come before the loop below, which replaces only the
    // value and leaves action and channel as copied.
    leftclick_h = rightclick_h = dblclick_h = action_h;
    action_v = {get_action_id(e.attribute(QStringLiteral("actionV"))), chann, value};
    leftclick_v = rightclick_v = dblclick_v = action_v;
    const struct {
        const char* name;
        action_binding* h;
        action_binding* v;
    } clicks[] = {{"leftclick", &leftclick_h, &leftclick_v},
                  {"rightclick", &rightclick_h, &rightclick_v},
                  {"dblclick", &dblclick_h, &dblclick_v}};
    for (const auto& c : clicks) {
        const QString text = e.attribute(QLatin1String(c.name));
        // One text serves both axes: with value 50 and rightclick 0, both right-click records hold
        // 0 while the left-click and double-click records stay at 50.
        if (!text.isEmpty())
            c.h->value = c.v->value = get_value_by_string_value(text);
    }
    if (format::is_yes(e.attribute(QStringLiteral("relative"))))
        relative = true;
    const QString sens = e.attribute(QStringLiteral("thumb-sensibility"));
    if (!sens.isEmpty())
        thumb_sensibility = format::to_int(sens);
    get_control_geometry(e);
    for (const format::point_field<slider2d>& p : kPoints)
        this->*p.field = get_point(e, QLatin1String(p.name));
    thumb_size = get_size(e, QStringLiteral("thumb-size"));
    get_mask_rect(e, mask_rect, elliptic);
}

QDomElement slider2d::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("slider2d"));
    e.setAttribute(QStringLiteral("actionH"), format::action_keyword(action_h.action));
    e.setAttribute(QStringLiteral("chann"), format::channel_text(action_v.chann));
    e.setAttribute(QStringLiteral("actionV"), format::action_keyword(action_v.action));
    e.setAttribute(QStringLiteral("value"), get_string_value_by_value(action_v.value));
    const struct {
        const char* name;
        const action_binding* v;
    } clicks[] = {{"leftclick", &leftclick_v}, {"rightclick", &rightclick_v}, {"dblclick", &dblclick_v}};
    // A click equal to the main record is left out, because load() fills it from the main value
    // again. Only a gesture that was set apart gets its own attribute.
    for (const auto& c : clicks)
        if (!bindings_equal(*c.v, action_v))
            e.setAttribute(QLatin1String(c.name), get_string_value_by_value(c.v->value));
    e.setAttribute(QStringLiteral("relative"), format::yes_no(relative));
    if (thumb_sensibility > 0)
        e.setAttribute(QStringLiteral("thumb-sensibility"), QString::number(thumb_sensibility));
    put_control_geometry(doc, e);
    put_slider_pictures(doc, e, *this);
    return e;
}

QList<ed_control_atribute> slider2d::get_all_atributes() const
{
    QList<ed_control_atribute> list;
    const QStringList keywords = format::action_keywords();
    // The prefixes given to value_record() are the ones set_atribute() strips off again, so the
    // two lists must stay in step.
    list << format::enum_record(QStringLiteral("actionH"), int(action_h.action), keywords)
         << format::enum_record(QStringLiteral("actionV"), int(action_v.action), keywords)
         << ed_control_atribute(QStringLiteral("chann"), action_h.chann)
         << format::value_record(QString(), action_v.value)
         << format::value_record(QStringLiteral("leftclick-"), leftclick_v.value)
         << format::value_record(QStringLiteral("rightclick-"), rightclick_v.value)
         << format::value_record(QStringLiteral("dblclick-"), dblclick_v.value)
         << ed_control_atribute(QStringLiteral("relative"), relative);
    ed_control_atribute sens(QStringLiteral("thumb-sensibility"), thumb_sensibility);
    ed_control_atribute ts(QStringLiteral("thumb-size"), thumb_size, 0);
    ts.children << ed_control_atribute(QStringLiteral("thumb-normal"), thumb_normal)
                << ed_control_atribute(QStringLiteral("thumb-hover"), thumb_hover)
                << ed_control_atribute(QStringLiteral("thumb-pushed"), thumb_pushed);
    sens.children << ts;
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos)
               << ed_control_atribute(QStringLiteral("normal"), normal)
               << ed_control_atribute(QStringLiteral("selected"), selected)
               << ed_control_atribute(QStringLiteral("mask"), mask)
               << ed_control_atribute(QStringLiteral("deck-mask"), deck_mask);
    const ed_control_atribute mr = format::mask_rect_record(mask_rect, elliptic);
    list << sens << s << mr;
    return list;
}

void slider2d::set_atribute(const QString& name, const QVariant& v)
{
    if (name == QLatin1String("chann")) {
        // The file has a single chann for the pad, so all eight records take the new channel
        // together.
        for (action_binding* b : {&action_h, &leftclick_h, &rightclick_h, &dblclick_h, &action_v,
                                  &leftclick_v, &rightclick_v, &dblclick_v})
            b->chann = v.toInt();
        return;
    }
    if (name == QLatin1String("actionH") || name == QLatin1String("actionV")) {
        const int id = v.toInt();
        if (id < 0 || id >= UIActionCount)  // ids without a row are refused
            return;
        // The clicks of an axis have no action of their own in the file, so they change along with
        // the main action of that axis.
        if (name == QLatin1String("actionH"))
            action_h.action = leftclick_h.action = rightclick_h.action = dblclick_h.action = UIActionEnum(id);
        else
            action_v.action = leftclick_v.action = rightclick_v.action = dblclick_v.action = UIActionEnum(id);
        return;
    }
    if (name == QLatin1String("value") || name == QLatin1String("value-int")
        || name == QLatin1String("value-string") || name == QLatin1String("temporary")) {
        // The old record is copied before the edit because it shows which clicks were still
        // following it. With the main value and leftclick at 50 and rightclick at 0, changing the
        // main value to 80 moves leftclick to 80 and leaves rightclick at 0.
        const action_binding before = action_v;
        format::apply_value_edit(name, v, action_v.value);
        const struct {
            action_binding* h;
            action_binding* v;
        } clicks[] = {{&leftclick_h, &leftclick_v}, {&rightclick_h, &rightclick_v}, {&dblclick_h, &dblclick_v}};
        // Click values never set apart follow the main value: both records of the gesture
        // become copies of the vertical record.
        for (const auto& c : clicks)
            if (bindings_equal(*c.v, before))
                *c.v = *c.h = action_v;
        return;
    }
    const struct {
        const char* prefix;
        action_binding* h;
        action_binding* v;
    } clicks[] = {{"leftclick-", &leftclick_h, &leftclick_v},
                  {"rightclick-", &rightclick_h, &rightclick_v},
                  {"dblclick-", &dblclick_h, &dblclick_v}};
    for (const auto& c : clicks) {
        const QLatin1String prefix(c.prefix);
        if (!name.startsWith(prefix))
            continue;
        // The rest after the prefix is a plain field name: leftclick-value-int loses its first 10
        // characters and becomes value-int.
        const QString field = name.mid(prefix.size());
        // The vertical value is tried first; if the field is accepted, the same edit goes to the
        // horizontal value, keeping the two axes of the gesture together. Otherwise the name moves
        // on to the handlers below.
        if (format::apply_value_edit(field, v, c.v->value)) {
            format::apply_value_edit(field, v, c.h->value);
            return;
        }
    }
    if (set_geometry_atribute(name, v) || format::set_point_field(*this, kPoints, name, v))
        return;
    if (name == QLatin1String("thumb-size"))
        thumb_size = v.toSize();
    else if (name == QLatin1String("mask-rect"))
        mask_rect = v.toRect();
    else if (name == QLatin1String("elliptic"))
        elliptic = v.toBool();
    else if (name == QLatin1String("relative"))
        relative = v.toBool();
    else if (name == QLatin1String("thumb-sensibility"))
        thumb_sensibility = qMax(0, v.toInt());
}

} // namespace dj::model
