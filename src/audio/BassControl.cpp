#include "audio/BassControl.h"

#include "app/message_box_provider.h"
#include "app/settings_manager.h"

#include <QCoreApplication>
#include <QDebug>

namespace dj::audio {

BassControl* BassControl::s_instance = nullptr;

BassControl* BassControl::getInstance()
{
    if (!s_instance)
        s_instance = new BassControl();
    return s_instance;
}

bool BassControl::exists()
{
    return s_instance != nullptr;
}

void BassControl::release()
{
    BassControl* engine = s_instance;
    if (!engine)
        return;
    s_instance = nullptr;
    // Hand the engine back to the calling thread before its own thread ends, so that it is
    // destroyed in the thread it belongs to.
    QThread* caller = QThread::currentThread();
    if (engine->thread() != caller && engine->m_thread->isRunning())
        QMetaObject::invokeMethod(engine, [engine, caller] { engine->moveToThread(caller); },
                                  Qt::BlockingQueuedConnection);
    delete engine;
}

BassControl::BassControl()
{
    qRegisterMetaType<AUDIOEnum>("AUDIOEnum");
    qRegisterMetaType<DJErrorEnum>("DJErrorEnum");
    qRegisterMetaType<QMessageBox::Icon>("QMessageBox::Icon");
    qRegisterMetaType<QMessageBox::StandardButtons>("QMessageBox::StandardButtons");

    // The device-list notice of the application object (when there is one).
    if (auto* app = QCoreApplication::instance()) {
        const int index = app->metaObject()->indexOfSignal("deviceTreeChanged()");
        if (index >= 0)
            connect(app, SIGNAL(deviceTreeChanged()), this, SLOT(received_WMDeviceChange()));
    }

    // Created here, in the GUI thread, before the engine moves to its own thread.
    MessageBoxProvider* boxes = MessageBoxProvider::instance();
    connect(this, &BassControl::show_messageBox, boxes, &MessageBoxProvider::show_message_box);
    connect(boxes, &MessageBoxProvider::message_box_closed, this, &BassControl::receive_messageBox_res);
    connect(this, &BassControl::initRequested, this, &BassControl::openOutputs, Qt::QueuedConnection);

    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("Main audio controller"));
    moveToThread(m_thread);
    m_thread->start();
}

BassControl::~BassControl()
{
    if (settings_manager::exists()) {
        auto* store = settings_manager::instance();
        if (store->get_property(SETTINGS_AUDIO, QStringLiteral("master-volume")).isEmpty())
            store->set_property(SETTINGS_AUDIO, QStringLiteral("master-volume"), QStringLiteral("100"));
        if (store->get_property(SETTINGS_AUDIO, QStringLiteral("headphone-volume")).isEmpty())
            store->set_property(SETTINGS_AUDIO, QStringLiteral("headphone-volume"), QStringLiteral("100"));
    }
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void BassControl::init()
{
    emit initRequested();
}

void BassControl::openOutputs()
{
    m_outputsOpen.store(true);
}

void BassControl::received_ui_action(UIActionEnum action, int, control_value)
{
    m_lastAction.store(int(action));
    m_actions.fetch_add(1);
}

void BassControl::receivedMixerValuesChanged(cfg_mixer)
{
    m_mixerValues.fetch_add(1);
}

void BassControl::applyOutputsSettings()
{
}

void BassControl::received_WMDeviceChange()
{
    m_deviceChecks.fetch_add(1);
}

void BassControl::receive_messageBox_res(int, int)
{
}

} // namespace dj::audio
