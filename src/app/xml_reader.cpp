#include "app/xml_reader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>

#include <algorithm>

namespace dj::xml {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// How much of a device is handed to the reader at a time.
constexpr qint64 kChunk = 64 * 1024;

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / double(kMiB), 'f', bytes % kMiB == 0 ? 0 : 1);
}

QString tooLargeMessage(DocumentKind kind)
{
    return QStringLiteral("the %1 is larger than the %2 MB it may have")
        .arg(kindName(kind), megabytes(limitsOf(kind).maxBytes));
}

// An internal DTD subset holds markup declarations (entities, attribute defaults);
// none of the program's documents needs one, and entities can blow a small file up.
bool declaresMarkup(const QXmlStreamReader& r)
{
    const QStringView text = r.text();
    const qsizetype doctype = text.indexOf(QLatin1String("<!"));
    return !r.entityDeclarations().isEmpty() || !r.notationDeclarations().isEmpty()
        || (doctype >= 0 && text.indexOf(QLatin1String("<!"), doctype + 2) >= 0);
}

} // namespace

Limits limitsOf(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Settings: return {2 * kMiB, kMaxDepth};
    case DocumentKind::Skin: return {8 * kMiB, kMaxDepth};
    case DocumentKind::Mapping: return {4 * kMiB, kMaxDepth};
    case DocumentKind::EffectDescription: return {1 * kMiB, kMaxDepth};
    case DocumentKind::Keyboard: return {1 * kMiB, kMaxDepth};
    case DocumentKind::Playlist: return {32 * kMiB, kMaxDepth};
    case DocumentKind::MusicLibrary: return {512 * kMiB, kMaxDepth};
    case DocumentKind::WebReply: return {5 * kMiB, kMaxDepth};
    }
    return {1 * kMiB, kMaxDepth};
}

QString kindName(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Settings: return QStringLiteral("settings document");
    case DocumentKind::Skin: return QStringLiteral("skin");
    case DocumentKind::Mapping: return QStringLiteral("mapping file");
    case DocumentKind::EffectDescription: return QStringLiteral("effect description");
    case DocumentKind::Keyboard: return QStringLiteral("keyboard map");
    case DocumentKind::Playlist: return QStringLiteral("playlist");
    case DocumentKind::MusicLibrary: return QStringLiteral("music library file");
    case DocumentKind::WebReply: return QStringLiteral("web service reply");
    }
    return QStringLiteral("document");
}

QString ReadError::text() const
{
    if (line <= 0)
        return message;
    return QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
}

// ---- streaming ------------------------------------------------------------------------

StreamReader::StreamReader(QIODevice* device, DocumentKind kind)
    : m_device(device), m_limits(limitsOf(kind)), m_kind(kind)
{
    // The text is handed over in chunks, so that no more than the limit is ever read.
    if (!device || !device->isReadable())
        m_reader.raiseError(QStringLiteral("the %1 could not be read").arg(kindName(kind)));
    else if (!device->isSequential() && device->size() > m_limits.maxBytes)
        m_reader.raiseError(tooLargeMessage(kind));
}

StreamReader::StreamReader(const QByteArray& data, DocumentKind kind)
    : m_limits(limitsOf(kind)), m_kind(kind)
{
    if (data.size() > m_limits.maxBytes)
        m_reader.raiseError(tooLargeMessage(kind));
    else
        m_reader.addData(data);
}

void StreamReader::refuse(const QString& message)
{
    if (!m_reader.hasError())
        m_reader.raiseError(message);
}

QXmlStreamReader::TokenType StreamReader::readNext()
{
    if (m_reader.hasError())
        return QXmlStreamReader::Invalid;
    for (;;) {
        const QXmlStreamReader::TokenType t = m_reader.readNext();
        if (t == QXmlStreamReader::Invalid && m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            // Waiting for more text: take the next chunk of the device, if any.
            if (m_device && !m_device->atEnd()) {
                const QByteArray chunk = m_device->read(kChunk);
                if (!chunk.isEmpty()) {
                    m_consumed += chunk.size();
                    if (m_consumed > m_limits.maxBytes) {
                        refuse(tooLargeMessage(m_kind));
                        return QXmlStreamReader::Invalid;
                    }
                    m_reader.addData(chunk);
                    continue;
                }
            }
            // No more text: the document was cut off. The reader keeps waiting for data
            // in this state; make it a final error.
            const QString message = m_reader.errorString();
            m_reader.raiseError(message.isEmpty() ? QStringLiteral("Premature end of document.") : message);
            return QXmlStreamReader::Invalid;
        }
        if (t != QXmlStreamReader::Invalid)
            check();
        return m_reader.hasError() ? QXmlStreamReader::Invalid : t;
    }
}

