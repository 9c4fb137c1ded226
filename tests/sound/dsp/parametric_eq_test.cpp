/*
 * Checks a parametric equaliser in two ways: by the response it reports and by the gain that a
 * sine really gets through it. A helper builds a configured filter and another measures the gain,
 * so the tests can compare formula, audio and expected values. Further tests cover parameter
 * limits, bypass, reset, an unknown type and a cut-off above half the sample rate. The last one
 * changes parameters from a second thread while blocks are processed.
 */
#include "sound/dsp/parametric_eq.h"
#include "signals_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using snd::dsp::ParametricEq;
using namespace dsptest;

namespace {

constexpr float kRate = 44100.f;

// Every setter must return 0, so the values passed here have to lie inside the accepted ranges;
// refused values are tried directly on a finished filter instead.
std::unique_ptr<ParametricEq> eq(int type, float f, float q, float g, int channels = 1, float rate = kRate)
{
    std::unique_ptr<ParametricEq> e;
    EXPECT_EQ(ParametricEq::create(e, rate, channels), 0);
    EXPECT_EQ(e->setType(type), 0);
    EXPECT_EQ(e->setParam(ParametricEq::Frequency, f), 0);
    EXPECT_EQ(e->setParam(ParametricEq::Q, q), 0);
    EXPECT_EQ(e->setParam(ParametricEq::Gain, g), 0);
    return e;
}

// Gain in dB a steady sine gets through the filter (after it settles).
double measuredGainDb(ParametricEq& e, double freq, float rate = kRate)
{
    auto x = sine(freq, 1.0, rate, 0.25);
    std::vector<float> y(x.size());
    // The filter needs a buffer for each channel, but only channel 0 is measured. The others run
    // in place on their own copies, while channel 0 writes to a separate buffer so that its input
    // remains for the comparison.
    std::vector<std::vector<float>> extra(size_t(e.channels()), x);
    std::vector<float*> in, out;
    for (int c = 0; c < e.channels(); ++c) {
        in.push_back(c == 0 ? x.data() : extra[size_t(c)].data());
        out.push_back(c == 0 ? y.data() : extra[size_t(c)].data());
    }
    EXPECT_EQ(e.process(in.data(), out.data(), int(x.size())), 0);
    // Only the second half counts, which leaves the filter half a second to settle. Input and
    // output are measured over the same stretch, so their ratio does not depend on the sine's
    // level.
    const int64_t half = int64_t(x.size() / 2);
    return dB(rms(y.data() + half, half) / rms(x.data() + half, half));
}

} // namespace

