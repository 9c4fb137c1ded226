#pragma once
// The skin button: a push button drawn from pictures of the skin texture, with a state
// picture per look, an optional shape mask, deck-colour layer and caption. A press sends
// the element's action; temporary values are undone when the press ends.

#include <QBitmap>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "app/bus/audio_enum.h"
#include "app/bus/audiotypes.h"
#include "app/bus/control_value.h"
#include "app/bus/error_enum.h"
#include "app/bus/settings_categories.h"
#include "app/bus/ui_actions.h"
#include "app/bus/deck_reports.h"
#include "model/control.h"
#include "view/effect_report.h"

class QMenu;
class QAction;

namespace dj::model {
class button;
}

namespace dj::view {

class textzone_view;

// Actions whose buttons are neither washed nor learned in learn mode; closed by 213.
extern const int unlearnableButton[4];
bool isPlaying(bool* flags);

class button_view : public QPushButton {
    Q_OBJECT
public:
    button_view(QWidget* parent, const dj::model::button* model, QImage* texture);
    // Built from resource pictures named in a ";"-separated descriptor. Nothing in the
    // program builds a button this way; a host that names an ancestor "resizable_skin"
    // and supplies the pictures does (its caption waits for the text zone widget).
    button_view(QWidget* parent, QString descriptor);
    ~button_view() override;

    UIActionEnum getDefaultAction() const { return action_default.action; }
    int channel() const { return action_default.chann; }
    const control_value& defaultValue() const { return action_default.value; }
    bool isHeld() const { return pressed; }
    double zoomFactor() const { return zoom; }
    const QBitmap& clipMask() const { return clip_mask; }
    textzone_view* captionWidget() const { return caption; }
    // The picture the next paint draws (null when it draws nothing).
    const QImage& currentPicture() const;
    QMenu* sampleMenu() const { return sample_menu; }

    // The library's sample files (full paths) for the sample pop-up; set by the program
    // once the library is open. Without it the pop-up has no entries and does not appear.
    using SampleListProvider = std::function<QStringList()>;
    static void setSampleListProvider(SampleListProvider provider);

signals:
    void do_action(UIActionEnum action, int channel, control_value value);
    void send_error(DJErrorEnum error, int channel, QVariant value);

public slots:
    void loadSample(QAction* entry);
    void resize_received(float x_scale, float y_scale);
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void received_private_ui_action(UIActionEnum action, int channel, control_value value);
    void app_settings_changed(SettingsCategory_enum category);
    void pitch_timer_timedout();
    void midi_signal_timer_timedout();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void handleClick(QMouseEvent* event, bool double_click);

private:
    void init_common(QWidget* parent);
    // Ends a held press whose release will not come (focus lost, window deactivated):
    // the temporary value is undone as a release would.
    void abandon_press();
    // Runs the per-action part of a press; false ends the press without sending.
    bool prepare_press(action_binding& binding, QPoint global_pos, UIActionEnum& action, int& channel,
                       control_value& value);
    // Runs a choice menu for the press that opened it, and ends that press.
    QAction* exec_menu(QMenu& menu, QPoint at);
    bool run_loop_menu(action_binding& binding, QPoint at);
    void run_effect_menu(action_binding& binding, QPoint at);
    bool run_slot_menu(action_binding& binding, QPoint at);
    // Effect and sampler states from the stored reports.
    void apply_effect_state();
    void apply_sample_state();
    bool run_source_menu(action_binding& binding, QPoint at, UIActionEnum& action, int& channel,
                         control_value& value);
    void show_sample_popup(QPoint at);
    bool run_file_dialog(action_binding& binding);

    // Engine properties: one handler a property (none for a property the button ignores).
    using PropertyHandler = void (button_view::*)(AUDIOEnum property, int channel, const QVariant& value);
    static PropertyHandler property_handler(AUDIOEnum property);
    // True when the checked state follows a report on this channel.
    bool follows_channel(int channel) const;
    void set_deck_playing(int channel, bool playing);
    void on_arranger_step(AUDIOEnum property, int channel, const QVariant& value);
    void on_show_panel(AUDIOEnum property, int channel, const QVariant& value);
    void on_media_info(AUDIOEnum property, int channel, const QVariant& value);
    void on_analysis(AUDIOEnum property, int channel, const QVariant& value);
    void on_track_changed(AUDIOEnum property, int channel, const QVariant& value);
    void on_transport(AUDIOEnum property, int channel, const QVariant& value);
    void on_cue_set(AUDIOEnum property, int channel, const QVariant& value);
    void on_cue_removed(AUDIOEnum property, int channel, const QVariant& value);
    void on_deck_selected(AUDIOEnum property, int channel, const QVariant& value);
    void on_flag(AUDIOEnum property, int channel, const QVariant& value);
    void on_record_state(AUDIOEnum property, int channel, const QVariant& value);
    void on_arranger_pattern(AUDIOEnum property, int channel, const QVariant& value);
    void on_pitch_bend(AUDIOEnum property, int channel, const QVariant& value);
    void on_effect_bank_status(AUDIOEnum property, int channel, const QVariant& value);
    void on_effects(AUDIOEnum property, int channel, const QVariant& value);
    void on_samples(AUDIOEnum property, int channel, const QVariant& value);
    void on_loop(AUDIOEnum property, int channel, const QVariant& value);
    void on_band_fader(AUDIOEnum property, int channel, const QVariant& value);
    void on_scratch_mode(AUDIOEnum property, int channel, const QVariant& value);
    void on_mic(AUDIOEnum property, int channel, const QVariant& value);
    void on_midi_signal(AUDIOEnum property, int channel, const QVariant& value);

    QImage image_normal;
    QImage image_hover;
    QImage image_pressed;
    QImage image_selected;
    QImage image_selected_hover;
    QImage image_selected_pressed;
    QImage image_custom;
    QImage deck_colour_image;
    QBitmap clip_mask;
    QBitmap deck_mask;
    bool pressed = false;
    bool deck_playing[2] = {false, false};
    action_binding action_default;
    action_binding action_leftclick;
    action_binding action_rightclick;
    action_binding action_dblclick;
    int pressed_button = 0;
    QSize skin_size{-1, -1};
    QPoint skin_pos{0, 0};
    bool show_custom = false;
    textzone_view* caption = nullptr;
    AUDIOEffectBankReport effects;
    AUDIOSamples samples;
    int panel_channel = 0;
    QMenu* sample_menu = nullptr;
    AudioMediaInfo media_info;
    QTimer pitch_timer;
    QTimer midi_signal_timer;
    double zoom = 1.0;
};

} // namespace dj::view
