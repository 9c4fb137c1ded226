// The mapping-mode vocabulary: the action catalogue and its reader, the value-list arithmetic,
// the control-kind detection of learning, encoder step counting, and the channel and message
// texts of the command table.

#include "mapping_support.h"

#include "model/button.h"
#include "model/skin.h"
#include "model/slider.h"
#include "settings/MIDIMappingItemDelegate.h"
#include "settings/mapping_actions.h"
#include "settings/midi_mapping_widget.h"
#include "testkit/hostile_xml.h"

#include <QDirIterator>
#include <algorithm>
#include <QFile>

#include <gtest/gtest.h>

using namespace dj;

namespace {

// Puts the given entries inside a root element and hands them to the reader as UTF-8 bytes. The
// default declaration says UTF-8 as well, which the encoding test relies on; a test that needs
// other bytes, or its own root element, calls readMappingActions directly.
QList<MappingAction> read(const QString& body, const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
{
    return readMappingActions(QByteArray(declaration) + "<catalogue>" + body.toUtf8() + "</catalogue>");
}

TEST(MappingCatalogue, ReaderSkipsWhatIsNotAnEntryAndReadsEveryAttribute)
{
    // Six entries stand at the top level and four come back, in document order: the knob, the
    // unknown keyword, the hot cue and the output. The nested element inside the hot cue adds no
    // entry of its own, although it carries a controlType.
    const QList<MappingAction> list = read(QStringLiteral(
        "<a controlType=\"Button\" action=\"play\"/>"             // kinds are exact
        "<a action=\"play\"/>"                                      // no kind
        "text between"
        "<a controlType=\"knob\" action=\"level\" shortText=\"Vol\" longText=\"&lt;b&gt;Volume&lt;/b&gt;\" "
        "actionValue=\"+1\" channelMultiplier=\"x\"/>"
        "<a controlType=\"button\" action=\"no_such_action\" actionValue=\"auto\"/>"
        "<a controlType=\"button\" action=\"hot_cue\" actionValue=\"auto\" valueList=\"1;;2; 3;a...b;4...1;2...2\" "
        "parameter1Text=\"Cue\" channelMultiplier=\"1000\"><nested controlType=\"button\"/></a>"
        "<a controlType=\"output\" action=\"loop\" valueList=\"1/4;(1+1)*2;7/0;1/;2^3;1...2...3\"/>"));
    // The checks below index the list up to 3, so a wrong count has to end the test here instead
    // of reading past the end.
    ASSERT_EQ(list.size(), 4);

    EXPECT_EQ(list[0].controlType, MAPPING_knob);
    EXPECT_EQ(list[0].action, UI_level);
    EXPECT_EQ(list[0].shortText, QStringLiteral("Vol"));
    EXPECT_EQ(list[0].longText, QStringLiteral("<b>Volume</b>"));
    EXPECT_EQ(list[0].actionValue.kind, VALUE_increment);
    EXPECT_EQ(list[0].channelMultiplier, 0) << "a multiplier that is no number reads 0";

    EXPECT_EQ(list[1].action, UI_nothing) << "an unknown keyword";
    EXPECT_EQ(list[1].actionValue.kind, VALUE_auto) << "no value list: the value as written";

    const MappingAction& cue = list[2];
    EXPECT_EQ(cue.actionValue.kind, VALUE_set) << "a value list makes the value a set";
    EXPECT_EQ(cue.channelMultiplier, 1000);
    EXPECT_EQ(cue.parameter1Text, QStringLiteral("Cue"));
    QStringList texts;
    QList<double> values;
    // Traced through "1;;2; 3;a...b;4...1;2...2": the empty piece goes, " 3" keeps its blank in
    // the text but evaluates to 3, the lettered and the descending range give nothing, and 2...2
    // is a range of one. The second "2" stays, so duplicates are not merged.
    for (const StringValuePair& p : cue.valueList) {
        texts << p.text;
        values << p.value;
    }
    EXPECT_EQ(texts, (QStringList{"1", "2", " 3", "2"})) << "empty pieces dropped, blanks kept, bad ranges dropped";
    EXPECT_EQ(values, (QList<double>{1, 2, 3, 2}));

    ASSERT_EQ(list[3].valueList.size(), 2) << "division by zero, dangling operators, powers and 1...2...3 give nothing";
    EXPECT_EQ(list[3].valueList[0].text, QStringLiteral("1/4"));
    EXPECT_DOUBLE_EQ(list[3].valueList[0].value, 0.25);
    EXPECT_DOUBLE_EQ(list[3].valueList[1].value, 4.0);
}

TEST(MappingCatalogue, ReadAsLatin1UpToTheFirstZeroByte)
{
    const QByteArray latin1 = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c>"
                                         "<a controlType=\"button\" action=\"loop_half\" longText=\"Loop \xBD\"/></c>");
    const QList<MappingAction> list = readMappingActions(latin1);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].longText, QStringLiteral("Loop \u00bd"));

    // UTF-8 bytes are read one character each, whatever the declaration says; a character
    // reference is one character.
    const QList<MappingAction> utf8 = read(QStringLiteral("<a controlType=\"button\" action=\"loop_half\" "
                                                          "longText=\"Loop \u00bd\" shortText=\"Loop &#189;\"/>"));
    ASSERT_EQ(utf8.size(), 1);
    // The half sign U+00BD is the two bytes C2 BD in UTF-8, and each becomes a character of its
    // own. The reference in shortText is plain ASCII in the file and is resolved only by the XML
    // reader, so it comes out as the one character meant.
    EXPECT_EQ(utf8[0].longText, QStringLiteral("Loop \u00c2\u00bd"));
    EXPECT_EQ(utf8[0].shortText, QStringLiteral("Loop \u00bd"));

    // Nothing after a zero byte is read.
    QByteArray cut("<c><a controlType=\"button\" action=\"play\"/></c>");
    cut.append('\0');
    cut.append("<broken");
    EXPECT_EQ(readMappingActions(cut).size(), 1);
    // Here the zero byte falls before the closing tag of the root. The button entry was already
    // complete by then, yet it is not returned: a document that breaks off gives an empty list,
    // not the entries read so far.
    QByteArray early("<c><a controlType=\"button\" action=\"play\"/>");
    early.append('\0');
    early.append("</c>");
    EXPECT_TRUE(readMappingActions(early).isEmpty()) << "a document cut by a zero byte is not well-formed";

    // The catalogue itself is written so: every entry's text is plain ASCII or a reference.
    QFile resource(QStringLiteral(":/midi/mapping/mappingActions.xml"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray bytes = resource.readAll();
    // ASCII bytes mean the same in Latin-1 and UTF-8, so a catalogue kept to them reads alike
    // whatever its declaration says. A raw accented letter saved into it as UTF-8 would show up as
    // two characters, and a zero byte would cut the document short.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0 && c != 0; }));
}

TEST(MappingCatalogue, HostileDocumentsYieldNothing)
{
    // The unaltered document must give one entry first; otherwise the empty results below could
    // come from a bad base text and prove nothing about the altered ones.
    const QByteArray good = "<c><a controlType=\"button\" action=\"play\"/></c>";
    ASSERT_EQ(readMappingActions(good).size(), 1);
    for (const kt::HostileXml& h : kt::hostileDocuments(good, "c", "a"))
        EXPECT_TRUE(readMappingActions(h.text).isEmpty()) << h.name;
    // A huge range is not expanded.
    EXPECT_TRUE(parseValueList(QStringLiteral("1...2000000000")).isEmpty());
    // Nesting that would run the evaluator out of stack.
    double v = 0;
    // The first text opens 100000 parentheses, the second stacks as many minus signs, though a
    // single leading minus is accepted in "-1/2". Both calls have to come back with false, so the
    // evaluator's depth must not grow with the length of its input.
    EXPECT_FALSE(evaluateArithmetic(QString(100000, QLatin1Char('(')) + QLatin1Char('1'), v));
    EXPECT_FALSE(evaluateArithmetic(QString(100000, QLatin1Char('-')) + QLatin1Char('1'), v));
}

TEST(MappingCatalogue, ArithmeticOfValueLists)
{
    // Operators of equal rank group from the left: 1-2-3 is (1-2)-3 = -4, not 1-(2-3) = 2, and
    // 8/2/2 is 2, not 8. 1e400 is refused because it exceeds the range of a double, and names such
    // as Math.PI are not looked up.
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1", true, 1},      {"1/4", true, 0.25},   {" 2 * (3 + 1) ", true, 8}, {"-1/2", true, -0.5},
        {"1e2", true, 100},  {".5", true, 0.5},     {"1-2-3", true, -4},        {"8/2/2", true, 2},
        {"", false, 0},      {"abc", false, 0},     {"1+", false, 0},           {"(1", false, 0},
        {"1)", false, 0},    {"1/0", false, 0},     {"1e400", false, 0},        {"Math.PI", false, 0},
    };
    for (const auto& c : cases) {
        // No case expects -99, so a call that reports success without writing a result is caught.
        // After a refusal the value is not looked at.
        double v = -99;
        EXPECT_EQ(evaluateArithmetic(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// Every control of the default skin can be learned: the catalogue holds an entry of the kind of
// value its control sends, for buttons on a button and for faders and knobs on a knob.
TEST(MappingCatalogue, EveryControlOfTheDefaultSkinCanBeLearned)
{
    mt::Rig rig;
    // The list is global to the program, so it is emptied first; the count below must not depend
    // on entries another test left there.
    globalMappingActionList.clear();
    loadMappingActions();
    ASSERT_GT(globalMappingActionList.size(), 100);
    // The reader turns a keyword it does not know into UI_nothing instead of dropping the entry,
    // so a misspelt action in the catalogue shows up here.
    for (const MappingAction& e : std::as_const(globalMappingActionList))
        EXPECT_NE(e.action, UI_nothing) << e.longText.toStdString() << ": a keyword the program does not know";

    QString file;
    QDirIterator it(kt::binaryDir() + QStringLiteral("/skin"), {QStringLiteral("KELVRA_*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    if (it.hasNext())
        file = it.next();
    if (file.isEmpty())
        GTEST_SKIP() << "the default skin is not built";
    model::skin skin;
    QString error;
    int line = 0, column = 0;
    ASSERT_TRUE(skin.load_xml(file, false, &error, &line, &column, false)) << error.toStdString();
    int checked = 0;
    QList<const model::element_node*> walk{&skin.root};
    while (!walk.isEmpty()) {
        const model::element_node* node = walk.takeLast();
        // Children are put on the stack before the node's own model is examined. The continue
        // further down therefore passes over one button without losing the controls beneath it.
        for (const model::element_node* child : node->children)
            walk.append(child);
        if (auto* b = dynamic_cast<const model::button*>(node->model)) {
            const UIActionEnum a = b->action;
            if (a == UI_nothing || a == UI_close || a == UI_show_panel || a == UI_hide_panel || a == UI_sample_load)
                continue;
            ++checked;
            // findMappingAction returns an index into the global list, or -1 when nothing fits, so
            // 0 is a valid hit. For a button the value kind has to match exactly, which is why the
            // kind this button really sends is passed.
            EXPECT_GE(findMappingAction(a, b->value.kind, MAPPING_button), 0)
                << get_action_keyword(a).toStdString() << " sends " << int(b->value.kind);
        } else if (auto* f = dynamic_cast<const model::slider*>(node->model)) {
            ++checked;
            // A fader dragged in learn mode reports a step of either direction.
            for (UIValueEnum kind : {VALUE_increment, VALUE_decrement})
                EXPECT_GE(findMappingAction(f->action, kind, MAPPING_knob), 0)
                    << get_action_keyword(f->action).toStdString();
        }
    }
    // Guards against a skin that loads but yields few or no controls, for which the loop would
    // pass without having checked anything.
    EXPECT_GT(checked, 40);
    // The jog reports its touch while learning.
    EXPECT_GE(findMappingAction(UI_scratch, VALUE_auto, MAPPING_encoder), 0);
}

TEST(MappingVocabulary, ControlKindDetectionOfLearnedValues)
{
    // The expected columns describe the message after the last value, while changedFirst is the
    // return value of the first call alone. A lone 0 or 127 leaves a toggle; a lone 1 or 63 makes
    // an incremental interval that counts down over 127 to 64 and up over 1 to 63. After 64 then 0
    // incremental is off but those ranges remain, so the ranges alone do not tell an encoder from
    // a knob.
    const struct {
        QList<int> values;     // first touch, then later ones
        ConsoleMessageType_enum type;
        bool incremental;
        int max;
        quint8 decFrom, decTo, incFrom, incTo;
        bool changedFirst;
    } cases[] = {
        {{0}, MESSAGE_toggle, false, 127, 0, 127, 0, 127, false},
        {{127, 0, 127}, MESSAGE_toggle, false, 127, 0, 127, 0, 127, false},
        {{1}, MESSAGE_interval, true, 127, 0x7F, 0x40, 0x01, 0x3F, true},
        {{63}, MESSAGE_interval, true, 127, 0x7F, 0x40, 0x01, 0x3F, true},
        {{64, 0}, MESSAGE_interval, false, 127, 0x7F, 0x40, 0x01, 0x3F, true},
        {{5, 1, 64, 0}, MESSAGE_interval, false, 127, 0, 127, 0, 127, true},
        {{127, 30}, MESSAGE_interval, false, 127, 0, 127, 0, 127, false},
        {{0, 1}, MESSAGE_interval, true, 127, 0x7F, 0x40, 0x01, 0x3F, false},
    };
    for (const auto& c : cases) {
        InputConsoleMessage m;
        m.max = 127;
        const bool first = detectMIDICoontrolType(c.values.first(), m);
        for (qsizetype i = 1; i < c.values.size(); ++i)
            detectMIDICoontrolType(c.values[i], m);
        const std::string name = QString::number(c.values.first()).toStdString() + " then "
            + QString::number(c.values.size() - 1).toStdString();
        EXPECT_EQ(first, c.changedFirst) << name;
        EXPECT_EQ(m.type, c.type) << name;
        EXPECT_EQ(m.incremental, c.incremental) << name;
        EXPECT_EQ(m.min, 0) << name;
        EXPECT_EQ(m.max, c.max) << name;
        EXPECT_EQ(m.decrement_from, c.decFrom) << name;
        EXPECT_EQ(m.decrement_to, c.decTo) << name;
        EXPECT_EQ(m.increment_from, c.incFrom) << name;
        EXPECT_EQ(m.increment_to, c.incTo) << name;
    }
}

TEST(MappingVocabulary, EncoderStepsOfAFullTurn)
{
    InputConsoleMessage up; // "7fh->40h 01h->3Fh"
    up.decrement_from = 0x7F;
    up.decrement_to = 0x40;
    up.increment_from = 0x01;
    up.increment_to = 0x3F;
    // Values from 1 to 63 count as that many steps up; values from 64 to 127 count as the value
    // minus 128, so 0x7D (125) is -3 and 0x40 (64) is -64. The parentheses in QList<int>(96, 0x01)
    // matter: they make 96 copies, where braces would make a list of the two numbers.
    const struct {
        QList<int> values;
        int steps;
    } cases[] = {
        {QList<int>(96, 0x01), 96}, {QList<int>(96, 0x7F), -96}, {{0x03}, 3}, {{0x7D}, -3},
        {{0x3F}, 63},               {{0x40}, -64},               {{0x00, 0x01}, 1},
    };
    for (const auto& c : cases) {
        int steps = 0;
        // The counter is added to, not overwritten: 96 messages of one step must sum to 96.
        for (int v : c.values)
            countEncoderStep(v, up, steps);
        EXPECT_EQ(steps, c.steps) << c.values.first();
    }
    int steps = 0;
    EXPECT_FALSE(countEncoderStep(0x00, up, steps)) << "a value in neither range does not count";
}

TEST(MappingVocabulary, ChannelTextsAndRules)
{
    // 1001 splits into deck 1 and sample 1. From 10000 on the deck is the ten-thousands digit and
    // the rest is not shown, so 10002 reads "1". Deck 3 has a number but no name, which leaves 3
    // with an empty text and 3001 with just its sample part.
    const struct {
        int channel;
        const char* deck;
        int deckNumber;
    } texts[] = {{1001, "1 (sample 1)", 1}, {2003, "2 (sample 3)", 2}, {10002, "1", 1}, {20005, "2", 2},
                 {-1, "active", -1},        {0, "default", 0},        {3, "", 3},      {3001, " (sample 1)", 3}};
    for (const auto& t : texts) {
        EXPECT_EQ(mappingChannelText(t.channel), QString::fromUtf8(t.deck)) << t.channel;
        EXPECT_EQ(mappingDeckOf(t.channel), t.deckNumber) << t.channel;
    }
    EXPECT_EQ(getChannelName(2), QStringLiteral("2"));
    EXPECT_EQ(getChannelName(7), QString());

    // With 1000 or 10000 a channel that already has that form stays as it is (1003 x 1000), and
    // the active deck, -1, counts as deck 1. Changing form keeps the low part going up, 1003 x
    // 10000 = 10003, but drops it going down, 12345 x 1000 = 1000. A multiplier of 100 simply
    // multiplies, sign included.
    const struct {
        int channel, multiplier, result;
    } rules[] = {{1, 1000, 1000},       {2, 1000, 2000},      {-1, 1000, 1000}, {1003, 1000, 1003},
                 {2005, 1000, 2005},    {1003, 10000, 10003}, {12345, 10000, 12345},
                 {12345, 1000, 1000},   {3, 100, 300},        {-1, 100, -100}};
    for (const auto& r : rules)
        EXPECT_EQ(getChannelWithMultipler(r.channel, r.multiplier), r.result) << r.channel << " x " << r.multiplier;
}

TEST(MappingVocabulary, ControlKindsAndMessageTexts)
{
    ConsoleControl output;
    OutputConsoleMessage led;
    // The control has no inputs, so both its kind and its text must come from the output. In B3
    // the high half marks a control change and the low half is the channel counted from 0, hence
    // "Chan 4".
    led.message = QStringLiteral("B3 05 7f");
    output.outputs << led;
    EXPECT_EQ(getMappingControlType(output), MAPPING_output);
    EXPECT_EQ(mappingMessageText(output), QStringLiteral("Chan 4 Control 5")) << "an output-only control's message";

    // The type is decided before the incremental flag: a toggle is a button even with the flag
    // set, and the flag separates encoder from knob just for the two interval types.
    const struct {
        ConsoleMessageType_enum type;
        bool incremental;
        int kind;
    } kinds[] = {{MESSAGE_toggle, true, MAPPING_button},     {MESSAGE_interval, false, MAPPING_knob},
                 {MESSAGE_pad_interval, false, MAPPING_knob}, {MESSAGE_interval, true, MAPPING_encoder},
                 {MESSAGE_pad_interval, true, MAPPING_encoder}};
    for (const auto& k : kinds) {
        ConsoleControl c;
        InputConsoleMessage in;
        in.type = k.type;
        in.incremental = k.incremental;
        c.inputs << in;
        c.inputs << InputConsoleMessage(); // only the first counts
        EXPECT_EQ(getMappingControlType(c), k.kind) << int(k.type) << k.incremental;
    }

    // Data bytes stay hexadecimal, in lower case and without a leading zero. A status without a
    // name shows its own digit, as in "f 7f", a channel placeholder gives its number, and an empty
    // message reads as zeros on channel 1.
    const struct {
        const char* message;
        const char* text;
    } messages[] = {{"90 3C {value}", "Chan 1 Note 3c"}, {"8F 3C 00", "Chan 16 Note 3c"},
                    {"B0 07 7F", "Chan 1 Control 7"},  {"F1 7F 00", "Chan 2 f 7f"},
                    {"E2 00 {value}", "Chan 3 PitchBend 0"}, {"B{channel2} 10 {value}", "Chan 2 Control 10"},
                    {"", "Chan 1 0 0"}};
    for (const auto& m : messages) {
        ConsoleControl c;
        InputConsoleMessage in;
        in.message = QString::fromLatin1(m.message);
        c.inputs << in;
        EXPECT_EQ(mappingMessageText(c), QString::fromLatin1(m.text)) << m.message;
    }
}

TEST(MappingVocabulary, CatalogueMatchPrefersTheExactKind)
{
    globalMappingActionList.clear();
    globalMappingActionList = read(QStringLiteral(
        "<a controlType=\"knob\" action=\"level\" longText=\"Set\" actionValue=\"\"/>"
        "<a controlType=\"knob\" action=\"level\" longText=\"Up\" actionValue=\"+1\"/>"
        "<a controlType=\"button\" action=\"pitch_bend\" longText=\"Bend up\" actionValue=\"+1\"/>"));
    // Both knob entries are candidates for an increment, and the exact one at index 1 wins over
    // the earlier one at index 0. A decrement has no exact entry and falls back to the first.
    EXPECT_EQ(findMappingAction(UI_level, VALUE_increment, MAPPING_knob), 1);
    EXPECT_EQ(findMappingAction(UI_level, VALUE_decrement, MAPPING_knob), 0) << "a knob takes any step";
    EXPECT_EQ(findMappingAction(UI_pitch_bend, VALUE_decrement, MAPPING_button), -1)
        << "a button's value kind is what it sends";
    EXPECT_EQ(findMappingAction(UI_level, VALUE_set, MAPPING_encoder), -1) << "another kind of control";

    ConsoleAction command;
    command.action = UI_level;
    command.value.kind = VALUE_auto;
    InputConsoleMessage fader;
    // An interval input makes this control a knob, so the command is looked up among the two level
    // entries. The tolerance for steps does not extend to VALUE_auto, which finds neither.
    fader.type = MESSAGE_interval;
    command.control.inputs << fader;
    EXPECT_EQ(mappingActionText(command), get_action_help(UI_level)) << "no fitting entry: the help text";
    command.value.kind = VALUE_set;
    EXPECT_EQ(mappingActionText(command), QStringLiteral("Set"));
    // Leaves no made-up entries in the global list for tests that run later in the same process.
    globalMappingActionList.clear();
}

} // namespace
