// Draws the library browser's pictures (tool buttons in four states, the search line's
// buttons, the header and search-box backgrounds, the tree's branch arrows, the menus'
// check boxes and the horizontal scroll bar) in the skin's dark look with its orange
// accent, and writes them with a resource list for rcc.
// Usage: kelvra_browser_art <output folder>
#include "image_set.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

enum class State { Normal, Disabled, Hover, Pressed };

QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QColor glyphColour(State s)
{
    switch (s) {
    case State::Disabled: return QColor(90, 92, 96);
    case State::Hover: return QColor(255, 160, 60);
    case State::Pressed: return QColor(255, 255, 255);
    default: return QColor(215, 218, 224);
    }
}

using Glyph = std::function<void(QPainter&, const QRectF&, QColor)>;

// A square tool button: a dark rounded body, lit in orange when pressed, with a glyph.
QImage toolButton(int w, int h, State s, const Glyph& glyph)
{
    QImage img = blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QColor top(58, 60, 66), bottom(34, 35, 39), border(84, 88, 96);
    if (s == State::Disabled) {
        top = QColor(40, 40, 42);
        bottom = QColor(32, 32, 34);
        border = QColor(52, 52, 56);
    } else if (s == State::Hover) {
        top = QColor(74, 76, 84);
        border = QColor(255, 140, 30);
    } else if (s == State::Pressed) {
        top = QColor(200, 105, 20);
        bottom = QColor(150, 72, 10);
        border = QColor(255, 170, 80);
    }
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 4, 4);
    glyph(p, QRectF(w * 0.22, h * 0.22, w * 0.56, h * 0.56), glyphColour(s));
    return img;
}

void star(QPainter& p, const QRectF& r, QColor c)
{
    QPainterPath path;
    const QPointF m = r.center();
    const double R = r.width() / 2, rr = R * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(m.x() + std::cos(a) * (i % 2 ? rr : R), m.y() + std::sin(a) * (i % 2 ? rr : R));
        i ? path.lineTo(pt) : path.moveTo(pt);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void listLines(QPainter& p, const QRectF& r, QColor c, int lines)
{
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < lines; ++i) {
        const double y = r.top() + r.height() * (0.15 + 0.7 * i / std::max(1, lines - 1));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right() - (i == lines - 1 ? r.width() * 0.4 : 0), y));
    }
}

void createPlaylist(QPainter& p, const QRectF& r, QColor c)
{
    listLines(p, r, c, 3);
    const QPointF m(r.right() - r.width() * 0.12, r.bottom() - r.height() * 0.12);
    p.drawLine(m - QPointF(5, 0), m + QPointF(5, 0));
    p.drawLine(m - QPointF(0, 5), m + QPointF(0, 5));
}

void clearPlayed(QPainter& p, const QRectF& r, QColor c)
{
    listLines(p, r, c, 3);
    p.setPen(QPen(QColor(255, 140, 30), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft() + QPointF(r.width() * 0.5, r.height() * 0.55), r.bottomRight());
    p.drawLine(r.bottomLeft() + QPointF(r.width() * 0.5, 0), r.topRight() + QPointF(0, r.height() * 0.55));
}

void playlistMgmt(QPainter& p, const QRectF& r, QColor c)
{
    listLines(p, r, c, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.right() - 2, r.bottom() - 2), 3.5, 3.5);
}

void party(QPainter& p, const QRectF& r, QColor c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 3; ++i) {
        const QPointF head(r.left() + r.width() * (0.2 + 0.3 * i), r.top() + r.height() * 0.3);
        p.drawEllipse(head, 3, 3);
        p.drawRoundedRect(QRectF(head.x() - 4, head.y() + 5, 8, r.height() * 0.5), 3, 3);
    }
}

void libraryManager(QPainter& p, const QRectF& r, QColor c)
{
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    const double h = r.height() / 4;
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(r.left(), r.top() + i * h * 1.2, r.width(), h));
    p.drawLine(QPointF(r.left(), r.top() + h / 2), QPointF(r.left(), r.top() + 2.4 * h + h / 2));
    p.drawLine(QPointF(r.right(), r.top() + h / 2), QPointF(r.right(), r.top() + 2.4 * h + h / 2));
}

void stopSquare(QPainter& p, const QRectF& r, QColor c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 2, 2);
}

void showPanel(QPainter& p, const QRectF& r, QColor c)
{
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.setBrush(c);
    QPainterPath arrow;
    arrow.moveTo(r.center() + QPointF(-4, -5));
    arrow.lineTo(r.center() + QPointF(4, 0));
    arrow.lineTo(r.center() + QPointF(-4, 5));
    arrow.closeSubpath();
    p.drawPath(arrow);
}

QImage cross(int size, State s)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(glyphColour(s), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 1.5), QPointF(size - 1.5, size - 1.5));
    p.drawLine(QPointF(size - 1.5, 1.5), QPointF(1.5, size - 1.5));
    return img;
}

