#pragma once
// The output side of one connected controller: lights its LEDs, moves its LED rings and
// meters, fills its displays and sends it the mapping's start and exit messages.
//
// - Opening: the MIDI output port of the controller's name, or the shared HID handle of a HID
//   controller. The MIDI channel comes from the driver service (switched off here) or from the
//   controller's identity reply.
// - Tables: the controller's map entries that have outputs (a master controller's followed by
//   the "Master" entries), copied from the runtime settings at construction and on every "midi"
//   settings change; every on/off output of an enabled entry gets 0 as its entry is copied, and
//   shows its state again with the next report of its property.
// - Feedback (MidiOutputDevice_feedback.cpp): every engine property change is walked over the
//   entries by fixed rule tables; play positions drive the jog LED rings and master displays,
//   meter data the level LEDs.
// - Encoding (setMidiOutWithValue): one value for one entry becomes MIDI short messages built
//   from the outputs' templates, or one-bit fields of HID output reports. A value equal to the
//   last one sent to the entry's outputs, of whichever type, is dropped.
//
// Threads: GUI thread. The HID handle is shared with the controller's input thread, which
// reads through it while this object writes.

#include "app/bus/audio_enum.h"
#include "app/controller_types.h"
#include "app/bus/settings_categories.h"
#include "midi/backend/MidiBackend.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <array>

namespace dj::midi {

class HIDDeviceProvider;

// A value on the UI scale (0 to 32766) as a 7-bit MIDI value, rounded and clamped.
int MIDIValueFromUIValue(double uiValue);
// Writes a one-bit field at `bitOffset` into a report buffer: set for any value but 0, cleared
// for 0. False (nothing written) when the field does not lie in the buffer or is wider than one
// bit (said in the log).
bool setHIDValue(unsigned char* report, int length, int bitOffset, int bitLength, int value);

class MidiOutputDevice : public QObject {
    Q_OBJECT
public:
    static constexpr int kOutputBuffer = 100;
    static constexpr int kStartExitIdentityLength = 22;
    static constexpr int kSysExTextThreshold = 7;
    // One turn of the jog ring: 33 turns per minute of track position.
    static constexpr double kJogTurnSeconds = 60.0 / 33.0;

    MidiOutputDevice(const console_id& id, void* outputEndpoint, QStringList onstart, QStringList onexit, bool master,
                     QObject* parent = nullptr);
    // Gives a HID controller's shared handle back.
    ~MidiOutputDevice() override;

    console_id getDevID() const { return devId; }
    bool isOpened() const { return opened; }
    int midiChannel() const { return midiOutChannel; }

    // Asks a MIDI controller to send the state of all its controls (control change 127, 127).
    void update_all_controls();
    // Writes a packed short message when `id` is this controller.
    void send_RAW_midi_message(console_id id, int message);
    // Turns the on/off outputs off, sends the exit messages and closes the MIDI output.
    void DisconnectConsole();
    bool isCheckable() const { return true; }
    void setChecked(bool on, ConsoleAction& entry);

    // Sends `value` (0 to 127) to every output of the entry's control of type `type`.
    void setMidiOutWithValue(int value, ConsoleAction& entry, ConsoleMessageType_enum type);
    // The continuous outputs of one entry for one property change.
    void handleSlidingControlOutput(AUDIOEnum property, int channel, ConsoleAction& entry, QVariant payload);

    // The device's tables, for the mapping editors and tests.
    const QList<ConsoleAction>& outputActions() const { return actions; }
    const QList<ConsoleAction>& levelOutputs() const { return levelActions; }
    const QList<ConsoleAction>& jogOutputs() const { return jogLedActions; }
    QByteArray hidReport(int reportId) const { return hidReports.value(reportId); }

signals:
    void sendMidiName(QString what, QString name);
    // A write failed because the controller went away (once per device).
    void output_failed(console_id id);

public slots:
    void midi_settings_changed(SettingsCategory_enum category);
    void received_audio_property_changed(AUDIOEnum property, int channel, QVariant payload);
    void midi_channel_received(int location, int channel);
    void receive_audio_visuals_changed(AUDIOEnum property, int channel, QVariant payload);
    void received_audio_position_changed(AUDIOEnum property, int channel, QVariant payload);

private:
    void sendStartOrExit(const QStringList& messages);
    // The on/off rules of one property for every entry (no display message).
    void applyProperty(AUDIOEnum property, int channel, const QVariant& payload);
    void sendTrackDisplay(int channel, const QVariant& payload);
    void sendPositionDisplay(const QVariant& payload);
    // Sends a display object as the master SysEx message.
    void sendDisplay(const QVariantMap& object);
    void driveJogRing(const QVariant& payload);
    bool encodeMidi(const OutputConsoleMessage& out, int value, int& lastChannel);
    void encodeHid(const OutputConsoleMessage& out, int value);

    bool opened = false;
    bool failureReported = false;
    QMutex outMutex;
    console_id devId;
    ControllerBackends backends;
    HIDDeviceProvider* hidProvider;
    MidiStream* midiOut = nullptr;
    HidHandle* hidHandle = nullptr;
    QHash<int, QByteArray> hidReports;
    QList<ConsoleAction> actions;
    QList<ConsoleAction> levelActions;
    QList<ConsoleAction> jogLedActions;
    QStringList onstartMessages;
    QStringList onexitMessages;
    bool master = false;
    int deviceInstance = -1;
    int midiOutChannel = -1;
    void* outputEndpoint = nullptr;
    std::array<float, 4> levelHistory1{};
    int levelIndex1 = 0;
    float levelSum1 = 0;
    std::array<float, 4> levelHistory2{};
    int levelIndex2 = 0;
    float levelSum2 = 0;
    // Whole seconds of the two decks last shown on a master display.
    std::array<qint64, 2> lastPos{{0, 0}};
};

} // namespace dj::midi
