#pragma once
// MINIMAL STAND-IN base of the display widgets that are not built yet (waveform, song
// position, jog, text, visual, two-axis pad, logo, library browser): a widget placed and
// scaled like every skin widget, with no behaviour of its own. Each stand-in class lives in
// its own file so that the real widget replaces it file by file.

#include <QImage>
#include <QWidget>

#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/error_enum.h"
#include "app/bus/ui_actions.h"

namespace dj::model {
class control;
}

namespace dj::view {

class standin_widget : public QWidget {
    Q_OBJECT
public:
    standin_widget(QWidget* parent, const dj::model::control* model);

public slots:
    void resize_received(float x_scale, float y_scale);

protected:
    QSize skin_size;
    QPoint skin_pos;
};

} // namespace dj::view
