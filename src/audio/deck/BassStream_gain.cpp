// The deck gain with its click-free ramp, the pass filters, pre-listen on the
// headphones, and the settings a deck follows.

#include "audio/deck/BassStream.h"

#include "app/app_settings.h"
#include "app/trace.h"
#include "audio/effects/CAudioEffectZPEffect.h"
#include "audio/sampler/RecordingCircularBuffer.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// Sets the deck's gain and filters, plays a track's opening on the headphones and applies changed
// settings. setGain only stores a linear target in an atomic, and gives way while all three kills
// hold the deck silent. The pass and notch filters share setBiquad, which works on one effect
// handle per filter, 0 meaning not installed. PrelistenTrack decodes into memory first and then
// feeds a push stream of its own, apart from the deck mixer.
const QString kFile = QStringLiteral("BassStream.cpp");
} // namespace

bool BassStream::setGain(float dB)
{
    // A gain that is not a number (a damaged track record, a broken mapping) is the
    // default; any other is held in the range.
    if (!std::isfinite(dB))
        dB = float(m_gain.centre);
    float value = std::clamp(dB, float(m_gain.min), float(m_gain.max));
    // A value within 5% of the full range on either side of the centre snaps to it: a range of 24
    // dB snaps within 1.2 dB.
    const float width = float(m_gain.max - m_gain.min) * 0.05f;
    const float centre = float(m_gain.centre);
    if (value >= centre - width && value <= centre + width)
        value = centre;
    // With everything killed the target must stay 0, so only the value is recorded;
    // updateAllKilled clears killAll and calls setGain with it on release. The target is a linear
    // factor: -20 dB gives 0.1.
    if (m_eqState.killAll == 0)
        m_gainParams.target.store(std::pow(10.0f, value / 20.0f), std::memory_order_relaxed);
    m_gain.value = value;
    emitProperty(AUDIO_gain, audio_prop_variant(m_gain, true, false));
    return true;
}

int BassStream::getOriginalSamplerate() { return m_proxy.getAudioRate(); }

// Installs, retunes or removes one filter; fx is the caller's stored handle and is updated in
// place. An installed filter is retuned without being added again, and switching off an absent one
// succeeds.
bool BassStream::setBiquad(snd::Handle& fx, snd::fx::BiquadKind kind, float frequency, int on,
                           float q, const char* name)
{
    const QString op = QString::fromLatin1(name);
    if (!on) {
        if (!fx)
            return true;
        const bool ok = snd::removeFx(m_deckMixer, fx);
        // Cleared even if the removal failed, so the next switch-on adds a new effect instead of
        // using the old handle.
        fx = 0;
        if (!ok)
            PrintBassError(op, kFile, __LINE__);
        return ok;
    }
    if (!fx) {
        fx = snd::addFx(m_deckMixer, snd::fx::Type::Biquad, 100);
        if (!fx) {
            PrintBassError(op, kFile, __LINE__);
            return false;
        }
    }
    snd::fx::BiquadParams params;
    params.kind = kind;
    params.centreHz = frequency;
    params.gainDb = 0;
    params.bandwidthOct = 0;
    params.q = q;
    params.shelfSlope = 0;
    params.channels = snd::fx::AllChannels;
    const bool ok = snd::setFxParams(fx, params);
    if (!ok)
        PrintBassError(op, kFile, __LINE__);
    return ok;
}

bool BassStream::SetLPF(float frequency, int on)
{
    // Holds the cutoff just under half the sample rate: 44100 gives 22050 - 1 = 22049 Hz.
    const float limit = float(getOriginalSamplerate() / 2) - 1.0f;
    return setBiquad(m_eqState.lpfFx, snd::fx::BiquadKind::LowPass, std::min(frequency, limit), on, 0.1f,
                     "SetLPF");
}

bool BassStream::SetHPF(float frequency, int on)
{
    return setBiquad(m_eqState.hpfFx, snd::fx::BiquadKind::HighPass, frequency, on, 0.1f, "SetHPF");
}

