// Learning an entry of the hardware page's mapping table editor from the controller and the
// skin, on the controller engine's test backend with the test device and the test skin.

#include "mapping_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
#include "midi/action_string.h"
#include "model/skin.h"
#include "settings/mapping_editor_common.h"
#include "settings/mapping_table_cells.h"
#include "settings/midi_controller_edit.h"
#include "settings/settings_hardware_control.h"
#include "settings/settings_window.h"
#include "view/button_view.h"
#include "view/skin_view.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace dj;
using dj::midi::MidiController;

namespace {

// Plays the learning round from both ends: an editor is put into learning, a MIDI message gives
// the entry its control, and a click on a skin button gives it its action. The fixture builds two
// simulated controllers with their settings editors and a visible skin before a test starts.
// Progress is read from shared state: global_settings.learn_mode, the visibility of the settings
// window, and the runtime entries stored per controller id. For a MIDI controller the message
// comes before the click, since taking the control is what hides the settings window; a HID
// controller goes straight to the click.
const QString kSecond = QStringLiteral("KV Second Control");

// Members are destroyed in reverse order, so context goes first and cuts its connections before
// the counters that the lambdas write to are gone; rig goes last.
struct Learning : ::testing::Test {
    mt::Rig rig;
    QTemporaryDir skinDir;
    std::unique_ptr<model::skin> doc;
    std::unique_ptr<view::skin_view> window;
    settings_hardware_control* page = nullptr;
    MidiController* manager = nullptr;
    midi_controller_edit* editor = nullptr;
    QList<QPair<int, int>> dispatched; // action, channel
    int learnedMessages = 0;
    QObject context;

    // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs, perhaps
    // with window and doc still null, which reset() accepts.
    void SetUp() override
    {
        rig.plugTestDevice();
        // Another factory controller (another model).
        rig.midi.addPort(kSecond);
        rig.midi.setIdentityReply(kSecond, QByteArray::fromHex("F07E0506020020300202010000000000F7"), 1'000);
        settings_window::install();
        auto* store = settings_manager::instance();
        // The page is made after both ports are plugged in and the second one's identity reply is
        // set, since two editors are expected as soon as the panel is registered.
        page = new settings_hardware_control(nullptr);
        store->register_settings_panel(SETTINGS_MIDI, page);
        ASSERT_EQ(settings_hardware_control::_midi_device_list_in_use.size(), 2)
            << "both test devices answer as a factory controller";
        editor = settings_hardware_control::editorFor(mt::testDevice());
        ASSERT_NE(editor, nullptr);

        manager = MidiController::getInstance();
        // With context as the receiver the lambda runs in this thread even if the signal is
        // emitted in another; it then arrives through the event loop, so tests wait for dispatched
        // to change.
        QObject::connect(manager, &MidiController::send_midi_action, &context,
                         [this](UIActionEnum a, int c, control_value) { dispatched.append({int(a), c}); });
        // Counts messages from either controller, which lets a test know that a message the editor
        // ignores has still passed through.
        QObject::connect(&global_settings, &app_settings::midi_control_learned, &context,
                         [this](console_id, qint32) { ++learnedMessages; });
        manager->Init();
        // The tests send bytes soon after SetUp, so both inputs have to be open before it returns.
        ASSERT_TRUE(rig.run([&] {
            return manager->inputThreadList().size() == 2 && rig.midi.openInputs(QString::fromLatin1(mt::kPort)) == 1
                && rig.midi.openInputs(kSecond) == 1;
        }));

        // The test skin, whose deck 1 play button is learned.
        QFile::copy(kt::sourceDir() + QStringLiteral("/tests/skin/data/test_skin.xml"),
                    skinDir.filePath(QStringLiteral("test_skin.xml")));
        QImage texture(64, 48, QImage::Format_ARGB32);
        texture.fill(Qt::darkGray);
        texture.save(skinDir.filePath(QStringLiteral("test_skin.png")));
        doc = std::make_unique<model::skin>();
        QString error;
        int line = 0, column = 0;
        ASSERT_TRUE(doc->load_xml(skinDir.filePath(QStringLiteral("test_skin.xml")), false, &error, &line, &column, false))
            << error.toStdString();
        // The view is given the raw doc pointer, so the document has to outlive it; TearDown
        // therefore drops the window first.
        window = std::make_unique<view::skin_view>(doc.get(), nullptr);
        window->show();
        // Learning hides this window while it waits for the skin, so it has to start out visible
        // for settingsShown() to tell the two stages apart.
        store->show_settings_window(true);
        ASSERT_TRUE(store->window()->isVisible());
    }

    void TearDown() override
    {
        window.reset();
        doc.reset();
    }

    view::button_view* playButton() const
    {
        // Searching by deck and default action keeps the tests independent of where the skin
        // places the button; null means that no button fits.
        for (auto* b : window->findChildren<view::button_view*>())
            if (b->channel() == 1 && b->getDefaultAction() == UI_play_pause)
                return b;
        return nullptr;
    }
    // Returns a list by value, so call it again after each step; an earlier result does not follow
    // later learning.
    QList<ConsoleAction> entries() const { return mapping::runtimeEntries(editor->consoleId()); }
    bool settingsShown() const { return settings_manager::instance()->window()->isVisible(); }
    void send(const QString& port, quint8 s, quint8 d1, quint8 d2) { rig.midi.sendShortBytes(port, s, d1, d2); }
};

TEST_F(Learning, AControllerMessageThenASkinClickGiveTheEntry)
{
    int announced = 0;
    // The comparison is evaluated before the +=, so a MIDI settings change adds 1 and another
    // category adds 0.
    QObject::connect(&global_settings, &app_settings::settings_changed, &context,
                     [&](SettingsCategory_enum c) { announced += c == SETTINGS_MIDI; });
    editor->on__learnMIDIMapPushButton_clicked();
    EXPECT_TRUE(global_settings.learn_mode);
    EXPECT_TRUE(settingsShown());
    auto* delegate = qobject_cast<MidiActionItemDelegate*>(editor->form()->_midi_table_widget->itemDelegate());
    ASSERT_NE(delegate->openCommandCell(), nullptr);
    EXPECT_TRUE(delegate->openCommandCell()->waiting()) << "the cell waits for the controller";
    EXPECT_EQ(delegate->openCommandCell()->combo(), nullptr);
    ASSERT_EQ(entries().size(), 1) << "no row was selected: a new entry";

    // Another controller's message is ignored; learning goes on.
    send(kSecond, 0xB0, 0x07, 0x7F);
    // The counter proves that the message came through. The spin after it gives a wrong reaction
    // time to show, because something that must not happen cannot be waited for.
    ASSERT_TRUE(rig.run([&] { return learnedMessages == 1; }));
    kt::spin(50);
    EXPECT_TRUE(entries().first().control.name.isEmpty());
    EXPECT_TRUE(settingsShown());
    EXPECT_TRUE(global_settings.learn_mode);

    send(QString::fromLatin1(mt::kPort), 0xB0, 0x07, 0x7F);
    ASSERT_TRUE(rig.run([&] { return !entries().first().control.name.isEmpty(); }));
    // The name is the message's three bytes in lower-case hex: B0, 07 and 7F.
    EXPECT_EQ(entries().first().control.name, QStringLiteral("b0 07 7f"));
    EXPECT_TRUE(editor->controls().contains(QStringLiteral("b0 07 7f")));
    EXPECT_EQ(editor->form()->_midi_table_widget->item(0, 0)->text(), QStringLiteral("b0 07 7f"));
    EXPECT_FALSE(settingsShown()) << "the skin is waited for";
    EXPECT_TRUE(global_settings.learn_mode) << "the cell's closing keeps learning on";
    EXPECT_EQ(delegate->openCommandCell(), nullptr);

    view::button_view* play = playButton();
    ASSERT_NE(play, nullptr);
    // Starts the count again, so the 1 expected below covers the click alone and not the steps
    // before it.
    announced = 0;
    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    const ConsoleAction learned = entries().first();
    EXPECT_EQ(learned.action, UI_play_pause);
    EXPECT_EQ(learned.channel, 1);
    // The status sits in the lowest byte: B0, then 07, then 7F pack to 0x7F07B0. The match gives
    // the third byte, 0x7F = 127, which cannot be confused with the -1 passed in.
    EXPECT_EQ(learned.control.inputs.first().message.match(0x7F07B0, -1), 127);
    EXPECT_EQ(editor->form()->_midi_table_widget->item(0, 1)->text(), get_string_from_midi_action(learned));
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(global_settings.learn_mode);
    EXPECT_TRUE(settingsShown());

    // The learned entry plays deck 1.
    dispatched.clear();
    // The bytes that taught the control now drive it. dispatched was emptied first, so nothing
    // recorded during learning can satisfy the wait.
    send(QString::fromLatin1(mt::kPort), 0xB0, 0x07, 0x7F);
    ASSERT_TRUE(rig.run([&] { return dispatched.contains({int(UI_play_pause), 1}); }));

    ASSERT_TRUE(editor->apply());
    EXPECT_TRUE(mt::readFile(editor->mappingPath()).contains("b0 07 7f"));
}

TEST_F(Learning, ASkinClickWithNoRowSelectedMakesANewEntry)
{
    editor->on__learnMIDIMapPushButton_clicked();
    editor->on__learnMIDIMapPushButton_clicked(); // a second press adds nothing
    ASSERT_EQ(entries().size(), 1);
    send(QString::fromLatin1(mt::kPort), 0x90, 0x24, 0x7F);
    // The window hiding is the sign that the control was taken and that learning has moved on to
    // the skin.
    ASSERT_TRUE(rig.run([&] { return !settingsShown(); }));
    // Dropping the selection between the two halves leaves the action without a target row, which
    // is the case tested here.
    editor->form()->_midi_table_widget->clearSelection();
    QTest::mouseClick(playButton(), Qt::LeftButton, Qt::NoModifier, playButton()->rect().center());
    ASSERT_EQ(entries().size(), 2);
    EXPECT_EQ(entries()[0].control.name, QStringLiteral("90 24 7f"));
    EXPECT_EQ(entries()[0].action, UI_nothing) << "the learned row keeps its action";
    EXPECT_EQ(entries()[1].action, UI_play_pause);
    EXPECT_TRUE(entries()[1].control.name.isEmpty()) << "the action goes to a new entry without a control";
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(entries()[1].conditions, (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(editor->form()->_midi_table_widget->currentRow(), 1);
    EXPECT_EQ(editor->form()->_midi_table_widget->currentColumn(), 1);
}

TEST_F(Learning, LearningEndsWithItsCellOrCancelAndLeavesNoConnectionBehind)
{
    // The waiting cell closed before the controller spoke.
    editor->on__learnMIDIMapPushButton_clicked();
    auto* delegate = qobject_cast<MidiActionItemDelegate*>(editor->form()->_midi_table_widget->itemDelegate());
    ASSERT_NE(delegate->openCommandCell(), nullptr);
    // This is the signal by which a delegate asks its view to close a cell, emitted by hand. When
    // a cell closes because its control arrived, learning goes on; closed while still waiting, it
    // ends learning.
    emit delegate->closeEditor(delegate->openCommandCell(), QAbstractItemDelegate::NoHint);
    EXPECT_FALSE(global_settings.learn_mode);
    EXPECT_FALSE(editor->isLearning());

    // The other controller's editor learns next: its messages and skin click reach it alone.
    midi_controller_edit* second = settings_hardware_control::_midi_device_list_in_use.at(0);
    // The order of the list is not relied on: whichever of the two is not editor belongs to the
    // other controller.
    if (second == editor)
        second = settings_hardware_control::_midi_device_list_in_use.at(1);
    ASSERT_NE(second, editor);
    second->on__learnMIDIMapPushButton_clicked();
    send(kSecond, 0xB0, 0x09, 0x7F);
    ASSERT_TRUE(rig.run([&] { return !settingsShown(); }));
    QTest::mouseClick(playButton(), Qt::LeftButton, Qt::NoModifier, playButton()->rect().center());
    const QList<ConsoleAction> theirs = mapping::runtimeEntries(second->consoleId());
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_EQ(theirs.first().control.name, QStringLiteral("b0 09 7f"));
    EXPECT_EQ(theirs.first().action, UI_play_pause);
    // The entry made by the first press outlives the learning that ended, still without a control
    // or an action.
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(entries().first().action, UI_nothing) << "the learning that ended took nothing";
    EXPECT_TRUE(entries().first().control.name.isEmpty());

    // The page's Cancel while the skin is waited for.
    editor->form()->_midi_table_widget->setCurrentCell(0, 1);
    editor->on__learnMIDIMapPushButton_clicked();
    send(QString::fromLatin1(mt::kPort), 0x90, 0x24, 0x7F);
    ASSERT_TRUE(rig.run([&] { return !settingsShown(); }));
    // This Cancel comes at the second stage, with the control taken and the window hidden, and has
    // to end learning just as closing the waiting cell did at the first.
    page->close_settings();
    EXPECT_FALSE(global_settings.learn_mode);
    EXPECT_FALSE(editor->isLearning());
}

TEST_F(Learning, AHidControllerLearnsOnlyTheAction)
{
    console_id pad;
    pad.names << QStringLiteral("KV Pad");
    pad.vid = 0x1234;
    pad.pid = 0x0001;
    pad.hid = true;
    ConsoleAction kept;
    kept.control.name = QStringLiteral("FADER");
    const QList<ConsoleAction> before = entries();
    // The editor has page as its Qt parent but lives on the stack. It is destroyed at the end of
    // the test and leaves the page's children then, so the page does not delete it a second time.
    midi_controller_edit hidEditor(pad, QString(), page);
    // The entries are stored after the editor was built, so its table is refilled by an explicit
    // update before a row can be selected.
    mapping::setRuntimeEntries(pad, {kept});
    hidEditor.update_midi_table();
    EXPECT_EQ(hidEditor.form()->_learnMIDIMapPushButton->text(), QStringLiteral("Learn action"));
    EXPECT_TRUE(hidEditor.form()->_debugPushButton->isHidden());

    hidEditor.form()->_midi_table_widget->setCurrentCell(0, 1);
    // No control message is waited for here, so the window is already hidden when the slot returns
    // and no rig.run is needed.
    hidEditor.on__learnMIDIMapPushButton_clicked();
    EXPECT_EQ(mapping::runtimeEntries(pad).size(), 1) << "the selected row learns";
    EXPECT_TRUE(global_settings.learn_mode);
    EXPECT_FALSE(settingsShown()) << "the skin is waited for at once";
    QTest::mouseClick(playButton(), Qt::LeftButton, Qt::NoModifier, playButton()->rect().center());
    const QList<ConsoleAction> learned = mapping::runtimeEntries(pad);
    ASSERT_EQ(learned.size(), 1);
    EXPECT_EQ(learned.first().action, UI_play_pause);
    EXPECT_EQ(learned.first().control.name, QStringLiteral("FADER")) << "the control stays";
    EXPECT_FALSE(global_settings.learn_mode);
    EXPECT_TRUE(settingsShown());
    EXPECT_EQ(entries().size(), before.size()) << "the MIDI controller's editor learned nothing";
}

} // namespace
