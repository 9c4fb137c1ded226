/*
 * Runs blocks through a gain-control processor that works on interleaved stereo, converting from
 * and to the chain's separate channel buffers. Parameter values are kept twice: as floats in
 * atomics for reading back, and as whole numbers inside the processor. The filter's mutex guards
 * the processor, so on the render thread a block or a parameter change that finds it taken goes
 * without it.
 */
#include "audio/effects/ZPFilterAGC.h"

#include "app/app_settings.h"

#include <QMutexLocker>

#include <algorithm>

namespace dj::audio {

// A row's place is the parameter index, and SetParam looks up the processor's number by it, so the
// order must match the numbered params of stored descriptions.
const ZPFilterAGC_minmax_struct ZPFilterAGC_minmax[5] = {
    {0, -96.f, 0.f, 96.f, 6.f, CEffectDynamics::InputGain, false},
    {1, -96.f, 0.f, 96.f, -42.f, CEffectDynamics::Threshold, false},
    {2, -96.f, 0.f, 96.f, -12.f, CEffectDynamics::TargetLevel, false},
    {3, 0.f, 5000.f, 9999.f, 5000.f, CEffectDynamics::Attack, false},
    {4, 0.f, 45000.f, 90000.f, 35000.f, CEffectDynamics::Release, false},
};

namespace {
ZPFilterMinMaxRow contractRow(const ZPFilterAGC_minmax_struct& r)
{
    return {r.index, r.minimum, r.centre, r.maximum, r.integer, false};
}

// The factory rows in the contract's form, the fallbacks of LoadConfig.
const ZPFilterMinMaxRow* fallbackRows()
{
    static const std::array<ZPFilterMinMaxRow, 5> rows = [] {
        std::array<ZPFilterMinMaxRow, 5> r{};
        for (int i = 0; i < 5; ++i)
            r[size_t(i)] = contractRow(ZPFilterAGC_minmax[i]);
        return r;
    }();
    return rows.data();
}

std::unique_ptr<CEffectDynamics> startedProcessor()
{
    auto p = std::make_unique<CEffectDynamics>(nullptr, 44100.f);
    p->start();
    return p;
}

// A tenth of a second of stereo at the output rate, at least 8820 floats.
size_t workFloats() { return size_t(std::max(2 * dj::global_settings.sampleRateNow(), 88200) / 10); }
} // namespace

// Stores the values without telling the processor, so the table's current column must equal the
// defaults a fresh processor starts with.
void ZPFilterAGC::initRows()
{
    m_rows.clear();
    for (int i = 0; i < 5; ++i) {
        m_rows.append(contractRow(ZPFilterAGC_minmax[i]));
        m_values[size_t(i)].store(ZPFilterAGC_minmax[i].current, std::memory_order_relaxed);
    }
}

ZPFilterAGC::ZPFilterAGC(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_processor = startedProcessor();
    // At 48000 Hz this is 9600 floats, so Process takes up to 4800 frames at a time.
    m_work.assign(workFloats(), 0.f);
    initRows();
}

ZPFilterAGC::ZPFilterAGC(ZPFilterAGC* source)
{
    m_isCopy = true;
    m_sampleRate = source->m_sampleRate;
    m_channels = source->m_channels;
    m_processor = startedProcessor();
    m_work.assign(workFloats(), 0.f);
    initRows();
    m_rows = source->m_rows;
    m_bypass.store(source->GetBypass());
    // LoadConfig goes through SetParam, which is how the copy's new processor receives the
    // source's values.
    copyStateFrom(source);
    // Comes last so that pane changes reach a filter whose state is complete.
    sharePaneOf(source);
}

ZPFilterAGC::~ZPFilterAGC()
{
    QMutexLocker lock(&m_mutex);
    if (m_processor)
        m_processor->stop();
    m_processor.reset();
}

int ZPFilterAGC::Process(float** in, float** out, int frames)
{
    if (!m_processor)
        return m_lastResult;
    // With one channel, in[0] feeds both sides of the stereo pair and only the left result is
    // written back.
    const int ch = std::clamp(m_channels, 1, 2);
    const int piece = int(m_work.size() / 2);
    const bool bypassed = GetBypass();
    for (int done = 0; done < frames;) {
        const int n = std::min(piece, frames - done);
        float* w = m_work.data();
        for (int i = 0; i < n; ++i) {
            w[2 * i] = in[0][done + i];
            w[2 * i + 1] = in[ch - 1][done + i];
        }
        // If the lock is missed, the work buffer still holds the plain input, and the copy back
        // leaves the samples as they were.
        if (lockKit()) {
            m_processor->process(reinterpret_cast<float(*)[2]>(w), n, 0.f);
            unlockKit();
        }
        // The result goes into in, not out: the effect passes the same pointers for both, and the
        // next filter reads in.
        if (!bypassed)
            for (int c = 0; c < ch; ++c)
                for (int i = 0; i < n; ++i)
                    in[c][done + i] = w[2 * i + c];
        done += n;
    }
    return processNext(in, out, frames);
}

float ZPFilterAGC::GetParam(int index)
{
    return index >= 0 && index < 5 ? m_values[size_t(index)].load(std::memory_order_relaxed) : 0.f;
}

int ZPFilterAGC::SetParam(int index, float value)
{
    if (index < 0 || index >= 5)
        return m_lastResult;
    // Value and processor change together or not at all; a missed lock leaves its mark for
    // takeMissedLock. A value of -12.7 reaches the processor as -12, while GetParam still answers
    // -12.7.
    if (lockKit()) {
        m_values[size_t(index)].store(value, std::memory_order_relaxed);
        // The processor takes whole numbers, toward zero.
        m_processor->setparam(ZPFilterAGC_minmax[index].processorParam, wholeTowardZero(value));
        m_lastResult = 0;
        unlockKit();
    }
    return m_lastResult;
}

int ZPFilterAGC::SetBypass(bool on)
{
    m_bypass.store(on, std::memory_order_relaxed);
    return m_lastResult;
}

int ZPFilterAGC::Reset()
{
    // Clearing must not overlap a running process call, so a missed lock skips the reset.
    if (!lockKit())
        return m_lastResult;
    if (m_processor)
        m_processor->clear();
    unlockKit();
    return m_lastResult;
}

void ZPFilterAGC::SaveConfig(QDomElement& filter)
{
    saveEnabled(filter);
    saveNumberedParams(filter, 5);
}

void ZPFilterAGC::LoadConfig(const QDomElement& filter)
{
    loadEnabled(filter);
    loadNumberedParams(filter, fallbackRows(), 5);
}

} // namespace dj::audio
