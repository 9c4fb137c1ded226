#pragma once
// Moves, copies or trashes track files on a worker thread, one file after another, and
// reports each file's outcome. It never replaces a file at a target: a target that exists
// already fails that file. The records are left to the caller, which takes the outcomes in
// the GUI thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace dj {
namespace view {

struct TrackFileOutcome {
    QString source;
    QString target; // empty for the Trash
    bool ok = false;
};

enum class TrackFileOperation { Move, Copy, Trash };

// Works through the sources in order (any thread). `progress` gets (done, total) after
// each file.
QList<TrackFileOutcome> runTrackFileJob(TrackFileOperation operation, const QStringList& sources,
                                        const QString& folder,
                                        const std::function<void(int, int)>& progress = {});

} // namespace view
} // namespace dj
