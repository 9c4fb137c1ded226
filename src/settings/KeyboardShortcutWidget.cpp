/*
 * Records a key press straight into the settings list and shows it as text. A press stores the
 * key, and a release stores it again and signals the end, upon which the owner can close the
 * widget. Keys that cannot stand alone are filtered out before either step.
 */
#include "settings/KeyboardShortcutWidget.h"

#include "app/app_settings.h"

#include <QDebug>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QTextOption>

namespace dj {

namespace {
// Key code 0 counts as a modifier too, since it names no key that could be stored.
bool modifierOnly(int key)
{
    return key == 0 || key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt
        || key == Qt::Key_AltGr;
}
} // namespace

KeyboardShortcutWidget::KeyboardShortcutWidget(int index, QWidget* parent)
    : QWidget(parent), m_text(QStringLiteral("Press key")), m_index(index)
{
    QFont f = font();
    f.setItalic(true);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
}

void KeyboardShortcutWidget::store(QKeyEvent* event)
{
    if (m_index < 0 || m_index >= global_settings.keyboard_shortcuts.size())
        return;
    // The mask drops the keypad and Meta flags, so 5 on the number pad is stored as plain 5.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const QKeySequence sequence(QKeyCombination(mods, Qt::Key(event->key())));
    const int index = m_index;
    global_settings.update([index, &sequence](app_settings_values& v) { v.keyboard_shortcuts[index].key = sequence; });
    m_text = sequence.toString(QKeySequence::NativeText);
}

void KeyboardShortcutWidget::keyPressEvent(QKeyEvent* event)
{
    qDebug() << "\"" + event->text() + "\"" << event->key();
    const int key = event->key();
    // Returning without the base handler keeps the event accepted, so it does not travel on to the
    // parent widget.
    if (modifierOnly(key) || (key == Qt::Key_Enter && event->modifiers().testFlag(Qt::KeypadModifier))
        || key == Qt::Key_NumLock)
        return;
    store(event);
    update();
}

void KeyboardShortcutWidget::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    // With Ctrl+K, letting go of Ctrl first ends the capture here and keeps what the press of K
    // stored. A modifier pressed and released alone leaves the entry unchanged.
    if (modifierOnly(key)) {
        emit editingFinished();
        return;
    }
    if ((key == Qt::Key_Enter && event->modifiers().testFlag(Qt::KeypadModifier)) || key == Qt::Key_NumLock)
        return;
    store(event);
    update();
    emit editingFinished();
}

void KeyboardShortcutWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 128));
    p.setPen(Qt::white);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(QRectF(rect()), m_text, option);
}

} // namespace dj
