// The keyboard map file "keyboard.xml" (document type "KeyboardML": a root element holding
// one element per shortcut with the attributes "name", the key sequence in portable text,
// and "action", the action text) and the built-in shortcuts.

#include "settings/settings_keyboard_control.h"

#include "app/FileUtils.h"

#include "app/app_settings.h"
#include "app/xml_reader.h"
#include "settings/keyboard_actions.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace dj {

bool settings_keyboard_control::read_keyboard_map(const QString& path, QList<KeyboardShorcut>& shortcuts,
                                                  QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    // Under the keyboard map's size and nesting limits, refusing declared entities.
    xml::StreamReader xml(&file, xml::DocumentKind::Keyboard);
    QList<KeyboardShorcut> read;
    auto take = [&read](const QString& name, const QString& actionText) {
        KeyboardShorcut s;
        UIActionEnum action = UI_nothing;
        UIChannelIdEnum channel = CHANNEL_default;
        control_value value;
        if (!get_keyboard_action_from_string(actionText, action, channel, value)) {
            qDebug().noquote() << "could not parse action string" << ("\"" + actionText + "\"");
            return;
        }
        s.key = QKeySequence::fromString(name, QKeySequence::PortableText);
        // A name the program does not know stays as it was written.
        if (s.key.toString(QKeySequence::PortableText) != name)
            s.keyName = name;
        s.action = action;
        s.channel = channel;
        s.value = value;
        read << s;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        const QXmlStreamReader& r = xml.reader();
        switch (token) {
        case QXmlStreamReader::StartElement:
            // Every child node of the document element is one entry.
            if (xml.depth() == 2)
                take(r.attributes().value(QLatin1String("name")).toString(),
                     r.attributes().value(QLatin1String("action")).toString());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (xml.depth() == 1)
                take(QString(), QString());
            break;
        case QXmlStreamReader::Characters:
            if (xml.depth() == 1 && !r.isWhitespace())
                take(QString(), QString());
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        if (why)
            *why = xml.error().text();
        return false;
    }
    shortcuts = read;
    return true;
}

QByteArray settings_keyboard_control::keyboard_map_text(const QList<KeyboardShorcut>& shortcuts)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeDTD(QStringLiteral("<!DOCTYPE KeyboardML>"));
    xml.writeStartElement(QStringLiteral("keyboard"));
    for (const KeyboardShorcut& s : shortcuts) {
        xml.writeEmptyElement(QStringLiteral("map"));
        const bool named = !s.keyName.isNull()
            && QKeySequence::fromString(s.keyName, QKeySequence::PortableText) == s.key;
        xml.writeAttribute(QStringLiteral("name"), named ? s.keyName : s.key.toString(QKeySequence::PortableText));
        xml.writeAttribute(QStringLiteral("action"), keyboard_action_text(s));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // A text XML cannot hold (an unpaired surrogate, a control character) stops the writer,
    // which then leaves out every name and value after it: such a document is no map.
    if (xml.hasError()) {
        qWarning() << "the keyboard map holds text XML cannot carry; not written";
        return QByteArray();
    }
    text = text.trimmed() + '\n';
    // What is written reads back: within the reader's limits.
    dj::xml::ReadError error;
    if (!dj::xml::checkDocument(text, dj::xml::DocumentKind::Keyboard, &error)) {
        qWarning().noquote() << "the keyboard map would not read back:" << error.text() << "; not written";
        return QByteArray();
    }
    return text;
}

QString settings_keyboard_control::keep_aside(const QString& path)
{
    // Where it cannot move, a copy keeps it, and the file itself is replaced by the next write.
    return FileUtils::keepAside(path);
}

bool settings_keyboard_control::load_keyboard_map(const QString& path, QString* why)
{
    QList<KeyboardShorcut> read;
    if (!read_keyboard_map(path.isEmpty() ? get_keyboard_map_path(false) : path, read, why))
        return false;
    global_settings.update([&read](app_settings_values& v) { v.keyboard_shortcuts.append(read); });
    return true;
}

bool settings_keyboard_control::save_keyboard_map(const QString& path, bool* unwritable)
{
    if (unwritable)
        *unwritable = false;
    // An empty list writes nothing: the file keeps what it held.
    if (global_settings.keyboard_shortcuts.isEmpty())
        return true;
    const QByteArray text = keyboard_map_text(global_settings.keyboard_shortcuts);
    if (unwritable)
        *unwritable = text.isNull();
    if (text.isNull())
        return false; // the file keeps what it held
    QSaveFile file(path.isEmpty() ? get_keyboard_map_path(true) : path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void settings_keyboard_control::addDefaultShortcuts()
{
    auto make = [](const QKeySequence& key, UIActionEnum action, int channel, UIValueEnum kind, double number) {
        KeyboardShorcut s;
        s.key = key;
        s.action = action;
        s.channel = channel;
        s.value.kind = kind;
        s.value.number = number;
        s.value.recognised = true;
        return s;
    };
    auto standard = [](QKeySequence::StandardKey key) {
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
        return bindings.isEmpty() ? QKeySequence() : bindings.first();
    };
    QList<KeyboardShorcut> builtIn;
    builtIn << make(QKeySequence(QStringLiteral("Space")), UI_BPM_tap, 0, VALUE_set, 1);
    builtIn << make(standard(QKeySequence::MoveToPreviousLine), UI_arrow_pressed, 0, VALUE_decrement, 1);
    builtIn << make(standard(QKeySequence::MoveToNextLine), UI_arrow_pressed, 0, VALUE_increment, 1);
    builtIn << make(standard(QKeySequence::MoveToPreviousChar), UI_arrow_pressed, 0, VALUE_decrement, 1);
    builtIn << make(standard(QKeySequence::MoveToNextChar), UI_arrow_pressed, 0, VALUE_increment, 1);
    for (int n = 1; n <= 8; ++n)
        builtIn << make(QKeySequence(QString::number(n)), UI_toggle_crt_arranger_beat, n <= 4 ? 1 : 2, VALUE_set, n);
    builtIn << make(QKeySequence(QStringLiteral("S")), UI_scratch_mode, 0, VALUE_set, 0);

    global_settings.update([&builtIn](app_settings_values& v) {
        for (const KeyboardShorcut& s : std::as_const(builtIn)) {
            bool present = false;
            for (const KeyboardShorcut& existing : std::as_const(v.keyboard_shortcuts))
                if (equalsKey(existing, s)) {
                    present = true;
                    break;
                }
            if (!present)
                v.keyboard_shortcuts.prepend(s);
        }
    });
}

} // namespace dj
