#pragma once
// The JSON text of the data a master controller's displays show, as the program's JSON writer
// (QtJson) writes it: "{ ", the pairs joined by ", ", " }", each pair the key in double quotes,
// " : " and the value, keys in ascending order. Every character outside ASCII is then written
// as a \uXXXX escape, so that the text is pure 7-bit data that can travel inside a SysEx
// message.

#include <QByteArray>
#include <QVariantMap>

namespace dj::midi {

QByteArray displayJson(const QVariantMap& object);

} // namespace dj::midi
