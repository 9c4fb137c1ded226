// Draws the program's embedded pictures (splash screen, dialog buttons, warning sign,
// generic controller, rating star and match levels, the settings window's buttons and
// marks, the SoundCloud account button and upload icon) and writes them with a resource list for rcc.
// Usage: kelvra_resgen <output folder>
#include "image_set.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QTextStream>
#include <QTransform>
#include <cmath>
#include <cstdio>

namespace {

QImage blank(int w, int h, bool transparent = true)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(transparent ? Qt::transparent : Qt::black);
    return img;
}

QFont uiFont(int pixelSize, int weight)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Two turntable platters, the program's mark.
void drawMark(QPainter& p, QPointF centre, double scale)
{
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    for (int side : {-1, 1}) {
        QPointF c(side * 46.0, 0.0);
        QRadialGradient g(c, 38.0);
        g.setColorAt(0.0, QColor(60, 64, 72));
        g.setColorAt(0.85, QColor(28, 30, 34));
        g.setColorAt(1.0, QColor(14, 15, 17));
        p.setPen(QPen(QColor(255, 140, 30), 2.5));
        p.setBrush(g);
        p.drawEllipse(c, 36.0, 36.0);
        p.setPen(QPen(QColor(255, 255, 255, 40), 1.0));
        p.setBrush(Qt::NoBrush);
        for (double r = 12.0; r < 34.0; r += 5.0)
            p.drawEllipse(c, r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 140, 30));
        p.drawEllipse(c, 6.0, 6.0);
    }
    p.restore();
}

QImage splash()
{
    QImage img = blank(400, 300, false);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 300);
    bg.setColorAt(0.0, QColor(34, 36, 42));
    bg.setColorAt(1.0, QColor(12, 12, 14));
    p.fillRect(img.rect(), bg);

    // a faint waveform across the picture
    QPainterPath wave;
    for (int x = 0; x <= 400; ++x) {
        double t = x / 400.0;
        double env = 0.35 + 0.65 * std::pow(std::sin(t * 3.14159), 2.0);
        double y = 150.0 + env * 38.0 * std::sin(x * 0.21) * std::cos(x * 0.037);
        if (x == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    p.setPen(QPen(QColor(255, 140, 30, 45), 2.0));
    p.drawPath(wave);

    drawMark(p, QPointF(200, 92), 1.05);

    p.setPen(QColor(240, 240, 240));
    p.setFont(uiFont(40, QFont::Bold));
    p.drawText(QRectF(0, 150, 400, 50), Qt::AlignCenter, QStringLiteral("KELVRA"));
    p.setPen(QColor(255, 140, 30));
    p.setFont(uiFont(13, QFont::DemiBold));
    p.drawText(QRectF(0, 196, 400, 20), Qt::AlignCenter, QStringLiteral("D J   M I X I N G"));

    // accent line above the area where the start-up steps are written
    p.fillRect(QRectF(0, 226, 400, 2), QColor(255, 140, 30, 160));
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 399, 299));
    return img;
}

enum class ButtonState { Normal, Disabled, Hover, Pressed };

// Dialog buttons are used as border images and stretched, so they are drawn at a size
// close to the usual 75 x 23 with evenly shaded edges.
QImage button(ButtonState s)
{
    const int w = 76, h = 24;
    QImage img = blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QColor top, bottom, border;
    switch (s) {
    case ButtonState::Normal:   top = QColor(70, 72, 78);  bottom = QColor(40, 41, 45); border = QColor(100, 104, 112); break;
    case ButtonState::Disabled: top = QColor(44, 44, 46);  bottom = QColor(34, 34, 36); border = QColor(58, 58, 62);  break;
    case ButtonState::Hover:    top = QColor(90, 92, 100); bottom = QColor(52, 53, 58); border = QColor(255, 140, 30); break;
    case ButtonState::Pressed:  top = QColor(200, 105, 20); bottom = QColor(150, 72, 10); border = QColor(255, 170, 80); break;
    }
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    QRectF r(0.5, 0.5, w - 1.0, h - 1.0);
    p.setPen(QPen(border, 1.0));
    p.setBrush(g);
    p.drawRoundedRect(r, 4.0, 4.0);
    if (s != ButtonState::Pressed && s != ButtonState::Disabled) {
        p.setPen(QPen(QColor(255, 255, 255, 35), 1.0));
        p.drawLine(QPointF(4, 1.5), QPointF(w - 4, 1.5));
    }
    return img;
}

