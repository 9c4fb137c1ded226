// The main controller end to end inside one process: start-up order, the bus, the close
// handler and the ordered exit with the library's clean-up thread, over a fake library.
#include <gtest/gtest.h>

#include "app/bus/settings_categories.h"
#include "app/settings_manager.h"
#include "shell/MainController.h"
#include "shell/LibraryPort.h"
#include "shell/popup_connected.h"
#include "settings/settings_hardware_control.h"
#include "settings/settings_window.h"
#include "audio/BassControl.h"
#include "midi/MidiController.h"
#include "online/googleAnalytics.h"
#include "online/updateChecker.h"
#include "resources/resources.h"
#include "app/settings_panel.h"
#include "testkit/testkit.h"
#include "view/GUIView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QLabel>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>

using dj::main::MainController;
using kt::waitFor;

namespace {

// A library whose start-up load reports fixed percentages and whose clean-up "saves" a
// queue of tracks, asking the callback before each one.
struct FakeLibrary {
    QList<int> loadPercents{25, 50, 75};
    int queued = 0;
    int stepMs = 0;
    bool exists = true;
    std::atomic<QThread*> cleanupThread{nullptr};
    std::atomic<int> saved{0};
    std::atomic<bool> stoppedByCallback{false};
    int busConnections = 0;

    void install()
    {
        dj::main::LibraryPort port;
        port.load = [this](dj::main::ProgressCallback cb, void* ctx) {
            for (int p : loadPercents)
                cb(p, ctx);
        };
        port.connectBus = [this](QObject* engine) {
            if (engine)
                ++busConnections;
        };
        port.exists = [this] { return exists; };
        port.cleanup = [this](dj::main::ProgressCallback cb, void* ctx) {
            cleanupThread = QThread::currentThread();
            for (int i = 0; i < queued; ++i) {
                if (!cb(int(double(i) / queued * 100.0), ctx)) {
                    stoppedByCallback = true;
                    return;
                }
                if (stepMs)
                    QThread::msleep(stepMs);
                ++saved;
            }
            exists = false;
        };
        dj::main::setLibraryPort(port);
    }
    ~FakeLibrary() { dj::main::setLibraryPort({}); }
};

QString prefix()
{
    return QStringLiteral("Version: 1.0.104 build 4739 \n");
}

QDomDocument readConfig()
{
    QDomDocument doc;
    QFile f(dj::settings_manager::documentPath());
    if (f.open(QIODevice::ReadOnly))
        doc.setContent(&f);
    return doc;
}


} // namespace

class SpineController : public ::testing::Test {
protected:
    void SetUp() override
    {
        kelvra::initResources();
        dj::main::registerBusTypes();
        qputenv("KELVRA_AUTO_ANSWER_DIALOGS", "1");
        qputenv("KELVRA_AUDIO_DEVICE", "null"); // no device probing on a test machine
    }
    kt::TempHome home;
};

TEST_F(SpineController, StartUpRunsEveryStepInOrderAndWiresTheBus)
{
    FakeLibrary library;
    library.install();
    QStringList hits;
    dj::googleAnalytics::setHitObserver([&](const QString& hit) { hits << hit; });
    auto* c = new MainController(nullptr, nullptr);
    ASSERT_TRUE(c->show());

    const QStringList expected = {
        prefix() + "Loading settings...",
        prefix() + "Loading skin configuration...",
        prefix() + "Creating audio engine...",
        prefix() + "Loading audio database...",
        prefix() + "Loading audio database... 25%",
        prefix() + "Loading audio database... 50%",
        prefix() + "Loading audio database... 75%",
        prefix() + "Loading UI...",
        prefix() + "Initializing audio engine...",
        prefix() + "Loading MIDI controllers...",
        prefix() + "Checking for updates...",
    };
    EXPECT_EQ(c->splashHistory(), expected);

    // Pages by category: every one but effects, db, editor and (without "-debug") midi.
    auto* store = dj::settings_manager::instance();
    for (int cat = 0; cat < dj::kSettingsSlotCount; ++cat) {
        const bool wanted = QList<int>{0, 1, 3, 5, 6, 8, 10, 11, 12, 13}.contains(cat);
        EXPECT_EQ(store->getSettingsPannel(dj::SettingsCategory_enum(cat)) != nullptr, wanted) << "category " << cat;
    }
    auto* general = dynamic_cast<dj::settings_panel_group*>(store->getSettingsPannel(dj::SETTINGS_GENERAL));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->elements().size(), 1);

    dj::view::skin_view* window = c->skinWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);

    auto* engine = dj::audio::BassControl::getInstance();
    EXPECT_NE(engine->thread(), QThread::currentThread());
    EXPECT_EQ(engine->engineThread()->objectName(), QStringLiteral("Main audio controller"));
    // The mixer values once, the panel report, the outputs opened by init().
    EXPECT_TRUE(waitFor([&] { return engine->mixerValuesReceived() == 1 && engine->outputsOpen(); }, 2000));
    // The window's panel report is the first UI action the engine gets.
    EXPECT_TRUE(waitFor([&] { return engine->uiActionsReceived() >= 1; }, 2000));
    EXPECT_TRUE(hits.contains(QStringLiteral("screen:home")));
    EXPECT_EQ(c->updateCheckerObject()->checksStarted(), 1);
    EXPECT_EQ(library.busConnections, 1);
    EXPECT_TRUE(dj::midi::MidiController::getInstance()->isStarted());

    // A UI action of the window reaches the engine (queued, in its thread); the controller
    // ignores everything but "close". The window may send actions of its own meanwhile, so
    // only the arrival is checked.
    const int before = engine->uiActionsReceived();
    emit window->send_ui_action(dj::UI_about, 1, dj::control_value());
    EXPECT_TRUE(waitFor([&] { return engine->uiActionsReceived() >= before + 1; }, 2000));
    kt::spin(50);
    EXPECT_TRUE(store->get_property(dj::SETTINGS_GENERAL, QStringLiteral("resolution")).isEmpty());

    // An engine property reaches the window and the controller manager (the engine keeps
    // reporting on its own as well, so only the arrival is checked).
    const int toWindow = window->propertiesReceived();
    const int toControllers = dj::midi::MidiController::getInstance()->reportsReceived();
    QMetaObject::invokeMethod(engine, [engine] {
        emit engine->send_audio_property_changed(dj::AUDIOEnum(4), 1, QVariant(1.0));
    });
    EXPECT_TRUE(waitFor([&] { return window->propertiesReceived() > toWindow; }, 2000));
    EXPECT_TRUE(waitFor([&] { return dj::midi::MidiController::getInstance()->reportsReceived() > toControllers; }, 2000));

    delete c;
    dj::googleAnalytics::setHitObserver({});
    EXPECT_FALSE(dj::audio::BassControl::exists());
    EXPECT_FALSE(dj::midi::MidiController::exists());
}

