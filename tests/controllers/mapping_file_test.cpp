// Mapping files: the reader's rules and defaults, the writer and the round trip, hostile
// documents, and the lookup of a controller's file in the user and the factory folders.

#include "controllers_support.h"

#include "app/app_settings.h"
#include "midi/MidiInputConverter.h"
#include "midi/MidiOutputDevice.h"
#include "midi/mapping_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Read {
    QString picture;
    QString sysex;
    QStringList onstart;
    QStringList onexit;
    QHash<QString, dj::ConsoleControl> controls;
    QList<dj::ConsoleAction> actions;
    dj::ConsoleMapping header;
    bool master = false;
    bool ok = false;
};

Read readFile(const QString& path, dj::console_id id = ct::portId(QStringLiteral("Ctl")))
{
    Read r;
    r.ok = dj::load_midi_device(r.picture, r.sysex, r.onstart, r.onexit, r.controls, r.actions, r.header, r.master, id,
                                path, true);
    return r;
}

Read readText(const QByteArray& text, dj::console_id id = ct::portId(QStringLiteral("Ctl")))
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.xml"));
    ct::writeFile(path, text);
    return readFile(path, id);
}

QByteArray doc(const QByteArray& device, const QByteArray& map, const QByteArray& extra = QByteArray())
{
    return "<!DOCTYPE MidiML>\n<midi name=\"Ctl\">" + extra + "<midi-device>" + device + "</midi-device><midi-map>" + map
        + "</midi-map></midi>\n";
}

