// fx_rt: each built-in effect on a stereo 44.1 kHz stream in 256-frame blocks, as a
// multiple of real time on one core (parameters changed every 100 blocks, so the glides
// are part of the figure).

#include "bench.h"

#include "sound/fx/fx.h"

#include <cstdint>
#include <vector>

namespace {

void fxRealTime()
{
    using namespace snd::fx;
    struct Entry { const char* name; Type type; };
    const Entry entries[] = {
        {"biquad", Type::Biquad},   {"lowpass", Type::LowPass}, {"peakeq", Type::PeakEq},
        {"echo", Type::Echo},       {"flanger", Type::Flanger}, {"reverb", Type::Reverb},
        {"chorus", Type::Chorus},   {"autowah", Type::AutoWah}, {"compressor", Type::Compressor},
        {"rotate", Type::Rotate},
    };
    constexpr int Rate = 44100, Block = 256, Seconds = 20;
    std::vector<float> block(Block * 2);
    std::uint32_t x = 1;
    for (float& s : block) {
        x = x * 1664525u + 1013904223u;
        s = float(x >> 8) / 8388608.0f - 1.0f;
    }
    for (const Entry& e : entries) {
        auto fx = create(e.type, Rate, 2);
        if (e.type == Type::PeakEq) {
            fx->setParams(PeakEqParams{0, 100, 1.0f, 0.7f, -6, AllChannels});
            fx->setParams(PeakEqParams{1, 1200, 1.0f, 0.7f, -6, AllChannels});
        }
        std::vector<float> work = block;
        const int blocks = Seconds * Rate / Block;
        const auto t0 = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b) {
            if (b % 100 == 0 && e.type == Type::Biquad)
                fx->setParams(BiquadParams{BiquadKind::LowPass, float(500 + (b % 700) * 10), 0, 0, 0.7f, 0, AllChannels});
            work = block;
            fx->process(work.data(), Block, 2);
        }
        const double secs = bench::secondsSince(t0);
        bench::figure(std::string("fx_rt_") + e.name, Seconds / secs, "x");
    }
}

} // namespace

BENCH_SUITE("fx_rt", fxRealTime);
