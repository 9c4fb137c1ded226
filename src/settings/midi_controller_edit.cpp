/*
 * Shows one controller's mapping as a table and carries it between its file, the runtime entries
 * in the settings and the cell editors. Loading fills the controls, entries and messages,
 * publishes them and takes a snapshot; edits then change the runtime entries, apply writes them
 * out if the resulting document differs, and cancel returns to the snapshot. Table row r stands
 * for runtime entry r, so code that adds or removes entries rebuilds the table afterwards.
 * Learning is a two-step state machine: first a message from the controller fills the control of
 * an entry, then a control operated in the application fills its action.
 */
#include "settings/midi_controller_edit.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/action_string.h"
#include "midi/mapping_file.h"
#include "settings/mapping_editor_common.h"
#include "settings/mapping_table_cells.h"
#include "settings/midiDebugWidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dj {

namespace {

// The form's labels and the message boxes share this one translation context. Qt returns the text
// itself when no translation is found.
QString translated(const char* text)
{
    return QCoreApplication::translate("midi_controller_edit", text);
}

QPushButton* button(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLineEdit* readOnly(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

} // namespace

// Widgets are made as children of the form, so Qt destroys them with it. The object names of the
// plain labels are not decoration: retranslateUi finds those labels by name, so it has to run
// last, after they all exist.
void Ui_midi_controller_edit::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("midi_controller_edit"));
    form->resize(453, 300);
    auto* verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    auto* horizontalLayout_2 = new QHBoxLayout();
    auto* label_2 = new QLabel(form);
    label_2->setObjectName(QStringLiteral("label_2"));
    horizontalLayout_2->addWidget(label_2);
    _mappingNameLineEdit = readOnly(form, "_mappingNameLineEdit");
    horizontalLayout_2->addWidget(_mappingNameLineEdit);
    verticalLayout->addLayout(horizontalLayout_2);

    auto* horizontalLayout_3 = new QHBoxLayout();
    auto* label_3 = new QLabel(form);
    label_3->setObjectName(QStringLiteral("label_3"));
    horizontalLayout_3->addWidget(label_3);
    _mappingDescriptionLineEdit = readOnly(form, "_mappingDescriptionLineEdit");
    horizontalLayout_3->addWidget(_mappingDescriptionLineEdit);
    verticalLayout->addLayout(horizontalLayout_3);

