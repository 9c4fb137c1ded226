#pragma once
// The one way the program reads XML. Every document comes from outside (settings edited
// by hand, skins and mappings made by other people, playlists, the music library file),
// so each kind of document has a size limit and a nesting limit, both checked while the
// text is read and before any tree is built or walked. A document past a limit, one that
// declares entities (an internal DTD subset), and one that is not well-formed (duplicate
// attributes and namespace declarations included) is refused with a reason.
//
// Two forms:
//  - readFile / readDocument check the whole text in one streaming pass, then build a
//    QDomDocument from it (for the small documents held as trees: settings, skins,
//    effect descriptions, keyboard and mapping files);
//  - StreamReader reads a document once from start to end under the same checks (for
//    playlists and the large music library file), never holding the whole text.
//
// Writers that walk a tree recursively (QDomDocument::toString) check
// fitsDepth first, so writing never goes deeper than reading accepts.
//
// All functions are reentrant; a StreamReader belongs to one thread.

#include <QDomDocument>
#include <QString>
#include <QXmlStreamReader>

class QIODevice;

namespace dj::xml {

enum class DocumentKind {
    Settings,          // config.xml
    Skin,              // skin files
    Mapping,           // controller mapping files
    EffectDescription, // effect descriptions and their ranges
    Keyboard,          // the keyboard map
    Playlist,          // XSPF playlists
    MusicLibrary,      // the iTunes library file (large by nature: read it streaming)
    WebReply,          // a web service's XML answer
};

struct Limits {
    qint64 maxBytes = 0; // the whole document, in bytes
    int maxDepth = 0;    // element nesting; the document element is level 1
};

// Nesting limit of every kind: far above any real document (settings and skins go
// about six levels deep, the music library file about eight).
inline constexpr int kMaxDepth = 64;

Limits limitsOf(DocumentKind kind);
// A short English name of the kind for messages ("settings document", "skin", ...).
QString kindName(DocumentKind kind);

// Why a document was refused. line and column are 0 when the refusal has no place (a
// file too large, a file that cannot be opened).
struct ReadError {
    QString message;
    qint64 line = 0;
    qint64 column = 0;

    bool isSet() const { return !message.isEmpty(); }
    // "message (line L, column C)", or the message alone when it has no place.
    QString text() const;
};

// Checks the text and builds the tree. False, with the reason in `error` (when given),
// when the document is refused; `out` is then left empty.
bool readDocument(const QByteArray& data, DocumentKind kind, QDomDocument& out, ReadError* error = nullptr);
// The same for a file: refused before reading when the file is larger than the limit.
bool readFile(const QString& path, DocumentKind kind, QDomDocument& out, ReadError* error = nullptr);
// Only the checks, without building a tree.
bool checkDocument(const QByteArray& data, DocumentKind kind, ReadError* error = nullptr);

// The deepest element level under `node`, the node itself counting as level 1 when it is
// an element (0 for a tree without elements). Walks without recursion.
int depthOf(const QDomNode& node);
// True when a tree of this depth may be written for the kind (what reading accepts).
bool fitsDepth(const QDomNode& node, DocumentKind kind);

// A QXmlStreamReader under the limits of a kind. Read with readNext (or the helpers
// below) and look at the current token through reader(); past a limit, or on a
// declaration of entities, readNext stops with an error (hasError, error()).
class StreamReader {
public:
    StreamReader(QIODevice* device, DocumentKind kind);
    StreamReader(const QByteArray& data, DocumentKind kind);

    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    QXmlStreamReader::TokenType readNext();
    // Reads on to the next start element inside the current element; false at its end
    // (or on an error).
    bool readNextStartElement();
    // The text of the current start element up to its end element (child elements are
    // an error, as for QXmlStreamReader::readElementText).
    QString readElementText();
    // Reads on past the end of the current element.
    void skipCurrentElement();

    bool atEnd() const { return m_reader.atEnd(); }
    bool hasError() const { return m_reader.hasError(); }
    ReadError error() const;
    // Current element level: 1 inside the document element.
    int depth() const { return m_depth; }

    // The underlying reader, for the current token's name, attributes and text. Advance
    // only through this class, so that every token is checked.
    const QXmlStreamReader& reader() const { return m_reader; }

private:
    void check();
    void refuse(const QString& message);

    QXmlStreamReader m_reader;
    QIODevice* m_device = nullptr;
    Limits m_limits;
    DocumentKind m_kind;
    int m_depth = 0;
    qint64 m_consumed = 0; // bytes taken from the device
};

} // namespace dj::xml