QImage warningSign()
{
    QImage img = blank(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    tri.moveTo(32, 5);
    tri.lineTo(60, 57);
    tri.lineTo(4, 57);
    tri.closeSubpath();
    QLinearGradient g(0, 5, 0, 57);
    g.setColorAt(0.0, QColor(255, 176, 60));
    g.setColorAt(1.0, QColor(230, 120, 10));
    p.setPen(QPen(QColor(30, 30, 30), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 25, 25));
    QPainterPath bar;
    bar.moveTo(28.5, 21);
    bar.lineTo(35.5, 21);
    bar.lineTo(34, 41);
    bar.lineTo(30, 41);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QPointF(32, 48.5), 3.6, 3.6);
    return img;
}

// A generic two-deck controller seen from above.
QImage controller()
{
    QImage img = blank(160, 100);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 8, 0, 92);
    body.setColorAt(0.0, QColor(58, 60, 66));
    body.setColorAt(1.0, QColor(26, 27, 30));
    p.setPen(QPen(QColor(110, 114, 122), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 10, 152, 80), 9, 9);
    for (double cx : {38.0, 122.0}) {
        QRadialGradient jog(QPointF(cx, 50), 26);
        jog.setColorAt(0.0, QColor(80, 84, 92));
        jog.setColorAt(1.0, QColor(18, 18, 20));
        p.setPen(QPen(QColor(255, 140, 30), 1.5));
        p.setBrush(jog);
        p.drawEllipse(QPointF(cx, 50), 24, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 140, 30));
        p.drawEllipse(QPointF(cx, 50), 4, 4);
        // transport buttons under each jog
        p.setBrush(QColor(200, 200, 200));
        p.drawRoundedRect(QRectF(cx - 18, 78, 10, 6), 1.5, 1.5);
        p.setBrush(QColor(60, 200, 90));
        p.drawRoundedRect(QRectF(cx + 8, 78, 10, 6), 1.5, 1.5);
    }
    // mixer: two channel faders, knobs and a crossfader
    p.setBrush(QColor(14, 14, 16));
    p.setPen(Qt::NoPen);
    for (double fx : {72.0, 88.0})
        p.drawRoundedRect(QRectF(fx - 1.5, 42, 3, 28), 1.5, 1.5);
    p.drawRoundedRect(QRectF(66, 78, 28, 3), 1.5, 1.5);
    p.setBrush(QColor(235, 235, 235));
    p.drawRoundedRect(QRectF(68, 50, 8, 5), 1, 1);
    p.drawRoundedRect(QRectF(84, 58, 8, 5), 1, 1);
    p.drawRoundedRect(QRectF(77, 75.5, 6, 8), 1, 1);
    p.setBrush(QColor(120, 124, 132));
    for (double ky : {20.0, 31.0})
        for (double kx : {72.0, 88.0})
            p.drawEllipse(QPointF(kx, ky), 3.8, 3.8);
    return img;
}

// The rating star of the track tables, 8 by 8: a five-pointed star in warm yellow.
QImage ratingStar()
{
    QImage img = blank(8, 8);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 3.9 : 1.6;
        const double a = -3.14159265358979 / 2 + i * 3.14159265358979 / 5;
        const QPointF pt(4.0 + r * std::cos(a), 4.2 + r * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(QColor(150, 95, 10), 0.6));
    p.setBrush(QColor(255, 196, 40));
    p.drawPath(star);
    return img;
}

