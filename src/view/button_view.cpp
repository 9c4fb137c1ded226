/*
 * Runs one skin button: it picks the picture to paint, turns mouse presses into bus actions and
 * mirrors engine reports in its checked state. A press goes through handleClick, where
 * prepare_press settles what do_action sends; the release sends the undo of a temporary value.
 * Reports are looked up in a handler table and change the checked state or refresh the records
 * (media_info, effects, samples) that later presses read. The pressed flag ties press and release
 * together, and menus and dialogs clear it because they take the release.
 */
#include "view/button_view.h"

#include "app/bus/AudioProperty.h"
#include "app/bus/UIDJError.h"
#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/helpers.h"
#include "app/nametables.h"
#include "app/panels.h"
#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "app/bus/AudioAnalyzeData.h"
#include "model/button.h"
#include "model/textzone.h"
#include "view/display_widgets.h"
#include "view/skin_geometry.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dj::view {

// The list ends with 213, the stop value of inList. Buttons with these actions get no yellow tint
// in learn mode, and their presses are ignored while it is on.
const int unlearnableButton[4] = {UI_sample_load, UI_sample_save, UI_arranger_sample_load, 213};

// A null pointer counts as nothing playing; otherwise the array must hold two entries.
bool isPlaying(bool* flags)
{
    return flags && (flags[0] || flags[1]);
}

namespace {

// The scan stops only at 213, so a list passed here must end with it, or the loop reads past the
// array. 213 itself is therefore reported as absent.
bool inList(const int* list, int action)
{
    for (; *list != 213; ++list)
        if (*list == action)
            return true;
    return false;
}

// Actions whose checked state only the engine's reports change.
const int kSelfManagedPress[] = {
    1, 9, 10, 11, 12, 13, 14, 16, 20, 26, 27, 28, 29, 30, 31, 32, 37, 38, 40, 41, 43, 44, 49, 50, 51, 52,
    53, 54, 55, 56, 58, 59, 60, 66, 67, 68, 69, 77, 78, 94, 98, 99, 100, 102, 105, 113, 116, 126, 128, 129,
    130, 131, 133, 136, 137, 138, 143, 164, 175, 182, 185, 186, 190, 193, 199, 201, 202, 209, 213};

// 52, 54 and 182 are in the press list but excluded here: their press only repaints, while their
// release is still handed to QAbstractButton.
bool selfManagedRelease(int action)
{
    return action != 52 && action != 54 && action != 182 && inList(kSelfManagedPress, action);
}

// Actions sent when the button is let go rather than when it goes down.
bool releaseFired(int action)
{
    return action == UI_minimize || action == UI_maximize || action == UI_about || action == UI_settings
        || action == UI_show_panel;
}

bool unlearnable(int action)
{
    return inList(unlearnableButton, action);
}

// One provider shared by all buttons, created on first use, so it can be set before a button
// exists. The reference lets setSampleListProvider replace it in place.
button_view::SampleListProvider& sampleProvider()
{
    static button_view::SampleListProvider provider;
    return provider;
}

const char* kPlainMenuStyle =
    "QMenu {background:#1f1c1e;color:white;}QMenu::item{background:#1f1c1e;color:white;}"
    "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
    "QMenu::item:disabled{background:gray;}";

const char* kIndicatorStyle =
    "QMenu::indicator:exclusive:unchecked {image: url(:/sampler/checkbox_normal_settings.png);\t}"
    "QMenu::indicator:exclusive:unchecked:selected {image: url(:/sampler/checkbox_normal_settings.png);}"
    "QMenu::indicator:exclusive:checked {image: url(:/sampler/checkbox_selected_settings.png);}"
    "QMenu::indicator:exclusive:checked:selected {image: url(:/sampler/checkbox_selected_settings.png);}";

bool any_of_actions(int action, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), action) != list.end();
}

// A variant that can't convert gives a default T, so the handlers carry on with an empty record
// instead of stopping.
template <typename T>
T readPayload(const QVariant& v)
{
    if (v.canConvert<T>())
        return v.value<T>();
    return T();
}

// The channel factors of a source button's four sources (player, sampler, sequencer,
// external source).
const int kSourceLevels[4] = {100, 1000, 10000, 100000};

// The BPM buttons keep the loaded track's media record of their own deck.
bool keepsMediaInfo(const action_binding& binding, int channel)
{
    // These four are the actions whose press reads media_info in prepare_press. An action added
    // there must be added here too, or its record stays empty.
    return binding.chann == channel && any_of_actions(binding.action, {142, 151, 152, 153});
}

// How a button's checked state reads a reported value.
enum class Reading { Flag, NotFlag, IntIsOne, On, Off };

bool readFlag(Reading reading, const QVariant& value)
{
    // On and Off ignore the value: for a pair of start and stop reports, which of the two arrived
    // is already the answer.
    switch (reading) {
    case Reading::Flag:
        return value.toBool();
    case Reading::NotFlag:
        return !value.toBool();
    case Reading::IntIsOne:
        return value.toInt() == 1;
    case Reading::On:
        return true;
    case Reading::Off:
        return false;
    }
    return false;
}

// Buttons whose checked state follows one reported flag of their deck.
struct FlagFollower {
    // A row applies when the report is this property and the button's default action is the one
    // below; reading then turns the value into checked or unchecked.
    AUDIOEnum property;
    int action;
    Reading reading;
};

// A property may have several rows: AUDIO_arranger_playing with true checks buttons 128 and 130
// and unchecks 129. on_flag stops at the first row that fits, so a pair of property and action
// belongs here once. A property added here also needs an on_flag row in property_handler, or its
// rows are not read.
const FlagFollower kFlagFollowers[] = {
    {AUDIO_cueing, 15, Reading::Flag},
    {AUDIO_key_lock, 113, Reading::Flag},
    {AUDIO_pitch_reset_start, 30, Reading::On},
    {AUDIO_pitch_reset_stop, 30, Reading::Off},
    {AUDIO_kill_low, 37, Reading::IntIsOne},
    {AUDIO_kill_mid, 40, Reading::IntIsOne},
    {AUDIO_kill_high, 43, Reading::IntIsOne},
    {AUDIO_reverse, 126, Reading::IntIsOne},
    {AUDIO_arranger_playing, 128, Reading::Flag},
    {AUDIO_arranger_playing, 130, Reading::Flag},
    {AUDIO_arranger_playing, 129, Reading::NotFlag},
    {AUDIO_pfl_select, 136, Reading::Flag},
    {AUDIO_crossfader_source_left, 137, Reading::Flag},
    {AUDIO_crossfader_source_right, 138, Reading::Flag},
    {AUDIO_easy_loop_mode, 164, Reading::Flag},
    {AUDIO_deck_in_sync, 13, Reading::Flag},
    {AUDIO_smart_cueing, 176, Reading::Flag},
    {AUDIO_macro_fx_on, 185, Reading::Flag},
    {AUDIO_macro_fx_on, 187, Reading::Flag},
    {AUDIO_macro_fx_on, 186, Reading::NotFlag},
    {AUDIO_pass_filter_on, 190, Reading::Flag},
    {AUDIO_key_knob_on, 193, Reading::Flag},
    {AUDIO_bpm_tap_listening, 199, Reading::Flag},
    {AUDIO_deck_recording, 202, Reading::Flag},
    {AUDIO_magic_fade_on, 209, Reading::Flag},
};

} // namespace

