#pragma once
// The settings pane of a filter, as the engine sees it. The panes are widgets and live
// above the engine (which links no widget code): the program registers a factory at
// start-up, and a filter's GetSettingsUi asks it for its pane.
//
// One pane serves a filter and every copy made from it (the decks' mirror copies). The
// filters hold it together (shared ownership), so removing the source while copies live
// leaves nothing dangling; the factory's deleter takes the widget down on its own thread.
// When the widget goes away with a window that hosted it, widget() answers null and the
// next GetSettingsUi builds a new pane.

#include <functional>
#include <memory>

class QWidget;

namespace dj::audio {

class ZPFilterBase;

class FilterPane {
public:
    virtual ~FilterPane() = default;
    // The pane's widget; null once it has been deleted.
    virtual QWidget* widget() const = 0;
    // The widget, built again under `parent` (and connected to every filter the pane
    // drives) when it has been deleted since (GUI thread).
    virtual QWidget* ensureWidget(QWidget* parent) = 0;
    // Connects the pane's controls to another filter (a copy of the pane's filter), so
    // that every change reaches it too. Safe from any thread.
    virtual void connectFilter(ZPFilterBase* filter) = 0;
    // Fills the controls from the pane's filter again (GUI thread).
    virtual void refresh() = 0;
};

// Builds the pane of `filter` under `parent` (GUI thread), or null for a kind without one.
using FilterPaneFactory = std::function<std::shared_ptr<FilterPane>(ZPFilterBase* filter, QWidget* parent)>;

// Installs the factory (once, at start-up, before effects with panes are built).
void setFilterPaneFactory(FilterPaneFactory factory);
// The pane of a filter, or null when no factory is installed or the kind has no pane.
std::shared_ptr<FilterPane> makeFilterPane(ZPFilterBase* filter, QWidget* parent);

} // namespace dj::audio
