/*
 * Identifies controllers and turns MIDI message texts into a bit pattern with masks. A console id
 * can be written to one line of text, read back, and compared by the strongest identity the two
 * sides offer. A message template is built either from a received number or from text with channel
 * and value placeholders; both routes fill the same pattern and masks, so one can be matched
 * against the other.
 */
#include "app/controller_types.h"

#include <QDebug>

#include <algorithm>

namespace dj {

namespace {
constexpr int kChannelNumberLimit = 1 << 20;
}

// Tries sysex first, then vid/pid, then names, and the first test that applies decides alone. A
// "?" on either side matches any character, so "7E?1" equals both "7E01" and "7E11", which differ
// from each other: equality is not transitive. Two ids with no sysex, vid, pid or names are
// unequal.
bool console_id::operator==(const console_id& other) const
{
    if (!sysex.isEmpty() && !other.sysex.isEmpty() && sysex.size() == other.sysex.size()) {
        const qsizetype n = sysex.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar a = sysex.at(i);
            const QChar b = other.sysex.at(i);
            if (a == QLatin1Char('?') || b == QLatin1Char('?'))
                continue;
            if (a != b)
                return false;
        }
        return true;
    }
    if (vid != 0 || pid != 0 || other.vid != 0 || other.pid != 0)
        return vid == other.vid && pid == other.pid && hid == other.hid;
    if (hid != other.hid)
        return false;
    for (const QString& name : names)
        if (other.names.contains(name))
            return true;
    return false;
}

QString console_id::toString() const
{
    return names.join(QLatin1Char('@')) + QLatin1Char('&') + QString::number(vid, 16)
        + QLatin1Char('&') + QString::number(pid, 16) + QLatin1Char('&') + sysex
        + QLatin1Char('&') + (hid ? QLatin1Char('1') : QLatin1Char('0'));
}

// Reads what toString() writes, such as "A@B&12ab&1&&1"; the fifth field may be absent. Nothing is
// assigned until the numbers have passed, so a rejected text leaves the id unchanged.
bool console_id::loadFromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('&'));
    if (parts.size() < 4)
        return false;
    bool okVid = false;
    bool okPid = false;
    const uint newVid = parts.at(1).toUInt(&okVid, 16);
    const uint newPid = parts.at(2).toUInt(&okPid, 16);
    if (!okVid || !okPid || newVid > 0xFFFF || newPid > 0xFFFF)
        return false;
    // Skipping empty parts keeps an empty name out of the list, where it would match another empty
    // name in operator==.
    names = parts.at(0).split(QLatin1Char('@'), Qt::SkipEmptyParts);
    vid = quint16(newVid);
    pid = quint16(newPid);
    sysex = parts.at(3);
    if (parts.size() == 5) {
        bool okHid = false;
        if (parts.at(4).toInt(&okHid, 10) == 1 && okHid)
            hid = true;
    }
    return true;
}

console_id master_console_id()
{
    console_id id;
    id.names << QStringLiteral("Master");
    return id;
}

// ---- MIDI message templates

MidiMessageParser::MidiMessageParser(unsigned int m)
{
    pattern = m;
    value_mask = 0xFF0000;
    compare_mask = 0xFF00FFFF;
    channel_mask = 0;
    fixed_channel = int((m >> 16) & 0xF);
    channel_base = -1;
    valid = true;
    text = QString::number(m, 16);
    if (text.size() >= 7) {
        qDebug() << "received MIDI message biger then 24 bits";
        return;
    }
    text = text.rightJustified(6, QLatin1Char('0'));
    // The later position goes first so that index 2 still holds: "913c7f", "913c 7f", "91 3c 7f".
    text.insert(4, QLatin1Char(' '));
    text.insert(2, QLatin1Char(' '));
    pattern = midi_endian_reverse(m);
}

// Replaces placeholders by zeros and remembers their positions for the masks: "9{channel2} 3C
// {value}" becomes "903C00" with channel_base 1. On an early return valid stays false while text
// already holds the new input, so check valid before using the pattern.
MidiMessageParser& MidiMessageParser::operator=(const QString& s)
{
    text = s;
    valid = false;
    QString t = s;
    t.remove(QLatin1Char(' '));

    int channelPosition = -1;
    const qsizetype c = t.indexOf(QLatin1String("{channel"), 0, Qt::CaseInsensitive);
    if (c >= 0) {
        t.remove(c, 8);
        const qsizetype close = t.indexOf(QLatin1Char('}'), c);
        if (close < 0) {
            qDebug() << "invalid channel number in midi message" << s;
            return *this;
        }
        const QString number = t.mid(c, close - c);
        t.remove(c, close - c + 1);
        // Numbers in the text count from 1, channel_base from 0; a bare "{channel}" gives -1.
        if (number.isEmpty()) {
            channel_base = -1;
        } else {
            bool ok = false;
            const int n = number.toInt(&ok, 10);
            if (!ok) {
                qDebug() << "invalid channel number in midi message" << s;
                return *this;
            }
            // A number far beyond any channel names none either way; held so that adding a
            // channel offset to it stays within an int.
            channel_base = std::clamp(n, -kChannelNumberLimit, kChannelNumberLimit) - 1;
        }
        t.insert(c, QLatin1Char('0'));
        channelPosition = int(c);
    } else {
        channel_base = -1;
        fixed_channel = -1;
        if (t.size() >= 3) {
            bool ok = false;
            const int digit = t.mid(1, 1).toInt(&ok, 16);
            fixed_channel = ok ? digit : -1;
        }
    }

    int valuePosition = -1;
    const qsizetype v = t.indexOf(QLatin1String("{value}"), 0, Qt::CaseInsensitive);
    if (v >= 0 && channelPosition > v) {
        // The channel digit's place would move when the value's two digits replace the
        // placeholder: the channel stands before the value.
        qDebug() << "invalid midi message" << s << "channel placeholder after the value";
        return *this;
    }
    if (v >= 0) {
        t.replace(v, 7, QStringLiteral("00"));
        valuePosition = int(v);
    }

    // Six digits also bound the placeholder positions, which keeps the shift counts below from
    // going negative.
    if (t.size() != 6) {
        qDebug() << "invalid midi message" << s << "converted to" << t << "which is longer then 6 chars";
        return *this;
    }
    bool ok = false;
    const uint number = t.toUInt(&ok, 16);
    if (!ok) {
        qDebug() << "invalid midi message" << s << "converted to" << t << "which is not a hex number";
        return *this;
    }
    pattern = midi_endian_reverse(number);
    valid = true;
    channel_mask = channelPosition >= 0 ? midi_endian_reverse(0xFu << ((5 - channelPosition) * 4)) : 0;
    value_mask = valuePosition >= 0 ? midi_endian_reverse(0xFFu << ((4 - valuePosition) * 4)) : 0xFF0000u;
    // Channel and value bits are left out of the comparison, so they may vary in a matching
    // message.
    compare_mask = ~(channel_mask | value_mask);
    return *this;
}

} // namespace dj
