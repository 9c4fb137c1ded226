#pragma once
// The audio settings page (output device, sampling rate, latency; Master on the
// device's first pair, Headphones on its second when it has four channels or more) and
// the recording settings page.
//
// The choice is stored under "default-output" (the device's stable identifier) only when
// the user applies it: a start without that device plays on another one and leaves the
// stored choice alone, so the card is taken again when it is back.

#include "app/audioelement.h"
#include "settings/settings_panel.h"

#include <QSharedPointer>
#include <vector>

class QComboBox;
class QLabel;
class QSlider;
class QPushButton;

namespace dj::audio {

class settings_audio : public settings_panel {
    Q_OBJECT
public:
    explicit settings_audio(QWidget* parent = nullptr);
    int overridesApplied() const { return m_overrides; }

    // The device the outputs play on (the applied choice, else the default device).
    static QSharedPointer<AudioDevice> getCurrentOutputDevice();

    // Lists the output devices again, keeping the selection when it is still there.
    void refreshDeviceList();
    QComboBox* deviceList() const { return m_devices; }
    QComboBox* rateList() const { return m_rates; }
    QLabel* deviceNote() const { return m_note; }

    void apply_settings() override;
    void cancel_settings() override;
    void open_settings() override { refreshDeviceList(); }

public slots:
    void applySettingsOverride();

signals:
    void settings_audio_changed();

private:
    void selectDevice(const QString& id);
    std::vector<AudioElement> elementsFor(const QString& id) const;

    QComboBox* m_devices = nullptr;
    QComboBox* m_rates = nullptr;
    QSlider* m_latency = nullptr;
    QLabel* m_latencyLabel = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_apply = nullptr;
    QString m_appliedId; // the device of the applied outputs
    int m_overrides = 0;
};

class settings_record_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_record_ui(QWidget* parent = nullptr);
};

} // namespace dj::audio
