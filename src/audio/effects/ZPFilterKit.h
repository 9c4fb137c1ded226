#pragma once
// What the filters over one effect-kit class share: the kit instance under the filter's
// mutex, Process with an optional per-block step before the kit runs (the tempo
// synchronisation), the parameter, bypass and reset calls, the instance swap of a
// sample-rate change (the new instance starts not bypassed), and for the oscillator kits the
// oscillator settings and their XML attributes.

#include "audio/effects/ZPFilterBase.h"

#include <QMutexLocker>

#include <algorithm>
#include <memory>

namespace dj::audio {

template <class Kit>
class ZPFilterKit : public ZPFilterBase {
public:
    ~ZPFilterKit() override
    {
        QMutexLocker lock(&m_mutex);
        m_kit.reset();
    }

    int Process(float** in, float** out, int frames) override
    {
        if (!m_kit)
            return m_lastResult;
        if (lockKit()) {
            beforeBlock();
            m_lastResult = m_kit->process(in, out, frames);
            unlockKit();
        }
        return processNext(in, out, frames);
    }

    float GetParam(int index) override { return m_kit ? m_kit->getParam(index) : 0.f; }

    int SetParam(int index, float value) override
    {
        if (m_kit && lockKit()) {
            m_lastResult = m_kit->setParam(index, value);
            unlockKit();
        }
        return m_lastResult;
    }

    int SetBypass(bool on) override
    {
        QMutexLocker lock(&m_mutex);
        if (m_kit)
            m_lastResult = m_kit->setBypass(on);
        return m_lastResult;
    }
    bool GetBypass() override { return m_kit && m_kit->getBypass(); }

    int Reset() override
    {
        if (!lockKit())
            return m_lastResult;
        if (m_kit)
            m_lastResult = m_kit->reset();
        unlockKit();
        return m_lastResult;
    }

    bool SetSampleRate(int rate) override
    {
        if (float(rate) == m_sampleRate)
            return true;
        QMutexLocker lock(&m_mutex);
        std::unique_ptr<Kit> fresh;
        m_lastResult = createKit(fresh, float(rate));
        if (!fresh)
            return true;
        m_sampleRate = float(rate);
        // The parameters and settings come along; the bypass state does not, so a
        // bypassed filter is active again at the new rate.
        if (m_kit)
            carryOver(*m_kit, *fresh);
        m_kit = std::move(fresh);
        afterRateChange();
        return true;
    }

    // ---- oscillator kits
    int GetLfoType() { return m_kit ? m_kit->getLfoType() : 0; }
    int GetLfoPhaseBetweenChannels() { return m_kit ? m_kit->getLfoPhaseBetweenChannels() : 0; }
    bool GetAddDenormalNoise() { return m_kit && m_kit->getAddDenormalNoise(); }
    void SetLfoType(int type) { kitCall([&] { return m_kit->setLfoType(type); }); }
    void SetLfoPhaseBetweenChannels(int code) { kitCall([&] { return m_kit->setLfoPhaseBetweenChannels(code); }); }
    void SetAddDenormalNoise(bool on) { kitCall([&] { return m_kit->setAddDenormalNoise(on); }); }

    Kit* kit() const { return m_kit.get(); }

    // The pane's oscillator controls, for the kits that have an oscillator (a cleared
    // combo, index -1, changes nothing).
    void receiveLfoTypeChanged(int index) override
    {
        if constexpr (requires(Kit& k) { k.setLfoType(0); })
            if (index != -1)
                SetLfoType(index);
    }
    void receivePhaseBetweenChanged(int index) override
    {
        if constexpr (requires(Kit& k) { k.setLfoPhaseBetweenChannels(0); })
            if (index != -1)
                SetLfoPhaseBetweenChannels(index);
    }
    void receiveNosieAdditionChanged(bool on) override { SetAddDenormalNoise(on); }

protected:
    // The two ways of construction, from the derived constructors: a fresh filter with its
    // default rows, or a copy of a source (its rows, its state through the description,
    // and its pane).
    void initFresh(float rate, int channels, const ZPFilterMinMaxRow* rows, int count)
    {
        m_sampleRate = rate;
        m_channels = channels;
        m_lastResult = createKit(m_kit, rate);
        copyMinMaxRangeFrom(rows, count);
    }
    void initCopyOf(ZPFilterKit& source)
    {
        m_isCopy = true;
        m_sampleRate = source.m_sampleRate;
        m_channels = source.m_channels;
        m_lastResult = createKit(m_kit, m_sampleRate);
        m_rows = source.m_rows;
        copyStateFrom(&source);
        sharePaneOf(&source);
    }

    // Under the mutex, before the kit processes a block.
    virtual void beforeBlock() {}
    virtual int createKit(std::unique_ptr<Kit>& out, float rate) = 0;
    // Copies the parameters and settings of the old instance onto a new one.
    virtual void carryOver(Kit& from, Kit& to) = 0;
    virtual void afterRateChange() {}

    // A kit setter under the mutex, its result kept as the last result.
    template <class F>
    void kitCall(F&& f)
    {
        QMutexLocker lock(&m_mutex);
        if (m_kit)
            m_lastResult = f();
    }

    // "lfo-type", "phase", "noise-addition" on and off the filter element.
    void loadOscillator(const QDomElement& filter)
    {
        const OscillatorSettings o = readOscillator(filter);
        if (o.lfoType >= 0)
            SetLfoType(o.lfoType);
        if (o.phase >= 0)
            SetLfoPhaseBetweenChannels(o.phase);
        if (o.noise >= 0)
            SetAddDenormalNoise(o.noise != 0);
    }
    void saveOscillator(QDomElement& filter)
    {
        writeOscillator(filter, GetLfoType(), GetLfoPhaseBetweenChannels(), GetAddDenormalNoise());
    }
    void carryOscillator(Kit& from, Kit& to)
    {
        to.setAddDenormalNoise(from.getAddDenormalNoise());
        to.setLfoType(from.getLfoType());
        to.setLfoPhaseBetweenChannels(from.getLfoPhaseBetweenChannels());
    }
    // The tempo step of the chorus, resonant low-pass and phaser: the rate of kit
    // parameter `param` follows the tempo-list entry at the deck tempo; the kit hears of
    // it only when the period changes, and a refused rate is offered again next block.
    void followTempoRate(int param)
    {
        if (!tempoMode())
            return;
        int count = 0;
        const ZPFilterTempoEntry* list = tempoList(&count);
        const float period = tempoPeriod(deckBpm(), list[std::clamp(tempoIndex(), 0, count - 1)].bars);
        if (!(period == m_lastTempoPeriod) && m_kit->setParam(param, 1.f / period) == 0)
            m_lastTempoPeriod = period;
    }
    std::unique_ptr<Kit> m_kit;
};

} // namespace dj::audio
