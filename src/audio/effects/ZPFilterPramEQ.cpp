/*
 * Runs one parametric equaliser section in the filter chain and tells the response graph when its
 * curve may have changed. The equaliser type selects which of the three parameters (paramFC,
 * paramQ, paramGain) apply, and saving and loading both follow that table. Parameter changes, a
 * type picked in the pane and a loaded description raise the graph flag. The kit is used under the
 * filter's mutex when processing or setting, and a new sample rate swaps in a fresh instance.
 */
#include "audio/effects/ZPFilterPramEQ.h"

#include <QDomDocument>

namespace dj::audio {

const ZPFilterPramEQ_minmax_struct ZPFilterPramEQ_minmax[3] = {
    {0, 20.f, 1000.f, 20000.f, false, false},
    {1, 0.1f, 12.f, 24.f, false, false},
    {2, -24.f, 0.f, 24.f, false, false},
};

// Looked up by position, so row n must describe type n. The flags follow the parameter order of
// kParamTags: type 5 uses paramFC and paramGain but not paramQ.
const ZPFilterPramEQ_available_parameters_row ZPFilterPramEQ_available_parameters[13] = {
    {0, {true, false, false}}, {1, {true, true, false}},  {2, {true, false, false}},
    {3, {true, true, false}},  {4, {true, true, false}},  {5, {true, false, true}},
    {6, {true, true, true}},   {7, {true, false, true}},  {8, {true, true, true}},
    {9, {true, true, true}},   {10, {true, true, false}}, {11, {true, false, false}},
    {12, {true, true, false}},
};

namespace {
// Indexed by parameter number and used as element names in saved descriptions; renaming one would
// leave existing descriptions unread for that parameter.
const char* const kParamTags[3] = {"paramFC", "paramQ", "paramGain"};
}

bool ZPFilterPramEQ::typeUsesParam(int type, int index)
{
    // The range check protects the table lookup, since the type may come straight from a
    // description. Type 13 simply uses no parameter.
    if (type < 0 || type > 12 || index < 0 || index > 2)
        return false;
    return ZPFilterPramEQ_available_parameters[type].used[index];
}

ZPFilterPramEQ::ZPFilterPramEQ(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_lastResult = snd::dsp::ParametricEq::create(m_kit, sampleRate, channels);
    copyMinMaxRangeFrom(ZPFilterPramEQ_minmax, 3);
}

ZPFilterPramEQ::ZPFilterPramEQ(ZPFilterPramEQ* source)
{
    m_isCopy = true;
    m_sampleRate = source->m_sampleRate;
    m_channels = source->m_channels;
    // Created before copyStateFrom, whose settings would otherwise find no kit to go to.
    m_lastResult = snd::dsp::ParametricEq::create(m_kit, m_sampleRate, m_channels);
    m_rows = source->m_rows;
    copyStateFrom(source);
    sharePaneOf(source);
}

ZPFilterPramEQ::~ZPFilterPramEQ()
{
    QMutexLocker lock(&m_mutex);
    m_kit.reset();
}

int ZPFilterPramEQ::Process(float** in, float** out, int frames)
{
    if (!m_kit)
        return m_lastResult;
    // With skip set (a surplus filter of a reloaded description) the block passes.
    if (!skipFilter() && lockKit()) {
        m_lastResult = m_kit->process(in, out, frames);
        unlockKit();
    }
    // The chain continues even when this filter was skipped or its lock was not obtained.
    return processNext(in, out, frames);
}

float ZPFilterPramEQ::GetParam(int index) { return m_kit ? m_kit->getParam(index) : 0.f; }

int ZPFilterPramEQ::SetParam(int index, float value)
{
    if (!m_kit)
        return m_lastResult;
    if (lockKit()) {
        m_lastResult = m_kit->setParam(index, value);
        unlockKit();
    }
    // Raised after the mutex is released, and also when the lock was not obtained; a needless
    // redraw is the only cost.
    updateGraph();
    return m_lastResult;
}

int ZPFilterPramEQ::SetBypass(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_lastResult = m_kit ? m_kit->setBypass(on) : m_lastResult;
    return m_lastResult;
}

bool ZPFilterPramEQ::GetBypass() { return m_kit && m_kit->getBypass(); }

int ZPFilterPramEQ::Reset()
{
    if (!lockKit())
        return m_lastResult;
    m_lastResult = m_kit ? m_kit->reset() : m_lastResult;
    unlockKit();
    return m_lastResult;
}

void ZPFilterPramEQ::updateGraph()
{
    // Copies never raise the flag. The release order lets a reader that loads it with acquire see
    // the kit changes made before it.
    if (!m_isCopy)
        m_graphChanged.store(true, std::memory_order_release);
}

void ZPFilterPramEQ::receiveEQTypeChanged(int index)
{
    // An index of -1 means no selection and must not reach the kit as a type.
    if (index == -1)
        return;
    SetEQType(index);
    // SetEQType does not raise the flag itself, so each caller that changes the curve has to.
    updateGraph();
}

void ZPFilterPramEQ::receiveNosieAdditionChanged(bool checked) { SetAddDenormalNoise(checked); }

int ZPFilterPramEQ::GetEQType() { return m_kit ? m_kit->getType() : 0; }

void ZPFilterPramEQ::SetEQType(int type)
{
    QMutexLocker lock(&m_mutex);
    if (m_kit)
        m_lastResult = m_kit->setType(type);
}

bool ZPFilterPramEQ::GetAddDenormalNoise() { return m_kit && m_kit->getAddDenormalNoise(); }

void ZPFilterPramEQ::SetAddDenormalNoise(bool on)
{
    QMutexLocker lock(&m_mutex);
    if (m_kit)
        m_lastResult = m_kit->setAddDenormalNoise(on);
}

// Without a kit the response reads as flat, 0 dB at every frequency.
float ZPFilterPramEQ::GetMagnitudeInDb(float frequency) { return m_kit ? m_kit->getMagnitudeInDb(frequency) : 0.f; }

void ZPFilterPramEQ::changeParam(int index, float value, float minimum, float maximum, int)
{
    if (index < 0 || index >= m_rows.size())
        return;
    // SetParam also raises the graph flag. Only the limits are stored in the row; its centre
    // stays.
    SetParam(index, value);
    m_rows[index].maximum = maximum;
    m_rows[index].minimum = minimum;
}

void ZPFilterPramEQ::SaveConfig(QDomElement& filter)
{
    filter.setAttribute(QStringLiteral("enabled"), GetBypass() ? 0 : 1);
    const int type = GetEQType();
    filter.setAttribute(QStringLiteral("eq-type"), type);
    filter.setAttribute(QStringLiteral("noise-addition"), GetAddDenormalNoise() ? 1 : 0);
    // Parameters that the type ignores are left out of the description, so their values are not
    // preserved by saving.
    for (int i = 0; i < 3; ++i)
        if (typeUsesParam(type, i))
            saveParamElement(filter, QLatin1String(kParamTags[i]), i);
}

void ZPFilterPramEQ::LoadConfig(const QDomElement& filter)
{
    bool ok = false;
    const int enabled = filter.attribute(QStringLiteral("enabled")).toInt(&ok);
    if (ok)
        SetBypass(enabled == 0);
    const int noise = filter.attribute(QStringLiteral("noise-addition")).toInt(&ok);
    if (ok)
        SetAddDenormalNoise(noise != 0);
    const int type = filter.attribute(QStringLiteral("eq-type")).toInt(&ok);
    // Without a readable type no parameter is loaded, because the type decides which elements
    // count. With type 0 only paramFC is read, and the other two keep their present values.
    if (ok) {
        SetEQType(type);
        for (int i = 0; i < 3; ++i)
            if (typeUsesParam(type, i))
                loadParamElement(filter.firstChildElement(QLatin1String(kParamTags[i])), i,
                                 ZPFilterPramEQ_minmax[i]);
    }
    // One call at the end covers the type as well as the parameters.
    updateGraph();
}

bool ZPFilterPramEQ::SetSampleRate(int rate)
{
    if (float(rate) == m_sampleRate)
        return true;
    QMutexLocker lock(&m_mutex);
    std::unique_ptr<snd::dsp::ParametricEq> fresh;
    m_lastResult = snd::dsp::ParametricEq::create(fresh, float(rate), m_channels);
    if (!fresh)
        return true;
    // Changed only after a successful creation; otherwise the early return above would stop a
    // repeated call from trying again.
    m_sampleRate = float(rate);
    if (m_kit) {
        fresh->setType(m_kit->getType());
        fresh->setAddDenormalNoise(m_kit->getAddDenormalNoise());
        // All three values are carried, including those the current type ignores, so a later
        // change of type still finds them.
        for (int i = 0; i < 3; ++i)
            fresh->setParam(i, m_kit->getParam(i));
    }
    // Not carried: the bypass state and the filter history; the new section starts
    // active and empty.
    m_kit = std::move(fresh);
    m_lastResult = 0; // the old instance's destruction
    return true;
}

} // namespace dj::audio
