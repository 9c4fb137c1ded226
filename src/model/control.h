#pragma once
// The base of every skin element model, the editable-property records through which a
// model lists and takes its properties, and the action block that buttons and sliders
// share (the UI action, channel and value an element sends, with the values of its left,
// right and double clicks).
//
// Models are reference counted: a new model holds one reference, and the release that
// brings the count to zero destroys it. Models are made, read and destroyed on one
// thread at a time (the GUI thread, or a worker that owns its whole document).

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"

#include <QColor>
#include <QDomDocument>
#include <QFont>
#include <QDomElement>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

namespace dj {
namespace editor {

// A presentation attribute of an editable property; "enumNames" holds the choices of an
// enumerated property (a QStringList) whose value is the index of the current choice.
struct ed_property_attributes {
    QString name;
    QVariant value;
    ed_property_attributes() = default;
    ed_property_attributes(const QString& n, const QVariant& v) : name(n), value(v) {}
};

// One editable property of a model, with its dependent records.
struct ed_control_atribute {
    QString name;
    QVariant value;
    bool has_second_value = false;
    QVariant second_value;  // the index of the enclosing enumeration's choice it belongs to
    QList<ed_control_atribute> children;
    QList<ed_property_attributes> attributes;
    int value_type = 0;     // the QVariant type id of value at construction
    bool enum_flag = false;
    bool extra_flag_1 = false;
    bool extra_flag_2 = false;

    ed_control_atribute() = default;
    ed_control_atribute(const QString& n, const QVariant& v)
        : name(n), value(v), value_type(v.metaType().id())
    {
    }
    ed_control_atribute(const QString& n, const QVariant& v, const QVariant& second)
        : name(n), value(v), has_second_value(true), second_value(second),
          value_type(v.metaType().id())
    {
    }
};

} // namespace editor

namespace model {

// The interface root of the element models.
class abstreact_control {
public:
    virtual ~abstreact_control() = default;
};

class control : public abstreact_control {
public:
    QSize size{80, 40};  // element size in skin pixels
    QPoint pos{0, 0};    // top-left corner in the skin window
    int ref_count = 0;

    control() = default;
    ~control() override = default;

    // Reads the model from its skin element.
    virtual void load(const QDomElement& element) = 0;
    // Builds the model's element in doc (not attached to a parent).
    virtual QDomElement save(QDomDocument& doc) const = 0;
    virtual QList<editor::ed_control_atribute> get_all_atributes() const = 0;
    virtual void set_atribute(const QString& name, const QVariant& value) = 0;
    virtual QRect get_geometry() const;
    // A new model equal to this one, holding one reference that belongs to the caller.
    virtual control* copy() const = 0;
    virtual void add_ref();
    virtual void release();

    // Child element readers: (-1, -1) or the null rectangle when the child is missing;
    // get_point resolves "+" values against this model's pos.
    QSize get_size(const QDomElement& element, const QString& name) const;
    QPoint get_point(const QDomElement& element, const QString& name) const;
    QRect get_rect(const QDomElement& element, const QString& name) const;
    // Child element writers; each writes nothing for what the readers treat as unset.
    static void put_size(QDomDocument& doc, QDomElement& parent, const QString& name, QSize size);
    static void put_point(QDomDocument& doc, QDomElement& parent, const QString& name, QPoint point,
                          bool skip_negative);
    static void put_rect(QDomDocument& doc, QDomElement& parent, const QString& name, QRect rect);
    // The "mask-rect" child with its "elliptic" flag, which only a "yes" sets; the writer
    // writes nothing for an invalid rectangle.
    void get_mask_rect(const QDomElement& element, QRect& rect, bool& elliptic) const;
    static void put_mask_rect(QDomDocument& doc, QDomElement& parent, QRect rect, bool elliptic);

    void get_control_geometry(const QDomElement& element);
    void put_control_geometry(QDomDocument& doc, QDomElement& element) const;
    // The editor's "pos" and "size" edits; true when name is one of them (the edit is
    // then made).
    bool set_geometry_atribute(const QString& name, const QVariant& value);

