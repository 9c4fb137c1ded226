#pragma once
// The overview waveform of one deck, sampler slot or rolling record buffer: the whole
// track at once as a mono envelope ("waveform"), a position ring ("circular") or the
// frequency-coloured waveform ("waveform_color"), with the played part, the play
// position, the cue marks and the loop; the user seeks, jumps to cues, renames and deletes
// them, and drags the loop out onto a sampler slot. Shortly before the end of a deck's
// track the played part blinks red.
//
// The waveform comes as one track-length record whose shared buffers the scan fills in
// place, and as batches that say how far the scan got; the widget reads the buffers where
// they lie and keeps per column what it needs. Painting only composes cached images.

#include "app/bus/audio_enum.h"
#include "app/bus/audiotypes.h"
#include "app/bus/control_value.h"
#include "app/bus/settings_categories.h"
#include "app/bus/ui_actions.h"
#include "view/song_end_alert.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace dj::model {
class songpos;
}

namespace dj::view {

class rename_cue_window;

class songpos_view : public QWidget {
    Q_OBJECT
public:
    songpos_view(QWidget* parent, const dj::model::songpos* model, QImage* texture);
    ~songpos_view() override;

    // Replace the context menu and the modal rename window (tests, unattended runs):
    // the chooser gets the menu's entries and returns the index picked (-1 for none);
    // the answerer gets the prepared window and returns whether it was accepted.
    using MenuChooser = std::function<int(const QStringList& entries, QPoint globalPos)>;
    static void setMenuChooser(MenuChooser chooser);
    using RenameAnswerer = std::function<bool(rename_cue_window& window)>;
    static void setRenameAnswerer(RenameAnswerer answerer);

    int channel() const { return m_channel; }
    int displayType() const { return m_type; }
    double trackLength() const { return m_length; }
    const QList<AudioCue>& cues() const { return m_cues; }
    int hoveredCue() const { return m_hovered; }
    QRect loopBand() const { return m_loopBand; }
    bool songEndBlinkOn() const { return m_songEnd.blinkOn(); }
    bool songEndAlertRunning() const { return m_songEnd.running(); }

signals:
    void do_action(UIActionEnum action, int channel, control_value value);

public slots:
    void resize_received(float x_scale, float y_scale);
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void app_settings_changed(SettingsCategory_enum category);
    void song_end_alert_time_timedout();
    void song_end_duration_timedout();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    void handlePressEvent(QPoint at);
    void handleMoveEvent(QPoint at);
    void handleReleaseEvent(QPoint at);
    void update_over_cue(QPoint at);

private:
    bool isRecordBuffer() const { return m_channel >= 100000; }
    bool isDeck() const { return m_channel < 1000; }
    // Index of the channel's entry in the position table, -1 when it has none.
    int positionIndex() const;
    double ownPosition() const;
    double recordPixel(double p) const;
    bool graphicsPresent() const;

    void update_pixmap_cache();
    void update_mask_cache();
    unsigned int update_imag();
    void update_last_peak(unsigned int colour);
    unsigned int update_HD_imag();

    void resetWaveform();
    void reset();
    void clearSlotWaveform();
    void takeTrackLength(const AUDIOLength& record);
    void takePeakBatch(const QVariant& value);
    void scanFinished();
    // Draws column's envelope as the line at x of both mask images.
    void drawMaskLine(int x, int column);
    void foldBlock(int column, float left, float right);
    void dropCircularOverlay();
    void makeColourImages();

    void paintCueMarks(QPainter& p, int w, int h);
    void paintSongEnd(QPainter& p, int w, int h, double p0);
    void paintLoopBand(QPainter& p, int top, int bottom);
    double ringAngle(QPoint at) const;
    QTransform cueTransform(const AudioCue& cue, int w, int h) const;
    const QImage& cueGraphic(int index) const;
    void runContextMenu(QPoint local, QPoint global);
    void send(UIActionEnum action, UIValueEnum kind, double number, const QString& text = QString());

    // From the element.
    int m_type = 0;
    QSize m_skinSize;
    QPoint m_skinPos;
    int m_channel = 1;
    bool m_mouse = true;

    // Graphics cut from the texture.
    QImage m_background, m_npInner, m_npOuter, m_pInner, m_pOuter;
    QImage m_deckMask;
    QImage m_cueNormal, m_cueHover, m_cuePushed;
    QImage m_indicator, m_indicatorScaled;
    double m_cueScaleX = 0, m_cueScaleY = 0;

    // Caches at the widget's size.
    QPixmap m_scaledBackground;
    QImage m_deckLayer;
    std::array<QImage, 4> m_layers;        // not-played inner, outer, played inner, outer
    std::array<QImage, 4> m_maskedLayers;
    QImage m_innerMaskImage, m_outerMaskImage;  // element size: one line per column
    QImage m_colourImage, m_playedImage;
    QImage m_circularOverlay, m_scaledCircularOverlay;

    // Waveform data.
    double m_length = 0;
    std::vector<float> m_inner, m_outer, m_rowOpacity;
    int m_column = 0;
    AUDIOLength m_record;          // keeps the shared buffers alive
    int m_blocks = 0;
    int m_available = 0;
    int m_window = 0;
    int m_written = 0;
    bool m_dataReady = false;

    // Engine state.
    std::array<double, 12> m_positions;
    double m_stepUnit = 0;
    int m_lastStep = 0;
    int m_lastPixel = 0;
    AUDIOLoop m_loop;
    QRect m_loopBand;
    QList<AudioCue> m_cues;
    int m_hovered = -1;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pointer;
    QPoint m_pressPoint;
    bool m_loopDragCandidate = false;
    bool m_stopped = true;

    song_end_alert m_songEnd{this, true};
};

} // namespace dj::view
