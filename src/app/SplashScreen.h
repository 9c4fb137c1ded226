#pragma once
// The start-up picture with the current step written at its bottom left.

#include <QSplashScreen>

namespace dj::common {

class SplashScreen : public QSplashScreen {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr, const QPixmap& pixmap = QPixmap(),
                          Qt::WindowFlags flags = Qt::WindowFlags());
};

} // namespace dj::common
