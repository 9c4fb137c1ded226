/*
 * Holds at most one current editor in m_editor, a QPointer that empties itself if the window is
 * destroyed elsewhere. A start signal from global_settings replaces that editor, and the editor's
 * own end signal retires it and passes the result back through global_settings.
 */
#include "shell/MappingEditorFallback.h"

#include "app/app_settings.h"
#include "dbase/ui/LibraryBrowser.h"
#include "settings/midi_mapping_widget.h"
#include "shell/browser_services.h"

namespace dj::main {

MappingEditorFallback::MappingEditorFallback(QObject* parent)
    : QObject(parent)
{
    connect(&global_settings, &app_settings::mapping_mode_changed, this,
            &MappingEditorFallback::received_mapping_mode_changed);
}

MappingEditorFallback::~MappingEditorFallback()
{
    delete m_editor.data();
}

dj::midi_mapping_widget* MappingEditorFallback::editor() const
{
    return m_editor.data();
}

void MappingEditorFallback::received_mapping_mode_changed(dj::MappingData* data)
{
    if (!data || dj::view::LibraryBrowser::mappingEditorHost())
        return; // the full browser hosts it
    // As in the browser: a new start keeps only the newest editor.
    if (m_editor) {
        // Without this, a late mappingFinished from the old editor would close the new one.
        m_editor->disconnect(this);
        m_editor->hide();
        m_editor->deleteLater();
    }
    dj::midi_mapping_widget* editor = makeMappingEditor(nullptr, data);
    editor->setWindowFlag(Qt::Tool);
    editor->resize(900, 480);
    connect(editor, &dj::midi_mapping_widget::mappingFinished, this,
            &MappingEditorFallback::received_mapping_mode_finished);
    editor->show();
    editor->raise();
    m_editor = editor;
}

void MappingEditorFallback::received_mapping_mode_finished(bool accepted)
{
    if (!m_editor)
        return;
    m_editor->hide();
    // The call comes from the editor's own signal, so deletion waits for the event loop. The
    // pointer is cleared before the emit, so a listener may start mapping again at once.
    m_editor->deleteLater();
    m_editor = nullptr;
    emit global_settings.mapping_mode_finished(accepted);
}

} // namespace dj::main
