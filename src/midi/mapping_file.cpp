/*
 * Turns controller mapping files into controls and actions, writes them back as XML, and finds the
 * file that belongs to a device. When reading, the controls under midi-device are collected first
 * and the midi-map entries are then tied to them by name. The writer builds the document in memory
 * and puts it to the mapping check before anything goes to disk. The lookup reads one candidate
 * after another and compares the identity in its root element. The `hid` flag of the device
 * decides whether a value is placed by a message template or by a HID report field.
 */
#include "midi/mapping_file.h"

#include "app/xml_reader.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "midi/action_string.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace dj {

namespace {

// ---- reading helpers

QString attr(const QDomElement& e, const char* name, const char* absent = "")
{
    // `absent` stands in only for a missing attribute. One that is present but empty gives the
    // empty text, so a missing "min" reads as "00", while an empty one reaches the number parser
    // and counts as unreadable.
    const QString key = QLatin1String(name);
    return e.hasAttribute(key) ? e.attribute(key) : QLatin1String(absent);
}

bool yesFlag(const QDomElement& e, const char* name)
{
    // Only a lower-case "yes" counts, spaces around it aside; "1" or "Yes" reads as no.
    return e.attribute(QLatin1String(name)).trimmed() == QLatin1String("yes");
}

int hexNumber(const QString& text, int unreadable)
{
    // "7F" gives 127; an empty text or one with other characters in it gives `unreadable`.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 16);
    return ok ? v : unreadable;
}

// A message's "min" or "max": a hexadecimal number held to what a raw value can be.
int boundHex(const QString& text, int unreadable)
{
    return std::clamp(hexNumber(text, unreadable), -kMaxMappingRawValue, kMaxMappingRawValue);
}

// `out` is written only on success. Callers build on this: they preset it with a fallback, or
// leave a field alone when the result is false.
bool decimalNumber(const QString& text, int& out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

int decimalOr(const QString& text, int unreadable)
{
    int v = unreadable;
    decimalNumber(text, v);
    return v;
}

// Searches the whole subtree in document order, not just the direct children, and gives a null
// element when the tag is missing; callers test for that with isNull().
QDomElement firstBelow(const QDomElement& e, const char* tag)
{
    const QDomNodeList list = e.elementsByTagName(QLatin1String(tag));
    return list.isEmpty() ? QDomElement() : list.at(0).toElement();
}

// The type of an output or an LSB input: "interval", else toggle (pads are inputs only).
ConsoleMessageType_enum outputType(const QDomElement& e)
{
    return e.attribute(QStringLiteral("type")).trimmed() == QLatin1String("interval") ? MESSAGE_interval
                                                                                       : MESSAGE_toggle;
}

// False, with the reason, when the field names a report hidraw cannot carry.
bool readHidField(const QDomElement& e, HidMessage& field, QString* why)
{
    // Each attribute stands for itself: one that is missing or not a decimal number leaves the
    // field's own default in place. Only the report id and the report length can refuse the field,
    // and they are checked before they are stored.
    int v = 0;
    if (decimalNumber(attr(e, "rid"), v)) {
        // -1 is accepted besides the ids from 0 to kMaxHidReportId.
        if (v < -1 || v > kMaxHidReportId) {
            if (why)
                *why = QStringLiteral("HID report id %1 is not a report id").arg(v);
            return false;
        }
        field.setReportID(v);
    }
    if (decimalNumber(attr(e, "report-length"), v)) {
        if (v < 0 || v > kMaxHidReportBytes) {
            if (why)
                *why = QStringLiteral("HID report length %1 is more than a HID report can hold (%2 bytes)")
                           .arg(v)
                           .arg(kMaxHidReportBytes);
            return false;
        }
        field.setReportLength(v);
    }
    if (decimalNumber(attr(e, "bit-offset"), v))
        field.setBitOffeset(v);
    if (decimalNumber(attr(e, "message-length"), v))
        field.setBitLength(v);
    return true;
}

void readRange(const QString& text, quint8& from, quint8& to, quint8 defaultFrom, quint8 defaultTo)
{
    // "7F-40" gives 0x7F and 0x40. A text that does not split into exactly two parts, the empty
    // one included, takes both defaults. With two parts, an unreadable one becomes 0 and a larger
    // number keeps its low byte, so "17F" becomes 0x7F.
    const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() != 2) {
        from = defaultFrom;
        to = defaultTo;
        return;
    }
    from = quint8(hexNumber(parts.at(0), 0) & 0xFF);
    to = quint8(hexNumber(parts.at(1), 0) & 0xFF);
}

// `fieldOk` is shared by the whole load: this function can turn it false but not back to true, and
// `why` then holds the reason. The returned message is not to be used in that case.
InputConsoleMessage readInput(const QDomElement& e, bool hid, bool& fieldOk, QString* why)
{
    InputConsoleMessage in;
    in.incremental = yesFlag(e, "incremental");
    // "min" and "max" have two meanings. For a HID input, and for a MIDI input that is not
    // incremental, they are single bounds; for an incremental MIDI input each holds a range of
    // values, one for turning down and one for turning up.
    if (!in.incremental || hid) {
        in.min = boundHex(attr(e, "min", "00"), 0);
        in.max = boundHex(attr(e, "max", "7F"), 0);
    } else {
        // Without the attributes, 0x7F down to 0x40 are the decrements and 0x01 up to 0x3F the
        // increments.
        readRange(attr(e, "min"), in.decrement_from, in.decrement_to, 0x7F, 0x40);
        readRange(attr(e, "max"), in.increment_from, in.increment_to, 0x01, 0x3F);
        in.steps_per_turn = decimalOr(attr(e, "steps-per-turn", "128"), 0);
    }
    // A type that is missing or unknown falls through to toggle, the one type that reads a repeat
    // interval.
    const QString type = e.attribute(QStringLiteral("type")).trimmed();
    if (type == QLatin1String("pad_interval")) {
        in.type = MESSAGE_pad_interval;
        in.velocity = yesFlag(e, "velocity");
        in.inverted = yesFlag(e, "inverted");
    } else if (type == QLatin1String("interval")) {
        in.type = MESSAGE_interval;
        in.inverted = yesFlag(e, "inverted");
        in.velocity = false;
    } else {
        in.type = MESSAGE_toggle;
        in.inverted = false;
        in.velocity = false;
        in.repeat_interval = decimalOr(attr(e, "repeat-interval", "0"), 0);
    }
    if (hid) {
        // readHidField() stands left of the && so that it runs in any case; the other way round,
        // an earlier failure would leave this field unread.
        fieldOk = readHidField(e, in.hid_field, why) && fieldOk;
        if (in.incremental) {
            // A HID encoder gives only its bounds, so the two ranges are derived from them. With
            // min 0 and max 0x7F, h is 63: decrements run from 127 to 64 and increments from 1 to
            // 63, the same as the MIDI defaults. With max 0xFF, h is 127 and the ranges are 255 to
            // 128 and 1 to 127. The values are cut to a byte.
            const int h = (in.max - in.min) / 2;
            in.decrement_from = quint8(in.max & 0xFF);
            in.decrement_to = quint8((in.min + h + 1) & 0xFF);
            in.increment_from = quint8((in.min + 1) & 0xFF);
            in.increment_to = quint8((in.min + h) & 0xFF);
            in.steps_per_turn = decimalOr(attr(e, "steps-per-turn", "128"), 0);
        }
    } else {
        in.message = attr(e, "message");
    }
    return in;
}

ConsoleMessage readLsbInput(const QDomElement& e)
{
    ConsoleMessage m;
    m.min = boundHex(attr(e, "min", "00"), 0);
    // An unreadable maximum becomes 127 here, whereas readInput() and readOutput() take 0.
    m.max = boundHex(attr(e, "max", "7F"), 127);
    m.type = outputType(e);
    m.message = attr(e, "message");
    return m;
}

OutputConsoleMessage readOutput(const QDomElement& e, bool hid, bool& fieldOk, QString* why)
{
    OutputConsoleMessage m;
    m.min = boundHex(attr(e, "min", "00"), 0);
    m.max = boundHex(attr(e, "max", "7F"), 0);
    m.type = outputType(e);
    if (hid)
        fieldOk = readHidField(e, m.hid_field, why) && fieldOk;
    else
        m.message = attr(e, "message");
    // On an output, "name" is its label; the control's name is on the element around it.
    m.label = attr(e, "name");
    return m;
}

// ---- writing helpers

QString typeText(ConsoleMessageType_enum t)
{
    switch (t) {
    case MESSAGE_interval: return QStringLiteral("interval");
    case MESSAGE_pad_interval: return QStringLiteral("pad_interval");
    default: return QStringLiteral("toggle");
    }
}

// Outputs and LSB inputs know no pad type: anything but interval is written as a toggle.
QString outputTypeText(ConsoleMessageType_enum t)
{
    return t == MESSAGE_interval ? QStringLiteral("interval") : QStringLiteral("toggle");
}

QString hex(int v)
{
    return QString::number(v, 16);
}

// Upper case and padded to four digits: 0x5E becomes "005E".
QString hex4(quint16 v)
{
    return QStringLiteral("%1").arg(uint(v), 4, 16, QLatin1Char('0')).toUpper();
}

// All four attributes are written, defaults too, under the names readHidField() looks for; a name
// changed on one side alone would be ignored when reading.
void writeHidField(QXmlStreamWriter& w, const HidMessage& f)
{
    w.writeAttribute(QStringLiteral("rid"), QString::number(f.getReportID()));
    w.writeAttribute(QStringLiteral("report-length"), QString::number(f.getReportLength()));
    w.writeAttribute(QStringLiteral("bit-offset"), QString::number(f.getBitOffeset()));
    w.writeAttribute(QStringLiteral("message-length"), QString::number(f.getBitLength()));
}

// A message's "type" and where its value is: the template or the HID field.
void writeTypeAndPlace(QXmlStreamWriter& w, const QString& type, const ConsoleMessage& m, bool hid)
{
    w.writeAttribute(QStringLiteral("type"), type);
    if (hid)
        writeHidField(w, m.hid_field);
    else
        w.writeAttribute(QStringLiteral("message"), m.message.text);
}

// Of the inputs and of the LSB inputs only the first is written, which is also all that
// load_midi_device() takes from a control; the outputs are all written. After writeEmptyElement()
// the attributes must follow at once, since the next element closes the tag.
void writeControl(QXmlStreamWriter& w, const ConsoleControl& c, bool hid)
{
    w.writeStartElement(QStringLiteral("control"));
    w.writeAttribute(QStringLiteral("name"), c.name);
    if (!c.inputs.isEmpty()) {
        const InputConsoleMessage& in = c.inputs.first();
        w.writeEmptyElement(QStringLiteral("input"));
        writeTypeAndPlace(w, typeText(in.type), in, hid);
        // Mirrors the two meanings of "min" and "max" in readInput(): decrements 0x7F to 0x40 are
        // written as "7f-40". A HID encoder gets its plain bounds, and its ranges are derived
        // again on reading.
        if (in.incremental && !hid) {
            w.writeAttribute(QStringLiteral("min"), hex(in.decrement_from) + QLatin1Char('-') + hex(in.decrement_to));
            w.writeAttribute(QStringLiteral("max"), hex(in.increment_from) + QLatin1Char('-') + hex(in.increment_to));
        } else {
            w.writeAttribute(QStringLiteral("min"), hex(in.min));
            w.writeAttribute(QStringLiteral("max"), hex(in.max));
        }
        // A negative step count is written as 0, as the cast to unsigned would otherwise make a
        // huge number of it.
        if (in.incremental)
            w.writeAttribute(QStringLiteral("steps-per-turn"), QString::number(uint(std::max(in.steps_per_turn, 0))));
        if (in.incremental)
            w.writeAttribute(QStringLiteral("incremental"), QStringLiteral("yes"));
        // The flags and the repeat interval are written only when set; the reader takes a missing
        // one as no or 0.
        if (in.inverted)
            w.writeAttribute(QStringLiteral("inverted"), QStringLiteral("yes"));
        if (in.velocity)
            w.writeAttribute(QStringLiteral("velocity"), QStringLiteral("yes"));
        if (in.repeat_interval != 0)
            w.writeAttribute(QStringLiteral("repeat-interval"), QString::number(in.repeat_interval));
    }
    if (!hid && !c.lsbit_inputs.isEmpty()) {
        const ConsoleMessage& lsb = c.lsbit_inputs.first();
        w.writeEmptyElement(QStringLiteral("lsbit-input"));
        w.writeAttribute(QStringLiteral("type"), outputTypeText(lsb.type));
        w.writeAttribute(QStringLiteral("message"), lsb.message.text);
        w.writeAttribute(QStringLiteral("min"), hex(lsb.min));
        w.writeAttribute(QStringLiteral("max"), hex(lsb.max));
    }
    for (const OutputConsoleMessage& out : c.outputs) {
        w.writeEmptyElement(QStringLiteral("output"));
        writeTypeAndPlace(w, outputTypeText(out.type), out, hid);
        w.writeAttribute(QStringLiteral("min"), hex(out.min));
        w.writeAttribute(QStringLiteral("max"), hex(out.max));
        if (!out.label.isEmpty())
            w.writeAttribute(QStringLiteral("name"), out.label);
    }
    w.writeEndElement();
}

// The device name as a file name in the mapping folder: a "/" would name another folder, so it
// becomes "_" (as does a NUL, which no file name holds); everything else stands.
QString fileStem(QString name)
{
    for (QChar& ch : name)
        if (ch == QLatin1Char('/') || ch.unicode() == 0)
            ch = QLatin1Char('_');
    return name;
}

} // namespace

