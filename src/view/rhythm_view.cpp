/*
 * Draws scrolling waveforms for up to two decks, with the play position fixed at the middle
 * column, and turns horizontal drags into scratch actions. Engine messages fill one Deck record
 * per deck; a separate position step moves each deck and asks for a repaint only when a waveform
 * has shifted by a pixel. Painting reads those records in one of two styles, chosen by m_type:
 * composed pixel by pixel, or cut out of skin pictures. m_channel decides which decks a view
 * listens to and shows. The scaled pictures follow the widget's size, so they are rebuilt after
 * each change of geometry.
 */
#include "view/rhythm_view.h"

#include "app/app_settings.h"
#include "app/helpers.h"
#include "app/sysutils.h"
#include "model/rhythm.h"
#include "view/cbg.h"
#include "view/engine_feed.h"
#include "view/skin_geometry.h"
#include "view/waveform_pixels.h"

#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dj::view {

namespace {

// Seconds covered by one peak block. The float 0.01f widens to slightly less than 0.01, so 1.0 /
// kBlock lies just above 100 and truncates to block 100, not 99.
constexpr double kBlock = double(0.01f);

// The darkening over the middle of the waveform, top to bottom.
constexpr int kShadingAlphas[26] = {4,  8,  12, 16, 18, 22, 26, 30, 32, 36, 36, 38, 40,
                                    40, 38, 36, 36, 32, 30, 26, 22, 18, 16, 12, 8,  4};

QImage shadingColumn()
{
    // Black has the same value premultiplied or not, so qRgba can be stored directly. One column
    // is enough because the shading changes only from row to row.
    QImage column(1, 26, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 26; ++y)
        column.setPixel(0, y, qRgba(0, 0, 0, kShadingAlphas[y]));
    return column;
}

// The slowest paint of the process so far, in seconds.
double& slowestPaint()
{
    // One value for all views of the process; paintEvent reads and raises it through the returned
    // reference.
    static double seconds = 0;
    return seconds;
}

int roundHalfUp(double v)
{
    // Halves go up on both sides of zero: 2.5 gives 3 and -0.5 gives 0, where std::round would
    // give -1.
    return int(std::floor(v + 0.5));
}

// Each colour channel of an opaque row times keep / 255 (black at alpha 255 - keep over
// it), the alpha left at 255: the shading band's rows, the widest work of a frame.
void darkenRow(QRgb* row, int count, uint keep)
{
    // At keep 255 this is 256, which leaves a channel as it was. Alpha 40 means keep 215 and m
    // 216, so a channel of 200 becomes 200 * 216 >> 8 = 168.
    const uint m = (keep * 256 + 127) / 255; // keep / 255 in 1/256ths
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Four pixels at a time, each byte widened to 16 bits. The fourth lane of each pixel is alpha;
    // its factor 256 followed by the shift by 8 restores it. The largest product, 255 * 256 =
    // 65280, still fits in 16 unsigned bits, so the low half from mullo is the whole result.
    const __m128i factor = _mm_setr_epi16(short(m), short(m), short(m), 256, short(m), short(m), short(m), 256);
    for (; x + 4 <= count; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), factor), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), factor), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // The last one to three pixels, or the whole row without SSE2, with the same rounding as above
    // so that no seam shows.
    for (; x < count; ++x) {
        const QRgb px = row[x];
        row[x] = qRgb(int(qRed(px) * m >> 8), int(qGreen(px) * m >> 8), int(qBlue(px) * m >> 8));
    }
}

} // namespace

