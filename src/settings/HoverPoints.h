#pragma once
// A point editor laid over a widget: through an event filter the user selects, drags, adds
// and deletes the control points of one curve; the editor paints the curve and its points
// on top of the widget's own painting and reports every change with pointsChanged.
// Coordinates are the widget's pixels (origin top left, y downwards).

#include <QBrush>
#include <QObject>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QVector>

class QWidget;

namespace dj {

class HoverPoints : public QObject {
    Q_OBJECT
public:
    enum ChannelShape { ChannelA = 0, ChannelB = 1 };
    enum SortOrder { SortNone = 0, SortByX = 1, SortByY = 2 };
    enum ConnectionType { ConnectNone = 0, ConnectLines = 1, ConnectCurve = 2 };
    enum PinFlag : unsigned int { PinLeft = 1, PinRight = 2, PinTop = 4, PinBottom = 8 };

    HoverPoints(QWidget* widget, ChannelShape shape);

    bool eventFilter(QObject* object, QEvent* event) override;

    // Replaces the points, each clamped into the bounds with no pins; every pin is cleared.
    // Emits nothing and does not repaint.
    void setPoints(const QPolygonF& points);
    const QPolygonF& points() const { return m_points; }
    // Sets the pin flags of one list position; a position outside the list is ignored.
    void pinPoint(int index, unsigned int flags);
    unsigned int pins(int index) const { return index >= 0 && index < m_pins.size() ? m_pins.at(index) : 0; }

    void setEditable(bool editable) { m_editable = editable; }
    bool editable() const { return m_editable; }
    bool enabled() const { return m_enabled; }
    void setBoundingRect(const QRectF& rect) { m_bounds = rect; }
    void setSortType(SortOrder order) { m_sortOrder = order; }
    void setConnectionType(ConnectionType type) { m_connection = type; }
    int currentIndex() const { return m_currentIndex; }

    void movePoint(int index, const QPointF& point, bool emitUpdate = true);
    void firePointChange();
    void paintPoints();

public slots:
    void Update();
    void setEnabled(bool enabled);
    void setDisabled(bool disabled) { setEnabled(!disabled); }

signals:
    void pointsChanged(const QPolygonF& points);

private:
    QRectF effectiveBounds() const;
    QPointF bound(const QPointF& point, unsigned int flags) const;
    QRectF pointBox(const QPointF& centre) const;

    QWidget* m_widget;
    QRectF m_bounds;
    ChannelShape m_shape;
    SortOrder m_sortOrder = SortNone;
    ConnectionType m_connection = ConnectCurve;
    QVector<unsigned int> m_pins;
    QSizeF m_pointSize{11, 11};
    int m_currentIndex = -1;
    bool m_editable = true;
    bool m_enabled = true;
    QPen m_pointPen;
    QBrush m_pointBrush;
    QPen m_connectionPen;
    QPolygonF m_points;
};

// The distance of p from the infinite line through a and b (the numerator truncated to a
// whole number before its absolute value is taken).
float distance(QPointF p, QPointF a, QPointF b);
bool x_less_than(const QPointF& p1, const QPointF& p2);
bool y_less_than(const QPointF& p1, const QPointF& p2);

} // namespace dj
