// Benchmarks of the shell's store:
//   clock        Sys::GetSeconds, the clock audio callbacks read: nanoseconds per call.
//   settings     get_property and set_property on a document of 300 values, the save of
//                that document, and a snapshot of the runtime settings: cost per call.

#include "bench.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "app/sysutils.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>

namespace {

// The calls are added into a sum that is tested afterwards, so the compiler cannot drop the loop;
// the figure also carries one addition and one loop step per call.
void clockSuite()
{
    constexpr int kCalls = 5000000;
    double sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i)
        sink += Sys::GetSeconds();
    bench::figure("clock_get_seconds", bench::secondsSince(t0) / kCalls * 1e9, "ns");
    if (sink < 0)
        std::printf("%g\n", sink);
}

void settingsSuite()
{
    // The home directory is redirected before the application and the store exist, so paths they
    // take from these variables fall in a directory that is removed at the end. Being declared
    // first, it outlives the application object.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    // QApplication holds a reference to argc and needs argv for as long as it lives, so both are
    // locals of the whole suite.
    int argc = 1;
    char name[] = "store_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    dj::settings_manager* store = dj::settings_manager::instance();
    // Categories 0 to 13 are filled in turn: key-0 and key-14 both go to category 0, and 300 keys
    // give 21 or 22 per category.
    for (int i = 0; i < 300; ++i)
        store->set_property(dj::SettingsCategory_enum(i % 14), QStringLiteral("key-%1").arg(i),
                            QString::number(i));

    constexpr int kReads = 200000;
    auto t0 = std::chrono::steady_clock::now();
    int total = 0;
    for (int i = 0; i < kReads; ++i)
        total += store->get_property(dj::SETTINGS_GENERAL, QStringLiteral("key-150")).size();
    bench::figure("settings_get_property", bench::secondsSince(t0) / kReads * 1e9, "ns");

    // The number changes on each pass, so no write repeats the value of the pass before.
    constexpr int kWrites = 20000;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kWrites; ++i)
        store->set_property(dj::SETTINGS_AUDIO, QStringLiteral("master-volume"), QString::number(i));
    bench::figure("settings_set_property", bench::secondsSince(t0) / kWrites * 1e9, "ns");

    constexpr int kSaves = 50;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSaves; ++i)
        store->save();
    bench::figure("settings_save_300_values", bench::secondsSince(t0) / kSaves * 1e3, "ms");
    store->release();

    constexpr int kSnapshots = 100000;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSnapshots; ++i)
        total += dj::global_settings.snapshot().record_buffer_size;
    bench::figure("runtime_settings_snapshot", bench::secondsSince(t0) / kSnapshots * 1e9, "ns");
    if (total == 42)
        std::printf("\n");
}

BENCH_SUITE("clock", clockSuite);
BENCH_SUITE("settings", settingsSuite);

} // namespace
