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
// writes it, decoded once when it holds a "%".
QString locationPath(const QString& text)
{
    QString path = text.trimmed();
    if (!path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return dj::foreignToUniversalSeparators(decoded(path));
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

void ITunesImporterWorker::fail()
{
    m_failed = true;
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
    const QString text = m_xml->readElementText();
    // A value holding elements ends the reading as an error of the reader; the document
    // itself is sound.
    if (m_xml->hasError() && m_xml->error().message == QLatin1String("Expected character data."))
        m_childElements = true;
    return text;
}

QString ITunesImporterWorker::valueText()
{
    // The value's start tag: the next start element, so that blanks, line breaks and
    // comments may stand between a key and its value. At the dict's end there is none.
    if (!nextStartElement())
        return QString();
    return elementText();
}

void ITunesImporterWorker::skipElement()
{
    m_xml->skipCurrentElement();
}

// ----- the walk ----------------------------------------------------------------------------

void ITunesImporterWorker::run()
{
    Block block("virtual void dj::dbase::ITunesImporterWorker::run()");
    const QFileInfo info(m_path);
    if (!info.exists()) {
        fail();
        return;
    }
    // A FIFO or a device would block the reader or never end.
    if (!info.isFile()) {
        fail();
        return;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail();
        return;
    }
    if (info.size() == 0) {
        // Nothing to read: the reader would be at its end at once.
        qDebug() << "done importing xml file";
        return;
    }
    m_xml = std::make_unique<dj::xml::StreamReader>(&file, dj::xml::DocumentKind::MusicLibrary);
    m_childElements = false;
    // Every "key" element met is read, wherever it stands.
    for (;;) {
        if (m_xml->atEnd() || hasError()) {
            // A document that is not well-formed, cut short or past the limits of a
            // library file is a failed import; what was read before it stays handed on.
            if (hasError() && !m_childElements)
                fail();
            else
                qDebug() << "done importing xml file";
            break;
        }
        if (stopRequested())
            break;
        nextStartElement();
        if (name() != QLatin1String("key"))
            continue;
        const QString key = elementText();
        if (key == QLatin1String("Tracks")) {
            nextStartElement();
            readTrackElement();
        } else if (key == QLatin1String("Playlists")) {
            // The playlists array: every dict met inside it is a playlist.
            for (;;) {
                if (!nextStartElement())
                    break;
                if (stopRequested()) {
                    m_xml.reset();
                    return;
                }
                if (name() == QLatin1String("dict"))
                    readPlaylistElement();
            }
        }
    }
    m_xml.reset();
}

void ITunesImporterWorker::readTrackElement()
{
    for (;;) {
        // Each entry is a key (the entry's own number; the id comes from its "Track ID")
        // and the entry's dict.
        if (!nextStartElement())
            return;
        const bool isKey = name() == QLatin1String("key");
        elementText();
        if (!isKey)
            continue;
        nextStartElement();
        if (!readTrackEntry())
            return; // a stop
    }
}

bool ITunesImporterWorker::readTrackEntry()
{
    TrackPtr track(new Track(false));
    int id = -1;
    QVector<QString>& c = track->columns;
    for (;;) {
        if (!nextStartElement() || name() != QLatin1String("key"))
            break; // the entry's end (or an error, or an element where a key belongs)
        if (stopRequested())
            return false; // the entry in hand is dropped
        const QString key = elementText();
        const QString value = valueText();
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
    }

    // After a reader error the entry in hand still goes through its end. The file is looked
    // at once per entry: its folder and name, its date, and whether it is something the tag
    // reader may open.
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
                return true; // a folder, FIFO or device never becomes a track
            const QDateTime modified = file.lastModified();
            c[FileDate] = modified.toString(Qt::TextDate);
            track->sortKeys[FileDate] = modified.toMSecsSinceEpoch();
        }
    }
    if (isSuppordetExtension(c[FileType]))
        emit trackAdded(id, track);
    return true;
}

bool ITunesImporterWorker::readPlaylistElement()
{
    // A playlist dict, once begun, is read to its end.
    TrackIdListPtr playlist(new ItunesPlaylist);
    for (;;) {
        if (!nextStartElement())
            break; // normally the playlist dict's end
        const bool isKey = name() == QLatin1String("key");
        const QString text = elementText();
        if (!isKey) {
            // Not where a key belongs: its text is passed over, and the next token too.
            m_xml->readNext();
            elementText();
            continue;
        }
        if (text == QLatin1String("Name")) {
            playlist->name = valueText(); // a later "Name" replaces an earlier one
        } else if (text == QLatin1String("Playlist Items")) {
            nextStartElement(); // the items array
            for (;;) {
                if (!nextStartElement() || name() != QLatin1String("dict"))
                    break; // the items are done
                // Only the item's first key counts; it is "Track ID" in every item iTunes
                // writes.
                nextStartElement();
                if (name() == QLatin1String("key")) {
                    const QString itemKey = elementText();
                    if (itemKey == QLatin1String("Track ID"))
                        playlist->trackIds.append(valueText().toInt(nullptr, 10));
                    else if (nextStartElement())
                        skipElement();
                } else {
                    skipElement();
                }
                nextStartElement(); // normally the item dict's end
            }
        } else {
            valueText(); // read and dropped
        }
    }
    emit playlistadded(playlist->name, playlist);
    return true;
}

} // namespace dbase
} // namespace dj
