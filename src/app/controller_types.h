#pragma once
// Controller identities, the small map keyed by them, MIDI message templates and the mapping
// records: what the runtime settings hold for the controller engine and the mapping editors,
// and what the mapping files are read into.
//
// All types are plain values: copies copy every field (the lists are Qt's implicitly shared
// lists, so copies are cheap until one side changes). None has a lock.

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>

namespace dj {

// ---- controller identity --------------------------------------------------------------

// The identity of a controller.
struct console_id {
    QStringList names;   // device (port) names; the first is the port name
    quint16 vid = 0;     // USB vendor id, 0 for none
    quint16 pid = 0;     // USB product id, 0 for none
    QString sysex;       // identity reply as upper-case hex text, "?" matches any character
    bool hid = false;
    QString serial;      // HID serial number (not part of matching or the text form)

    // Matching rule: SysEx decides when both replies are known and equally long; else the
    // USB ids (and the HID flag) when any is set; else a shared device name (and the HID
    // flag). Symmetric; an identity without names and ids matches nothing, not even itself.
    bool operator==(const console_id& other) const;
    bool operator!=(const console_id& other) const { return !(*this == other); }
    // "names@joined&vid&pid&sysex&hid" with lower-case hexadecimal ids.
    QString toString() const;
    // Reads the text form (at least four "&" parts; the HID flag only from exactly five);
    // on failure the identity is left unchanged.
    bool loadFromString(const QString& text);
};

// The identity whose only device name is "Master": its map entries serve every controller
// whose mapping carries the master flag.
console_id master_console_id();

// A small map keyed by controller identity: a list searched from the front with the
// identity's matching rule (the stored key on the left); a miss appends a value-initialised
// element, so every lookup counts as a write. Callers may walk `elements` in order.
template <typename K, typename V>
class SlowMap {
public:
    struct data_elem {
        K key;
        V value{};
    };
    QList<data_elem> elements;

    V& operator[](const K& key)
    {
        for (auto& element : elements)
            if (element.key == key)
                return element.value;
        elements.append(data_elem{key, V{}});
        return elements.last().value;
    }

    // The value of the first matching element, or null; never inserts.
    const V* find(const K& key) const
    {
        for (const auto& element : elements)
            if (element.key == key)
                return &element.value;
        return nullptr;
    }

    // Erases every matching element; returns how many.
    int remove(const K& key)
    {
        int removed = 0;
        for (qsizetype i = elements.size() - 1; i >= 0; --i) {
            if (elements.at(i).key == key) {
                elements.removeAt(i);
                ++removed;
            }
        }
        return removed;
    }
};

// ---- MIDI message templates -------------------------------------------------------------

// Swaps bits 0-7 with bits 16-23, keeping the rest: converts a packed three-byte message
// between text order (status byte highest) and PortMidi order (status byte lowest).
constexpr quint32 midi_endian_reverse(quint32 m)
{
    return (m & 0xFF00FF00u) | ((m & 0xFFu) << 16) | ((m >> 16) & 0xFFu);
}

// A mapping file's description of one MIDI message: six hexadecimal digits for the status
// byte and two data bytes, where one digit may be a channel placeholder "{channelN}" (N counts
// channels from 1) and one byte the placeholder "{value}". Examples: "B0 07 {value}",
// "B{channel1}7F{value}". Parsed once into a pattern and masks, so that matching an incoming
// message costs a few bit operations.
class MidiMessageParser {
public:
    MidiMessageParser() = default;
    // A template for exactly this message (text order), as learning builds it: same status
    // byte and first data byte, any second data byte.
    explicit MidiMessageParser(unsigned int textOrderMessage);
    MidiMessageParser(const MidiMessageParser&) = default;
    MidiMessageParser& operator=(const MidiMessageParser&) = default;
    // Parses a template text; an invalid one keeps its text and never matches.
    MidiMessageParser& operator=(const QString& text);

    // The message's value (its second data byte, 0 to 127) when the message (PortMidi order)
    // fits the template, else -1. `offset` is the controller's channel offset: negative skips
    // the channel test; with a channel placeholder the channel must be the placeholder's
    // channel plus the offset (127 accepts any channel); without one the channel is part of
    // the pattern.
    int match(quint32 message, int offset) const
    {
        if (!valid || ((pattern ^ message) & compare_mask) != 0)
            return -1;
        const int value = int((message >> 16) & 0x7F);
        if (offset < 0)
            return value;
        const int channel = int(message & 0xF);
        if (channel_base != -1)
            return (channel == channel_base + offset || offset == 127) ? value : -1;
        return fixed_channel == channel ? value : -1;
    }
    bool isValid() const { return valid; }

