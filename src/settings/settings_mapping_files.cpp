// The mapping manager page's file operations (New, Duplicate, Delete, Import) and the hand-over
// of a mapping to mapping mode (Edit) and back.

#include "settings/settings_mapping.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/helpers.h"
#include "app/settings_manager.h"
#include "midi/mapping_file.h"
#include "settings/MidiFinderThread.h"
#include "settings/mapping_editor_common.h"
#include "settings/mapping_manager_delegates.h"
#include "settings/midi_controller_edit.h"
#include "settings/settings_hardware_control.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace dj {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("settings_mapping", text);
}

// newMappingNumber reads a space and two digits, so 99 is the largest number it reads whole:
// "Mapping 100" would be read as 10.
constexpr int kMaxNumber = 99;

} // namespace

// Looks for the largest number, not for gaps: "Mapping 1" and "Mapping 5" give 6. An empty list,
// or one without names of this pattern, gives 1.
int settings_mapping::newMappingNumber(const QList<ConsoleMapping>& mappings, const QString& prefix)
{
    int number = 1;
    for (const ConsoleMapping& m : mappings) {
        // Nine characters is the length of "Mapping 1", the shortest name that can carry a number
        // after that prefix. A bare "Duplicate" has nine as well, but nothing follows the prefix,
        // so the conversion fails and it is passed over.
        if (m.map_name.size() < 9 || !m.map_name.startsWith(prefix))
            continue;
        bool ok = false;
        const int n = m.map_name.mid(prefix.size(), 3).trimmed().toInt(&ok, 10);
        if (ok && n >= number)
            number = n + 1;
    }
    return number;
}

// Fills the header but creates no file. With "Mapping 3" listed the search starts at 4; if
// "Mapping 4.xml" is already there it moves on to 5. On failure the caller's header is left as it
// was.
bool settings_mapping::newHeader(const QString& prefix, const QString& descriptionPrefix, ConsoleMapping& header)
{
    int number = newMappingNumber(m_mappingDelegate->rows, prefix);
    const QString folder = mapping::userFolder();
    // A name whose file exists already (a mapping of another controller) is passed over.
    while (number <= kMaxNumber
           && QFileInfo::exists(folder + QStringLiteral("/%1 %2.xml").arg(prefix).arg(number)))
        ++number;
    if (number > kMaxNumber) {
        qDebug() << "can't create midi mapping higher than 99, rename some of the others";
        return false;
    }
    // This text stays in the description when the controller has no editor or the editor's
    // identity has no name.
    QString device = QStringLiteral("Current Device");
    if (midi_controller_edit* editor = settings_hardware_control::editorFor(m_current))
        if (!editor->consoleId().names.isEmpty())
            device = editor->consoleId().names.first();
    header = ConsoleMapping();
    header.map_name = QStringLiteral("%1 %2").arg(prefix).arg(number);
    header.description = descriptionPrefix + device;
    header.path = toUniversalSeparators(folder + QStringLiteral("/") + header.map_name + QStringLiteral(".xml"));
    header.id = m_current;
    return true;
}

// Adds the row and its flag together, so that both lists keep the same length. The table is not
// rebuilt here; New and Duplicate do that through selectLastRow.
void settings_mapping::appendRow(const ConsoleMapping& header)
{
    m_mappingDelegate->rows.append(header);
    m_changed.append(0);
}

// The rebuild clears the selection, so the new row is selected after it.
void settings_mapping::selectLastRow()
{
    update_mapping_table();
    if (m_form->_mapping_table->rowCount() > 0)
        m_form->_mapping_table->selectRow(m_form->_mapping_table->rowCount() - 1);
}

// Needs the controller's editor, since that is what writes the new file. The row is added only
// after the file has been written.
void settings_mapping::on__btnNew_pressed()
{
    midi_controller_edit* editor = settings_hardware_control::editorFor(m_current);
    if (!editor) {
        tell(translated("The controller %1 is not connected; no mapping can be made for it now.")
                 .arg(mapping::deviceName(m_current)));
        return;
    }
    ConsoleMapping header;
    if (!newHeader(QStringLiteral("Mapping"), QStringLiteral("New mapping for "), header))
        return;
    if (!editor->save_new_mapping(QString(), &header)) {
        tell(translated("The mapping %1 could not be written.").arg(header.path));
        return;
    }
    // The row shows the header as read back from the file, or the one built above if the file
    // cannot be opened.
    appendRow(get_mapping_from_path(header.path).path.isEmpty() ? header : get_mapping_from_path(header.path));
    selectLastRow();
}

