/*
 * Implements the skin's faders, knobs and two-thumb sliders on a common scale of 0 to M. A press
 * goes through handleClick to update_value, which turns pointer positions into a value;
 * valueChanged, or a direct call, brings that to receive_value_changed, which sends do_action or,
 * in learn mode, control_learned. Engine reports come in through handle_audio_prop, which sets
 * engine_update so that the same receive_value_changed keeps its state without sending. Both paths
 * leave behind the thumb rectangles that paintEvent draws, together with the engine's last value
 * and the shadow value.
 */
#include "view/slider_view.h"

#include "app/bus/effect_reports.h"
#include "app/bus/deck_reports.h"
#include "view/effect_report.h"

#include "app/bus/AudioProperty.h"
#include "app/bus/audiotypes.h"
#include "app/app_settings.h"
#include "app/helpers.h"
#include "model/tables.h"
#include "app/nametables.h"
#include "model/slider.h"
#include "view/skin_geometry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace dj::view {

namespace {

constexpr int M = 32766;
// How a slider is drawn and dragged: kHorizontal and kVertical are faders, kCircle turns one
// picture, kRound picks a frame from a strip, kDouble has two thumbs and kProgress takes no drags.
// The descriptor constructor stores an index into dj::UIOrientations in the same member, so the
// order of that table has to match these numbers.
enum { kHorizontal = 0, kVertical = 1, kCircle = 2, kRound = 3, kProgress = 4, kDouble = 5 };

int half(int n) { return n / 2; }

// Works on plain ARGB32, where alpha can change without touching the colours; premultiplied
// colours would need scaling too. With shift set the divisor is ignored and alpha is halved, 255
// becoming 127. With shift clear and a divisor of 3 it becomes 85.
QImage dimmed(const QImage& source, int divisor, bool shift)
{
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            const int a = shift ? (qAlpha(c) >> 1) : qAlpha(c) / divisor;
            line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), a);
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Frames lie in a grid that is read row by row. With perRow 4, frame 5 is at column 1, row 1, one
// width and one height from the start. A perRow below 1 means that all frames are in one row.
QList<QImage> cutFrames(const QImage* texture, QPoint at, QSize size, int count, int perRow)
{
    QList<QImage> frames;
    if (!picture_present(at))
        return frames;
    const int row = perRow >= 1 ? perRow : std::max(count, 1);
    for (int i = 0; i < count; ++i)
        frames.append(cut_picture(texture, at + QPoint((i % row) * size.width(), (i / row) * size.height()), size));
    return frames;
}

} // namespace

// Builds the slider from a skin model, with its pictures cut from the texture. Without a model it
// gets geometry and range but no signal connections. valueChanged is connected near the end, so
// the setup itself sends no action.
slider_view::slider_view(QWidget* parent, const dj::model::slider* model, QImage* texture)
    : QAbstractSlider(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    if (model) {
        skin_pos = skin_relative_pos(parent, model->pos);
        skin_size = model->size;
    }
    setGeometry(QRect(skin_pos, skin_size));
    setRange(0, M);
    if (!model)
        return;
    orientation = model->orientation;
    engine_update = false;
    relative = model->relative;
    // The skin gives a percentage offset: 0 means 1.0 and 50 means 1.5, which makes a knob slower.
    // A result of zero or less becomes 1.0, because update_value divides by it.
    sensibility = float(double(model->thumb_sensibility + 100) / 100.0);
    if (sensibility <= 0.0f)
        sensibility = 1.0f;

    if (orientation == kRound) {
        frames_normal = cutFrames(texture, model->normal, skin_size, model->nb_normal, model->nbx_normal);
        // The shadows (the engine's value while the knob waits to be taken over) are made
        // from these the first time each is shown: most never are.
        frames_shadow = QList<QImage>(frames_normal.size());
        frames_hover = cutFrames(texture, model->selected, skin_size, model->nb_hover, model->nbx_hover);
    } else {
        image_normal = cut_picture(texture, model->normal, skin_size);
        image_selected = cut_picture(texture, model->selected, skin_size);
    }
    thumb_normal = cut_picture(texture, model->thumb_normal, model->thumb_size);
    thumb_hover = cut_picture(texture, model->thumb_hover, model->thumb_size);
    thumb_pushed = cut_picture(texture, model->thumb_pushed, model->thumb_size);
    if (orientation == kCircle && thumb_normal.isNull())
        thumb_normal = cut_picture(texture, model->pos, skin_size);
    if (!thumb_normal.isNull()) {
        thumb_shadow = dimmed(thumb_normal, 2, true);
        if (thumb_hover.isNull())
            thumb_hover = thumb_normal;
        if (thumb_pushed.isNull())
            thumb_pushed = thumb_normal;
        thumb_size = thumb_normal.size();
    }

    action_default = model->main_binding();
    action_leftclick = model->leftclick;
    action_rightclick = model->rightclick;
    action_dblclick = model->dblclick;
    last_value = int(action_default.value.number);
    angle_min = model->anglemin;
    angle_max = model->anglemax;
    for (action_binding* b : {&action_default, &action_leftclick, &action_rightclick, &action_dblclick}) {
        if (b->value.kind == VALUE_string && b->value.text.isEmpty())
            b->value.kind = VALUE_set;
    }
    if (orientation == kVertical)
        setOrientation(Qt::Vertical);
    else if (orientation == kHorizontal)
        setOrientation(Qt::Horizontal);
    direction = model->direction;
    setInvertedAppearance(direction == 1 || direction == 2 || direction == 5);

    if (picture_present(model->mask))
        clip_mask = QBitmap::fromImage(cut_picture(texture, model->mask, skin_size));
    if (picture_present(model->deck_mask))
        deck_mask = QBitmap::fromImage(cut_picture(texture, model->deck_mask, skin_size));
    const QRect mr = model->mask_rect;
    if (mr.width() >= 1 && mr.height() >= 1 && !(mr == QRect(0, 0, 0, 0)))
        add_mask_shape(clip_mask, skin_size, mr, model->elliptic);

    const int a = action_default.action;
    // receive_value_changed overwrites value.number with what it sends, so for these actions the
    // skin's number is also kept in value.extra. take_effect_report reads the slot or knob from
    // there.
    if (a == 106 || (a >= 118 && a <= 124)) {
        for (action_binding* b : {&action_default, &action_leftclick, &action_rightclick, &action_dblclick})
            b->value.extra = b->value.number;
    }
    setAttribute(Qt::WA_MouseTracking, true);
    update_thumb_rect();
    connect(this, &QAbstractSlider::valueChanged, this, &slider_view::receive_value_changed);
    setObjectName(QStringLiteral("slider_view"));
    if (a >= 0 && a < int(UIActions.size()))
        setToolTip(QCoreApplication::translate("ActionString", UIActions[a].help));
    connect(&global_settings, &app_settings::settings_changed, this, &slider_view::app_settings_changed);
}

