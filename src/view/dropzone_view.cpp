/*
 * Lets a drop zone receive drags over widgets that lie on top of it. The first zone installs a
 * shared DropRouter on the application, which offers each drag event to the zones until one takes
 * it through takeDrag; the last zone to go removes the filter. A taken event runs through the
 * zone's own drag handlers, and dropEvent turns it into a do_action signal, or into send_error
 * while the channel plays. The playing flag follows the audio reports for the zone's channel.
 */
#include "view/dropzone_view.h"

#include "app/bus/UIDJError.h"
#include "app/helpers.h"
#include "app/sysutils.h"
#include "model/zones.h"
#include "view/button_view.h"
#include "view/skin_geometry.h"

#include <QApplication>
#include <QDebug>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>

namespace dj::view {

namespace {

// The application's one filter for the drop zones: every event of the program passes
// it, so anything but a drag leaves at the first test.
class DropRouter : public QObject {
public:
    QList<dropzone_view*> zones;  // the newest first, as filters of their own would run

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        // The loop runs over a copy, so zones added or removed by a handler do not disturb the
        // iteration.
        for (dropzone_view* zone : QList<dropzone_view*>(zones))
            if (zone->takeDrag(watched, event))
                return true;
        return false;
    }
};

DropRouter& router()
{
    static DropRouter* r = new DropRouter;
    return *r;
}

} // namespace

dropzone_view::dropzone_view(QWidget* parent, const dj::model::dropzone* model, QImage*)
    : QWidget(parent)
{
    if (model) {
        skin_pos = skin_relative_pos(parent, model->pos);
        skin_size = model->size;
        chann = model->chann;
    }
    setGeometry(QRect(skin_pos, skin_size));
    setAcceptDrops(true);
    if (router().zones.isEmpty())
        qApp->installEventFilter(&router());
    router().zones.prepend(this);
    // Below its siblings, the zone leaves mouse clicks to the controls, while drags over them
    // still reach it through the router.
    lower();
    if (parent) {
        const QList<QWidget*> below = parent->findChildren<QWidget*>();
        // Qt sends drag events to widgets that accept drops, so the widgets already under the
        // parent are switched on for the router to see them. Buttons for UI_toggle_effect keep
        // their own setting.
        for (QWidget* w : below) {
            if (auto* b = qobject_cast<button_view*>(w); b && b->getDefaultAction() == UI_toggle_effect)
                continue;
            w->setAcceptDrops(true);
        }
    }
    setObjectName(QStringLiteral("dropzone_view"));
}

dropzone_view::~dropzone_view()
{
    router().zones.removeOne(this);
    if (router().zones.isEmpty() && qApp)
        qApp->removeEventFilter(&router());
}

void dropzone_view::resize_received(float x_scale, float y_scale)
{
    setGeometry(skin_scaled_rect(skin_pos, skin_size, x_scale, y_scale));
}

void dropzone_view::received_audio_property_changed(AUDIOEnum property, int channel, QVariant)
{
    if (channel != chann)
        return;
    if (property == AUDIO_play)
        playing = true;
    else if (property == AUDIO_pause || property == AUDIO_stop || property == AUDIO_track_unloaded)
        playing = false;
}

bool dropzone_view::takeDrag(QObject* watched, QEvent* event)
{
    if (!isVisible())
        return false;
    const QEvent::Type t = event->type();
    if (t == QEvent::DragEnter || t == QEvent::DragMove || t == QEvent::Drop) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A drag directly over the zone reaches its handlers by Qt's normal delivery, so it is
        // passed on here.
        if (!widget || widget == this)
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        // The event position is relative to the watched widget. With that widget at (100, 50) on
        // screen and the zone at (90, 40), a position of (10, 5) becomes (20, 15).
        const QPoint local = mapFromGlobal(widget->mapToGlobal(drop->position().toPoint()));
        if (!rect().contains(local))
            return false;
        if (t == QEvent::DragEnter)
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        else if (t == QEvent::DragMove)
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        else
            dropEvent(drop);
        return true;
    }
    if (t == QEvent::DragLeave && watched == this) {
        dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
        return true;
    }
    return false;
}

void dropzone_view::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && (data->hasUrls() || data->hasText()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void dropzone_view::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && (data->hasUrls() || data->hasText()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void dropzone_view::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void dropzone_view::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // The enter and move handlers accept without looking at playing, so a busy channel refuses at
    // the drop itself, with a message.
    if (playing) {
        UIDJError e;
        e.code = DJErrorEnum(8);
        e.text = tr("Playing Deck %1, Stop deck to load a new Track!").arg(chann);
        e.priority = 95;
        e.channel = chann;
        emit send_error(DJErrorEnum(8), chann, QVariant::fromValue(e));
        event->ignore();
        return;
    }
    if (!data) {
        event->ignore();
        return;
    }
    // Tested before the text, because QMimeData reports text for a URL list as well. Of several
    // files only the first is used.
    if (data->hasUrls() && !data->urls().isEmpty()) {
        event->acceptProposedAction();
        const QUrl url = data->urls().first();
        qDebug() << "Dropzone drop url" << url;
        QString path = url.toLocalFile();
        // toLocalFile gives an empty string for a URL that is not a local file; getGoodURLString
        // then supplies the path, which is checked again below.
        if (!QFileInfo::exists(path))
            path = getGoodURLString(url);
        path = toUniversalSeparators(path);
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            control_value v;
            v.kind = VALUE_string;
            v.text = path;
            // The channel picks the action: 2 sends UI_load, 1001 UI_sample_load and 10001
            // UI_arranger_sample_load.
            if (chann <= 999) {
                emit do_action(UI_load, chann, v);
            } else {
                v.extra = path;
                emit do_action(chann <= 9999 ? UI_sample_load : UI_arranger_sample_load, chann, v);
            }
        } else {
            control_value v;
            v.text = QStringLiteral("File %1 does not exist. Please relocate.").arg(path);
            emit do_action(UI_browser_error, chann, v);
        }
        return;
    }
    if (data->hasText()) {
        event->acceptProposedAction();
        bool ok = false;
        int n = data->text().toInt(&ok);
        if (!ok)
            n = 0;
        // The dropped number goes out as the channel and the zone's own channel as the value: text
        // 3 on zone 1002 sends channel 3 with number 1002. Text that is no number counts as 0.
        if (chann >= 1001 && chann <= 10007) {
            control_value v;
            v.number = chann;
            emit do_action(UI_drag2sample, n, v);
        }
        return;
    }
    event->ignore();
}

} // namespace dj::view
