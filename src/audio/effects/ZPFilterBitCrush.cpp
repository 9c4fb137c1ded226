/*
 * Ties the kit's bit crusher to the filter contract through one table of four rows, which serves
 * fresh filters, knob moves and loading. Knob moves and the overflow box both end in SetParam,
 * which they skip when the value would stay the same.
 */
#include "audio/effects/ZPFilterBitCrush.h"

namespace dj::audio {

// The clipping threshold's centre sits at -12 dB, a clear but not drastic clip.
const ZPFilterBitCrush_minmax_struct ZPFilterBitCrush_minmax[4] = {
    {0, 1.f, 8.f, 16.f, true, false},
    {1, 1.f, 5.f, 10.f, true, false},
    {2, -96.f, -12.f, 0.f, false, false},
    {3, 0.f, 1.f, 1.f, false, false},
};

ZPFilterBitCrush::ZPFilterBitCrush(float sampleRate, int channels)
{
    initFresh(sampleRate, channels, ZPFilterBitCrush_minmax, 4);
}

ZPFilterBitCrush::ZPFilterBitCrush(ZPFilterBitCrush* source)
{
    initCopyOf(*source);
}

int ZPFilterBitCrush::createKit(std::unique_ptr<snd::dsp::BitCrusher>& out, float rate)
{
    return snd::dsp::BitCrusher::create(out, rate, m_channels);
}

void ZPFilterBitCrush::carryOver(snd::dsp::BitCrusher& from, snd::dsp::BitCrusher& to)
{
    // Only parameter values move across, so the bound has to match the table's row count.
    for (int i = 0; i < 4; ++i)
        to.setParam(i, from.getParam(i));
}

int ZPFilterBitCrush::setParamFromUI(int index, int position)
{
    if (index < 0 || index >= m_rows.size())
        return 0;
    const ZPFilterMinMaxRow& r = m_rows[index];
    // Position 500 on row 2 gives -12, yet the returned position is linear: seven eighths of the
    // way from -96 to 0.
    const float v = computeValueFromUI(position, r.minimum, r.centre, r.maximum, false);
    if (v == GetParam(index))
        return 0;
    SetParam(index, v);
    return paramToUI(index);
}

void ZPFilterBitCrush::receiveParam4Changed(bool checked)
{
    if ((GetParam(3) != 0.f) != checked)
        SetParam(3, checked ? 1.f : 0.f);
}

void ZPFilterBitCrush::SaveConfig(QDomElement& filter)
{
    saveEnabled(filter);
    saveNumberedParams(filter, 4);
}

void ZPFilterBitCrush::LoadConfig(const QDomElement& filter)
{
    loadEnabled(filter);
    loadNumberedParams(filter, ZPFilterBitCrush_minmax, 4);
}

} // namespace dj::audio
