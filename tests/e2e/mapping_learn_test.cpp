// The whole program with "-debug" on a real display server (Xvfb), the controller engine on
// its test backend with the test device plugged: the user picks a mapping for the device on
// the mapping manager page, learns an entry on the hardware page (a touch of the device, then
// a click on deck 1's play button), and the device's control then plays deck 1.
// The deck plays on the sound layer's null device; screenshots go under the build folder.

#include "app/app_settings.h"
#include "app/FileUtils.h"
#include "app/settings_manager.h"
#include "app/settings_window_host.h"
#include "e2e_support.h"
#include "midi/backend/FakeHidBackend.h"
#include "midi/backend/FakeMidiBackend.h"
#include "resources/resources.h"
#include "settings/mapping_editor_common.h"
#include "settings/midi_controller_edit.h"
#include "settings/settings_hardware_control.h"
#include "settings/settings_mapping.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "shell/sound_hooks.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/dropzone_view.h"
#include "view/skin_view.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QUrl>
#include <QtTest/QTest>

#include <tuple>

#include <gtest/gtest.h>

using namespace dj;
using namespace e2e;

namespace {

const QString kPort = QStringLiteral("KV Test Control");

// Thirty seconds of the test kit's music on deck 1.
QString writeTrack(const QString& folder)
{
    kt::AudioFixtureShape shape;
    shape.seconds = 30;
    shape.signal = kt::AudioSignal::Music;
    const QString path = QDir(folder).filePath(QStringLiteral("music for deck one.wav"));
    return kt::writeTestWav(path, kt::musicSignal(shape), shape.rate, shape.channels, false) ? path : QString();
}

// The window as the display server shows it, or the whole screen it is on.
void screenshotOf(QWidget* window, const QString& file, bool wholeScreen = false)
{
    if (QScreen* screen = window->screen())
        screen->grabWindow(wholeScreen ? 0 : window->winId()).save(file);
}

QByteArray mapping(const QString& name, const QString& control, const QString& message, const QString& action)
{
    return QStringLiteral("<!DOCTYPE MidiML>\n<midi name=\"%1\" sysex=\"F07E0006020020300201040300000000F7\" "
                          "map-name=\"%2\" description=\"%2 of the test device\" version=\"1\">\n"
                          " <midi-device>\n  <control name=\"%3\"><input type=\"toggle\" message=\"%4\" min=\"0\" "
                          "max=\"7f\"/></control>\n </midi-device>\n <midi-map>\n  <map name=\"%3\" action=\"%5\"/>\n"
                          " </midi-map>\n</midi>\n")
        .arg(kPort, name, control, message, action.toHtmlEscaped())
        .toUtf8();
}

// Shows the settings window on the tab that holds the page (the page itself or a group of it).
void showPage(settings_panel* page)
{
    auto* store = settings_manager::instance();
    store->show_settings_window(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->window()->isVisible(); }, 5000));
    bool shown = false;
    for (QWidget* w = page; w && !shown; w = w->parentWidget())
        shown = store->window()->enableWindow(w);
    ASSERT_TRUE(shown) << "the page has no tab in the settings window";
}