// Builds the button from a skin element. Without a texture or a model it stops once the geometry
// is set: the pictures stay null, so nothing is painted, and init_common is not reached, so
// neither the timers nor the settings signal are connected.
button_view::button_view(QWidget* parent, const dj::model::button* model, QImage* texture)
    : QPushButton(parent)
{
    // The timers are members with a parent. Their destructors run before the base class deletes
    // its children and take them off the child list, so they are not deleted twice.
    pitch_timer.setParent(this);
    midi_signal_timer.setParent(this);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    if (model) {
        skin_pos = skin_relative_pos(parent, model->pos);
        skin_size = model->size;
    }
    // Negative sides are raised to 0, so an unset size of -1 by -1 becomes an empty rectangle.
    setGeometry(QRect(skin_pos, skin_size.expandedTo(QSize(0, 0))));
    if (!texture || !model) {
        qDebug() << "button_view" << "Fatal error: skin must not be NULL";
        return;
    }

    image_normal = cut_picture(texture, model->normal, skin_size);
    // Missing pictures fall back along a chain: pressed to hover, hover to normal. The two
    // selected variants below both fall back straight to the selected picture, so a checked button
    // does not borrow an unchecked look.
    image_hover = picture_present(model->hover) ? cut_picture(texture, model->hover, skin_size) : image_normal;
    image_pressed = picture_present(model->pressed) ? cut_picture(texture, model->pressed, skin_size) : image_hover;
    image_selected = cut_picture(texture, model->selected, skin_size);
    image_selected_hover = picture_present(model->seleted_hover)
                               ? cut_picture(texture, model->seleted_hover, skin_size)
                               : image_selected;
    image_selected_pressed = picture_present(model->seleted_pushed)
                                 ? cut_picture(texture, model->seleted_pushed, skin_size)
                                 : image_selected;
    image_custom = cut_picture(texture, model->custom, skin_size);
    if (picture_present(model->mask))
        clip_mask = QBitmap::fromImage(cut_picture(texture, model->mask, skin_size));
    if (picture_present(model->deck_mask))
        deck_mask = QBitmap::fromImage(cut_picture(texture, model->deck_mask, skin_size));
    const QRect mr = model->mask_rect;
    // The rectangle must span at least one pixel each way. A default QRect has left 0 and right
    // -1, so it fails the first test and adds no shape.
    if (mr.left() <= mr.right() && mr.top() <= mr.bottom() && mr.width() >= 1 && mr.height() >= 1
        && !(mr == QRect(0, 0, 0, 0)))
        add_mask_shape(clip_mask, skin_size, mr, model->elliptic);

    // action_default identifies the button to engine reports, the deck colour and the timers; the
    // three click bindings below hold what a mouse press sends.
    action_default = model->main_binding();
    action_leftclick = model->leftclick;
    action_rightclick = model->rightclick;
    action_dblclick = model->dblclick;

    const UIActionEnum a = action_default.action;
    // A selected picture of any kind makes the button checkable, since then there is a checked
    // look to show. The tests below override this for single actions.
    setCheckable(!image_selected.isNull() || !image_selected_hover.isNull() || !image_selected_pressed.isNull());
    if (a == UI_settings)
        setCheckable(false);
    if (a == UI_close || a == UI_reset_first_beat_notPlaying) {
        // The first-beat button has to be checkable even without selected pictures:
        // follows_channel turns down a button that isn't, on_transport would then return before
        // noting that the deck plays, and the check in prepare_press would let the action through.
        setCheckable(true);
        deck_playing[0] = deck_playing[1] = false;
    }
    if (a == 109 || a == 110) {
        // Created once and refilled by show_sample_popup. The pop-up does not block, so the choice
        // arrives later through the triggered signal.
        sample_menu = new QMenu(this);
        sample_menu->setStyleSheet(QStringLiteral(
            "QMenu {background:#1f1c1e;color:#c5c5c5;font: 28px \"OSP-DIN\";}"
            "QMenu::item{background:#1f1c1e;color:#c5c5c5;}"
            "QMenu::item:selected{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
            "QMenu::item:disabled{background:gray;}"));
        connect(sample_menu, &QMenu::triggered, this, &button_view::loadSample);
    }
    // Its lamp follows AUDIO_bpm_tap_listening through on_flag, which passes over buttons that are
    // not checkable.
    if (a == UI_BPM_tap_listen_toggle)
        setCheckable(true);

    if (!model->text.text.isEmpty()) {
        // The caption is a text zone with a single text, placed at the button's position plus the
        // text's offset. Its width is limited to the button's: a text 80 wide on a button 60 wide
        // gets 60. Its height is the button's own.
        dj::model::textzone zone;
        zone.pos = model->pos + QPoint(model->text.dx, model->text.dy);
        zone.size = QSize(std::min(model->text.width, skin_size.width()), skin_size.height());
        zone.chan = action_default.chann;
        zone.texts = {model->text};
        caption = new textzone_view(this, &zone, texture);
        caption->show();
    }

    // An action outside the table gives an empty word instead of an out-of-range read.
    auto keyword = [](UIActionEnum act) {
        return QString::fromLatin1(int(act) >= 0 && int(act) < int(UIActions.size()) ? UIActions[act].keyword : "");
    };
    // The keywords are joined without separators, so changing the order or the fixed words changes
    // the name other code would have to look up.
    setObjectName(QStringLiteral("button_view leftclick") + keyword(action_leftclick.action)
                  + QStringLiteral("rightclick") + keyword(action_rightclick.action) + QStringLiteral("dblclick")
                  + keyword(action_dblclick.action));
    if (int(action_leftclick.action) >= 0 && int(action_leftclick.action) < int(UIActions.size()))
        setToolTip(QCoreApplication::translate("ActionString", UIActions[action_leftclick.action].help));
    init_common(parent);
}

// The last step of both constructors. It has to come after action_default is set, because the lamp
// timer is wired only for UI_midi_signal and panel_channel starts from the button's own channel.
void button_view::init_common(QWidget*)
{
    connect(&global_settings, &app_settings::settings_changed, this, &button_view::app_settings_changed);
    // While a pitch button is held, this timer repeats its action every 100 ms.
    pitch_timer.setInterval(100);
    pitch_timer.setSingleShot(false);
    connect(&pitch_timer, &QTimer::timeout, this, &button_view::pitch_timer_timedout);
    if (action_default.action == UI_midi_signal) {
        // Single shot: it puts the signal lamp out once, 100 ms after the latest signal.
        midi_signal_timer.setSingleShot(true);
        midi_signal_timer.setInterval(100);
        connect(&midi_signal_timer, &QTimer::timeout, this, &button_view::midi_signal_timer_timedout);
    }
    // Neutral factor: until a zoom action arrives, UI_moveGrid sends its step unchanged.
    zoom = 1.0;
    panel_channel = action_default.chann;
}

button_view::~button_view() = default;

// Takes effect for all buttons at once. With an empty provider the sample pop-up finds no paths
// and does not open.
void button_view::setSampleListProvider(SampleListProvider provider)
{
    sampleProvider() = std::move(provider);
}

