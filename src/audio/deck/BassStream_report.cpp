// The deck's whole state in one ordered burst, and its loop report.

#include "audio/deck/BassStream.h"

#include "audio/sampler/RecordingCircularBuffer.h"

#include <algorithm>

namespace dj::audio {

// Sends the stored state whether or not it changed, and moves nothing in the sound. The one field
// it writes is the track info's bpm, further down.
void BassStream::sendProperties()
{
    using dj::audio::audio_prop_variant;
    // With no current length no track length goes out at all; with one but no file buffer, a
    // length of 0 is sent.
    if (m_currentLength > 0) {
        const double length = m_proxy.getFileBuffer() ? m_proxy.getLengthInSeconds() : 0.0;
        emitProperty(AUDIO_track_length, QVariant::fromValue(trackLengthRecord(length, true)));
    }
    emitProperty(AUDIO_deck_volume, audio_prop_variant(m_volume, false, false));
    emitProperty(AUDIO_gain, audio_prop_variant(m_gain, true, false));
    emitProperty(AUDIO_eq_low, audio_prop_variant(m_eqState.eqLow, true, false));
    emitProperty(AUDIO_eq_mid, audio_prop_variant(m_eqState.eqMid, true, false));
    emitProperty(AUDIO_eq_high, audio_prop_variant(m_eqState.eqHigh, true, false));
    emitProperty(AUDIO_kill_low, m_eqState.killLow ? 1 : 0);
    emitProperty(AUDIO_kill_mid, m_eqState.killMid ? 1 : 0);
    emitProperty(AUDIO_kill_high, m_eqState.killHigh ? 1 : 0);
    emitProperty(AUDIO_key, audio_prop_variant(m_pitchState.key, false, false));
    emitProperty(AUDIO_key_lock, m_pitchState.keyLock);
    // This is the stored pitch, which a bend leaves alone: at 4 percent with key lock off, a bend
    // of 0.02 runs the rate at 6 percent while 4 is still reported here.
    emitProperty(AUDIO_pitch, audio_prop_variant(m_pitchState.pitch, false, false));
    emitProperty(AUDIO_easy_loop_mode, m_loopState.easyMode);
    emitProperty(AUDIO_running_loop_mode, m_loopState.runningMode.load());
    emitProperty(AUDIO_pass_filter_amount, audio_prop_variant(m_eqState.passFilterAmount, false, false));
    emitProperty(AUDIO_pass_filter_on, m_eqState.passFilterOn);
    emitProperty(AUDIO_magic_fade_on, m_eqState.magicOn);
    emitProperty(AUDIO_deck_recording, m_rollingBuffer && m_rollingBuffer->recording.load());
    // The same floor as in setPitch, so a ratio of 0 goes out as 1/32766 and never as zero.
    if (m_proxy.getScratcher())
        emitProperty(AUDIO_stretch_ratio, std::max(1.0 / 32766.0, m_proxy.getStrechRatio()));
    // The timer pointer is set only while the gradual reset runs, since pitchReset_stop nulls it,
    // so exactly one of the two notices is sent.
    emitProperty(m_pitchState.resetTimer ? AUDIO_pitch_reset_start : AUDIO_pitch_reset_stop, 0);
    for (auto it = m_cueState.points.cbegin(); it != m_cueState.points.cend(); ++it)
        emitProperty(AUDIO_cue_set, QVariant::fromValue(it.value()));
    // Pause is whatever is neither playing nor stopped. Without a scratcher none of the three is
    // sent.
    if (m_proxy.getScratcher()) {
        if (m_proxy.isPlaying())
            emitProperty(AUDIO_play, 0);
        else if (m_proxy.isStopped())
            emitProperty(AUDIO_stop, 0);
        else
            emitProperty(AUDIO_pause, 0);
    }
    emitProperty(AUDIO_effect_bank_status, QVariant::fromValue(m_bankState.status));
    sendEffects(0);
    sendEffects(1);
    sendLoopInfo();
    emitProperty(AUDIO_key_results, QVariant::fromValue(m_trackInfo.keyResults));
    emitProperty(AUDIO_bpm_results, QVariant::fromValue(m_trackInfo.bpmResults));
    // Must come before the media info below, which copies the bpm: with no track path it takes the
    // value from the bpm results.
    if (m_trackInfo.path.isEmpty())
        m_trackInfo.bpm = float(m_trackInfo.bpmResults.bpm);
    emitProperty(AUDIO_media_info, QVariant::fromValue(static_cast<dj::AudioMediaInfo>(m_trackInfo)));
    emitProperty(AUDIO_effect_bank_wetness, QVariant::fromValue(m_bankState.status));
    emitProperty(AUDIO_circular_buffer_status, QVariant::fromValue(m_circularStatus));
}

void BassStream::sendLoopInfo()
{
    dj::AUDIOLoop loop;
    loop.start = GetLoopStart();
    loop.length = GetLoopLengthSeconds();
    loop.beats = GetLoopLengthBeats();
    emitProperty(AUDIO_loop, QVariant::fromValue(loop));
    // A loop of length 0 is still reported above, but sends no selection.
    if (loop.length > 0)
        emitProperty(AUDIO_loop_selection, 0.0);
}

} // namespace dj::audio
