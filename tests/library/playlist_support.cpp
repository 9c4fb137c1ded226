/*
 * Builds the inputs for playlist tests: bare track records, playlist files in three formats, a
 * FIFO and a small file system that can be filled up. playlistBytes() only composes bytes in
 * memory; writeBytes() puts them on disk and readBytes() fetches them back for comparison.
 * FullDisk mounts on construction and unmounts on destruction, with fill() called in between.
 */
#include "playlist_support.h"

#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace lt {

dj::dbase::TrackPtr trackOf(const QString& path, const QString& title, const QString& length)
{
    using namespace dj::dbase;
    TrackPtr t(new Track(false));
    t->columns[AbsolutePath] = path;
    t->columns[Title] = title;
    t->columns[Length] = length;
    return t;
}

QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

QByteArray playlistBytes(Format format, const QStringList& entries)
{
    QByteArray out;
    switch (format) {
    case M3U:
        out = "#EXTM3U\n";
        // Entries go in unchanged, so trailing blanks and backslashes reach the reader as given.
        for (const QString& e : entries)
            out += "#EXTINF:10,t\n" + e.toUtf8() + "\n";
        return out;
    case PLS:
        out = "[playlist]\nNumberOfEntries=" + QByteArray::number(entries.size()) + "\n";
        for (int i = 0; i < entries.size(); ++i)
            out += "File" + QByteArray::number(i + 1) + "=" + entries[i].toUtf8() + "\n";
        return out + "Version=2\n";
    default:
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
              "<title>Other</title><trackList>";
        // Only markup characters are escaped, so a&b becomes a&amp;b while an existing %20 stays
        // as it is.
        for (const QString& e : entries)
            out += "<track><location>" + e.toHtmlEscaped().toUtf8() + "</location></track>";
        return out + "</trackList></playlist>\n";
    }
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A file that can't be opened gives the same empty result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool makeFifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An existing path makes mkfifo fail, which also returns false.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

FullDisk::FullDisk(const QString& folder)
    : m_folder(folder)
{
    QDir().mkpath(folder);
    if (kt::haveTool("mount"))
        m_mounted = kt::runTool("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}, 10000) == 0;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        kt::runTool("umount", {m_folder}, 10000);
}

void FullDisk::fill()
{
    QFile filler(m_folder + "/filler");
    // Unbuffered, so each write reaches the file system and its refusal shows in the return value
    // at once.
    filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    const QByteArray block(512, 'f');
    while (filler.write(block) == block.size()) {
    }
    // The last partial block, byte by byte.
    while (filler.write("f", 1) == 1) {
    }
}

} // namespace lt
