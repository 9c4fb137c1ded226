#pragma once
// The parametric equaliser filter ("ParamEQ"): one equaliser section of 13 types on
// the DSP kit's ParametricEq, with three parameters (frequency, Q, gain). A shelving or
// peak section at 0 dB gain leaves the signal as it is (the kit's own pass), so an
// equaliser band at its centre position passes the signal bit for bit.

#include "audio/effects/ZPFilterBase.h"
#include "sound/dsp/parametric_eq.h"

#include <atomic>
#include <memory>

namespace dj::audio {

using ZPFilterPramEQ_minmax_struct = ZPFilterMinMaxRow;
extern const ZPFilterPramEQ_minmax_struct ZPFilterPramEQ_minmax[3];
// Per EQ type: which of frequency, Q and gain the type uses.
struct ZPFilterPramEQ_available_parameters_row {
    int type;
    bool used[3];
};
extern const ZPFilterPramEQ_available_parameters_row ZPFilterPramEQ_available_parameters[13];

class ZPFilterPramEQ : public ZPFilterBase {
    Q_OBJECT
public:
    ZPFilterPramEQ(float sampleRate, int channels);
    explicit ZPFilterPramEQ(ZPFilterPramEQ* source);
    ~ZPFilterPramEQ() override;

    int Process(float** in, float** out, int frames) override;
    float GetParam(int index) override;
    int SetParam(int index, float value) override;
    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    int SetBypass(bool on) override;
    bool GetBypass() override;
    int Reset() override;
    QString filterIDString() override { return QStringLiteral("ParamEQ"); }
    int filterID() override { return ZPFilterPramEQType; }
    bool SetSampleRate(int rate) override;

    int GetEQType();
    void SetEQType(int type);
    bool GetAddDenormalNoise();
    void SetAddDenormalNoise(bool on);
    float GetMagnitudeInDb(float frequency);
    void changeParam(int index, float value, float minimum, float maximum, int);
    // Marks the response curve of the settings pane for a redraw, which the pane makes on
    // the GUI thread; safe from the render thread (nothing but a flag). A copy draws nothing.
    void updateGraph();
    // True once after each change of the curve (read by the pane).
    bool takeGraphChanged() { return m_graphChanged.exchange(false, std::memory_order_acq_rel); }

public slots:
    void receiveEQTypeChanged(int index);
    void receiveNosieAdditionChanged(bool checked);

public:

    // Whether the type uses parameter `index` (false for a type outside 0..12).
    static bool typeUsesParam(int type, int index);

private:
    std::unique_ptr<snd::dsp::ParametricEq> m_kit;
    std::atomic<bool> m_graphChanged{true};
};

} // namespace dj::audio
