/*
 * Draws a track's position in one of three forms chosen by m_type: 0 cuts skin pictures with peak
 * masks, 1 is a ring of 96 steps, 2 is a colour waveform drawn from the engine's block buffers.
 * Engine reports fill the peaks, length, cues and loop, and position reports cause a paint only
 * when the pixel or step changes. The pictures are cached at widget size, so a resize or a skin
 * change has to rebuild them, layers before masks. A left press, drag and release ends in one song
 * position on the scale 0 to 32766, while a press on a cue mark jumps to that cue at once.
 */
#include "view/songpos_view.h"

#include "app/app_settings.h"
#include "app/bus/deck_reports.h"
#include "app/bus/engine_reports.h"
#include "model/songpos.h"
#include "view/engine_feed.h"
#include "view/rename_cue_window.h"
#include "view/skin_geometry.h"
#include "view/waveform_pixels.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dj::view {

namespace {

// One 10 ms block in single precision, as the scan counts its blocks.
constexpr double kBlock = double(0.01f);

// The chooser lives in a function-local static, built at the first call and shared by all views.
// While it is empty, runContextMenu opens a real menu.
songpos_view::MenuChooser& menuChooser()
{
    static songpos_view::MenuChooser chooser;
    return chooser;
}

songpos_view::RenameAnswerer& renameAnswerer()
{
    static songpos_view::RenameAnswerer answerer;
    return answerer;
}

// The size is raised to at least 1 x 1, because an image of size 0 is null and a painter cannot
// draw on it.
QImage transparentImage(QSize size)
{
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

} // namespace

void songpos_view::setMenuChooser(MenuChooser chooser) { menuChooser() = std::move(chooser); }
void songpos_view::setRenameAnswerer(RenameAnswerer answerer) { renameAnswerer() = std::move(answerer); }

songpos_view::songpos_view(QWidget* parent, const dj::model::songpos* model, QImage* texture)
    : QWidget(parent)
{
    // A negative entry means that the position is unknown; the painting and the position reports
    // test for it.
    m_positions.fill(-1.0);
    if (model) {
        m_type = model->type;
        m_skinSize = model->size;
        m_skinPos = skin_relative_pos(parent, model->pos);
        m_channel = model->chann > 0 ? model->chann : 1;
    }
    // Channels 1000 to 99999, among them sampler slots such as 1003 (deck 1, slot 3), only
    // display: the press, move, release, leave and context menu handlers return early for them.
    m_mouse = !(m_channel >= 1000 && m_channel <= 99999);
    setGeometry(QRect(m_skinPos, m_skinSize));

    if (model) {
        m_background = premultiplied(cut_picture(texture, model->pos, model->size));
        m_npInner = premultiplied(cut_picture(texture, model->song_not_played_min, model->size));
        m_npOuter = premultiplied(cut_picture(texture, model->song_not_played_max, model->size));
        m_pInner = premultiplied(cut_picture(texture, model->song_played_min, model->size));
        m_pOuter = premultiplied(cut_picture(texture, model->song_played_max, model->size));
        m_deckMask = cut_picture(texture, model->deck_mask, model->size);
        m_cueNormal = premultiplied(cut_picture(texture, model->cue_normal, model->cue_size));
        m_cueHover = premultiplied(cut_picture(texture, model->cue_hover, model->cue_size));
        m_cuePushed = premultiplied(cut_picture(texture, model->cue_pushed, model->cue_size));
        m_indicator = cut_picture(texture, model->pos_indicator, model->pos_indicator_size);
    }
    // The ring does not fill its rectangle, so what lies behind it has to be painted first. The
    // other types tell Qt that they cover their whole area.
    if (m_type != 1)
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    // The mark's size is kept as a share of the skin size, so it grows with the widget: a 20 pixel
    // mark on a 200 pixel ring gives 0.1, drawn 30 pixels wide on a ring of 300.
    if (m_type == 1 && !m_cueNormal.isNull() && !m_skinSize.isEmpty()) {
        m_cueScaleX = double(m_cueNormal.width()) / m_skinSize.width();
        m_cueScaleY = double(m_cueNormal.height()) / m_skinSize.height();
    }
    if (m_type == 0) {
        m_innerMaskImage = transparentImage(m_skinSize);
        m_outerMaskImage = transparentImage(m_skinSize);
        // The start values suit the folding by minimum and maximum: any level from 0 to 1 lowers
        // the 1 and raises the 0.
        m_inner.assign(size_t(std::max(1, m_skinSize.width())), 1.0f);
        m_outer.assign(size_t(std::max(1, m_skinSize.width())), 0.0f);
    } else if (m_type == 2) {
        makeColourImages();
        m_indicatorScaled = m_indicator;
    }
    m_scaledBackground = QPixmap::fromImage(m_background);

    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setObjectName(QStringLiteral("songpos_view"));
    connect(&global_settings, &app_settings::settings_changed, this, &songpos_view::app_settings_changed);
    engine_feed::instance()->followPositions(this, &songpos_view::received_audio_position_changed);

    m_songEnd.alertTime = global_settings.song_end_alert >= 121 ? 30 : global_settings.song_end_alert;

    m_stepUnit = m_type == 1 ? 60.0 : 0.0;
}

songpos_view::~songpos_view() = default;

// Sizes the images and the per-column levels to the widget as it is now and empties them. The
// geometry must be set before the call, and a waveform already shown has to be drawn again after
// it.
void songpos_view::makeColourImages()
{
    m_colourImage = transparentImage(size());
    m_playedImage = transparentImage(size());
    m_inner.assign(size_t(std::max(1, width())), 1.0f);
    m_outer.assign(size_t(std::max(1, width())), 0.0f);
    m_rowOpacity.assign(size_t(std::max(1, height() / 2)), 0.0f);
}

// ---- positions --------------------------------------------------------------------

int songpos_view::positionIndex() const
{
    // Entries 0 and 1 belong to the decks and 2 to 9 to their slots. Channel 2 reads entry 1, 1003
    // reads 4 * 1 + 3 - 3 = 4, 2004 reads 9, and 200000 reads entry 1 like deck 2.
    int index = -1;
    if (m_channel >= 100000)
        index = m_channel / 100000 - 1;
    else if (m_channel >= 1000) {
        const int deck = m_channel / 1000;
        const int slot = m_channel % 1000;
        // The table holds the slots of decks 1 and 2 only; the entries after them are
        // the sequencers'.
        if ((deck == 1 || deck == 2) && slot >= 1 && slot <= 4)
            index = 4 * deck + slot - 3;
    } else
        index = m_channel - 1;
    // Channels the twelve-entry table has no entry for have no position.
    return index >= 0 && index < int(m_positions.size()) ? index : -1;
}

double songpos_view::ownPosition() const
{
    const int i = positionIndex();
    return i < 0 ? -1.0 : m_positions[size_t(i)];
}

double songpos_view::recordPixel(double p) const
{
    const double n = m_window;
    if (n <= 0)
        return 0;
    // e is the number of blocks that have already left the window on the left. With a window of
    // 3000 blocks, of which 4500 have been written, the left edge stands at 15 s, so position 30 s
    // falls in the middle of the widget. Positions older than the left edge are held at pixel 0.
    const double e = m_written - n;
    if (e > 0)
        return std::max(0.0, width() * ((p - e * kBlock) / n / kBlock));
    return width() * (p / n / kBlock);
}

void songpos_view::received_audio_position_changed(AUDIOEnum, int, QVariant value)
{
    const AudioSongPos record = payload_or_default<AudioSongPos>(value);
    const int index = positionIndex();
    if (index < 0)
        return;
    const double p = record.v[size_t(index)];
    if (m_type == 1) {
        if (m_channel >= 1000 || p < 0)
            return;
        // The table is stored even when no repaint follows, so a paint for another reason uses the
        // newest position.
        m_positions = record.v;
        // A step is 1/96 of the track: in 240 s it lasts 2.5 s, and position 61 s gives step 24.
        // Reports within the same step paint nothing.
        const int n = m_length > 0 ? int(p * 96.0 / m_length) : 0;
        if (n == m_lastStep || p >= m_length)
            return;
        m_lastStep = n;
        repaint();
        return;
    }
    if (m_type != 0 && m_type != 2)
        return;
    if (p < 0)
        return;
    m_positions = record.v;
    // Starting from the last pixel means that without a length or a window nothing counts as
    // moved, and no paint is asked for.
    int pixel = m_lastPixel;
    if (isRecordBuffer()) {
        if (m_window != 0)
            pixel = int(recordPixel(p));
    } else if (m_length > 0)
        pixel = int(width() * p / m_length);
    if (pixel != m_lastPixel) {
        m_lastPixel = pixel;
        update();
    }
}

// ---- engine properties -------------------------------------------------------------

void songpos_view::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    if (channel != m_channel)
        return;
    switch (property) {
    case AUDIO_peak_detected:
        takePeakBatch(value);
        break;
    case AUDIO_peak_scan_started:
        // update_imag draws nothing until this flag is set, and batches do not move m_available
        // before it either.
        if (m_type == 2)
            m_dataReady = true;
        break;
    case AUDIO_peak_scan_finished:
        scanFinished();
        break;
    case AUDIO_track_length:
        takeTrackLength(payload_or_default<AUDIOLength>(value));
        break;
    case AUDIO_cue_set: {
        const AudioCue cue = payload_or_default<AudioCue>(value);
        // The number identifies a cue: a second report for the same number replaces the entry in
        // place, so the list holds no duplicates and the hovered index still points at the same
        // cue.
        auto it = std::find_if(m_cues.begin(), m_cues.end(), [&](const AudioCue& c) { return c.number == cue.number; });
        if (it != m_cues.end())
            *it = cue;
        else
            m_cues.append(cue);
        dropCircularOverlay();
        update();
        break;
    }
    case AUDIO_cue_removed: {
        const int number = value.toInt();
        // Number 0 removes nothing. It is also what toInt returns for a payload that is not a
        // number.
        for (int i = 0; i < m_cues.size(); ++i)
            if (m_cues[i].number == number && number != 0) {
                m_cues.removeAt(i);
                break;
            }
        // m_hovered is an index into m_cues, so it must not point past the shortened list.
        if (m_hovered >= m_cues.size())
            m_hovered = -1;
        dropCircularOverlay();
        update();
        break;
    }
    case AUDIO_loaded_file:
    case AUDIO_track_unloaded:
        reset();
        break;
    case AUDIO_play:
        m_stopped = false;
        update();
        break;
    case AUDIO_stop:
        // With the positions unknown, the masked waveform takes its play line from the last
        // pointer place, and the ring stays at its last step.
        m_positions.fill(-1.0);
        m_stopped = true;
        update();
        break;
    case AUDIO_sample_load_failed:
        if (m_channel > 1000) {
            clearSlotWaveform();
            reset();
        } else
            update();
        break;
    case AUDIO_loop: {
        m_loop = payload_or_default<AUDIOLoop>(value);
        update();
        // The colour waveform has the loop's inverted colours drawn into its image, so a new loop
        // means drawing it again. The update asked for above only schedules the paint, which
        // therefore finds the new image.
        if (m_type == 2)
            update_imag();
        break;
    }
    default:
        break;
    }
}

