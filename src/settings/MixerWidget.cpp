/*
 * Shows a coloured shade behind two draggable curves and reports a change of either through one
 * signal. The shade is an image cached until the widget's size or the gradient stops change, and
 * painting and colour lookup both refresh it first. The curves belong to the two point editors,
 * which are children of the widget.
 */
#include "settings/MixerWidget.h"

#include "settings/HoverPoints.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dj {

MixerWidget::MixerWidget(QWidget* parent) : QWidget(parent), m_alphaGradient(0, 0, 0, 0)
{
    QLinearGradient background(1, 0, 1, 1);
    background.setCoordinateMode(QGradient::StretchToDeviceMode);
    background.setColorAt(0, QColor(QStringLiteral("#1c1c1c")));
    background.setColorAt(1, QColor(QStringLiteral("#3d3e40")));
    QPalette pal = palette();
    pal.setBrush(QPalette::All, backgroundRole(), QBrush(background));
    setPalette(pal);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    const double w = sizeHint().width(), h = sizeHint().height();
    // Pixel positions at the size hint of 250 by 100, y downwards: deck A starts at the bottom,
    // rises between x = 83.3 and 166.7 and ends at the top, and deck B mirrors it.
    const QPolygonF defaultA{QPointF(0, h), QPointF(w / 3, h), QPointF(2 * w / 3, 0), QPointF(w, 0)};
    const QPolygonF defaultB{QPointF(0, 0), QPointF(w / 3, 0), QPointF(2 * w / 3, h), QPointF(w, h)};
    struct Setup { HoverPoints** editor; HoverPoints::ChannelShape shape; const QPolygonF* curve; };
    for (const Setup& s : {Setup{&editorA, HoverPoints::ChannelA, &defaultA},
                           Setup{&editorB, HoverPoints::ChannelB, &defaultB}}) {
        auto* editor = new HoverPoints(this, s.shape);
        editor->setConnectionType(HoverPoints::ConnectLines);
        // Points go in before the pins, since setPoints clears every pin and pinPoint ignores
        // positions not in the list. Positions 0 and 3 are the curve's two ends.
        editor->setPoints(*s.curve);
        editor->pinPoint(0, HoverPoints::PinLeft);
        editor->pinPoint(3, HoverPoints::PinRight);
        editor->setSortType(HoverPoints::SortByX);
        connect(editor, &HoverPoints::pointsChanged, this, &MixerWidget::colorsChanged);
        *s.editor = editor;
    }
}

MixerWidget::~MixerWidget() = default;

QPolygonF MixerWidget::points() const
{
    return editorA->points();
}

void MixerWidget::generateShade()
{
    if (!m_shade.isNull() && m_shade.size() == size())
        return;
    m_shade = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_shade.fill(0);
    QPainter p(&m_shade);
    p.fillRect(rect(), m_alphaGradient);
    // This mode keeps the colours and scales them by the fade's alpha, so the shade is solid at
    // the top and vanishes towards the bottom.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, 0, 0, height());
    fade.setColorAt(0, QColor(0, 0, 0, 255));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), fade);
}

void MixerWidget::setGradientStops(const QGradientStops& stops)
{
    m_alphaGradient = QLinearGradient(0, 0, width(), 0);
    for (const auto& stop : stops) {
        // The stop's own alpha is replaced by 255, leaving transparency to the vertical fade
        // alone.
        const QColor c = stop.second;
        m_alphaGradient.setColorAt(stop.first, QColor(c.red(), c.green(), c.blue(), 255));
    }
    // Dropping the image forces a rebuild, which the size test alone would skip.
    m_shade = QImage();
    generateShade();
    update();
}

uint MixerWidget::colorAt(int x)
{
    generateShade();
    const QPolygonF pts = editorA->points();
    if (pts.size() < 2)
        return 0;
    for (int i = 1; i < pts.size(); ++i) {
        const QPointF a = pts.at(i - 1), b = pts.at(i);
        // Relies on the points being in order of x. On deck A's default curve, x = 125 lies
        // halfway along the middle segment, so the pixel read is (125, 50). A vertical segment
        // uses its first point, as the division would be by zero.
        if (a.x() <= x && x <= b.x()) {
            QPointF at = a;
            if (b.x() != a.x())
                at = a + (b - a) * ((x - a.x()) / (b.x() - a.x()));
            const int px = int(std::lround(std::min(at.x(), double(m_shade.width() - 1))));
            const int py = int(std::lround(std::min(at.y(), double(m_shade.height() - 1))));
            return m_shade.pixel(std::max(0, px), std::max(0, py));
        }
    }
    return 0;
}

void MixerWidget::paintEvent(QPaintEvent*)
{
    generateShade();
    QPainter p(this);
    p.drawImage(0, 0, m_shade);
    p.setPen(QColor(146, 146, 146));
    p.drawRect(0, 0, width() - 1, height() - 1);
}

} // namespace dj
