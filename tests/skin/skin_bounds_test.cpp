// What a skin may hold: a few hundred bytes of skin must not size gigabytes of pictures,
// and a skin of tens of thousands of elements must not reach the window. Each hostile
// skin of the table is refused while it is read, with its reason and line, and nothing
// of it is kept; skins at the bounds load, and what loads can be written and read back.

#include "skin_support.h"

#include "app/xml_reader.h"
#include "model/skin_bounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace dj;
using namespace dj::model;
using skintest::SkinEnv;

namespace {

// An empty rootAttributes stands for a plain 320 x 200 window. Both texts go into one arg() call,
// which fills the two places in a single pass, so a percent sign inside the body is not taken for
// another place.
QByteArray skinText(const QString& rootAttributes, const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE SkinML>\n"
                          "<skin title=\"t\" texture=\"t.png\" %1>\n%2</skin>\n")
        .arg(rootAttributes.isEmpty() ? QStringLiteral("width=\"320\" height=\"200\"") : rootAttributes, body)
        .toUtf8();
}

// Reserves the full length first, as the largest table row joins 40000 copies and would otherwise
// grow the string again and again.
QString repeated(const QString& element, int count)
{
    QString out;
    out.reserve(element.size() * count);
    for (int i = 0; i < count; ++i)
        out += element;
    return out;
}

QString buttonText(int w, int h)
{
    return QStringLiteral(" <button action=\"play\" chann=\"1\"><size width=\"%1\" height=\"%2\"/>"
                          "<pos x=\"0\" y=\"0\"/><normal x=\"0\" y=\"0\"/></button>\n")
        .arg(w)
        .arg(h);
}

// ru_maxrss is the highest resident size the process has reached, in kilobytes on Linux. It does
// not fall when memory is freed, so a difference of two readings shows just the growth past the
// earlier peak.
long peakKilobytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Hostile {
    const char* name;
    QByteArray text;
    const char* reason; // a part of the reason given
};

QList<Hostile> hostileTable()
{
    // The one place is the frame count, so the frame size of 40 x 40 stays harmless and the count
    // alone causes the refusal.
    const QString knob = QStringLiteral(" <slider action=\"volume\" chann=\"1\" orientation=\"round\" nb-normal=\"%1\">"
                                        "<size width=\"40\" height=\"40\"/><normal x=\"0\" y=\"0\"/></slider>\n");
    // Chained arg() calls fill the lowest place first: the type, then the size used for both
    // sides, then the child elements. A row must pass them in that order.
    const QString visual = QStringLiteral(" <visual source=\"beat\" type=\"%1\"><size width=\"%2\" height=\"%2\"/>%3</visual>\n");
    // Most rows break one bound while keeping clear of others. 100 panels with 99 buttons and one
    // more button make 100 * 100 + 1 = 10001 elements, so nested ones must count too. 8193 x 1 is
    // small in area and 8192 x 8192 is not past 8192 on a side, so neither a side nor an area
    // bound is enough alone. 4000 frames are fewer than the 4096 that load in the next test, but
    // at 200 x 200 they need 160 million pixels. 17 such sliders make 68000 frames, past 65536,
    // where 16 would make 64000.
    return {
        {"40000 sibling buttons", skinText({}, repeated(buttonText(8, 8), 40000)), "10000 elements"},
        {"10001 elements in panels",
         skinText({}, repeated(QStringLiteral(" <panel id=\"p\">") + repeated(buttonText(8, 8), 99) + " </panel>\n", 100)
                          + buttonText(8, 8)),
         "10000 elements"},
        {"button 20000 x 20000", skinText({}, buttonText(20000, 20000)), "20000 x 20000"},
        {"button 8193 wide", skinText({}, buttonText(8193, 1)), "8193 x 1"},
        {"button 8192 x 8192", skinText({}, buttonText(8192, 8192)), "8192 x 8192"},
        {"skin 15000 x 15000", skinText("width=\"15000\" height=\"15000\"", buttonText(8, 8)), "the skin is 15000 x 15000"},
        {"skin 8192 x 8192", skinText("width=\"8192\" height=\"8192\"", {}), "the skin is 8192 x 8192"},
        {"skin of negative size", skinText("width=\"-5\" height=\"10\"", {}), "negative"},
        {"round slider nb-normal 20000", skinText({}, knob.arg(20000)), "\"nb-normal\""},
        {"round slider frames past a texture",
         skinText({}, QStringLiteral(" <slider orientation=\"round\" nb-normal=\"4000\"><size width=\"200\" height=\"200\"/></slider>\n")),
         "more than a texture"},
        {"visual nb 20000",
         skinText({}, visual.arg("custom").arg(10).arg("<custom-graph-pos x=\"0\" y=\"0\" nb=\"20000\" nbx=\"10\"/>")),
         "\"nb\""},
        {"visual nb-length 20000",
         skinText({}, visual.arg("length_in_circles").arg(10).arg(
                          "<length-graph-pos x=\"0\" y=\"0\" width-length=\"4\" height-length=\"4\" nb-length=\"20000\"/>")),
         "\"nb-length\""},
        {"visual nb-loop 20000",
         skinText({}, visual.arg("length_in_circles").arg(10).arg(
                          "<length-graph-pos x=\"0\" y=\"0\" width-length=\"4\" height-length=\"4\"/>"
                          "<loop-graph-pos x=\"0\" y=\"0\" nb-loop=\"20000\"/>")),
         "\"nb-loop\""},
        {"thumb 20000 x 20000",
         skinText({}, QStringLiteral(" <slider action=\"volume\"><size width=\"20\" height=\"100\"/>"
                                     "<thumb-size width=\"20000\" height=\"20000\"/></slider>\n")),
         "20000 x 20000"},
        {"many large buttons", skinText({}, repeated(buttonText(8192, 4096), 3)), "pixels of a texture"},
        {"frames past the skin's budget",
         skinText({}, repeated(QStringLiteral(" <slider orientation=\"round\" nb-normal=\"4000\"><size width=\"2\" height=\"2\"/></slider>\n"), 17)),
         "65536 frames"},
        {"elements nested 64 deep",
         skinText({}, repeated(QStringLiteral("<panel>"), xml::kMaxDepth - 1) + repeated(QStringLiteral("</panel>"), xml::kMaxDepth - 1)),
         "nested deeper"},
    };
}

} // namespace

