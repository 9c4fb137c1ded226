/*
 * Moves the library browser's settings between the skin's XML element, the model's fields and the
 * records of the property editor. One table, kColors, ties each colour's text name to its member;
 * loading, saving, listing and editing all go through it, so a colour has the same name in the
 * skin and in the editor. Size and position are left to the geometry helpers of control, and the
 * parsing and printing of single values to the format functions.
 */
#include "model/browser.h"

namespace dj::model {

using editor::ed_control_atribute;

namespace {
struct ColorField {
    const char* name;
    QColor browser::*field;
    QColor fallback;  // used for an empty or missing text; invalid: always parsed
};
// The row order matters: save and get_all_atributes take rows 0 to 2 as the colours that follow
// main-font and rows 3 to 8 as those that follow options-font. Adding or moving a row means
// changing those loop bounds too, while load and set_atribute walk the whole table.
const ColorField kColors[] = {
    {"main-font-color", &browser::main_font_color, QColor(255, 255, 255)},
    {"main-font-color-over", &browser::main_font_color_over, QColor(255, 255, 0)},
    {"main-font-color-selected", &browser::main_font_color_selected, QColor(0, 170, 0)},
    {"options-font-color", &browser::options_font_color, QColor(255, 255, 0)},
    {"options-font-color-over", &browser::options_font_color_over, QColor(0, 255, 0)},
    {"options-font-color-selected", &browser::options_font_color_selected, QColor(0, 170, 255)},
    {"background-color", &browser::background_color, QColor()},
    {"stripes-color", &browser::stripes_color, QColor(23, 23, 23)},
    {"highlight-color", &browser::highlight_color, QColor(104, 138, 43)},
};
} // namespace

browser::browser()
{
    // The new object holds one reference for its creator, to be given back with release().
    add_ref();
}

void browser::load(const QDomElement& e)
{
    get_control_geometry(e);
    main_font.fromString(e.attribute(QStringLiteral("main-font")));
    options_font.fromString(e.attribute(QStringLiteral("options-font")));
    for (const ColorField& c : kColors) {
        const QString text = e.attribute(QLatin1String(c.name));
        // The fallback stands in only for a missing or empty text: no stripes-color gives 23, 23,
        // 23, but a text that names no colour is still parsed and gives an invalid one.
        this->*c.field = (text.isEmpty() && c.fallback.isValid()) ? c.fallback : format::to_color(text);
    }
    if (format::is_yes(e.attribute(QStringLiteral("deck-browser"))))
        deck_browser = true;
    chann = format::read_channel(e);
    // A missing, non-decimal or overflowing text gives 6 here and 14 below, the values the members
    // start with.
    thumb_height = format::to_int(e.attribute(QStringLiteral("thumb_height")), 6);
    thumb_width = format::to_int(e.attribute(QStringLiteral("thumb_width")), 14);
}

QDomElement browser::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("browser"));
    put_control_geometry(doc, e);
    e.setAttribute(QStringLiteral("main-font"), main_font.toString());
    for (int i = 0; i < 3; ++i)
        e.setAttribute(QLatin1String(kColors[i].name), format::color_text(this->*kColors[i].field));
    e.setAttribute(QStringLiteral("options-font"), options_font.toString());
    for (int i = 3; i < 9; ++i)
        e.setAttribute(QLatin1String(kColors[i].name), format::color_text(this->*kColors[i].field));
    e.setAttribute(QStringLiteral("deck-browser"), format::yes_no(deck_browser));
    e.setAttribute(QStringLiteral("thumb_height"), QString::number(thumb_height));
    e.setAttribute(QStringLiteral("thumb_width"), QString::number(thumb_width));
    e.setAttribute(QStringLiteral("chann"), format::channel_text(chann));
    return e;
}

QList<ed_control_atribute> browser::get_all_atributes() const
{
    QList<ed_control_atribute> list;
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos);
    list << s << ed_control_atribute(QStringLiteral("main-font"), main_font);
    for (int i = 0; i < 3; ++i)
        list << ed_control_atribute(QLatin1String(kColors[i].name), this->*kColors[i].field);
    list << ed_control_atribute(QStringLiteral("options-font"), options_font);
    for (int i = 3; i < 9; ++i)
        list << ed_control_atribute(QLatin1String(kColors[i].name), this->*kColors[i].field);
    // The slider sizes go out as text; set_atribute reads them back with toInt, which takes text
    // and numbers alike.
    list << ed_control_atribute(QStringLiteral("deck-browser"), deck_browser)
         << ed_control_atribute(QStringLiteral("thumb_height"), QString::number(thumb_height))
         << ed_control_atribute(QStringLiteral("thumb_width"), QString::number(thumb_width))
         << ed_control_atribute(QStringLiteral("chann"), chann);
    return list;
}

void browser::set_atribute(const QString& name, const QVariant& v)
{
    if (set_geometry_atribute(name, v))
        return;
    if (name == QLatin1String("main-font")) {
        format::font_from_variant(v, main_font);
    } else if (name == QLatin1String("options-font")) {
        format::font_from_variant(v, options_font);
    } else if (name == QLatin1String("deck-browser")) {
        deck_browser = v.toBool();
    } else if (name == QLatin1String("chann")) {
        chann = v.toInt();
    } else if (name == QLatin1String("thumb_width")) {
        thumb_width = v.toInt();
    } else if (name == QLatin1String("thumb_height")) {
        thumb_height = v.toInt();
    } else {
        for (const ColorField& c : kColors)
            if (name == QLatin1String(c.name)) {
                // Converted into a local first, because color_from_variant also returns true for a
                // text that is no colour; the validity check then keeps the member's old colour.
                QColor color;
                if (format::color_from_variant(v, color) && color.isValid())
                    this->*c.field = color;
                return;
            }
    }
}

} // namespace dj::model