    auto* horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setContentsMargins(0, -1, 0, 0);
    _hidWidget = new QWidget(form);
    _hidWidget->setObjectName(QStringLiteral("_hidWidget"));
    auto* hidLayout = new QVBoxLayout(_hidWidget);
    hidLayout->setContentsMargins(0, 0, 33, 0);
    auto* hidRow = new QHBoxLayout();
    auto* label = new QLabel(_hidWidget);
    label->setObjectName(QStringLiteral("label"));
    hidRow->addWidget(label);
    _hidReportSizeSpinBox = new QSpinBox(_hidWidget);
    _hidReportSizeSpinBox->setObjectName(QStringLiteral("_hidReportSizeSpinBox"));
    _hidReportSizeSpinBox->setRange(0, 1024);
    _hidReportSizeSpinBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hidRow->addWidget(_hidReportSizeSpinBox);
    hidLayout->addLayout(hidRow);
    horizontalLayout_4->addWidget(_hidWidget);
    auto* label_4 = new QLabel(form);
    label_4->setObjectName(QStringLiteral("label_4"));
    horizontalLayout_4->addWidget(label_4);
    _VIDLineEdit = readOnly(form, "_VIDLineEdit");
    _VIDLineEdit->setInputMethodHints(Qt::ImhUppercaseOnly);
    _VIDLineEdit->setMaxLength(4);
    horizontalLayout_4->addWidget(_VIDLineEdit);
    auto* label_5 = new QLabel(form);
    label_5->setObjectName(QStringLiteral("label_5"));
    horizontalLayout_4->addWidget(label_5);
    _PIDLineEdit = readOnly(form, "_PIDLineEdit");
    _PIDLineEdit->setMaxLength(4);
    horizontalLayout_4->addWidget(_PIDLineEdit);
    _versionLabel = new QLabel(form);
    _versionLabel->setObjectName(QStringLiteral("_versionLabel"));
    horizontalLayout_4->addWidget(_versionLabel);
    _versionLineEdit = readOnly(form, "_versionLineEdit");
    horizontalLayout_4->addWidget(_versionLineEdit);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_4);

    auto* verticalLayout_5 = new QVBoxLayout();
    _midi_table_widget = new QTableWidget(form);
    _midi_table_widget->setObjectName(QStringLiteral("_midi_table_widget"));
    // All three colour groups get the same highlight, so a selection drawn from the palette looks
    // the same when the window loses focus or the table is disabled.
    QPalette palette = _midi_table_widget->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(g, QPalette::Highlight, QColor(49, 106, 197));
        palette.setColor(g, QPalette::HighlightedText, Qt::white);
    }
    _midi_table_widget->setPalette(palette);
    verticalLayout_5->addWidget(_midi_table_widget);

    auto* horizontalLayout_8 = new QHBoxLayout();
    horizontalLayout_8->addItem(new QSpacerItem(20, 20));
    _addMIDIMapPushButton = button(form, "_addMIDIMapPushButton");
    _addMIDIMapPushButton->setFixedSize(23, 23);
    horizontalLayout_8->addWidget(_addMIDIMapPushButton);
    _delMIDIMapPushButton = button(form, "_delMIDIMapPushButton");
    _delMIDIMapPushButton->setFixedSize(23, 23);
    horizontalLayout_8->addWidget(_delMIDIMapPushButton);
    horizontalLayout_8->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    _debugPushButton = button(form, "_debugPushButton");
    horizontalLayout_8->addWidget(_debugPushButton);
    _learnMIDIMapPushButton = button(form, "_learnMIDIMapPushButton");
    _learnMIDIMapPushButton->setMinimumWidth(150);
    horizontalLayout_8->addWidget(_learnMIDIMapPushButton);
    horizontalLayout_8->addItem(new QSpacerItem(20, 20));
    verticalLayout_5->addLayout(horizontalLayout_8);

    auto* horizontalLayout_7 = new QHBoxLayout();
    horizontalLayout_7->addItem(new QSpacerItem(0, 20));
    _factoryMIDIMapPushButton = button(form, "_factoryMIDIMapPushButton");
    horizontalLayout_7->addWidget(_factoryMIDIMapPushButton);
    _ImportMIDIMapPushButton = button(form, "_ImportMIDIMapPushButton");
    horizontalLayout_7->addWidget(_ImportMIDIMapPushButton);
    _ExportMIDIMapPushButton = button(form, "_ExportMIDIMapPushButton");
    horizontalLayout_7->addWidget(_ExportMIDIMapPushButton);
    horizontalLayout_7->addItem(new QSpacerItem(0, 20));
    verticalLayout_5->addLayout(horizontalLayout_7);
    verticalLayout->addLayout(verticalLayout_5);

    retranslateUi(form);
}

// The labels looked up with findChild have no pointer in the struct, and the result is used
// without a null test: a changed object name in setupUi must be changed here too. The text of the
// learn button is set here as well, so a new call would replace the one the constructor gives a
// HID controller.
void Ui_midi_controller_edit::retranslateUi(QWidget* form)
{
    form->setWindowTitle(translated("Form"));
    form->findChild<QLabel*>(QStringLiteral("label_2"))->setText(translated("Mapping name:"));
    form->findChild<QLabel*>(QStringLiteral("label_3"))->setText(translated("Mapping description:"));
    form->findChild<QLabel*>(QStringLiteral("label"))->setText(translated("Hid report size in bytes:"));
    form->findChild<QLabel*>(QStringLiteral("label_4"))->setText(translated("VID:"));
    form->findChild<QLabel*>(QStringLiteral("label_5"))->setText(translated("PID:"));
    _versionLabel->setText(translated("Version:"));
    _addMIDIMapPushButton->setText(translated("+"));
    _delMIDIMapPushButton->setText(translated("X"));
    _debugPushButton->setText(translated("Debug"));
    _learnMIDIMapPushButton->setText(translated("Midi Learn"));
    _factoryMIDIMapPushButton->setText(translated("Factory settings"));
    _ImportMIDIMapPushButton->setText(translated("Import"));
    _ExportMIDIMapPushButton->setText(translated("Export"));
}

