#pragma once
// Shows a file in the desktop's file manager: the freedesktop FileManager1 D-Bus service
// selects it; where no file manager answers, the file's folder is opened. The path only
// ever travels as a D-Bus argument or a URL, never through a shell.

#include <QString>
#include <QVariantList>

namespace dj {
namespace view {

// The arguments of org.freedesktop.FileManager1.ShowItems for one file: the list of its
// URI and an empty start-up id.
QVariantList showItemsArguments(const QString& path);
// Asks the file manager to show the file; falls back to opening its folder.
void revealFile(const QString& path);

} // namespace view
} // namespace dj
