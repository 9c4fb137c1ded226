#include "online/QRWidget.h"

#include <QDebug>
#include <QPainter>

#include <qrencode.h>

QRWidget::QRWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

QRWidget::~QRWidget() = default;

void QRWidget::GenerateQRImage(QString text)
{
    // The encoder reads the Latin-1 text up to its first zero; it picks the version (the
    // smallest that holds the data at level H) and the mask.
    const QByteArray data = text.toLatin1();
    QRcode* code = data.isEmpty() ? nullptr : QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_H, QR_MODE_8, 1);
    const int width = code ? code->width : -1;
    qDebug() << width;
    const QSize room = size();
    const int scale = width > 0 ? qMin(room.width(), room.height()) / width : 0;
    if (scale <= 0) {
        qDebug() << "QR code does not fit in current widget size";
        if (code)
            QRcode_free(code);
        return;
    }
    QImage image(scale * width, scale * width, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int k = 0; k < width * width; ++k)
        if (code->data[k] & 1) // libqrencode gives one byte per module, bit 0 dark
            p.fillRect((k % width) * scale, (k / width) * scale, scale, scale, Qt::black);
    p.end();
    QRcode_free(code);
    m_image = image;
    m_width = width;
}

void QRWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_image.isNull())
        return;
    p.drawImage(qRound(0.5 * (width() - m_image.width())), qRound(0.5 * (height() - m_image.height())), m_image);
}