// Builds the button from text fields split at semicolons: 0 is the picture base name, 1 the
// channel, 2 the action, 3 the value, and 4 to 11 describe the caption. With fewer than four
// fields the bindings and pictures stay at their defaults. The button then connects itself to the
// named skin.
button_view::button_view(QWidget* parent, QString descriptor)
    : QPushButton(parent)
{
    pitch_timer.setParent(this);
    midi_signal_timer.setParent(this);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    const QStringList f = descriptor.split(QLatin1Char(';'));
    // A missing field reads as an empty string, so a short descriptor is not read past its end.
    auto field = [&](int i) { return i < f.size() ? f.at(i) : QString(); };
    if (f.size() >= 4) {
        action_binding b;
        b.chann = int(get_channel_id_by_name(field(1)));
        b.action = get_action_id_by_name(field(2));
        b.value = get_value_by_string_value(field(3));
        // A semicolon inside the value would split the descriptor, so this action writes it as an
        // apostrophe, turned back here: A'B becomes A;B.
        if (b.action == UI_panel_select_menu)
            b.value.text.replace(QLatin1Char('\''), QLatin1Char(';'));
        // The pictures share this base and differ by suffix. Missing ones fall back in the same
        // way as in the skin constructor.
        const QString base = QStringLiteral(":/ResSkin/res/res_skin/") + field(0);
        image_normal = QImage(base + QStringLiteral("_normal.png"));
        const QImage hover(base + QStringLiteral("_hover.png"));
        image_hover = hover.isNull() ? image_normal : hover;
        const QImage pushed(base + QStringLiteral("_pressed.png"));
        image_pressed = pushed.isNull() ? image_hover : pushed;
        image_selected = QImage(base + QStringLiteral("_selected.png"));
        const QImage selHover(base + QStringLiteral("_selected_hover.png"));
        image_selected_hover = selHover.isNull() ? image_selected : selHover;
        const QImage selPushed(base + QStringLiteral("_selected_pressed.png"));
        image_selected_pressed = selPushed.isNull() ? image_selected : selPushed;
        image_custom = QImage(base + QStringLiteral("_custom.png"));
        // Equal minimum and maximum fix the button at its picture's size, so a layout can't
        // stretch it.
        setMinimumSize(image_normal.size());
        setMaximumSize(image_normal.size());
        // There is one binding for all clicks, so right and double clicks send what a left click
        // sends.
        action_default = action_leftclick = action_rightclick = action_dblclick = b;
    }
    const UIActionEnum a = action_default.action;
    setCheckable(!image_selected.isNull() || !image_selected_hover.isNull() || !image_selected_pressed.isNull());
    if (a == UI_settings)
        setCheckable(false);
    if (a == UI_close || a == UI_reset_first_beat_notPlaying || a == UI_BPM_tap_listen_toggle)
        setCheckable(true);
    if (!field(4).isEmpty()) {
        // Puts the fields into the order of the text zone's own descriptor: field 11 moves ahead
        // of 7 and 8, which are the caption's width and height.
        const QString text = QStringLiteral("0;") + field(1) + QStringLiteral(";1;") + field(4) + QLatin1Char(';')
                             + field(5) + QLatin1Char(';') + field(6) + QStringLiteral(";1;1;") + field(11)
                             + QLatin1Char(';') + field(7) + QLatin1Char(';') + field(8) + QStringLiteral(";0;0");
        caption = new textzone_view(this, text);
        // x and y come from fields 9 and 10, width and height from 7 and 8. A missing or
        // non-numeric field counts as 0.
        caption->setGeometry(field(9).toInt(), field(10).toInt(), field(7).toInt(), field(8).toInt());
        caption->show();
    }
    if (int(action_leftclick.action) >= 0 && int(action_leftclick.action) < int(UIActions.size()))
        setToolTip(QCoreApplication::translate("ActionString", UIActions[action_leftclick.action].help));
    init_common(parent);
    // The hub is known only as a QObject, so the connection is made by signature text. A changed
    // signature still compiles and fails only at run time. Without a hub the button's errors are
    // not connected here.
    if (QObject* hub = wire_to_named_skin(this))
        connect(this, SIGNAL(send_error(DJErrorEnum,int,QVariant)), hub,
                SLOT(received_error(DJErrorEnum,int,QVariant)));
}

const QImage& button_view::currentPicture() const
{
    // The custom picture goes before all others, whatever the checked or mouse state;
    // on_arranger_step uses it to mark the current step.
    if (show_custom && !image_custom.isNull())
        return image_custom;
    // isDown alone is not enough: self-managed presses are not passed to QAbstractButton, which
    // therefore does not mark the button down. For those, the own pressed flag counts while the
    // pointer is over the button.
    const bool held = isDown() || (pressed && underMouse());
    const bool over = underMouse();
    if (isChecked())
        return held ? image_selected_pressed : (over ? image_selected_hover : image_selected);
    return held ? image_pressed : (over ? image_hover : image_normal);
}

void button_view::paintEvent(QPaintEvent*)
{
    const QImage& picture = currentPicture();
    // Without a picture nothing is drawn, neither the deck colour nor the learn tint.
    if (picture.isNull() || picture.width() == 0)
        return;
    QPainter p(this);
    // The deck colour goes underneath, so it shows only where the picture is transparent.
    if (!deck_colour_image.isNull())
        p.drawImage(rect(), deck_colour_image);
    p.drawImage(rect(), picture);
    // Painted last, half transparent, over buttons that can be learned.
    if (learn_mode_on() && !unlearnable(action_default.action))
        p.fillRect(rect(), QColor(255, 255, 0, 100));
}

void button_view::resize_received(float x_scale, float y_scale)
{
    // Scales from the stored skin rectangle and not from the current geometry, so repeated resizes
    // add up no rounding errors and a factor of 1 restores the original.
    setGeometry(skin_scaled_rect(skin_pos, skin_size, x_scale, y_scale));
    if (!clip_mask.isNull())
        setMask(scaled_mask(clip_mask, size()));
    if (caption)
        caption->resize_received(x_scale, y_scale);
    // The deck colour layer is made at the button's size, so it is rebuilt for the new one.
    app_settings_changed(SETTINGS_SKIN);
}

void button_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_SKIN) {
        if (deck_mask.isNull())
            return;
        deck_colour_image = deck_colour_layer(deck_mask, size(), action_default.chann);
        repaint();
    } else if (category == SETTINGS_RECORD) {
        // Goes on only when the panel last shown for this button was its fourth source. For
        // channel 1 that means panel_channel is 100000; the panel is then asked for again with the
        // fourth part of the text.
        if (action_default.action != UI_panel_select_menu || panel_channel != action_default.chann * 100000)
            return;
        const QStringList parts = action_default.value.text.split(QLatin1Char('|'));
        control_value v;
        v.kind = VALUE_string;
        v.text = parts.size() >= 4 ? parts.at(3) : QString();
        emit do_action(UI_show_panel, action_default.chann * 100000, v);
    }
}

void button_view::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::ArrowCursor);
    // The hover picture depends on underMouse, so crossing the edge needs a repaint.
    update();
    QPushButton::enterEvent(event);
}

