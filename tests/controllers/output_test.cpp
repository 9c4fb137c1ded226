// Output devices: message encoding, repeat suppression, the feedback rules, the jog ring,
// master displays, start and exit messages, and the outputs after a settings change (the
// level meters are tested on the controller engine's road, in manager_test).

#include "controllers_support.h"

#include "app/app_settings.h"
#include "app/bus/AudioProperty.h"
#include "app/bus/audiotypes.h"
#include "app/bus/deck_reports.h"
#include "app/bus/effect_reports.h"
#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "app/panels.h"
#include "midi/MidiOutputDevice.h"
#include "midi/MidiUtils.h"
#include "midi/display_json.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using dj::midi::MidiOutputDevice;

// Port name shared by the rigs and tests here: writes are looked up by it, so a device whose id
// was built for another name would not show up in the checks.
const QString kPort = QStringLiteral("Ctl");

// Packs the two readings a volume-like report carries. The continuous output is scaled from
// ui_value, which runs from 0 to 32766, while an entry with a range is judged by value.
// prop(16383, -6) therefore gives a half-way knob together with a lower-bound test at -6.
QVariant prop(double ui, double value = 0)
{
    dj::AudioProp p;
    p.ui_value = ui;
    p.value = value;
    return QVariant::fromValue(p);
}

// A controller whose entries are given; each entry's output goes to its own note, so the
// written messages tell the entries apart.
struct OutputRig {
    // Declared before the device on purpose: members are destroyed in reverse order, so the device
    // goes first and its fake port and clock still exist while it shuts down.
    ct::BackendRig backends;
    dj::console_id id = ct::portId(kPort, ct::identityReplyText(0));
    std::unique_ptr<MidiOutputDevice> device;

    // The order of the steps matters. The port is there before the backend is initialized, and the
    // entries are in the global settings before the device is built, because the constructor gets
    // only the id and finds its entries under it. Whatever the device writes while starting is
    // cleared at the end, so a test sees only what it caused itself.
    explicit OutputRig(const QList<dj::ConsoleAction>& entries, bool master = false)
    {
        backends.midi.addPort(kPort);
        backends.midi.initialize();
        // The settings object is global and outlives the rig, so a new rig replaces the entry list
        // stored under its id instead of starting from empty settings.
        dj::global_settings.update([&](dj::app_settings_values& v) { v.midi_actions[id] = entries; });
        device = std::make_unique<MidiOutputDevice>(id, nullptr, QStringList(), QStringList(), master, nullptr);
        backends.midi.clearWrites();
    }
    // Returns the port's writes in order as upper-case hex with blanks, short messages and SysEx
    // alike, so an expectation reads like the mapping text: "90 0B 7F".
    QList<QByteArray> sent() const
    {
        QList<QByteArray> out;
        for (const auto& w : backends.midi.writes(kPort))
            out << w.bytes.toHex(' ').toUpper();
        return out;
    }
    // Calls the device's handler directly instead of going through a signal, so any output is
    // already in the fake port's list when this returns.
    void property(dj::AUDIOEnum p, int channel, const QVariant& payload = QVariant())
    {
        device->received_audio_property_changed(p, channel, payload);
    }
};

// An LED entry on note `note`: toggle output "90 <note> {value}".
dj::ConsoleAction led(dj::UIActionEnum action, int channel, int note, const dj::control_value& v = dj::control_value())
{
    // The note goes into the text as two hex digits: note 1 gives "90 01 {value}" and 0x20 gives
    // "90 20 {value}". The control's name uses the same number in decimal, L32 for 0x20.
    const QString t = QStringLiteral("90 %1 {value}").arg(note, 2, 16, QLatin1Char('0'));
    return ct::entryFor(ct::midiControl(QStringLiteral("L%1").arg(note), QString(), dj::MESSAGE_toggle, {t}), action,
                        channel, v);
}

dj::control_value numberValue(double n)
{
    return ct::setValue(n);
}

// The last value each note received since the last clear (-1 none).
QMap<int, int> lastByNote(const QList<dj::midi::FakeMidiBackend::Write>& writes)
{
    // A short message is packed with the status in the lowest byte, the note above it and the
    // value in the third byte, so 0x7F0190 reads as note 1, value 127. Later writes overwrite
    // earlier ones. The status is not looked at, so two messages with the same second byte share
    // one key. Callers supply the -1 for a note that is missing from the map.
    QMap<int, int> m;
    for (const auto& w : writes)
        if (!w.sysex)
            m[int((w.message >> 8) & 0xFF)] = int((w.message >> 16) & 0xFF);
    return m;
}

