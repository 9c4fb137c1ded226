#pragma once
// An XSPF playlist (the XML Shareable Playlist Format, version 1), held as its XML
// document: the object is its own document. Built from library records and written as
// UTF-8 with an indentation of 2, each track's "location" the absolute path the record
// holds (its file URL only where XML cannot hold the path); read back with URIs and plain
// paths alike, the document's declared encoding honoured, under the library's XML limits.

#include "app/xml_reader.h"
#include "dbase/workers/PlaylistFile.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFileInfo>
#include <QList>

namespace dj {
namespace dbase {

// One track as read back from the document.
struct XSPFTrack {
    QFileInfo location;
    QString identifier;
    QString title;
    QString creator;
    QString annotation;
    QFileInfo info;
    QFileInfo image;
    QString album;
    int trackNum = 0;
    int duration = 0;
    QFileInfo link;
};
using XSPFTrackList = QList<XSPFTrack>;

class XSPFPlaylist : public PlaylistFile, public QDomDocument {
public:
    XSPFPlaylist();
    explicit XSPFPlaylist(QList<QSharedPointer<Track>> tracks);
    // Reads the file at once; a file that cannot be read leaves a document without root
    // and its reason in errorString().
    XSPFPlaylist(const QFileInfo& file, bool flag);

    QString name() const override;
    QString prettyName() const override;
    QString path() const override;
    QString description() const override;
    void setName(const QString& name) override;
    TrackList tracks() override;
    // The local paths of the document's tracks, in document order; a track without a
    // location gives none.
    QStringList GetTracksPaths() override;
    void addTrack(TrackPtr track, int position) override;
    void removeTrack(int position) override;
    // False for an existing file the file system lets us write; otherwise whether its
    // folder may be written.
    bool isWritable() override;
    bool load(QTextStream& in) override;

    QString title() const;
    QString creator() const;
    QString annotation() const;
    QString identifier() const;
    QFileInfo info() const;
    QFileInfo location() const;
    QFileInfo image() const;
    QDateTime date() const;
    QFileInfo license() const;
    QFileInfo link() const;

    void setTitle(const QString& text);
    void setCreator(const QString& text);
    void setAnnotation(const QString& text);
    void setIdentifier(const QString& text);
    void setInfo(const QFileInfo& file);
    void setLocation(const QFileInfo& file);
    void setImage(const QFileInfo& file);
    void setDate(const QDateTime& date);
    void setLicense(const QFileInfo& file);
    void setLink(const QFileInfo& file);
    void setAttribution(const QFileInfo& file, bool append);

    // Rebuilds the document's track list from the tracks; append keeps the tracks there.
    void setTrackList(QList<QSharedPointer<Track>> tracks, bool append);
    XSPFTrackList trackList() const;

    bool loadXSPF(QTextStream& in);
    // Writes the document with the object's tracks to the target and makes it the object's
    // file: the whole file or, on failure, the old one kept.
    bool savePlaylist(const QFileInfo& target, bool flag);

    // The "location" written for a track path.
    static QString locationFor(const QString& path);

private:
    void buildEmpty();
    bool parse(const QByteArray& data);
    // Records why the document was refused and leaves the object without a document.
    void refuse(const QString& why);
    static void logParseError(const dj::xml::ReadError& error);
    QString childText(const QString& name) const;
    void setChild(const QString& name, const QString& text);
    void saveRule();

    bool m_loaded = false;
    TrackList m_tracks;
    QStringList m_paths;
    QFileInfo m_fileInfo;
};

} // namespace dbase
} // namespace dj
