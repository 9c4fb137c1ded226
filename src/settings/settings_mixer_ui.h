#pragma once
// The mixer settings page: the crossfader curve type (Mix, Scratch, Hamster or Custom) with
// its curves, the equaliser type and automatic gain. The page stores its values after an
// accepted Ok, copies them into the runtime settings and sends them to the engine as one
// cfg_mixer (also once at start-up, before the page was ever opened).

#include "app/bus/settings_types.h"
#include "app/settings_panel.h"

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace dj {

class MixerWidget;

class settings_mixer_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_mixer_ui(QWidget* parent = nullptr);
    ~settings_mixer_ui() override;

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    void setDefaultSettings();
    const cfg_mixer& values() const { return m_current; }
    // Sends the working value once more (the start-up hands it to the engine).
    void emitMixerValues() { emit MixerValuesChanged(m_current); }
    MixerWidget* crossFader() const { return m_CrossFader; }

public slots:
    void default_settings() override;
    void CrossFaderTypeMix(bool checked);
    void CrossFaderTypeScratch(bool checked);
    void CrossFaderTypeHamster(bool checked);
    void CrossFaderTypeCustom(bool checked);
    void pointsUpdated() {}
    void UpdateRadioCrossFader(int type);
    void UpdateSliderGainLower(int position);
    void UpdateSliderGainUpper(int position);
    void receiveSettingsChanged(SettingsCategory_enum category);
    void receive_SetLowPerformance(bool on, bool persist);

signals:
    void MixerValuesChanged(dj::cfg_mixer values);

private:
    void buildForm();
    void chooseType(int type);
    int readPlain(const char* key, int factory, bool flag = false);
    bool highPerformanceOn() const;

    bool m_accepted = false;
    cfg_mixer m_current;
    cfg_mixer m_defaults;

    QRadioButton* m_radioMix = nullptr;
    QRadioButton* m_radioScratch = nullptr;
    QRadioButton* m_radioHamster = nullptr;
    QRadioButton* m_radioCustom = nullptr;
    QButtonGroup* m_crossfaderGroup = nullptr;
    MixerWidget* m_CrossFader = nullptr;
    QFrame* m_frameEqualizer = nullptr;
    QComboBox* m_eqType = nullptr;
    QLabel* m_label3 = nullptr;
    QRadioButton* m_autogainYes = nullptr;
    QRadioButton* m_autogainNo = nullptr;
    QFrame* m_frameGain = nullptr;
    QSlider* m_gainLower = nullptr;
    QSlider* m_gainUpper = nullptr;
    QLabel* m_labelGainLower = nullptr;
    QLabel* m_labelGainUpper = nullptr;
    QPushButton* m_btnDefault = nullptr;
};

} // namespace dj
