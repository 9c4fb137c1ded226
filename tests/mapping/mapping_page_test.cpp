// The mapping manager page: the header cache and the folder scan, the controller it lists,
// New, Duplicate, Delete and Import, Apply and the stored pairs, and the hand-over to mapping
// mode.

#include "mapping_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/MidiController.h"
#include "settings/MidiFinderThread.h"
#include "settings/mapping_editor_common.h"
#include "settings/midi_controller_edit.h"
#include "settings/settings_hardware_control.h"
#include "settings/settings_mapping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace dj;

namespace {

// The inner quotes are written as &quot; because the action attribute is itself delimited by
// double quotes; once the XML is read, the action ends in value="". The edit test later turns this
// chann=1 into chann=2 and looks for that text in the saved file.
QString entry(const char* control)
{
    return QStringLiteral("  <map name=\"%1\" action=\"chann=1  action=play_pause value=&quot;&quot;\"/>\n")
        .arg(QLatin1String(control));
}

// Both mapping files carry the same console_id but different controls, U in the user's file and F
// in the factory's. The control names an editor holds therefore tell which of the two mappings is
// loaded.
struct Page : ::testing::Test {
    // The rig comes first among the members, so its fake backends and application folder are in
    // place before any other member is built, and go only after the others are destroyed.
    mt::Rig rig;
    console_id id = mt::testDevice();
    // The fixture never deletes this pointer; it is handed to the settings manager in SetUp.
    settings_hardware_control* hardware = nullptr;
    std::unique_ptr<settings_mapping> page;
    QString user, factory;

    // The order counts: both files are written and the port is plugged before the hardware panel
    // is built, because the last assertion expects an editor for the device as soon as the panel
    // is registered.
    void SetUp() override
    {
        user = rig.userFolder() + QStringLiteral("/my ctl.xml");
        factory = rig.factoryFolder() + QStringLiteral("/factory ctl.xml");
        ASSERT_TRUE(mt::writeFile(user, mt::mappingFile(id, QStringLiteral("Mine"), mt::controlXml("U", "90 01 {value}"), entry("U"))));
        ASSERT_TRUE(mt::writeFile(factory, mt::mappingFile(id, QStringLiteral("Factory"), mt::controlXml("F", "90 02 {value}"), entry("F"))));
        rig.plugTestDevice();
        hardware = new settings_hardware_control(nullptr);
        settings_manager::instance()->register_settings_panel(SETTINGS_MIDI, hardware);
        ASSERT_NE(settings_hardware_control::editorFor(id), nullptr);
        page = std::make_unique<settings_mapping>();
    }
    // Destroys the page while the settings manager, the hooks and the backends still exist, since
    // the rig's destructor takes those away.
    void TearDown() override { page.reset(); }

