#pragma once
// A visual indicator: one quantity of the engine (a level, a position, an on/off state,
// the processor load, the album art of the loaded track ...) shown as a picture cut from
// the skin: a fade between two graphics, a bar, a turning graphic, a frame of a strip,
// rings for the track length and the loop, or the loop's sector of a circle. The loop
// rings of a length indicator can be dragged onto a sampler slot.
//
// Levels are shown within 0 to 1 whatever the source sends (output levels run above 1).
// Continuous sources store their value and repaint when the event loop is about to wait,
// and only when the drawn picture changes.

#include "app/bus/audio_enum.h"
#include "app/bus/deck_reports.h"
#include "app/bus/settings_categories.h"

#include <QBitmap>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QVector>
#include <QWidget>

#include <array>

namespace dj::model {
class visual;
}

namespace dj::view {

class visual_view : public QWidget {
    Q_OBJECT
public:
    visual_view(QWidget* parent, const dj::model::visual* element, QImage* texture);
    ~visual_view() override;

    int channel() const { return m_channel; }
    int source() const { return m_source; }
    int displayType() const { return m_type; }
    double level() const { return m_level; }
    double lastPaintedLevel() const { return m_lastPainted; }
    double trackLength() const { return m_trackLength; }
    int frameCount() const { return int(m_frames.size()); }
    int selectedStep() const { return m_selectedStep; }
    // Repaints requested by the repaint rule and the sources since construction.
    int repaintRequests() const { return m_requests; }

public slots:
    void repaint_if_new_level();
    void resize_received(float x_scale, float y_scale);
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_visual_changed(AUDIOEnum property, int channel, QVariant value);
    void app_settings_changed(SettingsCategory_enum category);
    void updateCoverForTrack(QString path, QSize size, QVariant cookie);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void handleMoveEvent(QPoint pos);

private:
    enum Type { Onoff = 0, Transparent, Linear, Rotation, Custom, LengthInCircles, LengthInSegments };
    double shownLevel() const;
    void request();
    void moveToStep();

    void paintTransparent(QPainter& p, double v);
    void paintLinear(QPainter& p, double v);
    void paintRotation(QPainter& p, double v);
    void paintCustom(QPainter& p, double v);
    void paintLengthInCircles(QPainter& p);
    void paintLengthInSegments(QPainter& p);
    void paintPlaceholder(QPainter& p);

    void clearComposites();
    void resetLoop();
    void clearCoverImages();
    void dropCoverFrame();
    void keepFirstFrameOnly();
    void addCover(const QImage& cover);
    bool hitsLoopGraphic(QPoint at) const;

    // From the element.
    QSize m_skinSize;
    QPoint m_skinPos;
    int m_channel = 0;
    int m_source = 0;
    int m_factor = 1;
    int m_type = 0;
    int m_orientation = 1;
    int m_direction = 0;

    // Cut from the texture.
    QPixmap m_background;
    QImage m_up, m_down;
    QBitmap m_clipMask, m_deckMask;
    QList<QImage> m_frames;
    QList<QImage> m_lengthRings, m_loopRings;

    // At the widget's size.
    QPixmap m_scaledBackground;
    QImage m_scaledUp, m_scaledDown;
    QBitmap m_scaledClipMask;
    QImage m_deckTint;
    QImage m_lengthComposite, m_scaledLengthComposite;
    QImage m_loopComposite, m_scaledLoopComposite;
    QImage m_cover, m_scaledCover;
    bool m_coverFrame = false;  // the last frame is the track's cover

    // Values.
    double m_level = 0;
    double m_lastPainted = -1.0;
    double m_trackLength = 0;
    double m_loopStart = -1.0;
    double m_loopLength = 0.0;
    double m_loopBeats = 1.0;
    int m_selectedStep = 0;
    double m_xScale = 1.0, m_yScale = 1.0;
    QString m_trackPath;
    QVector<dj::AUDIOSample> m_samples;
    int m_selectedSlot = 1;
    std::array<bool, 4> m_neutral{true, true, true, true};
    int m_requests = 0;

    // Loop drag.
    bool m_dragPending = false;
    QPoint m_pressPoint;
    bool m_arrowShown = false;
    bool m_handShown = false;
};

} // namespace dj::view
