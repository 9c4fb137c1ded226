/*
 * Brings the program up, joins its parts by signals and takes them down again. show() builds the
 * first settings pages, the skin, engine, library, main window and controllers in that order in
 * the GUI thread, pumping events between steps through the splash messages. Closing, whether by a
 * UI action, an installed update or requestClose(), goes through one slot that saves the window
 * size and ends the event loop. The destructor then frees the parts in a fixed order and starts
 * the object's own thread, whose only work is the library's clean-up.
 */
#include "shell/MainController.h"
#include "shell/settings_engine_links.h"

#include "app/helpers.h"
#include "app/MessageBoxProvider.h"
#include "app/dialog_styles.h"
#include "app/bus/settings_categories.h"
#include "app/settings_manager.h"
#include "shell/QtGenericApplication.h"
#include "app/SplashScreen.h"
#include "shell/popup_connected.h"
#include "app/version.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/effects/EffectConfig.h"
#include "audio/ui/effects/FilterSettingsPane.h"
#include "audio/device/ConsoleDetect.h"
#include "settings/settings_audio.h"
#include "shell/LibraryPort.h"
#include "midi/MidiController.h"
#include "model/skin.h"
#include "online/googleAnalytics.h"
#include "settings/settings_connect.h"
#include "online/updateChecker.h"
#include "settings/settings_about.h"
#include "settings/settings_browser.h"
#include "settings/settings_general_ui.h"
#include "settings/settings_hardware_control.h"
#include "settings/settings_keyboard_control.h"
#include "settings/settings_mapping.h"
#include "settings/settings_mixer_ui.h"
#include "settings/settings_record_ui.h"
#include "settings/settings_skin_ui.h"
#include "shell/browser_services.h"
#include "app/settings_panel.h"
#include "settings/settings_window.h"
#include "view/GUIView.h"
#include "view/engine_feed.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace dj::main {

// A queued signal stores copies of its arguments by meta-type, so these types must be known before
// such a connection delivers. Registering one again gives the same id, which lets
// receive_change_skin() call this each time.
void registerBusTypes()
{
    qRegisterMetaType<dj::UIActionEnum>("UIActionEnum");
    qRegisterMetaType<dj::control_value>("control_value");
    qRegisterMetaType<dj::cfg_mixer>("cfg_mixer");
}

namespace {
// The controller engine's device list, as the sound-card check of a controller reads it.
QVector<dj::audio::MidiIdentity> controllerDevices()
{
    QVector<dj::audio::MidiIdentity> list;
    // The manager belongs to the GUI thread; another thread only reads the list it has.
    if (QThread::currentThread() != QCoreApplication::instance()->thread() && !dj::midi::MidiController::exists())
        return list;
    for (const dj::midi::MidiDevice& d : dj::midi::MidiController::getInstance()->enum_midi_device_names())
        if (!d.id.hid)
            list.append(dj::audio::MidiIdentity{d.id.names.value(0), d.id.sysex});
    return list;
}
} // namespace

void connectControllerProbes()
{
    dj::audio::ConsoleDetect::setMidiSource(&controllerDevices);
    dj::model::skin::set_console_probe([](const QString& usbIds) {
        return dj::audio::ConsoleDetect::isConsolePresent(usbIds);
    });
}

namespace {
QtGenericApplication* genericApp()
{
    return qobject_cast<QtGenericApplication*>(QCoreApplication::instance());
}
} // namespace

QString MainController::splashPrefix()
{
    return QStringLiteral("Version: %1 \n").arg(QString::fromLatin1(dj::kApplicationVersion));
}

// The thread object belongs to the thread that creates it, not to the one that executes run().
// That difference is what makes the default connections to its own slots and to m_shutdown queued
// when run() emits.
MainController::MainController(dj::common::SplashScreen* splash, QWidget* parent)
    : QThread(parent)
    , m_splash(splash)
    , m_debugOption(QCoreApplication::arguments().contains(QStringLiteral("-debug")))
{
    m_checker = new dj::common::updateChecker();

    // C1 to C3: emitted in the clean-up thread, delivered queued in the GUI thread.
    connect(this, &MainController::sendShutdownProgress, &m_shutdown, &ShutdownProgress::SetProgress);
    connect(this, &MainController::sendDatabaseBeginUnload, this, &MainController::databaseBeginUnload);
    connect(this, &MainController::sendDatabaseEndUnload, this, &MainController::databaseEndUnload);
    // C4 to C6
    auto* analytics = dj::googleAnalytics::getInstance();
    connect(this, &MainController::sendScreen, analytics, &dj::googleAnalytics::setScreen);
    connect(this, &MainController::sendNotification, analytics, &dj::googleAnalytics::setNotification);
    connect(this, &MainController::sendNotificationWithLabel, analytics,
            &dj::googleAnalytics::setNotificationWithLabel);
}

