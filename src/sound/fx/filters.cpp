// Biquad filter, legacy resonant low-pass and peaking equaliser.

#include "sound/fx/effects.h"


namespace snd::fx {

using detail::BiquadDesign;
using detail::GlidingBiquad;


// ---- Biquad -------------------------------------------------------------------------

BiquadFilter::BiquadFilter(int sampleRate, int maxChannels)
    : TypedEffect(Type::Biquad, sampleRate, maxChannels)
{
    filter_.setup(sampleRate);
    // Snapping gives the filter a complete design before any record has been written, so a first
    // block with no new record still has coefficients to run with.
    take(BiquadParams{}, true);
}

// Runs in the constructor and then only from run(). The design may glide, but the channel mask
// switches at once, at the block boundary.
void BiquadFilter::take(const BiquadParams& p, bool snap)
{
    BiquadDesign d;
    d.kind = p.kind;
    d.centreHz = p.centreHz;
    d.gainDb = p.gainDb;
    d.bandwidthOct = p.bandwidthOct;
    d.q = p.q;
    d.shelfSlope = p.shelfSlope;
    filter_.setTarget(d, snap);
    mask_ = p.channels;
}

// Designs afresh from the target, so during a glide this gives the curve the filter is heading
// for. A record just written shows here only after run() has picked it up.
double BiquadFilter::magnitudeDb(double hz) const
{
    return detail::magnitudeDb(detail::designBiquad(filter_.target(), sampleRate()), hz, sampleRate());
}

void BiquadFilter::run(float* buf, int frames, int stride, int channels)
{
    bool snap = false;
    // Comes before the silence test, because the new mask decides which channel states that test
    // looks at.
    if (const BiquadParams* p = pickUp(&snap))
        take(*p, snap);
    if (silentInput() && detail::quietStates(state_.data(), mask_, channels)) {
        detail::skipGliding(filter_, phase_, frames);
        tookShortWay();
        return;
    }
    // phase_ goes in by reference and carries over, so glide steps stay 16 frames apart whatever
    // the block length.
    detail::runGliding(filter_, state_.data(), mask_, phase_, buf, frames, stride, channels);
}

// Only the sample memory goes; the design, any glide under way, the phase and the mask stay.
void BiquadFilter::clearState()
{
    for (auto& s : state_)
        s.clear();
}

// ---- Legacy resonant low-pass ---------------------------------------------------------

LegacyLowPass::LegacyLowPass(int sampleRate, int maxChannels)
    : TypedEffect(Type::LowPass, sampleRate, maxChannels)
{
    filter_.setup(sampleRate);
    take(LowPassParams{}, true);
}

void LegacyLowPass::take(const LowPassParams& p, bool snap)
{
    BiquadDesign d;
    d.kind = BiquadKind::LowPass;
    d.centreHz = p.cutoffHz;
    // Resonance scales the Butterworth Q: 1 gives about 0.707 (no peak at the cutoff), and the
    // clamp keeps Q between about 0.07 and 14.1.
    d.q = 0.70710678 * detail::clampv(double(p.resonance), 0.1, 20.0);
    filter_.setTarget(d, snap);
    mask_ = p.channels;
}

void LegacyLowPass::run(float* buf, int frames, int stride, int channels)
{
    bool snap = false;
    if (const LowPassParams* p = pickUp(&snap))
        take(*p, snap);
    if (silentInput() && detail::quietStates(state_.data(), mask_, channels)) {
        detail::skipGliding(filter_, phase_, frames);
        tookShortWay();
        return;
    }
    detail::runGliding(filter_, state_.data(), mask_, phase_, buf, frames, stride, channels);
}

void LegacyLowPass::clearState()
{
    for (auto& s : state_)
        s.clear();
}

// ---- Peaking equaliser ----------------------------------------------------------------

PeakEq::PeakEq(int sampleRate, int maxChannels)
    : Effect(Type::PeakEq, sampleRate, maxChannels)
{
    PeakEqBank bank;
    for (int b = 0; b < PeakEqMaxBands; ++b)
        bank.bands[b].band = b;
    exchange_.write(bank);   // the defaults, as every band reports them before it is set
    for (auto& band : bands_)
        band.filter.setup(sampleRate);
}

bool PeakEq::setParams(const Params& params)
{
    const PeakEqParams* p = std::get_if<PeakEqParams>(&params);
    if (!p || !detail::validRecord(*p))
        return false;
    // Edits the latest bank instead of replacing it, so writes to two different bands between
    // blocks both survive. The band number is used as an index here, relying on the check by
    // validRecord above.
    return exchange_.update([&](PeakEqBank& bank) {
        bank.bands[p->band] = *p;
        bank.on[p->band] = true;
        return true;
    });
}

bool PeakEq::getParams(Params& params) const
{
    int index = 0;
    // p points into params, so the index is copied out before params is overwritten below. A
    // record of another type reads band 0.
    if (const PeakEqParams* p = std::get_if<PeakEqParams>(&params))
        index = p->band;
    if (index < 0 || index >= PeakEqMaxBands)
        return false;
    params = exchange_.latest().bands[index];
    return true;
}

PeakEqParams PeakEq::band(int index) const
{
    return getBand(*this, index);
}

void PeakEq::run(float* buf, int frames, int stride, int channels)
{
    if (const PeakEqBank* bank = exchange_.fetch()) {
        for (int b = 0; b < PeakEqMaxBands; ++b) {
            // Bands are only ever switched on; one that is no longer wanted is set to 0 dB
            // instead.
            if (!bank->on[b])
                continue;
            const PeakEqParams& p = bank->bands[b];
            BiquadDesign d;
            d.kind = BiquadKind::Peaking;
            d.centreHz = p.centreHz;
            d.bandwidthOct = p.bandwidthOct;
            d.q = p.q;
            d.gainDb = p.gainDb;
            Band& band = bands_[b];
            // A band switched on starts at its values; later changes glide.
            band.filter.setTarget(d, !band.on);
            band.mask = p.channels;
            band.on = true;
        }
        // Rebuilt as a packed list in ascending order: with bands 0 and 2 on, it holds 0, 2 and
        // the count is 2.
        onCount_ = 0;
        for (int b = 0; b < PeakEqMaxBands; ++b)
            if (bands_[b].on)
                onBands_[std::size_t(onCount_++)] = b;
    }

    // Silence through bands whose states are all zero: each band's glide moves on alone.
    if (silentInput()) {
        // Stays true when no band is on, so silence then takes the short way too.
        bool quiet = true;
        for (int k = 0; k < onCount_ && quiet; ++k) {
            const Band& band = bands_[std::size_t(onBands_[std::size_t(k)])];
            quiet = detail::quietStates(band.state.data(), band.mask, channels);
        }
        if (quiet) {
            for (int k = 0; k < onCount_; ++k) {
                // Every band must start from the same phase, hence the copy. From phase 10, a
                // block of 100 frames ends at 110 % 16 = 14; sharing phase_ would advance it once
                // per band and end at 2 with two bands.
                int phase = phase_;
                detail::skipGliding(bands_[std::size_t(onBands_[std::size_t(k)])].filter, phase, frames);
            }
            phase_ = (phase_ + frames) % GlidingBiquad::StepFrames;
            tookShortWay();
            return;
        }
    }

    // At 0 dB a band's output mix is exactly (1, 0, 0): the samples pass bit for bit
    // while its state keeps following them, so a later change starts cleanly.
    int phase = phase_;
    // The bands run in series: each one filters in place what the band before it left in buf.
    for (int k = 0; k < onCount_; ++k) {
        Band& band = bands_[std::size_t(onBands_[std::size_t(k)])];
        phase = phase_;
        detail::runGliding(band.filter, band.state.data(), band.mask, phase, buf, frames, stride, channels);
    }
    // Moves on once per block, even with no band on.
    phase_ = (phase_ + frames) % GlidingBiquad::StepFrames;
}

void PeakEq::clearState()
{
    // Covers bands that are off as well, not just those listed in onBands_.
    for (Band& band : bands_)
        for (auto& s : band.state)
            s.clear();
}

} // namespace snd::fx
