#pragma once
// The general settings page: interface language, song-end alert, jog pitch-bend, scratch
// and cue sensitivities, key notation, automatic cue, sequencer synchronisation, magic-fade
// pitch reset, high performance and the waveform colour theme, plus options whose controls
// stay hidden (memory, load options, smooth animations). Every value is stored under the
// general category and copied into the runtime settings after an accepted Ok.
//
// Besides the general category the page announces: 14 EQ, 15 EQ kill and 16 limiter
// switched; 17 a new waveform theme applied; 18 the high-performance switch moved; 19 high
// performance handed over off after storing.

#include "app/settings_panel.h"
#include "settings/waveform_color_themes.h"

#include <QVariant>

class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace dj {

class settings_general_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_general_ui(QWidget* parent = nullptr);
    ~settings_general_ui() override;

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;
    void default_settings() override;

    void setDefaultSettings();
    void load_waveform_color_themes();
    const QList<color_theme>& themes() const { return m_themes; }
    QString appliedThemeName() const { return m_appliedTheme.name; }

public slots:
    void UpdateSlider(int value);
    void UpdateSliderSongEndAlert(int value);
    void UpdateSliderJogPitchBendSensitivity(int value);
    void UpdateSliderScratchSensitivity(int value);
    void UpdateSliderCueSensitivity(int value);
    void ToggleSmoothAnim(bool on);
    void UpdateSliderTargetFPS(int value);
    void languageChanged(int index);
    void VumeterTypeChanged(int) {}
    void VumeterDbOutputChanged(bool) {}
    void EQEnabled(bool on);
    void EQKillEnabled(bool on);
    void LimiterFilterEnabled(bool on);
    void HPEnabled(bool on);
    void waveform_color_changed(int index);

private:
    struct Values {
        int max_decompression = 15;
        bool skin_resizing_fast = false;
        bool pitch_reset = true;
        bool eq_reset = true;
        bool fx_reset = false;
        bool auto_pitch_matching = false;
        bool auto_headphones = true;
        bool cpu_optimization = true;
        int song_end_alert = 30;
        bool standard_notation = true;
        int jog_pitch_bend = 22;
        int scratch_sensitivity = 50;
        int cue_sensitivity = 50;
        bool magic_fade_pitch_reset = true;
        bool auto_cue_first_beat = true;
        bool sequencer_auto_sync = true;
        bool eq_kill = true;
        bool eq = true;
        bool limiter = true;
        QVariant high_performance = true;
        QVariant high_performance_committed = true;
    };
    // One stored option: its key and where it lives in the value record.
    struct Option {
        const char* key;
        int Values::*number;
        bool Values::*flag;
        QRadioButton* yes;
        QRadioButton* no;
    };

    void buildForm();
    void showValues();
    void hideOptionFrames();
    void publish();
    void sendTheme(const color_theme& theme);
    void selectStoredTheme();
    void storeAndApplyTheme();
    void resetTheme();
    QList<Option> options() const;

    Values m_values;
    Values m_defaults;
    bool m_announce = false;
    bool m_applyPending = false;
    QList<color_theme> m_themes;
    color_theme m_chosen;
    color_theme m_appliedTheme;

    QComboBox* m_language = nullptr;
    QSlider* m_maxDecompression = nullptr;
    QLabel* m_maxDecompressionLabel = nullptr;
    QSlider* m_songEnd = nullptr;
    QLabel* m_songEndLabel = nullptr;
    QSlider* m_jog = nullptr;
    QLabel* m_jogLabel = nullptr;
    QSlider* m_scratch = nullptr;
    QLabel* m_scratchLabel = nullptr;
    QSlider* m_cue = nullptr;
    QLabel* m_cueLabel = nullptr;
    QRadioButton* m_skinFast = nullptr;
    QRadioButton* m_skinQuality = nullptr;
    QRadioButton* m_pitchResetYes = nullptr;
    QRadioButton* m_pitchResetNo = nullptr;
    QRadioButton* m_eqResetYes = nullptr;
    QRadioButton* m_eqResetNo = nullptr;
    QRadioButton* m_fxResetYes = nullptr;
    QRadioButton* m_fxResetNo = nullptr;
    QRadioButton* m_autoPitchYes = nullptr;
    QRadioButton* m_autoPitchNo = nullptr;
    QRadioButton* m_autoCueYes = nullptr;
    QRadioButton* m_autoCueNo = nullptr;
    QRadioButton* m_magicFadeYes = nullptr;
    QRadioButton* m_magicFadeNo = nullptr;
    QRadioButton* m_seqSyncYes = nullptr;
    QRadioButton* m_seqSyncNo = nullptr;
    QRadioButton* m_headphonesYes = nullptr;
    QRadioButton* m_headphonesNo = nullptr;
    QRadioButton* m_cpuYes = nullptr;
    QRadioButton* m_cpuNo = nullptr;
    QRadioButton* m_standard = nullptr;
    QRadioButton* m_openKey = nullptr;
    QRadioButton* m_hpYes = nullptr;
    QRadioButton* m_hpNo = nullptr;
    QRadioButton* m_dynamicTempoYes = nullptr;
    QRadioButton* m_dynamicTempoNo = nullptr;
    QComboBox* m_themeCombo = nullptr;
    QGroupBox* m_smoothAnimation = nullptr;
    QSlider* m_targetFps = nullptr;
    QLabel* m_fpsDisplay = nullptr;
    QFrame* m_line = nullptr;
    QFrame* m_frameScratchMaster = nullptr;
    QFrame* m_frameMemory = nullptr;
    QFrame* m_frameLoad = nullptr;
    QList<QWidget*> m_eqRows;
};

} // namespace dj
