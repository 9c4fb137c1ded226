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
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_lastResult = createKit(m_kit, sampleRate);
    copyMinMaxRangeFrom(ZPFilterChorusFlanger_minmax, 9);
}

ZPFilterChorusFlanger::ZPFilterChorusFlanger(ZPFilterChorusFlanger* source)
{
    m_isCopy = true;
    m_sampleRate = source->m_sampleRate;
    m_channels = source->m_channels;
    m_rows = source->m_rows;
    m_lastResult = createKit(m_kit, m_sampleRate);
    copyStateFrom(source);
    sharePaneOf(source);
}

int ZPFilterChorusFlanger::createKit(std::unique_ptr<snd::dsp::ChorusFlanger>& out, float rate)
{
    const int r = snd::dsp::ChorusFlanger::create(out, rate, m_channels);
    if (out)
        out->setPreset(0);
    return r;
}

void ZPFilterChorusFlanger::carryOver(snd::dsp::ChorusFlanger& from, snd::dsp::ChorusFlanger& to)
{
    for (int i = 0; i < 9; ++i)
        to.setParam(i, from.getParam(i));
    carryOscillator(from, to);
}

const ZPFilterTempoEntry* ZPFilterChorusFlanger::tempoList(int* count) const
{
    if (count)
        *count = 11;
    return g_chorus_bpm_list;
}

int ZPFilterChorusFlanger::setParamFromUI(int index, int position)
{
    if (index == tempoRow() && tempoMode()) {
        setTempoIndex(tempoIndexFromUI(position));
        return 0;
    }
    return ZPFilterBase::setParamFromUI(index, position);
}

void ZPFilterChorusFlanger::changeParam(int index, float value, float minimum, float maximum, int)
{
    if (index < 0 || index >= m_rows.size())
        return;
    if (index == tempoRow() && tempoMode()) {
        setTempoIndex(int(value));
        SetParam(index, tempoRateOf(tempoIndex()));
    } else {
        SetParam(index, value);
    }
    m_rows[index].maximum = maximum;
    m_rows[index].minimum = minimum;
}

void ZPFilterChorusFlanger::paneParamChanged(int index, float value, float minimum, float maximum)
{
    changeParam(index, value, minimum, maximum, 0);
}

void ZPFilterChorusFlanger::receiveLfoTypeChanged(int index)
{
    if (index != -1)
        SetLfoType(index);
}

void ZPFilterChorusFlanger::receivePhaseBetweenChanged(int index)
{
    if (index != -1)
        SetLfoPhaseBetweenChannels(index);
}

void ZPFilterChorusFlanger::receiveNosieAdditionChanged(bool on) { SetAddDenormalNoise(on); }

void ZPFilterChorusFlanger::receiveLoadPreset(int index)
{
    if (unsigned(index) > 4u)
        return;
    kitCall([&] { return m_kit->setPreset(index); });
}

void ZPFilterChorusFlanger::receiveUseBPM(bool on)
{
    m_rows[tempoRow()].useBpm = on;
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