void MainController::showSplashMessage(QString text)
{
    const QString message = splashPrefix() + text;
    m_splashHistory << message;
    qDebug().noquote() << "kelvra: start-up:" << text;
    if (m_splash)
        m_splash->showMessage(message, Qt::AlignLeft | Qt::AlignBottom, Qt::white);
    // Start-up keeps the GUI thread busy, so the splash gets its paint events when they are pumped
    // here. Other queued events run at this point too, so slots can be entered while show() is
    // half done.
    QCoreApplication::processEvents();
}

// Called by the library's load with the controller as context, which show() passes along with it.
// At 42 percent the message ends in "42%". It returns true in every case, so it never asks the
// load to stop; a null context just shows nothing.
bool MainController::MySplashScreenProc(int percent, void* context)
{
    auto* self = static_cast<MainController*>(context);
    if (!self)
        return true;
    const QString message = splashPrefix() + tr("Loading audio database...") + QLatin1Char(' ')
        + QString::number(percent) + QLatin1Char('%');
    self->m_splashHistory << message;
    if (self->m_splash)
        self->m_splash->showMessage(message, Qt::AlignLeft | Qt::AlignBottom, Qt::white);
    QCoreApplication::processEvents();
    return true;
}

// Has to run in the GUI thread, since it builds widgets throughout. The view and the controllers
// are connected before engine->init() and controllers->Init() set those parts going, so signals
// sent from there already have receivers.
bool MainController::show()
{
    dj::settings_window::install();
    settings_manager* store = settings_manager::instance();

    emit sendScreen(QStringLiteral("home"));

    // ---- settings pages --------------------------------------------------------------
    showSplashMessage(tr("Loading settings..."));
    dj::audio::QVXManager::getInstance()->Init();
    connectControllerProbes();
    auto* audioPage = new dj::audio::settings_audio(nullptr);
    store->register_settings_panel(SETTINGS_AUDIO, audioPage);
    auto* connectPage = new dj::settings_connect(nullptr);
    auto* generalPage = new dj::settings_general_ui(nullptr);
    auto* mixerPage = new dj::settings_mixer_ui(nullptr);
    auto* recordPage = new dj::audio::settings_record_ui(nullptr);
    auto* skinPage = new dj::settings_skin_ui(nullptr);
    store->register_settings_panel(SETTINGS_SKIN, skinPage);
    // Queued because the slot deletes the main window: the page's handler that emitted the signal
    // finishes first.
    connect(skinPage, &dj::settings_skin_ui::skin_changed, this, &MainController::receive_change_skin,
            Qt::QueuedConnection); // S1

    // ---- skin document, remaining pages ----------------------------------------------
    showSplashMessage(tr("Loading skin configuration..."));
    m_skin = new dj::model::skin();
    m_skin->load_skin();
    auto* generalGroup = new dj::settings_panel_group(nullptr);
    generalGroup->add_element(generalPage);
    store->register_settings_panel(SETTINGS_CONNECT, connectPage);
    store->register_settings_panel(SETTINGS_GENERAL, generalGroup);
    auto* recordGroup = new dj::settings_panel_group(nullptr);
    recordGroup->add_element(recordPage);
    store->register_settings_panel(SETTINGS_RECORD, recordGroup);
    store->register_settings_panel(SETTINGS_MIXER, mixerPage);
    auto* browserPage = new dj::settings_browser(nullptr);
    store->register_settings_panel(SETTINGS_BROWSER, browserPage);
    auto* aboutPage = new dj::settings_about(m_checker, nullptr);
    store->register_settings_panel(SETTINGS_ABOUT, aboutPage);

    if (auto* window = qobject_cast<dj::settings_window*>(store->window())) { // S2
        connect(aboutPage, &dj::settings_about::set_apply_button_enable, window,
                &dj::settings_window::receive_apply_button_enable);
    }
    // Qt runs direct slots in the order they were connected: get_update() first and
    // show_about_window() after it.
    connect(this, &MainController::get_update, aboutPage, &dj::settings_about::get_update);              // S3
    connect(this, &MainController::get_update, aboutPage, &dj::settings_about::show_about_window);       // S4
    connect(m_checker, &dj::common::updateChecker::new_version_found, aboutPage,
            &dj::settings_about::show_update_button);                                                   // S5
    // Connected after the about page's slot, since this one can block in a modal box; the page has
    // been told by then.
    connect(m_checker, &dj::common::updateChecker::new_version_found, this,
            &MainController::show_update_popup);                                                        // S6
    // install_update() only asks the event loop to end and then returns, so the about page's slot
    // after it still runs.
    connect(m_checker, &dj::common::updateChecker::setup_downloaded, this,
            &MainController::install_update);                                                           // S7
    connect(m_checker, &dj::common::updateChecker::setup_downloaded, aboutPage,
            &dj::settings_about::hide_update_button);                                                   // S8
    connect(m_checker, &dj::common::updateChecker::transfer_progress, aboutPage,
            &dj::settings_about::update_progress_bar);                                                  // S9
    connect(m_checker, &dj::common::updateChecker::send_error, aboutPage,
            &dj::settings_about::error_received);                                                       // S10

    // ---- audio engine ------------------------------------------------------------------
    showSplashMessage(tr("Creating audio engine..."));
    auto* engine = dj::audio::BassControl::getInstance();
    dj::MessageBoxProvider::instance()->serve(engine); // the engine's questions as boxes
    linkSettingsToEngine(mixerPage, audioPage, engine); // S11 to S13

    // ---- library -----------------------------------------------------------------------
    showSplashMessage(tr("Loading audio database..."));
    // Calling an empty std::function throws, so the port is tested first. The load runs in this
    // thread and pumps events through the callback.
    if (libraryPort().load)
        libraryPort().load(&MainController::MySplashScreenProc, this);

    // ---- main window -------------------------------------------------------------------
    showSplashMessage(tr("Loading UI..."));
    m_view = new dj::view::skin_view(m_skin, nullptr);
    // The view must have taken all it needs in its constructor, because the document is gone from
    // here on.
    delete m_skin;
    m_skin = nullptr;
    qRegisterMetaType<dj::UIActionEnum>("UIActionEnum");
    qRegisterMetaType<dj::control_value>("control_value");
    connect(m_view, &dj::view::GUIView::send_ui_action, engine, &dj::audio::BassControl::received_ui_action); // S14
    connect(engine, &dj::audio::BassControl::send_audio_property_changed, m_view,
            &dj::view::GUIView::received_audio_property_changed);                                       // S15
    connect(engine, &dj::audio::BassControl::send_error, m_view, &dj::view::GUIView::received_error);    // S16
    // The display widgets take the engine's 33 ms position and meter reports and read the
    // decks' positions between two reports without waiting on a loading deck.
    auto* feed = dj::view::engine_feed::instance();
    connect(engine, &dj::audio::BassControl::send_audio_position_changed, feed,
            &dj::view::engine_feed::received_audio_position_changed);
    connect(engine, &dj::audio::BassControl::send_audio_visuals_changed, feed,
            &dj::view::engine_feed::received_audio_visuals_changed);
    // The reader captures the engine as a bare pointer, so the destructor replaces it with an
    // empty one before the engine is released.
    feed->setPositionReader([engine](int deck, double& seconds) { return engine->tryDeckSecondPosition(deck, seconds); });
    m_view->updatePanels();

    showSplashMessage(tr("Initializing audio engine..."));
    // Runs after the view and the feed are connected, so that what it reports can reach them.
    engine->init();
    loadCustomEffects(engine);

    // ---- controllers -------------------------------------------------------------------
    showSplashMessage(tr("Loading MIDI controllers..."));
    // Without -debug the page is built and connected but not registered with the settings store,
    // so it stays with the controller; m_hardwareRegistered tells the destructor whether to delete
    // it.
    m_hardwarePage = new dj::settings_hardware_control(nullptr);
    if (m_debugOption) {
        store->register_settings_panel(SETTINGS_MIDI, m_hardwarePage);
        m_hardwareRegistered = true;
    }
    auto* controllers = dj::midi::MidiController::getInstance();
    connect(controllers, &dj::midi::MidiController::midi_device_changed, m_hardwarePage.data(),
            &dj::settings_hardware_control::update_midi_device_list);                                   // S17
    connect(m_hardwarePage.data(), &dj::settings_hardware_control::consoleConnected, this,
            &MainController::receiveConsoleConnected);                                                  // S18
    auto* keyboardPage = new dj::settings_keyboard_control(nullptr);
    store->register_settings_panel(SETTINGS_KEYBOARD, keyboardPage);
    // The view was built before the keyboard page was registered, so it is told about these
    // settings now.
    m_view->app_settings_changed(SETTINGS_KEYBOARD);
    auto* mappingPage = new dj::settings_mapping(nullptr);
    store->register_settings_panel(SETTINGS_MAPPING, mappingPage);
    installBrowserServices();
    connect(controllers, &dj::midi::MidiController::send_midi_action, engine,
            &dj::audio::BassControl::received_ui_action);                                               // S19
    connect(engine, &dj::audio::BassControl::send_audio_property_changed, controllers,
            &dj::midi::MidiController::received_audio_property_changed);                                // S20
    connect(engine, &dj::audio::BassControl::send_audio_visuals_changed, controllers,
            &dj::midi::MidiController::receive_audio_visuals_changed);                                  // S21
    connect(engine, &dj::audio::BassControl::send_audio_position_changed, controllers,
            &dj::midi::MidiController::received_audio_position_changed);                                // S22
    // Comes after S17 to S22, so that signals it causes already have their receivers.
    controllers->Init();

    // ---- last step: show the window ----------------------------------------------------
    showSplashMessage(tr("Checking for updates..."));
    m_checker->get_new_version();
    connect(m_view, &dj::view::GUIView::send_ui_action, this, &MainController::receive_test_skin_close,
            Qt::QueuedConnection);                                                                      // S23
    m_view->setWindowModality(Qt::WindowModal);
    if (m_splash)
        m_splash->finish(m_view);
    placeMainWindow();
    if (auto* app = genericApp())
        app->setActivationWindow(m_view, true);
    if (libraryPort().connectBus)
        libraryPort().connectBus(engine); // S24, S25

    qDebug() << "kelvra: main window shown";
    if (!keyboardPage->startNotice().isEmpty())
        tellUser(keyboardPage->startNotice());
    // The library's notices (those of its start-up load first) from now on.
    if (libraryPort().setNoticeSink)
        libraryPort().setNoticeSink([this](const QString& text) { tellUser(text); });

    // Queued so that the close is handled by an event loop after show() has returned;
    // receive_test_skin_close() can end a loop only while one is running.
    if (m_closePending) {
        // A termination request arrived while the objects were being built.
        QMetaObject::invokeMethod(this, [this] { requestClose(); }, Qt::QueuedConnection);
    }
    return true;
}

