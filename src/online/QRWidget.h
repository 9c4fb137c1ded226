#pragma once
// Shows a text as a QR Code symbol (error-correction level H, the smallest version that
// holds it), scaled to a whole number of pixels per module and painted centred on white.
// The picture is the symbol alone (no margin of its own), rendered once per generation at
// the widget's size then and kept when the widget is resized; printing and saving take it
// with getImage().

#include <QImage>
#include <QWidget>

class QRWidget : public QWidget {
    Q_OBJECT
public:
    explicit QRWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~QRWidget() override;

    // Encodes text (as Latin-1) and renders it. A text that cannot be encoded, or a widget
    // too small for one pixel per module, keeps the previous picture.
    void GenerateQRImage(QString text);
    // The current picture (null before the first success).
    QImage getImage() const { return m_image; }
    // The symbol's width in modules of the current picture (0 before the first success).
    int symbolWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_width = 0;
};
