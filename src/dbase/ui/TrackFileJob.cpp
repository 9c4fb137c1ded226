#include "dbase/ui/TrackFileJob.h"

#include "app/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dj {
namespace view {

QList<TrackFileOutcome> runTrackFileJob(TrackFileOperation operation, const QStringList& sources,
                                        const QString& folder, const std::function<void(int, int)>& progress)
{
    QList<TrackFileOutcome> out;
    const int total = int(sources.size());
    for (const QString& source : sources) {
        TrackFileOutcome o;
        o.source = source;
        if (operation == TrackFileOperation::Trash) {
            // Only a file that is in the user's Trash afterwards counts as trashed.
            o.ok = FileUtils::moveToTrash(source);
        } else {
            o.target = QDir::cleanPath(folder + QLatin1Char('/') + QFileInfo(source).fileName());
            if (QFileInfo(o.target) == QFileInfo(source))
                o.ok = QFileInfo::exists(source); // already where it should go
            else if (!QFileInfo::exists(source) || QFileInfo::exists(o.target))
                o.ok = false; // nothing is overwritten unasked
            else if (operation == TrackFileOperation::Move)
                o.ok = FileUtils::moveFile(source, o.target);
            else
                o.ok = FileUtils::copyFile(source, o.target);
        }
        out << o;
        if (progress)
            progress(int(out.size()), total);
    }
    return out;
}

} // namespace view
} // namespace dj
