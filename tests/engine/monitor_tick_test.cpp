// The 33 ms monitor tick on the manual clock: positions, the song-end alert, the meters
// (battery included), and the stored latency handed to the devices in milliseconds.

#include "engine_support.h"

#include "app/app_settings.h"
#include "app/sysutils.h"
#include "audio/deck/BassCircularBuffer.h"
#include "app/bus/engine_reports.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

using namespace enginetest;
using dj::audio::BassControl;

namespace {

class MonitorTick : public RigTest {
protected:
    void SetUp() override
    {
        // The engine takes the song-end alert time when it is made.
        dj::global_settings.update([](dj::app_settings_values& v) {
            v.smooth_animation = false;
            v.song_end_alert = 5;
        });
        RigTest::SetUp();
        // The test is the monitor's clock: the engine's own timer is taken off the tick,
        // so that no tick of its own sends (and so uses up) a change between the test's.
        const int stopped = detachMonitorTimer(rig->engine);
        ASSERT_EQ(stopped, 1) << "the engine's monitor timer was not found";
        // What a tick sends goes to these sinks (engine thread); tick() copies it.
        QObject::connect(rig->engine, &BassControl::send_audio_position_changed, rig->engine,
                         [this](dj::AUDIOEnum, int, QVariant v) { positionSink.push_back(v.value<dj::AudioSongPos>()); },
                         Qt::DirectConnection);
        QObject::connect(rig->engine, &BassControl::send_audio_visuals_changed, rig->engine,
                         [this](dj::AUDIOEnum, int, QVariant v) { meterSink.push_back(v.value<dj::VisualsSource>()); },
                         Qt::DirectConnection);
    }
    void TearDown() override
    {
        batteryInfo::setPowerSupplyRoot(QStringLiteral("/sys/class/power_supply"));
        dj::global_settings.update([](dj::app_settings_values& v) {
            v.smooth_animation = true;
            v.song_end_alert = 0;
        });
        RigTest::TearDown();
    }
    // Starts a step: song-end alerts count from here.
    void beginStep()
    {
        onEngine([&] { stepStart = rig->reports.size(); });
    }
    // `count` ticks at once; what they sent goes to positions and meters, and the alerts
    // since the step began to alerts.
    void tick(int count = 1)
    {
        onEngine([&] {
            positionSink.clear();
            meterSink.clear();
            for (int i = 0; i < count; ++i)
                rig->engine->onMonitorTimer();
            positions = positionSink;
            meters = meterSink;
            alerts.clear();
            for (size_t i = stepStart; i < rig->reports.size(); ++i)
                if (rig->reports[i].property == dj::AUDIO_song_end_alert)
                    alerts.push_back({rig->reports[i].channel, rig->reports[i].value.toBool()});
        });
    }
    // Plays `frames` of deck 1 on the manual clock, never faster than its decoder.
    void render(int frames)
    {
        auto* buffer = rig->deck(1)->playBuffer();
        for (int done = 0; done < frames; done += 512) {
            if (buffer)
                buffer->waitForData(512, 2000);
            snd::renderNull(512);
        }
        rig->pump(2);
    }

    std::vector<dj::AudioSongPos> positionSink, positions;
    std::vector<dj::VisualsSource> meterSink, meters;
    std::vector<std::pair<int, bool>> alerts;
    size_t stepStart = 0;
};

void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST_F(MonitorTick, PositionsSongEndAlertAndMeters)
{
    // A later change of the setting is for the next start.
    dj::global_settings.update([](dj::app_settings_values& v) { v.song_end_alert = 60; });
    onEngine([&] { rig->engine->receive_settings_changed(dj::SETTINGS_GENERAL); });
    // A 20 s track on deck 1, deck 2 empty: the alert window opens at 15 s.
    ASSERT_TRUE(rig->load(1, rig->sineFile(20)));

    // A battery at 40 %.
    kt::TempHome power;
    QDir(power.path()).mkpath(QStringLiteral("BAT0"));
    writeFile(power.path() + QStringLiteral("/BAT0/type"), "Battery\n");
    writeFile(power.path() + QStringLiteral("/BAT0/capacity"), "40\n");
    batteryInfo::setPowerSupplyRoot(power.path());

    struct Row {
        const char* step;
        double seekTo;        // < 0: no seek
        int framesPlayed;     // rendered while deck 1 plays
        double position;      // deck 1's reported position
        std::optional<bool> alert; // deck 1's song-end alert change, if any
    };
    const Row rows[] = {
        {"loaded, stopped", -1, 0, 0.0, std::nullopt},
        {"half a second before the window", 14.0, 22050, 14.5, std::nullopt},
        {"inside the window", -1, 44100, 15.5, true},
        {"still inside: no second alert", -1, 4410, 15.6, std::nullopt},
        {"a seek back closes it", 10.0, 0, 10.0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        beginStep();
        if (r.seekTo >= 0)
            onEngine([&] { rig->deck(1)->setSecPosition(r.seekTo, 0); });
        if (r.framesPlayed > 0) {
            onEngine([&] { rig->deck(1)->play(); });
            render(r.framesPlayed);
            onEngine([&] { rig->deck(1)->pause(); });
        }
        tick();
        ASSERT_EQ(positions.size(), 1u);
        EXPECT_NEAR(positions[0].v[0], r.position, 0.05);
        EXPECT_EQ(positions[0].v[1], -1.0); // deck 2 holds no track
        if (r.alert) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], std::make_pair(1, *r.alert));
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        ASSERT_EQ(meters.size(), 1u);
        EXPECT_NEAR(meters[0].v[2], 0.4f, 1e-6);
        EXPECT_LT(meters[0].v[4], 1e-6f); // deck 2 is silent
        EXPECT_LT(meters[0].v[6], 1e-6f);
    }

