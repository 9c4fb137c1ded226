#pragma once
// The common base of the built-in effects.
//
// Threads: process() runs on the thread that pulls the channel (the render thread); it
// never allocates, locks or waits. getParams/setParams/requestReset may be called from
// any other thread at the same time: a new record is published through a lock-free
// triple buffer and picked up at the start of the next process() call, and parameters
// whose jump would click are smoothed inside the effect. The first record written after
// construction is taken at once (no glide from the defaults).
//
// process() also turns on flush-to-zero for its own duration, so that decaying tails
// never reach denormal numbers.
//
// A block of silence (every sample +0.0, see silence.h) that meets an effect whose state
// is silent too takes the effect's short way: only what moves with time advances, and
// the block and the state come out as the full loop would leave them, bit for bit.

#include "sound/fx/params.h"

#include <atomic>
#include <memory>

namespace snd::fx {

class Effect {
public:
    virtual ~Effect() = default;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    Type type() const { return type_; }
    int sampleRate() const { return sampleRate_; }
    int maxChannels() const { return maxChannels_; }

    // Processes `frames` interleaved frames of `channels` channels in place.
    // Channels not selected by the effect's channel mask, and channels at or beyond
    // maxChannels(), are left untouched.
    void process(float* interleaved, int frames, int channels);

    // Writes a record. False (and nothing changes) when the record is of another effect
    // type, holds NaN or infinite values, or names a band that does not exist.
    virtual bool setParams(const Params& params) = 0;

    // Reads the current record (the last one written, or the defaults). The record's
    // alternative is replaced by this effect's type; for the peaking equaliser the band
    // is taken from `params` when it already holds a PeakEqParams. False for a bad band.
    virtual bool getParams(Params& params) const = 0;

    // Clears the effect's memory (delay lines, filter states, envelopes) at the start of
    // the next process() call. Safe from any thread.
    void requestReset() { resetRequested_.store(true, std::memory_order_release); }

protected:
    Effect(Type type, int sampleRate, int maxChannels);

    // Called by process() with the block, after any reset; channels is already limited
    // to maxChannels() (the stride of the block is passed separately).
    virtual void run(float* interleaved, int frames, int stride, int channels) = 0;
    virtual void clearState() = 0;

    // For run(): every sample of this block is +0.0 (and the short ways are on).
    bool silentInput() const { return silentInput_; }
    // run() took the short way: the block is left as it came, all zeros.
    void tookShortWay() { shortWay_ = true; }

private:
    Type type_;
    int sampleRate_;
    int maxChannels_;
    std::atomic<bool> resetRequested_{false};
    bool silentInput_ = false;
    bool shortWay_ = false;
};

// Typed helpers: fx.getAs<EchoParams>() and fx.set(EchoParams{...}).
template <class P>
P getAs(const Effect& fx)
{
    Params p{P{}};
    fx.getParams(p);
    if (const P* q = std::get_if<P>(&p))
        return *q;
    return P{};
}

// Reads band `band` of a peaking equaliser.
PeakEqParams getBand(const Effect& fx, int band);

// Creates an effect for a channel at `sampleRate` with state for up to `maxChannels`
// channels (1..32). Returns null for a rate outside 1000..768000 or a bad channel count.
// All memory an effect needs is allocated here.
std::unique_ptr<Effect> create(Type type, int sampleRate, int maxChannels = DefaultMaxChannels);

// The effect type that takes a record of this kind.
Type typeOf(const Params& params);

} // namespace snd::fx