TEST(OutputEncoding, ValuesChannelsAndRepeats)
{
    // The 0 to 32766 scale maps to 0 to 127, which is 258 UI units for a MIDI step. 16383 comes to
    // 63.5 and rounds up to 64, 258 gives exactly 1, and input outside the scale is clamped to the
    // nearest end.
    EXPECT_EQ(dj::midi::MIDIValueFromUIValue(0), 0);
    EXPECT_EQ(dj::midi::MIDIValueFromUIValue(32766), 127);
    EXPECT_EQ(dj::midi::MIDIValueFromUIValue(16383), 64);
    EXPECT_EQ(dj::midi::MIDIValueFromUIValue(-100), 0);
    EXPECT_EQ(dj::midi::MIDIValueFromUIValue(40000), 127);
    EXPECT_EQ(dj::midi::MIDIValueFromUIValue(258), 1);

    // One encoding case: the output's message template, its min and max, the controller's channel
    // (-1 when the identity text gives none), the 0 to 127 value sent, and the bytes expected on
    // the port.
    struct Case {
        const char* templ;
        int min, max, channel, value;
        const char* bytes;
    };
    // The value is spread over the output's own min to max: with 16 to 32, 64 becomes 16 + 64 * 16
    // / 127, about 24, which is hex 18. A {channelN} placeholder adds N - 1 to the controller's
    // channel, so channel 5 with {channel1} gives B5, while channel 3 with {channel16} reaches 18
    // and falls back to B0.
    const Case cases[] = {
        {"90 0B {value}", 0, 127, -1, 127, "90 0B 7F"},
        {"90 0B {value}", 0, 127, -1, 64, "90 0B 40"},
        {"90 0B {value}", 16, 32, -1, 127, "90 0B 20"},
        {"90 0B {value}", 16, 32, -1, 0, "90 0B 10"},
        {"90 0B {value}", 16, 32, -1, 64, "90 0B 18"},
        {"B{channel1}7F{value}", 0, 127, 5, 127, "B5 7F 7F"},
        {"B{channel1}7F{value}", 0, 127, -1, 127, "B0 7F 7F"},
        {"95 0B {value}", 0, 127, 2, 127, "95 0B 7F"},        // no placeholder: its own channel
        {"B{channel16}7F{value}", 0, 127, 3, 127, "B0 7F 7F"}, // 18 is no channel
    };
    for (const Case& c : cases) {
        dj::ConsoleControl control = ct::midiControl(QStringLiteral("C"), QString(), dj::MESSAGE_toggle,
                                                     {QString::fromLatin1(c.templ)});
        control.outputs[0].min = c.min;
        control.outputs[0].max = c.max;
        dj::ConsoleAction e = ct::entryFor(control, dj::UI_nothing, 1);
        OutputRig rig({});
        // The channel is carried in the third byte of the identity text, so channel 5 becomes
        // F07E05. The rig's own device was built with the old id, hence a second device is made
        // from the changed one and the writes are cleared after that.
        rig.id.sysex = c.channel >= 0 ? QStringLiteral("F07E%1").arg(c.channel, 2, 16, QLatin1Char('0')) : QString();
        MidiOutputDevice device(rig.id, nullptr, {}, {}, false);
        rig.backends.midi.clearWrites();
        device.setMidiOutWithValue(c.value, e, dj::MESSAGE_toggle);
        EXPECT_EQ(rig.sent(), QList<QByteArray>{QByteArray(c.bytes)}) << c.templ << " " << c.value;
    }
}

TEST(OutputEncoding, OneLastValueForAllTypesAndTakenAsSent)
{
    dj::ConsoleControl both = ct::midiControl(QStringLiteral("MV"), QString(), dj::MESSAGE_toggle,
                                              {QStringLiteral("B0 10 {value}"), QStringLiteral("90 10 {value}")});
    // The helper gives both outputs the toggle type. Changing the first to interval makes one
    // control with a continuous B0 output and an LED 90 output, so the bytes show which of them
    // took a value.
    both.outputs[0].type = dj::MESSAGE_interval;
    OutputRig rig({});
    dj::ConsoleAction e = ct::entryFor(both, dj::UI_master_volume, 0);
    // The last value is kept in the entry, not in the single output. The first call writes 127 and
    // stores it, the second repeats it, and the third is dropped although the toggle output has
    // not sent anything yet.
    rig.device->setMidiOutWithValue(127, e, dj::MESSAGE_interval);
    rig.device->setMidiOutWithValue(127, e, dj::MESSAGE_interval);
    rig.device->setMidiOutWithValue(127, e, dj::MESSAGE_toggle);
    EXPECT_EQ(rig.sent(), QList<QByteArray>{"B0 10 7F"}) << "the same value of the other type is dropped";
    // 0 differs from the stored 127, so it goes out, and only on the output whose type was asked
    // for.
    rig.device->setMidiOutWithValue(0, e, dj::MESSAGE_toggle);
    EXPECT_EQ(rig.sent(), (QList<QByteArray>{"B0 10 7F", "90 10 00"}));

    // A write the port refuses counts as sent: the same value is not tried again.
    rig.backends.midi.clearWrites();
    rig.backends.midi.setWriteResult(kPort, dj::midi::MIDI_BAD_DATA);
    // The stored value is 0 at this point, so 127 counts as a change and does reach the refusing
    // port; without that the next call would prove nothing.
    rig.device->setMidiOutWithValue(127, e, dj::MESSAGE_toggle);
    // The port accepts writes again before the repeat, so the empty list below can only come from
    // the repeat check and not from another refusal.
    rig.backends.midi.setWriteResult(kPort, dj::midi::MIDI_NO_ERROR);
    rig.backends.midi.clearWrites();
    rig.device->setMidiOutWithValue(127, e, dj::MESSAGE_toggle);
    EXPECT_TRUE(rig.sent().isEmpty());
    EXPECT_EQ(e.last_output_value, 127);
    // Also a value no output of the asked type took.
    dj::ConsoleAction leds = ct::entryFor(both, dj::UI_master_volume, 0);
    // With both outputs set to toggle, an interval value finds no output to go to. It is still
    // stored as the last value, so a later toggle value of 64 would be dropped as a repeat.
    leds.control.outputs[0].type = dj::MESSAGE_toggle;
    rig.device->setMidiOutWithValue(64, leds, dj::MESSAGE_interval);
    EXPECT_TRUE(rig.sent().isEmpty());
    EXPECT_EQ(leds.last_output_value, 64);

    dj::ConsoleAction off = e;
    off.output_enabled = false;
    // The copy brought the 127 stored in e with it. Resetting it to -1 makes 127 a change again,
    // so the disabled output is the only thing left that can hold the message back. The stored
    // value then stays at -1, because a disabled entry is left before anything is recorded.
    off.last_output_value = -1;
    rig.device->setMidiOutWithValue(127, off, dj::MESSAGE_toggle);
    EXPECT_TRUE(rig.sent().isEmpty());
    EXPECT_EQ(off.last_output_value, -1);

    // A master controller's messages on channels 10 to 12 are never suppressed.
    dj::ConsoleAction drum = led(dj::UI_nothing, 1, 0x20);
    // Status 99 is a note-on on channel 10, since the low digit counts channels from 0. The
    // channel is judged by the message text itself, not by the entry's channel, which is 1 here.
    drum.control.outputs[0].message = QStringLiteral("99 20 {value}");
    OutputRig masterRig({}, true);
    MidiOutputDevice master(masterRig.id, nullptr, {}, {}, true);
    masterRig.backends.midi.clearWrites();
    master.setMidiOutWithValue(127, drum, dj::MESSAGE_toggle);
    master.setMidiOutWithValue(127, drum, dj::MESSAGE_toggle);
    EXPECT_EQ(masterRig.sent().size(), 2);
    dj::ConsoleAction one = led(dj::UI_nothing, 1, 0x21);
    master.setMidiOutWithValue(127, one, dj::MESSAGE_toggle);
    master.setMidiOutWithValue(127, one, dj::MESSAGE_toggle);
    // The list has not been cleared since the two drum messages, so 3 means those two plus one
    // message from the pair just sent on channel 1.
    EXPECT_EQ(masterRig.sent().size(), 3) << "on channel 1 once";
}

