// MINIMAL STAND-IN of the deck's effect banks, to be replaced when they are built: the
// banks hold the nine built-in effects with their parameter records.

#include "audio/deck/BassStream.h"

#include "app/global_settings.h"

#include <algorithm>

namespace dj::audio {

void BassStream::initEffects()
{
    if (!m_legacyEffects.isEmpty())
        return;
    // Bank order: echo, flanger, reverb, chorus, autowah, compressor, rotate, high-pass,
    // low-pass.
    m_legacyEffects = {new CAudioEffectEcho,    new CAudioEffectFlanger,    new CAudioEffectReverb,
                       new CAudioEffectChorus,  new CAudioEffectAutowah,    new CAudioEffectCompressor,
                       new CAudioEffectRotate,  new CAudioEffectHighpass,   new CAudioEffectLowpass};
    for (IAudioEffect* e : std::as_const(m_legacyEffects))
        loadEffectsXml(e);
    for (int bank = 0; bank < 2; ++bank) {
        dj::AUDIOEffects list;
        for (int id = 0; id < m_legacyEffects.size(); ++id) {
            IAudioEffect* e = m_legacyEffects[id];
            dj::AUDIOEffect effect;
            effect.id = id;
            effect.name = e->GetName();
            effect.on = false;
            for (int p = 0; p < 6; ++p) {
                const double def = e->GetParamDefault(p);
                effect.params[size_t(p)].value = def;
                effect.params[size_t(p)].defaultValue = def;
                effect.params[size_t(p)].uiValue =
                    AudioValue2UIValue(def, e->GetParamMin(p), e->GetParamMax(p));
            }
            list.append(effect);
        }
        m_effectLists[bank] = list;
    }
}

void BassStream::loadEffectsXml(IAudioEffect*) {}

void BassStream::resetEffects()
{
    for (IAudioEffect* e : std::as_const(m_legacyEffects))
        e->SetChannel(m_deckMixer);
}

bool BassStream::ModifyEffectParam(int effect, int parameter, float value, int bank)
{
    if (bank < 0 || bank > 1 || effect < 0 || effect >= m_legacyEffects.size() || parameter < 0
        || parameter >= 6 || effect >= m_effectLists[bank].size())
        return true;
    IAudioEffect* e = m_legacyEffects[effect];
    e->ModifyParam(parameter, value);
    auto& record = m_effectLists[bank][effect].params[size_t(parameter)];
    record.value = value;
    record.uiValue = AudioValue2UIValue(value, e->GetParamMin(parameter), e->GetParamMax(parameter));
    return true;
}

void BassStream::sendEffects(int bank)
{
    if (bank < 0 || bank > 1)
        return;
    emit stream_property_changed(AUDIO_effects, bank + 1, QVariant::fromValue(m_effectLists[bank]));
}

void BassStream::deleteEffects()
{
    for (auto& list : m_effectLists)
        list.clear();
}

} // namespace dj::audio