void songpos_view::takeTrackLength(const AUDIOLength& record)
{
    // The first length reported stays until reset puts it back to 0; only the colour waveform
    // takes over later ones as well.
    if (m_length <= 0)
        m_length = record.length;
    if (m_type == 0) {
        m_record = record;
        m_blocks = record.blocks;
        if (record.ready && record.peaks && m_blocks > 0) {
            // The buffers already hold every block: fold them all in, each column's line
            // drawn as the walk leaves it.
            const float* pairs = record.peaks.data();
            const int imageWidth = m_innerMaskImage.width();
            bool drawn = false;
            for (int i = 0; i < m_blocks; ++i) {
                // Blocks are spread evenly over the mask's width: with 6000 blocks on 300 pixels,
                // block 450 falls in column 22.
                const int col = int(double(i) / m_blocks * imageWidth);
                if (col != m_column) {
                    drawMaskLine(m_column, m_column);
                    drawn = true;
                    m_column = col;
                }
                foldBlock(col, pairs[2 * i], pairs[2 * i + 1]);
            }
            if (drawn) {
                update_mask_cache();
                repaint();
            }
        }
    } else if (m_type == 2) {
        m_length = record.length;
        qDebug() << "***Audio" << m_channel << (record.ready ? "true" : "false");
        m_record = record;
        m_blocks = record.blocks;
        if (record.ready) {
            // The buffers hold the whole track already (a refresh, a re-analysis): all of
            // it shows, for a deck as for a sampler slot.
            m_available = m_blocks;
            m_dataReady = true;
            // A result of 0 means that nothing was drawn. Otherwise it is the colour for the last
            // column, and update_last_peak also does the repaint that shows the image.
            if (const unsigned int c = update_imag())
                update_last_peak(c);
        }
    }
}

