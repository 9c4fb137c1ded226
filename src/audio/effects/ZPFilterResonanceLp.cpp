/*
 * Fits the kit's resonant low-pass into ZPFilterKit by supplying its parameter ranges, a kit in
 * its initial state, the transfer of settings between two kits and the tempo list.
 */
#include "audio/effects/ZPFilterResonanceLp.h"

namespace dj::audio {

// Row 1 carries the tempo flag and has to agree with tempoRow() and followTempoRate(1) in the
// header.
const ZPFilterResonanceLp_minmax_struct ZPFilterResonanceLp_minmax[4] = {
    {0, 20.f, 2000.f, 19980.f, false, false},
    {1, 0.f, 10.f, 20.f, false, true},
    {2, 20.f, 2000.f, 20000.f, false, false},
    {3, 0.f, 2.f, 4.f, false, false},
};

void initResonanceLpFilter(snd::dsp::ResonanceLp* kit)
{
    if (!kit)
        return;
    kit->setLfoType(3);
    kit->setLfoPhaseBetweenChannels(1);
    kit->setParam(0, 5000.f);
    kit->setParam(1, 0.2f);
    kit->setParam(2, 1000.f);
    kit->setParam(3, 3.f);
    kit->setAddDenormalNoise(true);
    kit->setBypass(false);
}

ZPFilterResonanceLp::ZPFilterResonanceLp(float sampleRate, int channels)
{
    initFresh(sampleRate, channels, ZPFilterResonanceLp_minmax, 4);
}

ZPFilterResonanceLp::ZPFilterResonanceLp(ZPFilterResonanceLp* source)
{
    initCopyOf(*source);
}

// The result of create is passed on as it is; if `out` was left empty, the initialiser gets null
// and does nothing.
int ZPFilterResonanceLp::createKit(std::unique_ptr<snd::dsp::ResonanceLp>& out, float rate)
{
    const int r = snd::dsp::ResonanceLp::create(out, rate, m_channels);
    initResonanceLpFilter(out.get());
    return r;
}

void ZPFilterResonanceLp::carryOver(snd::dsp::ResonanceLp& from, snd::dsp::ResonanceLp& to)
{
    // Current values replace the initial ones: a cut-off of 4000 Hz in `from` overrides the 1000
    // Hz a new kit starts with.
    for (int i = 0; i < 4; ++i)
        to.setParam(i, from.getParam(i));
    carryOscillator(from, to);
}

const ZPFilterTempoEntry* ZPFilterResonanceLp::tempoList(int* count) const
{
    // `count` may be null; 11 must match the length of the list, which the returned pointer does
    // not carry.
    if (count)
        *count = 11;
    return g_resonance_bpm_list;
}

void ZPFilterResonanceLp::SaveConfig(QDomElement& filter)
{
    saveEnabled(filter);
    saveOscillator(filter);
    saveTempoParams(filter, 4);
}

void ZPFilterResonanceLp::LoadConfig(const QDomElement& filter)
{
    loadEnabled(filter);
    loadOscillator(filter);
    loadTempoParams(filter, ZPFilterResonanceLp_minmax, 4);
}

} // namespace dj::audio
