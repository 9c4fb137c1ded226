// Filters measured with sines against the analog prototypes of the audio-EQ cookbook
// (the bilinear transform maps frequency f to tan(pi f / rate), exactly at the centre).

#include "fx_support.h"

#include <gtest/gtest.h>

#include <complex>

using namespace snd::fx;
using cd = std::complex<double>;
using fxt::Pi;

namespace {

constexpr double Rate = 44100;

struct Row {
    const char* name;
    BiquadKind kind;
    double centre, q, bw, gainDb, slope;
};

// |H| of the cookbook's analog prototype, in dB.
double prototypeDb(const Row& r, double f)
{
    const double w0 = 2 * Pi * r.centre / Rate;
    const double A = std::pow(10.0, r.gainDb / 40.0);
    double invQ;
    if ((r.kind == BiquadKind::LowShelf || r.kind == BiquadKind::HighShelf) && r.slope > 0)
        invQ = std::sqrt((A + 1 / A) * (1 / r.slope - 1) + 2);
    else if (r.bw > 0)
        invQ = 2 * std::sinh(std::log(2.0) / 2 * r.bw * w0 / std::sin(w0));
    else
        invQ = 1 / r.q;
    const cd s(0, std::tan(Pi * f / Rate) / std::tan(Pi * r.centre / Rate));
    const cd s2 = s * s;
    cd h;
    switch (r.kind) {
    case BiquadKind::LowPass: h = 1.0 / (s2 + s * invQ + 1.0); break;
    case BiquadKind::HighPass: h = s2 / (s2 + s * invQ + 1.0); break;
    case BiquadKind::BandPass: h = (s * invQ) / (s2 + s * invQ + 1.0); break;
    case BiquadKind::Notch: h = (s2 + 1.0) / (s2 + s * invQ + 1.0); break;
    case BiquadKind::AllPass: h = (s2 - s * invQ + 1.0) / (s2 + s * invQ + 1.0); break;
    case BiquadKind::Peaking: h = (s2 + s * (A * invQ) + 1.0) / (s2 + s * (invQ / A) + 1.0); break;
    case BiquadKind::LowShelf:
        h = A * (s2 + std::sqrt(A) * invQ * s + A) / (A * s2 + std::sqrt(A) * invQ * s + 1.0);
        break;
    case BiquadKind::HighShelf:
        h = A * (A * s2 + std::sqrt(A) * invQ * s + 1.0) / (s2 + std::sqrt(A) * invQ * s + A);
        break;
    }
    return 20 * std::log10(std::abs(h));
}

void expectMatches(Effect& fx, const Row& r)
{
    for (double m : {0.25, 0.5, 0.9, 1.0, 1.12, 2.0, 4.0}) {
        const double f = r.centre * m;
        if (f >= 0.45 * Rate || f < 20)
            continue;
        const double want = prototypeDb(r, f);
        const double got = fxt::measureGainDb(fx, f, Rate);
        if (want < -60)
            EXPECT_LT(got, -55) << r.name << " at " << f << " Hz";
        else
            EXPECT_NEAR(got, want, 0.05) << r.name << " at " << f << " Hz";
    }
}

} // namespace

TEST(Biquad, MagnitudeFollowsCookbookDesigns)
{
    const Row rows[] = {
        {"low-pass 1 kHz Q .707", BiquadKind::LowPass, 1000, 0.7071, 0, 0, 0},
        {"low-pass 200 Hz Q .1", BiquadKind::LowPass, 200, 0.1, 0, 0, 0},
        {"high-pass 250 Hz Q .1", BiquadKind::HighPass, 250, 0.1, 0, 0, 0},
        {"high-pass 8 kHz Q 2", BiquadKind::HighPass, 8000, 2.0, 0, 0, 0},
        {"notch 1 kHz Q .7", BiquadKind::Notch, 1000, 0.7, 0, 0, 0},
        {"notch 3 kHz 0.5 oct", BiquadKind::Notch, 3000, 0, 0.5, 0, 0},
        {"band-pass 2 kHz 1 oct", BiquadKind::BandPass, 2000, 0, 1.0, 0, 0},
        {"all-pass 1 kHz", BiquadKind::AllPass, 1000, 0.7071, 0, 0, 0},
        {"peaking 1 kHz 1 oct -15 dB", BiquadKind::Peaking, 1000, 0, 1.0, -15, 0},
        {"peaking 500 Hz Q 2 +6 dB", BiquadKind::Peaking, 500, 2.0, 0, 6, 0},
        {"low shelf 300 Hz S 1 +6 dB", BiquadKind::LowShelf, 300, 0, 0, 6, 1.0},
        {"high shelf 3 kHz Q .707 -9 dB", BiquadKind::HighShelf, 3000, 0.7071, 0, -9, 0},
    };
    for (const Row& r : rows) {
        auto fx = create(Type::Biquad, int(Rate), 1);
        ASSERT_TRUE(fx);
        BiquadParams p = getAs<BiquadParams>(*fx);
        p.kind = r.kind;
        p.centreHz = float(r.centre);
        p.q = float(r.q);
        p.bandwidthOct = float(r.bw);
        p.gainDb = float(r.gainDb);
        p.shelfSlope = float(r.slope);
        ASSERT_TRUE(fx->setParams(p));
        expectMatches(*fx, r);
    }
}