void button_view::leaveEvent(QEvent* event)
{
    // The press goes on while the pointer is outside: the button holds the mouse, so its
    // release still arrives here and undoes a temporary value.
    update();
    QPushButton::leaveEvent(event);
}

bool button_view::event(QEvent* event)
{
    // Touch events are off: the toolkit turns a touch into the mouse press and release the
    // button acts on. A touch begin that still reaches a button marks the touch screen used.
    if (event->type() == QEvent::TouchBegin && !global_settings.touch_used)
        global_settings.setTouchUsed();
    // When the window loses focus or the button is hidden during a press, the release may not
    // arrive. Ending the press here keeps a temporary value from staying set.
    if (pressed && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide))
        abandon_press();
    return QPushButton::event(event);
}

// Ends a press without its release actions: it clears the state, stops the pitch repeat and sends
// only the undo of a temporary value. Calling it without a press does nothing.
void button_view::abandon_press()
{
    if (!pressed)
        return;
    // Cleared before anything is emitted, so a call that comes back here during do_action returns
    // at once.
    pressed = false;
    action_binding* b = pressed_button == 2 ? &action_rightclick : pressed_button == 1 ? &action_leftclick : nullptr;
    pressed_button = 0;
    setDown(false);
    if (pitch_timer.isActive())
        pitch_timer.stop();
    if (!b)
        return;
    b->value.pressed = false;
    // A double click is recorded as button 1 as well, so either of the two bindings may have been
    // marked by the press.
    if (b == &action_leftclick)
        action_dblclick.value.pressed = false;
    // Release-fired actions and UI_midi_signal sent nothing when the button went down, so there is
    // nothing to undo. In learn mode the undo is left out too.
    if (b->value.temporary && !learn_mode_on() && !releaseFired(b->action) && b->action != UI_midi_signal)
        emit do_action(b->action, b->chann, b->value);
    update();
}

void button_view::mousePressEvent(QMouseEvent* event)
{
    handleClick(event, false);
}

void button_view::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a quick pair here instead of to mousePressEvent; by then the
    // first press has already sent its left-click action.
    handleClick(event, true);
}

// Chooses the binding by mouse button, marks the press, lets prepare_press settle the message and
// sends it. The flag has to be set before prepare_press: a menu or dialog opened there clears it,
// and that is how the end of this method learns that no release will follow.
void button_view::handleClick(QMouseEvent* event, bool double_click)
{
    if (pressed) {
        // A press while another is held is ignored; but when the held mouse button is no
        // longer down its release went elsewhere, and this press must not be lost.
        const Qt::MouseButton held = pressed_button == 2 ? Qt::RightButton : Qt::LeftButton;
        if (event->buttons() & held)
            return;
        abandon_press();
    }
    action_binding* binding = nullptr;
    if (event->button() == Qt::RightButton) {
        pressed_button = 2;
        binding = &action_rightclick;
    } else if (event->button() == Qt::LeftButton) {
        pressed_button = 1;
        binding = double_click ? &action_dblclick : &action_leftclick;
    } else {
        pressed_button = 0;
        return;
    }
    const bool learn = learn_mode_on();
    // Returning before pressed is set makes the matching release a no-op too.
    if (learn && unlearnable(binding->action))
        return;
    // Has to be set before the toolkit handlers below: QWidget's double-click handler calls
    // mousePressEvent, and the nested handleClick returns because it finds this press still held.
    pressed = true;
    // Such a button only shows incoming signals: its press sends nothing, and on_midi_signal
    // lights it.
    if (binding->action == UI_midi_signal)
        return;
    // QAbstractButton would toggle the checked state at the end of the click. Where the engine's
    // report decides that state, the press only repaints.
    if (isCheckable() && inList(kSelfManagedPress, binding->action))
        update();
    else if (double_click)
        QWidget::mouseDoubleClickEvent(event);
    else
        QAbstractButton::mousePressEvent(event);
    // Set before the value is copied, so the message goes out as a press.
    binding->value.pressed = true;
    if (releaseFired(binding->action))
        return;

    // Starting values for the message. prepare_press may change them, and the source menu replaces
    // all three.
    UIActionEnum action = binding->action;
    int channel = binding->chann;
    control_value value = binding->value;
    // False means there is nothing to send now: a dismissed menu or dialog, a choice that comes
    // later from the pop-up, or a first beat refused on a playing deck.
    if (!prepare_press(*binding, event->globalPosition().toPoint(), action, channel, value))
        return;
    // A menu or dialog the press opened took its release: the press ended there.
    const bool endedByMenu = !pressed;
    if (learn)
        global_settings.notify_learn_control(action, channel, value);
    emit do_action(action, channel, value);
    if (endedByMenu) {
        // No release will come to undo a temporary value: it is undone now (it stayed set
        // for good).
        binding->value.pressed = false;
        // The undo reuses the action and channel just sent and not those of the binding, since a
        // menu may have redirected them.
        if (value.temporary && !learn) {
            value.pressed = false;
            emit do_action(action, channel, value);
        }
    }
}

// Gives the message its final content, through a menu, a file dialog or the records kept from
// reports. Choices are stored in the binding and stay for the next press, so the loop menu ticks
// the length chosen last. Only the source menu writes straight to the out parameters.
bool button_view::prepare_press(action_binding& b, QPoint at, UIActionEnum& action, int& channel,
                                control_value& value)
{
    switch (b.action) {
    case UI_pitch:
        // The press itself sends once; restarting the timer puts the first repeat a full interval
        // later.
        pitch_timer.stop();
        pitch_timer.start();
        break;
    case UI_effect_select:
        // Before the first effect report there is no list to show, and the binding's value is sent
        // as it is.
        if (effects.effects.isEmpty())
            break;
        if (b.value.kind == VALUE_increment || b.value.kind == VALUE_decrement) {
            // Slots are numbered from 1. With two reported slots, number 2 gives index 1 and sends
            // the current effect along, while number 3 gives index 2, outside the list, and sends
            // 0.
            const double slot = b.value.number - 1;
            b.value.extra = (slot >= 0 && slot < effects.slotList.size()) ? effects.current : 0;
        } else if (b.value.kind == VALUE_set) {
            run_effect_menu(b, at);
        }
        break;
    case UI_loop_select:
        // The result is not used: after a dismissed menu the press goes on with the length already
        // in the binding. The sample menu below ends the press instead.
        run_loop_menu(b, at);
        break;
    case UI_sample_select:
        // Without reported samples no menu opens, and the binding's own number is sent.
        if (!samples.samples.isEmpty() && !run_slot_menu(b, at))
            return false;
        break;
    case 109:
    case 110: // the sample pop-up sends later, from loadSample
        show_sample_popup(at);
        return false;
    case UI_panel_select_menu:
        return run_source_menu(b, at, action, channel, value);
    case UI_sample_load:
    case UI_sample_save:
    case UI_arranger_sample_load:
        if (!run_file_dialog(b))
            return false;
        break;
    case 142: // resetBPM
        // The path is filled in only for a loaded track whose BPM is known.
        if (!media_info.path.isEmpty() && media_info.bpm > 0)
            b.value.text = media_info.path;
        break;
    case UI_moveGrid:
        // Recomputed from the default binding on every press, so the zoom does not build up: a
        // step of 2 at zoom 3 sends 6 each time, not 6 and then 18.
        b.value.kind = action_default.value.kind;
        b.value.number = action_default.value.number * zoom;
        break;
    case 151:
    case 152:
    case 153: // double, divide and modify the BPM of the loaded track
        // The track is named by path together with its kept BPM, both from the latest reports for
        // this deck.
        b.value.text = media_info.path;
        b.value.extra = QVariant::fromValue(float(media_info.bpm));
        break;
    case UI_reset_first_beat_notPlaying:
        // While the deck plays, an error report goes out in place of the action. The range test on
        // the channel also protects the array index.
        if ((b.chann == 1 || b.chann == 2) && deck_playing[b.chann - 1]) {
            UIDJError e;
            e.code = DJErrorEnum(8);
            e.text = tr("Playing Deck %1, Stop deck to set First Beat position!").arg(b.chann);
            e.priority = 95;
            e.channel = b.chann;
            emit send_error(DJErrorEnum(8), b.chann, QVariant::fromValue(e));
            return false;
        }
        break;
    default:
        break;
    }
    action = b.action;
    channel = b.chann;
    value = b.value;
    return true;
}

