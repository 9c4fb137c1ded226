#pragma once
// Hostile variants of an XML document, for the tables every reader of XML is tested
// with: each one must be refused (quickly: a hang fails by the test's time-out).

#include <QByteArray>
#include <QList>

namespace kt {

struct HostileXml {
    const char* name;
    QByteArray text;
};

// `good` is a well-formed document whose document element is <root ...>; `nest` an
// element name the reader knows and descends into (a skin's "panel"), so that deep
// nesting reaches the reader's own walk. The variants: nesting 10,000 deep (of `nest`
// and of an unknown name), a 50 MB document, entity declarations (internal and
// external), duplicate attributes, a namespace declared twice, two attributes that are
// the same once namespaces are resolved, and the good document cut in the middle.
QList<HostileXml> hostileDocuments(const QByteArray& good, const QByteArray& root, const QByteArray& nest);

} // namespace kt
