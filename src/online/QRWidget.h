#pragma once
// Shows a text as a QR Code symbol (error-correction level H, the smallest version that
// holds it), scaled to a whole number of pixels per module, with the four-module white
// quiet zone that readers need around it. The picture is rendered once per generation, at
// the widget's size then (its minimum size at least: a widget not yet laid out has none of
// its own) and kept when the widget is resized; printing and saving take it with getImage().

#include <QImage>
#include <QVector>
#include <QWidget>

class QRWidget : public QWidget {
    Q_OBJECT
public:
    // Modules of white border on every side of the symbol.
    static constexpr int kQuietZone = 4;

    explicit QRWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~QRWidget() override;

    // Encodes text (as Latin-1) and renders it. A text that cannot be encoded, or a widget
    // too small for one pixel per module, keeps the previous picture.
    void GenerateQRImage(QString text);
    // The current picture, quiet zone included (null before the first success).
    QImage getImage() const { return m_image; }
    // The symbol's width in modules (0 before the first success).
    int symbolWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool render();

    QImage m_image;
    QVector<bool> m_modules; // row by row, true for a dark module
    int m_width = 0;
};
