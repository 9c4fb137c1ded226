/*
 * Runs the suites and commands that benchmark files registered: without arguments every suite in
 * registration order, otherwise the one named first. An unknown name lists what is registered and
 * exits with 2.
 */
#include "bench.h"

#include <cstring>

namespace bench {

int runMain(int argc, char** argv)
{
    auto& r = Registry::get();
    if (argc > 1) {
        std::vector<std::string> args(argv + 2, argv + argc);
        // Commands come first, so one hides a suite of the same name, and its result becomes the
        // exit status.
        for (auto& [name, cmd] : r.commands)
            if (name == argv[1])
                return cmd(args);
        bool ran = false;
        for (auto& [name, suite] : r.suites)
            if (name == argv[1]) { suite(); ran = true; }
        if (ran)
            return 0;
        std::fprintf(stderr, "unknown benchmark or command: %s\n", argv[1]);
        std::fprintf(stderr, "suites:");
        for (auto& s : r.suites) std::fprintf(stderr, " %s", s.first.c_str());
        std::fprintf(stderr, "\ncommands:");
        for (auto& c : r.commands) std::fprintf(stderr, " %s", c.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    for (auto& [name, suite] : r.suites)
        suite();
    return 0;
}

} // namespace bench

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
