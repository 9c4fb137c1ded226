/*
 * Ties the kit's chorus and flanger to the filter contract, with row 1 as the rate that can follow
 * the deck tempo. Saving and loading treat the enabled flag, the oscillator settings and the nine
 * rows as separate steps.
 */
#include "audio/effects/ZPFilterChorusFlanger.h"

namespace dj::audio {

const ZPFilterChorusFlanger_minmax_struct ZPFilterChorusFlanger_minmax[9] = {
    {0, 0.f, 0.05f, 0.1f, false, false},        {1, 0.f, 10.f, 20.f, false, true},
    {2, 0.f, 0.075f, 0.15f, false, false},      {3, -0.9999f, 0.f, 0.9999f, false, false},
    {4, 0.f, 0.5f, 1.f, false, false},          {5, 0.f, 0.5f, 1.f, false, false},
    {6, 0.f, 0.49995f, 0.9999f, false, false},  {7, 0.f, 0.05f, 1.f, false, false},
    {8, 0.f, 0.05f, 1.f, false, false},
};

ZPFilterChorusFlanger::ZPFilterChorusFlanger(float sampleRate, int channels)
{
    initFresh(sampleRate, channels, ZPFilterChorusFlanger_minmax, 9);
}

ZPFilterChorusFlanger::ZPFilterChorusFlanger(ZPFilterChorusFlanger* source)
{
    initCopyOf(*source);
}

int ZPFilterChorusFlanger::createKit(std::unique_ptr<snd::dsp::ChorusFlanger>& out, float rate)
{
    const int r = snd::dsp::ChorusFlanger::create(out, rate, m_channels);
    // A failed create may leave no instance, so the preset is conditional and the result is
    // returned either way.
    if (out)
        out->setPreset(0);
    return r;
}

void ZPFilterChorusFlanger::carryOver(snd::dsp::ChorusFlanger& from, snd::dsp::ChorusFlanger& to)
{
    for (int i = 0; i < 9; ++i)
        to.setParam(i, from.getParam(i));
    // Oscillator settings lie outside the nine numbered parameters and would be lost without this
    // step.
    carryOscillator(from, to);
}

// At 120 BPM a one-bar entry lasts 2 seconds, so the inherited tempoValueOf gives row 1 a rate of
// 0.5.
const ZPFilterTempoEntry* ZPFilterChorusFlanger::tempoList(int* count) const
{
    if (count)
        *count = 11;
    return g_chorus_bpm_list;
}

void ZPFilterChorusFlanger::receiveLoadPreset(int index)
{
    // The unsigned cast turns negative indexes into huge ones, so one comparison leaves just 0 to
    // 4.
    if (unsigned(index) > 4u)
        return;
    kitCall([&] { return m_kit->setPreset(index); });
}

void ZPFilterChorusFlanger::SaveConfig(QDomElement& filter)
{
    saveEnabled(filter);
    saveOscillator(filter);
    saveTempoParams(filter, 9);
}

void ZPFilterChorusFlanger::LoadConfig(const QDomElement& filter)
{
    loadEnabled(filter);
    loadOscillator(filter);
    loadTempoParams(filter, ZPFilterChorusFlanger_minmax, 9);
}

} // namespace dj::audio
