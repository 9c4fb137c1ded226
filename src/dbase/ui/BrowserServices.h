#pragma once
// What the library browser panel needs of the program's parts above it: the controller
// mapping-mode editor and the party dialog live in areas the panel may not include, so the
// program's shell installs the way to build and run them here. Unset, the panel offers
// neither. GUI thread.

#include <functional>

class QWidget;

namespace dj {
class MappingData;

namespace view {

struct BrowserServices {
    // Builds the mapping-mode editor as a child of parent and starts it on data. The widget
    // announces its end with a signal mappingFinished(bool) (true when accepted). Null when
    // no editor can be built.
    std::function<QWidget*(QWidget* parent, dj::MappingData* data)> makeMappingEditor;
    // Runs the party dialog modally over parent and destroys it when it returns: false for
    // a new party made of the browser's list, true for the user's existing party.
    std::function<void(QWidget* parent, bool showExisting)> runPartyDialog;

    static BrowserServices& instance();
    // Replaces every service (an unset one is then not offered).
    static void install(BrowserServices services);
};

} // namespace view
} // namespace dj
