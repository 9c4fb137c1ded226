#pragma once
// Raw MIDI messaging outside the mapping model: the identity probe, the start and exit
// messages of a mapping written as hexadecimal text, the two fixed commands of the maker's
// SysEx command set, and the chunked master SysEx message that carries display data.
//
// Hexadecimal text form: two hexadecimal digits per byte in message order, without separators;
// either case on input, the probe returns upper case.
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
    // at most. Returns the reply in upper-case text; without one, what the last window
    // collected from an F0 on (often nothing). Empty when either id is -1 or a port cannot be
    // opened or read.
    static QString getSysex(int inputDeviceId, int outputDeviceId, const std::atomic<bool>* abort = nullptr);
    // Whether a collected text is an Identity Reply: 8 bytes or more whose bytes 3 and 4 are
    // 06 02.
    static bool isIdentityReply(const QString& text);

    // Sends a start or exit text as one 15-byte SysEx message: the first 30 characters (more
    // are ignored), whose last byte must be F7. Returns the backend's result, or MIDI_BAD_DATA
    // (nothing sent) for a shorter text, a pair that is no hexadecimal byte or a last byte that
    // is no F7.
    static int sendSysex(MidiStream* stream, const QString& text);
    // Sends a start or exit text as one short message: status the first two characters, data 1
    // the next two, data 2 the last two. Returns the backend's result, or MIDI_BAD_DATA (nothing
    // sent) for a text under 6 characters or a pair that is no hexadecimal byte.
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
