#include "dbase/workers/ITunesImporterWorker.h"

#include "app/formats.h"
#include "app/helpers.h"
#include "app/trace.h"
#include "app/xml_reader.h"
#include "dbase/workers/playlist_io.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>

#include <cmath>

namespace dj {
namespace dbase {

namespace {

// Values written with percent escapes are decoded once; others are taken as they stand.
QString decoded(const QString& text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// The local path of a "Location": a file URL decoded once ("localhost" is this machine),
// its characters kept (an escaped backslash, "%5C", is part of a name; a raw one is no URL
// character and reads as a separator), or a plain path as a system with drive letters
// writes it.
QString locationPath(const QString& text)
{
    QString path = text.trimmed();
    if (!path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return dj::foreignToUniversalSeparators(path);
    return dj::toUniversalSeparators(fileUrlLocalPath(path));
}

// The library's date form of a property-list date: ISO 8601 (as "Date Added" holds it),
// or whole seconds since 1904-01-01 in local time (as "Play Date" holds it).
QDateTime plistDate(const QString& text)
{
    bool isNumber = false;
    const qint64 seconds = text.trimmed().toLongLong(&isNumber);
    if (isNumber) {
        const QDateTime wall = QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC).addSecs(seconds);
        return QDateTime(wall.date(), wall.time(), Qt::LocalTime);
    }
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return date.isValid() ? date.toLocalTime() : date;
}

} // namespace

void registerItunesTypes()
{
    qRegisterMetaType<TrackIdListPtr>("TrackIdListPtr");
    qRegisterMetaType<TrackIdListPtr>("dj::dbase::TrackIdListPtr");
}

ITunesImporterWorker::ITunesImporterWorker() = default;

ITunesImporterWorker::~ITunesImporterWorker()
{
    wait();
}

bool ITunesImporterWorker::stopRequested()
{
    QMutexLocker lock(&m_mutex);
    return m_stop;
}

void ITunesImporterWorker::fail(const QString& why)
{
    m_failed = true;
    m_error = QStringLiteral("iTunes library \"%1\": %2").arg(QFileInfo(m_path).fileName(), why);
    emit importError(QString());
}

// ----- reading -----------------------------------------------------------------------------

bool ITunesImporterWorker::hasError() const
{
    return m_xml->hasError();
}

QStringView ITunesImporterWorker::name() const
{
    return m_xml->reader().name();
}

bool ITunesImporterWorker::nextStartElement()
{
    return m_xml->readNextStartElement();
}

QString ITunesImporterWorker::elementText()
{
    return m_xml->readElementText();
}

void ITunesImporterWorker::skipElement()
{
    m_xml->skipCurrentElement();
}

bool ITunesImporterWorker::isContainer() const
{
    return name() == QLatin1String("dict") || name() == QLatin1String("array");
}

// ----- the walk ----------------------------------------------------------------------------

void ITunesImporterWorker::run()
{
    Block block("virtual void dj::dbase::ITunesImporterWorker::run()");
    const QFileInfo info(m_path);
    if (!info.exists()) {
        fail(QStringLiteral("the file does not exist"));
        return;
    }
    if (!info.isFile()) {
        fail(QStringLiteral("it is not a regular file"));
        return;
    }
    if (info.size() == 0) {
        fail(QStringLiteral("the file is empty"));
        return;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString());
        return;
    }
    m_xml = std::make_unique<dj::xml::StreamReader>(&file, dj::xml::DocumentKind::MusicLibrary);
    dj::xml::StreamReader& xml = *m_xml;
    if (!nextStartElement() || name() != QLatin1String("plist")) {
        if (!hasError())
            fail(QStringLiteral("the document is not a property list"));
    } else if (!nextStartElement() || name() != QLatin1String("dict")) {
        if (!hasError())
            fail(QStringLiteral("the property list holds no dictionary"));
    } else {
        readRootDict();
        // The rest of the document must be well-formed too.
        while (!stopRequested() && xml.readNext() != QXmlStreamReader::Invalid && !xml.reader().isEndDocument()) {
        }
    }
    const bool failed = !m_failed && hasError() && !stopRequested();
    if (failed)
        fail(xml.error().text());
    else if (!m_failed && !stopRequested())
        qDebug() << "done importing xml file";
    // An import ended early by a stop is neither a success nor a failure.
    m_xml.reset();
}

bool ITunesImporterWorker::readPairs(const std::function<void(const QString& key)>& pair)
{
    for (;;) {
        if (stopRequested() || !nextStartElement())
            return !hasError() && !stopRequested();
        if (name() != QLatin1String("key")) {
            skipElement();
            continue;
        }
        const QString key = elementText();
        if (hasError())
            return false;
        if (!nextStartElement())
            return !hasError(); // a key without a value at the end of the dict
        pair(key);
        if (hasError())
            return false;
    }
}

bool ITunesImporterWorker::readElements(const std::function<void()>& element)
{
    for (;;) {
        if (stopRequested() || !nextStartElement())
            return !hasError() && !stopRequested();
        element();
        if (hasError())
            return false;
    }
}

QString ITunesImporterWorker::valueText()
{
    if (isContainer()) {
        skipElement();
        return QString();
    }
    return elementText();
}

void ITunesImporterWorker::readRootDict()
{
    readPairs([this](const QString& key) {
        if (key == QLatin1String("Tracks") && name() == QLatin1String("dict"))
            readTrackElement();
        else if (key == QLatin1String("Playlists") && name() == QLatin1String("array"))
            readPlaylists();
        else
            skipElement();
    });
}

void ITunesImporterWorker::readPlaylists()
{
    readElements([this] {
        if (name() == QLatin1String("dict"))
            readPlaylistElement();
        else
            skipElement();
    });
}

void ITunesImporterWorker::readTrackElement()
{
    // Each entry is a key (the entry's own number; the id comes from its "Track ID") and
    // the entry's dict.
    readPairs([this](const QString&) {
        if (name() == QLatin1String("dict"))
            readTrackEntry();
        else
            skipElement();
    });
}

void ITunesImporterWorker::readTrackEntry()
{
    TrackPtr track(new Track(false));
    int id = -1;
    QVector<QString>& c = track->columns;
    const bool complete = readPairs([&](const QString& key) {
        const QString value = valueText();
        if (hasError())
            return;
        if (key == QLatin1String("Name")) {
            c[Title] = decoded(value);
        } else if (key == QLatin1String("Track ID")) {
            id = value.toInt(nullptr, 10);
        } else if (key == QLatin1String("Artist")) {
            c[Artist] = decoded(value);
        } else if (key == QLatin1String("Album Artist")) {
            c[AlbumArtist] = decoded(value);
        } else if (key == QLatin1String("Album")) {
            c[Album] = decoded(value);
        } else if (key == QLatin1String("Year")) {
            c[Year] = value;
        } else if (key == QLatin1String("BPM")) {
            c[Bpm] = value;
        } else if (key == QLatin1String("Play Count")) {
            c[PlayCount] = value;
        } else if (key == QLatin1String("Rating")) {
            // iTunes rates 0 to 100; the library shows 0 to 5 stars.
            c[Rating] = QString::number(qBound(0, int(std::lround(value.toInt(nullptr, 10) / 20.0)), 5));
        } else if (key == QLatin1String("Play Date")) {
            const QDateTime played = plistDate(value);
            c[LastPlayed] = played.toString(Qt::TextDate);
            track->sortKeys[LastPlayed] = played.isValid() ? played.toMSecsSinceEpoch() : 0;
        } else if (key == QLatin1String("Location")) {
            const QString path = locationPath(value);
            c[AbsolutePath] = path;
            const QString type = QFileInfo(path).suffix().toLower();
            if (!type.isEmpty())
                c[FileType] = type;
        } else if (key == QLatin1String("Genre")) {
            c[Genre] = decoded(value);
        } else if (key == QLatin1String("Size")) {
            c[FileSize] = value;
        } else if (key == QLatin1String("Total Time")) {
            c[Length] = QString::number(double(value.toLongLong(nullptr, 10) / 1000), 'g', 6);
        } else if (key == QLatin1String("Date Added")) {
            const QDateTime added = plistDate(value);
            c[FirstSeen] = added.toString(Qt::TextDate);
            track->sortKeys[FirstSeen] = added.isValid() ? added.toMSecsSinceEpoch() : 0;
        } else if (key == QLatin1String("Bit Rate")) {
            c[Bitrate] = value;
        } else if (key == QLatin1String("Comments")) {
            c[Comment] = decoded(value);
        }
    });
    if (!complete && stopRequested())
        return; // a stop: the entry in hand is dropped (after an error it is still handed on)

    // The file is looked at once per entry: its folder and name, its date, and whether it
    // is something the tag reader may open.
    const QString& path = c[AbsolutePath];
    if (!path.isEmpty()) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && slash < path.size()) {
            c[FilePath] = path.left(slash);
            c[FileName] = path.mid(slash + 1);
        }
        const QFileInfo file(path);
        if (file.exists()) {
            if (!file.isFile())
                return; // a folder, FIFO or device never becomes a track
            const QDateTime modified = file.lastModified();
            c[FileDate] = modified.toString(Qt::TextDate);
            track->sortKeys[FileDate] = modified.toMSecsSinceEpoch();
        }
    }
    if (isSuppordetExtension(c[FileType]))
        emit trackAdded(id, track);
}

bool ITunesImporterWorker::readPlaylistElement()
{
    TrackIdListPtr playlist(new ItunesPlaylist);
    const bool complete = readPairs([&](const QString& key) {
        if (key == QLatin1String("Name"))
            playlist->name = valueText();
        else if (key == QLatin1String("Playlist Items") && name() == QLatin1String("array"))
            readItems(*playlist);
        else
            skipElement();
    });
    if (!complete && stopRequested())
        return false; // a stop: the playlist in hand is dropped
    // After an error the playlist goes with the items read up to it.
    emit playlistadded(playlist->name, playlist);
    return true;
}

void ITunesImporterWorker::readItems(ItunesPlaylist& playlist)
{
    readElements([&] {
        if (name() != QLatin1String("dict")) {
            skipElement();
            return;
        }
        // Only the item's first key counts; it is "Track ID" in every item iTunes writes.
        bool first = true;
        readPairs([&](const QString& key) {
            if (first && key == QLatin1String("Track ID") && !isContainer())
                playlist.trackIds.append(elementText().toInt(nullptr, 10));
            else
                skipElement();
            first = false;
        });
    });
}

} // namespace dbase
} // namespace dj
