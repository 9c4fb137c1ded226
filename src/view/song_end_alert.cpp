/*
 * Two timers share one flag: the repeating 1500 ms timer raises m_blinkOn and starts the one-shot
 * 750 ms timer, which lowers it again. The owner's paint calls evaluate, which starts and stops
 * this cycle.
 */
#include "view/song_end_alert.h"

#include <QWidget>

#include <cmath>

namespace dj::view {

song_end_alert::song_end_alert(QWidget* owner, bool atOnce)
    : m_owner(owner), m_atOnce(atOnce)
{
    m_alert.setInterval(1500);
    m_alert.setSingleShot(false);
    m_blink.setInterval(750);
    m_blink.setSingleShot(true);
    QObject::connect(&m_alert, SIGNAL(timeout()), owner, SLOT(song_end_alert_time_timedout()));
    QObject::connect(&m_blink, SIGNAL(timeout()), owner, SLOT(song_end_duration_timedout()));
}

bool song_end_alert::evaluate(double p, double length, bool pastEndCounts)
{
    const double r = length - p;
    // The fraction of the length is added so that the alert begins at a whole second: 200.4 s with
    // alertTime 30 gives 30.4, reached at position 170. With 0 the threshold stays 0.
    const double threshold = alertTime != 0 ? (length - std::floor(length)) + alertTime : 0.0;
    const bool near = r <= threshold && (pastEndCounts || r >= 0);
    if (p > 0 && near && !m_alert.isActive()) {
        m_alert.start();
        m_blink.start();
        m_blinkOn = true;
    }
    if (p > 0 && r > threshold && m_alert.isActive()) {
        m_alert.stop();
        m_blinkOn = false;
    }
    return m_blinkOn && p > 0 && near;
}

void song_end_alert::alertTimedOut()
{
    m_blinkOn = true;
    m_blink.start();
    show();
}

void song_end_alert::blinkTimedOut()
{
    m_blinkOn = false;
    show();
}

void song_end_alert::stop()
{
    m_alert.stop();
    m_blink.stop();
    m_blinkOn = false;
}

void song_end_alert::show()
{
    if (m_atOnce)
        m_owner->repaint();
    else
        m_owner->update();
}

} // namespace dj::view
