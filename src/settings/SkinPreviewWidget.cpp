/*
 * Fills the background and draws the picture centred, or a short message when there is none.
 */
#include "settings/SkinPreviewWidget.h"

#include <QPainter>

namespace dj {

void SkinPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(QStringLiteral("#1F1F1D")));
    if (image.isNull()) {
        p.setPen(Qt::white);
        p.drawText(QRectF(rect()), tr("No preview available"), QTextOption());
        return;
    }
    // A 400 by 300 picture in a 200 by 200 widget becomes 200 by 150, with 25 pixels above.
    const QSize scaled = image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.drawImage(target, image);
}

} // namespace dj
