// Input conversion: one event and one map entry to the UI action that reaches the engine, and
// the values of HID report fields.

#include "controllers_support.h"

#include "app/Console_conditions.h"
#include "app/bus/velocity_data.h"
#include "midi/MidiInputConverter.h"
#include "midi/RepeaterButtons.h"

#include <gtest/gtest.h>

namespace {

using dj::midi::MidiInputConverter;

// Packs the bytes in the order the converter expects, status lowest: B0 07 7F becomes 0x7F07B0.
quint32 msg(quint8 status, quint8 d1, quint8 d2)
{
    return quint32(status) | (quint32(d1) << 8) | (quint32(d2) << 16);
}

struct Rig {
    ct::BackendRig backends;
    dj::RepeaterButtons repeater{&backends.clock};
    QList<ct::EngineStandIn::Action> emitted;
    // The converter refers to the repeater and its callback writes to emitted, so both are
    // declared before it. Members are built in the order of their declaration.
    MidiInputConverter converter{repeater, [this](dj::UIActionEnum a, int ch, const dj::control_value& v) {
                                     emitted.append({a, ch, v});
                                 }};

    // A cycle is open before the first event. Tests that need other cycle settings call beginCycle
    // again.
    Rig() { converter.beginCycle(false, 0, false, nullptr); }
    // The optional next event is what the converter may look at to find the low part of a 14-bit
    // pair. Null means the event is the last of its cycle.
    void midi(const dj::ConsoleAction& e, quint32 m, const quint32* next = nullptr)
    {
        MidiInputConverter::Event ev{m, nullptr, 0};
        MidiInputConverter::Event n{next ? *next : 0u, nullptr, 0};
        converter.convert(e, ev, next ? &n : nullptr);
    }
};

// An absolute control on B0 07 for channel 1 whose travel runs from min to max.
dj::ConsoleAction fader(int min, int max, dj::UIActionEnum action = dj::UI_crossfader)
{
    return ct::entryFor(ct::midiControl(QStringLiteral("F"), QStringLiteral("B0 07 {value}"), dj::MESSAGE_interval, {},
                                        min, max),
                        action, 1);
}

TEST(InputConversion, IntervalScalesFromMinToMax)
{
    struct Case {
        int min, max, value;
        double number;
    };
    // The full scale is 32766, which is 258 for each of 127 steps, so 62 gives 15996. 63 and 64
    // would give 16254 and 16512, but both are set to the exact centre, 16383, since 127 steps
    // have no middle one.
    const Case cases[] = {
        {0, 127, 127, 32766}, {0, 127, 0, 0}, {0, 127, 63, 16383}, {0, 127, 64, 16383}, {0, 127, 62, 15996},
        // A fader whose travel starts above 0 reaches both ends and no further.
        {10, 100, 10, 0}, {10, 100, 100, 32766}, {10, 100, 5, 0}, {10, 100, 120, 32766}, {10, 100, 55, 16383},
        // No width at all: from its top on it is full, below it nothing; nothing divides by 0.
        {64, 64, 64, 32766}, {64, 64, 63, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.midi(fader(c.min, c.max), msg(0xB0, 0x07, quint8(c.value)));
        ASSERT_EQ(rig.emitted.size(), 1) << c.min << ".." << c.max << " value " << c.value;
        EXPECT_EQ(rig.emitted[0].value.kind, dj::VALUE_set);
        EXPECT_DOUBLE_EQ(rig.emitted[0].value.number, c.number) << c.min << ".." << c.max << " value " << c.value;
        // Even the bottom of the travel counts as pressed; an interval has no release.
        EXPECT_TRUE(rig.emitted[0].value.pressed);
    }
}

TEST(InputConversion, FourteenBitPairs)
{
    dj::ConsoleAction e = fader(0, 127);
    dj::ConsoleMessage lsb;
    lsb.message = QStringLiteral("B0 27 {value}");
    // The presence of a low-part input is what makes the control a 14-bit one.
    e.control.lsbit_inputs.append(lsb);
    struct Case {
        quint8 high, low;
        double number;
    };
    // The pair forms high * 128 + low, and each step is worth 2, so 0 and 1 give 2. 0x40 00 is
    // 8192 and 0x3F 7F is 8191; these two middle values both land on the centre, 16383.
    for (const Case& c : {Case{0x40, 0x00, 16383}, Case{0x3F, 0x7F, 16383}, Case{0x7F, 0x7F, 32766}, Case{0, 1, 2}}) {
        Rig rig;
        const quint32 next = msg(0xB0, 0x27, c.low);
        rig.midi(e, msg(0xB0, 0x07, c.high), &next);
        ASSERT_EQ(rig.emitted.size(), 1);
        EXPECT_DOUBLE_EQ(rig.emitted[0].value.number, c.number);
    }
    // Without its partner the high part is a 7-bit value.
    Rig alone;
    // The data byte fits the low part but the status is 90 and not B0, so this event is no
    // partner.
    const quint32 other = msg(0x90, 0x27, 1);
    alone.midi(e, msg(0xB0, 0x07, 0x7F), &other);
    ASSERT_EQ(alone.emitted.size(), 1);
    EXPECT_DOUBLE_EQ(alone.emitted[0].value.number, 32766);
    EXPECT_FALSE(alone.converter.carryRequested()) << "only the cycle's last event is carried";
    // The high part that ends a cycle goes as a 7-bit value now, and its cycle is asked to
    // carry it into the next one; a control without a low part is never carried.
    Rig last;
    last.midi(e, msg(0xB0, 0x07, 0x40));
    ASSERT_EQ(last.emitted.size(), 1);
    EXPECT_DOUBLE_EQ(last.emitted[0].value.number, 16383);
    EXPECT_TRUE(last.converter.carryRequested());
    Rig plain;
    plain.midi(fader(0, 127), msg(0xB0, 0x07, 0x40));
    EXPECT_FALSE(plain.converter.carryRequested());
}

TEST(InputConversion, Encoders)
{
    dj::ConsoleAction e = ct::entryFor(
        ct::midiControl(QStringLiteral("E"), QStringLiteral("B0 10 {value}"), dj::MESSAGE_interval), dj::UI_pitch, 1);
    // A reference into the entry, so the settings changed in the loop below reach the entry that
    // is converted.
    dj::InputConsoleMessage& in = e.control.inputs[0];
    in.incremental = true;
    in.increment_from = 0x01;
    in.increment_to = 0x3F;
    // The range runs downwards: 0x7F is one step back, 0x7E two and 0x40 sixty-four.
    in.decrement_from = 0x7F;
    in.decrement_to = 0x40;
    struct Case {
        quint8 value;
        int steps;
        bool inverted;
        dj::UIValueEnum kind;
        double number;
    };
    // The number is steps / steps per turn * 32766: one step of 128 gives 255.984375, two give
    // 511.96875 and 64 give 16383. Inverting changes the sign and leaves the kind as it was. With
    // 0 steps per turn the result is the same as with 128.
    const Case cases[] = {
        {0x01, 128, false, dj::VALUE_increment, 255.984375},
        {0x7E, 128, false, dj::VALUE_decrement, 511.96875},
        {0x40, 128, false, dj::VALUE_decrement, 16383},
        {0x01, 128, true, dj::VALUE_increment, -255.984375},
        {0x03, 64, false, dj::VALUE_increment, 3.0 / 64 * 32766},
        {0x01, 0, false, dj::VALUE_increment, 255.984375},   // no steps per turn divides by nothing
        {0x00, 128, false, dj::VALUE_auto, 0},               // in neither range: the value as mapped
    };
    for (const Case& c : cases) {
        Rig rig;
        in.steps_per_turn = c.steps;
        in.inverted = c.inverted;
        rig.midi(e, msg(0xB0, 0x10, c.value));
        ASSERT_EQ(rig.emitted.size(), 1) << int(c.value);
        EXPECT_EQ(rig.emitted[0].value.kind, c.kind) << int(c.value);
        EXPECT_DOUBLE_EQ(rig.emitted[0].value.number, c.number) << int(c.value);
        EXPECT_TRUE(rig.emitted[0].value.pressed);
    }
}

TEST(InputConversion, TogglesPadsAndReleases)
{
    // A button: only its max is a press; a release reaches the engine only when temporary.
    dj::ConsoleAction play = ct::entryFor(
        ct::midiControl(QStringLiteral("P"), QStringLiteral("90 0B {value}"), dj::MESSAGE_toggle), dj::UI_play, 1);
    Rig rig;
    rig.midi(play, msg(0x90, 0x0B, 0x7F));
    rig.midi(play, msg(0x90, 0x0B, 0x00));
    // 0x40 is neither the top nor the bottom of the range, and it must not start the deck a second
    // time.
    rig.midi(play, msg(0x90, 0x0B, 0x40));
    ASSERT_EQ(rig.emitted.size(), 1);
    EXPECT_TRUE(rig.emitted[0].value.pressed);
    // The same release that was dropped above now goes through, because the entry acts just as
    // long as the button is held.
    play.value.temporary = true;
    rig.midi(play, msg(0x90, 0x0B, 0x00));
    ASSERT_EQ(rig.emitted.size(), 2);
    EXPECT_FALSE(rig.emitted[1].value.pressed);

    // A hot cue pad: velocity from its range, and its release is always sent.
    dj::ConsoleAction cue = ct::entryFor(
        ct::midiControl(QStringLiteral("C"), QStringLiteral("99 24 {value}"), dj::MESSAGE_pad_interval), dj::UI_hot_cue, 1);
    Rig pads;
    pads.midi(cue, msg(0x99, 0x24, 127));
    // The entry is not temporary, yet the release is sent, with velocity 0.
    pads.midi(cue, msg(0x99, 0x24, 0));
    ASSERT_EQ(pads.emitted.size(), 2);
    EXPECT_TRUE(pads.emitted[0].value.pressed);
    EXPECT_EQ(pads.emitted[0].value.extra.value<dj::velocity_data>().velocity, 32766);
    EXPECT_TRUE(pads.emitted[0].value.extra.value<dj::velocity_data>().has_velocity);
    EXPECT_FALSE(pads.emitted[1].value.pressed);
    EXPECT_EQ(pads.emitted[1].value.extra.value<dj::velocity_data>().velocity, 0);

    // A sampler pad with velocity: half a hit is half the scale.
    dj::ConsoleAction sample = ct::entryFor(
        ct::midiControl(QStringLiteral("S"), QStringLiteral("99 30 {value}"), dj::MESSAGE_pad_interval, {}, 1, 127),
        dj::UI_sample_play, 1001);
    // With this flag the hit is scaled over the control's own range, 1 to 127: 64 gives (64 - 1) /
    // (127 - 1), exactly half, or 16383.
    sample.control.inputs[0].velocity = true;
    Rig velocity;
    velocity.midi(sample, msg(0x99, 0x30, 64));
    ASSERT_EQ(velocity.emitted.size(), 1);
    EXPECT_EQ(velocity.emitted[0].value.extra.value<dj::velocity_data>().velocity, int(63.0 / 126 * 32766));

    // Scratch releases are inverted like presses; seek carries whether it came from a button.
    dj::ConsoleAction scratch = ct::entryFor(
        ct::midiControl(QStringLiteral("J"), QStringLiteral("90 20 {value}"), dj::MESSAGE_toggle), dj::UI_scratch, 1,
        ct::setValue(1000));
    // The mapped 1000 is mirrored on the full scale, 32766 - 1000 = 31766. Were the release left
    // as it was, press and release would name different values.
    scratch.control.inputs[0].inverted = true;
    Rig touch;
    touch.midi(scratch, msg(0x90, 0x20, 0));
    ASSERT_EQ(touch.emitted.size(), 1);
    EXPECT_DOUBLE_EQ(touch.emitted[0].value.number, 32766 - 1000) << "the release is inverted as a press is";
    dj::ConsoleAction seek = fader(0, 127, dj::UI_seek);
    Rig seeking;
    seeking.midi(seek, msg(0xB0, 0x07, 10));
    ASSERT_EQ(seeking.emitted.size(), 1);
    // The extra value is false because a fader moved the position, not a button.
    EXPECT_EQ(seeking.emitted[0].value.extra, QVariant(false));
}

TEST(InputConversion, ConditionsAndTakeover)
{
    dj::ConsoleAction play = ct::entryFor(
        ct::midiControl(QStringLiteral("P"), QStringLiteral("90 0B {value}"), dj::MESSAGE_toggle), dj::UI_play, 1);
    // The first entry asks for 0, which the state -1 meets and 1 does not. The second asks for 2,
    // which neither 3 nor -1 meets. Both have to hold before the button fires.
    play.conditions = {0, 2, -1, -1};
    play.takeover = true;
    const auto setState = [](int k, int state) {
        // The condition states are global to the program and guarded by this mutex, so they are
        // written under the lock.
        QMutexLocker lock(&dj::Console_conditions.mutex);
        dj::Console_conditions.conditions[size_t(k)].state = state;
    };
    struct Case {
        int state1, state2;
        bool fires;
    };
    for (const Case& c : {Case{-1, 2, true}, Case{1, 2, false}, Case{-1, 3, false}, Case{-1, -1, false}}) {
        Rig rig;
        setState(0, c.state1);
        setState(1, c.state2);
        // The states are set before the cycle begins, and the first argument, false in the rig's
        // own constructor, is true here.
        rig.converter.beginCycle(true, 0, false, nullptr);
        rig.midi(play, msg(0x90, 0x0B, 0x7F));
        ASSERT_EQ(rig.emitted.size(), c.fires ? 1 : 0) << c.state1 << " " << c.state2;
        if (c.fires)
            EXPECT_TRUE(rig.emitted[0].value.takeover);
    }
    // The states outlive this test, so they go back to -1; otherwise entries with conditions in
    // later tests would meet these leftovers.
    setState(0, -1);
    setState(1, -1);

    // A condition button without a value is pressed and released; with one only pressed.
    for (bool withValue : {false, true}) {
        Rig rig;
        dj::ConsoleAction cond = ct::entryFor(
            ct::midiControl(QStringLiteral("K"), QStringLiteral("90 40 {value}"), dj::MESSAGE_toggle),
            dj::UI_condition_one, 0, withValue ? ct::setValue(2) : dj::control_value());
        // Without a value both press and release are sent, so the condition can end with the
        // button. With a value the press alone sets it, and the release is dropped.
        rig.midi(cond, msg(0x90, 0x40, 0x7F));
        rig.midi(cond, msg(0x90, 0x40, 0x00));
        EXPECT_EQ(rig.emitted.size(), withValue ? 1 : 2);
    }
}

TEST(InputConversion, HeldPitchAndBrowseRepeats)
{
    dj::ConsoleAction pitch = ct::entryFor(
        ct::midiControl(QStringLiteral("PB"), QStringLiteral("90 11 {value}"), dj::MESSAGE_toggle), dj::UI_pitch, 1);
    Rig rig;
    rig.midi(pitch, msg(0x90, 0x11, 0x7F));
    std::vector<int> cycles;
    for (int cycle = 0; cycle < 100; ++cycle) {
        const qsizetype before = rig.emitted.size();
        // Held buttons repeat by counted cycles and not by time, so the clock is never moved here.
        rig.converter.endOfCycle();
        if (rig.emitted.size() > before)
            cycles.push_back(cycle);
    }
    // Cycles are counted from 0, so the first step comes with the 31st call, and each one after
    // that is 31 calls later.
    EXPECT_EQ(cycles, (std::vector<int>{30, 61, 92})) << "the press itself sends nothing";
    rig.midi(pitch, msg(0x90, 0x11, 0x00));
    // Counted after the release, so anything the release itself sends is not taken for a repeat.
    // The 40 cycles that follow are longer than the gap of 31.
    const qsizetype afterRelease = rig.emitted.size();
    for (int cycle = 0; cycle < 40; ++cycle)
        rig.converter.endOfCycle();
    EXPECT_EQ(rig.emitted.size(), afterRelease);

    dj::ConsoleAction browse = ct::entryFor(
        ct::midiControl(QStringLiteral("BR"), QStringLiteral("90 12 {value}"), dj::MESSAGE_toggle), dj::UI_browser_up_down,
        0, ct::setValue(1));
    Rig b;
    b.midi(browse, msg(0x90, 0x12, 0x7F));
    ASSERT_EQ(b.emitted.size(), 1) << "sent at the press";
    std::vector<int> at;
    // Counted from 1, so the number is also the distance from the press, and the first gap can be
    // measured from 0.
    for (int cycle = 1; cycle <= 300; ++cycle) {
        const qsizetype before = b.emitted.size();
        b.converter.endOfCycle();
        if (b.emitted.size() > before)
            at.push_back(cycle);
    }
    std::vector<int> gaps;
    for (size_t i = 0; i < at.size(); ++i)
        gaps.push_back(at[i] - (i ? at[i - 1] : 0));
    ASSERT_GE(gaps.size(), 10u);
    // The gap starts at 36 cycles, shrinks by 3 with each repeat and stays at 15. These ten take
    // 234 cycles, so the 300 above are enough.
    EXPECT_EQ(std::vector<int>(gaps.begin(), gaps.begin() + 10), (std::vector<int>{36, 33, 30, 27, 24, 21, 18, 15, 15, 15}));

    // A knob mapped to browsing sends nothing.
    Rig knob;
    // An absolute position has no press to repeat, so the browser action is dropped instead of
    // scrolling with each movement.
    knob.midi(fader(0, 127, dj::UI_browser_up_down), msg(0xB0, 0x07, 3));
    EXPECT_TRUE(knob.emitted.isEmpty());
}

TEST(InputConversion, RepeatedButtonsGoThroughTheRepeater)
{
    dj::ConsoleAction next = ct::entryFor(
        ct::midiControl(QStringLiteral("NEXT"), QStringLiteral("90 13 {value}"), dj::MESSAGE_toggle), dj::UI_select, 1);
    // In milliseconds, while the test clock counts microseconds: 250 here is 250'000 there.
    next.control.inputs[0].repeat_interval = 250;
    Rig rig;
    rig.midi(next, msg(0x90, 0x13, 0x7F));
    ASSERT_EQ(rig.emitted.size(), 1);
    // The press is sent at once and also enters the button in the repeater under its control's
    // name.
    ASSERT_TRUE(rig.repeater.entries.contains(QStringLiteral("NEXT")));
    EXPECT_EQ(rig.repeater.sendMessages(), nullptr);
    rig.backends.clock.advance(250'000);
    EXPECT_EQ(rig.repeater.sendMessages(), nullptr) << "due only once the interval has passed";
    rig.backends.clock.advance(1'000);
    // Points to the repeater's entry, so it is read before the release below takes that entry out.
    const dj::ConsoleAction* due = rig.repeater.sendMessages();
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->value.extra.toInt(), 250);
    // Handing the action out starts a new interval, so it is not due again at once.
    EXPECT_EQ(rig.repeater.sendMessages(), nullptr);
    rig.midi(next, msg(0x90, 0x13, 0x00));
    EXPECT_TRUE(rig.repeater.entries.isEmpty());

    // Two held buttons are handed out in name order.
    dj::RepeaterButtons two(&rig.backends.clock);
    dj::ConsoleAction a = next, bEntry = next;
    // The name is the key of the repeater's entries. Left as copies of NEXT, both would share a
    // key.
    a.control.name = QStringLiteral("A1");
    bEntry.control.name = QStringLiteral("B1");
    // The repeater takes the interval from the action's extra value, so the 20 ms below put both
    // buttons past their 10.
    a.value.extra = 10;
    bEntry.value.extra = 10;
    // Added in reverse, so the order below cannot come from the order of adding. Each call hands
    // out one action.
    two.addAction(bEntry);
    two.addAction(a);
    rig.backends.clock.advance(20'000);
    EXPECT_EQ(two.sendMessages()->control.name, QStringLiteral("A1"));
    EXPECT_EQ(two.sendMessages()->control.name, QStringLiteral("B1"));
    EXPECT_EQ(two.sendMessages(), nullptr);
}

// ---- HID fields

TEST(HidInputFields, ValuesOnlyWhenTheyChange)
{
    const auto field = [](int rid, int offset, int length, bool incremental = false) {
        dj::InputConsoleMessage in;
        in.hid_field.setReportID(rid);
        // Bits are counted from the start of the report with its id byte included, so the first
        // bit of data is 8.
        in.hid_field.setBitOffeset(offset);
        in.hid_field.setBitLength(length);
        in.incremental = incremental;
        in.min = 0;
        in.max = 255;
        in.increment_from = 1;
        in.decrement_from = 255;
        return in;
    };
    const auto value = [](const dj::InputConsoleMessage& in, QByteArray report, QHash<int, QByteArray>* previous) {
        // The report is the lambda's own copy, so the pointer stays valid during the call. Without
        // a previous report there is nothing to compare, and a plain field gives its value each
        // time.
        return MidiInputConverter::getValueFromHIDBuffer(reinterpret_cast<const unsigned char*>(report.constData()),
                                                         int(report.size()), &in, false, previous);
    };
    QHash<int, QByteArray> previous;
    // Previous reports are kept by report id and hold the id byte too, so the offsets fit both
    // reports.
    previous.insert(1, QByteArray::fromHex("010000"));
    // Bit 11 is bit 3 of byte 1, mask 0x08, so 01 08 00 sets it.
    const dj::InputConsoleMessage button11 = field(1, 11, 1);
    EXPECT_EQ(value(button11, QByteArray::fromHex("010800"), &previous), 1);
    previous.insert(1, QByteArray::fromHex("010800"));
    EXPECT_EQ(value(button11, QByteArray::fromHex("010800"), &previous), -1) << "no change, no value";
    // Going from 08 to 09 changes bit 8 alone, so the field at bit 11 stays silent though the
    // report is new. The field at bit 8 gives 1 for the same report.
    EXPECT_EQ(value(button11, QByteArray::fromHex("010900"), &previous), -1);
    EXPECT_EQ(value(field(1, 8, 1), QByteArray::fromHex("010900"), &previous), 1);

    // The lower byte comes first: 34 12 is read as 0x1234.
    EXPECT_EQ(value(field(2, 16, 16), QByteArray::fromHex("02003412"), nullptr), 0x1234);
    // A field of whole bytes is read from its byte on, the bits below its offset kept; a field
    // within a byte is its own bits shifted down, and reads nothing of the byte after.
    EXPECT_EQ(value(field(2, 9, 16), QByteArray::fromHex("02682400"), nullptr), 0x2468);
    // Bit 13 is bit 5 of byte 1, so 0xE0 shifted down by 5 gives 7. The field would run on into
    // the next byte, but the 07 there adds nothing.
    EXPECT_EQ(value(field(2, 13, 6), QByteArray::fromHex("02E007"), nullptr), 0x07);
    // Bit 10 is bit 2 of byte 1: 0x1C shifted down by 2 is 7, which fills the three bits.
    EXPECT_EQ(value(field(2, 10, 3), QByteArray::fromHex("021C"), nullptr), 0x07);
    EXPECT_EQ(value(field(2, 8, 17), QByteArray::fromHex("02010203"), nullptr), 0x030201)
        << "17 bits take three bytes";
    EXPECT_EQ(value(field(2, 8, 17), QByteArray::fromHex("020102"), nullptr), -1) << "and the report holds two";
    EXPECT_EQ(value(field(2, 40, 8), QByteArray::fromHex("0200000000"), nullptr), -1) << "outside the report";
    EXPECT_EQ(value(field(3, 8, 8), QByteArray::fromHex("0200"), nullptr), -1) << "another report id";
    // An id above 0x7F would be negative as a signed char, so it has to be compared as an unsigned
    // byte.
    EXPECT_EQ(value(field(0x85, 8, 8), QByteArray::fromHex("8507"), nullptr), 7);

    struct Wrap {
        int previous, current, result;
    };
    // An encoder field gives the distance from the last report, wrapped at 256: from 255 to 1 is
    // -254 + 256 = 2, and one step back from 0 is 255, which is where the decrement range starts.
    // No movement gives -1.
    for (const Wrap& w : {Wrap{10, 13, 3}, Wrap{255, 1, 2}, Wrap{0, 255, 255}, Wrap{100, 100, -1}}) {
        QHash<int, QByteArray> last;
        // A report of two bytes: the id 4 and the encoder's position, at bit offset 8.
        last.insert(4, QByteArray(1, char(4)) + char(w.previous));
        EXPECT_EQ(value(field(4, 8, 8, true), QByteArray(1, char(4)) + char(w.current), &last), w.result)
            << w.previous << " to " << w.current;
    }
    EXPECT_EQ(value(field(4, 8, 8, true), QByteArray::fromHex("0405"), nullptr), -1)
        << "an encoder's first report has nothing to compare with";
}

} // namespace