TEST_F(SpineController, CloseStoresTheWindowSizeQuitsAndTheExitWritesTheSettingsLast)
{
    FakeLibrary library;
    library.queued = 20;
    library.stepMs = 5;
    library.install();
    auto* c = new MainController(nullptr, nullptr);
    ASSERT_TRUE(c->show());
    dj::view::skin_view* window = c->skinWindow();
    window->resize(1280, 800);

    emit window->send_ui_action(dj::UI_close, 0, dj::control_value());
    // The close handler runs queued, after the window's own handling.
    EXPECT_TRUE(dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, QStringLiteral("resolution")).isEmpty());
    EXPECT_FALSE(c->isClosing());
    EXPECT_TRUE(waitFor([&] { return c->isClosing(); }, 3000));
    EXPECT_EQ(dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, QStringLiteral("resolution")),
              QStringLiteral("1280*800"));

    QList<int> barValues;
    QObject::connect(&c->shutdownDialog(), &QObject::objectNameChanged, [] {});
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (c && c->shutdownDialog().isVisible())
            barValues << c->shutdownDialog().form()->progressBar->value();
    });
    sampler.start(5);

    ASSERT_FALSE(QFile::exists(dj::settings_manager::documentPath()));
    delete c;
    c = nullptr;
    sampler.stop();

    // The clean-up ran on a thread of its own and saved the whole queue while the GUI
    // thread kept processing events (the bar moved).
    EXPECT_NE(library.cleanupThread.load(), nullptr);
    EXPECT_NE(library.cleanupThread.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(library.saved.load(), 20);
    EXPECT_FALSE(library.stoppedByCallback.load());
    EXPECT_FALSE(barValues.isEmpty());

    // Settings written last, with the window size the close stored.
    EXPECT_FALSE(dj::settings_manager::exists());
    const QDomDocument doc = readConfig();
    ASSERT_EQ(doc.documentElement().tagName(), QStringLiteral("config"));
    EXPECT_EQ(doc.documentElement().firstChildElement(QStringLiteral("general"))
                  .firstChildElement(QStringLiteral("resolution")).text(),
              QStringLiteral("1280*800"));
}

TEST_F(SpineController, CancelDuringTheCleanUpStopsSavingButStillEnds)
{
    FakeLibrary library;
    library.queued = 400;
    library.stepMs = 5;
    library.install();
    auto* c = new MainController(nullptr, nullptr);
    ASSERT_TRUE(c->show());
    ShutdownProgress* dialog = &c->shutdownDialog();
    // Pressed while the GUI thread waits for the clean-up.
    QTimer::singleShot(200, [dialog] { dialog->form()->cancelPushButton->click(); });
    delete c;
    EXPECT_TRUE(library.stoppedByCallback.load());
    EXPECT_GT(library.saved.load(), 0);
    EXPECT_LT(library.saved.load(), 400);
    EXPECT_FALSE(dj::settings_manager::exists());
}

