#include "audio/effects/ZPFilterResonanceLp.h"

namespace dj::audio {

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
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_lastResult = createKit(m_kit, sampleRate);
    copyMinMaxRangeFrom(ZPFilterResonanceLp_minmax, 4);
}

ZPFilterResonanceLp::ZPFilterResonanceLp(ZPFilterResonanceLp* source)
{
    m_isCopy = true;
    m_sampleRate = source->m_sampleRate;
    m_channels = source->m_channels;
    m_rows = source->m_rows;
    m_lastResult = createKit(m_kit, m_sampleRate);
    copyStateFrom(source);
    sharePaneOf(source);
}

int ZPFilterResonanceLp::createKit(std::unique_ptr<snd::dsp::ResonanceLp>& out, float rate)
{
    const int r = snd::dsp::ResonanceLp::create(out, rate, m_channels);
    initResonanceLpFilter(out.get());
    return r;
}

void ZPFilterResonanceLp::carryOver(snd::dsp::ResonanceLp& from, snd::dsp::ResonanceLp& to)
{
    for (int i = 0; i < 4; ++i)
        to.setParam(i, from.getParam(i));
    carryOscillator(from, to);
}

const ZPFilterTempoEntry* ZPFilterResonanceLp::tempoList(int* count) const
{
    if (count)
        *count = 11;
    return g_resonance_bpm_list;
}

int ZPFilterResonanceLp::setParamFromUI(int index, int position)
{
    if (index == tempoRow() && tempoMode()) {
        setTempoIndex(tempoIndexFromUI(position));
        return 0;
    }
    return ZPFilterBase::setParamFromUI(index, position);
}

void ZPFilterResonanceLp::changeParam(int index, float value, float minimum, float maximum, int)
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

void ZPFilterResonanceLp::paneParamChanged(int index, float value, float minimum, float maximum)
{
    changeParam(index, value, minimum, maximum, 0);
}

void ZPFilterResonanceLp::receiveLfoTypeChanged(int index)
{
    if (index != -1)
        SetLfoType(index);
}

void ZPFilterResonanceLp::receivePhaseBetweenChanged(int index)
{
    if (index != -1)
        SetLfoPhaseBetweenChannels(index);
}

void ZPFilterResonanceLp::receiveNosieAdditionChanged(bool on) { SetAddDenormalNoise(on); }

void ZPFilterResonanceLp::receiveUseBPM(bool on)
{
    m_rows[tempoRow()].useBpm = on;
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
