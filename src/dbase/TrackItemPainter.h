#pragma once
// The picture of one track table cell: the rating as stars, the smart-advice match level,
// a genre's colour tag with its name, or a cover thumbnail. A copyable value that a table
// model puts into a cell's data (meta-type "dj::dbase::TrackItemPainter") and that the
// track row delegate paints. GUI thread.

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace dj {
namespace dbase {

class TrackItemPainter {
public:
    enum EditMode { Stars = 0, MatchLevel = 1, ColorTag = 2, Image = 3 };

    TrackItemPainter(int starCount = 0, int maxStarCount = 5, int level = 0, QString imagePath = QString(),
                     QColor color = Qt::black, QString text = QString());
    explicit TrackItemPainter(QImage image);

    // The image file's size when an image path is set; 20 by 20 without star places;
    // else a square of 16 pixels per star place.
    QSize sizeHint() const;
    // Paints into rect, clipped to it; the palette is not used.
    void paint(QPainter* painter, const QRect& rect, const QPalette& palette, EditMode mode) const;

    int starCount() const { return m_starCount; }
    void setStarCount(int count) { m_starCount = count; }
    int maxStarCount() const { return m_maxStarCount; }
    int level() const { return m_level; }
    QColor color() const { return m_color; }
    QString text() const { return m_text; }
    QImage image() const { return m_image; }

    // Registers the meta-type; safe to call more than once.
    static void registerType();

private:
    int m_level = 0;
    int m_starCount = 0;
    int m_maxStarCount = 5;
    QColor m_color;
    QString m_text;
    QString m_imagePath;
    QImage m_image;
};

} // namespace dbase
} // namespace dj

Q_DECLARE_METATYPE(dj::dbase::TrackItemPainter)
