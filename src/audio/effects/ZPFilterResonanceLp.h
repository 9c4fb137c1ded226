#pragma once
// The resonant low-pass filter ("Resonance") on the DSP kit's ResonanceLp: depth,
// oscillator rate, cut-off and resonance, the oscillator settings, and the rate
// (parameter 2) following the deck tempo through its tempo list while "Use BPM" is on.

#include "audio/effects/ZPFilterKit.h"
#include "sound/dsp/resonance_lp.h"

namespace dj::audio {

using ZPFilterResonanceLp_minmax_struct = ZPFilterMinMaxRow;
extern const ZPFilterResonanceLp_minmax_struct ZPFilterResonanceLp_minmax[4];

// Puts a kit instance into the filter's initial state: no oscillator, 90 degrees, depth
// 5000 Hz, rate 0.2 Hz, cut-off 1000 Hz, resonance 3, denormal noise on, not bypassed.
void initResonanceLpFilter(snd::dsp::ResonanceLp* kit);

class ZPFilterResonanceLp : public ZPFilterKit<snd::dsp::ResonanceLp> {
    Q_OBJECT
public:
    ZPFilterResonanceLp(float sampleRate, int channels);
    explicit ZPFilterResonanceLp(ZPFilterResonanceLp* source);

    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    QString filterIDString() override { return QStringLiteral("Resonance"); }
    int filterID() override { return ZPFilterResonanceType; }
    int tempoRow() const override { return 1; }
    const ZPFilterTempoEntry* tempoList(int* count) const override;

protected:
    void beforeBlock() override { followTempoRate(1); }
    int createKit(std::unique_ptr<snd::dsp::ResonanceLp>& out, float rate) override;
    void carryOver(snd::dsp::ResonanceLp& from, snd::dsp::ResonanceLp& to) override;
};

} // namespace dj::audio
