#pragma once
// Orderings of track records by one column, the template argument being the column's
// number. Each family has an ascending member (lessThan...) and a descending one
// (moreThan...); equal keys are ordered by the records' addresses, so every member is a
// strict total order over distinct records and a sort's outcome does not depend on its
// stability. The keys are read under each record's lock.

#include "app/Track.h"

#include <QMutexLocker>
#include <QString>

namespace dj {
namespace dbase {
namespace compare_detail {

template <int C>
inline QString text(const TrackPtr& t)
{
    QMutexLocker lock(&t->mutex);
    return t->columns[C];
}

template <int C>
inline int toInt(const TrackPtr& t)
{
    QMutexLocker lock(&t->mutex);
    bool ok = false;
    const int v = t->columns[C].toInt(&ok, 10);
    return ok ? v : 0;
}

template <int C>
inline float toFloat(const TrackPtr& t)
{
    QMutexLocker lock(&t->mutex);
    bool ok = false;
    const float v = t->columns[C].toFloat(&ok);
    return ok && v == v ? v : 0.0f; // a text that reads as not-a-number counts as 0
}

template <int C>
inline qint64 date(const TrackPtr& t)
{
    QMutexLocker lock(&t->mutex);
    return t->sortKeys[C];
}

template <typename K>
inline bool ascending(const K& a, const K& b, const Track* pa, const Track* pb)
{
    return a != b ? a < b : pa < pb;
}

template <typename K>
inline bool descending(const K& a, const K& b, const Track* pa, const Track* pb)
{
    return a != b ? a > b : pb < pa;
}

} // namespace compare_detail

template <int C>
bool lessThanCompareCaseInsensitive(TrackPtr a, TrackPtr b)
{
    const int r = QString::compare(compare_detail::text<C>(a), compare_detail::text<C>(b), Qt::CaseInsensitive);
    return r != 0 ? r < 0 : a.data() < b.data();
}

template <int C>
bool moreThanCompareCaseInsensitive(TrackPtr a, TrackPtr b)
{
    const int r = QString::compare(compare_detail::text<C>(a), compare_detail::text<C>(b), Qt::CaseInsensitive);
    return r != 0 ? r > 0 : b.data() < a.data();
}

template <int C>
bool lessThanCompareStringToInt(TrackPtr a, TrackPtr b)
{
    return compare_detail::ascending(compare_detail::toInt<C>(a), compare_detail::toInt<C>(b), a.data(), b.data());
}

template <int C>
bool moreThanCompareStringToInt(TrackPtr a, TrackPtr b)
{
    return compare_detail::descending(compare_detail::toInt<C>(a), compare_detail::toInt<C>(b), a.data(), b.data());
}

template <int C>
bool lessThanCompareStringToFloat(TrackPtr a, TrackPtr b)
{
    return compare_detail::ascending(compare_detail::toFloat<C>(a), compare_detail::toFloat<C>(b), a.data(), b.data());
}

template <int C>
bool moreThanCompareStringToFloat(TrackPtr a, TrackPtr b)
{
    return compare_detail::descending(compare_detail::toFloat<C>(a), compare_detail::toFloat<C>(b), a.data(),
                                      b.data());
}

template <int C>
bool lessThanCompareDateToInt(TrackPtr a, TrackPtr b)
{
    return compare_detail::ascending(compare_detail::date<C>(a), compare_detail::date<C>(b), a.data(), b.data());
}

template <int C>
bool moreThanCompareDateToInt(TrackPtr a, TrackPtr b)
{
    return compare_detail::descending(compare_detail::date<C>(a), compare_detail::date<C>(b), a.data(), b.data());
}

// How a column sorts: which family orders it and what counts as having no value.
enum class SortFamily { None, Text, Integer, Float, Date, Cover };
SortFamily sortFamilyOf(int column);

// The list sorted by a column: the tracks without a value in it, in their order, after
// the others in both orders. newToOld (when given) receives the old position of each
// entry of the result. Column 0 and columns outside 1 to 27 leave the list as it is.
TrackList sortedByColumn(const TrackList& list, int column, Qt::SortOrder order, QVector<int>* newToOld = nullptr);

} // namespace dbase
} // namespace dj
