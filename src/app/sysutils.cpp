/*
 * Supplies a monotonic clock in seconds, the battery level, the local path of a URL and a pinned
 * time zone. Battery queries go through a short-lived cache under a mutex, and readBattery does
 * the file access behind it. Whatever cannot be determined about the battery is reported as 100
 * percent.
 */
#include "app/sysutils.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t ticksNow()
{
    return static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
}

double secondsPerTick()
{
    return double(Clock::period::num) / double(Clock::period::den);
}

// Guards the root folder, the last reading and its time, which have to change together.
QMutex g_powerMutex;
QString g_powerRoot = QStringLiteral("/sys/class/power_supply");
// The last reading, kept for a while: the engine asks on every monitor tick.
double g_powerLast = -1.0;
Clock::time_point g_powerReadAt;
constexpr auto kPowerKeep = std::chrono::seconds(2);

qint64 readNumber(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = false;
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The trim removes the newline that ends such files; text that is no number leaves ok false.
    return file.readAll().trimmed().toLongLong(ok);
}

} // namespace

double Sys::PCFreq = secondsPerTick();
std::uint64_t Sys::CounterStart = ticksNow();

double Sys::GetSeconds()
{
    // The unsigned difference is reinterpreted as signed, so a start later than now gives negative
    // seconds rather than a huge value.
    const auto delta = static_cast<std::int64_t>(ticksNow() - CounterStart);
    return double(delta) * PCFreq;
}

std::int64_t Sys::StartCounter()
{
    // Returns the current tick count and leaves CounterStart alone, so GetSeconds keeps its
    // origin.
    PCFreq = secondsPerTick();
    return static_cast<std::int64_t>(ticksNow());
}

void batteryInfo::setPowerSupplyRoot(const QString& folder)
{
    QMutexLocker lock(&g_powerMutex);
    g_powerRoot = folder;
    // A negative value marks the cache as empty, since real readings lie between 0 and 100; the
    // next query reads the new folder.
    g_powerLast = -1.0;
}

double batteryInfo::percentageOf(qint64 current, qint64 maximum)
{
    if (maximum == 0)
        return 100.0;
    // For example 30 of 40 gives 75, while 45 of 40 gives 112.5, which is out of range and becomes
    // 100.
    const double value = double(current) / double(maximum) * 100.0;
    if (value < 0.0 || value > 100.0)
        return 100.0;
    return value;
}

double batteryInfo::getBatteryPercentage()
{
    QString root;
    {
        QMutexLocker lock(&g_powerMutex);
        if (g_powerLast >= 0.0 && Clock::now() - g_powerReadAt < kPowerKeep)
            return g_powerLast;
        // The root is copied so that the files are read without holding the mutex, and other
        // callers need not wait for the disk.
        root = g_powerRoot;
    }
    const double value = readBattery(root);
    QMutexLocker lock(&g_powerMutex);
    // If the root was changed during the read, the value belongs to the old folder: it is returned
    // but not cached.
    if (root == g_powerRoot) {
        g_powerLast = value;
        g_powerReadAt = Clock::now();
    }
    return value;
}

double batteryInfo::readBattery(const QString& root)
{
    // The first power supply of type "Battery"; its energy or charge figures give the
    // level.
    const QStringList supplies = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : supplies) {
        const QString dir = root + QLatin1Char('/') + name;
        QFile type(dir + QStringLiteral("/type"));
        if (!type.open(QIODevice::ReadOnly) || type.readAll().trimmed() != "Battery")
            continue;
        // Both figures must come from the same kind, as energy and charge use different units.
        for (const char* kind : {"energy", "charge"}) {
            bool okNow = false;
            bool okFull = false;
            const QString prefix = dir + QLatin1Char('/') + QLatin1String(kind);
            const qint64 now = readNumber(prefix + QStringLiteral("_now"), &okNow);
            const qint64 full = readNumber(prefix + QStringLiteral("_full"), &okFull);
            if (okNow && okFull)
                return percentageOf(now, full);
        }
        bool ok = false;
        // The capacity is already a percentage, hence the maximum of 100.
        const qint64 capacity = readNumber(dir + QStringLiteral("/capacity"), &ok);
        if (ok)
            return percentageOf(capacity, 100);
        // The first battery decides even without usable figures; later ones are not consulted.
        return 100.0;
    }
    return 100.0;
}

QString getGoodURLString(const QUrl& url)
{
    // toLocalFile decodes the percent escapes of the path (UTF-8).
    if (!url.isValid() || !url.isLocalFile())
        return QString();
    return url.toLocalFile();
}

void pinLocalTimeZone()
{
    // A zone chosen in the environment takes precedence.
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    if (QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        // The leading colon makes the C library read the zone from that file, and tzset applies it
        // at once. Changing the environment is not thread-safe, so this belongs before other
        // threads start.
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}
