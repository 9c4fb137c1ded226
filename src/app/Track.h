#pragma once
// The library's record of one audio file: the track column texts, the beat grid, the
// cue points, the analysis values and a set of flags. Always shared as TrackPtr and
// never copied.

#include "app/bus/audiotypes.h"
#include "app/nametables.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <array>

namespace dj {
namespace dbase {

// The sort keys of the four date columns (File Date, First Played, Last Played, First
// Seen) by column number, kept as numbers so a sort by date compares no text. Any other
// column number reaches a key of its own that no sort reads.
class DateKeys {
public:
    qint64& operator[](int column) { return m_keys[slotOf(column)]; }
    qint64 operator[](int column) const { return m_keys[slotOf(column)]; }

private:
    static int slotOf(int column)
    {
        switch (column) {
        case FileDate:
            return 0;
        case FirstPlayed:
            return 1;
        case LastPlayed:
            return 2;
        case FirstSeen:
            return 3;
        default:
            return 4;
        }
    }
    std::array<qint64, 5> m_keys{};
};

class Track {
public:
    // An empty record with the placeholder texts of a track without tags.
    explicit Track(bool inDatabase = false);
    // A record of a file: path, file and date columns filled from the file. A file in
    // the samples or loop-samples folder is always a sample.
    Track(const QFileInfo& file, bool isSample, bool isRecording);

    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // Fills the drive, path, name, title, type, size and date columns from the file.
    // A file info with an empty path changes nothing.
    void setFilename(const QFileInfo& file);
    // After a move: drive, folder, name and the canonical path of the file.
    void updateFileTrack(const QFileInfo& file);
    // Sort keys of the four date columns from their texts.
    void SetDates();

    QString getTitle() const { return columns[Title]; }
    QString getArtist() const { return columns[Artist]; }
    QString getAlbum() const { return columns[Album]; }
    QString getGenre() const { return columns[Genre]; }
    QString getComment() const { return columns[Comment]; }
    int getBPM() const;          // integer Bpm, 0 when not an integer
    float getFloatBpm() const;   // 0 when not a number
    int getPlayCount() const;
    int getTrackNumber() const;
    int getKey() const;          // -1 when not an integer
    QFileInfo getFilename() const { return QFileInfo(columns[AbsolutePath]); }
    QDateTime getFirstSeenTime() const;
    QDateTime getPlayedTime() const;
    QDateTime getTime() const { return QDateTime(); }

    // Marks the record analysed when it has what an analysis leaves; never clears it.
    void CheckIsAnalyzed();
    // Builds an evenly spaced beat grid from Bpm and Length when there is none; none
    // either when it would hold more than kMaxGridBeats beats (a day at 1456 BPM).
    static constexpr qsizetype kMaxGridBeats = qsizetype(1) << 21;
    void UpdateBeats();

    void SetIsSample(bool value) { isSample = value; }
    void SetTrackExistsInDatabase(bool value) { inDatabase = value; }
    bool IsTrackInDB() const { return inDatabase; }
    void Set_Path_is_relative(bool value) { pathIsRelative = value; }
    bool Path_is_relative() const { return pathIsRelative; }

    // Stored forms for the database: for a drive database the drive is replaced by "#".
    QString absolutepath_2_db() const;
    QString filepath_2_db() const;
    QString drive_2_db() const;
    QString coverimage_2_db() const;

    // The drive of a file: "/" + the first two folders of its folder path + "/",
    // or "/" for a folder fewer than two levels deep.
    static QString driveOf(const QFileInfo& file);

    // How often the browser's mix function sent the track to a deck in this run.
    qint32 mixAdviceCount = 0;
    // The smart-advice reference path the Match column was last computed for.
    QString matchReference;
    bool played = false;
    bool tagsLoaded = false;
    bool removed = false;
    QVector<QString> columns;
    qint32 timeSignature = 4;
    double bpmOffset = 0.0;
    QVector<double> beats;
    QMap<qint32, dj::AudioCue> cues;
    bool analyzed = false;
    float maxValGain = -9999.0f;
    bool tagsRead = false;
    DateKeys sortKeys;
    QString previousPath;
    QMutex mutex;
    bool isSample = false;
    bool isRecording = false;
    bool inDatabase = false;
    bool pathIsRelative = false;

private:
    QString toDb(const QString& text) const;
};

using TrackPtr = QSharedPointer<Track>;
using TrackList = QList<QSharedPointer<Track>>;

// Registers TrackPtr (also as "dj::dbase::TrackPtr") and TrackList for queued signals
// and variants. Safe to call more than once.
void registerTrackTypes();

} // namespace dbase
} // namespace dj

Q_DECLARE_METATYPE(dj::dbase::TrackPtr)
Q_DECLARE_METATYPE(dj::dbase::TrackList)
