#pragma once
// The keyboard page's table delegate. Both columns are painted from the runtime keyboard
// list (column 0 the key sequence, column 1 the action text). Editing column 0 captures a
// key; editing column 1 takes a typed action text, and one that does not read opens the
// action value dialog ("Invalid action string") on the entry's action, channel and value.

#include <QStyledItemDelegate>

namespace dj {

class KeyboardShortcutItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KeyboardShortcutItemDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    bool eventFilter(QObject* object, QEvent* event) override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

public slots:
    void commitAndCloseKeyEditor();

signals:
    void sendKeyboardLearn();
};

} // namespace dj