TEST(OutputEncoding, HidReportBits)
{
    // Bits are counted through the whole report from the lowest bit of byte 0. Bit 8 is thus the
    // lowest bit of byte 1 (0x01) and bit 15 its highest (0x80), and together they make 0x81. The
    // arguments after the buffer are its length in bytes, the bit position, the width in bits and
    // the value.
    unsigned char report[2] = {0x02, 0x00};
    EXPECT_TRUE(dj::midi::setHIDValue(report, 2, 8, 1, 1));
    EXPECT_EQ(report[1], 0x01);
    EXPECT_TRUE(dj::midi::setHIDValue(report, 2, 15, 1, 1));
    EXPECT_EQ(report[1], 0x81);
    // Writing 0 clears just the addressed bit: 0x81 becomes 0x80 and the neighbour set before
    // stays on.
    EXPECT_TRUE(dj::midi::setHIDValue(report, 2, 8, 1, 0));
    EXPECT_EQ(report[1], 0x80);
    // Two bytes hold bits 0 to 15, so 16 and -1 are refused, and byte 1 keeps its content.
    EXPECT_FALSE(dj::midi::setHIDValue(report, 2, 16, 1, 1));
    EXPECT_FALSE(dj::midi::setHIDValue(report, 2, -1, 1, 1));
    EXPECT_EQ(report[1], 0x80);
    // A field of this system is one bit wide: a wider one writes nothing.
    EXPECT_FALSE(dj::midi::setHIDValue(report, 2, 8, 8, 0xFF));
    EXPECT_EQ(report[1], 0x80);
}

// ---- feedback rules

struct RuleCase {
    // Names the case in a failure message. The entry under it is the controller's mapping with its
    // own channel, while property, channel and payload form the report fed to the device, so a
    // mismatch of the two channels can be tested as well.
    const char* what;
    dj::ConsoleAction entry;
    dj::AUDIOEnum property;
    int channel;
    QVariant payload;
    int expected;   // -1: nothing sent
};

// Builds a loop report. A length of 0 stands for a loop whose end is not set yet, and a start of
// -1 for no loop at all.
QVariant loopOf(double start, double length, double beats)
{
    dj::AUDIOLoop l;
    l.start = start;
    l.length = length;
    l.beats = beats;
    return QVariant::fromValue(l);
}

// Slots count from 1 and slot i gets the UI volume i * 1000, so a volume that arrives tells which
// sample was picked. A playingSlot of 0 matches no slot and leaves them all silent.
QVariant samplesOf(int count, int playingSlot)
{
    dj::AUDIOSamples s;
    for (int i = 1; i <= count; ++i) {
        dj::AUDIOSample one;
        one.slot = i;
        one.playing = i == playingSlot;
        one.volume.ui_value = i * 1000;
        s.samples.append(one);
    }
    return QVariant::fromValue(s);
}

// A bank of three effects in which only index 2 is on, with a slot list that differs from the
// effect order. An entry that picks a slot therefore gets another effect than one that uses the
// same number as an effect index.
QVariant effectsOf()
{
    dj::AUDIOEffectBankReport r;
    for (int i = 0; i < 3; ++i) {
        dj::AUDIOEffect e;
        e.on = i == 2;
        // Every parameter of every effect tells itself apart.
        for (size_t k = 0; k < e.params.size(); ++k)
            e.params[k].uiValue = 8000 * i + 2000 * (int(k) + 1);
        r.effects.append(e);
    }
    // The list holds effect indexes by slot: the first slot has effect 2, the second effect 0 and
    // the third effect 1. An entry for slot 1 thus reads effect 2, the one that is on, and an
    // entry for slot 4 has nothing to read.
    r.slotList = {2, 0, 1};
    r.current = 0;
    return QVariant::fromValue(r);
}

