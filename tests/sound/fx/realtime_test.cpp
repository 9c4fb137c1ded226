// Parameters changed from another thread while the render thread processes: whole
// records only, no clicks, and no allocation in process().

#include "fx_support.h"
#include "testkit/counting_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <thread>

using namespace snd::fx;

using kt::CountAllocations;
using kt::gAllocations;

// ---- tests ----------------------------------------------------------------------------

TEST(ParamExchange, ReaderSeesWholeRecordsInWriteOrder)
{
    struct Record {
        int writer;
        long seq;
        long copies[14];
    };
    ParamExchange<Record> ex(Record{-1, 0, {}});
    std::atomic<bool> stop{false};
    auto writer = [&](int id) {
        for (long seq = 1; !stop.load(std::memory_order_relaxed); ++seq) {
            Record r{id, seq, {}};
            for (long& c : r.copies)
                c = seq * 31 + id;
            ex.write(r);
        }
    };
    std::thread w0(writer, 0), w1(writer, 1);
    long last[2] = {0, 0};
    long seen = 0, torn = 0, backwards = 0;
    // At least 400 ms of stress, and on a loaded machine as long as it takes (up to 20 s)
    // for the reader to see a hundred records.
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(400);
    const auto giveUp = start + std::chrono::seconds(20);
    for (auto now = start; now < until || (seen <= 100 && now < giveUp); now = std::chrono::steady_clock::now()) {
        const Record* r = ex.fetch();
        if (!r)
            continue;
        ++seen;
        for (long c : r->copies)
            if (c != r->seq * 31 + r->writer)
                ++torn;
        if (r->writer >= 0) {
            if (r->seq < last[r->writer])
                ++backwards;
            last[r->writer] = r->seq;
        }
    }
    stop = true;
    w0.join();
    w1.join();
    EXPECT_GT(seen, 100);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    // After the writers stop, the reader gets the very last record.
    ex.write(Record{0, 1 << 30, {}});
    const Record* r = ex.fetch();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->seq, 1 << 30);
    EXPECT_FALSE(ex.fetch()) << "nothing new since";
}

