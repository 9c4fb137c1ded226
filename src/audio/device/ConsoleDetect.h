#pragma once
// Controller sound-card detection: whether one of the maker's controllers that carry a
// sound card of their own is connected, which model a device is and which devices belong
// to the same hardware.
//
// On Linux a controller's sound card is an ALSA card whose USB identity
// (<root>/proc/asound/card<N>/usbid, "vvvv:pppp") is listed. It counts as present when
// such a card is attached and any MIDI device answers the universal identity request with
// one of the maker's replies (the MIDI device need not be that card's).

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace dj::audio {

// One MIDI device as the controller manager enumerates it.
struct MidiIdentity {
    QString name;
    // The reply to the universal identity request as upper-case hex pairs, no separators.
    QString identity;
};

class ConsoleDetect {
public:
    // The identity-reply patterns of the maker's controllers (34 hex digits, "??" any
    // byte). None is known for this build, so nothing is detected until one is set.
    static QStringList identityPatterns();
    static void setIdentityPatterns(const QStringList& patterns);

    // The folder under which "proc/asound" is read ("/" by default; tests point it at a
    // fixture folder).
    static void setSystemRoot(const QString& root);
    static QString systemRoot();

    // The MIDI devices to check: the start-up points this at the controller manager's device
    // list; without a source none is checked.
    using MidiSource = std::function<QVector<MidiIdentity>()>;
    static void setMidiSource(MidiSource source);

    // `usbIds`: "vvvv:pppp" entries joined by ";". True when a listed card is attached and
    // a MIDI device answers as one of the maker's controllers.
    static bool isConsolePresent(const QString& usbIds);

    // ALSA card numbers whose USB identity is vendor:product.
    static QVector<int> cardsWithUsbId(quint32 vendor, quint32 product);
    // Whether `identity` matches one of the patterns as a whole.
    static bool identityMatches(const QString& identity, const QStringList& patterns);
};

// The model identifier of the device with that identifier (its USB "vvvv:pppp"); null
// when the device is unknown or has no model.
QString GetModelUIDfromDeviceUID(const QString& deviceUid);
// Whether the two devices (output or recording) belong to the same card.
bool are_devices_related(const QString& uid1, const QString& uid2);

} // namespace dj::audio
