#pragma once
// The cells of a controller's mapping table (midi_controller_edit): column 0 names the control
// that triggers an entry, column 1 holds the entry's action string.
//
// - MidiActionItemDelegate chooses each cell's editor, writes edited cells back into the
//   controller's runtime map entries and opens the action value dialog on a double click on an
//   action cell.
// - MidiCommandWidget edits a command cell: an editable list of the mapping's control names and
//   an "Edit" button that opens the control editor (the MIDI control message editor, or the HID
//   control editor for a HID controller). While learning it is a "Waiting for MIDI input..." box.
// - MidiComboBox leaves the mouse wheel to the table.
//
// Every change of the entries replaces the controller's list whole and is announced as a "midi"
// settings change, upon which the controller engine copies the entries again.
//
// Threads: GUI thread.

#include "app/controller_types.h"

#include <QComboBox>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

namespace dj {

class MidiComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit MidiComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class MidiCommandWidget : public QWidget {
    Q_OBJECT
public:
    MidiCommandWidget(int row, console_id id, QHash<QString, ConsoleControl>* controls, QWidget* parent = nullptr);

    int row() const { return _actionRow; }
    MidiComboBox* combo() const { return _commandCombo; }
    bool waiting() const { return !_waitText.isEmpty(); }
    QString currentName() const;

public slots:
    void receive_midi_event();
    void edit_midi_event();

signals:
    void editingFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillCombo(const QString& current);

    MidiComboBox* _commandCombo = nullptr;
    int _actionRow;
    QString _waitText;
    console_id _consoleId;
    QHash<QString, ConsoleControl>* _controls;
};

class MidiActionItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MidiActionItemDelegate(console_id id, QHash<QString, ConsoleControl>* controls, QWidget* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The command cell open now, if any.
    MidiCommandWidget* openCommandCell() const { return m_openCell.data(); }
    // Commits and closes a command cell as its own editingFinished does.
    void commitAndClose(MidiCommandWidget* cell);

public slots:
    void commitAndCloseMidiEditor();
    void commitMidiData(QWidget* editor);

private:
    // Runs the action value dialog on an entry; true when it was accepted (and stored).
    bool editAction(int row, const QString& text, const QString& title) const;

    QHash<QString, ConsoleControl>* _controls;
    console_id _consoleId;
    mutable QPointer<MidiCommandWidget> m_openCell;
};

} // namespace dj