// Runs the menu in a nested event loop and returns null when it is dismissed. Reports are still
// handled meanwhile, so callers must not count on members such as effects or samples being
// unchanged afterwards.
QAction* button_view::exec_menu(QMenu& menu, QPoint at)
{
    menu.setAttribute(Qt::WA_AcceptTouchEvents, false);
    QAction* chosen = menu.exec(at);
    // The menu took the release of this press: the press is over, so the next click counts.
    pressed = false;
    setDown(false);
    return chosen;
}

// Entry i stands for 2 to the power i: entry 0 is 1, entry 3 is 8, entry 9 is 512. UILoopLengths
// must hold a label for each of the ten.
bool button_view::run_loop_menu(action_binding& b, QPoint at)
{
    QMenu menu(this);
    for (int i = 0; i < 10; ++i) {
        QAction* entry = menu.addAction(QString::fromLatin1(UILoopLengths[i]));
        entry->setCheckable(true);
        // Comparing doubles exactly works here, since powers of two have no rounding error.
        entry->setChecked(std::ldexp(1.0, i) == b.value.number);
        entry->setData(i);
    }
    QAction* chosen = exec_menu(menu, at);
    if (chosen) {
        b.value.kind = VALUE_set;
        b.value.number = std::ldexp(1.0, chosen->data().toInt());
    }
    return chosen != nullptr;
}

void button_view::run_effect_menu(action_binding& b, QPoint at)
{
    const double slot = b.value.number - 1;
    int current = 0;
    if (slot >= 0 && slot < effects.slotList.size())
        current = effects.slotList.at(int(slot));
    // Effects in use in another of the first four slots are left out; "No Effect" stays.
    const int watched = int(std::min<qsizetype>(4, effects.slotList.size()));
    QMenu menu(this);
    menu.setStyleSheet(QString::fromLatin1(kPlainMenuStyle));
    for (int i = 0; i < effects.effects.size(); ++i) {
        const QString& name = effects.effects.at(i).name;
        // With slots 0, 3, 5, 0, 7 and a button for slot 2, current is 3. Effect 5 is left out as
        // used by slot 3, effect 3 stays as the button's own, and 7 stays because the fifth slot
        // is not watched.
        const bool inUse = std::find(effects.slotList.cbegin(), effects.slotList.cbegin() + watched, i)
                           != effects.slotList.cbegin() + watched;
        if (inUse && i != current && name != QLatin1String("No Effect"))
            continue;
        QAction* entry = menu.addAction(name);
        entry->setCheckable(true);
        // The index shown is the one sent, whatever reports arrive while the menu is open.
        entry->setData(i);
    }
    QAction* chosen = exec_menu(menu, at);
    b.value.kind = VALUE_set;
    // A dismissed menu sends the effect the slot had when the menu opened.
    b.value.extra = chosen ? chosen->data().toInt() : current;
}

// Offers the reported samples, with a tick on those playing, and stores the chosen number counted
// from 1. False means the menu was dismissed and the binding is unchanged.
bool button_view::run_slot_menu(action_binding& b, QPoint at)
{
    QMenu menu(this);
    for (int i = 0; i < samples.samples.size(); ++i) {
        const AUDIOSample& s = samples.samples.at(i);
        QAction* entry = menu.addAction(QString::number(i + 1) + QStringLiteral(": ") + s.name);
        entry->setCheckable(true);
        entry->setChecked(s.playing);
        entry->setData(i + 1);
    }
    QAction* chosen = exec_menu(menu, at);
    if (!chosen)
        return false;
    b.value.kind = VALUE_set;
    b.value.number = chosen->data().toInt();
    return true;
}

// Asks for a file to open or, for UI_sample_save, to write, and puts the chosen path in the
// binding's extra value. False means no file was chosen.
bool button_view::run_file_dialog(action_binding& b)
{
    QString caption = tr("Load sample");
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString filter;
    QString suffix;
    if (b.action == UI_sample_save) {
        caption = tr("Save sample");
        mode = QFileDialog::AcceptSave;
        filter = QStringLiteral("Wave files (*.wav)");
        suffix = QStringLiteral(".wav");
    } else if (b.action == UI_arranger_sample_load) {
        caption = tr("Load Sequencer sample");
    }
    QFileDialog dialog(this, caption);
    dialog.setLabelText(QFileDialog::FileType, tr("Type"));
    dialog.setAcceptMode(mode);
    dialog.setDirectory(b.action == UI_arranger_sample_load ? FileUtils::getArrangerSamplesDir()
                                                            : FileUtils::getSamplesDir());
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    // A name typed without an ending gets this one when saving.
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    const int result = dialog.exec();
    // The dialog took the release of this press.
    pressed = false;
    setDown(false);
    // The test for an empty selection has to come before first(), which needs at least one entry.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    b.value.extra = dialog.selectedFiles().first();
    return true;
}

// Lets the user pick one of the four sources and builds the message from the channel factor and
// the matching part of the text. The binding is left alone, because its whole text is split again
// on the next press.
bool button_view::run_source_menu(action_binding& b, QPoint at, UIActionEnum& action, int& channel,
                                  control_value& value)
{
    QMenu menu(this);
    menu.setStyleSheet(QString::fromLatin1(kPlainMenuStyle) + QString::fromLatin1(kIndicatorStyle));
    const QString names[4] = {tr("&Track Player"), tr("&Sampler"), tr("&Sequencer"), tr("&External Source")};
    for (int i = 0; i < 4; ++i)
        menu.addAction(names[i])->setData(i);
    QAction* chosen = exec_menu(menu, at);
    if (!chosen)
        return false;
    const int i = chosen->data().toInt();
    const QStringList parts = b.value.text.split(QLatin1Char('|'));
    action = UI_panel_select_menu;
    // The factor puts the source into the channel: for deck 2 the sampler, entry 1, gives 2000 and
    // takes the second part, so A|B|C|D yields B.
    channel = b.chann * kSourceLevels[i];
    // Starts from a fresh value, so only the text part is taken over from the binding.
    value = control_value();
    value.kind = VALUE_string;
    value.text = parts.size() > i ? parts.at(i) : QString();
    return true;
}

