#include "testkit/hostile_xml.h"

namespace kt {

QList<HostileXml> hostileDocuments(const QByteArray& good, const QByteArray& root, const QByteArray& nest)
{
    const QByteArray openRoot = "<" + root;
    const int at = good.indexOf(openRoot) + openRoot.size();
    auto withRootAttributes = [&](const QByteArray& attributes) {
        QByteArray text = good;
        return text.insert(at, " " + attributes);
    };
    // The good document's prolog and root start tag (with its attributes), so that a
    // variant differs from the good document only in what it is about.
    const QByteArray head = good.left(good.indexOf('>', at) + 1);
    const QByteArray tail = "</" + root + ">\n";
    auto nested = [&](const QByteArray& tag, int levels) {
        return head + QByteArray("<" + tag + ">").repeated(levels) + QByteArray("</" + tag + ">").repeated(levels) + tail;
    };

    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n <!ENTITY l0 \"lol\">\n";
    for (int i = 1; i < 10; ++i)
        laughs += QByteArray(" <!ENTITY l") + QByteArray::number(i) + " \"" +
            QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
    laughs += "]>\n<" + root + ">&l9;</" + root + ">\n";

    // 50 MB of well-formed content: only the size is wrong with it.
    QByteArray huge = head;
    huge += QByteArray(50 * 1024 * 1024, ' ');
    huge += tail;

    return {
        {"nested 10000 deep", nested(nest, 10000)},
        {"unknown tags nested 10000 deep", nested("unknown", 10000)},
        {"50 MB", huge},
        {"entity declarations", laughs},
        {"external entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<" +
                                root + ">&x;</" + root + ">"},
        {"duplicate attributes", withRootAttributes("dup=\"1\" dup=\"2\"")},
        {"namespace declared twice", withRootAttributes("xmlns:p=\"urn:a\" xmlns:p=\"urn:b\"")},
        {"same attribute through two prefixes", withRootAttributes("xmlns:p=\"urn:a\" xmlns:q=\"urn:a\" p:x=\"1\" q:x=\"2\"")},
        {"cut in the middle", good.left(good.size() / 2)},
    };
}

} // namespace kt
