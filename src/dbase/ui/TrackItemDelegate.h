#pragma once
// Paints the rows of a library track table: the row background (one of two looks), the
// selection, a thin separator at the right edge of every column but the right-most
// visible one, and hands the Rating, Match, Coverimage and Genre cells to their painter.
// It also edits the Rating cell in place with the star editor. GUI thread.

#include <QColor>
#include <QStyledItemDelegate>

namespace dj {
namespace dbase {

class TrackItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TrackItemDelegate(QWidget* parent, int highlightRow, QColor highlightColor, int channel, bool changeableSkin);

    void setupAlternateGradient(const QString& colorName, float factor);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The start and end colours of the custom alternate-row gradient.
    static QColor gradientStart(const QString& colorName, float factor);
    static QColor gradientEnd(const QColor& start);
    // The position of the right-most visible column, -1 when there is none.
    static int rightMostVisibleColumn();

    bool m_useCustomGradient = false;

public slots:
    void commitAndCloseEditor();

protected:
    // A cell of one line of text and nothing else (no icon, no check box, no editor, no
    // wrapping, left-aligned), which paint() draws itself as the style's item painting
    // would, with one layout of its text where the style's road lays it out four or five
    // times: the table repaints a screen of such cells at every scroll step.
    static bool isPlainText(const QStyleOptionViewItem& item);
    static void drawPlainText(QPainter* painter, const QStyleOptionViewItem& item);
    // A text that holds line breaks (a comment of several lines) shows on the row's one
    // line, its lines joined by blanks.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int m_highlightRow = -1;
    QColor m_highlightColor;
    int m_channel = 0;
    bool m_changeableSkin = false;
    QString m_gradientColorName = QStringLiteral("#000000");
    float m_gradientFactor = 0.15f;
};

} // namespace dbase
} // namespace dj
