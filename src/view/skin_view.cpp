/*
 * Builds the widget tree of a skin and acts as the hub its widgets talk through. Construction
 * walks the element tree once, connecting each widget's actions to the window and the window's
 * broadcasts to the widget. From then on a resize recomputes the two scale factors, rescales the
 * background and passes the factors on to the widgets. Presses are converted back to skin pixels
 * with the same factors, to look them up in the grab mask.
 */
#include "view/skin_view.h"

#include "model/models.h"
#include "view/button_view.h"
#include "view/display_widgets.h"
#include "view/dropzone_view.h"
#include "view/panel_view.h"
#include "view/slider_view.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace dj::view {

namespace {

// The connections every action-sending widget shares with the window.
template <typename W>
void wireCommon(skin_view* window, W* w)
{
    // Connecting by member pointer is checked at compile time, so W must declare do_action and the
    // three slots with matching parameters.
    QObject::connect(w, &W::do_action, window, &GUIView::receive_action);
    QObject::connect(window, &GUIView::send_private_ui_action, w, &W::received_private_ui_action);
    QObject::connect(window, &skin_view::send_resize, w, &W::resize_received);
    QObject::connect(window, &GUIView::send_audio_property_changed, w, &W::received_audio_property_changed);
}

} // namespace

skin_view::skin_view(dj::model::skin* skin, QWidget* parent)
    : GUIView(parent)
{
    const int w = skin ? skin->width : 500;
    const int h = skin ? skin->height : 300;
    resize(w, h);
    setObjectName(QStringLiteral("skin_view"));
    skin_size = QSize(w, h);
    // Must exist before create_element runs, because grab zones are painted into it during that
    // walk. White means no grab zone.
    grab_mask = QImage(skin_size, QImage::Format_Grayscale8);
    grab_mask.fill(Qt::white);

    QImage* texture = skin ? skin->texture_image : nullptr;
    if (skin)
        create_element(&skin->root, this, texture, -1);

    // The background is kept once, as the pixmap the window paints from (none without a
    // texture).
    QImage backgroundImage;
    if (texture && !texture->isNull())
        backgroundImage = texture->copy(0, 0, w, h);
    background = QPixmap::fromImage(std::move(backgroundImage));
    // Gives paintEvent a picture at scale 1 before any resize; without a texture both pixmaps stay
    // null and nothing is painted.
    scaled_background = background;

    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect sg = screen->geometry();
        QRect frame = frameGeometry();
        frame.moveCenter(QPoint((sg.left() + sg.right()) / 2, (sg.top() + sg.bottom()) / 2));
        move(frame.left(), frame.top() + screen->availableGeometry().top());
    }
    setMinimumSize(320, 200);
    if (screen) {
        const QSize ss = screen->size();
        // The larger of the two ratios decides, so the window fits both ways and keeps its
        // proportions: a 1920 by 1200 skin on a 1280 by 800 screen gives 1.5 and becomes 1280 by
        // 800. A skin that fits is left alone.
        const float r = std::max(float(w) / float(ss.width()), float(h) / float(ss.height()));
        if (r > 1.0f) {
            resize(int(float(w) / r), int(float(h) / r));
            QRect frame = frameGeometry();
            frame.moveCenter(screen->geometry().center() + QPoint(0, 100));
            move(frame.topLeft());
        }
    }
}

skin_view::~skin_view() = default;

