#pragma once
// Steps of the process start that do not need the application's objects.

#include <QString>
#include <QStringList>

class QTranslator;

namespace dj::main {

// "Plugins" in the parent of the application folder, as an absolute path; that parent
// itself when it has no "Plugins" folder.
QString pluginFolder(const QString& applicationFolder);

// The plug-in search paths: the program's own folder first, then the toolkit's own folders
// (its database drivers and image formats live there), each once.
QStringList pluginPaths(const QString& applicationFolder, const QStringList& toolkitPaths);

// Loads "strings." + suffix (or + the system locale's name when the suffix is empty) from
// the application folder's "/locale"; the translator's own fallback shortens the name at
// its last "_" or ".". True when a file loaded.
bool loadTranslation(QTranslator& translator, const QString& applicationFolder, const QString& suffix,
                     const QString& systemLocale = QString());

// Adds every "*.ttf" file of the folder (plain files, hidden ones too, no links) to the
// font database, in reverse name order ignoring case. Returns the canonical paths that
// loaded; a refused file gives two debug lines and the next one is tried.
QStringList addApplicationFonts(const QString& fontFolder);

// Sets the heap's policy, first thing, before any thread starts:
// - a few arenas shared by every thread. The program starts short-lived threads with every
//   track (peak scan, analysis, tag reading), and each new thread would otherwise be given
//   an arena of its own that keeps the memory it freed;
// - blocks of kHeapMapThreshold bytes and more (decoded covers, decoder and waveform
//   buffers, images) each mapped on their own and handed back to the system when freed.
//   The allocator would otherwise raise that threshold to the size of each such block
//   freed (up to 32 MiB), after which the blocks of every track are carved out of the
//   arenas and their holes kept: resident memory grew by tens of megabytes over a long
//   session, without a leak.
// No thread that may not wait allocates (the audio callbacks never do).
inline constexpr int kHeapMapThreshold = 256 * 1024;
void setUpHeap();

} // namespace dj::main
