/*
 * Builds the mapping page, lists the mapping files of one controller and switches that controller
 * to the chosen file. showEvent or the Next button settles the controller and calls
 * listMappingsOf, which starts the finder thread; the result comes back to
 * midi_list_populate_finished, which fills the rows and the table. The rows live in the mapping
 * delegate and the table is rebuilt from them, so code changes the rows first and then calls
 * update_mapping_table. Renames stay in memory, flagged by row in m_changed, until
 * writeChangedHeaders stores them. Mapping headers come from a static cache guarded by one mutex.
 */
#include "settings/settings_mapping.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/helpers.h"
#include "app/settings_manager.h"
#include "app/xml_reader.h"
#include "midi/MidiController.h"
#include "midi/mapping_file.h"
#include "settings/MidiFinderThread.h"
#include "settings/mapping_actions.h"
#include "settings/mapping_editor_common.h"
#include "settings/mapping_manager_delegates.h"
#include "settings/midi_controller_edit.h"
#include "settings/settings_hardware_control.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dj {

// Both hashes use the path as key: one holds the header, the other the modification time it was
// read at. get_mapping_from_path writes the pair under one lock of s_cacheMutex, because the
// folder scan runs in another thread.
QHash<QString, ConsoleMapping> settings_mapping::_mapping_cache;
QHash<QString, QDateTime> settings_mapping::_date_mod_cache;
QMutex settings_mapping::s_cacheMutex;