// Builds the widget for one node, then recurses into its children. The static casts rely on
// node->type matching the real class of node->model. The widgets are owned by their Qt parent, and
// later siblings stack above earlier ones.
void skin_view::create_element(const dj::model::element_node* node, QWidget* parent, QImage* texture, int group)
{
    if (!node)
        return;
    QWidget* built = nullptr;
    // Only a group node changes this, so a group number reaches its direct children and no deeper:
    // a panel below another widget inside a group gets -1.
    int childGroup = -1;
    using namespace dj::model;
    switch (node->type) {
    case ELEMENT_logo: {
        auto* w = new logo_view(parent, static_cast<const logo*>(node->model), texture);
        connect(this, &skin_view::send_resize, w, &logo_view::resize_received);
        built = w;
        break;
    }
    case ELEMENT_button: {
        auto* w = new button_view(parent, static_cast<const button*>(node->model), texture);
        wireCommon(this, w);
        connect(w, &button_view::send_error, this, &GUIView::received_error);
        built = w;
        break;
    }
    case ELEMENT_slider: {
        auto* w = new slider_view(parent, static_cast<const slider*>(node->model), texture);
        wireCommon(this, w);
        built = w;
        break;
    }
    case ELEMENT_slider2d: {
        auto* w = new slider2d_view(parent, static_cast<const slider2d*>(node->model), texture);
        wireCommon(this, w);
        built = w;
        break;
    }
    case ELEMENT_browser: {
        auto* w = new browser_view(parent, static_cast<const browser*>(node->model), texture);
        connect(w, &browser_view::do_action, this, &GUIView::receive_action);
        connect(this, &skin_view::send_resize, w, &browser_view::resize_received);
        connect(this, &GUIView::send_audio_property_changed, w, &browser_view::received_audio_property_changed);
        connect(this, &GUIView::send_ui_action, w, &browser_view::received_ui_action);
        // Public and private actions both end in the browser's one action slot.
        connect(this, &GUIView::send_private_ui_action, w, &browser_view::received_ui_action);
        connect(w, &browser_view::send_error, this, &GUIView::received_error);
        built = w;
        break;
    }
    case ELEMENT_rhythm: {
        auto* w = new rhythm_view(parent, static_cast<const dj::model::rhythm*>(node->model), texture);
        wireCommon(this, w);
        built = w;
        break;
    }
    case ELEMENT_songpos: {
        auto* w = new songpos_view(parent, static_cast<const songpos*>(node->model), texture);
        connect(w, &songpos_view::do_action, this, &GUIView::receive_action);
        connect(this, &skin_view::send_resize, w, &songpos_view::resize_received);
        connect(this, &GUIView::send_audio_property_changed, w, &songpos_view::received_audio_property_changed);
        built = w;
        break;
    }
    case ELEMENT_scratch: {
        auto* w = new scratch_view(parent, static_cast<const scratch*>(node->model), texture);
        connect(w, &scratch_view::do_action, this, &GUIView::receive_action);
        connect(this, &skin_view::send_resize, w, &scratch_view::resize_received);
        built = w;
        break;
    }
    case ELEMENT_textzone: {
        auto* w = new textzone_view(parent, static_cast<const textzone*>(node->model), texture);
        connect(w, &textzone_view::do_action, this, &GUIView::receive_action);
        connect(this, &skin_view::send_resize, w, &textzone_view::resize_received);
        connect(this, &GUIView::send_audio_property_changed, w, &textzone_view::received_audio_property_changed);
        connect(this, &GUIView::send_error, w, &textzone_view::received_error);
        connect(this, &GUIView::send_ui_action, w, &textzone_view::received_ui_action);
        built = w;
        break;
    }
    case ELEMENT_visual: {
        auto* w = new visual_view(parent, static_cast<const visual*>(node->model), texture);
        connect(this, &skin_view::send_resize, w, &visual_view::resize_received);
        connect(this, &GUIView::send_audio_property_changed, w, &visual_view::received_audio_property_changed);
        built = w;
        break;
    }
    case ELEMENT_dropzone: {
        auto* w = new dropzone_view(parent, static_cast<const dropzone*>(node->model), texture);
        connect(w, &dropzone_view::do_action, this, &GUIView::receive_action);
        connect(w, &dropzone_view::send_error, this, &GUIView::received_error);
        connect(this, &skin_view::send_resize, w, &dropzone_view::resize_received);
        connect(this, &GUIView::send_audio_property_changed, w, &dropzone_view::received_audio_property_changed);
        built = w;
        break;
    }
    case ELEMENT_panel: {
        auto* w = new panel_view(parent, static_cast<const panel*>(node->model), texture, group);
        connect(this, &skin_view::send_resize, w, &panel_view::resize_received);
        const QString id = w->get_id();
        // Several panels may share an id, so the id maps to a list of widgets.
        panel_widgets[id].append(w);
        if (group != -1)
            group_panels[group].append(id);
        // The id is listed once even if several of its panels are visible by default.
        if (w->visible_by_default && !visible_panels.contains(id))
            visible_panels.append(id);
        built = w;
        break;
    }
    // A grab zone gets no widget, only a black rectangle in skin pixels that inGrabZone later
    // tests.
    case ELEMENT_grabzone:
        if (node->model) {
            const QRect r(node->model->pos, node->model->size);
            QPainter p(&grab_mask);
            p.fillRect(r, Qt::black);
        }
        break;
    case ELEMENT_group:
        // Incremented before use, so the first group is number 1 and -1 stays free to mean no
        // group.
        childGroup = ++group_count;
        break;
    default:
        break;
    }
    // Children of a node that built no widget, such as a group, attach to the nearest widget above
    // it.
    QWidget* childParent = built ? built : parent;
    for (const dj::model::element_node* child : node->children)
        create_element(child, childParent, texture, childGroup);
}

