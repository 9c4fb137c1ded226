// The deck's equaliser and kills, and its fixed filter effects: the post-filtering
// dynamics, the bipolar pass filter and the magic fader.
//
// The three EQ knobs drive one effect per band, built from ":/config/eq.xml" for the
// mixer's EQ type. The kills drive a separate bank of peaking filters on the deck
// mixer: three stacked stages per band that sit at 0 dB (exactly transparent) and drop
// to the kill record's minimum when the band is killed; with all three bands killed the
// deck is silenced through its gain. Everything here runs on the engine thread; the
// effects and the peaking filters take their new values through atomics and the sound
// layer's parameter exchange, so the render thread never waits on these calls.

#include "audio/deck/BassStream.h"

#include "app/app_settings.h"
#include "app/trace.h"
#include "audio/effects/CAudioEffectZPEffect.h"
#include "audio/effects/effect_descriptions.h"

#include <QDebug>
#include <QDomDocument>

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
const QString kFile = QStringLiteral("BassStream_eq.cpp");

// The dead zone of the pass filter knob around the centre of the UI scale (1/180 of
// the scale on either side).
constexpr double kPassDeadLow = 16200.966796875;
constexpr double kPassDeadHigh = 16565.033203125;
constexpr float kMagicMinimum = 0.001f;

// One band of a peaking kill filter.
struct KillBand {
    float centreHz;
    float bandwidthOct;
};
// Per kill filter (low, mid, high): its bands.
constexpr KillBand kKillBands[3][2] = {
    {{30.0f, 2.0f}, {100.0f, 1.0f}},
    {{500.0f, 1.0f}, {1200.0f, 1.0f}},
    {{16000.0f, 1.8f}, {0.0f, 0.0f}},
};
constexpr int kKillBandCount[3] = {2, 2, 1};
constexpr int kKillStages = 3;

const char* const kBandNames[3] = {"LowEQ", "MidEQ", "HighEQ"};

CAudioEffectZPEffect* loadEffect(const QDomElement& element, int priority, int rate)
{
    auto* effect = new CAudioEffectZPEffect(priority);
    effect->LoadConfig(element, false);
    // The filters are built at the runtime rate; they run at the deck mixer's.
    effect->SetSampleRate(rate);
    return effect;
}

void activate(CAudioEffectZPEffect* effect, bool on)
{
    if (effect)
        effect->ActivateEffect(on, 100);
}
} // namespace

void EqEffectDeleter::operator()(CAudioEffectZPEffect* effect) const { delete effect; }

CAudioEffectZPEffect* BassStream::bandEffect(int band) const
{
    return unsigned(band) < 3 ? m_eqState.bands[band].get() : nullptr;
}

bool BassStream::isKilled(int band) const
{
    switch (band) {
    case 0: return m_eqState.killLow != 0;
    case 1: return m_eqState.killMid != 0;
    case 2: return m_eqState.killHigh != 0;
    default: return false;
    }
}

// ---- the band effects

void BassStream::Update_EQ(bool reload)
{
    const auto settings = dj::global_settings.snapshot();
    m_eqState.type = settings.mixer.eq_type;
    const int rate = m_mixerRate;
    const QStringList types = eqTypeNames();
    const QString typeName = m_eqState.type >= 0 && m_eqState.type < types.size() ? types[m_eqState.type] : QString();

    QDomDocument doc;
    if (readEffectDescription(QStringLiteral("eq.xml"), doc, "could not load the mixer xml")) {
        // The type's `eq` element (its name ignoring case); an unknown type, or one outside
        // 0..3, plays the first type of the file.
        const QDomElement chosen = findEqElement(doc, typeName);
        for (QDomElement e = chosen.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            m_eqState.loaded = true;
            const QString name = e.attribute(QStringLiteral("name"));
            int band = -1;
            for (int b = 0; b < 3; ++b)
                if (name == QLatin1String(kBandNames[b]))
                    band = b;
            if (band < 0)
                continue;
            EqEffectPtr& effect = m_eqState.bands[band];
            if (!effect) {
                effect.reset(loadEffect(e, 100, rate));
                if (reload && settings.eq_enabled)
                    effect->SetChannel(m_deckMixer);
            } else if (!reload) {
                effect->SetSampleRate(rate);
            } else if (!effect->UpdateConfigWithNoFilterReload(e, false)) {
                // Another filter count: a new effect in its place, at the same knob.
                const float knob = effect->GetParamValue(0);
                const unsigned channel = effect->getChannel();
                effect.reset();
                effect.reset(loadEffect(e, 100, rate));
                effect->ModifyParam(0, knob);
                effect->SetChannel(channel);
            }
        }
    }
    // Without a description the bands still have effects; their knobs change nothing.
    for (EqEffectPtr& effect : m_eqState.bands)
        if (!effect)
            effect.reset(new CAudioEffectZPEffect(100));
}

