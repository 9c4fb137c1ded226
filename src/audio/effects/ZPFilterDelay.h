#pragma once
// The delay filter ("Delay") on the DSP kit's Delay: nine parameters and the oscillator
// settings. With "Use BPM" on, the delay time (parameter 3) is a note length of the delay
// tempo list at the deck tempo, and every change of it goes through a crossfade: the
// output fades from the delay to the dry input, the kit's delay time is switched while the
// output is dry, and the output fades back. The crossfade is linear (delay x (1 - w) +
// dry x w), so it never leaves the range of its two signals; its length comes from the
// setting "delay-transition-duration-in-ms" (150 ms by default).

#include "audio/effects/ZPFilterKit.h"
#include "sound/dsp/delay.h"

#include <vector>

namespace dj::audio {

using ZPFilterDelay_minmax_struct = ZPFilterMinMaxRow;
extern const ZPFilterDelay_minmax_struct ZPFilterDelay_minmax[9];

// The crossfade length in ms (read by every plain construction) and the longest usable
// tempo delay in s (set by every plain construction from its sample rate).
extern int TRANSITION_DURATION_IN_MILISECONDS;
extern float g_actual_max_delay;

class ZPFilterDelay : public ZPFilterKit<snd::dsp::Delay> {
    Q_OBJECT
public:
    ZPFilterDelay(float sampleRate, int channels);
    explicit ZPFilterDelay(ZPFilterDelay* source);

    int Process(float** in, float** out, int frames) override;
    void SaveConfig(QDomElement& filter) override;
    void LoadConfig(const QDomElement& filter) override;
    QString filterIDString() override { return QStringLiteral("Delay"); }
    int filterID() override { return ZPFilterDelayType; }
    void effectWasTurnedOff() override;
    int tempoRow() const override { return 2; }
    const ZPFilterTempoEntry* tempoList(int* count) const override;

    // The tempo delay of a list entry at the deck tempo, limited to what the filter can
    // reach.
    float tempoDelayOf(int index) const;
    float tempoValueOf(int entry) const override { return tempoDelayOf(entry); }
    int transitionPosition() const { return m_transitionPos; }
    int transitionLength() const { return m_transitionLen; }

    // Parses the crossfade setting: a decimal integer (a negative one counts as 0); false
    // when the text is no number (the value then stays).
    static bool parseTransitionSetting(const QString& text, int& ms);

protected:
    int createKit(std::unique_ptr<snd::dsp::Delay>& out, float rate) override;
    void carryOver(snd::dsp::Delay& from, snd::dsp::Delay& to) override;
    void afterRateChange() override;

private:
    void tempoBlock(float** in, float** out, int frames);
    void computeTransitionLength();

    int m_transitionPos = 0;
    int m_transitionLen = 0;
    // The dry input of a block in tempo mode; sized at construction for the largest
    // block the effect hands over, longer blocks go through in pieces of that size.
    std::vector<float> m_dry[2];
    int m_dryCapacity = 0;
};

} // namespace dj::audio