TEST(MappingFileReader, InputsOutputsAndDefaults)
{
    const Read r = readText(doc(
        "<control name=\"FADER\"><input type=\" interval \" message=\"B0 07 {value}\" min=\"10\" inverted=\"yes\" "
        "velocity=\"yes\" repeat-interval=\"250\"/></control>"
        "<control name=\"ENC\"><input incremental=\"yes\" message=\"B0 10 {value}\" min=\"7f-40-01\"/></control>"
        "<control name=\"ENC2\"><input incremental=\"yes\" message=\"B0 11 {value}\" min=\"-\" max=\"2-3e\" "
        "steps-per-turn=\"64\"/></control>"
        "<control name=\"BTN\"><input type=\"toggle\" inverted=\"yes\" message=\"90 0B {value}\" max=\"zz\" "
        "repeat-interval=\"250\"/><lsbit-input type=\"pad_interval\" message=\"B0 27 {value}\" max=\"zz\"/>"
        "<output message=\"90 0B {value}\" max=\"zz\" name=\"led\"/><output type=\"interval\" message=\"B0 0B {value}\"/>"
        "<output type=\"pad_interval\" message=\"B0 0C {value}\"/></control>"
        "<control name=\"PAD\"><input type=\"pad_interval\" velocity=\"yes\" message=\"99 24 {value}\"/></control>",
        "<map name=\"FADER\" action=\"chann=1  action=crossfader value=&quot;auto&quot;\"/>"
        "<map name=\"BTN\" action=\"chann=2  action=play_pause\" output-disabled=\"7\"/>"
        "<map name=\"btn\" action=\"chann=2  action=play\"/>"
        "<map name=\"NOPE\" action=\"chann=2  action=play\"/>"
        "<map name=\"PAD\" action=\"chann=1  action=jump\" output-disabled=\"no\"/>"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.actions.size(), 3) << "names are looked up exactly; unknown ones are dropped";

    const dj::InputConsoleMessage fader = r.controls.value(QStringLiteral("FADER")).inputs.value(0);
    EXPECT_EQ(fader.type, dj::MESSAGE_interval);
    EXPECT_EQ(fader.min, 0x10);
    EXPECT_EQ(fader.max, 0x7F);
    EXPECT_TRUE(fader.inverted);
    EXPECT_FALSE(fader.velocity) << "velocity counts only on a pad";
    EXPECT_EQ(fader.repeat_interval, 0) << "only a toggle repeats";

    const dj::InputConsoleMessage enc = r.controls.value(QStringLiteral("ENC")).inputs.value(0);
    EXPECT_EQ(enc.decrement_from, 0x7F);
    EXPECT_EQ(enc.decrement_to, 0x40);
    EXPECT_EQ(enc.increment_from, 0x01);
    EXPECT_EQ(enc.increment_to, 0x3F);
    EXPECT_EQ(enc.steps_per_turn, 128);
    const dj::InputConsoleMessage enc2 = r.controls.value(QStringLiteral("ENC2")).inputs.value(0);
    EXPECT_EQ(enc2.decrement_from, 0);
    EXPECT_EQ(enc2.decrement_to, 0);
    EXPECT_EQ(enc2.increment_from, 2);
    EXPECT_EQ(enc2.increment_to, 0x3E);
    EXPECT_EQ(enc2.steps_per_turn, 64);

    const dj::ConsoleControl btn = r.controls.value(QStringLiteral("BTN"));
    EXPECT_FALSE(btn.inputs.value(0).inverted) << "a toggle is never inverted";
    EXPECT_EQ(btn.inputs.value(0).max, 0) << "an unreadable max reads 0 on an input";
    EXPECT_EQ(btn.inputs.value(0).repeat_interval, 250);
    EXPECT_EQ(btn.lsbit_inputs.value(0).max, 127) << "but 127 on an LSB input";
    EXPECT_EQ(btn.lsbit_inputs.value(0).type, dj::MESSAGE_toggle) << "pads are inputs only";
    ASSERT_EQ(btn.outputs.size(), 3);
    EXPECT_EQ(btn.outputs.at(2).type, dj::MESSAGE_toggle) << "pads are inputs only";
    EXPECT_EQ(btn.outputs.at(0).max, 0);
    EXPECT_EQ(btn.outputs.at(0).label, QStringLiteral("led"));
    EXPECT_EQ(btn.outputs.at(1).type, dj::MESSAGE_interval);

    EXPECT_TRUE(r.controls.value(QStringLiteral("PAD")).inputs.value(0).velocity);

    EXPECT_EQ(r.actions.at(0).action, dj::UI_crossfader);
    EXPECT_TRUE(r.actions.at(0).output_enabled);
    EXPECT_FALSE(r.actions.at(1).output_enabled);
    EXPECT_EQ(r.actions.at(1).control.outputs.size(), 3) << "an entry holds a copy of its control";
    EXPECT_EQ(r.actions.at(2).action, dj::UI_nothing) << "an unknown action is kept as nothing";
    EXPECT_TRUE(r.actions.at(2).output_enabled);
    EXPECT_EQ(r.header.path.isEmpty(), false);
}

TEST(MappingFileReader, HidFieldsAndEncoderRanges)
{
    dj::console_id hid;
    hid.names << QStringLiteral("Pad");
    hid.vid = 0x1234;
    hid.pid = 0x5678;
    hid.hid = true;
    const Read r = readText(
        doc("<control name=\"JOG\"><input incremental=\"yes\" rid=\"1\" report-length=\"8\" bit-offset=\"16\" "
            "message-length=\"8\" min=\"0\" max=\"ff\" message=\"B0 01 {value}\"/><lsbit-input message=\"B0 21 "
            "{value}\"/><output rid=\"x\" bit-offset=\"3\" message-length=\"1\"/></control>",
            "<map name=\"JOG\" action=\"chann=1  action=scratch\"/>"),
        hid);
    ASSERT_TRUE(r.ok);
    const dj::ConsoleControl jog = r.controls.value(QStringLiteral("JOG"));
    const dj::InputConsoleMessage in = jog.inputs.value(0);
    EXPECT_EQ(in.hid_field.getReportID(), 1);
    EXPECT_EQ(in.hid_field.getBitOffeset(), 16);
    EXPECT_EQ(in.decrement_from, 0xFF);
    EXPECT_EQ(in.decrement_to, 0x80);
    EXPECT_EQ(in.increment_from, 0x01);
    EXPECT_EQ(in.increment_to, 0x7F);
    EXPECT_FALSE(in.message.isValid()) << "a HID control carries no template";
    EXPECT_TRUE(jog.lsbit_inputs.isEmpty()) << "HID controllers have no LSB inputs";
    EXPECT_EQ(jog.outputs.value(0).hid_field.getReportID(), -1) << "an unreadable field keeps its default";
}

// A HID field names a report hidraw can carry, or the whole file is refused: nothing of it
// reaches the tables passed in.
TEST(MappingFileReader, HidReportsBeyondWhatHidrawCarriesRefuseTheFile)
{
    dj::console_id hid = ct::portId(QStringLiteral("Pad"));
    hid.hid = true;
    struct Row {
        const char* what;
        QByteArray input;
        QByteArray output;
        bool ok;
    };
    const QByteArray fine = "rid=\"1\" report-length=\"8\" bit-offset=\"8\" message-length=\"1\"";
    const Row rows[] = {
        {"ordinary reports", fine, fine, true},
        {"the longest report", fine, "rid=\"2\" report-length=\"16384\" bit-offset=\"8\" message-length=\"1\"", true},
        {"no report id", fine, "rid=\"-1\" report-length=\"2\" bit-offset=\"8\" message-length=\"1\"", true},
        {"an output of 400 MB", fine, "rid=\"2\" report-length=\"400000000\" bit-offset=\"8\" message-length=\"1\"",
         false},
        {"one byte too long", fine, "rid=\"2\" report-length=\"16385\" bit-offset=\"8\" message-length=\"1\"", false},
        {"a negative length", "rid=\"1\" report-length=\"-8\" bit-offset=\"8\" message-length=\"1\"", fine, false},
        {"an input of 2 GB", "rid=\"1\" report-length=\"2147483647\" bit-offset=\"8\" message-length=\"1\"", fine,
         false},
        {"a report id of two bytes", fine, "rid=\"256\" report-length=\"2\" bit-offset=\"8\" message-length=\"1\"",
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pad.xml"));
        ct::writeFile(path, doc("<control name=\"A\"><input type=\"toggle\" " + r.input + "/></control>"
                                "<control name=\"L\"><output type=\"toggle\" " + r.output + "/></control>",
                                "<map name=\"A\" action=\"chann=1  action=play\"/>"
                                "<map name=\"L\" action=\"chann=1  action=play\"/>"));
        Read read;
        read.controls.insert(QStringLiteral("KEPT"), dj::ConsoleControl());
        QString why;
        read.ok = dj::load_midi_device(read.picture, read.sysex, read.onstart, read.onexit, read.controls, read.actions,
                                       read.header, read.master, hid, path, true, &why);
        EXPECT_EQ(read.ok, r.ok);
        if (r.ok) {
            EXPECT_EQ(read.actions.size(), 2);
            continue;
        }
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(read.controls.keys(), QStringList{QStringLiteral("KEPT")});
        EXPECT_TRUE(read.actions.isEmpty());
        // Read as a MIDI controller's file the HID fields do not count.
        EXPECT_TRUE(readFile(path).ok);
    }
}

TEST(MappingFileReader, MissingElementsAndPartResults)
{
    Read noMap = readText("<midi><picture>PNG</picture><onstart>B07F7F</onstart><onexit>B07F00</onexit>"
                          "<master value=\"true\"/><master value=\"false\"/><midi-device><control name=\"A\"/>"
                          "</midi-device></midi>");
    EXPECT_FALSE(noMap.ok);
    EXPECT_EQ(noMap.picture, QStringLiteral("PNG"));
    EXPECT_TRUE(noMap.master) << "the first master element counts";
    EXPECT_EQ(noMap.onstart, QStringList{QStringLiteral("B07F7F")});
    EXPECT_TRUE(noMap.controls.contains(QStringLiteral("A")));

    Read noDevice = readText("<other><midi-map><map name=\"A\"/></midi-map></other>");
    EXPECT_FALSE(noDevice.ok);
    EXPECT_TRUE(noDevice.actions.isEmpty());

    for (const char* value : {"TRUE", " true"}) {
        const Read r = readText(doc("", "", QByteArray("<master value=\"") + value + "\"/>"));
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.master) << value;
    }
}

// The bounds of a message come from the file: they are held to what a raw value can be
// before anything adds or subtracts them. An encoder of a HID controller derives its step
// ranges from them, a fader scales its values by them, an output its data byte: none of it
// overflows, whatever the file says.
TEST(MappingFileReader, ExtremeBoundsAreHeldBeforeUse)
{
    ct::BackendRig rig;
    rig.midi.addPort(QStringLiteral("Out"));
    rig.midi.initialize();
    dj::console_id hid = ct::portId(QStringLiteral("Pad"));
    hid.hid = true;
    constexpr int L = dj::kMaxMappingRawValue;
    struct Row {
        const char* min;
        const char* max;
        int readMin, readMax;
    };
    const Row rows[] = {
        {"7fffffff", "7fffffff", L, L},   {"-7fffffff", "7fffffff", -L, L}, {"7fffffff", "-7fffffff", L, -L},
        {"-80000000", "0", -L, 0},        {"80000000", "ffffffff", 0, 0},   {"40000000", "3fffffff", L, L},
        {"0", "ff", 0, 0xFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.min) + " to " + r.max);
        const QByteArray bounds = QByteArray("min=\"") + r.min + "\" max=\"" + r.max + "\"";
        const Read hidRead = readText(
            doc("<control name=\"JOG\"><input incremental=\"yes\" rid=\"1\" report-length=\"3\" bit-offset=\"8\" "
                "message-length=\"8\" " + bounds + "/></control>"
                "<control name=\"FADER\"><input type=\"interval\" rid=\"1\" report-length=\"3\" bit-offset=\"16\" "
                "message-length=\"8\" " + bounds + "/></control>",
                "<map name=\"JOG\" action=\"chann=1  action=scratch\"/><map name=\"FADER\" action=\"chann=1  action=level\"/>"),
            hid);
        ASSERT_TRUE(hidRead.ok);
        const dj::InputConsoleMessage jog = hidRead.controls.value(QStringLiteral("JOG")).inputs.value(0);
        EXPECT_EQ(jog.min, r.readMin);
        EXPECT_EQ(jog.max, r.readMax);
        const qint64 h = (qint64(jog.max) - jog.min) / 2;
        EXPECT_EQ(jog.decrement_from, quint8(jog.max & 0xFF));
        EXPECT_EQ(jog.decrement_to, quint8((jog.min + h + 1) & 0xFF));
        EXPECT_EQ(jog.increment_from, quint8((qint64(jog.min) + 1) & 0xFF));
        EXPECT_EQ(jog.increment_to, quint8((jog.min + h) & 0xFF));

        // A report through the encoder and the fader: values or nothing, never beyond the scale.
        QHash<int, QByteArray> previous;
        previous.insert(1, QByteArray::fromHex("010000"));
        const QByteArray report = QByteArray::fromHex("01FF80");
        const auto* bytes = reinterpret_cast<const unsigned char*>(report.constData());
        dj::midi::MidiInputConverter::getValueFromHIDBuffer(bytes, 3, &jog, false, &previous);
        const dj::InputConsoleMessage fader = hidRead.controls.value(QStringLiteral("FADER")).inputs.value(0);
        const int raw = dj::midi::MidiInputConverter::getValueFromHIDBuffer(bytes, 3, &fader, false, &previous);
        ASSERT_EQ(raw, 0x80);
        const double number = dj::midi::MidiInputConverter::intervalNumber(raw, fader.min, fader.max);
        EXPECT_GE(number, 0);
        EXPECT_LE(number, 32766);

        // An output and an LSB input of a MIDI controller's file.
        const Read midiRead = readText(doc("<control name=\"LED\"><output type=\"interval\" message=\"B0 01 {value}\" "
                                           + bounds + "/><lsbit-input message=\"B0 21 {value}\" " + bounds
                                           + "/><input type=\"interval\" message=\"B0 01 {value}\"/></control>",
                                           "<map name=\"LED\" action=\"chann=1  action=level\"/>"));
        ASSERT_TRUE(midiRead.ok);
        const dj::ConsoleControl led = midiRead.controls.value(QStringLiteral("LED"));
        EXPECT_EQ(led.outputs.value(0).min, r.readMin);
        EXPECT_EQ(led.outputs.value(0).max, r.readMax);
        EXPECT_EQ(led.lsbit_inputs.value(0).min, r.readMin);
        dj::midi::MidiOutputDevice device(ct::portId(QStringLiteral("Out")), nullptr, {}, {}, false);
        ASSERT_TRUE(device.isOpened());
        dj::ConsoleAction entry = ct::entryFor(led, dj::UI_level, 1);
        for (int value : {0, 64, 127}) {
            rig.midi.clearWrites();
            entry.last_output_value = -1;
            device.setMidiOutWithValue(value, entry, dj::MESSAGE_interval);
            ASSERT_EQ(rig.midi.writes(QStringLiteral("Out")).size(), 1);
        }
    }
}

