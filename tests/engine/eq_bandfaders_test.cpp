// The band crossfaders on the rendered master: each cuts its band of the deck on the
// far side of the fader through the fader curves, and leaves the other deck alone.

#include "engine_support.h"

#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace {

constexpr int kRate = 44100;

QString sine(const QTemporaryDir& dir, double freq)
{
    const QString path = dir.path() + QStringLiteral("/sine%1.wav").arg(freq);
    const int frames = kRate * 20;
    std::vector<float> s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        s[2 * size_t(i)] = s[2 * size_t(i) + 1] = 0.25f * float(std::sin(2 * M_PI * freq * i / kRate));
    return kt::writeTestWav(path, s, kRate, 2, true) ? path : QString();
}

double db(double x) { return 20 * std::log10(std::max(x, 1e-12)); }

} // namespace

TEST(EqBandFaders, EachFaderCutsItsBandOnTheFarSide)
{
    struct Case {
        int band;
        double freq;
        double depth; // at least, on the silenced side (the high shelves fall a little short at 10 kHz)
    } cases[] = {{0, 60, 36}, {1, 1000, 36}, {2, 10000, 34.4}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        EngineRig rig;
        const QString file = sine(dir, c.freq);
        ASSERT_TRUE(rig.load(1, file));
        ASSERT_TRUE(rig.load(2, file));
        const auto setFader = [&](int position) {
            onEngine([&] {
                if (c.band == 0)
                    rig.engine->setBassfader(position);
                else if (c.band == 1)
                    rig.engine->setMediumfader(position);
                else
                    rig.engine->setHighfader(position);
            });
        };
        const auto solo = [&](int n) {
            onEngine([&] {
                rig.deck(n)->play();
                rig.deck(3 - n)->pause();
            });
            rig.measure(kRate * 11 / 10); // past the band effects' switch-on and the knob glide
            const double level = rig.measure(kRate / 2).master();
            onEngine([&] { rig.deck(n)->pause(); });
            return db(level);
        };
        onEngine([&] { rig.engine->setCrossfader(50); });
        const double full1 = solo(1), full2 = solo(2);

        // Position 0: curve A is silent, so deck 1 (left) loses the band, deck 2 keeps it.
        setFader(0);
        EXPECT_GE(full1 - solo(1), c.depth) << c.freq;
        EXPECT_NEAR(solo(2), full2, 0.1) << c.freq;
        // Position 100: the other way round.
        setFader(100);
        EXPECT_NEAR(solo(1), full1, 0.1) << c.freq;
        EXPECT_GE(full2 - solo(2), c.depth) << c.freq;
        // The centre: half a fade for both, and the knob records stay as they were.
        setFader(50);
        float knob = -1;
        onEngine([&] { knob = c.band == 0 ? rig.deck(1)->getBass() : c.band == 1 ? rig.deck(1)->getMid() : rig.deck(1)->getTreble(); });
        EXPECT_EQ(knob, 250.0f);
        const double half = full1 - solo(1);
        EXPECT_GT(half, 6.0) << c.freq;
        EXPECT_LT(half, c.depth) << c.freq;
    }
}
