#pragma once
// Paints the rows of the browser page's colour preview table: even rows flat in the base
// colour, odd rows with a horizontal gradient brightened by the intensity, a thin vertical
// grid line at each cell's right edge, then the standard content on top.
// Its user is the browser settings page (the highlight preview).

#include <QColor>
#include <QStyledItemDelegate>

namespace dj {

class sampleTableViewItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    sampleTableViewItemDelegate();
    explicit sampleTableViewItemDelegate(bool plain);

    void setColor(QString colour);
    void setIntensity(float intensity);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The two colours of an odd row's gradient for a base colour and intensity.
    static QColor gradientStart(const QColor& base, float intensity);
    static QColor gradientEnd(const QColor& start);

    static constexpr const char* kGridColour = "#698198";
    static constexpr const char* kPlainGridColour = "#515E67";

private:
    bool m_plain = false;
    QString m_colour = QStringLiteral("#1F1F1F");
    float m_intensity = 0.15f;
};

} // namespace dj
