/*
 * Turns raw controller input into UI actions, one map entry and one event at a time. beginCycle
 * sets what the following convert calls read; convert takes a raw number from the MIDI message or
 * the HID report, shapes it by the input's type, tests the conditions and emits either a press or
 * one of the release cases. Pitch and browse buttons leave their value and a held flag behind,
 * which outlive the cycle and which endOfCycle turns into repeats. Both repeats are therefore
 * paced by the number of cycles, not by a clock.
 */
#include "midi/MidiInputConverter.h"

#include "app/Console_conditions.h"
#include "app/bus/velocity_data.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dj::midi {

namespace {

constexpr double kFullScale = 32766.0;
constexpr int kCentre = 16383;
// The window reaches 130 to either side of 16383. On a 0 to 127 control one step is 258, so 63
// (16254) and 64 (16512) both land in it, while 62 (15996) and 65 (16770) stay outside.
constexpr int kCentreLow = 16253;
constexpr int kCentreHigh = 16513;
constexpr int kPitchRepeat = 30;
constexpr int kBrowseStart = 35;
constexpr int kBrowseFloor = 15;
constexpr int kDefaultStepsPerTurn = 128;

// The bounds may come in either order, so a decrement interval written downwards, such as 127 to
// 65, works as well.
bool inRange(int v, int a, int b)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

// v scaled from min..max onto the controller scale, truncated and clamped; a range without
// width gives full scale from its top on and 0 below it.
int scaled(int v, int min, int max)
{
    if (max == min)
        return v >= max ? int(kFullScale) : 0;
    const double a = (double(v) - double(min)) / (double(max) - double(min)) * kFullScale;
    return int(std::clamp(a, 0.0, kFullScale));
}

// Slot k of the entry is compared with slot k of the shared condition table, and every slot in use
// must agree. A negative slot is unused, 0 demands that the state is -1, and any other number
// demands exactly that state. An entry without conditions returns before the lock is taken.
bool conditionsMet(const ConsoleAction& entry)
{
    bool any = false;
    for (int c : entry.conditions)
        any = any || c >= 0;
    if (!any)
        return true;
    QMutexLocker lock(&Console_conditions.mutex);
    for (int k = 0; k < 4; ++k) {
        const int c = entry.conditions[size_t(k)];
        if (c < 0)
            continue;
        const int state = Console_conditions.conditions[size_t(k)].state;
        if (c == 0 ? state != -1 : state != c)
            return false;
    }
    return true;
}

bool isCondition(UIActionEnum a)
{
    return a >= UI_condition_one && a <= UI_condition_eight;
}

} // namespace

// The repeater is kept by reference and must outlive the converter. The sink runs inside convert
// and endOfCycle, on the caller's thread.
MidiInputConverter::MidiInputConverter(RepeaterButtons& repeater, Emit sink)
    : m_repeater(repeater)
    , m_emit(std::move(sink))
{
}

// Held buttons and their counters are left alone here, since a hold spans many cycles. The carry
// flag is cleared, so carryRequested has to be read before the next call. Only the pointer to the
// previous reports is stored; the table must stay alive while convert is used.
void MidiInputConverter::beginCycle(bool useShadow, int channelOffset, bool hid,
                                    const QHash<int, QByteArray>* previousReports)
{
    m_carry = false;
    m_useShadow = useShadow;
    m_offset = channelOffset;
    m_hid = hid;
    m_previous = previousReports;
}

double MidiInputConverter::intervalNumber(int value, int min, int max)
{
    int a;
    if (max == min)
        a = value >= max ? int(kFullScale) : 0;
    else
        a = int(std::clamp((double(value) - double(min)) / (double(max) - double(min)) * kFullScale + 0.5, 0.0,
                           kFullScale));
    return (a >= kCentreLow && a <= kCentreHigh) ? kCentre : a;
}

void MidiInputConverter::emitAction(const ConsoleAction& entry, const control_value& value)
{
    m_emit(entry.action, entry.channel, value);
}

// Inversion negates a relative step but mirrors an absolute value, which keeps the centre in
// place: 32766 - 16383 = 16383. It comes before the switch so that the values stored for the
// repeats are already inverted.
void MidiInputConverter::emitStep(const ConsoleAction& entry, const InputConsoleMessage& input, control_value value)
{
    if (input.inverted) {
        if (input.incremental)
            value.number = -value.number;
        else
            value.number = kFullScale - value.number;
    }
    switch (entry.action) {
    case UI_browser_up_down:
        if (input.type == MESSAGE_toggle) {
            m_browseValue = value;
            emitAction(entry, value);
            m_browseCounter = 0;
            m_browseHeld = true;
        }
        if (input.incremental)
            emitAction(entry, value);
        return;
    case UI_seek:
        value.extra = QVariant(input.type == MESSAGE_toggle);
        emitAction(entry, value);
        return;
    case UI_pitch:
        if (input.type == MESSAGE_toggle) {
            if (entry.channel == 1 || entry.channel == 2) {
                m_heldPitch[entry.channel - 1] = value;
                m_pitchHeld[entry.channel - 1] = true;
            }
            qDebug() << "on";
            // A pitch button emits nothing at the press itself; endOfCycle sends the stored value.
            // The counter serves both channels, so pressing the second button restarts the wait of
            // the first.
            m_pitchCounter = 0;
            return;
        }
        emitAction(entry, value);
        return;
    default:
        emitAction(entry, value);
        return;
    }
}