    quint32 pattern = 0;       // PortMidi order, 0 in place of the placeholders
    quint32 value_mask = 0;
    quint32 channel_mask = 0;
    quint32 compare_mask = 0;
    int fixed_channel = -1;    // the status byte's channel nibble without a placeholder
    int channel_base = -1;     // N - 1 for "{channelN}", -1 otherwise
    QString text;              // the template as given
    bool valid = false;
};

// ---- mapping records ----------------------------------------------------------------------

// How a message's value is read (inputs) or which feedback it takes (outputs).
enum ConsoleMessageType_enum : qint32 {
    MESSAGE_toggle = 0,        // "toggle"
    MESSAGE_interval = 1,      // "interval"
    MESSAGE_pad_interval = 2,  // "pad_interval"
};

// Where a value sits in a HID report.
class HidMessage {
public:
    int getReportID() const { return report_id; }
    void setReportID(int v) { report_id = v; }
    int getReportLength() const { return report_length; }
    void setReportLength(int v) { report_length = v; }
    int getBitOffeset() const { return bit_offset; }
    void setBitOffeset(int v) { bit_offset = v; }
    int getBitLength() const { return bit_length; }
    void setBitLength(int v) { bit_length = v; }
    // A bit length above 0, a bit offset and a report id of 0 or more.
    bool isValid() const { return bit_length > 0 && bit_offset >= 0 && report_id >= 0; }

    int report_id = -1;
    int report_length = 0;   // bytes, the report id byte included
    int bit_offset = -1;     // bit 0 is the lowest bit of report byte 0
    int bit_length = 0;
};

// One message of a control.
struct ConsoleMessage {
    ConsoleMessageType_enum type = MESSAGE_toggle;
    int min = 0;                 // lowest raw value
    int max = 127;               // highest raw value
    MidiMessageParser message;   // MIDI controllers
    HidMessage hid_field;        // HID controllers
};

// A message the control sends.
struct InputConsoleMessage : ConsoleMessage {
    bool incremental = false;    // a relative encoder: each message is a step
    quint8 decrement_from = 0;   // raw values meaning a step down (either order)
    quint8 decrement_to = 127;
    quint8 increment_from = 0;   // raw values meaning a step up (either order)
    quint8 increment_to = 127;
    bool inverted = false;
    bool velocity = false;       // a pad passes its velocity on
    int repeat_interval = 0;     // ms between repeats of a held toggle; 0 none
    int steps_per_turn = 128;    // steps of a full turn of an incremental control
};

// A message that drives an LED or a display.
struct OutputConsoleMessage : ConsoleMessage {
    QString label;
};

// One physical control.
struct ConsoleControl {
    QString name;                              // unique within a mapping
    QList<InputConsoleMessage> inputs;         // the file reader keeps at most one
    QList<ConsoleMessage> lsbit_inputs;        // low part of a 14-bit pair; at most one
    QList<OutputConsoleMessage> outputs;
};

// One map entry: a control bound to a UI action.
struct ConsoleAction {
    UIActionEnum action = UI_nothing;
    int channel = CHANNEL_default;
    control_value value;
    std::array<int, 4> conditions{{-1, -1, -1, -1}};  // -1 none; 0 the state must be off
    bool takeover = false;
    ConsoleControl control;                            // a copy of the mapped control
    // The value last sent to the entry's outputs, whatever its type; -1 when none was sent.
    int last_output_value = -1;
    bool output_enabled = true;
};

// The header of one mapping.
struct ConsoleMapping {
    QString path = QStringLiteral("error");
    console_id id;
    QString map_name;
    QString description;
    QString version;
};

// The working set of one mapping in mapping mode: everything of one mapping file that the
// mapping-mode editor edits. The mapping manager page creates, owns and deletes it; the
// editor and its delegate borrow it. Never copied.
class MappingData {
public:
    MappingData() = default;
    MappingData(const MappingData&) = delete;
    MappingData& operator=(const MappingData&) = delete;

    QString picture;                          // Base64 text of a PNG image
    QString sysex;                            // the root's "sysex" attribute
    QStringList onstart;
    QStringList onexit;
    QHash<QString, ConsoleControl> controls;  // by control name
    bool master = false;
    QList<ConsoleAction> actions;             // the commands, in file order
    ConsoleMapping mapping;                   // the header
    console_id device;                        // the controller whose mapping this is
};

} // namespace dj

Q_DECLARE_METATYPE(dj::console_id)
