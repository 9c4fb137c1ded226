#pragma once
// The program's small JSON reader and writer. The online services read replies and write
// request bodies with it, and the controller engine writes the JSON inside its SysEx
// messages with it: the writer's exact text (spacing, separators, number forms, escapes,
// key order) is part of that device protocol and must not change.
//
// The reader is lenient: it never rejects a malformed number, ignores text after the
// first complete value, skips stray commas and accepts members without separating commas.
// It refuses containers nested deeper than kMaxDepth (outside text must not exhaust the
// stack). The writer produces one fixed, spaced layout on a single line. What the reader
// accepts, the writer writes back as it was read: an integer beyond 64 bits reads as the
// nearest double, a number beyond a double's range reads as 0, and a control character or
// an unpaired surrogate is written as its "\u" escape.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace QtJson {

// Deepest nesting of objects and arrays the reader accepts; one level deeper fails.
inline constexpr int kMaxDepth = 256;

// Reads one JSON value from the start of json. success is true unless the text could not
// be read; a failure inside containers gives the empty container of the outermost kind.
QVariant parse(const QString& json, bool& success);
QVariant parse(const QString& json);

// The JSON text of data in UTF-8; a null QByteArray (success false) when some value
// cannot be written (a NaN or infinite double, a type the writer does not know).
QByteArray serialize(const QVariant& data, bool& success);
QByteArray serialize(const QVariant& data);

// The text of one string value: escapes and the surrounding double quotes.
QString sanitizeString(QString text);
// The elements concatenated, the separator before each element once text was built.
QByteArray join(const QList<QByteArray>& list, const QByteArray& separator);

// The object text of a map or hash, walked in its own iteration order.
template <typename Container>
QByteArray serializeMap(const Container& map, bool& success)
{
    QList<QByteArray> members;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        bool ok = true;
        const QByteArray value = serialize(it.value(), ok);
        if (value.isNull()) {
            success = false;
            return QByteArray();
        }
        members << sanitizeString(it.key()).toUtf8() + " : " + value;
    }
    return "{ " + join(members, ", ") + " }";
}

} // namespace QtJson
