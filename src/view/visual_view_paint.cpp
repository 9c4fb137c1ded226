// The visual indicator's display types and the rule that decides whether a new level is
// worth a repaint.

#include "view/visual_view.h"

#include <QPainter>

#include <cmath>

namespace dj::view {

namespace {

// Names the sources whose progress bar stays full at level 1; for any other source
// repaint_if_new_level sets a full progress bar back to empty.
bool meterSource(int source)
{
    return source == 0 || (source >= 3 && source <= 6) || source == 12;
}

// Makes a sector of the image transparent. Angles are in sixteenths of a degree, counted
// counterclockwise from three o'clock, so 1440 is twelve o'clock and 5760 a full turn. The image
// is changed in place, so callers pass a copy of a stored ring.
void erasePie(QImage& image, QRect rect, int start, int span)
{
    QPainter e(&image);
    e.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    e.setBrush(Qt::black);
    e.drawPie(rect, start, span);
}

} // namespace

// NaN and both infinities give 0, so the integer casts in the painters get a value they can hold.
double visual_view::shownLevel() const
{
    // What the picture can show: a level above 1 (a loud deck) is full, not wrapped.
    return std::isfinite(m_level) ? std::clamp(m_level, 0.0, 1.0) : 0.0;
}

// m_lastPainted is kept in the unit of the display type: an opacity step, a pixel count, an angle
// in radians, a frame position or the plain level. For the first four it moves only together with
// a request, so small changes add up until they show. Its start value of -1 equals no opacity step
// or pixel count, so those types ask for a paint on the first call even at level 0.
void visual_view::repaint_if_new_level()
{
    double v = shownLevel();
    double& p = m_lastPainted;
    // With an extent of 200, level 0.5 gives 100 and 0.504 gives 100.8, cut to 100 again, so
    // nothing is requested. paintLinear cuts the same product, so both agree on the pixel.
    auto general = [&](int extent) {
        const double q = std::trunc(v * extent);
        if (q != std::trunc(p)) {
            request();
            p = q;
        }
    };
    switch (m_type) {
    case Transparent: {
        const double q = std::trunc(v * 255.0);
        if (q != std::trunc(p)) {
            request();
            p = q;
        }
        break;
    }
    case Linear: {
        const bool progress = m_orientation == 4 || (m_orientation == 0 && m_source == 10);
        if (progress) {
            // A full bar of a running progress starts again; a growing one repaints at
            // every new pixel like any bar.
            if (v >= 1.0 && !meterSource(m_source)) {
                // The stored level itself goes back to 0, because paintEvent reads it again and
                // must draw an empty bar. With p at 0 too, a further call at level 0 requests
                // nothing.
                m_level = 0;
                p = 0;
                request();
            } else {
                general(width());
            }
        } else {
            general(m_orientation == 0 ? width() : height());
        }
        break;
    }
    case Rotation: {
        // Compares the whole pixel reached by a point on a circle of radius r, taken from the
        // skin's size. With r 32, turning from 0.125 to 0.127 stays on pixel 22, 22, while 0.13
        // moves x to 21 and repaints.
        const double r = std::max(m_skinSize.width(), m_skinSize.height()) / 2;
        const double theta = v * 2 * M_PI;
        if (std::trunc(std::cos(theta) * r) != std::trunc(std::cos(p) * r)
            || std::trunc(std::sin(theta) * r) != std::trunc(std::sin(p) * r)) {
            request();
            p = theta;
        }
        break;
    }
    case Custom: {
        // The whole part is the frame paintCustom picks. With 5 frames, 0.6 gives 2.4 and 0.74
        // gives 2.96, both frame 2; the last frame appears only at level 1.
        const double q = double(float(frameCount() - 1)) * v;
        if (std::trunc(q) != std::trunc(p)) {
            request();
            p = q;
        }
        break;
    }
    default:
        if (v != p)
            request();
        p = v;
        break;
    }
}

void visual_view::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // These types and sources paint no backdrop, so whatever lies behind the widget shows where
    // their graphics are transparent.
    const bool ownBackground = !(m_type == Rotation || m_type == Custom || m_type == LengthInCircles
                                 || m_type == LengthInSegments || (m_source >= 14 && m_source <= 20));
    if (ownBackground) {
        if (!m_scaledBackground.isNull())
            p.drawPixmap(QPoint(0, 0), m_scaledBackground, QRect(0, 0, width(), height()));
        else
            p.fillRect(rect(), Qt::black);
    }
    const double v = shownLevel();
    switch (m_type) {
    case Transparent: paintTransparent(p, v); break;
    case Linear: paintLinear(p, v); break;
    case Rotation: paintRotation(p, v); break;
    case Custom: paintCustom(p, v); break;
    case LengthInCircles: paintLengthInCircles(p); break;
    case LengthInSegments: paintLengthInSegments(p); break;
    default: paintPlaceholder(p); break;
    }
}