rhythm_view::rhythm_view(QWidget* parent, const dj::model::rhythm* model, QImage* texture)
    : QWidget(parent)
{
    if (model) {
        m_skinSize = model->size;
        m_skinPos = skin_relative_pos(parent, model->pos);
        m_channel = model->chann;
        m_type = model->type;
    }
    setGeometry(QRect(m_skinPos, m_skinSize));
    if (model) {
        // Without a picture of its own, the background is the part of the texture lying under the
        // element's own position.
        m_background = premultiplied(picture_present(model->normal) ? cut_picture(texture, model->normal, model->size)
                                                                    : cut_picture(texture, model->pos, model->size));
        for (int d = 0; d < 2; ++d) {
            Deck& deck = m_decks[size_t(d)];
            deck.graph = premultiplied(cut_picture(texture, model->graph_pos[d], model->size));
            deck.unselected = premultiplied(cut_picture(texture, model->graph_unselected_pos[d], model->size));
            deck.overlap = premultiplied(cut_picture(texture, model->graph_all_pos[d], model->size));
            const QImage mask = cut_picture(texture, model->deck_mask[d], model->size);
            if (!mask.isNull())
                deck.deckMask = QBitmap::fromImage(mask.convertToFormat(QImage::Format_Mono));
            deck.cueGraphic = premultiplied(cut_picture(texture, model->cue_graph_pos[d], model->cue_size[d]));
            deck.graphColour = model->graph_color[d];
            deck.unselectedColour = model->graph_unselected_color[d];
            deck.overlapColour = model->graph_all_color[d];
            deck.cueFont = model->cue_font[d];
            // pointSizeF() is -1 for a font sized in pixels; such a font is left unscaled.
            if (deck.cueFont.pointSizeF() > 0)
                deck.cueFont.setPointSizeF(deck.cueFont.pointSizeF() * getDpiYRatio());
            deck.cueFontColour = model->cue_font_color[d];
        }
        m_indicator = cut_picture(texture, model->pos_indicator, model->pos_indicator_size);
    }
    // Painting takes only the width and height of this image: the number of columns and the height
    // of a full peak above the middle. Both are kept at 1 or more so that the image is not null.
    m_half = QImage(QSize(std::max(1, m_skinSize.width()), std::max(1, m_skinSize.height() / 2)),
                    QImage::Format_ARGB32_Premultiplied);
    m_half.fill(Qt::transparent);
    for (int d = 0; d < 2; ++d)
        if (model && model->cbg[d].cbg_size.width() > 0 && model->cbg[d].cbg_size.height() > 0)
            m_decks[size_t(d)].bar = new rhythm::cbg(parent, model, texture, d);

    setMouseTracking(true);
    setObjectName(QStringLiteral("rhythm_view"));
    connect(&global_settings, &app_settings::settings_changed, this, &rhythm_view::app_settings_changed);
    // Qt now skips clearing the widget before a paint, so the colour display has to cover each
    // pixel itself, which its opaque frame does.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // The first call is made by hand: it reads the alert time and connects the source that steps
    // the scrolling, which would otherwise wait for a settings change.
    app_settings_changed(SETTINGS_GENERAL);
}

rhythm_view::~rhythm_view()
{
    // The bars were built with this view's parent, not with the view, so they are deleted here by
    // hand. Deleting a null pointer does nothing, so a deck without a bar needs no check.
    for (Deck& d : m_decks)
        delete d.bar.data();
}

// ---- scaling and skin graphics -------------------------------------------------------

void rhythm_view::resizeEvent(QResizeEvent*) {}

void rhythm_view::resize_received(float sx, float sy)
{
    // Must come first: the background and the skin graphics below are scaled to size(), which this
    // call changes.
    setGeometry(skin_scaled_rect(m_skinPos, m_skinSize, sx, sy));
    if (!m_background.isNull()) {
        const QImage scaled = m_background.scaled(size().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation);
        m_scaledBackground = QPixmap::fromImage(scaled);
        // The colour display's first layer, over black (the widget paints every pixel): an
        // opaque frame goes to the window as a plain copy.
        m_backgroundImage = QImage(scaled.size(), QImage::Format_RGB32);
        m_backgroundImage.fill(Qt::black);
        QPainter(&m_backgroundImage).drawImage(0, 0, scaled);
    }
    for (Deck& d : m_decks)
        if (d.bar)
            d.bar->resize_received(sx, sy);
    rebuildSkinGraphics();
    const int w = int(float(m_skinSize.width()) * sx);
    const int h = int(float(m_skinSize.height()) * sy);
    // A scale that rounds either side down to zero keeps the previous half image, indicator and
    // shading.
    if (w > 0 && h > 0) {
        m_half = QImage(w, std::max(1, int(float(m_skinSize.height()) * sy * 0.5f)), QImage::Format_ARGB32_Premultiplied);
        m_half.fill(Qt::transparent);
        if (!m_indicator.isNull())
            m_scaledIndicator = m_indicator.scaled(m_indicator.width(), std::max(1, int(m_indicator.height() * sy)),
                                                   Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // The 26 rows are stretched over half the widget's height: at h = 100 there are 50 rows,
        // each repeating the nearest of the 26 alphas. They are copied into m_shadingAlpha so that
        // painting need not read pixels back.
        m_shading = shadingColumn().scaled(1, std::max(1, int(h * 0.5f)), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_shadingAlpha.assign(size_t(m_shading.height()), 0);
        for (int y = 0; y < m_shading.height(); ++y)
            m_shadingAlpha[size_t(y)] = qAlpha(m_shading.pixel(0, y));
    }
}

// Makes a picture of the widget's current size: the graph stretched over the deck's colour layer,
// or a plain colour if the skin has no graph (black if that colour is invalid too).
QImage rhythm_view::scaledGraphOf(const Deck& deck, const QImage& graph, const QColor& colour) const
{
    QImage out(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    if (graph.isNull()) {
        out.fill(colour.isValid() ? colour : QColor(Qt::black));
        return out;
    }
    out.fill(Qt::transparent);
    QPainter p(&out);
    if (!deck.deckLayer.isNull())
        p.drawImage(out.rect(), deck.deckLayer);
    p.drawImage(out.rect(), graph);
    return out;
}

void rhythm_view::rebuildSkinGraphics()
{
    // Runs for a new size and for changed skin settings. The colour layer comes before the three
    // graphs, since scaledGraphOf paints it beneath them.
    for (int d = 0; d < 2; ++d) {
        Deck& deck = m_decks[size_t(d)];
        if (!deck.deckMask.isNull()) {
            deck.deckLayer = deck_colour_layer(deck.deckMask, size().expandedTo(QSize(1, 1)), d + 1);
            repaint();
        }
        deck.scaledGraph = scaledGraphOf(deck, deck.graph, deck.graphColour);
        deck.scaledUnselected = scaledGraphOf(deck, deck.unselected, deck.unselectedColour);
        deck.scaledOverlap = scaledGraphOf(deck, deck.overlap, deck.overlapColour);
    }
}

void rhythm_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_SKIN) {
        rebuildSkinGraphics();
        return;
    }
    if (category != SETTINGS_GENERAL)
        return;
    m_songEnd.alertTime = global_settings.song_end_alert;
    connectAnimationSource();
}

void rhythm_view::connectAnimationSource()
{
    // Exactly one source steps the scrolling: with smooth animation every pass of the GUI
    // event loop (when it has handled its events and is about to wait), else the engine's
    // 33 ms position report.
    disconnect(m_positionConnection);
    // This function runs again whenever the general settings arrive, so without dropping the old
    // connections each run would add one more step per pass.
    disconnect(m_blockConnection);
    m_positionConnection = {};
    m_blockConnection = {};
    m_smooth = global_settings.smooth_animation;
    if (m_smooth) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
            m_blockConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                        &rhythm_view::received_anim_position_changed);
    } else {
        m_positionConnection =
            engine_feed::instance()->followPositions(this, &rhythm_view::received_audio_position_changed);
    }
}

