// The scratcher on the render thread: the stream writer the deck's stream procedures
// call, with four roads: stopped (the last frame decays), scratching (interpolated from
// the ring buffer following the jog target), playing and playing backwards (time
// stretched, with loops, sync marks and beat notices); and what it shares with the
// engine thread: the audible position and the queue of fired sync marks.
//
// Everything here runs on the render thread (getPosition also on the engine thread): it
// allocates nothing, logs nothing, does no file I/O, takes no lock that slow work holds
// (the scratcher's mutexes are only try-locked; the loop record's, which the engine holds
// only to write its fields, is try-locked where the audio is made) and never waits without
// bound (the ring buffer's waiting reads are bounded). Changes reach it by atomics (speed,
// jog target, pending seek, scratch flags) and by the try-locked records of the loop, the
// sync marks and the beat grid; fired sync marks leave it through a lock-free ring.

#include "audio/deck/Scratcher.h"

#include "app/scratch_tuning.h"
#include "app/sysutils.h"
#include "audio/deck/CStdMemBuffer.h"
#include "audio/deck/IBeatNotify.h"
#include "audio/deck/LoopInterval.h"
#include "audio/deck/BassCircularBuffer.h"
#include "sound/dsp/time_stretcher.h"

#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace dj::audio {

namespace {
constexpr double kStopped = 0.01;
constexpr float kDecay = 0.995f;
constexpr float kSilent = 0.0001f;
constexpr float kDenormal = 0.000001f;

using Frame = float[2];
inline Frame* frames(float* p) { return reinterpret_cast<Frame*>(p); }
} // namespace

void Scratcher::noteDelay(double start)
{
    const double d = Sys::GetSeconds() - start;
    double cur = stream_timer::_max_delay.load(std::memory_order_relaxed);
    while (d > cur && !stream_timer::_max_delay.compare_exchange_weak(cur, d, std::memory_order_relaxed)) {
    }
}

unsigned int Scratcher::WriteScratchStream(BassCircularBuffer* ringBuffer, void* buffer, unsigned int bytes,
                                           void* user)
{
    const double start = Sys::GetSeconds();
    auto* self = static_cast<Scratcher*>(user);
    if (!ringBuffer || !self || !buffer) {
        if (self)
            self->noteDelay(start);
        return 0;
    }
    const unsigned int written = self->write(ringBuffer, static_cast<float*>(buffer), int(bytes / 8));
    self->noteDelay(start);
    return written;
}

void Scratcher::publishPosition(long long length)
{
    const double buffered = m_fedFrames.load(std::memory_order_relaxed) - double(m_timePos.load(std::memory_order_relaxed));
    const double in = m_inputPos.load(std::memory_order_relaxed);
    double audible = m_gatheredReverse ? in + buffered : in - buffered;
    // Audio the stretcher still holds from before a turn of direction can put the sum
    // outside the track for a moment; what is heard is always inside it.
    if (length > 0)
        audible = std::clamp(audible, 0.0, double(length));
    m_audible.store(audible, std::memory_order_release);
}

unsigned int Scratcher::write(BassCircularBuffer* rb, float* out, int count)
{
    if (count <= 0)
        return 0;
    const long long length = rb->getFileLength();
    const bool scratching = isScratching();
    double speed = pitch() * key();
    if (!scratching) {
        speed *= targetSpeed();
        if (reverse())
            speed = -speed;
    }
    const double stretchCheck = key() != 0.0 ? tempo() / key() : 0.0;
    const double now = Sys::GetSeconds();

    const bool speedStopped = std::fabs(speed) < kStopped;
    const bool stretchStopped = std::fabs(stretchCheck) < kStopped;
    const bool stopped = speedStopped || stretchStopped;
    if (stopped || scratching)
        beatClockTick(rb, now, !(stretchStopped || scratching));
    if (stopped)
        return writeStopped(out, count);
    if (scratching) {
        if (!m_stretcherIdle.load(std::memory_order_acquire) && !resetForScratch(rb))
            return 0;
        return writeInterpolated(rb, out, count, speed, length);
    }
    if (!m_stretcher)
        return writeInterpolated(rb, out, count, speed, length);
    return writeStretched(rb, out, count, speed, length, now);
}

