#pragma once
// The song-end alert of the waveforms: shortly before the end of a playing deck's track
// the waveform blinks red, 750 ms of every 1500 ms, until the remaining time is above the
// threshold again. The widgets evaluate it while they paint and forward their two timer
// slots here.

#include <QObject>
#include <QTimer>

class QWidget;

namespace dj::view {

class song_end_alert {
public:
    // owner's slots song_end_alert_time_timedout and song_end_duration_timedout take the
    // two timers; atOnce repaints the owner at once on a blink, else it schedules a paint.
    song_end_alert(QWidget* owner, bool atOnce);

    int alertTime = 0;  // seconds; 0 leaves only the very end
    bool blinkOn() const { return m_blinkOn; }
    bool running() const { return m_alert.isActive(); }

    // Starts or stops the alert for the position and length (seconds) and tells whether
    // the overlay shows. A negative remaining time counts only when pastEndCounts is set.
    bool evaluate(double position, double length, bool pastEndCounts);
    void alertTimedOut();   // the 1500 ms timer: a blink starts
    void blinkTimedOut();   // the 750 ms timer: the blink ends
    void stop();            // no overlay and no timer until evaluate starts it again

private:
    void show();
    QWidget* m_owner;
    bool m_atOnce;
    bool m_blinkOn = false;
    QTimer m_alert;
    QTimer m_blink;
};

} // namespace dj::view
