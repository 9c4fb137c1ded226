/*
 * Turns dragging in a two-dimensional pad into two control values, one per axis, and lets effect
 * reports move the thumb while no drag is going on. The mouse handlers keep m_thumb and
 * m_lastPointer in widget pixels and hand pointer positions to updateValues, which applies the
 * movement, repaints and emits do_action for the vertical binding, then for the horizontal one. In
 * the other direction received_audio_property_changed asks followedCoordinate for a pixel position
 * per axis and emits nothing, so a report does not come back as an action.
 */
#include "view/slider2d_view.h"

#include "app/app_settings.h"
#include "app/bus/effect_reports.h"
#include "model/slider2d.h"
#include "view/skin_geometry.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace dj::view {

namespace {

// Both ends of the parameter range count, so this test relies on the order of the UIActionEnum
// values between them.
bool takesEffectSlot(UIActionEnum action)
{
    return action == UI_sample_volume || (action >= UI_set_effect_param1 && action <= UI_set_limits_param2);
}

} // namespace

slider2d_view::slider2d_view(QWidget* parent, const dj::model::slider2d* model, QImage* texture)
    : QWidget(parent)
{
    if (model) {
        m_skinSize = model->size;
        m_skinPos = skin_relative_pos(parent, model->pos);
    }
    setGeometry(QRect(m_skinPos, m_skinSize));
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setMouseTracking(true);
    if (model) {
        m_background = cut_picture(texture, model->normal, model->size);
        m_thumbImage = cut_picture(texture, model->thumb_normal, model->thumb_size);
        const QImage mask = cut_picture(texture, model->mask, model->size);
        if (!mask.isNull())
            m_windowMask = QBitmap::fromImage(mask.convertToFormat(QImage::Format_Mono));
        m_deckMask = picture_present(model->deck_mask);
        m_horizontal = model->action_h;
        m_vertical = model->action_v;
    }
    m_currentBackground = m_background;
    m_currentThumb = m_thumbImage;
    if (m_vertical.value.kind == VALUE_string && m_vertical.value.text.isEmpty()) {
        m_vertical.value.kind = VALUE_set;
        m_horizontal.value.kind = VALUE_set;
    }
    // The skin's number names the effect slot; the number itself carries the position.
    if (takesEffectSlot(m_vertical.action))
        m_vertical.value.extra = m_vertical.value.number;
    if (takesEffectSlot(m_horizontal.action))
        m_horizontal.value.extra = m_horizontal.value.number;
    setObjectName(QStringLiteral("slider2d_view"));
    const int a = int(m_vertical.action);
    if (a >= 0 && a < int(UIActions.size()))
        setToolTip(QCoreApplication::translate("ActionString", UIActions[size_t(a)].help));
    m_thumb = m_lastPointer = QPoint(width() / 2, height() / 2);
    connect(&global_settings, &app_settings::settings_changed, this, &slider2d_view::app_settings_changed);
}

bool slider2d_view::event(QEvent* event)
{
    return QWidget::event(event);
}

void slider2d_view::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    setCursor(Qt::BlankCursor);
    m_lastPointer = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void slider2d_view::mouseMoveEvent(QMouseEvent* event)
{
    // updateValues measures the distance from m_lastPointer, so m_lastPointer is advanced only
    // afterwards; the other way round each step would be zero.
    if (m_pressed)
        updateValues(event->position().toPoint());
    m_lastPointer = event->position().toPoint();
    QWidget::mouseMoveEvent(event);
}

void slider2d_view::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    // m_pressed is already false, so this flag lets one last updateValues call through.
    m_finalUpdate = true;
    QCursor::setPos(mapToGlobal(m_thumb));
    setCursor(Qt::ArrowCursor);
    // Taking the release point as the last pointer position makes the final step zero: the thumb
    // stays where the pointer was just put, and both values are sent once more.
    m_lastPointer = event->position().toPoint();
    updateValues(event->position().toPoint());
    QWidget::mouseReleaseEvent(event);
    m_lastPointer = m_thumb;
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so it starts no
// drag, and the release after it finds m_pressed false and returns.
void slider2d_view::mouseDoubleClickEvent(QMouseEvent*) {}
void slider2d_view::enterEvent(QEnterEvent*) {}
void slider2d_view::leaveEvent(QEvent*) {}