// ---- bounded reading

namespace {
// Copies the reader's error to whichever of the outputs the caller asked for; each may be null. It
// returns false so that a caller can end with it in one statement.
bool refused(const dj::xml::ReadError& error, QString* why, int* line, int* column)
{
    if (why)
        *why = error.message;
    if (line)
        *line = int(error.line);
    if (column)
        *column = int(error.column);
    return false;
}
} // namespace

// The check on bytes in memory, with the same document kind readBoundedXml() uses for files;
// midi_device_document() puts its own result through it.
bool mapping_xml_acceptable(const QByteArray& data, QString* why, int* line, int* column)
{
    dj::xml::ReadError error;
    if (!dj::xml::checkDocument(data, dj::xml::DocumentKind::Mapping, &error))
        return refused(error, why, line, column);
    return true;
}

bool readBoundedXml(const QString& path, QDomDocument& document, QString* why, int* line, int* column)
{
    dj::xml::ReadError error;
    if (!dj::xml::readFile(path, dj::xml::DocumentKind::Mapping, document, &error))
        return refused(error, why, line, column);
    return true;
}

// ---- reader

bool load_midi_device(QString& picture, QString& sysex, QStringList& onstart, QStringList& onexit,
                      QHash<QString, ConsoleControl>& controls, QList<ConsoleAction>& actions, ConsoleMapping& header,
                      bool& master, console_id id, QString path, bool withHeader, QString* why)
{
    // `sysex` is left as the caller passed it.
    Q_UNUSED(sysex);
    QDomDocument doc;
    if (!readBoundedXml(path, doc, why))
        return false;
    const QDomElement root = doc.documentElement();

    // Collected in a fresh record, so an empty or missing attribute keeps the record's default
    // rather than a value from the caller's header. With `withHeader` the caller's header is then
    // replaced whole, path and id included.
    ConsoleMapping read;
    read.path = path;
    read.id = id;
    if (const QString v = attr(root, "map-name"); !v.isEmpty())
        read.map_name = v;
    if (const QString v = attr(root, "description"); !v.isEmpty())
        read.description = v;
    if (const QString v = attr(root, "version"); !v.isEmpty())
        read.version = v;
    if (withHeader)
        header = read;

    // Without a picture element the caller's text stays as it was.
    if (const QDomElement p = firstBelow(root, "picture"); !p.isNull())
        picture = p.text();

    const QDomElement m = firstBelow(root, "master");
    // Only the exact value "true" on the first master element sets the flag; without that element
    // it becomes false.
    master = !m.isNull() && m.attribute(QStringLiteral("value")) == QLatin1String("true");

    // The start and exit texts are appended in document order; the lists are not cleared first, so
    // a caller that wants only this file's texts passes empty ones.
    const QDomNodeList starts = root.elementsByTagName(QStringLiteral("onstart"));
    for (int i = 0; i < starts.size(); ++i)
        onstart << starts.at(i).toElement().text();
    const QDomNodeList exits = root.elementsByTagName(QStringLiteral("onexit"));
    for (int i = 0; i < exits.size(); ++i)
        onexit << exits.at(i).toElement().text();

    // The header, the picture, the master flag and the start and exit lists are already written at
    // this point, and a false from here on does not undo them. `why` stays untouched when an
    // element is missing.
    const QDomElement device = firstBelow(root, "midi-device");
    if (device.isNull())
        return false;
    // A mapping is taken whole or not at all: a field no HID report can hold refuses it
    // before anything of its controls reaches the table.
    QHash<QString, ConsoleControl> taken;
    QString refusal;
    // Once a field is refused both loops stop, so `refusal` keeps the reason of the first bad
    // field.
    bool fieldsOk = true;
    const QDomNodeList nodes = device.childNodes();
    for (int i = 0; i < nodes.size() && fieldsOk; ++i) {
        const QDomElement node = nodes.at(i).toElement();
        ConsoleControl control;
        control.name = attr(node, "name");
        if (const QDomElement in = firstBelow(node, "input"); !in.isNull())
            control.inputs.append(readInput(in, id.hid, fieldsOk, &refusal));
        if (!id.hid)
            if (const QDomElement lsb = firstBelow(node, "lsbit-input"); !lsb.isNull())
                control.lsbit_inputs.append(readLsbInput(lsb));
        const QDomNodeList outs = node.elementsByTagName(QStringLiteral("output"));
        for (int k = 0; k < outs.size() && fieldsOk; ++k)
            control.outputs.append(readOutput(outs.at(k).toElement(), id.hid, fieldsOk, &refusal));
        // Of two controls with the same name, the later one replaces the earlier.
        taken.insert(control.name, control);
    }
    if (!fieldsOk) {
        qWarning().noquote() << "mapping" << path << "refused:" << refusal;
        if (why)
            *why = refusal;
        return false;
    }
    // Merged into the caller's table: a control of the same name is replaced, the others stay. The
    // map entries below are looked up in this merged table, so they can also name a control that
    // was there before.
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it)
        controls.insert(it.key(), it.value());

    const QDomElement map = firstBelow(root, "midi-map");
    if (map.isNull())
        return false;
    const QDomNodeList entries = map.childNodes();
    for (int i = 0; i < entries.size(); ++i) {
        const QDomElement node = entries.at(i).toElement();
        const QString name = attr(node, "name");
        const auto found = controls.constFind(name);
        // An entry for an unknown control is skipped and the rest of the mapping still loads.
        if (found == controls.constEnd()) {
            qDebug() << "No MIDI control named" << name;
            continue;
        }
        ConsoleAction entry;
        int disabled = 0;
        // Output stays on unless the attribute is a decimal number above 0: "1" turns it off,
        // while a missing one, "0" or "yes" leaves it on.
        entry.output_enabled = !(decimalNumber(attr(node, "output-disabled"), disabled) && disabled > 0);
        UIActionEnum action = UI_nothing;
        UIChannelIdEnum channel = CHANNEL_default;
        control_value value;
        int conditions[4] = {-1, -1, -1, -1};
        bool takeover = false;
        get_midi_action_from_string(attr(node, "action"), action, channel, value, conditions, takeover);
        entry.action = action;
        entry.channel = channel;
        entry.value = value;
        for (int k = 0; k < 4; ++k)
            entry.conditions[size_t(k)] = conditions[k];
        entry.takeover = takeover;
        entry.control = found.value();
        actions.append(entry);
    }
    return true;
}