// ---- engine messages ---------------------------------------------------------------

void rhythm_view::resetDeck(int number)
{
    // number is 1 or 2; callers check it. deck.record still holds the old track's peaks, but with
    // blocks at 0 get_zoomed_peak returns 0 for each index. m_beatsInSync belongs to both decks
    // and is cleared by a reset of either.
    Deck& deck = m_decks[size_t(number - 1)];
    deck.lastIndex = 0;
    deck.cues.clear();
    deck.blocks = 0;
    deck.colourCount = 0;
    deck.bpm.beats.clear();
    m_beatsInSync = false;
    if (deck.bar)
        deck.bar->update_beat_info(deck.bpm);
    deck.loop = AUDIOLoop();
    deck.notPlaying = true;
}

void rhythm_view::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    // Decides whether the message concerns this view. At m_channel 0 or below it takes both decks.
    // At 1 or 2 it takes its own deck in full, but only the loaded, unloaded, stretch and beat
    // messages of the other one: view 1 ignores a pause of deck 2 yet follows its stretch ratio.
    // From 100000 up the channel must match exactly.
    const int w = m_channel;
    bool taken = false;
    if (w <= 2 && (channel == 1 || channel == 2)) {
        if (w <= 0 || w == channel)
            taken = true;
        else
            taken = property == AUDIO_loaded_file || property == AUDIO_stretch_ratio || property == AUDIO_bpm_results
                    || property == AUDIO_track_unloaded;
    } else if (w >= 100000 && channel == w) {
        taken = true;
    }
    if (!taken)
        return;
    // Large channels map to decks by division: 100000 is deck 1 and 200000 is deck 2. Anything
    // else, such as 300000, is turned away below before it can index m_decks.
    const int number = channel >= 100000 ? channel / 100000 : channel;
    if (number != 1 && number != 2)
        return;
    Deck& deck = m_decks[size_t(number - 1)];
    switch (property) {
    case AUDIO_track_length: {
        deck.record = payload_or_default<AUDIOLength>(value);
        deck.length = deck.record.length;
        // A missing array counts as zero blocks, so range checks against these counts also cover
        // the case of no data.
        deck.blocks = deck.record.midPeaks ? deck.record.blocks : 0;
        deck.colourCount = deck.record.colours ? deck.record.blocks : 0;
        break;
    }
    case AUDIO_cue_set: {
        const AudioCue cue = payload_or_default<AudioCue>(value);
        // A cue number occurs once in the list: a moved or renamed cue replaces its old entry
        // instead of being drawn twice.
        auto it = std::find_if(deck.cues.begin(), deck.cues.end(), [&](const AudioCue& c) { return c.number == cue.number; });
        if (it != deck.cues.end())
            *it = cue;
        else
            deck.cues.append(cue);
        break;
    }
    case AUDIO_cue_removed: {
        const int cueNumber = value.toInt();
        // toInt() gives 0 for a value that is no number, so 0 removes nothing.
        for (int i = 0; i < deck.cues.size(); ++i)
            if (cueNumber != 0 && deck.cues[i].number == cueNumber) {
                deck.cues.removeAt(i);
                break;
            }
        break;
    }
    case AUDIO_loaded_file:
    case AUDIO_track_unloaded:
        resetDeck(number);
        break;
    case AUDIO_play:
        deck.notPlaying = false;
        update();
        break;
    case AUDIO_pause:
        deck.notPlaying = true;
        break;
    case AUDIO_stop:
        deck.position = 0.0;
        deck.notPlaying = true;
        break;
    case AUDIO_deck_selected:
        // The order is the painting order, with the selected deck last and so on top: selecting 1
        // turns 1, 2 into 2, 1. Erasing first keeps each deck in the list once.
        m_deckOrder.erase(std::remove(m_deckOrder.begin(), m_deckOrder.end(), number), m_deckOrder.end());
        m_deckOrder.push_back(number);
        m_selectedDeck = number;
        break;
    case AUDIO_stretch_ratio: {
        // A value that does not convert becomes 0 and is refused, so the last usable ratio stays
        // in force for the scratch distances in mouseMoveEvent.
        const float ratio = float(value.toDouble());
        if (double(ratio) != deck.stretch && ratio > 0)
            deck.stretch = ratio;
        break;
    }
    case AUDIO_bpm_results:
        deck.bpm = payload_or_default<AUDIOBPMResults>(value);
        if (!deck.bpm.beats.isEmpty()) {
            if (deck.bar)
                deck.bar->update_beat_info(deck.bpm);
            update();
        }
        break;
    case AUDIO_loop:
        deck.loop = payload_or_default<AUDIOLoop>(value);
        break;
    case AUDIO_beats_in_sync:
        m_beatsInSync = value.toBool();
        break;
    default:
        break;
    }
}

