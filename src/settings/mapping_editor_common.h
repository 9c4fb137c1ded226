#pragma once
// What the controller mapping editors share: their dark look, the modal runs of their boxes,
// dialogs and file choosers (replaceable, so that a run without a user can answer them), the
// runtime map entries of a controller, and the rules of which mapping files may be changed.
//
// Threads: GUI thread only.

#include "app/controller_types.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace dj::mapping {

// ---- the look

QString darkDialogStyle();        // "QDialog {background:#1F1F1D;}"
QString dialogButtonImages();     // the button images by state, no size rule
QString dialogButtonStyle();      // the images and the usual 75 x 23
QString buttonStyleSized(int width, int height);
QString spinBoxStyle();
QString groupBoxStyle();
QString comboBoxStyle();
QString lineEditStyle();
QString darkTableStyle();
QString valueDialogStyle();       // dark background, bold light labels, buttons and titles
QString messageBoxStyle();
// The program's centring markup around a message: centred, bold, #E6E6E6.
QString centredMessage(const QString& text);

// ---- modal runs

// Runs a prepared dialog or message box modally and returns its result. A runner installed for
// tests (or an unattended run) answers in place of the user; it may change the dialog's
// widgets before it answers.
using DialogRunner = std::function<int(QDialog& dialog)>;
void setDialogRunner(DialogRunner runner);
int runDialog(QDialog& dialog);

// A styled box with one or more standard buttons; returns the clicked button.
int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// File choosers; an installed chooser answers in place of the dialog (empty: cancelled).
struct FileRequest {
    bool save = false;
    QString caption;
    QString folder;
    QString filter;
};
using FileChooser = std::function<QString(const FileRequest& request)>;
void setFileChooser(FileChooser chooser);
QString chooseFile(QWidget* parent, const FileRequest& request);

// ---- runtime map entries

// A copy of the controller's runtime map entries (empty when it has none; nothing inserted).
QList<ConsoleAction> runtimeEntries(const console_id& id);
// Replaces the controller's entries with a whole new list, under the runtime settings' lock:
// the controller engine copies them only when the change is announced.
void setRuntimeEntries(const console_id& id, const QList<ConsoleAction>& entries);
// Announces a change of the controllers or their mappings ("midi").
void announceMidiChange();

// ---- mapping files that may change

// The user's and the application's mapping folders, absolute, without a trailing "/".
QString userFolder();
QString factoryFolder();
// True when the file lies directly inside the user's mapping folder (after resolving links and
// "..", which may not lead out). Only such files are rewritten, renamed or deleted.
bool isUserMapping(const QString& path);
// True when the file lies in the application's mapping folder: read-only whatever its
// permissions.
bool isFactoryMapping(const QString& path);
// A user mapping that exists and is writable.
bool mappingWritable(const QString& path);

// The name a device is shown with: its first name, else its identity text.
QString deviceName(const console_id& id);

} // namespace dj::mapping