// The smart-advice match level of a row, 20 by 20: a ring of five segments, as many lit
// as the level (0 to 5), green when the match is good.
QImage advisor(int level)
{
    QImage img = blank(20, 20);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor lit = level >= 4 ? QColor(70, 210, 90) : (level >= 2 ? QColor(255, 180, 40) : QColor(230, 80, 60));
    const QRectF ring(2.5, 2.5, 15, 15);
    for (int i = 0; i < 5; ++i) {
        const int start = 90 * 16 - i * 72 * 16 - 6 * 16;
        p.setPen(QPen(i < level ? lit : QColor(90, 94, 100, 200), 3.0, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, start, -60 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(level > 0 ? lit : QColor(90, 94, 100, 200));
    p.drawEllipse(QPointF(10, 10), 2.0, 2.0);
    return img;
}

// The settings window's round image buttons (Ok, Cancel and the page buttons), used as
// stretched border images; the button draws its text on top.
enum class SettingsButton { Ok, Cancel, Plain };
QImage settingsButton(SettingsButton kind, ButtonState s)
{
    const int side = kind == SettingsButton::Ok ? 85 : kind == SettingsButton::Cancel ? 75 : 65;
    QImage img = blank(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ring = kind == SettingsButton::Ok ? QColor(73, 158, 181)
                : kind == SettingsButton::Cancel ? QColor(150, 150, 150) : QColor(90, 92, 100);
    if (s == ButtonState::Hover)
        ring = ring.lighter(140);
    if (s == ButtonState::Pressed)
        ring = QColor(104, 232, 255);
    QRadialGradient g(QPointF(side / 2.0, side / 3.0), side * 0.7);
    g.setColorAt(0.0, s == ButtonState::Pressed ? QColor(40, 60, 70) : QColor(64, 66, 72));
    g.setColorAt(1.0, QColor(24, 25, 28));
    p.setPen(QPen(ring, 2.0));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 1.5, side - 3.0, side - 3.0), side * 0.22, side * 0.22);
    return img;
}

// A cloud of three puffs on a flat base, 21 x 13 at scale 1, its top left at origin.
QPainterPath cloudShape(QPointF origin, double scale)
{
    QPainterPath cloud;
    cloud.addEllipse(QRectF(0, 4, 9, 9));
    cloud.addEllipse(QRectF(5, 0, 11, 11));
    cloud.addEllipse(QRectF(12, 3, 9, 9));
    cloud.addRect(QRectF(4, 8, 13, 5));
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.scale(scale, scale);
    return t.map(cloud.simplified());
}

// The Connect page's account button: the picture is the whole button, text included, and
// is shown at its own size (242 x 29 to connect, 140 x 29 to disconnect).
QImage accountButton(bool connect)
{
    const int w = connect ? 242 : 140, h = 29;
    QImage img = blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 0, h);
    if (connect) {
        g.setColorAt(0.0, QColor(255, 128, 24));
        g.setColorAt(1.0, QColor(214, 82, 0));
    } else {
        g.setColorAt(0.0, QColor(78, 80, 86));
        g.setColorAt(1.0, QColor(42, 43, 47));
    }
    p.setPen(QPen(connect ? QColor(255, 170, 90) : QColor(110, 114, 122), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 4.0, 4.0);
    // A small cloud at the left, then the label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, connect ? 235 : 200));
    p.drawPath(cloudShape(QPointF(9, 7), 1.0));
    p.setPen(QColor(255, 255, 255));
    p.setFont(uiFont(12, QFont::Bold));
    p.drawText(QRectF(34, 0, w - 40, h), Qt::AlignVCenter | Qt::AlignLeft,
               connect ? QStringLiteral("Connect to SoundCloud") : QStringLiteral("Disconnect"));
    return img;
}

// The upload dialog's window icon: a cloud with an arrow going up into it.
QImage uploadIcon()
{
    QImage img = blank(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0.0, QColor(255, 128, 24));
    g.setColorAt(1.0, QColor(214, 82, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(cloudShape(QPointF(4, 6), 1.15));
    p.setBrush(QColor(214, 82, 0));
    const QPointF arrow[] = {{16, 9.5}, {21, 15}, {18, 15}, {18, 20}, {14, 20}, {14, 15}, {11, 15}};
    p.drawPolygon(arrow, 7);
    return img;
}

QImage checkBox(bool selected)
{
    QImage img = blank(15, 15);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 1.0));
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(0.5, 0.5, 14, 14), 2, 2);
    if (selected) {
        p.setPen(QPen(QColor(104, 232, 255), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(3.5, 7.5);
        tick.lineTo(6.5, 10.5);
        tick.lineTo(11.5, 4.0);
        p.drawPath(tick);
    }
    return img;
}

// The genre list's plus and minus buttons.
QImage signButton(bool plus, ButtonState s)
{
    QImage img = blank(26, 26);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = s == ButtonState::Pressed ? QColor(73, 158, 181)
                      : s == ButtonState::Hover ? QColor(80, 82, 90) : QColor(52, 53, 58);
    p.setPen(QPen(QColor(140, 140, 140), 1.0));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1, 1, 24, 24));
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 13), QPointF(18, 13));
    if (plus)
        p.drawLine(QPointF(13, 8), QPointF(13, 18));
    return img;
}