void Scratcher::beatClockTick(BassCircularBuffer* rb, double now, bool onlyWithBeats)
{
    if (!m_beatMutex.tryLock())
        return;
    const double fpb = m_framesPerBeat;
    m_beatMutex.unlock();
    // Stopped by its speed alone, a deck ticks only with a beat length; stopped by its
    // tempo and key, or scratched, it ticks at the beat length it has (every call at 0).
    if (onlyWithBeats && !(fpb > 0))
        return;
    const double period = fpb / double(rb->getSampleRate());
    if (!(now - m_lastBeatTime >= period))
        return;
    if (IBeatNotify* l = m_beatListener.load(std::memory_order_acquire))
        l->receiveBeatFromTrack(-1, now);
    const double over = (now - m_lastBeatTime) - period;
    m_lastBeatTime = (over >= 0 && over < period) ? now - over : now;
}

unsigned int Scratcher::writeStopped(float* out, int count)
{
    bool sounding = false;
    int decaying = count;
    if (m_held[0] == 0.f && m_held[1] == 0.f) {
        // Died away: a block of zeros, as the decay below gives it.
        m_held[0] = m_held[1] = 0.f;
        std::fill(out, out + size_t(std::max(count, 0)) * 2, 0.f);
        decaying = 0;
    }
    for (int f = 0; f < decaying; ++f) {
        for (int c = 0; c < 2; ++c) {
            if (std::fabs(m_held[c]) > kSilent) {
                m_held[c] *= kDecay;
                sounding = true;
            } else {
                m_held[c] = 0.f;
            }
            out[2 * f + c] = m_held[c];
        }
    }
    if (!sounding) {
        m_fadeCount = kFadeFrames;
        m_fadeFrom[0] = m_held[0];
        m_fadeFrom[1] = m_held[1];
    }
    return unsigned(count) * 8;
}

void Scratcher::applyFade(float* out, int count)
{
    for (int f = 0; f < count && m_fadeCount > 0; ++f, --m_fadeCount) {
        const float w = float(m_fadeCount) / float(kFadeFrames);
        out[2 * f] = out[2 * f] * (1.f - w) + m_fadeFrom[0] * w;
        out[2 * f + 1] = out[2 * f + 1] * (1.f - w) + m_fadeFrom[1] * w;
    }
}

bool Scratcher::resetForScratch(BassCircularBuffer* rb)
{
    if (!m_positionMutex.tryLock())
        return false;
    const long long p = getPosition(false);
    rb->setPosition(std::max<long long>(p, 0));
    m_inputPos.store(double(p), std::memory_order_release);
    m_fedFrames.store(0.0, std::memory_order_relaxed);
    if (m_stretcher)
        m_stretcher->reset();
    m_timePos.store(0, std::memory_order_relaxed);
    m_turnedGeneration.store(-1, std::memory_order_release); // nothing of a turn is held
    m_stretcherIdle.store(true, std::memory_order_release);
    m_queue->clear();
    m_queuedBytes.store(0, std::memory_order_relaxed);
    m_ringIndex = 0;
    m_smoothDistance = 0.0;
    m_positionMutex.unlock();
    const unsigned n = std::clamp<unsigned>(SMOOTH_BUFFER_SIZE.load(std::memory_order_relaxed), 1u, unsigned(kSmoothRingSize));
    std::fill(m_smoothRing.get(), m_smoothRing.get() + n, 0.0);
    m_fadeCount = kFadeFrames;
    m_fadeFrom[0] = m_held[0];
    m_fadeFrom[1] = m_held[1];
    m_gatheredReverse = false;
    publishPosition(rb->getFileLength());
    return true;
}

