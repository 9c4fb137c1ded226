// A deck at rest: while it cannot sound and its output has died away, the outputs stop
// pulling it (its splits are paused), so neither its sources nor its chain run.
//
// The render thread only counts how long the deck's output has been silent
// (RestWatchDSP, the last stage of the chain); the engine thread pauses and resumes the
// splits. A paused deck moves nowhere: the first block after wake() is the block it
// would have given next, from the state its filters and effects were left in.

#include "audio/deck/BassStream.h"

#include "audio/deck/Scratcher.h"
#include "audio/sampler/BassSample3.h"

#include "app/sysutils.h"

namespace dj::audio {

namespace {
// Longer than the longest delay line (8 s), so that no echo is still on its way when the
// deck comes to rest, and than any glide of a knob.
constexpr double kRestAfterSeconds = 10.0;
} // namespace

void BassStream::RestWatchDSP(snd::Handle, snd::Handle, float* buffer, int frames, int channels, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    const int values = frames * channels;
    for (int i = 0; i < values; ++i)
        if (buffer[i] != 0.f) {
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

void BassStream::updateRest()
{
    if (m_resting) {
        if (canSound())
            wake();
        return;
    }
    if (canSound() || splitters().empty() || !SplitterArePlaying())
        return;
    if (Sys::GetSeconds() - m_wokenAt < kRestAfterSeconds)
        return;
    if (double(m_silentFrames.load(std::memory_order_relaxed)) < kRestAfterSeconds * m_mixerRate)
        return;
    for (const AudioSplitter& s : splitters())
        snd::sourceFlags(s.split, snd::SourcePaused, snd::SourcePaused);
    m_resting = true;
}

void BassStream::wake()
{
    m_wokenAt = Sys::GetSeconds();
    if (!m_resting)
        return;
    m_resting = false;
    m_silentFrames.store(0, std::memory_order_relaxed);
    for (const AudioSplitter& s : splitters())
        snd::sourceFlags(s.split, 0, snd::SourcePaused);
}

} // namespace dj::audio