void visual_view::paintPlaceholder(QPainter& p)
{
    p.fillRect(rect(), QBrush(Qt::black));
    p.setPen(Qt::green);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Visual element not yet implemented"));
}

void visual_view::paintTransparent(QPainter& p, double v)
{
    if (!m_deckTint.isNull())
        p.drawImage(rect(), m_deckTint);
    if (!m_scaledDown.isNull())
        p.drawImage(rect(), m_scaledDown);
    if (m_scaledUp.isNull())
        return;
    // The up graphic fades in over the down graphic: its pixels stay as cut, so its own
    // transparency is kept and it blends as a proper premultiplied picture.
    const int a = int(v * 255.0) & 0xFF;
    // The opacity takes the same 255 steps that the repaint rule compares: level 0.5 becomes step
    // 127.
    p.setOpacity(a / 255.0);
    p.drawImage(rect(), m_scaledUp);
    p.setOpacity(1.0);
}

// Uncovers the bar instead of stretching it: each part is copied from the same place in its own
// picture, the filled part from the down graphic and the rest from the up graphic. At width 200
// and level 0.25, n is 50: forward fills x 0 to 49, backward 150 to 199. A vertical forward bar
// grows from the bottom.
void visual_view::paintLinear(QPainter& p, double v)
{
    const int W = width(), H = height();
    const bool horizontal = m_orientation == 0 || m_orientation == 4;
    const int n = int(v * (horizontal ? W : H));
    const bool forward = m_direction == 0 || m_direction == 3;
    QRect filled, rest;
    if (horizontal) {
        filled = forward ? QRect(QPoint(0, 0), QPoint(n - 1, H - 1)) : QRect(QPoint(W - n, 0), QPoint(W - 1, H - 1));
        rest = forward ? QRect(QPoint(n, 0), QPoint(W - 1, H - 1)) : QRect(QPoint(0, 0), QPoint(W - 1 - n, H - 1));
    } else {
        filled = forward ? QRect(QPoint(0, H - n), QPoint(W - 1, H - 1)) : QRect(QPoint(0, 0), QPoint(W - 1, n - 1));
        rest = forward ? QRect(QPoint(0, 0), QPoint(W - 1, H - 1 - n)) : QRect(QPoint(0, n), QPoint(W - 1, H - 1));
    }
    if (!m_deckTint.isNull())
        p.drawImage(rect(), m_deckTint);
    // QRect corners are inclusive, so at n = 0 the right edge is one less than the left. Such an
    // empty part must be skipped here, as must the empty rest of a full bar below.
    if (!m_scaledDown.isNull() && filled.left() <= filled.right() && filled.top() <= filled.bottom())
        p.drawImage(filled.topLeft(), m_scaledDown, filled);
    if (!m_scaledUp.isNull() && rest.left() <= rest.right() && rest.top() <= rest.bottom())
        p.drawImage(rest.topLeft(), m_scaledUp, rest);
}

void visual_view::paintRotation(QPainter& p, double v)
{
    const int W = width(), H = height();
    if (!m_scaledDown.isNull()) {
        if (!m_deckTint.isNull())
            p.drawImage(rect(), m_deckTint);
        p.drawImage(rect(), m_scaledDown);
    }
    const int cx = int(W * 0.5 + 0.5), cy = int(H * 0.5 + 0.5);
    const double theta = v * 2 * M_PI;
    // Without an up graphic a plain line serves as the pointer. Since y grows downwards it turns
    // clockwise from three o'clock, pointing straight down at level 0.25.
    if (m_up.isNull()) {
        p.drawLine(cx, cy, int(cx + W / 3.0 * std::cos(theta)), int(cy + H / 3.0 * std::sin(theta)));
        return;
    }
    // An up graphic scaled evenly can be turned at the widget's size, and the tint turns with it.
    // If the widget has another aspect, the graphic is turned at its cut size first and stretched
    // afterwards, so the stretch stays fixed to the widget instead of turning with the picture.
    const bool sameAspect = H > 0 && m_skinSize.height() > 0
                            && float(m_skinSize.width()) / float(m_skinSize.height()) == float(W) / float(H);
    if (sameAspect) {
        p.save();
        p.translate(cx, cy);
        p.rotate(v * 360.0);
        p.translate(-cx, -cy);
        if (!m_deckTint.isNull())
            p.drawImage(rect(), m_deckTint);
        p.drawImage(rect(), m_scaledUp);
        p.restore();
        return;
    }
    if (!m_deckTint.isNull())
        p.drawImage(rect(), m_deckTint);
    QImage turned(m_up.size(), m_up.format());
    // A new QImage has undefined pixels, and the turned graphic leaves corners uncovered.
    turned.fill(0);
    QPainter t(&turned);
    const double ux = m_up.width() * 0.5 + 0.5, uy = m_up.height() * 0.5 + 0.5;
    t.translate(ux, uy);
    t.rotate(v * 360.0);
    t.translate(-ux, -uy);
    t.drawImage(0, 0, m_up);
    t.end();
    p.drawImage(rect(), turned);
}

