/*
 * Sets up and steers a deck's scratcher from the engine side. A stretcher comes from a shared pool
 * or is made new, is sized once in initElastique and returns to the pool when the scratcher ends.
 * Jog targets, seeks and loop changes are left in atomics for the render thread to pick up, so the
 * order of the stores matters. Sync marks travel the other way: fired handles wait in a ring until
 * deliverSyncSignals emits them. Sync marks and the beat grid each have a mutex of their own.
 */
#include "audio/deck/Scratcher.h"

#include "app/scratch_tuning.h"
#include "app/sysutils.h"
#include "audio/deck/CStdMemBuffer.h"
#include "audio/deck/IBeatNotify.h"
#include "audio/deck/LoopInterval.h"
#include "audio/deck/BassCircularBuffer.h"
#include "sound/dsp/time_stretcher.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace dj::audio {

namespace stream_timer {
std::atomic<double> _max_delay{0.0};
} // namespace stream_timer

namespace {

// Upper bound of the pool over all sample rates together; a stretcher handed back to a full pool
// is destroyed.
constexpr size_t kMaxSpare = 4;
// The deck's key lock must keep the sound as it is (every band at its level, the stereo
// image, tones steady, no gap when the factors move) at a cost that lets two key-locked
// decks play in a small share of a core: the finer engine with its short window does
// (time_stretcher.cpp).
constexpr auto kDeckEngine = snd::dsp::TimeStretcher::Engine::FinerShort;

// The pool owns what lies in `spare`. A stretcher that is taken leaves the list and belongs to its
// scratcher alone, so the mutex need only guard the list.
struct StretcherPool {
    std::mutex mutex;
    std::vector<std::unique_ptr<snd::dsp::TimeStretcher>> spare; // every one of kDeckEngine
};

StretcherPool& stretcherPool()
{
    static StretcherPool pool;
    return pool;
}

// Both channel count and rate must match exactly, since they are fixed when a stretcher is
// created. Null tells the caller to make one.
std::unique_ptr<snd::dsp::TimeStretcher> takeSpare(int channels, int sampleRate)
{
    StretcherPool& p = stretcherPool();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (auto it = p.spare.begin(); it != p.spare.end(); ++it) {
        if ((*it)->channels() == channels && (*it)->sampleRate() == float(sampleRate)) {
            // The pointer is moved out before the erase, which would otherwise destroy the
            // stretcher with its list entry.
            auto st = std::move(*it);
            p.spare.erase(it);
            return st;
        }
    }
    return nullptr;
}

void giveBack(std::unique_ptr<snd::dsp::TimeStretcher> st)
{
    if (!st)
        return;
    // The reset drops the last track's audio before another deck can take the stretcher, and runs
    // outside the lock so that nobody waits for it.
    st->reset();
    StretcherPool& p = stretcherPool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.spare.size() < kMaxSpare)
        p.spare.push_back(std::move(st));
}

} // namespace

// Tops the pool up to `count` rather than adding `count`: with one spare at 44100 and a count of
// 2, the first pass makes one and the second finds two and returns. Spares of other rates use up
// room too, so a pool filled with four at 48000 gets none for 44100.
void Scratcher::prepareStretchers(int sampleRate, int count)
{
    for (int i = 0; i < count; ++i) {
        {
            StretcherPool& p = stretcherPool();
            std::lock_guard<std::mutex> lock(p.mutex);
            int have = 0;
            for (auto& st : p.spare)
                have += st->sampleRate() == float(sampleRate) ? 1 : 0;
            if (have >= count || p.spare.size() >= kMaxSpare)
                return;
        }
        // Created after the lock's scope has closed, because making one is slow and would hold up
        // a deck that is loading.
        std::unique_ptr<snd::dsp::TimeStretcher> st;
        if (snd::dsp::TimeStretcher::create(st, kStepFrames, 2, float(sampleRate), kDeckEngine) != 0 || !st)
            return;
        giveBack(std::move(st));
    }
}

int Scratcher::spareStretchers()
{
    StretcherPool& p = stretcherPool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return int(p.spare.size());
}

Scratcher::Scratcher()
    : QObject(nullptr), m_smoothRing(new double[kSmoothRingSize]()), m_queue(new CStdMemBuffer(kQueueBytes)),
      m_deliveryTimer(this)
{
    m_syncMarks.reserve(16);
    // A fired mark waits up to about 10 ms for its signal. The timer is a child of the scratcher,
    // so moveToThread takes it along.
    m_deliveryTimer.setInterval(10);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &Scratcher::deliverSyncSignals);
    m_deliveryTimer.start();
}

Scratcher::~Scratcher()
{
    m_deliveryTimer.stop();
    giveBack(std::move(m_stretcher));
    {
        QMutexLocker lock(&m_syncMutex);
        m_syncMarks.clear();
    }
    m_stretchIn.reset();
    m_stretchOut.reset();
    m_planes.reset();
    qDebug() << "maximum time spent processing audio" << stream_timer::_max_delay.load() << "seconds!!!";
}

