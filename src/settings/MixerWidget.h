#pragma once
// The crossfader curve editor: a dark picture with a shade and a frame, carrying the two
// point editors of deck A's curve (round points, red line) and deck B's (square points,
// blue line). The mixer page fills both editors and reads them back when it closes.

#include <QGradientStops>
#include <QImage>
#include <QLinearGradient>
#include <QPolygonF>
#include <QWidget>

namespace dj {

class HoverPoints;

class MixerWidget : public QWidget {
    Q_OBJECT
public:
    explicit MixerWidget(QWidget* parent = nullptr);
    ~MixerWidget() override;

    // A copy of deck A's points.
    QPolygonF points() const;
    // The shade's pixel under deck A's curve at column x; 0 where no segment covers x.
    uint colorAt(int x);
    void setGradientStops(const QGradientStops& stops);
    void generateShade();
    QSize sizeHint() const override { return QSize(250, 100); }

    HoverPoints* editorA = nullptr;
    HoverPoints* editorB = nullptr;

signals:
    void colorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_shade;
    QLinearGradient m_alphaGradient;
};

} // namespace dj