// Widens a column's envelope by one block. The inner level is the lowest of either channel and the
// outer one the highest: blocks (0.2, 0.4) and (0.3, 0.7) leave 0.2 and 0.7. Columns outside the
// envelope arrays are ignored.
void songpos_view::foldBlock(int column, float left, float right)
{
    if (column < 0 || column >= int(m_inner.size()))
        return;
    m_inner[size_t(column)] = std::min(m_inner[size_t(column)], std::min(left, right));
    m_outer[size_t(column)] = std::max(m_outer[size_t(column)], std::max(left, right));
}

void songpos_view::takePeakBatch(const QVariant& value)
{
    const AudioPeak batch = payload_or_default<AudioPeak>(value);
    if (m_type == 0) {
        if (m_length <= 0)
            return;
        const int imageWidth = m_innerMaskImage.width();
        // The count comes with the report, so it is held to the capacity of the batch's arrays
        // before it is used as an index limit.
        const int count = std::clamp(batch.count, 0, dj::AudioPeak::kCapacity);
        for (int k = 0; k < count; ++k) {
            const double t = batch.times[size_t(k)];
            // Written as a negated comparison so that a time that is not a number is skipped too.
            // It also guarantees that the column computed below stays under the image width.
            if (!(t < m_length)) {
                qDebug() << "AUDIO_peak_detected received position higher then length" << t << m_length;
                continue;
            }
            // If the scan goes from column 10 to column 13, columns 10, 11 and 12 are drawn with
            // the envelope of 10, which leaves no gaps when there are fewer blocks than pixels.
            const int col = int(t / m_length * imageWidth);
            // The columns passed take the line of the one the scan leaves (those that
            // blocks of their own reached before, after a seek, keep their own).
            if (col > m_column)
                for (int c = m_column; c < col; ++c)
                    drawMaskLine(c, m_column);
            m_column = col;
            foldBlock(col, batch.left[size_t(k)], batch.right[size_t(k)]);
        }
        // What the batches drew shows at the next rebuild of the masks: when the scan
        // ends, or at a resize.
        return;
    }
    if (m_type != 2)
        return;
    if (isRecordBuffer()) {
        const int last = batch.progress;
        if (last >= 0) {
            // While the buffer fills, the window runs up to 500 blocks ahead, so the picture is
            // not rescaled with every batch: progress 1200 of 6000 sets it to 1700, where it stays
            // until progress passes 1700. Near the end it stops at the total, so 5800 gives 6000.
            m_available = m_written = last;
            if (m_window == 0 || m_window < last)
                m_window = last + std::min(500, batch.total - last);
        } else if (m_blocks > 0) {
            // A negative progress means that the buffer has wrapped. With 6000 blocks, -6500
            // leaves m_available at -500, since the remainder keeps the sign, and m_written at
            // 6500. update_HD_imag reads the oldest block from the first number, recordPixel the
            // scrolled-out part from the second.
            m_window = m_blocks;
            m_available = last % m_blocks;
            m_written = -last;
        }
        update_HD_imag();
        repaint();
        return;
    }
    // The colour waveform is drawn when the scan ends; a batch says how far it got.
    if (batch.total == m_blocks && m_dataReady && batch.progress < batch.total)
        m_available = batch.progress;
}

void songpos_view::scanFinished()
{
    if (m_type == 0) {
        // Lines are drawn when the scan leaves a column, and the last column is never left, so its
        // line is drawn here before the masks are rebuilt.
        drawMaskLine(m_column, m_column);
        update_mask_cache();
        repaint();
    } else if (m_type == 2) {
        if (const unsigned int c = update_imag())
            update_last_peak(c);
    }
}

void songpos_view::drawMaskLine(int x, int column)
{
    if (x < 0 || x >= m_innerMaskImage.width() || x >= int(m_inner.size()) || column < 0
        || column >= int(m_inner.size()))
        return;
    // A column no block reached yet has its inner envelope above its outer one.
    auto reached = [&](int c) { return m_inner[size_t(c)] <= m_outer[size_t(c)]; };
    // A column with an envelope of its own keeps it instead of borrowing the one the scan comes
    // from.
    if (x != column && reached(x))
        column = x;
    const int h2 = m_innerMaskImage.height() / 2;
    // A line is drawn anew each time (the envelope may have widened since), and the line of
    // a column no block reached shows nothing.
    const bool empty = !reached(column);
    auto draw = [&](QImage& image, float level) {
        waveform_pixels::vline(image, x, 0, image.height() - 1, 0u);
        if (empty)
            return;
        // The line stands symmetrically around the middle: in an image 100 high, level 0.4 gives v
        // = 20 and rows 30 to 70. White is fully opaque, which is what lets the layer show through
        // the mask.
        const int v = int(level * h2);
        waveform_pixels::vline(image, x, h2 - v, h2 + v, 0xFFFFFFFFu);
    };
    draw(m_innerMaskImage, m_inner[size_t(column)]);
    draw(m_outerMaskImage, m_outer[size_t(column)]);
}

void songpos_view::resetWaveform()
{
    if (m_type == 0) {
        std::fill(m_inner.begin(), m_inner.end(), 1.0f);
        std::fill(m_outer.begin(), m_outer.end(), 0.0f);
        m_column = 0;
        m_lastPixel = 0;
        m_innerMaskImage.fill(Qt::transparent);
        m_outerMaskImage.fill(Qt::transparent);
        // The masked layers are copies, so the emptied masks hide the old waveform only after this
        // rebuild.
        update_mask_cache();
    } else if (m_type == 2) {
        std::fill(m_inner.begin(), m_inner.end(), 1.0f);
        std::fill(m_outer.begin(), m_outer.end(), 0.0f);
        std::fill(m_rowOpacity.begin(), m_rowOpacity.end(), 0.0f);
        m_window = m_available = m_written = 0;
        m_colourImage.fill(Qt::transparent);
        m_playedImage.fill(Qt::transparent);
        m_column = 0;
        m_lastPixel = 0;
        m_dataReady = false;
    }
    dropCircularOverlay();
}

