#pragma once
// The reverb filter ("Reverb") on the DSP kit's Reverb: twelve parameters whose rows name
// the kit's setter and getter, seven presets, the hold mode, a bypass flag of its own and
// a clean tail at every switch-on (the tail is cleared once the effect has switched off).

#include "audio/effects/ZPFilterBase.h"
#include "sound/dsp/reverb.h"

#include <atomic>
#include <memory>

namespace dj::audio {

struct ZPFilterReverb_minmax_struct {
    int index;
    float minimum, centre, maximum;
    bool integer, useBpm;
    int (snd::dsp::Reverb::*set)(float);
    float (snd::dsp::Reverb::*get)() const;
};
extern const ZPFilterReverb_minmax_struct ZPFilterReverb_minmax[12];
// The names of the kit's presets, in preset order.
extern const char* const ZPFilterReverb_presets[7];

class ZPFilterReverb : public ZPFilterBase {
    Q_OBJECT
public:
    ZPFilterReverb(float sampleRate, int channels);
    explicit ZPFilterReverb(ZPFilterReverb* source);
    ~ZPFilterReverb() override;

    int Process(float** in, float** out, int frames) override;
    float GetParam(int index) override;
    int SetParam(int index, float value) override;
    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    int SetBypass(bool on) override;
    bool GetBypass() override { return m_bypass.load(std::memory_order_relaxed); }
    int Reset() override;
    QString filterIDString() override { return QStringLiteral("Reverb"); }
    int filterID() override { return ZPFilterReverbType; }
    bool SetSampleRate(int rate) override;
    void effectWasTurnedOff() override;

    int GetHold();
    void SetHold(int mode);
    snd::dsp::Reverb* kit() const { return m_kit.get(); }

public slots:
    void receiveHoldChanged(int index);
    void receiveLoadPreset(int index);

private:
    static int createKit(std::unique_ptr<snd::dsp::Reverb>& out, float rate, int channels, int quality);

    std::unique_ptr<snd::dsp::Reverb> m_kit;
    int m_quality = 0;
    std::atomic<bool> m_bypass{false};
};

} // namespace dj::audio
