/*
 * Turns edits in the command and action columns into changes of a controller's runtime entries,
 * where table row n stands for entry n. A finished command cell makes the delegate emit
 * commitData, which binds the entry to the chosen control before the view writes the cell's text
 * back. Action text is parsed, and text that does not parse opens the value dialog instead. Cells
 * and delegate work on one hash of controls through a pointer they do not own, so it must outlive
 * them.
 */
#include "settings/mapping_table_cells.h"

#include "app/app_settings.h"
#include "midi/MidiController.h"
#include "midi/action_string.h"
#include "settings/hid_message_edit.h"
#include "settings/mapping_editor_common.h"
#include "settings/midi_message_edit.h"
#include "settings/value_edit.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QWheelEvent>

#include <algorithm>

namespace dj {

namespace {

QStringList sortedNames(const QHash<QString, ConsoleControl>& controls)
{
    // A QHash has no stable key order; sorting keeps the command list the same each time it is
    // filled.
    QStringList names = controls.keys();
    std::sort(names.begin(), names.end());
    return names;
}

// Files an edited control under its name; no other name is removed, so a renamed control stays
// under its old name too. The entries bound to the control's name take the edited control: the
// mapping file names each entry's control, so they would act on a definition the file no longer
// holds.
void storeControl(const console_id& id, QHash<QString, ConsoleControl>& controls, const ConsoleControl& control)
{
    controls.insert(control.name, control);
    QList<ConsoleAction> entries = mapping::runtimeEntries(id);
    bool changed = false;
    for (ConsoleAction& entry : entries) {
        // Entries without a control name are skipped, so an edited control that has no name is not
        // spread over all unbound entries.
        if (!entry.control.name.isEmpty() && entry.control.name == control.name) {
            entry.control = control;
            changed = true;
        }
    }
    // Stores without announcing; the cell's editingFinished leads to commitAndClose, which
    // announces.
    if (changed)
        mapping::setRuntimeEntries(id, entries);
}

void assign(ConsoleAction& e, UIActionEnum action, UIChannelIdEnum channel, const control_value& value,
            const int* conditions, bool takeover)
{
    e.action = action;
    e.channel = channel;
    e.value = value;
    // The caller must pass four conditions, as the pointer carries no length.
    for (int k = 0; k < 4; ++k)
        e.conditions[size_t(k)] = conditions[k];
    e.takeover = takeover;
}

void parseInto(const QString& text, UIActionEnum& action, UIChannelIdEnum& channel, control_value& value,
               int* conditions, bool& takeover, bool* parsed)
{
    // Callers pass uninitialised variables, so these are set before parsing. The conditions are
    // not reset here and must arrive filled, with -1 in both callers.
    action = UI_nothing;
    channel = CHANNEL_default;
    value = control_value();
    takeover = false;
    const bool ok = get_midi_action_from_string(text, action, channel, value, conditions, takeover);
    if (parsed)
        *parsed = ok;
}

} // namespace

// ---- combo box

void MidiComboBox::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event goes on to the parent, so turning the wheel over the box scrolls the
    // table instead of changing the command.
    event->ignore();
}

// ---- command cell

MidiCommandWidget::MidiCommandWidget(int row, console_id id, QHash<QString, ConsoleControl>* controls,
                                     QWidget* parent)
    : QWidget(parent)
    , _actionRow(row)
    , _consoleId(std::move(id))
    , _controls(controls)
{
    // In learn mode the cell gets no combo box or button, only the waiting text. That is why the
    // other methods test _commandCombo before using it.
    if (global_settings.learn_mode) {
        QFont f = font();
        f.setItalic(true);
        setFont(f);
        _waitText = QStringLiteral("Waiting for MIDI input...");
        connect(midi::MidiController::getInstance(), &midi::MidiController::send_midi_action, this,
                &MidiCommandWidget::receive_midi_event);
        return;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    _commandCombo = new MidiComboBox(this);
    _commandCombo->setEditable(true);
    const QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
    // A row past the end of the entries starts with no command selected.
    fillCombo(row >= 0 && row < entries.size() ? entries.at(row).control.name : QString());
    layout->addWidget(_commandCombo);
    auto* edit = new QPushButton(QStringLiteral("Edit"), this);
    // Only the images are taken, without the 75 x 23 size rule, because this button is capped at a
    // width of 24.
    edit->setStyleSheet(mapping::dialogButtonImages());
    QFont small = edit->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    edit->setFont(small);
    edit->setMaximumWidth(24);
    connect(edit, &QPushButton::clicked, this, &MidiCommandWidget::edit_midi_event);
    layout->addWidget(edit);
    setFocusPolicy(Qt::NoFocus);
    // The view gives focus to the cell itself; the proxy passes it on to the combo box so that
    // typing works at once.
    setFocusProxy(_commandCombo);
}

void MidiCommandWidget::fillCombo(const QString& current)
{
    _commandCombo->clear();
    _commandCombo->addItems(sortedNames(*_controls));
    _commandCombo->setEditable(true);
    const int at = current.isEmpty() ? -1 : _commandCombo->findText(current, Qt::MatchExactly);
    // Filling an empty combo box selects its first item. Index -1 undoes that, so an unbound entry
    // does not appear bound to the first name.
    _commandCombo->setCurrentIndex(at);
    if (at < 0)
        _commandCombo->setEditText(QString());
}

QString MidiCommandWidget::currentName() const
{
    return _commandCombo ? _commandCombo->currentText() : QString();
}

void MidiCommandWidget::paintEvent(QPaintEvent* event)
{
    if (!global_settings.learn_mode || _waitText.isEmpty()) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), QColor(Qt::darkBlue));
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWrapAnywhere | Qt::TextWordWrap, _waitText);
}