// Brings the view back to having no track. Length 0 lets the next length report be taken, and the
// mouse handlers ignore presses, moves and releases as long as it lasts.
void songpos_view::reset()
{
    resetWaveform();
    m_lastStep = 0;
    m_length = 0;
    m_cues.clear();
    m_hovered = -1;
    m_loop = AUDIOLoop();
    m_loopBand = QRect();
    m_stopped = true;
    update();
}

// Forgets the engine's buffers as well, because a later resize draws the colour waveform again
// whenever m_blocks is not 0.
void songpos_view::clearSlotWaveform()
{
    if (m_type == 2) {
        m_record = AUDIOLength();
        m_blocks = 0;
    }
}

// The null images make the next paint of a ring with a cue picture build its marks anew. This is
// needed whenever the cue list changes.
void songpos_view::dropCircularOverlay()
{
    m_circularOverlay = QImage();
    m_scaledCircularOverlay = QImage();
}

// ---- caches ------------------------------------------------------------------------

void songpos_view::update_pixmap_cache()
{
    if (m_type == 0) {
        // The order is relied on elsewhere: 0 and 1 are the inner and outer picture of the part
        // not played, 2 and 3 those of the played part. The deck colour goes under the picture.
        // The masked copies start out uncut, so update_mask_cache has to follow.
        const QImage* graphics[4] = {&m_npInner, &m_npOuter, &m_pInner, &m_pOuter};
        for (int i = 0; i < 4; ++i) {
            QImage layer = transparentImage(size());
            QPainter p(&layer);
            if (!m_deckLayer.isNull())
                p.drawImage(layer.rect(), m_deckLayer);
            if (!graphics[i]->isNull())
                p.drawImage(layer.rect(), *graphics[i]);
            p.end();
            m_layers[size_t(i)] = layer;
            m_maskedLayers[size_t(i)] = layer;
        }
    } else if (m_type == 1) {
        // The ring uses two layers and no masks: layer 0 is not played, layer 1 is played.
        const QImage* graphics[2] = {&m_npOuter, &m_pOuter};
        for (int i = 0; i < 2; ++i) {
            QImage layer = transparentImage(size());
            QPainter p(&layer);
            if (!graphics[i]->isNull())
                p.drawImage(layer.rect(), *graphics[i]);
            p.end();
            m_layers[size_t(i)] = layer;
        }
    }
}

