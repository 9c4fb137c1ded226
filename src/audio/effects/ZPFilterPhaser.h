#pragma once
// The phaser filter ("Phaser") on the DSP kit's Phaser: eight kit parameters and the
// stage count as a ninth, the oscillator settings, and the modulation frequency
// (parameter 2) following the deck tempo through the phaser tempo list while "Use BPM"
// is on.

#include "audio/effects/ZPFilterKit.h"
#include "sound/dsp/phaser.h"

namespace dj::audio {

using ZPFilterPhaser_minmax_struct = ZPFilterMinMaxRow;
extern const ZPFilterPhaser_minmax_struct ZPFilterPhaser_minmax[9];

class ZPFilterPhaser : public ZPFilterKit<snd::dsp::Phaser> {
    Q_OBJECT
public:
    ZPFilterPhaser(float sampleRate, int channels);
    explicit ZPFilterPhaser(ZPFilterPhaser* source);

    float GetParam(int index) override;
    int SetParam(int index, float value) override;
    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    QString filterIDString() override { return QStringLiteral("Phaser"); }
    int filterID() override { return ZPFilterPhaserType; }
    int setParamFromUI(int index, int position) override;
    int tempoRow() const override { return 1; }
    const ZPFilterTempoEntry* tempoList(int* count) const override;
    QString paramText(int index) override;

    int GetNumOfStages() { return m_kit ? m_kit->getNumOfStages() : 0; }
    void SetNumOfStages(int stages);

protected:
    void beforeBlock() override { followTempoRate(1); }
    int createKit(std::unique_ptr<snd::dsp::Phaser>& out, float rate) override;
    void carryOver(snd::dsp::Phaser& from, snd::dsp::Phaser& to) override;
};

} // namespace dj::audio
