#pragma once
// The JSON text of the data a master controller's displays show, in the serialiser's form:
// "{ ", the pairs joined by ", ", " }", each pair the key in double quotes, " : " and the value,
// keys in ascending order. Integers are written in decimal; a single-precision number as the
// nearest whole number; a string in double quotes with backslash escapes. Every character
// outside ASCII and every other control character is written as a \uXXXX escape, so the text
// is pure 7-bit data that can travel inside a SysEx message.

#include <QByteArray>
#include <QVariantMap>

namespace dj::midi {

QByteArray displayJson(const QVariantMap& object);

} // namespace dj::midi
