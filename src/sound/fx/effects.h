#pragma once
// The built-in effects. Most callers create them through snd::fx::create(); the classes
// are public so that code holding a concrete effect can use its typed record directly.

#include "sound/fx/dsp_util.h"
#include "sound/fx/effect.h"
#include "sound/fx/param_exchange.h"

#include <array>

namespace snd::fx {

namespace detail {
bool validRecord(const BiquadParams& p);
bool validRecord(const LowPassParams& p);
bool validRecord(const PeakEqParams& p);
bool validRecord(const EchoParams& p);
bool validRecord(const FlangerParams& p);
bool validRecord(const ReverbParams& p);
bool validRecord(const ChorusParams& p);
bool validRecord(const AutoWahParams& p);
bool validRecord(const CompressorParams& p);
bool validRecord(const RotateParams& p);

// A biquad whose design glides toward a target (centre in octaves, gain in dB, width
// in log units), recomputing its coefficients every StepFrames frames while it moves.
class GlidingBiquad {
public:
    static constexpr int StepFrames = 16;
    void setup(double sampleRate);
    // Sets a new target; `snap` jumps there at once.
    void setTarget(const BiquadDesign& d, bool snap);
    // Advances one step of StepFrames frames; true when the coefficients changed.
    bool step();
    bool moving() const { return moving_; }
    // Coefficients at the end of the current step, and at its start: while they differ
    // the runner interpolates between them sample by sample.
    const BiquadCoeffs& coeffs() const { return coeffs_; }
    const BiquadCoeffs& previous() const { return prev_; }
    bool ramping() const { return ramping_; }
    const BiquadDesign& target() const { return target_; }
    double currentGainDb() const { return gain_.value(); }

private:
    void recompute();
    double rate_ = 44100;
    BiquadDesign target_;
    Smoother octave_, gain_, width_;   // width: log of bandwidth or of Q
    bool useBandwidth_ = false;
    bool moving_ = false;
    bool ramping_ = false;
    BiquadCoeffs coeffs_, prev_;
};

// Runs one gliding biquad over the selected channels of a block. `phase` counts the
// frames since the last glide step, across blocks.
void runGliding(GlidingBiquad& f, BiquadState* states, ChannelMask mask, int& phase, float* buf,
                int frames, int stride, int channels);
// What runGliding does to the filter and the phase, and nothing else: its short way
// through a block of zeros, which leaves zero states at zero and the zeros as they are.
void skipGliding(GlidingBiquad& f, int& phase, int frames);
// Whether the states of the channels runGliding works on are all zero.
bool quietStates(const BiquadState* states, ChannelMask mask, int channels);
} // namespace detail

// Shared parameter handling: a record type P published from control threads and
// picked up by the render thread.
template <class P>
class TypedEffect : public Effect {
public:
    bool setParams(const Params& params) override
    {
        const P* p = std::get_if<P>(&params);
        if (!p || !detail::validRecord(*p))
            return false;
        exchange_.write(*p);
        return true;
    }
    bool getParams(Params& params) const override
    {
        params = exchange_.latest();
        return true;
    }
    bool set(const P& p) { return setParams(Params{p}); }
    P params() const { return exchange_.latest(); }

protected:
    TypedEffect(Type type, int sampleRate, int maxChannels) : Effect(type, sampleRate, maxChannels) {}
    // Render thread, once at the start of every block: the new record, if any. *snap
    // is set when it should be taken at once: the first record ever written, or any
    // record that arrives before the effect has processed its first block.
    const P* pickUp(bool* snap)
    {
        bool first = false;
        const P* p = exchange_.fetch(&first);
        if (snap)
            *snap = first || !primed_;
        primed_ = true;
        return p;
    }

private:
    ParamExchange<P> exchange_;
    bool primed_ = false;
};

class BiquadFilter final : public TypedEffect<BiquadParams> {
public:
    BiquadFilter(int sampleRate, int maxChannels);
    // The magnitude of the current target design at `hz`, in dB.
    double magnitudeDb(double hz) const;

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    void take(const BiquadParams& p, bool snap);
    detail::GlidingBiquad filter_;
    ChannelMask mask_ = AllChannels;
    std::array<detail::BiquadState, 32> state_{};
    int phase_ = 0;
};

class LegacyLowPass final : public TypedEffect<LowPassParams> {
public:
    LegacyLowPass(int sampleRate, int maxChannels);

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    void take(const LowPassParams& p, bool snap);
    detail::GlidingBiquad filter_;
    ChannelMask mask_ = AllChannels;
    std::array<detail::BiquadState, 32> state_{};
    int phase_ = 0;
};

// The peaking equaliser keeps every band in one record so that a band write is
// published whole.
struct PeakEqBank {
    std::array<PeakEqParams, PeakEqMaxBands> bands{};
    std::array<bool, PeakEqMaxBands> on{};
};

class PeakEq final : public Effect {
public:
    PeakEq(int sampleRate, int maxChannels);
    bool setParams(const Params& params) override;
    bool getParams(Params& params) const override;
    bool setBand(const PeakEqParams& p) { return setParams(Params{p}); }
    PeakEqParams band(int index) const;

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    ParamExchange<PeakEqBank> exchange_;
    struct Band {
        detail::GlidingBiquad filter;
        ChannelMask mask = AllChannels;
        bool on = false;
        std::array<detail::BiquadState, 32> state{};
    };
    std::array<Band, PeakEqMaxBands> bands_{};
    // The bands that are on, in their order: a block touches no other band.
    std::array<int, PeakEqMaxBands> onBands_{};
    int onCount_ = 0;
    int phase_ = 0;
};

class Echo final : public TypedEffect<EchoParams> {
public:
    Echo(int sampleRate, int maxChannels);
    int maxDelay() const { return maxDelay_; }

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    static constexpr int FadeFrames = 1024;
    detail::DelayLine line_;
    int maxDelay_;
    ChannelMask mask_ = AllChannels;
    int delay_ = 7000, fromDelay_ = 7000, pendingDelay_ = -1;
    int fade_ = 0;   // frames of cross-fade left
    detail::Smoother level_, feedback_;
};

class Flanger final : public TypedEffect<FlangerParams> {
public:
    Flanger(int sampleRate, int maxChannels);

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    detail::DelayLine line_;
    ChannelMask mask_ = AllChannels;
    double minDelay_, maxDelay_, delay_, dir_ = 1;
    double speed_ = 0.002;
    detail::Smoother wet_, feedback_;
};

class Reverb final : public TypedEffect<ReverbParams> {
public:
    Reverb(int sampleRate, int maxChannels);
    int maxDelay() const { return maxDelay_; }

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    static constexpr int Combs = 4;
    static constexpr int AllPasses = 2;
    int maxDelay_;
    ChannelMask mask_ = AllChannels;
    std::array<detail::DelayLine, Combs> combs_;
    std::array<detail::DelayLine, AllPasses> allPasses_;
    std::array<int, AllPasses> allPassLen_{};
    std::array<std::array<float, 32>, Combs> damp_{};
    double delay_ = 5000, targetDelay_ = 5000;
    int spread_ = 23;
    detail::Smoother level_, decay_, damping_;
};

class Chorus final : public TypedEffect<ChorusParams> {
public:
    Chorus(int sampleRate, int maxChannels);

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    static constexpr double MaxSweepMs = 200.0;
    detail::DelayLine line_;
    ChannelMask mask_ = AllChannels;
    double phase_ = 0, rate_ = 1;
    detail::Smoother dry_, wet_, feedback_, minMs_, maxMs_;
};

class AutoWah final : public TypedEffect<AutoWahParams> {
public:
    AutoWah(int sampleRate, int maxChannels);

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    ChannelMask mask_ = AllChannels;
    double phase_ = 0;
    AutoWahParams p_{};
    std::array<double, 32> ic1_{}, ic2_{};
    double a1_ = 0, a2_ = 0, a3_ = 0, k_ = 0.4;
    int step_ = 0;
    detail::Smoother dry_, wet_, base_, range_;
};

class Compressor final : public TypedEffect<CompressorParams> {
public:
    Compressor(int sampleRate, int maxChannels);

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    ChannelMask mask_ = AllChannels;
    double env_ = 0;
    double attack_ = 0, release_ = 0;
    detail::Smoother threshold_, slope_, makeup_;
};

class Rotate final : public TypedEffect<RotateParams> {
public:
    Rotate(int sampleRate, int maxChannels);

protected:
    void run(float* buf, int frames, int stride, int channels) override;
    void clearState() override;

private:
    ChannelMask mask_ = AllChannels;
    double phase_ = 0, rate_ = 0.5;
};

} // namespace snd::fx