void songpos_view::update_mask_cache()
{
    if (m_type != 0 || m_layers[0].isNull())
        return;
    // The masks stay at skin size and are only scaled for this step, so what the scan has drawn
    // survives a resize without being read again.
    const QImage inner = m_innerMaskImage.scaled(size().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage outer = m_outerMaskImage.scaled(size().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    for (int i = 0; i < 4; ++i) {
        // Each pass starts from the uncut layer, so repeated calls do not cut away more and more.
        // DestinationIn keeps a layer's pixels only where the mask is opaque. A layer of another
        // size than the widget is taken over uncut.
        QImage masked = m_layers[size_t(i)];
        if (masked.size() == size()) {
            QPainter p(&masked);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, (i == 0 || i == 2) ? inner : outer);
        }
        m_maskedLayers[size_t(i)] = masked;
    }
}

// Draws the whole colour waveform and its darkened copy from the engine's buffers. The levels of a
// column gather in m_outer while its blocks pass, and the column is drawn when a block of the next
// one arrives. The last column is therefore still open at the end; its index is left in m_column
// and its colour returned for update_last_peak.
unsigned int songpos_view::update_imag()
{
    if (m_blocks == 0 || !m_dataReady || m_colourImage.isNull())
        return 0;
    const unsigned int* colours = m_record.colours ? m_record.colours.data() : nullptr;
    const float* mids = m_record.midPeaks ? m_record.midPeaks.data() : nullptr;
    if (!colours || !mids)
        return 0;
    m_colourImage.fill(Qt::transparent);
    m_playedImage.fill(Qt::transparent);
    const int w = m_colourImage.width();
    const int h2 = m_colourImage.height() / 2;
    const bool deck = m_channel < 1000;
    // The loop's edges in widget pixels. Without a length both are 0, which avoids dividing by it.
    const double loopA = m_length > 0 ? m_loop.start / m_length * width() : 0;
    const double loopB = m_length > 0 ? loopA + m_loop.length / m_length * width() : 0;
    const bool looping = m_loop.length > 0;
    unsigned int prev = colours[0];
    unsigned int pen = prev;
    unsigned int last = 0;
    int x = 0;
    int prevTarget = 0;
    float prevLevel = 0;
    const int available = std::min(m_available, m_blocks);
    for (int i = 0; i < available && x < w; ++i) {
        int t = int(double(i) / m_blocks * w);
        const unsigned int c = colours[i];
        // A block with colour 0 adds no level and starts no column; only its place is remembered
        // for the gap test below.
        if (c == 0) {
            prevTarget = t;
            continue;
        }
        if (x != t) {
            const float level = m_outer[size_t(x)] * float(h2);
            int top = h2 - int(level);
            const int bottom = h2 + int(level);
            // A column without level still gets a line two pixels high, so the waveform has no
            // holes at quiet places.
            if (top == bottom)
                top -= 1;
            // On a deck the colour is mixed with that of the column before, which softens the
            // change from one to the next. Other channels take the block's colour, made opaque.
            const unsigned int mixed = deck ? waveform_pixels::mixHalfway(prev, c) : (c | 0xFF000000u);
            prev = mixed;
            // Inside the loop the three colour bytes are inverted and the opacity is kept:
            // 0xFF203040 becomes 0xFFDFCFBF. prev keeps the plain colour, so the inversion does
            // not spread into later mixes.
            pen = looping && x > loopA && x < loopB ? (mixed ^ 0x00FFFFFFu) : mixed;
            waveform_pixels::vline(m_colourImage, x, top, bottom, pen);
            waveform_pixels::vline(m_playedImage, x, top, bottom, waveform_pixels::darkened(pen));
            last = mixed;
            x = t;
            m_column = t;
            // With fewer blocks than pixels the columns jump: 400 blocks on 1000 pixels go 0, 2,
            // 5, 7. The columns passed over are filled with the level of the column drawn before.
            if (t > prevTarget + 1) {
                const int v = int(prevLevel);
                for (int col = prevTarget + 1; col < t; ++col)
                    waveform_pixels::vline(m_colourImage, col, h2 - v, h2 + v, pen);
            }
            prevLevel = level;
        } else {
            t = prevTarget;
        }
        prevTarget = t;
        // A running mean in which the newest block weighs half: two blocks of 0.8 in an empty
        // column give 0.4 and then 0.6.
        if (x < int(m_outer.size()))
            m_outer[size_t(x)] = (mids[i] + m_outer[size_t(x)]) * 0.5f;
    }
    return last;
}

// Closes the column that update_imag left open, then repaints at once, which puts the newly drawn
// image on the screen.
void songpos_view::update_last_peak(unsigned int colour)
{
    if (m_colourImage.isNull() || m_column < 0 || m_column >= int(m_outer.size()))
        return;
    const int h2 = int(m_colourImage.height() * 0.5);
    const int v = int(m_outer[size_t(m_column)] * h2);
    waveform_pixels::vline(m_colourImage, m_column, h2 - v, h2 + v, colour);
    repaint();
}

// Draws the record buffer's window. A row's opacity is the share of the column's blocks that are
// loud enough to reach it, so rare peaks look faint and the steady level solid. A column is drawn
// when a block of a later one arrives.
unsigned int songpos_view::update_HD_imag()
{
    if (m_blocks == 0 || m_colourImage.isNull())
        return 0;
    const unsigned int* colours = m_record.colours ? m_record.colours.data() : nullptr;
    const float* mids = m_record.midPeaks ? m_record.midPeaks.data() : nullptr;
    if (!colours || !mids)
        return 0;
    m_colourImage.fill(Qt::transparent);
    std::fill(m_rowOpacity.begin(), m_rowOpacity.end(), 0.0f);
    const int n = m_window;
    const int w = m_colourImage.width();
    const int h2 = m_colourImage.height() / 2;
    if (n <= 0 || h2 <= 0)
        return 0;
    // In a wrapped buffer the reading starts at the oldest block. With m_available at -500 and a
    // window of 6000, i runs from 500 to 6499, and the remainder reads blocks 500 to 5999 and then
    // 0 to 499.
    const bool wrapped = m_available <= 0;
    const int s = wrapped ? -m_available : 0;
    const int e = wrapped ? n - m_available : m_available;
    // With 4 blocks to a column each adds 0.25, so a row reached by 3 of them ends at 0.75. With
    // more columns than blocks the quotient is 0, and a single block makes its rows solid.
    const int perColumn = n / std::max(1, w);
    const float step = perColumn > 0 ? 1.0f / float(perColumn) : 1.0f;
    int column = 0;
    unsigned int last = 0;
    for (int i = s; i < e && column < w; ++i) {
        const int block = wrapped ? i % n : i;
        if (block < 0 || block >= m_blocks)
            continue;
        // Columns are counted from 1 here: with 3000 blocks on 600 pixels, the first block gives 1
        // and the block 12 places later gives floor(3.4) = 3.
        const int t = int(std::floor(double(i - s) / n * w + 1));
        const unsigned int c = colours[block];
        if (c == 0)
            continue;
        if (t != column) {
            const unsigned int colour = c | 0xFF000000u;
            for (int r = 0; r < h2 && r < int(m_rowOpacity.size()); ++r) {
                const unsigned int px = waveform_pixels::withOpacity(colour, m_rowOpacity[size_t(r)]);
                waveform_pixels::point(m_colourImage, column, h2 - r, px);
                waveform_pixels::point(m_colourImage, column, h2 + r, px);
            }
            std::fill(m_rowOpacity.begin(), m_rowOpacity.end(), 0.0f);
            // Columns that no block fell into get a thin line in the middle, which keeps the
            // waveform connected.
            for (int col = column + 1; col < t && col < w; ++col)
                waveform_pixels::vline(m_colourImage, col, h2 - 1, h2, colour);
            column = t;
            last = colour;
        }
        if (column < int(m_outer.size()))
            m_outer[size_t(column)] = (mids[block] + m_outer[size_t(column)]) * 0.5f;
        for (int r = 0; r <= mids[block] * (h2 - 1) && r < h2 && r < int(m_rowOpacity.size()); ++r)
            m_rowOpacity[size_t(r)] = std::min(1.0f, m_rowOpacity[size_t(r)] + step);
    }
    return last;
}

// ---- scaling and settings ----------------------------------------------------------

void songpos_view::resizeEvent(QResizeEvent*) {}

// The geometry is set first, since the steps after it read the widget's size. They scale from the
// unscaled pictures, so repeated resizing does not blur them further.
void songpos_view::resize_received(float x_scale, float y_scale)
{
    setGeometry(skin_scaled_rect(m_skinPos, m_skinSize, x_scale, y_scale));
    if (m_type != 1 && !m_background.isNull())
        m_scaledBackground = QPixmap::fromImage(
            m_background.scaled(size().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (!m_cues.isEmpty() && !m_circularOverlay.isNull()) {
        m_scaledCircularOverlay = transparentImage(size());
        QPainter p(&m_scaledCircularOverlay);
        p.drawImage(m_scaledCircularOverlay.rect(), m_circularOverlay);
    }
    if (m_type == 2 && width() > 0 && height() > 0) {
        // This empties the colour images, so the waveform is drawn again from the engine's buffers
        // if there are any.
        makeColourImages();
        if (m_blocks != 0) {
            m_dataReady = true;
            if (const unsigned int c = update_imag())
                update_last_peak(c);
        }
        if (!m_indicator.isNull())
            m_indicatorScaled = m_indicator.scaled(m_indicator.width(),
                                                   std::max(1, int(m_indicator.height() * y_scale)),
                                                   Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // Handled like a skin change, so that the deck colour, the layers and the masks are made again
    // at the new size.
    app_settings_changed(SETTINGS_SKIN);
}

void songpos_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_GENERAL) {
        m_songEnd.alertTime = global_settings.song_end_alert;
        return;
    }
    if (category != SETTINGS_SKIN)
        return;
    if (!m_deckMask.isNull()) {
        const QBitmap mask = QBitmap::fromImage(m_deckMask.convertToFormat(QImage::Format_Mono));
        // The order matters: update_pixmap_cache paints this deck layer under the pictures, and
        // update_mask_cache cuts the layers that result.
        m_deckLayer = deck_colour_layer(mask, size().expandedTo(QSize(1, 1)), m_channel);
        update_pixmap_cache();
        update_mask_cache();
        repaint();
    } else {
        update_pixmap_cache();
        update_mask_cache();
    }
}

// ---- painting ----------------------------------------------------------------------

bool songpos_view::graphicsPresent() const
{
    if (m_type == 0)
        return !m_npInner.isNull() && !m_npOuter.isNull() && !m_pInner.isNull() && !m_pOuter.isNull();
    if (m_type == 1)
        return !m_npOuter.isNull() && !m_pOuter.isNull();
    return m_type == 2;
}

// Three o'clock gives 270 and nine o'clock 90. Callers turn this into a clockwise angle with 360 -
// a, so a pointer straight above the centre, angle 0, stands for the end of the track and not for
// its start.
double songpos_view::ringAngle(QPoint at) const
{
    const double cx = width() / 2, cy = height() / 2;
    // Counter-clockwise degrees from twelve o'clock, 0 to 360.
    double a = std::atan2(-(at.y() - cy), at.x() - cx) * 180.0 / M_PI - 90.0;
    while (a < 0)
        a += 360.0;
    while (a >= 360.0)
        a -= 360.0;
    return a;
}

void songpos_view::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    if (m_type == 0 || m_type == 2)
        p.drawPixmap(0, 0, m_scaledBackground);
    if (!graphicsPresent()) {
        p.fillRect(rect(), Qt::black);
        p.setPen(Qt::green);
        p.drawText(QRect(0, 0, w - 1, h - 1), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("No skin found for this songpos element"));
        return;
    }
    const double pos = ownPosition();
    if (m_type == 0) {
        // The play line follows the pointer during a drag, otherwise the reported position.
        // Without a position it stays where the pointer was last taken.
        double x;
        if (m_dragging)
            x = m_pointer.x();
        else if (pos >= 0)
            x = isRecordBuffer() ? recordPixel(pos) : (m_length != 0 ? w * pos / m_length + 0.5 : 0);
        else
            x = m_pointer.x();
        // The played layers are drawn over the full width first, outer before inner so that the
        // inner one stays visible. The layers of the part not played then cover them from the play
        // line to the right edge.
        p.drawImage(rect(), m_maskedLayers[3]);
        p.drawImage(rect(), m_maskedLayers[2]);
        p.save();
        p.setClipRect(QRect(int(x), 0, int(w - x + 5), h));
        p.drawImage(rect(), m_maskedLayers[1]);
        p.drawImage(rect(), m_maskedLayers[0]);
        p.restore();
        if (m_channel > 1000 && x - 0.5 >= 0 && !m_indicator.isNull())
            p.drawImage(QPointF(x - 0.5 - m_indicator.width() * 0.5, 0), m_indicator);
        paintCueMarks(p, w, h);
        paintLoopBand(p, h / 5, h - 1 - h / 5);
        paintSongEnd(p, w, h, pos);
        return;
    }
    if (m_type == 1) {
        if (m_channel >= 1000 || m_length < 0)
            return;
        int n;
        if (pos >= 0 && pos < m_length)
            n = m_dragging ? int((360.0 - ringAngle(m_pointer)) * 96.0 / 360.0) : int(pos * 96.0 / m_length);
        else
            n = m_lastStep;
        n = std::clamp(n, 0, 96);
        p.drawImage(rect(), m_layers[0]);
        if (n > 0) {
            // The part not played is erased from a copy, so the cached layer stays whole. Qt
            // counts pie angles in sixteenths of a degree, counter-clockwise: 1440 is twelve
            // o'clock and a step is 60. At n = 24 the pie spans 4320, or 270 degrees, which leaves
            // the quarter from twelve to three.
            QImage played = m_layers[1].copy();
            QPainter e(&played);
            e.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            e.setBrush(Qt::black);
            e.setPen(Qt::NoPen);
            e.drawPie(played.rect(), 1440, 5760 - n * 60);
            e.end();
            p.drawImage(rect(), played);
        }
        paintCueMarks(p, w, h);
        return;
    }
    // Colour waveform.
    p.drawImage(rect(), m_colourImage);
    double x;
    if (m_dragging)
        x = m_pointer.x();
    else if (isRecordBuffer())
        x = m_window != 0 ? recordPixel(pos) : m_pointer.x();
    else if (m_length == 0)
        x = -1;
    else
        x = isDeck() ? w * pos / m_length + 0.5 : w * pos / m_length;
    // The darkened copy covers the waveform from the left edge to just past the play line; the
    // indicator goes on top of both.
    const int playedWidth = int(2 + x);
    if (playedWidth > 0)
        p.drawImage(QPoint(0, 0), m_playedImage, QRect(0, 0, playedWidth, h));
    if (x >= 0 && !m_indicatorScaled.isNull())
        p.drawImage(QPointF(x - 0.5 * m_indicatorScaled.width(), 0), m_indicatorScaled);
    paintLoopBand(p, 0, h - 1);
}

void songpos_view::paintLoopBand(QPainter& p, int top, int bottom)
{
    if (m_loop.length <= 0 || m_length <= 0)
        return;
    // At least eight pixels wide, however short the loop.
    const int w = width();
    const int left = int(m_loop.start / m_length * w + 0.5);
    // A loop of 0.5 s in a 300 s track is 1 pixel on a width of 600 and is widened to 8. The
    // rectangle is kept because the mouse handlers use it to recognise the loop.
    const int bandWidth = std::max(8, int(m_loop.length / m_length * w + 0.5));
    m_loopBand = QRect(QPoint(left, top), QPoint(left + bandWidth - 1, bottom));
    p.fillRect(m_loopBand, QColor(0, 250, 0, 200));
}

// A missing hover or pushed picture falls back to the normal one.
const QImage& songpos_view::cueGraphic(int index) const
{
    if (index == m_hovered) {
        if (m_pressed && !m_cuePushed.isNull())
            return m_cuePushed;
        if (!m_pressed && !m_cueHover.isNull())
            return m_cueHover;
    }
    return m_cueNormal;
}

QTransform songpos_view::cueTransform(const AudioCue& cue, int w, int h) const
{
    // Degrees clockwise from twelve o'clock. The division needs a length other than 0, which both
    // callers check first.
    const double d = (cue.seconds >= 0 ? cue.seconds * 360.0 : 0.0) / m_length;
    // Adding 270 converts to an angle measured from three o'clock, and the 5 degrees move the
    // mark's corner back along the ring. A cue at 60 s of 240 has d = 90 and r = 355 degrees; on a
    // 200 pixel ring its corner lies near (199.6, 91.3), and the mark is turned by 90 degrees.
    const double r = (d + 270.0 - 5.0) * M_PI / 180.0;
    QTransform t;
    t.translate(std::cos(r) * w / 2 + w / 2, std::sin(r) * h / 2 + h / 2);
    t.rotate(d);
    return t;
}

void songpos_view::paintCueMarks(QPainter& p, int w, int h)
{
    if (m_length <= 0 || m_cues.isEmpty())
        return;
    if (m_type == 0) {
        for (int i = 0; i < m_cues.size(); ++i) {
            const AudioCue& cue = m_cues[i];
            if (!m_cueNormal.isNull()) {
                const int gw = m_cueNormal.width();
                // The picture keeps its width, is centred on the cue and stretched to the widget's
                // height: 12 pixels wide, at 30 s of 300 on a width of 600, it starts at 54.
                const int x = int(w * cue.seconds / m_length - gw / 2);
                p.drawImage(QRect(x, 0, gw, h), cueGraphic(i));
            } else {
                const int x = int(cue.seconds / m_length * w - 1);
                const QColor c = i != m_hovered ? QColor(200, 200, 200)
                                 : m_pressed    ? QColor(90, 90, 255)
                                                : QColor(90, 90, 128);
                p.fillRect(QRect(x, 0, 3, h), c);
            }
        }
        return;
    }
    if (m_type != 1)
        return;
    // The finished marks are reused until dropCircularOverlay discards them, because drawing
    // turned pictures and text on each paint would be costly.
    if (!m_scaledCircularOverlay.isNull()) {
        p.drawImage(rect(), m_scaledCircularOverlay);
        return;
    }
    if (!m_cueNormal.isNull()) {
        QImage overlay = transparentImage(size());
        QPainter o(&overlay);
        o.setRenderHint(QPainter::Antialiasing);
        o.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target(0, 0, w * m_cueScaleX, h * m_cueScaleY);
        QFont font(QStringLiteral("times new roman,utopia"));
        font.setPointSize(std::max(1, int(0.5 * target.width())));
        font.setStyleStrategy(QFont::ForceOutline);
        font.setStyleHint(QFont::Serif);
        font.setItalic(true);
        for (int i = 0; i < m_cues.size(); ++i) {
            const AudioCue& cue = m_cues[i];
            const QTransform t = cueTransform(cue, w, h);
            o.setTransform(t);
            o.drawImage(target, cueGraphic(i));
            QPainterPath text;
            text.addText(0, 0, font, QString::number(cue.number));
            const QRectF bounds = QFontMetricsF(font).boundingRect(QString::number(cue.number));
            const QPointF shift = target.center() - bounds.center();
            // The shift is applied first, in the mark's own coordinates, and centres the number on
            // the picture. The mark's transform then places and turns both together.
            o.setTransform(QTransform::fromTranslate(shift.x(), shift.y()) * t);
            o.fillPath(text, Qt::white);
        }
        o.end();
        p.drawImage(0, 0, overlay);
        m_circularOverlay = overlay;
        m_scaledCircularOverlay = overlay;
        return;
    }
    for (int i = 0; i < m_cues.size(); ++i) {
        const AudioCue& cue = m_cues[i];
        // The dot is drawn one step, 1/96 of the length, early unless that would fall before the
        // start: in 240 s a cue at 10 s is drawn at 7.5 s, and one at 1 s stays there.
        const double pp = cue.seconds - m_length / 96 >= 0 ? cue.seconds - m_length / 96 : cue.seconds;
        const double r = (pp * 360.0 / m_length + 270.0) * M_PI / 180.0;
        // The radius is 12 pixels short, the size of the dot, so that it stays inside the widget
        // on the right and at the bottom.
        const int px = int(std::cos(r) * (w / 2 - 12) + w / 2);
        const int py = int(std::sin(r) * (h / 2 - 12) + h / 2);
        const QColor c = i != m_hovered ? QColor(255, 10, 10) : m_pressed ? QColor(90, 90, 255) : QColor(90, 90, 128);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(c);
        p.drawEllipse(QRect(px, py, 12, 12));
    }
}

void songpos_view::paintSongEnd(QPainter& p, int w, int h, double pos)
{
    // Only a playing deck 1 or 2 gets the alert. The evaluation below also starts and stops its
    // timers, so the alert begins with a paint and not with a position report.
    if ((m_channel != 1 && m_channel != 2) || m_stopped)
        return;
    // The played part blinks.
    if (m_songEnd.evaluate(pos, m_length, true) && m_length > 0)
        p.fillRect(QRect(QPoint(0, 0), QPoint(int(w * pos / m_length + 0.5) - 1, h - 1)), QColor(230, 80, 80, 200));
}

// The alert connects its timers to this slot and the next by name, so renaming either would
// compile and then fail to connect at run time.
void songpos_view::song_end_alert_time_timedout()
{
    m_songEnd.alertTimedOut();
}

void songpos_view::song_end_duration_timedout()
{
    m_songEnd.blinkTimedOut();
}

// ---- mouse -------------------------------------------------------------------------

bool songpos_view::event(QEvent* event)
{
    return QWidget::event(event);
}

void songpos_view::send(UIActionEnum action, UIValueEnum kind, double number, const QString& text)
{
    control_value v;
    v.kind = kind;
    v.number = number;
    v.text = text;
    emit do_action(action, m_channel, v);
}

// Finds the first cue mark under the point with the placing used for painting, so a change to one
// has to be made in the other. The colour waveform has no marks to hit. A paint is asked for only
// when the hovered cue changes.
void songpos_view::update_over_cue(QPoint at)
{
    const int before = m_hovered;
    m_hovered = -1;
    if (!m_cues.isEmpty() && m_length > 0) {
        const QSize hit = m_cueNormal.isNull() ? QSize(3, 3) : m_cueNormal.size();
        for (int i = 0; i < m_cues.size() && m_hovered < 0; ++i) {
            const AudioCue& cue = m_cues[i];
            if (m_type == 1) {
                if (cueTransform(cue, width(), height()).mapRect(QRectF(QPointF(0, 0), QSizeF(hit))).contains(at))
                    m_hovered = i;
            } else if (m_type == 0) {
                const int x = int(width() * cue.seconds / m_length - hit.width() / 2);
                if (QRect(x, 0, hit.width(), height()).contains(at))
                    m_hovered = i;
            }
        }
    }
    if (m_hovered != before)
        update();
}

void songpos_view::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        handlePressEvent(event->position().toPoint());
}

void songpos_view::mouseMoveEvent(QMouseEvent* event)
{
    handleMoveEvent(event->position().toPoint());
}

void songpos_view::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        handleReleaseEvent(event->position().toPoint());
}

