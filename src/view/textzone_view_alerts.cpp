// The status line: errors and notices shown in a text zone that holds "%alert", by kind
// and priority, for a while or until replaced, with the red and black blinking.

#include "view/textzone_view.h"

#include <QPalette>

namespace dj::view {

void textzone_view::setRedBackground(bool on)
{
    if (on) {
        // Setting what is already set would schedule another paint from within a paint.
        if (!autoFillBackground() || palette().color(QPalette::Window) != QColor(Qt::red)) {
            setPalette(QPalette(QColor(Qt::red)));
            setAutoFillBackground(true);
        }
    } else {
        setAutoFillBackground(false);
    }
}

void textzone_view::takeAlert(const UIDJError& record)
{
    _alert = record;
    _alert_priority = record.priority;
    _status_text = record.text;
}

void textzone_view::startAlertTimer()
{
    _alert_timer.start();
}

void textzone_view::clearAlert()
{
    _alert = UIDJError();
    _alert.code = DJERROR_clear;
    _alert.priority = 4096;
    _alert_priority = 4096;
    setRedBackground(false);
}

void textzone_view::returnToIdle()
{
    _status_text = _idle_status_text;
    _alert_priority = 4096;
    _alert.code = DJERROR_clear;
    _alert.priority = 4096;
    _alert.channel = 0;
    // Nothing is up any more: a timed alert's time ends with it, so that no red background
    // comes back over the idle text. The blink goes on (its ticks change nothing now).
    _alert_timer.stop();
    if (has(TF_alert))
        setRedBackground(false);
    renderAndRepaint();
}

void textzone_view::received_error(DJErrorEnum error, int, QVariant value)
{
    _pending_text.reset();
    if (!has(TF_alert))
        return;
    const UIDJError record = value.canConvert<UIDJError>() ? value.value<UIDJError>() : UIDJError();
    switch (error) {
    case DJERROR_general:
        if (record.code == DJERROR_clear) {
            // Only once an alert has blinked, and not over the ready text.
            if (_blink_timer.isActive() && _status_text != tr("Ready..."))
                returnToIdle();
            return;
        }
        if (record.priority >= _alert_priority)
            return;
        takeAlert(record);
        setRedBackground(true);
        _blink_timer.start();
        _alert_timer.stop();
        if (record.priority == 15)
            startAlertTimer();
        renderAndUpdate();
        return;
    case DJERROR_controller_status:
        if (record.priority >= _alert_priority)
            return;
        takeAlert(record);
        startAlertTimer();
        _blink_timer.start();
        renderAndUpdate();
        return;
    case DJERROR_sample:
    case ERROR_recording:
    case DJERROR_deck_playing:
        if (record.priority > _alert_priority)
            return;
        takeAlert(record);
        renderAndUpdate();
        return;
    case DJERROR_no_loop:
    case DJERROR_automix:
        if (record.priority > _alert_priority)
            return;
        takeAlert(record);
        startAlertTimer();
        renderAndUpdate();
        return;
    default:
        return;
    }
}

void textzone_view::alert_time_timedout()
{
    returnToIdle();
}

void textzone_view::blink_alert_time_timedout()
{
    // Only a timed alert, or an urgent one, blinks.
    if (!_alert_timer.isActive() && _alert_priority > 3)
        return;
    setPalette(QPalette(_blink_on ? QColor(Qt::red) : QColor(Qt::black)));
    _blink_on = !_blink_on;
    repaint();
}

void textzone_view::received_ui_action(UIActionEnum action, int, control_value value)
{
    _pending_text.reset();
    switch (action) {
    case UI_database_error:
    case UI_browser_error:
        if (!has(TF_alert))
            return;
        _status_text = value.text;
        startAlertTimer();
        renderAndRepaint();
        return;
    case UI_browser_displayTracks_number_duration:
        if (!has(TF_totalinfo))
            return;
        _total_info = value.text;
        renderAndUpdate();
        return;
    case UI_loading_files: {
        if (!has(TF_alert))
            return;
        if (value.text.isEmpty()) {
            returnToIdle();
            return;
        }
        UIDJError record;
        record.code = DJERROR_deck_playing;
        record.text = value.text;
        record.priority = 95;
        received_error(DJERROR_deck_playing, 0, QVariant::fromValue(record));
        return;
    }
    default:
        return;
    }
}

} // namespace dj::view
