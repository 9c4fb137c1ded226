#pragma once
// The interface of every effect a deck's effect banks hold, and the built-in effects
// that run on the sound layer's own effects: the two pass filters and the seven
// classic effects (rotate, flanger, reverb, chorus, auto-wah, echo, compressor).

#include "sound/core/sound.h"

#include <QObject>
#include <QString>

#include <array>

namespace dj::audio {

class IAudioEffect : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IAudioEffect() override = default;

    virtual void SetChannel(unsigned int channel) = 0;
    virtual bool ActivateEffect(bool on, int priority) = 0;
    virtual QString GetName() = 0;
    virtual int GetNumParams() = 0;
    virtual QString GetParamName(int param) = 0;
    virtual float GetParamMin(int param) = 0;
    virtual float GetParamMax(int param) = 0;
    virtual float GetParamDefault(int param) = 0;
    virtual void ModifyParam(int param, float value) = 0;
    virtual void ModifyDataValue(int which, int param, float value) = 0;
    virtual void restoreDefaults() = 0;
    virtual int EffectType() = 0;
    virtual int SetSampleRate(int rate) = 0;
};

// What the built-in effects share: the effect handle on the channel, the current
// parameter values and the minimum, maximum and default tables.
class BuiltinAudioEffect : public IAudioEffect {
    Q_OBJECT
public:
    struct ParamInfo {
        const char* name;
        float min;
        float max;
        float def;
    };

    void SetChannel(unsigned int channel) override;
    bool ActivateEffect(bool on, int priority) override;
    QString GetName() override { return QString::fromLatin1(m_name); }
    int GetNumParams() override { return m_count; }
    QString GetParamName(int param) override;
    float GetParamMin(int param) override;
    float GetParamMax(int param) override;
    float GetParamDefault(int param) override;
    void ModifyParam(int param, float value) override;
    void ModifyDataValue(int which, int param, float value) override;
    void restoreDefaults() override;
    int EffectType() override { return 0; }
    int SetSampleRate(int) override { return 1; }

    snd::Handle effectHandle() const { return m_fx; }
    unsigned int channel() const { return m_channel; }
    float currentValue(int param) const { return param >= 0 && param < 6 ? m_values[param] : 0; }

protected:
    BuiltinAudioEffect(const char* name, snd::fx::Type type, int count, const ParamInfo* info);
    // Writes the value of one parameter into the effect's record; false when the
    // parameter maps to no field.
    virtual bool applyToParams(int param, float value, snd::fx::Params& params) = 0;
    // The parameters passed on again when the effect is switched on.
    virtual int paramsRestoredOnActivate() const { return m_count < 2 ? m_count : 2; }
    bool writeParam(int param, float value);

    const char* m_name;
    snd::fx::Type m_type;
    int m_count;
    const ParamInfo* m_info;
    snd::Handle m_fx = 0;
    unsigned int m_channel = 0;
    std::array<float, 6> m_values{};
    std::array<float, 6> m_min{};
    std::array<float, 6> m_max{};
    std::array<float, 6> m_def{};
};

// High-pass biquad; parameter 1 is its cut-off in Hz (parameter 0 has no function).
class CAudioEffectHighpass : public BuiltinAudioEffect {
    Q_OBJECT
public:
    CAudioEffectHighpass();
    QString GetParamName(int param) override;
protected:
    bool applyToParams(int param, float value, snd::fx::Params& params) override;
};

// Resonant low-pass; parameter 0 is its resonance (a fixed value), 1 its cut-off.
class CAudioEffectLowpass : public BuiltinAudioEffect {
    Q_OBJECT
public:
    CAudioEffectLowpass();
    QString GetParamName(int param) override;
    void ModifyDataValue(int which, int param, float value) override;
protected:
    bool applyToParams(int param, float value, snd::fx::Params& params) override;
};

class CAudioEffectRotate : public BuiltinAudioEffect {
    Q_OBJECT
public:
    CAudioEffectRotate();
    float GetParamMin(int) override { return 0; }
    float GetParamMax(int) override { return 0; }
    float GetParamDefault(int) override { return 0; }
    void ModifyParam(int, float) override {}
    void ModifyDataValue(int, int, float) override {}
    void restoreDefaults() override {}
protected:
    bool applyToParams(int, float, snd::fx::Params&) override { return false; }
    int paramsRestoredOnActivate() const override { return 0; }
};

class CAudioEffectFlanger : public BuiltinAudioEffect {
    Q_OBJECT
public:
    CAudioEffectFlanger();
protected:
    bool applyToParams(int param, float value, snd::fx::Params& params) override;
};

class CAudioEffectReverb : public BuiltinAudioEffect {
    Q_OBJECT
public:
    CAudioEffectReverb();
protected:
    bool applyToParams(int param, float value, snd::fx::Params& params) override;
};

class CAudioEffectChorus : public BuiltinAudioEffect {
    Q_OBJECT
public:
    CAudioEffectChorus();
protected:
    bool applyToParams(int param, float value, snd::fx::Params& params) override;
};

class CAudioEffectAutowah : public BuiltinAudioEffect {
    Q_OBJECT
public:
    CAudioEffectAutowah();
protected:
    bool applyToParams(int param, float value, snd::fx::Params& params) override;
};

class CAudioEffectEcho : public BuiltinAudioEffect {
    Q_OBJECT
public:
    CAudioEffectEcho();
protected:
    bool applyToParams(int param, float value, snd::fx::Params& params) override;
};

class CAudioEffectCompressor : public BuiltinAudioEffect {
    Q_OBJECT
public:
    CAudioEffectCompressor();
protected:
    bool applyToParams(int param, float value, snd::fx::Params& params) override;
};

} // namespace dj::audio