void slider2d_view::updateValues(QPoint eventPos)
{
    if (!m_pressed && !m_finalUpdate)
        return;
    m_finalUpdate = false;
    m_thumb += eventPos - m_lastPointer;
    m_thumb.setX(std::clamp(m_thumb.x(), 0, width()));
    m_thumb.setY(std::clamp(m_thumb.y(), 0, height()));
    repaint();
    // A pad of no size has no position to report.
    if (width() <= 0 || height() <= 0)
        return;
    // Both axes run from 0 to 32766, with up as the larger vertical value. In a pad 200 wide and
    // 100 high, a thumb at (50, 25) gives floor(0.25 * 32766) = 8191 and floor(0.75 * 32766) =
    // 24574.
    m_horizontal.value.number = std::floor(double(m_thumb.x()) / width() * 32766);
    m_vertical.value.number = std::floor(double(height() - m_thumb.y()) / height() * 32766);
    emit do_action(m_vertical.action, m_vertical.chann, m_vertical.value);
    emit do_action(m_horizontal.action, m_horizontal.chann, m_horizontal.value);
}

int slider2d_view::followedCoordinate(const action_binding& record, int channel, const QVariant& payload,
                                      bool vertical) const
{
    const int action = int(record.action);
    if (action < UI_set_effect_param1 || action > UI_set_limits_param1 || record.chann != channel)
        return -1;
    const AUDIOEffectBankReport report = payload_or_default<AUDIOEffectBankReport>(payload);
    if (report.effects.isEmpty())
        return -1;
    int slot = report.current;
    const int n = record.value.extra.toInt();
    if (n != 0 && n < report.effects.size())
        slot = n - 1;
    // A slot or an effect index outside the lists moves nothing.
    if (slot < 0 || slot >= report.slotList.size())
        return -1;
    const int index = report.slotList[slot];
    const int param = action - UI_set_effect_param1;
    if (index < 0 || index >= report.effects.size() || param < 0 || param >= int(report.effects[index].params.size()))
        return -1;
    const double v = report.effects[index].params[size_t(param)].uiValue;
    // The inverse of the sum in updateValues: 0 lies at the bottom edge. In a pad 100 high, 16383
    // gives 100 - 50 = 50.
    if (vertical)
        return int(height() - v / 32766.0 * height());
    return int(std::floor(width() * v / 32766.0 + 0.5));
}

void slider2d_view::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    // Reports that arrive during a drag are dropped, since they would pull the thumb away from the
    // pointer's movement. Otherwise each axis is looked up by itself, and -1 leaves that axis
    // where it is.
    if (m_pressed || property != AUDIO_effects)
        return;
    const QPoint before = m_thumb;
    const int x = followedCoordinate(m_horizontal, channel, value, false);
    const int y = followedCoordinate(m_vertical, channel, value, true);
    if (x >= 0)
        m_thumb.setX(x);
    if (y >= 0)
        m_thumb.setY(y);
    // Only a thumb that moved is painted again.
    if (m_thumb != before)
        repaint();
}

void slider2d_view::received_private_ui_action(UIActionEnum, int, control_value) {}

void slider2d_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_SKIN && m_deckMask)
        repaint();
}

void slider2d_view::resize_received(float sx, float sy)
{
    // The geometry comes first because the scaling below reads the new height() and size(). It
    // starts from the unscaled pictures, so repeated resizes do not add up their losses.
    setGeometry(skin_scaled_rect(m_skinPos, m_skinSize, sx, sy));
    if (!m_background.isNull() && height() > 0)
        m_currentBackground = m_background.scaledToHeight(height(), Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!m_thumbImage.isNull())
        m_currentThumb = m_thumbImage.scaledToHeight(std::max(1, int(m_thumbImage.height() * sy)), Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!m_windowMask.isNull())
        setMask(scaled_mask(m_windowMask, size()));
    repaint();
}

void slider2d_view::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_background.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(0, 0, m_currentBackground);
    if (m_thumbImage.isNull()) {
        p.setBrush(QBrush(QColor(55, 200, 125), Qt::Dense4Pattern));
        p.drawEllipse(QRect(QPoint(m_thumb.x() - 15, m_thumb.y() - 15), QPoint(m_thumb.x() + 14, m_thumb.y() + 14)));
    } else {
        p.drawImage(m_thumb, m_currentThumb);
    }
}

} // namespace dj::view