// The id is moved into _consoleId, so the body must read the member and not the parameter. The
// order below matters: widgets first, then the delegate and the connections, then the load, which
// already writes into the form's fields and emits consoleConnected.
midi_controller_edit::midi_controller_edit(console_id id, QString mappingPath, QWidget* parent)
    : QWidget(parent)
    , _consoleId(std::move(id))
    , ui(new Ui_midi_controller_edit)
    , _mappingPath(mappingPath)
{
    ui->setupUi(this);
    const struct {
        QPushButton* button;
        int width;
    } sizes[] = {{ui->_addMIDIMapPushButton, 23},     {ui->_delMIDIMapPushButton, 23},
                 {ui->_debugPushButton, 85},          {ui->_learnMIDIMapPushButton, 85},
                 {ui->_factoryMIDIMapPushButton, 110}, {ui->_ImportMIDIMapPushButton, 75},
                 {ui->_ExportMIDIMapPushButton, 75}};
    for (const auto& s : sizes)
        s.button->setStyleSheet(mapping::buttonStyleSized(s.width, 23));
    // Has to follow setupUi, which sets the MIDI wording. The debug window sends and shows
    // three-byte MIDI messages, so a HID controller gets no button for it.
    if (_consoleId.hid) {
        ui->_learnMIDIMapPushButton->setText(translated("Learn action"));
        ui->_debugPushButton->hide();
    }

    QTableWidget* table = ui->_midi_table_widget;
    table->setStyleSheet(mapping::darkTableStyle());
    table->horizontalHeader()->setHighlightSections(false);
    table->setColumnCount(2);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    // The delegate keeps a pointer to _controls, not a copy. Loading, learning and cancel
    // therefore change the contents of that same hash, and the cells see the new controls without
    // being told.
    m_delegate = new MidiActionItemDelegate(_consoleId, &_controls, table);
    table->setItemDelegate(m_delegate);
    ui->_hidWidget->hide();

    const QRegularExpression ids(QStringLiteral("[0-9A-Fa-f]{0,4}|\\d{0,6}"));
    ui->_VIDLineEdit->setValidator(new QRegularExpressionValidator(ids, this));
    ui->_PIDLineEdit->setValidator(new QRegularExpressionValidator(ids, this));
    // Four upper-case hexadecimal digits, padded with zeros: 0x7B is shown as "007B".
    ui->_VIDLineEdit->setText(QStringLiteral("%1").arg(uint(_consoleId.vid), 4, 16, QLatin1Char('0')).toUpper());
    ui->_PIDLineEdit->setText(QStringLiteral("%1").arg(uint(_consoleId.pid), 4, 16, QLatin1Char('0')).toUpper());

    // The delegate signals the close of any cell, command or action. receive_closeEditor uses it
    // to notice that a waiting command cell was closed before anything was learned.
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, &midi_controller_edit::receive_closeEditor);
    // The parent can be any widget, so its slot is looked up by signature at run time; a parent
    // without it is just not connected. This must come before the load below, which emits the
    // signal for the first time.
    if (parent && parent->metaObject()->indexOfSlot("receiveConsoleConnected(QString,QString)") >= 0)
        connect(this, SIGNAL(consoleConnected(QString,QString)), parent, SLOT(receiveConsoleConnected(QString,QString)));

    connect(ui->_addMIDIMapPushButton, &QPushButton::clicked, this, &midi_controller_edit::on__addMIDIMapPushButton_clicked);
    connect(ui->_delMIDIMapPushButton, &QPushButton::clicked, this, &midi_controller_edit::on__delMIDIMapPushButton_clicked);
    connect(ui->_factoryMIDIMapPushButton, &QPushButton::clicked, this,
            &midi_controller_edit::on__factoryMIDIMapPushButton_clicked);
    connect(ui->_learnMIDIMapPushButton, &QPushButton::clicked, this,
            &midi_controller_edit::on__learnMIDIMapPushButton_clicked);
    connect(ui->_debugPushButton, &QPushButton::clicked, this, &midi_controller_edit::on__debugPushButton_clicked);
    connect(ui->_ExportMIDIMapPushButton, &QPushButton::clicked, this,
            &midi_controller_edit::on__ExportMIDIMapPushButton_clicked);
    connect(ui->_ImportMIDIMapPushButton, &QPushButton::clicked, this,
            &midi_controller_edit::on__ImportMIDIMapPushButton_clicked);

    // The load does not touch the table. This caller, like the factory and import slots, rebuilds
    // it afterwards.
    load_midi_device(mappingPath, true);
    update_midi_table();
}

midi_controller_edit::~midi_controller_edit()
{
    // An editor that goes while it learns (its controller unplugged) leaves the skin acting.
    if (m_learning)
        endLearning();
    delete ui;
}

// ---- loading and saving