    // Deck 1's level while it plays the sine (amplitude 0.25).
    onEngine([&] { rig->deck(1)->play(); });
    render(8192);
    tick();
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_GT(meters[0].v[3], 0.1f);
    EXPECT_GT(meters[0].v[5], 0.1f);

    // No battery: shown as full. Smooth animation: positions on every fourth tick only,
    // meters on every tick.
    batteryInfo::setPowerSupplyRoot(power.path() + QStringLiteral("/none"));
    dj::global_settings.update([](dj::app_settings_values& v) { v.smooth_animation = true; });
    tick(8);
    EXPECT_EQ(positions.size(), 2u);
    ASSERT_EQ(meters.size(), 8u);
    EXPECT_EQ(meters[0].v[2], 1.0f);
}

// Every tick sends both records, also when nothing moved since the last one (a stopped
// deck, silent outputs).
TEST_F(MonitorTick, EveryTickSendsPositionsAndMeters)
{
    dj::global_settings.update([](dj::app_settings_values& v) { v.smooth_animation = false; });
    ASSERT_TRUE(rig->load(1, rig->sineFile(20)));
    tick(3);
    ASSERT_EQ(positions.size(), 3u);
    ASSERT_EQ(meters.size(), 3u);
    EXPECT_EQ(positions[0].v, positions[2].v);
}

TEST_F(MonitorTick, StoredLatencyFramesReachTheDevicesAsMilliseconds)
{
    const int before = snd::getConfig(snd::Config::BufferMs);
    struct Row { int frames; int rate; int ms; };
    const Row rows[] = {{4410, 44100, 100}, {9600, 48000, 200}};
    for (const Row& r : rows) {
        dj::global_settings.update([&](dj::app_settings_values& v) {
            v.sound_params.latency = r.frames;
            v.sound_params.sample_rate = r.rate;
        });
        onEngine([&] { rig->engine->applyOutputsSettings(); });
        EXPECT_EQ(snd::getConfig(snd::Config::BufferMs), r.ms) << r.frames << " frames at " << r.rate;
    }
    dj::global_settings.update([](dj::app_settings_values& v) {
        v.sound_params.latency = -1;
        v.sound_params.sample_rate = 44100;
    });
    snd::setConfig(snd::Config::BufferMs, before);
}

// The tick only reads and reports: a deck left stopped through long silence, with the
// ticks running, is still pulled by the outputs, so its chain and its effects' tails go
// on running as they do on every block.
TEST_F(MonitorTick, TicksLeaveAStoppedDeckPulledThroughLongSilence)
{
    ASSERT_TRUE(rig->load(1, rig->sineFile(20)));
    for (int second = 0; second < 12; ++second) {
        render(44100);
        tick(30);
    }
    EXPECT_TRUE(fromEngine([&] { return rig->deck(1)->SplitterArePlaying(); }));
}

// A position the window shows that moves keeps a null output at rest in its periods: a
// deck playing a silent intro is not rendered in long runs, and the hold goes a second after
// the move.
TEST_F(MonitorTick, AMovingPositionHoldsTheOutputsPeriods)
{
    kt::TempHome files;
    const QString intro = files.path() + QStringLiteral("/intro.wav");
    std::vector<float> s(size_t(44100) * 6 * 2, 0.0f); // 5 s of silence, then a hit
    for (size_t i = 0; i < 4000; ++i) {
        s[2 * (220500 + i)] = 0.7f * float(std::exp(-double(i) / 600.0) * std::sin(double(i) * 0.3));
        s[2 * (220500 + i) + 1] = -0.4f * s[2 * (220500 + i)];
    }
    ASSERT_TRUE(kt::writeTestWav(intro, s, 44100, 2, true));
    // Nothing else holds here (no sequencer plays).
    const int before = 0;
    ASSERT_TRUE(rig->load(1, intro));
    auto step = [&] {
        render(2048);
        tick(2);
    };
    const int stillTicks = 1000 / BassControl::kMonitorTickMs + 1;
    step();
    tick(stillTicks);
    EXPECT_EQ(snd::shortPeriodHolds(), before) << "a paused deck held the periods";
    rig->action(dj::UI_play, 1, valueOf(dj::VALUE_set, 1, true));
    ASSERT_TRUE(fromEngine([&] { return rig->deck(1)->isPlaying(); }));
    step();
    step();
    EXPECT_EQ(snd::shortPeriodHolds(), before + 1) << "a deck playing silence left the periods free";
    rig->action(dj::UI_pause, 1);
    ASSERT_FALSE(fromEngine([&] { return rig->deck(1)->isPlaying(); }));
    step();
    tick(stillTicks - 4);
    EXPECT_EQ(snd::shortPeriodHolds(), before + 1) << "the hold went at once";
    tick(4);
    EXPECT_EQ(snd::shortPeriodHolds(), before) << "the hold outlived the move";
}