void rhythm_view::received_audio_position_changed(AUDIOEnum, int, QVariant)
{
    // The report serves only as a clock tick. Its arguments are dropped, because the step asks
    // engine_feed for the position of both decks itself.
    received_anim_position_changed();
}

void rhythm_view::received_anim_position_changed()
{
    bool changed = false;
    for (int d = 1; d <= 2; ++d) {
        Deck& deck = m_decks[size_t(d - 1)];
        const double b = blocksPerPixel(d);
        deck.position = engine_feed::instance()->deckSecondPosition(d);
        // The position as a count of whole pixels from the start of the track. With 2 blocks per
        // pixel, 1.234 s is block 123.4 and pixel 61; no repaint is asked for until pixel 62.
        const int i = int((deck.position / kBlock) / b);
        if (m_channel >= 100000 && m_channel / 100000 == d) {
            if (i != deck.lastIndex) {
                // The index starts over after deck.blocks steps; with no blocks it is left alone,
                // since a remainder by zero is undefined.
                const int k = deck.blocks != 0 ? i % deck.blocks : i;
                if (k != deck.lastIndex) {
                    deck.lastIndex = k;
                    changed = true;
                }
            }
            // Snaps the position to the start of the pixel last recorded: pixel 61 at 2 blocks per
            // pixel gives 1.22 s. Painting then uses the wrapped position, not the raw one from
            // the engine.
            deck.position = deck.lastIndex * b * kBlock;
        } else if (m_channel == d || m_channel <= 0) {
            if (i != deck.lastIndex) {
                deck.lastIndex = i;
                changed = true;
            }
        }
        // The bar is told on each step, even if the waveform has not moved by a pixel. The last
        // deck in the order counts as the front one, so m_deckOrder must not be empty.
        if (!deck.bpm.beats.isEmpty() && deck.bar)
            deck.bar->draw_beats(deck.position, b, m_deckOrder.back() == d, m_beatsInSync);
    }
    if (changed)
        update();
}

void rhythm_view::received_private_ui_action(UIActionEnum action, int channel, control_value value)
{
    if (action != UI_zoom)
        return;
    // Channel 0 addresses all views. A view of both decks also obeys channels 1 and 2, provided
    // that deck has a bar.
    const bool accepted = channel == m_channel || channel == 0
                          || ((channel == 1 || channel == 2) && m_channel == 0 && m_decks[size_t(channel - 1)].bar);
    if (!accepted)
        return;
    const double n = value.number;
    float z = float(m_zoom);
    // Increments stop at 3.0 and decrements at 0.8. A set value maps the lower half of the range
    // to 1.0 and the upper half to 1.0 to 10.0: t = 0.75 gives 1 + 0.25 * 18 = 5.5. Other kinds
    // leave the zoom as it is.
    switch (value.kind) {
    case VALUE_increment:
        z = std::min(3.0f, float(m_zoom + n / 32766.0));
        break;
    case VALUE_decrement:
        z = std::max(0.8f, float(m_zoom - n / 32766.0));
        break;
    case VALUE_set: {
        const double t = n / 32766.0;
        z = t < 0.5 ? 1.0f : float(1.0 + (t - 0.5) * 2.0 * 9.0);
        break;
    }
    default:
        return;
    }
    m_zoom = z;
}

