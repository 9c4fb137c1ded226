// The identity probe on the test clock: what counts as a reply, when it may come, and what a
// silent or chattering device leaves behind (what its last window collected).

#include "controllers_support.h"

#include "midi/MidiUtils.h"

#include <gtest/gtest.h>

namespace {

using dj::midi::MidiUtils;

const QString kPort = QStringLiteral("Ctl");

struct ProbeRig {
    ct::BackendRig backends;
    // Both stay -1, which the probe refuses, until the constructor has found the port's devices.
    int in = -1;
    int out = -1;
    ProbeRig()
    {
        // The probe blocks inside getSysex, so the test cannot step the clock for it. Auto-advance
        // lets test time pass while the probe waits.
        backends.clock.setAutoAdvance(true);
        backends.clock.advanceTo(1'600'000);   // 0.4 s before a whole second
        backends.midi.addPort(kPort);
        backends.midi.initialize();
        // The port shows up as separate input and output devices, each with its own index. The
        // probe needs one of each.
        for (int i = 0; i < backends.midi.countDevices(); ++i) {
            const auto info = backends.midi.deviceInfo(i);
            (info.input ? in : out) = i;
        }
    }
    QString probe() { return MidiUtils::getSysex(in, out); }
    // Compares whole messages, so another SysEx written to the port would not be counted as a
    // request.
    int requests() const
    {
        int n = 0;
        for (const auto& w : backends.midi.writes(kPort))
            n += w.sysex && w.bytes == MidiUtils::identityRequest() ? 1 : 0;
        return n;
    }
    qint64 now() const { return backends.clock.nowMicros(); }
};

TEST(IdentityProbe, RepliesThatCountAndOnesThatDoNot)
{
    const QByteArray reply = ct::identityReply(5);
    struct Case {
        const char* what;
        // Runs on a fresh rig before the probe and decides how the device will answer.
        std::function<void(ProbeRig&)> script;
        QString text;   // what the probe returns
        int requests;
    };
    const QString full = ct::identityReplyText(5);
    const Case cases[] = {
        {"a reply at once", [&](ProbeRig& r) { r.backends.midi.setIdentityReply(kPort, reply, 2'000); }, full, 1},
        {"a reply in the second window, without a second request",
         [&](ProbeRig& r) { r.backends.midi.setIdentityReply(kPort, reply, 900'000); }, full, 1},
        {"a reply to the second request only",
         [&](ProbeRig& r) {
             // The responder outlives this script call, so the counter has to be shared; a local
             // captured by reference would be gone when the probe writes.
             auto seen = std::make_shared<int>(0);
             r.backends.midi.setResponder(kPort, [seen, reply](dj::midi::FakeMidiBackend& b, const QString& p,
                                                                const dj::midi::FakeMidiBackend::Write& w) {
                 // The SysEx test comes first, so other writes do not advance the counter. The
                 // first request goes unanswered and the second gets the reply.
                 if (w.sysex && ++*seen == 2)
                     b.sendSysEx(p, reply);
             });
         },
         full, 2},
        // Eight bytes with 06 02 when the window ends are a reply, its F7 or not.
        {"a reply split over the window's end",
         [&](ProbeRig& r) {
             r.backends.midi.setResponder(kPort, [reply](dj::midi::FakeMidiBackend& b, const QString& p,
                                                         const dj::midi::FakeMidiBackend::Write& w) {
                 if (!w.sysex)
                     return;
                 // Seconds become microseconds, because the delivery times below are absolute
                 // times on the test clock and not delays.
                 const qint64 t = qint64(dj::midi::controllerClock().seconds() * 1e6);
                 b.sendSysEx(p, reply.left(8), t + 1'000);
                 // The rig starts 0.4 s before a whole second and this part comes 0.45 s after the
                 // request, behind the window's end. The probe has judged the first eight bytes by
                 // then, hence the expected 16 hex digits.
                 b.sendSysEx(p, reply.mid(8), t + 450'000);
             });
         },
         full.left(16), 1},
        {"a note first, then the reply",
         [&](ProbeRig& r) {
             r.backends.midi.setResponder(kPort, [reply](dj::midi::FakeMidiBackend& b, const QString& p,
                                                         const dj::midi::FakeMidiBackend::Write& w) {
                 if (!w.sysex)
                     return;
                 b.sendShortBytes(p, 0x90, 0x3C, 0x7F);
                 b.sendRaw(p, QByteArray::fromHex("3C7FF07E"));   // the reply starts mid-event
                 // The raw bytes above already delivered F0 7E behind two leftover bytes, so the
                 // SysEx continues from the third byte. Sending it whole would double the start.
                 b.sendSysEx(p, ct::identityReply(5).mid(2));
             });
         },
         full, 1},
        {"clock and active sensing between the parts of the reply",
         [&](ProbeRig& r) {
             r.backends.midi.setResponder(kPort, [reply](dj::midi::FakeMidiBackend& b, const QString& p,
                                                         const dj::midi::FakeMidiBackend::Write& w) {
                 if (!w.sysex)
                     return;
                 b.sendSysEx(p, reply.left(8));
                 // Real-time bytes may stand inside a SysEx. The probe has to drop them, or the
                 // text would differ from the full reply.
                 b.sendShortBytes(p, 0xF8, 0, 0);
                 b.sendShortBytes(p, 0xFE, 0, 0);
                 b.sendSysEx(p, reply.mid(8));
             });
         },
         full, 1},
        {"no reply at all", [](ProbeRig&) {}, QString(), 2},
        {"a stray F7 only",
         [](ProbeRig& r) {
             r.backends.midi.setResponder(kPort, [](dj::midi::FakeMidiBackend& b, const QString& p,
                                                    const dj::midi::FakeMidiBackend::Write& w) {
                 if (w.sysex)
                     b.sendRaw(p, QByteArray::fromHex("F7"));
             });
         },
         QString(), 2},
        {"a SysEx that is no identity reply",
         [](ProbeRig& r) {
             // The fifth byte is 03 where a reply has 02, so the probe keeps waiting and asks a
             // second time.
             r.backends.midi.setIdentityReply(kPort, QByteArray::fromHex("F07E0506030020300201040300000000F7"));
         },
         QString(), 2},   // it came in the third window; the fourth collected nothing
        {"a SysEx that is no identity reply, in the last window",
         [](ProbeRig& r) {
             auto seen = std::make_shared<int>(0);
             r.backends.midi.setResponder(kPort, [seen](dj::midi::FakeMidiBackend& b, const QString& p,
                                                        const dj::midi::FakeMidiBackend::Write& w) {
                 // Sent 1.2 s after the second request, this lands in the last window. The probe
                 // returns what that window collected even though it is no identity reply, so a
                 // non-empty text alone does not prove an identity.
                 if (w.sysex && ++*seen == 2)
                     b.sendSysEx(p, QByteArray::fromHex("F07E05060300F7"),
                                 qint64(dj::midi::controllerClock().seconds() * 1e6) + 1'200'000);
             });
         },
         QStringLiteral("F07E05060300F7"), 2},
        {"a reply too short to be one",
         [](ProbeRig& r) { r.backends.midi.setIdentityReply(kPort, QByteArray::fromHex("F07E050602F7")); }, QString(),
         2},
        {"a reply broken off by another message",
         [&](ProbeRig& r) {
             r.backends.midi.setResponder(kPort, [reply](dj::midi::FakeMidiBackend& b, const QString& p,
                                                         const dj::midi::FakeMidiBackend::Write& w) {
                 if (!w.sysex)
                     return;
                 b.sendSysEx(p, reply.left(8));
                 // Unlike the real-time bytes above, a channel message is not dropped. Its event
                 // enters the text as four bytes, B0 01 01 and a padding 00, between the two
                 // halves.
                 b.sendShortBytes(p, 0xB0, 0x01, 0x01);
                 b.sendSysEx(p, reply.mid(8));
             });
         },
         full.left(16) + QStringLiteral("B0010100") + full.mid(16), 1},   // taken as it came
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the clock, the recorded writes and the responder of one
        // case out of the next.
        ProbeRig rig;
        c.script(rig);
        const qint64 start = rig.now();
        const QString text = rig.probe();
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(rig.requests(), c.requests) << c.what;
        EXPECT_LE(rig.now() - start, 4'000'000) << c.what << ": four windows at most";
        // Both ports have to be closed again whatever the outcome, with a reply or after silence.
        EXPECT_EQ(rig.backends.midi.openInputs(kPort) + rig.backends.midi.openOutputs(kPort), 0) << c.what;
    }
}

TEST(IdentityProbe, DrainsOldInputAndRefusesMissingPorts)
{
    ProbeRig rig;
    // A reply that was waiting before the question is not the answer.
    rig.backends.midi.setResponder(kPort, [](dj::midi::FakeMidiBackend&, const QString&,
                                             const dj::midi::FakeMidiBackend::Write&) {});
    // Stamped with the present time, the reply is already due when the probe starts, so it has to
    // be thrown away before the request goes out.
    rig.backends.midi.sendSysEx(kPort, ct::identityReply(5), rig.now());
    EXPECT_TRUE(rig.probe().isEmpty());

    // A missing device on either side gives an empty text before anything is written. The count
    // below proves it: two writes are the two requests of the silent probe above.
    EXPECT_TRUE(MidiUtils::getSysex(-1, rig.out).isEmpty());
    EXPECT_TRUE(MidiUtils::getSysex(rig.in, -1).isEmpty());
    EXPECT_TRUE(rig.backends.midi.writes(kPort).size() == 2) << "only the probe above wrote";

    ProbeRig busy;
    // When the port cannot be opened the probe gives up without a request, instead of waiting
    // through its windows.
    busy.backends.midi.setOpenResult(kPort, dj::midi::MIDI_HOST_ERROR);
    EXPECT_TRUE(busy.probe().isEmpty());
    EXPECT_EQ(busy.requests(), 0);
}

TEST(IdentityProbe, AcceptedReplies)
{
    EXPECT_TRUE(MidiUtils::isIdentityReply(ct::identityReplyText(0)));
    EXPECT_TRUE(MidiUtils::isIdentityReply(QStringLiteral("F07E7F0602430201"))) << "8 bytes";
    EXPECT_TRUE(MidiUtils::isIdentityReply(QStringLiteral("F07D7F0602430201"))) << "bytes 3 and 4 alone count";
    // 14 hex digits are seven bytes, one below the least length, although 06 02 stands in its
    // place.
    EXPECT_FALSE(MidiUtils::isIdentityReply(QStringLiteral("F07E7F06024302"))) << "7 bytes";
    // Counted from 0, byte 3 is 06 but byte 4 is 03, which is enough to refuse it.
    EXPECT_FALSE(MidiUtils::isIdentityReply(QStringLiteral("F07E7F0603430201")));
}

} // namespace
