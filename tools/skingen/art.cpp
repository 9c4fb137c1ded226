// Draws the default skin with QPainter: the window background with its boxes and
// labels, and every element's pictures, packed into the texture below the background.

#include "skingen.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>

namespace skingen {

// ---- geometry ------------------------------------------------------------------------

QRect Variant::map(const QRect& r, int anchor) const
{
    // Turns a design x into a window x by the side the element holds on to. With width 1000,
    // designWidth 800 and scale 1, x = 780 becomes 780 for Left, 980 for Right (still 20 from the
    // right edge) and 975 for Span. The default adds `offsetX`, which the other three leave out.
    const auto mapX = [&](int x) {
        switch (anchor) {
        case Node::Left: return qRound(x * scale);
        case Node::Right: return width - qRound((designWidth - x) * scale);
        case Node::Span: return qRound(x * double(width) / designWidth);
        default: return qRound(x * scale) + offsetX;
        }
    };
    const int x = mapX(r.x());
    const int y = qRound(r.y() * scale) + offsetY;
    // Both edges are mapped and the size is their difference, so neighbours stay flush after
    // rounding. At scale 1.5 the design edges 1, 2 and 3 land on 2, 3 and 5: two boxes of width 1
    // and 2 that touch. Rounding each width by itself would give 2 and 2, and an overlap.
    const int right = mapX(r.x() + r.width());
    const int bottom = qRound((r.y() + r.height()) * scale) + offsetY;
    return QRect(x, y, qMax(0, right - x), qMax(0, bottom - y));
}

// At least one pixel, so that a thin part doesn't disappear in a small variant.
int Variant::px(double designPixels) const
{
    return qMax(1, qRound(designPixels * scale));
}

// Replaces the design rectangles by window pixels in place, so a list may go through here once; a
// second call would scale it again. It has to run before painting, which takes `n.rect` as final.
void map_nodes(QList<Node>& nodes, const Variant& variant)
{
    for (Node& n : nodes) {
        n.rect = variant.map(n.rect, n.anchor);
        if (n.look.kind == Look::Cursor) {
            // The cursor moves by its width less its overlap ("factor"): one step, at the
            // variant's scale too.
            const int factor = n.rect.width() - variant.px(n.look.stepPitch);
            // Changes a "factor" attribute that is already there and adds none. A cursor 40 wide
            // with a step pitch of 36 at scale 1.5 gives 60 - 54 = 6; taking the difference after
            // rounding keeps it in line with the width really drawn.
            for (auto& [name, value] : n.attrs)
                if (name == QLatin1String("factor"))
                    value = QString::number(factor);
        }
        // Children go through the same mapping as their parent, because their rectangles are in
        // window coordinates too and not relative to it.
        map_nodes(n.children, variant);
    }
}

// ---- atlas ---------------------------------------------------------------------------

Atlas::Atlas(int width, int top) : width_(width), top_(top), y_(top) {}

// Gives the picture's top left corner in the texture. Pictures are told apart by the key alone: a
// key seen before returns the old place and drops the new image without comparing it. Two
// different pictures under one key would therefore both show the first.
QPoint Atlas::place(const QString& key, const QImage& image)
{
    if (auto it = placed_.constFind(key); it != placed_.cend())
        return *it;
    // After pack() the places are already fixed, so a second painting pass just hands in its
    // images again under the same keys. A key unknown to the first pass falls through and is put
    // behind the packed rows.
    if (auto it = packed_.constFind(key); it != packed_.cend()) {
        placed_.insert(key, *it);
        images_ << qMakePair(*it, image);
        return *it;
    }
    // Remembers key and size in order of arrival; pack() has nothing else to work from.
    order_ << qMakePair(key, image.size());
    // A picture wider than the texture can't fit in any row. It still gets a place, and the flag
    // keeps the fact for the caller, even across pack().
    overflowed_ = overflowed_ || image.width() > width_;
    const int gap = 2;
    // Rows are filled from left to right. When the picture would pass the right edge, a new row
    // starts below the tallest one of the row just ended, with a gap of 2 so neighbouring pictures
    // don't touch.
    if (x_ + image.width() > width_) {
        x_ = 0;
        y_ += row_ + gap;
        row_ = 0;
    }
    const QPoint at(x_, y_);
    x_ += image.width() + gap;
    row_ = qMax(row_, image.height());
    placed_.insert(key, at);
    images_ << qMakePair(at, image);
    return at;
}

// The lower edge of the last row, counted from the top of the texture. The background's part is
// included, and an atlas without pictures returns `top`.
int Atlas::height() const
{
    return y_ + row_;
}

// Works out a tighter layout from the sizes of the first pass. The images are thrown away, so the
// skin has to be painted once more with the same keys before compose() has anything to draw.
void Atlas::pack()
{
    QList<QPair<QString, QSize>> order = order_;
    // Tallest first, so that pictures of like height share a row. Four pictures 40 wide with
    // heights 10, 30, 10, 30 in a width of 100 need 30 + 2 + 30 = 62 as they come, but 30 + 2 + 10
    // = 42 when sorted. The stable sort keeps equal heights in their order, so the layout is the
    // same on each run.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second.height() > b.second.height();
    });
    placed_.clear();
    images_.clear();
    order_.clear();
    packed_.clear();
    x_ = 0;
    y_ = top_;
    row_ = 0;
    // Has to match the gap in place(), which carries on from the position this loop ends at.
    const int gap = 2;
    for (const auto& [key, size] : order) {
        if (x_ + size.width() > width_) {
            x_ = 0;
            y_ += row_ + gap;
            row_ = 0;
        }
        packed_.insert(key, QPoint(x_, y_));
        x_ += size.width() + gap;
        row_ = qMax(row_, size.height());
    }
}

// Puts the background at the top and the pictures at their places. Call it after the last place(),
// since the height comes from the rows filled so far. Whatever lies between the pictures stays
// transparent.
QImage Atlas::compose(const QImage& background) const
{
    QImage texture(width_, height(), QImage::Format_ARGB32_Premultiplied);
    texture.fill(Qt::transparent);
    QPainter p(&texture);
    p.drawImage(0, 0, background);
    for (const auto& [at, image] : images_)
        p.drawImage(at, image);
    return texture;
}

