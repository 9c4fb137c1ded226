#pragma once
// What a node of the library browser's tree stands for. The numbers travel with every
// choice of a node: to the track table, to the folder-scan worker (as its job kind) and,
// as the number of the UI action "update all tracks tables", from one browser to the
// others, so every value keeps its number.

#include <QMetaType>

namespace dj {
namespace dbase {

enum CATEGORY : int {
    CATEGORY_ROOT = 0,             // the invisible root; every new node starts so
    CATEGORY_COMPUTER = 1,         // the computer's drives
    CATEGORY_DESKTOP = 2,          // the user's Desktop folder
    CATEGORY_HISTORY = 3,          // root of the play history
    CATEGORY_ITUNES = 4,           // root of the iTunes library
    CATEGORY_ITUNES_PLAYLIST = 5,  // one iTunes playlist
    CATEGORY_PLAYLIST = 6,         // one playlist file
    CATEGORY_PLAYLISTS = 7,        // root of the playlist files
    CATEGORY_MOST_PLAYED = 8,
    CATEGORY_LAST_ADDED = 9,
    CATEGORY_FOLDER = 10,          // a folder of the file system
    CATEGORY_FAVORITE_FOLDER = 11, // a favourite folder, at the root level
    CATEGORY_MY_DOCUMENTS = 12,
    CATEGORY_RESERVED_13 = 13,
    CATEGORY_GENRES = 14,          // group of the genres
    CATEGORY_GENRE = 15,
    CATEGORY_HISTORY_PERIOD = 16,  // "Today", "Last 7 days", "This month", "Older"
    CATEGORY_SOUND_LIBRARIES = 17, // root of the library's own lists
    CATEGORY_RECORDINGS = 18,      // root of the recordings; also the recordings job
    CATEGORY_ARTISTS = 19,         // group of the artists
    CATEGORY_ALL_SONGS = 20,
    CATEGORY_ALL_SAMPLES = 21,
    CATEGORY_ARTIST = 22,
    CATEGORY_EXPLORER = 23,        // root of the file system
    CATEGORY_RESERVED_24 = 24,
    CATEGORY_MIX = 25,             // the mix recordings
    CATEGORY_SAMPLES = 26,         // the recorded loop samples
    CATEGORY_FILE_ENTRY = 27,      // the user's home folder, first under "Explorer"
    CATEGORY_TOP_RATED = 28,
    CATEGORY_PARTY_PLAYLIST = 29,  // the party playlist file; no tree node carries it
};

inline constexpr int kCategoryCount = 30;

} // namespace dbase
} // namespace dj

Q_DECLARE_METATYPE(dj::dbase::CATEGORY)
