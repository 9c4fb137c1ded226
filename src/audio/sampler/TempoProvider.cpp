#include "audio/sampler/TempoProvider.h"

#include "app/sysutils.h"
#include "sound/core/sound.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <sched.h>

namespace dj::audio {

double TempoProvider::defaultClock()
{
    return Sys::GetSeconds();
}

bool TempoProvider::turn(Loop& loop, const Inputs& in, double now, qint64& tick, double* correction, double* at)
{
    const double ratio = in.tempoRatio > 0.01 ? in.tempoRatio : 1.0;
    const double tickLength = in.tickInterval / ratio;
    if (in.lastTick == 0.0 && in.manual) {
        loop.beatStart = 0.0;
        loop.sub = 0;
    }
    double k = 0.0;
    if (in.trackBeatIndex != -1) {
        const double target = in.trackBeatTime - kLeadSeconds;
        // The phase error is taken modulo one beat: the clock's beat start before the
        // deck's next beat is reported counts against that beat, not the last one.
        const double beatLength = in.tickInterval * 8.0 / ratio;
        const double e1 = loop.beatStart - target;
        const double e = e1 - beatLength * std::round(e1 / beatLength);
        k = e * 0.125;
        const double limit = tickLength / 10.0;
        if (std::fabs(k) > limit)
            k = k < 0 ? -limit : limit;
    }
    if (correction)
        *correction = k;
    if (!(now - in.lastTick > tickLength - k))
        return false;
    tick = in.trackBeatIndex >= 0 ? qint64(in.trackBeatIndex) * 8 + loop.sub : qint64(loop.sub) - 8;
    // The tick stands at the moment it was due, not at the turn of the loop that noticed
    // it (up to one wait later), so the lateness of the turns never adds up; a clock
    // more than a tick behind (or restarted) starts again from now.
    double due = in.lastTick + tickLength - k;
    if (in.lastTick == 0.0 || now - due > tickLength)
        due = now;
    if (at)
        *at = due;
    if (loop.sub == 0)
        loop.beatStart = due;
    loop.sub = (loop.sub + 1) % 8;
    return true;
}

TempoProvider::TempoProvider(QObject* parent) : QObject(parent)
{
    m_lastTick.store(defaultClock());
    m_thread = std::thread([this] { run(); });
}

TempoProvider::~TempoProvider()
{
    m_stop.store(true);
    wakeLoop();
    m_thread.join();
    if (m_listening.load())
        snd::holdShortPeriods(false);
}

void TempoProvider::wakeLoop()
{
    // Under the loop's lock, so that a loop about to sleep sees the change or the wake.
    QMutexLocker lock(&m_waitLock);
    m_wake.wakeAll();
}

TempoProvider::Inputs TempoProvider::inputs() const
{
    Inputs in;
    in.lastTick = m_lastTick.load();
    in.trackBeatIndex = m_trackBeatIndex.load(std::memory_order_acquire);
    in.trackBeatTime = m_trackBeatTime.load(std::memory_order_relaxed);
    in.manual = m_manual.load();
    in.tickInterval = m_tickInterval.load();
    in.tempoRatio = m_tempoRatio.load();
    return in;
}

void TempoProvider::catchUp(Loop& loop, double now)
{
    if (m_lastTick.load() == 0.0)
        return; // restarted: the first tick starts from its own moment
    for (;;) {
        const Inputs in = inputs();
        if (!(in.tickInterval > 0))
            return;
        const double ratio = in.tempoRatio > 0.01 ? in.tempoRatio : 1.0;
        double correction = 0.0;
        qint64 tick = 0;
        Loop probe = loop;
        turn(probe, in, in.lastTick, tick, &correction); // only the correction of the next tick
        const double due = in.lastTick + in.tickInterval / ratio - correction;
        if (!(due <= now))
            return;
        double at = 0.0;
        if (!turn(loop, in, due + 1e-9, tick, nullptr, &at))
            return;
        m_lastTick.store(at);
    }
}

void TempoProvider::run()
{
    pthread_setname_np(pthread_self(), "beat clock");
    // The clock runs at the highest priority the process may take.
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &p) != 0)
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &(p = sched_param{}));
    Loop loop;
    bool slept = false;
    while (!m_stop.load()) {
        const bool manual = m_manual.load();
        const bool wanted = manual ? m_started.load() : m_listening.load();
        if (!wanted) {
            // Nobody needs the ticks: asleep until that changes.
            QMutexLocker lock(&m_waitLock);
            const bool stillUnwanted = m_manual.load() ? !m_started.load() : !m_listening.load();
            if (!m_stop.load() && stillUnwanted)
                m_wake.wait(&m_waitLock);
            slept = true;
            continue;
        }
        if (slept) {
            slept = false;
            if (!manual)
                catchUp(loop, m_clock.load()());
        }
        // Asleep until the next tick is due, not in short polls (changes wake the loop).
        Inputs in = inputs();
        in.manual = manual;
        double (*clock)() = m_clock.load();
        qint64 tick = 0;
        double due = 0.0;
        double correction = 0.0;
        if (turn(loop, in, clock(), tick, &correction, &due)) {
            m_lastTick.store(due);
            emit beatSignal(tick, due);
        }
        const double ratio = in.tempoRatio > 0.01 ? in.tempoRatio : 1.0;
        const double next = m_lastTick.load() + in.tickInterval / ratio - correction;
        const int waitMs = int(std::clamp((next - clock()) * 1000.0, 1.0, double(kMaxWaitMs)));
        QMutexLocker lock(&m_waitLock);
        if (!m_stop.load())
            m_wake.wait(&m_waitLock, waitMs);
    }
}

void TempoProvider::setBeatInfo(double, double beatLength, double, double tempoRatio)
{
    if (beatLength > 0)
        m_tickInterval.store(beatLength * 0.125);
    if (tempoRatio > 0.01)
        m_tempoRatio.store(tempoRatio);
}

void TempoProvider::setBeatSignalAvailable(bool available)
{
    if (available)
        return;
    m_trackBeatIndex.store(-1);
}

bool TempoProvider::setBPM(float bpm)
{
    m_bpm.store(bpm);
    return true;
}

void TempoProvider::restart()
{
    m_trackBeatTime.store(-1.0);
    m_trackBeatIndex.store(-1);
    m_lastTick.store(0.0);
}

void TempoProvider::setManualBeats(bool manual)
{
    m_manual.store(manual);
    restart();
    wakeLoop();
}

void TempoProvider::setListening(bool listening)
{
    if (m_listening.exchange(listening) != listening) {
        // The clock follows the track's beats as the render side tells them: told once a
        // period, not once a long block of an output at rest.
        snd::holdShortPeriods(listening);
        wakeLoop();
    }
}

void TempoProvider::startBeats(bool start)
{
    if (!m_manual.load())
        return;
    m_started.store(start);
    restart();
    wakeLoop();
}

void TempoProvider::receiveBeatFromTrack(long long index, double time)
{
    if (m_manual.load(std::memory_order_relaxed))
        return;
    m_trackBeatTime.store(time, std::memory_order_relaxed);
    m_trackBeatIndex.store(int(index), std::memory_order_release);
    // An unheard clock sleeps and reads the last beat when it wakes.
    if (m_listening.load(std::memory_order_relaxed))
        m_wake.wakeAll();
}

bool TempoProvider::manualBeats() const
{
    return m_manual.load();
}

bool TempoProvider::beatsStarted() const
{
    return m_started.load();
}

long long TempoProvider::lastBeat() const
{
    return m_trackBeatIndex.load();
}

} // namespace dj::audio
