/*
 * Prepares and resets the process-wide state that controller tests share: the installed backends,
 * the global settings and the console conditions. BackendRig puts its fakes in place and empties
 * that state, then empties it again and restores the former backends. Between the two,
 * configureControllers fills the settings from mapping files and announces the change.
 * EngineStandIn gathers actions in its own thread under a mutex, so a test can read the list while
 * more arrive.
 */
#include "controllers_support.h"

#include "app/Console_conditions.h"
#include "app/app_settings.h"
#include "app/FileUtils.h"
#include "midi/mapping_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace ct {

QByteArray identityReply(int device)
{
    QByteArray r = QByteArray::fromHex("F07E0006020020300201040300000000F7");
    // Data bytes inside a SysEx message must keep the top bit clear, so the id is cut to 7 bits: 5
    // stays 05, and 133 also becomes 05.
    r[2] = char(device & 0x7F);
    return r;
}

QString identityReplyText(int device)
{
    return QString::fromLatin1(identityReply(device).toHex()).toUpper();
}

namespace {
// Runs at both ends of a rig's life, so no test inherits mappings, learn mode or condition states
// from the one before.
void clearControllerSettings()
{
    dj::global_settings.update([](dj::app_settings_values& v) {
        v.midi_devices.clear();
        v.midi_actions = {};
        v.midi_mappings = {};
        v.midi_start_messages = {};
        v.midi_exit_messages = {};
        v.midi_master_flags = {};
    });
    dj::global_settings.setLearnMode(false);
    // The conditions live outside the settings and have their own mutex, which is held for the
    // whole loop.
    QMutexLocker lock(&dj::Console_conditions.mutex);
    for (auto& c : dj::Console_conditions.conditions)
        c.state = -1;
}
} // namespace

int configureControllers(const QList<dj::console_id>& ids)
{
    dj::global_settings.update([&](dj::app_settings_values& v) { v.midi_devices = ids; });
    int loaded = 0;
    // Master is added to a copy, so it is loaded first but does not enter midi_devices. It counts
    // in the result: two ids and Master, all readable, give 3.
    QList<dj::console_id> all = ids;
    all.prepend(dj::master_console_id());
    for (const dj::console_id& id : std::as_const(all)) {
        const QString path = dj::get_midi_device_file_path(id, false);
        // Declared inside the loop so that each device starts with empty results and nothing
        // carries over from the previous file.
        QString picture, sysex;
        QStringList onstart, onexit;
        QHash<QString, dj::ConsoleControl> controls;
        QList<dj::ConsoleAction> actions;
        dj::ConsoleMapping header;
        bool master = false;
        // The empty path is tested first, so the loader is not called without a file. A device
        // that fails is skipped and the others still load.
        if (path.isEmpty()
            || !dj::load_midi_device(picture, sysex, onstart, onexit, controls, actions, header, master, id, path, true))
            continue;
        ++loaded;
        dj::global_settings.update([&](dj::app_settings_values& v) {
            v.midi_actions[id] = actions;
            v.midi_mappings[id] = header;
            v.midi_start_messages[id] = onstart;
            v.midi_exit_messages[id] = onexit;
            v.midi_master_flags[id] = master;
        });
    }
    // Sent once, after all devices are stored, so listeners see the complete set. It is sent even
    // if nothing was loaded.
    emit dj::global_settings.settings_changed(dj::SETTINGS_MIDI);
    return loaded;
}

BackendRig::BackendRig()
{
    // The members are already built when this body runs, so their addresses are valid. The set
    // installed before is kept for the destructor.
    m_previous = dj::midi::ControllerBackends::install({&midi, &hid, &clock});
    clearControllerSettings();
}

BackendRig::~BackendRig()
{
    clearControllerSettings();
    // This body runs before the members are destroyed, so the fakes are uninstalled while they
    // still exist.
    dj::midi::ControllerBackends::install(m_previous);
}

QString BackendRig::userMappingFolder() const
{
    return dj::get_user_directory() + QStringLiteral("/midi");
}

EngineStandIn::EngineStandIn()
{
    // Queued connections find argument types by name; these calls register the spellings without
    // the namespace.
    qRegisterMetaType<dj::UIActionEnum>("UIActionEnum");
    qRegisterMetaType<dj::control_value>("control_value");
    m_thread.setObjectName(QStringLiteral("engine stand-in"));
    m_thread.start();
    // From here on, queued calls to the slot run in m_thread.
    moveToThread(&m_thread);
}

EngineStandIn::~EngineStandIn()
{
    m_thread.quit();
    // Waiting ensures that no slot is still using the mutex or the list when the members are
    // destroyed.
    m_thread.wait();
}

void EngineStandIn::received_ui_action(dj::UIActionEnum action, int channel, dj::control_value value)
{
    QMutexLocker lock(&m_mutex);
    m_actions.append(Action{action, channel, value});
}

QList<EngineStandIn::Action> EngineStandIn::actions() const
{
    QMutexLocker lock(&m_mutex);
    return m_actions;
}

QList<EngineStandIn::Action> EngineStandIn::actionsOf(dj::UIActionEnum action) const
{
    QList<Action> list;
    // Walks a copy taken by actions(), so the mutex is not held here; locking it again around that
    // call would deadlock.
    for (const Action& a : actions())
        if (a.action == action)
            list.append(a);
    return list;
}

void EngineStandIn::clear()
{
    // Drops only what has arrived; an action still queued for the thread is added afterwards.
    QMutexLocker lock(&m_mutex);
    m_actions.clear();
}

dj::ConsoleControl midiControl(const QString& name, const QString& input, dj::ConsoleMessageType_enum type,
                               const QStringList& outputs, int min, int max)
{
    dj::ConsoleControl c;
    c.name = name;
    // An empty input text gives a control with outputs only, and type, min and max are then
    // unused.
    if (!input.isEmpty()) {
        dj::InputConsoleMessage in;
        in.type = type;
        in.min = min;
        in.max = max;
        in.message = input;
        c.inputs.append(in);
    }
    for (const QString& o : outputs) {
        dj::OutputConsoleMessage out;
        out.message = o;
        c.outputs.append(out);
    }
    return c;
}

dj::ConsoleAction entryFor(const dj::ConsoleControl& control, dj::UIActionEnum action, int channel,
                           const dj::control_value& value)
{
    dj::ConsoleAction e;
    e.control = control;
    e.action = action;
    e.channel = channel;
    e.value = value;
    return e;
}

dj::control_value rangeValue(float low, float high)
{
    dj::control_value v;
    v.kind = dj::VALUE_range;
    v.range_low = low;
    v.range_high = high;
    return v;
}

dj::console_id portId(const QString& name, const QString& sysex)
{
    dj::console_id id;
    id.names << name;
    id.sysex = sysex;
    return id;
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as failure too, while an empty text succeeds and leaves an empty file.
    return f.write(text) == text.size();
}

} // namespace ct
