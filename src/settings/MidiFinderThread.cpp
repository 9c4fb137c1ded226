/*
 * Collects the mapping headers that match one controller by walking two folders in a fixed order,
 * on the worker thread when started through run().
 */
#include "settings/MidiFinderThread.h"

#include "app/FileUtils.h"
#include "settings/settings_mapping.h"

#include <QDir>

namespace dj {

MidiFinderThread::~MidiFinderThread()
{
    // A QThread must not be destroyed while it runs. Waiting here, before the members go, also
    // keeps m_device alive for the scan.
    wait();
}

void MidiFinderThread::run()
{
    emit midi_finder_finished(update_midi_list(m_device));
}

QList<ConsoleMapping> MidiFinderThread::update_midi_list(const console_id& device)
{
    QList<ConsoleMapping> found;
    const QString folders[] = {get_application_directory() + QStringLiteral("/midi"),
                               get_user_directory() + QStringLiteral("/midi")};
    for (const QString& folder : folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files,
                                                                 QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& info : entries) {
            const ConsoleMapping header = settings_mapping::get_mapping_from_path(info.absoluteFilePath());
            // A header with an empty path is no usable mapping and is dropped along with those of
            // other controllers.
            if (!header.path.isEmpty() && header.id == device)
                found.append(header);
        }
    }
    return found;
}

} // namespace dj
