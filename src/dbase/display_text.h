#pragma once
// Short texts for the track tables (durations, file sizes, bit rates) and the helpers that
// make a text safe for FAT file names, plain ASCII or attribute values. Reentrant; any
// thread may call them.

#include <QString>

namespace dj {
namespace dbase {

// M:SS below one hour, H:MM:SS from one hour on; hours do not wrap into days. A negative
// duration is the positive one with a leading "-".
QString secToPrettyTime(int seconds);
QString msToPrettyTime(long long milliseconds);
// "N bytes", then "x.xxKB", "x.xxMB", "x.xxGB" (powers of two, a size exactly at a unit
// boundary stays in the smaller unit).
QString prettyFilesize(unsigned long long bytes);
// "?" for 0, the usual multiples of 32 up to 256 from a table, any other value in decimal.
QString prettyBitrate(int rate);
// German umlauts, sharp s, Æ, æ, Ø and ø spelt out in two letters; every other accent
// stripped.
QString cleanPath(const QString& path);
// Every character outside 0x01..0x7F becomes "_" (the length does not change).
QString asciiPath(const QString& path);
// "%", "'", double quote, "#" and "?" as percent escapes, and back; the unescape also
// turns "%20" into a blank.
QString escapeHTMLAttr(const QString& text);
QString unescapeHTMLAttr(const QString& text);
// A name a FAT file system accepts: reserved characters replaced, device names prefixed
// with "_", at most 255 characters, no blank at the end or before a suffix or separator.
QString vfatPath(const QString& path);

} // namespace dbase
} // namespace dj
