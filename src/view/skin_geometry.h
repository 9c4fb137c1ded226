#pragma once
// Helpers shared by the skin widgets: placement relative to the parent, scaling, cutting
// pictures out of the texture, the deck-colour layer and the learn-mode check.

#include <QBitmap>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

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
// The one-bit mask scaled to size (set bits where the source was dark).
QBitmap scaled_mask(const QBitmap& mask, QSize size);
// The deck colour of channel 1 or 2 (white for every other channel) inside mask, at size.
QImage deck_colour_layer(const QBitmap& mask, QSize size, int channel);
// Adds a filled rectangle or inscribed ellipse to mask (made empty at size when null).
void add_mask_shape(QBitmap& mask, QSize size, QRect shape, bool elliptic);
bool learn_mode_on();

} // namespace dj::view
