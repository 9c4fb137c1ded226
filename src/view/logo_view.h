#pragma once
// The logo: a static picture cut from the skin's texture, drawn at the element's place and
// scaled with the window (by the vertical factor, keeping its aspect ratio).

#include <QImage>
#include <QWidget>

namespace dj::model {
class logo;
}

namespace dj::view {

class logo_view : public QWidget {
    Q_OBJECT
public:
    logo_view(QWidget* parent, const dj::model::logo* model, QImage* texture);

public slots:
    void resize_received(float x_scale, float y_scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_skinSize;
    QPoint m_skinPos;
    QImage m_picture;
    QImage m_scaled;
};

} // namespace dj::view