// The response formula and the processed audio agree, and each type has its shape.
TEST(ParametricEq, EachTypeHasItsResponseAndTheAudioFollowsIt)
{
    // A frequency in Hz, the gain expected there in dB and the tolerance in dB.
    struct Probe { double f, db, tol; };
    // The expected values follow from the filter shapes. A second-order low pass has a gain equal
    // to Q at its cut-off, so Q 4 gives 20*log10(4) = 12.04 dB; one decade below the cut-off a
    // high pass loses about 20 dB per order; a second-order shelf reaches half its gain in dB at
    // its corner, -9 of -18.
    struct Case {
        int type; float fc, q, gain;
        std::vector<Probe> probes;
    } cases[] = {
        {ParametricEq::LowPass1, 1000, 0.7f, 0, {{1000, -3.01, 0.05}, {50, 0, 0.05}, {10000, -21.7, 0.1}}},
        {ParametricEq::LowPass2, 1000, 0.7071f, 0, {{1000, -3.01, 0.05}, {50, 0, 0.05}, {10000, -43.3, 0.1}}},
        {ParametricEq::LowPass2, 1000, 4.f, 0, {{1000, 12.04, 0.05}}},
        {ParametricEq::HighPass1, 1000, 0.7f, 0, {{1000, -3.01, 0.05}, {15000, 0, 0.1}, {100, -20, 0.3}}},
        {ParametricEq::HighPass2, 1000, 0.7071f, 0, {{1000, -3.01, 0.05}, {15000, 0, 0.1}, {100, -40, 0.3}}},
        {ParametricEq::BandPass2, 1000, 2.f, 0, {{1000, 0, 0.05}, {100, -25, 3.0}}},
        {ParametricEq::LowShelf1, 500, 0.7f, 12, {{20, 12, 0.2}, {15000, 0, 0.3}}},
        {ParametricEq::LowShelf1, 500, 0.7f, -12, {{20, -12, 0.2}, {15000, 0, 0.3}}},
        {ParametricEq::LowShelf2, 500, 0.7071f, -18, {{20, -18, 0.1}, {500, -9, 0.1}, {15000, 0, 0.1}}},
        {ParametricEq::HighShelf1, 2000, 0.7f, 9, {{20, 0, 0.1}, {20000, 9, 0.6}}},
        {ParametricEq::HighShelf2, 2000, 0.7071f, -6, {{20, 0, 0.1}, {2000, -3, 0.1}, {18000, -6, 0.3}}},
        {ParametricEq::Peak2, 1000, 2.f, 15, {{1000, 15, 0.05}, {40, 0, 0.2}, {16000, 0, 0.2}}},
        {ParametricEq::Peak2, 1000, 2.f, -24, {{1000, -24, 0.05}}},
        {ParametricEq::Notch2, 1000, 4.f, 0, {{1000, -60, 30}, {100, 0, 0.1}, {10000, 0, 0.1}}},
        {ParametricEq::AllPass1, 1000, 0.7f, 0, {{100, 0, 0.01}, {1000, 0, 0.01}, {10000, 0, 0.01}}},
        {ParametricEq::AllPass2, 1000, 3.f, 0, {{100, 0, 0.01}, {1000, 0, 0.01}, {10000, 0, 0.01}}},
    };
    for (const auto& c : cases) {
        for (const auto& p : c.probes) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " gain " << c.gain << " at " << p.f);
            // A new filter for each probe, so no state from the previous sine reaches the next
            // measurement.
            auto e = eq(c.type, c.fc, c.q, c.gain);
            const double formula = e->getMagnitudeInDb(float(p.f));
            // The -60 of the notch's centre stands for "very deep": its depth is only required to
            // pass -30 dB, and the tolerance in that row is not used.
            if (p.db <= -60)
                EXPECT_LT(formula, -30.0);
            else
                EXPECT_NEAR(formula, p.db, p.tol);
            const double measured = measuredGainDb(*e, p.f);
            // Far down the slope the measured value need not match to 0.1 dB. The second-order low
            // pass at 10 kHz, about -43.3 dB, only has to measure below -30.
            if (formula < -30)
                EXPECT_LT(measured, -30.0);
            else
                EXPECT_NEAR(measured, formula, 0.1);
        }
    }
}

TEST(ParametricEq, RefusedValuesKeepTheOldOnes)
{
    auto e = eq(ParametricEq::Peak2, 1000, 1.f, 3.f);
    // Indices 0, 1 and 2 are frequency, Q and gain; 3 and -1 name no parameter. NAN compares false
    // with both limits, so a plain below-or-above test would let it through.
    struct Bad { int index; float value; } bad[] = {
        {0, 19.9f}, {0, 20001.f}, {1, 0.09f}, {1, 24.5f}, {2, -24.1f}, {2, 24.1f}, {0, NAN}, {3, 1.f}, {-1, 1.f}};
    for (auto b : bad)
        EXPECT_EQ(e->setParam(b.index, b.value), 2) << b.index << " " << b.value;
    EXPECT_EQ(e->getParam(0), 1000.f);
    EXPECT_EQ(e->getParam(1), 1.f);
    EXPECT_EQ(e->getParam(2), 3.f);
    // The limits themselves are accepted: 20 Hz passes where 19.9 was refused.
    for (auto edge : {std::pair{0, 20.f}, {0, 20000.f}, {1, 0.1f}, {1, 24.f}, {2, -24.f}, {2, 24.f}})
        EXPECT_EQ(e->setParam(edge.first, edge.second), 0);

    std::unique_ptr<ParametricEq> none;
    EXPECT_EQ(ParametricEq::create(none, kRate, 0), 2);
    EXPECT_FALSE(none);
    std::vector<float> x(64, 0.1f);
    float* p[1] = {x.data()};
    // Unlike the level meter, the equaliser refuses a block of zero frames.
    EXPECT_EQ(e->process(p, p, 0), 2);
    EXPECT_EQ(e->process(nullptr, p, 64), 2);
    // The array of channels is valid here, but the channel pointer inside it is null.
    float* missing[1] = {nullptr};
    EXPECT_EQ(e->process(missing, p, 64), 2);
}

