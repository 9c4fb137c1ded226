/*
 * Runs the kit's reverb in place on each block that is neither bypassed nor refused by lockKit(),
 * then hands the block to the next filter. Parameters reach the kit through the member pointers of
 * one table, which also drives the transfer of values when a new sample rate calls for a new kit.
 * Hold, preset and rate changes take m_mutex, while the bypass flag is atomic and needs no lock. A
 * tail clear requested at switch-off may be left for Process to carry out.
 */
#include "audio/effects/ZPFilterReverb.h"

#include <QDomDocument>
#include <QMutexLocker>

#include <array>

namespace dj::audio {

using snd::dsp::Reverb;

// GetParam and SetParam pick a row by its position, so each row must stand at its own index: index
// 3 reaches setHighCut and getHighCut.
const ZPFilterReverb_minmax_struct ZPFilterReverb_minmax[12] = {
    {0, 0.f, 0.5f, 1.f, false, false, &Reverb::setWetness, &Reverb::getWetness},
    {1, 0.f, 0.15f, 0.3f, false, false, &Reverb::setPreDelay, &Reverb::getPreDelay},
    {2, -18.f, 0.f, 18.f, false, false, &Reverb::setBassBoost, &Reverb::getBassBoost},
    {3, 100.f, 2000.f, 20000.f, false, false, &Reverb::setHighCut, &Reverb::getHighCut},
    {4, 0.0005f, 0.5f, 0.9995f, false, false, &Reverb::setLPAmount, &Reverb::getLPAmount},
    {5, 1e-10f, 50.f, 100.f, false, false, &Reverb::setReverbTime, &Reverb::getReverbTime},
    {6, -1.f, 0.f, 1.f, false, false, &Reverb::setERLRBalance, &Reverb::getERLRBalance},
    {7, -12.f, 0.f, 12.f, false, false, &Reverb::setERGain, &Reverb::getERGain},
    {8, -12.f, 0.f, 12.f, false, false, &Reverb::setLRGain, &Reverb::getLRGain},
    {9, 0.f, 0.5f, 1.f, false, false, &Reverb::setLiveness, &Reverb::getLiveness},
    {10, 0.f, 0.5f, 1.f, false, false, &Reverb::setDiffusion, &Reverb::getDiffusion},
    {11, 0.f, 0.5f, 1.f, false, false, &Reverb::setBuildUpSteepness, &Reverb::getBuildUpSteepness},
};

const char* const ZPFilterReverb_presets[7] = {
    "Medium sized concert hall", "Large concert hall", "Rich plate", "Large cathedral",
    "Small room",                "Alternative room 1", "Alternative room 2",
};

namespace {
// The base class helpers take plain range rows, so this drops the two member pointers. The static
// array is filled on the first call and keeps the returned pointer valid from then on.
const ZPFilterMinMaxRow* contractRows()
{
    static const std::array<ZPFilterMinMaxRow, 12> rows = [] {
        std::array<ZPFilterMinMaxRow, 12> r{};
        for (int i = 0; i < 12; ++i) {
            const auto& s = ZPFilterReverb_minmax[i];
            r[size_t(i)] = {s.index, s.minimum, s.centre, s.maximum, s.integer, s.useBpm};
        }
        return r;
    }();
    return rows.data();
}
} // namespace

int ZPFilterReverb::createKit(std::unique_ptr<Reverb>& out, float rate, int channels, int quality)
{
    return Reverb::create(out, int(rate), channels, quality);
}

ZPFilterReverb::ZPFilterReverb(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = channels;
    // If no kit comes out of this, m_lastResult keeps the reason and the methods that use the kit
    // check for null.
    m_lastResult = createKit(m_kit, sampleRate, channels, m_quality);
    copyMinMaxRangeFrom(contractRows(), 12);
    if (m_kit)
        m_kit->setPreset(0);
}

ZPFilterReverb::ZPFilterReverb(ZPFilterReverb* source)
{
    m_isCopy = true;
    m_sampleRate = source->m_sampleRate;
    m_channels = source->m_channels;
    m_bypass.store(source->GetBypass());
    m_quality = source->m_quality;
    // The copy gets a kit of its own, so its tail is separate from the source's; the ranges come
    // from the source's rows, not from the table.
    m_lastResult = createKit(m_kit, m_sampleRate, m_channels, m_quality);
    m_rows = source->m_rows;
    copyStateFrom(source);
    sharePaneOf(source);
}

ZPFilterReverb::~ZPFilterReverb()
{
    // Waits for whoever holds the mutex before the kit is freed. The mutex belongs to the base
    // class and so still exists when the lock is released.
    QMutexLocker lock(&m_mutex);
    m_kit.reset();
}

int ZPFilterReverb::Process(float** in, float** out, int frames)
{
    if (!m_kit)
        return m_lastResult;
    if (!GetBypass() && lockKit()) {
        // Carries out a clear that effectWasTurnedOff had to postpone. It has to come before
        // process(), or the old tail would sound in this block.
        if (takeTailClear())
            m_kit->reset();
        // The result overwrites `in`, which is what processNext then receives; a bypassed block
        // reaches it unchanged.
        m_lastResult = m_kit->process(in, in, frames);
        unlockKit();
    }
    return processNext(in, out, frames);
}

float ZPFilterReverb::GetParam(int index)
{
    if (!m_kit || index < 0 || index >= 12)
        return 0.f;
    return (m_kit.get()->*ZPFilterReverb_minmax[index].get)();
}

int ZPFilterReverb::SetParam(int index, float value)
{
    if (!m_kit || index < 0 || index >= 12)
        return m_lastResult;
    if (lockKit()) {
        m_lastResult = (m_kit.get()->*ZPFilterReverb_minmax[index].set)(value);
        unlockKit();
    }
    return m_lastResult;
}

int ZPFilterReverb::SetBypass(bool on)
{
    m_bypass.store(on, std::memory_order_relaxed);
    return m_lastResult;
}

int ZPFilterReverb::Reset()
{
    if (!lockKit())
        return m_lastResult;
    if (m_kit)
        m_kit->reset();
    unlockKit();
    return m_lastResult;
}

bool ZPFilterReverb::SetSampleRate(int rate)
{
    // An unchanged rate keeps the kit, and with it the sounding tail.
    if (float(rate) == m_sampleRate)
        return true;
    QMutexLocker lock(&m_mutex);
    std::unique_ptr<Reverb> fresh;
    m_lastResult = createKit(fresh, float(rate), m_channels, m_quality);
    // On failure the old kit and the old rate stay in use. Since m_sampleRate is still the old
    // value, say 44100 after a failed change to 48000, asking for 48000 again makes a new attempt.
    if (m_lastResult != 0 || !fresh)
        return true;
    m_sampleRate = float(rate);
    if (m_kit) {
        // Reads each value from the old kit and sets it on the new one, so the old kit must live
        // until this loop and the hold transfer are done.
        for (const auto& r : ZPFilterReverb_minmax)
            (fresh.get()->*r.set)((m_kit.get()->*r.get)());
        // The hold mode comes along too: a held tail stays held (from silence).
        fresh->setHold(m_kit->getHold());
    }
    m_kit = std::move(fresh);
    return true;
}

void ZPFilterReverb::effectWasTurnedOff()
{
    // The next switch-on starts without the old tail (the kit clears it without
    // touching memory on this, the render thread); when the owner holds the filter just
    // now, it is cleared before the next block.
    if (m_kit)
        clearTailNowOrNextBlock([this] { m_kit->reset(); });
    ZPFilterBase::effectWasTurnedOff();
}

int ZPFilterReverb::GetHold() { return m_kit ? m_kit->getHold() : Reverb::HoldOff; }

void ZPFilterReverb::SetHold(int mode)
{
    QMutexLocker lock(&m_mutex);
    if (m_kit)
        m_kit->setHold(mode);
}

void ZPFilterReverb::receiveHoldChanged(int index)
{
    // -1 is Qt's usual index for no selection; the hold mode then stays as it is.
    if (index != -1)
        SetHold(index);
}

void ZPFilterReverb::receiveLoadPreset(int index)
{
    if (index < 0 || index >= Reverb::PresetCount)
        return;
    QMutexLocker lock(&m_mutex);
    if (m_kit)
        m_kit->setPreset(index);
}

void ZPFilterReverb::SaveConfig(QDomElement& filter)
{
    saveEnabled(filter);
    saveNumberedParams(filter, 12);
    // The hold mode has no row in the parameter table, so it gets a child element of its own,
    // created by the document it is going into.
    QDomElement hold = filter.ownerDocument().createElement(QStringLiteral("hold"));
    hold.setAttribute(QStringLiteral("value"), GetHold());
    filter.appendChild(hold);
}

void ZPFilterReverb::LoadConfig(const QDomElement& filter)
{
    loadEnabled(filter);
    loadNumberedParams(filter, contractRows(), 12);
    bool ok = false;
    // A missing element or attribute yields an empty string, toInt then reports failure and the
    // current hold mode is kept.
    const int hold = filter.firstChildElement(QStringLiteral("hold")).attribute(QStringLiteral("value")).toInt(&ok, 10);
    if (ok)
        SetHold(hold);
}

} // namespace dj::audio