bool BassStream::SetNotch(float frequency, int on)
{
    return setBiquad(m_eqState.notchFx, snd::fx::BiquadKind::Notch, frequency, on, 0.7f, "SetNotch");
}

// ---- pre-listen

bool BassStream::PrelistenTrack(QString path)
{
    // The handle is zeroed at once because several paths below return early, and the next call
    // would otherwise free the same stream again.
    if (m_prelistenStream) {
        UnplugStreamFromHeadphones(m_prelistenStream);
        snd::freeChannel(m_prelistenStream);
        m_prelistenStream = 0;
    }
    const snd::Handle decoder = snd::openFile(path.toStdString(), true);
    // The sound layer's error state after the open, whether it failed or not.
    PrintBassError(QStringLiteral("PrelistenTrack"), kFile, __LINE__);
    if (!decoder)
        return false;
    snd::ChannelInfo info;
    if (!snd::channelInfo(decoder, info) || info.channels > 2 || info.channels < 1) {
        snd::freeChannel(decoder);
        return false;
    }
    const int seconds = dj::global_settings.prelistenTimeNow();
    // The shorter of the track and the pre-listen time. At 44100 Hz, 10 s is 441000 frames, which
    // in stereo floats takes 441000 * 2 * 4 = 3528000 bytes.
    const int64_t frames = std::min<int64_t>(snd::channelLength(decoder),
                                             int64_t(info.rate) * std::max(0, seconds));
    m_prelistenBuffer.clear();
    m_prelistenBuffer.resize(qsizetype(std::max<int64_t>(0, frames) * info.channels * 4));
    int64_t got = 0;
    auto* samples = reinterpret_cast<float*>(m_prelistenBuffer.data());
    // A read may deliver less than asked, so it repeats until the frames are in or the decoder has
    // no more. got counts frames, hence the factor of channels in the offset.
    while (got < frames) {
        const int64_t n = snd::getData(decoder, samples + got * info.channels, frames - got);
        if (n <= 0)
            break;
        got += n;
    }
    // The samples are in memory by now, so the decoder is released before the push stream exists
    // and no later return has to free it.
    snd::freeChannel(decoder);
    m_prelistenStream = snd::createPushStream(info.rate, info.channels);
    if (!m_prelistenStream)
        return false;
    PlugStreamToHeadphones(0);
    if (got > 0)
        snd::putData(m_prelistenStream, samples, got);
    return true;
}

// ---- settings

void BassStream::receiveSettingsChanged(SettingsCategory_enum category)
{
    const auto settings = dj::global_settings.snapshot();
    switch (int(category)) {
    case SETTINGS_RECORD:
        m_directModeNow.store(settings.record_direct_mode);
        if (m_rollingBuffer && m_rollingBuffer->getBufferSizeInMB() != settings.record_buffer_size)
            m_rollingBuffer->setBufferSize(settings.record_buffer_size);
        break;
    case SETTINGS_GENERAL:
        m_tempoProvider.setManualBeats(!settings.sequencer_auto_sync);
        break;
    case SETTINGS_MIXER:
        // Compared before Update_EQ, which overwrites m_eqState.type. The knobs are sent again
        // afterwards so that the reloaded effects take the stored values; sendBandKnob skips
        // killed bands.
        if (settings.mixer.eq_type != m_eqState.type && m_eqState.loaded) {
            Update_EQ(true);
            setTreble(float(m_eqState.eqHigh.value));
            setMid(float(m_eqState.eqMid.value));
            setBass(float(m_eqState.eqLow.value));
        }
        break;
    case SETTINGS_EQ_ENABLED:
        // Channel 0 detaches the effects but keeps them, so switching the EQ back on needs no
        // reload.
        for (EqEffectPtr& effect : m_eqState.bands)
            if (effect)
                effect->SetChannel(settings.eq_enabled ? m_deckMixer : 0);
        break;
    case SETTINGS_EQ_KILL:
        // Removes the whole bank and, if enabled, builds it again with the current kills applied.
        SetDSP_BASSFX_EQ(settings.eq_kill_enabled);
        break;
    default:
        break;
    }
}

} // namespace dj::audio
