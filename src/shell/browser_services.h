#pragma once
// The library browser's ways to the mapping-mode editor and the party dialog, which live in
// areas the browser may not include. GUI thread.

class QWidget;

namespace dj {
class MappingData;
class midi_mapping_widget;
} // namespace dj

namespace dj::main {

// The mapping-mode editor, a child of parent (a window of its own without one), started on
// data.
dj::midi_mapping_widget* makeMappingEditor(QWidget* parent, dj::MappingData* data);

// Installs them in the browser (BrowserServices).
void installBrowserServices();

} // namespace dj::main