    // Shows the page and waits for its list.
    void showPage()
    {
        // show() on a widget that is already visible does nothing, so the page is hidden first to
        // make each call a real showing.
        page->hide();
        page->show();
        waitForList();
    }
    void waitForList()
    {
        // Both conditions are needed: the scan must be over and the mapping frame must be the one
        // on display. isHidden() looks only at the frame's own flag, so parent widgets don't
        // affect it. A failed ASSERT leaves just this helper, and the calling test carries on.
        ASSERT_TRUE(kt::waitFor([&] { return !page->scanning() && !page->form()->mapping_frame->isHidden(); }, 10000));
        kt::spin(20);
    }
    // Compares canonical paths, so different spellings of one file match. A file that doesn't
    // exist has an empty canonical path: after a delete, -1 also shows that no listed row points
    // to a missing file.
    int rowOf(const QString& path) const
    {
        const QList<ConsoleMapping>& list = page->mappingList();
        for (int i = 0; i < list.size(); ++i)
            if (QFileInfo(list[i].path).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
                return i;
        return -1;
    }
    // Uses an index into mappingList() as a table row, so list and table must keep the same order.
    // An unlisted path gives row -1, which selects nothing.
    void select(const QString& path) { page->form()->_mapping_table->selectRow(rowOf(path)); }
    // The property is stored in encoded form, so tests must compare this decoded text and not the
    // raw value.
    QString storedPairs() const
    {
        return settings_hardware_control::decodeSetting(
            settings_manager::instance()->get_property(SETTINGS_MIDI, QStringLiteral("midi-device-map-pairs")));
    }
};

TEST_F(Page, HeaderCacheAndScanOrder)
{
    // Chosen to sort before "factory ctl.xml" although it is written later, so the expected order
    // can't come from the order of creation.
    const QString early = rig.factoryFolder() + QStringLiteral("/a early.xml");
    ASSERT_TRUE(mt::writeFile(early, mt::mappingFile(id, QStringLiteral("Early"), mt::controlXml("E", "90 03 7f"), QString())));
    console_id other;
    other.names << QStringLiteral("Other");
    // This name would sort first in the user's folder, but its root names another controller, so
    // the scan for id must drop it.
    ASSERT_TRUE(mt::writeFile(rig.userFolder() + QStringLiteral("/0 other.xml"),
                              mt::mappingFile(other, QStringLiteral("Other"), QString(), QString())));
    const QString deep = rig.userFolder() + QStringLiteral("/deep.xml");
    // The replace turns 5000 letters into 5000 nested, unclosed <a> elements. The root does name
    // the test controller, so the file is missing from the list because the document is refused,
    // not because the controller differs.
    ASSERT_TRUE(mt::writeFile(deep, QByteArray("<midi name=\"KV Test Control\">") + QByteArray(5000, 'x').replace('x', "<a>")));

    const QList<ConsoleMapping> list = MidiFinderThread::update_midi_list(id);
    QStringList names;
    for (const ConsoleMapping& m : list)
        names << m.map_name;
    EXPECT_EQ(names, (QStringList{"Early", "Factory", "Mine"})) << "factory files first, each folder in name order";
    EXPECT_TRUE(settings_mapping::get_mapping_from_path(deep).id.names.isEmpty()) << "a refused document has no identity";
    EXPECT_TRUE(settings_mapping::get_mapping_from_path(rig.userFolder() + QStringLiteral("/gone.xml")).path.isEmpty());
    // An id without names or sysex matches none of the files; it doesn't act as a wildcard.
    EXPECT_TRUE(MidiFinderThread::update_midi_list(console_id()).isEmpty());

    // A name that cannot be opened (a folder) is kept as such until its modification time moves.
    const QString odd = rig.userFolder() + QStringLiteral("/odd.xml");
    ASSERT_TRUE(QDir().mkdir(odd));
    // The folder's own time is kept so that it can be put on the file that replaces it. With an
    // equal time, the cached failure still counts as current.
    const QDateTime oddStamp = QFileInfo(odd).lastModified();
    EXPECT_TRUE(settings_mapping::get_mapping_from_path(odd).path.isEmpty());
    ASSERT_TRUE(QDir().rmdir(odd));
    ASSERT_TRUE(mt::writeFile(odd, mt::mappingFile(id, QStringLiteral("Odd"), QString(), QString())));
    QFile oddFile(odd);
    // setFileTime() works only on an open file, hence the open and close around each change of the
    // time.
    ASSERT_TRUE(oddFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(oddFile.setFileTime(oddStamp, QFileDevice::FileModificationTime));
    oddFile.close();
    EXPECT_TRUE(settings_mapping::get_mapping_from_path(odd).path.isEmpty()) << "served from the cache";
    ASSERT_TRUE(oddFile.open(QIODevice::ReadWrite));
    // Five seconds is a step that even a file system with coarse timestamps can show.
    ASSERT_TRUE(oddFile.setFileTime(oddStamp.addSecs(5), QFileDevice::FileModificationTime));
    oddFile.close();
    EXPECT_EQ(settings_mapping::get_mapping_from_path(odd).map_name, QStringLiteral("Odd"));

    // Served from the cache while the modification time stands; read again once it moves.
    const QDateTime stamp = QFileInfo(user).lastModified();
    // The scan above has already read this file as "Mine". Rewriting it moves its time, so the old
    // stamp is put back below; only then does the answer "Mine" prove that the cache was used.
    ASSERT_TRUE(mt::writeFile(user, mt::mappingFile(id, QStringLiteral("Renamed"), mt::controlXml("U", "90 01 7f"), QString())));
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(settings_mapping::get_mapping_from_path(QFileInfo(user).absoluteFilePath()).map_name, QStringLiteral("Mine"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(settings_mapping::get_mapping_from_path(QFileInfo(user).absoluteFilePath()).map_name, QStringLiteral("Renamed"));
}

TEST_F(Page, ListsTheConnectedControllerAndMarksTheMappingInUse)
{
    showPage();
    EXPECT_TRUE(page->currentController() == id);
    EXPECT_EQ(page->currentController().sysex, settings_hardware_control::factoryDeviceList().first().sysex)
        << "the controller as it is configured";
    EXPECT_TRUE(page->form()->device_selection_frame->isHidden()) << "one connected controller: no choice";
    ASSERT_EQ(page->mappingList().size(), 2);
    EXPECT_EQ(page->inUseRow(), rowOf(user)) << "the user's mapping is in use";
    EXPECT_EQ(page->controllerList().size(), 1);

    // A factory row is not edited in place or deleted, whatever its file's permissions; Edit
    // takes any file that can be written (its changes go to the user's copy).
    select(factory);
    EXPECT_FALSE(page->form()->_btnDelete->isEnabled());
    EXPECT_TRUE(page->form()->_btnEdit->isEnabled());
    QTableWidget* table = page->form()->_mapping_table;
    // Starting an edit on a text item would create a QLineEdit somewhere below the table.
    // findChild() searches all descendants, so a null result means no editor was opened.
    table->editItem(table->item(rowOf(factory), 0));
    EXPECT_EQ(table->findChild<QLineEdit*>(), nullptr);
    select(user);
    EXPECT_TRUE(page->form()->_btnDelete->isEnabled());
}

TEST_F(Page, ApplySwitchesTheMappingAndStoresThePairs)
{
    showPage();
    ASSERT_EQ(global_settings.midi_mappings.elements.size(), 2) << "the controller's header and the Master's; "
                                                                   "listing the mappings adds none";

    // Renaming the user's mapping in the table writes its root on Apply.
    QTableWidget* table = page->form()->_mapping_table;
    // The edited row is left unselected: the selection moves to the factory mapping before Apply.
    // One Apply thus has to do two jobs, write the pending texts of the user's row and switch the
    // controller to the selected mapping.
    const int mine = rowOf(user);
    // Column 0 goes to the map-name attribute and column 1 to the description.
    table->item(mine, 0)->setText(QStringLiteral("Renamed"));
    table->item(mine, 1)->setText(QStringLiteral("new words"));
    select(factory);
    page->apply_settings();
    const QByteArray written = mt::readFile(user);
    EXPECT_TRUE(written.contains("map-name=\"Renamed\""));
    EXPECT_TRUE(written.contains("description=\"new words\""));
    EXPECT_TRUE(written.contains("<control name=\"U\"")) << "nothing else of the file changes";

    const ConsoleMapping* used = global_settings.midi_mappings.find(id);
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(QFileInfo(used->path).canonicalFilePath(), QFileInfo(factory).canonicalFilePath());
    // Only F is left, so the factory mapping has replaced the user's controls and wasn't merged
    // with them.
    EXPECT_EQ(settings_hardware_control::editorFor(id)->controls().keys(), QStringList{"F"});
    // One item per header: the Master's default one names no file and no controller.
    QStringList items;
    // Rebuilds the expected text as "id;path" items joined by "|", in the order of the elements,
    // because the whole stored string is compared.
    for (const auto& e : global_settings.midi_mappings.elements)
        items << e.value.id.toString() + QLatin1Char(';') + e.value.path;
    EXPECT_EQ(storedPairs(), items.join(QLatin1Char('|')));
    EXPECT_TRUE(items.contains(id.toString() + QLatin1Char(';') + used->path)) << storedPairs().toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("&0&0&&0;error"))) << storedPairs().toStdString();

    // Applying again with the same mapping changes nothing.
    settings_manager::instance()->set_property(SETTINGS_MIDI, QStringLiteral("midi-device-map-pairs"), QString());
    page->apply_settings();
    EXPECT_TRUE(storedPairs().isEmpty());
}

// With no mapping in use at all, Apply switches no controller.
TEST_F(Page, ApplyWithNoMappingInUseSwitchesNothing)
{
    showPage();
    // The entries are emptied after the page has listed its mappings, so a row can still be
    // selected while nothing is recorded as in use. Apply must then leave the editor on U and add
    // no entry of its own.
    global_settings.update([](app_settings_values& v) { v.midi_mappings.elements.clear(); });
    select(factory);
    page->apply_settings();
    EXPECT_EQ(settings_hardware_control::editorFor(id)->controls().keys(), QStringList{"U"});
    EXPECT_TRUE(global_settings.midi_mappings.elements.isEmpty());
}

TEST_F(Page, NewAndDuplicateNumberTheirNamesAndNeverOverwriteAFile)
{
    // Builds mappings that carry nothing but a name, which is all the numbering is tested on here.
    const auto named = [](QStringList names) {
        QList<ConsoleMapping> list;
        for (const QString& n : names) {
            ConsoleMapping m;
            m.map_name = n;
            list << m;
        }
        return list;
    };
    // The next number follows the ones in use and doesn't fill gaps: 1 and 7 give 8, not 2. At
    // most two digits count, so "Mapping 123" is taken as 12 and gives 13, while 99 still gives
    // 100. A name without the space, or with a letter after it, counts for nothing and the result
    // is 1. Names with the other prefix are ignored, so "Mapping 9" doesn't affect "Duplicate 3",
    // which gives 4.
    const struct {
        QStringList names;
        const char* prefix;
        int number;
    } numbers[] = {
        {{}, "Mapping", 1},
        {{"Mapping 1", "Mapping 7"}, "Mapping", 8},
        {{"Mapping 123"}, "Mapping", 13},
        {{"Mapping1"}, "Mapping", 1},
        {{"Mapping 99"}, "Mapping", 100},
        {{"Duplicate", "Duplicate x"}, "Duplicate", 1},
        {{"Duplicate 3", "Mapping 9"}, "Duplicate", 4},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(settings_mapping::newMappingNumber(named(n.names), QLatin1String(n.prefix)), n.number)
            << n.names.join(QLatin1Char(',')).toStdString();

    showPage();
    // "Mapping 1.xml" belongs to another controller and is not listed: New passes it over.
    const QString taken = rig.userFolder() + QStringLiteral("/Mapping 1.xml");
    console_id stranger;
    stranger.names << QStringLiteral("Stranger");
    const QByteArray strangers = mt::mappingFile(stranger, QStringLiteral("Mapping 1"), QString(), QString());
    ASSERT_TRUE(mt::writeFile(taken, strangers));
    // The listed names, "Mine" and "Factory", lead to number 1. The file of that name exists, so
    // New must go on to 2 and leave the stranger's bytes unchanged.
    page->on__btnNew_pressed();
    EXPECT_EQ(mt::readFile(taken), strangers);
    const QString made = rig.userFolder() + QStringLiteral("/Mapping 2.xml");
    const ConsoleMapping fresh = settings_mapping::get_mapping_from_path(made);
    EXPECT_EQ(fresh.map_name, QStringLiteral("Mapping 2"));
    EXPECT_EQ(fresh.description, QStringLiteral("New mapping for KV Test Control"));
    EXPECT_TRUE(fresh.id == id);
    // The new mapping is at the end of the list as soon as New returns; there is no wait for a
    // scan in between.
    EXPECT_EQ(page->mappingList().last().map_name, QStringLiteral("Mapping 2"));

    select(factory);
    page->on__btnDuplicate_pressed();
    // The source is a factory mapping, yet the copy goes to the user's folder and has to be
    // writable.
    const QString copy = rig.userFolder() + QStringLiteral("/Duplicate 1.xml");
    const QByteArray duplicated = mt::readFile(copy);
    EXPECT_TRUE(duplicated.contains("map-name=\"Duplicate 1\""));
    EXPECT_TRUE(duplicated.contains("<control name=\"F\"")) << "everything of the source";
    EXPECT_TRUE(mapping::mappingWritable(copy));
}

TEST_F(Page, ImportTakesACopyAndDeleteNeverLeavesTheUsersFolder)
{
    showPage();
    console_id stranger;
    stranger.names << QStringLiteral("Stranger");
    const QString foreign = rig.home.path() + QStringLiteral("/foreign.xml");
    ASSERT_TRUE(mt::writeFile(foreign, mt::mappingFile(stranger, QStringLiteral("F"), QString(), QString())));
    // Each press of Import takes one path from this queue, so a path is added before each press,
    // even when the same file is chosen again.
    rig.files << foreign;
    page->on__btnImport_pressed();
    ASSERT_EQ(rig.boxes.size(), 1);
    EXPECT_EQ(rig.boxes[0].text, QStringLiteral("XML file does not corespond to the currently selected device!"));
    EXPECT_FALSE(QFile::exists(rig.userFolder() + QStringLiteral("/foreign.xml")));

    const QString source = rig.home.path() + QStringLiteral("/shared.xml");
    const QByteArray text = mt::mappingFile(id, QStringLiteral("Shared"), mt::controlXml("S", "90 05 {value}"), QString());
    ASSERT_TRUE(mt::writeFile(source, text));
    rig.files << source;
    page->on__btnImport_pressed();
    EXPECT_EQ(rowOf(source), -1) << "the list holds the copy, never the file chosen";
    const QString copy = rig.userFolder() + QStringLiteral("/shared.xml");
    // The row is looked up before waitForList(), so the copy has to be listed already when Import
    // returns.
    const int row = rowOf(copy);
    ASSERT_GE(row, 0);
    waitForList();

    // Delete right after the import: the copy goes, the source stays.
    select(copy);
    // Picks the button by its role, not by its label or a standard code. Setting an answer
    // replaces the rig's default, which would click the escape button and so cancel the delete.
    rig.answer = [](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::AcceptRole)
                b->click();
        return 0;
    };
    page->on__btnDelete_pressed();
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(mt::readFile(source), text);
    EXPECT_EQ(rowOf(copy), -1);

    // Importing onto an existing name asks first; No leaves everything as it was.
    rig.files << source;
    page->on__btnImport_pressed();
    waitForList();
    rig.answer = [](QDialog& d) { return mt::clickBox(d, QMessageBox::No); };
    // The marker text isn't a mapping at all; it is there so that any overwriting of the copy
    // would show.
    ASSERT_TRUE(mt::writeFile(copy, "kept"));
    rig.files << source;
    page->on__btnImport_pressed();
    EXPECT_EQ(mt::readFile(copy), QByteArray("kept"));

    // A factory mapping is never deleted; Cancel deletes nothing.
    rig.answer = nullptr;
    select(factory);
    page->on__btnDelete_pressed();
    EXPECT_TRUE(QFile::exists(factory));
    select(user);
    page->on__btnDelete_pressed();
    EXPECT_TRUE(QFile::exists(user)) << "the box's escape button is Cancel";
}

// The mark of the mapping in use stays on that mapping's row when Delete removes a row
// above it, and goes when the mapping in use itself is deleted.
TEST_F(Page, DeleteKeepsTheInUseMarkOnTheMappingInUse)
{
    // The names are chosen by sort order. With factory files first, the rows are factory 0, "a
    // first" 1, "my ctl" 2 and "z last" 3. Deleting "a first" must move the mark from 2 to 1, and
    // deleting "z last" must leave it at 1.
    const QString above = rig.userFolder() + QStringLiteral("/a first.xml");
    const QString below = rig.userFolder() + QStringLiteral("/z last.xml");
    ASSERT_TRUE(mt::writeFile(above, mt::mappingFile(id, QStringLiteral("First"), QString(), QString())));
    ASSERT_TRUE(mt::writeFile(below, mt::mappingFile(id, QStringLiteral("Last"), QString(), QString())));
    showPage();
    ASSERT_EQ(page->mappingList().size(), 4);
    ASSERT_EQ(page->inUseRow(), rowOf(user));
    ASSERT_LT(rowOf(above), rowOf(user));
    rig.answer = [](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::AcceptRole)
                b->click();
        return 0;
    };
    // Gives the file name behind the mark, so the check follows the mapping and not a row number
    // that shifts. A row of -1 or one past the end gives an empty string instead of an
    // out-of-range access.
    const auto inUsePath = [&] {
        const int row = page->inUseRow();
        return row < 0 || row >= page->mappingList().size() ? std::string() : QFileInfo(page->mappingList().at(row).path).fileName().toStdString();
    };
    const std::string inUse = QFileInfo(user).fileName().toStdString();
    for (const QString& gone : {above, below}) {
        SCOPED_TRACE(gone.toStdString());
        select(gone);
        page->on__btnDelete_pressed();
        ASSERT_FALSE(QFile::exists(gone));
        EXPECT_EQ(inUsePath(), inUse);
    }
    select(user);
    page->on__btnDelete_pressed();
    ASSERT_FALSE(QFile::exists(user));
    EXPECT_EQ(page->inUseRow(), -1) << "no listed mapping is in use";
}

TEST_F(Page, WithTwoControllersTheOneChosenStaysListedAfterAnImport)
{
    const QString port = QStringLiteral("KV Second Control");
    rig.midi.addPort(port);
    rig.midi.setIdentityReply(port, QByteArray::fromHex("F07E0506020020300202010000000000F7"), 1'000);
    // The port was added after SetUp had built the panel. The MIDI controller is therefore
    // released and the device list refreshed before the second device is expected among those in
    // use.
    midi::MidiController::release();
    hardware->update_midi_device_list();
    ASSERT_EQ(settings_hardware_control::_midi_device_list_in_use.size(), 2);
    // showPage() can't be used here: it waits for the mapping frame, and with two controllers the
    // page first asks which one to list.
    page->hide();
    page->show();
    EXPECT_FALSE(page->form()->device_selection_frame->isHidden()) << "two controllers: the choice";
    ASSERT_EQ(page->controllerList().size(), 2);
    // The controller is found by its port name, so the test doesn't depend on the order of the
    // list.
    int second = -1;
    for (int i = 0; i < page->controllerList().size(); ++i)
        if (page->controllerList().at(i).names.contains(port))
            second = i;
    ASSERT_GE(second, 0);
    page->form()->_device_table->setCurrentCell(second, 0);
    page->on__btnSelectOK_pressed();
    waitForList();
    const console_id chosen = page->currentController();
    EXPECT_TRUE(chosen.names.contains(port));

    // The file carries the identity of the controller chosen; a file for a different one would be
    // turned down, as the import test shows.
    console_id secondId = chosen;
    const QString source = rig.home.path() + QStringLiteral("/second.xml");
    ASSERT_TRUE(mt::writeFile(source, mt::mappingFile(secondId, QStringLiteral("Second"),
                                                      mt::controlXml("S", "90 05 {value}"), QString())));
    rig.files << source;
    page->on__btnImport_pressed();
    waitForList();
    EXPECT_TRUE(page->currentController().names.contains(port));
    EXPECT_GE(rowOf(rig.userFolder() + QStringLiteral("/second.xml")), 0) << "the imported mapping is listed";
    // The user's file still exists, so -1 here means that it was left out of the list, not that
    // its path failed to resolve.
    EXPECT_EQ(rowOf(user), -1) << "the first controller's mappings are not";
}

TEST_F(Page, AControllerWithoutAnEditorIsToldNotCrashed)
{
    console_id lone;
    lone.names << QStringLiteral("Lone");
    const QString file = rig.userFolder() + QStringLiteral("/lone.xml");
    ASSERT_TRUE(mt::writeFile(file, mt::mappingFile(lone, QStringLiteral("Lone"), mt::controlXml("L", "90 01 7f"), QString())));
    // Lists the controller directly, as it was never plugged in and so can't be reached through
    // the page's own choice. Its mapping is listed, but no editor stands behind it.
    page->listMappingsOf(lone);
    waitForList();
    ASSERT_EQ(page->mappingList().size(), 1);
    page->form()->_mapping_table->selectRow(0);
    page->apply_settings();
    page->on__btnNew_pressed();
    // Apply and New each show one box, and New gives up before it creates a file.
    ASSERT_EQ(rig.boxes.size(), 2);
    EXPECT_TRUE(rig.boxes[0].text.contains(QStringLiteral("not connected")));
    EXPECT_FALSE(QFile::exists(rig.userFolder() + QStringLiteral("/Mapping 1.xml")));
}

TEST_F(Page, EditHandsAWorkingSetToMappingModeAndSavesItOnOk)
{
    showPage();
    MappingData* handed = nullptr;
    // global_settings outlives the test. The connection ends with this object, which is declared
    // after handed and so destroyed before it; the lambda can't write to a dead variable, even
    // when an ASSERT ends the test early.
    QObject context;
    QObject::connect(&global_settings, &app_settings::mapping_mode_changed, &context,
                     [&](MappingData* d) { handed = d; });
    select(user);
    page->on__btnEdit_pressed();
    ASSERT_NE(handed, nullptr);
    EXPECT_TRUE(global_settings.learn_mode);
    EXPECT_TRUE(handed->device == id);
    ASSERT_EQ(handed->actions.size(), 1);
    MappingData* first = handed;
    page->on__btnEdit_pressed();
    EXPECT_EQ(handed, first) << "a second Edit is ignored";

    // The change is made in the page's own working set, through the pointer handed over. The
    // signal with true then stands for OK and has the set written to the file.
    handed->actions.first().channel = 2;
    emit global_settings.mapping_mode_finished(true);
    EXPECT_FALSE(global_settings.learn_mode);
    // The working set is gone once mapping mode ends, so pointers kept from before must not be
    // used again; the steps below fetch it anew from workingSet().
    EXPECT_EQ(page->workingSet(), nullptr);
    EXPECT_TRUE(mt::readFile(user).contains("chann=2"));
    // The user's mapping is the one in use, so the saved channel must reach the running entries
    // too, not just the file.
    EXPECT_EQ(mapping::runtimeEntries(id).first().channel, 2) << "the mapping in use takes the change";

    // Cancel saves nothing; a factory mapping is saved as the user's copy.
    waitForList();
    select(factory);
    page->on__btnEdit_pressed();
    ASSERT_NE(page->workingSet(), nullptr);
    page->workingSet()->actions.first().channel = 2;
    emit global_settings.mapping_mode_finished(false);
    EXPECT_FALSE(mt::readFile(factory).contains("chann=2"));
    waitForList();
    select(factory);
    page->on__btnEdit_pressed();
    page->workingSet()->actions.first().channel = 2;
    // The text is taken just before the save, so the comparison shows that OK leaves the factory
    // file untouched byte for byte. The change goes to a file of the same name in the user's
    // folder.
    const QByteArray factoryText = mt::readFile(factory);
    emit global_settings.mapping_mode_finished(true);
    EXPECT_EQ(mt::readFile(factory), factoryText);
    EXPECT_TRUE(mt::readFile(rig.userFolder() + QStringLiteral("/factory ctl.xml")).contains("chann=2"));
}

} // namespace
