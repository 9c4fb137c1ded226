/*
 * Parses PLS text into a list of paths and a list of track records, and writes tracks back out as
 * PLS. tracks() and GetTracksPaths() both go through readFile to loadPls, and whichever is called
 * first fills both lists. m_loaded keeps a successful read from being repeated, which matters
 * because loadPls appends; after a failed read the next call tries again. save writes m_tracks as
 * it stands and reads nothing beforehand.
 */
#include "dbase/workers/PLSPlaylist.h"

#include "app/formats.h"
#include "app/trace.h"
#include "dbase/workers/playlist_io.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTextStream>

namespace dj {
namespace dbase {

namespace {

// Both passes of loadPls use this one pattern, so the count and the entries taken agree on what a
// File line is. Case matters and a digit is required: "File1 =x" matches, "file1=x" and "File=x"
// do not.
const QRegularExpression& filePattern()
{
    static const QRegularExpression re(QStringLiteral("^File\\d+\\s*="));
    return re;
}

// The section header as the reader knows it (the writer's "[Playlist]" is not it).
bool isHeader(const QString& line)
{
    return line == QLatin1String("[playlist]");
}

// "NumberOfEntries = 12" gives 12. A number too large for unsigned int gives 0, as toUInt does on
// failure.
unsigned int unsignedValue(const QString& line)
{
    return line.mid(line.lastIndexOf(QLatin1Char('=')) + 1).trimmed().toUInt();
}

} // namespace

PLSPlaylist::PLSPlaylist()
    : m_fileInfo(newPlaylistFilePath(QStringLiteral("pls")))
{
    m_name = m_fileInfo.fileName();
}

// Starting as loaded keeps tracks() from reading the file and appending its entries to the tracks
// given here.
PLSPlaylist::PLSPlaylist(QList<QSharedPointer<Track>> tracks)
    : m_tracks(std::move(tracks))
    , m_fileInfo(newPlaylistFilePath(QStringLiteral("pls")))
    , m_loaded(true)
{
    m_name = m_fileInfo.fileName();
}

PLSPlaylist::PLSPlaylist(const QFileInfo& file)
    : m_fileInfo(file)
{
    Block block("dj::dbase::PLSPlaylist::PLSPlaylist(const QFileInfo &)");
    m_name = m_fileInfo.fileName();
}

QString PLSPlaylist::name() const
{
    return prettyName();
}

QString PLSPlaylist::prettyName() const
{
    return m_fileInfo.fileName();
}

QString PLSPlaylist::path() const
{
    return m_fileInfo.filePath();
}

QString PLSPlaylist::description() const
{
    return QStringLiteral("%1").arg(QStringLiteral("pls"));
}

// The name is ignored; the file is set by the constructors and by save.
void PLSPlaylist::setName(const QString&) {}

// False means the bytes could not be read. A readable file without a single entry still returns
// true, so it counts as loaded and is not read again.
bool PLSPlaylist::readFile()
{
    m_error.clear();
    QByteArray data;
    if (!readPlaylistBytes(m_fileInfo, &data, &m_error)) {
        qDebug() << "cannot open file";
        return false;
    }
    const qsizetype zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    // A byte-order mark stays: it is the first character of the first line.
    QString text = decodePlaylistText(data, true, false);
    QTextStream in(&text, QIODevice::ReadOnly);
    loadPls(in);
    return true;
}

TrackList PLSPlaylist::tracks()
{
    if (!m_loaded && readFile())
        m_loaded = true;
    return m_tracks;
}

QStringList PLSPlaylist::GetTracksPaths()
{
    if (!m_loaded && readFile())
        m_loaded = true;
    return m_paths;
}

// Asks about the folder alone; the file need not exist.
bool PLSPlaylist::isWritable()
{
    return QFileInfo(m_fileInfo.absolutePath()).isWritable();
}

// Appends to both lists and leaves m_loaded unchanged.
bool PLSPlaylist::load(QTextStream& in)
{
    loadPls(in);
    return true;
}

// "File12 = a=b.mp3" is cut at the first "=" to "File12 ", loses its leading non-digits and gives
// 12. A number that overflows gives 0, which loadPls rejects.
unsigned int PLSPlaylist::loadPls_extractIndex(const QString& line) const
{
    static const QRegularExpression leading(QStringLiteral("^\\D*"));
    QString key = line.section(QLatin1Char('='), 0, 0);
    key.remove(leading);
    return key.trimmed().toUInt();
}

bool PLSPlaylist::loadPls(QTextStream& in)
{
    Block block("bool dj::dbase::PLSPlaylist::loadPls(QTextStream &)");
    static const QRegularExpression titlePattern(QStringLiteral("^Title\\d+\\s*="));
    static const QRegularExpression lengthPattern(QStringLiteral("^Length\\d+\\s*=\\s*\\d+$"));
    static const QRegularExpression countPattern(QStringLiteral("^NumberOfEntries\\s*=\\s*\\d+$"));
    static const QRegularExpression versionPattern(QStringLiteral("^Version\\s*=\\s*\\d+$"));

    // The first pass only gathers facts: whether there is a header and how many File lines exist
    // must be known for the whole text before any entry can be accepted.
    QStringList lines;
    unsigned int declared = 0;
    unsigned int counted = 0;
    bool headerSeen = false;
    const QString text = in.readAll();
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        lines.append(line);
        if (filePattern().match(line).hasMatch())
            ++counted;
        else if (isHeader(line))
            headerSeen = true;
        else if (countPattern.match(line).hasMatch())
            declared = unsignedValue(line);
    }
    // A mismatch is only logged. The counted value is the one used from here on, and a file with
    // File lines but no NumberOfEntries is reported with 0.
    if (declared != counted)
        qWarning() << ".pls playlist: Invalid \"NumberOfEntries\" value.  "
                   << "NumberOfEntries=" << declared << "  counted=" << counted;
    if (counted == 0)
        return true;