bool midi_controller_edit::load_midi_device(QString path, bool withHeader)
{
    // A path that is empty or names no existing file gives way to the file looked up by the
    // controller's id. The result can still be empty; then nothing is read and the controller ends
    // up with no entries.
    const QString file = (!path.isEmpty() && QFileInfo(path).isFile()) ? path
                                                                         : get_midi_device_file_path(_consoleId, false);
    // A load starts from nothing: no control, message or picture of the mapping loaded before
    // may reach this one or its file.
    _controls.clear();
    _picture.clear();
    _onStartMessages.clear();
    _onExitMessages.clear();
    QList<ConsoleAction> entries;
    const ConsoleMapping* stored = global_settings.midi_mappings.find(_consoleId);
    ConsoleMapping header = stored ? *stored : ConsoleMapping();
    // The reader sets the flag from a file it reads; a file it cannot read leaves it as it was.
    const bool* storedMaster = global_settings.midi_master_flags.find(_consoleId);
    bool master = storedMaster && *storedMaster;
    // The dj:: is needed: inside the class the plain name would find this member function and not
    // the free function that reads the file.
    const bool read = !file.isEmpty()
        && dj::load_midi_device(_picture, _sysex, _onStartMessages, _onExitMessages, _controls, entries, header, master,
                                _consoleId, file, withHeader);
    // A reader that gives up half way may have filled part of the lists. They are emptied, so that
    // no fragment of a mapping becomes active.
    if (!read) {
        _controls.clear();
        entries.clear();
    }
    // The entries are stored in either case, so after a failed read the controller has an empty
    // list instead of the previous mapping's. The master flag, the header and the start and exit
    // messages are replaced only when the file was read.
    global_settings.update([&](app_settings_values& v) {
        v.midi_actions.remove(_consoleId);
        v.midi_actions[_consoleId] = entries;
        if (read) {
            v.midi_master_flags[_consoleId] = master;
            if (withHeader)
                v.midi_mappings[_consoleId] = header;
            v.midi_start_messages[_consoleId] = _onStartMessages;
            v.midi_exit_messages[_consoleId] = _onExitMessages;
        }
    });
    if (read) {
        if (!_consoleId.names.isEmpty())
            emit consoleConnected(_consoleId.names.last(), _picture);
        // The header is taken from the settings again, not from the local variable: without
        // withHeader the local one was not stored, and the fields must go on showing the header
        // that stays in force.
        const ConsoleMapping* h = global_settings.midi_mappings.find(_consoleId);
        ui->_mappingNameLineEdit->setText(h ? h->map_name : QString());
        ui->_mappingDescriptionLineEdit->setText(h ? h->description : QString());
        ui->_versionLineEdit->setText(h ? h->version : QString());
    }
    _mappingPath = file;
    takeSnapshot();
    // Sets the reference for apply. It is made by the same writer that apply uses, not from the
    // bytes of the file, so differences in layout alone do not count as an edit. The settings must
    // be updated before this, because document() reads the master flag from them.
    m_writtenDocument = document(_savedActions, _savedControls);
    return read;
}

// Builds the text of the mapping file in memory without touching the disk. Entries and controls
// come from the caller, while the picture, the sysex, the messages and the master flag are the
// current ones; a controller without a stored flag counts as false. A null result means that the
// content cannot be written as a mapping file.
QByteArray midi_controller_edit::document(const QList<ConsoleAction>& entries,
                                          const QHash<QString, ConsoleControl>& controls) const
{
    const bool* master = global_settings.midi_master_flags.find(_consoleId);
    return midi_device_document(_picture, _sysex, _onStartMessages, _onExitMessages, controls, entries,
                                master && *master, _consoleId, nullptr);
}

// Sets the state that cancel goes back to. Both a load and an apply take it, so cancel undoes the
// edits made since the later of the two.
void midi_controller_edit::takeSnapshot()
{
    _savedActions = mapping::runtimeEntries(_consoleId);
    _savedControls = _controls;
}

// Without controls nothing is written and the result is still true. A caller that needs a file to
// exist afterwards must test _controls itself, as the export does. The entries are the runtime
// ones at the moment of the call, not the snapshot.
bool midi_controller_edit::save_midi_device(QString path, ConsoleMapping* header)
{
    if (_controls.isEmpty())
        return true;
    QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
    bool master = false;
    if (const bool* m = global_settings.midi_master_flags.find(_consoleId))
        master = *m;
    return dj::save_midi_device(_picture, _sysex, _onStartMessages, _onExitMessages, _controls, entries, master,
                                _consoleId, path, header);
}

