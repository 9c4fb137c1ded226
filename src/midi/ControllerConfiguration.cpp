/*
 * Turns the stored device text into runtime settings. The list is decoded and put in place first,
 * then the master identity and each configured one get their mapping, and the change signal goes
 * out last, so its listeners find list and mappings complete.
 */
#include "midi/ControllerConfiguration.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/mapping_file.h"

#include <QDebug>
#include <QUrl>

namespace dj::midi {

QList<console_id> decodeDeviceList(const QString& stored)
{
    // Decoding must come before splitting, because the separators are encoded too: "A;B;" is
    // stored as "A%3BB%3B", which holds no ";" to split at. The empty part after the last ";" is
    // skipped.
    const QString text = QUrl::fromPercentEncoding(stored.toUtf8());
    QList<console_id> list;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        console_id id;
        if (!id.loadFromString(part))
            continue;
        const bool listed = std::any_of(list.begin(), list.end(), [&](const console_id& c) { return c == id; });
        if (!listed)
            list.append(id);
    }
    return list;
}

QString encodeDeviceList(const QList<console_id>& devices)
{
    QString text;
    for (const console_id& id : devices)
        text += id.toString() + QLatin1Char(';');
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

bool loadControllerMapping(const console_id& id, const QString& path)
{
    QString picture;
    QString sysex;
    QStringList onstart;
    QStringList onexit;
    QHash<QString, ConsoleControl> controls;
    QList<ConsoleAction> actions;
    ConsoleMapping header;
    bool master = false;
    // Everything is read into locals first, so a failed read leaves the settings' earlier entries
    // for this identity untouched. Picture, SysEx text and controls are read but not stored here.
    if (!load_midi_device(picture, sysex, onstart, onexit, controls, actions, header, master, id, path, true)) {
        qDebug() << "mapping file" << path << "could not be read";
        return false;
    }
    global_settings.update([&](app_settings_values& v) {
        v.midi_actions[id] = actions;
        v.midi_mappings[id] = header;
        v.midi_start_messages[id] = onstart;
        v.midi_exit_messages[id] = onexit;
        v.midi_master_flags[id] = master;
    });
    return true;
}

int loadConfiguredControllers()
{
    // Without a settings manager the text is empty: the controller list becomes empty, and the
    // master mapping is still tried.
    const QString stored = settings_manager::exists()
        ? settings_manager::instance()->get_property(SETTINGS_MIDI, QStringLiteral("midi-devices"))
        : QString();
    const QList<console_id> configured = decodeDeviceList(stored);
    global_settings.update([&](app_settings_values& v) { v.midi_devices = configured; });

    int loaded = 0;
    const console_id master = master_console_id();
    const QString masterPath = get_midi_device_file_path(master, false);
    if (!masterPath.isEmpty() && loadControllerMapping(master, masterPath))
        ++loaded;
    for (const console_id& id : configured) {
        const QString path = get_midi_device_file_path(id, false);
        if (!path.isEmpty() && loadControllerMapping(id, path))
            ++loaded;
    }
    // Sent once for the whole run, even when no mapping was loaded, since the list itself was
    // replaced.
    emit global_settings.settings_changed(SETTINGS_MIDI);
    return loaded;
}

} // namespace dj::midi
