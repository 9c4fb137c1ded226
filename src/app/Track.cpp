#include "app/Track.h"

#include "app/FileUtils.h"
#include "app/helpers.h"

#include <QDir>
#include <QMutexLocker>

#include <limits>

namespace dj {
namespace dbase {

namespace {

// Records travel in queued signals and variants from the first connection on.
const bool g_typesRegistered = (registerTrackTypes(), true);

qint64 sortKeyOf(const QString& text)
{
    return QDateTime::fromString(text, Qt::TextDate).toMSecsSinceEpoch();
}

// A base-10 column value, or fallback when the column holds no integer.
int columnInt(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

// What sortKeyOf gives for the text form of a time, without reading the text back.
qint64 wholeSecondsKey(const QDateTime& time)
{
    if (!time.isValid())
        return sortKeyOf(QString());
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms - ((ms % 1000) + 1000) % 1000;
}

// The current time in the text form and its sort key; the text is made once per second
// and thread, as records of a whole folder are made within a few.
QString nowText(qint64* key)
{
    thread_local qint64 second = std::numeric_limits<qint64>::min();
    thread_local QString text;
    thread_local qint64 textKey = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 s = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (s != second) {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(s * 1000);
        text = now.toString(Qt::TextDate);
        textKey = wholeSecondsKey(now);
        second = s;
    }
    *key = textKey;
    return text;
}

} // namespace

Track::Track(bool inDb)
    : columns(kTrackColumnCount)
    , inDatabase(inDb)
{
    columns[Title] = QStringLiteral("no title");
    columns[Artist] = QStringLiteral("unknown artist");
    columns[Album] = QStringLiteral("unknown album");
    columns[Genre] = QStringLiteral("unknown genre");
    columns[Comment] = QStringLiteral("unknown comment");
    columns[Bpm] = QString();
}

Track::Track(const QFileInfo& file, bool sample, bool recording)
    : columns(kTrackColumnCount)
    , isSample(sample)
    , isRecording(recording)
{
    setFilename(file);
    // Both sample folders end in "Samples": only a file in such a folder needs the
    // (costly) look at where they are.
    const QString folder = file.absolutePath();
    if (!file.filePath().isEmpty() && folder.endsWith(QLatin1String("/Samples"))) {
        if (folder == FileUtils::getSamplesDir() || folder == dj::get_loop_samples_directory())
            isSample = true;
    }
}

QString Track::driveOf(const QFileInfo& file)
{
    const QString folder = file.absolutePath();
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return folder.left(1);
    return QLatin1Char('/') + parts.at(1) + QLatin1Char('/') + parts.at(2) + QLatin1Char('/');
}

void Track::setFilename(const QFileInfo& file)
{
    if (file.filePath().isEmpty())
        return;
    columns[Drive] = dj::toUniversalSeparators(driveOf(file));
    columns[FilePath] = dj::toUniversalSeparators(file.absolutePath());
    columns[FileName] = file.fileName();
    QString absolute = file.path();
    if (!file.dir().isRoot())
        absolute += QLatin1Char('/');
    absolute += file.fileName();
    columns[AbsolutePath] = dj::toUniversalSeparators(absolute);
    columns[Title] = file.completeBaseName();
    columns[FileType] = file.suffix();
    columns[FileSize] = QString::number(file.size());
    // The sort keys are the texts' own times, whole seconds as the text form holds them.
    const QDateTime modified = file.lastModified();
    columns[FileDate] = modified.toString(Qt::TextDate);
    columns[FirstSeen] = nowText(&sortKeys[FirstSeen]);
    columns[PlayCount] = QStringLiteral("0");
    sortKeys[FileDate] = wholeSecondsKey(modified);
    sortKeys[FirstPlayed] = 0;
    sortKeys[LastPlayed] = 0;
}

void Track::updateFileTrack(const QFileInfo& file)
{
    columns[Drive] = driveOf(file);
    columns[FilePath] = file.absolutePath();
    columns[FileName] = file.fileName();
    columns[AbsolutePath] = file.canonicalFilePath();
}

void Track::SetDates()
{
    for (int column : {FileDate, LastPlayed, FirstPlayed, FirstSeen})
        sortKeys[column] = sortKeyOf(columns[column]);
}

int Track::getBPM() const
{
    return columnInt(columns[Bpm], 0);
}

float Track::getFloatBpm() const
{
    bool ok = false;
    const float value = columns[Bpm].toFloat(&ok);
    return ok ? value : 0.0f;
}

int Track::getPlayCount() const
{
    return columnInt(columns[PlayCount], 0);
}

int Track::getTrackNumber() const
{
    return columnInt(columns[Tracknumber], 0);
}

int Track::getKey() const
{
    return columnInt(columns[Key], -1);
}

QDateTime Track::getFirstSeenTime() const
{
    return QDateTime::fromString(columns[FirstSeen], Qt::TextDate);
}

QDateTime Track::getPlayedTime() const
{
    return QDateTime::fromString(columns[LastPlayed], Qt::TextDate);
}

void Track::CheckIsAnalyzed()
{
    const bool hasKey = !columns[Key].isEmpty();
    if ((isSample && hasKey) || (getFloatBpm() > 0 && hasKey && !beats.isEmpty()))
        analyzed = true;
}

void Track::UpdateBeats()
{
    QMutexLocker lock(&mutex);
    if (!beats.isEmpty())
        return;
    const double bpm = getFloatBpm();
    if (!(bpm > 0))
        return;
    bool ok = false;
    const double length = columns[Length].toDouble(&ok);
    if (!ok || !(length > 0))
        return;
    const double step = 60.0 / bpm;
    // A tempo or length typed or read as a huge number would make a grid without end.
    const double count = length / step + 1;
    if (!(count <= double(kMaxGridBeats)))
        return;
    beats.reserve(qsizetype(count));
    for (double t = 0; t < length; t += step)
        beats.append(t);
}

QString Track::toDb(const QString& text) const
{
    QString result = text;
    if (pathIsRelative && !columns[Drive].isEmpty())
        result.replace(columns[Drive], QStringLiteral("#"), Qt::CaseSensitive);
    return result;
}

QString Track::absolutepath_2_db() const { return toDb(columns[AbsolutePath]); }
QString Track::filepath_2_db() const { return toDb(columns[FilePath]); }
QString Track::drive_2_db() const { return toDb(columns[Drive]); }
QString Track::coverimage_2_db() const { return toDb(columns[Coverimage]); }

void registerTrackTypes()
{
    qRegisterMetaType<TrackPtr>("TrackPtr");
    qRegisterMetaType<TrackPtr>("dj::dbase::TrackPtr");
    qRegisterMetaType<TrackList>("TrackList");
}

} // namespace dbase
} // namespace dj
