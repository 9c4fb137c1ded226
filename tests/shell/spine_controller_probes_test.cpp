// The start-up's controller probe: the sound-card check of a controller sees the devices the
// controller engine finds (here on its test backends).

#include "audio/device/ConsoleDetect.h"
#include "midi/MidiController.h"
#include "midi/backend/FakeControllerClock.h"
#include "midi/backend/FakeHidBackend.h"
#include "midi/backend/FakeMidiBackend.h"
#include "model/skin.h"
#include "shell/MainController.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using dj::audio::ConsoleDetect;

namespace {

TEST(ControllerProbes, SeeTheEnginesDevices)
{
    dj::midi::FakeMidiBackend midi;
    dj::midi::FakeHidBackend hid;
    dj::midi::FakeControllerClock clock;
    clock.setAutoAdvance(true);
    // The backends are shared by the whole process. The fakes are locals, so the previous set is
    // kept and put back before they go out of scope.
    const auto previous = dj::midi::ControllerBackends::install({&midi, &hid, &clock});

    QTemporaryDir root;
    const QString card = root.path() + QStringLiteral("/proc/asound/card3");
    ASSERT_TRUE(QDir().mkpath(card));
    QFile usbid(card + QStringLiteral("/usbid"));
    ASSERT_TRUE(usbid.open(QIODevice::WriteOnly));
    usbid.write("f00d:0001\n");
    usbid.close();
    ConsoleDetect::setSystemRoot(root.path());
    ConsoleDetect::setIdentityPatterns({QStringLiteral("F07E??06020020300201040300000000F7")});

    midi.addPort(QStringLiteral("Deck Console"), true, true, 3);
    midi.setIdentityReply(QStringLiteral("Deck Console"), QByteArray::fromHex("F07E0506020020300201040300000000F7"));
    dj::main::connectControllerProbes();
    EXPECT_TRUE(ConsoleDetect::isConsolePresent(QStringLiteral("f00d:0001")));

    // The card's presence is confirmed by any port that answers as one of the maker's
    // controllers, and by none that answers otherwise.
    dj::midi::MidiController::release();
    // The engine is released before the ports change, so that the next check finds the devices
    // anew and does not rely on those found earlier.
    midi.removePort(QStringLiteral("Deck Console"));
    midi.addPort(QStringLiteral("Other Console"), true, true, 4);
    midi.setIdentityReply(QStringLiteral("Other Console"), QByteArray::fromHex("F07E0506020020300201040300000000F7"));
    EXPECT_TRUE(ConsoleDetect::isConsolePresent(QStringLiteral("f00d:0001")));
    dj::midi::MidiController::release();
    // Differs from the pattern in one byte, 09 where 01 is expected, so the port still answers but
    // no longer confirms the card.
    midi.setIdentityReply(QStringLiteral("Other Console"), QByteArray::fromHex("F07E0506020020300209040300000000F7"));
    EXPECT_FALSE(ConsoleDetect::isConsolePresent(QStringLiteral("f00d:0001")));

    // The engine goes first, while the fakes it works with are still installed. The static
    // settings are then cleared one by one, as they would otherwise carry over into later tests.
    dj::midi::MidiController::release();
    ConsoleDetect::setMidiSource(nullptr);
    ConsoleDetect::setIdentityPatterns({});
    ConsoleDetect::setSystemRoot(QString());
    dj::model::skin::set_console_probe({});
    dj::midi::ControllerBackends::install(previous);
}

} // namespace
