#include "online/QRWidget.h"

#include <QDebug>
#include <QPainter>

#include <qrencode.h>

QRWidget::QRWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

QRWidget::~QRWidget() = default;

void QRWidget::GenerateQRImage(QString text)
{
    const QByteArray data = text.toLatin1();
    QRcode* code = data.isEmpty() ? nullptr
                                  : QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_H, QR_MODE_8, 1);
    const int width = code ? code->width : -1;
    qDebug() << "QR symbol width" << width;
    const QSize room = size().expandedTo(minimumSize());
    if (!code || qMin(room.width(), room.height()) / (width + 2 * kQuietZone) <= 0) {
        qDebug() << "QR code does not fit in current widget size";
        if (code)
            QRcode_free(code);
        return;
    }
    QVector<bool> modules(width * width);
    for (int i = 0; i < width * width; ++i)
        modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    m_modules = modules;
    m_width = width;
    render();
}

bool QRWidget::render()
{
    if (m_width <= 0)
        return false;
    const QSize room = size().expandedTo(minimumSize());
    const int side = m_width + 2 * kQuietZone;
    const int scale = qMin(room.width(), room.height()) / side;
    if (scale <= 0)
        return false;
    QImage image(side * scale, side * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int k = 0; k < m_width * m_width; ++k)
        if (m_modules[k])
            p.fillRect((k % m_width + kQuietZone) * scale, (k / m_width + kQuietZone) * scale, scale, scale,
                       Qt::black);
    p.end();
    m_image = image;
    return true;
}

void QRWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_image.isNull())
        return;
    p.drawImage(qRound(0.5 * (width() - m_image.width())), qRound(0.5 * (height() - m_image.height())), m_image);
}
