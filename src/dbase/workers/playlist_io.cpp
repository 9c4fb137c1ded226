#include "dbase/workers/playlist_io.h"

#include "app/xml_reader.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <cmath>

namespace dj {
namespace dbase {

qint64 maxPlaylistBytes()
{
    return dj::xml::limitsOf(dj::xml::DocumentKind::Playlist).maxBytes;
}

bool readPlaylistBytes(const QFileInfo& file, QByteArray* data, QString* error)
{
    const qint64 limit = maxPlaylistBytes();
    const QString name = file.fileName();
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Playlist \"%1\": %2").arg(name, why);
        return false;
    };
    QFileInfo fi(file.absoluteFilePath());
    if (!fi.exists())
        return fail(QStringLiteral("the file does not exist"));
    // A FIFO or a device would block or never end: only a regular file is opened.
    if (!fi.isFile())
        return fail(QStringLiteral("it is not a regular file"));
    if (fi.size() > limit)
        return fail(QStringLiteral("the file is larger than %1 MB").arg(limit / (1024 * 1024)));
    QFile f(fi.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    *data = f.read(limit + 1);
    if (f.error() != QFileDevice::NoError)
        return fail(f.errorString());
    if (data->size() > limit)
        return fail(QStringLiteral("the file is larger than %1 MB").arg(limit / (1024 * 1024)));
    return true;
}

bool writePlaylistBytes(const QFileInfo& file, const QByteArray& data, QString* error, int* code)
{
    const QString path = file.absoluteFilePath();
    QSaveFile out(path);
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Unable to write to playlist \"%1\": %2").arg(path, why);
        if (code)
            *code = out.error() == QFileDevice::NoError ? int(QFileDevice::OpenError) : int(out.error());
        return false;
    };
    if (file.fileName().isEmpty())
        return fail(QStringLiteral("no file name"));
    QDir().mkpath(file.absolutePath());
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    if (out.write(data) != data.size()) {
        const QString why = out.errorString();
        out.cancelWriting();
        return fail(why);
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

QString decodePlaylistText(QByteArray data, bool latin1Fallback, bool skipByteOrderMark)
{
    if (skipByteOrderMark && data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // The decoder itself would drop the mark: it is kept as a character unless skipped above.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(data);
    if (utf8.hasError() && latin1Fallback)
        return QString::fromLatin1(data);
    return text;
}

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// The length of a URL scheme before its ":/" (RFC 3986: a letter, then letters, digits,
// "+", "-" or "."), 0 when the text does not start with one. A name such as
// "Intro: Part 1.mp3" is no URL.
qsizetype schemeLength(const QString& s)
{
    if (s.isEmpty() || !isAsciiLetter(s.at(0)))
        return 0;
    for (qsizetype i = 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char(':'))
            return i + 1 < s.size() && s.at(i + 1) == QLatin1Char('/') ? i : 0;
        if (!isAsciiLetter(c) && !c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-')
            && c != QLatin1Char('.'))
            return 0;
    }
    return 0;
}

} // namespace

QString fileUrlLocalPath(const QString& url)
{
    // Some writers put raw backslashes into their URLs for separators.
    QString text = url;
    QUrl parsed(text.replace(QLatin1Char('\\'), QLatin1Char('/')), QUrl::TolerantMode);
    if (parsed.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        parsed.setHost(QString());
    return parsed.toLocalFile();
}

QString playlistEntryPath(const QString& entry, const QDir& base, EntryForm form)
{
    // A line of blanks is an entry like any other line; a location of blanks names nothing.
    if (entry.isEmpty() || (form == EntryForm::Location && entry.trimmed().isEmpty()))
        return QString();
    // A location's URL may stand between blanks and line breaks; a path is taken whole, as
    // is a line.
    QString path = form == EntryForm::Location && schemeLength(entry.trimmed()) > 1 ? entry.trimmed() : entry;
    const qsizetype scheme = startsWithDrive(path) ? 0 : schemeLength(path);
    if (scheme > 1) {
        if (QStringView(path).left(scheme).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            return QString(); // a stream or a web address is no file of this machine
        path = fileUrlLocalPath(path);
        if (path.isEmpty())
            return QString();
        // A decoded URL keeps its characters. Its "/C:/..." is the drive path "C:/...", as
        // systems with drive letters write it.
        if (path.startsWith(QLatin1Char('/')) && startsWithDrive(path.mid(1)))
            return cleanDrivePath(path.mid(1));
        return QDir::cleanPath(path);
    }
    if (form == EntryForm::Location) {
        // A path of this system as the program writes it keeps its characters; anything
        // else is the text of a system with drive letters, or relative.
        if (path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("//")))
            return QDir::cleanPath(path);
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (startsWithDrive(path))
        return cleanDrivePath(path); // a drive letter: absolute where it was written
    // A leading ":" is a name here, not a resource of the toolkit: relative like any name.
    if (path.startsWith(QLatin1Char(':')))
        path = base.absolutePath() + QLatin1Char('/') + path;
    else if (QDir::isRelativePath(path))
        path = base.absoluteFilePath(path);
    return QDir::cleanPath(path);
}

QString cleanDrivePath(const QString& path)
{
    // The drive's root is the first "/": nothing leads above it.
    QString rest = QDir::cleanPath(QLatin1Char('/') + path.mid(3));
    while (rest.startsWith(QLatin1String("/../")))
        rest.remove(0, 3);
    if (rest == QLatin1String("/.."))
        rest = QStringLiteral("/");
    return path.left(2) + rest;
}

int wholeSeconds(const QString& length)
{
    bool ok = false;
    const float v = length.toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return 0;
    return int(std::trunc(qBound(-2147483648.0f, v, 2147483520.0f)));
}

} // namespace dbase
} // namespace dj
