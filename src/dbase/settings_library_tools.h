#pragma once
// The track library's side of what the settings pages ask of it (dj::library_tools): its
// database file, Check, Clean, Export and its genre colours, over the one library object.

#include "app/library_tools.h"

namespace dj::dbase {

library_tools settingsLibraryTools();

} // namespace dj::dbase
