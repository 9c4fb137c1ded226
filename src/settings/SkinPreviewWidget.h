#pragma once
// The preview picture of the selected skin, scaled into the widget keeping its shape.

#include <QImage>
#include <QWidget>

namespace dj {

class SkinPreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit SkinPreviewWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    QImage image;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dj
