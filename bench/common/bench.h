#pragma once
// A tiny registry for benchmark programs. Each benchmark file registers a suite
// (run when the program is started without arguments, or by name) or a command
// (run as "<program> <command> args...").  Figures are printed as "name value unit".

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Suite = std::function<void()>;
using Command = std::function<int(const std::vector<std::string>& args)>;

struct Registry {
    std::vector<std::pair<std::string, Suite>> suites;
    std::vector<std::pair<std::string, Command>> commands;
    static Registry& get() { static Registry r; return r; }
};

struct SuiteRegistrar {
    SuiteRegistrar(const char* name, Suite s) { Registry::get().suites.emplace_back(name, std::move(s)); }
};
struct CommandRegistrar {
    CommandRegistrar(const char* name, Command c) { Registry::get().commands.emplace_back(name, std::move(c)); }
};

inline void figure(const std::string& name, double value, const char* unit)
{
    std::printf("%s %.4g %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

// An exact whole number (frame counts, checksums), printed without rounding.
inline void count(const std::string& name, unsigned long long value, const char* unit)
{
    std::printf("%s %llu %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

inline double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int runMain(int argc, char** argv);

} // namespace bench

#define BENCH_CAT2(a, b) a##b
#define BENCH_CAT(a, b) BENCH_CAT2(a, b)
#define BENCH_SUITE(name, fn) static ::bench::SuiteRegistrar BENCH_CAT(bench_suite_, __LINE__)(name, fn)
#define BENCH_COMMAND(name, fn) static ::bench::CommandRegistrar BENCH_CAT(bench_cmd_, __LINE__)(name, fn)