void songpos_view::leaveEvent(QEvent*)
{
    // A point outside the widget clears the hover.
    if (m_mouse && m_length != 0)
        update_over_cue(QPoint(-1, -1));
}

void songpos_view::handlePressEvent(QPoint at)
{
    if (!m_mouse || m_length == 0)
        return;
    // The cue found by the last move takes precedence. m_pressed stays false, so the release that
    // follows does not send a song position as well.
    if (m_hovered >= 0 && m_hovered < m_cues.size()) {
        send(UI_goto_cue, VALUE_auto, m_cues[m_hovered].number);
        return;
    }
    // The band where the loop was last drawn takes the press, also once the loop is
    // cleared, until the next reset.
    if (m_loopBand.contains(at)) {
        // A press on the loop may become a drag of the loop. m_pressed is set too, so letting go
        // without dragging still sends the position under the pointer.
        m_pressPoint = at;
        m_loopDragCandidate = true;
        m_pressed = true;
        return;
    }
    if (m_type == 1) {
        const QRect outer(QPoint(0, 0), QPoint(width() - 1, height() - 1));
        // Only the ring's rim, 15 pixels wide, takes the press: the point must lie in the outer
        // ellipse and not in the inner one.
        const QRect inner(QPoint(15, 15), QPoint(width() - 16, height() - 16));
        auto inside = [](const QRect& r, QPoint pt) {
            if (r.width() <= 0 || r.height() <= 0)
                return false;
            const double rx = r.width() / 2.0, ry = r.height() / 2.0;
            const double dx = (pt.x() - (r.left() + rx)) / rx, dy = (pt.y() - (r.top() + ry)) / ry;
            return dx * dx + dy * dy <= 1.0;
        };
        if (inside(outer, at) && !inside(inner, at)) {
            m_pressed = true;
            m_pointer = at;
        }
        return;
    }
    m_pressed = true;
    m_pointer = at;
}

