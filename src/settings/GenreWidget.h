#pragma once
// The genre colour table of the browser page: one row per genre (name, colour swatch) in
// ascending name order. A press or a release on a swatch opens a colour dialog, starting
// at red.

#include <QAbstractItemModel>
#include <QColor>
#include <QMap>
#include <QStyledItemDelegate>
#include <QTableView>

namespace dj {

// The item data role under which the model answers a row's colour.
inline constexpr int kGenreColorRole = Qt::UserRole + 3;
// The width the swatch needs: 16 pixels 5 pixels in from the cell's left, and 5 beyond.
inline constexpr int kGenreSwatchWidth = 5 + 16 + 5;

class GenreTableModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit GenreTableModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The genre of a row, empty outside the rows.
    QString genreAt(int row) const;
    // Changes one genre's colour.
    void setGenreColor(int row, const QColor& colour);
    // Reset, rows announced again, layout changed.
    void updateView();

    QMap<QString, QColor> genreColors;
};

class GenreItemDelegate : public QStyledItemDelegate {
public:
    explicit GenreItemDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(); }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    QColor lastChosen() const { return m_lastChosen; }

private:
    QColor m_lastChosen;
};

class GenreWidget : public QTableView {
    Q_OBJECT
public:
    explicit GenreWidget(QWidget* parent = nullptr);
    ~GenreWidget() override;

    // Adds or replaces the pairs (colour texts parsed as genre colours); others stay.
    void UpdateGenreColorPairs(const QMap<QString, QString>& pairs);
    // Removes the genres of the selected rows.
    void RemoveGenreColor();
    GenreTableModel& genreModel() { return m_model; }

private:
    GenreTableModel m_model;
};

} // namespace dj
