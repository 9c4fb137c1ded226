/*
 * Maps a float range linearly onto the slider's integer positions and keeps the exact float beside
 * the position. Position changes, by hand or by code, arrive in newValue(), which derives the
 * float unless setNewValue() has just stored it, then emits floatValueChanged. With limits on,
 * positions outside them are pushed back, and the limit positions report their own exact values.
 */
#include "audio/ui/effects/CustomSlider.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

CustomSlider::CustomSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    m_value = float(value());
    m_position = float(value());
    m_lower = float(minimum());
    m_upper = float(maximum());
    m_limitMinPos = m_limitMinValue = float(minimum());
    m_limitMaxPos = m_limitMaxValue = float(maximum());
    connect(this, &QSlider::valueChanged, this, &CustomSlider::newValue);
}

void CustomSlider::setNewValue(float v)
{
    if (m_integer)
        v = std::floor(v + 0.5f);
    if (!(m_upper < m_lower))
        v = std::clamp(v, m_lower, m_upper);
    // Rounds to the nearest position: with a range of 0 to 1 on positions 0 to 100, 0.504 goes to
    // 50. An empty float range takes the minimum, avoiding a division by zero.
    const float target = m_upper == m_lower
                             ? float(minimum())
                             : std::floor(float(minimum()) + (v - m_lower) * float(maximum() - minimum()) /
                                                                 (m_upper - m_lower) + 0.5f);
    m_position = target;
    m_value = v;
    if (value() != int(target)) {
        // Tells newValue() to keep m_value as stored; otherwise 0.504 would be recomputed from
        // position 50 as 0.5.
        m_setInProgress = true;
        setValue(int(target));
        m_setInProgress = false;
    } else {
        // QSlider sends no valueChanged when the position stays the same, so the new float is
        // announced here.
        emit floatValueChanged(v);
    }
}

void CustomSlider::newValue(int position)
{
    if (m_limited && (float(position) < m_limitMinPos || float(position) > m_limitMaxPos)) {
        setValue(int(float(position) < m_limitMinPos ? m_limitMinPos : m_limitMaxPos));
        return;
    }
    m_position = float(position);
    if (m_setInProgress)
        m_setInProgress = false;
    else
        m_value = maximum() == minimum()
                      ? m_lower
                      : m_lower + (m_upper - m_lower) * float(position - minimum()) / float(maximum() - minimum());
    if (m_limited && float(position) == m_limitMinPos)
        m_value = m_limitMinValue;
    else if (m_limited && float(position) == m_limitMaxPos)
        m_value = m_limitMaxValue;
    if (parentWidget())
        parentWidget()->update();
    emit floatValueChanged(m_value);
}

void CustomSlider::setFloatRange(float a, float b)
{
    m_lower = std::min(a, b);
    m_upper = std::max(a, b);
    // Neither moves the slider nor emits; a caller follows with setNewValue() to bring position
    // and value together.
    m_value = m_lower;
}

void CustomSlider::setLimit(float pa, float pb, float va, float vb)
{
    m_limitMinPos = std::min(pa, pb);
    m_limitMaxPos = std::max(pa, pb);
    m_limitMinValue = std::min(va, vb);
    m_limitMaxValue = std::max(va, vb);
    update();
}

void CustomSlider::sliderChange(QAbstractSlider::SliderChange change)
{
    QSlider::sliderChange(change);
    if (m_limited && change == QAbstractSlider::SliderValueChange &&
        (float(value()) < m_limitMinPos || float(value()) > m_limitMaxPos)) {
        const float v = float(value());
        setValue(int(std::fabs(v - m_limitMinPos) <= std::fabs(v - m_limitMaxPos) ? m_limitMinPos : m_limitMaxPos));
        return;
    }
    update();
}

void CustomSlider::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging on past an end no longer changes the position, so no valueChanged comes; the exact
    // end value is set and sent again here.
    if (isSliderDown()) {
        const float pos = float(value());
        if (m_limited && (pos == m_limitMinPos || pos == m_limitMaxPos)) {
            m_value = pos == m_limitMinPos ? m_limitMinValue : m_limitMaxValue;
            emit floatValueChanged(m_value);
        } else if (!m_limited && (value() == minimum() || value() == maximum())) {
            m_value = value() == minimum() ? m_lower : m_upper;
            emit floatValueChanged(m_value);
        }
    }
    QSlider::mouseMoveEvent(event);
}
