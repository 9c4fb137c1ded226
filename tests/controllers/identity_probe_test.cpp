// The identity probe on the test clock: what counts as a reply, when it may come, and what a
// silent or chattering device leaves behind.

#include "controllers_support.h"

#include "midi/MidiUtils.h"

#include <gtest/gtest.h>

namespace {

using dj::midi::MidiUtils;

const QString kPort = QStringLiteral("Ctl");

struct ProbeRig {
    ct::BackendRig backends;
    int in = -1;
    int out = -1;
    ProbeRig()
    {
        backends.clock.setAutoAdvance(true);
        backends.clock.advanceTo(1'600'000);   // 0.4 s before a whole second
        backends.midi.addPort(kPort);
        backends.midi.initialize();
        for (int i = 0; i < backends.midi.countDevices(); ++i) {
            const auto info = backends.midi.deviceInfo(i);
            (info.input ? in : out) = i;
        }
    }
    QString probe() { return MidiUtils::getSysex(in, out); }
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
        std::function<void(ProbeRig&)> script;
        bool answered;
        int requests;
    };
    const Case cases[] = {
        {"a reply at once", [&](ProbeRig& r) { r.backends.midi.setIdentityReply(kPort, reply, 2'000); }, true, 1},
        {"a reply in the second window, without a second request",
         [&](ProbeRig& r) { r.backends.midi.setIdentityReply(kPort, reply, 900'000); }, true, 1},
        {"a reply to the second request only",
         [&](ProbeRig& r) {
             auto seen = std::make_shared<int>(0);
             r.backends.midi.setResponder(kPort, [seen, reply](dj::midi::FakeMidiBackend& b, const QString& p,
                                                                const dj::midi::FakeMidiBackend::Write& w) {
                 if (w.sysex && ++*seen == 2)
                     b.sendSysEx(p, reply);
             });
         },
         true, 2},
        {"a reply split over the window's end",
         [&](ProbeRig& r) {
             r.backends.midi.setResponder(kPort, [reply](dj::midi::FakeMidiBackend& b, const QString& p,
                                                         const dj::midi::FakeMidiBackend::Write& w) {
                 if (!w.sysex)
                     return;
                 const qint64 t = qint64(dj::midi::controllerClock().seconds() * 1e6);
                 b.sendSysEx(p, reply.left(8), t + 1'000);
                 b.sendSysEx(p, reply.mid(8), t + 450'000);
             });
         },
         true, 1},
        {"a note first, then the reply",
         [&](ProbeRig& r) {
             r.backends.midi.setResponder(kPort, [reply](dj::midi::FakeMidiBackend& b, const QString& p,
                                                         const dj::midi::FakeMidiBackend::Write& w) {
                 if (!w.sysex)
                     return;
                 b.sendShortBytes(p, 0x90, 0x3C, 0x7F);
                 b.sendRaw(p, QByteArray::fromHex("3C7FF07E"));   // the reply starts mid-event
                 b.sendSysEx(p, ct::identityReply(5).mid(2));
             });
         },
         true, 1},
        {"no reply at all", [](ProbeRig&) {}, false, 2},
        {"a stray F7 only",
         [](ProbeRig& r) {
             r.backends.midi.setResponder(kPort, [](dj::midi::FakeMidiBackend& b, const QString& p,
                                                    const dj::midi::FakeMidiBackend::Write& w) {
                 if (w.sysex)
                     b.sendRaw(p, QByteArray::fromHex("F7"));
             });
         },
         false, 2},
        {"a SysEx that is no identity reply",
         [](ProbeRig& r) {
             r.backends.midi.setIdentityReply(kPort, QByteArray::fromHex("F07E0506030020300201040300000000F7"));
         },
         false, 2},
        {"a reply too short to be one",
         [](ProbeRig& r) { r.backends.midi.setIdentityReply(kPort, QByteArray::fromHex("F07E050602F7")); }, false, 2},
        {"a reply broken off by another message",
         [&](ProbeRig& r) {
             r.backends.midi.setResponder(kPort, [reply](dj::midi::FakeMidiBackend& b, const QString& p,
                                                         const dj::midi::FakeMidiBackend::Write& w) {
                 if (!w.sysex)
                     return;
                 b.sendSysEx(p, reply.left(8));
                 b.sendShortBytes(p, 0xB0, 0x01, 0x01);
                 b.sendSysEx(p, reply.mid(8));
             });
         },
         false, 2},
    };
    for (const Case& c : cases) {
        ProbeRig rig;
        c.script(rig);
        const qint64 start = rig.now();
        const QString text = rig.probe();
        EXPECT_EQ(text, c.answered ? ct::identityReplyText(5) : QString()) << c.what;
        EXPECT_EQ(rig.requests(), c.requests) << c.what;
        EXPECT_LE(rig.now() - start, 4'000'000) << c.what << ": four windows at most";
        EXPECT_EQ(rig.backends.midi.openInputs(kPort) + rig.backends.midi.openOutputs(kPort), 0) << c.what;
    }
}

TEST(IdentityProbe, DrainsOldInputAndRefusesMissingPorts)
{
    ProbeRig rig;
    // A reply that was waiting before the question is not the answer.
    rig.backends.midi.setResponder(kPort, [](dj::midi::FakeMidiBackend&, const QString&,
                                             const dj::midi::FakeMidiBackend::Write&) {});
    rig.backends.midi.sendSysEx(kPort, ct::identityReply(5), rig.now());
    EXPECT_TRUE(rig.probe().isEmpty());

    EXPECT_TRUE(MidiUtils::getSysex(-1, rig.out).isEmpty());
    EXPECT_TRUE(MidiUtils::getSysex(rig.in, -1).isEmpty());
    EXPECT_TRUE(rig.backends.midi.writes(kPort).size() == 2) << "only the probe above wrote";

    ProbeRig busy;
    busy.backends.midi.setOpenResult(kPort, dj::midi::MIDI_HOST_ERROR);
    EXPECT_TRUE(busy.probe().isEmpty());
    EXPECT_EQ(busy.requests(), 0);
}

TEST(IdentityProbe, AcceptedReplies)
{
    EXPECT_TRUE(MidiUtils::isIdentityReply(ct::identityReply(0)));
    EXPECT_TRUE(MidiUtils::isIdentityReply(QByteArray::fromHex("F07E7F0602430201040000000001F7"))) << "15 bytes";
    EXPECT_FALSE(MidiUtils::isIdentityReply(QByteArray::fromHex("F07D7F0602430201040000000001F7")));
    EXPECT_FALSE(MidiUtils::isIdentityReply(QByteArray::fromHex("F07E7F0602430281040000000001F7")));
    EXPECT_FALSE(MidiUtils::isIdentityReply(QByteArray::fromHex("F07E7F060243020104000000000100")));
}

} // namespace
