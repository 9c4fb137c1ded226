/*
 * Paints the cells of both tables by hand and decides which mapping cells may open an editor. Each
 * paint draws the shared background first and then text or a picture, taken from the delegate's
 * public lists by the model's row number. The page must therefore keep those lists in the same
 * order as the table's rows. A row without a list entry gets its background only.
 */
#include "settings/mapping_manager_delegates.h"

#include "settings/mapping_editor_common.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QFileInfo>
#include <QPainter>

namespace dj {

namespace {

void separator(QPainter* painter, const QRect& r)
{
    const QPen kept = painter->pen();
    painter->setPen(QPen(QColor(QStringLiteral("#698198")), 2));
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->setPen(kept);
}

void selection(QPainter* painter, const QStyleOptionViewItem& option)
{
    if (!(option.state & QStyle::State_Selected))
        return;
    // The gradient spans one cell, so in a selected row it starts dark again in each column.
    QLinearGradient g(option.rect.topLeft(), option.rect.topRight());
    g.setColorAt(0, QColor(QStringLiteral("#1f1c1e")));
    g.setColorAt(1, QColor(QStringLiteral("#b3b3b3")));
    painter->fillRect(option.rect, g);
}

// The separator after the first column and the selection's gradient: what both tables share.
void cellBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The separator comes first, so in a selected cell the gradient covers the part of the line
    // that lies inside the cell.
    if (index.column() == 0)
        separator(painter, option.rect);
    selection(painter, option);
}

int viewportLeft(const QStyleOptionViewItem& option)
{
    // Within a view the painter works in viewport coordinates, so 0 is the visible left edge.
    // Scrolled 30 pixels sideways, the first column starts at -30, yet its name is still drawn
    // from 10.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return view ? 0 : option.rect.left();
}

} // namespace

void mapping_table_item_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // The view uses one painter for many cells, so the pen and font set below must not leak into
    // the next one.
    painter->save();
    const QRect r = option.rect;
    cellBackground(painter, option, index);
    if (index.row() >= 0 && index.row() < rows.size()) {
        const ConsoleMapping& h = rows.at(index.row());
        QRect area;
        QString text;
        int flags = Qt::AlignLeft | Qt::AlignTop;
        if (index.column() == 0) {
            text = h.map_name;
            area = QRect(viewportLeft(option) + 10, r.top(), r.width() - 20, r.height());
            flags |= Qt::TextWrapAnywhere | Qt::TextWordWrap;
        } else {
            text = h.description.isEmpty()
                ? QCoreApplication::translate("mapping_table_item_delegate", "Midi mapping for current device")
                : h.description;
            area = r.adjusted(10, 0, -10, 0);
        }
        // A currentRow of -1 highlights nothing, since the row is known to be 0 or more here.
        painter->setPen(index.row() == currentRow ? QColor(QStringLiteral("#499eb5")) : QColor(Qt::white));
        painter->drawText(area, flags, text);
        // The path line shows for every file the user may write; only the user's own
        // mappings take edits (createEditor).
        if (index.column() == 1 && QFileInfo(h.path).isFile() && QFileInfo(h.path).isWritable()) {
            QFont small = painter->font();
            // The path is 3 points smaller than the description. A font sized in pixels reports -1
            // points, and the floor of 1.0 keeps the size valid.
            small.setPointSizeF(std::max(1.0, small.pointSizeF() - 3));
            painter->setFont(small);
            painter->setPen(QColor(QStringLiteral("#707070")));
            // The offset of 13 pixels leaves the first line to the description.
            painter->drawText(area.adjusted(0, 13, -10, 0), Qt::AlignLeft | Qt::AlignTop, h.path);
        }
    }
    painter->restore();
}

QSize mapping_table_item_delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The fixed height of 40 makes room for the description with the path below it.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 40);
}

QWidget* mapping_table_item_delegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const
{
    // A null editor keeps the cell closed. The file is checked at the moment of opening, so a
    // permission changed since the table was filled counts.
    if (index.row() < 0 || index.row() >= rows.size() || !mapping::mappingWritable(rows.at(index.row()).path))
        return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

bool mapping_table_item_delegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                              const QStyleOptionViewItem& option, const QModelIndex& index)
{
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void device_table_item_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    painter->save();
    const QRect r = option.rect;
    cellBackground(painter, option, index);
    painter->setPen(Qt::white);
    if (index.row() >= 0 && index.row() < devices.size()) {
        const console_id& id = devices.at(index.row());
        if (index.column() == 0) {
            const QString text = mapping::deviceName(id) + (id.hid ? QStringLiteral(" (HID)") : QStringLiteral(" (MIDI)"));
            // Text starts 4 pixels above the middle: in a row 40 high with its top at 0, at y 16.
            const QRect area(QPoint(viewportLeft(option) + 5, r.top() + r.height() / 2 - 4), r.bottomRight());
            painter->drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere | Qt::TextWordWrap, text);
        } else if (index.row() < pictures.size() && !pictures.at(index.row()).isNull()) {
            const QImage& picture = pictures.at(index.row());
            // Centres the picture: in a cell from 100 to 169, one 50 wide starts at 100 + 34 - 25
            // = 109.
            const int left = r.left() + (r.right() - r.left()) / 2 - picture.width() / 2;
            painter->drawImage(QRect(left, r.top(), picture.width() + 1, picture.height() + 1), picture);
        }
    }
    painter->restore();
}

QSize device_table_item_delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // The picture is not part of the table's item, so the base hint cannot account for it and the
    // column asks for a width of 70.
    return index.column() == 1 ? QSize(70, base.height()) : base;
}

} // namespace dj