QImage scrollPart(bool thumb, bool horizontal)
{
    QImage img = horizontal ? blank(40, 14) : blank(14, 40);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(thumb ? QColor(110, 112, 118) : QColor(36, 36, 36));
    p.drawRoundedRect(QRectF(img.rect()).adjusted(1, 1, -1, -1), 5, 5);
    return img;
}

QImage aboutLogo()
{
    QImage img = blank(200, 100);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawMark(p, QPointF(100, 38), 0.42);
    p.setPen(QColor(240, 240, 240));
    p.setFont(uiFont(26, QFont::Bold));
    p.drawText(QRectF(0, 62, 200, 34), Qt::AlignCenter, QStringLiteral("KELVRA"));
    return img;
}

QImage aboutBackground()
{
    QImage img = blank(400, 220, false);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 220);
    g.setColorAt(0.0, QColor(40, 44, 52));
    g.setColorAt(1.0, QColor(20, 20, 22));
    p.fillRect(img.rect(), g);
    p.setPen(QPen(QColor(73, 158, 181, 80), 1.0));
    for (int x = 0; x < 400; x += 16)
        p.drawLine(x, 219, x + 60, 160);
    return img;
}

QImage headerBackground()
{
    QImage img = blank(4, 20);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 20);
    g.setColorAt(0.0, QColor(255, 255, 255, 40));
    g.setColorAt(1.0, QColor(0, 0, 0, 60));
    p.fillRect(img.rect(), g);
    return img;
}

// ---- the control kinds of the mapping editors (24 x 24)

void kindIconBase(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 114, 122), 1.0));
    p.setBrush(QColor(36, 37, 41));
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4, 4);
}

QImage buttonIcon()
{
    QImage img = blank(24, 24);
    QPainter p(&img);
    kindIconBase(p);
    QRadialGradient g(QPointF(11, 10), 9);
    g.setColorAt(0.0, QColor(235, 235, 235));
    g.setColorAt(1.0, QColor(140, 142, 148));
    p.setPen(QPen(QColor(20, 20, 22), 1.2));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(5, 5, 14, 14), 3, 3);
    return img;
}

QImage sliderIcon()
{
    QImage img = blank(24, 24);
    QPainter p(&img);
    kindIconBase(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 12, 14));
    p.drawRoundedRect(QRectF(10.5, 3, 3, 18), 1.5, 1.5);
    p.setBrush(QColor(255, 140, 30));
    p.drawRoundedRect(QRectF(6, 12, 12, 5), 1.5, 1.5);
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.drawLine(QPointF(7, 14.5), QPointF(17, 14.5));
    return img;
}