void BassStream::SetDSP_EQ()
{
    Update_EQ(false);
    const auto settings = dj::global_settings.snapshot();
    // The EQ switch of the general settings takes the band effects off the channel.
    for (EqEffectPtr& effect : m_eqState.bands)
        effect->SetChannel(settings.eq_enabled ? m_deckMixer : 0);
    SetDSP_BASSFX_EQ(settings.eq_kill_enabled);
}

// ---- the kill filters

void BassStream::SetDSP_BASSFX_EQ(bool install)
{
    const QString op = QStringLiteral("SetDSP_BASSFX_EQ");
    const auto removeAll = [this] {
        for (snd::Handle& h : m_eqState.peakEqFx) {
            if (h)
                snd::removeFx(m_deckMixer, h);
            h = 0;
        }
    };
    removeAll();
    m_eqState.peakEqOn = false;
    if (!install)
        return;
    for (int stage = 0; stage < kKillStages; ++stage) {
        for (int filter = 0; filter < 3; ++filter) {
            const snd::Handle h = snd::addFx(m_deckMixer, snd::fx::Type::PeakEq, 100);
            m_eqState.peakEqFx[stage * 3 + filter] = h;
            if (!h) {
                PrintBassError(op, kFile, __LINE__);
                continue;
            }
            // A fresh bank follows the kills already set, so that a rebuilt mixer
            // sounds the way the kill buttons show.
            const float gain = isKilled(filter) ? float(m_eqState.killRecord(filter).min) : 0.0f;
            for (int b = 0; b < kKillBandCount[filter]; ++b) {
                snd::fx::PeakEqParams p;
                p.band = b;
                p.centreHz = kKillBands[filter][b].centreHz;
                p.bandwidthOct = kKillBands[filter][b].bandwidthOct;
                p.gainDb = gain;
                p.channels = snd::fx::AllChannels;
                if (!snd::setFxParams(h, p))
                    PrintBassError(op, kFile, __LINE__);
            }
        }
    }
    m_eqState.peakEqOn = true;
}

void BassStream::updateAllKilled()
{
    const int all = (m_eqState.killLow && m_eqState.killMid && m_eqState.killHigh) ? 1 : 0;
    if (all == m_eqState.killAll)
        return;
    m_eqState.killAll = all;
    if (all)
        m_gainParams.target.store(0.0f, std::memory_order_relaxed);
    else
        setGain(float(m_gain.value));
}

void BassStream::sendBandKnob(int band)
{
    if (isKilled(band) || !m_eqState.bands[band])
        return;
    const AudioProperty& knob = m_eqState.knob(band);
    const double value = double(m_eqState.bandFades[band]) * (knob.value - knob.min) + knob.min;
    m_eqState.bands[band]->ModifyParam(0, float(value));
}

bool BassStream::killBand(int band, int on)
{
    int& flag = band == 0 ? m_eqState.killLow : band == 1 ? m_eqState.killMid : m_eqState.killHigh;
    flag = on ? 1 : 0;
    updateAllKilled();

    const float gain = on ? float(m_eqState.killRecord(band).min) : 0.0f;
    bool ok = true;
    for (int stage = 0; stage < kKillStages && ok; ++stage) {
        const snd::Handle h = m_eqState.peakEqFx[stage * 3 + band];
        for (int b = 0; b < kKillBandCount[band] && ok; ++b) {
            snd::fx::PeakEqParams wanted;
            wanted.band = b;
            snd::fx::Params params = wanted;
            snd::fx::PeakEqParams* p = nullptr;
            ok = snd::getFxParams(h, params) && (p = std::get_if<snd::fx::PeakEqParams>(&params)) != nullptr;
            if (ok) {
                p->gainDb = gain;
                ok = snd::setFxParams(h, params);
            }
        }
    }
    if (!on)
        sendBandKnob(band);
    if (!ok)
        return false;
    static const AUDIOEnum props[3] = {AUDIO_kill_low, AUDIO_kill_mid, AUDIO_kill_high};
    emitProperty(props[band], on ? 1 : 0);
    return true;
}

