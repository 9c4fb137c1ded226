/*
 * One frame is lent to whichever slider row is held: showPopUp fills in the name and number and
 * points sendUpdate at that row's receiver, and one of the two hide calls ends the loan, with or
 * without sending the number. While the frame is visible, an application event filter watches
 * presses and keys and picks the hide call. The static QPointer turns null by itself when a parent
 * window deletes the frame.
 */
#include "audio/ui/effects/SinglePopUp.h"

#include "audio/ui/effects/FloatTripleSlider.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

QPointer<SinglePopUp> SinglePopUp::_instance;

SinglePopUp* SinglePopUp::instance()
{
    if (!_instance)
        _instance = new SinglePopUp(nullptr);
    return _instance;
}

SinglePopUp::SinglePopUp(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    resize(100, 45);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet(QStringLiteral("background-color:#595959;"
                                 "QPushButton{color:white;} QScrollBar{background:#333333;}"
                                 "QComboBox{color:white;} QSlider{background:transparent;}"));
    m_label = new QLabel(this);
    m_label->setGeometry(5, 5, 40, 15);
    m_spin = new QDoubleSpinBox(this);
    m_spin->setGeometry(5, 20, 90, 20);
    m_spin->setRange(-90000, 90000);
    m_spin->setDecimals(4);
    m_spin->setStyleSheet(QStringLiteral(
        "background-color:white; up-arrow: {image: url(:/sampler/vscroll_up_arrow.png); width: 7px; height: 7px;}"
        "down-arrow:vertical {image: url(:/sampler/vscroll_down_arrow.png); width: 7px; height: 7px;}"));
    m_label->setBuddy(m_spin);
    hide();
}

SinglePopUp::~SinglePopUp()
{
    // qApp is null once the application object is gone, and the frame may be destroyed after that.
    if (qApp)
        qApp->removeEventFilter(this);
}

void SinglePopUp::showPopUp(QWidget* owner, const QString& name, float value, bool integer)
{
    // Decimals come first because the spin box rounds what it is given: 0.123456 becomes 0.1235,
    // or 0 in integer mode.
    m_spin->setDecimals(integer ? 0 : 4);
    // Cuts off the previous owner, which would otherwise also receive the next typed number.
    disconnect(this, &SinglePopUp::sendUpdate, nullptr, nullptr);
    m_owner = owner;
    m_label->setText(name);
    m_spin->setValue(value);
    // Read back after rounding. Compared with the raw 0.123456, an untouched 0.1235 would look
    // like an edit.
    m_openingValue = float(m_spin->value());
    // The name must match the one FloatTripleSlider passes. A centre value goes to the whole
    // slider, which clamps it; the outer ones go straight to their row.
    if (name == QLatin1String("Center")) {
        if (auto* triple = owner ? qobject_cast<FloatTripleSlider*>(owner->parentWidget()) : nullptr)
            connect(this, &SinglePopUp::sendUpdate, triple, &FloatTripleSlider::setCursorValue);
    } else if (auto* row = qobject_cast<CustomSlider*>(owner)) {
        connect(this, &SinglePopUp::sendUpdate, row, &CustomSlider::setNewValue);
    }
    show();
}

void SinglePopUp::hidePopUp()
{
    if (float(m_spin->value()) != m_openingValue)
        emit sendUpdate(float(m_spin->value()));
    unchangedHidePopUp();
}

void SinglePopUp::unchangedHidePopUp()
{
    disconnect(this, &SinglePopUp::sendUpdate, nullptr, nullptr);
    hide();
}

// This leaves m_openingValue alone, so a number that changed by dragging since the opening also
// counts as changed in hidePopUp.
void SinglePopUp::updateVal(float value) { m_spin->setValue(value); }
void SinglePopUp::updateCursor(float value, float, float) { m_spin->setValue(value); }

void SinglePopUp::showEvent(QShowEvent* event)
{
    qApp->installEventFilter(this);
    QFrame::showEvent(event);
}

void SinglePopUp::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

void SinglePopUp::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x59, 0x59, 0x59));
    p.end();
    QFrame::paintEvent(event);
}

bool SinglePopUp::eventFilter(QObject* watched, QEvent* event)
{
    if (!isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // A press is also delivered to the window object, which is not a widget; the cast skips
        // it. Positions are compared in global coordinates because the press may be on any widget.
        auto* w = qobject_cast<QWidget*>(watched);
        auto* me = static_cast<QMouseEvent*>(event);
        if (w && w->isWidgetType()) {
            const QPoint global = w->mapToGlobal(me->position().toPoint());
            const QRect mine(mapToGlobal(QPoint(0, 0)), size());
            if (!mine.contains(global))
                hidePopUp();
        }
        // The press is passed on, so the widget clicked still reacts to it.
        return false;
    }
    case QEvent::WindowDeactivate:
        unchangedHidePopUp();
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            hidePopUp();
            // The key is swallowed so that it does not also trigger something in the window, such
            // as a default button.
            return true;
        }
        if (key == Qt::Key_Escape) {
            unchangedHidePopUp();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