TEST(SkinBounds, HostileSkinsAreRefusedWithTheirReasonAndNothingIsKept)
{
    SkinEnv env;
    const QString folder = env.root() + "/skins";
    // A real texture lies beside the skins, so that a refusal comes from the skin's text and not
    // from a missing picture.
    ASSERT_TRUE(skintest::writeTexture(folder + "/t.png", QSize(32, 24)));
    int n = 0;
    QElapsedTimer clock;
    clock.start();
    // Taken before the table is built, so the texts of the rows count towards the growth as well.
    const long before = peakKilobytes();
    for (const Hostile& h : hostileTable()) {
        SCOPED_TRACE(h.name);
        const QString path = folder + QStringLiteral("/hostile%1.xml").arg(++n);
        ASSERT_TRUE(skintest::writeFile(path, h.text));
        // A text past the reader's byte limit would be refused for its length, and the bound that
        // the row is about would not be reached.
        ASSERT_LE(h.text.size(), xml::limitsOf(xml::DocumentKind::Skin).maxBytes) << "inside the reader's size limit";
        // A fresh skin for each row keeps the list of refused skins at one entry, the one checked
        // below.
        skin s;
        QString message;
        // Starts at -1 so that a line above 0 afterwards shows that load_xml filled it in.
        int line = -1, column = -1;
        EXPECT_FALSE(s.load_xml(path, false, &message, &line, &column, false));
        EXPECT_TRUE(message.contains(QLatin1String(h.reason))) << message.toStdString();
        EXPECT_GT(line, 0);
        EXPECT_FALSE(s.isLoaded());
        EXPECT_TRUE(s.root.children.isEmpty()) << "nothing of a refused skin is kept";
        EXPECT_TRUE(s.panel_membership_list.isEmpty());
        // first() needs an entry, so a wrong count ends the test before the next two lines.
        ASSERT_EQ(s.refused_skins.size(), 1);
        EXPECT_TRUE(s.refused_skins.first().contains(QDir::toNativeSeparators(path)));
        EXPECT_TRUE(s.refused_skins.first().contains(message));
        // The quick form (the skin page's previews) reads no elements; it refuses a window
        // past its bounds and, without building a tree of them, too many elements.
        const QString why = QLatin1String(h.reason);
        // Picks the rows by their reason text, so rewording a reason in the table can silently
        // drop that row from the quick check. The oversized elements, frame counts and nesting
        // depth are not tried here, as the quick form does not look at them.
        if (why.contains("elements") || why.contains("the skin is") || why.contains("negative")) {
            skin quick;
            EXPECT_FALSE(quick.quick_load_xml(path));
        }
    }
    // Bounded: the whole table reads in well under a second and a few tens of megabytes
    // (the 40000-button skin's document itself); the figures go to the test's log.
    RecordProperty("table_ms", int(clock.elapsed()));
    // This reading and the printed one are separate calls, so the two figures can differ a little.
    RecordProperty("table_peak_growth_kb", int(peakKilobytes() - before));
    std::printf("hostile skin table: %lld ms, peak memory grew by %ld kB\n", clock.elapsed(), peakKilobytes() - before);
}

