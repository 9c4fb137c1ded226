/*
 * Three stacked sliders act as one control: the outer two bound the middle one, and moving a bound
 * can push the middle cursor along. A change in a row enters setPopUpMin, setPopUpMax or
 * setPopUpVal, which compare it with the last value seen, gather change bits in m_mask and report
 * with signalChangeValue. Until setValues has run once, m_initialising mutes those reports. The
 * same slots place and open the shared pop-up, which opens only while a row is held.
 */
#include "audio/ui/effects/FloatTripleSlider.h"

#include "audio/ui/effects/SinglePopUp.h"

#include <QPainter>
#include <QSignalMapper>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Groove and pages stay transparent so that the band which paintEvent draws on the parent widget
// shows behind the handles.
QString rowStyle()
{
    return QStringLiteral(
        "QSlider::handle:horizontal {width: 18px; border: 1px solid #5c5c5c; border-radius: 3px; margin: -2px 0;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #d4d4d4, stop:1 #afafaf);}"
        "QSlider::handle:horizontal:disabled {background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
        " stop:0 #b4b4b4, stop:1 #8f8f8f);}"
        "QSlider::groove:horizontal {background: transparent; border: none;}"
        "QSlider::add-page:horizontal {background: transparent;}"
        "QSlider::add-page:horizontal:disabled, QSlider::sub-page:horizontal:disabled {background: transparent;}");
}
} // namespace

QString sliderMinStyle = rowStyle();
QString sliderMaxStyle = rowStyle();
QString sliderValStyle = rowStyle();

// The rows stack in the order they are made, maximum on top, value in the middle, minimum at the
// bottom, with no gaps, so that all three lie on the one painted band.
void Ui_FloatTripleSlider::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("FloatTripleSlider"));
    form->setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(form);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto row = [&](const char* name) {
        auto* s = new CustomSlider(form);
        s->setObjectName(QLatin1String(name));
        s->setOrientation(Qt::Horizontal);
        s->setMaximumHeight(8);
        layout->addWidget(s);
        return s;
    };
    _maxFloatSlider = row("_maxFloatSlider");
    _valFloatSlider = row("_valFloatSlider");
    _minFloatSlider = row("_minFloatSlider");
}

