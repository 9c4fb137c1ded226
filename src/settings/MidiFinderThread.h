#pragma once
// Scans the factory and the user's "midi" folders for the mapping files of one controller and
// hands their headers back with midi_finder_finished (factory files first, then the user's, each
// group in name order). Headers come from settings_mapping::get_mapping_from_path, whose cache
// (keyed by path, checked against the file's modification time) makes a scan of unchanged files
// cost one file-status query each.
//
// Threads: the object lives in the GUI thread; run() scans in its own thread. The identity is
// set only while no scan runs; the list reaches the page queued.

#include "app/controller_types.h"

#include <QList>
#include <QMetaType>
#include <QThread>

Q_DECLARE_METATYPE(dj::ConsoleMapping)

namespace dj {

class MidiFinderThread : public QThread {
    Q_OBJECT
public:
    explicit MidiFinderThread(QObject* parent = nullptr) : QThread(parent) {}
    ~MidiFinderThread() override;

    void setDevice(const console_id& id) { m_device = id; }
    const console_id& device() const { return m_device; }

    // The headers of the controller's mapping files, in scan order.
    static QList<ConsoleMapping> update_midi_list(const console_id& device);

signals:
    void midi_finder_finished(QList<ConsoleMapping> mappings);

protected:
    void run() override;

private:
    console_id m_device;
};

} // namespace dj