    // The action of a skin keyword: exact, case-sensitive, with the older keywords of
    // earlier skins; UI_nothing for an empty or unknown keyword.
    static UIActionEnum get_action_id(const QString& keyword);

protected:
    control(const control&) = default;
    control& operator=(const control&) = default;
    // What every model's copy() returns: the new copy, holding one reference that
    // belongs to the caller.
    static control* owned_copy(control* copy)
    {
        copy->ref_count = 1;
        return copy;
    }
};

// Deletes a model's reference on scope exit (for code that makes models by hand).
struct control_releaser {
    void operator()(control* c) const
    {
        if (c)
            c->release();
    }
};

// Shared attribute rules of the skin format.
namespace format {

// Every coordinate and length a skin element reads is brought within this bound, so that
// sums and rectangle corners made from them stay far inside an int. It lies well past
// anything a skin can show (a texture side is 16384 pixels at most).
inline constexpr int kMaxCoordinate = 1 << 20;
// text as a base-10 integer (fallback when it is none) brought within +-kMaxCoordinate.
int to_coordinate(const QString& text, int fallback = 0);

// The channel attribute: "chann", else "chan" when fallback is set and "chann" is missing
// or empty; "default" 0, "active" -1 (exact case), else a base-10 integer, else 0.
int read_channel(const QDomElement& element, bool fallback_to_chan = true);
// "active", "default" or the decimal number.
QString channel_text(int channel);
// Flag rules.
bool is_yes(const QString& text);         // "yes" in any letter case
bool not_no_exact(const QString& text);   // anything but exactly "no"
bool not_no_any_case(const QString& text);// anything but "no" in any letter case
inline QString yes_no(bool flag) { return flag ? QStringLiteral("yes") : QStringLiteral("no"); }
// A base-10 integer, or fallback when the text is no integer.
int to_int(const QString& text, int fallback = 0);
// A colour from Qt's named-colour syntax; invalid when the text names no colour.
QColor to_color(const QString& text);
// "#rrggbb"; black for an invalid colour.
QString color_text(const QColor& color);
// Editor values: a colour (or a colour name, which may name no colour and then gives an
// invalid colour) and a font (or a font description). False for any other value type.
bool color_from_variant(const QVariant& v, QColor& out);
bool font_from_variant(const QVariant& v, QFont& out);
// The keyword of an action, "nothing" for a value outside the table.
QString action_keyword(int action);
// The first child element of that name, or a null element.
inline QDomElement child(const QDomElement& element, const QString& name)
{
    return element.firstChildElement(name);
}

} // namespace format

} // namespace model

// One UI action that a skin element sends.
struct action_binding {
    UIActionEnum action = UI_nothing;
    int chann = 0;
    control_value value;
};

// Kind, channel, action, temporary flag, and the text (string values) or number (all
// other kinds but ranges) are equal.
bool bindings_equal(const action_binding& a, const action_binding& b);

namespace model {

// The action block of buttons and sliders: the main binding (action, chann, value) and
// the three click bindings, which carry the main action and channel.
struct action_block {
    UIActionEnum action = UI_nothing;
    int chann = 0;
    control_value value;
    action_binding leftclick;
    action_binding rightclick;
    action_binding dblclick;

    action_binding main_binding() const { return {action, chann, value}; }

    // Reads "action", "chann"/"chan" and "value" into the main binding; the click
    // bindings are not touched (call read_clicks after any adjustment of the main value).
    void read_main(const QDomElement& element);
    // Copies the main binding into the click bindings, then reads "leftclick",
    // "rightclick" and "dblclick" into their values.
    void read_clicks(const QDomElement& element);
    void read(const QDomElement& element)
    {
        read_main(element);
        read_clicks(element);
    }
    void write(QDomElement& element) const;
    void append_attributes(QList<editor::ed_control_atribute>& list) const;
    // True when name is one of the block's editor names (the edit is then made).
    bool set(const QString& name, const QVariant& value);
};

// Editor helpers shared by the models.
namespace format {
// "reset", "auto", "cut", "boost", "increment", "decrement", "set", "string".
QStringList value_kind_names();
// The editor index of a value kind (string shown as 7) and back.
int value_kind_index(UIValueEnum kind);
UIValueEnum value_kind_from_index(int index);
// The "value"-style record of a value with its dependent records, names prefixed.
editor::ed_control_atribute value_record(const QString& prefix, const control_value& value);
// The "mask-rect" record with its "elliptic" child.
editor::ed_control_atribute mask_rect_record(QRect rect, bool elliptic);
// A record of an enumerated property.
editor::ed_control_atribute enum_record(const QString& name, int value, const QStringList& names);
editor::ed_control_atribute enum_record(const QString& name, int value, const QStringList& names,
                                        const QVariant& second);
// Applies one of the four value edits (suffix "", "-int", "-string", "temporary") to v.
bool apply_value_edit(const QString& suffix, const QVariant& edit, control_value& v);
// A point field of a model with its editor and skin name.
template <class Model>
struct point_field {
    const char* name;
    QPoint Model::*field;
};
// Sets the point field of the row (a name and a QPoint member) that name names; true
// when a row does.
template <class Model, class Rows>
bool set_point_field(Model& model, const Rows& rows, const QString& name, const QVariant& v)
{
    for (const auto& row : rows)
        if (name == QLatin1String(row.name)) {
            model.*row.field = v.toPoint();
            return true;
        }
    return false;
}
QStringList action_keywords();
} // namespace format

} // namespace model
} // namespace dj