TEST(ControllerFeedback, RuleTable)
{
    dj::AudioCue cue3;
    cue3.number = 3;
    dj::AudioCue cue2;
    cue2.number = 2;
    dj::AUDIOArrangerSampleConfig pattern;
    // Steps are stored from 0 but numbered from 1 in an entry, so these are steps 5 and 1. Entry 5
    // reads steps[4] and lights, entry 2 reads steps[1] and goes dark, and entry 17 lies past the
    // pattern and sends nothing.
    pattern.steps[0] = pattern.steps[4] = true;
    dj::Panel_info panels;
    panels.visible = {QStringLiteral("fx"), QStringLiteral("browser")};
    dj::AUDIOEffectBankActivationStatus banks;
    banks.on2 = true;
    dj::control_value plus;
    plus.kind = dj::VALUE_increment;
    dj::control_value minus;
    minus.kind = dj::VALUE_decrement;
    dj::control_value panelText;
    panelText.kind = dj::VALUE_string;
    // The parts between semicolons must all be met, and a part with ^ is met by one of its names.
    // With fx and browser visible, "mixer^fx" holds although mixer is hidden, and the blank before
    // browser does not matter. In "fx;sampler" the second part fails, so that LED goes off.
    panelText.text = QStringLiteral("mixer^fx; browser");
    dj::control_value missingPanel = panelText;
    missingPanel.text = QStringLiteral("fx;sampler");

    // Each entry uses note 1, and the expected number is the last value that note gets. 0 and -1
    // are different results: 0 is a rule that ran and switched the LED off, -1 is silence, as for
    // another deck or cue. Some numbers match in more than one way: browser focus 4 lights entries
    // 4 and 1, since 1 + 3 = 4, but not 2, and a loop entry of 0 accepts any closed loop length.
    const RuleCase cases[] = {
        {"play on play", led(dj::UI_play_pause, 1, 1), dj::AUDIO_play, 1, {}, 127},
        {"play off on pause", led(dj::UI_play_pause, 1, 1), dj::AUDIO_pause, 1, {}, 0},
        {"play off on stop", led(dj::UI_play_pause, 1, 1), dj::AUDIO_stop, 1, {}, 0},
        {"another deck's play", led(dj::UI_play_pause, 1, 1), dj::AUDIO_play, 2, {}, -1},
        {"hot cue set", led(dj::UI_hot_cue, 1, 1, numberValue(3)), dj::AUDIO_cue_set, 1, QVariant::fromValue(cue3), 127},
        {"another cue set", led(dj::UI_hot_cue, 1, 1, numberValue(3)), dj::AUDIO_cue_set, 1, QVariant::fromValue(cue2), -1},
        {"hot cue removed", led(dj::UI_hot_cue, 1, 1, numberValue(3)), dj::AUDIO_cue_removed, 1, 3, 0},
        {"cueing", led(dj::UI_cue_stop, 1, 1), dj::AUDIO_cueing, 1, true, 127},
        {"track unloaded", led(dj::UI_sync, 1, 1), dj::AUDIO_track_unloaded, 1, {}, 0},
        {"master volume in its band", led(dj::UI_master_volume, 0, 1, ct::rangeValue(-6, 0)), dj::AUDIO_master_volume, 0,
         prop(16383, -3), 127},
        {"lower bound excluded", led(dj::UI_master_volume, 0, 1, ct::rangeValue(-6, 0)), dj::AUDIO_master_volume, 0,
         prop(16383, -6), 0},
        {"upper bound included", led(dj::UI_master_volume, 0, 1, ct::rangeValue(-6, 0)), dj::AUDIO_master_volume, 0,
         prop(16383, 0), 127},
        // The continuous value goes first and is the entry's last value, whichever outputs took
        // it: an LED value equal to it is dropped.
        {"the continuous 0 hides the LED's 0", led(dj::UI_master_volume, 0, 1, ct::rangeValue(-6, 0)),
         dj::AUDIO_master_volume, 0, prop(0, -6), -1},
        {"selected deck", led(dj::UI_select, 1, 1), dj::AUDIO_selected_deck, 1, 1, 127},
        {"the other deck unselected", led(dj::UI_select, 2, 1), dj::AUDIO_selected_deck, 1, 1, 0},
        {"key lock", led(dj::UI_toggle_keylock, 1, 1), dj::AUDIO_key_lock, 1, true, 127},
        {"pitch reset", led(dj::UI_pitch_reset, 1, 1), dj::AUDIO_pitch_reset_start, 1, {}, 127},
        {"kill", led(dj::UI_kill_medium, 1, 1), dj::AUDIO_kill_mid, 1, 1, 127},
        {"recording", led(dj::UI_record, 0, 1), dj::AUDIO_mix_recording, 0,
         QVariant::fromValue(dj::AudioRecord{QString(), 1}), 127},
        {"reverse", led(dj::UI_reverse, 1, 1), dj::AUDIO_reverse, 1, 0, 0},
        {"headphones on cue", led(dj::UI_headphone_cue, 0, 1), dj::AUDIO_headphone_mix, 0, prop(0), 127},
        {"headphones mix end: the continuous 127 hides the LED's", led(dj::UI_headphone_mix, 0, 1),
         dj::AUDIO_headphone_mix, 0, prop(32766), -1},
        {"headphones mix between", led(dj::UI_headphone_mix, 0, 1), dj::AUDIO_headphone_mix, 0, prop(16383), 0},
        {"headphones between", led(dj::UI_headphone_cue, 0, 1), dj::AUDIO_headphone_mix, 0, prop(100), 0},
        {"sequencer plays", led(dj::UI_nothing, 10000, 1), dj::AUDIO_sequencer_playing, 10000, true, 127},
        {"step 5 set", led(dj::UI_nothing, 10002, 1, numberValue(5)), dj::AUDIO_sequencer_pattern, 10002,
         QVariant::fromValue(pattern), 127},
        {"step 2 clear", led(dj::UI_nothing, 10002, 1, numberValue(2)), dj::AUDIO_sequencer_pattern, 10002,
         QVariant::fromValue(pattern), 0},
        {"no step 17", led(dj::UI_nothing, 10002, 1, numberValue(17)), dj::AUDIO_sequencer_pattern, 10002,
         QVariant::fromValue(pattern), -1},
        {"pre-listen", led(dj::UI_pfl_select, 1, 1), dj::AUDIO_pfl_deck, 1, true, 127},
        {"scratch mode", led(dj::UI_scratch_mode, 1, 1), dj::AUDIO_scratch_mode, 1, 1, 127},
        {"browser focus n", led(dj::UI_browser_folder_files, 1, 1, numberValue(4)), dj::AUDIO_browser_focus, 1, 4, 127},
        {"browser focus n+3", led(dj::UI_browser_folder_files, 1, 1, numberValue(1)), dj::AUDIO_browser_focus, 1, 4, 127},
        {"browser focus n+2", led(dj::UI_browser_folder_files, 1, 1, numberValue(2)), dj::AUDIO_browser_focus, 1, 4, 0},
        {"beat 13 is beat 1", led(dj::UI_track_beat, 1, 1, numberValue(1)), dj::AUDIO_beat_index, 1, qint64(13), 127},
        {"beat 13 is not beat 2", led(dj::UI_track_beat, 1, 1, numberValue(2)), dj::AUDIO_beat_index, 1, qint64(13), 0},
        {"bend up", led(dj::UI_pitch_bend, 1, 1, plus), dj::AUDIO_pitch_bend, 1, 0.5, 127},
        {"bend up, the minus LED", led(dj::UI_pitch_bend, 1, 1, minus), dj::AUDIO_pitch_bend, 1, 0.5, -1},
        {"no bend", led(dj::UI_pitch_bend, 1, 1, minus), dj::AUDIO_pitch_bend, 1, 0.0, 0},
        {"smart cue", led(dj::UI_smart_cue, 1, 1), dj::AUDIO_smart_cue, 1, true, 127},
        {"panels shown", led(dj::UI_show_panel, 0, 1, panelText), dj::AUDIO_panels, 0, QVariant::fromValue(panels), 127},
        {"a panel missing", led(dj::UI_show_panel, 0, 1, missingPanel), dj::AUDIO_panels, 0, QVariant::fromValue(panels), 0},
        {"macro off LED", led(dj::UI_disable_macro_fx_panel, 1, 1), dj::AUDIO_macro_fx_on, 1, false, 127},
        {"pass filter", led(dj::UI_toggle_pass_filter, 1, 1), dj::AUDIO_pass_filter_on, 1, true, 127},
        {"external deck", led(dj::UI_panel_select_menu, 1, 1), dj::AUDIO_deck_mode, 1, 3, 127},
        {"key knob", led(dj::UI_toggle_key, 1, 1), dj::AUDIO_key_knob_on, 1, true, 127},
        {"effect in slot 1", led(dj::UI_toggle_effect, 1, 1, numberValue(1)), dj::AUDIO_effects, 1, effectsOf(), 127},
        {"current effect", led(dj::UI_effect_select, 1, 1, numberValue(0)), dj::AUDIO_effects, 1, effectsOf(), 0},
        {"no slot 4", led(dj::UI_effect_select, 1, 1, numberValue(4)), dj::AUDIO_effects, 1, effectsOf(), -1},
        {"sample 3 of deck 1 plays", led(dj::UI_sample_play, 1002, 1, numberValue(3)), dj::AUDIO_samples, 1,
         samplesOf(4, 3), 127},
        {"deck 2's sampler ignores deck 1", led(dj::UI_sample_play, 2001, 1, numberValue(3)), dj::AUDIO_samples, 1,
         samplesOf(4, 3), -1},
        {"a 4-beat loop, entry 4", led(dj::UI_loop, 1, 1, numberValue(4)), dj::AUDIO_loop, 1, loopOf(10, 2, 4), 127},
        {"a 4-beat loop, entry 0", led(dj::UI_loop, 1, 1, numberValue(0)), dj::AUDIO_loop, 1, loopOf(10, 2, 4), 127},
        {"a 4-beat loop, entry 8", led(dj::UI_loop, 1, 1, numberValue(8)), dj::AUDIO_loop, 1, loopOf(10, 2, 4), 0},
        {"a half-beat loop, entry 0.5", led(dj::UI_loop, 1, 1, numberValue(0.5)), dj::AUDIO_loop, 1,
         loopOf(10, 0.25, 0.5), 127},
        {"a half-beat loop, entry 0.25", led(dj::UI_loop, 1, 1, numberValue(0.25)), dj::AUDIO_loop, 1,
         loopOf(10, 0.25, 0.5), 0},
        {"an eighth-beat loop, entry 0.125", led(dj::UI_loop, 1, 1, numberValue(0.125)), dj::AUDIO_loop, 1,
         loopOf(10, 0.0625, 0.125), 127},
        {"a 4-beat loop, entry 0.5", led(dj::UI_loop, 1, 1, numberValue(0.5)), dj::AUDIO_loop, 1, loopOf(10, 2, 4), 0},
        {"a half-beat loop, entry 0", led(dj::UI_loop, 1, 1, numberValue(0)), dj::AUDIO_loop, 1,
         loopOf(10, 0.25, 0.5), 127},
        {"loop in while open", led(dj::UI_loop_in, 1, 1), dj::AUDIO_loop, 1, loopOf(12.5, 0, 1), 127},
        {"loop out of a closed loop", led(dj::UI_loop_toggle, 1, 1), dj::AUDIO_loop, 1, loopOf(10, 2, 4), 127},
        {"no loop", led(dj::UI_loop_in, 1, 1), dj::AUDIO_loop, 1, loopOf(-1, 0, 1), 0},
        {"beats in sync", led(dj::UI_sync, 1, 1), dj::AUDIO_beat_sync, 1, true, 127},
        {"bank 2 on", led(dj::UI_toggle_effect_bank, 2, 1, numberValue(2)), dj::AUDIO_effect_bank_status, 2,
         QVariant::fromValue(banks), 127},
        {"song end", led(dj::UI_song_end_time_alert, 1, 1), dj::AUDIO_song_end_alert, 1, true, 127},
        {"band fader at 0, any channel", led(dj::UI_bassfader, 3, 1, numberValue(0)), dj::AUDIO_band_fader_low, 0,
         prop(0), 127},
        {"band fader moved", led(dj::UI_bassfader, 3, 1, numberValue(0)), dj::AUDIO_band_fader_low, 0, prop(5), 0},
        {"mic off LED", led(dj::UI_mic_stop, 0, 1), dj::AUDIO_mic_on, 0, 0, 127},
        {"magic fade", led(dj::UI_magic_fade, 0, 1), dj::AUDIO_magic_fade_on, 7, 1, 127},
        {"an unrelated property", led(dj::UI_play, 1, 1), dj::AUDIO_zoom, 1, 1, -1},
    };
    for (const RuleCase& c : cases) {
        // A fresh rig for each case keeps the last value of one case from suppressing the output
        // of the next.
        OutputRig rig({c.entry});
        // A value no rule sends, so that off is seen as a change.
        auto& entry = const_cast<dj::ConsoleAction&>(rig.device->outputActions().at(0));
        // The value has to be stored in the device's own copy of the entry, as that is what the
        // rules compare with; priming c.entry would have no effect. The list is handed out as
        // const, hence the cast above. The write this causes is cleared before the report is sent.
        rig.device->setMidiOutWithValue(55, entry, dj::MESSAGE_toggle);
        rig.backends.midi.clearWrites();
        rig.property(c.property, c.channel, c.payload);
        const QMap<int, int> sent = lastByNote(rig.backends.midi.writes(kPort));
        EXPECT_EQ(sent.value(1, -1), c.expected) << c.what;
    }
}

