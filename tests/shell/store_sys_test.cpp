/*
 * Checks small system helpers: the battery level, the process clock and the conversion of dropped
 * URLs to paths. The battery test builds its own power supply folder from text files and points
 * the reader at it.
 */
#include <gtest/gtest.h>

#include "app/sysutils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

TEST(StoreSys, BatteryLevel)
{
    QTemporaryDir root;
    batteryInfo battery;
    batteryInfo::setPowerSupplyRoot(root.path());
    EXPECT_EQ(battery.getBatteryPercentage(), 100.0) << "no battery";

    // The mains entry has no energy files and must be passed over in favour of the battery.
    writeText(root.path() + "/AC/type", "Mains\n");
    writeText(root.path() + "/BAT0/type", "Battery\n");
    writeText(root.path() + "/BAT0/energy_now", "3000\n");
    writeText(root.path() + "/BAT0/energy_full", "6000\n");
    // A reading is kept for two seconds; setting the root again reads at once.
    batteryInfo::setPowerSupplyRoot(root.path());
    EXPECT_DOUBLE_EQ(battery.getBatteryPercentage(), 50.0);

    // 7000 of 6000 would be about 117 percent; the result is capped at 100.
    writeText(root.path() + "/BAT0/energy_now", "7000\n");
    batteryInfo::setPowerSupplyRoot(root.path());
    EXPECT_EQ(battery.getBatteryPercentage(), 100.0);
    // The root is static and outlives this test, so it goes back to the Linux system folder before
    // the temporary one disappears.
    batteryInfo::setPowerSupplyRoot("/sys/class/power_supply");

    struct Case { qint64 current, maximum; double percent; };
    // A maximum of zero or a negative charge counts as full, which also avoids dividing by zero.
    for (const Case& c : {Case{3000, 6000, 50}, Case{0, 0, 100}, Case{-5, 10, 100}, Case{6000, 6000, 100}})
        EXPECT_DOUBLE_EQ(batteryInfo::percentageOf(c.current, c.maximum), c.percent);
}

TEST(StoreSys, ProcessClockIsMonotonicSeconds)
{
    const double start = Sys::GetSeconds();
    EXPECT_GE(start, 0.0);
    QThread::msleep(100);
    const double elapsed = Sys::GetSeconds() - start;
    // Allows one millisecond less than the sleep for timer rounding; the upper bound is wide
    // enough for a busy machine.
    EXPECT_GE(elapsed, 0.099);
    EXPECT_LT(elapsed, 30.0);
    EXPECT_GT(Sys::StartCounter(), 0);
}

TEST(StoreSys, DroppedUrlsBecomePaths)
{
    // Percent escapes are decoded as UTF-8, and anything that is not a local file gives an empty
    // string.
    EXPECT_EQ(getGoodURLString(QUrl("file:///music/My%20Song.mp3")), "/music/My Song.mp3");
    EXPECT_EQ(getGoodURLString(QUrl("file:///music/D%C3%A9j%C3%A0.mp3")), QString::fromUtf8("/music/D\xc3\xa9j\xc3\xa0.mp3"));
    EXPECT_EQ(getGoodURLString(QUrl("http://example.org/a.mp3")), "");
    EXPECT_EQ(getGoodURLString(QUrl()), "");
}
