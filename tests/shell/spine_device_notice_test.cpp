/*
 * Checks that device-change notices, raised on a watcher thread or on the GUI thread, end in one
 * deviceTreeChanged signal after a quiet time. Each test connects a DeviceListSettler through
 * followEmiter() and measures the signal against the moment the notice was delivered. Nothing
 * moves until the GUI thread processes events, so the tests pump them with waitFor, spin or
 * processEvents.
 */
#include <gtest/gtest.h>

#include "app/Emiter.h"
#include "shell/QtGenericApplication.h"
#include "shell/DeviceListSettler.h"
#include "testkit/testkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <thread>

using dj::main::DeviceListSettler;
using kt::spin;
using kt::waitFor;

TEST(SpineDeviceNotice, OneChangeFromAWatcherThreadGivesOneNoticeAfterTheSettleTime)
{
    DeviceListSettler settler(QtGenericApplication::kSettleMs);
    settler.followEmiter();
    EXPECT_FALSE(settler.timer()->isActive()); // never started by construction
    int notices = 0;
    QElapsedTimer since;
    qint64 firedAt = -1;
    QObject::connect(&settler, &DeviceListSettler::deviceTreeChanged, [&] {
        ++notices;
        firedAt = since.elapsed();
    });

    // The join makes sure the notice was sent, so the idle timer checked next means that it still
    // waits in the queue.
    std::thread watcher([] { device_changed(nullptr); });
    watcher.join();
    // The notice is queued: it starts the wait only once the GUI thread takes it.
    EXPECT_FALSE(settler.timer()->isActive());
    since.start();
    ASSERT_TRUE(waitFor([&] { return notices == 1; }, 5000));
    EXPECT_GE(firedAt, 2900);
    EXPECT_LE(firedAt, 4500);
    // Half a second more of event processing would show a second signal from a repeating timer.
    spin(500);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(settler.timer()->isActive());
}

TEST(SpineDeviceNotice, ABurstOfChangesSettlesIntoOneNoticeAfterTheLast)
{
    DeviceListSettler settler(QtGenericApplication::kSettleMs);
    settler.followEmiter();
    int notices = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastChange = 0, firedAt = -1;
    QObject::connect(&settler, &DeviceListSettler::deviceTreeChanged, [&] {
        ++notices;
        firedAt = clock.elapsed();
    });
    // Five changes, one second apart, put the last near 4000 ms. A wait close to the 2900 ms lower
    // bound, counted from the first change, would run out inside this loop and break the zero
    // check after it.
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            spin(1000);
        dj::notifyDeviceListChanged();
        QCoreApplication::processEvents();
        lastChange = clock.elapsed();
    }
    EXPECT_EQ(notices, 0);
    ASSERT_TRUE(waitFor([&] { return notices == 1; }, 5000));
    EXPECT_GE(firedAt - lastChange, 2900);
    EXPECT_LE(firedAt - lastChange, 4500);
}

TEST(SpineDeviceNotice, ANoticeWhileTheGuiThreadIsBusyCountsFromItsDelivery)
{
    DeviceListSettler settler(1000); // a shorter settle keeps this case quick
    settler.followEmiter();
    int notices = 0;
    QElapsedTimer sinceDelivery;
    qint64 firedAt = -1;
    QObject::connect(&settler, &DeviceListSettler::deviceTreeChanged, [&] {
        ++notices;
        firedAt = sinceDelivery.elapsed();
    });
    std::thread watcher([] { dj::notifyDeviceListChanged(); });
    watcher.join();
    QThread::msleep(1500); // busy: no events are processed
    EXPECT_EQ(notices, 0);
    QCoreApplication::processEvents(); // delivery
    sinceDelivery.start();
    ASSERT_TRUE(waitFor([&] { return notices == 1; }, 3000));
    // Counted from the notify call, the 1000 ms would be over before delivery and firedAt would be
    // near 0.
    EXPECT_GE(firedAt, 900);
}
