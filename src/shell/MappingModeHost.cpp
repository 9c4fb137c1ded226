/*
 * Runs one mapping session at a time, from a start signal of global_settings to the announcement
 * of its end there. The editor is laid over the browser area found at that start, and an event
 * filter on the area keeps both the same size until the session ends.
 */
#include "shell/MappingModeHost.h"

#include "app/app_settings.h"
#include "settings/midi_mapping_widget.h"
#include "view/browser_view.h"

#include <QEvent>
#include <QWidget>

namespace dj::main {

MappingModeHost::MappingModeHost(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    connect(&global_settings, &app_settings::mapping_mode_changed, this,
            &MappingModeHost::received_mapping_mode_changed);
}

dj::midi_mapping_widget* MappingModeHost::editor() const
{
    return m_editor.data();
}

MappingModeHost::~MappingModeHost()
{
    // If the area was destroyed first, it took its child editor along and the QPointer is null, so
    // nothing is deleted twice.
    delete m_editor.data();
}

void MappingModeHost::received_mapping_mode_changed(dj::MappingData* data)
{
    // A start during a running session is ignored: the open editor stays.
    if (m_editor || !data)
        return;
    m_area = m_window ? m_window->findChild<dj::view::browser_view*>() : nullptr;
    auto* editor = new dj::midi_mapping_widget(m_area.data());
    if (m_area) {
        // A child's geometry is in its parent's coordinates, so rect() covers the whole area.
        editor->setGeometry(m_area->rect());
        m_area->installEventFilter(this);
    } else {
        editor->setWindowFlag(Qt::Tool);
        editor->resize(900, 480);
    }
    editor->startMapping(data);
    connect(editor, &dj::midi_mapping_widget::mappingFinished, this, &MappingModeHost::received_mapping_mode_finished);
    editor->show();
    editor->raise();
    m_editor = editor;
}

void MappingModeHost::received_mapping_mode_finished(bool accepted)
{
    if (m_area)
        m_area->removeEventFilter(this);
    if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    emit global_settings.mapping_mode_finished(accepted);
}

bool MappingModeHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize && m_editor)
        m_editor->setGeometry(m_area->rect());
    // The resize is observed, not consumed: the area still gets it.
    return QObject::eventFilter(watched, event);
}

} // namespace dj::main
