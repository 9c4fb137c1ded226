#pragma once
// MINIMAL STAND-IN of the logo picture: placed and scaled with the skin, no behaviour yet.

#include "view/standin_widget.h"

namespace dj::model {
class logo;
}

namespace dj::view {

class logo_view : public standin_widget {
    Q_OBJECT
public:
    logo_view(QWidget* parent, const dj::model::logo* model, QImage* texture);

signals:


public slots:


protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture;
};

} // namespace dj::view