// Builds the slider from a semicolon-separated descriptor. Field 0 names the pictures, field 1 the
// thumb pictures or, for a round slider, the frame count. Field 2 is the sensitivity, 3 the
// direction, 4 to 7 are action, channel, value and relative flag, 8 is the orientation, and 9 to
// 11 are the values for left click, right click and double click. A field past the end reads as
// empty.
slider_view::slider_view(QWidget* parent, QString descriptor)
    : QAbstractSlider(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    const QStringList f = descriptor.split(QLatin1Char(';'));
    auto field = [&](int i) { return i < f.size() ? f.at(i) : QString(); };
    for (int i = 0; i < int(dj::UIOrientations.size()); ++i)
        if (field(8) == QLatin1String(dj::UIOrientations[i].name))
            orientation = i;
    for (int i = 0; i < int(dj::UIDirections.size()); ++i)
        if (field(3) == QLatin1String(dj::UIDirections[i].name))
            direction = i;
    const QString root = QStringLiteral(":/ResSkin/res/res_skin/");
    if (orientation == kRound) {
        bool ok = false;
        const int n = field(1).toInt(&ok);
        if (!ok)
            return;
        for (int k = 1; k <= n; ++k) {
            const QImage frame(root + field(0) + (k < 10 ? QStringLiteral("_0") : QStringLiteral("_")) + QString::number(k));
            frames_normal.append(frame);
            frames_shadow.append(QImage());
        }
        if (frames_normal.size() != n)
            qDebug() << "Incorrect number of images for slider(or not enough images)";
        skin_size = frames_normal.isEmpty() ? QSize(-1, -1) : frames_normal.first().size();
    } else {
        image_normal = QImage(root + field(0) + QStringLiteral("_normal.png"));
        image_selected = QImage(root + field(0) + QStringLiteral("_selected.png"));
        thumb_normal = QImage(root + field(1) + QStringLiteral("_normal.png"));
        thumb_hover = QImage(root + field(1) + QStringLiteral("_hover.png"));
        thumb_pushed = QImage(root + field(1) + QStringLiteral("_pressed.png"));
        if (thumb_hover.isNull())
            thumb_hover = thumb_normal;
        if (thumb_pushed.isNull())
            thumb_pushed = thumb_normal;
        if (!thumb_normal.isNull()) {
            thumb_size = thumb_normal.size();
            QImage shadow = thumb_normal.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < shadow.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
                for (int x = 0; x < shadow.width(); ++x)
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 160);
            }
            thumb_shadow = shadow.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        skin_size = image_normal.size();
    }
    if (skin_size.isValid())
        setFixedSize(skin_size);
    setRange(0, M);
    bool ok = false;
    const double percent = field(2).toDouble(&ok);
    if (!ok) {
        qDebug() << "error converting thumb sensibility(slider_view)";
        sensibility = 1.0f;
    } else {
        sensibility = float((percent + 100.0) / 100.0);
        if (sensibility <= 0.0f)
            sensibility = 1.0f;
    }
    relative = field(7).toInt() != 0;
    action_default.action = get_action_id_by_name(field(4));
    action_default.chann = int(get_channel_id_by_name(field(5)));
    action_default.value = get_value_by_string_value(field(6));
    action_binding* clicks[3] = {&action_leftclick, &action_rightclick, &action_dblclick};
    // Each click binding starts as a copy of the default, so it can differ from it in value alone.
    // This comes before value.extra is filled, so that each binding keeps its own number there.
    for (int i = 0; i < 3; ++i) {
        *clicks[i] = action_default;
        if (!field(9 + i).isEmpty())
            clicks[i]->value = get_value_by_string_value(field(9 + i));
    }
    last_value = int(action_default.value.number);
    const int a = action_default.action;
    if (a == 106 || (a >= 118 && a <= 124)) {
        for (action_binding* b : {&action_default, &action_leftclick, &action_rightclick, &action_dblclick})
            b->value.extra = b->value.number;
    }
    setInvertedAppearance(direction == 1 || direction == 2 || direction == 5);
    setAttribute(Qt::WA_MouseTracking, true);
    update_thumb_rect();
    connect(this, &QAbstractSlider::valueChanged, this, &slider_view::receive_value_changed);
    if (a >= 0 && a < int(UIActions.size()))
        setToolTip(QCoreApplication::translate("ActionString", UIActions[a].help));
    connect(&global_settings, &app_settings::settings_changed, this, &slider_view::app_settings_changed);
    wire_to_named_skin(this);
}

slider_view::~slider_view()
{
    show_pointer(); // a slider that goes during a drag gives the pointer back
}

void slider_view::send_start_zoom()
{
    // A zoom slider sends its start value once, at its first paint.
    if (zoom_sent || action_default.action != UI_zoom)
        return;
    zoom_sent = true;
    emit do_action(UI_zoom, 0, action_default.value);
    // The stored number now differs from the value just sent. When that same value comes back to
    // received_private_ui_action, it passes the comparison there and moves the slider.
    action_default.value.number -= 1;
}