// The timers that carry what the render thread leaves for the engine run while a notice can
// come: they stop once nothing sounds and nothing was done for the hold, start before an
// action takes effect, and every notice still arrives (a track played to its end stops its
// deck; a sample played on a paused deck tells its end).
TEST_F(MonitorTick, NoticeTimersRestWhileNoNoticeCanComeAndEveryNoticeArrives)
{
    const int holdTicks = dj::audio::BassStream::kNoticeHoldMs / BassControl::kMonitorTickMs + 1;
    auto running = [&](int n) { return fromEngine([&] { return rig->deck(n)->noticeTimersRunning(); }); };
    // Past the track's end its reader has nothing more to give: nothing to wait for.
    auto renderPastTheEnd = [&](int frames) {
        for (int done = 0; done < frames; done += 512)
            snd::renderNull(512);
    };
    // What deck 1 tells (engine thread).
    std::vector<dj::AUDIOEnum> told;
    QObject* listener = nullptr;
    onEngine([&] {
        listener = new QObject;
        QObject::connect(rig->deck(1), &dj::audio::BassStream::stream_property_changed, listener,
                         [&](dj::AUDIOEnum p, int, QVariant) { told.push_back(p); }, Qt::DirectConnection);
    });
    auto reported = [&](dj::AUDIOEnum property) {
        return fromEngine([&] { return std::find(told.begin(), told.end(), property) != told.end(); });
    };

    // Nothing loaded: they run through the hold, then stop.
    tick(holdTicks - 2);
    EXPECT_TRUE(running(1));
    tick(2);
    EXPECT_FALSE(running(1));
    EXPECT_FALSE(running(2));
    // Any action starts them before it runs, on both decks, and wakes an output at rest
    // for what it changed.
    const uint64_t wakes = snd::renderWakeCount();
    rig->action(dj::UI_pitch_reset, 2);
    EXPECT_GT(snd::renderWakeCount(), wakes);
    EXPECT_TRUE(running(1));
    EXPECT_TRUE(running(2));
    tick(holdTicks);
    EXPECT_FALSE(running(1));

    // A 1 s track played to its end: they run all the while it plays, and its end stops it.
    kt::TempHome files;
    const QString hit = files.path() + QStringLiteral("/hit.wav");
    std::vector<float> s(size_t(11025) * 2, 0.0f);
    for (size_t i = 0; i < 4000; ++i) {
        s[2 * i] = 0.7f * float(std::exp(-double(i) / 600.0) * std::sin(double(i) * 0.3));
        s[2 * i + 1] = 0.5f * s[2 * i];
    }
    ASSERT_TRUE(kt::writeTestWav(hit, s, 44100, 2, true));
    ASSERT_TRUE(rig->load(1, rig->sineFile(1)));
    tick(holdTicks);
    EXPECT_FALSE(running(1));
    rig->action(dj::UI_play, 1, valueOf(dj::VALUE_set, 1, true));
    ASSERT_TRUE(fromEngine([&] { return rig->deck(1)->isPlaying(); }));
    tick(holdTicks);
    EXPECT_TRUE(running(1));
    render(44100 - 4096);
    renderPastTheEnd(16384);
    EXPECT_TRUE(waitFor([&] { return reported(dj::AUDIO_end_of_track); }, 3000));
    EXPECT_FALSE(fromEngine([&] { return rig->deck(1)->isPlaying(); }));
    rig->pump(100);
    tick(holdTicks);
    EXPECT_FALSE(running(1));

    // A sample on the paused deck: its end is told.
    onEngine([&] { rig->deck(1)->loadSample(1, hit); });
    tick(holdTicks);
    EXPECT_FALSE(running(1));
    rig->action(dj::UI_sample_play, 1001);
    ASSERT_TRUE(fromEngine([&] { return rig->deck(1)->sampleIsPlaying(1); }));
    tick(holdTicks);
    EXPECT_TRUE(running(1));
    renderPastTheEnd(22050);
    EXPECT_TRUE(waitFor([&] { return reported(dj::AUDIO_sample_stopped); }, 3000));
    rig->pump(100); // what is left on its way is delivered between ticks
    tick(holdTicks);
    EXPECT_FALSE(running(1));
    onEngine([&] { delete listener; });
}
