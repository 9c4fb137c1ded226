#pragma once
// The bit crusher filter ("BitCrush"): output bit depth, downsampling factor, clipping
// threshold and overflow, on the DSP kit's BitCrusher. Knob positions are turned into
// values without making them whole, so a description may run the bit depth through
// fractions (the built-in "Bitcrusher" goes from 4 to 3.5).

#include "audio/effects/ZPFilterKit.h"
#include "sound/dsp/bit_crusher.h"

namespace dj::audio {

using ZPFilterBitCrush_minmax_struct = ZPFilterMinMaxRow;
extern const ZPFilterBitCrush_minmax_struct ZPFilterBitCrush_minmax[4];

class ZPFilterBitCrush : public ZPFilterKit<snd::dsp::BitCrusher> {
    Q_OBJECT
public:
    ZPFilterBitCrush(float sampleRate, int channels);
    explicit ZPFilterBitCrush(ZPFilterBitCrush* source);

    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    QString filterIDString() override { return QStringLiteral("BitCrush"); }
    int filterID() override { return ZPFilterBitCrushType; }
    int setParamFromUI(int index, int position) override;

public slots:
    // The overflow box: sets parameter 4 to 1 or 0 when its state differs.
    void receiveParam4Changed(bool checked);

protected:
    int createKit(std::unique_ptr<snd::dsp::BitCrusher>& out, float rate) override;
    void carryOver(snd::dsp::BitCrusher& from, snd::dsp::BitCrusher& to) override;
};

} // namespace dj::audio