namespace {

// Free functions have no tr() of their own, so the context is named here; it must stay the same
// string as in pageButton, or the lookups part ways.
QString translated(const char* text)
{
    return QCoreApplication::translate("settings_mapping", text);
}

QString pageButtonStyle()
{
    return QStringLiteral("QPushButton {border-image:url(:/sampler/btn_ok_nornal_settings.png);color:#E6E6E6;"
                          "font-weight:bold;}"
                          "QPushButton:hover {border-image:url(:/sampler/btn_ok_over_settings.png);}"
                          "QPushButton:disabled {border-image:url(:/sampler/btn_disabled_settings.png);}");
}

QPushButton* pageButton(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(QCoreApplication::translate("settings_mapping", text), parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(75, 75);
    b->setMaximumSize(95, 95);
    b->setStyleSheet(pageButtonStyle());
    return b;
}

// Gives both tables the same look. The column count is set before the labels because
// setHorizontalHeaderLabels fills only columns that exist.
void tableLook(QTableWidget* table, const QStringList& headers)
{
    table->setStyleSheet(mapping::darkTableStyle());
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels(headers);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells open for editing by double click or by a click on the selected row. This matters for
    // the mapping table only; showEvent turns editing off for the controllers.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
}

} // namespace

// Builds two frames side by side, controllers on the left and mappings on the right. The page
// shows them as two steps by hiding one or the other. Widgets and layouts get parents here, so Qt
// frees whatever the destructor does not delete itself.
void Ui_settings_mapping::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("settings_mapping"));
    page->resize(934, 434);
    page->setWindowTitle(QStringLiteral("Form"));
    auto* horizontalLayout = new QHBoxLayout(page);

    device_selection_frame = new QFrame(page);
    device_selection_frame->setObjectName(QStringLiteral("device_selection_frame"));
    device_selection_frame->setMinimumSize(320, 240);
    device_selection_frame->setFrameShape(QFrame::StyledPanel);
    device_selection_frame->setFrameShadow(QFrame::Raised);
    auto* verticalLayout_2 = new QVBoxLayout(device_selection_frame);
    _device_table = new QTableWidget(device_selection_frame);
    _device_table->setObjectName(QStringLiteral("_device_table"));
    _device_table->setMinimumSize(100, 0);
    _device_table->setMaximumWidth(330);
    verticalLayout_2->addWidget(_device_table);
    auto* horizontalLayout_3 = new QHBoxLayout();
    // A margin of -1 leaves that side at the style's default.
    horizontalLayout_3->setContentsMargins(-1, 10, -1, -1);
    horizontalLayout_3->addItem(new QSpacerItem(230, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    _btnSelectOK = pageButton(device_selection_frame, "_btnSelectOK", "Next");
    horizontalLayout_3->addWidget(_btnSelectOK);
    horizontalLayout_3->addStretch();
    verticalLayout_2->addLayout(horizontalLayout_3);
    horizontalLayout->addWidget(device_selection_frame);

    mapping_frame = new QFrame(page);
    mapping_frame->setObjectName(QStringLiteral("mapping_frame"));
    mapping_frame->setMinimumSize(320, 240);
    mapping_frame->setFrameShape(QFrame::StyledPanel);
    mapping_frame->setFrameShadow(QFrame::Raised);
    mapping_frame->setLineWidth(0);
    auto* verticalLayout = new QVBoxLayout(mapping_frame);
    _mapping_table = new QTableWidget(mapping_frame);
    _mapping_table->setObjectName(QStringLiteral("_mapping_table"));
    verticalLayout->addWidget(_mapping_table);
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(15);
    horizontalLayout_2->setContentsMargins(0, 10, 10, -1);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    _btnNew = pageButton(mapping_frame, "_btnNew", "New");
    _btnDuplicate = pageButton(mapping_frame, "_btnDuplicate", "Duplicate");
    _btnDelete = pageButton(mapping_frame, "_btnDelete", "Delete");
    _btnImport = pageButton(mapping_frame, "_btnImport", "Import");
    _btnEdit = pageButton(mapping_frame, "_btnEdit", "Edit");
    for (QPushButton* b : {_btnNew, _btnDuplicate, _btnDelete, _btnImport, _btnEdit})
        horizontalLayout_2->addWidget(b);
    // These buttons are laid out by their full widget rectangle instead of the one the platform
    // style reports.
    for (QPushButton* b : {_btnNew, _btnDuplicate, _btnDelete, _btnEdit})
        b->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    verticalLayout->addLayout(horizontalLayout_2);
    horizontalLayout->addWidget(mapping_frame, 1);
}

// The delegates are created without a parent and the tables do not take ownership of them, so the
// destructor has to delete them.
settings_mapping::settings_mapping(QWidget* parent)
    : settings_panel(SETTINGS_MAPPING, parent)
    , m_form(new Ui_settings_mapping)
    , m_deviceDelegate(new device_table_item_delegate)
    , m_mappingDelegate(new mapping_table_item_delegate)
{
    m_form->setupUi(this);
    tableLook(m_form->_device_table, {translated("Controller"), translated("Picture")});
    tableLook(m_form->_mapping_table, {translated("Name"), translated("Description")});
    m_form->mapping_frame->hide();
    m_form->_btnEdit->hide();
    m_form->_btnNew->hide();
    m_form->_btnDuplicate->hide();
    m_form->_device_table->setItemDelegate(m_deviceDelegate);
    m_form->_mapping_table->setItemDelegate(m_mappingDelegate);

    connect(&global_settings, &app_settings::mapping_mode_finished, this, &settings_mapping::receivedMappingEditFinished);
    connect(m_form->_mapping_table, &QTableWidget::itemSelectionChanged, this, &settings_mapping::selection_changed);
    // setupUi does not call connectSlotsByName, so the presses arrive through these explicit
    // connections. The object names and slot names do fit Qt's automatic pattern: adding that call
    // would run each slot twice per press. The signal is pressed, so an action starts when the
    // button goes down, not on release.
    connect(m_form->_btnSelectOK, &QPushButton::pressed, this, &settings_mapping::on__btnSelectOK_pressed);
    connect(m_form->_btnNew, &QPushButton::pressed, this, &settings_mapping::on__btnNew_pressed);
    connect(m_form->_btnDuplicate, &QPushButton::pressed, this, &settings_mapping::on__btnDuplicate_pressed);
    connect(m_form->_btnDelete, &QPushButton::pressed, this, &settings_mapping::on__btnDelete_pressed);
    connect(m_form->_btnImport, &QPushButton::pressed, this, &settings_mapping::on__btnImport_pressed);
    connect(m_form->_btnEdit, &QPushButton::pressed, this, &settings_mapping::on__btnEdit_pressed);

    m_finder = new MidiFinderThread(this);
    // The list crosses from the finder thread to the GUI thread in a queued signal, and Qt can
    // queue only argument types it knows by name.
    qRegisterMetaType<QList<ConsoleMapping>>("QList<ConsoleMapping>");
    connect(m_finder, &MidiFinderThread::midi_finder_finished, this, &settings_mapping::midi_list_populate_finished);

    QTableWidget* table = m_form->_mapping_table;
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setMinimumSectionSize(150);
    table->horizontalHeader()->setStretchLastSection(true);
    m_editedRow = -1;

    // The headers of every mapping file, read once, so that scans are served from the cache.
    for (const QString& folder : {get_application_directory() + QStringLiteral("/midi"),
                                  get_user_directory() + QStringLiteral("/midi")})
        for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files))
            get_mapping_from_path(toUniversalSeparators(info.absoluteFilePath()));

    // The action list is global, so a second page finds it filled and does not load it again.
    if (globalMappingActionList.isEmpty())
        loadMappingActions();
}