TEST(ControllerFeedback, ContinuousOutputs)
{
    // Turns the LED entry into one with a continuous output on note 2. LED values of the same rule
    // then find no output, so what arrives on note 2 is the scaled value alone.
    const auto knob = [](dj::UIActionEnum a, int channel, const dj::control_value& v = dj::control_value()) {
        dj::ConsoleAction e = led(a, channel, 2, v);
        e.control.outputs[0].type = dj::MESSAGE_interval;
        return e;
    };
    dj::AUDIOEffectBankActivationStatus wet;
    wet.wetness1 = 0.5f;
    // The effect number of a parameter entry travels in the value's extra field, not in its
    // number. The cases pass it both as an integer and as a double, and both must be read.
    const auto variant = [](const QVariant& v) {
        dj::control_value value;
        value.extra = v;
        return value;
    };
    // Parameter n of effect i (three effects, slot list 2, 0, 1, current effect index 0).
    const auto paramOf = [](int i, int n) { return dj::midi::MIDIValueFromUIValue(8000 * i + 2000 * n); };
    // A variant below the number of effects picks a slot counted from 1: 1 leads to effect 2 and 2
    // to effect 0. From 3 upward, or with no variant, the current index 0 is used as a slot, which
    // leads to effect 2 again. Percentages and fractions reach the same scale, so 50 and 0.5f both
    // give 64. A payload of another type converts to a default report, whose value is 0.
    const RuleCase cases[] = {
        {"crossfader", knob(dj::UI_crossfader, 0), dj::AUDIO_crossfader, 0, prop(16383), 64},
        {"deck volume", knob(dj::UI_level, 1), dj::AUDIO_deck_volume, 1, prop(32766), 127},
        {"gain of another deck", knob(dj::UI_gain, 2), dj::AUDIO_gain, 1, prop(32766), -1},
        {"sequencer volume in percent", knob(dj::UI_arranger_volume, 10000), dj::AUDIO_sequencer_volume, 10000, 50, 64},
        {"bank wetness", knob(dj::UI_bank_wetness, 1), dj::AUDIO_effect_bank_wetness, 1, QVariant::fromValue(wet), 64},
        {"variant 2: slot 1, effect 0", knob(dj::UI_set_effect_param2, 1, variant(2)), dj::AUDIO_effects, 1,
         effectsOf(), paramOf(0, 2)},
        {"variant 3, not below three effects: the current index as the slot, effect 2",
         knob(dj::UI_set_effect_param2, 1, variant(3.0)), dj::AUDIO_effects, 1, effectsOf(), paramOf(2, 2)},
        {"variant 4 likewise", knob(dj::UI_set_effect_param2, 1, variant(4)), dj::AUDIO_effects, 1, effectsOf(),
         paramOf(2, 2)},
        {"no variant: the current index as the slot", knob(dj::UI_set_effect_param1, 1), dj::AUDIO_effects, 1,
         effectsOf(), paramOf(2, 1)},
        {"no effects: nothing", knob(dj::UI_set_effect_param1, 1), dj::AUDIO_effects, 1,
         QVariant::fromValue(dj::AUDIOEffectBankReport()), -1},
        {"parameter 5 of the effect in slot 1", knob(dj::UI_set_effect_param5, 1, variant(1)), dj::AUDIO_effects, 1,
         effectsOf(), paramOf(2, 5)},
        {"sample volume by channel", knob(dj::UI_sample_volume, 1002), dj::AUDIO_samples, 1, samplesOf(4, 0),
         dj::midi::MIDIValueFromUIValue(2000)},
        {"a wrong payload reads 0", knob(dj::UI_crossfader, 0), dj::AUDIO_crossfader, 0, QVariant(5), 0},
    };
    for (const RuleCase& c : cases) {
        OutputRig rig({c.entry});
        // A value no rule sends, so that 0 is seen as a change.
        auto& entry = const_cast<dj::ConsoleAction&>(rig.device->outputActions().at(0));
        // The priming value is sent as interval here, the type these outputs have, although the
        // entry's stored value would be set with either type.
        rig.device->setMidiOutWithValue(55, entry, dj::MESSAGE_interval);
        rig.backends.midi.clearWrites();
        rig.property(c.property, c.channel, c.payload);
        const QMap<int, int> sent = lastByNote(rig.backends.midi.writes(kPort));
        EXPECT_EQ(sent.value(2, -1), c.expected) << c.what;
    }
}