bool slider_view::eventFilter(QObject* watched, QEvent* event)
{
    return QObject::eventFilter(watched, event);
}

// The thumb's centre travels from half a thumb inside one end to half a thumb inside the other, so
// the thumb stays within the widget. For a width of 200, a thumb of 20 and v = 16383, p is 10 +
// 0.5 * 180 = 100 and the left edge is 90. For v = 0 the left edge is 0, or 180 when inverted. A
// vertical fader has 0 at the bottom unless inverted.
QRect slider_view::fader_thumb_rect(int v) const
{
    const int W = width(), H = height();
    const int tw = thumb_size.width(), th = thumb_size.height();
    if (orientation == kHorizontal) {
        const int p = int(float(half(tw)) + (float(v) / float(M)) * float(W - tw));
        const int x = invertedAppearance() ? W - p - tw + half(tw) : p - half(tw);
        return QRect(x, 0, tw, H);
    }
    const int p = int(float(half(th)) + (float(v) / float(M)) * float(H - th));
    const int y = invertedAppearance() ? p - half(th) : H - p - th + half(th);
    return QRect(0, y, W, th);
}

void slider_view::update_thumb_rect()
{
    const int W = width(), H = height();
    const int tw = thumb_size.width();
    switch (orientation) {
    case kHorizontal:
    case kVertical:
        thumb_rect = fader_thumb_rect(value());
        break;
    // With W = 220 and tw = 10 the travel is 200 pixels: the low thumb's left edge runs from 0 to
    // 200 and the high one's from 10 to 210. The added thumb width keeps the two side by side when
    // their values are equal; at 16383 they stand at 100 and 110.
    case kDouble: {
        const int a = int(std::floor(double(float(W - 2 * tw) * (float(low_value) / float(M))) + 0.5));
        const int b = tw + int(std::floor(double(float(W - 2 * tw) * (float(high_value) / float(M))) + 0.5));
        const int xa = invertedAppearance() ? W - a - tw : a;
        const int xb = invertedAppearance() ? W - b - tw : b;
        thumb_rect = QRect(xa, 0, tw, H);
        high_thumb_rect = QRect(xb, 0, tw, H);
        break;
    }
    default:
        thumb_rect = QRect(0, 0, W, H);
    }
}

void slider_view::update_shadow_thumb_rect()
{
    if ((orientation == kHorizontal || orientation == kVertical) && shadow_value >= 0)
        shadow_thumb_rect = fader_thumb_rect(shadow_value);
}

void slider_view::resize_received(float sx, float sy)
{
    // The new geometry comes first, because the thumb rectangle, the mask and the colour layer are
    // worked out from the current size. The last call rebuilds the colour layer and repaints if
    // there is a deck mask.
    setGeometry(skin_scaled_rect(skin_pos, skin_size, sx, sy));
    update_thumb_rect();
    if (!clip_mask.isNull())
        setMask(scaled_mask(clip_mask, size()));
    app_settings_changed(SETTINGS_SKIN);
}

void slider_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category != SETTINGS_SKIN || deck_mask.isNull())
        return;
    deck_colour_image = deck_colour_layer(deck_mask, size(), action_default.chann);
    repaint();
}

// ---- input -----------------------------------------------------------------------------

action_binding* slider_view::drag_binding()
{
    if (pressed_button == 2)
        return &action_rightclick;
    if (pressed_button == 1)
        return &action_leftclick;
    pressed_button = 0;
    return nullptr;
}

// Picks the binding whose action goes out. With no button recorded, as when the wheel turns on an
// idle slider, that is action_default. During a double click it is action_dblclick, while
// drag_binding goes on returning action_leftclick.
action_binding* slider_view::send_binding()
{
    if (pressed_button == 2)
        return &action_rightclick;
    if (pressed_button == 1)
        return double_clicked ? &action_dblclick : &action_leftclick;
    return &action_default;
}

bool slider_view::event(QEvent* event)
{
    // A drag whose release will not come (the window lost the mouse, or the slider went
    // with its panel) ends here, as the release would end it.
    if (pressed && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide))
        abandon_press();
    return QAbstractSlider::event(event);
}

void slider_view::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (pressed)
        return;
    // The test reads the button, time and pointer position kept from the previous click, so it has
    // to run before they are overwritten below.
    if (completes_double_click(event)) {
        click_pointer_put.reset();
        mouseDoubleClickEvent(event);
        // The toolkit took this press for a first click: a quick third one comes from it
        // as a double click, and is a press of its own.
        completed_double_click = true;
        return;
    }
    completed_double_click = false;
    pressed = true;
    click_pointer_put.reset();
    click_moved = false;
    click_button = event->button();
    click_time = event->timestamp();
    click_at = event->globalPosition().toPoint();
    handleClick(event, false);
}

bool slider_view::completes_double_click(const QMouseEvent* event) const
{
    // The release of the first click moved the pointer onto the thumb, and the toolkit
    // ends its double-click chance at any move farther than its double-click distance. A
    // press on the spot where the pointer was put, in the toolkit's double-click time, is
    // the double click the toolkit would have seen had the pointer not been moved.
    if (!click_pointer_put || event->button() != click_button || orientation == kDouble)
        return false;
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (event->timestamp() - click_time >= quint64(std::max(hints->mouseDoubleClickInterval(), 0)))
        return false;
    const QPoint d = event->globalPosition().toPoint() - *click_pointer_put;
    const int near = hints->mouseDoubleClickDistance();
    return std::abs(d.x()) <= near && std::abs(d.y()) <= near;
}

void slider_view::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (orientation == kDouble)
        return;
    if (completed_double_click) {
        completed_double_click = false;
        mousePressEvent(event);
        return;
    }
    pressed = true;
    double_clicked = true;
    click_pointer_put.reset(); // a third press starts a new click, as the toolkit has it
    handleClick(event, true);
}