// The custom effects of "fx.xml", built here on the GUI thread with their panes, follow the
// built-in effects in both decks' banks; the decks take their copies in the engine thread.
void MainController::loadCustomEffects(dj::audio::BassControl* engine)
{
    // Registered before the configuration is read, which builds the panes along with the effects.
    dj::audio::registerFilterPanes();
    m_customEffects = new dj::audio::EffectConfig;
    if (!m_customEffects->errorText().isEmpty()) {
        qWarning().noquote() << "kelvra:" << m_customEffects->errorText();
        if (!dialogsAnswerThemselves()) {
            QMessageBox box(QMessageBox::NoIcon, QString(), m_customEffects->errorText(), QMessageBox::Ok);
            box.exec();
        }
    }
    // The lambda gets the list's address, not this. The list must outlive the call and the decks'
    // use of it, which is why the destructor deletes it only after releasing the engine.
    dj::audio::EffectConfig* list = m_customEffects;
    QMetaObject::invokeMethod(
        engine,
        [engine, list] {
            for (dj::audio::BassStream* deck : {engine->deck1(), engine->deck2()})
                if (deck)
                    deck->updateCustomEffects(list);
        },
        Qt::QueuedConnection);
}

void MainController::placeMainWindow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = m_view->frameGeometry();
        // Centred on the whole screen, then pushed down by the top of the usable area. On a 1920
        // by 1080 screen with a 40 pixel bar on top, the corner of a 1200 by 800 frame goes to
        // 360, 140 and then to 360, 180.
        frame.moveCenter(screen->geometry().center());
        m_view->move(frame.left(), frame.top() + screen->availableGeometry().top());
    }
    m_view->show();
}

