#include "audio/deck/BuiltinAudioEffect.h"

#include <cmath>

namespace dj::audio {

namespace fx = snd::fx;

BuiltinAudioEffect::BuiltinAudioEffect(const char* name, fx::Type type, int count,
                                       const ParamInfo* info)
    : m_name(name), m_type(type), m_count(count), m_info(info)
{
    BuiltinAudioEffect::restoreDefaults();
}

void BuiltinAudioEffect::SetChannel(unsigned int channel)
{
    // An effect on an earlier channel goes with that channel.
    m_fx = 0;
    m_channel = channel;
}

bool BuiltinAudioEffect::ActivateEffect(bool on, int priority)
{
    if (!on) {
        const bool removed = m_fx && snd::removeFx(m_channel, m_fx);
        m_fx = 0;
        return removed;
    }
    if (!m_fx) {
        m_fx = snd::addFx(m_channel, m_type, priority);
        if (!m_fx)
            return false;
    }
    for (int i = 0; i < paramsRestoredOnActivate(); ++i)
        ModifyParam(i, m_values[size_t(i)]);
    return true;
}

QString BuiltinAudioEffect::GetParamName(int param)
{
    if (param < 0 || param >= m_count)
        return QString();
    return QString::fromLatin1(m_info[param].name);
}

float BuiltinAudioEffect::GetParamMin(int param)
{
    return param >= 0 && param < m_count ? m_min[size_t(param)] : 100000.0f;
}

float BuiltinAudioEffect::GetParamMax(int param)
{
    return param >= 0 && param < m_count ? m_max[size_t(param)] : 100000.0f;
}

float BuiltinAudioEffect::GetParamDefault(int param)
{
    return param >= 0 && param < m_count ? m_def[size_t(param)] : 0.0f;
}

bool BuiltinAudioEffect::writeParam(int param, float value)
{
    if (!m_fx)
        return false;
    fx::Params params;
    if (!snd::getFxParams(m_fx, params))
        return false;
    if (!applyToParams(param, value, params))
        return false;
    return snd::setFxParams(m_fx, params);
}

void BuiltinAudioEffect::ModifyParam(int param, float value)
{
    if (param < 0 || param >= m_count)
        return;
    m_values[size_t(param)] = value;
    writeParam(param, value);
}

void BuiltinAudioEffect::ModifyDataValue(int which, int param, float value)
{
    if (param < 0 || param >= m_count)
        return;
    switch (which) {
    case 0: m_min[size_t(param)] = value; break;
    case 1: m_max[size_t(param)] = value; break;
    case 2: m_def[size_t(param)] = value; break;
    default: break;
    }
}

void BuiltinAudioEffect::restoreDefaults()
{
    m_min.fill(0);
    m_max.fill(0);
    m_def.fill(0);
    for (int i = 0; i < m_count && i < 6; ++i) {
        m_min[size_t(i)] = m_info[i].min;
        m_max[size_t(i)] = m_info[i].max;
        m_def[size_t(i)] = m_info[i].def;
    }
}

namespace {

// Writes `value` into the field of record R that parameter `param` names (the fields are
// given in parameter order; an int field takes the value cut toward zero); with
// `allChannels` the effect then works on every channel. False when the record is of
// another type or the parameter names no field.
template <typename R, typename... F>
bool writeField(fx::Params& params, int param, float value, bool allChannels, F R::*... fields)
{
    R* r = std::get_if<R>(&params);
    if (!r)
        return false;
    bool written = false;
    int index = 0;
    ((index++ == param ? (r->*fields = static_cast<F>(value), written = true) : false), ...);
    if (!written)
        return false;
    if (allChannels)
        r->channels = fx::AllChannels;
    return true;
}

const BuiltinAudioEffect::ParamInfo kHighpass[] = {{"", 0, 0, 0}, {"Cutoff freq", 20, 14000, 20}};
const BuiltinAudioEffect::ParamInfo kLowpass[] = {{"Resonance", 5, 5, 5},
                                                  {"Cutoff freq", 14, 20000, 20000}};
const BuiltinAudioEffect::ParamInfo kFlanger[] = {{"Flanger speed", 0.001f, 0.006f, 0.002f},
                                                  {"Ratio processed/unprocessed", 0, 1.0f, 0.7f}};
const BuiltinAudioEffect::ParamInfo kReverb[] = {{"Delay", 1200, 10000, 5000},
                                                 {"Volume", 0, 0.75f, 0.4f}};
const BuiltinAudioEffect::ParamInfo kChorus[] = {{"volume of input signal", 0.3f, 1.0f, 0.9f},
                                                 {"volume of delayed signal", 0, 0.45f, 0.35f},
                                                 {"rate of delay change", 0, 1000, 1.0f},
                                                 {"min sweep range", 0, 6000, 1.0f},
                                                 {"max sweep range", 0, 6000, 5.0f}};
const BuiltinAudioEffect::ParamInfo kAutowah[] = {{"Rate", 0, 10.0f, 1.0f},
                                                  {"Freq", 0, 1000, 4.3f},
                                                  {"Range", 0, 10.0f, 50.0f}};
const BuiltinAudioEffect::ParamInfo kEcho[] = {{"Delay", 1200, 10000, 7000}, {"Volume", 0, 1.0f, 0.5f}};
const BuiltinAudioEffect::ParamInfo kCompressor[] = {{"Threshold", 0, -24.0f, 0},
                                                     {"Compression ratio", 1.0f, 5.0f, 1.0f}};

} // namespace

// ---- pass filters

CAudioEffectHighpass::CAudioEffectHighpass()
    : BuiltinAudioEffect("high-pass", fx::Type::Biquad, 2, kHighpass)
{
}

QString CAudioEffectHighpass::GetParamName(int param)
{
    if (param == 0)
        return QStringLiteral("");
    return BuiltinAudioEffect::GetParamName(param);
}

bool CAudioEffectHighpass::applyToParams(int param, float value, fx::Params& params)
{
    auto* r = std::get_if<fx::BiquadParams>(&params);
    if (!r || param != 1)
        return false;
    r->kind = fx::BiquadKind::HighPass;
    r->centreHz = value;
    return true;
}

CAudioEffectLowpass::CAudioEffectLowpass()
    : BuiltinAudioEffect("low-pass", fx::Type::LowPass, 2, kLowpass)
{
}

QString CAudioEffectLowpass::GetParamName(int param)
{
    return BuiltinAudioEffect::GetParamName(param);
}

void CAudioEffectLowpass::ModifyDataValue(int which, int param, float value)
{
    if (param == 1) {
        BuiltinAudioEffect::ModifyDataValue(which, param, value);
    } else if (param == 0 && which == 2) {
        // The resonance is a fixed value: its range is the value itself.
        m_min[0] = m_max[0] = m_def[0] = value;
    }
}

bool CAudioEffectLowpass::applyToParams(int param, float value, fx::Params& params)
{
    return writeField(params, param, value, false, &fx::LowPassParams::resonance, &fx::LowPassParams::cutoffHz);
}

// ---- classic effects

CAudioEffectRotate::CAudioEffectRotate() : BuiltinAudioEffect("rotate", fx::Type::Rotate, 0, nullptr) {}

CAudioEffectFlanger::CAudioEffectFlanger()
    : BuiltinAudioEffect("flanger", fx::Type::Flanger, 2, kFlanger)
{
}

bool CAudioEffectFlanger::applyToParams(int param, float value, fx::Params& params)
{
    return writeField(params, param, value, true, &fx::FlangerParams::speed, &fx::FlangerParams::wetDry);
}

CAudioEffectReverb::CAudioEffectReverb() : BuiltinAudioEffect("reverb", fx::Type::Reverb, 2, kReverb) {}

bool CAudioEffectReverb::applyToParams(int param, float value, fx::Params& params)
{
    return writeField(params, param, value, true, &fx::ReverbParams::delay, &fx::ReverbParams::level);
}

CAudioEffectChorus::CAudioEffectChorus() : BuiltinAudioEffect("chorus", fx::Type::Chorus, 5, kChorus) {}

bool CAudioEffectChorus::applyToParams(int param, float value, fx::Params& params)
{
    return writeField(params, param, value, true, &fx::ChorusParams::dryMix, &fx::ChorusParams::wetMix,
                      &fx::ChorusParams::rate, &fx::ChorusParams::minSweep, &fx::ChorusParams::maxSweep);
}

CAudioEffectAutowah::CAudioEffectAutowah()
    : BuiltinAudioEffect("autowah", fx::Type::AutoWah, 3, kAutowah)
{
}

bool CAudioEffectAutowah::applyToParams(int param, float value, fx::Params& params)
{
    return writeField(params, param, value, true, &fx::AutoWahParams::rate, &fx::AutoWahParams::freq,
                      &fx::AutoWahParams::range);
}

CAudioEffectEcho::CAudioEffectEcho() : BuiltinAudioEffect("echo", fx::Type::Echo, 2, kEcho) {}

bool CAudioEffectEcho::applyToParams(int param, float value, fx::Params& params)
{
    return writeField(params, param, value, true, &fx::EchoParams::delay, &fx::EchoParams::level);
}

CAudioEffectCompressor::CAudioEffectCompressor()
    : BuiltinAudioEffect("compressor", fx::Type::Compressor, 2, kCompressor)
{
}

bool CAudioEffectCompressor::applyToParams(int param, float value, fx::Params& params)
{
    return writeField(params, param, value, true, &fx::CompressorParams::thresholdDb,
                      &fx::CompressorParams::ratio);
}

} // namespace dj::audio
