/*
 * Paints a small value object in one of four ways: the caller of paint picks the mode, and the
 * mode decides which of the stored fields count. sizeHint reads the same object and also gives
 * paint the spacing of the stars. Star and level pictures come from the skin through
 * VPlaylistDatabase, so these two modes need its instance, while a thumbnail is carried in the
 * object itself.
 */
#include "dbase/TrackItemPainter.h"

#include "dbase/VPlaylistDatabase.h"

#include <QPainter>

namespace dj {
namespace dbase {

namespace {
// The comma expression registers the meta-type while static objects are set up, without a call
// from elsewhere.
const bool g_registered = (TrackItemPainter::registerType(), true);
}

void TrackItemPainter::registerType()
{
    qRegisterMetaType<TrackItemPainter>("dj::dbase::TrackItemPainter");
}

TrackItemPainter::TrackItemPainter(int starCount, int maxStarCount, int level, QString imagePath, QColor color,
                                   QString text)
    : m_level(level)
    , m_starCount(starCount)
    , m_maxStarCount(maxStarCount)
    , m_color(color)
    , m_text(std::move(text))
    , m_imagePath(std::move(imagePath))
{
}

TrackItemPainter::TrackItemPainter(QImage image)
    : m_starCount(0)
    , m_maxStarCount(0)
    , m_color()
    , m_image(std::move(image))
{
}

QSize TrackItemPainter::sizeHint() const
{
    if (!m_imagePath.isEmpty())
        return QImage(m_imagePath).size();
    if (m_maxStarCount <= 0)
        return QSize(20, 20);
    return QSize(16 * m_maxStarCount, 16 * m_maxStarCount);
}

void TrackItemPainter::paint(QPainter* painter, const QRect& rect, const QPalette& palette, EditMode mode) const
{
    Q_UNUSED(palette)
    if (!painter)
        return;
    painter->save();
    painter->setClipRect(rect);
    switch (mode) {
    case Stars: {
        // A painter without star places, or one narrower than its places, draws nothing.
        if (m_starCount <= 0 || m_maxStarCount <= 0)
            break;
        // 16 pixels without an image path; with one, the picture's width split over the places, so
        // 100 pixels and 5 places give 20.
        const int step = sizeHint().width() / m_maxStarCount;
        if (step <= 0)
            break;
        const QImage star = VPlaylistDatabase::getInstance()->GetSkinImg(imgRatingStar);
        for (int i = 0; i < m_starCount; ++i)
            painter->drawImage(QPoint(rect.left() + i * step, rect.top()), star);
        break;
    }
    case MatchLevel:
        if (m_level >= 0 && m_level <= 5) {
            // Levels 0 to 5 use skin pictures 1 to 6; other levels draw nothing.
            const QImage img = VPlaylistDatabase::getInstance()->GetSkinImg(skinImage(m_level + 1));
            painter->drawImage(QPoint(rect.left() + int(rect.width() / 2.5), rect.top()), img);
        }
        break;
    case ColorTag: {
        // Kept so that the text is drawn in the caller's pen and not in the tag's colour.
        const QPen pen = painter->pen();
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPen outline(m_color);
        outline.setCosmetic(true);
        painter->setPen(outline);
        painter->setBrush(m_color);
        painter->drawRoundedRect(QRect(rect.left(), rect.top() + 3, 10, 10), 3, 3, Qt::AbsoluteSize);
        painter->setPen(pen);
        painter->drawText(QRect(QPoint(rect.left() + 15, rect.top()), rect.bottomRight()), Qt::AlignLeft, m_text);
        break;
    }
    case Image:
        if (!m_image.isNull())
            painter->drawImage(rect.topLeft(), m_image);
        break;
    }
    painter->restore();
}

} // namespace dbase
} // namespace dj
