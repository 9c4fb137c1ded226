/*
 * Keeps the MIDI settings page in step with the connected controllers, one editor tab for a device
 * that is both wanted and present. m_devices holds the wanted ids and m_mappingPaths their mapping
 * files; load_settings merges into both, and refresh compares them with the enumerated devices,
 * opens or deletes editors and publishes the result in global_settings. Adding, closing a tab and
 * cancelling change m_devices first and then go through refresh. Apply lets the editors apply
 * their mappings before the wanted list is stored.
 */
#include "settings/settings_hardware_control.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/MidiController.h"
#include "midi/mapping_file.h"
#include "settings/mapping_editor_common.h"
#include "settings/midi_controller_edit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace dj {

// Static, so shared by every instance of the page. An editor belongs to this page only if its own
// tab widget contains it, which is why the destructor and refresh ask indexOf before touching an
// entry.
QList<midi_controller_edit*> settings_hardware_control::_midi_device_list_in_use;

namespace {

// Both values are stored percent-encoded. Decoded, the first reads "id;id;" and the second
// "id;path|id;path".
const char* kDevicesKey = "midi-devices";
const char* kPairsKey = "midi-device-map-pairs";

// Universal identity replies of the factory controllers: F0 7E, the device id (any), 06 02, the
// maker's manufacturer id 00 20 30, family and model bytes, four version bytes, F7.
const char* const kFactoryReplies[9] = {
    "F0 7E ?? 06 02 00 20 30 02 01 04 03 00 00 00 00 F7",
    "F0 7E ?? 06 02 00 20 30 02 01 05 03 ?? 00 00 00 F7",
    "F0 7E ?? 06 02 00 20 30 02 01 06 03 00 00 00 00 F7",
    "F0 7E ?? 06 02 00 20 30 02 02 01 00 00 00 00 00 F7",
    "F0 7E ?? 06 02 00 20 30 02 02 02 00 00 00 00 00 F7",
    "F0 7E ?? 06 02 00 20 30 03 01 01 00 00 00 00 00 F7",
    "F0 7E ?? 06 02 00 20 30 03 01 02 00 ?? 00 00 00 F7",
    "F0 7E ?? 06 02 00 20 30 04 01 01 00 00 00 00 00 F7",
    "F0 7E ?? 06 02 00 20 30 04 01 02 00 00 00 00 00 F7",
};

// Order counts: A, B and B, A are different lists, so a mere reordering is announced as a change
// too.
bool sameList(const QList<console_id>& a, const QList<console_id>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a.at(i) == b.at(i)))
            return false;
    return true;
}

bool listed(const QList<console_id>& list, const console_id& id)
{
    return std::any_of(list.begin(), list.end(), [&](const console_id& c) { return c == id; });
}

QString stored(const char* key)
{
    return settings_manager::instance()->get_property(SETTINGS_MIDI, QLatin1String(key));
}

QString imageButtonStyle()
{
    return QStringLiteral("QPushButton {border-image:url(:/sampler/add_normal_settings.png);}"
                          "QPushButton:hover {border-image:url(:/sampler/add_over_settings.png);}"
                          "QPushButton:pressed {border-image:url(:/sampler/add_pressed_settings.png);}"
                          "QPushButton { height:26; width: 26;}");
}

} // namespace

