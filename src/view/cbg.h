#pragma once
// The beat-grid bar of one deck: the deck's beats inside the scrolling waveform's window
// as marks on a strip of the skin (wide marks on the downbeats), lit up while the engine
// reports the deck's beats in step with the selected deck's. The scrolling waveform owns
// it, scales it, hands it the deck's beat grid and, at every animation step, the deck's
// position and zoom.

#include "app/bus/audiotypes.h"
#include "app/bus/settings_categories.h"

#include <QBitmap>
#include <QImage>
#include <QPixmap>
#include <QVector>
#include <QWidget>

namespace dj::model {
class rhythm;
}

namespace dj::view::rhythm {

class cbg : public QWidget {
    Q_OBJECT
public:
    cbg(QWidget* parent, const dj::model::rhythm* model, QImage* texture, int deck);

    void resize_received(float x_scale, float y_scale);
    // Takes the deck's beat grid; the next draw_beats recomputes. A grid without beats
    // (a reset deck) clears the marks at once.
    void update_beat_info(const dj::AUDIOBPMResults& results);
    // position in seconds, blocks per pixel, whether the deck is the front deck, whether
    // its beats are in step with the selected deck's.
    void draw_beats(double position, double blocksPerPixel, bool front, bool inSync);

    const QVector<double>& visibleBeats() const { return m_visible; }
    int firstVisibleDownbeat() const { return m_firstDownbeat; }

public slots:
    void app_settings_changed(SettingsCategory_enum category);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isDownbeat(int visibleIndex) const;

    int m_deck = 0;
    QPoint m_pos;
    QSize m_size;
    QPixmap m_background;
    QImage m_activeGraph, m_inactiveGraph;
    QBitmap m_deckMaskGraph;
    QBitmap m_beatMask;
    QImage m_beatGraphic;
    QImage m_deckLayer;
    QPixmap m_scaledBackground;
    QImage m_scaledActive, m_scaledInactive;

    dj::AUDIOBPMResults m_results;
    QVector<double> m_visible;
    int m_firstDownbeat = -1;
    int m_timeSignature = -1;
    double m_lastOffset = -1.0;
    bool m_front = true;
    bool m_inSync = false;
    bool m_changed = true;
};

} // namespace dj::view::rhythm
