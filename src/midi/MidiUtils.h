#pragma once
// Raw MIDI messaging outside the mapping model: the identity probe, the start and exit
// messages of a mapping written as hexadecimal text, the two fixed commands of the maker's
// SysEx command set, and the chunked master SysEx message that carries display data.
//
// Hexadecimal text form: two hexadecimal digits per byte in message order; blanks are ignored
// on input, the probe returns upper case without separators.
//
// Every operation goes through the installed MIDI backend and waits on the installed controller
// clock. Nothing here locks: the caller serialises its use of a stream.

#include "midi/backend/MidiBackend.h"

#include <QByteArray>
#include <QString>

namespace dj::midi {

class MidiUtils {
public:
    MidiUtils() = delete;

    // The maker's three-byte MIDI manufacturer id (extended form).
    static QByteArray manufacturerId();
    // The MIDI 1.0 universal Identity Request, F0 7E 7F 06 01 F7.
    static QByteArray identityRequest();

    // Asks the device for its identity: sends the Identity Request on the output and waits for
    // the reply on the input, in up to four reply windows (two requests), about 3 to 4 seconds
    // at most. Returns the reply in upper-case text, or an empty text when either id is -1, a
    // port cannot be opened or read, or no Identity Reply came.
    static QString getSysex(int inputDeviceId, int outputDeviceId, const std::atomic<bool>* abort = nullptr);
    // Whether `message` (F0 to F7) is a universal Identity Reply: F0 7E <device> 06 02 <manufacturer,
    // family, model, version> F7, 15 to 64 bytes, every data byte below 80.
    static bool isIdentityReply(const QByteArray& message);

    // Sends a start or exit text as one SysEx message: exactly 15 bytes, F0 first, F7 last and
    // data bytes below 80 in between. Returns the backend's result, or MIDI_BAD_DATA (nothing
    // sent) for any other text.
    static int sendSysex(MidiStream* stream, const QString& text);
    // Sends a start or exit text as one short message: exactly three bytes, a channel message
    // status byte (80 to EF) and two data bytes below 80. Returns the backend's result, or
    // MIDI_BAD_DATA (nothing sent) for any other text.
    static int sendMIDI(MidiStream* stream, const QString& text);
    // The maker's LSB-bit command (model code as hexadecimal text, the default model when empty).
    static int setLsbit(MidiStream* stream, const QString& modelCode, bool on);
    // Opens the output, sends the maker's talkover command and closes it; nothing for id -1.
    static void sendTalkover(int outputDeviceId);

    // Sends a payload as the maker's master SysEx message: a four-digit checksum and the payload,
    // cut into chunks of at most 122 bytes, each sent as F0 <manufacturer> 7F <data> F7 and
    // followed by a 40 ms pause. A payload with a byte of 80 or above is refused whole
    // (MIDI_BAD_DATA): such a byte would end the SysEx on the wire. Returns the result of the
    // last chunk.
    static int sendMasterSysex(MidiStream* stream, const QByteArray& payload);

    // Always 1; the USB ids of a MIDI port are not known here and stay as they were.
    static int getVIDandPIDFromMIDIId(void* inputEndpoint, void* outputEndpoint, unsigned short& vid,
                                      unsigned short& pid);

    // The model token of the controllers that receive the talkover command.
    static QString talkoverModelToken();
    // The 15-byte frames of the two fixed commands.
    static QByteArray lsbitFrame(const QString& modelCode, bool on);
    static QByteArray talkoverFrame();
};

// Four lower-case hexadecimal digits: the two 8-bit XOR accumulators of the even and the odd
// bytes of the payload, each started from the protocol's seed byte.
QString generateCheckSum(const QByteArray& payload);

} // namespace dj::midi
