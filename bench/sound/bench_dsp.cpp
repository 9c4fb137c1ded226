// Benchmarks of the DSP kit: the cost of the fixed-step time-stretch adapter against
// the bare Rubber Band stretcher, the unity bypass, and the analysis of a track.

#include "bench.h"

#include "sound/dsp/beat_tracker.h"
#include "sound/dsp/key_detector.h"
#include "sound/dsp/loudness.h"
#include "sound/dsp/time_stretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr double kSeconds = 60.0;
constexpr int kStep = 128;

// A minute of stereo "music": kick, hats, a bass line and a chord, deterministic.
std::vector<std::vector<float>> makeTrack()
{
    const size_t n = size_t(kSeconds * kRate);
    std::vector<std::vector<float>> ch(2, std::vector<float>(n, 0.f));
    uint32_t s = 0x9e3779b9u;
    auto noise = [&] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return float(double(s) / 2147483648.0 - 1.0);
    };
    const double beat = 60.0 / 124.0 * kRate;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double inBeat = std::fmod(double(i), beat) / kRate;
        const double kick = std::exp(-inBeat * 18.0) * std::sin(2 * kPi * (50 + 100 * std::exp(-inBeat * 30)) * inBeat);
        const double inHalf = std::fmod(double(i) + beat / 2, beat) / kRate;
        const double hat = std::exp(-inHalf * 120.0) * noise();
        const double chord = 0.08 * (std::sin(2 * kPi * 220.0 * t) + std::sin(2 * kPi * 261.63 * t) +
                                     std::sin(2 * kPi * 329.63 * t));
        const double bass = 0.2 * std::sin(2 * kPi * 55.0 * t);
        ch[0][i] = float(0.5 * kick + 0.12 * hat + chord + bass);
        ch[1][i] = float(0.5 * kick + 0.10 * hat + chord * 0.9 + bass);
    }
    return ch;
}

const std::vector<std::vector<float>>& track()
{
    static const auto t = makeTrack();
    return t;
}

// Seconds to run the adapter over the whole track at one stretch factor.
double timeAdapter(float stretch)
{
    const auto& in = track();
    std::unique_ptr<snd::dsp::TimeStretcher> ts;
    snd::dsp::TimeStretcher::create(ts, kStep, 2, float(kRate));
    float pitch = 1.f;
    ts->setStretchPitchQFactor(stretch, pitch);
    ts->reset();
    std::vector<float> l(kStep), r(kStep);
    float* out[2] = {l.data(), r.data()};
    const int64_t total = int64_t(in[0].size());
    int64_t at = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (;;) {
        const int need = ts->framesNeeded();
        if (at + need > total)
            break;
        const float* p[2] = {in[0].data() + at, in[1].data() + at};
        ts->process(p, need, out);
        at += need;
    }
    return bench::secondsSince(t0);
}

// Seconds for the bare stretcher with the same options over the same input.
double timeBare(float stretch)
{
    using RB = RubberBand::RubberBandStretcher;
    const auto& in = track();
    RB rb(kRate, 2, RB::OptionProcessRealTime | RB::OptionThreadingNever | RB::OptionPitchHighSpeed |
                        RB::OptionEngineFaster,
          1.0, 1.0);
    rb.setMaxProcessSize(4096);
    rb.setTimeRatio(stretch);
    std::vector<float> l(8192), r(8192);
    float* out[2] = {l.data(), r.data()};
    const int64_t total = int64_t(in[0].size());
    int64_t at = 0;
    auto t0 = std::chrono::steady_clock::now();
    while (at < total) {
        const int64_t want = std::max<int64_t>(1, int64_t(std::max(rb.getSamplesRequired(), rb.getInputIncrement())));
        const int64_t n = std::min<int64_t>({want, total - at, 4096});
        const float* p[2] = {in[0].data() + at, in[1].data() + at};
        rb.process(p, size_t(n), false);
        at += n;
        int a;
        while ((a = rb.available()) > 0)
            rb.retrieve(out, size_t(std::min(a, 8192)));
    }
    return bench::secondsSince(t0);
}

template <typename F>
double best(int runs, F f)
{
    double b = 1e30;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, f());
    return b;
}

void stretchSuite()
{
    track();
    const double adapter = best(3, [] { return timeAdapter(1.06f); });
    const double bare = best(3, [] { return timeBare(1.06f); });
    const double bypass = best(3, [] { return timeAdapter(1.0f); });
    bench::figure("stretch_overhead", adapter / bare, "ratio");
    bench::figure("stretch_rt", kSeconds / adapter, "x_realtime");
    bench::figure("bypass_rt", kSeconds / bypass, "x_realtime");
    bench::figure("bypass_vs_stretch", adapter / bypass, "x_cheaper");
}

