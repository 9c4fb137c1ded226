// The hardware-controller page: the stored values and their text forms, the configured
// controllers (factory identities and the user's own), tabs and the controllers in use, and
// device changes.

#include "mapping_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/MidiController.h"
#include "settings/mapping_editor_common.h"
#include "settings/midi_controller_edit.h"
#include "settings/settings_hardware_control.h"

#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace dj;
using dj::midi::MidiController;

namespace {

using Page = settings_hardware_control;

// Puts a value where the page will look for it, encoded as the page would write it. Mapping paths
// must be stored before the page is constructed, since it reads them then; the device list is read
// by cancel_settings().
void store(const char* key, const QString& plain)
{
    settings_manager::instance()->set_property(SETTINGS_MIDI, QLatin1String(key), Page::encodeSetting(plain));
}

// Asks the global settings rather than the tabs, so a test can check that the two agree.
bool inUse(const console_id& id)
{
    for (const console_id& c : std::as_const(global_settings.midi_devices))
        if (c == id)
            return true;
    return false;
}

// An identity is written as names joined by "@", then vendor and product id in hexadecimal without
// leading zeros, a fourth field and the HID flag, with "&" between fields and ";" after each item.
// The whole list is then percent-encoded for storage.
TEST(HardwarePage, StoredValuesAndTheirTextForms)
{
    console_id keys;
    keys.names << QStringLiteral("KV Keys") << QStringLiteral("port 2");
    console_id hid;
    // The ";" in the name is deliberate: it is also the separator between items and is not escaped
    // in the list text.
    hid.names << QStringLiteral("Pad;One");
    hid.vid = 0x1a2b;
    hid.pid = 0x0001;
    hid.hid = true;
    const QString text = Page::deviceListText({keys, hid});
    EXPECT_EQ(text, QStringLiteral("KV Keys@port 2&0&0&&0;Pad;One&1a2b&1&&1;"));
    const QString stored = Page::encodeSetting(text);
    EXPECT_FALSE(stored.contains(QLatin1Char(';')));
    EXPECT_FALSE(stored.contains(QLatin1Char(' ')));
    EXPECT_TRUE(stored.contains(QStringLiteral("%3B")));
    EXPECT_EQ(Page::decodeSetting(stored), text);
    // Decoding accepts small hexadecimal digits, and the escaped bytes are read as UTF-8: C3 A9 is
    // one character.
    EXPECT_EQ(Page::decodeSetting(QStringLiteral("a%3bb%C3%A9")), QStringLiteral("a;b\u00e9"));

    // An encoded ";" inside a name separates items once decoded: the HID name splits.
    const QList<console_id> back = Page::readDeviceList(text);
    // The text splits into three items, but "Pad" alone has too few fields and is dropped. That
    // leaves the keys and a HID controller now named One.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].names, keys.names);
    EXPECT_EQ(back[1].names, QStringList{"One"});
    EXPECT_TRUE(back[1].hid);

    // Four fields are required and the HID flag is an optional fifth, set only by exactly "1" with
    // nothing after it. The ids must be hexadecimal and fit 16 bits, so 10000 fails. After a
    // failed load the flag is false.
    const struct {
        const char* text;
        bool valid;
        bool hid;
    } ids[] = {{"a&0&0&", true, false}, {"a&0&0&&1", true, true}, {"a&0&0&&2", true, false},
               {"a&0&0&&1&x", true, false}, {"a&0&0", false, false}, {"a&zz&0&", false, false},
               {"a&10000&0&", false, false}};
    for (const auto& i : ids) {
        console_id id;
        EXPECT_EQ(id.loadFromString(QString::fromLatin1(i.text)), i.valid) << i.text;
        EXPECT_EQ(id.hid, i.hid) << i.text;
    }
    EXPECT_EQ(Page::readDeviceList(QStringLiteral("a&0&0&;a&0&0&;;zz;b&0&0&")).size(), 2) << "repeats and bad items go";

    const QList<console_id> factory = Page::factoryDeviceList();
    ASSERT_EQ(factory.size(), 9);
    // Factory entries have no names, so this match cannot rest on the name.
    EXPECT_TRUE(factory.first() == mt::testDevice()) << "the test device is a factory controller";
    int wildcards = 0;
    for (const console_id& f : factory) {
        EXPECT_EQ(f.sysex.size(), 34);
        EXPECT_TRUE(f.names.isEmpty());
        wildcards += f.sysex.count(QStringLiteral("??")) > 1;
    }
    EXPECT_EQ(wildcards, 2);
}

struct Hardware : ::testing::Test {
    mt::Rig rig;
    console_id keys;
    std::unique_ptr<Page> page;