void button_view::show_sample_popup(QPoint at)
{
    // Buttons built from a descriptor have no pop-up menu.
    if (!sample_menu)
        return;
    // clear also deletes the entries of the last showing, which the menu owns.
    sample_menu->clear();
    const QStringList paths = sampleProvider() ? sampleProvider()() : QStringList();
    // With no paths nothing opens and the press stays held, so the ordinary release ends it.
    if (paths.isEmpty())
        return;
    for (const QString& path : paths) {
        QAction* entry = sample_menu->addAction(path);
        entry->setCheckable(true);
        entry->setChecked(false);
    }
    // A pop-up: the press ends here, and the choice is sent by loadSample.
    pressed = false;
    setDown(false);
    // popup returns at once, unlike exec. The menu opens 25 pixels to the right of the pointer.
    sample_menu->popup(at + QPoint(25, 0));
}

void button_view::mouseReleaseEvent(QMouseEvent* event)
{
    // Either a menu or dialog has already ended the press, or it was not accepted in the first
    // place.
    if (!pressed)
        return;
    const int released = event->button() == Qt::RightButton ? 2 : event->button() == Qt::LeftButton ? 1 : 0;
    // The release of another mouse button ends the press without its release actions; a
    // temporary value is still undone.
    if (released != pressed_button) {
        abandon_press();
        return;
    }
    pressed = false;
    action_binding* b = released == 2 ? &action_rightclick : released == 1 ? &action_leftclick : nullptr;
    if (!b)
        return;
    if (b->action == UI_midi_signal) {
        update();
        return;
    }
    // A self-managed button is only raised. Passing the release on is what lets the toolkit finish
    // the click and toggle a checkable button.
    if (isCheckable() && selfManagedRelease(b->action)) {
        setDown(false);
        update();
    } else {
        QAbstractButton::mouseReleaseEvent(event);
    }
    if (releaseFired(b->action)) {
        // The value still carries the pressed flag set in handleClick, so receivers see a press.
        // In learn mode the control is only announced and the action is not carried out.
        if (learn_mode_on())
            global_settings.notify_learn_control(b->action, b->chann, b->value);
        else
            emit do_action(b->action, b->chann, b->value);
        return;
    }
    // Cleared before the emit below, because this flag is what tells the undo from the press.
    b->value.pressed = false;
    if (b->action == UI_pitch && pitch_timer.isActive())
        pitch_timer.stop();
    if (b->value.temporary && !learn_mode_on())
        emit do_action(b->action, b->chann, b->value);
}

void button_view::pitch_timer_timedout()
{
    // The repeats are sent from the default binding, whichever click binding started the timer.
    if (pressed && action_default.action == UI_pitch)
        emit do_action(UI_pitch, action_default.chann, action_default.value);
}

void button_view::midi_signal_timer_timedout()
{
    if (isChecked() && action_default.action == UI_midi_signal)
        setChecked(false);
}

void button_view::received_private_ui_action(UIActionEnum action, int channel, control_value value)
{
    // Channel 0 addresses the buttons of all decks.
    if (action == UI_zoom && (channel == 0 || channel == action_default.chann)) {
        // Brings the raw number to a fraction: 16383 gives 0.5 and 32766 gives 1.
        const float q = float(value.number / 32766.0);
        switch (value.kind) {
        case VALUE_increment:
            zoom = std::min(float(zoom) + q, 3.0f);
            break;
        case VALUE_decrement:
            zoom = std::max(float(zoom) - q, 0.8f);
            break;
        case VALUE_set:
            // The lower half of the range means no zoom. Above it the factor rises evenly: 0.5
            // gives 1, 0.75 gives 5.5 and 1 gives 10. Unlike the steps above, which stop at 3 and
            // 0.8, this can go beyond 3.
            zoom = q < 0.5f ? 1.0 : double(float(1.0f + 9.0f * 2.0f * (q - 0.5f)));
            break;
        default:
            break;
        }
    }
    // A zoom button lights when the raw number equals its own, whatever the channel.
    if (isCheckable() && action == UI_zoom && action_default.action == UI_zoom)
        setChecked(value.number == action_default.value.number);
}

// Runs the handler for the property, if there is one, and then passes the report to the caption
// under the button's own channel.
void button_view::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    if (const PropertyHandler handler = property_handler(property))
        (this->*handler)(property, channel, value);
    const int own = action_default.chann;
    // Sample reports reach the caption whatever their channel, since a sampler button's channel is
    // not the reported one; see on_samples.
    if (caption && (own == channel || property == AUDIO_samples))
        caption->received_audio_property_changed(property, own, value);
}

button_view::PropertyHandler button_view::property_handler(AUDIOEnum property)
{
    // One row for each property: a second row for the same one would replace the first when the
    // hash is filled.
    static const struct {
        AUDIOEnum property;
        PropertyHandler handler;
    } kRows[] = {
        // Marks and kept records.
        {AUDIO_arranger_step, &button_view::on_arranger_step},
        {AUDIO_show_panel, &button_view::on_show_panel},
        {AUDIO_media_info, &button_view::on_media_info},
        {AUDIO_analysis_message, &button_view::on_analysis},
        {AUDIO_effects, &button_view::on_effects},
        {AUDIO_samples, &button_view::on_samples},
        // Checked states of the deck's buttons.
        {AUDIO_loaded_file, &button_view::on_track_changed},
        {AUDIO_track_unloaded, &button_view::on_track_changed},
        {AUDIO_play, &button_view::on_transport},
        {AUDIO_pause, &button_view::on_transport},
        {AUDIO_stop, &button_view::on_transport},
        {AUDIO_cue_set, &button_view::on_cue_set},
        {AUDIO_cue_removed, &button_view::on_cue_removed},
        {AUDIO_deck_selected, &button_view::on_deck_selected},
        {AUDIO_record_state, &button_view::on_record_state},
        {AUDIO_arranger_pattern, &button_view::on_arranger_pattern},
        {AUDIO_pitch_bend, &button_view::on_pitch_bend},
        {AUDIO_effect_bank_status, &button_view::on_effect_bank_status},
        {AUDIO_loop, &button_view::on_loop},
        {AUDIO_cueing, &button_view::on_flag},
        {AUDIO_key_lock, &button_view::on_flag},
        {AUDIO_pitch_reset_start, &button_view::on_flag},
        {AUDIO_pitch_reset_stop, &button_view::on_flag},
        {AUDIO_kill_low, &button_view::on_flag},
        {AUDIO_kill_mid, &button_view::on_flag},
        {AUDIO_kill_high, &button_view::on_flag},
        {AUDIO_reverse, &button_view::on_flag},
        {AUDIO_arranger_playing, &button_view::on_flag},
        {AUDIO_pfl_select, &button_view::on_flag},
        {AUDIO_crossfader_source_left, &button_view::on_flag},
        {AUDIO_crossfader_source_right, &button_view::on_flag},
        {AUDIO_easy_loop_mode, &button_view::on_flag},
        {AUDIO_deck_in_sync, &button_view::on_flag},
        {AUDIO_smart_cueing, &button_view::on_flag},
        {AUDIO_macro_fx_on, &button_view::on_flag},
        {AUDIO_pass_filter_on, &button_view::on_flag},
        {AUDIO_key_knob_on, &button_view::on_flag},
        {AUDIO_bpm_tap_listening, &button_view::on_flag},
        {AUDIO_deck_recording, &button_view::on_flag},
        {AUDIO_magic_fade_on, &button_view::on_flag},
        // Engine-wide states, whatever the channel.
        {AUDIO_band_fader_low, &button_view::on_band_fader},
        {AUDIO_band_fader_mid, &button_view::on_band_fader},
        {AUDIO_band_fader_high, &button_view::on_band_fader},
        {AUDIO_mic_recording, &button_view::on_mic},
        {AUDIO_midi_signal, &button_view::on_midi_signal},
        {AUDIO_scratch_mode, &button_view::on_scratch_mode},
    };
    // Filled once, on the first call. A property without a row gives a null handler, which the
    // caller skips.
    static const QHash<int, PropertyHandler> kTable = [] {
        QHash<int, PropertyHandler> table;
        for (const auto& row : kRows)
            table.insert(int(row.property), row.handler);
        return table;
    }();
    return kTable.value(int(property), nullptr);
}