TEST(Realtime, ParameterChangesFromAnotherThreadDoNotClickOrAllocate)
{
    constexpr int Rate = 44100;
    constexpr int Block = 256;
    constexpr float Amp = 0.5f;
    // Largest step of the dry 220 Hz sine, about 0.0157.
    const double sineStep = 2 * fxt::Pi * 220 / Rate * Amp;

    struct Case {
        const char* name;
        Type type;
        Params base;
        std::function<Params(std::mt19937&, Params)> change;
        // Largest allowed output step, in units of the dry sine's largest step. The wet
        // signal alone may reach about twice it (a comb resonating on the sine); a jump of
        // a delay or a gain gives ten times it and more.
        double bound;
    };
    auto pick = [](std::mt19937& rng, double lo, double hi) {
        return float(std::uniform_real_distribution<double>(lo, hi)(rng));
    };
    const Case cases[] = {
        {"low-pass cut-off", Type::Biquad, BiquadParams{BiquadKind::LowPass, 1000, 0, 0, 0.7071f, 0, AllChannels},
         [&](std::mt19937& r, Params p) { std::get<BiquadParams>(p).centreHz = pick(r, 150, 8000); return p; }, 2.0},
        {"kill on and off", Type::PeakEq, PeakEqParams{0, 220, 1.0f, 0.7f, 0, AllChannels},
         [&](std::mt19937& r, Params p) { std::get<PeakEqParams>(p).gainDb = r() % 2 ? -15.0f : 0.0f; return p; }, 1.5},
        {"echo delay", Type::Echo, EchoParams{5000, 0.5f, 0.3f, AllChannels},
         [&](std::mt19937& r, Params p) { std::get<EchoParams>(p).delay = 1200 + int(r() % 8800); return p; }, 2.5},
        {"echo level", Type::Echo, EchoParams{5000, 0.5f, 0.3f, AllChannels},
         [&](std::mt19937& r, Params p) { std::get<EchoParams>(p).level = r() % 2 ? 1.0f : 0.0f; return p; }, 2.5},
        {"reverb size", Type::Reverb, ReverbParams{4000, 0.4f, 0.8f, 0.3f, AllChannels},
         [&](std::mt19937& r, Params p) { std::get<ReverbParams>(p).delay = 1500 + int(r() % 6500); return p; }, 4.5},
        {"chorus sweep", Type::Chorus, ChorusParams{0.9f, 0.35f, 0, 1, 5, 1, AllChannels},
         [&](std::mt19937& r, Params p) {
             auto& c = std::get<ChorusParams>(p);
             c.minSweep = pick(r, 0, 20);
             c.maxSweep = pick(r, 0, 20);
             return p;
         }, 2.0},
        {"flanger mix", Type::Flanger, FlangerParams{0.0035f, 0.7f, 0.3f, AllChannels},
         [&](std::mt19937& r, Params p) { std::get<FlangerParams>(p).wetDry = r() % 2 ? 1.0f : 0.0f; return p; }, 2.0},
        {"compressor threshold", Type::Compressor, CompressorParams{0, 5, 10, 200, 0, AllChannels},
         [&](std::mt19937& r, Params p) { std::get<CompressorParams>(p).thresholdDb = r() % 2 ? -24.0f : 0.0f; return p; }, 1.5},
        {"auto-wah base", Type::AutoWah, AutoWahParams{0.5f, 200, 3, 0.5f, 1.5f, 2.5f, AllChannels},
         [&](std::mt19937& r, Params p) { std::get<AutoWahParams>(p).freq = pick(r, 50, 2000); return p; }, 4.0},
    };

    for (const Case& c : cases) {
        auto fx = create(c.type, Rate, 2);
        ASSERT_TRUE(fx->setParams(c.base));
        const int frames = Rate * 2;
        std::vector<float> audio = fxt::sine(220, Rate, frames, 2, Amp);
        // One change for every second block, handed over from the control thread in step
        // with the render thread: change k is written once block 2k-1 is done and before
        // block 2k starts, so that it lands at the start of block 2k however the threads
        // are scheduled, and the output is the same on any machine.
        const int blocks = (frames + Block - 1) / Block;
        std::atomic<int> processed{0};
        std::atomic<long> changes{0};
        gAllocations = 0;

        std::thread control([&] {
            std::mt19937 rng(77);
            for (int b = 0; b < blocks; b += 2) {
                while (processed.load() < b)
                    std::this_thread::yield();
                fx->setParams(c.change(rng, c.base));
                changes.fetch_add(1);
            }
        });
        std::thread render([&] {
            CountAllocations counting;
            for (int b = 0; b < blocks; ++b) {
                while (b % 2 == 0 && changes.load() < b / 2 + 1)
                    std::this_thread::yield();
                const int i = b * Block;
                fx->process(audio.data() + std::size_t(i) * 2, std::min(Block, frames - i), 2);
                processed.store(b + 1);
            }
        });
        render.join();
        control.join();

        EXPECT_EQ(gAllocations.load(), 0) << c.name;
        EXPECT_EQ(changes.load(), (blocks + 1) / 2) << c.name;
        EXPECT_TRUE(fxt::allFinite(audio)) << c.name;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE(fxt::maxStep(audio, 2, ch), c.bound * sineStep) << c.name << " channel " << ch;
    }
}

TEST(Realtime, EveryEffectProcessesWithoutAllocating)
{
    const Type types[] = {Type::Biquad, Type::LowPass, Type::PeakEq, Type::Echo, Type::Flanger,
                          Type::Reverb, Type::Chorus, Type::AutoWah, Type::Compressor, Type::Rotate};
    for (Type t : types) {
        auto fx = create(t, 48000, 8);
        std::vector<float> v = fxt::noise(4096, 8, 0.5f, 1);
        Params p{BiquadParams{}};
        fx->getParams(p);
        long n;
        {
            gAllocations = 0;
            CountAllocations counting;
            // Blocks of several sizes and channel counts, a reset and a new record between them.
            fx->process(v.data(), 4096, 1);
            fx->process(v.data(), 512, 8);
            fx->requestReset();
            fx->process(v.data(), 1000, 6);
            fx->process(v.data(), 100, 12);   // wider than the effect's maximum
            n = gAllocations.load();
        }
        EXPECT_EQ(n, 0) << int(t);
    }
}
