#pragma once
// A skin text zone: a line or a few lines built from a format text with %-placeholders
// (titles, times, tempo, key, effects, samples, status and alert messages), rendered once
// into a transparent image at the skin's resolution and drawn scaled; lines too wide for
// the zone scroll on one timer shared by every zone, and a click steps through the zone's
// segments. A zone showing "%alert" is the status line: errors and progress notices show
// there by priority. An editable zone is a BPM entry field; a zone showing "%sample" lets
// the user rename the sample's file. Button captions are text zones too.
//
// The placeholders are substituted in one pass over the format text: what a value brings
// (a title holding "%alert", say) is shown as written and never read as a placeholder.

#include "app/bus/AudioAnalyzeData.h"
#include "app/bus/UIDJError.h"
#include "app/bus/audio_enum.h"
#include "app/bus/audiotypes.h"
#include "app/bus/control_value.h"
#include "app/bus/deck_reports.h"
#include "app/bus/effect_reports.h"
#include "app/bus/error_enum.h"
#include "app/bus/ui_actions.h"
#include "model/text_info.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLineEdit;

namespace dj::model {
class textzone;
}

namespace dj::view {

// One placeholder of the text formats: its identifier (its row) and its text.
struct TFStringId {
    int id;
    const char* text;
};

enum TFStringIdEnum : int {
    TF_alert = 0, TF_title, TF_author, TF_album, TF_fullhour, TF_hour, TF_counter, TF_pitchrange, TF_pitch, TF_key,
    TF_pkey, TF_timesignature, TF_time, TF_Ptime, TF_Btime, TF_spent, TF_Pspent, TF_Bspent, TF_Bleft, TF_left, TF_Pleft,
    TF_namecue, TF_cue, TF_Pcue, TF_Bcue, TF_tocue, TF_Ptocue, TF_Btocue, TF_fromcue, TF_Pfromcue, TF_Bfromcue, TF_start,
    TF_Pstart, TF_end, TF_Pend, TF_tostart, TF_Ptostart, TF_fromstart, TF_Pfromstart, TF_fromend, TF_Pfromend,
    TF_totalinfo, TF_bpm, TF_Pbpm, TF_level, TF_comment, TF_currenteffect, TF_maineffect, TF_arranger_sample,
    TF_mainsample, TF_sample, TF_loop, TF_effect, TF_pitch_percent, TF_cpu, TF_peffect1_param1, TF_peffect2_param1,
    TF_peffect3_param1, TF_loop_run,
    TF_count
};

extern const std::array<TFStringId, TF_count> TFStringIds;

class textzone_view : public QWidget {
    Q_OBJECT
public:
    textzone_view(QWidget* parent, const dj::model::textzone* model, QImage* texture);
    // A zone from the ";"-separated descriptor of a button's caption, wired to the
    // ancestor named "resizable_skin".
    textzone_view(QWidget* parent, QString descriptor);
    ~textzone_view() override;

    // The clocks the zone reads: a monotonic millisecond count (its throttle and the
    // "%counter" stopwatch) and the time of day. Tests install their own; a clock with
    // empty functions is the system's.
    struct Clock {
        std::function<qint64()> elapsedMs;
        std::function<QTime()> timeOfDay;
    };
    static void setClock(Clock clock);

    QString parse_text(QString format);
    QString get_formated_time(qint64 milliseconds) const;
    // A time in milliseconds cut toward zero to whole milliseconds; a time that is not
    // finite, or 100 hours or more either way, gives one the format shows as "--:--:--".
    static qint64 whole_ms(double milliseconds);

    int channel() const { return _channel; }
    int segmentCount() const { return int(_texts.size()); }
    QString currentFormat() const;
    // The text of the last substitution pass.
    QString lastText() const { return _last_text; }
    QString statusText() const { return _status_text; }
    int alertPriority() const { return _alert_priority; }
    bool alertTimerRunning() const { return _alert_timer.isActive(); }
    bool blinkTimerRunning() const { return _blink_timer.isActive(); }
    bool backgroundFilled() const { return autoFillBackground(); }
    bool positionFeedConnected() const { return _position_connected; }
    bool meterFeedConnected() const { return _visual_connected; }
    bool clockTimerRunning() const { return _clock_timer.isActive(); }
    int clockTimerRemaining() const { return _clock_timer.remainingTime(); }
    // The timer that moves the long lines of every zone runs while a zone's line is too
    // wide for it.
    static bool scrollTimerRunning();
    // The scroll timer's wake (called by the timer).
    static void scrollClockTick();
    bool scrolls() const { return _scroll_connected; }
    bool recordingTimerRunning() const { return _recording_timer.isActive(); }
    // Renders counted since construction (each repaint of a changed text renders once).
    int renderCount() const { return _renders; }
    const QImage& textImage() const { return _text_image; }
    QLineEdit* editor() const { return _editor; }

signals:
    void do_action(UIActionEnum action, int channel, control_value value);
    void send_error(DJErrorEnum error, int channel, QVariant value);

public slots:
    void resize_received(float x_scale, float y_scale);
    void scroll_timer_timedout();
    void update_time_timedout();
    void repaintAndIncrementRecordingTimer();
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void received_audio_visual_changed(AUDIOEnum property, int channel, QVariant value);
    void received_error(DJErrorEnum error, int channel, QVariant value);
    void received_ui_action(UIActionEnum action, int channel, control_value value);
    void alert_time_timedout();
    void blink_alert_time_timedout();
    void bpmEdited();
    void editFinished();
    void editTimerTimeout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void build(QWidget* parent, const dj::model::textzone* model);
    void resetBools();
    void init_tooltip(const QString& format);
    void update_transparent_text();
    void drawText(const dj::text_info& segment, const QString& text);
    // The text shows the time of day or the stopwatch, which run on by themselves.
    bool showsTime() const { return has(TF_counter) || has(TF_fullhour) || has(TF_hour); }
    bool has(int id) const { return _has_placeholder[size_t(id)]; }
    bool segmentHolds(const char* text) const;
    const dj::text_info* current() const;
    // A value changed: the text is built again and the zone painted (at the next paint,
    // or at once) only when it differs from the text shown.
    void renderAndUpdate();
    void renderAndRepaint();
    bool textChanged();
    // The look changed otherwise (the segment, the scroll step): painted whatever the text.
    void forceRender(bool now);
    // A value that the next paint takes was changed without a paint.
    void markDirty();
    void joinScroll();
    void leaveScroll();
    // The shared scroll timer: its step, its next wake, a zone's next step that shows.
    static void planScroll(qint64 shown = 0);
    qint64 nextScrollStep(qint64 from) const;
    void scrollTo(qint64 step);
    // The alert timer started; a blink that waited for it resumes.
    void startAlertTimer();

