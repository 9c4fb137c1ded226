/*
 * Cuts the logo from the texture once and rescales that original at each resize, so smoothing
 * losses do not add up; nothing is painted until the first resize_received.
 */
#include "view/logo_view.h"

#include "model/zones.h"
#include "view/skin_geometry.h"

#include <QPainter>

namespace dj::view {

logo_view::logo_view(QWidget* parent, const dj::model::logo* model, QImage* texture)
    : QWidget(parent)
{
    if (model) {
        m_skinSize = model->size;
        m_skinPos = skin_relative_pos(parent, model->pos);
        m_picture = cut_picture(texture, model->graph_pos, model->size);
    }
    setGeometry(QRect(m_skinPos, m_skinSize));
    setObjectName(QStringLiteral("logo_view"));
}

void logo_view::resize_received(float sx, float sy)
{
    // Only sy sizes the picture: one 50 pixels high becomes 75 at 1.5, its width following, while
    // the widget itself takes both factors.
    if (!m_picture.isNull())
        m_scaled = m_picture.scaledToHeight(int(float(m_picture.height()) * sy), Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    setGeometry(skin_scaled_rect(m_skinPos, m_skinSize, sx, sy));
}

void logo_view::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull() || m_scaled.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_scaled);
}

} // namespace dj::view