TEST(Biquad, CentreIsHeldInsideTheUsableRange)
{
    // A high-pass switched on before its frequency was given runs at 0 Hz; a low-pass
    // asked for more than Nyquist stays just below it. Both must pass audio cleanly.
    struct Case { BiquadKind kind; float centre; double f; double want; };
    const Case cases[] = {
        {BiquadKind::HighPass, 0.0f, 1000, 0.0},
        {BiquadKind::HighPass, -50.0f, 100, 0.0},
        {BiquadKind::LowPass, 30000.0f, 1000, 0.0},
        {BiquadKind::LowPass, 22049.0f, 10000, 0.0},
    };
    for (const Case& c : cases) {
        auto fx = create(Type::Biquad, int(Rate), 1);
        BiquadParams p;
        p.kind = c.kind;
        p.centreHz = c.centre;
        p.q = 0.1f;
        ASSERT_TRUE(fx->setParams(p));
        EXPECT_NEAR(fxt::measureGainDb(*fx, c.f, Rate), c.want, 0.3) << c.centre;
        EXPECT_FLOAT_EQ(getAs<BiquadParams>(*fx).centreHz, c.centre) << "the record keeps what was written";
    }
}

TEST(LegacyLowPass, ResonanceOneIsFlatAndHigherResonancePeaks)
{
    struct Case { float resonance, cutoff; double wantAtCutoff; };
    const Case cases[] = {
        {1.0f, 200.0f, 20 * std::log10(0.70710678)},
        {5.0f, 2000.0f, 20 * std::log10(5 * 0.70710678)},
    };
    for (const Case& c : cases) {
        auto fx = create(Type::LowPass, int(Rate), 1);
        ASSERT_TRUE(fx->setParams(LowPassParams{c.resonance, c.cutoff, AllChannels}));
        EXPECT_NEAR(fxt::measureGainDb(*fx, c.cutoff, Rate), c.wantAtCutoff, 0.05);
        EXPECT_NEAR(fxt::measureGainDb(*fx, c.cutoff / 8, Rate), 0.0, 0.2);
        EXPECT_LT(fxt::measureGainDb(*fx, c.cutoff * 8, Rate), -30);
    }
}

TEST(PeakEq, ZeroGainBandsAreBitTransparent)
{
    auto fx = create(Type::PeakEq, int(Rate), 2);
    // The kill bank's bands at rest.
    const PeakEqParams bands[] = {{0, 30, 2.0f, 0.7f, 0, AllChannels}, {1, 100, 1.0f, 0.7f, 0, AllChannels}};
    for (const auto& b : bands)
        ASSERT_TRUE(fx->setParams(b));
    const std::vector<float> in = fxt::noise(44100, 2, 0.9f, 7);
    std::vector<float> out = in;
    fxt::processAll(*fx, out, 2, 333);
    EXPECT_EQ(in, out);
}