TEST_F(SpineController, NoticesOfTheStartUpReachTheUserOnceTheWindowShows)
{
    // The remembered skin is hostile: it is refused and another skin loads, without a word.
    const QString hostile = home.path() + "/hostile skin.xml";
    {
        QFile f(hostile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<skin texture=\"x.png\">" + QByteArray("<panel>").repeated(5000) + QByteArray("</panel>").repeated(5000) + "</skin>");
    }
    dj::settings_manager::instance()->set_property(dj::SETTINGS_SKIN, QStringLiteral("last-skin-xml"), hostile);

    // The library tells of a damaged database while it loads, before any window exists.
    FakeLibrary library;
    library.install();
    dj::main::LibraryPort port = dj::main::libraryPort();
    std::function<void(const QString&)> sink;
    QStringList pending{QStringLiteral("library notice at load")};
    port.setNoticeSink = [&](std::function<void(const QString&)> s) {
        sink = std::move(s);
        if (sink)
            for (const QString& t : std::exchange(pending, {}))
                sink(t);
    };
    dj::main::setLibraryPort(port);

    auto* c = new MainController(nullptr, nullptr);
    ASSERT_TRUE(c->show());
    ASSERT_EQ(c->notices().size(), 1) << c->notices().join('\n').toStdString();
    EXPECT_EQ(c->notices().at(0), "library notice at load");
    ASSERT_TRUE(sink);
    sink(QStringLiteral("a save failed"));
    EXPECT_EQ(c->notices().last(), "a save failed");

    // A hostile skin chosen later leaves the window as it is, without a word either.
    dj::view::skin_view* window = c->skinWindow();
    const int told = c->notices().size();
    c->receive_change_skin(hostile);
    EXPECT_EQ(c->skinWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(c->notices().size(), told);
    delete c;
    EXPECT_FALSE(sink) << "the controller stops the notices when it goes";
}

TEST_F(SpineController, ProgressCallbacksWithoutAController)
{
    EXPECT_TRUE(MainController::MySplashScreenProc(50, nullptr));
    EXPECT_TRUE(MainController::ShutdownProgressProc(50, nullptr));
}

TEST_F(SpineController, ACloseRequestedDuringStartUpRunsOnceTheWindowExists)
{
    FakeLibrary library;
    library.install();
    auto* c = new MainController(nullptr, nullptr);
    c->requestClose(); // a termination signal before the window was built
    ASSERT_TRUE(c->show());
    EXPECT_FALSE(c->isClosing());
    EXPECT_TRUE(waitFor([&] { return c->isClosing(); }, 3000));
    EXPECT_FALSE(dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, QStringLiteral("resolution")).isEmpty());
    delete c;
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/Documents/KELVRA 18/config.xml")));
}

TEST_F(SpineController, BusTypesTravelQueuedUnderTheirShortNames)
{
    for (const char* name : {"UIActionEnum", "control_value", "cfg_mixer"})
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;

    // A connection that names the short type, across threads, delivers the value whole.
    auto* engine = dj::audio::BassControl::getInstance();
    dj::view::GUIView window;
    ASSERT_TRUE(QObject::connect(&window, SIGNAL(send_ui_action(UIActionEnum,int,control_value)), engine,
                                 SLOT(received_ui_action(UIActionEnum,int,control_value))));
    const int before = engine->uiActionsReceived();
    dj::control_value v;
    v.number = 0.25;
    emit window.send_ui_action(dj::UI_about, 2, v);
    EXPECT_TRUE(waitFor([&] { return engine->uiActionsReceived() == before + 1; }, 2000));
    EXPECT_EQ(engine->lastUiAction(), int(dj::UI_about));
    dj::audio::BassControl::release();
}

TEST_F(SpineController, DebugOptionGivesTheHardwarePageATabAndItsControllerBannerShowsOverTheWindow)
{
    FakeLibrary library;
    library.install();
    auto* c = new MainController(nullptr, nullptr);
    c->setDebugOption(true);
    ASSERT_TRUE(c->show());
    auto* store = dj::settings_manager::instance();
    auto* hardware = dynamic_cast<dj::settings_hardware_control*>(store->getSettingsPannel(dj::SETTINGS_MIDI));
    ASSERT_NE(hardware, nullptr);

    store->show_settings_window(true);
    QStringList tabs;
    for (int i = 0; i < store->window()->panelCount(); ++i)
        tabs << store->window()->panelTitle(i);
    EXPECT_TRUE(tabs.contains(QStringLiteral("midi"))) << tabs.join(QLatin1Char(',')).toStdString();
    store->hide_settings_window(false);

    // A connected controller: the banner runs modally over the main window, then goes.
    QString shownName;
    QWidget* shownParent = nullptr;
    QTimer::singleShot(200, [&] {
        if (auto* banner = qobject_cast<popup_connected*>(QApplication::activeModalWidget())) {
            shownName = banner->form()->labelName->text();
            shownParent = banner->parentWidget();
        }
    });
    QElapsedTimer t;
    t.start();
    emit hardware->consoleConnected(QStringLiteral("Deck One"), QString());
    EXPECT_GE(t.elapsed(), 2900); // closed by its own timer
    EXPECT_EQ(shownName, QStringLiteral("DECK ONE"));
    EXPECT_EQ(shownParent, c->skinWindow());
    EXPECT_EQ(qobject_cast<popup_connected*>(QApplication::activeModalWidget()), nullptr);
    delete c;
}
