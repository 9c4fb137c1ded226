// The bounded XML reader every document goes through: hostile documents are refused in
// both forms, real documents read up to the limits, and trees are measured without
// recursion (the settings store's own table is in store_settings_test).

#include <gtest/gtest.h>

#include "app/xml_reader.h"
#include "testkit/hostile_xml.h"
#include "testkit/testkit.h"

#include <QBuffer>
#include <QFile>

#include <memory>

using namespace dj;
using dj::xml::DocumentKind;

namespace {

// A valid settings document. The hostile variants are derived from it, and it is also read
// unchanged as the first accepted case, so a refusal is due to what was added.
const QByteArray kGoodConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<config>\n <general>\n  <pitch-reset>1</pitch-reset>\n </general>\n"
    " <skin last-skin-xml=\"/skins/a.xml\"/>\n</config>\n";

// Nests one element to the given depth: nestedText(2) is "<a><a></a></a>", which has a depth of 2.
QByteArray nestedText(int levels)
{
    return QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels);
}

// A device that hands its text out in small pieces and knows no size, as a pipe would.
class TrickleDevice : public QIODevice {
public:
    explicit TrickleDevice(QByteArray text) : m_text(std::move(text)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // QIODevice may already have pulled bytes into its own buffer, so the end is reached only when
    // both the text and that buffer are used up. bytesAvailable adds the two for the same reason.
    bool atEnd() const override { return m_at >= m_text.size() && QIODevice::atEnd(); }
    qint64 bytesAvailable() const override { return m_text.size() - m_at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        // Takes the smallest of the request, 4096 and what is left, so a 10000-byte text arrives
        // in at least three pieces. Once the text is used up this is 0 and nothing is copied.
        const qint64 n = std::min<qint64>({max, 4096, m_text.size() - m_at});
        memcpy(data, m_text.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_text;
    qint64 m_at = 0;
};

// Reads a whole document through a StreamReader; the error text, empty when it read.
QString streamRead(xml::StreamReader& r)
{
    // Stops at the first error or at the end of the document. The body is empty because only the
    // outcome matters here, not the tokens.
    while (r.readNext() != QXmlStreamReader::Invalid && !r.reader().isEndDocument()) {
    }
    return r.hasError() ? r.error().text() : QString();
}

} // namespace

TEST(XmlReader, RefusesEveryHostileDocumentInBothForms)
{
    for (const kt::HostileXml& h : kt::hostileDocuments(kGoodConfig, "config", "general")) {
        SCOPED_TRACE(h.name);
        xml::ReadError error;
        QDomDocument doc;
        // Each document goes through the tree reader, then through the stream reader twice: as one
        // block and in pieces. Splitting the input must not let a document through that is refused
        // whole.
        EXPECT_FALSE(xml::readDocument(h.text, DocumentKind::Settings, doc, &error));
        EXPECT_TRUE(error.isSet());
        EXPECT_TRUE(doc.documentElement().isNull()) << "no tree is handed out";

        xml::StreamReader whole(h.text, DocumentKind::Settings);
        EXPECT_FALSE(streamRead(whole).isEmpty());
        TrickleDevice device(h.text);
        xml::StreamReader trickled(&device, DocumentKind::Settings);
        EXPECT_FALSE(streamRead(trickled).isEmpty());
        // Past the size limit nothing more than the limit (and one piece) is read.
        EXPECT_LE(device.pos(), xml::limitsOf(DocumentKind::Settings).maxBytes + 64 * 1024);
    }
}

TEST(XmlReader, AcceptsRealDocumentsUpToTheLimits)
{
    // The limit comes from the reader itself, so the two nesting cases stay exactly at the
    // boundary and one past it if the constant changes.
    const int depth = xml::kMaxDepth;
    struct Case {
        const char* name;
        QByteArray text;
        bool accepted;
    } cases[] = {
        {"good settings", kGoodConfig, true},
        {"plain document type", "<!DOCTYPE SkinML>\n<skin title=\"t\"/>", true},
        {"public document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist><dict/></plist>",
         true},
        {"predefined entities", "<config a=\"&lt;&amp;&quot;\">&#233;&gt;</config>", true},
        {"nested to the limit", nestedText(depth), true},
        {"one level past the limit", nestedText(depth + 1), false},
        {"empty text", "", false},
        {"prolog only", "<?xml version=\"1.0\"?>", false},
        {"two document elements", "<config/><config/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDomDocument doc;
        xml::ReadError error;
        EXPECT_EQ(xml::readDocument(c.text, DocumentKind::Settings, doc, &error), c.accepted) << error.text().toStdString();
        // The error is set exactly when the document is refused, so callers may rely on either the
        // result or the error.
        EXPECT_EQ(error.isSet(), !c.accepted);
    }
    QDomDocument doc;
    ASSERT_TRUE(xml::readDocument("<config a=\"&lt;&amp;&quot;\">&#233;&gt;</config>", DocumentKind::Settings, doc));
    // Being accepted is not enough; the references must also be resolved. The attribute becomes
    // <&" and the text becomes é followed by >, where the two escaped bytes are the UTF-8 form of
    // character 233.
    EXPECT_EQ(doc.documentElement().attribute("a"), "<&\"");
    EXPECT_EQ(doc.documentElement().text(), QString::fromUtf8("\xc3\xa9>"));
}

TEST(XmlReader, EachKindHasItsOwnSizeLimit)
{
    const qint64 MiB = 1024 * 1024;
    EXPECT_LT(xml::limitsOf(DocumentKind::Settings).maxBytes, xml::limitsOf(DocumentKind::Skin).maxBytes);
    EXPECT_LE(xml::limitsOf(DocumentKind::Skin).maxBytes, 8 * MiB);
    EXPECT_LE(xml::limitsOf(DocumentKind::Mapping).maxBytes, 8 * MiB);
    EXPECT_EQ(xml::limitsOf(DocumentKind::MusicLibrary).maxBytes, 512 * MiB);
    // A 3 MB document: too large for settings, a fine skin.
    const QByteArray text = "<skin>" + QByteArray(3 * MiB, ' ') + "</skin>";
    QDomDocument doc;
    EXPECT_FALSE(xml::readDocument(text, DocumentKind::Settings, doc));
    EXPECT_TRUE(xml::readDocument(text, DocumentKind::Skin, doc));

    // A file is refused by its size before it is read.
    kt::TempHome home;
    const QString path = home.path() + "/large.xml";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Closing writes out what QFile still buffers. Without it the reader could see a file smaller
    // than the text.
    f.close();
    xml::ReadError error;
    EXPECT_FALSE(xml::readFile(path, DocumentKind::Settings, doc, &error));
    EXPECT_EQ(error.line, 0);
    EXPECT_TRUE(error.message.contains("larger")) << error.message.toStdString();
    EXPECT_TRUE(xml::readFile(path, DocumentKind::Skin, doc, &error));
}

TEST(XmlReader, StreamReaderHelpersKeepTheDepthChecked)
{
    const QByteArray text = "<list><title>T &amp; U</title><skip><a><b/></a></skip>"
                            "<location>one</location><location>two</location></list>";
    TrickleDevice device(text);
    xml::StreamReader r(&device, DocumentKind::Playlist);
    ASSERT_TRUE(r.readNextStartElement());
    EXPECT_EQ(r.reader().name(), QLatin1String("list"));
    QStringList seen;
    // Each call moves to the next child of the list and returns false at the list's end tag. Both
    // branches must consume their element up to its end tag, or the loop would lose its level.
    while (r.readNextStartElement()) {
        if (r.reader().name() == QLatin1String("skip")) {
            r.skipCurrentElement();
            // Inside the skipped part the depth reaches 4 (list, skip, a, b). It must be back at 1
            // afterwards, or every skipped element would use up some of the allowed depth.
            EXPECT_EQ(r.depth(), 1);
        } else {
            seen << r.readElementText();
        }
    }
    EXPECT_FALSE(r.hasError()) << r.error().text().toStdString();
    EXPECT_EQ(seen, QStringList({"T & U", "one", "two"}));

    // Text of an element with a child element is an error, as in Qt's reader.
    xml::StreamReader mixed(QByteArray("<a>x<b/></a>"), DocumentKind::Playlist);
    ASSERT_TRUE(mixed.readNextStartElement());
    // The returned text is ignored on purpose: the failure shows in the reader's error state,
    // which has to be checked after reading text.
    mixed.readElementText();
    EXPECT_TRUE(mixed.hasError());
}

TEST(XmlReader, DepthOfATreeIsFoundWithoutRecursion)
{
    QDomDocument doc;
    QDomElement e = doc.createElement("config");
    doc.appendChild(e);
    // The document node itself is not counted, so a lone document element has depth 1.
    EXPECT_EQ(xml::depthOf(doc), 1);
    e.appendChild(doc.createTextNode("text does not count"));
    QDomElement side = doc.createElement("side");
    e.appendChild(side);
    EXPECT_EQ(xml::depthOf(doc), 2);
    // Depth is measured from the node passed in, which counts as level 1 whatever lies above it.
    EXPECT_EQ(xml::depthOf(side), 1);
    QDomElement deepest = side;
    // Builds a chain of 10000 elements below side. With config and side on top that makes 10002
    // levels from the document and 10001 from side. A function that called itself once per level
    // would need as many stack frames.
    for (int i = 0; i < 10000; ++i)
        deepest = deepest.appendChild(doc.createElement("x")).toElement();
    // A shallow sibling after the deep branch makes the walk climb all the way back up. The
    // deepest level found must survive that.
    e.appendChild(doc.createElement("after"));
    EXPECT_EQ(xml::depthOf(doc), 10002);
    EXPECT_EQ(xml::depthOf(side), 10001);
    EXPECT_FALSE(xml::fitsDepth(doc, DocumentKind::Settings));
    // A null node has no levels, so it gives 0 instead of failing.
    EXPECT_EQ(xml::depthOf(QDomNode()), 0);
}