bool Scratcher::initElastique(int channels, int sampleRate)
{
    if (m_stretcher) {
        qDebug() << "elastique already initialized!";
        return false;
    }
    if (channels != 2) {
        // The ring buffer always delivers stereo frames.
        qDebug() << "Elastique Instance Create Error!";
        return false;
    }
    std::unique_ptr<snd::dsp::TimeStretcher> st = takeSpare(channels, sampleRate);
    if (!st && (snd::dsp::TimeStretcher::create(st, kStepFrames, channels, float(sampleRate), kDeckEngine) != 0 ||
                !st)) {
        qDebug() << "Elastique Instance Create Error!";
        return false;
    }
    st->setStereoInputMode(0);
    // The buffers are sized once, for a stretch factor of 0.1, so that rendering never has to
    // allocate. An answer of -1 means no bound and falls back to 65536 frames.
    int size = st->maxFramesNeeded(0.1f, 1.0f);
    if (size == -1)
        size = 65536;
    m_inputSize = size;
    const int frames = std::max(size, kStepFrames);
    m_stretchIn.reset(new float[size_t(frames) * channels]());
    m_stretchOut.reset(new float[size_t(frames) * channels]());
    // Two input planes of `frames` each, then two output planes of one step each: with 2000 frames
    // that is 4000 + 256 floats.
    m_planes.reset(new float[size_t(frames) * 2 + size_t(kStepFrames) * 2]());
    st->reset();
    m_stretcherIdle = true;
    float stretch = 1.0f;
    if (st->setStretchQPitchFactor(stretch, 1.0f, false) != 0) {
        qDebug() << "Stretch and/or pitch ratio not allowed!";
        return false;
    }
    m_timePos = 0;
    // Stored last, so hasStretcher stays false on each failure above.
    m_stretcher = std::move(st);
    return true;
}

void Scratcher::logRenderNotices()
{
    // The counts are compared with the last ones logged and not cleared, so this side never writes
    // them. Five refusals between two calls give one line.
    const long long refusals = m_factorRefusals.load(std::memory_order_acquire);
    if (refusals != m_loggedFactorRefusals) {
        m_loggedFactorRefusals = refusals;
        qDebug() << "Stretch and/or pitch ratio not allowed!";
    }
    const long long errors = m_stretchErrors.load(std::memory_order_acquire);
    if (errors != m_loggedStretchErrors) {
        m_loggedStretchErrors = errors;
        qDebug() << "Elastique  ProcessData error" << m_lastStretchError.load(std::memory_order_relaxed);
    }
}

void Scratcher::setDefaultPlayBackRate(double framesPerSecond)
{
    m_sampleRate = framesPerSecond;
    m_jogSpeed = framesPerSecond;
    m_smoothDistance = framesPerSecond;
    m_ringIndex = 0;
}

void Scratcher::BeganScratching(BassCircularBuffer*)
{
    qDebug() << "BeganScratching";
    // NaN stands for "nothing measured yet": the first Update of the scratch then only takes its
    // starting point, and no speed is derived from an earlier scratch.
    m_lastJogTarget = std::numeric_limits<double>::quiet_NaN();
    m_jogSpeed = 0.0;
    // Until the deck sets a target the scratch holds the audible position.
    m_jogTarget.store(double(getPosition(false)), std::memory_order_relaxed);
    // The render thread resets its smoothing state, the stretcher and the position at
    // its next call (the stretcher no longer idle marks that call).
    m_stretcherIdle.store(false, std::memory_order_release);
    m_scratching.store(true, std::memory_order_release);
}

void Scratcher::EndedScratching(BassCircularBuffer*)
{
    qDebug() << "EndedScratching";
    m_jogSpeed = sampleRate();
    m_scratching.store(false, std::memory_order_release);
}

void Scratcher::SetTimeOffset(double seconds)
{
    m_jogTarget.store(seconds * sampleRate(), std::memory_order_relaxed);
}

double Scratcher::GetTimeOffset()
{
    const double rate = sampleRate();
    return rate > 0 ? double(getPosition(false)) / rate : 0.0;
}

// Estimates the jog speed as target movement over elapsed time: a target going from frame 44100 to
// 45100 within 0.02 s gives 50000 frames per second. Outside a scratch the speed is held at the
// normal rate.
void Scratcher::Update(float)
{
    const double now = float(Sys::GetSeconds());
    const double target = m_jogTarget.load(std::memory_order_relaxed);
    if (!isScratching()) {
        m_jogSpeed = sampleRate();
        m_lastJogUpdate = now;
        return;
    }
    if (std::isnan(m_lastJogTarget)) {
        m_jogSpeed = 0.0;
        m_lastJogUpdate = now;
        m_lastJogTarget = target; // the next update measures from here
        return;
    }
    // Equal times would divide by zero. An unchanged target keeps its old time stamp as well, so
    // the next movement is averaged over the whole time since the last one.
    if (now == m_lastJogUpdate || target == m_lastJogTarget)
        return;
    double estimate = (target - m_lastJogTarget) / (now - m_lastJogUpdate);
    if (!std::isfinite(estimate))
        estimate = 0.0;
    m_jogSpeed = estimate;
    m_lastJogTarget = target;
    m_lastJogUpdate = now;
}

