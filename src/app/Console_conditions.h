#pragma once
// The four condition states of the controller mappings: a map entry may ask for a state to be
// off or to hold a number before it fires (controller input), and the engine sets and clears
// the states on the UI actions "condition_one" to "condition_four".
//
// Threads: read and write the states only while holding `mutex`. An input thread takes it
// while it holds its own map lock; the engine takes it alone.

#include <QMutex>
#include <QString>

#include <array>

namespace dj {

struct console_conditions {
    struct condition {
        int state = -1;   // -1: off
        QString label;
    };
    std::array<condition, 4> conditions;
    QMutex mutex;

    console_conditions();
    console_conditions(const console_conditions&) = delete;
    console_conditions& operator=(const console_conditions&) = delete;
};

// The one instance, built before the program's main code runs.
extern console_conditions Console_conditions;

} // namespace dj