QImage magnifier(int size, State s)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(glyphColour(s), 1.8));
    p.drawEllipse(QRectF(1.5, 1.5, size * 0.58, size * 0.58));
    p.setPen(QPen(glyphColour(s), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size * 0.62, size * 0.62), QPointF(size - 1.5, size - 1.5));
    return img;
}

QImage strip(int w, int h, QColor top, QColor bottom, QColor line)
{
    QImage img = blank(w, h);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    p.setPen(line);
    p.drawLine(0, h - 1, w, h - 1);
    return img;
}

QImage arrow(bool open)
{
    QImage img = blank(10, 10);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 204, 210));
    QPainterPath a;
    if (open) {
        a.moveTo(1, 3);
        a.lineTo(9, 3);
        a.lineTo(5, 8);
    } else {
        a.moveTo(3, 1);
        a.lineTo(8, 5);
        a.lineTo(3, 9);
    }
    a.closeSubpath();
    p.drawPath(a);
    return img;
}

QImage checkbox(bool checked)
{
    QImage img = blank(13, 13);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 154, 160), 1));
    p.setBrush(QColor(30, 30, 32));
    p.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), 2, 2);
    if (checked) {
        p.setPen(QPen(QColor(255, 140, 30), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 6.5), QPointF(5.5, 9));
        p.drawLine(QPointF(5.5, 9), QPointF(10, 3.5));
    }
    return img;
}


} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvra_browser_art <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    std::vector<std::pair<QString, QImage>> items;
    auto buttonSet = [&](const char* stem, const char* hoverWord, bool withDisabled, const char* normalWord,
                         int w, const Glyph& glyph) {
        const QString base = QStringLiteral("ChangebleSkin/") + QLatin1String(stem);
        items.emplace_back(base + QLatin1Char('_') + QLatin1String(normalWord) + ".png", toolButton(w, 36, State::Normal, glyph));
        if (withDisabled)
            items.emplace_back(base + "_disabled.png", toolButton(w, 36, State::Disabled, glyph));
        items.emplace_back(base + QLatin1Char('_') + QLatin1String(hoverWord) + ".png", toolButton(w, 36, State::Hover, glyph));
        items.emplace_back(base + "_pressed.png", toolButton(w, 36, State::Pressed, glyph));
    };
    buttonSet("favorite", "hover", true, "normal", 35, star);
    buttonSet("create_plst", "hover", false, "normal", 35, createPlaylist);
    buttonSet("clear_played", "hover", true, "normal", 35, clearPlayed);
    buttonSet("playlist_mgmt", "hover", false, "normal", 35, playlistMgmt);
    buttonSet("playlist_party", "hover", false, "normal", 35, party);
    buttonSet("library_mgr", "hover", false, "nomal", 35, libraryManager);
    buttonSet("stop_analyze", "over", true, "normal", 35, stopSquare);
    buttonSet("show_panel", "over", true, "normal", 37, showPanel);
    items.emplace_back("ChangebleSkin/clear_search_txt_normal.png", cross(9, State::Normal));
    items.emplace_back("ChangebleSkin/clear_search_txt_over.png", cross(9, State::Hover));
    items.emplace_back("ChangebleSkin/clear_search_txt_pressed.png", cross(9, State::Pressed));
    items.emplace_back("ChangebleSkin/search2.png", magnifier(16, State::Normal));
    items.emplace_back("ChangebleSkin/searchOver.png", magnifier(16, State::Hover));
    items.emplace_back("ChangebleSkin/searchPressed.png", magnifier(16, State::Pressed));
    items.emplace_back("ChangebleSkin/header_bgnd.png",
                       strip(250, 16, QColor(52, 54, 58), QColor(36, 37, 40), QColor(255, 140, 30, 90)));
    items.emplace_back("ChangebleSkin/search_box_bgnd.png",
                       strip(140, 14, QColor(22, 22, 24), QColor(40, 41, 44), QColor(84, 88, 96)));
    items.emplace_back("sampler/h_scroll_bgnd.png", strip(111, 14, QColor(26, 26, 28), QColor(34, 34, 36), QColor(50, 50, 54)));
    items.emplace_back("sampler/h_scroll_thumb.png", strip(6, 14, QColor(130, 232, 255), QColor(80, 170, 200), QColor(80, 170, 200)));
    items.emplace_back("sampler/arrow_closed.png", arrow(false));
    items.emplace_back("sampler/arrow_open.png", arrow(true));
    items.emplace_back("sampler/checkbox_normal_settings.png", checkbox(false));
    items.emplace_back("sampler/checkbox_selected_settings.png", checkbox(true));

    return resgen::writeImageSet("kelvra_browser_art", out, QStringLiteral("kelvra_browser_images.qrc"), items);
}