unsigned int Scratcher::writeInterpolated(BassCircularBuffer* rb, float* out, int count, double speed,
                                          long long length)
{
    const bool scratching = isScratching();
    const int smooth = int(std::clamp<unsigned>(SMOOTH_BUFFER_SIZE.load(std::memory_order_relaxed), 1u,
                                                unsigned(kSmoothRingSize)));
    const double maxSpeed = SCRATCH_MAX_SPEED.load(std::memory_order_relaxed);
    const double rate = sampleRate() > 0 ? sampleRate() : 44100.0;
    const double top = double(std::max<long long>(length - 4, 0));
    double pos = m_inputPos.load(std::memory_order_relaxed);
    m_loopLeft.store(false, std::memory_order_release); // this road reads no loop

    if (!scratching) {
        // Playing without a stretcher: the interpolator reads at the deck's speed.
        const double seek = m_pendingSeek.load(std::memory_order_acquire);
        if (seek >= 0 && m_positionMutex.tryLock()) {
            pos = std::min(seek, top);
            m_pendingSeek.store(-1.0, std::memory_order_release);
            m_positionMutex.unlock();
            m_fadeCount = kFadeFrames;
            m_fadeFrom[0] = m_held[0];
            m_fadeFrom[1] = m_held[1];
        }
    }

    int written = 0;
    const double jog = m_jogTarget.load(std::memory_order_relaxed);
    for (int f = 0; f < count; ++f) {
        if (scratching) {
            const double d = jog - pos;
            if (m_ringIndex >= smooth)
                m_ringIndex = 0;
            m_smoothDistance -= m_smoothRing[m_ringIndex];
            m_smoothRing[m_ringIndex] = d / smooth;
            m_smoothDistance += m_smoothRing[m_ringIndex];
            const double v = std::fabs(m_smoothDistance) < 1.0 ? 0.0 : m_smoothDistance;
            m_ringIndex = (m_ringIndex + 1) % smooth;
            pos = std::clamp(pos + v * maxSpeed / rate * speed, 0.0, top);
        }
        if (!do_interpolation(rb, out + 2 * f, pos))
            break;
        applyFade(out + 2 * f, 1);
        ++written;
        if (!scratching)
            pos = std::clamp(pos + speed, 0.0, top);
    }
    m_inputPos.store(pos, std::memory_order_release);
    if (scratching && m_positionMutex.tryLock()) {
        // Normal play later resumes where the scratch left off.
        m_pendingSeek.store(pos, std::memory_order_release);
        m_positionMutex.unlock();
    }
    if (written > 1) {
        m_held[0] = out[2 * (written - 1)];
        m_held[1] = out[2 * (written - 1) + 1];
    }
    publishPosition(length);
    return unsigned(written) * 8;
}

bool Scratcher::do_interpolation(BassCircularBuffer* rb, float* out, double pos)
{
    const long long length = rb->getFileLength();
    // The six frames s - 2 .. s + 3 around the nearest frame n; the polynomial's variable
    // z is the distance from n less one half.
    const long long n = static_cast<long long>(pos + 0.5);
    const long long s = std::max<long long>(n, 2);
    if (s >= length - 4) {
        out[0] = out[1] = 0.f;
        return true;
    }
    if (!rb->setPosition(s - 2))
        return false;
    float y[6][2];
    long long got = 0;
    while (got < 6) {
        const long long n = rb->getBuffer(y + got, 6 - got, false);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < 6)
        return false;
    const float z = float((pos - double(n)) - 0.5);
    for (int c = 0; c < 2; ++c) {
        const double even1 = double(y[0][c]) + y[5][c], odd1 = double(y[5][c]) - y[0][c];
        const double even2 = double(y[1][c]) + y[4][c], odd2 = double(y[4][c]) - y[1][c];
        const double even3 = double(y[2][c]) + y[3][c], odd3 = double(y[3][c]) - y[2][c];
        const float c0 = float(even1 * 0.00075893079450573 + even2 * 0.07238123511170030 + even3 * 0.42685983409379380);
        const float c1 = float(odd1 * 0.00562658797241955 + odd2 * 0.20451644554758297 + odd3 * 0.35831772348893259);
        const float c2 = float(even1 * 0.01649541128040211 + even2 * 0.20051376594086157 + even3 * -0.217009177221292431);
        const float c3 = float(odd1 * 0.02488727472995134 + odd2 * 0.04223025992200458 + odd3 * -0.25112715343740988);
        const float c4 = float(even1 * 0.02083473440841799 + even2 * -0.06250420114356986 + even3 * 0.04166946673533273);
        const float c5 = float(odd1 * 0.00834987866042734 + odd2 * -0.04174912841630993 + odd3 * 0.08349799235675044);
        out[c] = ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
    }
    return true;
}

