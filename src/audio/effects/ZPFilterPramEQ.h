#pragma once
// The parametric equaliser filter ("ParamEQ"): one equaliser section of 13 types on
// the DSP kit's ParametricEq, with three parameters (frequency, Q, gain).
//
// A shelving or peak section at 0 dB gain is exactly transparent: the filter then
// hands the block on untouched instead of running the section, so an equaliser band at
// its centre position passes the signal bit for bit.

#include "audio/effects/ZPFilterBase.h"
#include "sound/dsp/parametric_eq.h"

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
    QWidget* GetSettingsUi(QWidget*) override { return nullptr; }
    QString filterIDString() override { return QStringLiteral("ParamEQ"); }
    int filterID() override { return ZPFilterPramEQType; }
    bool SetSampleRate(int rate) override;

    int GetEQType();
    void SetEQType(int type);
    bool GetAddDenormalNoise();
    void SetAddDenormalNoise(bool on);
    float GetMagnitudeInDb(float frequency);
    void changeParam(int index, float value, float minimum, float maximum, int);
    // Redraws the response curve of the settings pane; nothing without a pane.
    void updateGraph() {}

    // Whether the type uses parameter `index` (false for a type outside 0..12).
    static bool typeUsesParam(int type, int index);

private:
    bool transparentNow() const;

    std::unique_ptr<snd::dsp::ParametricEq> m_kit;
    bool m_wasTransparent = false;
};

} // namespace dj::audio