TEST(PeakEq, BandsStackAndBandwidthIsInOctaves)
{
    auto fx = create(Type::PeakEq, int(Rate), 1);
    ASSERT_TRUE(fx->setParams(PeakEqParams{0, 500, 1.0f, 0.7f, -15, AllChannels}));
    ASSERT_TRUE(fx->setParams(PeakEqParams{1, 12000, 0.5f, 0.7f, 6, AllChannels}));
    EXPECT_NEAR(fxt::measureGainDb(*fx, 500, Rate), -15, 0.1);
    // Bandwidth is measured between the frequencies of half the gain in dB.
    EXPECT_NEAR(fxt::measureGainDb(*fx, 500 / std::sqrt(2.0), Rate), -7.5, 0.3);
    EXPECT_NEAR(fxt::measureGainDb(*fx, 500 * std::sqrt(2.0), Rate), -7.5, 0.3);
    EXPECT_NEAR(fxt::measureGainDb(*fx, 12000, Rate), 6, 0.1);

    // Three stages at -15 dB, as the deck's kill bank uses them, remove the centre by 45 dB.
    std::unique_ptr<Effect> stages[3];
    for (auto& s : stages) {
        s = create(Type::PeakEq, int(Rate), 1);
        s->setParams(PeakEqParams{0, 1200, 1.0f, 0.7f, -15, AllChannels});
    }
    std::vector<float> v = fxt::sine(1200, Rate, 44100, 1);
    for (auto& s : stages)
        fxt::processAll(*s, v, 1);
    const double db = 20 * std::log10(fxt::rms(v, 1, 0, 22050, 44100) / (0.5 / std::sqrt(2.0)));
    EXPECT_NEAR(db, -45, 0.3);
}

TEST(PeakEq, BandRecordsAreReadAndWrittenByIndex)
{
    auto fx = create(Type::PeakEq, int(Rate), 2);
    ASSERT_TRUE(fx->setParams(PeakEqParams{1, 16000, 1.8f, 0.7f, 0, AllChannels}));
    PeakEqParams b1 = getBand(*fx, 1);
    EXPECT_EQ(b1.band, 1);
    EXPECT_FLOAT_EQ(b1.centreHz, 16000);
    EXPECT_FLOAT_EQ(b1.bandwidthOct, 1.8f);
    // Read, change one field, write back (the kill switch's pattern).
    b1.gainDb = -15;
    ASSERT_TRUE(fx->setParams(b1));
    EXPECT_FLOAT_EQ(getBand(*fx, 1).gainDb, -15);
    EXPECT_FLOAT_EQ(getBand(*fx, 1).centreHz, 16000);
    EXPECT_EQ(getBand(*fx, 0).band, 0);
    EXPECT_FLOAT_EQ(getBand(*fx, 0).gainDb, 0);

    Params bad{PeakEqParams{PeakEqMaxBands, 100, 1, 1, 0, AllChannels}};
    EXPECT_FALSE(fx->getParams(bad));
    EXPECT_FALSE(fx->setParams(bad));
    EXPECT_FALSE(fx->setParams(PeakEqParams{-1, 100, 1, 1, 0, AllChannels}));
}

TEST(Biquad, FirstRecordIsTakenAtOnceEvenWhileTheChainRuns)
{
    // A filter is added to a running chain and set up right after: its first record must
    // not glide from the defaults (that would sweep audibly for tens of milliseconds).
    auto fx = create(Type::Biquad, int(Rate), 1);
    ASSERT_EQ(getAs<BiquadParams>(*fx).kind, BiquadKind::LowPass);
    std::vector<float> warm = fxt::sine(2000, Rate, 4096, 1);
    fxt::processAll(*fx, warm, 1);
    BiquadParams p = getAs<BiquadParams>(*fx);
    p.centreHz = 100;   // the same shape, so only the first-record rule avoids a glide
    ASSERT_TRUE(fx->setParams(p));
    std::vector<float> in = fxt::sine(2000, Rate, 512, 1, 0.5f, 2 * Pi * 2000 * 4096 / Rate);
    std::vector<float> out = in;
    fxt::processAll(*fx, out, 1);
    // The 2 kHz part of the output over 20 periods (the filter's own low ringing after the
    // switch does not count).
    cd sum = 0;
    for (int n = 64; n < 64 + 441; ++n)
        sum += double(out[std::size_t(n)]) * std::polar(1.0, -2 * Pi * 2000 * n / Rate);
    const double amplitude = 2 * std::abs(sum) / 441;
    EXPECT_LT(20 * std::log10(amplitude / 0.5), -45);
}