settings_mapping::~settings_mapping()
{
    // A running scan has to end before its thread object goes: destroying a QThread that still
    // runs aborts the program.
    m_finder->wait();
    delete m_finder;
    delete m_working;
    // The tables ask their delegates for sizes while they go: they go first.
    delete m_form->_device_table;
    delete m_form->_mapping_table;
    delete m_form;
    delete m_deviceDelegate;
    delete m_mappingDelegate;
}

// ---- the header cache

ConsoleMapping settings_mapping::get_mapping_from_path(const QString& path)
{
    // The path string is the cache key exactly as given, so two spellings of one file make two
    // entries. The mutex is not held while the file is read; two threads may then read the same
    // file, and the later insert simply replaces the earlier one.
    ConsoleMapping header;
    header.id = console_id();
    const QFileInfo info(path);
    // A missing file gives an empty path and is not entered in the cache.
    if (!info.exists()) {
        header.path.clear();
        return header;
    }
    // The time is taken before the file is read. If the file changes during the read, the stored
    // time is older than the file's and the next call reads it again.
    const QDateTime modified = info.lastModified();
    {
        QMutexLocker lock(&s_cacheMutex);
        const auto cached = _mapping_cache.constFind(path);
        if (cached != _mapping_cache.constEnd() && _date_mod_cache.value(path) == modified)
            return cached.value();
    }
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    file.close();
    // A file that cannot be opened is kept with an empty path until its modification time changes.
    header.path = opened ? path : QString();
    QDomDocument doc;
    // A file that opens but cannot be read as XML keeps its path and gets an otherwise empty
    // header, so an empty path means missing or unopenable, not malformed.
    if (opened && readBoundedXml(path, doc)) {
        const QDomElement root = doc.documentElement();
        header.map_name = root.attribute(QStringLiteral("map-name"));
        // Several names are separated by bars and empty parts are dropped: "A||B" gives A and B.
        header.id.names = root.attribute(QStringLiteral("name")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        bool ok = false;
        // The ids are hexadecimal text cut to 16 bits: "06F8" gives 0x06F8 and "106F8" gives the
        // same. Text that is missing or not a number gives 0.
        const uint vid = root.attribute(QStringLiteral("vid")).toUInt(&ok, 16);
        header.id.vid = ok ? quint16(vid & 0xFFFF) : 0;
        const uint pid = root.attribute(QStringLiteral("pid")).toUInt(&ok, 16);
        header.id.pid = ok ? quint16(pid & 0xFFFF) : 0;
        const QString sysex = root.attribute(QStringLiteral("sysex"));
        // Brought to one form, without spaces and in capitals: "f0 7e" becomes "F07E". An absent
        // attribute leaves the default of console_id.
        if (!sysex.isEmpty())
            header.id.sysex = QString(sysex).remove(QLatin1Char(' ')).toUpper();
        const QString hid = root.attribute(QStringLiteral("hid"));
        if (!hid.isEmpty()) {
            const ushort n = hid.toUShort(&ok, 16);
            // Only the value 1 sets the flag; "01" counts too, while "2" or text that is no number
            // clears it.
            header.id.hid = ok && n == 1;
        }
        header.description = root.attribute(QStringLiteral("description"));
        header.version = root.attribute(QStringLiteral("version"));
    }
    QMutexLocker lock(&s_cacheMutex);
    _mapping_cache.insert(path, header);
    _date_mod_cache.insert(path, modified);
    return header;
}

// ---- the controller and the mapping list

const QList<ConsoleMapping>& settings_mapping::mappingList() const
{
    return m_mappingDelegate->rows;
}

int settings_mapping::inUseRow() const
{
    return m_mappingDelegate->currentRow;
}

const QList<console_id>& settings_mapping::controllerList() const
{
    return m_deviceDelegate->devices;
}

// Stays true between two scans as well, when the first has ended but the waiting request has not
// been started yet.
bool settings_mapping::scanning() const
{
    return m_finder->isRunning() || m_scanPending;
}

// m_current changes at once, even while an older scan runs. There is one waiting place, so the
// last request wins: with A being scanned, asking for B and then C scans only C next. The list for
// A is dropped by midi_list_populate_finished.
void settings_mapping::listMappingsOf(const console_id& id)
{
    m_current = id;
    if (m_finder->isRunning()) {
        m_pendingDevice = id;
        m_scanPending = true;
        return;
    }
    m_finder->setDevice(id);
    m_finder->start();
}

// Starts afresh each time the page is shown, because controllers may have been plugged in or
// removed since. With exactly one controller the selection step is skipped and its mappings are
// scanned straight away.
void settings_mapping::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    m_form->mapping_frame->hide();
    m_deviceDelegate->devices.clear();
    m_deviceDelegate->pictures.clear();

    // One row per connected controller that is configured: a row, its identity and its picture
    // always go together.
    const QList<midi::MidiDevice> present = midi::MidiController::getInstance()->enum_midi_device_names();
    for (const console_id& configured : std::as_const(global_settings.midi_devices)) {
        for (const midi::MidiDevice& d : present) {
            // A device without a name is left out, since the table below takes the first name of
            // each entry.
            if (!(d.id == configured) || d.id.names.isEmpty())
                continue;
            // Two configured identities can match the same device, and two devices can compare
            // equal; either way the controller gets one row.
            const bool known = std::any_of(m_deviceDelegate->devices.begin(), m_deviceDelegate->devices.end(),
                                           [&](const console_id& c) { return c == d.id; });
            if (known)
                continue;
            m_deviceDelegate->devices.append(d.id);
            QImage picture;
            if (midi_controller_edit* editor = settings_hardware_control::editorFor(d.id))
                picture.loadFromData(QByteArray::fromBase64(editor->picture().toLatin1()), "PNG");
            // A null picture is appended too when there is no editor or the data does not load.
            // Skipping it would shift the pictures of the later rows.
            m_deviceDelegate->pictures.append(picture);
        }
    }
    QTableWidget* table = m_form->_device_table;
    // clearContents keeps the header labels, unlike the clear in update_mapping_table.
    table->clearContents();
    table->setRowCount(int(m_deviceDelegate->devices.size()));
    for (int i = 0; i < table->rowCount(); ++i) {
        auto* name = new QTableWidgetItem(m_deviceDelegate->devices.at(i).names.first());
        name->setTextAlignment(Qt::AlignCenter);
        table->setItem(i, 0, name);
        table->setItem(i, 1, new QTableWidgetItem(QString()));
    }
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(50);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    if (m_deviceDelegate->devices.size() == 1 && !global_settings.midi_devices.isEmpty()) {
        // The controller as it is configured (a factory identity stays a pattern): the one the
        // connected controller matched.
        const console_id& connected = m_deviceDelegate->devices.first();
        console_id configured = connected;
        for (const console_id& c : std::as_const(global_settings.midi_devices))
            if (c == connected) {
                configured = c;
                break;
            }
        m_form->device_selection_frame->hide();
        listMappingsOf(configured);
    } else {
        // Reached with several controllers or with none; with none the table is empty and Next
        // does nothing.
        m_form->device_selection_frame->show();
        if (table->rowCount() > 0)
            table->selectRow(0);
    }
}