TEST(SkinBounds, SkinsAtTheBoundsLoadAndWhatLoadsIsWritten)
{
    SkinEnv env;
    const QString folder = env.root() + "/skins";
    ASSERT_TRUE(skintest::writeTexture(folder + "/t.png", QSize(32, 24)));
    // 4096 frames of 8 x 8 come to 262144 pixels, so the count sits at its bound while the picture
    // space stays small.
    const QString knob = QStringLiteral(" <slider action=\"volume\" chann=\"1\" orientation=\"round\" nb-normal=\"4096\">"
                                        "<size width=\"8\" height=\"8\"/><normal x=\"0\" y=\"0\"/></slider>\n");
    // The panels stop two short of the limit because the rhythm and the cbg1 inside it add the
    // last two levels. Each panel has a size and a position, as an ordinary skin would give it.
    const QString deepest = repeated(QStringLiteral("<panel><size width=\"4\" height=\"4\"/><pos x=\"1\" y=\"1\"/>"),
                                     bounds::kMaxElementDepth - 2)
        + QStringLiteral("<rhythm><cbg1><cbg-pos x=\"0\" y=\"0\"/><cbg-size width=\"4\" height=\"4\"/></cbg1></rhythm>")
        + repeated(QStringLiteral("</panel>"), bounds::kMaxElementDepth - 2);
    const struct {
        const char* name;
        QByteArray text;
        // Only direct children are compared, so the deeply nested row expects 1 however many
        // panels it holds.
        int elements; // directly below the skin element
    } table[] = {
        {"10000 elements", skinText({}, repeated(buttonText(8, 8), bounds::kMaxElements)), bounds::kMaxElements},
        {"an 8K window and an element of its size",
         skinText("width=\"7680\" height=\"4320\"", buttonText(7680, 4320)), 1},
        {"a knob of 4096 frames", skinText({}, knob), 1},
        {"elements nested as deep as they may be", skinText({}, deepest), 1},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // All rows share one file name, and each row overwrites the file of the row before it.
        const QString path = folder + "/edge.xml";
        ASSERT_TRUE(skintest::writeFile(path, c.text));
        skin s;
        QString message;
        // Line and column may be null for a caller that wants just the message. A failure ends the
        // test, since there would be nothing to save.
        ASSERT_TRUE(s.load_xml(path, false, &message, nullptr, nullptr, false)) << message.toStdString();
        EXPECT_EQ(s.root.children.size(), c.elements);
        EXPECT_TRUE(s.refused_skins.isEmpty());
        // What was read is written, and the written file reads back the same.
        const QString out = folder + "/written.xml";
        ASSERT_TRUE(s.save_xml(out));
        skin back;
        // Reading the saved file back runs the same bounds again, so a writer that pushed a skin
        // at the limit past it would fail here.
        ASSERT_TRUE(back.load_xml(out, false, &message, nullptr, nullptr, false)) << message.toStdString();
        EXPECT_EQ(back.root.children.size(), c.elements);
    }
}

TEST(SkinBounds, ExtremeNumbersAreBoundedWhenRead)
{
    // Every coordinate is brought within the bound, so that rectangle corners and "+"
    // positions made from them stay inside an int (UBSan checks the arithmetic).
    const QString big = QStringLiteral("2147483647"), small = QStringLiteral("-2147483648");
    auto b = skintest::load<dj::model::button>(
        QStringLiteral("<button><size width=\"%1\" height=\"%1\"/><pos x=\"%1\" y=\"%2\"/>"
                       "<normal x=\"+%1\" y=\"+%1\"/><mask-rect x=\"%1\" y=\"%2\" width=\"%1\" height=\"%1\"/>"
                       "<text dx=\"%1\" dy=\"%2\" width=\"%1\"/></button>")
            .arg(big, small));
    const int M = format::kMaxCoordinate;
    EXPECT_EQ(b->size, QSize(M, M));
    // The bound is symmetric: the smallest int ends at -M, whose negation still fits.
    EXPECT_EQ(b->pos, QPoint(M, -M));
    // The position is bounded first, then added: x is M + M and is cut back to M, while y is -M +
    // M = 0. The order matters, as adding the raw numbers would overflow.
    EXPECT_EQ(b->normal, QPoint(M, 0)) << "a \"+\" position is the bounded sum";
    // The right edge is M + M - 1, so M has to be small enough for twice its value to fit in an
    // int.
    EXPECT_EQ(b->mask_rect, QRect(M, -M, M, M));
    EXPECT_EQ(b->text.dx, M);
    EXPECT_EQ(b->text.dy, -M);
    // Written back, the rectangle keeps its numbers.
    EXPECT_TRUE(skintest::saved(*b).contains(QStringLiteral("width=\"%1\"").arg(M)));
}