void visual_view::paintCustom(QPainter& p, double v)
{
    const int n = frameCount();
    // With no frames the index is 0 or -1, and the range check below rejects both.
    const int i = int(float(n - 1) * v);
    if (i < 0 || i >= n)
        return;
    if (!m_deckTint.isNull())
        p.drawImage(rect(), m_deckTint);
    if (m_source != 11) {
        p.drawImage(rect(), m_frames[i]);
        return;
    }
    // Built once and reused until m_scaledCover is null again, so code that changes the frame or
    // the widget's size has to clear it.
    if (m_scaledCover.isNull()) {
        // The frame cut to the disc inscribed in its square, on white.
        m_cover = QImage(256, 256, QImage::Format_ARGB32_Premultiplied);
        m_cover.fill(Qt::transparent);
        QBitmap disc(256, 256);
        disc.clear();
        {
            QPainter d(&disc);
            d.setBrush(Qt::color1);
            d.setPen(Qt::color1);
            d.drawPie(QRect(0, 0, 256, 256), 0, 5760);
        }
        QPixmap face(256, 256);
        face.fill(Qt::white);
        {
            QPainter f(&face);
            f.setRenderHint(QPainter::SmoothPixmapTransform);
            if (!m_frames[i].isNull())
                f.drawImage(face.rect(), m_frames[i]);
        }
        face.setMask(disc);
        {
            QPainter c(&m_cover);
            c.drawPixmap(0, 0, face);
        }
        // At least one pixel each way, since a painter cannot work on a null image.
        m_scaledCover = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_scaledCover.fill(Qt::transparent);
        QPainter s(&m_scaledCover);
        s.setRenderHint(QPainter::SmoothPixmapTransform);
        s.drawImage(m_scaledCover.rect(), m_cover);
    }
    p.drawImage(rect(), m_scaledCover);
}