void settings_mapping::on__btnSelectOK_pressed()
{
    const int row = m_form->_device_table->currentRow();
    if (row < 0 || row >= m_deviceDelegate->devices.size())
        return;
    m_form->device_selection_frame->hide();
    listMappingsOf(m_deviceDelegate->devices.at(row));
}

// Takes the finder's list in the GUI thread, or throws it away when a newer request is waiting.
// Everything tied to row numbers is reset here, since the new list may have other rows in another
// order.
void settings_mapping::midi_list_populate_finished(QList<ConsoleMapping> list)
{
    // The signal can arrive before the thread has quite ended, and start() does nothing on a
    // thread that still runs. Waiting makes the restart below take effect.
    m_finder->wait();
    if (m_scanPending) {
        // A newer request came while this scan ran: its controller is the one to list.
        m_scanPending = false;
        m_finder->setDevice(m_pendingDevice);
        m_finder->start();
        return;
    }
    m_form->mapping_frame->show();
    m_mappingDelegate->rows = list;
    // One flag for each row, 0 for untouched and 1 for edited. It has to stay as long as the rows
    // and in the same order.
    m_changed = QVector<int>(list.size(), 0);
    // Stays -1 when the controller has no mapping in use or its file is not in the list.
    m_mappingDelegate->currentRow = -1;
    if (const ConsoleMapping* used = global_settings.midi_mappings.find(m_current))
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).path == used->path)
                m_mappingDelegate->currentRow = i;
    update_mapping_table();
    // Selection comes after the table is rebuilt, as the rebuild clears it. A path not found is
    // kept and tried again with the next list.
    if (!m_reselectPath.isEmpty() && !list.isEmpty()) {
        int found = -1;
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).path == m_reselectPath)
                found = i;
        if (found >= 0) {
            m_form->_mapping_table->selectRow(found);
            m_reselectPath.clear();
        }
    }
}

