#pragma once
// The application controller: builds the long-lived objects in a fixed order behind the
// splash screen, wires the signal bus between them, and releases them again in a fixed
// order at exit while the library stores its pending changes on the controller's own
// thread.

#include <QPointer>
#include <functional>
#include <QStringList>
#include <QThread>

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "shell/ShutdownProgress.h"

class QMessageBox;

namespace dj::common {
class SplashScreen;
class updateChecker;
} // namespace dj::common
namespace dj::model {
class skin;
}
namespace dj::view {
class skin_view;
}
namespace dj {
class settings_hardware_control;
}
namespace dj::audio {
class BassControl;
class EffectConfig;
} // namespace dj::audio

namespace dj::main {


class MainController : public QThread {
    Q_OBJECT
public:
    MainController(dj::common::SplashScreen* splash, QWidget* parent = nullptr);
    ~MainController() override;

    // Runs the start-up; always true.
    bool show();
    // Whether the hardware-controller page gets a tab ("-debug" among the arguments by
    // default); takes effect at show().
    void setDebugOption(bool on) { m_debugOption = on; }
    void showSplashMessage(QString text);
    // Progress of the library's start-up load; context is the controller.
    static bool MySplashScreenProc(int percent, void* context);
    // Progress of the library's clean-up; false once the user cancelled.
    static bool ShutdownProgressProc(int percent, void* context);

    // Ends the program the orderly way the "close" action does. Safe to call at any point:
    // during start-up the close runs as soon as the main window exists.
    void requestClose();

    // Replaces the modal run of the new-version question (tests): gets the prepared box
    // and clicks one of its buttons.
    using UpdatePromptAnswerer = std::function<void(QMessageBox&)>;
    static UpdatePromptAnswerer& updatePromptAnswerer();
    // Replaces the held skin document by a new, empty one.
    void new_document();

    // The start-up's text prefix: "Version: " + version + " \n".
    static QString splashPrefix();
    // Every text the splash screen showed, in order.
    const QStringList& splashHistory() const { return m_splashHistory; }
    dj::view::skin_view* skinWindow() const { return m_view; }
    // The hardware-controller page (it exists in every run; the settings window shows it only
    // with "-debug") and the host of the mapping-mode editor.
    dj::settings_hardware_control* hardwarePage() const;
    ShutdownProgress& shutdownDialog() { return m_shutdown; }
    dj::common::updateChecker* updateCheckerObject() const { return m_checker; }
    // The close handler ran: the window size is stored and the event loop asked to end.
    bool isClosing() const { return m_closing; }
    // Every notice shown to the user so far (a broken settings document, a refused skin,
    // a damaged library database...), in order.
    const QStringList& notices() const { return m_notices; }

signals:
    void get_update();
    void sendShutdownProgress(float percent);
    void sendDatabaseBeginUnload();
    void sendDatabaseEndUnload();
    void sendScreen(QString screen);
    void sendNotification(QString action);
    void sendNotificationWithLabel(QString action, QString label);

public slots:
    void show_update_popup(QString version);
    void install_update(QString path);
    void receive_test_skin_close(UIActionEnum action, int channel, control_value value);
    void receive_change_skin(QString path);
    void databaseBeginUnload();
    void databaseEndUnload();
    void receiveConsoleConnected(QString name, QString picture);

protected:
    void run() override;

private:
    void placeMainWindow();
    void loadCustomEffects(dj::audio::BassControl* engine);
    // Shows a notice without stopping the program (logged only when dialogs answer
    // themselves).
    void tellUser(const QString& text);

    dj::model::skin* m_skin = nullptr;
    dj::view::skin_view* m_view = nullptr;
    dj::common::SplashScreen* m_splash = nullptr;
    dj::common::updateChecker* m_checker = nullptr;
    dj::audio::EffectConfig* m_customEffects = nullptr; // the custom effects of both decks
    ShutdownProgress m_shutdown;

    QPointer<dj::settings_hardware_control> m_hardwarePage;
    bool m_hardwareRegistered = false;
    bool m_debugOption = false;
    bool m_closePending = false;
    bool m_closing = false;
    QStringList m_splashHistory;
    QStringList m_notices;
};

// Registers the bus types under the names the connections use ("UIActionEnum",
// "control_value", "cfg_mixer").
void registerBusTypes();

// Lets the sound-card check of a controller and the skin's controller probe see the devices
// the controller engine finds.
void connectControllerProbes();

} // namespace dj::main