void MidiCommandWidget::receive_midi_event()
{
    // Any input from the controller ends the wait. The message is not read here, and
    // commitMidiData stores nothing while learn mode is on.
    emit editingFinished();
}

void MidiCommandWidget::edit_midi_event()
{
    if (!_commandCombo)
        return;
    const QString name = _commandCombo->currentText();
    // value() returns a default control for an unknown name without inserting it. The typed name
    // is then filled in, so the dialog starts with it.
    ConsoleControl control = _controls->value(name);
    if (control.name.isEmpty())
        control.name = name;

    bool accepted = false;
    ConsoleControl edited;
    // Each dialog lives only inside its branch, so the edited control is copied out before the
    // branch ends.
    if (_consoleId.hid) {
        hid_message_edit dialog(control, this);
        accepted = mapping::runDialog(dialog) == QDialog::Accepted;
        edited = dialog.control;
    } else {
        midi_message_edit dialog(control, this, _controls);
        accepted = mapping::runDialog(dialog) == QDialog::Accepted;
        edited = dialog.control;
    }
    _commandCombo->setFocus(Qt::OtherFocusReason);
    if (!accepted)
        return;
    // The control is stored before the combo box is refilled, since fillCombo can only select a
    // name the hash already holds.
    storeControl(_consoleId, *_controls, edited);
    fillCombo(edited.name);
    emit editingFinished();
}

// ---- delegate

MidiActionItemDelegate::MidiActionItemDelegate(console_id id, QHash<QString, ConsoleControl>* controls,
                                               QWidget* parent)
    : QStyledItemDelegate(parent)
    , _controls(controls)
    , _consoleId(std::move(id))
{
    // Before the table connects to the same signal: the entry takes its control first.
    connect(this, &QAbstractItemDelegate::commitData, this, &MidiActionItemDelegate::commitMidiData);
    // Cleared only when the closing editor is the remembered one, so the late closing of an older
    // cell does not drop a newer one.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
        if (editor == m_openCell.data())
            m_openCell = nullptr;
    });
}

QWidget* MidiActionItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    // The action column uses the plain text editor; its content is not checked until setModelData.
    if (index.column() == 1)
        return QStyledItemDelegate::createEditor(parent, option, index);
    if (index.column() != 0)
        return nullptr;
    auto* cell = new MidiCommandWidget(index.row(), _consoleId, _controls, parent);
    connect(cell, &MidiCommandWidget::editingFinished, this, &MidiActionItemDelegate::commitAndCloseMidiEditor);
    m_openCell = cell;
    return cell;
}

void MidiActionItemDelegate::commitAndClose(MidiCommandWidget* cell)
{
    if (!cell)
        return;
    // The order matters: the commit needs the living cell, closing lets the view dispose of it,
    // and the announcement comes last so that listeners find the new entries.
    emit commitData(cell);
    emit closeEditor(cell, QAbstractItemDelegate::NoHint);
    mapping::announceMidiChange();
}

void MidiActionItemDelegate::commitAndCloseMidiEditor()
{
    // sender() is null unless a signal called this slot; commitAndClose then does nothing.
    commitAndClose(qobject_cast<MidiCommandWidget*>(sender()));
}

