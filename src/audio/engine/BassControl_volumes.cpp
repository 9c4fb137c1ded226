// The mixer's global controls: crossfader and band crossfaders through the two fader
// curves, master, headphone, stream, sample and microphone levels.

#include "audio/BassControl.h"

#include "app/trace.h"
#include "audio/deck/BassStream.h"
#include "sound/core/sound.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// One curve at `position`: the fade (1 = full level) or false when the curve cannot say.
bool evaluateCurve(const QList<QPointF>& curve, float position, float& fade)
{
    if (curve.size() < 2)
        return false;
    for (int i = 1; i < curve.size(); ++i) {
        if (curve[i].x() >= position) {
            const QPointF a = curve[i - 1], b = curve[i];
            const double dx = b.x() - a.x();
            const double y = dx != 0 ? b.y() + (b.y() - a.y()) / dx * (double(position) - b.x()) : b.y();
            fade = float(y) * -0.01f + 1.0f;
            return true;
        }
    }
    return false;
}
} // namespace

void BassControl::getFadeValues1(float position, float& fadeA, float& fadeB) const
{
    evaluateCurve(m_mixerSettings.curve_a, position, fadeA);
    evaluateCurve(m_mixerSettings.curve_b, position, fadeB);
}

void BassControl::setCrossfader(float position)
{
    float fadeA = 1.0f, fadeB = 1.0f;
    getFadeValues1(position, fadeA, fadeB);
    for (BassStream* deck : {m_deck1, m_deck2}) {
        Deck* d = deck;
        // Each side's magic fader follows the other side's fade.
        if (d->m_deckValue == 1) {
            d->applyFade(fadeA);
            deck->setMagicCrossfaderAmount(fadeB);
        } else if (d->m_deckValue == 2) {
            d->applyFade(fadeB);
            deck->setMagicCrossfaderAmount(fadeA);
        } else {
            d->applyFade(1.0f);
        }
    }
    m_crossfader.value = position;
    sendEngineProp(AUDIO_crossfader, m_crossfader);
    UpdateMonitorVolumes();
}

void BassControl::resetCrossfader()
{
    static_cast<Deck*>(m_deck1)->applyFade(1.0f);
    static_cast<Deck*>(m_deck2)->applyFade(1.0f);
    UpdateMonitorVolumes();
}

void BassControl::setCrossfaderOnDeck(BassStream* deck)
{
    double target = m_crossfader.max;
    if ((deck == m_deck1 || deck == m_deck2) && static_cast<Deck*>(deck)->m_deckValue != 2)
        target = m_crossfader.min;
    setCrossfader(float(int(target)));
}

void BassControl::setBandFader(int band, int position)
{
    float fadeA = 1.0f, fadeB = 1.0f;
    getFadeValues1(float(position), fadeA, fadeB);
    for (BassStream* deck : {m_deck1, m_deck2}) {
        // A deck on no side follows curve A here, unlike on the crossfader.
        const float fade = static_cast<Deck*>(deck)->m_deckValue == 2 ? fadeB : fadeA;
        deck->applyEQFade(fade, band);
    }
    m_band[band].value = position;
    static const AUDIOEnum props[3] = {AUDIO_band_fader_low, AUDIO_band_fader_mid, AUDIO_band_fader_high};
    sendEngineProp(props[band], m_band[band]);
}

bool BassControl::setDeckVolumes(float factor)
{
    const bool a = static_cast<Deck*>(m_deck1)->setMasterDeckVolume(factor);
    const bool b = static_cast<Deck*>(m_deck2)->setMasterDeckVolume(factor);
    return a && b;
}

bool BassControl::setMasterVolume(float volume)
{
    // Stored as it comes (the callers keep it to the record's range); a value that is not a
    // number keeps the volume as it is.
    if (!std::isfinite(volume))
        volume = float(m_masterVolume.value);
    const bool a = static_cast<Deck*>(m_deck1)->setMasterDeckVolume(1.0f);
    const bool b = static_cast<Deck*>(m_deck2)->setMasterDeckVolume(1.0f);
    m_masterFactor.store(volume, std::memory_order_relaxed);
    if (!(a && b))
        return false;
    m_masterVolume.value = volume;
    sendEngineProp(AUDIO_master_volume, m_masterVolume);
    return true;
}

bool BassControl::setHeadphoneVolume(float volume)
{
    m_headphoneVolume.value = std::clamp(double(volume), m_headphoneVolume.min, m_headphoneVolume.max);
    sendEngineProp(AUDIO_headphone_volume, m_headphoneVolume);
    UpdateMonitorVolumes();
    return true;
}

bool BassControl::setHeadphoneMix(float mix)
{
    m_headphoneMix.value = std::clamp(double(mix), m_headphoneMix.min, m_headphoneMix.max);
    sendEngineProp(AUDIO_headphone_mix, m_headphoneMix);
    UpdateMonitorVolumes();
    return true;
}

void BassControl::setStreamsVolume(float volume)
{
    snd::setConfig(snd::Config::StreamVolume, int(double(std::clamp(volume, 0.0f, 1.0f)) * 10000.0));
}

float BassControl::getStreamsVolume() const
{
    const int v = snd::getConfig(snd::Config::StreamVolume);
    return v == -1 ? 0.0f : float(v) / 10000.0f;
}

void BassControl::setSamplesVolume(float volume)
{
    snd::setConfig(snd::Config::SampleVolume, int(double(std::clamp(volume, 0.0f, 1.0f)) * 10000.0));
}

float BassControl::getSamplesVolume() const
{
    const int v = snd::getConfig(snd::Config::SampleVolume);
    return v == -1 ? 0.0f : float(v) / 10000.0f;
}

bool BassControl::setMicVolume(float volume)
{
    // The volume of every input's recording device; every device is tried.
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (!applyInputVolume(volume)) {
        PrintBassError(QStringLiteral("setMicVolume"), QStringLiteral("BassControl_Volumes"), __LINE__);
        return false;
    }
    m_micVolume.value = volume;
    sendEngineProp(AUDIO_mic_volume, m_micVolume);
    return true;
}

float BassControl::getMicVolume()
{
    // The first input's recording device volume; 0 without inputs.
    float volume = 0;
    if (!readInputVolume(volume))
        return 0;
    m_micVolume.value = volume;
    return volume;
}

} // namespace dj::audio
