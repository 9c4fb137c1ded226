// Sorting the track table: the column orderings, the sort itself (its parts on several
// threads for long lists, while the GUI thread waits) and the two orderings of the
// "Most Played" and "Top Rated" lists.

#include "dbase/SearchTableModel.h"

#include "dbase/CoverImageManager.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/in_parts.h"
#include "dbase/track_comparators.h"
#include "dbase/track_values.h"

#include <QtConcurrent>

#include <algorithm>

namespace dj {
namespace dbase {

SortFamily sortFamilyOf(int column)
{
    switch (column) {
    case Title: case Artist: case Genre: case Album: case Comment: case Composer: case AlbumArtist:
    case Drive: case FilePath: case FileName: case AbsolutePath: case FileType:
        return SortFamily::Text;
    case Match: case Key: case Bitrate: case Tracknumber: case FileSize: case Rating: case Year: case PlayCount:
        return SortFamily::Integer;
    case Bpm: case Length:
        return SortFamily::Float;
    case FileDate: case FirstPlayed: case LastPlayed: case FirstSeen:
        return SortFamily::Date;
    case Coverimage:
        return SortFamily::Cover;
    default:
        return SortFamily::None;
    }
}

namespace {

// One entry to sort: its key, its record's address (the tie-break) and its old position.
template <typename K>
struct Entry {
    K key;
    const Track* address;
    int position;
};

// A text key compared as QString::compare(Qt::CaseInsensitive) does; plain ASCII texts
// are compared through their lower-case form, which orders them the same way.
struct TextKey {
    QString text;
    QString lowered;
    bool ascii = true;

    TextKey() = default;
    explicit TextKey(const QString& t) : text(t)
    {
        for (QChar c : t)
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii)
            lowered = t.toLower();
    }
    int compare(const TextKey& o) const
    {
        if (ascii && o.ascii)
            return lowered.compare(o.lowered);
        return QString::compare(text, o.text, Qt::CaseInsensitive);
    }
};

// Sorts the entries by key, ties by record address: a total order, so sorting parts
// on several threads and merging them gives the one result a single sort gives.
template <typename K, typename Less>
void sortEntries(QVector<Entry<K>>& entries, Qt::SortOrder order, Less less)
{
    const auto before = [&](const Entry<K>& a, const Entry<K>& b) {
        const int r = less(a.key, b.key);
        if (order == Qt::AscendingOrder)
            return r != 0 ? r < 0 : a.address < b.address;
        return r != 0 ? r > 0 : b.address < a.address;
    };
    const qsizetype n = entries.size();
    const int parts = partsFor(n);
    if (parts == 1) {
        std::sort(entries.begin(), entries.end(), before);
        return;
    }
    QVector<qsizetype> bounds(parts + 1);
    for (int k = 0; k <= parts; ++k)
        bounds[k] = n * k / parts;
    Entry<K>* data = entries.data();
    inParts(n, [&](qsizetype from, qsizetype to) { std::sort(data + from, data + to, before); });
    // Merges neighbouring runs, pairs of them on several threads, until one is left.
    for (int width = 1; width < parts; width *= 2) {
        QVector<int> starts;
        for (int k = 0; k + width < parts; k += 2 * width)
            starts.append(k);
        QtConcurrent::blockingMap(starts, [&](int k) {
            const qsizetype mid = bounds[k + width];
            const qsizetype end = bounds[qMin(k + 2 * width, parts)];
            std::inplace_merge(data + bounds[k], data + mid, data + end, before);
        });
    }
}

template <typename K>
int threeWay(const K& a, const K& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Builds the result from the sorted entries and the tracks set aside.
template <typename K>
TrackList assemble(const TrackList& list, const QVector<Entry<K>>& sorted, const QVector<int>& aside,
                   QVector<int>* newToOld)
{
    TrackList out;
    out.reserve(list.size());
    if (newToOld) {
        newToOld->clear();
        newToOld->reserve(list.size());
    }
    for (const Entry<K>& e : sorted) {
        out.append(list.at(e.position));
        if (newToOld)
            newToOld->append(e.position);
    }
    for (int p : aside) {
        out.append(list.at(p));
        if (newToOld)
            newToOld->append(p);
    }
    return out;
}

// Reads each record's key under its lock; `empty` decides which records are set aside.
template <typename K, typename Read, typename Empty, typename Less>
TrackList sortBy(const TrackList& list, Qt::SortOrder order, QVector<int>* newToOld, Read read, Empty empty,
                 Less less, bool parallelRead = true)
{
    // The keys are read on several threads, each record under its own lock, unless the
    // emptiness test must stay on this thread.
    const qsizetype n = list.size();
    QVector<K> keys(n);
    QVector<char> set(n, 0);
    const auto readRange = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const TrackPtr& t = list.at(i);
            if (!t)
                continue;
            keys[i] = read(t);
            set[i] = !empty(keys.at(i), t);
        }
    };
    if (parallelRead)
        inParts(n, readRange);
    else
        readRange(0, n);
    QVector<Entry<K>> entries;
    entries.reserve(n);
    QVector<int> aside;
    for (qsizetype i = 0; i < n; ++i) {
        if (set.at(i))
            entries.append({std::move(keys[i]), list.at(i).data(), int(i)});
        else
            aside.append(int(i));
    }
    keys = QVector<K>();
    sortEntries(entries, order, less);
    return assemble(list, entries, aside, newToOld);
}

} // namespace