// QApplication keeps override cursors on a stack. pointer_hidden makes sure that this slider
// pushes at most one and that show_pointer pops it once; an unmatched push would leave the pointer
// hidden across the whole application.
void slider_view::hide_pointer()
{
    if (pointer_hidden)
        return;
    QApplication::setOverrideCursor(Qt::BlankCursor);
    pointer_hidden = true;
}

void slider_view::show_pointer()
{
    if (!pointer_hidden)
        return;
    QApplication::restoreOverrideCursor();
    pointer_hidden = false;
}

// Moves the pointer and returns the position from which the next drag step is to be measured. It
// is read back because a platform may refuse the move; the fallback then keeps the next step from
// starting at a place the pointer did not reach.
QPoint slider_view::place_pointer(QPoint widget_point, QPoint fallback)
{
    const QPoint global = mapToGlobal(widget_point);
    QCursor::setPos(global);
    return QCursor::pos() == global ? global : fallback;
}

void slider_view::handleClick(QMouseEvent* event, bool double_click)
{
    const QPoint local = event->position().toPoint();
    QPoint P = event->globalPosition().toPoint();
    if (orientation == kDouble) {
        // The pointer goes to the grabbed thumb's inner edge, where the drag gives the
        // thumb its own value: the press does not move it.
        if (thumb_rect.contains(local)) {
            active_value = &low_value;
            active_thumb_rect = &thumb_rect;
            P = place_pointer(thumb_rect.topRight(), P);
        } else if (high_thumb_rect.contains(local)) {
            active_value = &high_value;
            active_thumb_rect = &high_thumb_rect;
            P = place_pointer(high_thumb_rect.topLeft(), P);
        } else {
            return;
        }
    }
    if (!double_click)
        hide_pointer();
    saved_cursor_pos = event->globalPosition().toPoint();
    last_mouse_pos = P;
    pressed_button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 0;
    action_binding* b = nullptr;
    if (pressed_button == 2)
        b = &action_rightclick;
    else if (pressed_button == 1)
        b = double_click ? &action_dblclick : &action_leftclick;
    if (!b)
        return;
    b->value.pressed = true;
    thumb_grabbed = true;
    // The press counts as a drag step of no distance, so a fader that is not relative sends its
    // present value at once. A relative fader jumps to the pressed position instead.
    update_value(event, true);
}

// Turns a pointer position into a value and passes it on. A fader or knob that is not relative
// adds the pointer's movement to value(). A relative fader maps the pointer's place on the track
// to the scale, and a relative knob adds movement; both wrap at the ends, and
// receive_value_changed sends the difference.
void slider_view::update_value(QMouseEvent* event, bool press)
{
    // The press's step starts where the press left the pointer (a two-thumb slider puts
    // it on the grabbed thumb's edge).
    const QPoint P = press ? last_mouse_pos : event->globalPosition().toPoint();
    const QPoint local = event->position().toPoint();
    action_binding* b = drag_binding();
    if (!b || b->action == UI_nothing)
        return;
    const int W = std::max(width(), 1), H = std::max(height(), 1);
    const int tw = std::max(thumb_size.width(), 0), th = std::max(thumb_size.height(), 0);
    const double sign = invertedAppearance() ? -1.0 : 1.0;
    // An endless control: passing one end carries on from the other. 1 when the value
    // passed the top (now 0), -1 when it passed the bottom (now the top), else 0.
    int wrap = 0;
    auto wrapped = [this, &wrap](int v) {
        if (v > M) {
            v = 0;
            wrap = 1;
        } else if (v < 0) {
            v = M;
            wrap = -1;
        } else {
            return v;
        }
        // last_value jumps along with the value, so a wrap is sent as no movement. Going from
        // 32700 to 32800 gives 0 with last_value 0, a difference of 0 and not of -32700.
        last_value = v;
        return v;
    };
    int nv = value();
    switch (orientation) {
    case kProgress:
        return;
    case kHorizontal:
    case kVertical:
        if (!relative) {
            // Movement is measured against the full width or height: 20 pixels to the right on a
            // width of 200 adds 0.1 * 32766, so 0 becomes 3276. setValue then limits the result to
            // the range.
            const double d = orientation == kHorizontal ? double(P.x() - last_mouse_pos.x()) / W
                                                        : double(last_mouse_pos.y() - P.y()) / H;
            last_mouse_pos = P;
            nv = int(value() + sign * d * M);
        } else {
            float ratio;
            // Half a thumb at each end lies outside the scale. With W = 200 and tw = 20, x = 100
            // gives 90 / 180, or 16383, while x = 5 gives a negative ratio, which wraps to M.
            if (orientation == kHorizontal) {
                const int x = local.x();
                ratio = invertedAppearance() ? float((W - x) - half(tw)) / float(std::max(W - tw, 1))
                                             : float(x - half(tw)) / float(std::max(W - tw, 1));
            } else {
                const int y = local.y();
                ratio = invertedAppearance() ? float(y - half(th)) / float(std::max(H - th, 1))
                                             : float((H - y) - half(th)) / float(std::max(H - th, 1));
            }
            nv = wrapped(int(float(M) * ratio));
            last_mouse_pos = P;
            if (wrap != 0) {
                // The pointer goes to the end of the track that shows the wrapped value,
                // so that the drag carries on from there.
                const bool zeroAtStart = (orientation == kHorizontal) != invertedAppearance();
                const bool toStart = (wrap == 1) == zeroAtStart;
                const QPoint g = mapFromGlobal(P);
                // One pixel inside the end keeps the next step from wrapping straight back.
                if (orientation == kHorizontal)
                    last_mouse_pos = place_pointer(QPoint(toStart ? half(tw) + 1 : W - half(tw) - 1, g.y()), P);
                else
                    last_mouse_pos = place_pointer(QPoint(g.x(), toStart ? half(th) + 1 : H - half(th) - 1), P);
            }
        }
        break;
    case kCircle:
    case kRound: {
        // Knobs turn by vertical movement, up being more, and span is the distance for the full
        // scale. A knob 40 wide with sensibility 1.5 needs 60 pixels, so 6 pixels change the value
        // by about 3276.
        const double dy = last_mouse_pos.y() - P.y();
        const float span = float(W) * sensibility;
        last_mouse_pos = P;
        if (!relative) {
            nv = int(value() + dy / span * M);
            if (nv > high_value) {
                nv = high_value;
                last_value = high_value;
            } else if (nv < low_value) {
                nv = low_value;
                last_value = low_value;
            }
        } else {
            nv = wrapped(int(value() + M * dy / span));
            // Past the top the drag carries on from the bottom, the pointer a span lower;
            // past the bottom from the top.
            if (wrap == 1)
                last_mouse_pos = place_pointer(QPoint(0, int(span)), P);
            else if (wrap == -1)
                last_mouse_pos = place_pointer(QPoint(0, 0), P);
        }
        break;
    }
    case kDouble: {
        if (relative) {
            receive_value_changed(0);
            return;
        }
        const int T = std::max(W - 2 * tw, 1);
        const bool low = active_value == &low_value;
        // pos is how far the grabbed thumb has travelled, taken from its inner edge. With tw = 10
        // and the low thumb at 100, its last pixel is 109 and pos is 109 - 10 + 1 = 100. The high
        // thumb is held by its first pixel and needs no added 1.
        int pos = P.x() - mapToGlobal(QPoint(0, 0)).x() - tw + (low ? 1 : 0);
        // Past either end of the track the pointer stays at that end of it.
        last_mouse_pos = P;
        if (pos > T) {
            pos = T;
            last_mouse_pos = place_pointer(QPoint(low ? tw + T + 1 : tw + T, 0), P);
        } else if (pos < 0) {
            pos = 0;
            last_mouse_pos = place_pointer(QPoint(low ? tw - 1 : tw, 0), P);
        }
        if (invertedAppearance())
            pos = T - pos;
        // The value goes out without setValue. low_value and high_value change in
        // handle_audio_prop, so the thumb moves once the engine reports the value back.
        receive_value_changed(int(double(pos) / T * M));
        return;
    }
    default:
        return;
    }
    // A relative press takes the pressed position as the new base and sends a difference of 0.
    // Without this, pressing at 20000 with last_value at 5000 would send a jump of 15000.
    if (relative && press)
        last_value = nv;
    // setValue emits nothing when the value stays the same, so the slot is called directly; a
    // press without movement would otherwise go unsent.
    if (nv == value())
        receive_value_changed(nv);
    else
        setValue(nv);
    if (orientation == kHorizontal || orientation == kVertical)
        update_thumb_rect();
}