QImage wheelIcon()
{
    QImage img = blank(24, 24);
    QPainter p(&img);
    kindIconBase(p);
    QRadialGradient g(QPointF(12, 12), 9);
    g.setColorAt(0.0, QColor(80, 84, 92));
    g.setColorAt(1.0, QColor(18, 18, 20));
    p.setPen(QPen(QColor(255, 140, 30), 1.4));
    p.setBrush(g);
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    p.setPen(QPen(QColor(235, 235, 235), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(12, 5.5));
    p.setPen(QPen(QColor(255, 140, 30), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(1.5, 1.5, 21, 21), 30 * 16, 120 * 16);
    return img;
}

QImage ledIcon()
{
    QImage img = blank(24, 24);
    QPainter p(&img);
    kindIconBase(p);
    QRadialGradient glow(QPointF(12, 12), 10);
    glow.setColorAt(0.0, QColor(120, 255, 140, 220));
    glow.setColorAt(0.45, QColor(40, 220, 80, 160));
    glow.setColorAt(1.0, QColor(40, 220, 80, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setBrush(QColor(200, 255, 210));
    p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
    return img;
}

// The arrow of the editors' combo boxes.
QImage comboArrow()
{
    QImage img = blank(9, 6);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 230));
    QPainterPath a;
    a.moveTo(0.5, 0.5);
    a.lineTo(8.5, 0.5);
    a.lineTo(4.5, 5.5);
    a.closeSubpath();
    p.drawPath(a);
    return img;
}


} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvra_resgen <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const struct { const char* alias; QImage image; } items[] = {
        {"main/res/splashscreen.png", splash()},
        {"closeDialog/res/btn_normal.png", button(ButtonState::Normal)},
        {"closeDialog/res/btn_disabled.png", button(ButtonState::Disabled)},
        {"closeDialog/res/btn_hover.png", button(ButtonState::Hover)},
        {"closeDialog/res/btn_pressed.png", button(ButtonState::Pressed)},
        {"closeDialog/res/warning_sign.png", warningSign()},
        {"midi/mapping/res/consola.png", controller()},
        {"sampler/rating_star.png", ratingStar()},
        {"sampler/advisor0.png", advisor(0)},
        {"sampler/advisor20.png", advisor(1)},
        {"sampler/advisor40.png", advisor(2)},
        {"sampler/advisor60.png", advisor(3)},
        {"sampler/advisor80.png", advisor(4)},
        {"sampler/advisor100.png", advisor(5)},
        {"sampler/btn_ok_nornal_settings.png", settingsButton(SettingsButton::Ok, ButtonState::Normal)},
        {"sampler/btn_ok_over_settings.png", settingsButton(SettingsButton::Ok, ButtonState::Hover)},
        {"sampler/btn_cancel_nornal_settings.png", settingsButton(SettingsButton::Cancel, ButtonState::Normal)},
        {"sampler/btn_cancel_over_settings.png", settingsButton(SettingsButton::Cancel, ButtonState::Hover)},
        {"sampler/btn_cancel2_nornal_settings.png", settingsButton(SettingsButton::Plain, ButtonState::Normal)},
        {"sampler/btn_cancel2_over_settings.png", settingsButton(SettingsButton::Plain, ButtonState::Hover)},
        {"sampler/btn_cancel2_pressed_settings.png", settingsButton(SettingsButton::Plain, ButtonState::Pressed)},
        {"sampler/checkbox_normal_settings.png", checkBox(false)},
        {"sampler/checkbox_selected_settings.png", checkBox(true)},
        {"sampler/add_normal_settings.png", signButton(true, ButtonState::Normal)},
        {"sampler/add_over_settings.png", signButton(true, ButtonState::Hover)},
        {"sampler/add_pressed_settings.png", signButton(true, ButtonState::Pressed)},
        {"sampler/remove_normal_settings.png", signButton(false, ButtonState::Normal)},
        {"sampler/remove_over_settings.png", signButton(false, ButtonState::Hover)},
        {"sampler/remove_pressed_settings.png", signButton(false, ButtonState::Pressed)},
        {"sampler/scroll_bgnd.png", scrollPart(false, false)},
        {"sampler/h_scroll_bgnd.png", scrollPart(false, true)},
        {"sampler/scroll_thumb.png", scrollPart(true, false)},
        {"about/res/logo.png", aboutLogo()},
        {"about/res/bg-logo.png", aboutBackground()},
        {"ChangebleSkin/header_bgnd.png", headerBackground()},
        {"midi/mapping/btn.png", buttonIcon()},
        {"midi/mapping/slider.png", sliderIcon()},
        {"midi/mapping/wheel.png", wheelIcon()},
        {"midi/mapping/led.png", ledIcon()},
        {"sampler/arrow_combo_settings.png", comboArrow()},
        {"sampler/btn_disabled_settings.png", settingsButton(SettingsButton::Ok, ButtonState::Disabled)},
        {"sampler/button_SC_connect.png", accountButton(true)},
        {"sampler/button_SC_disconnect.png", accountButton(false)},
        {"sampler/res/sc-upload.ico", uploadIcon()},
    };
    resgen::ImageSet set;
    for (const auto& it : items)
        set.emplace_back(QString::fromLatin1(it.alias), it.image);
    return resgen::writeImageSet("kelvra_resgen", out, QStringLiteral("kelvra_images.qrc"), set);
}
