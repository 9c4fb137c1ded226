#pragma once
// The engine's port onto the track library: each question is carried into the library's
// thread, and its answer back to the engine through the question's reply.

namespace dj::main {

// Installs the port over dj::dbase::VPlaylistDatabase as the engine's library.
void installEngineLibraryPort();

} // namespace dj::main