// A button that is not checkable follows no channel. Handlers that start with this test then skip
// everything after it, including set_deck_playing.
bool button_view::follows_channel(int channel) const
{
    // Sync buttons follow every report, whatever their channel.
    return isCheckable() && (action_default.chann == channel || action_default.action == UI_sync);
}

void button_view::set_deck_playing(int channel, bool playing)
{
    // Only the first-beat button needs this. Decks 1 and 2 map to entries 0 and 1, and other
    // channels are left out to stay inside the array.
    if (action_default.action == UI_reset_first_beat_notPlaying && (channel == 1 || channel == 2))
        deck_playing[channel - 1] = playing;
}

void button_view::on_arranger_step(AUDIOEnum, int channel, const QVariant& value)
{
    // The whole ten-thousands of the channel name the deck: 10003 and 10000 both give 1.
    if (action_default.action != 131 || action_default.chann / 10000 != channel / 10000)
        return;
    // The position is a fraction of the pattern, cut down to a whole step: 0.25 and 0.3 both give
    // 4, which marks the button numbered 4.
    const int step = int(value.toDouble() * 16.0);
    const bool mark = double(step) == action_default.value.number;
    if (mark != show_custom) {
        show_custom = mark;
        repaint();
    }
}

// Remembers which source's panel is showing, for the record settings branch of
// app_settings_changed.
void button_view::on_show_panel(AUDIOEnum, int channel, const QVariant& value)
{
    if (action_default.action != UI_panel_select_menu)
        return;
    const int own = action_default.chann;
    const QString name = readPayload<Panel_info>(value).operation;
    const QStringList parts = action_default.value.text.split(QLatin1Char('|'));
    // Both the channel and the name must fit: for button channel 2 a report on 2000 is level 1,
    // and the second part of the text must contain the panel's name. An empty name is contained in
    // any part, so then the channel decides alone.
    for (int level = 0; level < 4; ++level)
        if (own * kSourceLevels[level] == channel && parts.size() > level && parts.at(level).contains(name))
            panel_channel = own * kSourceLevels[level];
}

void button_view::on_media_info(AUDIOEnum, int channel, const QVariant& value)
{
    if (keepsMediaInfo(action_default, channel))
        media_info = readPayload<AudioMediaInfo>(value);
}

void button_view::on_analysis(AUDIOEnum, int channel, const QVariant& value)
{
    if (!keepsMediaInfo(action_default, channel))
        return;
    // A finished analysis brings the track's new BPM; the rest of the record stays.
    const AudioAnalyzeData report = readPayload<AudioAnalyzeData>(value);
    if (report.kind == 2)
        media_info.bpm = report.bpm;
}

void button_view::on_effects(AUDIOEnum, int channel, const QVariant& value)
{
    const UIActionEnum a = action_default.action;
    // The channel must match exactly. Being checkable is not asked for, because a plain button
    // needs the list for its menu as well.
    if (action_default.chann != channel || (a != UI_effect_select && a != UI_toggle_effect))
        return;
    effects = readEffectReport(value);
    apply_effect_state();
}

void button_view::on_samples(AUDIOEnum, int channel, const QVariant& value)
{
    // A sampler button's channel holds deck and slot together: 1003 is deck 1, slot 3, and listens
    // to reports on channel 1.
    if (action_default.chann / 1000 != channel)
        return;
    samples = readPayload<AUDIOSamples>(value);
    apply_sample_state();
}

void button_view::on_track_changed(AUDIOEnum, int channel, const QVariant&)
{
    // Done before the test below, since a BPM button need not be checkable. The new track's media
    // report has to arrive after this one, or its record is cleared here.
    if (keepsMediaInfo(action_default, channel))
        media_info = AudioMediaInfo();
    if (!follows_channel(channel))
        return;
    if (any_of_actions(action_default.action, {9, 10, 11, 12, 13, 14, 15, 176}))
        setChecked(false);
    set_deck_playing(channel, false);
}

void button_view::on_transport(AUDIOEnum property, int channel, const QVariant&)
{
    if (!follows_channel(channel))
        return;
    // Play lights the play buttons, pause and stop their own button; the other transport
    // buttons go out.
    const int a = action_default.action;
    if (any_of_actions(a, {9, 10, 11, 12, 14})) {
        // On a pause report button 11 lights, and 9, 10, 12 and 14 go out.
        const bool lit = property == AUDIO_play    ? any_of_actions(a, {9, 10, 14})
                         : property == AUDIO_pause ? a == 11
                                                   : a == 12;
        setChecked(lit);
    }
    set_deck_playing(channel, property == AUDIO_play);
}

void button_view::on_cue_set(AUDIOEnum, int channel, const QVariant& value)
{
    // Only the button with the reported cue number changes; the other cue buttons keep their
    // state.
    if (follows_channel(channel) && any_of_actions(action_default.action, {116, 59})
        && readPayload<AudioCue>(value).number == action_default.value.number)
        setChecked(true);
}

void button_view::on_cue_removed(AUDIOEnum, int channel, const QVariant& value)
{
    // The removal report carries the bare cue number and not a cue record.
    if (follows_channel(channel) && any_of_actions(action_default.action, {116, 59})
        && value.toInt() == action_default.value.number)
        setChecked(false);
}

void button_view::on_deck_selected(AUDIOEnum, int channel, const QVariant&)
{
    // The deck-select button lights on its own deck and goes out on the other.
    if (action_default.action == 20 && isCheckable())
        setChecked(follows_channel(channel));
}

void button_view::on_flag(AUDIOEnum property, int channel, const QVariant& value)
{
    if (!follows_channel(channel))
        return;
    // A button whose action has no row for this property keeps its state.
    for (const FlagFollower& f : kFlagFollowers)
        if (f.property == property && f.action == int(action_default.action)) {
            setChecked(readFlag(f.reading, value));
            return;
        }
}

void button_view::on_record_state(AUDIOEnum, int channel, const QVariant& value)
{
    if (follows_channel(channel) && action_default.action == UI_record)
        setChecked(readPayload<AudioRecord>(value).recording == 1);
}

