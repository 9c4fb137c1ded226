#pragma once
// The configured controllers and their mappings, as the program starts: the identities stored
// under "midi-devices" of the category "midi" become the runtime settings' controller list, and
// each of them, and the shared "Master" identity, gets its mapping from its mapping file (the
// user's copy before the factory one). The mapping editors take this over when they are built;
// until then the hardware page does this at start-up.
//
// "midi-devices" holds every identity's console id text followed by ";", the whole text
// percent-encoded over its UTF-8 bytes (letters, digits, "-", ".", "_" and "~" stay).
//
// Threads: GUI thread (it writes the runtime settings).

#include "app/controller_types.h"

#include <QList>
#include <QString>

namespace dj::midi {

// The identities of a stored "midi-devices" value, in order, unreadable and repeated ones
// skipped.
QList<console_id> decodeDeviceList(const QString& stored);
QString encodeDeviceList(const QList<console_id>& devices);

// Reads "midi-devices" into the runtime controller list and loads the mappings (see above).
// Returns how many mapping files were read; announces a "midi" settings change.
int loadConfiguredControllers();

// Reads the mapping file at `path` for `id` into the runtime settings (map entries, header,
// start and exit messages, master flag), replacing what they held for it. False when the file
// could not be read.
bool loadControllerMapping(const console_id& id, const QString& path);

} // namespace dj::midi