// The analysis thread's loop: 4096-frame blocks, values below 1e-6 set to 0, fed to
// the beat tracker, the key detector and the loudness meter; then the results.
void analysisSuite()
{
    const auto& in = track();
    auto once = [&](bool beats, bool key, bool loud) {
        std::unique_ptr<snd::dsp::BeatTracker> bt;
        std::unique_ptr<snd::dsp::KeyDetector> kd;
        std::unique_ptr<snd::dsp::Loudness> ld;
        auto t0 = std::chrono::steady_clock::now();
        snd::dsp::BeatTracker::create(bt, float(kRate), 2, 1, 30.f);
        snd::dsp::KeyDetector::create(kd, float(kRate), 2);
        snd::dsp::Loudness::create(ld, float(kRate), 2, in[0].size(), 4096);
        std::vector<float> a(4096), b(4096);
        const float* p[2] = {a.data(), b.data()};
        for (size_t at = 0; at < in[0].size(); at += 4096) {
            const int n = int(std::min<size_t>(4096, in[0].size() - at));
            for (int i = 0; i < n; ++i) {
                const float x = in[0][at + size_t(i)], y = in[1][at + size_t(i)];
                a[size_t(i)] = x >= 1e-6f ? x : 0.f;
                b[size_t(i)] = y >= 1e-6f ? y : 0.f;
            }
            if (loud)
                ld->process(p, n);
            if (beats)
                bt->preAnalysis(p, n);
            if (key)
                kd->process(p, n);
        }
        if (beats) {
            bt->finishPreAnalysis(true);
            bt->process();
        }
        snd::dsp::KeyDetector::Result r;
        float pcs[12], ks[24];
        if (key)
            kd->overallResults(r, pcs, ks);
        float mn, mx;
        if (loud) {
            (void)ld->programmeLoudness();
            (void)ld->loudnessRange(mn, mx);
        }
        return bench::secondsSince(t0);
    };
    bench::figure("analysis_rt", kSeconds / best(2, [&] { return once(true, true, true); }), "x_realtime");
    bench::figure("analysis_beats_rt", kSeconds / best(2, [&] { return once(true, false, false); }), "x_realtime");
    bench::figure("analysis_key_rt", kSeconds / best(2, [&] { return once(false, true, false); }), "x_realtime");
    bench::figure("analysis_loudness_rt", kSeconds / best(2, [&] { return once(false, false, true); }), "x_realtime");
}


// Leaving the unity bypass as a key-locked deck does at its start: the deck's engine,
// steps of the deck's size, unity for a second, then a tempo of 0.97. Over the 300 ms
// after the change: the work of all steps and of the slowest one, the fastest of 40
// starts each.
void leaveBypassSuite()
{
    const auto& in = track();
    double total = 1e30, worst = 1e30;
    for (int run = 0; run < 40; ++run) {
        std::unique_ptr<snd::dsp::TimeStretcher> ts;
        snd::dsp::TimeStretcher::create(ts, kStep, 2, float(kRate), snd::dsp::TimeStretcher::Engine::FinerShort);
        float stretch = 1.f;
        ts->setStretchQPitchFactor(stretch, 1.f, false);
        ts->reset();
        std::vector<float> l(kStep), r(kStep);
        float* out[2] = {l.data(), r.data()};
        int64_t at = int64_t(run) * kRate / 4;
        auto step = [&] {
            const int need = ts->framesNeeded();
            const float* p[2] = {in[0].data() + at, in[1].data() + at};
            ts->process(p, need, out);
            at += need;
        };
        for (int i = 0; i < kRate / kStep; ++i)
            step();
        stretch = 1.f / 0.97f;
        ts->setStretchQPitchFactor(stretch, 1.f, false);
        double sum = 0, slowest = 0;
        for (int i = 0; i < kRate * 3 / 10 / kStep; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            step();
            const double t = bench::secondsSince(t0);
            sum += t;
            slowest = std::max(slowest, t);
        }
        total = std::min(total, sum);
        worst = std::min(worst, slowest);
    }
    bench::figure("leave_bypass_work_ms", total * 1e3, "ms");
    bench::figure("leave_bypass_slowest_step_ms", worst * 1e3, "ms");
}