long long Scratcher::readWaiting(BassCircularBuffer* rb, float* dst, long long count)
{
    long long total = 0;
    while (total < count) {
        const long long n = rb->getBuffer(frames(dst) + total, count - total, true);
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

void Scratcher::checkSyncMarks(BassCircularBuffer* rb, long long length)
{
    if (!m_syncMutex.tryLock())
        return;
    const long long rp = rb->getPosition();
    for (int i = 0; i < m_syncMarks.size(); ++i) {
        SyncMark& m = m_syncMarks[i];
        if (m.type == kSyncEndOfTrack) {
            if (rp >= length && !m_endReached.load(std::memory_order_acquire)) {
                m_endReached.store(true, std::memory_order_release);
                queueFired(i + 1);
            }
        } else if (m.type == kSyncPosition) {
            if (rp >= m.frame && !m.fired) {
                m.fired = true;
                queueFired(i + 1);
            }
        }
    }
    m_syncMutex.unlock();
}

int Scratcher::gatherForward(BassCircularBuffer* rb, int need, long long length, bool& giveUp)
{
    giveUp = false;
    const long long startPos = rb->getPosition();
    if (need <= 0 || startPos >= length)
        return 0;
    float* in = m_stretchIn.get();
    const long long loopStart = (long long)m_loopStart;
    const long long loopEnd = std::min<long long>((long long)m_loopEnd, length);
    const bool hasLoop = loop() && loopEnd > loopStart;
    long long gathered = 0;
    auto putBack = [&] {
        rb->setPosition(startPos);
        giveUp = true;
        return 0;
    };
    // After a wrap the reads wait for the decoder (the loop start is normally in the fast
    // buffer); a loop shorter than the step wraps as often as it needs.
    bool wrapped = false;
    for (long long guard = 0; gathered < need && guard < need + 8; ++guard) {
        const long long r = rb->getPosition();
        const long long remaining = need - gathered;
        float* dst = in + gathered * 2;
        if (hasLoop && r + remaining >= loopEnd) {
            if (r < loopEnd) {
                const long long n = wrapped ? readWaiting(rb, dst, loopEnd - r)
                                            : rb->getBuffer(frames(dst), loopEnd - r, false);
                if (n <= 0) {
                    if (!wrapped)
                        return putBack();
                    gathered = need; // what does not come stays silent
                    break;
                }
                gathered += n;
                if (r + n < loopEnd)
                    continue; // a short read: go on up to the loop end
                if (m_wrapIndex < 0)
                    m_wrapIndex = gathered, m_wrapTo = loopStart;
                rb->setPosition(loopStart);
                m_turnedGeneration.store(m_readGeneration, std::memory_order_release);
                wrapped = true;
                if (gathered == need)
                    break;
                continue;
            }
            m_turnedGeneration.store(m_readGeneration, std::memory_order_release);
            if (m_wrapIndex < 0)
                m_wrapIndex = gathered, m_wrapTo = -1; // from past the end: never announced
            if (m_loopEasy) {
                rb->setPosition(loopStart + (r - loopEnd) % (loopEnd - loopStart));
                continue;
            }
            rb->setPosition(loopStart);
            wrapped = true;
            continue;
        }
        if (wrapped) {
            const long long n = readWaiting(rb, dst, remaining);
            if (gathered + n == 0)
                return putBack();
            rb->setPosition(std::min(r + remaining, length));
            gathered = need;
            break;
        }
        const long long n = rb->getBuffer(frames(dst), remaining, false);
        if (n > 0) {
            gathered += n;
            if (rb->getPosition() >= length) {
                gathered = need; // the rest stays silent: the end of the source
                break;
            }
            continue;
        }
        if (gathered == 0 || r < length)
            return putBack();
        gathered = need;
        break;
    }
    if (gathered < need)
        return putBack();
    return int(gathered);
}

// A wrap ahead (the reading this close to the loop's end, forward, the loop long enough and
// the track going on past it) is announced to the stretcher with the frames before and
// from the loop's start (the fast buffer holds those) and after its end (the window, ahead
// of the reading): frames it can take without waiting, or the announcement waits for the
// next step. A wrap announced that will not come where announced (the loop moved or went,
// the deck turned round) is called off while the input has not reached it.
void Scratcher::announceWrap(BassCircularBuffer* rb, long long length, bool backwards)
{
    snd::dsp::TimeStretcher& st = *m_stretcher;
    const long long fed = std::llround(m_fedFrames.load(std::memory_order_relaxed));
    const long long r = rb->getPosition();
    const long long start = (long long)std::min<unsigned long long>(m_loopStart, (unsigned long long)length);
    const long long end = std::min<long long>((long long)std::min<unsigned long long>(m_loopEnd, LLONG_MAX), length);
    long long at = -1;
    if (loop() && !backwards && end - start > snd::dsp::TimeStretcher::kSpliceAfter && r < end &&
        end - r <= kSpliceLeadFrames && end + kSpliceOnwardFrames <= length)
        at = fed + (end - r);
    const long long pending = st.splicePending();
    if (pending >= 0 && fed < pending && (pending != at || start != m_spliceStart || end != m_spliceEnd)) {
        st.cancelSplice();
        m_spliceStart = m_spliceEnd = -1;
    }
    if (at < 0 || st.splicePending() == at || !st.canSplice(at))
        return;
    const int lead = int(std::min<long long>(start, snd::dsp::TimeStretcher::kSpliceRunIn));
    const int into = lead + snd::dsp::TimeStretcher::kSpliceAfter, onward = kSpliceOnwardFrames;
    if (m_inputSize < into + onward)
        return;
    float* inter = m_stretchIn.get();
    if (rb->peek(frames(inter), start - lead, into) != into ||
        rb->peek(frames(inter) + into, end, onward) != onward)
        return;
    float* planes = m_planes.get();
    float* intoL = planes;
    float* intoR = intoL + into;
    float* onL = intoR + into;
    float* onR = onL + onward;
    for (int f = 0; f < into + onward; ++f) {
        float* l = f < into ? intoL + f : onL + (f - into);
        float* rr = f < into ? intoR + f : onR + (f - into);
        *l = inter[2 * f];
        *rr = inter[2 * f + 1];
    }
    const float* intoPlanes[2] = {intoL, intoR};
    const float* onPlanes[2] = {onL, onR};
    if (st.spliceAhead(at, intoPlanes, into, lead, onPlanes, onward) == 0) {
        m_spliceStart = start;
        m_spliceEnd = end;
    }
}

// The gather just made covers the wrap announced: it has to have jumped there, to the
// start announced, or the stretcher forgets it before it takes these frames in.
void Scratcher::checkWrap(long long fedBefore, int gathered)
{
    const long long pending = m_stretcher->splicePending();
    if (pending < 0 || pending <= fedBefore || pending > fedBefore + gathered)
        return;
    if (m_wrapIndex != pending - fedBefore || m_wrapTo != m_spliceStart) {
        m_stretcher->cancelSplice();
        m_spliceStart = m_spliceEnd = -1;
    }
}

int Scratcher::gatherReverse(BassCircularBuffer* rb, int need, bool& giveUp)
{
    giveUp = false;
    if (need <= 0)
        return 0;
    const long long r = rb->getPosition();
    const long long from = std::max<long long>(r - need, 0);
    const long long n = r - from;
    if (n <= 0)
        return 0; // at the start: the stretcher gets silence
    float* in = m_stretchIn.get();
    rb->setPosition(from);
    const long long got = readWaiting(rb, in, n);
    if (got < n) {
        rb->setPosition(r);
        giveUp = true;
        return 0;
    }
    std::reverse(frames(in), frames(in) + n);
    rb->setPosition(from);
    return int(n);
}

void Scratcher::carryOnAfterLoop(BassCircularBuffer* rb, long long length)
{
    m_loopLeft.store(false, std::memory_order_release);
    // A loop made again meanwhile holds the reading; backwards no loop applies.
    if (loop() || m_gatheredReverse)
        return;
    const long long start = m_leftStart.load(std::memory_order_relaxed);
    const long long end = m_leftEnd.load(std::memory_order_relaxed);
    const long long r = rb->getPosition();
    const double heard = m_inputPos.load(std::memory_order_relaxed)
                         - (m_fedFrames.load(std::memory_order_relaxed) - double(m_timePos.load(std::memory_order_relaxed)));
    // The reading has wrapped to the loop's start while the stretcher still plays the
    // turn before it: the reading goes on after the loop's end, where the track goes on.
    if (leftTurned() && end > start && r >= start && r < end && heard < double(start)) {
        const long long to = std::min(r + (end - start), length);
        if (rb->setPosition(to)) {
            m_inputPos.store(double(to), std::memory_order_release);
            publishPosition(length);
            // The stretcher's engine heard has the frames after the loop's end from the
            // wrap's announcement: it goes on through them, and no second engine is heard.
            if (start == m_spliceStart && end == m_spliceEnd)
                m_stretcher->spliceCarriesOn(std::llround(m_fedFrames.load(std::memory_order_relaxed)));
        }
    }
}

unsigned int Scratcher::writeStretched(BassCircularBuffer* rb, float* out, int count, double speed,
                                       long long length, double now)
{
    // A pending jump: the stretcher restarts there.
    const double seek = m_pendingSeek.load(std::memory_order_acquire);
    if (seek < 0 && m_loopLeft.load(std::memory_order_acquire))
        carryOnAfterLoop(rb, length);
    if (seek >= 0 && m_positionMutex.tryLock()) {
        m_loopLeft.store(false, std::memory_order_release);
        double f = m_pendingSeek.load(std::memory_order_relaxed);
        if (f > double(length))
            f = double(std::max<long long>(length - 1, 0));
        m_seekTarget = f;
        m_pendingSeek.store(-1.0, std::memory_order_release);
        m_fedFrames.store(0.0, std::memory_order_relaxed);
        m_prevPosition = -1.0;
        m_lastNotifiedBeat = -2;
        m_turnedGeneration.store(-1, std::memory_order_release); // the jump starts afresh
        rb->setPosition(static_cast<long long>(f));
        m_inputPos.store(double(static_cast<long long>(f)), std::memory_order_release);
        m_stretcher->reset();
        m_timePos.store(0, std::memory_order_relaxed);
        m_stretcherIdle.store(true, std::memory_order_release);
        m_queue->clear();
        m_gatheredReverse = false;
        publishPosition(length);
        m_positionMutex.unlock();
        m_fadeCount = kFadeFrames;
        m_fadeFrom[0] = m_held[0];
        m_fadeFrom[1] = m_held[1];
    }

    LoopInterval* l = loop();
    if (l && l->mutex.tryLock()) {
        m_loopEasy = l->easyLoop;
        m_loopStart = l->start;
        m_loopEnd = l->end;
        l->mutex.unlock();
        m_readGeneration = m_loopGeneration.load(std::memory_order_acquire);
    }

    if (m_queue->getUsed() <= kStretchBelowBytes) {
        float pf = std::clamp(float(pitch() * key()), 0.25f, 4.0f);
        const double pt = pitch() * tempo();
        const float sf = std::clamp(pt != 0.0 ? float(1.0 / pt) : 10.0f, 0.1f, 10.0f);
        if (m_stretcher->setStretchPitchQFactor(sf, pf, false) != 0)
            m_factorRefusals.fetch_add(1, std::memory_order_release);
        const bool backwards = speed < 0;
        announceWrap(rb, length, backwards);
        const int need = std::min(m_stretcher->framesNeeded(), m_inputSize);

        checkSyncMarks(rb, length);

        float* in = m_stretchIn.get();
        std::memset(in, 0, size_t(std::max(need, 0)) * 2 * sizeof(float));
        bool giveUp = false;
        m_wrapIndex = m_wrapTo = -1;
        if (backwards)
            gatherReverse(rb, need, giveUp);
        else
            gatherForward(rb, need, length, giveUp);
        if (giveUp)
            return 0; // not decoded yet: the gathered frames were put back
        checkWrap(std::llround(m_fedFrames.load(std::memory_order_relaxed)), std::max(need, 0));
        m_gatheredReverse = backwards;
        if (need > 0)
            m_fedFrames.store(m_fedFrames.load(std::memory_order_relaxed) + need, std::memory_order_relaxed);
        m_inputPos.store(double(rb->getPosition()), std::memory_order_release);

        float* planes = m_planes.get();
        float* inL = planes;
        float* inR = planes + m_inputSize;
        float* outL = planes + 2 * size_t(m_inputSize);
        float* outR = outL + kStepFrames;
        for (int f = 0; f < need; ++f) {
            const float l0 = in[2 * f], r0 = in[2 * f + 1];
            inL[f] = std::fabs(l0) < kDenormal ? 0.f : l0;
            inR[f] = std::fabs(r0) < kDenormal ? 0.f : r0;
        }
        const float* inPlanes[2] = {inL, inR};
        float* outPlanes[2] = {outL, outR};
        if (const int code = m_stretcher->process(inPlanes, std::max(need, 0), outPlanes); code != 0) {
            m_lastStretchError.store(code, std::memory_order_relaxed);
            m_stretchErrors.fetch_add(1, std::memory_order_release);
        } else
            m_stretcherIdle.store(false, std::memory_order_release);
        m_timePos.store(m_stretcher->timePos(), std::memory_order_release);
        float* step = m_stretchOut.get();
        for (int f = 0; f < kStepFrames; ++f) {
            step[2 * f] = outL[f];
            step[2 * f + 1] = outR[f];
        }
        m_queue->putBlock(step, kStepFrames * 8);
        publishPosition(length);
    }

    const int k = std::min(m_queue->getUsed(), count * 8) / 8 * 8;
    if (k > 0)
        m_queue->getBlock(out, k);
    m_queuedBytes.store(m_queue->getUsed(), std::memory_order_relaxed);
    const int delivered = k / 8;
    applyFade(out, delivered);
    if (delivered > 0) {
        m_held[0] = out[2 * (delivered - 1)];
        m_held[1] = out[2 * (delivered - 1) + 1];
    }

    beatNotices(now);
    m_lastCallTime = now;
    return unsigned(k);
}

void Scratcher::beatNotices(double now)
{
    const double p = double(getPosition(false));
    if (m_prevPosition >= 0 && m_beatMutex.tryLock()) {
        const double fpb = m_framesPerBeat;
        const double first = m_firstBeat;
        const double beatRate = m_beatSampleRate;
        m_beatMutex.unlock();
        if (fpb > 0) {
            double prev = m_prevPosition;
            if (loop() && prev > p) {
                // A turn of the loop: its beats come round again.
                prev = double(m_loopStart);
                m_lastNotifiedBeat = -2;
            }
            if (prev <= p) {
                double bPrev = -1, bNow = -1;
                if (first >= 0) {
                    bPrev = (prev - first) / fpb;
                    bNow = (p - first) / fpb;
                    if (bPrev < 0)
                        bPrev = -1;
                    if (bNow < 0)
                        bNow = -1;
                }
                const long long iPrev = static_cast<long long>(bPrev);
                const long long iNow = static_cast<long long>(bNow);
                if ((iPrev != iNow || bPrev == std::floor(bPrev)) && iNow >= 0 && iNow != m_lastNotifiedBeat) {
                    m_lastNotifiedBeat = iNow;
                    if (IBeatNotify* l = m_beatListener.load(std::memory_order_acquire))
                        l->receiveBeatFromTrack(iNow, now + (double(iNow) - bPrev) * fpb / beatRate);
                    m_lastBeatTime = now;
                }
            }
        }
    }
    m_prevPosition = p;
}

long long Scratcher::getPosition(bool runningLoop)
{
    double v;
    if (isScratching() && m_stretcherIdle.load(std::memory_order_acquire))
        v = m_inputPos.load(std::memory_order_acquire);
    else if (m_pendingSeek.load(std::memory_order_acquire) >= 0)
        v = m_pendingSeek.load(std::memory_order_acquire);
    else {
        v = m_audible.load(std::memory_order_acquire);
        // A loop just left whose last turn is still heard: as while it was set.
        if (m_loopLeft.load(std::memory_order_acquire) && !loop() && leftTurned()) {
            const double start = double(m_leftStart.load(std::memory_order_relaxed));
            const double end = double(m_leftEnd.load(std::memory_order_relaxed));
            if (end > start && v < start)
                v = end - (start - v);
        }
    }

    LoopInterval* l = loop();
    if (l) {
        const double timePos = double(m_timePos.load(std::memory_order_acquire));
        double anchor = m_loopAnchorPos.load();
        if (anchor < 0) {
            m_loopAnchorPos.store(v);
            m_loopAnchorTime.store(timePos);
            anchor = v;
        }
        if (runningLoop && m_runningLoop && m_runningLoop->load(std::memory_order_relaxed))
            return static_cast<long long>(anchor + (timePos - m_loopAnchorTime.load()));
        // The stretcher still holds audio from before the last wrap: report it as the
        // frames just before the loop end. Before the loop's first turn a position before
        // its start is where the deck plays. (The engine holds the record's lock only to
        // write its fields.)
        if (turned()) {
            QMutexLocker lock(&l->mutex);
            const double start = double(l->start), end = double(l->end);
            if (end > start && v < start)
                v = end - (start - v);
        }
    }
    return static_cast<long long>(v);
}

void Scratcher::queueFired(int handle)
{
    const unsigned w = m_firedWrite.load(std::memory_order_relaxed);
    if (w - m_firedRead.load(std::memory_order_acquire) >= unsigned(kFiredRing))
        return; // nobody drains: drop rather than overwrite
    m_fired[w % kFiredRing] = handle;
    m_firedWrite.store(w + 1, std::memory_order_release);
}

} // namespace dj::audio
