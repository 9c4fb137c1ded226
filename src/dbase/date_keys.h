#pragma once
// Sort keys of the date texts of a track (Qt's text date form, local time).

#include <QString>

namespace dj {
namespace dbase {

// The same value as QDateTime::fromString(text, Qt::TextDate).toMSecsSinceEpoch(), but
// without the general parser and with the local-time offset looked up once per hour, so
// loading a large library does not spend its time (and a process-wide lock) on dates.
qint64 dateKey(const QString& text);

} // namespace dbase
} // namespace dj
