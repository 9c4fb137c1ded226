/*
 * Exercises the process-wide settings object through its snapshots, its updates, the getters that
 * read single values without a snapshot, and its change signal. All tests share that one global
 * object, so the fixture puts it back to the defaults around each of them. Two tests bring in a
 * second thread: one reads snapshots while the test thread updates, the other receives change
 * notices through its own event loop.
 */
#include <gtest/gtest.h>

#include "app/app_settings.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

using namespace dj;

namespace {
class RuntimeSettings : public ::testing::Test {
protected:
    void SetUp() override { global_settings.resetToDefaults(); }
    // Resetting here as well keeps values such as the 48000 sample rate from reaching tests
    // outside this fixture in the same program.
    void TearDown() override { global_settings.resetToDefaults(); }
};

class NoticeReceiver : public QObject {
public:
    // Both fields are atomic because receive() runs in the worker thread while the test thread
    // polls count.
    std::atomic<int> last{-1};
    std::atomic<int> count{0};
    void receive(SettingsCategory_enum category)
    {
        // The category is stored before the count goes up, so a poll that sees a count of 2 also
        // sees the second category.
        last = int(category);
        ++count;
    }
};
} // namespace

TEST_F(RuntimeSettings, StartUpDefaults)
{
    const app_settings_values v = global_settings.snapshot();
    EXPECT_EQ(v.sound_params.sample_rate, 44100);
    EXPECT_EQ(v.sound_params.latency, -1);
    EXPECT_TRUE(v.record_direct_mode);
    EXPECT_EQ(v.record_buffer_size, 200);
    EXPECT_TRUE(v.eq_enabled && v.eq_kill_enabled && v.limiter_filter_enabled);
    EXPECT_TRUE(v.smooth_animation);
    EXPECT_EQ(v.target_fps, 60.0f);
    EXPECT_FALSE(v.deck_colors[0].isValid());
    EXPECT_FALSE(v.high_performance.isValid() || v.high_performance_applied.isValid());
    EXPECT_FALSE(v.learn_mode || v.touch_used || v.dynamic_tempo);
    EXPECT_EQ(v.song_end_alert, 0);
    EXPECT_TRUE(v.record_directory.isEmpty() && v.midi_devices.isEmpty() && v.keyboard_shortcuts.isEmpty());
    EXPECT_TRUE(global_settings.limiterEnabledNow());
    EXPECT_EQ(global_settings.sampleRateNow(), 44100);
}

TEST_F(RuntimeSettings, LockFreeFlagsFollowUpdates)
{
    global_settings.update([](app_settings_values& v) {
        v.limiter_filter_enabled = false;
        v.eq_kill_enabled = false;
        v.sound_params.sample_rate = 48000;
        v.high_performance = true;
        v.scratch_sensitivity = 70;
        v.mixer.eq_type = 2;
        v.target_fps = 25.0f;
    });
    EXPECT_EQ(global_settings.scratchSensitivityNow(), 70);
    EXPECT_EQ(global_settings.eqTypeNow(), 2);
    EXPECT_EQ(global_settings.targetFpsNow(), 25.0f);
    EXPECT_FALSE(global_settings.limiterEnabledNow());
    EXPECT_FALSE(global_settings.eqKillEnabledNow());
    EXPECT_TRUE(global_settings.eqEnabledNow());
    EXPECT_TRUE(global_settings.highPerformanceNow());
    EXPECT_EQ(global_settings.sampleRateNow(), 48000);
    global_settings.setLearnMode(true);
    EXPECT_TRUE(global_settings.learnModeNow());
    EXPECT_TRUE(global_settings.learn_mode);
    // Other spellings name the same fields.
    global_settings.mixer_values.eq_type = 3;
    EXPECT_EQ(global_settings.mixer.eq_type, 3);
}

TEST_F(RuntimeSettings, SnapshotsNeverSeeHalfAnUpdate)
{
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (!stop) {
            const app_settings_values v = global_settings.snapshot();
            // Each update gives both strings one number and both integers the same number, so a
            // mismatch means a snapshot mixed two updates. The defaults have to match in the same
            // pairs, since the reader may run before the first update.
            if (v.record_directory != v.record_filename || v.record_format != v.record_bitrate)
                ++torn;
            ++reads;
        }
    }));
    reader->start();
    // The loop goes on past 20000 rounds until the reader has taken 100 snapshots, so a thread
    // that starts late cannot let the test pass unexercised.
    for (int i = 0; i < 20000 || reads < 100; ++i) {
        global_settings.update([i](app_settings_values& v) {
            v.record_directory = QString::number(i);
            v.record_format = i;
            v.record_bitrate = i;
            v.record_filename = QString::number(i);
        });
    }
    stop = true;
    reader->wait();
    EXPECT_EQ(torn, 0);
}

TEST_F(RuntimeSettings, NoticesReachReceiversInOtherThreads)
{
    QThread thread;
    NoticeReceiver receiver;
    receiver.moveToThread(&thread);
    QObject::connect(&global_settings, &app_settings::settings_changed, &receiver,
                     &NoticeReceiver::receive, Qt::QueuedConnection);
    thread.start();
    // Events posted before the thread's loop is running wait in its queue, so there is no need to
    // wait for the start.
    emit global_settings.settings_changed(SETTINGS_EQ_CHOICE_OFF);
    emit global_settings.settings_changed(SETTINGS_BROWSER);
    // Waits at most about one second, 200 rounds of 5 ms, and stops early once both notices are
    // in.
    for (int i = 0; i < 200 && receiver.count < 2; ++i)
        QThread::msleep(5);
    // The thread must have ended before receiver and thread go out of scope; otherwise receive()
    // could run on a destroyed object.
    thread.quit();
    thread.wait();
    QObject::disconnect(&global_settings, nullptr, &receiver, nullptr);
    EXPECT_EQ(receiver.count, 2);
    EXPECT_EQ(receiver.last, int(SETTINGS_BROWSER));
}
