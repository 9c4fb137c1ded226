/*
 * Geometry, mask and wiring routines shared by the skin widgets. Positions and sizes stay in skin
 * pixels and become window pixels through a pair of factors; one-bit masks are stretched to the
 * wanted size and also cut the deck-colour layer. The only state kept here is the drag runner, one
 * replaceable function for the whole program.
 */
#include "view/skin_geometry.h"

#include "app/app_settings.h"
#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "app/helpers.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace dj::view {

QPoint skin_relative_pos(const QWidget* parent, QPoint pos)
{
    // Reads the live positions, so the ancestors must still sit at their skin coordinates. With a
    // parent at (100, 50) in the window, (120, 80) becomes (20, 30).
    for (const QWidget* w = parent; w && !w->isWindow(); w = w->parentWidget())
        pos -= w->pos();
    return pos;
}

QRect skin_scaled_rect(QPoint pos, QSize size, float sx, float sy)
{
    // Position and size are truncated separately: at 1.5 a 5-pixel zone at 5 covers 7 to 13, while
    // its neighbour at 10 starts at 15.
    return QRect(int(float(pos.x()) * sx), int(float(pos.y()) * sy), int(float(size.width()) * sx),
                 int(float(size.height()) * sy));
}

QImage cut_picture(const QImage* texture, QPoint at, QSize size)
{
    if (!texture || texture->isNull() || !picture_present(at) || size.isEmpty())
        return QImage();
    return texture->copy(QRect(at, size));
}

QImage premultiplied(const QImage& picture)
{
    return picture.isNull() ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QBitmap scaled_mask(const QBitmap& mask, QSize size, bool smooth)
{
    QBitmap out(size.expandedTo(QSize(1, 1)));
    // A new bitmap's contents are undefined, so it is cleared before the mask is drawn into it.
    out.clear();
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawPixmap(out.rect(), mask, mask.rect());
    return out;
}

QImage deck_colour_layer(const QBitmap& mask, QSize size, int channel)
{
    if (size.isEmpty())
        return QImage();
    // A deck colour that is not set (a stored colour that did not parse) fills as the
    // toolkit fills with an invalid colour.
    const QColor colour = channel == 1 || channel == 2 ? global_settings.deck_colors[channel - 1] : QColor(Qt::white);
    QPixmap pix(size);
    pix.fill(colour);
    // Pixels whose mask bit is clear become transparent, which lets the layer be drawn over other
    // graphics.
    pix.setMask(scaled_mask(mask, size));
    return pix.toImage();
}

void add_mask_shape(QBitmap& mask, QSize size, QRect shape, bool elliptic)
{
    if (mask.isNull()) {
        mask = QBitmap(size.expandedTo(QSize(1, 1)));
        mask.clear();
    }
    QPainter p(&mask);
    p.setPen(Qt::color1);
    p.setBrush(Qt::color1);
    if (elliptic)
        p.drawEllipse(shape);
    else
        p.fillRect(shape, Qt::color1);
}

bool learn_mode_on()
{
    return global_settings.learn_mode;
}

QObject* wire_to_named_skin(QObject* widget)
{
    QObject* hub = findAncestor(widget, QStringLiteral("resizable_skin"));
    if (!hub)
        return nullptr;
    // These connections are matched by name at run time, so a renamed slot or changed parameter
    // list still compiles but no longer connects.
    QObject::connect(widget, SIGNAL(do_action(UIActionEnum,int,control_value)), hub,
                     SLOT(receive_action(UIActionEnum,int,control_value)));
    QObject::connect(hub, SIGNAL(send_private_ui_action(UIActionEnum,int,control_value)), widget,
                     SLOT(received_private_ui_action(UIActionEnum,int,control_value)));
    QObject::connect(hub, SIGNAL(send_audio_property_changed(AUDIOEnum,int,QVariant)), widget,
                     SLOT(received_audio_property_changed(AUDIOEnum,int,QVariant)));
    return hub;
}

namespace {
DragRunner& dragRunner()
{
    static DragRunner runner;
    return runner;
}
} // namespace

void set_drag_runner(DragRunner runner)
{
    dragRunner() = std::move(runner);
}

void run_move_drag(QWidget* source, QMimeData* data)
{
    if (dragRunner()) {
        dragRunner()(source, data);
        // The runner only borrows the data; on the other path the QDrag takes ownership of it.
        delete data;
        return;
    }
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

} // namespace dj::view