bool BassStream::killBass(int on) { return killBand(0, on); }
bool BassStream::killMid(int on) { return killBand(1, on); }
bool BassStream::killTreble(int on) { return killBand(2, on); }
void BassStream::toggleKillBass() { killBass(m_eqState.killLow ? 0 : 1); }
void BassStream::toggleKillMid() { killMid(m_eqState.killMid ? 0 : 1); }
void BassStream::toggleKillTreble() { killTreble(m_eqState.killHigh ? 0 : 1); }

// ---- the knobs

bool BassStream::setBandKnob(int band, float value)
{
    AudioProperty& knob = m_eqState.knob(band);
    if (!(double(value) >= knob.min && double(value) <= knob.max)) {
        qDebug() << "Bass Value out of range:" << value;
        return false;
    }
    knob.value = value;
    sendBandKnob(band);
    static const AUDIOEnum props[3] = {AUDIO_eq_low, AUDIO_eq_mid, AUDIO_eq_high};
    emitProperty(props[band], audio_prop_variant(knob, true, false));
    return true;
}

bool BassStream::setBass(float value) { return setBandKnob(0, value); }
bool BassStream::setMid(float value) { return setBandKnob(1, value); }
bool BassStream::setTreble(float value) { return setBandKnob(2, value); }

float BassStream::getBass() { return m_eqState.bands[0] ? m_eqState.bands[0]->GetParamValue(0) : 0.0f; }
float BassStream::getMid() { return m_eqState.bands[1] ? m_eqState.bands[1]->GetParamValue(0) : 0.0f; }
float BassStream::getTreble() { return m_eqState.bands[2] ? m_eqState.bands[2]->GetParamValue(0) : 0.0f; }

bool BassStream::applyEQFade(float fade, int band)
{
    if (!m_deckMixer || band < 0 || band > 2)
        return false;
    m_eqState.bandFades[band] = std::clamp(fade, 0.0f, 1.0f);
    sendBandKnob(band);
    return true;
}

void BassStream::UpdateKillBands()
{
    const auto killed = [](int flag, const AudioProperty& r) { return flag != 0 || r.value == r.min; };
    const bool low = killed(m_eqState.killLow, m_eqState.bandLow);
    const bool mid = killed(m_eqState.killMid, m_eqState.bandMid);
    const bool high = killed(m_eqState.killHigh, m_eqState.bandHigh);
    const auto text = [](bool b) { return b ? "true" : "false"; };
    qDebug() << "KillBands" << text(low) << text(mid) << text(high);
    if (low && mid && high) {
        SetLPF(1, true);
    } else if (low && mid) {
        SetLPF(0, false);
        SetHPF(8000, true);
    } else if (mid && high) {
        SetLPF(250, true);
        SetHPF(0, false);
    } else if (low && high) {
        SetLPF(8000, true);
        SetHPF(250, true);
    } else if (low) {
        SetLPF(0, false);
        SetHPF(250, true);
    } else if (high) {
        SetLPF(8000, true);
        SetHPF(0, false);
    } else {
        SetLPF(0, false);
        SetHPF(0, false);
    }
}

// ---- post-filtering, pass filter and magic fader

void BassStream::installFixedEffect(EqEffectPtr& slot, const QString& file, const char* what,
                                    const QString& name, int priority)
{
    if (slot) {
        slot->SetSampleRate(m_mixerRate);
        slot->SetChannel(m_deckMixer);
        return;
    }
    QDomDocument doc;
    if (!readEffectDescription(file, doc, what))
        return;
    const QDomElement e = findNamedChild(doc.documentElement(), name);
    if (e.isNull())
        return;
    slot.reset(loadEffect(e, priority, m_mixerRate));
    slot->SetChannel(m_deckMixer);
}

void BassStream::SetDSP_PostFiltering()
{
    installFixedEffect(m_eqState.postFilter, QStringLiteral("post-filtering.xml"), "could not load the post filtering xml",
                       QStringLiteral("PostFiltering"), -5);
}

