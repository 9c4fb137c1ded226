#pragma once
// Resident memory of this process, or of another by its id, in MB, from /proc/<pid>/status:
// the whole (VmRSS) and its three parts, the process's own pages (RssAnon, its heap and
// stacks; RssFile, its mapped files and libraries) and the shared memory it has mapped
// (RssShmem: the segments the X server, the sound server and the like share with it).
// A figure that cannot be read is -1.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace bench {

struct ResidentMemory {
    double total = -1; // VmRSS
    double anon = -1;  // RssAnon
    double file = -1;  // RssFile
    double shmem = -1; // RssShmem
    // The program's own pages: anonymous and file-backed, without the shared segments.
    double own() const { return anon < 0 || file < 0 ? -1 : anon + file; }
};

inline ResidentMemory residentMemory(qint64 pid = 0)
{
    ResidentMemory m;
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return m;
    const auto mb = [](const QByteArray& line, int from) {
        return line.mid(from).trimmed().split(' ').first().toDouble() / 1024.0;
    };
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            m.total = mb(line, 6);
        else if (line.startsWith("RssAnon:"))
            m.anon = mb(line, 8);
        else if (line.startsWith("RssFile:"))
            m.file = mb(line, 8);
        else if (line.startsWith("RssShmem:"))
            m.shmem = mb(line, 9);
    }
    return m;
}

inline double residentMb(qint64 pid = 0)
{
    return residentMemory(pid).total;
}

} // namespace bench
