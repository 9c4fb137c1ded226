/*
 * Runs the mapping tests in a closed world, with fake MIDI and HID backends, a clock the tests
 * drive, an application folder of their own, and hooks that answer dialogs and file choosers. Rig
 * sets all this up in its constructor and takes it down in its destructor, so one should live for
 * the whole test. The device a test plugs in and the console_id it writes into mapping files are
 * built from the same identity reply, which is how the program can match them.
 */
#include "mapping_support.h"

#include "app/Console_conditions.h"
#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/MidiController.h"
#include "resources/resources.h"
#include "settings/mapping_editor_common.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

namespace mt {

// The page tests also spell this name out in literals, such as the description of a new mapping,
// so a change here must be made there too.
const char* const kPort = "KV Test Control";

// The third byte carries the device number. MIDI data bytes have seven bits, hence the mask: 1
// gives F0 7E 01, and 130 wraps to 2.
QByteArray identityReply(int device)
{
    QByteArray r = QByteArray::fromHex("F07E0006020020300201040300000000F7");
    r[2] = char(device & 0x7F);
    return r;
}

// toHex() writes lower case, so the text is raised to upper case, F07E and not f07e.
dj::console_id testDevice(const QString& port, int device)
{
    dj::console_id id;
    id.names << port;
    id.sysex = QString::fromLatin1(identityReply(device).toHex()).toUpper();
    return id;
}

namespace {
// global_settings is shared by the whole process. The constructor and the destructor both clear
// it, so no test sees the controllers or learn mode of another.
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
}
} // namespace

Rig::Rig()
{
    kelvra::initResources();
    m_previous = dj::midi::ControllerBackends::install({&midi, &hid, &clock});
    FileUtils::setAppDirOverride(appDir.path());
    QDir().mkpath(factoryFolder());
    clearControllerSettings();
    // Message boxes are recorded before they are answered, so boxes also lists those a test
    // answers itself. Unanswered boxes get their escape button, or else the default one; other
    // dialogs are rejected.
    dj::mapping::setDialogRunner([this](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            boxes.append({box->windowTitle(), box->text()});
        if (answer)
            return answer(dialog);
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            QAbstractButton* b = box->escapeButton() ? box->escapeButton() : box->defaultButton();
            if (b)
                b->click();
            return box->clickedButton() ? int(box->standardButton(box->clickedButton())) : int(QMessageBox::Ok);
        }
        return int(QDialog::Rejected);
    });
    dj::mapping::setFileChooser([this](const dj::mapping::FileRequest&) {
        // An empty queue gives an empty path, as when the user cancels the chooser.
        return files.isEmpty() ? QString() : files.takeFirst();
    });
}

Rig::~Rig()
{
    // The hooks capture this, so they go first. The controller and the settings manager are
    // released while the fake backends are still installed; the previous backends come back last.
    dj::mapping::setDialogRunner({});
    dj::mapping::setFileChooser({});
    dj::midi::MidiController::release();
    if (dj::settings_manager::exists())
        dj::settings_manager::instance()->release();
    clearControllerSettings();
    FileUtils::setAppDirOverride(QString());
    dj::midi::ControllerBackends::install(m_previous);
}

QString Rig::userFolder() const
{
    const QString f = dj::get_user_directory() + QStringLiteral("/midi");
    QDir().mkpath(f);
    return f;
}

QString Rig::factoryFolder() const
{
    return appDir.path() + QStringLiteral("/midi");
}

void Rig::plugTestDevice(const QString& port, int device)
{
    midi.addPort(port);
    midi.setIdentityReply(port, identityReply(device), 1'000);
}

// Work driven by the virtual clock ends in the first call. The wait in real time is for work that
// clock doesn't drive, such as another thread's.
bool Rig::run(const std::function<bool()>& done, qint64 virtualMicros)
{
    if (clock.runUntil(done, virtualMicros))
        return true;
    return kt::waitFor(done, 3000);
}

// Attributes the id lacks are left out. One arg() fills both %1 places: "Mine" also gives the
// description "about Mine". Nothing is escaped, so callers must pass text that is valid in XML.
QByteArray mappingFile(const dj::console_id& id, const QString& mapName, const QString& controls,
                       const QString& entries, const QString& extra)
{
    QString root = QStringLiteral("<midi");
    if (!id.names.isEmpty())
        root += QStringLiteral(" name=\"%1\"").arg(id.names.join(QLatin1Char('|')));
    if (!id.sysex.isEmpty())
        root += QStringLiteral(" sysex=\"%1\"").arg(id.sysex);
    if (id.hid)
        root += QStringLiteral(" hid=\"1\"");
    root += QStringLiteral(" map-name=\"%1\" description=\"about %1\" version=\"1\"").arg(mapName);
    return (QStringLiteral("<!DOCTYPE MidiML>\n") + root + QStringLiteral(">\n <picture></picture>\n") + extra
            + QStringLiteral(" <midi-device>\n") + controls + QStringLiteral(" </midi-device>\n <midi-map>\n")
            + entries + QStringLiteral(" </midi-map>\n</midi>\n"))
        .toUtf8();
}

QString controlXml(const QString& name, const QString& input, const QString& type, const QString& outputs)
{
    // The numbers follow the order of the arguments, not of the text: %3 is the type and stands
    // before %2, the message.
    return QStringLiteral("  <control name=\"%1\"><input type=\"%3\" message=\"%2\" min=\"0\" max=\"7f\"/>%4</control>\n")
        .arg(name, input, type, outputs);
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A missing file and an empty one both give an empty array; use QFile::exists() to tell them
// apart.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Clicks the button and also returns its code, so code that reads clickedButton() and code that
// reads the result get the same answer.
int clickBox(QDialog& dialog, int standardButton)
{
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    if (!box)
        return QDialog::Rejected;
    if (QAbstractButton* b = box->button(QMessageBox::StandardButton(standardButton)))
        b->click();
    return standardButton;
}

} // namespace mt