// The common end of drags, wheel steps and engine reports. It refreshes the thumb rectangle and
// stores v in the chosen binding, as a position or, in relative mode, as a distance from
// last_value. Then it sends the binding unless the value came from the engine. valueChanged leads
// here, and direct calls serve the cases where the base class's value does not change.
void slider_view::receive_value_changed(int v)
{
    action_binding* b = send_binding();
    update_thumb_rect();
    if (orientation == kDouble) {
        // The sign of extra tells which thumb is meant, negative being the low one. An extra of 2
        // goes out as -2 or 2, and 0, which has no sign, becomes -1 or 1. take_effect_report
        // compares the absolute value for this reason.
        const int n = std::abs(b->value.extra.toInt());
        if (active_value == &low_value)
            b->value.extra = n == 0 ? -1 : -n;
        else
            b->value.extra = n == 0 ? 1 : n;
    }
    if (relative) {
        // The kind carries the direction of the move and the number its size, so the number is not
        // negative. No move at all goes out as VALUE_increment 0.
        const int d = v - last_value;
        if (d > 0) {
            b->value.kind = VALUE_decrement;
            b->value.number = d;
        } else {
            b->value.kind = VALUE_increment;
            b->value.number = -d;
        }
        last_value = v;
    } else {
        last_value = int(b->value.number);
        b->value.number = v;
    }
    // An engine report still runs through everything above, which keeps the binding's number and
    // last_value current. Sending it would hand the engine its own value back as a new action.
    if (engine_update)
        return;
    if (!learn_mode_on()) {
        emit do_action(b->action, b->chann, b->value);
        return;
    }
    control_value learned = b->value;
    const int diff = v - last_value;
    learned.kind = diff > 0 ? VALUE_decrement : VALUE_increment;
    learned.number = std::abs(diff);
    bool isInt = false;
    const int n = b->value.extra.toInt(&isInt);
    if (isInt)
        learned.number = n;
    emit global_settings.control_learned(b->action, b->chann, learned);
}

void slider_view::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 0;
    const QPoint local = event->position().toPoint();
    // Nothing is sent here, since the drag steps have already sent the values of a two-thumb
    // slider. finish_press is therefore left out.
    if (orientation == kDouble) {
        show_pointer();
        thumb_grabbed = false;
        pressed = false;
        // The pointer comes back on the thumb it let go.
        if (thumb_rect.contains(local))
            place_pointer(thumb_rect.center(), QPoint());
        else if (high_thumb_rect.contains(local))
            place_pointer(high_thumb_rect.center(), QPoint());
        QWidget::mouseReleaseEvent(event);
        update();
        return;
    }
    show_pointer();
    // A fader's pointer comes back on its thumb; every other kind's where the press was.
    const int W = width(), H = height();
    // Along the track the pointer goes to the thumb's centre. Across it the pointer keeps its
    // place, or goes to the middle when it was let go outside the widget.
    if (orientation == kHorizontal) {
        const int y = local.y() < 0 || local.y() > H ? half(H) : local.y();
        saved_cursor_pos = mapToGlobal(QPoint(thumb_rect.left() + half(thumb_size.width()), y));
    } else if (orientation == kVertical) {
        const int x = local.x() < 0 || local.x() > W ? half(W) : local.x();
        saved_cursor_pos = mapToGlobal(QPoint(x, thumb_rect.top() + half(thumb_size.height())));
    }
    // A click (let go where it was pressed) whose pointer is put elsewhere may be the first
    // of a double click: the next press tells.
    const QPoint released = event->globalPosition().toPoint();
    const int near = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const bool click = !double_clicked && !click_moved && event->button() == click_button
                    && std::abs(released.x() - click_at.x()) <= near && std::abs(released.y() - click_at.y()) <= near;
    if (saved_cursor_pos.x() >= -100000 && saved_cursor_pos.y() >= -100000) {
        QCursor::setPos(saved_cursor_pos);
        if (click && saved_cursor_pos != released)
            click_pointer_put = saved_cursor_pos;
    }
    QWidget::mouseReleaseEvent(event);
    finish_press(button);
}

