#pragma once
// The ranges file of the built-in bank effects: the minimum, maximum and default of each
// parameter, by effect name. The program carries it as ":/config/effects.xml".

#include <QByteArray>
#include <QString>

namespace dj::audio {

struct BassEffect;

// Applies the ranges in `xml` to the `count` entries from `entries` (matched by effect
// name; parameters by position). False when the text is no XML or a value is no number
// (the entries read before that point keep what they were given).
bool applyEffectRanges(const QByteArray& xml, BassEffect* entries, int count);

// The ranges of the `count` entries as a ranges document (UTF-8, indented by 2).
QByteArray effectRangesDocument(BassEffect* entries, int count);

// Writes that document to `path` atomically; false when it cannot be written.
bool writeEffectRanges(const QString& path, BassEffect* entries, int count);

} // namespace dj::audio