// Writes a mapping with no controls and no entries. It calls the free function directly, since the
// member save_midi_device writes nothing when there are no controls. The picture, the sysex and
// the start and exit messages held by this editor go into the file; the master flag is written as
// false.
bool midi_controller_edit::save_new_mapping(QString path, ConsoleMapping* header)
{
    QHash<QString, ConsoleControl> noControls;
    QList<ConsoleAction> noEntries;
    bool master = false;
    return dj::save_midi_device(_picture, _sysex, _onStartMessages, _onExitMessages, noControls, noEntries, master,
                                _consoleId, path, header);
}

// Chooses the file that apply may write. The mapping's own file is used only if it counts as a
// user mapping and not as a factory one; otherwise a name in the user folder is searched. An empty
// result means that no usable name was found, which apply reports as a failed write.
QString midi_controller_edit::writableTarget() const
{
    const QString base = _mappingPath.isEmpty() ? get_midi_device_file_path(_consoleId, true) : _mappingPath;
    if (mapping::isUserMapping(base) && !mapping::isFactoryMapping(base))
        return base;
    // A factory mapping (or one elsewhere) is saved as the user's copy: under its own name when
    // that is free or already this controller's, else under a numbered name beside it.
    QString stem = QFileInfo(base).completeBaseName();
    if (stem.isEmpty())
        stem = QStringLiteral("controller");
    const QString folder = mapping::userFolder();
    // From "Deck.xml" the names tried are "Deck.xml", "Deck (2).xml", "Deck (3).xml" and so on up
    // to "Deck (999).xml". The first one gets no number.
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = folder + QLatin1Char('/') + stem
            + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + QStringLiteral(".xml");
        if (!QFileInfo::exists(candidate))
            return candidate;
        // A name already taken can be used again if the id in that file is this controller's, so
        // repeated saves land in one copy. A file that cannot be read or belongs to another
        // controller is passed over and left as it is.
        QDomDocument doc;
        if (readBoundedXml(candidate, doc) && load_midi_id_from_xml(doc.documentElement()) == _consoleId)
            return candidate;
    }
    return QString();
}

// Takes the present state as the new snapshot, then writes it if needed; true also covers the
// cases with nothing to write. The snapshot is taken before any test, so a later cancel returns to
// this state even when the write fails.
bool midi_controller_edit::apply()
{
    takeSnapshot();
    if (_controls.isEmpty())
        return true;
    const QByteArray now = document(_savedActions, _savedControls);
    if (now.isNull()) {
        // The mapping holds text its file cannot carry (a lone surrogate, a control character):
        // nothing is written and the file keeps what it held. Saying so keeps an edit from
        // looking saved.
        tell(translated("The mapping could not be written to %1: it holds text a mapping file cannot "
                        "carry. The file keeps what it held.")
                 .arg(_mappingPath));
        return false;
    }
    // A mapping its file already holds is not written again: the file keeps its own form.
    if (now == m_writtenDocument)
        return true;
    const QString target = writableTarget();
    if (target.isEmpty() || !save_midi_device(target, nullptr)) {
        tell(translated("The mapping could not be written to %1.").arg(target));
        return false;
    }
    // Set only after a successful write. After a failure the old document stays as the reference,
    // so the next apply sees the difference and tries again.
    m_writtenDocument = now;
    // The mapping now lives in another file, for example the user's copy of a factory mapping.
    // Later saves must go there, and the stored header must name it.
    if (target != _mappingPath) {
        _mappingPath = target;
        global_settings.update([&](app_settings_values& v) {
            // The index operator creates an empty header if there is none yet. Such a header has
            // no names, no ids and no sysex, and is then given this controller's id; a header that
            // already carries any of these keeps its own.
            ConsoleMapping& h = v.midi_mappings[_consoleId];
            h.path = target;
            if (h.id.names.isEmpty() && h.id.vid == 0 && h.id.pid == 0 && h.id.sysex.isEmpty())
                h.id = _consoleId;
        });
    }
    return true;
}

// Learning ends first, so that no learned control or action is written over the restored state.
// The table comes last because it is filled from the runtime entries set just before.
void midi_controller_edit::cancel()
{
    endLearning();
    _controls = _savedControls;
    mapping::setRuntimeEntries(_consoleId, _savedActions);
    update_midi_table();
}

