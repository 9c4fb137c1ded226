#pragma once
// Battery level, the process clock and the conversion of dropped file URLs.

#include <QString>
#include <QUrl>

#include <cstdint>

class batteryInfo {
public:
    batteryInfo() = default;
    // Charge in percent (0 to 100); 100 without a battery or on a bad reading. Read again
    // at most every two seconds (or when the root changes).
    double getBatteryPercentage();

    // Where the power-supply class lives; tests point it at a fixture folder.
    static void setPowerSupplyRoot(const QString& folder);
    // The percentage for a current and maximum capacity, 100 when they make no sense.
    static double percentageOf(qint64 current, qint64 maximum);

private:
    static double readBattery(const QString& root);
};

class Sys {
public:
    // Seconds per tick of the tick counter, and the tick count at program start.
    static double PCFreq;
    static std::uint64_t CounterStart;

    // Seconds since program start; monotonic, lock-free, allocation-free.
    static double GetSeconds();
    // The current tick count.
    static std::int64_t StartCounter();
};

// The local file path of a (possibly percent-escaped) file URL; empty for anything else.
QString getGoodURLString(const QUrl& url);

// When TZ is not set, points it at the system's zone file, so that the C library reads
// the zone once instead of looking the file up again for every local time (which made
// each local date conversion cost a file-system lookup). Call it at the start of main,
// before any other thread runs.
void pinLocalTimeZone();
