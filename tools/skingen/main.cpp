// skingen: writes the program's default skin (XML description and texture) for each
// screen size it ships for.
//
//   skingen --out <folder> [--mockup <folder>]
//
// The mock-up is the skin drawn as it looks at start-up, with sample texts, for
// checking the artwork by eye; the same picture, reduced, is the skin's preview.

#include "skingen.h"

#include "app/bus/ui_actions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cstdio>

namespace skingen {

// Walks the tree depth first and returns each action value that matches no keyword in
// dj::UIActions. The match is exact, case included, and a value used twice is listed twice. An
// empty list means every action attribute is known; main stops on anything else before it writes a
// skin.
QStringList unknown_actions(const QList<Node>& nodes)
{
    QStringList unknown;
    for (const Node& n : nodes) {
        for (const auto& [name, value] : n.attrs) {
            if (name != QLatin1String("action") && name != QLatin1String("actionH") && name != QLatin1String("actionV"))
                continue;
            bool found = false;
            for (const dj::UIActionRow& row : dj::UIActions)
                found = found || value == QLatin1String(row.keyword);
            if (!found)
                unknown << value;
        }
        unknown << unknown_actions(n.children);
    }
    return unknown;
}

namespace {

// Returns the first child of that name, or null. The pointer leads into n.pics, so it holds only
// as long as that list is left unchanged.
const Child* find_pic(const Node& n, const QString& name)
{
    for (const Child& c : n.pics)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Gives the place of a picture in the texture, or (-1, -1) when the node has no such child. The
// coordinates are read by position, not by name: the first attribute must be x and the second y.
QPoint pic_point(const Node& n, const QString& name)
{
    const Child* c = find_pic(n, name);
    if (!c)
        return QPoint(-1, -1);
    return QPoint(c->attrs.value(0).second.toInt(), c->attrs.value(1).second.toInt());
}

// Call this directly after an element has been started: QXmlStreamWriter accepts attributes only
// until other content is written.
void write_attrs(QXmlStreamWriter& w, const Attrs& attrs)
{
    for (const auto& [name, value] : attrs)
        w.writeAttribute(name, value);
}

void write_node(QXmlStreamWriter& w, const Node& n)
{
    // Returning here drops the whole subtree, so children of an untagged node are not written
    // either.
    if (n.tag.isEmpty())
        return;  // background decoration
    w.writeStartElement(n.tag);
    write_attrs(w, n.attrs);
    // A group gets no size or position of its own. Its children carry their own rectangles,
    // written without any offset from the parent.
    if (n.tag != QLatin1String("group")) {
        w.writeEmptyElement(QStringLiteral("size"));
        w.writeAttribute(QStringLiteral("width"), QString::number(n.rect.width()));
        w.writeAttribute(QStringLiteral("height"), QString::number(n.rect.height()));
        w.writeEmptyElement(QStringLiteral("pos"));
        w.writeAttribute(QStringLiteral("x"), QString::number(n.rect.x()));
        w.writeAttribute(QStringLiteral("y"), QString::number(n.rect.y()));
    }
    // Children named "outer/inner" go inside the child "outer".
    for (const Child& c : n.pics) {
        // Slashed names are left to the inner loop, which writes them inside their outer element.
        // One whose outer child is absent from the list is therefore not written at all.
        if (c.name.contains(QLatin1Char('/')))
            continue;
        w.writeStartElement(c.name);
        write_attrs(w, c.attrs);
        // The slash is part of the prefix, so "thumb" would not claim a child named "thumb-x/y".
        // The nesting is one level deep: "a/b" becomes element b inside a.
        const QString prefix = c.name + QLatin1Char('/');
        for (const Child& inner : n.pics) {
            if (!inner.name.startsWith(prefix))
                continue;
            w.writeEmptyElement(inner.name.mid(prefix.size()));
            write_attrs(w, inner.attrs);
        }
        w.writeEndElement();
    }
    for (int i = 0; i < n.texts.size(); ++i) {
        const Segment& s = n.texts[i];
        QFont f(QStringLiteral("DejaVu Sans"));
        // The size is kept at 6 pixels or more, as setPixelSize needs a positive value. The size
        // attribute below uses the same limit so that it agrees with the font string.
        f.setPixelSize(qMax(6, s.px));
        f.setBold(s.bold);
        // Elements are numbered from one, so the first segment becomes text1.
        w.writeEmptyElement(QStringLiteral("text%1").arg(i + 1));
        w.writeAttribute(QStringLiteral("font"), f.toString());
        w.writeAttribute(QStringLiteral("size"), QString::number(qMax(6, s.px)));
        w.writeAttribute(QStringLiteral("weight"), s.bold ? QStringLiteral("bold") : QStringLiteral("normal"));
        w.writeAttribute(QStringLiteral("color"), s.color.name());
        w.writeAttribute(QStringLiteral("align"), s.align);
        w.writeAttribute(QStringLiteral("format"), s.format);
        w.writeAttribute(QStringLiteral("scroll"), s.scroll ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    // Children are written before the element is closed, so the nesting in the XML follows the
    // node tree.
    for (const Node& child : n.children)
        write_node(w, child);
    w.writeEndElement();
}

// Writes the description of one variant. The nodes must already carry their final rectangles and
// texture positions, since they are written as they stand; preview is the place of the reduced
// picture inside the texture.
bool write_skin(const QString& path, const Variant& v, const Theme& t, const QString& texture, const QRect& preview,
                const QList<Node>& nodes)
{
    // QSaveFile collects the output in a temporary file and replaces the target only on commit, so
    // a failed run leaves an earlier skin file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter w(&file);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("skin"));
    w.writeAttribute(QStringLiteral("title"), QStringLiteral("Kelvra Night %1x%2").arg(v.width).arg(v.height));
    w.writeAttribute(QStringLiteral("texture"), texture);
    w.writeAttribute(QStringLiteral("author"), QStringLiteral("Kelvra"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("width"), QString::number(v.width));
    w.writeAttribute(QStringLiteral("height"), QString::number(v.height));
    w.writeAttribute(QStringLiteral("resizable"), QStringLiteral("yes"));
    w.writeAttribute(QStringLiteral("deck1-default-color"), t.deck1.name());
    w.writeAttribute(QStringLiteral("deck2-default-color"), t.deck2.name());
    w.writeEmptyElement(QStringLiteral("preview-rect"));
    w.writeAttribute(QStringLiteral("x"), QString::number(preview.x()));
    w.writeAttribute(QStringLiteral("y"), QString::number(preview.y()));
    w.writeAttribute(QStringLiteral("width"), QString::number(preview.width()));
    w.writeAttribute(QStringLiteral("height"), QString::number(preview.height()));
    for (const Node& n : nodes)
        write_node(w, n);
    w.writeEndElement();
    w.writeEndDocument();
    // The writer's state is tested first: after a write error commit is not reached, and the
    // temporary file is discarded.
    return !w.hasError() && file.commit();
}

// True only if opening, encoding and committing all succeed. Each step is skipped when the one
// before it fails, so a half-written picture does not replace an existing file.
bool save_png(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

// Sample texts for the mock-up.
QString sample_text(QString format, const QString& chann)
{
    // Any channel other than "2", an empty one included, gets the first deck's texts.
    const bool two = chann == QLatin1String("2");
    const QList<QPair<QString, QString>> samples = {
        {QStringLiteral("%currenteffect"), QStringLiteral("Echo")},
        {QStringLiteral("%pitch_percent"), two ? QStringLiteral("-1.2%") : QStringLiteral("+0.0%")},
        {QStringLiteral("%fullhour"), QStringLiteral("23:41:07")},
        {QStringLiteral("%title"), two ? QStringLiteral("Harbour Lights (Extended)") : QStringLiteral("Night Drive")},
        {QStringLiteral("%author"), two ? QStringLiteral("Mira Lund") : QStringLiteral("The Low Hours")},
        {QStringLiteral("%Pbpm"), two ? QStringLiteral("124.00") : QStringLiteral("122.50")},
        {QStringLiteral("%key"), two ? QStringLiteral("8A") : QStringLiteral("11B")},
        {QStringLiteral("%left"), two ? QStringLiteral("04:12") : QStringLiteral("02:37")},
        {QStringLiteral("%time"), two ? QStringLiteral("06:48") : QStringLiteral("05:20")},
        {QStringLiteral("%loop"), QStringLiteral("4")},
        {QStringLiteral("%cpu"), QStringLiteral("7%")},
    };
    // The format was passed by value, so the replacements change only this copy. Text around the
    // placeholders stays as it is.
    for (const auto& [placeholder, text] : samples)
        format.replace(placeholder, text);
    return format;
}

// The skin at start-up: the background with each element's resting picture. The
// alternative view shows the other page of each group and every button switched on.
void draw_mockup(QPainter& p, const QImage& texture, const QList<Node>& nodes, bool alternative = false)
{
    // Copies a picture from the texture at its own size: source and target share the same
    // dimensions, so nothing is scaled. A picture the node lacks is skipped. The offset selects a
    // part of a larger picture, such as one knob frame.
    auto blit = [&](const Node& n, const QString& name, QRect target, QPoint offset = QPoint()) {
        const QPoint at = pic_point(n, name);
        if (at.x() >= 0)
            p.drawImage(target, texture, QRect(at + offset, target.size()));
    };
    for (const Node& n : nodes) {
        if (n.tag.isEmpty())
            continue;
        const QRect r = n.rect;
        QString chann;
        for (const auto& [name, value] : n.attrs)
            if (name == QLatin1String("chann"))
                chann = value;
        switch (n.look.kind) {
        case Look::Button:
            // In the alternative view a button without a "selected" picture falls back to its
            // normal one.
            blit(n, alternative && find_pic(n, QStringLiteral("selected")) ? QStringLiteral("selected") : QStringLiteral("normal"), r);
            break;
        case Look::Knob: {
            // Frame 20 of 41: the middle of the range.
            blit(n, QStringLiteral("normal"), r, QPoint((20 % 10) * r.width(), (20 / 10) * r.height()));
            break;
        }
        case Look::VFader:
        case Look::HFader: {
            blit(n, QStringLiteral("normal"), r);
            const Child* ts = find_pic(n, QStringLiteral("thumb-size"));
            const QSize tsz(ts->attrs.value(0).second.toInt(), ts->attrs.value(1).second.toInt());
            const bool vertical = n.look.kind == Look::VFader;
            // The thumb rests halfway along its travel. In a vertical fader 200 high with a thumb
            // 30 high, it starts (200 - 30) / 2 = 85 pixels below the top.
            const QRect thumb = vertical ? QRect(r.x(), r.y() + (r.height() - tsz.height()) / 2, tsz.width(), tsz.height())
                                         : QRect(r.x() + (r.width() - tsz.width()) / 2, r.y(), tsz.width(), tsz.height());
            if (find_pic(n, QStringLiteral("selected"))) {
                p.save();
                // A vertical fader shows its "selected" picture only from the middle of the thumb
                // downwards; a horizontal one shows it in full. The + 1 is needed because
                // QRect::bottom() is the last row inside the rectangle: rows 199 to 299 are 101
                // rows.
                p.setClipRect(vertical ? QRect(r.x(), thumb.center().y(), r.width(), r.bottom() - thumb.center().y() + 1) : r);
                blit(n, QStringLiteral("selected"), r);
                p.restore();
            }
            blit(n, QStringLiteral("thumb-normal"), thumb);
            break;
        }
        case Look::Meter: {
            blit(n, QStringLiteral("up-graph-pos"), r);
            // The lit part covers the lower three fifths. Its height is found by subtraction so
            // that rounding leaves no gap: with a height of 101, 40 rows are skipped and 61 are
            // lit.
            const QRect lit(r.x(), r.y() + r.height() * 2 / 5, r.width(), r.height() - r.height() * 2 / 5);
            const QPoint at = pic_point(n, QStringLiteral("down-graph-pos"));
            // The source is moved down by the same amount as the target, so the lit picture lines
            // up with the unlit one under it.
            p.drawImage(lit, texture, QRect(at + QPoint(0, r.height() * 2 / 5), lit.size()));
            break;
        }
        case Look::Jog:
            // The order matters: the "up" picture is laid over the "down" one.
            blit(n, QStringLiteral("down-graph-pos"), r);
            blit(n, QStringLiteral("up-graph-pos"), r);
            break;
        case Look::Overview: {
            // A made-up track shape, played up to a third.
            const QPoint played = pic_point(n, QStringLiteral("song-played-max"));
            const QPoint rest = pic_point(n, QStringLiteral("song-not-played-max"));
            for (int x = 0; x < r.width(); ++x) {
                // The factor runs from 0.35 to 0.95, so a column is never taller than the element.
                const double f = 0.35 + 0.6 * qAbs(qSin(x * 0.045) * qCos(x * 0.011));
                const int h = int(r.height() * f);
                // Each column is cut from the same spot in the picture as it takes in the element,
                // so the wave shape acts as a mask over a full-size picture. With a width of 300,
                // columns 0 to 99 come from the played picture and the rest from the other.
                const QPoint src = (x < r.width() / 3 ? played : rest) + QPoint(x, (r.height() - h) / 2);
                p.drawImage(QRect(r.x() + x, r.y() + (r.height() - h) / 2, 1, h), texture, QRect(src, QSize(1, h)));
            }
            p.fillRect(QRect(r.x() + r.width() / 3, r.y(), 2, r.height()), Qt::white);
            break;
        }
        case Look::Scroller: {
            // This wave is painted with the accent colour alone and takes nothing from the
            // texture. The half left of the centre line is drawn darker.
            const QColor a = n.look.accent;
            for (int x = 0; x < r.width(); ++x) {
                const double f = 0.2 + 0.75 * qAbs(qSin(x * 0.09) * qSin(x * 0.013 + 1.0));
                const int h = int(r.height() * f);
                p.fillRect(QRect(r.x() + x, r.y() + (r.height() - h) / 2, 1, h), x < r.width() / 2 ? a.darker(140) : a);
            }
            p.fillRect(QRect(r.x() + r.width() / 2 - 1, r.y(), 3, r.height()), Qt::white);
            break;
        }
        case Look::Pad: {
            blit(n, QStringLiteral("normal"), r);
            const Child* ts = find_pic(n, QStringLiteral("thumb-size"));
            const QSize tsz(ts->attrs.value(0).second.toInt(), ts->attrs.value(1).second.toInt());
            // The thumb is placed at the centre of the pad, the middle of both axes.
            blit(n, QStringLiteral("thumb-normal"), QRect(r.center() - QPoint(tsz.width() / 2, tsz.height() / 2), tsz));
            break;
        }
        case Look::Logo: blit(n, QStringLiteral("graph-pos"), r); break;
        case Look::Panel: {
            // A panel without a "visible" attribute counts as visible.
            bool visible = true;
            for (const auto& [name, value] : n.attrs)
                if (name == QLatin1String("visible"))
                    visible = value != QLatin1String("no");
            // The normal view skips panels marked "no", the alternative view skips all the others.
            // The continue belongs to the loop over the nodes, not to the switch, so the recursion
            // at the end is skipped too.
            if (visible == alternative)
                continue;  // hidden panels show nothing, children included
            blit(n, QStringLiteral("normal"), r);
            break;
        }
        default: break;
        }
        if (n.tag == QLatin1String("textzone")) {
            // Only the first segment is drawn, because the loop ends after one pass; write_node
            // still writes them all.
            for (const Segment& s : n.texts) {
                QFont f(QStringLiteral("DejaVu Sans"));
                f.setPixelSize(qMax(6, s.px));
                f.setBold(s.bold);
                p.setFont(f);
                p.setPen(s.color);
                const int align = s.align == QLatin1String("center") ? Qt::AlignCenter
                                  : s.align == QLatin1String("right") ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                                      : int(Qt::AlignLeft | Qt::AlignVCenter);
                p.drawText(r, align, sample_text(s.format, chann));
                break;
            }
        }
        if (n.tag == QLatin1String("browser")) {
            p.save();
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), -1));
            for (int i = 0; i * 22 < r.height(); ++i) {
                const QRect row(r.x(), r.y() + i * 22, r.width(), 22);
                p.fillRect(row, i % 2 ? QColor(0x16, 0x19, 0x1e) : QColor(0x10, 0x12, 0x16));
            }
            p.restore();
        }
        // Children come after their parent and so appear on top of it. The painter is not moved,
        // as their rectangles are already in skin coordinates.
        draw_mockup(p, texture, n.children, alternative);
    }
}

// Scales a font size but keeps it readable, at 7 pixels or more. At 0.75, a size of 12 becomes 9,
// while 8 would become 6 and is raised to 7.
int scale_font_px(int px, double scale)
{
    return qMax(7, qRound(px * scale));
}

// Changes the sizes in place through the whole tree, so it must run just once on a freshly
// described skin.
void scale_texts(QList<Node>& nodes, double scale)
{
    for (Node& n : nodes) {
        for (Segment& s : n.texts)
            s.px = scale_font_px(s.px, scale);
        scale_texts(n.children, scale);
    }
}

} // namespace
} // namespace skingen

// Returns 0 on success, 2 when the output folder is not given, and 1 for unknown actions, an
// overfull texture or a failed write of the skin.
int main(int argc, char** argv)
{
    using namespace skingen;
    // This has to come before QGuiApplication is constructed, as that is when the platform is
    // chosen. Offscreen lets the tool run without a display; a value already set by the caller is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the skin files."), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("mockup"), QStringLiteral("Folder for mock-up pictures."), QStringLiteral("folder")});
    parser.process(app);
    const QString out = parser.value(QStringLiteral("out"));
    if (out.isEmpty()) {
        std::fprintf(stderr, "skingen: --out <folder> is required\n");
        return 2;
    }
    QDir().mkpath(out);

    const Theme theme;
    {
        // The keywords are checked on the plain description, before any variant is drawn, so one
        // wrong keyword stops the run with no skin file written.
        const QStringList unknown = unknown_actions(describe_skin(theme));
        if (!unknown.isEmpty()) {
            std::fprintf(stderr, "skingen: unknown action keywords: %s\n", qPrintable(unknown.join(QStringLiteral(", "))));
            return 1;
        }
    }

    // The small variant is the same design reduced to 600 pixels high and centred.
    const QList<Variant> variants = {
        {QStringLiteral("KELVRA_mac_1280X800.xml"), 1280, 800, 1.0, 0, 0},
        {QStringLiteral("KELVRA_mac_1024X600.xml"), 1024, 600, 0.75, 32, 0},
    };
    // In the small variant 1280 x 0.75 = 960, which leaves 64 of the 1024 pixels, 32 on each side;
    // 800 x 0.75 fills the 600 exactly. Variants are finished one by one, so a failure in the
    // second leaves the first one's files in place.
    for (const Variant& v : variants) {
        // Each variant has its own atlas, so pictures and positions of one size do not mix with
        // those of the other.
        Atlas atlas(v.width, v.height + 4);
        QList<Node> nodes;
        QImage background;
        // The first round learns the pictures, the second draws them in packed places.
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                atlas.pack();
            // The nodes are described anew in each round because the calls below change them in
            // place. Reusing them would shrink the small variant twice: a 12 pixel font would go
            // to 9 and then to 7.
            nodes = describe_skin(theme);
            map_nodes(nodes, v);
            scale_texts(nodes, v.scale);
            background = paint_skin(nodes, theme, v, atlas);
        }

        QImage mock(v.width, v.height, QImage::Format_ARGB32_Premultiplied);
        {
            // The texture is composed once without the preview, since the preview is itself made
            // from the mock-up drawn with this texture. The inner block ends the painter before
            // mock is read.
            const QImage first = atlas.compose(background);
            QPainter p(&mock);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.drawImage(0, 0, first);
            draw_mockup(p, first, nodes);
        }
        // Integer division gives 200 rows for 1280 by 800 and 187 for 1024 by 600. Scaling below
        // ignores the aspect ratio so that the picture has exactly this size, which is also what
        // the XML states.
        const QSize previewSize(320, 320 * v.height / v.width);
        const QPoint previewAt = atlas.place(QStringLiteral("preview"),
                                             mock.scaled(previewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Composed again, now with the preview in it; this is the image that is saved.
        const QImage texture = atlas.compose(background);
        // Checked after the last picture is placed and before any file of this variant is written.
        if (atlas.overflowed()) {
            std::fprintf(stderr, "skingen: a picture of %s is wider than its texture\n", qPrintable(v.fileName));
            return 1;
        }

        const QString base = QFileInfo(v.fileName).completeBaseName();
        // The XML names the texture without a folder, so both files must be saved side by side.
        const QString png = base + QStringLiteral(".png");
        if (!save_png(texture, out + QLatin1Char('/') + png) ||
            !write_skin(out + QLatin1Char('/') + v.fileName, v, theme, png, QRect(previewAt, previewSize), nodes)) {
            std::fprintf(stderr, "skingen: cannot write the skin into %s\n", qPrintable(out));
            return 1;
        }
        const QString mockups = parser.value(QStringLiteral("mockup"));
        if (!mockups.isEmpty()) {
            QDir().mkpath(mockups);
            save_png(mock, mockups + QLatin1Char('/') + base + QStringLiteral("_mockup.png"));
            QImage other(v.width, v.height, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&other);
            // The texture is drawn at the origin, so its top left part serves as the background
            // and whatever lies beyond the skin's size is cut off.
            p.drawImage(0, 0, texture);
            draw_mockup(p, texture, nodes, true);
            // The painter is still in scope here, so it is ended by hand before the image is
            // saved.
            p.end();
            save_png(other, mockups + QLatin1Char('/') + base + QStringLiteral("_mockup_on.png"));
        }
    }
    return 0;
}
