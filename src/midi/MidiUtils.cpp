/*
 * Builds and sends the raw messages for MIDI controllers: identity questions, short messages,
 * fixed fifteen-byte SysEx frames and longer display texts cut into chunks. Messages given as text
 * hold two hexadecimal digits a byte and are checked before anything is written. The identity
 * probe and the talkover message open and close their own streams, while the other senders write
 * to a stream the caller owns. The probe and the display transfer wait on the controller clock, so
 * both block their thread.
 */
#include "midi/MidiUtils.h"

#include <QDebug>

#include <cmath>

namespace dj::midi {

namespace {

// The controllers' own protocol constants.
constexpr quint8 kManufacturer[3] = {0x00, 0x20, 0x30};
constexpr quint8 kDefaultLsbitModel = 0x01;
constexpr quint8 kTalkoverModel = 0x04;
constexpr quint8 kChecksumSeedLow = 0x5A;
constexpr quint8 kChecksumSeedHigh = 0xC3;

constexpr int kProbeInputBuffer = 512;
constexpr int kProbeSends = 3;
constexpr int kProbeWindows = 2;
constexpr qint64 kProbePollMicros = 500;
constexpr int kMasterChunk = 122;
constexpr int kMasterPauseMs = 40;

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The byte of the two characters at `at`, or -1 when they are not two hexadecimal digits.
int hexPair(const QString& text, qsizetype at)
{
    // Both characters must exist, so a pair starting at the last character is refused. "F7" gives
    // 15 * 16 + 7 = 247.
    if (at < 0 || at + 1 >= text.size())
        return -1;
    const int high = hexDigit(text.at(at));
    const int low = hexDigit(text.at(at + 1));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Gives fifteen bytes, the same length sendSysex() takes. Model 01, command 0A and value 1 become
// F0 00 20 30 01 02 0A 00 00 00 01 00 00 00 F7.
QByteArray frame(quint8 model, quint8 command, quint8 value)
{
    QByteArray f;
    f.append(char(0xF0));
    for (quint8 b : kManufacturer)
        f.append(char(b));
    f.append(char(model));
    f.append(char(0x02));
    f.append(char(command));
    f.append(3, char(0));
    f.append(char(value));
    f.append(3, char(0));
    f.append(char(0xF7));
    return f;
}

void closeBoth(MidiBackend& midi, MidiStream* in, MidiStream* out)
{
    if (out)
        midi.close(out);
    if (in)
        midi.close(in);
}

} // namespace

QByteArray MidiUtils::manufacturerId()
{
    // The length has to be given, since the first byte is 0 and would end the array if it were
    // read as a C string.
    return QByteArray(reinterpret_cast<const char*>(kManufacturer), 3);
}

QByteArray MidiUtils::identityRequest()
{
    return QByteArray::fromHex("F07E7F0601F7");
}

QString MidiUtils::talkoverModelToken()
{
    return QStringLiteral("Torvik");
}

bool MidiUtils::isIdentityReply(const QString& text)
{
    // Characters 6 to 9 are the fourth and fifth byte: in F0 7E 00 06 02 they read "0602". The
    // byte before them is the device's own number and may be anything.
    return text.size() >= 16 && text.mid(6, 4) == QLatin1String("0602");
}

// Asks a device to identify itself and waits for the answer. After the tries run out or an abort,
// it returns whatever the last window held, so a text that is not empty is no proof of success;
// isIdentityReply() decides that.
QString MidiUtils::getSysex(int inputDeviceId, int outputDeviceId, const std::atomic<bool>* abort)
{
    if (inputDeviceId == -1 || outputDeviceId == -1)
        return QString();
    MidiBackend& midi = midiBackend();
    ControllerClock& clock = controllerClock();
    // Without a flag from the caller the thread's own one is used, and the lambda below still
    // accepts a null pointer as "not aborted".
    if (!abort)
        abort = ControllerClock::threadAbortFlag();
    const auto aborted = [abort] { return abort && abort->load(std::memory_order_relaxed); };

    MidiStream* in = nullptr;
    MidiStream* out = nullptr;
    if (midi.openInput(inputDeviceId, kProbeInputBuffer, &in) != MIDI_NO_ERROR) {
        qDebug() << "getSysex" << "input" << inputDeviceId << "could not be opened";
        return QString();
    }
    if (midi.openOutput(outputDeviceId, 0, 0, &out) != MIDI_NO_ERROR) {
        qDebug() << "getSysex" << "output" << outputDeviceId << "could not be opened";
        closeBoth(midi, in, nullptr);
        return QString();
    }

    // What the device sent before the question is not its answer.
    MidiEvent event;
    // The limit keeps a device that sends without a pause from holding the probe here forever.
    for (int drained = 0; drained < 100000; ++drained) {
        const int n = midi.read(in, &event, 1);
        if (n < 0) {
            closeBoth(midi, in, out);
            return QString();
        }
        if (n == 0)
            break;
    }

    const QByteArray request = identityRequest();
    QString collected;   // the window's text: from an F0 on, two lower-case digits a byte
    int sends = kProbeSends;
    int windows = 0;
    bool sendNow = true;
    while (!aborted()) {
        if (sendNow) {
            qDebug() << "Sending" << request.size() << "byte sysex message.";
            midi.writeSysEx(out, 0, request);
            windows = kProbeWindows;
            sendNow = false;
        }
        // Each window starts empty, so half a reply from one window is never joined to bytes from
        // the next.
        collected.clear();
        // A window ends at the next whole second of the clock and so lasts at most one second:
        // begun at 12.3, it ends at 13.
        const double deadline = std::floor(clock.seconds()) + 1.0;
        bool windowDone = false;
        while (!windowDone && clock.seconds() < deadline && !aborted()) {
            const int n = midi.read(in, &event, 1);
            if (n < 0) {
                // An error is no event: nothing that was collected counts.
                closeBoth(midi, in, out);
                return QString();
            }
            if (n == 0) {
                clock.sleepMicros(kProbePollMicros, abort);
                continue;
            }
            // A real-time message (clock, active sensing) may come between the parts of the
            // reply; it is none of the reply's bytes.
            if (!collected.isEmpty() && (event.message & 0xFF) >= 0xF8)
                continue;
            // One event packs up to four SysEx bytes, the lowest first. After F7 the remaining
            // bytes of the event are filler, and windowDone stops the loop before they are
            // collected.
            for (int k = 0; k < 4 && !windowDone; ++k) {
                const quint8 b = quint8((event.message >> (8 * k)) & 0xFF);
                const QString digits = QString::asprintf("%02x", b);
                if (!collected.isEmpty() || b == 0xF0)
                    collected += digits;
                else
                    qDebug() << "a valid sysex must start with F0 but" << digits << "was received";
                if (b == 0xF7)
                    windowDone = true;
            }
        }
        const QString text = collected.toUpper();
        if (isIdentityReply(text)) {
            qDebug() << "Controller responded with Sysex" << text;
            closeBoth(midi, in, out);
            return text;
        }
        qDebug() << "Waiting for Sysex Response  " << text;
        // Both counters drop with each failed window, not with each request. Starting from 3 and
        // 2, the request goes out, two windows pass (1 and 0 left), it goes out again, and after
        // two more windows the probe gives up.
        --sends;
        --windows;
        if (windows > 0)
            continue;
        if (sends > 0) {
            sendNow = true;
            continue;
        }
        break;
    }
    closeBoth(midi, in, out);
    // The last window's text, whatever it holds.
    return collected.toUpper();
}

int MidiUtils::sendSysex(MidiStream* stream, const QString& text)
{
    if (text.size() < 30)
        return MIDI_BAD_DATA;
    QByteArray bytes;
    // Only the first 30 characters are read; anything after them is ignored.
    for (qsizetype i = 0; i < 30; i += 2) {
        const int b = hexPair(text, i);
        if (b < 0)
            return MIDI_BAD_DATA;
        bytes.append(char(b));
    }
    // The message ends with its fifteenth byte: one that is no F7 would leave it open.
    if (quint8(bytes.back()) != 0xF7) {
        qDebug() << "sendSysex" << "refused" << text << "whose fifteenth byte is no F7";
        return MIDI_BAD_DATA;
    }
    return midiBackend().writeSysEx(stream, 0, bytes);
}

int MidiUtils::sendMIDI(MidiStream* stream, const QString& text)
{
    if (text.size() < 6)
        return MIDI_BAD_DATA;
    const int status = hexPair(text, 0);
    const int data1 = hexPair(text, 2);
    // The second data byte is the last pair of the text, not the third, so a longer text has its
    // middle skipped. "903C7F" is packed with the status lowest, as 0x7F3C90.
    const int data2 = hexPair(text, text.size() - 2);
    if (status < 0 || data1 < 0 || data2 < 0)
        return MIDI_BAD_DATA;
    const quint32 message = quint32(status) | (quint32(data1) << 8) | (quint32(data2) << 16);
    return midiBackend().writeShort(stream, 0, message);
}

QByteArray MidiUtils::lsbitFrame(const QString& modelCode, bool on)
{
    // An empty code means the default model, but one that is no hexadecimal number gives model 0.
    // Larger numbers keep their low byte, so "101" becomes 01.
    quint8 model = kDefaultLsbitModel;
    if (!modelCode.isEmpty()) {
        bool ok = false;
        const uint m = modelCode.trimmed().toUInt(&ok, 16);
        model = ok ? quint8(m & 0xFF) : 0;
    }
    return frame(model, 0x0A, on ? 1 : 0);
}

QByteArray MidiUtils::talkoverFrame()
{
    return frame(kTalkoverModel, 0x0C, 0);
}

int MidiUtils::setLsbit(MidiStream* stream, const QString& modelCode, bool on)
{
    return midiBackend().writeSysEx(stream, 0, lsbitFrame(modelCode, on));
}

void MidiUtils::sendTalkover(int outputDeviceId)
{
    if (outputDeviceId == -1)
        return;
    MidiBackend& midi = midiBackend();
    MidiStream* out = nullptr;
    if (midi.openOutput(outputDeviceId, 0, 0, &out) != MIDI_NO_ERROR)
        return;
    midi.writeSysEx(out, 0, talkoverFrame());
    midi.close(out);
}

// Bytes at even positions are folded into the low half and those at odd positions into the high
// half. "AB" gives 5A ^ 41 = 1B and C3 ^ 42 = 81, hence "811b". The result always has four digits,
// padded with zeros.
QString generateCheckSum(const QByteArray& payload)
{
    quint8 low = kChecksumSeedLow;
    quint8 high = kChecksumSeedHigh;
    for (qsizetype i = 0; i < payload.size(); ++i) {
        if (i % 2 == 0)
            low ^= quint8(payload.at(i));
        else
            high ^= quint8(payload.at(i));
    }
    return QStringLiteral("%1").arg(uint(high) * 256 + low, 4, 16, QLatin1Char('0'));
}

int MidiUtils::sendMasterSysex(MidiStream* stream, const QByteArray& payload)
{
    // Inside a SysEx message a byte of 80 or above would be taken for a status byte, so the whole
    // payload is refused before any chunk goes out.
    for (char c : payload)
        if (quint8(c) >= 0x80) {
            qDebug() << "sendMasterSysex" << "refused a payload with bytes of 80 or above";
            return MIDI_BAD_DATA;
        }
    // The checksum stands once, before the whole text, and not in each chunk. A payload of 200
    // bytes makes 204, sent as chunks of 122 and 82; an empty one still sends its four digits.
    QByteArray data = generateCheckSum(payload).toLatin1() + payload;
    QByteArray prefix(1, char(0xF0));
    prefix += manufacturerId();
    prefix += char(0x7F);
    MidiBackend& midi = midiBackend();
    ControllerClock& clock = controllerClock();
    int result = MIDI_NO_ERROR;
    while (!data.isEmpty()) {
        // Five prefix bytes, up to 122 of data and the closing F7 keep a message within 128 bytes.
        const QByteArray chunk = prefix + data.left(kMasterChunk) + char(0xF7);
        data.remove(0, kMasterChunk);
        result = midi.writeSysEx(stream, 0, chunk);
        // The pause also follows the last chunk, so the next text sent from this thread is spaced
        // from this one.
        clock.sleepMs(kMasterPauseMs);
    }
    return result;
}

int MidiUtils::getVIDandPIDFromMIDIId(void*, void*, unsigned short&, unsigned short&)
{
    return 1;
}

} // namespace dj::midi