// Presses the settings window's Ok and waits for the window to close.
void pressOk()
{
    auto* window = settings_manager::instance()->window();
    auto* ok = window->findChild<QPushButton*>(QStringLiteral("settings_ok"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << "Ok did not close the window";
}

TEST(EndToEnd, AMappingPickedAndLearnedFromTheTestDevicePlaysDeckOne)
{
    if (!g_servers.display)
        GTEST_SKIP() << g_servers.why.toStdString();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString shots = kt::binaryDir() + QStringLiteral("/tests/e2e-shots");
    QDir().mkpath(shots);

    kt::TempHome home;
    qputenv("KELVRA_AUTO_ANSWER_DIALOGS", "1");
    qputenv("KELVRA_AUDIO_DEVICE", "null");
    kelvra::initResources();
    dj::main::registerBusTypes();
    dj::main::installSoundHooks();
    dj::main::setLibraryPort(dj::main::defaultLibraryPort());

    // The test device on the controller engine's test backend (the clock is the system's).
    dj::midi::FakeMidiBackend midi;
    dj::midi::FakeHidBackend hid;
    const dj::midi::ControllerBackends previous = dj::midi::ControllerBackends::install({&midi, &hid, nullptr});
    midi.addPort(kPort);
    midi.setIdentityReply(kPort, QByteArray::fromHex("F07E0006020020300201040300000000F7"), 1'000);

    const QString folder = get_user_directory() + QStringLiteral("/midi");
    QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/test device.xml");
    const QString chosen = folder + QStringLiteral("/test device live.xml");
    for (const auto& [path, name, control, message, action] :
         {std::tuple{first, QStringLiteral("Studio"), QStringLiteral("CUE"), QStringLiteral("90 10 {value}"),
                     QStringLiteral("chann=1  action=cue_stop value=\"\"")},
          std::tuple{chosen, QStringLiteral("Live"), QStringLiteral("SYNC"), QStringLiteral("90 11 {value}"),
                     QStringLiteral("chann=1  action=sync value=\"\"")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mapping(name, control, message, action));
    }
    const QString track = writeTrack(home.path());
    ASSERT_FALSE(track.isEmpty());

    auto* controller = new dj::main::MainController(nullptr, nullptr);
    controller->setDebugOption(true);
    ASSERT_TRUE(controller->show());
    dj::view::skin_view* window = controller->skinWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    QList<QPair<int, int>> properties;
    QObject::connect(window, &dj::view::GUIView::send_audio_property_changed, window,
                     [&](AUDIOEnum p, int c, QVariant) { properties.append({int(p), c}); });
    auto reported = [&](AUDIOEnum p, int channel) { return properties.contains({int(p), channel}); };

    // The device answers as a factory controller: the hardware page has its editor.
    midi_controller_edit* editor = nullptr;
    console_id device;
    device.names << kPort;
    device.sysex = QStringLiteral("F07E0006020020300201040300000000F7");
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = settings_hardware_control::editorFor(device)) != nullptr; }, 10000));

    // Pick the "Live" mapping on the mapping manager page and confirm.
    auto* store = settings_manager::instance();
    auto* page = dynamic_cast<settings_mapping*>(store->getSettingsPannel(SETTINGS_MAPPING));
    ASSERT_NE(page, nullptr);
    showPage(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->mappingList().size() == 2; }, 10000));
    int live = -1;
    for (int i = 0; i < page->mappingList().size(); ++i)
        if (page->mappingList().at(i).map_name == QStringLiteral("Live"))
            live = i;
    ASSERT_GE(live, 0);
    page->form()->_mapping_table->selectRow(live);
    QTest::qWait(200);
    screenshotOf(store->window(), shots + QStringLiteral("/mapping_manager.png"));
    pressOk();
    EXPECT_EQ(editor->controls().keys(), QStringList{"SYNC"}) << "the device uses the mapping picked";

    // Learn an entry: the device's control, then deck 1's play button.
    auto* hardware = controller->hardwarePage();
    ASSERT_NE(hardware, nullptr);
    showPage(hardware);
    QTest::qWait(200);
    editor->form()->_learnMIDIMapPushButton->click();
    ASSERT_TRUE(global_settings.learn_mode);
    midi.sendShortBytes(kPort, 0xB0, 0x07, 0x7F);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->window()->isVisible(); }, 10000))
        << "after the device's message the settings window waits hidden for the skin";
    QTest::qWait(200);
    screenshotOf(window, shots + QStringLiteral("/mapping_learning.png"), true);
    auto* play = findWidget<dj::view::button_view>(window, [](auto* b) {
        return b->channel() == 1 && (b->getDefaultAction() == UI_play || b->getDefaultAction() == UI_play_pause);
    });
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->window()->isVisible(); }, 5000));
    EXPECT_FALSE(global_settings.learn_mode);
    const QList<ConsoleAction> entries = mapping::runtimeEntries(editor->consoleId());
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last().control.name, QStringLiteral("b0 07 7f"));
    EXPECT_EQ(entries.last().action, play->getDefaultAction());
    EXPECT_EQ(entries.last().channel, 1);
    pressOk();
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("b0 07 7f")) << "Ok wrote the mapping file";

    // A track on deck 1, standing still; the learned control starts it.
    auto* zone = findWidget<dj::view::dropzone_view>(window, [](auto* z) { return z->channel() == 1; });
    ASSERT_NE(zone, nullptr);
    const QPoint inWindow = zone->mapTo(window, zone->rect().center());
    QWidget* target = window->childAt(inWindow) ? window->childAt(inWindow) : window;
    const QPoint at = target->mapFrom(window, inWindow);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(track)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(AUDIO_loaded_file, 1); }, 20000)) << "deck 1 did not load";
    QTest::qWait(300);
    if (play->isChecked()) {
        QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !play->isChecked(); }, 5000));
    }
    properties.clear();
    midi.sendShortBytes(kPort, 0xB0, 0x07, 0x7F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported(AUDIO_play, 1); }, 10000)) << "the control did not start deck 1";
    EXPECT_TRUE(QTest::qWaitFor([&] { return play->isChecked(); }, 5000)) << "the play button does not light";
    QTest::qWait(200);
    screenshotOf(window, shots + QStringLiteral("/mapping_played.png"));

    delete controller;
    dj::main::removeSoundHooks();
    dj::main::setLibraryPort({});
    snd::shutdown();
    dj::midi::ControllerBackends::install(previous);
}

} // namespace