TEST(MappingFileReader, RefusesHostileDocuments)
{
    struct Hostile {
        const char* what;
        QByteArray text;
    };
    QByteArray deep = "<midi>";
    for (int i = 0; i < 200; ++i)
        deep += "<x>";
    for (int i = 0; i < 200; ++i)
        deep += "</x>";
    deep += "<midi-device/><midi-map/></midi>";
    QByteArray huge = doc("", "");
    huge.insert(huge.indexOf("<midi-map>"), QByteArray(int(dj::kMaxMappingFileBytes), ' '));
    const Hostile hostile[] = {
        {"entity expansion", "<!DOCTYPE MidiML [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                             "<midi name=\"&b;\"><midi-device/><midi-map/></midi>"},
        {"external entity", "<!DOCTYPE MidiML [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                            "<midi><picture>&x;</picture><midi-device/><midi-map/></midi>"},
        {"deep nesting", deep},
        {"a document larger than the limit", huge},
        {"not well-formed", "<midi><midi-device></midi>"},
    };
    for (const Hostile& h : hostile) {
        const Read r = readText(h.text);
        EXPECT_FALSE(r.ok) << h.what;
        EXPECT_TRUE(r.picture.isEmpty()) << h.what;
        QString why;
        EXPECT_FALSE(dj::mapping_xml_acceptable(h.text, &why)) << h.what;
        EXPECT_FALSE(why.isEmpty()) << h.what;
    }
    EXPECT_TRUE(dj::mapping_xml_acceptable(doc("", ""))) << "the document type alone is fine";
}

// ---- writer

dj::ConsoleControl richControl()
{
    dj::ConsoleControl c = ct::midiControl(QStringLiteral("PLAY_A"), QStringLiteral("90 0B {value}"), dj::MESSAGE_toggle,
                                           {QStringLiteral("90 0B {value}")});
    c.inputs[0].repeat_interval = 120;
    dj::ConsoleMessage lsb;
    lsb.type = dj::MESSAGE_pad_interval;
    lsb.message = QStringLiteral("B0 2B {value}");
    lsb.max = 0x40;
    c.lsbit_inputs.append(lsb);
    c.outputs[0].label = QStringLiteral("Lämpchen \"A\"");
    dj::OutputConsoleMessage pad;
    pad.type = dj::MESSAGE_pad_interval;
    pad.message = QStringLiteral("B{channel1}0C {value}");
    pad.min = 16;
    pad.max = 32;
    c.outputs.append(pad);
    return c;
}

TEST(MappingFileWriter, RoundTripKeepsEverythingInUtf8)
{
    ct::BackendRig rig;
    dj::console_id id = ct::portId(QStringLiteral("Контроллер One"));
    id.names << QStringLiteral("Second");
    id.vid = 0x1A2;
    dj::global_settings.update([&](dj::app_settings_values& v) {
        dj::ConsoleMapping h;
        h.id = id;
        h.map_name = QStringLiteral("Carte « spéciale »");
        h.description = QStringLiteral("line one\nline two");
        h.version = QStringLiteral("1.0");
        v.midi_mappings[id] = h;
    });

    QHash<QString, dj::ConsoleControl> controls;
    controls.insert(QStringLiteral("PLAY_A"), richControl());
    dj::ConsoleControl enc = ct::midiControl(QStringLiteral("ENC"), QStringLiteral("B0 10 {value}"), dj::MESSAGE_interval);
    enc.inputs[0].incremental = true;
    enc.inputs[0].decrement_from = 0x7F;
    enc.inputs[0].decrement_to = 0x41;
    enc.inputs[0].increment_from = 1;
    enc.inputs[0].increment_to = 0x3F;
    enc.inputs[0].steps_per_turn = 300;
    enc.inputs[0].inverted = true;
    controls.insert(QStringLiteral("ENC"), enc);
    controls.insert(QStringLiteral("UNUSED"), ct::midiControl(QStringLiteral("UNUSED"), QStringLiteral("B0 50 {value}"),
                                                              dj::MESSAGE_toggle));
    QList<dj::ConsoleAction> actions;
    actions << ct::entryFor(controls.value(QStringLiteral("PLAY_A")), dj::UI_play_pause, 1);
    actions << ct::entryFor(controls.value(QStringLiteral("ENC")), dj::UI_browser_up_down, 0, ct::setValue(2));
    actions.last().conditions = {0, 3, -1, -1};
    actions.last().takeover = true;
    actions.last().output_enabled = false;
    QString picture = QStringLiteral("iVBORw0KGgo=");
    QString sysex = QStringLiteral("F07E??0602");
    QStringList onstart{QStringLiteral("B07F7F"), QStringLiteral("F000203004020A0000000100000000F7")};
    QStringList onexit{QStringLiteral("B07F00")};
    bool master = true;
    const QString path = rig.home.path() + QStringLiteral("/out.xml");
    ASSERT_TRUE(dj::save_midi_device(picture, sysex, onstart, onexit, controls, actions, master, id, path, nullptr));

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_TRUE(bytes.startsWith("<!DOCTYPE MidiML>"));
    EXPECT_TRUE(bytes.contains("Контроллер One|Second")) << "UTF-8, names joined by |";
    EXPECT_TRUE(bytes.contains("vid=\"01A2\""));
    EXPECT_FALSE(bytes.contains("pid="));
    EXPECT_TRUE(bytes.contains("sysex=\"F07E??0602\""));
    EXPECT_TRUE(bytes.contains("min=\"7f-41\""));

    const Read r = readFile(path, id);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.picture, picture);
    EXPECT_EQ(r.onstart, onstart);
    EXPECT_EQ(r.onexit, onexit);
    EXPECT_TRUE(r.master);
    EXPECT_EQ(r.header.map_name, QStringLiteral("Carte « spéciale »"));
    EXPECT_EQ(r.header.description, QStringLiteral("line one\nline two"));
    EXPECT_TRUE(r.controls.contains(QStringLiteral("UNUSED"))) << "every control is kept";
    ASSERT_EQ(r.actions.size(), 2);
    const dj::ConsoleControl& play = r.actions.at(0).control;
    EXPECT_EQ(play.inputs.value(0).repeat_interval, 120);
    EXPECT_EQ(play.lsbit_inputs.value(0).type, dj::MESSAGE_toggle) << "an LSB input knows no pad type";
    EXPECT_EQ(play.lsbit_inputs.value(0).max, 0x40);
    ASSERT_EQ(play.outputs.size(), 2);
    EXPECT_EQ(play.outputs.at(0).label, QStringLiteral("Lämpchen \"A\""));
    EXPECT_EQ(play.outputs.at(1).type, dj::MESSAGE_toggle) << "an output knows no pad type";
    EXPECT_EQ(play.outputs.at(1).message.text, QStringLiteral("B{channel1}0C {value}"));
    EXPECT_EQ(play.outputs.at(1).min, 16);
    const dj::ConsoleAction& browse = r.actions.at(1);
    EXPECT_EQ(browse.action, dj::UI_browser_up_down);
    EXPECT_EQ(browse.value.number, 2);
    EXPECT_EQ(browse.conditions, (std::array<int, 4>{0, 3, -1, -1}));
    EXPECT_TRUE(browse.takeover);
    EXPECT_FALSE(browse.output_enabled);
    const dj::InputConsoleMessage& e = browse.control.inputs.value(0);
    EXPECT_TRUE(e.incremental);
    EXPECT_TRUE(e.inverted);
    EXPECT_EQ(e.decrement_to, 0x41);
    EXPECT_EQ(e.steps_per_turn, 300);
}