TEST(ControllerFeedback, SettingsChangeTurnsTheLedsOffUntilTheirNextReport)
{
    dj::ConsoleAction quiet = led(dj::UI_kill_bass, 1, 3);
    quiet.output_enabled = false;
    QList<dj::ConsoleAction> entries{led(dj::UI_play_pause, 1, 1), led(dj::UI_hot_cue, 1, 2, numberValue(3)), quiet};
    OutputRig rig(entries);
    dj::AudioCue cue;
    cue.number = 3;
    // Both LEDs are lit first, so their stored value is 127 and the 0 sent after the settings
    // change is not dropped as a repeat.
    rig.property(dj::AUDIO_play, 1);
    rig.property(dj::AUDIO_cue_set, 1, QVariant::fromValue(cue));
    rig.backends.midi.clearWrites();
    emit dj::global_settings.settings_changed(dj::SETTINGS_MIDI);
    const QMap<int, int> after = lastByNote(rig.backends.midi.writes(kPort));
    // Comparing the whole map also proves that note 3 got nothing, because a written note would
    // appear as a key.
    EXPECT_EQ(after, (QMap<int, int>{{1, 0}, {2, 0}})) << "every enabled LED off, the disabled one left alone";

    rig.backends.midi.clearWrites();
    rig.property(dj::AUDIO_play, 1);
    // Only the play LED comes back. The hot cue LED stays dark, as no cue report has followed the
    // settings change.
    EXPECT_EQ(lastByNote(rig.backends.midi.writes(kPort)), (QMap<int, int>{{1, 127}}));

    // Another category changes nothing.
    rig.backends.midi.clearWrites();
    emit dj::global_settings.settings_changed(dj::SETTINGS_MIXER);
    EXPECT_TRUE(rig.backends.midi.writes(kPort).isEmpty());
}

