/*
 * Shows a map from genre names to colours as a two-column table whose swatches can be recoloured.
 * The map is a public member of the model; GenreWidget changes it directly and then calls
 * updateView() so that the view reads it afresh. The delegate paints the cells and, on a mouse
 * press or release in the swatch column, runs a colour dialog and stores the result through
 * setGenreColor(). A row number is only a position in name order, so adding or removing a genre
 * can make it point at another one.
 */
#include "settings/GenreWidget.h"

#include "app/bus/settings_types.h"

#include <QApplication>
#include <QColorDialog>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

namespace dj {

// ---- model -------------------------------------------------------------------------------

QModelIndex GenreTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent) || row >= rowCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex GenreTableModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int GenreTableModel::rowCount(const QModelIndex&) const
{
    return int(genreColors.size());
}

int GenreTableModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QString GenreTableModel::genreAt(int row) const
{
    if (row < 0 || row >= genreColors.size())
        return QString();
    // Walks the map from its smallest key, so the cost grows with the row. QString order is
    // case-sensitive: "House" and "Techno" come before "ambient".
    return std::next(genreColors.cbegin(), row).key();
}

// The name is answered only in column 0 and the colour only in column 1 under its own role, so
// column 1 has no text to display.
QVariant GenreTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= genreColors.size())
        return QVariant();
    const auto it = std::next(genreColors.cbegin(), index.row());
    if (role == Qt::DisplayRole && index.column() == 0)
        return it.key();
    if (role == kGenreColorRole && index.column() == 1)
        return it.value();
    return QVariant();
}

QVariant GenreTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return QAbstractItemModel::headerData(section, orientation, role);
}

// The key already exists, so insert() only replaces its value: the row count and the order stay
// the same and no model reset is needed.
void GenreTableModel::setGenreColor(int row, const QColor& colour)
{
    if (row < 0 || row >= genreColors.size())
        return;
    // No notice: the swatch shows the colour at the view's next repaint.
    genreColors.insert(genreAt(row), colour);
}

// Call this after changing genreColors. The reset makes the view drop its selection and its old
// indexes, so rows needed afterwards must be saved beforehand.
void GenreTableModel::updateView()
{
    beginResetModel();
    endResetModel();
    if (!genreColors.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(genreColors.size()) - 1);
        endInsertRows();
    }
    emit layoutChanged();
}

// ---- delegate ----------------------------------------------------------------------------

void GenreItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view passes the same painter on to other cells, so its state is restored at the end.
    painter->save();
    if (index.row() % 2 == 0) {
        painter->fillRect(option.rect, QColor(QStringLiteral("#1F1F1D")));
    } else {
        // In bounding-box mode the coordinates 0 to 1 stretch over the filled rectangle, so the
        // gradient spans the full row height whatever it is.
        QLinearGradient odd(0, 0, 0, 1);
        odd.setCoordinateMode(QGradient::ObjectBoundingMode);
        odd.setColorAt(0, QColor(QStringLiteral("#2B292A")));
        odd.setColorAt(1, QColor(QStringLiteral("#0D0F0E")));
        painter->fillRect(option.rect, odd);
    }
    // Painted after the row background, which would hide it, and before the cell's content.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    if (index.column() == 1) {
        QStyleOptionButton swatch;
        swatch.state = QStyle::State_Enabled;
        swatch.features = QStyleOptionButton::Flat;
        swatch.rect = QRect(option.rect.topLeft() + QPoint(5, 5), QSize(16, 16));
        QPixmap picture(16, 16);
        picture.fill(index.data(kGenreColorRole).value<QColor>());
        swatch.icon = QIcon(picture);
        swatch.iconSize = QSize(16, 16);
        QApplication::style()->drawControl(QStyle::CE_PushButton, &swatch, painter);
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    painter->restore();
}

bool GenreItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // A press opens the dialog; the release of that click comes while the modal dialog is
    // up, so it reaches the table no more.
    if (index.column() == 1
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        QColorDialog dialog(Qt::red, nullptr);
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        // A cancelled dialog leaves both the row and m_lastChosen as they were.
        if (dialog.exec() == QDialog::Accepted) {
            m_lastChosen = dialog.selectedColor();
            if (auto* genres = qobject_cast<GenreTableModel*>(model))
                genres->setGenreColor(index.row(), m_lastChosen);
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void GenreItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Invalid until a colour has been accepted once; before that the base class handles the
    // editor's data.
    if (m_lastChosen.isValid()) {
        // GenreTableModel does not override setData(), and the base version stores nothing, so for
        // that model setGenreColor() below does the storing.
        model->setData(index, m_lastChosen, kGenreColorRole);
        if (auto* genres = qobject_cast<GenreTableModel*>(model))
            genres->setGenreColor(index.row(), m_lastChosen);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// ---- widget ------------------------------------------------------------------------------

GenreWidget::GenreWidget(QWidget* parent) : QTableView(parent)
{
    // The view does not take ownership of a delegate; the parent given here is what frees it.
    setItemDelegate(new GenreItemDelegate(this));
    setModel(&m_model);
    setFrameStyle(QFrame::NoFrame | QFrame::Plain);
}

GenreWidget::~GenreWidget()
{
    // The view lets go of the model before the model member goes.
    setModel(nullptr);
}

void GenreWidget::UpdateGenreColorPairs(const QMap<QString, QString>& pairs)
{
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
        m_model.genreColors.insert(it.key(), genre_color_from_text(it.value()));
    m_model.updateView();
}

// selectedRows() returns only rows selected across all their columns.
void GenreWidget::RemoveGenreColor()
{
    QList<int> rows;
    if (selectionModel())
        for (const QModelIndex& i : selectionModel()->selectedRows(0))
            rows << i.row();
    // Rows are turned into names before anything is removed. With A, B and C and rows 0 and 1
    // selected, removing A first would make row 1 mean C instead of B.
    QStringList genres;
    for (int row : std::as_const(rows))
        genres << m_model.genreAt(row);
    for (const QString& g : std::as_const(genres))
        m_model.genreColors.remove(g);
    m_model.updateView();
}

} // namespace dj
