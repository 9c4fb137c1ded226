#pragma once
// What one controller event does to one map entry: whether the entry's control produced a
// value, how that value becomes the entry's control value (increment, decrement or set on the
// controller scale 0 to 32766, 14-bit pairs, encoders, pads with velocity, toggles with
// repeat), the test of the entry's conditions, and the emission of its UI action, with the
// rules of their own for pitch buttons, browsing, seeking, hot cues, scratching and condition
// buttons. It also runs the two held-action repeats at the end of every input cycle: the
// repeated pitch of a held pitch button and the accelerating repeat of a held browse button.
//
// The HID half reads a control's field from an input report (fieldValue): a value only when
// the field changed since the previous report of the same id, an encoder's movement in the
// form a MIDI encoder sends it.
//
// Threads: one converter per input thread run, used by that thread only.

#include "app/controller_types.h"
#include "midi/RepeaterButtons.h"

#include <QByteArray>
#include <QHash>

#include <functional>

namespace dj::midi {

class MidiInputConverter {
public:
    // Receives every action the conversion emits.
    using Emit = std::function<void(UIActionEnum action, int channel, const control_value& value)>;

    // One event of a cycle, as the conversion sees it.
    struct Event {
        quint32 message = 0;                         // MIDI: the packed message
        const unsigned char* report = nullptr;       // HID: the report
        int reportLength = 0;
    };

    MidiInputConverter(RepeaterButtons& repeater, Emit sink);

    // The cycle's settings: the use-shadow flag (takeover), the controller's channel offset
    // and whether the controller is a HID controller with its previous reports.
    void beginCycle(bool useShadow, int channelOffset, bool hid, const QHash<int, QByteArray>* previousReports);

    // Applies one event to one entry; `next` is the cycle's next event (MIDI only), read as
    // the low part of a 14-bit pair.
    void convert(const ConsoleAction& entry, const Event& event, const Event* next);
    // Whether an entry of a 14-bit pair matched the cycle's last MIDI event (no `next`): the
    // input thread carries that event into the next cycle.
    bool carryRequested() const { return m_carry; }

    // The held pitch and browse repeats; after every cycle, with or without events.
    void endOfCycle();

    // The value of an input's HID field in a report (Algorithm of the HID input fields): -1 for
    // none. With fromPrevious, the raw field value in the stored previous report of the report's
    // id instead.
    static int getValueFromHIDBuffer(const unsigned char* report, int length, const InputConsoleMessage* input,
                                     bool fromPrevious, const QHash<int, QByteArray>* previousReports);
    // The raw value of a field in a report: a field of 8 bits or more is the little-endian number
    // of the whole bytes it touches from its byte on (at most 32 bits, the bits beside the field
    // kept); a shorter one its own bits of its byte, shifted down. -1 when the field is invalid,
    // belongs to another report id or its bytes do not lie inside the report.
    static qint64 rawFieldValue(const unsigned char* report, int length, const HidMessage& field);

    // The controller scale of a 7-bit interval value of an input running from min to max.
    static double intervalNumber(int value, int min, int max);

private:
    void emitAction(const ConsoleAction& entry, const control_value& value);
    void emitStep(const ConsoleAction& entry, const InputConsoleMessage& input, control_value value);

    RepeaterButtons& m_repeater;
    Emit m_emit;
    bool m_useShadow = false;
    int m_offset = 0;
    bool m_hid = false;
    bool m_carry = false;
    const QHash<int, QByteArray>* m_previous = nullptr;

    control_value m_heldPitch[2];
    bool m_pitchHeld[2] = {false, false};
    int m_pitchCounter = 0;
    control_value m_browseValue;
    bool m_browseHeld = false;
    int m_browseCounter = 0;
    int m_browseThreshold = 35;
};

} // namespace dj::midi