void MidiInputConverter::convert(const ConsoleAction& entry, const Event& event, const Event* next)
{
    if (entry.control.inputs.isEmpty())
        return;
    const InputConsoleMessage& input = entry.control.inputs.first();

    // Raw value.
    int raw;
    if (m_hid)
        raw = getValueFromHIDBuffer(event.report, event.reportLength, &input, false, m_previous);
    else
        raw = input.message.match(event.message, m_offset);
    // A negative number means that the event does not concern this entry or, for HID, that the
    // field brought nothing new.
    if (raw < 0)
        return;

    control_value value = entry.value;
    value.takeover = m_useShadow && entry.takeover;

    // 14-bit pair.
    bool fourteen = false;
    if (!entry.control.lsbit_inputs.isEmpty()) {
        if (m_hid) {
            // A HID field is read whole, so there is no low part to fetch.
            fourteen = true;
        } else if (next) {
            const int low = entry.control.lsbit_inputs.first().message.match(next->message, m_offset);
            if (low >= 0) {
                // High 10 and low 5 give 10 * 128 + 5 = 1285, which the interval branch doubles to
                // 2570. When the next event does not match the low part, the high part stays a
                // 7-bit value.
                raw = raw * 128 + low;
                fourteen = true;
            }
        } else {
            // The high part ends the cycle: it goes as a 7-bit value now and is taken again,
            // with its low part, in the next cycle.
            m_carry = true;
        }
    }

    // Conversion.
    if (input.incremental) {
        const int steps = input.steps_per_turn > 0 ? input.steps_per_turn : kDefaultStepsPerTurn;
        if (inRange(raw, input.increment_from, input.increment_to)) {
            value.kind = VALUE_increment;
            // The distance from the start of the interval, counted from 1, is the number of steps.
            // With an interval from 1, raw 3 and 128 steps per turn, this is 3 / 128 * 32766,
            // about 768. The decrement branch gives a positive number too; the direction lies in
            // the kind.
            value.number = double(std::abs(raw - int(input.increment_from)) + 1) / double(steps) * kFullScale;
        } else if (inRange(raw, input.decrement_from, input.decrement_to)) {
            value.kind = VALUE_decrement;
            value.number = double(std::abs(raw - int(input.decrement_from)) + 1) / double(steps) * kFullScale;
        } else {
            qWarning() << raw << "not in interval [" << input.increment_from << input.increment_to
                       << "] or in interval [" << input.decrement_from << input.decrement_to;
        }
        value.pressed = true;
    } else if (input.type == MESSAGE_interval) {
        value.kind = VALUE_set;
        if (fourteen)
            value.number = (raw == 8191 || raw == 8192) ? kCentre : std::min(2.0 * raw, kFullScale);
        else
            value.number = intervalNumber(raw, input.min, input.max);
        value.pressed = true;
    } else if (input.type == MESSAGE_toggle) {
        value.pressed = raw == input.max;
        if (input.repeat_interval > 0) {
            if (value.pressed) {
                value.extra = QVariant(input.repeat_interval);
                ConsoleAction held = entry;
                held.value = value;
                m_repeater.addAction(held);
            } else {
                m_repeater.entries.remove(entry.control.name);
            }
        }
        if (entry.action == UI_hot_cue) {
            // A hot cue counts any value above 0 as a press, not just input.max, and its velocity
            // data replaces a repeat interval stored in extra above.
            if (raw > 0) {
                value.extra = QVariant::fromValue(velocity_data{false, 1});
                value.pressed = true;
            } else {
                value.pressed = false;
            }
        }
    } else if (input.type == MESSAGE_pad_interval) {
        const int v = scaled(raw, input.min, input.max);
        if (entry.action == UI_hot_cue) {
            value.extra = QVariant::fromValue(velocity_data{true, v});
            value.pressed = v != 0;
        }
        if (input.velocity) {
            value.extra = QVariant::fromValue(velocity_data{true, v});
            value.pressed = v != 0;
        } else {
            // Without velocity the raw value decides the press, also for a hot cue, whose extra
            // still carries the scaled value.
            value.pressed = raw > 0;
        }
    } else {
        value.pressed = true;
    }

    if (!conditionsMet(entry))
        return;

    if (value.pressed) {
        emitStep(entry, input, value);
        return;
    }
    // This must come before the switch: for a pitch or browse toggle emitStep marks the button as
    // held, and the release rule below clears that again.
    if (value.temporary)
        emitStep(entry, input, value);

    // Release rules.
    switch (entry.action) {
    case UI_hot_cue:
        emitAction(entry, value);
        break;
    case UI_scratch:
    case UI_scratch_touchwheel:
        // emitAction sends the value as it is, so the inversion that emitStep applies is done
        // here. The emitStep call above worked on a copy, so nothing is inverted twice.
        if (input.inverted)
            value.number = input.incremental ? -value.number : kFullScale - value.number;
        emitAction(entry, value);
        break;
    case UI_pitch:
        if (entry.channel == 1 || entry.channel == 2)
            m_pitchHeld[entry.channel - 1] = false;
        qDebug() << "off";
        break;
    case UI_browser_up_down:
        m_browseHeld = false;
        m_browseThreshold = kBrowseStart;
        break;
    default:
        // Other actions send nothing on release unless the entry is temporary.
        if (isCondition(entry.action) && value.kind == VALUE_auto)
            emitAction(entry, value);
        break;
    }
}

