/*
 * Holds the fixed tables for track columns, history periods, search options, resolutions and
 * languages, with lookups into some of them. Position links the column tables: a column number
 * selects its name, default visibility and default order pair, while its SQL type is reached
 * through columnTypeOf(). The lists are built during program start, so static initialisers in
 * other source files must not rely on them.
 */
#include "app/nametables.h"

namespace dj {
namespace dbase {

// The index is the column number: 5 is "Genre", 7 is "Key". A name added in the middle renumbers
// all later columns and needs matching rows in defaultcolumnsview, defaultColumnOrder and
// kTypeIndex.
const QStringList columnNames = {
    QStringLiteral("Id"),          QStringLiteral("Title"),        QStringLiteral("Artist"),
    QStringLiteral("Bpm"),         QStringLiteral("Length"),       QStringLiteral("Genre"),
    QStringLiteral("Match"),       QStringLiteral("Key"),          QStringLiteral("Album"),
    QStringLiteral("Bitrate"),     QStringLiteral("Comment"),      QStringLiteral("Composer"),
    QStringLiteral("Coverimage"),  QStringLiteral("Album Artist"), QStringLiteral("Tracknumber"),
    QStringLiteral("Drive"),       QStringLiteral("File Path"),    QStringLiteral("File Name"),
    QStringLiteral("Absolute Path"), QStringLiteral("File Type"),  QStringLiteral("File Size"),
    QStringLiteral("Rating"),      QStringLiteral("File date"),    QStringLiteral("Year"),
    QStringLiteral("Play count"),  QStringLiteral("First Played"), QStringLiteral("Last Played"),
    QStringLiteral("First Seen"),
};

// One flag per entry of columnNames, ten to a line. True are columns 1 to 8, 10, 12 and 27, that
// is "Title" to "Album", "Comment", "Coverimage" and "First Seen".
const QList<bool> defaultcolumnsview = {
    false, true,  true,  true,  true,  true,  true,  true,  true,  false,
    true,  false, true,  false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, true,
};

// Row n belongs to column n. The first numbers are 0 to 27, each used once: "Genre" (5) has 7 and
// "Key" (7) has 6. The second number is zero in exactly the rows whose defaultcolumnsview flag is
// false.
const QPair<qint32, qint32> defaultColumnOrder[kTrackColumnCount] = {
    {0, 0},    {1, 232},  {2, 90},   {3, 60},   {4, 82},   {7, 100},  {10, 65},
    {6, 63},   {5, 153},  {8, 0},    {12, 100}, {9, 0},    {11, 100}, {13, 0},
    {14, 0},   {15, 0},   {16, 0},   {17, 0},   {18, 0},   {19, 0},   {20, 0},
    {21, 0},   {22, 0},   {23, 0},   {24, 0},   {25, 0},   {26, 0},   {27, 177},
};

// Not indexed by column number: "Id" and "Match" have no entry here, so later columns sit at lower
// positions.
const QStringList columnTypes = {
    QStringLiteral("CHARACTER VARYING(255)"), QStringLiteral("CHARACTER VARYING(255)"),
    QStringLiteral("DECIMAL(5,1)"),           QStringLiteral("DATETIME"),
    QStringLiteral("CHARACTER VARYING(100)"), QStringLiteral("INTEGER"),
    QStringLiteral("CHARACTER VARYING(255)"), QStringLiteral("INTEGER"),
    QStringLiteral("CHARACTER VARYING(100)"), QStringLiteral("CHARACTER VARYING(255)"),
    QStringLiteral("CHARACTER VARYING(255)"), QStringLiteral("CHARACTER VARYING(255)"),
    QStringLiteral("INTEGER"),                QStringLiteral("CHARACTER VARYING(16)"),
    QStringLiteral("CHARACTER VARYING(255)"), QStringLiteral("CHARACTER VARYING(255)"),
    QStringLiteral("CHARACTER VARYING(255)"), QStringLiteral("CHARACTER VARYING(16)"),
    QStringLiteral("INTEGER"),                QStringLiteral("INTEGER"),
    QStringLiteral("INTEGER"),                QStringLiteral("DATETIME"),
    QStringLiteral("INTEGER"),                QStringLiteral("INTEGER"),
    QStringLiteral("DATETIME"),               QStringLiteral("DATETIME"),
    QStringLiteral("DATETIME"),
};

// "File date" is column 22 and maps to entry 21, DATETIME; entry 22 read directly would give
// INTEGER.
QString columnTypeOf(int column)
{
    // Position of each column's entry in columnTypes; -1 for the columns the tracks
    // table does not hold. Entry 20 (an INTEGER) belongs to no track column.
    static constexpr int kTypeIndex[kTrackColumnCount] = {
        -1, // Id
        0,  // Title
        1,  // Artist
        2,  // Bpm
        3,  // Length
        4,  // Genre
        -1, // Match
        5,  // Key
        6,  // Album
        7,  // Bitrate
        8,  // Comment
        9,  // Composer
        10, // Coverimage
        11, // Album Artist
        12, // Tracknumber
        13, // Drive
        14, // File Path
        15, // File Name
        16, // Absolute Path
        17, // File Type
        18, // File Size
        19, // Rating
        21, // File date
        22, // Year
        23, // Play count
        24, // First Played
        25, // Last Played
        26, // First Seen
    };
    // The range tests stand first because kTypeIndex may be read only with a valid column.
    if (column < 0 || column >= kTrackColumnCount || kTypeIndex[column] < 0)
        return QString();
    return columnTypes.at(kTypeIndex[column]);
}

const QStringList historyNodesNames = {
    QStringLiteral("Today"),
    QStringLiteral("Last 7 days"),
    QStringLiteral("This month"),
    QStringLiteral("Older"),
};

int historyPeriodOf(const QString& text)
{
    // The comparison is exact and case-sensitive: "This month" gives 2, an unknown text -1.
    // Reordering the names changes the numbers.
    return historyNodesNames.indexOf(text);
}

// These texts cannot be made by upper-casing columnNames: "TRACK NUMBER" has a space that
// "Tracknumber" lacks, and the order differs.
const QStringList searchOptionsKeyNames = {
    QStringLiteral("SEARCHBY&TITLE"),        QStringLiteral("SEARCHBY&ARTIST"),
    QStringLiteral("SEARCHBY&FILE NAME"),    QStringLiteral("SEARCHBY&ALBUM"),
    QStringLiteral("SEARCHBY&GENRE"),        QStringLiteral("SEARCHBY&YEAR"),
    QStringLiteral("SEARCHBY&BPM"),          QStringLiteral("SEARCHBY&COMMENT"),
    QStringLiteral("SEARCHBY&ALBUM ARTIST"), QStringLiteral("SEARCHBY&TRACK NUMBER"),
    QStringLiteral("SEARCHBY&KEY"),
};

} // namespace dbase

int keyNumberOf(const QString& text)
{
    bool ok = false;
    const int key = text.toInt(&ok, 10);
    // Empty, non-numeric and overflowing text leaves ok false and gives -1, like a number out of
    // range. Base 10 reads "010" as ten.
    return ok && key >= 0 && key < kKeyCount ? key : -1;
}

const QString resolutions_names[2] = {
    QStringLiteral("16Bits (default)"),
    QStringLiteral("24Bits"),
};

// Pairs a two-letter language code with the language's name in its own script. The order follows
// the English names, Arabic to Turkish, not the codes.
const LangEntry LangList[kLangCount] = {
    {"ar", "\u0627\u0644\u0639\u0631\u0628\u064a\u0629"},
    {"zh", "\u4e2d\u6587"},
    {"nl", "Nederlands"},
    {"en", "English"},
    {"fr", "Fran\u00e7ais"},
    {"de", "Deutsch"},
    {"el", "\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"},
    {"it", "Italiano"},
    {"ja", "\u65e5\u672c\u8a9e"},
    {"pl", "Polski"},
    {"pt", "Portugu\u00eas"},
    {"ru", "\u0440\u0443\u0441\u0441\u043a\u0438\u0439"},
    {"es", "Espa\u00f1ol"},
    {"tr", "T\u00fcrk\u00e7e"},
};

} // namespace dj
