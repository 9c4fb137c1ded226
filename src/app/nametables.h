#pragma once
// Constant name tables shared by the library, its table models, the browser and the
// settings pages. Built by static initialisation and only read afterwards.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace dj {
namespace dbase {

// Index of a track column; also the index of the track record's column texts.
enum TrackColumn : int {
    Id = 0,
    Title = 1,
    Artist = 2,
    Bpm = 3,
    Length = 4,
    Genre = 5,
    Match = 6,
    Key = 7,
    Album = 8,
    Bitrate = 9,
    Comment = 10,
    Composer = 11,
    Coverimage = 12,
    AlbumArtist = 13,
    Tracknumber = 14,
    Drive = 15,
    FilePath = 16,
    FileName = 17,
    AbsolutePath = 18,
    FileType = 19,
    FileSize = 20,
    Rating = 21,
    FileDate = 22,
    Year = 23,
    PlayCount = 24,
    FirstPlayed = 25,
    LastPlayed = 26,
    FirstSeen = 27,
};

inline constexpr int kTrackColumnCount = 28;

// Column names, also the header texts of the track tables (28 entries).
extern const QStringList columnNames;
// Whether a column is shown in a fresh library (28 entries).
extern const QList<bool> defaultcolumnsview;
// The default column layout: 28 pairs (column index, width in pixels) in display order,
// pair k being the column shown at place k. The library's default SHOWCOL values and the
// track table's factory widths read it so.
extern const QPair<qint32, qint32> defaultColumnOrder[kTrackColumnCount];
// SQL types of the tracks table, in the order the library creates its columns
// (27 entries: Id and Match have none). Use columnTypeOf() to get the type of a column.
extern const QStringList columnTypes;

// The SQL type that the tracks table gives the column, or an empty text for the
// columns it does not hold (Id, Match) and for indexes out of range.
QString columnTypeOf(int column);

// Browser history periods: 0 today, 1 last 7 days, 2 this month, 3 older.
extern const QStringList historyNodesNames;
// The period of a history node text (exact, case-sensitive match), or -1.
int historyPeriodOf(const QString& text);

// Keys of the browser's eleven search options, in option order.
extern const QStringList searchOptionsKeyNames;

} // namespace dbase

// The number of musical keys (key_name and open_key_name below).
inline constexpr int kKeyCount = 24;
// The key number a Key column holds, or -1 when it holds no key (empty, not a number, or
// outside 0 to 23).
int keyNumberOf(const QString& text);

// Recording resolutions.
extern const QString resolutions_names[2];

// One interface language: its ASCII code and its name in that language (UTF-8).
struct LangEntry {
    const char* code;
    const char* name;
    QString displayName() const { return QString::fromUtf8(name); }
};
inline constexpr int kLangCount = 14;
extern const LangEntry LangList[kLangCount];

// Pitch ranges in percent, indexed by the audio setting "pitch-range".
inline constexpr int pitch_range[10] = {6, 8, 10, 12, 16, 20, 25, 33, 50, 100};
// Pre-listen times in seconds.
inline constexpr int prelisten_time[4] = {2, 5, 10, 15};

// Key names by key number: 0 to 11 the major keys from A, 12 to 23 the minor keys from a,
// in standard notation (natural notes with two spaces before the mode) and in open-key
// notation.
inline constexpr const char* key_name[24] = {
    "A  Maj", "A# Maj", "B  Maj", "C  Maj", "C# Maj", "D  Maj", "D# Maj", "E  Maj", "F  Maj", "F# Maj", "G  Maj", "G# Maj",
    "a  min", "a# min", "b  min", "c  min", "c# min", "d  min", "d# min", "e  min", "f  min", "f# min", "g  min", "g# min",
};
inline constexpr const char* open_key_name[24] = {
    "4d", "11d", "6d", "1d", "8d", "3d", "10d", "5d", "12d", "7d", "2d", "9d",
    "1m", "8m", "3m", "10m", "5m", "12m", "7m", "2m", "9m", "4m", "11m", "6m",
};
// Loop lengths by row: a loop of 2 to the power (row - 3) beats.
inline constexpr const char* UILoopLengths[10] = {"1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32", "64"};

namespace audio {
// MP3 bit rates in kbit/s offered by the recording settings.
inline constexpr int g_bitrates[15] = {24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
} // namespace audio

} // namespace dj
