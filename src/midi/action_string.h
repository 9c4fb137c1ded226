#pragma once
// The action string: the text form of what one mapped control does (its UI action, channel,
// value, up to four condition entries and the takeover flag), as mapping files carry it in the
// "action" attribute of a map entry and the mapping editors show it.
//
//   chann=1  action=kill_bass value="cut temporary" condition1="1" condition3="0" takeover="1"
//
// The reader finds every key on its own from the start of the text, so parts may come in any
// order; each part's text runs to the next blank and double quotes are dropped. The older key
// "conditions=" (a hexadecimal mask over the four entries) is read but never written.
//
// Both functions keep no state; any thread may call them.

#include "app/controller_types.h"

#include <QString>

namespace dj {

// The action string of a map entry. Cannot fail.
QString get_string_from_midi_action(const ConsoleAction& entry);

// Reads an action string. Every output is written, except `value`, which is replaced only when
// the text holds "value=" (callers pass a default value, which then stands). `conditions`
// receives the four condition entries, -1 for none. Returns false when the text names an action
// or a channel that does not resolve; the outputs are filled all the same.
bool get_midi_action_from_string(QString text, UIActionEnum& action, UIChannelIdEnum& channel, control_value& value,
                                 int* conditions, bool& takeover);

} // namespace dj
