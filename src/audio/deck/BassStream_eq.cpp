// MINIMAL STAND-IN of the deck's equaliser, kills and filter effects, to be replaced
// when they are built: the knobs keep and report their values but do not change the
// sound.

#include "audio/deck/BassStream.h"

#include "app/global_settings.h"

#include <algorithm>

namespace dj::audio {

void BassStream::SetDSP_EQ() { SetDSP_BASSFX_EQ(dj::global_settings.snapshot().eq_kill_enabled); }

void BassStream::SetDSP_BASSFX_EQ(bool on) { m_peakEqOn = on; }

void BassStream::SetDSP_PostFiltering() {}

void BassStream::SetDSP_FilterEffect() {}

void BassStream::SetDSP_MagicCrossfaderEffect() {}

void BassStream::Update_EQ(bool)
{
    m_eqType = dj::global_settings.snapshot().mixer.eq_type;
    m_eqLoaded = true;
}

namespace {
bool setKnob(AudioProperty& p, float value)
{
    p.value = std::clamp(double(value), p.min, p.max);
    return true;
}
} // namespace

bool BassStream::setBass(float value)
{
    setKnob(m_eqLow, value);
    emitProperty(AUDIO_eq_low, audio_prop_variant(m_eqLow, true, false));
    return true;
}

bool BassStream::setMid(float value)
{
    setKnob(m_eqMid, value);
    emitProperty(AUDIO_eq_mid, audio_prop_variant(m_eqMid, true, false));
    return true;
}

bool BassStream::setTreble(float value)
{
    setKnob(m_eqHigh, value);
    emitProperty(AUDIO_eq_high, audio_prop_variant(m_eqHigh, true, false));
    return true;
}

} // namespace dj::audio