void MainController::tellUser(const QString& text)
{
    m_notices.append(text);
    qWarning().noquote() << "kelvra: notice:" << text;
    if (dialogsAnswerThemselves())
        return;
    // Not modal for the application: the program goes on while the notice is open.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, m_view);
    box->setStyleSheet(dj::MessageBoxProvider::styleSheet());
    // show() returns at once, so the box cannot live on the stack; it deletes itself when closed,
    // or goes with the main window as its child.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void MainController::requestClose()
{
    if (m_closing)
        return;
    if (!m_view) {
        // The view does not exist until late in show(), which looks at this flag at its end.
        m_closePending = true;
        return;
    }
    receive_test_skin_close(UI_close, 0, control_value());
}

void MainController::receive_test_skin_close(UIActionEnum action, int, control_value)
{
    // Every action the view sends arrives here, and all but UI_close are dropped. m_closing makes
    // the rest run once, however many close requests follow.
    if (action != UI_close || !m_view || m_closing)
        return;
    m_closing = true;
    qDebug() << "closing application";
    // Taken without the window frame: an inner area of 1280 by 720 is stored as "1280*720".
    const QSize size = m_view->geometry().size();
    settings_manager::instance()->set_property(
        SETTINGS_GENERAL, QStringLiteral("resolution"),
        QString::number(size.width()) + QLatin1Char('*') + QString::number(size.height()));
    // Ends the event loop after the current event. quit() would first ask every window to
    // close, and the main window answers a close request by sending "close" again. With no
    // loop running there is nothing to end (and exit() would make the next loop return at
    // once).
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void MainController::new_document()
{
    delete m_skin;
    m_skin = new dj::model::skin();
    m_skin->load_image(QString()); // no texture
}

void MainController::show_update_popup(QString version)
{
    settings_manager* store = settings_manager::instance();
    // latest_version holds the version the user chose not to be asked about again. Only an equal
    // string is silenced: with 2.1 stored, an offer of 2.2 asks again.
    if (store->get_property(SETTINGS_ABOUT, QStringLiteral("latest_version")) == version)
        return;
    QMessageBox box(m_view);
    box.setWindowTitle(tr("KELVRA"));
    box.setTextFormat(Qt::RichText);
    // The offered version is not part of the text: nothing of the server becomes markup.
    box.setInformativeText(QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">")
                           + tr("A new version is available for download ") + QLatin1Char('\n')
                           + tr("Would you like to download it ?") + QStringLiteral("</center>"));
    box.setIconPixmap(QPixmap(QStringLiteral(":/closeDialog/res/warning_sign.png")));
    auto* dontShow = new QCheckBox(tr("Don't show this again"), &box);
    // QMessageBox closes when one of its buttons is clicked. Blocking the check box's signals
    // keeps it from noticing a tick, so the box stays open, and isChecked() still tells the state.
    dontShow->blockSignals(true);
    box.addButton(dontShow, QMessageBox::ActionRole);
    QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::AcceptRole);
    box.addButton(tr("No"), QMessageBox::NoRole);
    box.setStyleSheet(dj::dialogStyleSheet());
    if (updatePromptAnswerer())
        updatePromptAnswerer()(box);
    else if (!dialogsAnswerThemselves())
        box.exec();
    // Anything but Yes counts as a refusal, including the case where no button was clicked and
    // clickedButton() is null.
    if (box.clickedButton() == yes) {
        emit get_update();
        emit sendNotification(QStringLiteral("Update accepted"));
    } else {
        emit sendNotification(QStringLiteral("Update refused"));
    }
    if (dontShow->isChecked())
        store->set_property(SETTINGS_ABOUT, QStringLiteral("latest_version"), version);
}