namespace {

// ---- drawing helpers -------------------------------------------------------------------

struct Ctx {
    // What the painters share, held by reference: the theme, variant, atlas and background must
    // outlive the Ctx. Decorations are drawn straight into `bg`, while element pictures go to
    // `atlas` and leave their position in the node.
    const Theme& t;
    const Variant& v;
    Atlas& atlas;
    QImage& bg;
    double s() const { return v.scale; }
};

// A QImage of zero width or height is null and can't be painted on, so an empty rectangle still
// gets one pixel. The fill matters too, as a new QImage starts with undefined pixels.
QImage blank(QSize size)
{
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Sizes are whole pixels and not below 6, whatever the scale. The callers that measure text rely
// on getting the same font here for measuring and for drawing.
QFont font(double px, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(qMax(6, qRound(px)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Runs in a straight line from `a` at t = 0 to `b` at t = 1, alpha included. `t` is not clamped,
// so it has to stay within 0 and 1.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Must hold everything that changes the picture, because Atlas::place() compares nothing else. The
// colour goes in as its #rrggbb name, without alpha. Pictures that don't depend on the element's
// accent pass QColor(), so elements of equal size share them.
QString key(const QString& what, const QSize& size, const QColor& c, const QString& extra = QString())
{
    // Colour and extra text are filled in by one call, so a percent sign in a button's label is
    // not taken for another place marker.
    return QStringLiteral("%1|%2x%3|%4|%5").arg(what).arg(size.width()).arg(size.height()).arg(c.name(), extra);
}

// Ties a picture's name to its position in the finished texture, as Atlas::place() returned it.
Child point(const QString& name, QPoint at)
{
    return Child{name, {{QStringLiteral("x"), QString::number(at.x())}, {QStringLiteral("y"), QString::number(at.y())}}};
}

Child size_child(const QString& name, QSize size)
{
    return Child{name,
                 {{QStringLiteral("width"), QString::number(size.width())},
                  {QStringLiteral("height"), QString::number(size.height())}}};
}

// ---- background decorations --------------------------------------------------------

void paint_window(Ctx& c)
{
    // Covers the whole image, so it has to be the first painter to touch the background.
    QPainter p(&c.bg);
    QLinearGradient g(0, 0, 0, c.bg.height());
    g.setColorAt(0, c.t.window.lighter(115));
    g.setColorAt(1, c.t.window);
    p.fillRect(c.bg.rect(), g);
}

// Two kinds of box: an inset one, dark with a faint light line along its bottom edge, and a raised
// one with a gradient and an optional accent. The inset branch returns early, so an accent set on
// such a box has no effect.
void paint_box(Ctx& c, const Node& n)
{
    QPainter p(&c.bg);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving in by half a pixel puts a line one pixel wide on the middle of a pixel row. On the
    // whole coordinate, antialiasing would spread it over two rows at half strength.
    const QRectF r = QRectF(n.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = n.look.inset ? 3 * c.s() : 6 * c.s();
    if (n.look.inset) {
        p.setPen(QPen(c.t.border.darker(130), 1));
        p.setBrush(QColor(0x07, 0x08, 0x0a));
        p.drawRoundedRect(r, radius, radius);
        p.setPen(QPen(alpha(Qt::white, 14), 1));
        p.drawLine(r.bottomLeft() + QPointF(radius, 0), r.bottomRight() - QPointF(radius, 0));
        return;
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.t.surface.lighter(112));
    g.setColorAt(1, c.t.surface);
    p.setPen(QPen(c.t.border, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    if (n.look.accent.isValid()) {
        // A thin accent line along the top edge tells the sections apart.
        QLinearGradient a(r.topLeft(), r.topRight());
        // Transparent at both ends and full in the middle, so the line fades out before it meets
        // the rounded corners.
        a.setColorAt(0, alpha(n.look.accent, 0));
        a.setColorAt(0.5, n.look.accent);
        a.setColorAt(1, alpha(n.look.accent, 0));
        p.setPen(QPen(QBrush(a), qMax(1.0, 2 * c.s())));
        p.drawLine(QPointF(r.left() + radius, r.top() + 1), QPointF(r.right() - radius, r.top() + 1));
    }
}

// Draws on the background unless a painter is given. paint_panel() gives its own together with the
// panel's corner as `origin`: a label at (110, 60) in a panel at (100, 50) is then drawn at (10,
// 10) of the panel's picture.
void paint_label(Ctx& c, const Node& n, QPainter* on = nullptr, QPoint origin = QPoint())
{
    QPainter own;
    QPainter* p = on;
    if (!p) {
        own.begin(&c.bg);
        p = &own;
    }
    p->setRenderHint(QPainter::TextAntialiasing);
    p->setFont(font(n.look.fontPx * c.s(), true));
    p->setPen(n.look.fill);
    // No alignment set counts as centred in both directions.
    const int flags = n.look.align ? n.look.align : int(Qt::AlignCenter);
    p->drawText(n.rect.translated(-origin), flags, n.look.label);
}

// ---- buttons -------------------------------------------------------------------------

enum State { Normal, Hover, Pressed, Selected, SelectedHover, SelectedPressed };

// Draws one icon within `r`, sized by the shorter side so that it keeps its shape on wide keys. A
// name that matches no branch draws nothing. Pen and brush are changed freely, and the save and
// restore around it protect the caller's.
void draw_icon(QPainter& p, const QString& icon, const QRectF& r, const QColor& color, double s)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = r.center();
    const double u = qMin(r.width(), r.height());
    QPen pen(color, qMax(1.2, 1.8 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (icon == QLatin1String("play")) {
        // Play triangle and pause bars side by side.
        const double h = u * 0.42;
        // For u = 40, h is 16.8: the triangle runs from about 16 to 1.7 left of the centre, and
        // the two bars lie between 2.5 and 10.6 right of it.
        QPainterPath tri;
        tri.moveTo(c.x() - h * 0.95, c.y() - h / 2);
        tri.lineTo(c.x() - h * 0.95 + h * 0.85, c.y());
        tri.lineTo(c.x() - h * 0.95, c.y() + h / 2);
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(tri);
        const double bw = h * 0.16;
        p.drawRect(QRectF(c.x() + h * 0.15, c.y() - h / 2, bw, h));
        p.drawRect(QRectF(c.x() + h * 0.15 + bw * 2, c.y() - h / 2, bw, h));
    } else if (icon == QLatin1String("prev") || icon == QLatin1String("next")) {
        const double h = u * 0.36;
        // The sign mirrors the x coordinates, so one triangle serves both directions.
        const double dir = icon == QLatin1String("next") ? 1 : -1;
        QPainterPath tri;
        tri.moveTo(c.x() - dir * h / 2, c.y() - h / 2);
        tri.lineTo(c.x() + dir * h / 2, c.y());
        tri.lineTo(c.x() - dir * h / 2, c.y() + h / 2);
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(tri);
    } else if (icon == QLatin1String("plus") || icon == QLatin1String("minus")) {
        const double h = u * 0.2;
        p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
        if (icon == QLatin1String("plus"))
            p.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
    } else if (icon == QLatin1String("close")) {
        const double h = u * 0.2;
        p.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
        p.drawLine(c + QPointF(-h, h), c + QPointF(h, -h));
    } else if (icon == QLatin1String("min")) {
        const double h = u * 0.22;
        p.drawLine(QPointF(c.x() - h, c.y() + h * 0.6), QPointF(c.x() + h, c.y() + h * 0.6));
    } else if (icon == QLatin1String("max")) {
        const double h = u * 0.22;
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(c.x() - h, c.y() - h * 0.8, 2 * h, 1.6 * h));
    } else if (icon == QLatin1String("gear")) {
        const double ro = u * 0.3, ri = u * 0.13;
        p.setBrush(Qt::NoBrush);
        // Eight teeth, 45 degrees apart, each from the body's edge at 0.62 of the outer radius to
        // the full radius.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(c + QPointF(qCos(a), qSin(a)) * ro * 0.62, c + QPointF(qCos(a), qSin(a)) * ro);
        }
        p.drawEllipse(c, ro * 0.62, ro * 0.62);
        p.drawEllipse(c, ri * 0.7, ri * 0.7);
    } else if (icon == QLatin1String("rec")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Placed from the left edge and not the centre, which leaves room for a label on its
        // right.
        p.drawEllipse(QPointF(r.left() + u * 0.55, c.y()), u * 0.18, u * 0.18);
    } else if (icon == QLatin1String("phones")) {
        // Headphones: a head band and two ear cups.
        const double w = u * 0.34;
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock, so this is
        // the upper half of the circle.
        p.drawArc(QRectF(c.x() - w, c.y() - w * 0.9, 2 * w, 2 * w), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(c.x() - w - w * 0.2, c.y(), w * 0.45, w * 0.8), 1.5, 1.5);
        p.drawRoundedRect(QRectF(c.x() + w - w * 0.25, c.y(), w * 0.45, w * 0.8), 1.5, 1.5);
    }
    p.restore();
}

QImage draw_button(const Look& look, QSize size, State st, const Theme& t, double s)
{
    // Layers go from back to front: key with border, highlight or glow, then icon and label. The
    // state is split into lit, held and hovered first, so each colour below is chosen by at most
    // two of these.
    QImage img = blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor a = look.accent;
    // Relies on the order of State, where the three selected values follow the three others.
    const bool on = st >= Selected;
    const bool held = st == Pressed || st == SelectedPressed;
    const bool over = st == Hover || st == SelectedHover;
    const QRectF r = QRectF(img.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = qMin(4.0 * s, qMin(r.width(), r.height()) / 3);

    QLinearGradient g(r.topLeft(), r.bottomLeft());
    QColor border;
    QColor ink;
    if (!on) {
        const QColor top = held ? QColor(0x16, 0x19, 0x1e) : over ? QColor(0x3a, 0x41, 0x4c) : QColor(0x2c, 0x31, 0x3a);
        const QColor bottom = held ? QColor(0x1b, 0x1f, 0x25) : over ? QColor(0x2b, 0x30, 0x38) : QColor(0x20, 0x24, 0x2b);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        border = held ? a : over ? mix(QColor(0x44, 0x4b, 0x57), a, 0.55) : QColor(0x3a, 0x40, 0x4a);
        ink = held ? a : over ? QColor(Qt::white) : mix(t.text, a, 0.25);
    } else {
        const QColor base = held ? a.darker(135) : over ? a.lighter(118) : a;
        g.setColorAt(0, base.lighter(122));
        g.setColorAt(1, base);
        border = base.lighter(135);
        ink = QColor(0x0a, 0x0c, 0x0f);
    }
    p.setPen(QPen(border, qMax(1.0, s)));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    if (!held) {
        // Top highlight of a raised key.
        p.setPen(QPen(alpha(Qt::white, on ? 70 : 22), 1));
        p.drawLine(QPointF(r.left() + radius, r.top() + 1), QPointF(r.right() - radius, r.top() + 1));
    }
    if (on) {
        // Soft glow inside a lit key.
        QRadialGradient glow(r.center(), qMax(r.width(), r.height()) * 0.7);
        glow.setColorAt(0, alpha(Qt::white, over ? 60 : 36));
        glow.setColorAt(1, alpha(Qt::white, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRoundedRect(r, radius, radius);
    }
    // Icon and label move down by a pixel or more while the key is held, so it looks pushed in;
    // the frame stays where it is.
    const QRectF content = r.translated(0, held ? qMax(1.0, s) : 0);
    if (!look.icon.isEmpty())
        draw_icon(p, look.icon, look.label.isEmpty() ? content : QRectF(content.left(), content.top(), content.height(), content.height()),
                  look.icon == QLatin1String("rec") && !on ? t.record : ink, s);
    if (!look.label.isEmpty()) {
        QRectF tr = content;
        // With a label, the icon gets a square as high as the key at its left end, and the text
        // starts at 0.8 of that height: at 24 for a key 30 high. The "cue" icon draws nothing in
        // draw_icon(), so there the label keeps the full width.
        if (!look.icon.isEmpty() && look.icon != QLatin1String("cue"))
            tr.setLeft(tr.left() + tr.height() * 0.8);
        // Starts at the scaled size and goes down by half a pixel until the text leaves 4 pixels
        // free. font() rounds, so 12 and 11.5 measure alike and 11 is the next real change. At 6
        // the loop ends whatever the width, so it can't run forever.
        double px = look.fontPx * s;
        QFont f = font(px, true);
        // Shrink the text until it fits the key.
        while (QFontMetricsF(f).horizontalAdvance(look.label) > tr.width() - 4 && px > 6) {
            px -= 0.5;
            f = font(px, true);
        }
        p.setFont(f);
        p.setPen(ink);
        p.drawText(tr, Qt::AlignCenter, look.label);
    }
    return img;
}

// Draws one picture per state, stores them in the atlas and notes each position in the node under
// the state's name.
void paint_button(Ctx& c, Node& n)
{
    // Indexed by State, so the order of the names must follow the enum.
    static const char* const names[] = {"normal", "hover", "pressed", "selected", "seleted-hover", "seleted-pushed"};
    // A momentary button has no selected state and gets the first three pictures; the others get
    // all six.
    for (int st = Normal; st <= (n.look.momentary ? Pressed : SelectedPressed); ++st) {
        // Label, icon and font size are part of the key because draw_button() reads them. Two
        // "Cue" keys of the same size and accent share one set, while a different label gets its
        // own.
        const QString k = key(QStringLiteral("button%1").arg(st), n.rect.size(), n.look.accent,
                              n.look.label + QLatin1Char('|') + n.look.icon + QLatin1Char('|') + QString::number(n.look.fontPx));
        const QPoint at = c.atlas.place(k, draw_button(n.look, n.rect.size(), State(st), c.t, c.s()));
        n.pics << point(QLatin1String(names[st]), at);
    }
    if (n.look.playhead) {
        // The step the sequencer plays: a white key over the deck's colour.
        Look lit = n.look;
        // Changes a copy, so that the node's own look keeps the accent.
        lit.accent = QColor(0xf2, 0xf5, 0xf8);
        const QString k = key(QStringLiteral("playhead"), n.rect.size(), n.look.accent, n.look.label);
        n.pics << point(QStringLiteral("custom"), c.atlas.place(k, draw_button(lit, n.rect.size(), Selected, c.t, c.s())));
    }
}

// ---- knobs ---------------------------------------------------------------------------

QImage draw_knob(const Look& look, QSize size, double value, bool hover, const Theme& t, double s)
{
    // Draws one position of the knob, `value` running from 0 to 1. The angle goes from 225 degrees
    // at 0 over 90 (straight up) at 0.5 to -45 at 1, and both the lit arc and the pointer are
    // taken from it.
    QImage img = blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(img.rect());
    const QPointF c = r.center();
    const double R = qMin(r.width(), r.height()) / 2;
    const double ring = qMax(2.0, R * 0.14);
    // A pen is centred on the line it follows, so the circle is pulled in by the ring's width to
    // keep the whole stroke inside the picture.
    const QRectF arcRect(c.x() - R + ring, c.y() - R + ring, 2 * (R - ring), 2 * (R - ring));

    // Track of the value arc: 270 degrees, from the lower left round to the lower right.
    p.setPen(QPen(QColor(0x2a, 0x2f, 0x38), ring, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(arcRect, 225 * 16, -270 * 16);
    // A bipolar knob lights its arc from the top, any other from the lower left. At value 0.75 the
    // angle is 22.5, so the arc covers 67.5 degrees on a bipolar knob and 202.5 on the other.
    // Negative spans run clockwise.
    const double start = look.bipolar ? 90.0 : 225.0;
    const double angle = 225.0 - 270.0 * value;
    const QColor lit = hover ? look.accent.lighter(125) : look.accent;
    // No arc at the rest position. Two frames of paint_knob() lie 6.75 degrees apart, so half a
    // degree leaves out no other frame.
    if (qAbs(angle - start) > 0.5) {
        p.setPen(QPen(lit, ring, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(arcRect, qRound(start * 16), qRound((angle - start) * 16));
    }
    // Cap, with a halo while the pointer is over the knob.
    const double capR = R * 0.62;
    if (hover) {
        QRadialGradient halo(c, capR * 1.25);
        // The halo begins at 0.75 of its radius, which is just under the cap's edge. The cap is
        // drawn over it, so what shows is the glow around the cap.
        halo.setColorAt(0.75, alpha(look.accent, 110));
        halo.setColorAt(1.0, alpha(look.accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(c, capR * 1.25, capR * 1.25);
    }
    QRadialGradient g(c - QPointF(capR * 0.3, capR * 0.4), capR * 1.4);
    g.setColorAt(0, hover ? QColor(0x55, 0x5d, 0x6a) : QColor(0x47, 0x4e, 0x59));
    g.setColorAt(1, QColor(0x17, 0x1a, 0x1f));
    p.setPen(QPen(QColor(0x0c, 0x0e, 0x11), qMax(1.0, s)));
    p.setBrush(g);
    p.drawEllipse(c, capR, capR);
    // Pointer.
    const double rad = qDegreesToRadians(angle);
    // The angle grows anticlockwise while y grows downwards, hence the minus.
    const QPointF dir(qCos(rad), -qSin(rad));
    p.setPen(QPen(hover ? QColor(Qt::white) : t.text, qMax(1.5, capR * 0.16), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + dir * capR * 0.3, c + dir * capR * 0.85);
    return img;
}

// Draws all positions of a knob into one strip, once plain and once hovered, and adds the
// attributes that tell how a strip is divided.
void paint_knob(Ctx& c, Node& n)
{
    // An odd count, so that one frame, number 20, is exactly 0.5 and shows a bipolar knob at rest.
    const int frames = 41;
    const int perRow = 10;
    const QSize size = n.rect.size();
    for (int hover = 0; hover < 2; ++hover) {
        // Ten frames to a row, rows rounded up: (41 + 9) / 10 = 5, the last holding a single
        // frame. A knob of 40 by 40 needs 400 by 200, and frame 23 is at column 3 of row 2,
        // counted from 0.
        QImage strip = blank(QSize(size.width() * perRow, size.height() * ((frames + perRow - 1) / perRow)));
        QPainter p(&strip);
        for (int i = 0; i < frames; ++i)
            p.drawImage((i % perRow) * size.width(), (i / perRow) * size.height(),
                        draw_knob(n.look, size, double(i) / (frames - 1), hover, c.t, c.s()));
        // Ends the painting before the atlas takes its copy of the strip.
        p.end();
        const QPoint at = c.atlas.place(key(QStringLiteral("knob%1").arg(hover), size, n.look.accent,
                                            n.look.bipolar ? QStringLiteral("bi") : QStringLiteral("uni")),
                                        strip);
        n.pics << point(hover ? QStringLiteral("selected") : QStringLiteral("normal"), at);
    }
    // Both strips are cut the same way, so one pair of numbers serves the normal and the hovered
    // one. If the counts above change, these follow.
    const QString nb = QString::number(frames), nbx = QString::number(perRow);
    n.attrs << qMakePair(QStringLiteral("nb-normal"), nb) << qMakePair(QStringLiteral("nbx-normal"), nbx)
            << qMakePair(QStringLiteral("nb-hover"), nb) << qMakePair(QStringLiteral("nbx-hover"), nbx);
}

// ---- faders --------------------------------------------------------------------------

QImage draw_fader_body(const Look& look, QSize size, bool vertical, bool lit, QSize thumb, double s)
{
    // Draws the fader without its thumb, in layers: ticks, centre mark, groove, and for the lit
    // version the coloured fill. The thumb's size is needed because it decides how far the groove
    // reaches.
    QImage img = blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    const double groove = qMax(3.0, 4 * s);
    // The groove runs between the thumb centre's two ends.
    QRectF g = vertical ? QRectF(w / 2 - groove / 2, thumb.height() / 2.0, groove, h - thumb.height())
                        : QRectF(thumb.width() / 2.0, h / 2 - groove / 2, w - thumb.width(), groove);
    // Scale ticks.
    const int ticks = 11;
    // Ticks are spread over the groove and not the whole picture, so they mark places the thumb's
    // centre can reach. With a height of 200 and a thumb of 18 the vertical groove runs from 9 to
    // 191.
    p.setPen(QPen(QColor(0x3b, 0x41, 0x4b), 1));
    for (int i = 0; i < ticks; ++i) {
        const double f = double(i) / (ticks - 1);
        // The two ends and the middle, ticks 0, 5 and 10, are twice as long as the others.
        const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
        const double len = (major ? 6 : 3) * s;
        if (vertical) {
            const double y = g.top() + f * g.height();
            p.drawLine(QPointF(1, y), QPointF(1 + len, y));
            p.drawLine(QPointF(w - 1 - len, y), QPointF(w - 1, y));
        } else {
            const double x = g.left() + f * g.width();
            p.drawLine(QPointF(x, 1), QPointF(x, 1 + len));
            p.drawLine(QPointF(x, h - 1 - len), QPointF(x, h - 1));
        }
    }
    if (look.bipolar) {
        // Centre mark of a fader that rests in the middle.
        p.setPen(QPen(look.accent, qMax(1.0, 1.5 * s)));
        if (vertical)
            p.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
        else
            p.drawLine(QPointF(w / 2, 0), QPointF(w / 2, h));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x05, 0x06, 0x08));
    p.drawRoundedRect(g, groove / 2, groove / 2);
    if (lit) {
        // The gradient starts dark at the bottom of a vertical fader and at the left of a
        // horizontal one, and grows lighter towards the other end.
        QLinearGradient lg(vertical ? g.bottomLeft() : g.topLeft(), vertical ? g.topLeft() : g.topRight());
        lg.setColorAt(0, look.accent.darker(140));
        lg.setColorAt(1, look.accent.lighter(115));
        p.setBrush(lg);
        // Half a pixel smaller on each side, so a dark rim of the groove stays visible around the
        // fill.
        p.drawRoundedRect(g.adjusted(0.5, 0.5, -0.5, -0.5), groove / 2, groove / 2);
    }
    return img;
}

QImage draw_thumb(const Look& look, QSize size, bool vertical, int st, double s)
{
    // `st` is 0 for normal, 1 for hover and 2 for pushed, in the order of the names in
    // paint_fader().
    QImage img = blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(img.rect()).adjusted(1, 1, -1, -1);
    QLinearGradient g(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    const QColor base = st == 1 ? QColor(0x60, 0x68, 0x75) : st == 2 ? QColor(0x3c, 0x42, 0x4c) : QColor(0x50, 0x57, 0x63);
    g.setColorAt(0, base.lighter(130));
    // The short step from light to dark between 0.45 and 0.55 looks like a ridge across the
    // middle, where the grip line is drawn.
    g.setColorAt(0.45, base);
    g.setColorAt(0.55, base.darker(125));
    g.setColorAt(1, base.darker(150));
    p.setPen(QPen(QColor(0x0a, 0x0b, 0x0d), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 2.5 * s, 2.5 * s);
    // Grip line in the accent colour.
    p.setPen(QPen(st == 2 ? look.accent.lighter(130) : look.accent, qMax(1.5, 2 * s), Qt::SolidLine, Qt::RoundCap));
    if (vertical)
        p.drawLine(QPointF(r.left() + 3 * s, r.center().y()), QPointF(r.right() - 3 * s, r.center().y()));
    else
        p.drawLine(QPointF(r.center().x(), r.top() + 3 * s), QPointF(r.center().x(), r.bottom() - 3 * s));
    return img;
}

// Adds the body, a lit body for faders that fill from one end, and three thumbs. A bipolar fader
// rests in the middle and gets no lit picture.
void paint_fader(Ctx& c, Node& n)
{
    const bool vertical = n.look.kind == Look::VFader;
    const QSize size = n.rect.size();
    // The thumb takes the whole width across the fader and a fixed design size along it. The
    // bodies are drawn with this size and it is also written out as "thumb-size", so the three
    // agree.
    const QSize thumb = vertical ? QSize(size.width(), c.v.px(18)) : QSize(c.v.px(16), size.height());
    const QString kind = vertical ? QStringLiteral("v") : QStringLiteral("h");
    // Direction and kind go into the key, since a bipolar and a lit fader can have the same size
    // and accent but differ in the centre mark.
    const QString flavour = kind + (n.look.bipolar ? QStringLiteral("bi") : QStringLiteral("lit"));
    n.pics << point(QStringLiteral("normal"),
                    c.atlas.place(key(QStringLiteral("fader-body") + flavour, size, n.look.accent),
                                  draw_fader_body(n.look, size, vertical, false, thumb, c.s())));
    if (!n.look.bipolar)
        n.pics << point(QStringLiteral("selected"),
                        c.atlas.place(key(QStringLiteral("fader-lit") + flavour, size, n.look.accent),
                                      draw_fader_body(n.look, size, vertical, true, thumb, c.s())));
    static const char* const names[] = {"thumb-normal", "thumb-hover", "thumb-pushed"};
    for (int st = 0; st < 3; ++st)
        n.pics << point(QLatin1String(names[st]),
                        c.atlas.place(key(QStringLiteral("thumb%1").arg(st) + kind, thumb, n.look.accent),
                                      draw_thumb(n.look, thumb, vertical, st, c.s())));
    n.pics << size_child(QStringLiteral("thumb-size"), thumb);
}

// ---- meters --------------------------------------------------------------------------

QImage draw_meter(QSize size, bool lit, const Theme& t, double s)
{
    // Draws the column of segments from the bottom up. The lit and the dark picture use the same
    // sizes, so their segments lie exactly on top of each other.
    QImage img = blank(size);
    QPainter p(&img);
    const int seg = qMax(2, qRound(3 * s));
    const int gap = 1;
    const int h = size.height();
    // A segment that wouldn't fit whole at the top is left out. At height 100 and scale 1 the
    // segments are 3 high and start at 97, 93 and so on up to 1, which makes 25.
    for (int y = h - seg; y >= 0; y -= seg + gap) {
        // In that example the segments at 9, 5 and 1 are red, the five from 29 to 13 are yellow
        // and the 17 below take the master colour. The share is measured at a segment's upper
        // edge.
        const double f = 1.0 - double(y) / h;  // 0 at the bottom
        QColor c = f > 0.88 ? QColor(0xff, 0x3b, 0x3b) : f > 0.7 ? QColor(0xff, 0xd2, 0x3f) : t.master;
        // Unlit segments keep 16 percent of their colour over a near black, so the scale can still
        // be read when the meter is silent.
        if (!lit)
            c = mix(QColor(0x12, 0x15, 0x19), c, 0.16);
        p.fillRect(QRect(0, y, size.width(), seg), c);
    }
    return img;
}

// The colours come from the theme and not from the element, so the keys carry no accent and meters
// of one size share both pictures.
void paint_meter(Ctx& c, Node& n)
{
    // The linear display shows the "down" picture for the level and "up" for the rest.
    n.pics << point(QStringLiteral("up-graph-pos"),
                    c.atlas.place(key(QStringLiteral("meter-off"), n.rect.size(), QColor()),
                                  draw_meter(n.rect.size(), false, c.t, c.s())));
    n.pics << point(QStringLiteral("down-graph-pos"),
                    c.atlas.place(key(QStringLiteral("meter-on"), n.rect.size(), QColor()),
                                  draw_meter(n.rect.size(), true, c.t, c.s())));
}

// The step cursor: the deck's colour around the step it stands on. The steps cover all
// but its edges, so it shows as a lit frame in the gaps between them.
void paint_cursor(Ctx& c, Node& n)
{
    QImage img = blank(n.rect.size());
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(n.look.accent);
        p.drawRoundedRect(QRectF(img.rect()), 2 * c.s(), 2 * c.s());
    }
    const QPoint at = c.atlas.place(key(QStringLiteral("cursor"), n.rect.size(), n.look.accent), img);
    // The same picture serves as level and as rest, so the cursor looks the same whatever value
    // the display shows. Its steps come from the "factor" that map_nodes() works out.
    n.pics << point(QStringLiteral("up-graph-pos"), at) << point(QStringLiteral("down-graph-pos"), at);
}

// ---- jog -----------------------------------------------------------------------------

void paint_jog(Ctx& c, Node& n)
{
    // Draws two pictures of equal size: the base with ring, platter and label, and a transparent
    // one with just the marker, the stripe and the hub. Keeping them apart lets the marker move
    // while the light on the platter stays.
    const QSize size = n.rect.size();
    const QPointF ctr(size.width() / 2.0, size.height() / 2.0);
    // One pixel less than half the shorter side, so the smooth edge of the glow isn't cut off at
    // the border.
    const double R = qMin(size.width(), size.height()) / 2.0 - 1;
    const QColor a = n.look.accent;

    QImage base = blank(size);
    {
        QPainter p(&base);
        p.setRenderHint(QPainter::Antialiasing);
        // Outer ring with the deck colour glow.
        QRadialGradient glow(ctr, R);
        // The glow peaks at 0.93 of the radius and is gone at both 0.86 and 1. The disc painted
        // next reaches 0.88 and covers its inner edge.
        glow.setColorAt(0.86, alpha(a, 0));
        glow.setColorAt(0.93, alpha(a, 150));
        glow.setColorAt(1.0, alpha(a, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(ctr, R, R);
        p.setBrush(QColor(0x1a, 0x1d, 0x22));
        p.setPen(QPen(QColor(0x3a, 0x40, 0x4a), qMax(1.0, c.s())));
        p.drawEllipse(ctr, R * 0.88, R * 0.88);
        // Platter with fine grooves.
        QRadialGradient plat(ctr - QPointF(R * 0.2, R * 0.3), R);
        plat.setColorAt(0, QColor(0x2a, 0x2f, 0x37));
        plat.setColorAt(1, QColor(0x0e, 0x10, 0x13));
        p.setBrush(plat);
        p.setPen(Qt::NoPen);
        p.drawEllipse(ctr, R * 0.82, R * 0.82);
        p.setBrush(Qt::NoBrush);
        // Twelve circles, the last at 0.785, so they stay on the platter (0.82) and clear of the
        // label (0.3).
        for (double k = 0.40; k < 0.80; k += 0.035) {
            p.setPen(QPen(alpha(Qt::white, 9), 1));
            p.drawEllipse(ctr, R * k, R * k);
        }
        // Centre label.
        QRadialGradient lab(ctr, R * 0.3);
        lab.setColorAt(0, a.darker(160));
        lab.setColorAt(1, a.darker(260));
        p.setBrush(lab);
        p.setPen(QPen(alpha(a, 160), qMax(1.0, c.s())));
        p.drawEllipse(ctr, R * 0.3, R * 0.3);
    }
    QImage turn = blank(size);
    {
        QPainter p(&turn);
        p.setRenderHint(QPainter::Antialiasing);
        // Position marker at twelve o'clock on the ring, and the label's stripe.
        p.setPen(QPen(Qt::white, qMax(2.0, 3 * c.s()), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(ctr + QPointF(0, -R * 0.87), ctr + QPointF(0, -R * 0.62));
        p.setPen(QPen(a.lighter(140), qMax(1.5, 2 * c.s()), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(ctr + QPointF(0, -R * 0.27), ctr + QPointF(0, -R * 0.08));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0b, 0x0d, 0x10));
        p.drawEllipse(ctr, R * 0.05, R * 0.05);
    }
    // The base goes out as the "down" picture and the marker as the "up" one. Both keys hold size
    // and accent, so two jogs of one deck colour share them.
    n.pics << point(QStringLiteral("down-graph-pos"), c.atlas.place(key(QStringLiteral("jog-base"), size, a), base));
    n.pics << point(QStringLiteral("up-graph-pos"), c.atlas.place(key(QStringLiteral("jog-turn"), size, a), turn));
}

// ---- overview and scrolling waveform ---------------------------------------------

QImage fill_picture(QSize size, const QColor& top, const QColor& bottom)
{
    // The gradient is mirrored about the middle line: `top` is the colour at both outer edges and
    // `bottom` the one in the centre.
    QImage img = blank(size);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top);
    g.setColorAt(0.5, bottom);
    g.setColorAt(1, top);
    p.fillRect(img.rect(), g);
    return img;
}

// Makes four fillings for the small waveform, unplayed in the deck's colour and played in grey,
// each in a brighter "min" and a darker "max" version. The position line and the cue marks follow
// with their sizes.
void paint_overview(Ctx& c, Node& n)
{
    const QSize size = n.rect.size();
    const QColor a = n.look.accent;
    n.pics << point(QStringLiteral("song-not-played-min"),
                    c.atlas.place(key(QStringLiteral("ov-np-min"), size, a), fill_picture(size, a.lighter(130), a)));
    n.pics << point(QStringLiteral("song-not-played-max"),
                    c.atlas.place(key(QStringLiteral("ov-np-max"), size, a),
                                  fill_picture(size, a.darker(150), a.darker(230))));
    // The greys don't depend on the deck, so the key has no colour and both decks' overviews use
    // one picture if their sizes match.
    n.pics << point(QStringLiteral("song-played-min"),
                    c.atlas.place(key(QStringLiteral("ov-p-min"), size, QColor()),
                                  fill_picture(size, QColor(0x8a, 0x91, 0x9c), QColor(0x5d, 0x63, 0x6c))));
    n.pics << point(QStringLiteral("song-played-max"),
                    c.atlas.place(key(QStringLiteral("ov-p-max"), size, QColor()),
                                  fill_picture(size, QColor(0x3c, 0x41, 0x49), QColor(0x26, 0x2a, 0x30))));

    const QSize ind(c.v.px(2), size.height());
    QImage indicator = blank(ind);
    indicator.fill(Qt::white);
    n.pics << point(QStringLiteral("pos-indicator"), c.atlas.place(key(QStringLiteral("ov-ind"), ind, QColor()), indicator));
    n.pics << size_child(QStringLiteral("pos-indicator-size"), ind);

    const QSize cue(c.v.px(9), c.v.px(9));
    static const char* const names[] = {"cue-normal", "cue-hover", "cue-pushed"};
    for (int st = 0; st < 3; ++st) {
        QImage img = blank(cue);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tri;
        tri.moveTo(0, 0);
        tri.lineTo(cue.width(), 0);
        tri.lineTo(cue.width() / 2.0, cue.height());
        tri.closeSubpath();
        // Yellow at rest, white under the pointer and orange when pushed, in the order of `names`.
        p.fillPath(tri, st == 0 ? QColor(0xff, 0xd2, 0x3f) : st == 1 ? QColor(Qt::white) : QColor(0xff, 0x9f, 0x1a));
        p.end();
        n.pics << point(QLatin1String(names[st]), c.atlas.place(key(QStringLiteral("ov-cue%1").arg(st), cue, QColor()), img));
    }
    n.pics << size_child(QStringLiteral("cue-size"), cue);
}

// Adds colours and fillings for both decks to the one element, with names that end in the deck's
// number, then the centre line and the cue marks.
void paint_scroller(Ctx& c, Node& n)
{
    const QSize size = n.rect.size();
    const QColor a = n.look.accent;
    // Reads the first attribute by its position, so "chann" has to stay in front; new attributes
    // are appended behind it. With an empty list the number is 0 and both decks fall back to the
    // theme's colours.
    const QString d = n.attrs.value(0).second;  // the deck number of "chann"
    // Both decks' attributes are present; this element shows its own deck.
    for (int deck = 1; deck <= 2; ++deck) {
        const QString k = QString::number(deck);
        const QColor dc = deck == d.toInt() ? a : c.t.deck(deck);
        n.attrs << qMakePair(QStringLiteral("graph-color") + k, dc.name())
                << qMakePair(QStringLiteral("graph-unselected-color") + k, dc.darker(170).name())
                << qMakePair(QStringLiteral("graph-all-color") + k, QColor(0xe8, 0xec, 0xf0).name());
        // The key holds the deck's colour and not its number, so a second scroller of the same
        // size finds these pictures already in the atlas.
        n.pics << point(QStringLiteral("graph-pos") + k,
                        c.atlas.place(key(QStringLiteral("rh-graph"), size, dc), fill_picture(size, dc.lighter(140), dc)));
        n.pics << point(QStringLiteral("graph-unselected-pos") + k,
                        c.atlas.place(key(QStringLiteral("rh-graph-un"), size, dc),
                                      fill_picture(size, dc.darker(150), dc.darker(220))));
    }
    const QSize ind(c.v.px(3), size.height());
    QImage indicator = blank(ind);
    {
        QPainter p(&indicator);
        // A see-through band with a solid line in it. At 3 pixels wide, the line is one pixel at x
        // = 1.
        p.fillRect(QRect(0, 0, ind.width(), ind.height()), QColor(255, 255, 255, 90));
        p.fillRect(QRect(ind.width() / 2, 0, qMax(1, ind.width() / 3), ind.height()), Qt::white);
    }
    n.pics << point(QStringLiteral("pos-indicator"), c.atlas.place(key(QStringLiteral("rh-ind"), ind, QColor()), indicator));
    n.pics << size_child(QStringLiteral("pos-indicator-size"), ind);

    const QSize cue(c.v.px(10), c.v.px(8));
    QImage mark = blank(cue);
    {
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tri;
        tri.moveTo(0, 0);
        tri.lineTo(cue.width(), 0);
        tri.lineTo(cue.width() / 2.0, cue.height());
        tri.closeSubpath();
        p.fillPath(tri, QColor(0xff, 0xd2, 0x3f));
    }
    const QPoint cueAt = c.atlas.place(key(QStringLiteral("rh-cue"), cue, QColor()), mark);
    // The text is written in the same yellow as the triangle above, #ffd23f; the two are set apart
    // from each other and have to be changed together.
    const QFont cueFont = font(9 * c.s(), true);
    for (int deck = 1; deck <= 2; ++deck) {
        Child cueChild{QStringLiteral("cue") + QString::number(deck),
                       {{QStringLiteral("cue-font"), cueFont.toString()},
                        {QStringLiteral("cue-font-color"), QStringLiteral("#ffd23f")}}};
        n.pics << cueChild;
    }
    // The cue pictures are children of "cue1" and "cue2"; the writer nests them.
    n.pics << point(QStringLiteral("cue1/cue-graph-pos"), cueAt) << size_child(QStringLiteral("cue1/cue-size"), cue)
           << point(QStringLiteral("cue2/cue-graph-pos"), cueAt) << size_child(QStringLiteral("cue2/cue-size"), cue);
}

// ---- pad, logo, panel ----------------------------------------------------------------

void paint_pad(Ctx& c, Node& n)
{
    // The pad's body is a dark field that glows from its centre in the element's colour, crossed
    // by a grid; the three thumbs are soft discs.
    const QSize size = n.rect.size();
    const QColor a = n.look.accent;
    QImage body = blank(size);
    {
        QPainter p(&body);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(body.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QRadialGradient g(r.center(), r.width() * 0.75);
        g.setColorAt(0, a.darker(420));
        g.setColorAt(1, QColor(0x07, 0x08, 0x0a));
        p.setPen(QPen(alpha(a, 140), 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 4 * c.s(), 4 * c.s());
        p.setPen(QPen(alpha(a, 40), 1));
        // Three lines each way, at a quarter, a half and three quarters, which gives four by four
        // cells. They stop 2 pixels short of the border.
        for (int i = 1; i < 4; ++i) {
            const double x = r.left() + r.width() * i / 4, y = r.top() + r.height() * i / 4;
            p.drawLine(QPointF(x, r.top() + 2), QPointF(x, r.bottom() - 2));
            p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
        }
    }
    n.pics << point(QStringLiteral("normal"), c.atlas.place(key(QStringLiteral("pad"), size, a), body));
    const QSize thumb(c.v.px(16), c.v.px(16));
    static const char* const names[] = {"thumb-normal", "thumb-hover", "thumb-pushed"};
    for (int st = 0; st < 3; ++st) {
        QImage img = blank(thumb);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF ctr(thumb.width() / 2.0, thumb.height() / 2.0);
        QRadialGradient g(ctr, thumb.width() / 2.0);
        // Only the core colour differs between the states: the accent, a lighter accent under the
        // pointer, white when pushed. The alpha falls to 0 at the rim, so the thumb has no hard
        // edge.
        const QColor core = st == 1 ? a.lighter(140) : st == 2 ? Qt::white : a;
        g.setColorAt(0, core);
        g.setColorAt(0.55, alpha(core, 200));
        g.setColorAt(1, alpha(core, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(ctr, thumb.width() / 2.0, thumb.height() / 2.0);
        p.end();
        n.pics << point(QLatin1String(names[st]), c.atlas.place(key(QStringLiteral("pad-thumb%1").arg(st), thumb, a), img));
    }
    n.pics << size_child(QStringLiteral("thumb-size"), thumb);
}

void paint_logo(Ctx& c, Node& n)
{
    const QSize size = n.rect.size();
    QImage img = blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Mark: two interlocking rings in the deck colours.
    const double r = size.height() * 0.32;
    // The centres are 1.1 radii apart, less than the two radii at which the rings would merely
    // touch, so they overlap. At a height of 50 the radius is 16 and the centres are at 21 and
    // 38.6.
    const QPointF c1(size.height() * 0.42, size.height() / 2.0), c2(c1.x() + r * 1.1, c1.y());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.t.deck1, qMax(2.0, 2.6 * c.s())));
    p.drawEllipse(c1, r, r);
    p.setPen(QPen(c.t.deck2, qMax(2.0, 2.6 * c.s())));
    p.drawEllipse(c2, r, r);
    QFont f = font(size.height() * 0.62, true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5 * c.s());
    p.setFont(f);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, c.t.dim);
    p.setPen(QPen(QBrush(g), 1));
    // The text begins right of the second ring. Its rectangle is as wide as the whole picture and
    // so runs past the right border; what lies beyond the image is cut off.
    p.drawText(QRectF(c2.x() + r + 5 * c.s(), 0, size.width(), size.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("KELVRA"));
    p.end();
    n.pics << point(QStringLiteral("graph-pos"), c.atlas.place(key(QStringLiteral("logo"), size, QColor()), img));
}

// Paints a panel into a picture of its own, including the labels of its direct children, so that
// it can be shown and hidden as a whole. It copies the background as painted so far, so boxes
// beneath a panel must come before it in the node list.
void paint_panel(Ctx& c, Node& n)
{
    const QSize size = n.rect.size();
    QImage img = blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The panel covers the window background under it, so it brings its own.
    p.drawImage(QPoint(0, 0), c.bg.copy(n.rect));
    const QRectF r = QRectF(img.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(alpha(n.look.accent, 90), 1));
    // This fill is opaque, so the copied background shows through at the rounded corners and under
    // the translucent border.
    p.setBrush(QColor(0x10, 0x12, 0x16));
    p.drawRoundedRect(r, 4 * c.s(), 4 * c.s());
    for (const Node& child : n.children)
        if (child.look.kind == Look::Label)
            paint_label(c, child, &p, n.rect.topLeft());
    p.end();
    // The panel's own label isn't drawn here but goes into the key, which keeps panels of the same
    // size and accent apart when their contents differ.
    n.pics << point(QStringLiteral("normal"), c.atlas.place(key(QStringLiteral("panel"), size, n.look.accent, n.look.label), img));
}

void paint_browser(Ctx& c, Node& n)
{
    // The table's header takes this font too: at 11 px the titles fit their factory widths.
    const QFont main = font(11 * c.s(), false);
    const QFont options = font(11 * c.s(), true);
    // The browser gets no picture: fonts and colours are handed over as text attributes, fonts in
    // the form of QFont::toString() and colours as #rrggbb.
    n.attrs << qMakePair(QStringLiteral("main-font"), main.toString())
            << qMakePair(QStringLiteral("main-font-color"), c.t.text.name())
            << qMakePair(QStringLiteral("main-font-color-over"), QColor(Qt::white).name())
            << qMakePair(QStringLiteral("main-font-color-selected"), c.t.deck1.name())
            << qMakePair(QStringLiteral("options-font"), options.toString())
            << qMakePair(QStringLiteral("options-font-color"), c.t.dim.name())
            << qMakePair(QStringLiteral("options-font-color-over"), QColor(Qt::white).name())
            << qMakePair(QStringLiteral("options-font-color-selected"), c.t.deck2.name())
            << qMakePair(QStringLiteral("background-color"), QColor(0x10, 0x12, 0x16).name())
            << qMakePair(QStringLiteral("stripes-color"), QColor(0x16, 0x19, 0x1e).name())
            << qMakePair(QStringLiteral("highlight-color"), QColor(0x1e, 0x4e, 0x63).name());
}

void paint_scratch(Ctx&, Node& n)
{
    // The mask is relative to the element, so it starts at 0, 0 and covers the full mapped size;
    // "elliptic" makes it a round area instead of the rectangle.
    n.pics << Child{QStringLiteral("mask-rect"),
                    {{QStringLiteral("x"), QStringLiteral("0")},
                     {QStringLiteral("y"), QStringLiteral("0")},
                     {QStringLiteral("width"), QString::number(n.rect.width())},
                     {QStringLiteral("height"), QString::number(n.rect.height())},
                     {QStringLiteral("elliptic"), QStringLiteral("yes")}}};
}

// Walks the tree in list order, each node before its children. `inPanel` is handed down so that
// labels below a panel are not painted into the window background, where they would still show
// after the panel is hidden.
void paint_nodes(Ctx& c, QList<Node>& nodes, bool inPanel)
{
    for (Node& n : nodes) {
        switch (n.look.kind) {
        case Look::Box: paint_box(c, n); break;
        case Look::Label:
            if (!inPanel)
                paint_label(c, n);
            break;
        case Look::Button: paint_button(c, n); break;
        case Look::Knob: paint_knob(c, n); break;
        case Look::VFader:
        case Look::HFader: paint_fader(c, n); break;
        case Look::Meter: paint_meter(c, n); break;
        case Look::Jog: paint_jog(c, n); break;
        case Look::Overview: paint_overview(c, n); break;
        case Look::Scroller: paint_scroller(c, n); break;
        case Look::Pad: paint_pad(c, n); break;
        case Look::Logo: paint_logo(c, n); break;
        case Look::Panel: paint_panel(c, n); break;
        case Look::Cursor: paint_cursor(c, n); break;
        case Look::None: break;
        }
        // Goes by the tag and not by the look, so a browser or scratch element gets its extra data
        // in addition to whatever its look has painted.
        if (n.tag == QLatin1String("browser"))
            paint_browser(c, n);
        else if (n.tag == QLatin1String("scratch"))
            paint_scratch(c, n);
        paint_nodes(c, n.children, inPanel || n.look.kind == Look::Panel);
    }
}

} // namespace

// Returns the window background, while the element pictures collect in `atlas` and their positions
// in `nodes`. The nodes must have been through map_nodes(). Painting appends to their `pics` and
// `attrs`, so a second pass after Atlas::pack() needs a fresh copy of the mapped nodes, or each
// entry would appear twice, once with its old position.
QImage paint_skin(QList<Node>& nodes, const Theme& theme, const Variant& variant, Atlas& atlas)
{
    QImage bg(variant.width, variant.height, QImage::Format_ARGB32_Premultiplied);
    Ctx c{theme, variant, atlas, bg};
    // Comes before the nodes, because the image starts with undefined pixels and both boxes and
    // panels build on what is already there.
    paint_window(c);
    paint_nodes(c, nodes, false);
    return bg;
}

} // namespace skingen
