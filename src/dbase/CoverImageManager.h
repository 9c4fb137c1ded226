#pragma once
// The process-wide cover cache: covers scaled to the sizes the views asked for (emptied as
// a whole when it would pass 400 MiB), and the unscaled pictures they are made from (the
// least recently used goes first past 200 MiB). Keys are a track's "Coverimage" path or
// its "Absolute Path".

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

namespace dj {

struct CacheItem_struct {
    QImage image;
    QDateTime lastAccess;
    quint64 order = 0; // access order, which decides between equal times
};

class CoverImageManager : public QObject {
public:
    static constexpr qint64 kScaledLimit = 400LL * 1024 * 1024;
    static constexpr qint64 kUnscaledLimit = 200LL * 1024 * 1024;

    static CoverImageManager* getInstance();

    // Stores the picture scaled to `size` (filling it when `expand`, else fitting inside)
    // under the key and that size.
    void addImage(QString key, QSize size, QImage image, bool expand);
    QImage getImage(QString key, QSize size);
    // The picture for the first key, else for the second, at that size; empty keys are skipped.
    QImage getImage(QString first, QString second, QSize size);
    bool ContainsCover(QString first, QString second);

    void addOrigImage(QString key, QImage image);
    QImage getOrigImage(QString key);

    qint64 scaledBytes();
    qint64 unscaledBytes() const { return m_unscaledTotal; }
    // Empties both caches and sets their limits in bytes (tests).
    void clear(qint64 scaledLimit = kScaledLimit, qint64 unscaledLimit = kUnscaledLimit);

private:
    CoverImageManager() = default;
    static CoverImageManager* _coverImageManagerInstance;

    QMutex m_mutex;
    QHash<QString, QHash<QSize, CacheItem_struct>> m_scaled;
    qint64 m_scaledTotal = 0;
    qint64 m_scaledLimit = kScaledLimit;
    qint64 m_unscaledLimit = kUnscaledLimit;
    QHash<QString, CacheItem_struct> m_unscaled;
    qint64 m_unscaledTotal = 0;
    quint64 m_accesses = 0;
};

} // namespace dj
