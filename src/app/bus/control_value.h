#pragma once
// The value that travels with every UI action, and its text form as written in skin
// files, controller mapping files, the keyboard shortcut file and the mapping editor.

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <array>

namespace dj {

// The kind of a control value; the row of dj::UIValues with the same value holds its
// token in the text form and its name in editors.
enum UIValueEnum : qint32 {
    VALUE_reset = 0,      // bring the parameter back to its default
    VALUE_auto = 1,       // the matching value the receiver computes
    VALUE_cut = 2,        // the minimum
    VALUE_boost = 3,      // the maximum
    VALUE_increment = 4,  // step up by the number
    VALUE_decrement = 5,  // step down by the number
    VALUE_set = 6,        // the number as a position on the UI scale
    VALUE_temporary = 7,
    VALUE_string = 8,     // a text
    VALUE_range = 9,      // two numbers
};

struct UIValueRow {
    UIValueEnum value;
    const char* token;  // the kind's marker in the text form (empty for set and string)
    const char* name;   // what editors list
};

inline constexpr std::array<UIValueRow, 10> UIValues = {{
    {VALUE_reset, "reset", "reset"},
    {VALUE_auto, "auto", "auto"},
    {VALUE_cut, "cut", "cut"},
    {VALUE_boost, "boost", "boost"},
    {VALUE_increment, "+", "increment"},
    {VALUE_decrement, "-", "decrement"},
    {VALUE_set, "", "set"},
    {VALUE_temporary, "temporary", "temporary"},
    {VALUE_string, "", "string"},
    {VALUE_range, "range:", "range"},
}};

struct control_value {
    UIValueEnum kind = VALUE_auto;
    double number = 0;       // step of +/-, position of a set, integer after "keyword:"
    bool temporary = false;  // holds only while its button or key is pressed
    bool recognised = false; // the text reader classified the text; code may use it as a
                             // yes/no state of its own
    bool pressed = false;    // temporary actions: true on press, false on release
    bool takeover = false;   // a controller asks for soft takeover of a set value
    QString text;            // string value, text left after reading, panel names
    float range_low = 0;
    float range_high = 0;
    QVariant extra;          // attached payload (panel states, velocity, repeat interval)
};

// The text form of a value.
QString get_string_value_by_value(const control_value& value);

// The value read from a text form. Never fails: a text that fits no other kind
// becomes a string value.
control_value get_value_by_string_value(const QString& text);

} // namespace dj

Q_DECLARE_METATYPE(dj::control_value)
Q_DECLARE_METATYPE(dj::UIValueEnum)
