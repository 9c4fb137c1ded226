#pragma once
// The main window and hub of the UI side of the bus.
// MINIMAL STAND-IN of the skin window, to be replaced when the skin window is built: a bare
// dark main window whose close button sends the UI action "close" like a skin's close
// button would.

#include <QMainWindow>
#include <QVariant>

#include "app/audio_enum.h"
#include "app/control_value.h"
#include "app/error_enum.h"
#include "app/settings_categories.h"
#include "app/ui_actions.h"

namespace dj::model {
class skin;
}

namespace dj::view {

class GUIView : public QMainWindow {
    Q_OBJECT
public:
    explicit GUIView(QWidget* parent = nullptr);
    ~GUIView() override;

    int propertiesReceived() const { return m_properties; }
    int errorsReceived() const { return m_errors; }

public slots:
    virtual void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    virtual void received_error(DJErrorEnum error, int channel, QVariant value);
    virtual void updatePanels();
    virtual void app_settings_changed(SettingsCategory_enum category);
    // A widget's action: sent on to the engine and the controller.
    void receive_action(UIActionEnum action, int channel, control_value value);

signals:
    void send_ui_action(UIActionEnum action, int channel, control_value value);
    void send_private_ui_action(UIActionEnum action, int channel, control_value value);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int m_properties = 0;
    int m_errors = 0;
};

class skin_view : public GUIView {
    Q_OBJECT
public:
    skin_view(dj::model::skin* document, QWidget* parent = nullptr);
    ~skin_view() override;
};

} // namespace dj::view
