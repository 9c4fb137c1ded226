#pragma once
// Mapping files: one controller's mapping as an XML document of the type "MidiML".
//
//   <!DOCTYPE MidiML>
//   <midi name="Generic MIDI Controller" map-name="Generic" description="Example" version="1">
//    <picture></picture>
//    <onstart>B07F7F</onstart>             (any number; then "onexit" elements)
//    <master value="true"/>                (only for a master controller)
//    <midi-device>
//     <control name="PLAY_A">
//      <input type="toggle" message="90 0B {value}" min="0" max="7f"/>
//      <output type="toggle" message="90 0B {value}" min="0" max="7f"/>
//     </control>
//    </midi-device>
//    <midi-map>
//     <map name="PLAY_A" action="chann=1  action=play_pause value=&quot;auto&quot;"/>
//    </midi-map>
//   </midi>
//
// The root's "name" (device names joined by "|"), "vid", "pid" (four upper-case hexadecimal
// digits), "sysex" (an identity-reply pattern, "?" any character) and "hid" ("1") say which
// controller the file is for; the lookup chooses files by them. A HID controller's messages
// carry "rid", "report-length", "bit-offset" and "message-length" in place of "message"; whether
// a controller is HID is decided by the identity the caller passes, never by the file.
//
// Files are read and written in UTF-8. Reading refuses documents larger than a few megabytes,
// nested deeper than 64 elements or declaring entities (readBoundedXml). Writing replaces a
// file atomically: a crash or a full disk leaves the old file or the new one.
//
// Nothing here keeps state; the callers (the settings pages and mapping editors) call in the GUI
// thread, since the writer reads the runtime settings' mapping headers.

#include "app/controller_types.h"

#include <QDomDocument>
#include <QHash>
#include <QString>
#include <QStringList>

namespace dj {

// The largest mapping document read (the limit of the program's XML reader for mappings).
inline constexpr qint64 kMaxMappingFileBytes = 4 * 1024 * 1024;

// The longest HID report a mapping may name, the report id byte included: what hidraw
// carries (the kernel's HID_MAX_BUFFER_SIZE). Report ids are one byte; -1 names none.
inline constexpr int kMaxHidReportBytes = 16384;
inline constexpr int kMaxHidReportId = 255;

// The widest raw value a message's "min" or "max" may hold, either sign: a HID field of up to
// 30 bits keeps its range, and the sums and differences of two bounds stay within an int.
// A bound beyond it is read as this limit.
inline constexpr int kMaxMappingRawValue = (1 << 30) - 1;

// Whether a document may be handed to the DOM parser: within the XML reader's limits for
// mapping files (size, nesting), well-formed and without entity declarations.
// `why` receives the reason of a refusal, `line` and `column` where the parser stopped.
bool mapping_xml_acceptable(const QByteArray& data, QString* why = nullptr, int* line = nullptr, int* column = nullptr);

// Reads a file into a document through the program's bounded XML reader. False when the file cannot be
// opened, is refused or does not parse; `why`, `line` and `column` say why and where.
bool readBoundedXml(const QString& path, QDomDocument& document, QString* why = nullptr, int* line = nullptr,
                    int* column = nullptr);

// Reads one mapping file. The identity `id` becomes the header's identity and decides between
// MIDI and HID attributes; `path` becomes the header's path. Start and exit messages, controls
// (keyed by name; a control of the same name is replaced) and map entries are added to what the
// containers already hold; the header is replaced only when `withHeader` is set; `sysex` is not
// changed. True when the file was read and held a "midi-device" and a "midi-map" element. A
// HID controller's file that names a report longer than kMaxHidReportBytes, or a report id
// outside -1 to kMaxHidReportId, is refused as a whole (false; `why`, when given, says so).
bool load_midi_device(QString& picture, QString& sysex, QStringList& onstart, QStringList& onexit,
                      QHash<QString, ConsoleControl>& controls, QList<ConsoleAction>& actions, ConsoleMapping& header,
                      bool& master, console_id id, QString path, bool withHeader, QString* why = nullptr);

// Writes one mapping file: every control of the table, every map entry in order, the start
// and exit messages, the master flag and the picture; "sysex" is the `sysex` argument when not
// empty, else the identity's. The header attributes are written when the runtime settings hold
// a header for the controller (from `header` when given, else from that stored header). The
// path is the header's when a header is given, else `path`, else the controller's file found
// or named by the lookup. False when the file could not be written; the file then keeps what
// it held.
bool save_midi_device(QString& picture, QString& sysex, QStringList& onstart, QStringList& onexit,
                      QHash<QString, ConsoleControl>& controls, QList<ConsoleAction>& actions, bool& master,
                      console_id id, QString path, ConsoleMapping* header);

// The document save_midi_device writes for these contents (the same bytes), without writing it.
// Null when the contents cannot be written whole (a text XML cannot carry, a document the
// reader would refuse): save_midi_device then writes nothing and returns false.
QByteArray midi_device_document(const QString& picture, const QString& sysex, const QStringList& onstart,
                                const QStringList& onexit, const QHash<QString, ConsoleControl>& controls,
                                const QList<ConsoleAction>& actions, bool master, const console_id& id,
                                const ConsoleMapping* header);

// The identity a mapping document's root element names.
console_id load_midi_id_from_xml(QDomElement root);

// The user's mapping folder and the factory one (the "midi" folder of the application folder).
QString user_mapping_folder();
QString factory_mapping_folder();

// The canonical path of the first "*.xml" file of `folder` (no subfolders, links or special
// files; names in descending order) whose root identity matches `id`, or an empty text. The
// folder is created when missing.
QString get_midi_device_file_path(console_id id, QString folder, bool unused);

// The controller's mapping file: the user folder's match, else the factory folder's. With
// `create` set and no match, the path for a new file in the user folder, named after the
// controller's first device name (its text form without one), " HID" for a HID controller,
// ".xml"; a "/" in the name becomes "_", so that the file is always one of that folder.
QString get_midi_device_file_path(console_id id, bool create);

} // namespace dj
