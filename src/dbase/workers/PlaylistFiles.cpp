/*
 * Reads and writes three playlist formats over one shared base. GetTracksPaths answers from the
 * tracks in memory and, when there are none, has the format's readEntries parse m_file, passing
 * entries through resolve. The writers build the complete document in memory and give it to
 * writeText, which replaces the file on disk and then makes it m_file, the file whose folder later
 * relative entries are resolved against.
 */
#include "dbase/workers/PlaylistFiles.h"

#include "app/xml_reader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>
#include <QXmlStreamWriter>

namespace dj {
namespace dbase {

namespace {

// Backslashes go first so that doubled ones are collapsed too: "C:\music\\a.mp3" becomes
// "C:/music//a.mp3" and then "C:/music/a.mp3". The second replacement is a single pass, so three
// slashes in a row become two.
QString universal(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    s.replace(QLatin1String("//"), QLatin1String("/"));
    return s;
}

} // namespace

QStringList PlaylistFile::GetTracksPaths()
{
    // Tracks in memory win over the file, and null ones are left out of the answer.
    if (!m_tracks.isEmpty()) {
        QStringList out;
        for (const TrackPtr& t : m_tracks)
            if (t)
                out.append(t->columns[AbsolutePath]);
        return out;
    }
    return readEntries();
}

QString PlaylistFile::resolve(const QString& entry) const
{
    QString p = entry.trimmed();
    // The URL has to be converted before universal runs, which would collapse the "//" this test
    // relies on.
    if (p.startsWith(QLatin1String("file://")))
        p = QUrl(p).toLocalFile();
    p = universal(p);
    // An empty path counts as relative and would otherwise resolve to the playlist's own folder.
    if (p.isEmpty())
        return p;
    // For a playlist in "/music/lists", "../a.mp3" is joined to "/music/lists/../a.mp3" and
    // cleaned to "/music/a.mp3".
    if (QDir::isRelativePath(p))
        p = QDir::cleanPath(m_file.absoluteDir().absoluteFilePath(p));
    return p;
}

bool PlaylistFile::writeText(const QFileInfo& file, const QByteArray& data)
{
    // QSaveFile does not create folders. A failure here shows up as a failed open below.
    QDir().mkpath(file.absolutePath());
    // The data goes to a temporary file that replaces the target on commit, so a failed write
    // leaves the old playlist in place.
    QSaveFile out(file.absoluteFilePath());
    if (!out.open(QIODevice::WriteOnly)) {
        qDebug() << "Unable to write to playlist " << file.absoluteFilePath() << out.error();
        return false;
    }
    out.write(data);
    // commit also fails after an earlier write error, so the result of write needs no check of its
    // own.
    if (!out.commit()) {
        qDebug() << "Unable to write to playlist " << file.absoluteFilePath() << out.error();
        return false;
    }
    // Reached only after a successful commit; a failed save leaves the object on its previous
    // file.
    m_file = file;
    return true;
}

QStringList M3UPlaylist::readEntries()
{
    QFile f(m_file.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug() << "cannot open file" << m_file.absoluteFilePath();
        return {};
    }
    const QString text = QString::fromUtf8(f.readAll());
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the CR that splitting at LF leaves on files with CR LF line ends.
        const QString l = line.trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
            continue;
        out.append(resolve(l));
    }
    return out;
}

bool M3UPlaylist::save(const QFileInfo& file, bool)
{
    QByteArray data("#EXTM3U\n");
    for (const TrackPtr& t : m_tracks) {
        if (!t)
            continue;
        // The conversion to int drops the fraction: "215.9" is written as 215, and text that is
        // not a number as 0.
        data += "#EXTINF:" + QByteArray::number(int(t->columns[Length].toDouble())) + ","
            + t->columns[Title].toUtf8() + "\n";
        data += t->columns[AbsolutePath].toUtf8() + "\n";
    }
    return writeText(file, data);
}

QStringList PLSPlaylist::readEntries()
{
    QFile f(m_file.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug() << "cannot open file" << m_file.absoluteFilePath();
        return {};
    }
    QStringList out;
    const QString text = QString::fromUtf8(f.readAll());
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        // The number after "File" is not looked at, so entries come in file order. Any letter case
        // is accepted, and "file2=b=c.mp3" gives "b=c.mp3".
        if (l.startsWith(QLatin1String("File"), Qt::CaseInsensitive) && l.contains(QLatin1Char('=')))
            out.append(resolve(l.section(QLatin1Char('='), 1)));
    }
    return out;
}

bool PLSPlaylist::save(const QFileInfo& file, bool)
{
    QByteArray data("[Playlist]\n");
    int n = 0;
    for (const TrackPtr& t : m_tracks) {
        if (!t)
            continue;
        // Counted after the null check, so the numbers run from 1 without gaps and n ends as
        // NumberOfEntries.
        ++n;
        data += "File" + QByteArray::number(n) + "=" + t->columns[AbsolutePath].toUtf8() + "\n";
        data += "Title" + QByteArray::number(n) + "=" + t->columns[Title].toUtf8() + "\n";
        data += "Length" + QByteArray::number(n) + "=" + QByteArray::number(int(t->columns[Length].toDouble())) + "\n";
    }
    data += "NumberOfEntries=" + QByteArray::number(n) + "\nVersion=2\n";
    return writeText(file, data);
}

QStringList XSPFPlaylist::readEntries()
{
    QFile f(m_file.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug() << "cannot open file" << m_file.absoluteFilePath();
        return {};
    }
    QStringList out;
    QString title;
    // Read under the limits of a playlist: a file past them, or not well-formed, is
    // refused whole.
    xml::StreamReader xml(&f, xml::DocumentKind::Playlist);
    // The loop ends at the end of the document or at an error; hasError tells the two apart
    // afterwards.
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.reader().isEndDocument()) {
        if (xml.reader().isStartElement()) {
            if (xml.reader().name() == QLatin1String("location"))
                out.append(resolve(xml.readElementText()));
            else if (xml.reader().name() == QLatin1String("title") && title.isEmpty())
                title = xml.readElementText();
        }
    }
    if (xml.hasError()) {
        qWarning().noquote() << "playlist refused:" << m_file.absoluteFilePath() << xml.error().text();
        return {};
    }
    // A title already set is kept, so reading the file does not overwrite it.
    if (m_title.isEmpty())
        m_title = title;
    return out;
}

bool XSPFPlaylist::savePlaylist(const QFileInfo& file, bool)
{
    QByteArray data;
    // Writing into a byte array means the file is not touched until the document is complete.
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("playlist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://xspf.org/ns/0/"));
    xml.writeTextElement(QStringLiteral("title"), m_title);
    xml.writeStartElement(QStringLiteral("trackList"));
    for (const TrackPtr& t : m_tracks) {
        if (!t)
            continue;
        xml.writeStartElement(QStringLiteral("track"));
        xml.writeTextElement(QStringLiteral("location"), QUrl::fromLocalFile(t->columns[AbsolutePath]).toString());
        xml.writeTextElement(QStringLiteral("title"), t->columns[Title]);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return writeText(file, data);
}

} // namespace dbase
} // namespace dj
