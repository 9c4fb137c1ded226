#pragma once
// Reading the values of track records the way the track tables count and compare them.
// The column texts of a record are written by the library's threads under the record's
// lock, so every reader here takes it too.

#include "app/Track.h"

#include <QMutexLocker>
#include <QString>

namespace dj {
namespace dbase {

// The whole seconds of a Length text: the text read as a number of seconds, truncated;
// 0 for an empty, negative or unreadable text.
int lengthSeconds(const QString& text);

// The total length of a list in whole seconds, each track's fraction of a second dropped
// (two tracks of 3.7 seconds give 6). Large lists are summed on several threads.
qint64 wholeSeconds(const TrackList& tracks);
// The same total as an int, clamped.
int wholeSecondsInt(const TrackList& tracks);

// A copy of one column text, read under the record's lock.
inline QString columnOf(const TrackPtr& track, int column)
{
    if (!track)
        return QString();
    QMutexLocker lock(&track->mutex);
    return track->columns.value(column);
}

// Writes one column under the record's lock; true when the text changed.
inline bool setColumnOf(const TrackPtr& track, int column, const QString& text)
{
    if (!track || column < 0 || column >= kTrackColumnCount)
        return false;
    QMutexLocker lock(&track->mutex);
    if (track->columns[column] == text)
        return false;
    track->columns[column] = text;
    return true;
}

// A column read as a base-10 integer, 0 when it is none.
inline int intOf(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace dbase
} // namespace dj
