#pragma once
// The notice that the list of audio devices changed. A device watcher calls
// dj::notifyDeviceListChanged() from any thread, once per change; the notice is
// delivered queued to the application object in the GUI thread, which settles bursts of
// changes into one deviceTreeChanged() signal.

#include <QObject>

class Emiter : public QObject {
    Q_OBJECT
public:
    // The single instance, a static object constructed before main runs and therefore
    // owned by the main (GUI) thread.
    static Emiter& instance();

signals:
    void start_event_timer();

private:
    Emiter() = default;
    friend struct EmiterHolder;
};

namespace dj {
// Safe to call from any thread, including a watcher's own; touches nothing but the emit.
void notifyDeviceListChanged();
} // namespace dj