void button_view::on_arranger_pattern(AUDIOEnum, int channel, const QVariant& value)
{
    if (!follows_channel(channel) || action_default.action != 131)
        return;
    // Step buttons are numbered 1 to 16; another number names no step.
    const double number = std::trunc(action_default.value.number);
    // The range is tested before the cast: 0 minus 1 as an unsigned index would wrap around to a
    // huge number. Step 1 reads entry 0 and step 16 entry 15.
    if (number >= 1 && number <= 16)
        setChecked(readPayload<AUDIOArrangerSampleConfig>(value).steps[std::size_t(number) - 1]);
}

void button_view::on_pitch_bend(AUDIOEnum, int channel, const QVariant& value)
{
    // The direction of the button's step lights.
    if (!follows_channel(channel) || action_default.action != 31)
        return;
    const double bend = value.toDouble();
    const UIValueEnum kind = action_default.value.kind;
    // A bend of -0.5 lights the decrement button and puts the increment button out; 0 puts out
    // both. A button of another kind only reacts to 0.
    if (bend == 0)
        setChecked(false);
    else if (kind == VALUE_decrement)
        setChecked(bend < 0);
    else if (kind == VALUE_increment)
        setChecked(bend > 0);
}

void button_view::on_effect_bank_status(AUDIOEnum, int channel, const QVariant& value)
{
    // A bank button shows its bank's on flag.
    const double number = action_default.value.number;
    if (!follows_channel(channel) || action_default.action != 99 || number < 1.0 || number > 2.0)
        return;
    const auto bank = readPayload<AUDIOEffectBankActivationStatus>(value);
    setChecked(int(number) == 1 ? bank.on1 : bank.on2);
}

void button_view::on_loop(AUDIOEnum, int channel, const QVariant& value)
{
    const UIActionEnum a = action_default.action;
    // Asks for the exact channel and not for a checkable button, because action 52 below takes a
    // value from the report and no checked state.
    if (action_default.chann != channel || !any_of_actions(a, {49, 50, 51, 52, 201}))
        return;
    const AUDIOLoop loop = value.canConvert<AUDIOLoop>() ? value.value<AUDIOLoop>() : AUDIOLoop();
    const double number = action_default.value.number;
    switch (int(a)) {
    case 49:
        // A button with number 0 lights for any active loop, the others only for their own length.
        // The tolerance lets a button written as 0.333 match a loop of one third of a beat.
        if (isCheckable())
            setChecked(loop.length > 0 && (number == 0 || std::abs(number - loop.beats) < 0.002));
        break;
    case 50:
        // Lit while a start point is set but the loop has no length yet.
        setChecked(loop.length == 0 && loop.start >= 0);
        break;
    case 52:
        // Keeps the number in eighths of a beat: a loop of 4 beats gives 32, one of an eighth
        // gives 1. With no loop it is 1.
        action_default.value.number = loop.beats > 0 ? loop.beats * 8.0 : 1.0;
        break;
    default:
        setChecked(loop.length > 0);
    }
}

void button_view::on_band_fader(AUDIOEnum property, int, const QVariant& value)
{
    // Each band has its own button action. The channel is ignored, and the button whose number
    // equals the reported value exactly is lit.
    const int wanted = property == AUDIO_band_fader_low ? 38 : property == AUDIO_band_fader_mid ? 41 : 44;
    if (action_default.action != wanted)
        return;
    const AudioProp prop = value.canConvert<AudioProp>() ? value.value<AudioProp>() : AudioProp();
    setChecked(prop.ui_value == action_default.value.number);
}

void button_view::on_mic(AUDIOEnum, int, const QVariant& value)
{
    // 26 and 28 light on 1, 27 lights on 0. Any other value puts all three out.
    if (any_of_actions(action_default.action, {26, 28}))
        setChecked(value.toInt() == 1);
    else if (action_default.action == 27)
        setChecked(value.toInt() == 0);
}

void button_view::on_scratch_mode(AUDIOEnum, int, const QVariant& value)
{
    // One mode for both jogs: every scratch-mode button shows it, whatever its deck, also
    // when the keyboard or a controller switched it (a click alone would light a lamp that
    // starts unlit while the mode starts on).
    if (action_default.action == UI_scratch_mode)
        setChecked(value.toInt() != 0);
}

void button_view::on_midi_signal(AUDIOEnum, int, const QVariant&)
{
    if (action_default.action != UI_midi_signal)
        return;
    // Restarted on each signal, so signals less than 100 ms apart keep the lamp lit without a
    // flicker.
    midi_signal_timer.stop();
    setChecked(true);
    midi_signal_timer.start();
}

void button_view::apply_effect_state()
{
    if (effects.effects.isEmpty() || !isCheckable())
        return;
    const double number = action_default.value.number;
    // A slot or an index outside the report leaves the button as it is.
    const AUDIOEffect* effect = nullptr;
    // Number 0 stands for the reported current effect, a positive number for the effect in that
    // slot.
    if (number == 0)
        effect = effectAt(effects, effects.current);
    else if (number > 0)
        effect = effectInSlot(effects, int(number - 1) + 1);
    // A negative number names no slot, and the button is always put out.
    if (number < 0)
        setChecked(false);
    else if (effect)
        setChecked(effect->on);
}

// Finds the one sample entry the button stands for and copies its playing, loop or recording flag.
// If the report has no such entry, the button keeps its state.
void button_view::apply_sample_state()
{
    const int a = action_default.action;
    if (a != UI_sample_play && a != UI_sample_loop && a != UI_sample_record)
        return;
    if (a == UI_sample_play && !isCheckable())
        return;
    const QVector<AUDIOSample>& list = samples.samples;
    const int slot = action_default.chann % 1000;
    const AUDIOSample* entry = nullptr;
    // Slot 0 means the slot named in the report, counted from 1. Otherwise the channel holds it:
    // on channel 1004 the loop button reads index 3, while a play button with number 2 reads index
    // 1.
    if (slot == 0) {
        const int reported = samples.slot - 1;
        if (reported >= 0 && reported < list.size())
            entry = &list.at(reported);
    } else if (slot >= 1 && slot <= list.size()) {
        // The loop button reads its own slot; the play and record buttons the entry their
        // number names.
        const double index = a == UI_sample_loop ? slot - 1 : std::trunc(action_default.value.number - 1);
        if (index >= 0 && index < list.size())
            entry = &list.at(int(index));
    }
    if (!entry)
        return;
    setChecked(a == UI_sample_play ? entry->playing : a == UI_sample_loop ? entry->loop : entry->recording);
}

// Receives the choice from the sample pop-up and sends the path both as text and as extra value.
// The left-click action decides the target: 110 loads a sample, 109 a sequencer sample.
void button_view::loadSample(QAction* entry)
{
    if (sample_menu)
        sample_menu->hide();
    if (!entry)
        return;
    control_value v;
    v.kind = VALUE_string;
    v.text = entry->text();
    v.extra = entry->text();
    if (action_leftclick.action == 110)
        emit do_action(UI_sample_load, action_leftclick.chann, v);
    else if (action_leftclick.action == 109)
        emit do_action(UI_arranger_sample_load, action_leftclick.chann, v);
}

} // namespace dj::view