// Ends a press for both the release and abandon_press: it clears the flags, sends the final value
// with pressed cleared and forgets the button. In learn mode the final value is not sent.
void slider_view::finish_press(int button)
{
    pressed = false;
    // The release of another button ends the press without sending; pressed_button keeps
    // its value.
    if (button != pressed_button)
        return;
    action_binding* b = button == 2 ? &action_rightclick
                      : button == 1 ? (double_clicked ? &action_dblclick : &action_leftclick)
                                    : nullptr;
    if (!b) {
        pressed_button = 0;
        return;
    }
    b->value.pressed = false;
    thumb_grabbed = false;
    // The drag wrote its number to a click binding. Copying it keeps action_default current, which
    // received_private_ui_action compares with.
    action_default.value.number = b->value.number;
    if (!learn_mode_on())
        emit do_action(b->action, b->chann, b->value);
    if (button == 1)
        double_clicked = false;
    pressed_button = 0;
    update();
}

void slider_view::abandon_press()
{
    if (!pressed)
        return;
    show_pointer();
    if (orientation == kDouble) {
        pressed = false;
        thumb_grabbed = false;
        return;
    }
    finish_press(pressed_button);
}

void slider_view::wheelEvent(QWheelEvent* event)
{
    // Qt gives the turn in eighths of a degree, so a common wheel notch of 15 degrees is 120 on
    // the scale of 32766. Turning away from the user adds when direction is 0 and subtracts
    // otherwise.
    const int delta = event->angleDelta().y();
    // The step is sent as it falls, not limited to the scale; the slider moves when the
    // engine reports the value.
    receive_value_changed(direction == 0 ? value() + delta : value() - delta);
    event->accept();
}

void slider_view::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const Qt::MouseButton held = pressed_button == 1 ? Qt::LeftButton : pressed_button == 2 ? Qt::RightButton : Qt::NoButton;
    if (!pressed || !(event->buttons() & held))
        return;
    // A press moved farther than the double-click distance is no click (the toolkit's rule).
    const QPoint moved = event->globalPosition().toPoint() - click_at;
    const int near = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    if (std::abs(moved.x()) > near || std::abs(moved.y()) > near)
        click_moved = true;
    if (thumb_grabbed) {
        update_value(event, false);
    } else {
        const bool over = thumb_rect.contains(event->position().toPoint());
        if (over != thumb_hovered) {
            thumb_hovered = over;
            repaint();
        }
    }
}

void slider_view::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QAbstractSlider::enterEvent(event);
    update();
}

void slider_view::leaveEvent(QEvent* event)
{
    // A pointer hidden by a press shows again once it has left the slider.
    if (!pressed)
        show_pointer();
    QAbstractSlider::leaveEvent(event);
    update();
}

// ---- values from outside ---------------------------------------------------------------

void slider_view::handle_audio_prop(int v, bool shadow)
{
    // What the paint reads: a report that changes none of it schedules no paint.
    const auto look = [this] {
        return std::make_tuple(value(), engine_value, shadow_value, shadow_thumb_rect, thumb_rect,
                               high_thumb_rect, low_value, high_value);
    };
    const auto before = look();
    // A shadow report brings a value that waits to be taken over: the thumb keeps engine_value and
    // the shadow shows v. An ordinary report removes the shadow, -1 meaning none.
    if (shadow) {
        shadow_value = v;
        v = engine_value;
        update_shadow_thumb_rect();
    } else {
        shadow_value = -1;
    }
    action_default.value.number = v;
    // Set before setValue, because the connected slot runs inside that call. It is cleared at the
    // end; left set, it would stop the user's own moves from being sent.
    engine_update = true;
    // A two-thumb slider stores the report where active_value points, as chosen by
    // take_effect_report or by the thumb last grabbed. It calls the slot itself because the base
    // class's value plays no part.
    if (orientation == kDouble) {
        *active_value = v;
        receive_value_changed(v);
    } else {
        setValue(v);
    }
    engine_value = v;
    if (look() != before)
        update();
    engine_update = false;
}

