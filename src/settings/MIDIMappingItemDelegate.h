#pragma once
// Paints the command table of the mapping-mode editor straight from the working set: one row
// per command, the columns Type (the control kind's icon), Control (its message), Category,
// Deck and Action (the catalogue's text, else the action's help text). It opens no editor.
//
// Threads: GUI thread.

#include "app/controller_types.h"

#include <QImage>
#include <QStyledItemDelegate>

#include <array>

namespace dj {

// The Control column's text of a control: its first input message, else its first output
// message ("Chan 1 Control 7").
QString mappingMessageText(const ConsoleControl& control);
// The Action column's text of a command (rich text).
QString mappingActionText(const ConsoleAction& command);

class MIDIMappingItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MIDIMappingItemDelegate(MappingData* data, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    const QImage& icon(int kind) const { return m_icons.at(size_t(kind)); }

private:
    MappingData* m_data;
    std::array<QImage, 4> m_icons;
};

} // namespace dj