TEST(MappingFileWriter, WritesToTheHeaderPathAndNeverLeavesAHalfFile)
{
    ct::BackendRig rig;
    QString picture, sysex;
    QStringList start, exit;
    QHash<QString, dj::ConsoleControl> controls;
    QList<dj::ConsoleAction> actions;
    bool master = false;
    const dj::console_id id = ct::portId(QStringLiteral("Ctl"));
    dj::ConsoleMapping header;
    header.path = rig.home.path() + QStringLiteral("/header.xml");
    header.map_name = QStringLiteral("not stored for this controller");
    ASSERT_TRUE(dj::save_midi_device(picture, sysex, start, exit, controls, actions, master, id,
                                     rig.home.path() + QStringLiteral("/ignored.xml"), &header));
    EXPECT_TRUE(QFile::exists(header.path));
    EXPECT_FALSE(QFile::exists(rig.home.path() + QStringLiteral("/ignored.xml")));
    QFile f(header.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("map-name")) << "no header is stored for the controller";

    // A target that cannot be written keeps what was there and reports it.
    const QString folder = rig.home.path() + QStringLiteral("/a-folder.xml");
    QDir().mkpath(folder);
    EXPECT_FALSE(dj::save_midi_device(picture, sysex, start, exit, controls, actions, master, id, folder, nullptr));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const QStringList left = QDir(rig.home.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("header.xml")}) << "no temporary file is left behind";
}

