/*
 * Places one deck's beats as pixel marks on a strip of the skin and paints them. The constructor
 * cuts the pictures, app_settings_changed rebuilds their scaled, deck-coloured copies, and
 * draw_beats turns the grid kept by update_beat_info into m_visible. paintEvent works from that
 * stored state, so a new grid with beats shows nothing new until the next draw_beats. The time
 * signature and first downbeat are stored along with the marks and belong to them, not to the
 * newest grid.
 */
#include "view/cbg.h"

#include "app/app_settings.h"
#include "model/rhythm.h"
#include "view/skin_geometry.h"

#include <QPainter>
#include <QRegion>

#include <cmath>

namespace dj::view::rhythm {

namespace {

// Seconds per block, widened from float and so slightly below 0.01. Beats and the play position
// are divided by the same value and stay aligned.
constexpr double kBlock = double(0.01f);

QBitmap bitmapOf(const QImage& image)
{
    return image.isNull() ? QBitmap() : QBitmap::fromImage(image.convertToFormat(QImage::Format_Mono));
}

} // namespace

cbg::cbg(QWidget* parent, const dj::model::rhythm* model, QImage* texture, int deck)
    : QWidget(parent), m_deck(deck)
{
    // No model, or a deck other than 0 and 1, gives a default record instead of reading outside
    // the model's cbg entries.
    const dj::model::cbg_info info = model && deck >= 0 && deck < 2 ? model->cbg[deck] : dj::model::cbg_info();
    m_pos = skin_relative_pos(parent, info.cbg_pos);
    m_size = info.cbg_size.expandedTo(QSize(0, 0));
    setGeometry(QRect(m_pos, m_size));
    // Without a background picture of its own, the strip takes the piece of the texture at its own
    // skin place.
    const QImage background = picture_present(info.cbg_background_pos)
                                  ? cut_picture(texture, info.cbg_background_pos, m_size)
                                  : cut_picture(texture, info.cbg_pos, m_size);
    if (!background.isNull())
        m_background = QPixmap::fromImage(premultiplied(background));
    m_activeGraph = premultiplied(cut_picture(texture, info.cbg_active_graph_pos, m_size));
    m_inactiveGraph = premultiplied(cut_picture(texture, info.cbg_inactive_graph_pos, m_size));
    m_deckMaskGraph = bitmapOf(cut_picture(texture, info.cbg_deck_mask_graph_pos, m_size));
    m_beatMask = bitmapOf(cut_picture(texture, info.cbg_deck_mask, info.cbg_deck_mask_size));
    m_beatGraphic = premultiplied(cut_picture(texture, info.cbg_beat, info.cbg_deck_mask_size));
    m_scaledBackground = m_background;
    m_scaledActive = m_activeGraph;
    m_scaledInactive = m_inactiveGraph;
    setObjectName(QStringLiteral("cbg_view"));
    connect(&global_settings, &app_settings::settings_changed, this, &cbg::app_settings_changed);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void cbg::resize_received(float x_scale, float y_scale)
{
    if (width() <= 0 || height() <= 0)
        return;
    // The new geometry must be set first, because the scaled copies are made at size().
    setGeometry(skin_scaled_rect(m_pos, m_size, x_scale, y_scale));
    app_settings_changed(SETTINGS_SKIN);
}

void cbg::app_settings_changed(SettingsCategory_enum category)
{
    if (category != SETTINGS_SKIN || width() <= 0 || height() <= 0)
        return;
    if (!m_deckMaskGraph.isNull())
        m_deckLayer = deck_colour_layer(m_deckMaskGraph, size(), m_deck + 1);
    // The deck colour goes down first and the skin picture over it, so the colour shows where the
    // picture is transparent.
    auto tinted = [&](const QImage& graph) {
        QImage out(size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        if (!m_deckLayer.isNull())
            p.drawImage(out.rect(), m_deckLayer);
        p.drawImage(out.rect(), graph);
        return out;
    };
    if (!m_background.isNull()) {
        QPixmap pix(size());
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        if (!m_deckLayer.isNull())
            p.drawImage(pix.rect(), m_deckLayer);
        p.drawPixmap(pix.rect(), m_background);
        p.end();
        m_scaledBackground = pix;
    }
    if (!m_activeGraph.isNull())
        m_scaledActive = tinted(m_activeGraph);
    if (!m_inactiveGraph.isNull())
        m_scaledInactive = tinted(m_inactiveGraph);
}

void cbg::update_beat_info(const dj::AUDIOBPMResults& results)
{
    m_results = results;
    m_changed = true;
    if (results.beats.isEmpty() && !m_visible.isEmpty()) {
        // A deck without beats shows none: the old marks go now, not at the next grid.
        m_visible.clear();
        m_firstDownbeat = -1;
        m_lastOffset = -1.0;
        update();
    }
}

// Visible beats are consecutive grid beats, so downbeats repeat every m_timeSignature marks from
// the first one. With a signature of 4, downbeatIndex 0 and grid beat 6 leftmost, m_firstDownbeat
// is 2 and marks 2, 6 and 10 match. With no downbeat in view it is -1, which no remainder equals.
bool cbg::isDownbeat(int visibleIndex) const
{
    return m_timeSignature != 0 && visibleIndex % m_timeSignature == m_firstDownbeat;
}

void cbg::draw_beats(double position, double b, bool front, bool inSync)
{
    if (b <= 0)
        return;
    const float w = float(width());
    // The grid pixel at the left edge, chosen so that the play position falls in the middle. At
    // width 400, b 2 and position 10 s, the position lies near pixel 500, x0 is about 300 and a
    // beat at 10 s lands at about 200.
    const float x0 = float(-w * 0.5 + position / (b * kBlock));
    if (double(x0) == m_lastOffset && !m_changed && inSync == m_inSync && front == m_front)
        return;
    m_inSync = inSync;
    m_front = front;
    m_lastOffset = x0;
    m_changed = false;
    m_visible.clear();
    m_firstDownbeat = -1;
    m_timeSignature = m_results.timeSignature;
    const int sig = m_results.timeSignature;
    for (int k = 0; k < m_results.beats.size(); ++k) {
        const float fx = float((m_results.beats[k].position / kBlock) / b - x0);
        // Beats are taken as sorted by time, so the first one past the right edge ends the search.
        if (fx >= w)
            break;
        if (fx >= 0) {
            const bool down = sig != 0 && k % sig == m_results.downbeatIndex;
            if (m_firstDownbeat < 0 && down)
                m_firstDownbeat = int(m_visible.size());
            m_visible.append(fx);
        }
    }
    update();
}

void cbg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int h = height();
    if (m_inSync)
        p.fillRect(rect(), QColor(90, 190, 210));
    else if (!m_scaledBackground.isNull())
        p.drawPixmap(rect(), m_scaledBackground);
    else
        p.fillRect(rect(), Qt::black);
    if (m_visible.isEmpty())
        return;
    const QImage& graph = m_front ? m_scaledActive : m_scaledInactive;
    if (graph.isNull()) {
        p.setPen(QPen(m_front ? QColor(0, 128, 0) : QColor(255, 0, 0), 1));
        p.setBrush(Qt::NoBrush);
        for (int j = 0; j < m_visible.size(); ++j) {
            const int x = int(m_visible[j]);
            p.drawRect(QRect(x, 0, isDownbeat(j) ? 7 : 3, h - 2)); // outline over x .. x + 3 (or + 7)
        }
        return;
    }
    QImage marks(size(), QImage::Format_ARGB32_Premultiplied);
    marks.fill(Qt::transparent);
    QPainter m(&marks);
    QRegion clip;
    if (m_beatGraphic.isNull() && m_beatMask.isNull()) {
        for (double x : m_visible) {
            const int left = int(x - 2.0);
            // Both corners belong to the rectangle, so a mark is 4 pixels wide: a beat at 200
            // covers 198 to 201.
            clip += QRect(QPoint(left, 0), QPoint(left + 3, h - 1));
        }
        // The graph spans the whole strip and is clipped to the marks, so each mark shows the part
        // of the picture at its own place.
        m.setClipRegion(clip);
        m.drawImage(marks.rect(), graph);
    } else if (m_beatGraphic.isNull()) {
        const QRegion shape(m_beatMask);
        for (double x : m_visible)
            clip += shape.translated(int(x - 3.0), 0);
        m.setClipRegion(clip);
        m.drawImage(marks.rect(), graph);
    } else {
        const QBitmap shapeBits = !m_beatMask.isNull() ? m_beatMask : QBitmap::fromImage(m_beatGraphic.createAlphaMask());
        const QRegion shape(shapeBits);
        for (double x : m_visible)
            clip += shape.translated(int(x - 2.0 + 0.5), 0);
        m.setClipRegion(clip);
        m.drawImage(marks.rect(), m_beatGraphic);
    }
    m.end();
    p.drawImage(0, 0, marks);
}

} // namespace dj::view::rhythm