void MainController::install_update(QString path)
{
    qDebug().noquote() << path;
    // Only a setup whose signature the checker verified arrives here. Whether the system
    // could open it is not looked at: the program closes either way.
    dj::common::updateChecker::installSetup(path);
    settings_manager::instance()->hide_settings_window(true);
    receive_test_skin_close(UI_close, 1, control_value());
}

void MainController::receive_change_skin(QString path)
{
    // The new document is read before the old window is touched. If reading fails, it stays in
    // m_skin until the next call of new_document() or the destructor frees it.
    new_document();
    QString errorText;
    int errorLine = 0, errorColumn = 0;
    if (!m_skin->load_xml(path, false, &errorText, &errorLine, &errorColumn, false)) {
        // The window in place stays as it is; the user is not told.
        return;
    }
    auto* engine = dj::audio::BassControl::getInstance();
    if (auto* app = genericApp())
        app->setActivationWindow(nullptr, true);
    // Deleting the view also drops its signal connections, so those below are made afresh. The
    // feed, the controllers and the library are connected to the engine itself and need no repeat.
    delete m_view;
    m_view = new dj::view::skin_view(m_skin, nullptr);
    delete m_skin;
    m_skin = nullptr;
    registerBusTypes();
    connect(m_view, &dj::view::GUIView::send_ui_action, engine, &dj::audio::BassControl::received_ui_action);
    connect(engine, &dj::audio::BassControl::send_audio_property_changed, m_view,
            &dj::view::GUIView::received_audio_property_changed);
    connect(engine, &dj::audio::BassControl::send_error, m_view, &dj::view::GUIView::received_error);
    connect(m_view, &dj::view::GUIView::send_ui_action, this, &MainController::receive_test_skin_close);
    m_view->setWindowModality(Qt::WindowModal);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_view->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_view->move(frame.topLeft());
    }
    m_view->show();
    m_view->updatePanels();
    if (auto* app = genericApp())
        app->setActivationWindow(m_view, true);
}

