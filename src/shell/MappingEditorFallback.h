#pragma once
// Mapping mode in a window without a full library browser: the full browser hosts the
// mapping-mode editor in its own layout; where the window has none, the editor opens here
// as a tool window of its own, and its end is announced the same way.
//
// Threads: GUI thread.

#include "app/controller_types.h"

#include <QObject>
#include <QPointer>

namespace dj {
class midi_mapping_widget;
}

namespace dj::main {

class MappingEditorFallback : public QObject {
    Q_OBJECT
public:
    explicit MappingEditorFallback(QObject* parent = nullptr);
    ~MappingEditorFallback() override;

    dj::midi_mapping_widget* editor() const;

private slots:
    void received_mapping_mode_changed(dj::MappingData* data);
    void received_mapping_mode_finished(bool accepted);

private:
    QPointer<dj::midi_mapping_widget> m_editor;
};

} // namespace dj::main
