#include "app/controller_types.h"

namespace dj {

bool console_id::operator==(const console_id& other) const
{
    if (!sysex.isEmpty() && !other.sysex.isEmpty() && sysex.size() == other.sysex.size()) {
        QString a = sysex;
        QString b = other.sysex;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.at(i) == QLatin1Char('?') || b.at(i) == QLatin1Char('?')) {
                a[i] = QLatin1Char('0');
                b[i] = QLatin1Char('0');
            }
        }
        return a == b;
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

bool console_id::loadFromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('&'));
    if (parts.size() != 5)
        return false;
    bool okVid = false;
    bool okPid = false;
    const uint newVid = parts.at(1).toUInt(&okVid, 16);
    const uint newPid = parts.at(2).toUInt(&okPid, 16);
    if (!okVid || !okPid || newVid > 0xFFFF || newPid > 0xFFFF)
        return false;
    if (parts.at(4) != QLatin1String("0") && parts.at(4) != QLatin1String("1"))
        return false;
    names = parts.at(0).isEmpty() ? QStringList() : parts.at(0).split(QLatin1Char('@'));
    vid = quint16(newVid);
    pid = quint16(newPid);
    sysex = parts.at(3);
    hid = parts.at(4) == QLatin1String("1");
    return true;
}

} // namespace dj