// Copies the selected file first and then writes the new name and description into the copy; the
// source is not changed.
void settings_mapping::on__btnDuplicate_pressed()
{
    const int row = m_form->_mapping_table->currentRow();
    if (row < 0 || row >= m_mappingDelegate->rows.size())
        return;
    const QString source = m_mappingDelegate->rows.at(row).path;
    ConsoleMapping header;
    if (!newHeader(QStringLiteral("Duplicate"), QStringLiteral("Duplicate mapping for "), header))
        return;
    // QFile::copy never replaces a file.
    if (!QFile::copy(source, header.path)) {
        tell(translated("The mapping %1 could not be copied to %2.").arg(source, header.path));
        return;
    }
    // QFile::copy carries the source's permissions over, so the copy of a read-only mapping would
    // be read-only too and could not take its new header.
    QFile::setPermissions(header.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ReadOther);
    if (!save_midi_map_info(header)) {
        // Without its new header the copy would show up under the source's name, so it is removed
        // again.
        QFile::remove(header.path);
        return;
    }
    appendRow(get_mapping_from_path(header.path));
    selectLastRow();
}

// Checks the path again although selection_changed already disables the button for such mappings;
// the slot is public and can be called directly.
void settings_mapping::on__btnDelete_pressed()
{
    const int row = m_form->_mapping_table->currentRow();
    if (row < 0 || row >= m_mappingDelegate->rows.size())
        return;
    const QString path = m_mappingDelegate->rows.at(row).path;
    if (!mapping::isUserMapping(path) || mapping::isFactoryMapping(path)) {
        tell(translated("Only your own mappings can be deleted."));
        return;
    }
    QMessageBox box(this);
    box.setWindowTitle(translated("KELVRA"));
    box.setIconPixmap(QPixmap(QStringLiteral(":/closeDialog/res/warning_sign.png")));
    box.setText(QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">")
                + translated("Are you sure you want to delete the selected midi mapping?") + QStringLiteral("</center>"));
    QPushButton* del = box.addButton(translated("Delete"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(translated("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(del);
    box.setEscapeButton(cancel);
    const QSize size = QPixmap(QStringLiteral(":/closeDialog/res/btn_normal.png")).size();
    for (QPushButton* b : {del, cancel}) {
        b->setMinimumSize(size);
        b->setStyleSheet(mapping::dialogButtonImages());
    }
    box.setStyleSheet(QStringLiteral("QMessageBox{ font-weight=bold;border-width: 4px;background:#1F1F1D;}"
                                     "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"));
    mapping::runDialog(box);
    // Closing the box or pressing Escape counts as Cancel, so nothing but the Delete button goes
    // on.
    if (box.clickedButton() != del)
        return;
    if (!QFile::remove(path)) {
        tell(translated("The mapping %1 could not be deleted.").arg(path));
        return;
    }
    // The row, its flag and the index of the mapping in use change together. With row 3 in use,
    // deleting row 1 makes it row 2, and deleting row 3 itself leaves -1.
    m_mappingDelegate->rows.removeAt(row);
    if (row < m_changed.size())
        m_changed.removeAt(row);
    if (m_mappingDelegate->currentRow == row)
        m_mappingDelegate->currentRow = -1;
    else if (m_mappingDelegate->currentRow > row)
        --m_mappingDelegate->currentRow;
    update_mapping_table();
}

// Accepts a file only if its header matches the current controller, copies it under its own file
// name and then scans again.
void settings_mapping::on__btnImport_pressed()
{
    const QString chosen = mapping::chooseFile(
        this, {false, translated("Import Midi Configuration File..."), get_user_directory(), translated("XML files (*.xml)")});
    if (chosen.isEmpty())
        return;
    const ConsoleMapping header = get_mapping_from_path(chosen);
    if (header.path.isEmpty() || !(header.id == m_current)) {
        QMessageBox box(QMessageBox::NoIcon, translated("File doesn't corespond!"),
                        translated("XML file does not corespond to the currently selected device!"), QMessageBox::Ok, this);
        box.setStyleSheet(mapping::darkDialogStyle() + mapping::dialogButtonStyle());
        mapping::runDialog(box);
        return;
    }
    const QString target = mapping::userFolder() + QLatin1Char('/') + QFileInfo(chosen).fileName();
    // True when the chosen file is already the one in the user's folder; copying it onto itself is
    // then skipped, and so is the question about overwriting. A target that does not exist has an
    // empty canonical path and so differs from the chosen file.
    const bool inPlace = QFileInfo(chosen).canonicalFilePath() == QFileInfo(target).canonicalFilePath();
    if (!inPlace) {
        if (QFileInfo::exists(target)) {
            QMessageBox box(QMessageBox::Question, translated("Import"),
                            QFileInfo(target).fileName() + translated(" already exists. Do you want to overwrite it?"),
                            QMessageBox::Yes | QMessageBox::No, this);
            box.setStyleSheet(mapping::messageBoxStyle());
            const int answer = mapping::runDialog(box);
            if (answer == QMessageBox::No || box.clickedButton() == box.button(QMessageBox::No))
                return;
        }
        // The copy replaces an older file only once it is complete.
        if (!FileUtils::copyFile(chosen, target)) {
            tell(translated("The mapping could not be copied to %1.").arg(target));
            return;
        }
    }
    // The list holds the copy in the user's folder, never the file chosen.
    ConsoleMapping copy = get_mapping_from_path(target);
    if (copy.path.isEmpty()) {
        copy = header;
        copy.path = target;
    }
    // This row is provisional: the scan started below replaces the whole list when it ends.
    appendRow(copy);
    // The list is refilled for the controller it shows, the one the file was imported for.
    m_form->device_selection_frame->hide();
    listMappingsOf(m_current);
}

// ---- mapping mode

void settings_mapping::on__btnEdit_pressed()
{
    // Pending renames are written before the mapping is loaded, so that mapping mode starts from
    // the new name and description. This happens even when no row is selected.
    writeChangedHeaders();
    const int row = m_form->_mapping_table->currentRow();
    if (row < 0 || row >= m_mappingDelegate->rows.size())
        return;
    // One session at a time: going on would delete the working set that the running session was
    // given.
    if (global_settings.learn_mode)
        return;
    global_settings.setLearnMode(true);
    if (settings_manager::exists())
        settings_manager::instance()->hide_settings_window(false);
    delete m_working;
    m_working = new MappingData;
    m_editedRow = row;
    load_midi_config_data();
    // Remembered so that the list filled after the session selects this mapping again; a factory
    // mapping saved as a copy puts the copy's path here instead.
    m_reselectPath = m_working->mapping.path;
    // Mapping mode works on the page's own object through this pointer. The page keeps ownership
    // and deletes it in receivedMappingEditFinished.
    emit global_settings.mapping_mode_changed(m_working);
}

// The device is set only when the load succeeds; receivedMappingEditFinished later uses it to find
// the controller's editor.
void settings_mapping::load_midi_config_data()
{
    if (!m_working || m_editedRow < 0 || m_editedRow >= m_mappingDelegate->rows.size())
        return;
    const QString path = m_mappingDelegate->rows.at(m_editedRow).path;
    MappingData& d = *m_working;
    if (load_midi_device(d.picture, d.sysex, d.onstart, d.onexit, d.controls, d.actions, d.mapping, d.master,
                         m_current, path, true))
        d.device = m_current;
}

// Writes the working set to disk and leaves the path used in m_savedPath. A user mapping is
// written back to its own file. With nothing being edited it writes nothing and returns true.
bool settings_mapping::save_midi_config_data()
{
    if (!m_working || m_editedRow < 0) {
        m_editedRow = -1;
        return true;
    }
    MappingData& d = *m_working;
    ConsoleMapping header = d.mapping;
    // A factory mapping is saved as the user's own copy beside the others.
    if (!mapping::isUserMapping(header.path) || mapping::isFactoryMapping(header.path)) {
        const QString folder = mapping::userFolder();
        const QString stem = QFileInfo(header.path).completeBaseName().isEmpty()
            ? QStringLiteral("controller")
            : QFileInfo(header.path).completeBaseName();
        QString target = folder + QLatin1Char('/') + stem + QStringLiteral(".xml");
        // Looks for a free name: with "Name.xml" taken it tries "Name (2).xml", then "Name
        // (3).xml" and so on.
        for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
            target = folder + QLatin1Char('/') + stem + QStringLiteral(" (%1).xml").arg(n);
        header.path = target;
        m_reselectPath = target;
    }
    const bool written = save_midi_device(d.picture, d.sysex, d.onstart, d.onexit, d.controls, d.actions, d.master,
                                          m_current, header.path, &header);
    m_editedRow = -1;
    if (!written)
        tell(translated("The mapping %1 could not be written.").arg(header.path));
    m_savedPath = header.path;
    return written;
}

// Ends the session on either outcome: accepted changes are saved first, refused ones go with the
// working set. A finish that arrives while this page has no session is ignored.
void settings_mapping::receivedMappingEditFinished(bool accepted)
{
    if (!m_working)
        return;
    // The row is looked up again by path, as the list may have been refilled during the session
    // and the old number may point elsewhere.
    for (int i = 0; i < m_mappingDelegate->rows.size(); ++i)
        if (m_mappingDelegate->rows.at(i).path == m_working->mapping.path)
            m_editedRow = i;
    global_settings.setLearnMode(false);
    if (settings_manager::exists())
        settings_manager::instance()->show_settings_window(false);
    // Kept apart from m_savedPath because the two differ after a factory mapping was edited: the
    // editor is recognised by the old path and then loads the copy.
    const QString edited = m_working->mapping.path;
    if (accepted && save_midi_config_data()) {
        // The controller's editor takes the saved mapping when it is the one in use.
        midi_controller_edit* editor = settings_hardware_control::editorFor(m_working->device);
        if (editor && editor->mappingPath() == edited) {
            editor->load_midi_device(m_savedPath, true);
            editor->update_midi_table();
            mapping::announceMidiChange();
        }
    }
    // The pointer handed out with mapping_mode_changed is invalid from here on.
    delete m_working;
    m_working = nullptr;
    m_editedRow = -1;
    // The new scan brings in a copy saved just now, and m_reselectPath selects it.
    listMappingsOf(m_current);
}

} // namespace dj