void songpos_view::handleMoveEvent(QPoint at)
{
    if (!m_mouse || m_length == 0)
        return;
    const QRect& band = m_loopBand;
    if (m_loop.length > 0 && band.contains(at))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    // Seeking starts once the pointer moves outside the loop band, so movement within the band
    // stays free for dragging the loop.
    if (m_pressed && !m_dragging && !band.contains(at))
        m_dragging = true;
    if (!m_dragging) {
        if (m_loopDragCandidate && band.contains(at)
            && (at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            auto* data = new QMimeData;
            // The drag carries the channel number as text, which tells the receiver whose loop it
            // is.
            data->setText(QString::number(m_channel));
            run_move_drag(this, data);
            // With the press forgotten, a release after the drag does not send a song position.
            m_pressed = false;
            m_loopDragCandidate = false;
            return;
        }
        update_over_cue(at);
        return;
    }
    // A drag only moves the drawn play line; the engine hears of the new position at the release.
    m_pointer = at;
    update();
}

void songpos_view::handleReleaseEvent(QPoint at)
{
    if (!m_mouse || m_length == 0 || !m_pressed)
        return;
    double v = 0;
    if (m_type == 0 || m_type == 2) {
        const int w = std::max(1, width());
        float f = float(at.x()) / float(w);
        if (isRecordBuffer() && m_window > 0) {
            // The place in the window is converted to a share of what has been recorded. With a
            // window of 1700 blocks and 1200 available, the middle is block 850 and gives 850 /
            // 1200, about 0.708. A place beyond the recorded part is held at block 1200 and gives
            // 1.
            int b = int(f * m_window);
            if (m_available < 1)
                f = float(b) / float(m_window);
            else {
                b = std::min(b, m_available);
                f = float(b) / float(m_available);
            }
        }
        v = int(f * 32766.0f);
    } else if (m_type == 1) {
        // The pointer stored by the press or the drag counts here, not the release point. Three
        // o'clock is step 24 of 96; in a 240 s track that is 60 s, sent as 8191. The position is
        // cut to whole seconds.
        const double a = ringAngle(m_pointer);
        int s = int(int(((360.0 - a) * 96.0 / 360.0) * m_length) / 96);
        s = std::clamp(s, 0, std::max(0, int(m_length)));
        v = int(float(s) * 32766.0f / float(m_length));
        qDebug().noquote() << s << "--" << v;
    }
    // A drag can end outside the widget, left or right, so the value is held to the range 0 to
    // 32766.
    if (v > 32765)
        v = 32766;
    if (v < 0)
        v = 0;
    send(UI_song_pos, VALUE_set, v);
    m_pressed = false;
    m_dragging = false;
    m_loopDragCandidate = false;
}

void songpos_view::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_mouse)
        return;
    runContextMenu(event->pos(), event->globalPos());
}