void Scratcher::leaveLoop()
{
    LoopInterval* l = loop();
    if (!l)
        return;
    // An unset bound is the largest unsigned value and would turn into -1 as a signed one, hence
    // the cap. The record is read without its mutex because this thread is its only writer.
    m_leftStart.store((long long)std::min<unsigned long long>(l->start, LLONG_MAX), std::memory_order_relaxed);
    m_leftEnd.store((long long)std::min<unsigned long long>(l->end, LLONG_MAX), std::memory_order_relaxed);
    // Noted so that leftTurned can tell later whether this very loop had wrapped; setting another
    // loop raises the current generation.
    m_leftGeneration.store(m_loopGeneration.load(std::memory_order_acquire), std::memory_order_release);
    // The loop goes before the render thread is told, so that it never sees the note with
    // the old loop still set.
    setLoop(nullptr);
    m_loopLeft.store(true, std::memory_order_release);
    QMutexLocker lock(&m_positionMutex);
    m_endReached.store(false, std::memory_order_release);
}

void Scratcher::resetLoopAnchors()
{
    m_loopAnchorPos.store(-1.0);
    m_loopAnchorTime.store(-1.0);
}

void Scratcher::setPendingSeek(long long frame)
{
    if (frame < 0)
        return;
    // Flag and seek change under one lock, so a holder of the mutex sees both or neither. A second
    // seek before the next stream call replaces the first.
    QMutexLocker lock(&m_positionMutex);
    m_endReached.store(false, std::memory_order_release);
    m_pendingSeek.store(double(frame), std::memory_order_release);
}

int Scratcher::setSyncSignal(unsigned int type, long long frame)
{
    QMutexLocker lock(&m_syncMutex);
    m_syncMarks.append(SyncMark{type, frame, false});
    // A handle is the mark's index plus one; it stays valid because marks are never taken out of
    // the list while the scratcher lives.
    return int(m_syncMarks.size());
}

bool Scratcher::removeSyncSignal(int handle)
{
    QMutexLocker lock(&m_syncMutex);
    if (handle < 1 || handle > m_syncMarks.size())
        return false;
    // The mark is only retyped. Erasing mark 2 of 3 would turn handle 3 into handle 2.
    m_syncMarks[handle - 1].type = kSyncRemoved;
    return true;
}

void Scratcher::setDelivering(bool on)
{
    if (on) {
        if (!m_deliveryTimer.isActive())
            m_deliveryTimer.start();
        return;
    }
    // The last delivery empties the ring, so marks already fired do not wait for the timer's next
    // start.
    m_deliveryTimer.stop();
    deliverSyncSignals();
}

void Scratcher::deliverSyncSignals()
{
    unsigned r = m_firedRead.load(std::memory_order_relaxed);
    while (r != m_firedWrite.load(std::memory_order_acquire)) {
        // The handle is copied before the read count moves on, since the writer may then reuse the
        // slot. The counts run on freely: count 70 is slot 6, and their overflow is harmless
        // because 64 divides the unsigned range.
        const int handle = m_fired[r % kFiredRing];
        m_firedRead.store(++r, std::memory_order_release);
        emit syncSignal(handle);
    }
}

void Scratcher::setBeatInfo(const dj::AUDIOBPMResults& results, double rate)
{
    QMutexLocker lock(&m_beatMutex);
    if (results.beats.isEmpty()) {
        // Without beats the grid stays and the beat length follows the rate: 22050 frames at 44100
        // become 24000 at 48000.
        if (rate > 0 && rate != m_beatSampleRate) {
            m_framesPerBeat *= rate / m_beatSampleRate;
            m_beatSampleRate = rate;
        }
        return;
    }
    m_beatSampleRate = rate;
    m_beatInfo = results;
    m_firstBeat = results.beats[0].position * rate;
    // At 120 bpm and 44100 a beat lasts 60 / 120 * 44100 = 22050 frames; a tempo of zero or less
    // gives 0.
    m_framesPerBeat = results.beats[0].bpm > 0 ? 60.0 / results.beats[0].bpm * rate : 0.0;
}

// Each getter locks for itself, so values from two calls can belong to two different grids.
double Scratcher::framesPerBeat()
{
    QMutexLocker lock(&m_beatMutex);
    return m_framesPerBeat;
}

double Scratcher::firstBeat()
{
    QMutexLocker lock(&m_beatMutex);
    return m_firstBeat;
}

double Scratcher::beatSampleRate()
{
    QMutexLocker lock(&m_beatMutex);
    return m_beatSampleRate;
}

} // namespace dj::audio