void rhythm_view::repaint_if_needed() {}

// ---- painting ------------------------------------------------------------------------

bool rhythm_view::showsDeck(int deck) const
{
    return m_channel <= 0 || m_channel == deck || (m_channel >= 100000 && m_channel / 100000 == deck);
}

// Height, from 0 to 1, of the waveform at pixel index, counted from the start of the track.
// Columns before the start or past the end get 0, which lets callers pass the index of any column
// without checking it.
float rhythm_view::get_zoomed_peak(int deckIndex, int index) const
{
    if (deckIndex < 0 || deckIndex > 1)
        return 0;
    const Deck& deck = m_decks[size_t(deckIndex)];
    const double b = blocksPerPixel(deckIndex + 1);
    const int n = deck.blocks;
    if (!deck.record.midPeaks || n <= 0 || index < 0 || index >= n / b)
        return 0;
    const float* mids = deck.record.midPeaks.data();
    float v = 0;
    // Below two blocks per pixel a single block is sampled.
    if (b < 2) {
        const int block = int(index * b);
        v = block < n ? mids[block] : 0;
    } else {
        // The highest of the covered blocks is taken, so a short peak survives when zoomed out. At
        // b = 2.5, index 4 covers blocks 10, 11 and 12 and index 5 starts at 12: ranges may share
        // a block but leave no gap.
        const int first = int(index * b);
        for (int j = 0; j < b; ++j) {
            const int block = first + j;
            if (block >= n)
                break;
            v = std::max(v, mids[block]);
        }
    }
    // Callers multiply this by a pixel height, so a peak above 1 must not reach past the top row.
    return std::clamp(v, 0.0f, 1.0f);
}

void rhythm_view::paintEvent(QPaintEvent*)
{
    const double started = Sys::GetSeconds();
    QPainter p(this);
    if (m_type == 0)
        paintColour(p);
    else
        paintNoColour(p);
    const double took = Sys::GetSeconds() - started;
    if (took > slowestPaint()) {
        slowestPaint() = took;
        qDebug() << took;
    }
}