// A mapping read from a UTF-16 file with an unpaired surrogate in one name (and one with a
// control character in a label) cannot be written whole: nothing is written, the file keeps
// what it held, and what the writer does write reads back as it was.
TEST(MappingFileWriter, WhatCannotBeWrittenWholeIsNotWritten)
{
    ct::BackendRig rig;
    const dj::console_id id = ct::portId(QStringLiteral("Ctl"));
    const auto utf16 = [](const QString& text) {
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes;
    };
    const QString lone = QString(QChar(0xD800));
    const QString broken = QStringLiteral("<!DOCTYPE MidiML>\n<midi name=\"Ctl\"><midi-device>"
                                          "<control name=\"A\"><output type=\"toggle\" message=\"90 01 {value}\" name=\"")
        + lone + QStringLiteral("\"/></control><control name=\"B\"><output type=\"toggle\" message=\"90 02 {value}\" "
                                "name=\"Lämpchen\"/></control></midi-device><midi-map>"
                                "<map name=\"A\" action=\"chann=1  action=play\"/>"
                                "<map name=\"B\" action=\"chann=1  action=pause\"/></midi-map></midi>\n");
    const QString path = rig.home.path() + QStringLiteral("/utf16.xml");
    const QByteArray original = utf16(broken);
    ct::writeFile(path, original);
    Read r = readFile(path, id);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.controls.value(QStringLiteral("A")).outputs.value(0).label, lone) << "the reader keeps the code unit";
    EXPECT_TRUE(dj::midi_device_document(r.picture, r.sysex, r.onstart, r.onexit, r.controls, r.actions, r.master, id,
                                         nullptr)
                    .isNull());
    EXPECT_FALSE(dj::save_midi_device(r.picture, r.sysex, r.onstart, r.onexit, r.controls, r.actions, r.master, id, path,
                                      nullptr));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original) << "the user's mapping stays as it was";

    // A control character in a label: the same.
    r.controls[QStringLiteral("A")].outputs[0].label = QStringLiteral("a\x01b");
    EXPECT_FALSE(dj::save_midi_device(r.picture, r.sysex, r.onstart, r.onexit, r.controls, r.actions, r.master, id, path,
                                      nullptr));

    // With the name mended it is written, and every name after it reads back.
    r.controls[QStringLiteral("A")].outputs[0].label = QStringLiteral("A \U0001F3B5");
    for (dj::ConsoleAction& a : r.actions)
        a.control = r.controls.value(a.control.name);
    ASSERT_TRUE(dj::save_midi_device(r.picture, r.sysex, r.onstart, r.onexit, r.controls, r.actions, r.master, id, path,
                                     nullptr));
    const Read back = readFile(path, id);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.controls.value(QStringLiteral("A")).outputs.value(0).label, QStringLiteral("A \U0001F3B5"));
    EXPECT_EQ(back.controls.value(QStringLiteral("B")).outputs.value(0).label, QStringLiteral("Lämpchen"));
    ASSERT_EQ(back.actions.size(), 2);
    EXPECT_EQ(back.actions.at(1).action, dj::UI_pause);
}

