#pragma once
// The limits every XML document from outside the program is read under: no document type
// with an internal subset, entity or notation declarations (an external reference alone,
// as property lists carry, is allowed and never fetched), no element nested deeper than
// 64 levels, and no file above a size the caller names.

#include <QString>

class QByteArray;
class QXmlStreamReader;

namespace dj {
namespace dbase {

inline constexpr int kXmlMaxDepth = 64;

// Looks at the token the reader has just read and keeps the element depth in depth.
// False, with the reason in why, for a token the limits refuse.
bool xmlTokenAllowed(const QXmlStreamReader& reader, int& depth, QString* why);

// Reads a whole document once under the limits. Empty when it is well-formed and allowed;
// otherwise the reason with its line and column.
QString xmlDocumentProblem(const QByteArray& document);

} // namespace dbase
} // namespace dj