// ---- writer

QByteArray midi_device_document(const QString& picture, const QString& sysex, const QStringList& onstart,
                                const QStringList& onexit, const QHash<QString, ConsoleControl>& controls,
                                const QList<ConsoleAction>& actions, bool master, const console_id& id,
                                const ConsoleMapping* header)
{
    QByteArray text;
    QXmlStreamWriter w(&text);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeDTD(QStringLiteral("<!DOCTYPE MidiML>"));
    w.writeStartElement(QStringLiteral("midi"));
    // The names go into one attribute, "A|B" for two of them, and load_midi_id_from_xml() splits
    // them again at the bar.
    if (!id.names.isEmpty())
        w.writeAttribute(QStringLiteral("name"), id.names.join(QLatin1Char('|')));
    if (id.vid != 0)
        w.writeAttribute(QStringLiteral("vid"), hex4(id.vid));
    if (id.pid != 0)
        w.writeAttribute(QStringLiteral("pid"), hex4(id.pid));
    // A text given by the caller goes before the one in the device's identity; with both empty the
    // attribute is left out.
    if (!sysex.isEmpty())
        w.writeAttribute(QStringLiteral("sysex"), sysex);
    else if (!id.sysex.isEmpty())
        w.writeAttribute(QStringLiteral("sysex"), id.sysex);
    if (id.hid)
        w.writeAttribute(QStringLiteral("hid"), QStringLiteral("1"));
    // The first settings entry for this device decides whether the three descriptive attributes
    // are written at all; `header` only replaces the text they carry.
    for (const auto& element : std::as_const(global_settings.midi_mappings.elements)) {
        if (!(element.key == id))
            continue;
        const ConsoleMapping& h = header ? *header : element.value;
        w.writeAttribute(QStringLiteral("map-name"), h.map_name);
        w.writeAttribute(QStringLiteral("description"), h.description);
        w.writeAttribute(QStringLiteral("version"), h.version);
        break;
    }
    w.writeTextElement(QStringLiteral("picture"), picture);
    for (const QString& s : std::as_const(onstart))
        w.writeTextElement(QStringLiteral("onstart"), s);
    for (const QString& s : std::as_const(onexit))
        w.writeTextElement(QStringLiteral("onexit"), s);
    if (master) {
        w.writeEmptyElement(QStringLiteral("master"));
        w.writeAttribute(QStringLiteral("value"), QStringLiteral("true"));
    }
    w.writeStartElement(QStringLiteral("midi-device"));
    // A QHash has no fixed order, so the names are sorted; the same controls then come out in the
    // same order on each save.
    QStringList names = controls.keys();
    std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names))
        writeControl(w, controls.value(name), id.hid);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("midi-map"));
    // The actions keep the order of the list, which is the order the reader appends them in. Each
    // refers to its control by name only.
    for (const ConsoleAction& entry : std::as_const(actions)) {
        w.writeEmptyElement(QStringLiteral("map"));
        w.writeAttribute(QStringLiteral("name"), entry.control.name);
        w.writeAttribute(QStringLiteral("action"), get_string_from_midi_action(entry));
        if (!entry.output_enabled)
            w.writeAttribute(QStringLiteral("output-disabled"), QStringLiteral("1"));
    }
    w.writeEndElement();
    w.writeEndElement();
    // A text XML cannot hold (an unpaired surrogate, a control character) stops the writer,
    // which then leaves out everything after it: such a document is no mapping.
    if (w.hasError()) {
        // The null array is the sign of failure that save_midi_device() tests for.
        qWarning() << "mapping of" << id.toString() << "holds text XML cannot carry; not written";
        return QByteArray();
    }
    // The writer puts a line break before the document type.
    while (text.startsWith('\n'))
        text.remove(0, 1);
    // Appended before the check below, so the bytes that are checked are the bytes that are
    // returned.
    text.append('\n');
    // What is written reads back: within the reader's limits.
    QString why;
    if (!mapping_xml_acceptable(text, &why)) {
        qWarning() << "mapping of" << id.toString() << "would not read back:" << why << "; not written";
        return QByteArray();
    }
    return text;
}

