#pragma once
// How the controller reaches the track library: its start-up load, its part of the bus and
// its clean-up at exit. The program installs the real library (defaultLibraryPort); until
// a port is installed the controller runs without one.

#include <QObject>
#include <QString>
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
    // Where the library's notices to the user go (a damaged database, a failed save);
    // those made before are handed over when it is set, an empty one stops them.
    std::function<void(std::function<void(const QString&)>)> setNoticeSink;
};

void setLibraryPort(LibraryPort port);
const LibraryPort& libraryPort();

// The port over dj::dbase::VPlaylistDatabase.
LibraryPort defaultLibraryPort();

} // namespace dj::main
