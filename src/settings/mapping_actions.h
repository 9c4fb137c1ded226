#pragma once
// The vocabulary of the mapping-mode editor: the action catalogue (which UI actions, with which
// value, suit which kind of control), the kinds of control, and the channel rules of mapped
// actions.
//
// The catalogue is read once from the resource ":/midi/mapping/mappingActions.xml" (any root;
// one child element per entry with the attributes "controlType", "action", "shortText",
// "longText", "actionValue", "valueList", "parameter1Text" and "channelMultiplier"), its bytes
// up to the first zero byte taken as Latin-1 whatever its declaration says. A value list holds ";"-separated choices: "a...b" for the
// integers from a to b, otherwise a small arithmetic expression (numbers, + - * /, parentheses),
// never a script.
//
// Threads: the catalogue is filled in the GUI thread at start-up and only read afterwards.

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "app/controller_types.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace dj {

struct StringValuePair {
    QString text;
    double value = 0;
};

struct MappingAction {
    UIActionEnum action = UI_nothing;
    QString shortText;
    QString longText;            // rich text
    control_value actionValue;
    int controlType = 0;         // a value of MappingControlTypes
    QList<StringValuePair> valueList;
    QString parameter1Text;
    int channelMultiplier = 0;   // below 2: the channel is the deck
};

enum MappingControlType : int {
    MAPPING_button = 0,
    MAPPING_knob = 1,
    MAPPING_encoder = 2,
    MAPPING_output = 3,
};

struct MappingControlTypeRow {
    int value;
    const char* name;
};
inline constexpr std::array<MappingControlTypeRow, 4> MappingControlTypes = {{
    {MAPPING_button, "button"},
    {MAPPING_knob, "knob"},
    {MAPPING_encoder, "encoder"},
    {MAPPING_output, "output"},
}};

// The one catalogue of the process, addressed by position.
extern QList<MappingAction> globalMappingActionList;

// Appends the catalogue resource's entries to globalMappingActionList.
void loadMappingActions();
// The entries of a catalogue document (the same reading, for any bytes).
QList<MappingAction> readMappingActions(const QByteArray& document);
// The choices of a "valueList" text.
QList<StringValuePair> parseValueList(const QString& text);
// Evaluates numbers, + - * / and parentheses; false for anything else (or a division by zero,
// a result that is not finite, nesting past 32 levels).
bool evaluateArithmetic(const QString& text, double& result);

// The kind of control a command is bound to: output without an input message, else by its first
// input: a toggle is a button, an interval (or pad) an encoder when incremental, a knob otherwise.
int getMappingControlType(const ConsoleControl& control);

// Whether a catalogue entry fits a command's action, value kind and control kind. For knobs and
// encoders a set, an increment and a decrement stand for one another (the controller's input
// decides which the command sends); otherwise the kinds must be equal.
bool mappingActionFits(const MappingAction& entry, UIActionEnum action, UIValueEnum kind, int controlType);
// The first entry that fits with the exact value kind, else the first that fits; -1 for none.
int findMappingAction(UIActionEnum action, UIValueEnum kind, int controlType);

// "active", "default", "1", "2" for -1, 0, 1, 2; empty for every other channel.
QString getChannelName(int channel);
// The Deck column's text of a mapped channel (1001 reads "1 (sample 1)").
QString mappingChannelText(int channel);
// The deck of a mapped channel (10000 and more: / 10000; 1000 to 9999: / 1000; else itself).
int mappingDeckOf(int channel);
// The channel a command gets when an entry with that channel multiplier is applied to it.
int getChannelWithMultipler(int channel, int multiplier);

} // namespace dj
