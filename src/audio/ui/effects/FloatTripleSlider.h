#pragma once
// The three-cursor slider of every filter pane: a parameter's minimum, value and maximum
// on one scale between two outer limits. The value cursor is held between the other two.
// Changes are reported with signalChangeValue(value, minimum, maximum, changeMask), the mask
// holding the cursors changed since the last report: bit 0 the value, bit 1 the minimum,
// bit 2 the maximum. The first setValues reports nothing. While a cursor is held the shared
// pop-up shows its exact value, which can also be typed there.

#include "audio/ui/effects/CustomSlider.h"

#include <QWidget>

class QSignalMapper;
class SinglePopUp;

class Ui_FloatTripleSlider {
public:
    CustomSlider* _maxFloatSlider = nullptr;
    CustomSlider* _valFloatSlider = nullptr;
    CustomSlider* _minFloatSlider = nullptr;
    void setupUi(QWidget* form);
};

// The one style of all three rows (a grey handle on a transparent groove).
extern QString sliderMinStyle, sliderMaxStyle, sliderValStyle;

class FloatTripleSlider : public QWidget {
    Q_OBJECT
public:
    explicit FloatTripleSlider(QWidget* parent = nullptr);
    ~FloatTripleSlider() override;

    // Outer limits first, then the minimum, maximum and value cursors.
    void setValues(float lower, float upper, float minimum, float maximum, float value);
    void returnInt(bool on);
    void enableMinMax(bool on);
    void showPopUpVal(float value);

    CustomSlider* minRow() const { return m_ui->_minFloatSlider; }
    CustomSlider* maxRow() const { return m_ui->_maxFloatSlider; }
    CustomSlider* valueRow() const { return m_ui->_valFloatSlider; }
    float value() const { return m_ui->_valFloatSlider->getValue(); }
    float minimum() const { return m_ui->_minFloatSlider->getValue(); }
    float maximum() const { return m_ui->_maxFloatSlider->getValue(); }
    int changeMask() const { return m_mask; }

signals:
    void signalChangeValue(float value, float minimum, float maximum, int changeMask);
    void signalChangeThePopUp(float value, float minimum, float maximum);
    void updateValLimit(float minimumPosition, float maximumPosition, float minimumValue, float maximumValue);

public slots:
    void setPopUpMin(float value);
    void setPopUpMax(float value);
    void setPopUpVal(float value);
    void popUpOn(int row);
    void setCursorValue(float value);
    void setLimitCursorValue(float value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void popUpPart(const QString& name, CustomSlider* row, float value);
    bool rowHeld() const;
    void emitLimits();

    QString m_popUpOwner;
    float m_lastValue = 0;
    float m_lastMin = 999999.f;
    float m_lastMax = -999999.f;
    QSignalMapper* m_mapper = nullptr;
    int m_mask = 0;
    bool m_initialising = true;
    bool m_integer = false;
    bool m_clamping = false;
    Ui_FloatTripleSlider* m_ui = nullptr;
};
