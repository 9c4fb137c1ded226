/*
 * Keeps an XSPF playlist as an XML document, which is the object's own base, with a list of track
 * records in m_tracks beside it. A file or text stream is checked against the playlist limits and
 * parsed into the document; the getters then read its elements by name, and the setters change
 * them and call saveRule. setTrackList turns records into track elements, and savePlaylist runs it
 * on m_tracks before it writes the document out. Input that is refused leaves a null document and
 * a text in m_error, so methods that edit the document test for a null root first.
 */
#include "dbase/workers/XSPFPlaylist.h"

#include "app/trace.h"
#include "app/xml_reader.h"
#include "dbase/workers/playlist_io.h"

#include <QDebug>
#include <QDomElement>
#include <QTextStream>
#include <QUrl>

namespace dj {
namespace dbase {

namespace {

const QString kNamespace = QStringLiteral("http://xspf.org/ns/0/");

QString absoluteOf(const QFileInfo& file)
{
    return file.absoluteFilePath();
}

// Whether XML 1.0 can hold the text: no control characters other than tab and line ends,
// no lone surrogates, neither of the two non-characters.
bool xmlCanHold(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A high surrogate followed by a low one is a single valid character, and the extra step
        // passes over its second half. D83D DE00 is accepted, while D83D alone falls through to
        // the test below and is refused.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF || QChar::isSurrogate(u))
            return false;
    }
    return true;
}

// Text as XML 1.0 can hold it: control characters other than tab and line ends, lone
// surrogates and the two non-characters become blanks (a document holding them could not
// be read back).
QString xmlText(const QString& text)
{
    QString s = text;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        const bool high = QChar::isHighSurrogate(u);
        const bool low = QChar::isLowSurrogate(u);
        if (high && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        // Each unit that cannot be held is replaced by one blank, so the length stays the same: A,
        // 0x01, B becomes "A B", still three units. Complete surrogate pairs were skipped above,
        // so a surrogate that gets here is a lone one.
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF || high || low)
            s[i] = QLatin1Char(' ');
    }
    return s;
}

} // namespace

XSPFPlaylist::XSPFPlaylist()
{
    buildEmpty();
}

// The records go into m_tracks only. The document starts with an empty trackList element, so
// trackList() and GetTracksPaths() find no entries until setTrackList has run, for example through
// savePlaylist.
XSPFPlaylist::XSPFPlaylist(QList<QSharedPointer<Track>> tracks)
    : m_loaded(true)
    , m_tracks(std::move(tracks))
{
    Block block("dj::dbase::XSPFPlaylist::XSPFPlaylist(TrackList)");
    buildEmpty();
}

XSPFPlaylist::XSPFPlaylist(const QFileInfo& file, bool flag)
    : m_fileInfo(file)
{
    Q_UNUSED(flag)
    Block block("dj::dbase::XSPFPlaylist::XSPFPlaylist(const QFileInfo &, bool)");
    QByteArray data;
    if (!readPlaylistBytes(file, &data, &m_error)) {
        qDebug() << "cannot open file";
        // The document stays null here, without even the empty skeleton, so the setters do nothing
        // and savePlaylist refuses to write.
        return;
    }
    parse(data);
}

void XSPFPlaylist::logParseError(const dj::xml::ReadError& error)
{
    qDebug() << "[XSPFPlaylist]: Error loading xml file: (" << error.message << ")"
             << " at line " << error.line << ", column " << error.column;
}