    void SetUp() override
    {
        // Known by name alone, without a sysex, so it is no factory controller and only comes into
        // use when added or stored.
        keys.names << QStringLiteral("KV Keys");
        rig.plugTestDevice();
        rig.midi.addPort(QStringLiteral("KV Keys"));
    }
    // Destroys the page while the rig it works with still exists.
    void TearDown() override { page.reset(); }
    // Dereferences the page, so a test has to create it first.
    QTabWidget* tabs() const { return page->form()->_midiTabWidget; }
};

TEST_F(Hardware, AControllerTheUserAddedIsStoredAndMergedInByCancel)
{
    page = std::make_unique<Page>();
    EXPECT_EQ(tabs()->count(), 1) << "only the factory controller at first";
    EXPECT_TRUE(inUse(mt::testDevice()));
    EXPECT_FALSE(inUse(keys));
    int announced = 0;
    // Ends the connection when the test returns. The global settings outlive the test, and the
    // lambda refers to a local counter.
    QObject context;
    QObject::connect(&global_settings, &app_settings::settings_changed, &context,
                     [&](SettingsCategory_enum c) { announced += c == SETTINGS_MIDI; });
    page->addDevice(keys);
    EXPECT_EQ(tabs()->count(), 2);
    EXPECT_EQ(tabs()->tabText(1), QStringLiteral("KV Keys"));
    // In use as soon as it is added, before apply_settings() has stored anything.
    EXPECT_TRUE(inUse(keys));
    EXPECT_GE(announced, 1);
    page->apply_settings();

    // The next start begins with the factory controllers; Cancel merges in the stored ones.
    page.reset();
    EXPECT_TRUE(Page::_midi_device_list_in_use.isEmpty());
    MidiController::release();
    // Together with releasing the manager, this clears what the first page left in memory, so the
    // keys can only come back from the stored settings.
    global_settings.update([](app_settings_values& v) { v.midi_devices.clear(); });
    page = std::make_unique<Page>();
    EXPECT_EQ(tabs()->count(), 1);
    EXPECT_FALSE(inUse(keys));
    EXPECT_TRUE(inUse(mt::testDevice()));
    page->cancel_settings();
    EXPECT_EQ(tabs()->count(), 2);
    EXPECT_TRUE(inUse(keys));

    // Deleting its tab takes it out of use; Cancel brings back what was stored.
    page->delDevice(1);
    // The deletion is not applied, so the stored list still names the keys and Cancel can restore
    // them.
    EXPECT_EQ(tabs()->count(), 1);
    EXPECT_FALSE(inUse(keys));
    page->cancel_settings();
    EXPECT_TRUE(inUse(keys));
}

TEST_F(Hardware, StoredMappingPathsNameEachControllersFile)
{
    const QString mine = rig.userFolder() + QStringLiteral("/keys mine.xml");
    const QString outside = rig.home.path() + QStringLiteral("/elsewhere.xml");
    for (const QString& path : {mine, outside})
        ASSERT_TRUE(mt::writeFile(path, mt::mappingFile(keys, QFileInfo(path).baseName(), mt::controlXml("K", "90 01 {value}"),
                                                        QString())));
    const QString id = keys.toString();
    store("midi-devices", id + QLatin1Char(';'));
    // Items are separated by "|", each an identity, ";" and a path. The four here are the keys
    // with the outside file, one without ";", one whose identity is bad, and the keys again with
    // their own file and a surplus field.
    store("midi-device-map-pairs", id + QLatin1Char(';') + outside + QLatin1Char('|') + QStringLiteral("nonsense|")
                                       + QStringLiteral("zz&0&0;") + outside + QLatin1Char('|') + id + QLatin1Char(';')
                                       + mine + QStringLiteral(";extra"));
    page = std::make_unique<Page>();
    // Found before cancel_settings() is called, so the paths are already read by the constructor.
    // The editor below exists only once Cancel has merged in the stored controller.
    const QString* path = page->mappingPaths().find(keys);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(*path, mine) << "a later item replaces an earlier one; a third field is not read";
    EXPECT_EQ(page->mappingPaths().elements.size(), 1) << "an item without \";\" or with a bad identity is ignored";
    page->cancel_settings();
    midi_controller_edit* editor = Page::editorFor(keys);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mappingPath(), mine);

