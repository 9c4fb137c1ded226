#include "view/rhythm_view.h"

#include "app/app_settings.h"
#include "app/helpers.h"
#include "app/sysutils.h"
#include "model/rhythm.h"
#include "view/cbg.h"
#include "view/engine_feed.h"
#include "view/skin_geometry.h"
#include "view/waveform_pixels.h"

#include <QCursor>
#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj::view {

namespace {

constexpr double kBlock = double(0.01f);

// The darkening over the middle of the waveform, top to bottom.
constexpr int kShadingAlphas[26] = {4,  8,  12, 16, 18, 22, 26, 30, 32, 36, 36, 38, 40,
                                    40, 38, 36, 36, 32, 30, 26, 22, 18, 16, 12, 8,  4};

QImage shadingColumn()
{
    QImage column(1, 26, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 26; ++y)
        column.setPixel(0, y, qRgba(0, 0, 0, kShadingAlphas[y]));
    return column;
}

// The slowest paint of the process so far, in seconds.
double& slowestPaint()
{
    static double seconds = 0;
    return seconds;
}

int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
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
            if (deck.cueFont.pointSizeF() > 0)
                deck.cueFont.setPointSizeF(deck.cueFont.pointSizeF() * getDpiYRatio());
            deck.cueFontColour = model->cue_font_color[d];
        }
        m_indicator = cut_picture(texture, model->pos_indicator, model->pos_indicator_size);
    }
    m_half = QImage(QSize(std::max(1, m_skinSize.width()), std::max(1, m_skinSize.height() / 2)),
                    QImage::Format_ARGB32_Premultiplied);
    m_half.fill(Qt::transparent);
    for (int d = 0; d < 2; ++d)
        if (model && model->cbg[d].cbg_size.width() > 0 && model->cbg[d].cbg_size.height() > 0)
            m_decks[size_t(d)].bar = new rhythm::cbg(parent, model, texture, d);

    setMouseTracking(true);
    setObjectName(QStringLiteral("rhythm_view"));
    connect(&global_settings, &app_settings::settings_changed, this, &rhythm_view::app_settings_changed);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &rhythm_view::frameTick);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    app_settings_changed(SETTINGS_GENERAL);
}

rhythm_view::~rhythm_view()
{
    for (Deck& d : m_decks)
        delete d.bar.data();
}

// ---- scaling and skin graphics -------------------------------------------------------

void rhythm_view::resizeEvent(QResizeEvent*) {}