void XSPFPlaylist::buildEmpty()
{
    QDomElement root = createElement(QStringLiteral("playlist"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1"));
    // The namespace is set as an ordinary attribute and the elements are created without one,
    // which is why the lookups in this class go by plain tag name.
    root.setAttribute(QStringLiteral("xmlns"), kNamespace);
    root.appendChild(createElement(QStringLiteral("trackList")));
    appendChild(root);
}

bool XSPFPlaylist::parse(const QByteArray& data)
{
    // The program's XML reader: under the limits of a playlist (size, nesting, no
    // declared entities), the declared encoding honoured.
    QDomDocument document;
    dj::xml::ReadError error;
    if (!dj::xml::readDocument(data, dj::xml::DocumentKind::Playlist, document, &error)) {
        logParseError(error);
        refuse(error.text());
        return false;
    }
    // Only the base part is assigned, so m_fileInfo and the other members keep their values.
    // QDomDocument is a shared handle: the object now refers to the parsed tree, and nothing is
    // copied node by node.
    QDomDocument::operator=(document);
    return true;
}

// Records why input was turned down and drops the document. An object with no file name is called
// "(stream)" in the text, as happens when a default-constructed playlist loads from a stream.
void XSPFPlaylist::refuse(const QString& why)
{
    const QString name = m_fileInfo.fileName().isEmpty() ? QStringLiteral("(stream)") : m_fileInfo.fileName();
    m_error = QStringLiteral("Playlist \"%1\": %2").arg(name, why);
    // After this documentElement() is null, the state that the setters, setTrackList and
    // savePlaylist test for, so a refused playlist cannot be edited or written as if it were an
    // empty one.
    clear();
}

bool XSPFPlaylist::loadXSPF(QTextStream& in)
{
    // The text is decoded already: the limits are checked on it, its declaration's
    // encoding no longer applies.
    m_error.clear();
    const QString text = in.readAll();
    dj::xml::ReadError error;
    // The limits are checked before setContent builds a tree, so text over them is turned away
    // before that work. The UTF-8 copy serves the check alone; the parse below uses the decoded
    // string.
    if (!dj::xml::checkDocument(text.toUtf8(), dj::xml::DocumentKind::Playlist, &error)) {
        logParseError(error);
        refuse(error.text());
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!setContent(text, &message, &line, &column)) {
        const dj::xml::ReadError parseError{message, line, column};
        logParseError(parseError);
        refuse(parseError.text());
        return false;
    }
    return true;
}

bool XSPFPlaylist::load(QTextStream& in)
{
    return loadXSPF(in);
}

// ----- identity ----------------------------------------------------------------------------

QString XSPFPlaylist::name() const
{
    return title();
}

QString XSPFPlaylist::prettyName() const
{
    return name();
}

QString XSPFPlaylist::path() const
{
    return m_fileInfo.filePath();
}

QString XSPFPlaylist::description() const
{
    // A missing annotation and an empty one both read as an empty string, and both give the text
    // "xspf".
    const QString a = annotation();
    return a.isEmpty() ? QStringLiteral("%1").arg(QStringLiteral("xspf")) : a;
}

void XSPFPlaylist::setName(const QString& name)
{
    Block block("virtual void dj::dbase::XSPFPlaylist::setName(const QString &)");
    setTitle(name);
}

bool XSPFPlaylist::isWritable()
{
    // An existing file the file system lets us write answers false; otherwise the folder
    // decides.
    const QFileInfo file(m_fileInfo.filePath());
    if (file.isWritable())
        return false;
    return QFileInfo(file.absolutePath()).isWritable();
}

// ----- playlist-level elements -------------------------------------------------------------

QString XSPFPlaylist::childText(const QString& name) const
{
    const QDomElement root = documentElement();
    if (root.isNull())
        return QString();
    // No test for a missing element is needed: null nodes pass through the chain and give an empty
    // string. Only the first child node counts, so an element holding "A", a nested element and
    // "B" reads as "A".
    return root.firstChildElement(name).firstChild().nodeValue();
}

QString XSPFPlaylist::title() const { return childText(QStringLiteral("title")); }
QString XSPFPlaylist::creator() const { return childText(QStringLiteral("creator")); }
QString XSPFPlaylist::annotation() const { return childText(QStringLiteral("annotation")); }
QString XSPFPlaylist::identifier() const { return childText(QStringLiteral("identifier")); }
// This getter and the four below take the element's text as a file path just as it stands; a
// missing element gives a QFileInfo with an empty path.
QFileInfo XSPFPlaylist::info() const { return QFileInfo(childText(QStringLiteral("info"))); }
QFileInfo XSPFPlaylist::location() const { return QFileInfo(childText(QStringLiteral("location"))); }
QFileInfo XSPFPlaylist::image() const { return QFileInfo(childText(QStringLiteral("image"))); }
QFileInfo XSPFPlaylist::license() const { return QFileInfo(childText(QStringLiteral("license"))); }
QFileInfo XSPFPlaylist::link() const { return QFileInfo(childText(QStringLiteral("link"))); }

QDateTime XSPFPlaylist::date() const
{
    // A missing or unreadable date gives an invalid QDateTime, so callers have to test isValid().
    return QDateTime::fromString(childText(QStringLiteral("date")), Qt::ISODate);
}

void XSPFPlaylist::setChild(const QString& name, const QString& text)
{
    QDomElement root = documentElement();
    if (root.isNull())
        return;
    QDomElement existing = root.firstChildElement(name);
    if (existing.isNull()) {
        QDomElement e = createElement(name);
        e.appendChild(createTextNode(xmlText(text)));
        // New elements go in front of trackList. In a document without one the reference node is
        // null, and insertBefore then makes the new element the first child of the root.
        root.insertBefore(e, root.firstChildElement(QStringLiteral("trackList")));
    } else if (existing.hasChildNodes()) {
        // Only the first child node is exchanged, the same one childText reads; further child
        // nodes of the element stay.
        existing.replaceChild(createTextNode(xmlText(text)), existing.firstChild());
    }
    saveRule();
}

void XSPFPlaylist::setTitle(const QString& text)
{
    QDomElement root = documentElement();
    if (root.isNull())
        return;
    QDomElement existing = root.firstChildElement(QStringLiteral("title"));
    if (!existing.isNull() && existing.hasChildNodes()) {
        existing.replaceChild(createTextNode(xmlText(text)), existing.firstChild());
    } else {
        QDomElement e = createElement(QStringLiteral("title"));
        e.appendChild(createTextNode(xmlText(text)));
        root.insertBefore(e, root.firstChildElement(QStringLiteral("trackList")));
    }
    saveRule();
}

void XSPFPlaylist::setCreator(const QString& text) { setChild(QStringLiteral("creator"), text); }
void XSPFPlaylist::setAnnotation(const QString& text) { setChild(QStringLiteral("annotation"), text); }
void XSPFPlaylist::setIdentifier(const QString& text) { setChild(QStringLiteral("identifier"), text); }
void XSPFPlaylist::setInfo(const QFileInfo& file) { setChild(QStringLiteral("info"), absoluteOf(file)); }
void XSPFPlaylist::setLocation(const QFileInfo& file) { setChild(QStringLiteral("location"), absoluteOf(file)); }
void XSPFPlaylist::setImage(const QFileInfo& file) { setChild(QStringLiteral("image"), absoluteOf(file)); }
void XSPFPlaylist::setLicense(const QFileInfo& file) { setChild(QStringLiteral("license"), absoluteOf(file)); }
void XSPFPlaylist::setLink(const QFileInfo& file) { setChild(QStringLiteral("link"), absoluteOf(file)); }

void XSPFPlaylist::setDate(const QDateTime& date)
{
    // The text carries no zone offset and no milliseconds, so date() reads the clock time back as
    // local time.
    setChild(QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")));
}

void XSPFPlaylist::setAttribution(const QFileInfo& file, bool append)
{
    QDomElement root = documentElement();
    if (root.isNull())
        return;
    QDomElement attribution = root.firstChildElement(QStringLiteral("attribution"));
    // The element is created even when append is false, because replaceChild below needs an
    // existing node to replace.
    if (attribution.isNull()) {
        attribution = createElement(QStringLiteral("attribution"));
        root.insertBefore(attribution, root.firstChildElement(QStringLiteral("trackList")));
    }
    QDomElement location = createElement(QStringLiteral("location"));
    location.appendChild(createTextNode(absoluteOf(file)));
    if (append) {
        // With a null reference node insertBefore puts the new node first, so the newest location
        // leads: adding B to a list holding A gives B, A.
        attribution.insertBefore(location, QDomNode());
    } else {
        // Without append a new element holding just this location takes the old one's place, which
        // drops all earlier attributions.
        QDomElement fresh = createElement(QStringLiteral("attribution"));
        fresh.appendChild(location);
        root.replaceChild(fresh, attribution);
    }
    saveRule();
}

void XSPFPlaylist::saveRule()
{
    // A playlist whose file does not exist yet (or cannot be written) is written out after
    // each change; for an object without a file that save finds no file to write.
    if (QFileInfo(m_fileInfo.filePath()).isWritable())
        return;
    // savePlaylist calls setTrackList, so setTrackList must not call saveRule, or the two would
    // recurse. Once this save has made a writable file, the test above returns early, and later
    // changes stay in memory until savePlaylist is called.
    savePlaylist(m_fileInfo, false);
}

// ----- tracks ------------------------------------------------------------------------------

QString XSPFPlaylist::locationFor(const QString& path)
{
    // The path as the record holds it; one that XML cannot hold goes as its file URL.
    const QString file = QFileInfo(path).filePath();
    // Replacing a forbidden character with a blank, as xmlText does for other fields, would name a
    // different file, so such a path is stored in URL form instead.
    return xmlCanHold(file) ? file : QString::fromLatin1(playlistFileUrl(file));
}

// Builds a new trackList element from the records, then either moves its entries to the end of the
// present one or swaps it in. Null records are skipped, and fields without a value get no element.
// Nothing is written to disk here.
void XSPFPlaylist::setTrackList(QList<QSharedPointer<Track>> tracks, bool append)
{
    Block block("void dj::dbase::XSPFPlaylist::setTrackList(TrackList, bool)");
    QDomElement root = documentElement();
    if (root.isNull())
        return;
    QDomElement current = root.firstChildElement(QStringLiteral("trackList"));
    if (current.isNull()) {
        current = createElement(QStringLiteral("trackList"));
        root.appendChild(current);
    }
    QDomElement fresh = createElement(QStringLiteral("trackList"));
    auto add = [&](QDomElement& track, const char* name, const QString& text) {
        QDomElement e = createElement(QString::fromLatin1(name));
        e.appendChild(createTextNode(xmlText(text)));
        track.appendChild(e);
    };
    for (const TrackPtr& t : tracks) {
        if (!t)
            continue;
        QString path, title, artist, comment, album, number, length;
        {
            // The fields are copied under the record's own lock, which is released before the XML
            // is built, so other threads wait for the record only briefly.
            QMutexLocker lock(&t->mutex);
            path = t->columns[AbsolutePath];
            title = t->getTitle();
            artist = t->getArtist();
            comment = t->getComment();
            album = t->getAlbum();
            number = t->columns[Tracknumber];
            length = t->columns[Length];
        }
        QDomElement track = createElement(QStringLiteral("track"));
        // A record whose path has no file name still gets a track element with its other fields,
        // just without a location.
        if (!QFileInfo(path).fileName().isEmpty())
            add(track, "location", locationFor(path));
        if (!title.isEmpty())
            add(track, "title", title);
        if (!artist.isEmpty())
            add(track, "creator", artist);
        if (!comment.isEmpty())
            add(track, "annotation", comment);
        if (!album.isEmpty())
            add(track, "album", album);
        // The conversion to a number and back normalises the text: "03" is written as 3.
        if (!number.isEmpty())
            add(track, "trackNum", QString::number(number.toInt()));
        // XSPF durations are in milliseconds: 245 seconds is written as 245000. The product is
        // formed in 64 bits because an int would overflow from 2147484 seconds on. Zero or
        // negative lengths are left out.
        const int seconds = wholeSeconds(length);
        if (seconds > 0)
            add(track, "duration", QString::number(qint64(seconds) * 1000));
        fresh.appendChild(track);
    }
    if (append) {
        // appendChild moves a node that already has a parent, so each pass takes the first track
        // out of fresh. That is what ends the loop, and the order of the tracks is kept.
        while (!fresh.firstChildElement(QStringLiteral("track")).isNull())
            current.appendChild(fresh.firstChildElement(QStringLiteral("track")));
    } else {
        root.replaceChild(fresh, current);
    }
}

XSPFTrackList XSPFPlaylist::trackList() const
{
    Block block("XSPFTrackList dj::dbase::XSPFPlaylist::trackList()");
    XSPFTrackList out;
    const QDomElement list = documentElement().firstChildElement(QStringLiteral("trackList"));
    if (list.isNull())
        return out;
    for (QDomNode n = list.firstChild(); !n.isNull(); n = n.nextSibling()) {
        XSPFTrack record;
        if (n.isElement() && n.nodeName() == QLatin1String("track")) {
            for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling()) {
                const QString field = c.nodeName();
                // When a field occurs twice in a track, the later one overwrites the earlier. A
                // location is kept as written here; GetTracksPaths is the method that resolves it
                // against the playlist's folder.
                const QString text = c.firstChild().nodeValue();
                if (field == QLatin1String("location"))
                    record.location = QFileInfo(text);
                else if (field == QLatin1String("identifier"))
                    record.identifier = text;
                else if (field == QLatin1String("title"))
                    record.title = text;
                else if (field == QLatin1String("creator"))
                    record.creator = text;
                else if (field == QLatin1String("annotation"))
                    record.annotation = text;
                else if (field == QLatin1String("info"))
                    record.info = QFileInfo(text);
                else if (field == QLatin1String("image"))
                    record.image = QFileInfo(text);
                else if (field == QLatin1String("album"))
                    record.album = text;
                else if (field == QLatin1String("trackNum"))
                    record.trackNum = text.toInt();
                else if (field == QLatin1String("duration"))
                    record.duration = text.toInt();
                else if (field == QLatin1String("link"))
                    record.link = QFileInfo(text);
            }
        }
        out.append(record);
    }
    qDebug() << "returning " << out.size() << "tracks";
    return out;
}

TrackList XSPFPlaylist::tracks()
{
    if (!m_loaded) {
        trackList();
        m_loaded = true;
    }
    return m_tracks;
}

QStringList XSPFPlaylist::GetTracksPaths()
{
    // The member is filled anew on each call, so repeated calls do not pile up entries.
    m_paths.clear();
    const QDomElement list = documentElement().firstChildElement(QStringLiteral("trackList"));
    const QDir base = m_fileInfo.absoluteDir();
    for (QDomElement t = list.firstChildElement(QStringLiteral("track")); !t.isNull();
         t = t.nextSiblingElement(QStringLiteral("track"))) {
        QString location;
        for (QDomElement l = t.firstChildElement(QStringLiteral("location")); !l.isNull();
             l = l.nextSiblingElement(QStringLiteral("location")))
            location = l.text(); // the last one stands, as trackList reads it
        // Entries that yield no path are left out, so an index into the result can differ from the
        // track's place in the document.
        const QString path = playlistEntryPath(location, base, EntryForm::Location);
        if (!path.isEmpty())
            m_paths.append(path);
    }
    return m_paths;
}

// Inserts a record and rebuilds the trackList element from the whole list. Like removeTrack it
// does not save, so the caller has to call savePlaylist to get the change into the file.
void XSPFPlaylist::addTrack(TrackPtr track, int position)
{
    TrackList list = tracks();
    // A position out of range means the end: with three records, -1 and 7 both become 3. Position
    // 3 itself is valid and also appends.
    if (position < 0 || position > list.size())
        position = int(list.size());
    list.insert(position, track);
    setTrackList(list, false);
    m_tracks = list;
    m_loaded = true;
}

void XSPFPlaylist::removeTrack(int position)
{
    TrackList list = tracks();
    // Unlike in addTrack, a position equal to the size is refused, because no record stands there;
    // the list and the document then stay as they were.
    if (position < 0 || position >= list.size())
        return;
    list.removeAt(position);
    setTrackList(list, false);
    m_tracks = list;
}

bool XSPFPlaylist::savePlaylist(const QFileInfo& target, bool flag)
{
    Q_UNUSED(flag)
    setTrackList(m_tracks, false);
    // The object is bound to the target before the write, so path() and later saves refer to it
    // even when writing fails.
    m_fileInfo = target;
    m_error.clear();
    if (documentElement().isNull()) {
        // A document that could not be read holds nothing worth a file.
        m_error = QStringLiteral("Unable to write to playlist \"%1\": the playlist holds no document")
                      .arg(target.absoluteFilePath());
        // setTrackList above has already returned without effect for this null root, so neither
        // the document nor the target file has been touched.
        return false;
    }
    // toByteArray gives UTF-8 text, indented by two blanks per level; on failure m_error is there
    // for the writer to fill.
    if (!writePlaylistBytes(target, toByteArray(2), &m_error))
        return false;
    return true;
}

} // namespace dbase
} // namespace dj
