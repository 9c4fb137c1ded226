#pragma once
// MINIMAL STAND-IN of the library browser's part in mapping mode, until the browser view hosts
// the mapping-mode editor itself: when the mapping manager page starts mapping mode, the
// editor opens over the browser's area of the main window (as a window of its own when the
// window has none), and when the editor ends it goes and the end is announced.
//
// Threads: GUI thread.

#include "app/controller_types.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace dj {
class midi_mapping_widget;
}

namespace dj::main {

class MappingModeHost : public QObject {
    Q_OBJECT
public:
    // `window` is the main window (may be null).
    explicit MappingModeHost(QWidget* window, QObject* parent = nullptr);
    ~MappingModeHost() override;

    dj::midi_mapping_widget* editor() const;

public slots:
    void received_mapping_mode_changed(dj::MappingData* data);
    void received_mapping_mode_finished(bool accepted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_area;
    QPointer<dj::midi_mapping_widget> m_editor;
};

} // namespace dj::main