void visual_view::paintLengthInCircles(QPainter& p)
{
    const int W = width(), H = height();
    const double L = m_trackLength;
    if (L > 0 && !m_lengthRings.isEmpty()) {
        if (m_scaledLengthComposite.isNull()) {
            int m, s;
            // One ring stands for a minute, up to six; a longer track shows six whole rings. A
            // track of 200 seconds gives 3 rings and 20 seconds over.
            if (L <= 360) {
                m = int(L) / 60;
                s = int(L) % 60;
            } else {
                m = 6;
                s = 0;
            }
            QImage composite(QSize(W, H).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            composite.fill(Qt::transparent);
            QPainter c(&composite);
            // More minutes than the skin has rings draw none.
            if (m > 0 && m <= m_lengthRings.size())
                for (int k = 0; k < m; ++k)
                    c.drawImage(composite.rect(), m_lengthRings[k]);
            if (s > 0 && m < m_lengthRings.size()) {
                QImage ring = m_lengthRings[m].convertToFormat(QImage::Format_ARGB32_Premultiplied);
                // Erasing counterclockwise from twelve o'clock leaves the elapsed part clockwise
                // from there. For 20 seconds the erased span is 5760 - 1920 = 3840, or 240
                // degrees, and 120 degrees stay.
                erasePie(ring, ring.rect(), 1440, int(5760 - s * 360.0 / 60 * 16));
                c.drawImage(composite.rect(), ring);
            }
            c.end();
            m_lengthComposite = composite;
            m_scaledLengthComposite = composite;
        }
        p.drawImage(rect(), m_scaledLengthComposite);
    }
    if (L > 0 && m_loopLength > 0 && !m_loopRings.isEmpty()) {
        if (m_scaledLoopComposite.isNull()) {
            if (m_loopLength < 1.0)
                m_loopLength = 1.0;
            // Seconds as the engine reports them, held to what a day of rings can count.
            auto whole = [](double seconds) { return std::isfinite(seconds) ? qint64(std::clamp(seconds, -1e9, 1e9)) : 0; };
            // Seconds per ring: 60 up to six minutes, then a sixth of the track, so 720 seconds
            // give 120. The minimum of 1 keeps the divisions below valid.
            const qint64 per = std::max<qint64>(1, L <= 360 ? 60 : whole(L * 60.0) / 360);
            qint64 k = whole(m_loopLength) / per;
            qint64 r = whole(m_loopLength) % per;
            const qint64 q = whole(m_loopStart) / per;
            const qint64 o = whole(m_loopStart) % per;
            // The remainder runs past twelve o'clock and continues on the next ring. With 60 per
            // ring, a start of 50 and a length of 30, r becomes 20 and k becomes 1: ring 0 keeps
            // seconds 50 to 60, ring 1 its first 20.
            if (o > 0 && o + r > per) {
                r = (o + r) % per;
                k += 1;
            }
            const double d = o * 360.0 / per;
            const double a = (90 - d) * 16;
            // A loop within a single ring is erased from its own start angle, not from twelve
            // o'clock. Start 10 and length 20 give 480, and the erased 240 degrees leave seconds
            // 10 to 30.
            const int lastStart = k > 0 ? 1440 : int(a);
            QImage composite(QSize(W, H).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            composite.fill(Qt::transparent);
            QPainter c(&composite);
            const qint64 rings = m_loopRings.size();
            if (k > 0 && q >= 0 && q + k <= rings) {
                QImage first = m_loopRings[int(q)];
                erasePie(first, first.rect(), int(a), int(d * 16));
                c.drawImage(composite.rect(), first);
                for (qint64 j = q + 1; j <= q + k - 1; ++j)
                    c.drawImage(composite.rect(), m_loopRings[int(j)]);
            }
            if (r > 0 && q >= 0 && q + k < rings) {
                QImage last = m_loopRings[int(q + k)];
                const double term = 5760 - r * 360.0 / per * 16;
                erasePie(last, last.rect(), lastStart, term < -5760 ? 0 : int(term));
                c.drawImage(composite.rect(), last);
            }
            c.end();
            m_loopComposite = composite;
            m_scaledLoopComposite = composite;
        }
        p.drawImage(rect(), m_scaledLoopComposite);
    }
}

void visual_view::paintLengthInSegments(QPainter& p)
{
    // Written as negated comparisons so that NaN returns as well. A length of at least 1 also
    // keeps T from being 0 in the divisions below.
    if (!(m_trackLength >= 1) || !(m_loopLength > 0) || m_scaledUp.isNull())
        return;
    // Seconds as the engine reports them, held to what the arithmetic can carry.
    auto whole = [](double seconds) { return std::isfinite(seconds) ? qint64(std::clamp(seconds, -1e9, 1e9)) : 0; };
    const qint64 T = whole(m_trackLength), S = whole(m_loopStart), N = whole(m_loopLength);
    const int a = int(std::clamp<qint64>(S * 5760 / T, -1000000, 1000000));
    const int b = int(std::clamp<qint64>((S + N) * 5760 / T, -1000000, 1000000));
    // The span is negative, which is clockwise, a multiple of 60 units and never smaller than 60,
    // so a very short loop stays visible. For a track of 200, a start of 7 and a length of 3, a is
    // 201 and b is 288: the span of -87 becomes -60, and start moves from 1239 to 1290.
    int span = std::abs(a - b) >= 60 ? a - b : -60;
    span = (span / 60) * 60;
    int start = 1440 - a;
    if (start % 60 != 0)
        start = start + 90 - (start % 60);
    if (S == 0)
        start += 30;
    // A sector running past the end of the track is cut at twelve o'clock. With a track of 240, a
    // start of 225 and a length of 30, start is -3960 and the span of -720 becomes -360, the 15
    // seconds left.
    if (start - 1440 >= -5759 && start - 1440 + span < -5760)
        span = -4320 - start;
    QPixmap face = QPixmap::fromImage(m_scaledUp);
    QBitmap sector(face.size());
    sector.clear();
    {
        QPainter s(&sector);
        s.setBrush(Qt::color1);
        s.setPen(Qt::color1);
        s.drawPie(QRect(0, 0, width(), height()), start, span);
    }
    face.setMask(sector);
    p.drawPixmap(rect(), face);
}

} // namespace dj::view