void rhythm_view::paintColour(QPainter& p)
{
    const int w = width(), h = height();
    const QSize frameSize = size().expandedTo(QSize(1, 1));
    // The frame is kept between paints and made anew only for a new size. It has the same format
    // as m_backgroundImage, so at equal sizes the rows are equally long and the whole buffer can
    // be copied in one go.
    if (m_frame.size() != frameSize)
        m_frame = QImage(frameSize, QImage::Format_RGB32);
    // The frame is composed in image memory, opaque: the background, then each deck's
    // columns (the upper half and its mirror image below), then the shading over the middle.
    if (!m_backgroundImage.isNull() && m_backgroundImage.size() == m_frame.size())
        std::memcpy(m_frame.bits(), m_backgroundImage.constBits(), size_t(m_frame.sizeInBytes()));
    else
        m_frame.fill(Qt::black);
    const int fw = m_frame.width(), fh = m_frame.height();
    const int ih = std::min(m_half.height(), fh);
    const int iw = std::min(m_half.width(), fw);
    // Row y is mirrored to row mirror - y. At h = 101 mirror is 99, so rows 0 to 49 map to 99 down
    // to 50 and the odd last row 100 is left out.
    const int mirror = (h - (h % 2)) - 1;  // the row that row 0 is mirrored to
    // Rows mirrored below the middle exist down to the frame's last row.
    const int mirrored = std::clamp(std::min(ih, mirror + 1), 0, ih);
    const int firstMirrorInFrame = std::max(0, mirror - (fh - 1)); // rows above it mirror outside
    // Row length in pixels, not bytes, because the pointers below step by QRgb.
    const qsizetype stride = m_frame.bytesPerLine() / 4;
    QRgb* const bits = reinterpret_cast<QRgb*>(m_frame.bits());
    // src (premultiplied) over an opaque pixel.
    auto blend = [](QRgb d, QRgb src) {
        // Red 100 at alpha 128 over red 200: k is 127, and 100 + 200 * 127 / 255 gives 199.
        const uint k = 255 - qAlpha(src);
        return qRgb(qRed(src) + qRed(d) * k / 255, qGreen(src) + qGreen(d) * k / 255, qBlue(src) + qBlue(d) * k / 255);
    };
    // Rows y0 .. y1 - 1 of column x, and their mirror images, covered with src.
    auto fill = [&](int x, int y0, int y1, QRgb src) {
        const int a = qAlpha(src);
        if (a == 0 || y0 >= y1)
            return;
        // The mirrored rows are cut to those that lie inside the frame. As y grows the mirror
        // image moves up, which is why down loses a stride where up gains one.
        const int m0 = std::max(y0, firstMirrorInFrame), m1 = std::min(y1, mirrored);
        QRgb* up = bits + qsizetype(y0) * stride + x;
        QRgb* down = bits + qsizetype(mirror - m0) * stride + x;
        if (a == 255) {
            for (int y = y0; y < y1; ++y, up += stride)
                *up = src;
            for (int y = m0; y < m1; ++y, down -= stride)
                *down = src;
            return;
        }
        for (int y = y0; y < y1; ++y, up += stride)
            *up = blend(*up, src);
        for (int y = m0; y < m1; ++y, down -= stride)
            *down = blend(*down, src);
    };
    for (const int d : m_deckOrder) {
        const Deck& deck = m_decks[size_t(d - 1)];
        if (!showsDeck(d) || !deck.hasPeakData())
            continue;
        const double b = blocksPerPixel(d);
        const double s = b * kBlock;
        // Track pixel at the left edge, chosen so that the play position falls on the middle
        // column. With w = 400, 2 blocks per pixel and 10 s played, it is 500 - 200 = 300. Near
        // the start it is negative, and those columns stay without a peak.
        const float x0 = float(-w / 2.0 + (deck.position / kBlock) / b);
        // The loop in widget columns: in the same example a loop from 11 s lasting 1 s starts at
        // 550 - 300 = 250 and is 50 columns long.
        const int loopA = int((deck.loop.start / kBlock) / b - x0);
        const int loopLen = int((deck.loop.length / kBlock) / b);
        const bool looping = deck.loop.length > 0;
        const bool beats = !deck.bpm.beats.isEmpty() && deck.bpm.bpm > 0;
        // Pixels per beat and the pixel of the first beat: 120 bpm at 0.02 s per pixel gives 25.
        // The test for bpm above 0 keeps the division valid.
        const double k = beats ? (60.0 / deck.bpm.bpm) / s : 0;
        const double f = beats ? deck.bpm.beats.first().position / s : 0;
        const unsigned int* colours = deck.record.colours ? deck.record.colours.data() : nullptr;
        const int count = deck.colourCount;
        const QRgb loopRed = qRgba(109, 20, 20, 255);
        for (int x = 0; x < iw; ++x) {
            const int i = int(float(x) + x0 + 0.5f);
            const float v = get_zoomed_peak(d - 1, i);
            // At least one row, so silence still shows as a thin line at the middle if its block
            // has a colour.
            const int n = std::max(1, int(v * ih));
            int t = ih - n;
            int block = int(b * i);
            if (m_channel >= 100000 && count > 0 && block >= count)
                block %= count;
            // Colour 0 has alpha 0, so outside the track fill() draws nothing, unless the column
            // lies in a loop.
            unsigned int q = (block < 0 || block >= count || !colours) ? 0u : colours[block];
            if (beats) {
                // A steady tempo predicts which beat could fall on this column, which saves a
                // search of the list; the beat's stored position then has to round to this very
                // pixel. With k = 25 and f = 10, column i = 60 tests beat 2.
                const int m = roundHalfUp((i - f) / k);
                if (m >= 0 && m < deck.bpm.beats.size() && std::lround(deck.bpm.beats[m].position / s) == i) {
                    t = 2;
                    q = 0xFFB9B9B9u;
                }
            }
            const bool inLoop = looping && x > loopA && x < loopA + loopLen;
            const int top = std::clamp(t, 0, ih);
            if (inLoop)
                fill(x, 0, top, loopRed);
            // Inside a loop the colour is inverted along with the low four alpha bits: the beat
            // grey 0xFFB9B9B9 turns into 0xF0464646. fill() blends premultiplied values, hence the
            // conversion.
            fill(x, top, ih, qPremultiply(inLoop ? (q ^ 0x0FFFFFFFu) : q));
        }
        // The middle of the waveform a little darker: black at the band's alpha over it.
        for (int r = 0; r < int(m_shadingAlpha.size()); ++r) {
            // The band covers the middle half, rows 25 to 74 at h = 100. It is applied after each
            // drawn deck, so the deck behind is darkened once more when the front one follows.
            const int y = h / 4 + r;
            const uint a = uint(m_shadingAlpha[size_t(r)]);
            if (y < 0 || y >= fh || a == 0)
                continue;
            darkenRow(bits + qsizetype(y) * stride, fw, 255 - a);
        }
    }
    p.drawImage(0, 0, m_frame);
    // Marks and alert go over the finished frame, and the position indicator over both, so the
    // alert colour does not tint it.
    paintCueMarks(p, true);
    paintSongEnd(p);
    for (int d : {1, 2}) {
        const Deck& deck = m_decks[size_t(d - 1)];
        if ((d == m_channel || d * 100000 == m_channel) && deck.hasPeakData()) {
            if (!m_scaledIndicator.isNull())
                p.drawImage(QPointF(w * 0.5 - m_scaledIndicator.width() * 0.5, 1.0), m_scaledIndicator);
            break;
        }
    }
}

