/*
 * Keeps covers in two in-memory tables: scaled pictures by key and requested size, and originals
 * by key. Each table has a running byte total that is checked before an insertion; the scaled one
 * is then emptied whole, the other gives up its least recently used entries. Lookups return a null
 * image on a miss, so callers must test for it.
 */
#include "dbase/CoverImageManager.h"

#include <mutex>

namespace dj {

CoverImageManager* CoverImageManager::_coverImageManagerInstance = nullptr;

CoverImageManager* CoverImageManager::getInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { _coverImageManagerInstance = new CoverImageManager(); });
    return _coverImageManagerInstance;
}

void CoverImageManager::addImage(QString key, QSize size, QImage image, bool expand)
{
    if (image.isNull())
        return;
    // With a size of 100x100, a 600x300 picture becomes 200x100 when expanding and 100x50
    // otherwise. It is stored under the requested 100x100, the size that getImage has to be given.
    // Scaling is slow, so it happens before the lock is taken.
    const QImage scaled = image.scaled(size, expand ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
    const qint64 bytes = scaled.sizeInBytes();
    QMutexLocker lock(&m_mutex);
    if (m_scaledTotal + bytes > m_scaledLimit) {
        m_scaled.clear();
        m_scaledTotal = 0;
    }
    m_scaledTotal += bytes;
    m_scaled[key][size] = CacheItem_struct{scaled, QDateTime::currentDateTime()};
}

QImage CoverImageManager::getImage(QString key, QSize size)
{
    QMutexLocker lock(&m_mutex);
    auto outer = m_scaled.find(key);
    if (outer == m_scaled.end())
        return QImage();
    auto inner = outer->find(size);
    if (inner == outer->end())
        return QImage();
    inner->lastAccess = QDateTime::currentDateTime();
    return inner->image;
}

// Takes no lock itself: each inner call locks the mutex, which is not recursive.
QImage CoverImageManager::getImage(QString first, QString second, QSize size)
{
    QImage image;
    if (!first.isEmpty())
        image = getImage(first, size);
    if (image.isNull() && !second.isEmpty())
        image = getImage(second, size);
    return image;
}

// True when any size is cached, so getImage for one particular size may still find nothing.
bool CoverImageManager::ContainsCover(QString first, QString second)
{
    QMutexLocker lock(&m_mutex);
    auto has = [this](const QString& key) {
        auto it = m_scaled.constFind(key);
        return it != m_scaled.constEnd() && !it->isEmpty();
    };
    return has(first) || has(second);
}

void CoverImageManager::addOrigImage(QString key, QImage image)
{
    if (image.isNull())
        return;
    const qint64 bytes = image.sizeInBytes();
    // With a 200 MiB limit, 190 held and 20 arriving, dropping an oldest entry of 15 leaves 175,
    // and 195 fits. The empty test ends the loop for a picture larger than the limit, which is
    // stored anyway.
    while (m_unscaledTotal + bytes > m_unscaledLimit && !m_unscaled.isEmpty()) {
        auto oldest = m_unscaled.begin();
        for (auto it = m_unscaled.begin(); it != m_unscaled.end(); ++it)
            if (it->order < oldest->order)
                oldest = it;
        m_unscaledTotal -= oldest->image.sizeInBytes();
        m_unscaled.erase(oldest);
    }
    m_unscaledTotal += bytes;
    m_unscaled.insert(key, CacheItem_struct{image, QDateTime::currentDateTime(), ++m_accesses});
}

QImage CoverImageManager::getOrigImage(QString key)
{
    auto it = m_unscaled.find(key);
    if (it == m_unscaled.end())
        return QImage();
    it->lastAccess = QDateTime::currentDateTime();
    // Renewing the order on a read makes eviction go by last use rather than by insertion.
    it->order = ++m_accesses;
    return it->image;
}

qint64 CoverImageManager::scaledBytes()
{
    QMutexLocker lock(&m_mutex);
    return m_scaledTotal;
}

void CoverImageManager::clear(qint64 scaledLimit, qint64 unscaledLimit)
{
    QMutexLocker lock(&m_mutex);
    m_scaledLimit = scaledLimit;
    m_unscaledLimit = unscaledLimit;
    m_scaled.clear();
    m_scaledTotal = 0;
    m_unscaled.clear();
    m_unscaledTotal = 0;
}

} // namespace dj
