#pragma once
// Resident memory (VmRSS) of this process, or of another by its id, in MB; -1 when it
// cannot be read.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace bench {

inline double residentMb(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace bench