TEST(ControllerFeedback, JogRing)
{
    QList<dj::ConsoleAction> ring;
    // Four quarter arcs of one turn plus one that crosses the top, from 0.9 to 1.1. Phases run
    // from 0 up to 1, so the part of the last arc above 1 has to be matched by a phase near 0.
    const float bounds[][2] = {{0, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.75f}, {0.75f, 1}, {0.9f, 1.1f}};
    for (int i = 0; i < 5; ++i)
        ring << led(dj::UI_led_jog, 1, 0x10 + i, ct::rangeValue(bounds[i][0], bounds[i][1]));
    OutputRig rig(ring);

    // Sends a position for deck 1 and lists the arcs that are on. It reads the stored last values
    // and not the port, because an arc that stays lit writes nothing the second time.
    const auto position = [&](double deck1) {
        dj::AudioSongPos p;
        p.v[0] = deck1;
        rig.device->received_audio_position_changed(dj::AUDIO_song_positions, 1, QVariant::fromValue(p));
        QList<int> lit;
        const QList<dj::ConsoleAction>& jog = rig.device->jogOutputs();
        for (int i = 0; i < jog.size(); ++i)
            if (jog[i].last_output_value == 127)
                lit << i;
        return lit;
    };
    // The phase is the fractional part of the position times 0.55, or 33 turns a minute. 0.5 gives
    // 0.275, inside the second quarter; 1.9 gives 1.045 and so 0.045; 1.75 gives 0.9625. A
    // negative position turns the whole ring off.
    EXPECT_EQ(position(0.5), QList<int>{1}) << "phase 0.275";
    EXPECT_EQ(position(1.9), (QList<int>{0, 4})) << "phase 0.045: the arc over the top is lit below 0.1 too";
    EXPECT_EQ(position(1.75), (QList<int>{3, 4})) << "phase 0.9625";
    EXPECT_EQ(position(-1), QList<int>{}) << "no track";
}

TEST(ControllerFeedback, MasterDisplays)
{
    // Numbers are written bare and texts in quotes, with blanks inside the braces and around the
    // colons. The checks compare whole byte strings, so a change in spacing shows up here as well.
    EXPECT_EQ(dj::midi::displayJson({{"A", qint64(75)}, {"B", qint64(-1)}, {"ID", 2}}),
              QByteArray("{ \"A\" : 75, \"B\" : -1, \"ID\" : 2 }"));
    const QByteArray track = dj::midi::displayJson({{"N", QStringLiteral("Ça \"va\"\n ♪")}});
    EXPECT_EQ(track, QByteArray("{ \"N\" : \"\\u00c7a \\\"va\\\"\\n \\u266a\" }"));
    for (char c : track)
        EXPECT_LT(quint8(c), 0x80) << "display data is 7-bit";

    OutputRig master({}, true);
    MidiOutputDevice device(master.id, nullptr, {}, {}, true);
    master.backends.midi.clearWrites();
    // The clock is the fake one and moves forward by itself, so the pauses cost no real time and
    // the sender does not wait for a test step that never comes.
    master.backends.clock.setAutoAdvance(true);   // the 40 ms pause after every chunk
    const auto send = [&](double a, double b) {
        dj::AudioSongPos p;
        p.v[0] = a;
        p.v[1] = b;
        device.received_audio_position_changed(dj::AUDIO_song_positions, 1, QVariant::fromValue(p));
    };
    // Seconds are cut toward zero and compared with the last pair sent. 0 and 0 equal the start
    // state, 74.9 gives 74, 75.0 gives 75, and 75.2 is 75 again and stays unsent. -0.5 also
    // becomes 0, not -1, so the display gets a third message.
    send(0, 0);
    send(74.9, -1);
    send(75.0, -1);
    send(75.2, -1);
    send(-0.5, -1);
    QList<QByteArray> payloads;
    for (const auto& w : master.backends.midi.writes(kPort)) {
        ASSERT_TRUE(w.sysex);
        // The head is 1 + 3 + 1 + 4 = 9 bytes, and with the closing F7 the frame adds 10 bytes to
        // the payload, hence the offset of 9 and the length of size - 10.
        payloads << w.bytes.mid(9, w.bytes.size() - 10);   // F0 mm mm mm 7F, 4 checksum digits ... F7
    }
    EXPECT_EQ(payloads, (QList<QByteArray>{"{ \"A\" : 74, \"B\" : -1, \"ID\" : 2 }", "{ \"A\" : 75, \"B\" : -1, \"ID\" : 2 }",
                                           "{ \"A\" : 0, \"B\" : -1, \"ID\" : 2 }"}))
        << "every whole-second change once; both decks at 0 is what a new device starts from";

    dj::AudioMediaInfo info;
    info.title = QStringLiteral("Été");
    info.bpm = 127.6f;
    info.length = 245.9;
    master.backends.midi.clearWrites();
    device.received_audio_property_changed(dj::AUDIO_media_info, 2, QVariant::fromValue(info));
    ASSERT_EQ(master.backends.midi.writes(kPort).size(), 1);
    const QByteArray sent = master.backends.midi.writes(kPort).first().bytes;
    // The tempo is rounded, 127.6 to 128, while the length is cut to whole seconds, 245.9 to 245.
    // ID 1 marks track data and ID 2 the positions above; D carries the deck number.
    EXPECT_EQ(sent.mid(9, sent.size() - 10),
              QByteArray("{ \"B\" : 128, \"D\" : 2, \"ID\" : 1, \"L\" : 245, \"N\" : \"\\u00c9t\\u00e9\" }"));
    // The JSON around the title takes 53 bytes, so the payload is 353 bytes. The first chunk holds
    // 118 of them and the remaining 235 need two more.
    info.title = QString(300, QLatin1Char('x'));
    master.backends.midi.clearWrites();
    device.received_audio_property_changed(dj::AUDIO_media_info, 2, QVariant::fromValue(info));
    EXPECT_EQ(master.backends.midi.writes(kPort).size(), 3) << "a long title goes out in chunks";
}

