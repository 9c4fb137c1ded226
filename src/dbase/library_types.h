#pragma once
// Small value types of the library's interface.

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

// The browser's categories: what a node of the folder tree stands for and which list a
// track table shows.
enum CATEGORY : int {
    CATEGORY_ROOT = 0,
    CATEGORY_COMPUTER = 1,
    CATEGORY_DESKTOP = 2,
    CATEGORY_HISTORY = 3,
    CATEGORY_ITUNES = 4,
    CATEGORY_ITUNES_PLAYLIST = 5,
    CATEGORY_PLAYLIST = 6,
    CATEGORY_PLAYLISTS = 7,
    CATEGORY_MOST_PLAYED = 8,
    CATEGORY_LAST_ADDED = 9,
    CATEGORY_FOLDER = 10,
    CATEGORY_FAVORITE_FOLDER = 11,
    CATEGORY_MY_DOCUMENTS = 12,
    CATEGORY_RESERVED_13 = 13,
    CATEGORY_GENRES = 14,
    CATEGORY_GENRE = 15,
    CATEGORY_HISTORY_PERIOD = 16,
    CATEGORY_SOUND_LIBRARIES = 17,
    CATEGORY_RECORDINGS = 18,
    CATEGORY_ARTISTS = 19,
    CATEGORY_ALL_SONGS = 20,
    CATEGORY_ALL_SAMPLES = 21,
    CATEGORY_ARTIST = 22,
    CATEGORY_EXPLORER = 23,
    CATEGORY_RESERVED_24 = 24,
    CATEGORY_MIX = 25,
    CATEGORY_SAMPLES = 26,
    CATEGORY_FILE_ENTRY = 27,
    CATEGORY_TOP_RATED = 28,
    CATEGORY_PARTY_PLAYLIST = 29,
};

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
