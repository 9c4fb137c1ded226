#pragma once
// Small value types of the library's interface.

#include "app/bus/browser_categories.h"

#include <QString>
#include <QStringList>

namespace dj {
namespace dbase {

// Images the track row painter asks the library for.
enum skinImage : int {
    imgRatingStar = 0,
    imgAdvisor0 = 1,
    imgAdvisor20 = 2,
    imgAdvisor40 = 3,
    imgAdvisor60 = 4,
    imgAdvisor80 = 5,
    imgAdvisor100 = 6,
};
inline constexpr int kSkinImageCount = 7;

// The library check jobs.
enum AnalizeDBJobs : int {
    JOB_COUNT_FILES = 1,
    JOB_ANALIZE = 2,
    JOB_REMOVE = 3,
    JOB_RELOCATE = 4,
    JOB_REANALYZE_LIB = 5,
    JOB_MERGE_DATABASE = 6,
};

// Selections of m_allTracksSelectAccordingToDate.
enum searchType : int {
    SEARCH_PLAYED = 1,
    SEARCH_FIRST_SEEN = 2,
    SEARCH_SONGS = 3,
    SEARCH_GENRE = 4,
    SEARCH_ARTIST = 5,
};

// The browser's categories (CATEGORY) are the bus vocabulary of app/bus/browser_categories.h.

// Whether a path lies on a removable volume: -1 nothing exists there, 0 not removable
// (or unknown), 1 removable.
int GetDriveType(const QString& path);

// The folders whose sub-folders are the mounted removable volumes. By default
// /media/$USER and /run/media/$USER; a configured folder replaces them, and then every
// folder directly inside it counts as a removable volume (tests, unusual mounts).
QStringList volumesRoots();
void setVolumesRoot(const QString& folder);

} // namespace dbase
} // namespace dj
