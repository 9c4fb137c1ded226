#pragma once
// Helpers shared by the skin widgets: placement relative to the parent, scaling, cutting
// pictures out of the texture, the deck-colour layer, the learn-mode check and the
// wiring of widgets built from a descriptor.

#include <QBitmap>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVariant>

#include <functional>

class QMimeData;
class QObject;
class QWidget;

namespace dj::view {

// pos (in window coordinates) minus the positions of parent and its ancestors up to, not
// including, the first top-level window.
QPoint skin_relative_pos(const QWidget* parent, QPoint pos);
// (pos, size) times the factors, each product in single precision truncated toward zero.
QRect skin_scaled_rect(QPoint pos, QSize size, float sx, float sy);
// A present point has both coordinates 0 or more.
inline bool picture_present(QPoint p) { return p.x() >= 0 && p.y() >= 0; }
// The texture's rectangle (at, size); null when the point is absent or there is no texture.
QImage cut_picture(const QImage* texture, QPoint at, QSize size);
// The picture as 32-bit premultiplied ARGB (a null picture stays null).
QImage premultiplied(const QImage& picture);
// The one-bit mask scaled to size (set bits where the source was dark), stretched with
// smoothing when asked.
QBitmap scaled_mask(const QBitmap& mask, QSize size, bool smooth = false);
// The deck colour of channel 1 or 2 (white for every other channel) inside mask, at size.
QImage deck_colour_layer(const QBitmap& mask, QSize size, int channel);
// Adds a filled rectangle or inscribed ellipse to mask (made empty at size when null).
void add_mask_shape(QBitmap& mask, QSize size, QRect shape, bool elliptic);
bool learn_mode_on();
// The nearest object named "resizable_skin" among widget and its ancestors, with the
// widget's do_action wired to its receive_action, and its send_private_ui_action and
// send_audio_property_changed to the widget's slots of those names; null, and nothing
// wired, when there is none.
QObject* wire_to_named_skin(QObject* widget);

// The payload as a T, or T's default record when it holds something else.
template <typename T>
T payload_or_default(const QVariant& value)
{
    return value.isValid() && value.canConvert<T>() ? value.value<T>() : T();
}

// Runs a drag of data out of source with the move action and returns when it ended; the
// runner (tests install one) replaces the system's drag. Takes ownership of data.
using DragRunner = std::function<void(QWidget* source, QMimeData* data)>;
void set_drag_runner(DragRunner runner);
void run_move_drag(QWidget* source, QMimeData* data);

} // namespace dj::view
