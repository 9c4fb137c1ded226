/*
 * Supplies the browser with two functions that differ in ownership: the mapping editor is returned
 * already started, while the party dialog runs to its end and is deleted here.
 */
#include "shell/browser_services.h"

#include "dbase/ui/BrowserServices.h"
#include "online/party_upload_widget.h"
#include "settings/midi_mapping_widget.h"

#include <QPointer>

namespace dj::main {

dj::midi_mapping_widget* makeMappingEditor(QWidget* parent, dj::MappingData* data)
{
    auto* editor = new dj::midi_mapping_widget(parent);
    editor->startMapping(data);
    return editor;
}

void installBrowserServices()
{
    dj::view::BrowserServices services;
    services.makeMappingEditor = [](QWidget* parent, dj::MappingData* data) -> QWidget* {
        return makeMappingEditor(parent, data);
    };
    services.runPartyDialog = [](QWidget* parent, bool showExisting) {
        // Guarded: a parent that goes while the dialog runs takes the dialog with it.
        QPointer<dj::party_upload_widget> dialog = new dj::party_upload_widget(showExisting, parent);
        dialog->exec();
        // If the parent deleted the dialog during exec(), the guard now holds null and this delete
        // does nothing.
        delete dialog.data();
    };
    dj::view::BrowserServices::install(std::move(services));
}

} // namespace dj::main