// A loop on a key-locked deck's stretcher: the deck's engine at a tempo of 0.95, steps of
// the deck's size, two to a render call of 256 frames, the track's music looped over
// 88120 frames (four beats of a grid a little off its 124 BPM), 60 s of output; with each
// jump announced 16384 frames ahead as the deck does, and without (the stretcher fed the
// join, as before). The work of the render calls over the 400 ms before and 100 ms after
// each jump heard and the slowest of them, the least over the wraps, and the same over
// 500 ms of play away from the wraps; the second engine's memory.
void loopWrapSuite()
{
    const auto& in = track();
    const int64_t start = kRate, end = kRate + 88120;
    for (bool announce : {false, true}) {
        std::unique_ptr<snd::dsp::TimeStretcher> ts;
        snd::dsp::TimeStretcher::create(ts, kStep, 2, float(kRate), snd::dsp::TimeStretcher::Engine::FinerShort);
        float pitch = 1.f;
        ts->setStretchPitchQFactor(1.f, pitch, false);
        ts->reset();
        ts->setStretchPitchQFactor(1.f / 0.95f, pitch, false);
        std::vector<float> l(kStep), r(kStep), a(size_t(ts->maxFramesNeeded(0.1f, 1.f))), b(a.size());
        std::vector<float> into(2 * 6144), on(2 * 8192);
        float* out[2] = {l.data(), r.data()};
        int64_t read = start - kRate / 2, fed = 0;
        std::vector<double> call;
        std::vector<int64_t> heard;
        const int calls = 60 * kRate / 256;
        for (int c = 0; c < calls; ++c) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < 2; ++k) {
                const int64_t at = fed + (end - read);
                if (announce && read < end && end - read <= 16384 && ts->splicePending() != at && ts->canSplice(at)) {
                    for (int i = 0; i < 6144; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            into[size_t(ch * 6144 + i)] = in[size_t(ch)][size_t(start - 2048 + i)];
                    for (int i = 0; i < 8192; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            on[size_t(ch * 8192 + i)] = in[size_t(ch)][size_t(end + i)];
                    const float* ip[2] = {into.data(), into.data() + 6144};
                    const float* op[2] = {on.data(), on.data() + 8192};
                    ts->spliceAhead(at, ip, 6144, 2048, op, 8192);
                }
                const int need = ts->framesNeeded();
                for (int i = 0; i < need; ++i, ++read) {
                    if (read == end)
                        read = start;
                    a[size_t(i)] = in[0][size_t(read)];
                    b[size_t(i)] = in[1][size_t(read)];
                }
                fed += need;
                const float* p[2] = {a.data(), b.data()};
                ts->process(p, need, out);
            }
            call.push_back(bench::secondsSince(t0));
            heard.push_back(ts->timePos());
        }
        // The calls at which the output reached a jump: each turn of the loop is 88120 input
        // frames from the first jump on.
        const int64_t firstJump = end - (start - kRate / 2);
        std::vector<size_t> wraps;
        for (size_t i = 1, n = 0; i < heard.size(); ++i)
            if (heard[i] >= firstJump + int64_t(n) * 88120 && heard[i - 1] < firstJump + int64_t(n) * 88120)
                wraps.push_back(i), ++n;
        const size_t before = size_t(0.4 * kRate / 256), after = size_t(0.1 * kRate / 256);
        double wrapWork = 1e30, wrapSlowest = 1e30, steadyWork = 1e30, steadySlowest = 1e30;
        for (size_t w : wraps) {
            for (size_t from : {w - before, w + size_t(0.8 * kRate / 256)}) {
                if (w < before || from + before + after > call.size())
                    continue;
                double sum = 0, slowest = 0;
                for (size_t i = from; i < from + before + after; ++i)
                    sum += call[i], slowest = std::max(slowest, call[i]);
                double& work = from < w ? wrapWork : steadyWork;
                double& slow = from < w ? wrapSlowest : steadySlowest;
                work = std::min(work, sum);
                slow = std::min(slow, slowest);
            }
        }
        const std::string name = announce ? "loop_wrap_announced" : "loop_wrap_unannounced";
        bench::figure(name + "_work_ms", wrapWork * 1e3, "ms");
        bench::figure(name + "_slowest_call_us", wrapSlowest * 1e6, "us");
        bench::figure(name + "_steady_work_ms", steadyWork * 1e3, "ms");
        bench::figure(name + "_steady_slowest_call_us", steadySlowest * 1e6, "us");
        bench::count(name + "_wraps", wraps.size(), "");
    }
}

} // namespace

BENCH_SUITE("stretch_overhead", stretchSuite);
BENCH_SUITE("analysis_rt", analysisSuite);
BENCH_SUITE("leave_bypass", leaveBypassSuite);
BENCH_SUITE("loop_wrap", loopWrapSuite);