void rhythm_view::paintNoColour(QPainter& p)
{
    const int w = width();
    if (!m_scaledBackground.isNull())
        p.drawPixmap(0, 0, m_scaledBackground);
    const bool both = m_decks[0].hasPeakData() && m_decks[1].hasPeakData();
    // For each column, the first row at which both waveforms are present. Peaks of 60 and 40 rows
    // in a height of 100 start at rows 40 and 60, so the overlap begins at 60, the larger of the
    // two.
    std::vector<int> overlapHeight(both ? size_t(std::max(1, w)) : 0, 0);
    int lastLoopA = 0, lastLoopLen = 0;
    for (size_t order = 0; order < m_deckOrder.size(); ++order) {
        const int d = m_deckOrder[order];
        const Deck& deck = m_decks[size_t(d - 1)];
        if (!(m_channel <= 0 || m_channel == d) || !deck.hasPeakData())
            continue;
        const QImage& source = d == m_selectedDeck            ? deck.scaledGraph
                               : !deck.scaledUnselected.isNull() ? deck.scaledUnselected
                                                                 : deck.scaledGraph;
        if (source.isNull())
            continue;
        // The copy may share its pixels with the cached graph until scanLine() first writes to it;
        // it then detaches, so the cached graph stays whole for the next paint.
        QImage copy = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const double b = blocksPerPixel(d);
        const float x0 = float(-w / 2.0 + (deck.position / kBlock) / b);
        const int loopA = int((deck.loop.start / kBlock) / b - x0);
        const int loopLen = int((deck.loop.length / kBlock) / b);
        lastLoopA = loopA;
        lastLoopLen = loopLen;
        const int gh = copy.height();
        const bool last = order + 1 == m_deckOrder.size();
        for (int x = 0; x < copy.width(); ++x) {
            const int i = int(float(x) + x0 + 0.5f);
            const float v = get_zoomed_peak(d - 1, i);
            // The graph is cut to the waveform by clearing the rows above the peak. Unlike in the
            // colour display, a silent column may vanish altogether.
            const int n = std::max(0, int(v * gh));
            for (int y = 0; y < gh - n; ++y)
                reinterpret_cast<QRgb*>(copy.scanLine(y))[x] = 0;
            if (both && x < int(overlapHeight.size()))
                overlapHeight[size_t(x)] = last ? std::max(overlapHeight[size_t(x)], gh - n) : gh - n;
            // Here the columns outside the loop are dimmed, not those inside it. 0.29411766 is 75
            // / 255, which keeps the pixel premultiplied at its new alpha of 75: an opaque red of
            // 200 becomes 58.
            if (deck.loop.length > 0 && n > 0 && (x < loopA || x > loopA + loopLen)) {
                for (int y = gh - n; y < gh; ++y) {
                    QRgb& px = reinterpret_cast<QRgb*>(copy.scanLine(y))[x];
                    px = qRgba(int(qRed(px) * 0.29411766f), int(qGreen(px) * 0.29411766f), int(qBlue(px) * 0.29411766f), 75);
                }
            }
        }
        p.drawImage(rect(), copy);
    }
    if (both) {
        // The overlap picture comes from the front deck and covers both waveforms where they meet.
        // Its loop columns are those stored by the last deck drawn above.
        const Deck& front = m_decks[size_t(m_deckOrder.back() - 1)];
        const QImage& graph = !front.scaledOverlap.isNull() ? front.scaledOverlap : front.overlap;
        if (!graph.isNull()) {
            QImage copy = graph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            for (int x = 0; x < copy.width() && x < int(overlapHeight.size()); ++x) {
                for (int y = 0; y < overlapHeight[size_t(x)] && y < copy.height(); ++y)
                    reinterpret_cast<QRgb*>(copy.scanLine(y))[x] = 0;
                if (front.loop.length > 0 && (x < lastLoopA || x > lastLoopA + lastLoopLen))
                    for (int y = overlapHeight[size_t(x)]; y < copy.height(); ++y) {
                        QRgb& px = reinterpret_cast<QRgb*>(copy.scanLine(y))[x];
                        px = qRgba(int(qRed(px) * 0.29411766f), int(qGreen(px) * 0.29411766f),
                                   int(qBlue(px) * 0.29411766f), 75);
                    }
            }
            p.drawImage(rect(), copy);
        }
    }
    paintCueMarks(p, false);
    paintSongEnd(p);
}

