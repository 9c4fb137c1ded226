#pragma once
// Shared rig of the mapping editor tests: the controller engine's test backends and clock, a
// temporary user folder and application folder, answers for the editors' boxes, dialogs and
// file choosers, and builders of mapping files.

#include "app/controller_types.h"
#include "midi/backend/FakeControllerClock.h"
#include "midi/backend/FakeHidBackend.h"
#include "midi/backend/FakeMidiBackend.h"
#include "testkit/testkit.h"

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace mt {

// The test device of the controller engine: its port name and identity reply.
extern const char* const kPort;
QByteArray identityReply(int device = 0);
// The identity the engine gives the test device once it answered.
dj::console_id testDevice(const QString& port = QString::fromLatin1(kPort), int device = 0);

// What a box said.
struct Box {
    QString title;
    QString text;
};

class Rig {
public:
    Rig();
    ~Rig();

    dj::midi::FakeMidiBackend midi;
    dj::midi::FakeHidBackend hid;
    dj::midi::FakeControllerClock clock;
    kt::TempHome home;
    QTemporaryDir appDir;

    QString userFolder() const;
    QString factoryFolder() const;

    // Every modal run goes to this answerer (default: the dialog is rejected, a message box
    // answered with its escape or default button). Boxes are recorded.
    std::function<int(QDialog&)> answer;
    QList<Box> boxes;
    // What the next file choosers return, in order (empty: cancelled).
    QStringList files;

    // Adds the test device's port (answering the identity request) to the system's list.
    void plugTestDevice(const QString& port = QString::fromLatin1(kPort), int device = 0);
    // Runs the engine's threads and this thread's events until done() holds.
    bool run(const std::function<bool()>& done, qint64 virtualMicros = 5'000'000);

private:
    dj::midi::ControllerBackends m_previous;
};

// A mapping file for `id` with the given controls ("<control .../>" elements) and map entries.
QByteArray mappingFile(const dj::console_id& id, const QString& mapName, const QString& controls,
                       const QString& entries, const QString& extra = QString());
bool writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);

// A control with one input template of a type ("toggle", "interval").
QString controlXml(const QString& name, const QString& input, const QString& type = QStringLiteral("toggle"),
                   const QString& outputs = QString());

// Answers a message box: clicks its button of that kind (or the default one).
int clickBox(QDialog& dialog, int standardButton);

} // namespace mt