    const QDir base = m_fileInfo.absoluteDir();
    bool headerMet = false;
    for (const QString& line : std::as_const(lines)) {
        // Without a header, entries are taken from the first line on. With one, File lines above
        // it are skipped but still counted: for "File1=a", "[playlist]", "File2=b" the count is 2,
        // so File2 is accepted.
        if (headerSeen && !headerMet) {
            // Everything up to the section header belongs to no playlist.
            headerMet = isHeader(line);
            continue;
        }
        if (filePattern().match(line).hasMatch()) {
            // Entries come in file order; the numbers only have to lie within the count.
            const unsigned int number = loadPls_extractIndex(line);
            // With three File lines, File3 is taken and File4 dropped. Repeated numbers are not
            // checked, so two File1 lines give two entries.
            if (number == 0 || number > counted)
                continue;
            // Taking everything after the first "=" keeps later ones in the path: "File1=a=b.mp3"
            // gives "a=b.mp3".
            const QString value = line.section(QLatin1Char('='), 1).trimmed();
            const QString path = playlistEntryPath(value, base);
            if (path.isEmpty())
                continue;
            // Path and record are appended together, after the checks, so one read gives both
            // lists the same order and length.
            m_paths.append(path);
            m_tracks.append(TrackPtr(new Track(QFileInfo(path), false, false)));
        } else if (titlePattern.match(line).hasMatch() || lengthPattern.match(line).hasMatch()
                   || countPattern.match(line).hasMatch()) {
            // Titles and lengths are recognised only to keep them out of the warning below; their
            // values are not used.
            continue;
        } else if (versionPattern.match(line).hasMatch()) {
            if (line.section(QLatin1Char('='), 1).trimmed().toUInt() != 2)
                qWarning() << ".pls playlist: Unsupported version.";
        } else {
            qWarning() << ".pls playlist: Unrecognized line: \"" << line << "\"";
        }
    }
    return true;
}

QByteArray PLSPlaylist::encode(const TrackList& tracks)
{
    // Entries are built apart because NumberOfEntries is written ahead of them and n is known only
    // after the loop.
    QByteArray entries;
    int n = 0;
    for (const TrackPtr& t : tracks) {
        if (!t)
            continue;
        QString title, path, length;
        {
            // One lock covers all three values, so they describe the same state of the track.
            QMutexLocker lock(&t->mutex);
            title = t->getTitle();
            path = t->columns[AbsolutePath];
            length = t->columns[Length];
        }
        // A path a line would break or trim goes as its file URL, which reads back as it.
        const QByteArray entry = playlistEntryText(path, true);
        if (entry.isEmpty()) {
            qWarning() << "PLS: a relative path that would break its line is left out:" << path;
            continue;
        }
        // Raised only once a track is sure to be written, so numbers have no gaps: if the second
        // of three tracks is left out, the others become File1 and File2 and the count is 2.
        ++n;
        const QByteArray number = QByteArray::number(n);
        entries += "File" + number + '=' + entry + '\n';
        entries += "Title" + number + '=' + oneLine(title).toUtf8() + '\n';
        entries += "Length" + number + '=' + QByteArray::number(wholeSeconds(length)) + '\n';
    }
    return "[Playlist]\nNumberOfEntries=" + QByteArray::number(n) + '\n' + entries + "Version=2\n";
}

bool PLSPlaylist::save(const QFileInfo& target, bool)
{
    // Set before the write, so path() and name() answer with the target even when writing fails.
    // The flag has no effect here.
    m_fileInfo = target;
    m_error.clear();
    if (!writePlaylistBytes(target, encode(m_tracks), &m_error)) {
        qDebug() << "Unable to write to playlist " << target.filePath();
        return false;
    }
    return true;
}

} // namespace dbase
} // namespace dj
