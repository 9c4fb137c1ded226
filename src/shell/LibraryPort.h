#pragma once
// How the controller reaches the track library: its start-up load, its part of the bus and
// its clean-up at exit. The program installs the real library (defaultLibraryPort); until
// a port is installed the controller runs without one.

#include <QObject>
#include <functional>

namespace dj::main {

using ProgressCallback = bool (*)(int percent, void* context);

struct LibraryPort {
    // Creates the library if needed and loads every track, reporting percentages.
    std::function<void(ProgressCallback, void*)> load;
    // Connects the library's UI actions to the engine and the engine's properties to it.
    std::function<void(QObject* engine)> connectBus;
    // True while a library object exists.
    std::function<bool()> exists;
    // The library's shutdown; runs in the clean-up thread.
    std::function<void(ProgressCallback, void*)> cleanup;
};

void setLibraryPort(LibraryPort port);
const LibraryPort& libraryPort();

// The port over dj::dbase::VPlaylistDatabase.
LibraryPort defaultLibraryPort();

} // namespace dj::main