TrackList sortedByColumn(const TrackList& list, int column, Qt::SortOrder order, QVector<int>* newToOld)
{
    const SortFamily family = sortFamilyOf(column);
    switch (family) {
    case SortFamily::Text:
    case SortFamily::Cover: {
        const int keyColumn = family == SortFamily::Cover ? int(Album) : column;
        dj::CoverImageManager* covers = family == SortFamily::Cover ? dj::CoverImageManager::getInstance() : nullptr;
        return sortBy<TextKey>(
            list, order, newToOld,
            [&](const TrackPtr& t) {
                QMutexLocker lock(&t->mutex);
                return TextKey(t->columns[keyColumn]);
            },
            [&](const TextKey& k, const TrackPtr& t) {
                if (!covers)
                    return k.text.isEmpty();
                QString image, path;
                {
                    QMutexLocker lock(&t->mutex);
                    image = t->columns[Coverimage];
                    path = t->columns[AbsolutePath];
                }
                return !covers->ContainsCover(image, path);
            },
            [](const TextKey& a, const TextKey& b) { return a.compare(b); }, !covers);
    }
    case SortFamily::Integer:
        return sortBy<int>(
            list, order, newToOld,
            [&](const TrackPtr& t) {
                QMutexLocker lock(&t->mutex);
                return intOf(t->columns[column]);
            },
            [](int k, const TrackPtr&) { return k == 0; }, threeWay<int>);
    case SortFamily::Float:
        return sortBy<float>(
            list, order, newToOld,
            [&](const TrackPtr& t) {
                QMutexLocker lock(&t->mutex);
                bool ok = false;
                const float v = t->columns[column].toFloat(&ok);
                return ok && v == v ? v : 0.0f;
            },
            [](float k, const TrackPtr&) { return k == 0.0f; }, threeWay<float>);
    case SortFamily::Date:
        return sortBy<qint64>(
            list, order, newToOld,
            [&](const TrackPtr& t) {
                QMutexLocker lock(&t->mutex);
                return t->sortKeys[column];
            },
            [](qint64, const TrackPtr&) { return false; }, threeWay<qint64>);
    case SortFamily::None:
        break;
    }
    if (newToOld) {
        newToOld->resize(list.size());
        for (int i = 0; i < list.size(); ++i)
            (*newToOld)[i] = i;
    }
    return list;
}

bool SearchTableModel::PlayCountLessThan(TrackPtr a, TrackPtr b)
{
    int pa = 0, pb = 0;
    {
        QMutexLocker lock(&a->mutex);
        pa = a->getPlayCount();
    }
    {
        QMutexLocker lock(&b->mutex);
        pb = b->getPlayCount();
    }
    return pa > pb;
}

bool SearchTableModel::RatingLessThan(TrackPtr a, TrackPtr b)
{
    return intOf(columnOf(a, Rating)) > intOf(columnOf(b, Rating));
}

// ----- SortTable --------------------------------------------------------------------------------

void SearchTableModel::SortChannelTracks(int column, Qt::SortOrder order)
{
    if (sortFamilyOf(column) == SortFamily::None)
        return;
    storeCurrentList(sortedByColumn(currentList(), column, order), currentListPlaylist());
}

void SearchTableModel::SortTable(int column, Qt::SortOrder order)
{
    if (column == 0 || (column == m_sortColumn && order == m_sortOrder))
        return;
    const QString file = currentListPlaylist();
    if (inSearchMode()) {
        m_searchTracks = sortedByColumn(m_searchTracks, column, order);
        SortChannelTracks(column, order);
    } else {
        // The list is sorted as a whole and stored again as the same file's entries.
        storeCurrentList(sortedByColumn(currentList(), column, order), file);
    }
    m_sortColumn = column;
    m_sortOrder = order;
    showRows(shownList());
    announceLayout();
}

} // namespace dbase
} // namespace dj