    // A stored file outside the mapping folders is read; a change is saved as the user's copy.
    page.reset();
    store("midi-device-map-pairs", id + QLatin1Char(';') + outside);
    page = std::make_unique<Page>();
    page->cancel_settings();
    editor = Page::editorFor(keys);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mappingPath(), outside);
    const QByteArray before = mt::readFile(outside);
    // Makes a change, so that applying has something to save.
    editor->on__addMIDIMapPushButton_clicked();
    page->apply_settings();
    EXPECT_EQ(mt::readFile(outside), before);
    EXPECT_EQ(QFileInfo(editor->mappingPath()).absolutePath(), QFileInfo(mine).absolutePath());
}

TEST_F(Hardware, DeviceChangesRemoveAndAddTabsWithoutANestedRefreshOverThem)
{
    store("midi-devices", keys.toString() + QLatin1Char(';'));
    page = std::make_unique<Page>();
    page->cancel_settings();
    ASSERT_EQ(tabs()->count(), 2);
    // Gives the keys a runtime entry, so the check after the unplugging has something to see
    // removed.
    mapping::setRuntimeEntries(keys, {ConsoleAction()});

    // A new manager's first enumeration announces a device change within the refresh.
    MidiController::release();
    auto* manager = MidiController::getInstance();
    int nested = 0;
    // Calls the refresh again from inside the refresh, which is the nesting under test. The page
    // is the context object, so the connection ends with it.
    QObject::connect(manager, &MidiController::midi_device_changed, page.get(), [&] {
        ++nested;
        page->update_midi_device_list();
    });
    rig.midi.removePort(QStringLiteral("KV Keys"));
    page->update_midi_device_list();
    // Without at least one nested call the remaining checks would say nothing about nesting.
    EXPECT_GE(nested, 1);
    EXPECT_EQ(tabs()->count(), 1);
    EXPECT_EQ(Page::_midi_device_list_in_use.size(), 1);
    EXPECT_FALSE(inUse(keys));
    EXPECT_EQ(global_settings.midi_actions.find(keys), nullptr) << "a controller that went takes its entries";

    // Plugged back: a new tab at the end.
    rig.midi.addPort(QStringLiteral("KV Keys"));
    // A new manager enumerates the ports afresh, so the refresh sees the keys again.
    MidiController::release();
    page->update_midi_device_list();
    EXPECT_EQ(tabs()->count(), 2);
    EXPECT_EQ(tabs()->tabText(1), QStringLiteral("KV Keys"));
}

TEST_F(Hardware, AtMostFiveTabs)
{
    // A different model in each identity reply makes each port a factory controller of its own.
    // With the test device that is six, one above the limit.
    const char* models[] = {"02010503", "02010603", "02020100", "02020200", "03010100"};
    for (int i = 0; i < 5; ++i) {
        const QString port = QStringLiteral("KV Extra %1").arg(i);
        rig.midi.addPort(port);
        rig.midi.setIdentityReply(port, QByteArray::fromHex(QByteArray("F07E010602002030") + models[i] + "00000000F7"), 1'000);
    }
    page = std::make_unique<Page>();
    EXPECT_EQ(tabs()->count(), Page::kMaxTabs);
    EXPECT_EQ(global_settings.midi_devices.size(), Page::kMaxTabs) << "a sixth controller is not in use";
    // A refresh finds the sixth controller again and must still leave it out.
    page->update_midi_device_list();
    EXPECT_EQ(tabs()->count(), Page::kMaxTabs);
    page->on__buttonAddMidi_clicked(); // four editors or more: nothing to add
    EXPECT_EQ(tabs()->count(), Page::kMaxTabs);
}

} // namespace