// ---- lookup

QByteArray rootFor(const QByteArray& attributes)
{
    return "<!DOCTYPE MidiML><midi " + attributes + "><midi-device/><midi-map/></midi>";
}

TEST(MappingFileLookup, UserBeforeFactoryInDescendingNames)
{
    ct::BackendRig rig;
    const QString user = rig.userMappingFolder();
    const QString factory = dj::factory_mapping_folder();
    const dj::console_id pad = ct::portId(QStringLiteral("Pad"));

    QDir().mkpath(factory);
    const QString factoryFile = factory + QStringLiteral("/zz-controller-test.xml");
    ASSERT_TRUE(ct::writeFile(factoryFile, rootFor("name=\"Pad\"")));
    EXPECT_EQ(dj::get_midi_device_file_path(pad, true), QFileInfo(factoryFile).canonicalFilePath())
        << "a factory match counts also when creating";

    ct::writeFile(user + QStringLiteral("/a.xml"), rootFor("name=\"Other|Pad\""));
    ct::writeFile(user + QStringLiteral("/B.XML"), rootFor("name=\"A||Pad|\""));
    ct::writeFile(user + QStringLiteral("/c.xml"), "<midi name=\"Pad\"");      // broken: skipped
    ct::writeFile(user + QStringLiteral("/sub/z.xml"), rootFor("name=\"Pad\""));
    QDir().mkpath(user + QStringLiteral("/y.xml"));
    QFile::link(user + QStringLiteral("/a.xml"), user + QStringLiteral("/x.xml"));
    EXPECT_EQ(QFileInfo(dj::get_midi_device_file_path(pad, false)).fileName(), QStringLiteral("B.XML"));
    ct::writeFile(user + QStringLiteral("/.hidden.xml"), rootFor("name=\"Pad\""));
    EXPECT_EQ(QFileInfo(dj::get_midi_device_file_path(pad, false)).fileName(), QStringLiteral("B.XML"))
        << "'.' sorts before the letters";
    EXPECT_EQ(QFileInfo(dj::get_midi_device_file_path(ct::portId(QStringLiteral("Hide")), false)).fileName(),
              QString()) << "nothing names Hide yet";
    ct::writeFile(user + QStringLiteral("/.hide.xml"), rootFor("name=\"Hide\""));
    EXPECT_EQ(QFileInfo(dj::get_midi_device_file_path(ct::portId(QStringLiteral("Hide")), false)).fileName(),
              QStringLiteral(".hide.xml")) << "hidden files are candidates";
    ct::writeFile(user + QStringLiteral("/9.xml"), rootFor("name=\"Nine\""));
    ct::writeFile(user + QStringLiteral("/10.xml"), rootFor("name=\"Nine\""));
    EXPECT_EQ(QFileInfo(dj::get_midi_device_file_path(ct::portId(QStringLiteral("Nine")), false)).fileName(),
              QStringLiteral("9.xml"));
    QFile::remove(factoryFile);
}

