// A deck at rest: while it cannot sound and its output has died away, the outputs stop
// pulling it (its splits are paused), so neither its sources nor its chain run.
//
// The render thread only counts how long the deck's output has been silent
// (RestWatchDSP, the last stage of the chain); the engine thread pauses and resumes the
// splits. A paused deck moves nowhere: the first block after wake() is the block it
// would have given next, from the state its filters and effects were left in.

#include "audio/deck/BassStream.h"

#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/Scratcher.h"
#include "audio/sampler/BassSample3.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// Silent: below -160 dB (the filters' anti-denormal noise stays far below it).
constexpr float kQuietLevel = 1e-8f;

bool quietBlock(const float* buffer, int values)
{
    for (int i = 0; i < values; ++i)
        if (!(std::abs(buffer[i]) < kQuietLevel))
            return false;
    return true;
}
} // namespace

void BassStream::HeardWatchDSP(snd::Handle, snd::Handle, float* buffer, int frames, int channels, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    if (self->m_heardInput.load(std::memory_order_relaxed))
        return;
    if (!quietBlock(buffer, frames * channels))
        self->m_heardInput.store(true, std::memory_order_relaxed);
}

void BassStream::RestWatchDSP(snd::Handle, snd::Handle, float* buffer, int frames, int channels, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    if (!quietBlock(buffer, frames * channels)) {
        self->m_silentFrames.store(0, std::memory_order_relaxed);
        return;
    }
    self->m_silentFrames.store(self->m_silentFrames.load(std::memory_order_relaxed) + frames,
                               std::memory_order_relaxed);
}

bool BassStream::canSound()
{
    if (!m_ready || !m_deckMixer || !m_restDsp)
        return true;
    if (m_deckMode != dj::DECK_MODE_PLAYER || isDirectRecordingEnabled())
        return true;
    if (isPlaying() || isCueing() || m_proxy.isScratching() || m_arranger.isPlaying())
        return true;
    for (BassSample3* s : m_samples)
        if (s && (s->isPlaying() || s->encoderHandle()))
            return true;
    return false;
}

void BassStream::logRenderNotices()
{
    QMutexLocker lock(&m_scratcherMutex);
    for (Scratcher* s : {m_playScratcher, m_recordScratcher})
        if (s)
            s->logRenderNotices();
    for (BassCircularBuffer* b : {m_playBuffer, m_recordBuffer})
        if (b)
            b->logRenderNotices();
}

void BassStream::updateRest()
{
    if (m_resting) {
        if (canSound())
            wake();
        return;
    }
    if (canSound() || splitters().empty() || !SplitterArePlaying())
        return;
    // Silence counted since the last wake: what that wake started (a glide, a fade, a
    // cue preview, a scratch's release) has had its time. And silence for longer than any
    // tail: once sound went into the chain, an echo may still be on its way.
    const int64_t silent = m_silentFrames.load(std::memory_order_relaxed);
    const int64_t since = silent >= m_silentAtWake ? silent - m_silentAtWake : silent;
    const bool heard = m_heardInput.load(std::memory_order_relaxed);
    const double hold = heard ? m_wakeHold : std::min(m_wakeHold, kWakeHoldSeconds);
    if (double(since) < hold * m_mixerRate)
        return;
    if (heard && double(silent) < kTailSeconds * m_mixerRate)
        return;
    pauseSplitsTogether(true);
    setResting(true);
}

void BassStream::setResting(bool resting)
{
    m_resting = resting;
    // Nothing of the deck is pulled while it rests: no notice can come from the render
    // thread, so the timers that carry them stop (after a last delivery) until it wakes.
    const bool on = !resting;
    for (Scratcher* s : {m_proxy.playScratcher(), m_proxy.recordScratcher()})
        if (s)
            s->setDelivering(on);
    for (BassSample3* s : m_samples)
        if (s)
            s->setNoticing(on);
    if (on) {
        if (!m_noticeTimer.isActive())
            m_noticeTimer.start();
    } else {
        m_noticeTimer.stop();
        deliverNotices();
    }
}

bool BassStream::noticeTimersRunning() const
{
    bool any = m_noticeTimer.isActive();
    for (Scratcher* s : {m_proxy.playScratcher(), m_proxy.recordScratcher()})
        any = any || (s && s->delivering());
    for (BassSample3* s : m_samples)
        any = any || (s && s->noticing());
    return any;
}

void BassStream::wake(double holdSeconds)
{
    m_silentAtWake = m_silentFrames.load(std::memory_order_relaxed);
    m_wakeHold = holdSeconds;
    if (!m_resting)
        return;
    setResting(false);
    pauseSplitsTogether(false);
}

// All splits in one render cycle, under the output mixers' lock: a split paused a block
// before another would read the deck a block late ever after.
void BassStream::pauseSplitsTogether(bool paused)
{
    for (const AudioSplitter& s : splitters())
        snd::lockChannel(s.mixer->stream, true);
    for (const AudioSplitter& s : splitters())
        snd::sourceFlags(s.split, paused ? snd::SourcePaused : 0, snd::SourcePaused);
    for (const AudioSplitter& s : splitters())
        snd::lockChannel(s.mixer->stream, false);
}

} // namespace dj::audio