void MidiActionItemDelegate::commitMidiData(QWidget* editor)
{
    auto* cell = qobject_cast<MidiCommandWidget*>(editor);
    if (global_settings.learn_mode || !cell || cell->waiting())
        return;
    // Returns false only for a name missing from the hash. A row that no longer exists returns
    // true, as opening the control editor would not help there.
    const auto take = [&]() {
        const QString name = cell->currentName();
        const auto found = _controls->constFind(name);
        if (found == _controls->constEnd())
            return false;
        QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
        if (cell->row() < 0 || cell->row() >= entries.size())
            return true;
        entries[cell->row()].control = found.value();
        mapping::setRuntimeEntries(_consoleId, entries);
        return true;
    };
    if (take())
        return;
    // A name the mapping does not know yet: the control editor opens for it.
    cell->edit_midi_event();
    // After an accepted edit, editingFinished has already run this slot again from within and
    // bound the entry, so this repeats the same store. After a cancel the name is still unknown
    // and the entry keeps its old control.
    take();
}

void MidiActionItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
    if (index.row() < 0 || index.row() >= entries.size())
        return;
    if (index.column() == 1) {
        // The base class puts the typed text into the model first, which is where the next line
        // reads it.
        QStyledItemDelegate::setModelData(editor, model, index);
        const QString text = model->data(index).toString();
        qDebug() << "\"" + text + "\"";
        UIActionEnum action;
        UIChannelIdEnum channel;
        control_value value;
        int conditions[4] = {-1, -1, -1, -1};
        bool takeover = false;
        bool parsed = false;
        parseInto(text, action, channel, value, conditions, takeover, &parsed);
        if (parsed) {
            QList<ConsoleAction> changed = entries;
            assign(changed[index.row()], action, channel, value, conditions, takeover);
            mapping::setRuntimeEntries(_consoleId, changed);
        } else {
            // The dialog starts from whatever parsing left in the values. If it is cancelled, the
            // entry stays as it was.
            editAction(index.row(), text, QStringLiteral("Invalid action string"));
        }
        // Read again because either path may have replaced the list. The cell then shows the
        // stored entry's own text, so rejected input disappears from it.
        const QList<ConsoleAction> after = mapping::runtimeEntries(_consoleId);
        if (index.row() < after.size())
            model->setData(index, get_string_from_midi_action(after.at(index.row())));
        mapping::announceMidiChange();
        return;
    }
    if (index.column() == 0) {
        // A command cell was already handled by commitMidiData, so only the displayed name is
        // refreshed here.
        if (!qobject_cast<MidiCommandWidget*>(editor))
            QStyledItemDelegate::setModelData(editor, model, index);
        const QList<ConsoleAction> after = mapping::runtimeEntries(_consoleId);
        if (index.row() < after.size())
            model->setData(index, after.at(index.row()).control.name);
        return;
    }
    qDebug() << "Unknown column";
}

bool MidiActionItemDelegate::editAction(int row, const QString& text, const QString& title) const
{
    UIActionEnum action;
    UIChannelIdEnum channel;
    control_value value;
    int conditions[4] = {-1, -1, -1, -1};
    bool takeover = false;
    parseInto(text, action, channel, value, conditions, takeover, nullptr);
    auto* table = qobject_cast<QWidget*>(parent());
    // The dialog gets the addresses of these locals, so they must be declared before it and
    // outlive it.
    value_edit dialog(&action, &channel, &value, conditions, table);
    dialog.setStyleSheet(mapping::valueDialogStyle());
    dialog.setWindowTitle(title);
    if (mapping::runDialog(dialog) != QDialog::Accepted)
        return false;
    // The list is fetched after the dialog closes, since entries can change while its event loop
    // runs; the row is checked against the new list.
    QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
    if (row < 0 || row >= entries.size())
        return false;
    // The dialog is not given takeover, so that flag keeps the value parsed from the text.
    assign(entries[row], action, channel, value, conditions, takeover);
    mapping::setRuntimeEntries(_consoleId, entries);
    return true;
}

bool MidiActionItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
    if (index.row() < 0 || index.row() >= entries.size())
        return false;
    // Returning false leaves the double click to the view, which can then open the command cell
    // through createEditor.
    if (index.column() == 0)
        return false;
    if (index.column() != 1) {
        qDebug() << "Unknown column";
        return false;
    }
    const QString text = model->data(index).toString();
    qDebug() << "\"" + text + "\"";
    // Announces only an accepted change; the cell's text is rewritten from the stored entry in
    // either case.
    if (editAction(index.row(), text, QStringLiteral("Edit action")))
        mapping::announceMidiChange();
    const QList<ConsoleAction> after = mapping::runtimeEntries(_consoleId);
    if (index.row() < after.size())
        model->setData(index, get_string_from_midi_action(after.at(index.row())));
    // True marks the double click as handled, so the view does not open the text editor on top of
    // the finished dialog.
    return true;
}

} // namespace dj