TEST(MappingFileLookup, RootIdentityAndTheCreatePath)
{
    ct::BackendRig rig;
    QDomDocument d;
    d.setContent(QByteArray("<midi name=\"A||B|\" vid=\"12345\" pid=\"zz\" sysex=\"f0 7e\" hid=\"yes\"/>"));
    const dj::console_id id = dj::load_midi_id_from_xml(d.documentElement());
    EXPECT_EQ(id.names, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(id.vid, 0x2345) << "only the low 16 bits are kept";
    EXPECT_EQ(id.pid, 0);
    EXPECT_EQ(id.sysex, QStringLiteral("f0 7e"));
    EXPECT_FALSE(id.hid);
    d.setContent(QByteArray("<midi hid=\"1\"/>"));
    EXPECT_TRUE(dj::load_midi_id_from_xml(d.documentElement()).hid);

    const QString folder = QDir(rig.userMappingFolder()).absolutePath();
    EXPECT_TRUE(dj::get_midi_device_file_path(ct::portId(QStringLiteral("Pad")), false).isEmpty());
    EXPECT_EQ(dj::get_midi_device_file_path(ct::portId(QStringLiteral("Pad")), true), folder + QStringLiteral("/Pad.xml"));
    dj::console_id hidPad = ct::portId(QStringLiteral("Pad"));
    hidPad.hid = true;
    EXPECT_EQ(dj::get_midi_device_file_path(hidPad, true), folder + QStringLiteral("/Pad HID.xml"));

    // A device names itself; whatever it says, the new file stays directly in the folder: a
    // "/" becomes "_", everything else of the name stands.
    struct Named {
        const char* name;
        const char* file;
    };
    const Named named[] = {
        {"../../../.bashrc", ".._.._.._.bashrc.xml"}, {"/etc/passwd", "_etc_passwd.xml"}, {"..", "...xml"},
        {"a/../../b", "a_.._.._b.xml"}, {"..\\..\\x", "..\\..\\x.xml"}, {"Pad: DJ*", "Pad: DJ*.xml"},
    };
    for (const Named& n : named) {
        const QString path = dj::get_midi_device_file_path(ct::portId(QString::fromLatin1(n.name)), true);
        const QFileInfo info(path);
        EXPECT_EQ(info.absoluteDir().absolutePath(), folder) << n.name;
        EXPECT_EQ(info.fileName(), QString::fromLatin1(n.file)) << n.name;
    }
    const QString unnamed = dj::get_midi_device_file_path(dj::console_id(), true);
    EXPECT_EQ(QFileInfo(unnamed).absoluteDir().absolutePath(), folder);
}

} // namespace
