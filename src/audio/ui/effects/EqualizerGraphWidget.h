#pragma once
// The response curve of the parametric equaliser's pane: magnitude in dB over a linear
// frequency axis, a green marker at the section's frequency and blue lines at the largest
// magnitude.

#include <QBrush>
#include <QPainterPath>
#include <QWidget>

namespace dj::audio {

class EqualizerGraphWidget : public QWidget {
    Q_OBJECT
public:
    explicit EqualizerGraphWidget(QWidget* parent = nullptr);
    // The curve in curve coordinates (x Hz, y minus the magnitude in dB) and the marker.
    void drawGraph(const QPainterPath& curve, float marker);
    const QPainterPath& curve() const { return m_curve; }
    float marker() const { return m_marker; }
    // The caption the last paint wrote (empty for a flat curve).
    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_brush;
    QPainterPath m_curve;
    float m_marker = 0;
    QString m_caption;
};

} // namespace dj::audio