// Rebuilds the table from the delegate's rows. cellChanged is disconnected meanwhile, because
// setItem emits it too: each filled cell would otherwise count as an edit, mark its row changed
// and start another rebuild. The first call finds nothing to disconnect, which does no harm.
void settings_mapping::update_mapping_table()
{
    QTableWidget* table = m_form->_mapping_table;
    disconnect(table, &QTableWidget::cellChanged, this, &settings_mapping::mapping_table_cell_changed);
    table->clear();
    const QList<ConsoleMapping>& rows = m_mappingDelegate->rows;
    table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        auto* name = new QTableWidgetItem(rows.at(i).map_name);
        name->setTextAlignment(Qt::AlignCenter);
        table->setItem(i, 0, name);
        table->setItem(i, 1, new QTableWidgetItem(rows.at(i).description));
    }
    // clear() removed the header labels along with the cells, so they are set again.
    table->setHorizontalHeaderLabels({translated("Name"), translated("Description")});
    table->setColumnWidth(0, 250);
    table->horizontalHeader()->setMinimumSectionSize(150);
    table->resizeRowsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    connect(table, &QTableWidget::cellChanged, this, &settings_mapping::mapping_table_cell_changed);
}

// Takes a user's edit into the rows and flags the row; the file is not touched yet. The rebuild at
// the end fits the row height to the new text.
void settings_mapping::mapping_table_cell_changed(int row, int column)
{
    QList<ConsoleMapping>& rows = m_mappingDelegate->rows;
    if (row < 0 || row >= rows.size())
        return;
    if (row < m_changed.size() && m_changed[row] == 0)
        m_changed[row] = 1;
    QTableWidget* table = m_form->_mapping_table;
    if (column == 0 && table->item(row, 0))
        rows[row].map_name = table->item(row, 0)->text();
    if (column == 1 && table->item(row, 1))
        rows[row].description = table->item(row, 1)->text();
    update_mapping_table();
}

