// Learning an entry of the hardware page's mapping table editor from the controller and the
// skin, on the controller engine's test backend with the test device and the test skin.

#include "mapping_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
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

const QString kSecond = QStringLiteral("KV Second Control");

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

    void SetUp() override
    {
        rig.plugTestDevice();
        // Another factory controller (another model).
        rig.midi.addPort(kSecond);
        rig.midi.setIdentityReply(kSecond, QByteArray::fromHex("F07E0506020020300202010000000000F7"), 1'000);
        settings_window::install();
        auto* store = settings_manager::instance();
        page = new settings_hardware_control(nullptr);
        store->register_settings_panel(SETTINGS_MIDI, page);
        ASSERT_EQ(settings_hardware_control::_midi_device_list_in_use.size(), 2)
            << "both test devices answer as a factory controller";
        editor = settings_hardware_control::editorFor(mt::testDevice());
        ASSERT_NE(editor, nullptr);

        manager = MidiController::getInstance();
        QObject::connect(manager, &MidiController::send_midi_action, &context,
                         [this](UIActionEnum a, int c, control_value) { dispatched.append({int(a), c}); });
        QObject::connect(&global_settings, &app_settings::midi_control_learned, &context,
                         [this](console_id, qint32) { ++learnedMessages; });
        manager->Init();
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
        window = std::make_unique<view::skin_view>(doc.get(), nullptr);
        window->show();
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
        for (auto* b : window->findChildren<view::button_view*>())
            if (b->channel() == 1 && b->getDefaultAction() == UI_play_pause)
                return b;
        return nullptr;
    }
    QList<ConsoleAction> entries() const { return mapping::runtimeEntries(editor->consoleId()); }
    bool settingsShown() const { return settings_manager::instance()->window()->isVisible(); }
    void send(const QString& port, quint8 s, quint8 d1, quint8 d2) { rig.midi.sendShortBytes(port, s, d1, d2); }
};

TEST_F(Learning, AControllerMessageThenASkinClickGiveTheEntry)
{
    editor->on__learnMIDIMapPushButton_clicked();
    EXPECT_TRUE(global_settings.learn_mode);
    auto* delegate = qobject_cast<MidiActionItemDelegate*>(editor->form()->_midi_table_widget->itemDelegate());
    ASSERT_NE(delegate->openCommandCell(), nullptr);
    EXPECT_TRUE(delegate->openCommandCell()->waiting()) << "the cell waits for the controller";
    ASSERT_EQ(entries().size(), 1) << "no row was selected: a new entry";

    // Another controller's message is ignored; learning goes on.
    send(kSecond, 0xB0, 0x07, 0x7F);
    ASSERT_TRUE(rig.run([&] { return learnedMessages == 1; }));
    kt::spin(50);
    EXPECT_TRUE(entries().first().control.name.isEmpty());
    EXPECT_TRUE(settingsShown());
    EXPECT_TRUE(global_settings.learn_mode);

    send(QString::fromLatin1(mt::kPort), 0xB0, 0x07, 0x7F);
    ASSERT_TRUE(rig.run([&] { return !entries().first().control.name.isEmpty(); }));
    EXPECT_EQ(entries().first().control.name, QStringLiteral("b0 07 7f"));
    EXPECT_TRUE(editor->controls().contains(QStringLiteral("b0 07 7f")));
    EXPECT_EQ(editor->form()->_midi_table_widget->item(0, 0)->text(), QStringLiteral("b0 07 7f"));
    EXPECT_FALSE(settingsShown()) << "the skin is waited for";
    ASSERT_NE(editor->learnBar(), nullptr);

    view::button_view* play = playButton();
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    const ConsoleAction learned = entries().first();
    EXPECT_EQ(learned.action, UI_play_pause);
    EXPECT_EQ(learned.channel, 1);
    EXPECT_EQ(learned.control.inputs.first().message.match(0x7F07B0, -1), 127);
    EXPECT_FALSE(global_settings.learn_mode);
    EXPECT_TRUE(settingsShown());
    EXPECT_EQ(editor->learnBar(), nullptr);

    // The learned entry plays deck 1.
    dispatched.clear();
    send(QString::fromLatin1(mt::kPort), 0xB0, 0x07, 0x7F);
    ASSERT_TRUE(rig.run([&] { return dispatched.contains({int(UI_play_pause), 1}); }));

    ASSERT_TRUE(editor->apply());
    EXPECT_TRUE(mt::readFile(editor->mappingPath()).contains("b0 07 7f"));
}

TEST_F(Learning, EscapeOrTheBarEndsLearningAndLeavesNoConnectionBehind)
{
    // Escape while the controller is waited for.
    editor->on__learnMIDIMapPushButton_clicked();
    editor->on__learnMIDIMapPushButton_clicked(); // a second press adds nothing
    EXPECT_EQ(entries().size(), 1);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(global_settings.learn_mode);
    EXPECT_FALSE(editor->isLearning());
    emit global_settings.control_learned(UI_sync, 2, control_value());
    emit global_settings.midi_control_learned(editor->consoleId(), 0x7F07B0);
    kt::spin(50);
    EXPECT_EQ(entries().first().action, UI_nothing) << "no connection was left";
    EXPECT_TRUE(entries().first().control.name.isEmpty());

    // The bar's Cancel while the skin is waited for.
    editor->form()->_midi_table_widget->selectRow(0);
    editor->on__learnMIDIMapPushButton_clicked();
    send(QString::fromLatin1(mt::kPort), 0x90, 0x24, 0x7F);
    ASSERT_TRUE(rig.run([&] { return editor->learnBar() != nullptr; }));
    EXPECT_EQ(entries().first().control.name, QStringLiteral("90 24 7f"));
    auto* cancel = editor->learnBar()->findChild<QPushButton*>(QStringLiteral("learnCancelButton"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(global_settings.learn_mode);
    EXPECT_TRUE(settingsShown());
    QTest::mouseClick(playButton(), Qt::LeftButton, Qt::NoModifier, playButton()->rect().center());
    EXPECT_EQ(entries().first().action, UI_nothing);
    EXPECT_EQ(entries().size(), 1);

    // Closing the waiting cell before the controller spoke; the page's Cancel.
    editor->on__learnMIDIMapPushButton_clicked();
    auto* delegate = qobject_cast<MidiActionItemDelegate*>(editor->form()->_midi_table_widget->itemDelegate());
    ASSERT_NE(delegate->openCommandCell(), nullptr);
    emit delegate->closeEditor(delegate->openCommandCell(), QAbstractItemDelegate::NoHint);
    EXPECT_FALSE(global_settings.learn_mode);
    editor->on__learnMIDIMapPushButton_clicked();
    page->close_settings();
    EXPECT_FALSE(global_settings.learn_mode);
}

} // namespace