FloatTripleSlider::FloatTripleSlider(QWidget* parent) : QWidget(parent), m_ui(new Ui_FloatTripleSlider)
{
    m_ui->setupUi(this);
    // Makes the shared pop-up now if there is none: the rest of this class uses existing(), which
    // never creates it.
    SinglePopUp::instance();
    for (CustomSlider* r : {minRow(), maxRow(), valueRow()})
        r->setRange(0, 10000);
    minRow()->setStyleSheet(sliderMinStyle);
    maxRow()->setStyleSheet(sliderMaxStyle);
    valueRow()->setStyleSheet(sliderValStyle);
    // The pop-up follows the value cursor and the outer rows while it shows them.
    connect(this, &FloatTripleSlider::signalChangeThePopUp, this, [](float v, float mn, float mx) {
        if (SinglePopUp* p = SinglePopUp::existing())
            p->updateCursor(v, mn, mx);
    });
    // popUpPart returns early when the pop-up is already open for a row, so during a drag of an
    // outer cursor this connection is what keeps the shown number current.
    for (CustomSlider* r : {minRow(), maxRow()})
        connect(r, &CustomSlider::floatValueChanged, this, [](float v) {
            if (SinglePopUp* p = SinglePopUp::existing(); p && p->isVisible())
                p->updateVal(v);
        });
    valueRow()->setLimited(true);
    connect(this, &FloatTripleSlider::updateValLimit, valueRow(), &CustomSlider::setLimit);
    connect(minRow(), &CustomSlider::floatValueChanged, this, &FloatTripleSlider::setPopUpMin);
    connect(maxRow(), &CustomSlider::floatValueChanged, this, &FloatTripleSlider::setPopUpMax);
    connect(valueRow(), &CustomSlider::floatValueChanged, this, &FloatTripleSlider::setPopUpVal);
    m_mapper = new QSignalMapper(this);
    // These ids are the row numbers that popUpOn tests.
    m_mapper->setMapping(minRow(), 0);
    m_mapper->setMapping(maxRow(), 1);
    m_mapper->setMapping(valueRow(), 2);
    // A press that does not move the cursor changes no value, so the press itself has to open the
    // pop-up.
    for (CustomSlider* r : {minRow(), maxRow(), valueRow()})
        connect(r, &QSlider::sliderPressed, m_mapper, qOverload<>(&QSignalMapper::map));
    connect(m_mapper, &QSignalMapper::mappedInt, this, &FloatTripleSlider::popUpOn);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FloatTripleSlider::~FloatTripleSlider()
{
    // The pop-up is shared, so it is closed only when it belongs to one of these rows, and without
    // sending its number to a slider that is going away.
    if (SinglePopUp* p = SinglePopUp::existing(); p && p->isVisible() && p->owner() &&
                                                  (p->owner() == minRow() || p->owner() == maxRow() ||
                                                   p->owner() == valueRow()))
        p->unchangedHidePopUp();
    // This frees only the struct of pointers; the rows are child widgets and go with the QWidget
    // base.
    delete m_ui;
}

void FloatTripleSlider::setValues(float lower, float upper, float minimum, float maximum, float value)
{
    // In integer mode a slider position is the value itself, so the position range follows the
    // limits. int() drops fractions here.
    if (m_integer)
        for (CustomSlider* r : {minRow(), maxRow(), valueRow()})
            r->setRange(int(lower), int(upper));
    for (CustomSlider* r : {minRow(), maxRow(), valueRow()})
        r->setFloatRange(lower, upper);
    // The value goes last because it is clamped between the outer cursors. With old cursors at 0
    // and 1 and new values 2, 5 and 3, setting the value first would pull 3 back to 1.
    minRow()->setNewValue(minimum);
    maxRow()->setNewValue(maximum);
    valueRow()->setNewValue(value);
    // Mask bits gathered up to here are kept and go out with the next report.
    m_initialising = false;
}

bool FloatTripleSlider::rowHeld() const
{
    return minRow()->isSliderDown() || maxRow()->isSliderDown() || valueRow()->isSliderDown();
}

// Each bound is sent twice, as slider position and as float value. The pair is not sorted: with
// crossed cursors the first is the larger.
void FloatTripleSlider::emitLimits()
{
    emit updateValLimit(float(minRow()->value()), float(maxRow()->value()), minRow()->getValue(),
                        maxRow()->getValue());
}

void FloatTripleSlider::setPopUpMin(float v)
{
    // A press without movement arrives with an unchanged value and goes straight to the pop-up.
    // Otherwise the bit is set first, because setLimitCursorValue may report at once. Example:
    // value 4, maximum 8, minimum dragged from 2 to 6. The value cursor is pushed to 6, and
    // setPopUpVal reports (6, 6, 8) with mask 3.
    if (v != m_lastMin) {
        m_lastMin = v;
        m_mask |= 2;
        setLimitCursorValue(valueRow()->getValue());
        emitLimits();
    }
    popUpPart(QStringLiteral("Min"), minRow(), v);
}

void FloatTripleSlider::setPopUpMax(float v)
{
    // m_lastMax starts at -999999, and m_lastMin at 999999, so that the first value set on a row
    // counts as a change.
    if (v != m_lastMax) {
        m_lastMax = v;
        m_mask |= 4;
        setLimitCursorValue(valueRow()->getValue());
        emitLimits();
    }
    popUpPart(QStringLiteral("Max"), maxRow(), v);
}

void FloatTripleSlider::setLimitCursorValue(float v)
{
    // Set before the clamp so that setPopUpVal, called when the row moves to c, sees a difference
    // and reports it.
    m_lastValue = v;
    const float a = minRow()->getValue(), b = maxRow()->getValue();
    // The outer cursors may cross, and std::clamp needs its lower bound first, hence the min and
    // max.
    const float c = std::clamp(v, std::min(a, b), std::max(a, b));
    // Either the value row has to move, and the report then comes from setPopUpVal, or the report
    // is sent here. Doing both would announce one move twice.
    if (c != v) {
        valueRow()->setNewValue(c);
    } else if (!m_initialising) {
        emit signalChangeValue(v, a, b, m_mask);
        // Clears the minimum and maximum bits and leaves the value bit alone.
        m_mask &= ~6;
    }
}

void FloatTripleSlider::setPopUpVal(float v)
{
    if (m_clamping)
        return; // the value row answering the clamp below
    const float a = minRow()->getValue(), b = maxRow()->getValue();
    const float lo = std::min(a, b), hi = std::max(a, b);
    // Example with bounds 2 and 8 and a last value of 5: an incoming 9 becomes 8, the row is set
    // to 8, and (8, 2, 8) is reported with mask 1. Setting the row calls this slot again;
    // m_clamping makes that inner call return, so the report is sent once.
    if (v < lo || v > hi) {
        v = v < lo ? lo : hi;
        // The row's limits follow the outer cursors first, so that it can stand on the bound.
        emitLimits();
        m_clamping = true;
        valueRow()->setNewValue(v);
        m_clamping = false;
    }
    if (v != m_lastValue && !m_initialising) {
        m_mask |= 1;
        emit signalChangeValue(v, a, b, m_mask);
        m_mask = 0;
    }
    // While an outer row is dragged the value cursor merely follows, so the pop-up stays with the
    // dragged row. m_lastValue is then left for setLimitCursorValue to set on the next move.
    if (minRow()->isSliderDown() || maxRow()->isSliderDown() || v == m_lastValue)
        return;
    emit signalChangeThePopUp(v, a, b);
    m_lastValue = v;
    popUpPart(QStringLiteral("Center"), valueRow(), v);
}

// Takes a number typed in the pop-up. It is clamped, stored in m_lastValue and reported before the
// row moves, so that when the row answers with the same number setPopUpVal finds nothing new and
// does not report again.
void FloatTripleSlider::setCursorValue(float v)
{
    const float a = minRow()->getValue(), b = maxRow()->getValue();
    v = std::clamp(v, std::min(a, b), std::max(a, b));
    if (v == m_lastValue)
        return;
    m_lastValue = v;
    m_mask |= 1;
    emit signalChangeValue(v, a, b, m_mask);
    m_mask = 0;
    valueRow()->setNewValue(v);
}

// The value row goes to showPopUpVal instead of setPopUpVal, which returns early for an unchanged
// value and would not open the pop-up on a plain press.
void FloatTripleSlider::popUpOn(int row)
{
    if (row == 0)
        setPopUpMin(minRow()->getValue());
    else if (row == 1)
        setPopUpMax(maxRow()->getValue());
    else if (row == 2)
        showPopUpVal(valueRow()->getValue());
}

void FloatTripleSlider::showPopUpVal(float value) { popUpPart(QStringLiteral("Center"), valueRow(), value); }

void FloatTripleSlider::popUpPart(const QString& name, CustomSlider* row, float v)
{
    SinglePopUp* popUp = SinglePopUp::existing();
    if (!popUp)
        return;
    QWidget* host = window();
    // Only a held row may bring the shared pop-up into its window; a change made by the program
    // must not take it from another window.
    if (popUp->parentWidget() != host && rowHeld() && !m_initialising) {
        popUp->setParent(host);
        popUp->hide();
    }
    if (popUp->parentWidget() == host) {
        const QPoint origin = mapTo(host, QPoint(0, 0));
        const float span = row->maxRangeValue() - row->minRangeValue();
        // Centres roughly on the cursor, 20 pixels to the left of its position. With origin 100,
        // range 0 to 10, width 200 and v 2.5, the cursor is at 150 and x is 130. An empty range
        // would divide by zero, so the left edge is used.
        const int x = span == 0.f ? origin.x() - 20
                                  : int(float(origin.x()) + (v - row->minRangeValue()) * float(row->width()) / span) - 20;
        popUp->move(x, origin.y() - popUp->height());
    }
    // Already open for this row: it has been moved above, and refilling it would reset the opening
    // value that hidePopUp compares with.
    if (popUp->isVisible() && m_popUpOwner == name)
        return;
    if (!m_initialising && rowHeld()) {
        m_popUpOwner = name;
        popUp->showPopUp(row, name, v, m_integer);
        // The pop-up is a child of the window, so it must be lifted above its siblings to be seen.
        popUp->raise();
    }
}

void FloatTripleSlider::returnInt(bool on)
{
    if (on) {
        CustomSlider* v = valueRow();
        if (!(float(v->minimum()) == v->minRangeValue() && float(v->maximum()) == v->maxRangeValue())) {
            // Values and limits are read before the ranges change, then put back as whole numbers:
            // 2.7 becomes 2 and -2.7 becomes -2. As in setValues, the value cursor is restored
            // last.
            const int mn = int(minRow()->getValue()), mx = int(maxRow()->getValue()), val = int(v->getValue());
            const int lo = int(v->minRangeValue()), hi = int(v->maxRangeValue());
            for (CustomSlider* r : {minRow(), maxRow(), valueRow()})
                r->setRange(lo, hi);
            minRow()->setNewValue(float(mn));
            maxRow()->setNewValue(float(mx));
            valueRow()->setNewValue(float(val));
        }
        for (CustomSlider* r : {minRow(), maxRow(), valueRow()}) {
            r->setIntegerMode(true);
            r->setPageStep(1);
        }
    } else {
        for (CustomSlider* r : {minRow(), maxRow(), valueRow()}) {
            r->setIntegerMode(false);
            r->setRange(0, 10000);
            r->setPageStep(10);
        }
    }
    m_integer = on;
}

void FloatTripleSlider::enableMinMax(bool on)
{
    minRow()->setEnabled(on);
    maxRow()->setEnabled(on);
}

void FloatTripleSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x59, 0x59, 0x59));
    auto pos = [&](CustomSlider* r) {
        // Maps a slider position to a pixel: 2500 of 0 to 10000 on a width of 200 gives 50.
        return QStyle::sliderPositionFromValue(r->minimum(), r->maximum(), r->value(), width(), false);
    };
    const int a = pos(minRow()), b = pos(maxRow());
    // The band has a second colour while the minimum cursor stands to the right of the maximum.
    // The corners are sorted because a QRect with its left and right swapped is not valid.
    const QColor band = a <= b ? QColor(144, 238, 144) : QColor(142, 229, 183);
    p.fillRect(QRect(QPoint(std::min(a, b), 0), QPoint(std::max(a, b), height())), band);
}
