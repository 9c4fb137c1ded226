#pragma once
// The runtime settings: the in-memory mirror of the user settings that the audio path,
// the recorder, the library and the widgets read without going through the settings
// document, and the notice board that says when settings changed.
//
// Threads: the GUI thread owns the object. It writes fields through update(), which
// holds the object's lock, and may read them directly. Every other thread reads a
// consistent copy through snapshot(); the engine, the decks, the filters and the render
// thread read the single values they need through the lock-free accessors
// (limiterEnabledNow, scratchSensitivityNow and the like), atomics that update() refreshes.

#include "app/bus/control_value.h"
#include "app/controller_types.h"
#include "app/bus/settings_categories.h"
#include "app/bus/settings_records.h"
#include "app/bus/ui_actions.h"

#include <QColor>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>

namespace dj {

// Every mirrored value, as one copyable record.
struct app_settings_values {
    // Deck colours (deck 1, deck 2).
    std::array<QColor, 2> deck_colors;

    // Output parameters of the audio page.
    cfg_sound_params sound_params;

    // Recording options.
    double record_split_size = 0;   // kilobytes
    QString record_directory;
    QString record_filename;
    bool record_direct_mode = true;
    int record_buffer_size = 200;
    QString record_encoder;
    int record_format = 0;          // 0 wave, 1 mp3
    int record_bitrate = 0;         // MP3 bit rate in kbit/s
    int encoding_quality = 0;

    // The recording options as one value, and their replacement as one value.
    cfg_record record() const;
    void setRecord(const cfg_record& record);

    // Browser options.
    cfg_browser browser;

    // General options.
    int max_file_size_decompression = 0;
    bool skin_resizing_fast = false;
    bool pitch_reset = false;
    bool eq_reset = false;
    bool fx_reset = false;
    bool auto_pitch_matching = false;
    bool auto_headphones = false;
    bool cpu_optimization = false;
    int song_end_alert = 0;
    bool tonality_standard_notation = false;
    int jog_pitch_bend_sensitivity = 0;
    int scratch_sensitivity = 0;
    int cue_sensitivity = 0;
    bool magic_fade_pitch_reset = false;
    bool auto_cue_first_beat = false;
    bool sequencer_auto_sync = false;
    bool eq_kill_enabled = true;
    bool eq_enabled = true;
    bool limiter_filter_enabled = true;
    // The general page's live high-performance switch and the value it handed over at
    // its last accepted close (each a bool; invalid until the page first set them).
    QVariant high_performance;
    QVariant high_performance_applied;
    bool dynamic_tempo = false; // the tempo analysis follows tempo changes

    // Mixer options.
    cfg_mixer mixer;

    // Online account.
    cfg_connect connect;

    // Display flags.
    bool touch_used = false;
    bool smooth_animation = true;
    float target_fps = 60.0f;

    // Controller and keyboard data.
    QList<console_id> midi_devices;
    SlowMap<console_id, QList<ConsoleAction>> midi_actions;
    SlowMap<console_id, ConsoleMapping> midi_mappings;
    SlowMap<console_id, QStringList> midi_start_messages;
    SlowMap<console_id, QStringList> midi_exit_messages;
    SlowMap<console_id, bool> midi_master_flags;
    bool learn_mode = false;
    QList<KeyboardShorcut> keyboard_shortcuts;
};

class app_settings : public QObject, public app_settings_values {
    Q_OBJECT
public:
    app_settings();
    ~app_settings() override;

    // A consistent copy of every value, for threads other than the GUI thread.
    app_settings_values snapshot() const;

    // Changes values under the lock: f receives the values by reference.
    template <typename F>
    void update(F&& f)
    {
        {
            QMutexLocker lock(&m_mutex);
            f(static_cast<app_settings_values&>(*this));
        }
        refreshLockFree();
    }

    // The recording options read whole under the lock (any thread), and replaced whole
    // (the recording page).
    cfg_record recordSettings() const;
    void setRecordSettings(const cfg_record& record);

