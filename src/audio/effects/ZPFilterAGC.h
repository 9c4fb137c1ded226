#pragma once
// The automatic gain control filter ("AGC"): pulls the level of a stereo signal slowly
// toward a target level, through the deck engine's gain-control processor
// (CEffectDynamics in its gain-control mode). Five parameters: input gain, threshold,
// target level (dB), attack and release (ms); the processor takes them as whole numbers
// and keeps its 44.1 kHz timing whatever the output rate. While bypassed the block passes
// unchanged, but the processor still measures it and adapts its gain.

#include "audio/deck/CEffectDynamics.h"
#include "audio/effects/ZPFilterBase.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace dj::audio {

struct ZPFilterAGC_minmax_struct {
    int index;
    float minimum, centre, maximum;
    float current;      // the value at construction (the processor's own default)
    int processorParam; // the CEffectDynamics::setparam number the row drives
    bool integer;
};
extern const ZPFilterAGC_minmax_struct ZPFilterAGC_minmax[5];

class ZPFilterAGC : public ZPFilterBase {
    Q_OBJECT
public:
    ZPFilterAGC(float sampleRate, int channels);
    explicit ZPFilterAGC(ZPFilterAGC* source);
    ~ZPFilterAGC() override;

    int Process(float** in, float** out, int frames) override;
    float GetParam(int index) override;
    int SetParam(int index, float value) override;
    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    int SetBypass(bool on) override;
    bool GetBypass() override { return m_bypass.load(std::memory_order_relaxed); }
    int Reset() override;
    QString filterIDString() override { return QStringLiteral("AGC"); }
    int filterID() override { return ZPFilterAGCType; }
    bool SetSampleRate(int) override { return true; }

    const CEffectDynamics* processor() const { return m_processor.get(); }
    int workCapacity() const { return int(m_work.size()); }

private:
    void initRows();

    std::unique_ptr<CEffectDynamics> m_processor;
    // One block of interleaved stereo frames; sized at construction for the largest block
    // the effect hands over, longer blocks go through in pieces.
    std::vector<float> m_work;
    std::atomic<bool> m_bypass{false};
    std::array<std::atomic<float>, 5> m_values{};
};

} // namespace dj::audio
