#pragma once
// The engine's port onto the track library: each call is carried into the library's thread.

namespace dj::main {

// Installs the port over dj::dbase::VPlaylistDatabase as the engine's library.
void installEngineLibraryPort();

} // namespace dj::main