void songpos_view::runContextMenu(QPoint local, QPoint global)
{
    // The hover is refreshed first, so the menu belongs to the mark under the pointer and not to
    // the one of the last move.
    update_over_cue(local);
    // The index is copied because moves and engine reports can change m_hovered while the menu or
    // the window is open.
    const int index = m_hovered;
    if (index < 0 || index >= m_cues.size())
        return;
    const QStringList entries = {tr("Rename"), tr("Delete")};
    int chosen = -1;
    if (menuChooser()) {
        chosen = menuChooser()(entries, global);
    } else {
        QMenu menu(this);
        for (const QString& e : entries)
            menu.addAction(e);
        if (QAction* a = menu.exec(global))
            chosen = int(menu.actions().indexOf(a));
    }
    if (chosen == 0) {
        rename_cue_window window(this, m_cues[index].name);
        window.activateWindow();
        bool accepted;
        if (renameAnswerer())
            accepted = renameAnswerer()(window);
        else
            accepted = window.exec() == QDialog::Accepted;
        // The cue list may have become shorter while the window was open, so the index is tested
        // again before use.
        if (accepted && index < m_cues.size())
            send(UI_set_cue_name, VALUE_auto, m_cues[index].number, window.nameField()->text());
    } else if (chosen == 1 && index < m_cues.size()) {
        send(UI_delete_cue, VALUE_auto, m_cues[index].number);
    }
}

} // namespace dj::view
