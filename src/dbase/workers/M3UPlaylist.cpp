/*
 * Turns playlist text into paths and tracks into playlist text. A read runs from GetTracksPaths
 * through decoding into loadM3u, which appends to m_tracksPaths; a write runs from save through
 * encode, which takes its entries from m_tracks. The two directions share no list: reading a file
 * yields paths and leaves m_tracks as the constructor set it. Both GetTracksPaths and save clear
 * m_error first, so it tells of the later of the two.
 */
#include "dbase/workers/M3UPlaylist.h"

#include "app/trace.h"

#include "app/formats.h"
#include "dbase/workers/playlist_io.h"

#include <QDebug>
#include <QTextStream>

namespace dj {
namespace dbase {

M3UPlaylist::M3UPlaylist()
    : m_fileInfo(newPlaylistFilePath(QStringLiteral("m3u")))
{
    m_name = m_fileInfo.fileName();
}

M3UPlaylist::M3UPlaylist(QList<QSharedPointer<Track>> tracks)
    : m_fileInfo(newPlaylistFilePath(QStringLiteral("m3u")))
    , m_tracks(std::move(tracks))
{
    m_name = m_fileInfo.fileName();
}

// The file is not opened here; reading waits for GetTracksPaths.
M3UPlaylist::M3UPlaylist(const QFileInfo& file)
    : m_fileInfo(file)
{
    m_name = m_fileInfo.fileName();
}

QString M3UPlaylist::name() const
{
    return prettyName();
}

QString M3UPlaylist::prettyName() const
{
    return m_fileInfo.fileName();
}

QString M3UPlaylist::path() const
{
    return m_fileInfo.filePath();
}

QString M3UPlaylist::description() const
{
    return QStringLiteral("m3u");
}

// name() and path() answer from m_fileInfo, so they follow the new path at once, as does the
// folder that relative entries are resolved against.
void M3UPlaylist::setName(const QString& path)
{
    m_fileInfo = QFileInfo(path);
}

int M3UPlaylist::trackCount() const
{
    return -1;
}

TrackList M3UPlaylist::tracks()
{
    return m_tracks;
}

QStringList M3UPlaylist::GetTracksPaths()
{
    // Every read starts afresh, so asking twice never lists an entry twice.
    m_tracksPaths.clear();
    m_error.clear();
    QByteArray data;
    if (!readPlaylistBytes(m_fileInfo, &data, &m_error)) {
        qDebug() << "cannot open file";
        return m_tracksPaths;
    }
    const qsizetype zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero); // what follows a zero byte is no text
    // A byte-order mark is skipped at the start of a file of more than its three bytes.
    QString text = decodePlaylistText(data, m_fileInfo.suffix() == QLatin1String("m3u"), data.size() > 3);
    // The stream works on the local string by pointer, so text has to outlive it.
    QTextStream in(&text, QIODevice::ReadOnly);
    loadM3u(in);
    return m_tracksPaths;
}

// It is the folder that must be writable, not the file, and a playlist whose file is not on disk
// yet answers false.
bool M3UPlaylist::isWritable()
{
    return m_fileInfo.exists() && m_fileInfo.isFile() && QFileInfo(m_fileInfo.absolutePath()).isWritable();
}

// Adds to the paths already gathered; GetTracksPaths is the one that clears them first.
bool M3UPlaylist::load(QTextStream& in)
{
    loadM3u(in);
    return true;
}

bool M3UPlaylist::loadM3u(QTextStream& in)
{
    Block block("bool dj::dbase::M3UPlaylist::loadM3u(QTextStream &)");
    const QString text = in.readAll();
    const QDir base = m_fileInfo.absoluteDir();
    qsizetype start = 0;
    const qsizetype n = text.size();
    // With "a\r\nb" (n = 4) the first line is 0 to 1, start moves over CR and LF to 3, and "b"
    // ends at 4, where the loop breaks. Text ending in a line break gives one last empty line,
    // which is skipped.
    while (start <= n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        // The line is not trimmed here, so a "#" marks a comment only as its very first character.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            const QString path = playlistEntryPath(line.toString(), base);
            if (!path.isEmpty())
                m_tracksPaths.append(path);
        }
        if (end >= n)
            break;
        // CR LF is one line end, a lone CR or LF another.
        start = end + 1;
        if (text.at(end) == QLatin1Char('\r') && start < n && text.at(start) == QLatin1Char('\n'))
            ++start;
    }
    return true;
}

QByteArray M3UPlaylist::encode(const TrackList& tracks, bool flag)
{
    QByteArray data("#EXTM3U\n");
    for (const TrackPtr& t : tracks) {
        if (!t)
            continue;
        QString title, path, length;
        {
            // The columns are copied in one go under the track's mutex, which is released before
            // any text is built.
            QMutexLocker lock(&t->mutex);
            title = t->columns[Title];
            path = t->columns[AbsolutePath];
            length = t->columns[Length];
        }
        // A path a line would break or trim goes as its file URL, which reads back as it.
        const QByteArray entry = playlistEntryText(path);
        // Tested before "#EXTINF:" is added, so a track left out leaves no stray info line behind.
        if (entry.isEmpty()) {
            qWarning() << "M3U: a relative path that would break its line is left out:" << path;
            continue;
        }
        data += "#EXTINF:" + QByteArray::number(wholeSeconds(length)) + ',' + oneLine(title).toUtf8() + '\n';
        if (!flag)
            data += entry;
        data += '\n';
    }
    return data;
}

bool M3UPlaylist::save(const QFileInfo& target, bool flag)
{
    // A target without a file name falls back to the playlist's bare name, which is relative to
    // the working directory.
    const QFileInfo file = target.fileName().isEmpty() ? QFileInfo(name()) : target;
    m_error.clear();
    int code = 0;
    if (!writePlaylistBytes(file, encode(m_tracks, flag), &m_error, &code)) {
        qDebug() << "Unable to write to playlist " << file.filePath() << code;
        return false;
    }
    return true;
}

} // namespace dbase
} // namespace dj
