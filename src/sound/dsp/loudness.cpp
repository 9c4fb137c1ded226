#include "sound/dsp/loudness.h"

#include "sound/dsp/kit.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace snd::dsp {

struct Loudness::Impl {
    ebur128_state* st = nullptr;
    int ch = 2;
    int block = 4096;
    std::vector<float> inter;
    float minShort = 0.f, maxShort = 0.f;
    bool haveShort = false;
    int64_t sinceShort = 0;
    int64_t shortEvery = 4410; // read the short-term loudness every 100 ms
    int64_t fed = 0, shortWindow = 132300; // ... once a whole 3 s window has been fed

    ~Impl()
    {
        if (st)
            ebur128_destroy(&st);
    }
};

Loudness::Loudness(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Loudness::~Loudness() = default;

int Loudness::create(std::unique_ptr<Loudness>& out, float sampleRate, int channels, uint64_t,
                     int blockFrames)
{
    out.reset();
    if (!(sampleRate >= 1.f) || !std::isfinite(sampleRate) || channels < 1 || channels > 8 ||
        blockFrames < 1)
        return Refused;
    auto p = std::make_unique<Impl>();
    p->st = ebur128_init(unsigned(channels), static_cast<unsigned long>(std::lround(sampleRate)),
                         EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S);
    if (!p->st)
        return Refused;
    p->ch = channels;
    p->block = blockFrames;
    p->inter.resize(size_t(blockFrames) * size_t(channels));
    p->shortEvery = std::max<int64_t>(1, std::lround(sampleRate * 0.1));
    p->shortWindow = std::lround(sampleRate * 3.0);
    out.reset(new Loudness(std::move(p)));
    return Ok;
}

int Loudness::process(const float* const* channels, int frames)
{
    if (frames < 0 || (frames > 0 && !channels))
        return Refused;
    for (int c = 0; c < d->ch && frames > 0; ++c)
        if (!channels[c])
            return Refused;
    int done = 0;
    while (done < frames) {
        const int n = std::min(d->block, frames - done);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < d->ch; ++c)
                d->inter[size_t(i) * size_t(d->ch) + size_t(c)] = channels[c][done + i];
        ebur128_add_frames_float(d->st, d->inter.data(), size_t(n));
        done += n;
        d->fed += n;
        d->sinceShort += n;
        if (d->sinceShort >= d->shortEvery && d->fed >= d->shortWindow) {
            d->sinceShort = 0;
            double s = 0;
            if (ebur128_loudness_shortterm(d->st, &s) == EBUR128_SUCCESS && std::isfinite(s) &&
                s > double(kFloorLufs)) {
                if (!d->haveShort) {
                    d->minShort = d->maxShort = float(s);
                    d->haveShort = true;
                } else {
                    d->minShort = std::min(d->minShort, float(s));
                    d->maxShort = std::max(d->maxShort, float(s));
                }
            }
        }
    }
    return Ok;
}

float Loudness::programmeLoudness() const
{
    double l = -HUGE_VAL;
    if (ebur128_loudness_global(d->st, &l) != EBUR128_SUCCESS || !std::isfinite(l))
        return kFloorLufs;
    return std::max(kFloorLufs, float(l));
}

float Loudness::loudnessRange(float& minLoudness, float& maxLoudness) const
{
    minLoudness = d->haveShort ? d->minShort : kFloorLufs;
    maxLoudness = d->haveShort ? d->maxShort : kFloorLufs;
    double r = 0;
    if (ebur128_loudness_range(d->st, &r) != EBUR128_SUCCESS || !std::isfinite(r))
        return 0.f;
    return float(r);
}

} // namespace snd::dsp
