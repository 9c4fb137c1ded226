#pragma once
// The keyboard shortcuts' action text and where their map file lives.
//
// The action text of a shortcut is "chann=" and the channel's name, two blanks,
// "action=" and the action's keyword, one blank, and "value=" with the value's text form
// in double quotes: for "play" on deck 1 with the value "auto" it reads
//     chann=1  action=play value="auto"
// The reader takes the three parts in any order; a quoted value is read to its closing
// quote, so a string value with blanks comes back whole. A free text that would not read back
// so (one holding a double quote, ending in "temporary", or reading as a number, a step or a
// range) is written in single quotes instead, with backslash escapes:
//     chann=1  action=say value='say "hi"' temporary

#include "app/bus/settings_records.h"

#include <QString>

namespace dj {

// The action text of a shortcut.
QString keyboard_action_text(const KeyboardShorcut& shortcut);
// The action text of the shortcut at that position of the runtime keyboard list (which
// must be a valid position). Both names give the same text.
QString get_keyboard_action_string(int index);
QString get_string_from_action(int index);

// Reads an action text. Always sets action and channel (0 where their part is missing or
// names nothing known), sets value only when the text has a value part, and says whether
// the whole text was understood.
bool get_keyboard_action_from_string(const QString& text, UIActionEnum& action, UIChannelIdEnum& channel,
                                     control_value& value);

// The keyboard map: "keyboard.xml" in the user's "keyboard" folder (created on every
// call); for reading, the application's factory copy when the user has none.
QString get_keyboard_map_path(bool forWrite);

// Two shortcuts are the same mapping when action, key sequence and channel agree.
bool equalsKey(const KeyboardShorcut& a, const KeyboardShorcut& b);

} // namespace dj
