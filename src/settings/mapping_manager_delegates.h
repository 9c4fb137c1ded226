#pragma once
// The two table delegates of the mapping manager page. Each paints its cells from lists the page
// hands it, not from the table's items, and reads no entry past the end of its lists.
//
// - device_table_item_delegate: the controllers ("Controller", "Picture"): the first name with
//   " (HID)" or " (MIDI)", and the controller's picture.
// - mapping_table_item_delegate: the mappings ("Name", "Description"), the one in use in
//   "#499eb5", a user mapping's file path under its description; only a user mapping can be
//   edited in place (a factory mapping is read-only whatever its file's permissions).
//
// Threads: GUI thread.

#include "app/controller_types.h"

#include <QImage>
#include <QList>
#include <QStyledItemDelegate>

namespace dj {

class mapping_table_item_delegate : public QStyledItemDelegate {
public:
    mapping_table_item_delegate() = default;

    QList<ConsoleMapping> rows;
    int currentRow = -1;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

class device_table_item_delegate : public QStyledItemDelegate {
public:
    device_table_item_delegate() = default;

    QList<console_id> devices;
    QList<QImage> pictures;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace dj