bool midi_controller_edit::isControlInActionList(const ConsoleControl& control) const
{
    // Names are compared without regard to case, so "Play" and "PLAY" count as the same control.
    // Only the name decides; the inputs of the control are not looked at.
    for (const ConsoleAction& entry : mapping::runtimeEntries(_consoleId))
        if (entry.control.name.compare(control.name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---- the table

void midi_controller_edit::update_midi_table()
{
    QTableWidget* table = ui->_midi_table_widget;
    const QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
    // clear() drops the items, the selection and the header texts. The headers are therefore set
    // again on each rebuild, a caller that needs a current row must set it afterwards, and item
    // pointers from before the call must not be used.
    table->clear();
    table->setRowCount(int(entries.size()));
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({QStringLiteral("Midi command"), QStringLiteral("Action")});
    for (int r = 0; r < entries.size(); ++r) {
        auto* command = new QTableWidgetItem(entries.at(r).control.name);
        command->setTextAlignment(Qt::AlignCenter);
        table->setItem(r, 0, command);
        table->setItem(r, 1, new QTableWidgetItem(get_string_from_midi_action(entries.at(r))));
    }
    table->setColumnWidth(0, 125);
    // With no rows there is nothing to delete or export. Rebuilding the table is what keeps both
    // buttons in step with the entries.
    const bool any = table->rowCount() > 0;
    ui->_delMIDIMapPushButton->setEnabled(any);
    ui->_ExportMIDIMapPushButton->setEnabled(any);
}

void midi_controller_edit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Column 0 takes 125 pixels and 4 are left free: a table 600 wide gives the action column 471.
    ui->_midi_table_widget->setColumnWidth(1, ui->_midi_table_widget->width() - 129);
}

void midi_controller_edit::on__addMIDIMapPushButton_clicked()
{
    QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
    // The new entry has neither control nor action until its cells are edited or learned. It goes
    // to the end, so the last row of the rebuilt table is the one to select.
    entries.append(ConsoleAction());
    mapping::setRuntimeEntries(_consoleId, entries);
    update_midi_table();
    ui->_midi_table_widget->setCurrentCell(ui->_midi_table_widget->rowCount() - 1, 0);
}

void midi_controller_edit::on__delMIDIMapPushButton_clicked()
{
    const QList<QTableWidgetItem*> selected = ui->_midi_table_widget->selectedItems();
    if (!selected.isEmpty()) {
        QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
        const int row = selected.first()->row();
        // The row comes from the table and the index is used on a fresh copy of the entries, so it
        // is checked against that list. Removing an entry leaves its control in _controls, where
        // other entries may still use it.
        if (row >= 0 && row < entries.size()) {
            entries.removeAt(row);
            mapping::setRuntimeEntries(_consoleId, entries);
        }
    }
    update_midi_table();
    mapping::announceMidiChange();
}

void midi_controller_edit::on__factoryMIDIMapPushButton_clicked()
{
    const int answer = mapping::showBox(this, QMessageBox::Question, QString(),
                                        mapping::centredMessage(translated("Are you sure you want to return to factory settings?")),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The application's own mapping for the controller, never the user's copy of it.
    const QString factory = get_midi_device_file_path(_consoleId, factory_mapping_folder(), false);
    // Tested before anything is cleared: without a factory mapping the current one stays
    // untouched.
    if (factory.isEmpty()) {
        tell(translated("There is no factory mapping for this controller."));
        return;
    }
    mapping::setRuntimeEntries(_consoleId, {});
    // On success the factory file becomes the mapping's path. Later edits do not go into it,
    // because writableTarget turns a factory path into a copy in the user folder. If the read
    // fails, the table is left empty.
    if (!load_midi_device(factory, true))
        tell(translated("The factory mapping %1 could not be read.").arg(factory));
    update_midi_table();
    mapping::announceMidiChange();
}

void midi_controller_edit::on__debugPushButton_clicked()
{
    // The dialog lives on the stack, so its connections to the controller manager are gone when
    // this slot returns.
    midiDebugWidget dialog(_consoleId, this);
    mapping::runDialog(dialog);
}

void midi_controller_edit::on__ExportMIDIMapPushButton_clicked()
{
    const QString file = mapping::chooseFile(this, {true, QStringLiteral("Export MIDI Configuration File..."),
                                                    get_user_directory(), QStringLiteral("XML files (*.xml)")});
    // Covers a closed file dialog and a mapping without controls. The latter must be caught here,
    // because save_midi_device would report success without creating a file.
    if (file.isEmpty() || _controls.isEmpty())
        return;
    // An export is only a copy: _mappingPath and m_writtenDocument stay as they are, so the next
    // apply still compares with and writes to the mapping's own file.
    if (!save_midi_device(file, nullptr))
        tell(translated("The mapping could not be written to %1.").arg(file));
}

void midi_controller_edit::on__ImportMIDIMapPushButton_clicked()
{
    const QString file = mapping::chooseFile(this, {false, QStringLiteral("Import Midi Configuration File..."),
                                                    get_user_directory(), QStringLiteral("XML files (*.xml)")});
    if (file.isEmpty())
        return;
    // The controller's header stays; the imported file becomes the mapping's file (apply saves a
    // file outside the user's folder as the user's copy).
    mapping::setRuntimeEntries(_consoleId, {});
    load_midi_device(file, false);
    update_midi_table();
}

void midi_controller_edit::tell(const QString& text)
{
    mapping::showBox(this, QMessageBox::Warning, translated("Mapping"), text);
}

// ---- learning

void midi_controller_edit::on__learnMIDIMapPushButton_clicked()
{
    // One learning at a time: a second press while this editor learns adds nothing.
    if (m_learning)
        return;
    // The flag and the global learn mode are set before the cell is opened at the end, since a
    // command cell shows its waiting box only while learning.
    m_learning = true;
    global_settings.setLearnMode(true);
    QTableWidget* table = ui->_midi_table_widget;
    // For a HID controller the first step is skipped: the control counts as learned at once and
    // the settings window is hidden, so the user can operate the control whose action is wanted.
    // The cell opened below must not end the learning when it closes, hence _keepLearnMode.
    if (_consoleId.hid) {
        _midiLearned = true;
        _keepLearnMode = true;
        hideSettingsWindow();
    } else {
        _midiLearned = false;
        // A queued call stores copies of its arguments until the event loop delivers it, so their
        // type has to be known to Qt's meta type system.
        qRegisterMetaType<console_id>("console_id");
        connect(&global_settings, &app_settings::midi_control_learned, this,
                &midi_controller_edit::receive_midi_control_learn,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        showSettingsWindow();
    }
    connect(&global_settings, &app_settings::control_learned, this, &midi_controller_edit::receive_control_learn,
            Qt::UniqueConnection);

    const QList<QTableWidgetItem*> selected = table->selectedItems();
    int row = selected.isEmpty() ? -1 : selected.first()->row();
    // With no selected row an empty entry is added to receive what is learned. The row is
    // remembered because the message arrives later, when the selection may have changed.
    if (row < 0 || row >= table->rowCount()) {
        QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
        entries.append(ConsoleAction());
        mapping::setRuntimeEntries(_consoleId, entries);
        update_midi_table();
        row = table->rowCount() - 1;
    }
    _learnRow = row;
    table->setCurrentCell(row, 0);
    table->editItem(table->item(row, 0));
}

// First step of learning: finds or creates the control that sent the message and puts it into the
// remembered entry. The connection is queued, so a call posted before a disconnect can still
// arrive; the tests of m_learning and _midiLearned stop those.
void midi_controller_edit::receive_midi_control_learn(console_id id, qint32 message)
{
    if (!m_learning)
        return;
    if (_consoleId.hid) {
        qDebug() << "learning not implemented for HID";
        return;
    }
    // A message from another controller is ignored and the wait goes on. The same branch drops
    // what follows the first message, for example the stream of values from a knob that is still
    // turning.
    if (!(id == _consoleId) || _midiLearned) {
        qWarning().noquote() << "Wrong controller" << QStringLiteral("\"%1\"").arg(mapping::deviceName(id))
                             << "expecting message from" << QStringLiteral("\"%1\"").arg(mapping::deviceName(_consoleId));
        return;
    }
    _midiLearned = true;
    disconnect(&global_settings, &app_settings::midi_control_learned, this,
               &midi_controller_edit::receive_midi_control_learn);

    // The controls are looked at in name order, so that the same message always finds the same
    // control.
    ConsoleControl learned;
    QStringList names = _controls.keys();
    std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names)) {
        const ConsoleControl c = _controls.value(name);
        // Only the first input of a control is compared, and -1 means no match. Controls without
        // inputs are skipped.
        if (!c.inputs.isEmpty() && c.inputs.first().message.match(quint32(message), -1) != -1) {
            learned = c;
            break;
        }
    }
    // No known control sends this message, so one is made from its three bytes and named by the
    // parser's text for them. Inserting it into _controls offers it to the other cells too; a
    // control that already has this name is replaced.
    if (learned.name.isEmpty() && learned.inputs.isEmpty()) {
        InputConsoleMessage in;
        in.message = MidiMessageParser(midi_endian_reverse(quint32(message)) & 0xFFFFFFu);
        learned.inputs.append(in);
        learned.name = in.message.text;
        _controls.insert(learned.name, learned);
    }
    QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
    // The entry may have gone while learning waited, so the row is checked again. Only the control
    // is replaced; an action already in the entry stays until the second step.
    if (_learnRow >= 0 && _learnRow < entries.size()) {
        entries[_learnRow].control = learned;
        mapping::setRuntimeEntries(_consoleId, entries);
    }
    // Must be set before the cell is closed: the close runs receive_closeEditor, which would
    // otherwise end the learning between its two steps.
    _keepLearnMode = true;
    // The waiting cell has no list of controls: it closes now, showing the learned control's
    // name, and learning goes on with the skin.
    if (MidiCommandWidget* cell = m_delegate->openCommandCell())
        m_delegate->commitAndClose(cell);
    else if (QTableWidgetItem* item = ui->_midi_table_widget->item(_learnRow, 0))
        item->setText(learned.name);
    hideSettingsWindow();
}

// Second step of learning: stores the action, channel and value of the control that was operated.
// They go to the row selected now, not to _learnRow.
void midi_controller_edit::receive_control_learn(UIActionEnum action, int channel, control_value value)
{
    if (!m_learning)
        return;
    // Ended before the entries are touched, so operating another control afterwards changes
    // nothing. For a HID controller this also closes the cell that is still waiting.
    endLearning();
    showSettingsWindow();
    QTableWidget* table = ui->_midi_table_widget;
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    const int row = selected.isEmpty() ? -1 : selected.first()->row();
    QList<ConsoleAction> entries = mapping::runtimeEntries(_consoleId);
    if (row >= 0 && row < entries.size()) {
        // The control set in the first step is kept; together with the action it completes the
        // entry. The announcement then makes the controller engine take over the new list.
        ConsoleAction& e = entries[row];
        e.action = action;
        e.channel = channel;
        e.value = value;
        mapping::setRuntimeEntries(_consoleId, entries);
        if (QTableWidgetItem* item = table->item(row, 1))
            item->setText(get_string_from_midi_action(e));
        mapping::announceMidiChange();
        return;
    }
    // With no row selected the action is kept in a new entry at the end, which has no control yet.
    // Its action cell is made current.
    ConsoleAction e;
    e.action = action;
    e.channel = channel;
    e.value = value;
    entries.append(e);
    mapping::setRuntimeEntries(_consoleId, entries);
    update_midi_table();
    table->setCurrentCell(table->rowCount() - 1, 1);
}

void midi_controller_edit::receive_closeEditor(QWidget*, QAbstractItemDelegate::EndEditHint)
{
    // A command cell closed before the controller spoke ends the learning.
    if (m_learning && global_settings.learn_mode && !_keepLearnMode)
        endLearning();
    // The flag protects a single close. Cleared here, it lets the next cell that closes during
    // learning end it as usual.
    _keepLearnMode = false;
}

void midi_controller_edit::endLearning()
{
    // The old value is kept and the flag cleared at once, because closing the cell below calls
    // receive_closeEditor, which would otherwise enter this function again. Calling this without
    // learning under way is allowed, as cancel does; then there is no cell to close.
    const bool was = m_learning;
    m_learning = false;
    // Learning belongs to this editor: nothing it connected for it stays behind, so another
    // controller's learning never reaches this mapping.
    disconnect(&global_settings, &app_settings::midi_control_learned, this,
               &midi_controller_edit::receive_midi_control_learn);
    disconnect(&global_settings, &app_settings::control_learned, this, &midi_controller_edit::receive_control_learn);
    if (global_settings.learn_mode)
        global_settings.setLearnMode(false);
    if (was) {
        // A cell still waiting (a HID controller's, or one left by cancel) has no list of
        // controls to commit: it closes as it is.
        if (MidiCommandWidget* cell = m_delegate->openCommandCell(); cell && cell->waiting()) {
            _keepLearnMode = true;
            // The view listens to this signal and removes the cell without committing it, so the
            // entry keeps its control. NoHint stops the view from opening a neighbouring cell.
            emit m_delegate->closeEditor(cell, QAbstractItemDelegate::NoHint);
        }
        _keepLearnMode = false;
    }
}

// Like its counterpart below, does nothing while no settings manager exists, so the editor can
// learn without one.
void midi_controller_edit::hideSettingsWindow()
{
    if (settings_manager::exists())
        settings_manager::instance()->hide_settings_window(false);
}

void midi_controller_edit::showSettingsWindow()
{
    if (settings_manager::exists())
        settings_manager::instance()->show_settings_window(false);
}

} // namespace dj
