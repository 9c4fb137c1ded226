// The deck on the render thread: the track stream's procedure (the play scratcher's
// writer over the decoder's ring buffer) with the count towards the play notice, the
// gain stage, the chain's sample guards, the time-shift recording's capture and its
// record stream, and the beat notices of the play scratcher.
//
// Everything here runs on the render thread, the sound layer's thread that pulls the
// outputs: it allocates nothing, does no file I/O, takes no lock that slow work holds
// (the scratchers and the ring buffer are only try-locked) and never waits without bound.
// Changes reach it by atomics (the gain's target, the deck mode, the direct-recording
// flag, the current side) and by swapping the play side's pointer; what it has to tell
// the deck it leaves in atomics that the deck's notice timer turns into signals.

#include "audio/deck/BassStream.h"

#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/Scratcher.h"
#include "audio/sampler/RecordingCircularBuffer.h"
#include "sound/fx/sample_guard.h"
#include "sound/fx/silence.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
constexpr int kRampSamples = 100;
constexpr float kRampThreshold = 0.001f;
} // namespace

int BassStream::TrackFileStreamProc(float* buffer, int frames, void* user)
{
    auto* side = static_cast<PlaySide*>(user);
    const unsigned int written =
        Scratcher::WriteScratchStream(side->buffer, buffer, unsigned(frames) * 8u, side->scratcher);
    const int done = int(written / 8u);
    if (side == side->deck->m_currentSide.load(std::memory_order_acquire))
        side->deck->countPlayedTime(side, done);
    return done;
}

void BassStream::countPlayedTime(const PlaySide* side, int frames)
{
    // Only the loaded track counts, and only while it is the side being heard.
    if (m_playNoticeSent.load(std::memory_order_relaxed) || frames <= 0)
        return;
    if (m_deckModeNow.load(std::memory_order_relaxed) == DECK_MODE_EXTERNAL)
        return;
    if (!side->scratcher || side->scratcher->targetSpeed() == 0.0)
        return;
    const double rate = side->buffer ? side->buffer->getSampleRate() : 44100.0;
    const double played = m_playedSeconds.load(std::memory_order_relaxed) + frames / rate;
    m_playedSeconds.store(played, std::memory_order_relaxed);
    if (played > 30.0 && !m_playNoticeSent.exchange(true))
        m_playNoticePending.store(true, std::memory_order_release);
}

void BassStream::GainDSP(snd::Handle, snd::Handle, float* buffer, int frames, int channels,
                         void* user)
{
    auto* p = static_cast<GainDspParams*>(user);
    const float target = p->target.load(std::memory_order_relaxed);
    const long long samples = (long long)frames * channels;
    float current = p->current;
    int rampLeft = 0;
    float step = 0;
    if (std::fabs(target - current) <= kRampThreshold) {
        current = target;
    } else {
        step = (target - current) / float(kRampSamples);
        rampLeft = kRampSamples;
    }
    // Silence at a gain that holds (not negative): +0.0 times it is +0.0.
    if (rampLeft == 0 && !std::signbit(target) && snd::fx::silenceShortcuts()
        && snd::fx::isSilent(buffer, size_t(std::max(samples, 0LL)))) {
        p->current = current;
        return;
    }
    long long i = 0;
    for (; i < samples && rampLeft > 0; ++i, --rampLeft) {
        current += step;
        buffer[i] *= current;
    }
    if (target != 1.0f)
        for (; i < samples; ++i)
            buffer[i] *= target;
    p->current = current;
}

void BassStream::TimeShiftRecordingDSP(snd::Handle, snd::Handle, float* buffer, int frames,
                                       int channels, void* user)
{
    auto* deck = static_cast<BassStream*>(user);
    // The direct mode is read from the deck's own copy, refreshed on the engine thread.
    if (!deck->m_directModeNow.load(std::memory_order_relaxed))
        return;
    RecordingCircularBuffer* rolling = deck->m_rollingBuffer;
    if (rolling && rolling->recording.load(std::memory_order_relaxed))
        rolling->queueRealtime(buffer, frames * channels * int(sizeof(float)));
    std::fill(buffer, buffer + size_t(frames) * size_t(channels), 0.0f);
}

void BassStream::SampleGuardDSP(snd::Handle, snd::Handle, float* buffer, int frames, int channels, void*)
{
    // Whatever a source gave (a file read as it is, a device, a filter gone wrong), the
    // chain and the outputs only ever see finite samples within the bound.
    snd::fx::boundSamples(buffer, size_t(frames) * size_t(channels), kSampleBound);
}

int BassStream::RecordingFileStreamProc(float* buffer, int frames, void* user)
{
    auto* deck = static_cast<BassStream*>(user);
    // The record side plays live input: it never counts towards the track's play notice.
    const unsigned int written = Scratcher::WriteScratchStream(
        deck->m_recordBuffer, buffer, unsigned(frames) * 8u, deck->m_recordScratcher);
    return int(written / 8u);
}

void BassStream::receiveBeatFromTrack(long long beat, double time)
{
    // The receivers keep the beat and return at once.
    m_tempoProvider.receiveBeatFromTrack(beat, time);
    for (auto& slot : m_beatSlots)
        if (BassSample3* s = slot.load(std::memory_order_acquire))
            s->receiveBeatFromTrack(beat, time);
    m_currentBeat.store(beat, std::memory_order_release);
}

} // namespace dj::audio
