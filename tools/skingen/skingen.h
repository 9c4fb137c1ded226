#pragma once
// The default skin generator: a layout description (layout.cpp) says where each element
// stands, what it sends and how it looks; the painter (art.cpp) draws every picture into
// one texture; the writer (main.cpp) turns the description into the skin's XML file.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

namespace skingen {

using Attrs = QList<QPair<QString, QString>>;

// How an element is drawn. Decorations (Box, Label) are painted into the window
// background and produce no element of their own.
struct Look {
    enum Kind {
        None,
        Box,       // background box: fill, optional accent strip on top
        Label,     // background text
        Button,    // six state pictures
        Knob,      // strip of pre-rendered frames
        VFader,    // vertical fader: track, lit track, thumb
        HFader,    // horizontal fader
        Meter,     // segmented level meter
        Jog,       // platter base and turning layer
        Overview,  // whole-track waveform pictures
        Scroller,  // scrolling waveform pictures
        Pad,       // two-axis pad
        Logo,
        Panel,     // panel graphic (a box of the panel's size)
        Cursor,    // a lit frame that the step cursor moves over the sequencer's steps
    };
    Kind kind = None;
    QString label;        // button text or background text
    QString icon;         // button icon name (play, cue, close, ...)
    QColor accent;        // deck colour or the neutral accent
    bool bipolar = false; // knob value arc starts at the top
    bool inset = false;   // Box: a sunken display field
    int fontPx = 11;      // design pixels
    int align = 0;        // Label: Qt alignment flags; 0 = centred
    QColor fill;          // Box fill / Label colour
    bool playhead = false; // Button: a "custom" picture shown while the sequencer plays its step
    bool momentary = false; // Button: a one-shot key without lit pictures, so that it never stays lit
    int stepPitch = 0;    // Cursor: the distance between two steps (design pixels)
};

// A text segment of a text zone.
struct Segment {
    QString format;
    int px = 12;
    bool bold = false;
    QColor color;
    QString align = QStringLiteral("left");
    bool scroll = true;
};

// A child element that carries a picture point, a size or other attributes.
struct Child {
    QString name;
    Attrs attrs;
};

struct Node {
    // How the element follows a variant that is wider than the scaled design: kept
    // with the design (centred), held to the left or right edge, or stretched across.
    enum Anchor { Centre, Left, Right, Span };

    QString tag;          // element tag; empty for a background decoration
    Anchor anchor = Centre;
    QRect rect;           // window coordinates (design units, then skin pixels)
    Attrs attrs;          // XML attributes, in writing order
    Look look;
    QList<Segment> texts; // text zone segments
    QList<Child> pics;    // filled by the painter
    QList<Node> children;
};

// One layout of the skin: the design is drawn for 1280 by 800 and mapped by scale and
// offset onto the variant's size.
struct Variant {
    QString fileName;     // "KELVRA_mac_1280X800.xml"
    int width = 1280;
    int height = 800;
    double scale = 1.0;
    int offsetX = 0;
    int offsetY = 0;

    static constexpr int designWidth = 1280;

    QRect map(const QRect& r, int anchor = 0) const;
    int px(double designPixels) const;
};

// The palette shared by the layout and the painter.
struct Theme {
    QColor window{0x0b, 0x0d, 0x10};
    QColor surface{0x15, 0x18, 0x1d};
    QColor raised{0x1d, 0x21, 0x28};
    QColor border{0x2b, 0x30, 0x39};
    QColor text{0xd3, 0xd9, 0xe0};
    QColor dim{0x7c, 0x86, 0x93};
    QColor deck1{0x1e, 0xc8, 0xff};
    QColor deck2{0xff, 0x8c, 0x1a};
    QColor neutral{0xc8, 0xd0, 0xda};
    QColor master{0x5c, 0xe0, 0x8a};
    QColor record{0xff, 0x3d, 0x47};
    QColor deck(int n) const { return n == 1 ? deck1 : deck2; }
};

// The whole skin description at design size (1280 by 800), in drawing order.
QList<Node> describe_skin(const Theme& theme);

// Packs pictures into the texture below the window background; equal pictures share a
// place.
class Atlas {
public:
    Atlas(int width, int top);
    QPoint place(const QString& key, const QImage& image);
    // Re-packs every picture placed so far, tallest first, and forgets them: the next
    // round of place() calls with the same keys gets the packed places.
    void pack();
    QImage compose(const QImage& background) const;
    int height() const;
    // True when a picture wider than the texture was placed (it would be cut off).
    bool overflowed() const { return overflowed_; }

private:
    int width_;
    int top_;
    int x_ = 0, y_ = 0, row_ = 0;
    bool overflowed_ = false;
    QHash<QString, QPoint> placed_;
    QHash<QString, QPoint> packed_;
    QList<QPair<QPoint, QImage>> images_;
    QList<QPair<QString, QSize>> order_;
};

// Draws the window background and every element's pictures; fills each node's pics.
QImage paint_skin(QList<Node>& nodes, const Theme& theme, const Variant& variant, Atlas& atlas);

// Maps every rectangle of the tree onto the variant.
void map_nodes(QList<Node>& nodes, const Variant& variant);

// Every action keyword of the tree that is not a keyword of the UI action table.
QStringList unknown_actions(const QList<Node>& nodes);

} // namespace skingen
