#pragma once
// An effect: a chain of filters run inside one DSP callback on a sound-layer channel
// (a deck's stream or an output mixer). Six effect knobs (0..1000) reach the filters'
// parameters through their knob mappings, moved smoothly towards their targets; the
// effect crossfades between the dry and the processed signal (the wet level) when it
// is switched on or off. Effects are described in XML (LoadConfig, SaveConfig,
// UpdateConfigWithNoFilterReload).
//
// Threads: the DSP callback runs on the render thread (CAudioEffectZPEffect_render.cpp);
// everything else on the owner's
// thread. The callback never waits: it only try-locks the effect's mutex, and while
// the owner holds it (relinking the chain) the block passes through dry. Knob targets,
// flags, times and steps are atomics. Removing the callback from its channel is never
// done while holding the mutex, and the owner waits for the render thread to let go of
// the callback (snd::quiesce) before it frees filters or the effect.

#include "audio/deck/BuiltinAudioEffect.h"
#include "audio/effects/ZPFilterBase.h"

#include <QDomElement>
#include <QMutex>
#include <QVector>

#include <atomic>
#include <memory>

namespace dj::audio {

// Process-wide counter of effect identifiers; mirror copies share their source's.
extern std::atomic<int> g_UID_CAudioEffectZPEffect;

class CAudioEffectZPEffect : public IAudioEffect {
    Q_OBJECT
public:
    explicit CAudioEffectZPEffect(int priority);
    // Mirror copy: duplicates the source's filters and follows its changes.
    CAudioEffectZPEffect(const CAudioEffectZPEffect* source, int priority);
    ~CAudioEffectZPEffect() override;

    // ---- effect interface
    void SetChannel(unsigned int channel) override;
    bool ActivateEffect(bool on, int) override;
    QString GetName() override { return m_name; }
    virtual void SetName(QString name) { m_name = name; }
    int GetNumParams() override { return 6; }
    QString GetParamName(int k) override { return QStringLiteral("Param %1").arg(k); }
    float GetParamMin(int k) override;
    float GetParamMax(int k) override;
    float GetParamDefault(int k) override;
    void ModifyParam(int k, float value) override;
    void ModifyDataValue(int which, int k, float value) override;
    void restoreDefaults() override;
    int EffectType() override { return 0; }
    int SetSampleRate(int rate) override;

    float GetParamValue(int k) const;
    // The value last applied to the filters (follows the target while smoothing).
    double currentParamValue(int k) const;

    // ---- description
    // Builds the filters of an empty effect from its description (a second call does
    // nothing).
    void LoadConfig(const QDomElement& effect, bool createPanes);
    // True once a processed block held a sample that is not a number (or infinite) and
    // was replaced by the dry sound.
    bool ranAway() const { return m_ranAway.load(std::memory_order_relaxed); }
    void SaveConfig(QDomElement& parent);
    bool UpdateConfigWithNoFilterReload(const QDomElement& effect, bool createPanes);

    // ---- getters
    QVector<ZPFilterBase*> getFilterList() const { return m_filters; }
    bool getAllwayEnabled() const { return m_always.load(); }
    bool getHidden() const { return m_hidden; }
    int getPriority() const { return m_priority; }
    int getOnTransitionTime() const { return m_onTime; }
    int getOffTransitionTime() const { return m_offTime; }
    bool getSmoothingEnabled() const { return m_smoothing.load(); }
    float getSmoothFactor() const { return float(m_smoothFactor); }
    double getSmoothingStep() const { return m_smoothStep.load(); }
    float getOnStep() const { return m_onStep.load(); }
    float getOffStep() const { return m_offStep.load(); }
    float getWetLevel() const { return m_wet.load(); }
    bool isActivated() const { return m_activated.load(); }
    bool isMirror() const { return m_mirror; }
    int getIdentifier() const { return m_uid; }
    unsigned int getChannel() const { return m_channel; }
    snd::Handle getDspHandle() const { return m_dsp; }
    void setCurrentDeckBPM(double* bpm);

    // The DSP callback (interleaved float frames, in place).
    static void ZPDSPProc(snd::Handle dsp, snd::Handle channel, float* buffer, int frames, int channels,
                          void* user);
    // Runs the callback's work on a buffer directly (as the callback does).
    void processBuffer(float* buffer, int frames, int channels);

    // Ramp step for a transition time in ms at a sample rate.
    static float rampStep(int ms, double sampleRate);

public slots:
    bool addFilter(dj::audio::ZPFilterBase* filter);
    bool removeFilter(int index);
    bool swapFilters(int i, int j);
    void setAllwayEnabled(bool on);
    void setHidden(bool on);
    void setPriority(int priority);
    void setOnTransitionTime(int ms);
    void setOffTransitionTime(int ms);
    void setSmoothingEnabled(bool on);
    void setSmoothFactor(float factor);

signals:
    void notifyAddFilter(dj::audio::ZPFilterBase* filter);
    void notifyRemoveFilter(int index);
    void notifySwapFilters(int i, int j);
    void notifySetAllwayEnabled(bool on);
    void notifySetHidden(bool on);
    void notifySetPriority(int priority);
    void notifySetOnTransitionTime(int ms);
    void notifySetOffTransitionTime(int ms);
    void notifySetSmoothingEnabled(bool on);
    void notifySetSmoothFactor(float factor);

private:
    void readEffectAttributes(const QDomElement& effect);
    void relinkLocked();
    void installDsp();
    void uninstallDsp();
    void ensureWorkBuffer();
    void applyKnob(ZPFilterBase* head, int k);

    QString m_name;
    int m_priority;
    std::atomic<bool> m_always{true};
    bool m_hidden = false;
    std::atomic<bool> m_activated{false};
    std::atomic<float> m_wet{0.f};
    std::atomic<bool> m_smoothing{true};
    double m_smoothFactor = 0;
    std::atomic<double> m_smoothStep{double(0.01f)};
    double m_sampleRate = 44100;
    std::atomic<float> m_onStep{0.f};
    std::atomic<float> m_offStep{0.f};
    int m_onTime = 1000;
    int m_offTime = 1000;
    snd::Handle m_dsp = 0;
    unsigned int m_channel = 0;
    std::atomic<double> m_target[6];
    double m_current[6];
    // The render thread's: a knob whose last value met a filter the owner held, to be
    // handed to the chain again at the next block.
    bool m_knobPending[6] = {};
    std::atomic<double> m_currentShown[6];
    double m_min[6], m_max[6], m_def[6];
    QVector<ZPFilterBase*> m_filters;
    ZPFilterBase* m_head = nullptr;
    std::unique_ptr<float[]> m_work;
    int m_workCapacity = 8820;
    // The render thread's: how many floats at the start of the work buffer are +0.0 for sure
    // (a block of silence hands the filters zeros without writing them again).
    int m_workZeros = 0;
    bool m_mirror = false;
    int m_uid = 0;
    QMutex m_mutex;
    bool m_createPanes = false;
    double* m_deckBpm = nullptr;
    std::atomic<bool> m_ranAway{false};
};

} // namespace dj::audio