bool skin_view::inGrabZone(const QPoint& p) const
{
    // The bounds test comes first because reading a pixel outside the image is not allowed; such a
    // point counts as outside the grab zones.
    return grab_mask.valid(p) && qGray(grab_mask.pixel(p)) == 0;
}

void skin_view::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint wp = event->position().toPoint();
        // The mask has the skin's size, so the window position is divided by the factors: at a
        // scale of 1.5, (300, 150) looks up pixel (200, 100).
        const QPoint skinPixel(int(wp.x() / x_scale), int(wp.y() / y_scale));
        if (inGrabZone(skinPixel)) {
            dragging = true;
            // Global coordinates are needed because the window moves under the pointer, which
            // would shift window-relative ones.
            drag_position = event->globalPosition().toPoint();
            event->accept();
            return;
        }
    }
    GUIView::mousePressEvent(event);
}

void skin_view::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging && !full_screen && (event->buttons() & Qt::LeftButton)) {
        const QPoint g = event->globalPosition().toPoint();
        // Adds only the pointer's travel since the last handled move: from (400, 300) to (410,
        // 305), a window at (100, 100) goes to (110, 105).
        QPoint to = pos() + (g - drag_position);
        // The window's top stays below the top of the screen's available area (the menu
        // bar or a desktop panel).
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (s && to.y() < s->availableGeometry().top())
            to.setY(s->availableGeometry().top());
        move(to);
        drag_position = g;
        event->accept();
        return;
    }
    GUIView::mouseMoveEvent(event);
}

void skin_view::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging = false;
    GUIView::mouseReleaseEvent(event);
}

void skin_view::resizeEvent(QResizeEvent* event)
{
    GUIView::resizeEvent(event);
    // Guards the divisions below against a skin without width or height.
    if (skin_size.width() <= 0 || skin_size.height() <= 0)
        return;
    // The factors are single-precision quotients, kept in double.
    x_scale = double(float(width()) / float(skin_size.width()));
    y_scale = double(float(height()) / float(skin_size.height()));
    // Scales from the original picture rather than the last scaled one, so repeated resizes do not
    // degrade it.
    if (!background.isNull())
        scaled_background = background.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Sent after both factors are stored, so a slot that reads xScale() or yScale() gets the new
    // values. At 1500 pixels wide, a 1000-pixel skin sends 1.5.
    emit send_resize(float(x_scale), float(y_scale));
    update();
}

void skin_view::paintEvent(QPaintEvent* event)
{
    if (scaled_background.isNull())
        return;
    QPainter p(this);
    const QRect r = event->rect();
    // The pixmap already has the window's size, so the exposed rectangle is copied one to one,
    // without scaling during a paint.
    p.drawPixmap(r, scaled_background, r);
}

void skin_view::showEvent(QShowEvent* event)
{
    GUIView::showEvent(event);
    // Only a show the program asked for (the first one, the end of a full-screen switch);
    // a window coming back from the window system keeps its widgets' state.
    if (!isVisible() || event->spontaneous())
        return;
    qDebug() << "showEvent" << "send_ui_action(UIAction_refresh_ui)";
    // Asks the connected widgets to bring themselves up to date once the window is visible.
    emit send_ui_action(UI_refresh_ui, 0, control_value());
}

// Left empty on purpose of control flow: the base class handler is not called when the pointer
// leaves the window.
void skin_view::leaveEvent(QEvent*) {}

} // namespace dj::view
