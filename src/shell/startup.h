#pragma once
// Steps of the process start that do not need the application's objects.

#include <QString>
#include <QStringList>

class QTranslator;

namespace dj::main {

// "Plugins" in the parent of the application folder, as an absolute path.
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

// Keeps the heap to a few arenas shared by every thread. The program starts short-lived
// threads with every track (peak scan, analysis, tag reading), and each new thread would
// otherwise be given an arena of its own that keeps the memory it freed: resident memory
// grew by megabytes per track loaded, without a leak. Called first thing, before any
// thread starts. No thread that may not wait allocates (the audio callbacks never do).
void limitHeapArenas();

} // namespace dj::main