void BassStream::SetDSP_FilterEffect()
{
    if (m_eqState.lowPassEffect || m_eqState.highPassEffect) {
        for (CAudioEffectZPEffect* e : {m_eqState.lowPassEffect.get(), m_eqState.highPassEffect.get()})
            if (e) {
                e->SetSampleRate(m_mixerRate);
                e->SetChannel(m_deckMixer);
            }
        return;
    }
    QDomDocument doc;
    if (!readEffectDescription(QStringLiteral("filter.xml"), doc, "could not load the filter xml"))
        return;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.attribute(QStringLiteral("name"));
        EqEffectPtr* slot = name == QLatin1String("LowPassFilter")    ? &m_eqState.lowPassEffect
                            : name == QLatin1String("HighPassFilter") ? &m_eqState.highPassEffect
                                                                       : nullptr;
        if (!slot || *slot)
            continue;
        slot->reset(loadEffect(e, 100, m_mixerRate));
        (*slot)->SetChannel(m_deckMixer);
    }
}

void BassStream::SetDSP_MagicCrossfaderEffect()
{
    installFixedEffect(m_eqState.magicEffect, QStringLiteral("magicFader.xml"), "could not load the magic fader xml",
                       QStringLiteral("MagicFader"), 100);
}

void BassStream::setPassFilterAmount(dj::control_value value)
{
    if (value.number >= kPassDeadLow && value.number <= kPassDeadHigh)
        value.number = double(UI_SCALE_CENTRE);
    const double amount = getNewAudioPropertyValue(value, &m_eqState.passFilterAmount, 0, true);
    m_eqState.passFilterAmount.value = amount;
    CAudioEffectZPEffect* lp = m_eqState.lowPassEffect.get();
    CAudioEffectZPEffect* hp = m_eqState.highPassEffect.get();
    if (lp) {
        if (amount == 0) {
            if (m_eqState.passFilterOn) {
                activate(lp, false);
                activate(hp, false);
            }
        } else if (amount < 0) {
            if (m_eqState.passFilterOn) {
                activate(lp, true);
                activate(hp, false);
            }
            lp->ModifyParam(0, float((amount + 1) * 1000));
        } else {
            if (m_eqState.passFilterOn) {
                activate(lp, false);
                activate(hp, true);
            }
            if (hp)
                hp->ModifyParam(0, float(amount * 1000));
        }
    }
    emitProperty(AUDIO_pass_filter_amount, audio_prop_variant(m_eqState.passFilterAmount, false, true));
}

void BassStream::togglePassFiltering(int mode)
{
    m_eqState.passFilterOn = mode < 0 ? !m_eqState.passFilterOn : mode != 0;
    // A controller knob has to pick these values up again.
    m_eqState.passFilterAmount.picked_up = false;
    m_gain.picked_up = false;
    const double amount = m_eqState.passFilterAmount.value;
    if (!m_eqState.passFilterOn) {
        activate(m_eqState.lowPassEffect.get(), false);
        activate(m_eqState.highPassEffect.get(), false);
    } else if (amount < 0) {
        activate(m_eqState.lowPassEffect.get(), true);
        activate(m_eqState.highPassEffect.get(), false);
    } else if (amount > 0) {
        activate(m_eqState.lowPassEffect.get(), false);
        activate(m_eqState.highPassEffect.get(), true);
    }
    emitProperty(AUDIO_pass_filter_on, m_eqState.passFilterOn);
}

void BassStream::setMagicCrossfaderAmount(float amount)
{
    m_eqState.magicAmount = amount;
    if (!m_eqState.magicEffect)
        return;
    if (amount >= kMagicMinimum && m_eqState.magicOn) {
        m_eqState.magicEffect->ActivateEffect(true, 100);
        m_eqState.magicEffect->ModifyParam(0, amount * 1000);
    } else {
        m_eqState.magicEffect->ActivateEffect(false, 100);
        if (m_eqState.magicOn && dj::global_settings.magicFadePitchResetNow())
            pitchReset_start();
    }
}

void BassStream::toggleMagicCrossfader()
{
    m_eqState.magicOn = !m_eqState.magicOn;
    // The effect follows the switch as it follows a new amount.
    setMagicCrossfaderAmount(m_eqState.magicAmount);
    emitProperty(AUDIO_magic_fade_on, m_eqState.magicOn);
}

} // namespace dj::audio
