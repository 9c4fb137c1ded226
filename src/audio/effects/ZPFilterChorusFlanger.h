#pragma once
// The chorus and flanger filter ("ChorusFlanger") on the DSP kit's ChorusFlanger: nine
// parameters, five presets, the oscillator settings, and the oscillator rate (parameter
// 2) following the deck tempo through the chorus tempo list while "Use BPM" is on.

#include "audio/effects/ZPFilterKit.h"
#include "sound/dsp/chorus_flanger.h"

namespace dj::audio {

using ZPFilterChorusFlanger_minmax_struct = ZPFilterMinMaxRow;
extern const ZPFilterChorusFlanger_minmax_struct ZPFilterChorusFlanger_minmax[9];

class ZPFilterChorusFlanger : public ZPFilterKit<snd::dsp::ChorusFlanger> {
    Q_OBJECT
public:
    ZPFilterChorusFlanger(float sampleRate, int channels);
    explicit ZPFilterChorusFlanger(ZPFilterChorusFlanger* source);

    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    QString filterIDString() override { return QStringLiteral("ChorusFlanger"); }
    int filterID() override { return ZPFilterChorusFlangerType; }
    int tempoRow() const override { return 1; }
    const ZPFilterTempoEntry* tempoList(int* count) const override;

public slots:
    void receiveLoadPreset(int index);

protected:
    void beforeBlock() override { followTempoRate(1); }
    int createKit(std::unique_ptr<snd::dsp::ChorusFlanger>& out, float rate) override;
    void carryOver(snd::dsp::ChorusFlanger& from, snd::dsp::ChorusFlanger& to) override;
};

} // namespace dj::audio
