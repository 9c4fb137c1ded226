#pragma once
// The application's main window and the hub of the UI side of the bus: widgets send their
// actions to receive_action, which keeps the window's own actions and forwards the others
// to the engine; the engine's properties and errors are fanned out to every widget.

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/error_enum.h"
#include "app/panels.h"
#include "app/bus/settings_categories.h"
#include "app/bus/ui_actions.h"

class QMessageBox;
class QSplashScreen;

namespace dj::view {

class SkinShortcut;

class GUIView : public QMainWindow {
    Q_OBJECT
public:
    explicit GUIView(QWidget* parent = nullptr);
    ~GUIView() override;

    // Counters of what reached the window from the engine (diagnostics and tests).
    int propertiesReceived() const { return m_properties; }
    int errorsReceived() const { return m_errors; }

    void minimizeMac();
    void toggleFullscreenMac();

    bool isFullScreenMode() const { return full_screen; }
    const QStringList& visiblePanels() const { return visible_panels; }
    const QHash<QString, QList<QWidget*>>& panelWidgets() const { return panel_widgets; }
    const QHash<int, QList<QString>>& groupPanels() const { return group_panels; }
    const QList<SkinShortcut*>& keyboardShortcuts() const { return shortcuts; }
    bool deckPlaying(int deck) const { return deck >= 1 && deck <= 2 && deck_playing[deck - 1]; }

    // Replaces the modal run of the quit question (tests, unattended runs): gets the
    // prepared box and returns true for "Ok". Empty restores the modal run.
    using QuitAnswerer = std::function<bool(QMessageBox&)>;
    static void setQuitAnswerer(QuitAnswerer answerer);
    // The after-recording question: returns 0 Cancel, 1 Save, 2 Save Compressed,
    // 3 Save And Share. Without one the window asks with a plain box that names the
    // recorded file; closing that box keeps the recording.
    using RecordingAnswerer = std::function<int()>;
    static void setRecordingAnswerer(RecordingAnswerer answerer);
    // Builds the share window for a finished recording (path, parent). Without one the
    // window opens the SoundCloud upload dialog.
    using ShareDialogFactory = std::function<QWidget*(const QString&, QWidget*)>;
    static void setShareDialogFactory(ShareDialogFactory factory);
    QWidget* shareDialog() const { return upload_dialog; }

public slots:
    virtual void updatePanels();
    virtual void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    virtual void received_error(DJErrorEnum error, int channel, QVariant value);
    virtual void receive_action(UIActionEnum action, int channel, control_value value);
    virtual void app_settings_changed(SettingsCategory_enum category);
    void receive_keyboard_shortcut_press();

signals:
    void send_ui_action(UIActionEnum action, int channel, control_value value);
    void send_private_ui_action(UIActionEnum action, int channel, control_value value);
    void send_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void send_error(DJErrorEnum error, int channel, QVariant value);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

    void rebuild_shortcuts();
    // Sends the undo of every held shortcut's temporary mappings and clears its state.
    void release_shortcuts(const QKeySequence* released);

    bool full_screen = false;
    QHash<QString, QList<QWidget*>> panel_widgets;
    QHash<int, QList<QString>> group_panels;
    QStringList visible_panels;
    QSize skin_size;
    QSplashScreen* about_splash = nullptr;
    QPointer<QWidget> upload_dialog;
    bool deck_playing[2] = {false, false};
    bool close_by_action = false;
    QList<SkinShortcut*> shortcuts;

private:
    int m_properties = 0;
    int m_errors = 0;
};

} // namespace dj::view

// The skin window is the one concrete main window; callers of the hub get it here too.
#include "view/skin_view.h"
