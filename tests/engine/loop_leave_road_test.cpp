// Leaving a beat loop through the engine's loop button, heard on the Master output of the
// null device as the engine renders it: a 1 kHz tone (louder on the left) under a click on
// every beat of a 120 BPM grid. Leaving goes on from where the deck plays: no frame of the
// tone dips, and the clicks keep their grid across the moment of leaving and across the
// loop's old end, with key lock on and off, at the track's own speed and slowed down.

#include "engine_support.h"

#include "audio/deck/BassCircularBuffer.h"
#include "testkit/audio_fixtures.h"
#include "testkit/control_values.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace enginetest;
using dj::audio::BassStream;

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 12;
constexpr double kBpm = 120;
constexpr double kFirstBeat = 0.5;
constexpr int kClickFrames = 44; // 1 ms

// The tone and the clicks: a Hann-windowed 5 kHz burst on every beat, both channels.
std::vector<float> toneAndClicks()
{
    const long long frames = (long long)(kSeconds * kRate);
    std::vector<float> s(size_t(frames) * 2);
    for (long long f = 0; f < frames; ++f) {
        const double t = double(f) / kRate;
        const double tone = std::sin(2 * M_PI * 1000.0 * t);
        s[size_t(f) * 2] = float(0.25 * tone);
        s[size_t(f) * 2 + 1] = float(0.18 * tone);
    }
    const long long beat = (long long)(60.0 / kBpm * kRate);
    for (long long at = (long long)(kFirstBeat * kRate); at + kClickFrames < frames; at += beat)
        for (int i = 0; i < kClickFrames; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / kClickFrames);
            const float v = float(0.6 * w * std::sin(2 * M_PI * 5000.0 * i / kRate));
            s[size_t(at + i) * 2] += v;
            s[size_t(at + i) * 2 + 1] -= v;
        }
    return s;
}

// The left channel of the Master pair of a four-channel capture.
std::vector<double> leftOf(const std::vector<float>& all)
{
    std::vector<double> out(all.size() / 4);
    for (size_t f = 0; f < out.size(); ++f)
        out[f] = all[f * 4];
    return out;
}

// Where the clicks are: the energy of the second difference (the tone's is tiny) over
// 1 ms, and in each run of it above a quarter of its peak, the frame where it is highest.
std::vector<long long> clickOnsets(const std::vector<double>& x)
{
    std::vector<double> e(x.size(), 0.0);
    double sum = 0, peak = 0;
    for (size_t i = 2; i < x.size(); ++i) {
        const double d2 = x[i] - 2 * x[i - 1] + x[i - 2];
        sum += d2 * d2;
        if (i >= 2 + kClickFrames) {
            const double o = x[i - kClickFrames] - 2 * x[i - kClickFrames - 1] + x[i - kClickFrames - 2];
            sum -= o * o;
        }
        e[i] = std::max(sum, 0.0);
        peak = std::max(peak, e[i]);
    }
    std::vector<long long> onsets;
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i] < peak / 4)
            continue;
        size_t best = i;
        for (; i < e.size() && e[i] >= peak / 16; ++i)
            if (e[i] > e[best])
                best = i;
        onsets.push_back((long long)best);
    }
    return onsets;
}

// Levels of 5 ms frames in dB; a frame holding a click (from its onset up to 2 ms later)
// counts as its neighbours do not: it is left out of the dip check.
struct FrameLevels {
    std::vector<double> db;
    std::vector<bool> click;
};

FrameLevels frameLevels(const std::vector<double>& x, const std::vector<long long>& onsets)
{
    constexpr size_t n = kRate / 200;
    FrameLevels l;
    for (size_t f = 0; (f + 1) * n <= x.size(); ++f) {
        double sum = 0;
        for (size_t i = f * n; i < (f + 1) * n; ++i)
            sum += x[i] * x[i];
        l.db.push_back(10 * std::log10(sum / n + 1e-20));
        bool c = false;
        for (long long o : onsets)
            c = c || (o < (long long)((f + 1) * n) && o + 2 * kClickFrames > (long long)(f * n));
        l.click.push_back(c);
    }
    return l;
}

class LoopLeaveRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<EngineRig>();
        path = dir.path() + "/tone_clicks.wav";
        ASSERT_TRUE(kt::writeTestWav(path, toneAndClicks(), kRate, 2, true));
    }
    void TearDown() override { rig.reset(); }

    void load()
    {
        bool ok = false;
        onEngine([&] {
            BassStream* d = rig->deck(1);
            dj::AUDIOTrackInfo info;
            info.path = path;
            info.maxValGain = -9999.0f;
            info.bpm = float(kBpm);
            for (double t = kFirstBeat; t < kSeconds; t += 60.0 / kBpm)
                info.beats.append(t);
            ok = d->OpenStream(path, info);
            static_cast<dj::audio::Deck*>(d)->setVolume(100);
            d->setGain(0);
        });
        ASSERT_TRUE(ok);
        ASSERT_TRUE(rig->deck(1)->playBuffer()->waitForData(8192, 5000));
    }
    double position() { return fromEngine([&] { return rig->deck(1)->getOriginalSecPosition(); }); }
    bool looping() { return fromEngine([&] { return rig->deck(1)->isLooping(); }); }

    std::unique_ptr<EngineRig> rig;
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(LoopLeaveRoad, LeavingABeatLoopKeepsTheToneAndTheClickGrid)
{
    struct Case {
        bool keyLock;
        double pitch;      // percent
        double leaveAhead; // seconds of the loop left when it is left
    };
    const Case cases[] = {
        {true, 0, 0.9},  {false, 0, 0.9},  {true, 0, 0.012},  {false, 0, 0.012},
        {true, -5, 0.9}, {false, -5, 0.9}, {true, -5, 0.012}, {false, -5, 0.012},
    };
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key lock " << c.keyLock << ", pitch " << c.pitch << " %, leaving "
                                        << c.leaveAhead << " s before the loop's end");
        onEngine([&] {
            BassStream* d = rig->deck(1);
            d->pause();
            d->removeLoop();
            d->setKeylock(c.keyLock);
            d->setPitch(float(c.pitch), true);
            d->setSecPosition(1.3, 1);
        });
        rig->action(dj::UI_play, 1, valueOf(dj::VALUE_set, 1));
        rig->render(4096);
        rig->action(dj::UI_loop, 1, kt::setValue(4)); // 1.5 .. 3.5 s
        ASSERT_TRUE(looping());
        const double end = fromEngine([&] { return rig->deck(1)->GetLoopEnd(); });
        ASSERT_NEAR(end, 3.5, 1e-9);

        // Round the loop to its start again, then on to the moment of leaving.
        double was = position();
        for (int i = 0; i < 2000; ++i) {
            rig->render(512);
            const double now = position();
            if (now < was)
                break;
            was = now;
        }
        ASSERT_LT(position(), 2.0) << "the loop turned";
        std::vector<float> heard;
        for (int i = 0; i < 2000 && position() < end - c.leaveAhead; ++i) {
            const std::vector<float> block = rig->render(512, true);
            heard.insert(heard.end(), block.begin(), block.end());
        }
        const double at = position();
        ASSERT_GE(at, end - c.leaveAhead);
        ASSERT_LT(at, end);
        rig->action(dj::UI_loop, 1, kt::setValue(4));
        ASSERT_FALSE(looping());
        const size_t leaveFrame = heard.size() / 4;
        const std::vector<float> after = rig->render(int(1.6 * kRate), true);
        heard.insert(heard.end(), after.begin(), after.end());
        EXPECT_GT(position(), end + 0.5) << "the track plays on past the loop";

        const std::vector<double> left = leftOf(heard);
        const std::vector<long long> onsets = clickOnsets(left);
        ASSERT_GE(onsets.size(), 5u);
        // At the track's own speed every click keeps its frame; resampled (key lock off)
        // within 3 frames; stretched within 0.5 ms.
        const double interval = 60.0 / kBpm / (1 + c.pitch / 100) * kRate;
        const double slack = c.pitch == 0 ? 1.0 : c.keyLock ? 0.0005 * kRate : 3.0;
        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR(double(onsets[i] - onsets[i - 1]), interval, slack)
                << "clicks " << i - 1 << " and " << i << " of " << onsets.size() << ", " << double(onsets[i]) / kRate
                << " s into " << double(left.size()) / kRate << " s heard";

        // Each 5 ms frame of the tone against the median of the frames around it (50 ms
        // either side, clicks left out).
        const FrameLevels l = frameLevels(left, onsets);
        for (size_t f = 0; f < l.db.size(); ++f) {
            if (l.click[f])
                continue;
            std::vector<double> around;
            for (size_t g = f > 10 ? f - 10 : 0; g < std::min(l.db.size(), f + 11); ++g)
                if (!l.click[g])
                    around.push_back(l.db[g]);
            std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
            EXPECT_GT(l.db[f], around[around.size() / 2] - 1.0)
                << "5 ms frame " << f << " of " << l.db.size() << " (the loop is left after frame "
                << leaveFrame / 220 << ")";
        }
    }
}