void StreamReader::check()
{
    switch (m_reader.tokenType()) {
    case QXmlStreamReader::StartElement: {
        if (++m_depth > m_limits.maxDepth) {
            refuse(QStringLiteral("elements are nested deeper than the %1 levels a %2 may have")
                       .arg(m_limits.maxDepth)
                       .arg(kindName(m_kind)));
            return;
        }
        const QXmlStreamNamespaceDeclarations declarations = m_reader.namespaceDeclarations();
        if (declarations.size() > 1) {
            QSet<QStringView> prefixes;
            for (const QXmlStreamNamespaceDeclaration& d : declarations) {
                if (prefixes.contains(d.prefix())) {
                    refuse(QStringLiteral("Namespace prefix '%1' declared twice.").arg(d.prefix()));
                    return;
                }
                prefixes.insert(d.prefix());
            }
        }
        break;
    }
    case QXmlStreamReader::EndElement:
        --m_depth;
        break;
    case QXmlStreamReader::DTD:
        if (declaresMarkup(m_reader))
            refuse(QStringLiteral("entity declarations are not accepted in a %1").arg(kindName(m_kind)));
        break;
    default:
        break;
    }
    // A text given whole is checked for size at construction, one read from a device
    // chunk by chunk in readNext.
}

bool StreamReader::readNextStartElement()
{
    while (readNext() != QXmlStreamReader::Invalid) {
        if (m_reader.isEndElement() || m_reader.isEndDocument())
            return false;
        if (m_reader.isStartElement())
            return true;
    }
    return false;
}

QString StreamReader::readElementText()
{
    if (!m_reader.isStartElement())
        return QString();
    QString text;
    const int level = m_depth;
    while (readNext() != QXmlStreamReader::Invalid) {
        if (m_reader.isCharacters() || m_reader.isEntityReference()) {
            text += m_reader.text();
        } else if (m_reader.isEndElement() && m_depth == level - 1) {
            return text;
        } else if (m_reader.isStartElement()) {
            refuse(QStringLiteral("Expected character data."));
            break;
        } else if (m_reader.isEndDocument()) {
            break;
        }
    }
    return text;
}

void StreamReader::skipCurrentElement()
{
    if (!m_reader.isStartElement())
        return;
    const int level = m_depth;
    while (readNext() != QXmlStreamReader::Invalid)
        if (m_reader.isEndElement() && m_depth == level - 1)
            return;
}

ReadError StreamReader::error() const
{
    ReadError e;
    if (!m_reader.hasError())
        return e;
    e.message = m_reader.errorString();
    e.line = m_reader.lineNumber();
    e.column = m_reader.columnNumber();
    return e;
}

// ---- whole documents ------------------------------------------------------------------

bool checkDocument(const QByteArray& data, DocumentKind kind, ReadError* error)
{
    StreamReader reader(data, kind);
    while (reader.readNext() != QXmlStreamReader::Invalid)
        if (reader.reader().isEndDocument())
            break;
    if (!reader.hasError() && !reader.reader().isEndDocument()) {
        // Nothing but a prolog, or an empty text.
        if (error)
            *error = {QStringLiteral("the %1 holds no document element").arg(kindName(kind)), 0, 0};
        return false;
    }
    if (reader.hasError()) {
        if (error)
            *error = reader.error();
        return false;
    }
    return true;
}

bool readDocument(const QByteArray& data, DocumentKind kind, QDomDocument& out, ReadError* error)
{
    out = QDomDocument();
    if (!checkDocument(data, kind, error))
        return false;
    // The checked text cannot go deeper than the limit, so building the tree (and later
    // walking or writing it) stays within it.
    QString message;
    int line = 0;
    int column = 0;
    QDomDocument doc;
    if (!doc.setContent(data, &message, &line, &column)) {
        if (error)
            *error = {message, line, column};
        return false;
    }
    out = doc;
    return true;
}

bool readFile(const QString& path, DocumentKind kind, QDomDocument& out, ReadError* error)
{
    out = QDomDocument();
    const qint64 max = limitsOf(kind).maxBytes;
    QFile file(path);
    if (QFileInfo(path).size() > max) {
        if (error)
            *error = {tooLargeMessage(kind), 0, 0};
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = {QStringLiteral("the %1 could not be opened: %2").arg(kindName(kind), file.errorString()), 0, 0};
        return false;
    }
    // A file that grew since its size was asked is still read only up to the limit.
    const QByteArray data = file.read(max + 1);
    if (data.size() > max) {
        if (error)
            *error = {tooLargeMessage(kind), 0, 0};
        return false;
    }
    return readDocument(data, kind, out, error);
}

// ---- depth of trees -------------------------------------------------------------------

int depthOf(const QDomNode& root)
{
    if (root.isNull())
        return 0;
    // Depth-first without recursion; `level` is the tree level of `n` (the root's own
    // level is 1 for an element, 0 for a document).
    int level = root.isElement() ? 1 : 0;
    int deepest = level;
    QDomNode n = root.firstChild();
    ++level;
    while (!n.isNull()) {
        if (n.isElement())
            deepest = std::max(deepest, level);
        const QDomNode child = n.firstChild();
        if (!child.isNull()) {
            n = child;
            ++level;
            continue;
        }
        // Back up until a node has a next sibling, never beyond the root.
        for (;;) {
            const QDomNode next = n.nextSibling();
            if (!next.isNull()) {
                n = next;
                break;
            }
            n = n.parentNode();
            --level;
            if (n.isNull() || n == root) {
                n = QDomNode();
                break;
            }
        }
    }
    return deepest;
}

bool fitsDepth(const QDomNode& node, DocumentKind kind)
{
    return depthOf(node) <= limitsOf(kind).maxDepth;
}

} // namespace dj::xml
