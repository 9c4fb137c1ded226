#pragma once
// The process clock the sampler's render code reads to place a hit or a looped sample's
// start at the frame it is due: Sys::GetSeconds unless replaced. Tests and benchmarks that
// render on the manual clock replace it with the time of the block being rendered.

namespace dj::audio {

class SamplerClock {
public:
    using Source = double (*)();
    static double now();
    // Null restores the process clock.
    static void set(Source source);
};

} // namespace dj::audio
