#pragma once
// One cursor row of a filter pane's triple slider: a QSlider that carries a float value
// over its integer positions, with optional limit positions (the value row of a triple
// slider is held between the two outer cursors) and an integer mode.

#include <QSlider>

class CustomSlider : public QSlider {
    Q_OBJECT
public:
    explicit CustomSlider(QWidget* parent = nullptr);

    float getValue() const { return m_value; }
    float minRangeValue() const { return m_lower; }
    float maxRangeValue() const { return m_upper; }
    void setLimited(bool on) { m_limited = on; }
    bool isLimited() const { return m_limited; }
    void setIntegerMode(bool on) { m_integer = on; }
    bool integerMode() const { return m_integer; }

signals:
    void floatValueChanged(float value);

public slots:
    // Sets the value programmatically: rounded in integer mode, held to the float range,
    // the position moved to match.
    void setNewValue(float value);
    // Follows the slider's own position changes.
    void newValue(int position);
    // The float values at the two ends (the smaller one at the minimum position).
    void setFloatRange(float a, float b);
    // The limit positions and the exact values reported on them, each pair in any order.
    void setLimit(float positionA, float positionB, float valueA, float valueB);

protected:
    void sliderChange(QAbstractSlider::SliderChange change) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_limited = false;
    bool m_integer = false;
    float m_value = 0;
    float m_position = 0;
    float m_lower = 0, m_upper = 0;
    float m_limitMinPos = 0, m_limitMaxPos = 0;
    float m_limitMinValue = 0, m_limitMaxValue = 0;
    bool m_setInProgress = false;
};