// Delete is decided by the mapping's path, Edit by the file's write permission alone. A factory
// mapping opened through Edit is saved as a copy by save_midi_config_data.
void settings_mapping::selection_changed()
{
    const int row = m_form->_mapping_table->currentRow();
    if (row < 0 || row >= m_mappingDelegate->rows.size())
        return;
    const QString path = m_mappingDelegate->rows.at(row).path;
    m_form->_btnDelete->setEnabled(mapping::isUserMapping(path) && !mapping::isFactoryMapping(path));
    m_form->_btnEdit->setEnabled(QFileInfo(path).isWritable());
}

// ---- applying

void settings_mapping::open_settings() {}
void settings_mapping::close_settings() {}
// Cancel writes nothing. Pending renames stay in the rows until the next scan replaces them with
// the headers from the files.
void settings_mapping::cancel_settings() {}

// Failures are told by save_midi_map_info, one box per file, and do not stop the rows after it.
void settings_mapping::writeChangedHeaders()
{
    const QList<ConsoleMapping>& rows = m_mappingDelegate->rows;
    for (int i = 0; i < rows.size() && i < m_changed.size(); ++i)
        if (m_changed.at(i) == 1)
            save_midi_map_info(rows.at(i));
}

// Stores pending renames first, even without a selection, then switches the controller if the
// selected row is not the mapping already in use. The result is true on every path, including
// those that switch nothing.
bool settings_mapping::apply_settings()
{
    const int row = m_form->_mapping_table->currentRow();
    writeChangedHeaders();
    if (row < 0 || row >= m_mappingDelegate->rows.size()) {
        qDebug() << "new mapping not set, there was no selection!";
        return true;
    }
    const ConsoleMapping chosen = m_mappingDelegate->rows.at(row);
    // With no mapping in use at all, Apply switches nothing.
    if (global_settings.midi_mappings.elements.isEmpty())
        return true;
    const ConsoleMapping* used = global_settings.midi_mappings.find(m_current);
    if (used && used->path == chosen.path)
        return true;
    midi_controller_edit* editor = settings_hardware_control::editorFor(m_current);
    if (!editor) {
        tell(translated("The controller %1 is not connected; its mapping cannot be changed now.")
                 .arg(mapping::deviceName(m_current)));
        return true;
    }
    // The editor loads the mapping, refreshes its table and applies it before the change is
    // announced and stored, because save_settings writes what global_settings holds at that
    // moment.
    editor->load_midi_device(chosen.path, true);
    editor->update_midi_table();
    editor->apply();
    m_mappingDelegate->currentRow = row;
    mapping::announceMidiChange();
    save_settings();
    update_mapping_table();
    return true;
}

// Reads the whole document again and changes three attributes of its root, so the rest of the
// mapping is carried over. The file is replaced only if the document passes the depth check.
bool settings_mapping::save_midi_map_info(ConsoleMapping header)
{
    if (!mapping::mappingWritable(header.path)) {
        tell(translated("The mapping %1 cannot be changed: only your own mappings can.").arg(header.path));
        return false;
    }
    QDomDocument doc;
    QString why;
    if (!readBoundedXml(header.path, doc, &why)) {
        tell(translated("The mapping %1 could not be read: %2").arg(header.path, why));
        return false;
    }
    QDomElement root = doc.documentElement();
    root.setAttribute(QStringLiteral("map-name"), header.map_name);
    root.setAttribute(QStringLiteral("description"), header.description);
    root.setAttribute(QStringLiteral("version"), header.version);
    if (!dj::xml::fitsDepth(doc, dj::xml::DocumentKind::Mapping)
        || !FileUtils::writeFileAtomically(header.path, doc.toString(1).toUtf8())) {
        tell(translated("The mapping %1 could not be written.").arg(header.path));
        return false;
    }
    return true;
}

void settings_mapping::save_settings()
{
    settings_manager::instance()->set_property(
        SETTINGS_MIDI, QStringLiteral("midi-device-map-pairs"),
        settings_hardware_control::encodeSetting(settings_hardware_control::mapPairsText(global_settings.midi_mappings)));
}

void settings_mapping::tell(const QString& text)
{
    mapping::showBox(this, QMessageBox::Warning, translated("Mapping"), text);
}

} // namespace dj