// Only the add button and the tab widget are kept as members, because the page works with them
// later. The other widgets stay local and are owned by their Qt parents.
void Ui_settings_hardware_control::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("settings_hardware_control"));
    page->resize(797, 526);
    page->setWindowTitle(QStringLiteral("Form"));
    auto* horizontalLayout = new QHBoxLayout(page);
    horizontalLayout->addItem(new QSpacerItem(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto* frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setMinimumWidth(290);
    frame->setFrameShape(QFrame::NoFrame);
    auto* verticalLayout_3 = new QVBoxLayout(frame);
    verticalLayout_3->setContentsMargins(1, 1, 1, 1);
    auto* label_4 = new QLabel(QCoreApplication::translate("settings_hardware_control", "MIDI Controller"), frame);
    label_4->setObjectName(QStringLiteral("label_4"));
    QFont bold = label_4->font();
    bold.setPointSize(16);
    bold.setBold(true);
    label_4->setFont(bold);
    label_4->setAlignment(Qt::AlignCenter);
    label_4->setFixedHeight(30);
    verticalLayout_3->addWidget(label_4);
    auto* horizontalLayout_9 = new QHBoxLayout();
    horizontalLayout_9->addStretch();
    _buttonAddMidi = new QPushButton(frame);
    _buttonAddMidi->setObjectName(QStringLiteral("_buttonAddMidi"));
    _buttonAddMidi->setMaximumWidth(23);
    horizontalLayout_9->addWidget(_buttonAddMidi);
    auto* label_5 = new QLabel(
        QCoreApplication::translate("settings_hardware_control", "add a midi controller up to 4 different ones"), frame);
    label_5->setObjectName(QStringLiteral("label_5"));
    horizontalLayout_9->addWidget(label_5);
    horizontalLayout_9->addStretch();
    verticalLayout_3->addLayout(horizontalLayout_9);
    auto* _midiComboElements = new QVBoxLayout();
    _midiTabWidget = new QTabWidget(frame);
    _midiTabWidget->setObjectName(QStringLiteral("_midiTabWidget"));
    _midiTabWidget->setTabPosition(QTabWidget::West);
    _midiTabWidget->setTabShape(QTabWidget::Triangular);
    // The close button on a tab is how the user removes a controller: its signal leads to
    // delDevice.
    _midiTabWidget->setTabsClosable(true);
    _midiTabWidget->setMovable(false);
    _midiComboElements->addWidget(_midiTabWidget);
    verticalLayout_3->addLayout(_midiComboElements, 1);
    horizontalLayout->addWidget(frame, 1);
    horizontalLayout->addItem(new QSpacerItem(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

settings_hardware_control::settings_hardware_control(QWidget* parent)
    : settings_panel(SETTINGS_MIDI, parent)
    , m_form(new Ui_settings_hardware_control)
{
    m_form->setupUi(this);
    m_form->_buttonAddMidi->setStyleSheet(imageButtonStyle());
    m_form->_midiTabWidget->setStyleSheet(
        QStringLiteral("QTabWidget::pane{background:#1F1F1D;border:2px solid #333333;}"
                       "QTabBar::tab{color:white;}"
                       "QTabBar::tab:selected{background:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1c1a1e, "
                       "stop:1 #499eb5);}"));
    // Queued because delDevice ends in refresh, which deletes the editor behind the tab. The tab
    // widget can finish handling the click before its page goes away.
    connect(m_form->_midiTabWidget, &QTabWidget::tabCloseRequested, this, &settings_hardware_control::delDevice,
            Qt::QueuedConnection);
    connect(m_form->_buttonAddMidi, &QPushButton::clicked, this, &settings_hardware_control::on__buttonAddMidi_clicked);
    // Needs the finished form, since load_settings ends in refresh, which fills the tab widget.
    load_settings(true);
    loadMaster();
}

settings_hardware_control::~settings_hardware_control()
{
    // The editors are children of the page and die with it, so their pointers must leave the
    // shared list first. This has to happen before m_form is deleted, as the tab widget is reached
    // through it. Walking backwards keeps the remaining indexes valid after removeAt.
    for (qsizetype i = _midi_device_list_in_use.size() - 1; i >= 0; --i)
        if (m_form->_midiTabWidget->indexOf(_midi_device_list_in_use.at(i)) >= 0)
            _midi_device_list_in_use.removeAt(i);
    delete m_form;
}

midi_controller_edit* settings_hardware_control::editorFor(const console_id& id)
{
    for (midi_controller_edit* editor : std::as_const(_midi_device_list_in_use))
        if (editor->consoleId() == id)
            return editor;
    return nullptr;
}

QList<console_id> settings_hardware_control::factoryDeviceList()
{
    QList<console_id> list;
    for (const char* reply : kFactoryReplies) {
        console_id id;
        id.sysex = QString::fromLatin1(reply).remove(QLatin1Char(' '));
        list.append(id);
    }
    return list;
}

// Percent-encoding the UTF-8 bytes leaves pure ASCII, so the Latin-1 conversion loses nothing. The
// separators are encoded as well: "A;B|C" becomes "A%3BB%7CC". decodeSetting reverses the two
// steps in the opposite order.
QString settings_hardware_control::encodeSetting(const QString& plain)
{
    return QString::fromLatin1(plain.toUtf8().toPercentEncoding());
}

QString settings_hardware_control::decodeSetting(const QString& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

// Each id is followed by a semicolon, the last one too: two devices give "A;B;", none gives an
// empty text. readDeviceList skips the empty part this leaves.
QString settings_hardware_control::deviceListText(const QList<console_id>& devices)
{
    QString text;
    for (const console_id& id : devices)
        text += id.toString() + QLatin1Char(';');
    return text;
}

// Parts that do not parse are dropped and duplicates keep their first place, so "A;B;A;" yields A,
// B.
QList<console_id> settings_hardware_control::readDeviceList(const QString& text)
{
    QList<console_id> list;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        console_id id;
        if (id.loadFromString(part) && !listed(list, id))
            list.append(id);
    }
    return list;
}

QString settings_hardware_control::mapPairsText(const SlowMap<console_id, ConsoleMapping>& headers)
{
    QStringList items;
    for (const auto& element : headers.elements)
        items << element.value.id.toString() + QLatin1Char(';') + element.value.path;
    return items.join(QLatin1Char('|'));
}

void settings_hardware_control::load_settings(bool factory)
{
    // Taken before refresh runs, because refresh overwrites the published list this is compared
    // with below.
    const QList<console_id> before = global_settings.midi_devices;
    // Reading merges into the list. At start the factory controllers take the place of the
    // stored list, which a Cancel of the settings window merges in.
    const QList<console_id> saved = readDeviceList(decodeSetting(stored(kDevicesKey)));
    const QList<console_id> read = factory ? factoryDeviceList() : saved;
    // Merging only appends. With B, C in m_devices and A, B read, the result is B, C, A.
    for (const console_id& id : read)
        if (!listed(m_devices, id))
            m_devices.append(id);

    const QString pairs = decodeSetting(stored(kPairsKey));
    for (const QString& item : pairs.split(QLatin1Char('|'))) {
        const QStringList fields = item.split(QLatin1Char(';'));
        // An empty setting still splits into one empty item, which has a single field and is
        // skipped here.
        if (fields.size() < 2)
            continue;
        console_id id;
        if (!id.loadFromString(fields.at(0)))
            continue;
        // When an id occurs twice, the later pair wins.
        m_mappingPaths[id] = fields.at(1);
    }
    refresh();
    if (!sameList(before, global_settings.midi_devices))
        mapping::announceMidiChange();
}

void settings_hardware_control::save_settings()
{
    settings_manager::instance()->set_property(SETTINGS_MIDI, QLatin1String(kDevicesKey),
                                               encodeSetting(deviceListText(m_devices)));
}

void settings_hardware_control::loadMaster()
{
    const console_id master = master_console_id();
    const QString path = get_midi_device_file_path(master, false);
    QString picture, sysex;
    QStringList onstart, onexit;
    QHash<QString, ConsoleControl> controls;
    QList<ConsoleAction> actions;
    ConsoleMapping header;
    bool flag = false;
    // An empty path ends the test before load_midi_device is called, so the locals keep their
    // empty defaults.
    const bool read = !path.isEmpty()
        && load_midi_device(picture, sysex, onstart, onexit, controls, actions, header, flag, master, path, false);
    // The "Master" entries are there whether or not its mapping could be read; the header keeps
    // its default.
    global_settings.update([&](app_settings_values& v) {
        v.midi_actions.remove(master);
        v.midi_actions[master] = read ? actions : QList<ConsoleAction>();
        v.midi_mappings[master];
        // The flag counts only after a successful read; otherwise false is stored, whatever the
        // loader left in it.
        v.midi_master_flags[master] = read && flag;
        if (read) {
            v.midi_start_messages[master] = onstart;
            v.midi_exit_messages[master] = onexit;
        }
    });
}

void settings_hardware_control::update_midi_device_list()
{
    refresh();
}

// Brings tabs, editors and the published list in line with m_devices and the devices present.
// Editors of controllers that stay are kept as they are, not rebuilt.
void settings_hardware_control::refresh()
{
    // The enumeration may announce a device change and so ask for a refresh while one runs:
    // that one runs after this one, never over editors being deleted.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        QList<midi::MidiDevice> devices = midi::MidiController::getInstance()->enum_midi_device_names();
        // The list just fetched may already be outdated, so the pass starts over before any editor
        // is touched. In a do-while, continue jumps to the condition, which is true here.
        if (m_refreshAgain)
            continue;
        m_present.clear();
        for (const midi::MidiDevice& d : std::as_const(devices))
            m_present.append(d.id);

        QTabWidget* tabs = m_form->_midiTabWidget;
        for (qsizetype i = _midi_device_list_in_use.size() - 1; i >= 0; --i) {
            midi_controller_edit* editor = _midi_device_list_in_use.at(i);
            if (tabs->indexOf(editor) < 0)
                continue;
            // An editor stays only while its device is both present and wanted; losing either one
            // removes it.
            if (listed(m_present, editor->consoleId()) && listed(m_devices, editor->consoleId()))
                continue;
            const int tab = tabs->indexOf(editor);
            if (tab >= 0)
                tabs->removeTab(tab);
            // Copied because the id is still needed for the update while the editor is on its way
            // out. removeTab does not delete the page, so the editor is deleted explicitly, after
            // its pointer has left the shared list.
            const console_id gone = editor->consoleId();
            global_settings.update([&](app_settings_values& v) { v.midi_actions.remove(gone); });
            _midi_device_list_in_use.removeAt(i);
            delete editor;
        }

        const QList<console_id> before = global_settings.midi_devices;
        QList<console_id> inUse;
        for (const console_id& wanted : std::as_const(m_devices)) {
            // The editor and the tab title take the enumerated id, not the wanted one: a factory
            // entry has only its identity reply and no names. The published list takes the wanted
            // id.
            const auto present = std::find_if(m_present.begin(), m_present.end(),
                                              [&](const console_id& p) { return p == wanted; });
            if (present == m_present.end())
                continue;
            if (editorFor(*present)) {
                inUse.append(wanted);
                continue;
            }
            // Skips this device only. A later one may already have an editor and must still reach
            // inUse, so the loop goes on. The skipped device stays in m_devices.
            if (tabs->count() >= kMaxTabs)
                continue;
            const QString* path = m_mappingPaths.find(*present);
            auto* editor = new midi_controller_edit(*present, path ? *path : QString(), this);
            _midi_device_list_in_use.append(editor);
            tabs->addTab(editor, present->names.isEmpty() ? present->toString() : present->names.first());
            inUse.append(wanted);
        }
        global_settings.update([&](app_settings_values& v) { v.midi_devices = inUse; });
        // m_refreshing is still set here, so a refresh requested by a listener is only noted and
        // runs as the next pass.
        if (!sameList(before, inUse))
            mapping::announceMidiChange();
    } while (m_refreshAgain);
    m_refreshing = false;
}

void settings_hardware_control::addDevice(const console_id& id)
{
    if (listed(m_devices, id))
        return;
    m_devices.append(id);
    refresh();
}

void settings_hardware_control::on__buttonAddMidi_clicked()
{
    if (_midi_device_list_in_use.size() >= kMaxAdded)
        return;
    const QList<midi::MidiDevice> devices = midi::MidiController::getInstance()->enum_midi_device_names();
    // With no more devices than open editors there is nothing left to offer.
    if (devices.size() <= _midi_device_list_in_use.size())
        return;
    QList<console_id> candidates;
    for (const midi::MidiDevice& d : devices)
        if (!listed(m_devices, d.id))
            candidates.append(d.id);
    QMenu menu(this);
    menu.setStyleSheet(QStringLiteral("QMenu{background:#1f1c1e;color:white;}"));
    for (int i = 0; i < candidates.size(); ++i) {
        const console_id& c = candidates.at(i);
        QAction* entry = menu.addAction(mapping::deviceName(c)
                                        + (c.hid ? tr(" (HID)") : tr(" (MIDI)")));
        // The entry carries its index into candidates, which stays unchanged while the menu is
        // open.
        entry->setData(i);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    // Null when the menu is closed without a choice.
    if (!chosen)
        return;
    const int i = chosen->data().toInt();
    if (i >= 0 && i < candidates.size())
        addDevice(candidates.at(i));
}

void settings_hardware_control::delDevice(int index)
{
    auto* editor = qobject_cast<midi_controller_edit*>(m_form->_midiTabWidget->widget(index));
    if (!editor)
        return;
    // Copied first, since refresh deletes the editor. Taking the id out of m_devices is what makes
    // refresh drop the tab. The path in m_mappingPaths remains, so adding the controller again
    // opens it with the same mapping file.
    const console_id id = editor->consoleId();
    for (qsizetype i = 0; i < m_devices.size(); ++i)
        if (m_devices.at(i) == id) {
            m_devices.removeAt(i);
            break;
        }
    refresh();
    global_settings.update([&](app_settings_values& v) { v.midi_actions.remove(id); });
}

void settings_hardware_control::receiveConsoleConnected(QString name, QString picture)
{
    emit consoleConnected(name, picture);
}

void settings_hardware_control::open_settings()
{
    refresh();
}

void settings_hardware_control::close_settings()
{
    for (midi_controller_edit* editor : std::as_const(_midi_device_list_in_use))
        editor->cancel();
}

bool settings_hardware_control::apply_settings()
{
    // A mapping that could not be written was said by its editor; its next apply writes again.
    for (midi_controller_edit* editor : std::as_const(_midi_device_list_in_use))
        editor->apply();
    // Writes the wanted list, not the one in use, so a controller that is unplugged at the moment
    // is remembered.
    save_settings();
    // Unconditional: refresh announces only changes of the device list, while an apply may have
    // changed just the mappings.
    mapping::announceMidiChange();
    return true;
}

void settings_hardware_control::cancel_settings()
{
    // A controller whose tab was closed since the last store returns to m_devices, and gets a tab
    // again if it is present.
    load_settings(false);
}

} // namespace dj