void MidiInputConverter::endOfCycle()
{
    if (m_pitchHeld[0] || m_pitchHeld[1]) {
        // A press sets the counter to 0, 30 cycles count it up and the 31st emits.
        if (m_pitchCounter < kPitchRepeat) {
            ++m_pitchCounter;
        } else {
            if (m_pitchHeld[0])
                m_emit(UI_pitch, 1, m_heldPitch[0]);
            m_pitchCounter = 0;
            if (m_pitchHeld[1])
                m_emit(UI_pitch, 2, m_heldPitch[1]);
        }
    }
    if (m_browseHeld) {
        if (m_browseCounter < m_browseThreshold) {
            ++m_browseCounter;
        } else {
            // The wait shrinks with each repeat: 35, 32, 29 and so on to 17 and then 14, where it
            // stays because 14 is no longer above the floor. Releasing the button restores 35.
            if (m_browseThreshold > kBrowseFloor)
                m_browseThreshold -= 3;
            m_emit(UI_browser_up_down, 0, m_browseValue);
            m_browseCounter = 0;
        }
    }
}

// ---- HID input fields

qint64 MidiInputConverter::rawFieldValue(const unsigned char* report, int length, const HidMessage& field)
{
    if (!report || length <= 0 || !field.isValid() || field.report_id != int(report[0]))
        return -1;
    const qint64 offset = field.bit_offset / 8;
    // Rounded up to whole bytes: a 12-bit field at bit offset 8 takes bytes 1 and 2, and 0x34,
    // 0x12 there read as 0x1234.
    const qint64 count = (qint64(field.bit_length) + 7) / 8;
    if (offset + count > length)
        return -1;
    if (field.bit_length >= 8) {
        // Whole bytes from the field's byte on, the first the lowest; the low 32 bits of a longer
        // field.
        quint64 v = 0;
        for (qint64 i = 0; i < std::min<qint64>(count, 4); ++i)
            v |= quint64(report[offset + i]) << (8 * i);
        return qint64(v);
    }
    // A field within one byte: its own bits, shifted down.
    return qint64((report[offset] >> (field.bit_offset % 8)) & ((1u << field.bit_length) - 1));
}

int MidiInputConverter::getValueFromHIDBuffer(const unsigned char* report, int length,
                                              const InputConsoleMessage* input, bool fromPrevious,
                                              const QHash<int, QByteArray>* previousReports)
{
    if (!report || !input || length <= 0)
        return -1;
    const int id = int(report[0]);
    // -2 says that no earlier report of this id and length is stored, whereas -1 says that one is
    // there but the field could not be read from it.
    qint64 previous = -2;  // none
    if (previousReports) {
        const auto it = previousReports->constFind(id);
        if (it != previousReports->constEnd() && it->size() == length)
            previous = rawFieldValue(reinterpret_cast<const unsigned char*>(it->constData()), length, input->hid_field);
    }
    if (fromPrevious)
        return previous >= 0 ? int(previous) : -1;
    const qint64 current = rawFieldValue(report, length, input->hid_field);
    if (!input->incremental) {
        // The first report counts as a change, so an absolute control gives its position at once.
        // An encoder needs two readings and gives nothing on the first.
        if (current >= 0 && (previous == -2 || current != previous))
            return int(std::min<qint64>(current, 0x7FFFFFFF));
        return -1;
    }
    if (previous < 0 || current < 0)
        return -1;
    qint64 d = current - previous;
    if (d == 0)
        return -1;
    const qint64 range = qint64(input->max) - qint64(input->min);
    // A jump of more than half the range is taken as a wrap past the end. With 0 to 15, going from
    // 14 to 1 gives -13 + 16 = 3 steps forward, and from 1 to 14 gives 13 - 16 = -3.
    if (std::llabs(d) > double(range) * 0.5) {
        if (current > previous)
            d -= range + 1;
        else
            d += range + 1;
    }
    // Encoded so that convert's distance plus 1 recovers the step count: 3 steps forward give
    // increment_from + 2, and 3 back give decrement_from - 2.
    if (d > 0)
        return int(input->increment_from + d - 1);
    if (d < 0)
        return int(input->decrement_from + d + 1);
    return -1;
}

} // namespace dj::midi
