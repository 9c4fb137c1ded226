#pragma once
// The drop zone of a deck, sampler slot or sequencer slot: catches every drag that ends
// inside its rectangle, whichever widget of the window the pointer is over, and loads the
// dropped file there. Drops are refused while its channel plays.

#include <QWidget>

#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/error_enum.h"
#include "app/bus/ui_actions.h"

namespace dj::model {
class dropzone;
}

namespace dj::view {

class dropzone_view : public QWidget {
    Q_OBJECT
public:
    dropzone_view(QWidget* parent, const dj::model::dropzone* model, QImage* texture);
    ~dropzone_view() override;

    int channel() const { return chann; }
    bool isBusy() const { return playing; }

signals:
    void do_action(UIActionEnum action, int channel, control_value value);
    void send_error(DJErrorEnum error, int channel, QVariant value);

public slots:
    void resize_received(float x_scale, float y_scale);
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);

    // A drag event on any widget of the program: taken when it ends inside the zone.
    // One filter on the application hands the drag events to every zone.
    bool takeDrag(QObject* watched, QEvent* event);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QSize skin_size;
    QPoint skin_pos;
    int chann = 0;
    bool playing = false;
};

} // namespace dj::view
