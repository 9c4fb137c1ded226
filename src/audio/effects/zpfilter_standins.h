#pragma once
// STAND-IN filters: the bit crusher, chorus and flanger, delay, phaser, resonant
// low-pass, reverb and automatic gain control are not built yet. Each class here keeps
// its kind, XML name, parameter range table and XML vocabulary (so descriptions load,
// save and copy faithfully and knob mappings work), but passes audio through
// unprocessed. Replace each with its real filter in a file of its own.

#include "audio/effects/ZPFilterBase.h"

#include <array>
#include <atomic>

namespace dj::audio {

class ZPFilterStandIn : public ZPFilterBase {
    Q_OBJECT
public:
    int Process(float** in, float** out, int frames) override;
    float GetParam(int index) override;
    int SetParam(int index, float value) override;
    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    int SetBypass(bool on) override;
    bool GetBypass() override { return m_bypass.load(std::memory_order_relaxed); }
    int Reset() override { return 0; }
    QWidget* GetSettingsUi(QWidget*) override { return nullptr; }
    QString filterIDString() override { return QLatin1String(m_xmlName); }
    int filterID() override { return m_kind; }
    bool SetSampleRate(int rate) override;

protected:
    ZPFilterStandIn(ZPFilterBaseType_enum kind, const char* xmlName, const ZPFilterMinMaxRow* defaults,
                    int count, float sampleRate, int channels);
    ZPFilterStandIn(ZPFilterStandIn* source);


private:
    ZPFilterBaseType_enum m_kind;
    const char* m_xmlName;
    const ZPFilterMinMaxRow* m_defaults;
    int m_count;
    std::array<std::atomic<float>, 12> m_values{};
    std::atomic<bool> m_bypass{false};
    QStringList m_ownAttributeNames;
    QHash<QString, QString> m_ownAttributes;
    QString m_holdValue; // the reverb's "hold" element
};

#define DJ_STANDIN_FILTER(Class)                                                                          \
    class Class : public ZPFilterStandIn {                                                                \
    public:                                                                                               \
        Class(float sampleRate, int channels);                                                            \
        explicit Class(Class* source) : ZPFilterStandIn(source) {}                                       \
    };

DJ_STANDIN_FILTER(ZPFilterBitCrush)
DJ_STANDIN_FILTER(ZPFilterChorusFlanger)
DJ_STANDIN_FILTER(ZPFilterDelay)
DJ_STANDIN_FILTER(ZPFilterPhaser)
DJ_STANDIN_FILTER(ZPFilterResonanceLp)
DJ_STANDIN_FILTER(ZPFilterReverb)
DJ_STANDIN_FILTER(ZPFilterAGC)

#undef DJ_STANDIN_FILTER

} // namespace dj::audio
