/*
 * Holds what the skin element models share: reference counting, reading and writing of sizes,
 * points and rectangles, the rules for single attribute values, and the action block with its
 * click bindings. The readers mark a missing child with a special value that the writers leave
 * out, so an element that was absent is not invented on saving. In the action block the three
 * click bindings start as copies of the main one, are stored only where they differ from it, and
 * follow its edits for as long as they are equal to it. The editor records built here carry the
 * names that the set functions later match.
 */
#include "model/control.h"

#include <QColor>

#include <algorithm>

namespace dj {

// Two bindings are equal when they would act alike: only the part of the value that its kind uses
// is compared. Two string values with the same text are equal even if their unused numbers are 3
// and 5. write and set rely on this to tell whether a click has a value of its own.
bool bindings_equal(const action_binding& a, const action_binding& b)
{
    if (a.action != b.action || a.chann != b.chann || a.value.kind != b.value.kind
        || a.value.temporary != b.value.temporary)
        return false;
    if (a.value.kind == VALUE_string)
        return a.value.text == b.value.text;
    if (a.value.kind == VALUE_range)
        // Ranges are told apart by their bounds, so a click range of its own is kept.
        return a.value.range_low == b.value.range_low && a.value.range_high == b.value.range_high;
    return a.value.number == b.value.number;
}

namespace model {

// ---- geometry ----------------------------------------------------------------------

QRect control::get_geometry() const
{
    // A control read without a "size" child has the size -1, -1, which makes this an invalid
    // rectangle.
    return QRect(pos, size);
}

void control::add_ref()
{
    ++ref_count;
}

void control::release()
{
    // The last release deletes the object, so it must have been made with new, and the caller must
    // not touch it afterwards.
    if (--ref_count == 0)
        delete this;
}

QSize control::get_size(const QDomElement& element, const QString& name) const
{
    const QDomElement c = element.firstChildElement(name);
    if (c.isNull())
        return QSize(-1, -1);
    return QSize(format::to_coordinate(c.attribute(QStringLiteral("width"))),
                 format::to_coordinate(c.attribute(QStringLiteral("height"))));
}

namespace {
// Resolves one coordinate of a point. A leading "+" makes it an offset from origin: "+15" with
// origin 100 gives 115. Text without it is absolute, so "-15" means -15 and not 15 to the left of
// origin.
int relativeCoordinate(const QString& text, int origin)
{
    if (!text.isEmpty() && text.at(0) == QLatin1Char('+')) {
        QString rest = text;
        rest.remove(QLatin1Char('+'));
        // Clamped once more, because the sum of two values within the limit can exceed it.
        return std::clamp(format::to_coordinate(rest) + origin, -format::kMaxCoordinate, format::kMaxCoordinate);
    }
    return format::to_coordinate(text);
}
} // namespace

// The offsets count from the control's own pos, so pos must be loaded before any other point is
// read. A missing child gives -1, -1.
QPoint control::get_point(const QDomElement& element, const QString& name) const
{
    const QDomElement c = element.firstChildElement(name);
    if (c.isNull())
        return QPoint(-1, -1);
    return QPoint(relativeCoordinate(c.attribute(QStringLiteral("x")), pos.x()),
                  relativeCoordinate(c.attribute(QStringLiteral("y")), pos.y()));
}

// Unlike get_point this knows no relative coordinates. A missing child gives an empty rectangle,
// which put_rect does not write.
QRect control::get_rect(const QDomElement& element, const QString& name) const
{
    const QDomElement c = element.firstChildElement(name);
    if (c.isNull())
        return QRect(0, 0, 0, 0);
    return QRect(format::to_coordinate(c.attribute(QStringLiteral("x"))),
                 format::to_coordinate(c.attribute(QStringLiteral("y"))),
                 format::to_coordinate(c.attribute(QStringLiteral("width"))),
                 format::to_coordinate(c.attribute(QStringLiteral("height"))));
}

void control::get_mask_rect(const QDomElement& element, QRect& rect, bool& elliptic) const
{
    rect = get_rect(element, QStringLiteral("mask-rect"));
    // The flag is an attribute of the mask-rect child itself, so the child is looked up again
    // after get_rect has taken the numbers.
    const QDomElement mr = element.firstChildElement(QStringLiteral("mask-rect"));
    if (!mr.isNull() && format::is_yes(mr.attribute(QStringLiteral("elliptic"))))
        elliptic = true;
}

void control::put_mask_rect(QDomDocument& doc, QDomElement& parent, QRect rect, bool elliptic)
{
    // Needed although put_rect checks the same: with nothing appended, the lookup below would not
    // find the element meant for this mask.
    if (!rect.isValid())
        return;
    put_rect(doc, parent, QStringLiteral("mask-rect"), rect);
    // put_rect has just appended its element at the end of parent, so the last child of that name
    // is the new one.
    parent.lastChildElement(QStringLiteral("mask-rect"))
        .setAttribute(QStringLiteral("elliptic"), format::yes_no(elliptic));
}

void control::put_size(QDomDocument& doc, QDomElement& parent, const QString& name, QSize s)
{
    // A size with either side at zero or below is left out, and get_size then reads it back as -1,
    // -1.
    if (s.width() <= 0 || s.height() <= 0)
        return;
    QDomElement c = doc.createElement(name);
    c.setAttribute(QStringLiteral("width"), QString::number(s.width()));
    c.setAttribute(QStringLiteral("height"), QString::number(s.height()));
    parent.appendChild(c);
}

void control::put_point(QDomDocument& doc, QDomElement& parent, const QString& name, QPoint p,
                        bool skip_negative)
{
    // One negative coordinate is enough to drop the whole point, not only the marker -1, -1 for a
    // missing one.
    if (skip_negative && (p.x() < 0 || p.y() < 0))
        return;
    QDomElement c = doc.createElement(name);
    c.setAttribute(QStringLiteral("x"), QString::number(p.x()));
    c.setAttribute(QStringLiteral("y"), QString::number(p.y()));
    parent.appendChild(c);
}

void control::put_rect(QDomDocument& doc, QDomElement& parent, const QString& name, QRect r)
{
    if (!r.isValid())
        return;
    QDomElement c = doc.createElement(name);
    c.setAttribute(QStringLiteral("x"), QString::number(r.left()));
    c.setAttribute(QStringLiteral("y"), QString::number(r.top()));
    // QRect's right and bottom are the last column and row inside it: x 10 with width 20 has right
    // 29, and 29 - 10 + 1 gives 20 again.
    c.setAttribute(QStringLiteral("width"), QString::number(r.right() - r.left() + 1));
    c.setAttribute(QStringLiteral("height"), QString::number(r.bottom() - r.top() + 1));
    parent.appendChild(c);
}

void control::get_control_geometry(const QDomElement& element)
{
    size = get_size(element, QStringLiteral("size"));
    // get_point works from the current pos, so a "+" in the "pos" child itself is added to the
    // position held before this call.
    pos = get_point(element, QStringLiteral("pos"));
}

void control::put_control_geometry(QDomDocument& doc, QDomElement& element) const
{
    put_size(doc, element, QStringLiteral("size"), size);
    put_point(doc, element, QStringLiteral("pos"), pos, true);
}

// Returns true when the name was one of the two handled here, so that a caller can stop looking
// for it.
bool control::set_geometry_atribute(const QString& name, const QVariant& v)
{
    if (name == QLatin1String("pos")) {
        pos = v.toPoint();
        return true;
    }
    if (name == QLatin1String("size")) {
        size = v.toSize();
        return true;
    }
    return false;
}

// ---- action keywords ---------------------------------------------------------------

UIActionEnum control::get_action_id(const QString& keyword)
{
    if (keyword.isEmpty())
        return UI_nothing;
    for (const UIActionRow& row : UIActions)
        if (keyword == QLatin1String(row.keyword))
            return row.value;

    // Keywords of earlier skins.
    struct Alias {
        const char* legacy;
        int action;
    };
    // Several old keywords may lead to one action: "loop_move" and "shift_loop" both give 54. The
    // ids are plain numbers, so renumbering the actions means changing them here and in the three
    // cases at the end.
    static const Alias aliases[] = {
        {"show_pannel", 77},      {"play_stutter", 14},     {"pause_stop", 11},
        {"effect_activate", 98},  {"loop_move", 54},        {"shift_loop", 54},
        {"effect_slider_1", 118}, {"effect_slider_2", 119}, {"effect_slider_3", 120},
        {"effect_slider_4", 121}, {"effect_slider_5", 122}, {"key_lock", 113},
    };
    for (const Alias& a : aliases)
        if (keyword == QLatin1String(a.legacy))
            return UIActionEnum(a.action);
    // Matches by prefix, so a keyword with something after "sample_volume" also ends here, unless
    // the table has a row for it.
    if (keyword.startsWith(QLatin1String("sample_volume")))
        return UI_sample_volume;
    if (keyword == QLatin1String("sample_rec_loop"))
        return UIActionEnum(105);
    if (keyword == QLatin1String("save_sample"))
        return UIActionEnum(104);
    if (keyword == QLatin1String("sample_options"))
        return UIActionEnum(103);
    return UI_nothing;
}

// ---- shared attribute rules --------------------------------------------------------

namespace format {

// Reads a channel: "default" is 0, "active" is -1, anything else a decimal number. The shorter
// attribute name "chan" is looked at only when the caller asks for it and "chann" is missing or
// empty.
int read_channel(const QDomElement& element, bool fallback_to_chan)
{
    QString text = element.attribute(QStringLiteral("chann"));
    if (text.isEmpty() && fallback_to_chan)
        text = element.attribute(QStringLiteral("chan"));
    if (text == QLatin1String("default"))
        return 0;
    if (text == QLatin1String("active"))
        return -1;
    return to_int(text);
}

QString channel_text(int channel)
{
    return get_channel_name(channel);
}

// A missing attribute arrives as an empty text and counts as no here, but as yes in the two not_no
// functions below. The choice of function thus sets an attribute's default.
bool is_yes(const QString& text)
{
    return text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

bool not_no_exact(const QString& text)
{
    return text != QLatin1String("no");
}

bool not_no_any_case(const QString& text)
{
    return text.compare(QLatin1String("no"), Qt::CaseInsensitive) != 0;
}

int to_int(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // Empty text, text with a unit such as "12px" and numbers too large for an int all fail to
    // convert and give the fallback.
    return ok ? v : fallback;
}

int to_coordinate(const QString& text, int fallback)
{
    // The clamp comes last, so the fallback is held within the limit as well.
    return std::clamp(to_int(text, fallback), -kMaxCoordinate, kMaxCoordinate);
}

QColor to_color(const QString& text)
{
    // Empty text or an unknown name leaves the colour invalid; callers that care have to test
    // isValid().
    QColor c;
    c.setNamedColor(text);
    return c;
}

QString color_text(const QColor& color)
{
    // name() gives the form #rrggbb, so an alpha value is not carried into the skin. An invalid
    // colour has no text of its own and is written as black.
    return color.isValid() ? color.name() : QStringLiteral("#000000");
}

// True means only that the variant's type was suitable. A text that is no colour still returns
// true and leaves an invalid colour in out.
bool color_from_variant(const QVariant& v, QColor& out)
{
    const int type = v.metaType().id();
    if (type == QMetaType::QColor) {
        out = v.value<QColor>();
        return true;
    }
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        out = to_color(v.toString());
        return true;
    }
    return false;
}

bool font_from_variant(const QVariant& v, QFont& out)
{
    const int type = v.metaType().id();
    if (type == QMetaType::QFont) {
        out = v.value<QFont>();
        return true;
    }
    if (type == QMetaType::QString) {
        // Parsed into a local font, so that a text fromString rejects leaves the caller's font as
        // it was.
        QFont f;
        if (!f.fromString(v.toString()))
            return false;
        out = f;
        return true;
    }
    return false;
}

QString action_keyword(int action)
{
    const QString k = get_action_keyword(action);
    return k.isEmpty() ? QStringLiteral("nothing") : k;
}

// The names in the order of the editor's choice list: positions 0 to 6 are the first rows of
// UIValues, and "string" is put at 7. value_kind_index and value_kind_from_index use the same
// numbering, so the three have to change together.
QStringList value_kind_names()
{
    QStringList names;
    for (int i = 0; i <= 6; ++i)
        names << QLatin1String(UIValues[size_t(i)].name);
    names << QStringLiteral("string");
    return names;
}

int value_kind_index(UIValueEnum kind)
{
    return kind == VALUE_string ? 7 : int(kind);
}

UIValueEnum value_kind_from_index(int index)
{
    return index == 7 ? VALUE_string : UIValueEnum(index);
}

editor::ed_control_atribute mask_rect_record(QRect rect, bool elliptic)
{
    editor::ed_control_atribute mr(QStringLiteral("mask-rect"), rect);
    mr.children << editor::ed_control_atribute(QStringLiteral("elliptic"), elliptic);
    return mr;
}

editor::ed_control_atribute enum_record(const QString& name, int value, const QStringList& names)
{
    editor::ed_control_atribute r(name, value);
    r.attributes << editor::ed_property_attributes(QStringLiteral("enumNames"), names);
    r.enum_flag = true;
    return r;
}

editor::ed_control_atribute enum_record(const QString& name, int value, const QStringList& names,
                                        const QVariant& second)
{
    editor::ed_control_atribute r(name, value, second);
    r.attributes << editor::ed_property_attributes(QStringLiteral("enumNames"), names);
    r.enum_flag = true;
    return r;
}

editor::ed_control_atribute value_record(const QString& prefix, const control_value& v)
{
    editor::ed_control_atribute r =
        enum_record(prefix + QStringLiteral("value"), value_kind_index(v.kind), value_kind_names());
    // The number is listed once each for the kind positions 4, 5 and 6, and the text for position
    // 7. The three number records share one name, so an edit of any of them reaches the same
    // field.
    for (int second : {4, 5, 6})
        r.children << editor::ed_control_atribute(prefix + QStringLiteral("value-int"), v.number,
                                                  second);
    r.children << editor::ed_control_atribute(prefix + QStringLiteral("value-string"), v.text, 7);
    r.children << editor::ed_control_atribute(prefix + QStringLiteral("temporary"), v.temporary);
    return r;
}

// Changes a single part of the value and leaves the rest: switching the kind keeps the number and
// text already there. The field name comes without a click prefix; an unknown one changes nothing
// and returns false.
bool apply_value_edit(const QString& field, const QVariant& edit, control_value& v)
{
    if (field == QLatin1String("value")) {
        v.kind = value_kind_from_index(edit.toInt());
    } else if (field == QLatin1String("value-int")) {
        // The number is stored as a double, but an edit can only give it a whole value.
        v.number = double(edit.toInt());
    } else if (field == QLatin1String("value-string")) {
        v.text = edit.toString();
    } else if (field == QLatin1String("temporary")) {
        v.temporary = edit.toBool();
    } else {
        return false;
    }
    return true;
}

QStringList action_keywords()
{
    QStringList names;
    names.reserve(UIActionCount);
    for (const UIActionRow& row : UIActions)
        names << QLatin1String(row.keyword);
    return names;
}

} // namespace format

// ---- the action block --------------------------------------------------------------

void action_block::read_main(const QDomElement& element)
{
    action = control::get_action_id(element.attribute(QStringLiteral("action")));
    chann = format::read_channel(element);
    value = get_value_by_string_value(element.attribute(QStringLiteral("value")));
}

void action_block::read_clicks(const QDomElement& element)
{
    // Must run after read_main, since the clicks start as copies of the main binding. A click
    // attribute then replaces the value alone; action and channel stay those of the main binding.
    const action_binding main = main_binding();
    leftclick = rightclick = dblclick = main;
    const struct {
        const char* name;
        action_binding* binding;
    } clicks[] = {{"leftclick", &leftclick}, {"rightclick", &rightclick}, {"dblclick", &dblclick}};
    for (const auto& c : clicks) {
        const QString text = element.attribute(QLatin1String(c.name));
        if (!text.isEmpty())
            c.binding->value = get_value_by_string_value(text);
    }
}

void action_block::write(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("action"), format::action_keyword(action));
    element.setAttribute(QStringLiteral("chann"), format::channel_text(chann));
    element.setAttribute(QStringLiteral("value"), get_string_value_by_value(value));
    const action_binding main = main_binding();
    const struct {
        const char* name;
        const action_binding* binding;
    } clicks[] = {{"leftclick", &leftclick}, {"rightclick", &rightclick}, {"dblclick", &dblclick}};
    // Only a click that differs from the main binding is written, and read_clicks restores the
    // others by copying. Its value is enough, because reading and editing keep the action and
    // channel of all four bindings the same.
    for (const auto& c : clicks)
        if (!bindings_equal(*c.binding, main))
            element.setAttribute(QLatin1String(c.name), get_string_value_by_value(c.binding->value));
}

void action_block::append_attributes(QList<editor::ed_control_atribute>& list) const
{
    // The action id doubles as the position in the keyword list, and set casts the chosen position
    // back to an id, so the rows of UIActions have to stand in the order of their ids.
    list << format::enum_record(QStringLiteral("action"), int(action), format::action_keywords());
    list << editor::ed_control_atribute(QStringLiteral("chann"), chann);
    list << format::value_record(QString(), value);
    // The prefixes must match those in set, which cuts them off to find the field:
    // "leftclick-value-int" becomes "value-int" of the left click.
    list << format::value_record(QStringLiteral("leftclick-"), leftclick.value);
    list << format::value_record(QStringLiteral("rightclick-"), rightclick.value);
    list << format::value_record(QStringLiteral("dblclick-"), dblclick.value);
}

bool action_block::set(const QString& name, const QVariant& v)
{
    if (name == QLatin1String("chann")) {
        // Action and channel always go to all four bindings, because the skin element stores them
        // only once.
        chann = leftclick.chann = rightclick.chann = dblclick.chann = v.toInt();
        return true;
    }
    if (name == QLatin1String("action")) {
        const int id = v.toInt();
        if (id >= 0 && id < UIActionCount)  // an id without a row is refused
            action = leftclick.action = rightclick.action = dblclick.action = UIActionEnum(id);
        // True also for a refused id: the name was recognised, so no other handler should try it.
        return true;
    }
    if (name == QLatin1String("value") || name == QLatin1String("value-int")
        || name == QLatin1String("value-string") || name == QLatin1String("temporary")) {
        // The old binding has to be taken before the edit, as it shows which clicks were following
        // the main one. With main and left click at 1 and right click at 5, setting the main
        // number to 2 makes the left click 2 and leaves the right click at 5.
        const action_binding before = main_binding();
        format::apply_value_edit(name, v, value);
        const action_binding after = main_binding();
        for (action_binding* b : {&leftclick, &rightclick, &dblclick})
            if (bindings_equal(*b, before))
                *b = after;
        return true;
    }
    const struct {
        const char* prefix;
        action_binding* binding;
    } clicks[] = {{"leftclick-", &leftclick}, {"rightclick-", &rightclick}, {"dblclick-", &dblclick}};
    for (const auto& c : clicks) {
        const QLatin1String prefix(c.prefix);
        if (name.startsWith(prefix)) {
            const QString field = name.mid(prefix.size());
            if (field == QLatin1String("value") || field == QLatin1String("value-int")
                || field == QLatin1String("value-string") || field == QLatin1String("temporary"))
                return format::apply_value_edit(field, v, c.binding->value);
        }
    }
    return false;
}

} // namespace model
} // namespace dj