TEST(ParametricEq, BypassResetUnknownTypeAndHighCutOffAtLowRates)
{
    auto src = sine(300, 0.2, kRate, 0.5);
    // Takes its input by value and filters that copy in place, so `src` stays unchanged for the
    // comparisons.
    auto through = [](ParametricEq& e, std::vector<float> x) {
        float* p[1] = {x.data()};
        EXPECT_EQ(e.process(p, p, int(x.size())), 0);
        return x;
    };
    auto e = eq(ParametricEq::Peak2, 300, 1.f, 12.f);
    e->setBypass(true);
    EXPECT_TRUE(e->getBypass());
    EXPECT_EQ(through(*e, src), src);
    e->setBypass(false);
    EXPECT_NE(through(*e, src), src);
    // reset: the same input gives the same output as a fresh instance
    e->reset();
    // The filter has just processed audio, so exact equality holds only if the reset clears all of
    // that history while keeping type and parameters.
    auto fresh = eq(ParametricEq::Peak2, 300, 1.f, 12.f);
    EXPECT_EQ(through(*e, src), through(*fresh, src));
    // a type the section does not know passes the audio through
    e->setType(13);
    // The unknown type is stored as given, not replaced by a known one.
    EXPECT_EQ(e->getType(), 13);
    EXPECT_EQ(through(*e, src), src);
    EXPECT_EQ(e->getMagnitudeInDb(300), 0.f);
    // 20 kHz at 22.05 kHz lies above half the rate: the filter stays stable
    auto lowRate = eq(ParametricEq::LowPass2, 20000, 24.f, 0, 1, 22050.f);
    lowRate->setAddDenormalNoise(true);
    EXPECT_TRUE(lowRate->getAddDenormalNoise());
    auto y = through(*lowRate, sine(1000, 1.0, 22050.f, 0.5));
    EXPECT_LT(peak(y.data(), int64_t(y.size())), 2.0);
    EXPECT_TRUE(std::isfinite(lowRate->getMagnitudeInDb(11000)));
}

// Parameters change from another thread while the audio thread filters: the output
// stays finite and bounded, and the last setting is the one in force.
TEST(ParametricEq, ParametersMayChangeWhileProcessing)
{
    auto e = eq(ParametricEq::LowShelf2, 100, 0.7071f, 0, 2);
    std::atomic<bool> stop{false};
    std::thread knob([&] {
        // Gain runs through whole steps from -24 to 24 dB and frequency from 50 to 549 Hz, so the
        // corner keeps sweeping across the 80 Hz tone.
        for (int i = 0; !stop.load(); ++i) {
            e->setParam(ParametricEq::Gain, float(i % 49) - 24.f);
            e->setParam(ParametricEq::Frequency, 50.f + float(i % 500));
        }
    });
    auto x = sine(80, 2.0, kRate, 0.25);
    std::vector<float> l(x), r(x);
    float* p[2] = {l.data(), r.data()};
    double worst = 0;
    for (size_t at = 0; at + 256 <= x.size(); at += 256) {
        float* q[2] = {p[0] + at, p[1] + at};
        ASSERT_EQ(e->process(q, q, 256), 0);
        worst = std::max(worst, peak(q[0], 256));
    }
    stop = true;
    // The thread must have ended before the final values are set, or it could overwrite them.
    knob.join();
    // The limit below comes to 32: the 0.25 tone times 16 for +24 dB is 4, and the factor 8 is the
    // room for overshoot.
    EXPECT_TRUE(std::isfinite(worst));
    // Bounded: the largest boost (+24 dB) with room for the overshoot that coefficients
    // jumping every block may cause (seen up to 3.5 times on a loaded machine); a filter
    // that goes unstable grows far past this within the two seconds.
    EXPECT_LT(worst, 0.25 * 16 * 8);
    e->setParam(ParametricEq::Gain, -12.f);
    e->setParam(ParametricEq::Frequency, 1000.f);
    // 50 Hz lies far below the 1000 Hz corner, so the low shelf applies its full gain there.
    EXPECT_NEAR(measuredGainDb(*e, 50), -12.0, 0.2);
}
