/*
 * Supplies the mapping editors with style sheets, modal runs, runtime entry access and path
 * checks. Dialogs and file choosers first ask a process-wide callable, and Qt's own dialogs run
 * only while that callable is empty. Runtime entries leave global_settings as a copy and return as
 * a whole list, so an editor reads, alters its copy, stores it and then announces the change. Path
 * checks compare resolved folders, so different spellings of one folder count as equal.
 */
#include "settings/mapping_editor_common.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace dj::mapping {

namespace {

// The holder is built on first use, so it does not depend on the order in which static objects of
// other sources are initialised. It starts empty, which runDialog tests, and is returned by
// reference so that setDialogRunner can assign to it.
DialogRunner& dialogRunner()
{
    static DialogRunner runner;
    return runner;
}

FileChooser& fileChooser()
{
    static FileChooser chooser;
    return chooser;
}

// The folder a path names, resolved as far as it exists.
QString resolvedFolderOf(const QString& path)
{
    // canonicalFilePath follows links and is empty for a file that does not exist. A link to
    // "/other/a.xml" therefore yields "/other", wherever the link itself lies.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return QFileInfo(canonical).absolutePath();
    // For a file not yet on disk the folder alone is resolved, so the target of a first save still
    // compares equal to userFolder. When the folder is missing too, only the text is tidied.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder;
}

QString resolvedFolder(const QString& folder)
{
    // Both branches give an absolute path without "..", so a folder that does not exist can still
    // be compared as text.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

} // namespace

QString darkDialogStyle()
{
    return QStringLiteral("QDialog {background:#1F1F1D;}");
}

QString dialogButtonImages()
{
    // Of style rules with equal weight the last one wins, so pressed has to follow hover: a button
    // held down under the pointer matches both.
    return QStringLiteral(
        "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
        "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
        "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
        "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}"
        "QPushButton::menu-indicator{background: transparent;}");
}

QString dialogButtonStyle()
{
    return dialogButtonImages() + QStringLiteral("QPushButton { height:23; width: 75;}");
}

QString buttonStyleSized(int width, int height)
{
    // The arg calls apply to the second literal only, and height goes in first although width is
    // the first parameter: (75, 23) gives "height:23; width: 75;".
    return dialogButtonImages() + QStringLiteral("QPushButton { height:%1; width: %2;}").arg(height).arg(width);
}

QString spinBoxStyle()
{
    return QStringLiteral(
        "QSpinBox {background:qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 #212121, stop:1 "
        "#121212 ); color:white;}QSpinBox:disabled{background:#8C8C8C; color:#BFBFBF; border: 1px solid "
        "#595959;}QSpinBox::down-arrow{color:white;}QSpinBox::up-arrow{color:white;}");
}

QString groupBoxStyle()
{
    // The title is placed in the margin, so margin-top is the room it needs above the border.
    return QStringLiteral(
        "QGroupBox{border: 2px solid #333333;font-weight: bold;color:white;margin-top: 2ex;}\n"
        "QGroupBox::title{subcontrol-origin:margin;padding: 0 3px;background-color:transparent;}\n"
        "QGroupBox::indicator {width: 15px;height: 15px;}\n"
        "QGroupBox::indicator:unchecked {image:url(:/sampler/checkbox_normal_settings.png);} \n"
        "QGroupBox::indicator:checked {image: url(:/sampler/checkbox_selected_settings.png);}");
}

QString comboBoxStyle()
{
    return QStringLiteral(
        "QComboBox {border: 1px solid #363636; padding: 1px 5px 1px 5px; background:qradialgradient(cx:0.5, cy:0.5, "
        "radius:0.5, fx:0.5, fy:0.5, stop:0 #212121, stop:1 #121212); color:white;}"
        "QComboBox::drop-down {width: 12px; border: 0px;}"
        "QComboBox::down-arrow {image: url(:/sampler/arrow_combo_settings.png);}"
        "QComboBox QAbstractItemView {border: 2px solid #414141; background:#1F1F1D; color:white;"
        "alternate-background-color:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2B292A, stop:1 #0D0F0E);"
        "selection-background-color:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f1c1e, stop:1 #b3b3b3);}"
        "QComboBox QScrollBar:vertical {width: 14px; border-image: url(:/sampler/scroll_bgnd.png);}"
        "QComboBox QScrollBar::handle:vertical {min-height: 6px; border-image: url(:/sampler/scroll_thumb.png);}"
        "QComboBox QScrollBar::add-line:vertical, QComboBox QScrollBar::sub-line:vertical {height: 10px;}");
}

QString lineEditStyle()
{
    return QStringLiteral(
        "QLineEdit {background:qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 #212121, stop:1 "
        "#121212); color:white; border: 1px solid #333333;}"
        "QLineEdit:disabled{background:#8C8C8C; color:#BFBFBF; border: 1px solid #595959;}");
}

QString darkTableStyle()
{
    // The alternate colour shows only in a table that has alternating row colours switched on.
    return QStringLiteral(
        "QTableWidget {border: 2px solid #333333; background:#1F1F1D; color:white; font-weight:bold;"
        "alternate-background-color:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #302C2D, stop:1 #101010);}"
        "QHeaderView::section {background:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1c1a1e, stop:1 #499eb5);"
        "color:white; font-weight:bold;}"
        "QTableWidget::item {padding-left:10px; padding-right:10px;}"
        "QTableWidget::item:hover, QTableWidget::item:selected {background:qlineargradient(x1:0, y1:0, x2:1, y2:0, "
        "stop:0 #1f1c1e, stop:1 #b3b3b3);}"
        "QScrollBar:vertical {width: 14px; border-image: url(:/sampler/scroll_bgnd.png);}"
        "QScrollBar:horizontal {height: 14px; border-image: url(:/sampler/h_scroll_bgnd.png);}"
        "QScrollBar::handle {border-image: url(:/sampler/scroll_thumb.png);}");
}

QString valueDialogStyle()
{
    return darkDialogStyle()
        + QStringLiteral("QLabel{font-weight: bold;color:#E6E6E6;}QAbstractButton{font-weight: bold;color:#E6E6E6;}"
                         "QGroupBox{font-weight: bold;color:#E6E6E6;}");
}

QString messageBoxStyle()
{
    return QStringLiteral("QDialog{background:#1F1F1D;}QMessageBox{background:#1F1F1D;}"
                          "QLabel{font-weight: bold;color:#E6E6E6;}"
                          "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6;}")
        + dialogButtonStyle();
}

QString centredMessage(const QString& text)
{
    // The text goes in unescaped: markup in it takes effect, and a literal "&" or angle bracket
    // has to be escaped by the caller.
    return QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">%1</center>").arg(text);
}

void setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

int runDialog(QDialog& dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    // exec runs a nested event loop, so other slots can change settings before it returns. Callers
    // re-read what they need afterwards.
    return dialog.exec();
}

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setStyleSheet(messageBoxStyle());
    // NoButton leaves the choice of the default button to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int result = runDialog(box);
    // A box closed without a button (Escape, the window's close control) counts as its escape
    // button, or as No or Cancel when it has one.
    if (result == 0 || result == QDialog::Rejected) {
        if (box.clickedButton())
            return box.standardButton(box.clickedButton());
        // Cancel is tried before No, so a dismissed box with Yes, No and Cancel reports Cancel and
        // not a refusal.
        if (buttons & QMessageBox::Cancel)
            return QMessageBox::Cancel;
        if (buttons & QMessageBox::No)
            return QMessageBox::No;
    }
    // This is a standard button's value, or 0 (QMessageBox::NoButton) when a runner answers 0 for
    // a box that has neither Cancel nor No.
    return result;
}

void setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

QString chooseFile(QWidget* parent, const FileRequest& request)
{
    if (fileChooser())
        return fileChooser()(request);
    return request.save ? QFileDialog::getSaveFileName(parent, request.caption, request.folder, request.filter)
                        : QFileDialog::getOpenFileName(parent, request.caption, request.folder, request.filter);
}

QList<ConsoleAction> runtimeEntries(const console_id& id)
{
    // The lookup goes through find, so asking about an unknown controller adds no entry for it.
    const QList<ConsoleAction>* found = global_settings.midi_actions.find(id);
    return found ? *found : QList<ConsoleAction>();
}

void setRuntimeEntries(const console_id& id, const QList<ConsoleAction>& entries)
{
    global_settings.update([&](app_settings_values& v) {
        // Replaced whole: a reader of the old list never sees a list being edited.
        v.midi_actions.remove(id);
        // An empty list is stored as well; runtimeEntries then reads the same as for an unknown
        // controller. Nothing is announced here, so that several stores can share one
        // announceMidiChange.
        v.midi_actions[id] = entries;
    });
}

void announceMidiChange()
{
    emit global_settings.settings_changed(SETTINGS_MIDI);
}

QString userFolder()
{
    const QString folder = get_user_directory() + QStringLiteral("/midi");
    // The folder is created before it is resolved, because a missing folder has no canonical path.
    // Every isUserMapping check that gets as far as the comparison therefore creates it too.
    QDir().mkpath(folder);
    return resolvedFolder(folder);
}

QString factoryFolder()
{
    return resolvedFolder(get_application_directory() + QStringLiteral("/midi"));
}

bool isUserMapping(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // An existing folder or link is refused, while a name not yet on disk passes, so a save or
    // rename target can be tested beforehand.
    if (info.exists() && (!info.isFile() || info.isSymLink()))
        return false;
    // Only equality counts: with the user folder ".../midi", the file ".../midi/sub/a.xml"
    // resolves to ".../midi/sub" and is refused.
    return resolvedFolderOf(path) == userFolder();
}

bool isFactoryMapping(const QString& path)
{
    return !path.isEmpty() && resolvedFolderOf(path) == factoryFolder();
}

bool mappingWritable(const QString& path)
{
    // The factory test wins if both folders resolve to the same place; its files then stay
    // read-only.
    if (!isUserMapping(path) || isFactoryMapping(path))
        return false;
    const QFileInfo info(path);
    // Existence is tested again because isUserMapping also accepts names that are not on disk yet.
    return info.exists() && info.isWritable();
}

QString deviceName(const console_id& id)
{
    return id.names.isEmpty() ? id.toString() : id.names.first();
}

} // namespace dj::mapping
