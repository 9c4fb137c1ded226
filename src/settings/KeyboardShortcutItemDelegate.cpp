/*
 * Paints and edits the keyboard shortcut table, taking what it draws from the settings list while
 * the model holds a text copy. A key edit is stored by the editor widget itself while it is open,
 * and the commit then refreshes the model's text. An action edit goes into the model first, is
 * parsed from there, and falls back to a dialog when it does not parse. Table rows are positions
 * in the settings list, so lookups by row here sit behind one shared range test.
 */
#include "settings/KeyboardShortcutItemDelegate.h"

#include "app/app_settings.h"
#include "settings/KeyboardShortcutWidget.h"
#include "settings/keyboard_actions.h"
#include "settings/value_edit.h"

#include <QDebug>
#include <QEvent>
#include <QLinearGradient>
#include <QStyle>
#include <QPainter>
#include <QTextOption>

namespace dj {

namespace {
// True when the table row has an entry in the settings list. The model can have rows the list
// lacks, and indexing the list with such a row would read past its end.
bool inList(int row)
{
    return row >= 0 && row < global_settings.keyboard_shortcuts.size();
}
} // namespace

bool KeyboardShortcutItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    qDebug() << "Event Type" << int(event->type());
    // Keys such as Return and Escape reach the key editor instead of closing it.
    if (event->type() == QEvent::KeyPress)
        return false;
    // Other events keep the standard handling, so losing the focus still commits and closes the
    // editor.
    return QStyledItemDelegate::eventFilter(object, event);
}

void KeyboardShortcutItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    // The pen changes below must not leak into the next cell, hence the save here and the restore
    // at the end.
    painter->save();
    if (index.column() == 0) {
        const QPen previous = painter->pen();
        painter->setPen(QPen(QColor(QStringLiteral("#698198")), 2));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->setPen(previous);
    }
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        // The coordinates are fractions of the filled rectangle, so the shading runs from the left
        // edge to the right at any cell size.
        QLinearGradient fill(0, 1, 1, 1);
        fill.setCoordinateMode(QGradient::ObjectBoundingMode);
        fill.setColorAt(0, QColor(QStringLiteral("#1f1c1e")));
        fill.setColorAt(1, QColor(QStringLiteral("#b3b3b3")));
        painter->fillRect(option.rect, fill);
    }
    painter->setPen(Qt::white);
    const int row = index.row();
    if (inList(row)) {
        QTextOption text;
        text.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        if (index.column() == 0) {
            text.setAlignment(Qt::AlignCenter);
            // The text comes from the settings list and not from the index, so a changed entry
            // shows at the next repaint even before the model's copy is refreshed.
            painter->drawText(QRectF(option.rect),
                              global_settings.keyboard_shortcuts.at(row).key.toString(QKeySequence::NativeText), text);
        } else {
            text.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            painter->drawText(QRectF(option.rect.adjusted(5, 0, -5, 0)), get_string_from_action(row), text);
        }
    }
    painter->restore();
}

QWidget* KeyboardShortcutItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                    const QModelIndex& index) const
{
    if (index.column() == 0) {
        // The editor is bound to the row number it opens on and writes to that list position.
        auto* editor = new KeyboardShortcutWidget(index.row(), parent);
        connect(editor, &KeyboardShortcutWidget::editingFinished, this,
                &KeyboardShortcutItemDelegate::commitAndCloseKeyEditor);
        return editor;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void KeyboardShortcutItemDelegate::commitAndCloseKeyEditor()
{
    auto* editor = qobject_cast<KeyboardShortcutWidget*>(sender());
    if (!editor)
        return;
    // Commit comes before close: the view answers it by calling setModelData with this editor,
    // which closing would dispose of. Called other than through an editor's signal, sender() gives
    // no such widget and nothing happens.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool KeyboardShortcutItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                               const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonDblClick && (!inList(index.row()) || index.column() == 0))
        return false;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void KeyboardShortcutItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                                const QModelIndex& index) const
{
    const int row = index.row();
    if (!inList(row))
        return;
    // Puts the typed text into the model. It is read back below through the display role, so the
    // model must show there what was set under the edit role.
    QStyledItemDelegate::setModelData(editor, model, index);
    if (index.column() == 0) {
        // The key is already in the settings by now, so only the model's text is brought in line
        // with it.
        model->setData(index, global_settings.keyboard_shortcuts.at(row).key.toString(QKeySequence::NativeText),
                       Qt::EditRole);
        return;
    }
    const QString typed = index.model()->data(index, Qt::DisplayRole).toString();
    qDebug() << "\"" + typed + "\"";
    UIActionEnum action = UI_nothing;
    UIChannelIdEnum channel = CHANNEL_default;
    control_value value;
    if (get_keyboard_action_from_string(typed, action, channel, value)) {
        // The three parts change in one update, and the entry's key stays as it was.
        global_settings.update([&](app_settings_values& v) {
            KeyboardShorcut& s = v.keyboard_shortcuts[row];
            s.action = action;
            s.channel = channel;
            s.value = value;
        });
    } else {
        int conditions[4] = {-1, -1, -1, -1};
        // The dialog gets the addresses of the locals, and accepting it stores what they hold
        // then. Cancelling leaves the list entry untouched.
        value_edit dialog(&action, &channel, &value, conditions, qobject_cast<QWidget*>(parent()));
        dialog.setStyleSheet(QStringLiteral(
            "QDialog{ font-weight=bold;border-width: 4px; background:#1F1F1D;}QAbstractButton{font-weight: bold;"
            "text-align: center;color:#E6E6E6}QLabel{font-weight: bold;color:#E6E6E6}QGroupBox{font-weight: bold;"
            "color:#E6E6E6}"));
        dialog.setWindowTitle(tr("Invalid action string"));
        if (dialog.exec() == QDialog::Accepted) {
            global_settings.update([&](app_settings_values& v) {
                KeyboardShorcut& s = v.keyboard_shortcuts[row];
                s.action = action;
                s.channel = channel;
                s.value = value;
            });
        }
    }
    // Typed text never stays as it was entered: the row's own action string replaces it, also
    // after a cancelled dialog.
    model->setData(index, get_keyboard_action_string(row), Qt::EditRole);
}

} // namespace dj