    // Placeholder helpers.
    QString cueText(int row, int number) const;
    QString keyText() const;
    double deckPosition() const;
    QString pitchPercent() const;
    qint64 nowMs() const;
    QTime timeOfDay() const;

    // Alerts.
    void takeAlert(const dj::UIDJError& record);
    void returnToIdle();
    // The alert record and its priority back to none, the background unfilled.
    void clearAlert();
    void setRedBackground(bool on);

    // Values.
    void resetTrackValues();
    void showInEditor(const QString& text);
    void statusFromProgress(AUDIOEnum property, int channel, const QVariant& value);

    // Sample-name editing.
    const dj::AUDIOSample* slotSample() const;
    void reportRenameFailure();

    // Widget.
    QSize _base_size;
    QPoint _base_pos;
    int _channel = 1;
    QVector<dj::text_info> _texts;
    int _current_text = -1;
    int _scroll_offset = 0;
    qint64 _scroll_start = 0;  // the shared step at which this zone's scrolling started
    bool _scroll_connected = false;
    QVector<int> _scroll_overflows;  // of the lines that scroll, at the last render
    // The lines of the text shown, each drawn once: its picture, where it goes, and how
    // far it is too wide for the zone when it scrolls (-1 when it does not).
    struct TextLine {
        QImage image;
        QPoint at;
        int overflow = -1;
    };
    QVector<TextLine> _lines;
    int _lines_segment = -1;
    QImage _text_image;
    bool _needs_render = true;
    std::optional<QString> _pending_text;  // built by a refresh for the paint it schedules
    QString _shown_text;                    // the text of the last render
    std::array<bool, TF_count> _has_placeholder{};
    bool _uses_samples = false, _uses_effect_name = false, _uses_position = false, _uses_stretch = false,
         _uses_bpm = false, _uses_pitch = false, _uses_key = false;
    bool _editable = false;
    bool _caps_lock = false;
    QString _status_text;
    QString _tooltip_text;
    QString _total_info;
    QTimer _clock_timer;
    QTime _recording_time;
    QTimer _recording_timer;
    bool _position_connected = false;
    bool _visual_connected = false;
    int _renders = 0;

    // Placeholder engine.
    qint64 _parse_time = 0;
    QString _last_text;
    qint64 _counter_time = 0;
    bool _counter_running = false;

    // Value store.
    dj::AudioMediaInfo _media_info;
    std::array<double, 12> _song_pos;
    QVector<dj::AudioCue> _cues;
    double _stretch_ratio = 1.0;
    float _pitch = 0;
    double _pitch_bend = 0;
    float _level = 0;
    float _cpu_load = 0;
    QString _effect_name;
    dj::AUDIOEffectBankReport _effects;
    std::array<double, 3> _effect_params{};
    float _loop_beats = 0;
    int _pitch_range = 0;
    QVector<dj::AUDIOSample> _samples;
    int _main_sample = 0;
    dj::AUDIOKeyResults _key_results;
    dj::AUDIOBPMResults _bpm_results;
    QString _time_signature = QStringLiteral("-");
    bool _track_loaded = false;
    QString _loaded_path;
    bool _running_loop = false;
    QString _arranger_sample;
    bool _tap_listening = false;
    int _visual_source = 22;

    // Alerts.
    int _alert_priority = 4096;
    dj::UIDJError _alert;
    QString _idle_status_text;
    QTimer _alert_timer;
    QTimer _blink_timer;
    // The blink timer runs from the first alert that starts it on, for the life of the
    // zone; its ticks change nothing while no alert blinks.
    bool _blink_on = false;

    // Editors.
    QLineEdit* _editor = nullptr;
    bool _sample_editor = false;
    QString _editor_start_text;
    QTimer* _edit_timer = nullptr;
};

} // namespace dj::view
