/*
 * Adapts the kit's phaser to the shared filter template, which supplies Process, locking and the
 * instance swap. Indices 0 to 7 are kit parameters, while index 8 is the stage count, which has
 * its own kit calls; the parameter, slider, text and rate-change code each treat it apart.
 */
#include "audio/effects/ZPFilterPhaser.h"

namespace dj::audio {

const ZPFilterPhaser_minmax_struct ZPFilterPhaser_minmax[9] = {
    {0, 0.f, 0.5f, 1.f, false, false},     {1, 0.f, 10.f, 20.f, false, true},
    {2, 0.f, 0.5f, 0.9999f, false, false}, {3, 0.f, 0.5f, 1.f, false, false},
    {4, 0.f, 0.5f, 1.f, false, false},     {5, 0.f, 0.5f, 0.9999f, false, false},
    {6, 0.f, 0.5f, 1.f, false, false},     {7, 0.f, 0.5f, 1.f, false, false},
    {8, 1.f, 5.f, 10.f, true, false},
};

namespace {
constexpr int kStages = 8; // the row of the stage count
}

ZPFilterPhaser::ZPFilterPhaser(float sampleRate, int channels)
{
    // initFresh calls the virtual createKit, which reaches this class's version because the
    // constructor body already runs as ZPFilterPhaser.
    initFresh(sampleRate, channels, ZPFilterPhaser_minmax, 9);
}

ZPFilterPhaser::ZPFilterPhaser(ZPFilterPhaser* source)
{
    initCopyOf(*source);
}

int ZPFilterPhaser::createKit(std::unique_ptr<snd::dsp::Phaser>& out, float rate)
{
    const int r = snd::dsp::Phaser::create(out, rate, m_channels);
    // Creation can fail and leave out empty. On a rate change carryOver later replaces this type
    // with the old instance's.
    if (out)
        out->setLfoType(0);
    return r;
}

void ZPFilterPhaser::carryOver(snd::dsp::Phaser& from, snd::dsp::Phaser& to)
{
    // Stops before index 8, which is no kit parameter; the stage count is carried separately
    // below.
    for (int i = 0; i < 8; ++i)
        to.setParam(i, from.getParam(i));
    carryOscillator(from, to);
    to.setNumOfStages(from.getNumOfStages());
}

const ZPFilterTempoEntry* ZPFilterPhaser::tempoList(int* count) const
{
    // The count must match the list, since followTempoRate clamps the tempo index to 0..count - 1,
    // here 0..10.
    if (count)
        *count = 11;
    return g_phaser_bpm_list;
}

float ZPFilterPhaser::GetParam(int index)
{
    if (!m_kit)
        return 0.f;
    return index == kStages ? float(m_kit->getNumOfStages()) : m_kit->getParam(index);
}

int ZPFilterPhaser::SetParam(int index, float value)
{
    if (index == kStages) {
        // Fractions are cut off, so 5.9 sets 5 stages.
        SetNumOfStages(wholeTowardZero(value));
        return m_lastResult;
    }
    return ZPFilterKit::SetParam(index, value);
}

void ZPFilterPhaser::SetNumOfStages(int stages)
{
    if (m_kit && lockKit()) {
        m_lastResult = m_kit->setNumOfStages(stages);
        unlockKit();
    }
}

int ZPFilterPhaser::setParamFromUI(int index, int position)
{
    if (index != kStages)
        return ZPFilterBase::setParamFromUI(index, position);
    // The stage count changes in whole stages.
    const ZPFilterMinMaxRow& r = m_rows[index];
    const int n = wholeTowardZero(computeValueFromUI(position, r.minimum, r.centre, r.maximum, r.integer));
    // Slider positions that fall within the current stage count return 0 without touching the kit.
    // With 5 stages set, a position worth 5.7 changes nothing.
    if (n == GetNumOfStages())
        return 0;
    SetNumOfStages(n);
    return paramToUI(index);
}

QString ZPFilterPhaser::paramText(int index)
{
    if (index == kStages)
        return QString::number(GetNumOfStages());
    return ZPFilterBase::paramText(index);
}

void ZPFilterPhaser::SaveConfig(QDomElement& filter)
{
    saveEnabled(filter);
    saveOscillator(filter);
    filter.setAttribute(QStringLiteral("number-of-stages"), GetNumOfStages());
    saveTempoParams(filter, 9);
}

void ZPFilterPhaser::LoadConfig(const QDomElement& filter)
{
    loadEnabled(filter);
    // Every integer goes to the kit (which keeps its setting for one it refuses).
    bool ok = false;
    // An absent attribute fails to parse, so the present setting stays. A negative number does
    // parse and is passed on, unlike in loadOscillator.
    const int type = filter.attribute(QStringLiteral("lfo-type")).toInt(&ok, 10);
    if (ok)
        SetLfoType(type);
    const int phase = filter.attribute(QStringLiteral("phase")).toInt(&ok, 10);
    if (ok)
        SetLfoPhaseBetweenChannels(phase);
    const int noise = filter.attribute(QStringLiteral("noise-addition")).toInt(&ok, 10);
    if (ok)
        SetAddDenormalNoise(noise != 0);
    const int stages = filter.attribute(QStringLiteral("number-of-stages")).toInt(&ok, 10);
    if (ok)
        SetNumOfStages(stages);
    loadTempoParams(filter, ZPFilterPhaser_minmax, 9);
}

} // namespace dj::audio
