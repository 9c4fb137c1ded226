#pragma once
// MINIMAL STAND-IN of the controller mapping conditions until the controller engine is
// built: four conditions (-1 off, otherwise the value that set them) that the engine's
// condition actions change and the controller input threads read, under one mutex.

#include <QMutex>

#include <array>

namespace dj {

struct Console_conditions {
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    // Conditions 1 to 4 at index 0 to 3.
    static std::array<int, 4>& values()
    {
        static std::array<int, 4> v{-1, -1, -1, -1};
        return v;
    }
};

} // namespace dj
