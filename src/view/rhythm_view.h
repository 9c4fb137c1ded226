#pragma once
// The scrolling waveform: a zoomed window onto the waveform of one or both decks that
// scrolls past a fixed play position in the middle, with cue labels, the loop band, the
// beats and a song-end warning drawn over it; dragging it scratches the deck. It owns one
// beat-grid bar per deck that the skin gives one.
//
// The waveform is read from the deck's shared buffers at every paint and built column by
// column straight into image memory; only the skin graphics are scaled and tinted, on a
// resize or a skin settings change. With smooth animation on, the scrolling steps every
// time the GUI event loop is about to wait; otherwise at the engine's 33 ms position
// report. A step repaints only when a deck's play position crossed a column.

#include "app/bus/audio_enum.h"
#include "app/bus/audiotypes.h"
#include "app/bus/control_value.h"
#include "app/bus/settings_categories.h"
#include "app/bus/ui_actions.h"
#include "view/cbg.h"
#include "view/song_end_alert.h"

#include <QBitmap>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <array>
#include <vector>

namespace dj::model {
class rhythm;
}

namespace dj::view {

class rhythm_view : public QWidget {
    Q_OBJECT
public:
    rhythm_view(QWidget* parent, const dj::model::rhythm* model, QImage* texture);
    ~rhythm_view() override;

    int channel() const { return m_channel; }
    int displayType() const { return m_type; }
    double zoom() const { return m_zoom; }
    // Deck 1 or 2: its position as the last animation step read it, its column index,
    // its stretch ratio, its cues and its bar (null when the skin gives it none).
    double deckPosition(int deck) const { return m_decks[size_t(deck - 1)].position; }
    int lastColumnIndex(int deck) const { return m_decks[size_t(deck - 1)].lastIndex; }
    double stretchRatio(int deck) const { return m_decks[size_t(deck - 1)].stretch; }
    const QVector<AudioCue>& cues(int deck) const { return m_decks[size_t(deck - 1)].cues; }
    const AUDIOBPMResults& beatGrid(int deck) const { return m_decks[size_t(deck - 1)].bpm; }
    rhythm::cbg* beatBar(int deck) const { return m_decks[size_t(deck - 1)].bar; }
    // Smooth animation: the scrolling steps on the event loop rather than on the engine's
    // position report.
    bool smoothAnimation() const { return m_smooth; }
    bool songEndBlinkOn() const { return m_songEnd.blinkOn(); }
    bool songEndAlertRunning() const { return m_songEnd.running(); }

    // The level of deck index (0 or 1) at block-pixel index: the largest mid level of the
    // blocks the column covers, 0 outside the track.
    float get_zoomed_peak(int deck, int index) const;

signals:
    void do_action(UIActionEnum action, int channel, control_value value);

public slots:
    void resize_received(float x_scale, float y_scale);
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void received_anim_position_changed();
    void received_private_ui_action(UIActionEnum action, int channel, control_value value);
    void repaint_if_needed();
    void app_settings_changed(SettingsCategory_enum category);
    void song_end_alert_time_timedout();
    void song_end_duration_timedout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Deck {
        // Skin graphics and colours.
        QImage graph, unselected, overlap;
        QBitmap deckMask;
        QImage cueGraphic;
        QColor graphColour, unselectedColour, overlapColour;
        QFont cueFont;
        QColor cueFontColour;
        // Built at the widget's size.
        QImage deckLayer, scaledGraph, scaledUnselected, scaledOverlap;
        // Engine state.
        double position = -1.0;
        int lastIndex = 0;
        double length = 0;
        AUDIOLength record;
        int blocks = 0;
        int colourCount = 0;
        double stretch = 1.0;
        QVector<AudioCue> cues;
        AUDIOLoop loop;
        AUDIOBPMResults bpm;
        bool notPlaying = false;
        QPointer<rhythm::cbg> bar;  // owned; a sibling widget, so it may go with the parent first

        bool hasPeakData() const { return bool(record.midPeaks); }
    };

    bool showsDeck(int deck) const;
    int mouseDeck() const;
    double blocksPerPixel(int deck) const { return m_zoom * m_decks[size_t(deck - 1)].stretch; }
    void resetDeck(int deck);
    void connectAnimationSource();
    void rebuildSkinGraphics();
    QImage scaledGraphOf(const Deck& deck, const QImage& graph, const QColor& colour) const;
    void paintColour(QPainter& p);
    void paintNoColour(QPainter& p);
    void paintCueMarks(QPainter& p, bool labelBoxes);
    void paintSongEnd(QPainter& p);
    void sendScratch(UIValueEnum kind, double number, bool held);

    QSize m_skinSize;
    QPoint m_skinPos;
    int m_channel = 0;
    int m_type = 0;

    QImage m_background;
    QPixmap m_scaledBackground;
    QImage m_backgroundImage;   // the same as an image, the colour display's first layer
    QImage m_frame;             // the colour display composed in memory
    std::vector<int> m_shadingAlpha;  // the shading band's alpha by row
    QImage m_indicator, m_scaledIndicator;
    QImage m_half;
    QImage m_shading;
    std::array<Deck, 2> m_decks;

    double m_zoom = 1.0;
    std::vector<int> m_deckOrder{1, 2};
    int m_selectedDeck = 1;
    bool m_beatsInSync = false;

    bool m_dragging = false;
    QPoint m_lastPointer;

    bool m_smooth = false;
    QMetaObject::Connection m_positionConnection;  // the engine's position report
    QMetaObject::Connection m_blockConnection;     // the event loop's aboutToBlock

    song_end_alert m_songEnd{this, false};
};

} // namespace dj::view