// A mapping's start and exit messages as the output device sends them: six characters as a
// short message, seven or more as SysEx; a text with blanks is neither. A controller that gave
// no full identity reply gets none of them.
TEST(ControllerOutput, StartAndExitMessages)
{
    // The second text has eight characters, so its length sends it down the SysEx path, where the
    // blanks make it unusable. That is why only two of the three messages are expected, in the
    // order of the list.
    const QStringList start{QStringLiteral("B07F7F"), QStringLiteral("B0 7F 7F"),
                            QStringLiteral("F000203004020A00000001000000F7")};
    const QStringList exit{QStringLiteral("b07f00")};
    OutputRig rig({});
    MidiOutputDevice device(rig.id, nullptr, start, exit, false);
    EXPECT_EQ(rig.sent(), (QList<QByteArray>{"B0 7F 7F", "F0 00 20 30 04 02 0A 00 00 00 01 00 00 00 F7"}));
    rig.backends.midi.clearWrites();
    // Sends the exit message, here given in lower case, and closes this device's own output; the
    // start messages had already gone out from the constructor.
    device.DisconnectConsole();
    EXPECT_EQ(rig.sent(), QList<QByteArray>{"B0 7F 00"});
    EXPECT_EQ(rig.backends.midi.openOutputs(kPort), 1) << "the rig's own device is still open";

    rig.backends.midi.clearWrites();
    // This reply has 20 characters. The writes are cleared before the device is built, so the
    // empty list at the end covers the start messages as well as the exit message.
    const dj::console_id shortReply = ct::portId(kPort, QStringLiteral("F07E0006020020300201"));
    MidiOutputDevice unknown(shortReply, nullptr, start, exit, false);
    unknown.DisconnectConsole();
    EXPECT_TRUE(rig.sent().isEmpty()) << "an identity text under 22 characters";
}

TEST(SysExUtilities, ChunksChecksumsAndStartTexts)
{
    ct::BackendRig rig;
    rig.clock.setAutoAdvance(true);
    rig.midi.addPort(kPort);
    rig.midi.initialize();
    // The calls below write straight to this stream without a device. The test opened it, so the
    // test also closes it at the end.
    dj::midi::MidiStream* out = nullptr;
    ASSERT_EQ(rig.midi.openOutput(0, 0, 0, &out), dj::midi::MIDI_NO_ERROR);

    // The checksum is four characters long even for no data, which is what keeps the head of a
    // frame at a fixed length. The first two characters come from one accumulator and the last two
    // from the other; a single "A" changes only the last two.
    EXPECT_EQ(dj::midi::generateCheckSum(QByteArray()).size(), 4);
    EXPECT_NE(dj::midi::generateCheckSum("A").right(2), dj::midi::generateCheckSum(QByteArray()).right(2))
        << "a one-byte payload changes the low accumulator";
    EXPECT_EQ(dj::midi::generateCheckSum("A").left(2), dj::midi::generateCheckSum(QByteArray()).left(2));

    // A payload length and the sizes of the messages it must be split into, framing bytes
    // included.
    struct Chunks {
        int payload;
        QList<int> sizes;
    };
    // 118 payload bytes plus 10 of framing fill a message of 128. With 119, one byte is left over,
    // and its message has 7 bytes because the checksum is not repeated: F0, three bytes, 7F, the
    // byte and F7. An empty payload still sends one frame of 10.
    for (const Chunks& c : {Chunks{118, {128}}, Chunks{119, {128, 7}}, Chunks{0, {10}}}) {
        rig.midi.clearWrites();
        const qint64 before = rig.clock.nowMicros();
        dj::midi::MidiUtils::sendMasterSysex(out, QByteArray(c.payload, 'p'));
        QList<int> sizes;
        for (const auto& w : rig.midi.writes(kPort)) {
            sizes << int(w.bytes.size());
            EXPECT_EQ(quint8(w.bytes.front()), 0xF0);
            EXPECT_EQ(quint8(w.bytes.back()), 0xF7);
        }
        EXPECT_EQ(sizes, c.sizes) << c.payload;
        // The pause follows the last chunk too, so two chunks take 80,000 microseconds and not
        // 40,000.
        EXPECT_EQ(rig.clock.nowMicros() - before, 40'000 * c.sizes.size()) << "40 ms after every chunk";
    }
    rig.midi.clearWrites();
    // The payload must already be 7-bit. The two UTF-8 bytes of the accented letter are above
    // 0x7F, so the call is refused; displayJson avoids this by escaping.
    EXPECT_EQ(dj::midi::MidiUtils::sendMasterSysex(out, QByteArray("caf\xc3\xa9")), dj::midi::MIDI_BAD_DATA);

    // A mapping text, the parser it goes to (sendSysex or sendMIDI), and whether a message must
    // come out.
    struct Text {
        const char* text;
        bool sysex;
        bool sent;
    };
    // A short message needs exactly six hex digits, in either case. A SysEx text needs at least
    // fifteen bytes with F7 as the fifteenth, and what follows is cut off. Only the form of the
    // text is checked: data bytes such as 80 or 84 go out as written.
    const Text texts[] = {
        {"b07f7f", false, true},
        {"B07F7F", false, true},
        {"B0 7F 7F", false, false},  // no separators: " 7" is no byte
        {"B07F7", false, false},
        {"907F80", false, true},     // sent as it is written
        {"B07FXX", false, false},
        {"F000203004020A00000001000000F7", true, true},
        {"F000203004020A00000001000000F7ABCD", true, true},    // the first 15 bytes
        {"F000203004020A000000010000F7", true, false},          // 14 bytes
        {"F000203004020A0000000100000000F7", true, false},      // its fifteenth byte is no F7
        {"F000203004020AG0000001000000F7", true, false},
        {"F000203084020A00000001000000F7", true, true},
        {"F0 00 20 30 04 02 0A 00 00 00 01 00 00 00 F7", true, false},
    };
    for (const Text& t : texts) {
        rig.midi.clearWrites();
        const int r = t.sysex ? dj::midi::MidiUtils::sendSysex(out, QString::fromLatin1(t.text))
                              : dj::midi::MidiUtils::sendMIDI(out, QString::fromLatin1(t.text));
        // The return code and the port must agree: a refused text returns an error and also leaves
        // nothing written, not even a part of it.
        EXPECT_EQ(r == dj::midi::MIDI_NO_ERROR, t.sent) << t.text;
        EXPECT_EQ(rig.midi.writes(kPort).size(), t.sent ? 1 : 0) << t.text;
    }
    // Both prepared frames have the fifteen bytes that sendSysex takes from a text; the second has
    // that length even when its text argument is a null string.
    EXPECT_EQ(dj::midi::MidiUtils::talkoverFrame().size(), 15);
    EXPECT_EQ(dj::midi::MidiUtils::lsbitFrame(QString(), true).size(), 15);
    rig.midi.close(out);
}

} // namespace
