#pragma once
// One text segment of a text zone, also the caption of a button: the text exactly as the
// skin writes it (literal text with placeholders the text-zone widget interprets), its
// font, colour and alignment, and its flags and offsets.

#include <QColor>
#include <QFont>
#include <QString>

namespace dj {

struct text_info {
    QString text;             // attribute "format"
    QFont font;
    QColor color;             // invalid until set
    int align = 2;            // row of dj::UITextAligns: 0 left, 1 right, 2 center
    bool scroll = true;       // a text wider than the zone scrolls
    bool resetcounter = true; // a click restarts the zone's elapsed-time counter
    bool capslock = false;
    int dx = 0;               // caption offset from the button's position
    int dy = 0;
    int width = 0;            // caption width
};

} // namespace dj
