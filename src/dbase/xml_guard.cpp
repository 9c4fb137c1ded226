/*
 * Pulls an XML document through a stream reader token by token and stops at the first token the
 * limits refuse. The token check judges only where the reader stands, so the whole-document loop
 * and any other loop with its own reader can share it. The depth counter belongs to the caller: it
 * starts at 0 and must see every token in order.
 */
#include "dbase/xml_guard.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace dj {
namespace dbase {

bool xmlTokenAllowed(const QXmlStreamReader& reader, int& depth, QString* why)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::DTD:
        // The bracket test also catches an internal subset that declares only elements or
        // attributes, which leaves both lists empty.
        if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty()
            || reader.text().contains(QLatin1Char('['))) {
            if (why)
                *why = QStringLiteral("document type declarations with their own definitions are not accepted");
            return false;
        }
        return true;
    case QXmlStreamReader::EntityReference:
        if (why)
            *why = QStringLiteral("entity references are not accepted");
        return false;
    case QXmlStreamReader::StartElement:
        // Counted before the comparison: the root is level 1, level 64 passes and level 65 is
        // refused.
        if (++depth > kXmlMaxDepth) {
            if (why)
                *why = QStringLiteral("elements are nested more than %1 levels deep").arg(kXmlMaxDepth);
            return false;
        }
        return true;
    case QXmlStreamReader::EndElement:
        --depth;
        return true;
    default:
        return true;
    }
}

QString xmlDocumentProblem(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    int depth = 0;
    QString why;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            break;
        if (!xmlTokenAllowed(reader, depth, &why))
            return QStringLiteral("%1 at line %2, column %3").arg(why).arg(reader.lineNumber()).arg(reader.columnNumber());
    }
    if (reader.hasError())
        return QStringLiteral("%1 at line %2, column %3")
            .arg(reader.errorString())
            .arg(reader.lineNumber())
            .arg(reader.columnNumber());
    return QString();
}

} // namespace dbase
} // namespace dj