void rhythm_view::resize_received(float sx, float sy)
{
    setGeometry(skin_scaled_rect(m_skinPos, m_skinSize, sx, sy));
    if (!m_background.isNull()) {
        m_backgroundImage = m_background.scaled(size().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation);
        m_scaledBackground = QPixmap::fromImage(m_backgroundImage);
    }
    for (Deck& d : m_decks)
        if (d.bar)
            d.bar->resize_received(sx, sy);
    rebuildSkinGraphics();
    const int w = int(float(m_skinSize.width()) * sx);
    const int h = int(float(m_skinSize.height()) * sy);
    if (w > 0 && h > 0) {
        m_half = QImage(w, std::max(1, int(float(m_skinSize.height()) * sy * 0.5f)), QImage::Format_ARGB32_Premultiplied);
        m_half.fill(Qt::transparent);
        if (!m_indicator.isNull())
            m_scaledIndicator = m_indicator.scaled(m_indicator.width(), std::max(1, int(m_indicator.height() * sy)),
                                                   Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_shading = shadingColumn().scaled(1, std::max(1, int(h * 0.5f)), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_shadingAlpha.assign(size_t(m_shading.height()), 0);
        for (int y = 0; y < m_shading.height(); ++y)
            m_shadingAlpha[size_t(y)] = qAlpha(m_shading.pixel(0, y));
    }
}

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

namespace {
// Steps without a move before the frame timer stops: half a second at 60 frames a second.
constexpr int kStillFrames = 30;
} // namespace

void rhythm_view::connectAnimationSource()
{
    // Exactly one source steps the scrolling: the frame timer with smooth animation, the
    // position report without. With the frame timer the report only starts it again.
    m_frameTimer.stop();
    m_smooth = global_settings.smooth_animation;
    if (m_smooth) {
        // A frame timer keeps the window moving whether or not anything else wakes the
        // event loop.
        const double fps = global_settings.target_fps > 1 ? global_settings.target_fps : 60.0;
        m_frameTimer.setInterval(std::max(1, int(1000.0 / fps)));
    }
    if (!m_positionConnected) {
        m_positionConnected = true;
        engine_feed::instance()->followPositions(this, &rhythm_view::received_audio_position_changed);
    }
    wakeAnimation();
}

void rhythm_view::wakeAnimation()
{
    m_stillFrames = 0;
    if (m_smooth && !m_frameTimer.isActive())
        m_frameTimer.start();
}

void rhythm_view::frameTick()
{
    received_anim_position_changed();
    if (m_moved)
        m_stillFrames = 0;
    else if (++m_stillFrames >= kStillFrames)
        m_frameTimer.stop();  // both decks still: the next move starts it again
}

// ---- engine messages ---------------------------------------------------------------

void rhythm_view::resetDeck(int number)
{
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
    const int number = channel >= 100000 ? channel / 100000 : channel;
    if (number != 1 && number != 2)
        return;
    wakeAnimation();  // a play, a stop, a new track, tempo, beats: the next steps show it
    Deck& deck = m_decks[size_t(number - 1)];
    switch (property) {
    case AUDIO_track_length: {
        deck.record = payload_or_default<AUDIOLength>(value);
        deck.length = deck.record.length;
        deck.blocks = deck.record.midPeaks ? deck.record.blocks : 0;
        deck.colourCount = deck.record.colours ? deck.record.blocks : 0;
        break;
    }
    case AUDIO_cue_set: {
        const AudioCue cue = payload_or_default<AudioCue>(value);
        auto it = std::find_if(deck.cues.begin(), deck.cues.end(), [&](const AudioCue& c) { return c.number == cue.number; });
        if (it != deck.cues.end())
            *it = cue;
        else
            deck.cues.append(cue);
        break;
    }
    case AUDIO_cue_removed: {
        const int cueNumber = value.toInt();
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
        if (property == AUDIO_track_unloaded) {
            // An unloaded deck has no track to scroll: its record goes too, so that it
            // draws as a deck that never had one (a load that failed after the unload
            // brings no new record).
            deck.record = AUDIOLength();
            deck.length = 0;
            deck.position = -1.0;
        }
        // A still deck paints only on request: the change shows now.
        update();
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
        m_deckOrder.erase(std::remove(m_deckOrder.begin(), m_deckOrder.end(), number), m_deckOrder.end());
        m_deckOrder.push_back(number);
        m_selectedDeck = number;
        break;
    case AUDIO_stretch_ratio: {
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

void rhythm_view::received_audio_position_changed(AUDIOEnum, int, QVariant value)
{
    if (!m_smooth) {
        received_anim_position_changed();
        return;
    }
    // A deck that moved starts the frame timer again.
    const AudioSongPos pos = payload_or_default<AudioSongPos>(value);
    if (pos.v[0] != m_reported[0] || pos.v[1] != m_reported[1]) {
        m_reported = {pos.v[0], pos.v[1]};
        wakeAnimation();
    }
}

void rhythm_view::received_anim_position_changed()
{
    bool changed = false;
    m_moved = false;
    for (int d = 1; d <= 2; ++d) {
        Deck& deck = m_decks[size_t(d - 1)];
        const double b = blocksPerPixel(d);
        deck.position = engine_feed::instance()->deckSecondPosition(d);
        if (deck.position != m_read[size_t(d - 1)]) {
            m_read[size_t(d - 1)] = deck.position;
            m_moved = true;
        }
        const int i = int((deck.position / kBlock) / b);
        if (m_channel >= 100000 && m_channel / 100000 == d) {
            if (i != deck.lastIndex) {
                const int k = deck.blocks != 0 ? i % deck.blocks : i;
                if (k != deck.lastIndex) {
                    deck.lastIndex = k;
                    changed = true;
                }
            }
            deck.position = deck.lastIndex * b * kBlock;
        } else if (m_channel == d || m_channel <= 0) {
            if (i != deck.lastIndex) {
                deck.lastIndex = i;
                changed = true;
            }
        }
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
    const bool accepted = channel == m_channel || channel == 0
                          || ((channel == 1 || channel == 2) && m_channel == 0 && m_decks[size_t(channel - 1)].bar);
    if (!accepted)
        return;
    const double n = value.number;
    float z = float(m_zoom);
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
    wakeAnimation();
}

void rhythm_view::received_ui_action(UIActionEnum, int, control_value)
{
    wakeAnimation();
}

void rhythm_view::repaint_if_needed() {}

// ---- painting ------------------------------------------------------------------------

bool rhythm_view::showsDeck(int deck) const
{
    return m_channel <= 0 || m_channel == deck || (m_channel >= 100000 && m_channel / 100000 == deck);
}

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
    if (b < 2) {
        const int block = int(index * b);
        v = block < n ? mids[block] : 0;
    } else {
        const int first = int(index * b);
        for (int j = 0; j < b; ++j) {
            const int block = first + j;
            if (block >= n)
                break;
            v = std::max(v, mids[block]);
        }
    }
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
        qDebug() << "rhythm_view slowest paint" << took;
    }
}

void rhythm_view::paintColour(QPainter& p)
{
    const int w = width(), h = height();
    if (m_frame.size() != size())
        m_frame = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // The frame is composed in image memory: the background, then each deck's columns
    // (the upper half and its mirror image below), then the shading over the middle.
    if (!m_backgroundImage.isNull() && m_backgroundImage.size() == m_frame.size())
        std::memcpy(m_frame.bits(), m_backgroundImage.constBits(), size_t(m_frame.sizeInBytes()));
    else
        m_frame.fill(Qt::black);
    const int ih = std::min(m_half.height(), m_frame.height());
    const int iw = std::min(m_half.width(), m_frame.width());
    const int mirror = (h - (h % 2)) - 1;  // the row that row 0 is mirrored to
    const qsizetype stride = m_frame.bytesPerLine() / 4;
    QRgb* const bits = reinterpret_cast<QRgb*>(m_frame.bits());
    auto put = [](QRgb* px, QRgb src) {
        const int a = qAlpha(src);
        if (a == 255)
            *px = src;
        else if (a != 0) {
            const int k = 255 - a;
            const QRgb d = *px;
            *px = qRgba(qRed(src) + qRed(d) * k / 255, qGreen(src) + qGreen(d) * k / 255,
                        qBlue(src) + qBlue(d) * k / 255, a + qAlpha(d) * k / 255);
        }
    };
    for (int d : {1, 2}) {
        const Deck& deck = m_decks[size_t(d - 1)];
        if (!showsDeck(d) || !deck.hasPeakData())
            continue;
        const double b = blocksPerPixel(d);
        const double s = b * kBlock;
        const float x0 = float(-w / 2.0 + (deck.position / kBlock) / b);
        const int loopA = int((deck.loop.start / kBlock) / b - x0);
        const int loopLen = int((deck.loop.length / kBlock) / b);
        const bool looping = deck.loop.length > 0;
        const bool beats = !deck.bpm.beats.isEmpty() && deck.bpm.bpm > 0;
        const double k = beats ? (60.0 / deck.bpm.bpm) / s : 0;
        const double f = beats ? deck.bpm.beats.first().position / s : 0;
        const unsigned int* colours = deck.record.colours ? deck.record.colours.data() : nullptr;
        const int count = deck.colourCount;
        const QRgb loopRed = qRgba(109, 20, 20, 255);
        for (int x = 0; x < iw; ++x) {
            const int i = int(float(x) + x0 + 0.5f);
            const float v = get_zoomed_peak(d - 1, i);
            const int n = std::max(1, int(v * ih));
            int t = ih - n;
            int block = int(b * i);
            if (m_channel >= 100000 && count > 0 && block >= count)
                block %= count;
            unsigned int q = (block < 0 || block >= count || !colours) ? 0u : colours[block];
            if (beats) {
                const int m = roundHalfUp((i - f) / k);
                if (m >= 0 && m < deck.bpm.beats.size() && std::lround(deck.bpm.beats[m].position / s) == i) {
                    t = 2;
                    q = 0xFFB9B9B9u;
                }
            }
            const bool inLoop = looping && x > loopA && x < loopA + loopLen;
            const QRgb below = qPremultiply(inLoop ? (q ^ 0x0FFFFFFFu) : q);
            const int top = std::clamp(t, 0, ih);
            // Rows mirrored below the middle exist down to the frame's last row.
            const int mirrored = std::min(ih, mirror + 1);
            auto row = [&](int y, QRgb src) {
                put(bits + qsizetype(y) * stride + x, src);
                if (y < mirrored && mirror - y < m_frame.height())
                    put(bits + qsizetype(mirror - y) * stride + x, src);
            };
            if (inLoop)
                for (int y = 0; y < top; ++y)
                    row(y, loopRed);
            for (int y = top; y < ih; ++y)
                row(y, below);
        }
        // The middle of the waveform a little darker.
        for (int r = 0; r < int(m_shadingAlpha.size()); ++r) {
            const int y = h / 4 + r;
            const int a = m_shadingAlpha[size_t(r)];
            if (y < 0 || y >= m_frame.height() || a == 0)
                continue;
            QRgb* row = bits + qsizetype(y) * stride;
            for (int x = 0; x < m_frame.width(); ++x)
                put(row + x, qRgba(0, 0, 0, a));
        }
    }
    p.drawImage(0, 0, m_frame);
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
    std::vector<int> overlapHeight(both ? size_t(std::max(1, w)) : 0, 0);
    int lastLoopA = 0, lastLoopLen = 0;
    for (size_t order = 0; order < m_deckOrder.size(); ++order) {
        const int d = m_deckOrder[order];
        const Deck& deck = m_decks[size_t(d - 1)];
        if (!(m_channel <= 0 || m_channel == d) || !deck.hasPeakData())
            continue;
        const QImage& source = d == m_selectedDeck     ? deck.scaledGraph
                               : !deck.unselected.isNull() ? deck.scaledUnselected
                                                           : deck.scaledGraph;
        if (source.isNull())
            continue;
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
            const int n = std::max(0, int(v * gh));
            for (int y = 0; y < gh - n; ++y)
                reinterpret_cast<QRgb*>(copy.scanLine(y))[x] = 0;
            if (both && x < int(overlapHeight.size()))
                overlapHeight[size_t(x)] = last ? std::max(overlapHeight[size_t(x)], gh - n) : gh - n;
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
            if (!(fx >= 0 && fx < w))
                continue;
            if (labelBoxes) {
                p.setPen(QColor(64, 64, 64, 200));
                p.setBrush(QColor(64, 64, 64, 200));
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
                p.drawLine(int(fx), 0, int(fx), h);
                p.drawText(QPoint(int(fx + 2), 10), cue.name);
            }
        }
    }
}

void rhythm_view::paintSongEnd(QPainter& p)
{
    if (m_channel != 1 && m_channel != 2)
        return;
    const Deck& deck = m_decks[size_t(m_channel - 1)];
    if (deck.notPlaying) {
        m_songEnd.stop();  // shown only while the deck plays: no blinking meanwhile
        return;
    }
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
    if (m_channel == 0)
        return m_selectedDeck;
    if (m_channel >= 100000)
        return m_channel / 100000;
    return m_channel;
}

void rhythm_view::sendScratch(UIValueEnum kind, double number, bool held)
{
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
    wakeAnimation();  // the scratch shows from its first move
    m_lastPointer = event->position().toPoint();
    if (learn_mode_on()) {
        // The whole gesture is offered to the mapping editor; the deck is not scratched.
        m_learning = true;
        control_value v;
        v.kind = VALUE_auto;
        v.pressed = true;
        v.extra = true;
        emit global_settings.control_learned(UI_scratch, mouseDeck(), v);
        return;
    }
    m_learning = false;
    sendScratch(VALUE_set, 0, true);
}

void rhythm_view::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int deck = mouseDeck();
    if (!m_dragging || (deck != 1 && deck != 2))
        return;
    const float amount = float((m_lastPointer.x() - at.x()) * m_zoom * m_decks[size_t(deck - 1)].stretch * 22.5
                               * 7.99951171875);
    m_lastPointer = at;
    if (m_learning)
        return;
    sendScratch(amount >= 0 ? VALUE_increment : VALUE_decrement, std::fabs(double(amount)), true);
}

void rhythm_view::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    releaseMouse();
    if (rect().contains(mapFromGlobal(QCursor::pos())) || underMouse())
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    m_dragging = false;
    if (m_learning) {
        m_learning = false;
        return;
    }
    sendScratch(VALUE_set, 0, false);
}

} // namespace dj::view