    // Lock-free reads, safe on the render thread.
    bool limiterEnabledNow() const { return m_limiter.load(std::memory_order_relaxed); }
    bool eqEnabledNow() const { return m_eq.load(std::memory_order_relaxed); }
    bool eqKillEnabledNow() const { return m_eqKill.load(std::memory_order_relaxed); }
    bool highPerformanceNow() const { return m_highPerformance.load(std::memory_order_relaxed); }
    bool learnModeNow() const { return m_learnMode.load(std::memory_order_relaxed); }
    int sampleRateNow() const { return m_sampleRate.load(std::memory_order_relaxed); }
    // The general and mixer values the engine, the decks and the filters read from their
    // own threads.
    int songEndAlertNow() const { return m_songEndAlert.load(std::memory_order_relaxed); }
    int jogPitchBendSensitivityNow() const { return m_jogPitchBend.load(std::memory_order_relaxed); }
    int scratchSensitivityNow() const { return m_scratchSensitivity.load(std::memory_order_relaxed); }
    bool magicFadePitchResetNow() const { return m_magicFadePitchReset.load(std::memory_order_relaxed); }
    bool autoCueFirstBeatNow() const { return m_autoCueFirstBeat.load(std::memory_order_relaxed); }
    bool sequencerAutoSyncNow() const { return m_sequencerAutoSync.load(std::memory_order_relaxed); }
    bool smoothAnimationNow() const { return m_smoothAnimation.load(std::memory_order_relaxed); }
    float targetFpsNow() const { return m_targetFps.load(std::memory_order_relaxed); }
    bool dynamicTempoNow() const { return m_dynamicTempo.load(std::memory_order_relaxed); }
    int eqTypeNow() const { return m_eqType.load(std::memory_order_relaxed); }
    bool autogainNow() const { return m_autogain.load(std::memory_order_relaxed); }
    int prelistenTimeNow() const { return m_prelistenTime.load(std::memory_order_relaxed); }

    // Sets learn mode (GUI thread).
    void setLearnMode(bool on);
    // Marks that a touch screen is used; stays set for the rest of the run.
    void setTouchUsed();
    // Tells the editors waiting for a control what a skin control would send
    // (control_learned with a copy of the value).
    void notify_learn_control(UIActionEnum action, int channel, control_value value);
    // Puts every value back to the start-up defaults (tests).
    void resetToDefaults();

    // Other spellings of a few fields, for code written against them.
    cfg_mixer& mixer_values = mixer;
    bool& touch_input_used = touch_used;
    SlowMap<console_id, QList<ConsoleAction>>& midi_map = midi_actions;
    SlowMap<console_id, QStringList>& midi_onstart = midi_start_messages;
    SlowMap<console_id, QStringList>& midi_onexit = midi_exit_messages;
    SlowMap<console_id, bool>& midi_master = midi_master_flags;

signals:
    void control_learned(UIActionEnum action, int channel, control_value value);
    void midi_control_learned(console_id id, qint32 control);
    void mapping_mode_changed(MappingData* mapping);
    void mapping_mode_finished(bool save);
    void settings_changed(SettingsCategory_enum category);

private:
    void refreshLockFree();

    mutable QMutex m_mutex;
    std::atomic<bool> m_limiter{true};
    std::atomic<bool> m_eq{true};
    std::atomic<bool> m_eqKill{true};
    std::atomic<bool> m_highPerformance{false};
    std::atomic<bool> m_learnMode{false};
    std::atomic<int> m_sampleRate{44100};
    std::atomic<int> m_songEndAlert{0};
    std::atomic<int> m_jogPitchBend{0};
    std::atomic<int> m_scratchSensitivity{0};
    std::atomic<bool> m_magicFadePitchReset{false};
    std::atomic<bool> m_autoCueFirstBeat{false};
    std::atomic<bool> m_sequencerAutoSync{false};
    std::atomic<bool> m_smoothAnimation{true};
    std::atomic<float> m_targetFps{60.0f};
    std::atomic<bool> m_dynamicTempo{false};
    std::atomic<int> m_eqType{0};
    std::atomic<bool> m_autogain{false};
    std::atomic<int> m_prelistenTime{10};
};

// The one instance, built during static initialisation.
extern app_settings global_settings;

// The web cover service, settings of the "connect" category read from the settings
// document (its default when the document has none; safe from any thread):
// "cover-service-endpoint", the https root of the service's version 2.0 interface (a
// URL ending in "/2.0/"), and "cover-service-key", the application's API key there
// (32 hexadecimal digits).
QString cover_service_endpoint();
QString cover_service_key();

} // namespace dj
