#pragma once
// The audio engine.
// MINIMAL STAND-IN of the audio engine, to be replaced when the engine is built: it lives on
// its own thread ("Main audio controller"), takes every UI action and settings record the
// bus delivers (counting them), re-checks nothing on a device-list notice but counts it, and
// answers init() by reporting that its outputs are open. It plays no sound.

#include <QMessageBox>
#include <QObject>
#include <QThread>
#include <QVariant>
#include <atomic>

#include "app/audio_enum.h"
#include "app/control_value.h"
#include "app/error_enum.h"
#include "app/ui_actions.h"
#include "settings/settings_types.h"

namespace dj::audio {

class BassControl : public QObject {
    Q_OBJECT
public:
    // The engine, created on first use (in the GUI thread) with its thread started.
    static BassControl* getInstance();
    static bool exists();
    // Stores the volumes, ends the engine thread and deletes the engine.
    static void release();

    // Returns at once; the engine thread opens its outputs and loads the decks' samples.
    void init();

    QThread* engineThread() const { return m_thread; }

    // Counters for diagnostics; read from any thread. The start-up tests read them to see
    // the bus at work: an engine that replaces this one keeps them.
    int uiActionsReceived() const { return m_actions.load(); }
    int lastUiAction() const { return m_lastAction.load(); }
    int mixerValuesReceived() const { return m_mixerValues.load(); }
    int deviceChecks() const { return m_deviceChecks.load(); }
    bool outputsOpen() const { return m_outputsOpen.load(); }

public slots:
    void received_ui_action(UIActionEnum action, int channel, control_value value);
    void receivedMixerValuesChanged(cfg_mixer mixer);
    void applyOutputsSettings();
    void received_WMDeviceChange();
    void receive_messageBox_res(int result, int id);

signals:
    void send_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void send_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void send_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value);
    void send_error(DJErrorEnum error, int channel, QVariant value);
    void applyAudioSettingsOverride();
    void show_messageBox(QMessageBox::Icon icon, QString title, QString text,
                         QMessageBox::StandardButtons buttons, int id);
    void initRequested();

private slots:
    void openOutputs();

private:
    BassControl();
    ~BassControl() override;

    static BassControl* s_instance;
    QThread* m_thread = nullptr;
    std::atomic<int> m_actions{0};
    std::atomic<int> m_lastAction{-1};
    std::atomic<int> m_mixerValues{0};
    std::atomic<int> m_deviceChecks{0};
    std::atomic<bool> m_outputsOpen{false};
};

} // namespace dj::audio
