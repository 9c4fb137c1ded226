#pragma once
// Shared rig of the controller tests: the test backends installed for the life of a test,
// a temporary user folder, a stand-in for the engine that receives actions in a thread of its
// own, and small builders of mapping records and mapping files.

#include "app/controller_types.h"
#include "midi/backend/FakeControllerClock.h"
#include "midi/backend/FakeHidBackend.h"
#include "midi/backend/FakeMidiBackend.h"
#include "testkit/control_values.h"
#include "testkit/testkit.h"

#include <QMutex>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ct {

// A 17-byte identity reply of device id `device`, as hex text without blanks.
QString identityReplyText(int device = 5);
QByteArray identityReply(int device = 5);

// Installs fresh test backends (and restores the previous ones in the destructor), points the
// user folder at a temporary home and clears the runtime controller settings.
class BackendRig {
public:
    BackendRig();
    ~BackendRig();
    dj::midi::FakeMidiBackend midi;
    dj::midi::FakeHidBackend hid;
    dj::midi::FakeControllerClock clock;
    kt::TempHome home;
    QString userMappingFolder() const;

private:
    dj::midi::ControllerBackends m_previous;
};

// Receives UI actions in a thread of its own, as the engine does.
class EngineStandIn : public QObject {
    Q_OBJECT
public:
    struct Action {
        dj::UIActionEnum action;
        int channel;
        dj::control_value value;
    };
    EngineStandIn();
    ~EngineStandIn() override;
    QList<Action> actions() const;
    QList<Action> actionsOf(dj::UIActionEnum action) const;
    void clear();

public slots:
    void received_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);

private:
    QThread m_thread;
    mutable QMutex m_mutex;
    QList<Action> m_actions;
};

// ---- record builders

// A MIDI control with one input and optional outputs on templates.
dj::ConsoleControl midiControl(const QString& name, const QString& input, dj::ConsoleMessageType_enum type,
                               const QStringList& outputs = {}, int min = 0, int max = 127);
dj::ConsoleAction entryFor(const dj::ConsoleControl& control, dj::UIActionEnum action, int channel,
                           const dj::control_value& value = dj::control_value());
using kt::setValue;
dj::control_value rangeValue(float low, float high);
dj::console_id portId(const QString& name, const QString& sysex = QString());

// Makes `ids` the controllers in use and reads the mapping file of each (and of "Master") into
// the runtime settings, replacing what they held; announces a "midi" change. Returns how many
// mapping files were read.
int configureControllers(const QList<dj::console_id>& ids);

// Writes `text` to `path` (creating folders); false on failure.
bool writeFile(const QString& path, const QByteArray& text);

} // namespace ct