void rhythm_view::paintCueMarks(QPainter& p, bool labelBoxes)
{
    const int w = width(), h = height();
    // Both decks are visited without asking m_channel, since the message filter already keeps the
    // other deck's cues out of a one-deck view.
    for (int d : {1, 2}) {
        const Deck& deck = m_decks[size_t(d - 1)];
        if (deck.cues.isEmpty())
            continue;
        const double b = blocksPerPixel(d);
        const float x0 = float(-w / 2.0 + (deck.position / kBlock) / b);
        p.setFont(deck.cueFont);
        const int ascent = QFontMetrics(deck.cueFont).ascent();
        const int gw = deck.cueGraphic.isNull() ? 0 : deck.cueGraphic.width();
        for (const AudioCue& cue : deck.cues) {
            const float fx = float((cue.seconds / kBlock) / b - x0);
            // Written as a negated range so that a NaN column is skipped too.
            if (!(fx >= 0 && fx < w))
                continue;
            if (labelBoxes) {
                p.setPen(QColor(64, 64, 64, 200));
                p.setBrush(QColor(64, 64, 64, 200));
                // The box starts one pixel left of the text drawn below and is as tall as the
                // font's ascent, so the label's baseline rests near its lower edge.
                p.drawRoundedRect(QRect(int(fx + 1 + gw / 2), 0, 35, ascent + 1), 5, 5);
            }
            p.setPen(deck.cueFontColour.isValid() ? deck.cueFontColour : QColor(Qt::white));
            if (!deck.cueGraphic.isNull()) {
                if (labelBoxes)
                    p.drawImage(QPoint(int(fx - gw / 2), 0), deck.cueGraphic);
                else
                    p.drawImage(QRect(int(fx - gw / 2), 0, gw, deck.cueGraphic.height()), deck.cueGraphic);
                p.drawText(QPoint(int(fx + 2 + gw / 2), ascent), cue.name);
            } else {
                // Without a cue graphic, a line over the full height marks the cue.
                p.drawLine(int(fx), 0, int(fx), h);
                p.drawText(QPoint(int(fx + 2), 10), cue.name);
            }
        }
    }
}

void rhythm_view::paintSongEnd(QPainter& p)
{
    // Only a view of deck 1 or 2 alone gives the alert; a view of both decks has no single track
    // end to warn of.
    if (m_channel != 1 && m_channel != 2)
        return;
    const Deck& deck = m_decks[size_t(m_channel - 1)];
    if (deck.notPlaying)
        return; // suspended while the deck stands; a running alert keeps its timers
    // The whole widget blinks.
    if (m_songEnd.evaluate(deck.position, deck.length, false))
        p.fillRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)), QColor(230, 80, 80, 200));
}

void rhythm_view::song_end_alert_time_timedout()
{
    m_songEnd.alertTimedOut();
}

void rhythm_view::song_end_duration_timedout()
{
    m_songEnd.blinkTimedOut();
}

// ---- scratching ----------------------------------------------------------------------

int rhythm_view::mouseDeck() const
{
    // A view of both decks scratches the selected one; the others scratch the deck they belong to.
    if (m_channel == 0)
        return m_selectedDeck;
    if (m_channel >= 100000)
        return m_channel / 100000;
    return m_channel;
}

void rhythm_view::sendScratch(UIValueEnum kind, double number, bool held)
{
    // A scratch is a set of 0 with pressed true, then increments or decrements while held, and at
    // the end a set of 0 with pressed false.
    control_value v;
    v.kind = kind;
    v.number = number;
    v.pressed = held;
    v.extra = true;
    emit do_action(UI_scratch, mouseDeck(), v);
}

void rhythm_view::enterEvent(QEnterEvent*)
{
    setCursor(Qt::OpenHandCursor);
}

void rhythm_view::leaveEvent(QEvent*)
{
    unsetCursor();
}

void rhythm_view::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::ClosedHandCursor);
    m_dragging = true;
    m_lastPointer = event->position().toPoint();
    if (learn_mode_on()) {
        // The press is offered to the mapping editor; what follows goes to the engine.
        control_value v;
        v.kind = VALUE_auto;
        v.pressed = true;
        v.extra = true;
        emit global_settings.control_learned(UI_scratch, mouseDeck(), v);
        return;
    }
    sendScratch(VALUE_set, 0, true);
}

void rhythm_view::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int deck = mouseDeck();
    if (!m_dragging || (deck != 1 && deck != 2))
        return;
    // Dragging to the left pulls later music to the middle, so it counts as positive. Ten pixels
    // left at zoom 1 and stretch 1 give about 1800; both factors scale that distance.
    const float amount = float((m_lastPointer.x() - at.x()) * m_zoom * m_decks[size_t(deck - 1)].stretch * 22.5
                               * 7.99951171875);
    // Each event sends only the distance since the last one. The sign travels as the kind, the
    // number itself being positive or zero.
    m_lastPointer = at;
    sendScratch(amount >= 0 ? VALUE_increment : VALUE_decrement, std::fabs(double(amount)), true);
}

void rhythm_view::mouseReleaseEvent(QMouseEvent* event)
{
    // Without a drag begun here there is no hold to end, so nothing is sent.
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    releaseMouse();
    // A drag can end outside the widget; the open hand returns only if the pointer is still over
    // it.
    if (rect().contains(mapFromGlobal(QCursor::pos())) || underMouse())
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    m_dragging = false;
    sendScratch(VALUE_set, 0, false);
}

} // namespace dj::view
