#pragma once
// The dynamics filter ("Dynamics"): compressor, limiter, expander or noise gate on the
// DSP kit's Dynamics processor, with six parameters (threshold, ratio, attack, release,
// post gain, look-ahead) and a channel link. Every dynamics filter is gated by the
// runtime limiter filter switch: while it is off the audio passes unprocessed.

#include "audio/effects/ZPFilterBase.h"
#include "sound/dsp/dynamics.h"

#include <memory>

namespace dj::audio {

using ZPFilterDynamics_minmax_struct = ZPFilterMinMaxRow;
extern const ZPFilterDynamics_minmax_struct ZPFilterDynamics_minmax[6];

class ZPFilterDynamics : public ZPFilterBase {
    Q_OBJECT
public:
    ZPFilterDynamics(float sampleRate, int channels);
    explicit ZPFilterDynamics(ZPFilterDynamics* source);
    ~ZPFilterDynamics() override;

    int Process(float** in, float** out, int frames) override;
    float GetParam(int index) override;
    int SetParam(int index, float value) override;
    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    int SetBypass(bool on) override;
    bool GetBypass() override;
    int Reset() override;
    QString filterIDString() override { return QStringLiteral("Dynamics"); }
    int filterID() override { return ZPFilterDynamicsType; }
    bool SetSampleRate(int rate) override;

    int GetMode();
    bool GetChannelLink();
    void SetMode(int mode);
    void SetChannelLink(bool on);
    void changeParam(int index, float value, float minimum, float maximum, int);

    void paneParamChanged(int index, float value, float minimum, float maximum) override
    {
        changeParam(index, value, minimum, maximum, 0);
    }

    // Modes without a ratio (limiter, noise gate): the ratio is neither read nor written.
    static bool modeWithoutRatio(int mode) { return (mode & ~2) == 1; }

public slots:
    void receiveOperationModeChanged(int index);
    void receiveChannelLinkChanged(bool checked);

private:
    std::unique_ptr<snd::dsp::Dynamics> m_kit;
};

} // namespace dj::audio
