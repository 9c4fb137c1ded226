#pragma once
// Helpers of the skin window tests: a texture with one solid colour per picture slot,
// element models, a recorder of the actions a widget sends and mouse events with global
// positions.

#include <QColor>
#include <QImage>
#include <QList>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "model/button.h"

#include <memory>

namespace view_test {

// 512 x 256; the square of side 64 at column c, row r is filled with colourAt(c, r).
QImage texture();
QColor colourAt(int column, int row);
QPoint slot(int column, int row);

struct Sent {
    dj::UIActionEnum action;
    int channel;
    dj::control_value value;
};

// Records every do_action (or send_ui_action) of a sender.
class Recorder : public QObject {
    Q_OBJECT
public:
    QList<Sent> sent;
public slots:
    void take(dj::UIActionEnum action, int channel, dj::control_value value) { sent.append({action, channel, value}); }
};

void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons);

dj::control_value temporaryValue(double number);

// A 40 x 20 button at (10, 10) sending `action` on every click, with the normal, hover
// and pressed looks in slots (0, 0), (1, 0) and (2, 0).
std::unique_ptr<dj::model::button> buttonModel(dj::UIActionEnum action, int channel, dj::control_value value = {});

} // namespace view_test