void slider_view::received_audio_property_changed(AUDIOEnum property, int channel, QVariant payload)
{
    const int a = action_default.action;
    if (property == AUDIO_pitch_range) {
        if (a == UI_pitch)
            pitch_range_index = std::clamp(payload.toInt(), 0, 9);
        return;
    }
    // Effect and sampler reports (every AUDIO_samples one) stop at the report reader.
    if (take_effect_report(property, channel, payload) || channel != action_default.chann)
        return;
    struct Row {
        int property;
        int action;
    };
    // Each row pairs a property with the action whose slider shows it. A property listed here has
    // to carry an AudioProp, since any other payload would read as a default one; the branches
    // below handle the other payloads.
    static const Row kProps[] = {{15, 21}, {16, 34}, {17, 33}, {18, 38}, {19, 41}, {20, 44}, {23, 112},
                                 {27, 29}, {31, 35}, {32, 36}, {33, 39}, {34, 42}, {55, 22}, {56, 23},
                                 {57, 25}, {105, 183}, {110, 189}};
    for (const Row& row : kProps) {
        if (row.property != int(property) || row.action != a)
            continue;
        const AudioProp prop = payload.canConvert<AudioProp>() ? payload.value<AudioProp>() : AudioProp();
        // The bend branch below adds its offset to this level and not to value(), so successive
        // bends do not add up.
        if (property == AUDIO_pitch)
            pitch_level = prop.ui_value;
        // handle_audio_prop does not compare centre_detent, so a change of it has to ask for its
        // own repaint.
        if (int(property) == 110 && centre_detent != prop.display_flag) {
            centre_detent = prop.display_flag;
            update();
        }
        handle_audio_prop(int(prop.ui_value), prop.takeover_pending);
        return;
    }
    if (int(property) == 68 && a == 107) {
        handle_audio_prop(int(payload.toInt() / 100.0 * M), false);
    } else if ((int(property) == 75 && a == 54) || (int(property) == 76 && a == 52)) {
        // These reports carry a step that is added to value(), so during a drag they would work
        // against the pointer.
        if (thumb_grabbed)
            return;
        const AudioProp prop = payload.canConvert<AudioProp>() ? payload.value<AudioProp>() : AudioProp();
        int v = int(value() + prop.ui_value);
        // The scale wraps here. Passing the top gives 1 and not 0, because the next test would
        // turn 0 into M.
        if (v >= M)
            v = 1;
        if (v <= 0)
            v = M;
        handle_audio_prop(v, false);
    } else if (int(property) == 96 && a == UI_pitch) {
        pitch_bend = payload.toDouble();
        // Half the scale stands for one full pitch range. If R is 8, a bend of 0.04 with
        // pitch_level at 16383 gives 4 / 8 * 16383 + 16383, cut to 24574.
        const double R = dj::pitch_range[pitch_range_index];
        const float v = float(pitch_bend * 100.0 / R * M * 0.5 + pitch_level);
        handle_audio_prop(v < 0 ? 0 : v > M ? M : int(v), false);
    } else if (int(property) == 102 && a == 181) {
        if (channel != 1 && channel != 2)
            return;
        const auto bank = payload.canConvert<AUDIOEffectBankActivationStatus>()
                              ? payload.value<AUDIOEffectBankActivationStatus>()
                              : AUDIOEffectBankActivationStatus();
        const float w = channel == 1 ? bank.wetness1 : bank.wetness2;
        handle_audio_prop(int(w * float(M)), false);
    } else if (int(property) == 109 && a == 188) {
        handle_audio_prop(payload.toInt(), false);
    }
}

// Returns true when the report has been dealt with or does not concern this slider, which stops
// the caller; false lets it go on to the property table. Sampler reports come first because their
// channel is only the deck part of the slider's own.
bool slider_view::take_effect_report(AUDIOEnum property, int channel, const QVariant& payload)
{
    const int a = action_default.action;
    if (property == AUDIO_samples) {
        // A sampler slot's volume knob: channel deck * 1000 + slot.
        const int own = action_default.chann;
        // For a slider on channel 2003, 2003 / 1000 = 2 has to match the report's channel, and
        // 2003 % 1000 = 3 picks samples.at(2).
        if (a != UI_sample_volume || own / 1000 != channel || channel <= 0)
            return true;
        const auto report = payload.canConvert<AUDIOSamples>() ? payload.value<AUDIOSamples>() : AUDIOSamples();
        const int slot = own % 1000;
        if (slot >= 1 && slot <= report.samples.size())
            handle_audio_prop(int(report.samples.at(slot - 1).volume.ui_value), false);
        return true;
    }
    if (channel != action_default.chann)
        return false;
    if (property == AUDIO_effects) {
        if (a < UI_set_effect_param1 || a > UI_set_effect_param5)
            return true;
        const AUDIOEffectBankReport report = readEffectReport(payload);
        if (report.effects.isEmpty())
            return true;
        // The knob names its slot in the variant (a whole number from 1); otherwise it
        // follows the current effect.
        bool ok = false;
        const double n = action_default.value.extra.toDouble(&ok);
        // A fraction such as 1.5, a number outside the slot list or a value that is no number
        // makes the knob follow the current effect.
        const bool namesSlot = ok && n == std::trunc(n) && n >= 1 && n <= report.slotList.size();
        const AUDIOEffect* effect = namesSlot ? effectInSlot(report, int(n)) : effectAt(report, report.current);
        // An index outside the effect list leaves the knob where it is.
        if (effect)
            handle_audio_prop(int(effect->params[size_t(a - UI_set_effect_param1)].uiValue), false);
        return true;
    }
    if (property == AUDIO_effect_param_limit || property == AUDIO_effect_wetness_limit) {
        const bool param = property == AUDIO_effect_param_limit;
        if (param ? (a != UI_set_limits_param1 && a != UI_set_limits_param2) : a != UI_set_wetness_lmits)
            return true;
        const auto info = payload.canConvert<AUDIOEffectLimitInfo>() ? payload.value<AUDIOEffectLimitInfo>()
                                                                     : AUDIOEffectLimitInfo();
        if (info.bank != channel - 1)
            return true;
        if (param) {
            bool ok = false;
            const int knob = action_default.value.extra.toInt(&ok);
            if (!ok || std::abs(knob) != info.knob)
                return true;
        }
        // While a thumb is dragged a parameter limit goes to that thumb.
        if (!(param && pressed)) {
            active_value = info.lower ? &low_value : &high_value;
            active_thumb_rect = info.lower ? &thumb_rect : &high_thumb_rect;
        }
        handle_audio_prop(info.limit, false);
        return true;
    }
    return false;
}

void slider_view::received_private_ui_action(UIActionEnum action, int, control_value value)
{
    if (action != UI_zoom || action_default.action != UI_zoom)
        return;
    int nv;
    switch (value.kind) {
    case VALUE_boost: nv = M; break;
    case VALUE_increment: nv = std::min(int(this->value() + value.number), M); break;
    case VALUE_decrement: nv = std::max(int(this->value() - value.number), 0); break;
    case VALUE_set: nv = int(value.number); break;
    default: nv = 0;
    }
    // setValue leads to receive_value_changed, which stores the new number before it sends the
    // action. A request for the number already stored ends here and is not sent round again.
    if (nv != action_default.value.number)
        setValue(nv);
}

