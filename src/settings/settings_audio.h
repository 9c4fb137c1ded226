#pragma once
// The audio settings page: the sound card all outputs use, its sampling rate, and one row
// per configured output.
//
// Nothing reaches the settings document before Apply: choosing another card only shows its
// default outputs, and Cancel returns to the outputs that were stored when the page opened.
// Changing the rate first sets the device's rate; the device's report of its new rate
// then stores everything and reopens the outputs.
//
// The page tells the usage analytics the name of every output device it lists.

#include "app/AudioElement.h"
#include "app/bus/settings_records.h"
#include "settings/AudioElementWidget.h"
#include "audio/AudioOutputs.h"
#include "app/settings_panel.h"

#include <QSharedPointer>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class Ui_settings_audio;

namespace dj::audio {

class settings_audio : public settings_panel {
    Q_OBJECT
public:
    explicit settings_audio(QWidget* parent = nullptr);
    ~settings_audio() override;

    // The device the outputs play on; null when there is none.
    static QSharedPointer<AudioDevice> getCurrentOutputDevice();
    static int getNumASIODevices() { return 0; }

    // The maker's controllers with a sound card of their own: USB "vvvv:pppp" entries and
    // the names their cards carry, each joined by ";". None is known for this build.
    static void setConsoleCards(const QString& usbIds, const QString& modelNames);

    void open_settings() override;
    void close_settings() override {}
    bool apply_settings() override;
    void cancel_settings() override;

    // For the settings window and tests.
    Ui_settings_audio* form() const { return ui; }
    QComboBox* deviceList() const;
    QComboBox* rateList() const;
    QLabel* deviceNote() const { return m_note; }
    std::vector<AudioElement> elements() const;
    const QVector<AudioElementWidget*>& rows() const { return m_elementWidgets; }
    const cfg_sound_params& params() const { return m_params; }

    void UpdateUI();
    void split_audio_elements(bool outputs);
    void merge_audio_elements(bool outputs);
    void AddAudioElementWidget(ElementRecords* list, const ElementRecord& element);
    void RemoveAudioElementWidget(AudioElementWidget* row);

public slots:
    void onCheckbox_mono_outputs_changed(int state);
    void onCheckbox_mono_inputs_changed(int state);
    void onCombobox_samplerate_changed(int index);
    void onCombobox_latency_changed(int) {}
    void onCombobox_audio_device_changed(int index);
    void onAdd_audio_outputs_element();
    void onAdd_audio_inputs_element();
    void onRemove_audio_element(AudioElementWidget* row);
    void onApply_audio_settings();
    void onShow_control_panel() {}
    void onSamplerateChanged(int rate);
    void lockForeground() {}
    void applySettingsOverride();

signals:
    void settings_audio_changed();
    void settings_audio_unplug();
    void settings_audio_plug();
    void sendAudioDeviceName(QString action, QString label);

public:
    // Removes every row, lists the devices again and reports their names to the analytics.
    void readAudioDevices();

private:
    void PopulateComboSoundcard();
    void PopulateComboSamplerate();
    void removeAllRows();
    void setElements(const std::vector<AudioElement>& values);
    void rebuildRows();
    void updateNote();

    Ui_settings_audio* ui = nullptr;
    std::vector<AudioElement> m_appliedElements;
    ElementRecords m_elements;
    QVector<AudioElementWidget*> m_elementWidgets;
    bool m_populating = false;
    bool m_applyFromSystem = false;
    bool m_awaitSystemRate = false;
    cfg_sound_params m_appliedParams;
    cfg_sound_params m_params;
    QSharedPointer<AudioDevice> m_chosen;        // the card picked on the page
    QSharedPointer<AudioDevice> m_openedDevice;  // the card when the page was opened
    QLabel* m_note = nullptr;
    int m_listener = -1;
    // The layer index of the card whose rate reports matter (read on the notifier thread).
    std::shared_ptr<std::atomic<int>> m_listenIndex;
};

} // namespace dj::audio