// Returns the shared function by reference so that a caller can set it; it starts empty, which
// leaves the question to the box.
MainController::UpdatePromptAnswerer& MainController::updatePromptAnswerer()
{
    static UpdatePromptAnswerer answerer;
    return answerer;
}

void MainController::databaseBeginUnload()
{
}

void MainController::databaseEndUnload()
{
    m_shutdown.close();
}

void MainController::receiveConsoleConnected(QString name, QString picture)
{
    // Held by a guard: the banner is a child of the main window, which must not take it
    // along while its modal loop runs.
    QPointer<popup_connected> popup = new popup_connected(name, picture, m_view);
    popup->exec();
    // If the main window was deleted during the loop, it took the banner along; the guard is then
    // null and the delete does nothing.
    delete popup.data();
}

// Executed in the thread the destructor starts, so it touches no widgets and reports by signals.
// Without an exists function the clean-up is run; with one, only if it says a library is there.
void MainController::run()
{
    emit sendDatabaseBeginUnload();
    // A reference, not a copy: the port must not be replaced while the clean-up runs.
    const LibraryPort& library = libraryPort();
    if (library.cleanup && (!library.exists || library.exists()))
        library.cleanup(&MainController::ShutdownProgressProc, this);
    emit sendDatabaseEndUnload();
}

// Called from the clean-up thread, so it emits a signal instead of moving the dialog's bar itself.
// The cancel state is read directly across threads. False asks the library to stop; a null context
// never does.
bool MainController::ShutdownProgressProc(int percent, void* context)
{
    auto* self = static_cast<MainController*>(context);
    if (!self)
        return true;
    if (self->m_shutdown.cancelRequested())
        return false;
    emit self->sendShutdownProgress(float(percent));
    return true;
}

dj::settings_hardware_control* MainController::hardwarePage() const
{
    return m_hardwarePage.data();
}

MainController::~MainController()
{
    // Events are still pumped below, and a close request arriving then must not start closing
    // again.
    m_closing = true;
    // The sink captured this, so it is emptied before the object goes.
    if (libraryPort().setNoticeSink)
        libraryPort().setNoticeSink({});
    delete m_skin;
    m_skin = nullptr;
    delete m_checker;
    m_checker = nullptr;
    // The window's widgets outlive the engine: they stop reading its positions first.
    dj::view::engine_feed::instance()->setPositionReader({});
    dj::audio::BassControl::release();
    delete m_customEffects; // after the decks and their copies
    m_customEffects = nullptr;
    delete m_view;
    m_view = nullptr;
    if (auto* app = genericApp())
        app->setActivationWindow(nullptr, true);
    dj::midi::MidiController::release();
    // Only an unregistered page is deleted here; a registered one is left to the settings store.
    if (!m_hardwareRegistered)
        delete m_hardwarePage.data();

    // The library's clean-up runs on this object's thread while the GUI thread keeps its
    // events flowing, so the progress dialog paints and its Cancel button answers.
    start();
    // The thread has to be started and awaited inside this destructor: once it has ended, the base
    // class would no longer reach this run(). wait(15) returns true when the thread is done;
    // otherwise it gives up after 15 ms and events are handled, so a clean-up of 100 ms takes
    // about seven rounds.
    while (!wait(15))
        QCoreApplication::processEvents();

    if (settings_manager::exists())
        settings_manager::instance()->release();
    dj::audio::QVXManager::release();
}

} // namespace dj::main