// ---- painting --------------------------------------------------------------------------

void slider_view::paintEvent(QPaintEvent*)
{
    send_start_zoom();
    // No render hints: pictures scale with the painter's default transformation.
    QPainter p(this);
    const int W = width(), H = height();
    const int tw = thumb_size.width(), th = thumb_size.height();
    const QRect all(0, 0, W, H);
    // Fills, angles and frames follow the engine's last value, while a fader's thumb follows
    // value() through thumb_rect. During a drag the thumb can therefore run ahead of the fill
    // until a report arrives.
    const float e = float(engine_value);
    const QImage& thumb = thumb_grabbed ? thumb_pushed : thumb_hovered ? thumb_hover : thumb_normal;
    switch (orientation) {
    case kHorizontal:
    case kVertical: {
        if (!image_normal.isNull()) {
            if (!deck_colour_image.isNull())
                p.drawImage(all, deck_colour_image);
            p.drawImage(all, image_normal);
        }
        // The selected picture shows from the thumb's centre to the right or bottom edge. With W =
        // 200, tw = 20 and e = 16383, m is 100 and columns 100 to 199 are drawn.
        QRect clip;
        if (orientation == kHorizontal) {
            const int m = int(float(half(tw)) + (e / M) * float(W - tw));
            const int x = invertedAppearance() ? W - m : m;
            clip = QRect(QPoint(x, 0), QPoint(W - 1, H - 1));
        } else {
            const int m = int(float(half(th)) + (e / M) * float(H - th));
            const int y = invertedAppearance() ? m : H - m;
            clip = QRect(QPoint(0, y), QPoint(W - 1, H - 1));
        }
        if (!image_selected.isNull()) {
            p.setClipRect(clip);
            // The normal picture has covered the colour layer, so it is laid down again under the
            // selected part.
            if (!deck_colour_image.isNull())
                p.drawImage(all, deck_colour_image);
            p.drawImage(all, image_selected);
            p.setClipping(false);
        }
        if (shadow_value >= 0 && !thumb_shadow.isNull())
            p.drawImage(shadow_thumb_rect, thumb_shadow);
        if (!thumb.isNull())
            p.drawImage(thumb_rect, thumb);
        break;
    }
    case kCircle: {
        const QImage& knob = underMouse() ? thumb_hover : thumb_normal;
        if (knob.isNull())
            break;
        const float kw = knob.width(), kh = knob.height();
        QImage turned(knob.size(), knob.format());
        turned.fill(Qt::transparent);
        {
            // The block ends this painter before turned is drawn, so that the finished picture is
            // read with no painter still active on it.
            QPainter q(&turned);
            q.translate(kw * 0.5 + 0.5, kh * 0.5 + 0.5);
            // The angle runs linearly with the value: between -150 and 150 degrees, 16383 on a
            // scale of 0 to 32766 gives 0.
            q.rotate(angle_min + (angle_max - angle_min) * ((e - minimum()) / float(maximum() - minimum())));
            q.translate(0.5 - kw * 0.5, 0.5 - kh * 0.5);
            q.drawImage(0, 0, knob);
        }
        if (!deck_colour_image.isNull())
            p.drawImage(all, deck_colour_image);
        p.drawImage(all, turned);
        break;
    }
    case kRound: {
        const bool hover = underMouse() && !frames_hover.isEmpty();
        const QList<QImage>& strip = hover ? frames_hover : frames_normal;
        const int n = int(strip.size());
        // The index is cut and not rounded, so the last frame appears only at full scale. With 31
        // frames, 16383 gives frame 15 and 32766 gives frame 30.
        int i = int(float(n - 1) * (e / M));
        // With a detent the middle frame is kept for the exact centre, which is a whole number
        // because M is even. With 31 frames, 16500 also falls on frame 15 and is moved on to 16.
        if (!hover && centre_detent && i == half(n - 1)) {
            if (e < M * 0.5f)
                --i;
            else if (e > M * 0.5f)
                ++i;
        }
        if (i < 0 || i >= n) {
            if (!hover) {
                p.fillRect(all, Qt::black);
                p.setPen(Qt::green);
                p.drawText(all, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("No skin found for this ROUND slider"));
            }
        } else {
            if (!deck_colour_image.isNull())
                p.drawImage(all, deck_colour_image);
            p.drawImage(all, strip.at(i));
            if (shadow_value >= 0) {
                const int ns = int(frames_shadow.size());
                const int j = int(float(ns - 1) * (float(shadow_value) / M));
                if (j >= 0 && j < ns && j < frames_normal.size()) {
                    // Each shadow frame is made once, at a third of the normal frame's alpha, and
                    // kept for later paints.
                    if (frames_shadow.at(j).isNull() && !frames_normal.at(j).isNull())
                        frames_shadow[j] = dimmed(frames_normal.at(j), 3, false);
                    p.drawImage(all, frames_shadow.at(j));
                }
            }
        }
        break;
    }
    case kDouble:
        if (!image_normal.isNull()) {
            if (!deck_colour_image.isNull())
                p.drawImage(all, deck_colour_image);
            p.drawImage(all, image_normal);
        }
        if (!invertedAppearance() && !image_selected.isNull()) {
            if (!deck_colour_image.isNull())
                p.drawImage(all, deck_colour_image);
            p.drawImage(all, image_selected);
        }
        if (!thumb.isNull()) {
            p.drawImage(thumb_rect, thumb);
            p.drawImage(high_thumb_rect, thumb);
        }
        break;
    default:
        break;
    }
    if (learn_mode_on())
        p.fillRect(all, QColor(255, 255, 0, 100));
}

} // namespace dj::view