bool save_midi_device(QString& picture, QString& sysex, QStringList& onstart, QStringList& onexit,
                      QHash<QString, ConsoleControl>& controls, QList<ConsoleAction>& actions, bool& master,
                      console_id id, QString path, ConsoleMapping* header)
{
    // The document is complete and checked before the target is even chosen, so a mapping that
    // cannot be written leaves an existing file alone.
    const QByteArray text = midi_device_document(picture, sysex, onstart, onexit, controls, actions, master, id, header);
    if (text.isNull())
        return false;
    // With a header its path alone counts, even when empty, and `path` is not looked at. An empty
    // target is then replaced by the file already found for the device, in the user's folder or
    // else the factory's, or by a new name in the user's folder.
    QString target = header ? header->path : path;
    if (target.isEmpty())
        target = get_midi_device_file_path(id, true);
    return !target.isEmpty() && FileUtils::writeFileAtomically(target, text);
}

// ---- lookup

console_id load_midi_id_from_xml(QDomElement root)
{
    // Unreadable numbers leave the identity's default vid or pid; readable ones keep their low 16
    // bits. Empty names are dropped, so "A||B" gives two. `hid` needs a decimal number above 0, so
    // "yes" does not set it.
    console_id id;
    id.names = root.attribute(QStringLiteral("name")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    bool ok = false;
    const int vid = root.attribute(QStringLiteral("vid")).toInt(&ok, 16);
    if (ok)
        id.vid = quint16(vid & 0xFFFF);
    const int pid = root.attribute(QStringLiteral("pid")).toInt(&ok, 16);
    if (ok)
        id.pid = quint16(pid & 0xFFFF);
    id.sysex = root.attribute(QStringLiteral("sysex"));
    const int hid = root.attribute(QStringLiteral("hid")).toInt(&ok, 10);
    id.hid = ok && hid > 0;
    return id;
}

QString user_mapping_folder()
{
    return get_user_directory() + QStringLiteral("/midi");
}

QString factory_mapping_folder()
{
    return get_application_directory() + QStringLiteral("/midi");
}

// Looks for the device's mapping directly in `folder`, without going into subfolders, and gives an
// empty string when there is none. The unnamed flag has no effect here; it sets this overload
// apart from the one that searches both folders.
QString get_midi_device_file_path(console_id id, QString folder, bool)
{
    // A missing folder is created by the lookup itself; the test below catches the case where that
    // failed.
    QDir().mkpath(folder);
    QDir dir(folder);
    if (!dir.exists())
        return QString();
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    QList<QFileInfo> candidates;
    for (const QFileInfo& info : entries)
        if (info.isFile() && !info.isSymLink() && info.fileName().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            candidates.append(info);
    // Sorted by lower-cased name in descending order, and the first match wins: of "a.xml" and
    // "B.xml" for the same device, "B.xml" is taken. Names that differ only in case keep the order
    // of the directory listing.
    std::stable_sort(candidates.begin(), candidates.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return QString::compare(a.fileName().toLower(), b.fileName().toLower(), Qt::CaseSensitive) > 0;
    });
    for (const QFileInfo& info : std::as_const(candidates)) {
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        // Opened just to see whether it can be read; a file that cannot be is passed over without
        // the log line for broken XML.
        QFile probe(canonical);
        if (!probe.open(QIODevice::ReadOnly))
            continue;
        probe.close();
        QDomDocument doc;
        QString why;
        int line = 0, column = 0;
        // One broken file is logged and skipped, so it does not hide the mappings behind it.
        if (!readBoundedXml(canonical, doc, &why, &line, &column)) {
            qDebug() << "Failed to load MIDI XML" << "get_midi_device_file_path" << canonical << "line" << line
                     << "column" << column << "error:" << why;
            continue;
        }
        if (load_midi_id_from_xml(doc.documentElement()) == id)
            return canonical;
    }
    return QString();
}

QString get_midi_device_file_path(console_id id, bool create)
{
    // The user's folder is searched first, so a mapping there takes the place of a factory one for
    // the same device.
    QString found = get_midi_device_file_path(id, user_mapping_folder(), false);
    if (found.isEmpty())
        found = get_midi_device_file_path(id, factory_mapping_folder(), false);
    if (!found.isEmpty() || !create)
        return found;
    // Only a path is made up here, no file is created. " HID" keeps a device's HID mapping apart
    // from a MIDI mapping of the same name: a HID device "Deck/1" gets "Deck_1 HID.xml".
    const QString folder = user_mapping_folder();
    const QString stem = fileStem(id.names.isEmpty() ? id.toString() : id.names.first())
        + (id.hid ? QStringLiteral(" HID") : QString());
    return folder + QLatin1Char('/') + stem + QStringLiteral(".xml");
}

} // namespace dj
