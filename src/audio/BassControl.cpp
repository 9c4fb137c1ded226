/*
 * Runs the two decks, the output mixers, the inputs and the recorder from one object that lives in
 * its own thread. The constructor builds the decks in the calling thread and then moves the object
 * over; init queues the opening of the outputs there. OpenMixers turns the elements from
 * AudioOutputs into mixers and connects decks, recorder and inputs to them, and CloseMixers
 * detaches these again before it deletes the mixers. Signals from decks, inputs and recorder pass
 * through two relay slots to the listeners, while a timer polls the decks for positions and
 * meters.
 */
#include "audio/BassControl.h"

#include "app/app_settings.h"
#include "app/sysutils.h"
#include "app/settings_manager.h"
#include "app/version.h"
#include "audio/deck/BassStream.h"
#include "audio/device/audio_device.h"
#include "audio/engine/BassMicStream.h"
#include "audio/AudioOutputs.h"
#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "audio/engine/OutputMixer.h"
#include "sound/core/sound.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// The one recorder of the mix. The recorder has no Qt parent and keeps the GUI thread's
// affinity.
BassRecordStream* g_recorder = nullptr;

// A stored level: a number within the property's range replaces its value; a hand-edited
// one beyond the range is held at its end, and one that is no finite number is ignored.
bool readLevel(const QString& text, AudioProperty& property)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    property.value = std::clamp(v, property.min, property.max);
    return true;
}
} // namespace

BassControl* BassControl::s_instance = nullptr;

// Creates the engine, and with it its thread, on the first call. No lock guards the creation, so
// two threads must not make that first call together.
BassControl* BassControl::getInstance()
{
    if (!s_instance)
        s_instance = new BassControl();
    return s_instance;
}

// Lets a caller ask for the engine without creating it.
bool BassControl::exists()
{
    return s_instance != nullptr;
}

BassRecordStream* BassControl::recorder()
{
    return g_recorder;
}

void BassControl::release()
{
    BassControl* engine = s_instance;
    if (!engine)
        return;
    // Cleared before the teardown starts, so exists() turns false before the decks go.
    s_instance = nullptr;
    // The decks, their scratchers and timers live in the engine thread: take them down
    // there, then hand the engine back to the calling thread before its own thread ends.
    QThread* caller = QThread::currentThread();
    // A blocking call into the object's own thread would wait for itself, and one into a stopped
    // thread would never be served; in those cases the destructor does the teardown.
    if (engine->thread() != caller && engine->m_thread->isRunning())
        QMetaObject::invokeMethod(
            engine,
            [engine, caller] {
                engine->teardown();
                // Qt lets an object be moved away only from the thread it lives in, so this has to
                // run inside the queued call.
                engine->moveToThread(caller);
            },
            Qt::BlockingQueuedConnection);
    delete engine;
}

// May run twice, from release and again from the destructor: the missing deck ends the second run
// at once. The decks save their state first, while they still exist, and the recorder, the inputs
// and the decks let go of the mixers before those are deleted.
void BassControl::teardown()
{
    if (!m_deck1)
        return;
    m_deck1->saveConfigState();
    m_deck2->saveConfigState();
    delete m_monitorTimer;
    m_monitorTimer = nullptr;
    // Released just when this object holds it, so that taking and releasing stay paired.
    if (m_holdingPeriods)
        snd::holdShortPeriods(false);
    m_holdingPeriods = false;
    // The recorder is detached but not deleted; the next engine uses it again.
    g_recorder->close();
    g_recorder->SetMixer(nullptr);
    // The inputs first: their splits feed the mixers deleted below.
    closeInputs();
    for (BassStream* deck : {m_deck1, m_deck2})
        deck->unplugFromMixer(1);
    qDeleteAll(m_mixers);
    m_mixers.clear();
    m_mixerRecords.clear();
    delete m_deck1;
    delete m_deck2;
    m_deck1 = m_deck2 = nullptr;
}

BassControl::BassControl()
{
    // Arguments of signals that cross threads through the event queue need registered types;
    // without it Qt drops the queued call with a warning.
    qRegisterMetaType<AUDIOEnum>("AUDIOEnum");
    qRegisterMetaType<DJErrorEnum>("DJErrorEnum");
    qRegisterMetaType<UIActionEnum>("UIActionEnum");
    qRegisterMetaType<control_value>("control_value");
    qRegisterMetaType<cfg_mixer>("cfg_mixer");
    qRegisterMetaType<SettingsCategory_enum>("SettingsCategory_enum");
    qRegisterMetaType<UserQuestion>("dj::UserQuestion");
    qRegisterMetaType<AudioSongPos>("dj::AudioSongPos");
    qRegisterMetaType<VisualsSource>("dj::VisualsSource");

    // The sound layer starts with the engine when nobody started it before (the null
    // device stands in when there is no sound card, or when KELVRA_AUDIO_DEVICE=null).
    if (!snd::isInitialised()) {
        snd::InitOptions options;
        options.clientName = kApplicationName;
        // Remembers whether this object started the layer, because the destructor shuts down just
        // what was started here.
        m_startedSound = snd::init(options);
    }

    // Without settings, or with unreadable text, the levels keep their built-in values.
    if (settings_manager::exists()) {
        auto* store = settings_manager::instance();
        readLevel(store->get_property(SETTINGS_AUDIO, QStringLiteral("headphone-volume")), m_headphoneVolume);
        readLevel(store->get_property(SETTINGS_AUDIO, QStringLiteral("master-volume")), m_masterVolume);
    }
    // OpenMixers hands the address of this factor to the mixers, so it has to hold the start level
    // before the first opening.
    m_masterFactor.store(float(m_masterVolume.value), std::memory_order_relaxed);

    resetEffectActionState();

    if (!g_recorder)
        g_recorder = new BassRecordStream(nullptr);
    // Connected for each new engine, as the recorder may come from an earlier one.
    connect(g_recorder, &BassRecordStream::send_audio_property_changed, this,
            &BassControl::recieved_audio_property_changed);
    connect(g_recorder, &BassRecordStream::recorder_property_changed, this, &BassControl::recieved_error);
    m_deck1 = new BassStream(1, g_recorder, this);
    m_deck2 = new BassStream(2, g_recorder, this);
    for (BassStream* deck : {m_deck1, m_deck2}) {
        deck->setEffectBankWetness(0, 1.0f);
        deck->setEffectBankWetness(1, 1.0f);
        // The decks get the address of the list, which is empty until OpenMixers fills it, so the
        // list must not be replaced by another object.
        deck->setOutputMixers(&m_mixerRecords);
        connect(deck, &BassStream::stream_property_changed, this,
                &BassControl::recieved_audio_property_changed);
        connect(deck, &BassStream::stream_error, this, &BassControl::recieved_error);
    }
    m_defaultDeck = m_deck1;
    static_cast<Deck*>(m_deck1)->m_deckValue = 1;
    static_cast<Deck*>(m_deck2)->m_deckValue = 2;

    // The next loop's length starts at 4 beats on each deck.
    m_deck1->setLoopSelection(4);
    m_deck2->setLoopSelection(4);

    // The stored pitch range (the widest one when none is stored).
    setPitchRange(storedPitchRange(9));

    // Values from 0 to 120 are taken as they are, so 45 stays 45 while 121 and -5 become 30. A 0
    // gives onMonitorTimer a window of zero seconds.
    int alert = global_settings.songEndAlertNow();
    m_songEndAlertTime = (alert >= 121 || alert < 0) ? 30 : alert;

    // A child of this object, so it moves to the engine thread with it and its ticks arrive there.
    m_monitorTimer = new QTimer(this);
    connect(m_monitorTimer, &QTimer::timeout, this, &BassControl::onMonitorTimer);
    // The device-list notice of the application object (when there is one).
    if (auto* app = QCoreApplication::instance()) {
        // The signal is looked up by name because the application's class is not known here;
        // connecting without the test would log a warning where it is missing.
        if (app->metaObject()->indexOfSignal("deviceTreeChanged()") >= 0)
            connect(app, SIGNAL(deviceTreeChanged()), this, SLOT(received_WMDeviceChange()));
    }
    m_monitorTimer->start(kMonitorTickMs);

    connect(&global_settings, &app_settings::settings_changed, this,
            &BassControl::receive_settings_changed);
    emit global_settings.settings_changed(SETTINGS_EFFECTS);

    // Queued, so the opening runs in the engine thread whichever thread calls init.
    connect(this, &BassControl::sendPerformRealInit, this, &BassControl::receivePerformRealInit,
            Qt::QueuedConnection);

    restoreEffectSlots();
    announceEffectSlots();

    // Created without a parent and deleted by the destructor. The move comes last, so the whole
    // set-up above runs in the constructing thread before the engine thread handles a single
    // event.
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("Main audio controller"));
    moveToThread(m_thread);
    m_thread->start(QThread::NormalPriority);
}

// The thread must have ended before its QThread is deleted, and before teardown runs here, so that
// no slot works on the decks meanwhile. The sound layer goes last because teardown still uses it.
BassControl::~BassControl()
{
    if (settings_manager::exists()) {
        auto* store = settings_manager::instance();
        store->set_property(SETTINGS_AUDIO, QStringLiteral("headphone-volume"),
                            QString::number(m_headphoneVolume.value, 'g', 6));
        store->set_property(SETTINGS_AUDIO, QStringLiteral("master-volume"),
                            QString::number(m_masterVolume.value, 'g', 6));
    }
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    teardown();
    if (m_startedSound)
        snd::shutdown();
}

// Returns before anything is open; m_outputsOpen turns true when an output plays.
void BassControl::init()
{
    emit sendPerformRealInit();
}

void BassControl::receivePerformRealInit()
{
    // Keeps OpenMixers from announcing open outputs before the samples below are read and sent.
    m_initialising = true;
    // Nothing is open at the first start; for a repeated init this removes the earlier mixers, as
    // OpenMixers appends to the lists.
    CloseMixers();
    OpenMixers(global_settings.snapshot().sound_params.sample_rate, false);
    readSamples();
    for (BassStream* deck : {m_deck1, m_deck2}) {
        deck->sendSamples(1);
        deck->sendSamplesProperties();
    }
    m_initialising = false;
    // Announced once everything of the start is sent.
    m_outputsOpen.store(!m_mixers.isEmpty());
}

bool BassControl::CreateMixers()
{
    CloseMixers();
    OpenMixers(global_settings.snapshot().sound_params.sample_rate, false);
    return true;
}

// Both decks return to sampler slot 1, the slot the start also sends.
void BassControl::readSamples()
{
    m_deck1->readSamples();
    m_deck2->readSamples();
    m_selectedSlot[0] = m_selectedSlot[1] = 1;
}

void BassControl::sendSamples()
{
    m_deck1->sendSamples(m_selectedSlot[0]);
    m_deck2->sendSamples(m_selectedSlot[1]);
}

void BassControl::saveConfigState()
{
    m_deck1->saveConfigState();
    m_deck2->saveConfigState();
}

// Takes the deck number, 1 or 2, not an index from 0. Another number, or a call after teardown,
// gives null.
Deck* BassControl::getDeck(int number)
{
    for (BassStream* deck : {m_deck1, m_deck2})
        if (deck && deck->deckNumber() == number)
            return deck;
    return nullptr;
}

// For a deck that is not selected the answer is the selected one. For the selected deck it is the
// other one if that plays or at least has a track; failing both, the selected deck comes back
// itself, so a caller has to compare the result with what it passed in.
BassStream* BassControl::getBrotherDeck(BassStream* deck)
{
    BassStream* selected = deckOf(m_selectedDeck);
    if (deck != selected)
        return selected;
    for (BassStream* d : {m_deck1, m_deck2})
        if (d != selected && d->isPlaying())
            return d;
    for (BassStream* d : {m_deck1, m_deck2})
        if (d != selected && d->isTrackLoaded())
            return d;
    return selected;
}

// An unknown number gives 0, which looks like the start of a track; tryDeckSecondPosition can tell
// the two apart.
double BassControl::getDeckSecondPosition(int number)
{
    if (number == 1)
        return m_deck1->getOriginalSecPosition();
    if (number == 2)
        return m_deck2->getOriginalSecPosition();
    return 0;
}

// For an unknown number the result is false and `seconds` stays as it was.
bool BassControl::tryDeckSecondPosition(int number, double& seconds)
{
    if (number == 1)
        return m_deck1->tryOriginalSecPosition(seconds);
    if (number == 2)
        return m_deck2->tryOriginalSecPosition(seconds);
    return false;
}

// The signal carries DJERROR_general whatever the code is; the real one, DJERROR_clear for
// instance, travels inside the record. sendErrorRecord puts its code in both places.
void BassControl::sendRecord(int code, const QString& text, int priority)
{
    UIDJError record;
    record.code = DJErrorEnum(code);
    record.text = text;
    record.priority = priority;
    record.channel = 0;
    emit send_error(DJERROR_general, 0, QVariant::fromValue(record));
}

// Without a recorder the listeners get an empty path and the flag 0.
void BassControl::sendRecorderFile()
{
    BassRecordStream* rec = recorder();
    emit send_audio_property_changed(
        AUDIO_recording_file, 0,
        QVariant::fromValue(AudioRecord{rec ? rec->currentFile() : QString(), rec && rec->isRecording() ? 1 : 0}));
}

void BassControl::sendErrorRecord(DJErrorEnum code, const QString& text, int priority, int channel)
{
    UIDJError record;
    record.code = code;
    record.text = text;
    record.priority = priority;
    record.channel = channel;
    emit send_error(code, channel, QVariant::fromValue(record));
}

void BassControl::sendEngineProp(AUDIOEnum property, const AudioProperty& record, int channel)
{
    emit send_audio_property_changed(property, channel, audio_prop_variant(record, false, false));
}

// ---- outputs -----------------------------------------------------------------------

namespace {
// The render-ahead buffer the outputs open with at `rate`: the stored latency counts frames
// at the output rate, the devices take milliseconds; without one, what is set stays.
int bufferMsAt(int rate)
{
    // 2048 frames at 44100 Hz give 2048000 / 44100 = 46 ms. 32 frames would round down to 0 and
    // are raised to 1. The rate must not be 0, which OpenMixers ensures before it calls.
    const int latencyFrames = global_settings.snapshot().sound_params.latency;
    return latencyFrames > 0 ? std::max(1, latencyFrames * 1000 / rate) : snd::getConfig(snd::Config::BufferMs);
}
} // namespace

// Expects closed mixers, because it appends to the lists; its callers here run CloseMixers first.
// The order counts: the mixers exist before the decks are plugged in, and the inputs come last
// because they feed both.
void BassControl::OpenMixers(int sampleRate, bool defaultsOnly)
{
    m_outputRate = sampleRate > 0 ? sampleRate : 44100;
    qDebug() << "OpenMixers" << m_outputRate << "Hz";
    // Set before the mixers are made, since it applies to outputs that open afterwards.
    snd::setConfig(snd::Config::BufferMs, bufferMsAt(m_outputRate));
    const UIDJError result = AudioOutputs::readAudioElements(m_elements, defaultsOnly);

    for (const AudioElement& element : m_elements) {
        if (element.isInput())
            continue;
        OutputMixer* partner = nullptr;
        // Looks for an output already open on the same channel of the same card in the same mono
        // mode, such as two element types sharing one pair. The new mixer gets its handle; the
        // last match counts, and 0 means there is none.
        for (OutputMixer* m : std::as_const(m_mixers)) {
            const AudioElement& e = m->element();
            // Pointers are compared first, then name and kind, because two records can describe
            // one card.
            const bool sameDevice = e.device == element.device
                                    || (e.device && element.device && e.device->name == element.device->name
                                        && e.device->type == element.device->type);
            if (e.mono == element.mono && e.mono_type == element.mono_type
                && m->element().channel == element.channel && sameDevice)
                partner = m;
        }
        auto* mixer = new OutputMixer(element, nullptr);
        connect(mixer, &OutputMixer::mixer_property_changed, this, &BassControl::recieved_error);
        if (mixer->init(m_outputRate, partner ? partner->handle() : 0, &m_masterFactor)) {
            // Both lists grow together, so one index means the same output in each; the search for
            // the Master record below relies on that. An output that fails to open is left out and
            // the others go on.
            m_mixers.append(mixer);
            m_mixerRecords.append(mixer->record());
        } else {
            delete mixer;
        }
    }
    // When no output opened, the default set gets one try. The inner call does all the remaining
    // steps, and its `defaultsOnly` ends the recursion.
    if (m_mixers.isEmpty() && !defaultsOnly) {
        OpenMixers(sampleRate, true);
        return;
    }
    // A missing device is reported with the record from the reading, and an open output clears an
    // earlier notice. When devices exist but none opened, neither is sent.
    if (result.code == DJERROR_general)
        emit send_error(DJERROR_general, 0, QVariant::fromValue(result));
    else if (!m_mixers.isEmpty())
        sendRecord(DJERROR_clear, QString(), 10);

    // The decks learn the rate before they are plugged in, and also when no output opened.
    m_deck1->init(m_outputRate);
    m_deck2->init(m_outputRate);
    if (!m_mixers.isEmpty()) {
        m_deck1->plugToMixer(1);
        m_deck2->plugToMixer(1);
        AudioMixer* master = nullptr;
        // The first Master output is the one recorded. Without one the recorder gets a null mixer
        // and the user is told.
        for (int i = 0; i < m_mixers.size() && !master; ++i)
            if (m_mixers[i]->element().type == Master)
                master = m_mixerRecords.value(i);
        g_recorder->SetMixer(master);
        if (!master)
            sendRecord(DJERROR_general,
                       tr("No master channel present in audio settings. Master recording will not be available."),
                       15);
        const int recording = g_recorder->isRecording() ? 1 : 0;
        qDebug() << "BASSCONTROL openMixers" << recording;
        emit send_audio_property_changed(AUDIO_recording_file, 0, QVariant::fromValue(AudioRecord{QString(), recording}));
        sendSamples();
        UpdateMonitorVolumes();
    }
    openInputs();
    // The input streams are new, so the present level is set on them again.
    setMicVolume(getMicVolume());
    if (!m_initialising)
        m_outputsOpen.store(!m_mixers.isEmpty());
}

// Whatever feeds or reads a mixer is detached before the mixers are deleted. Harmless on empty
// lists, as at the first start.
void BassControl::CloseMixers()
{
    // The inputs first: their splits feed the mixers closed below.
    closeInputs();
    m_deck1->unplugFromMixer(1);
    m_deck2->unplugFromMixer(1);
    g_recorder->close();
    g_recorder->SetMixer(nullptr);
    sendSamples();
    // The decks hold the address of this list, so it is emptied before the mixers that gave its
    // records go.
    m_mixerRecords.clear();
    qDeleteAll(m_mixers);
    m_mixers.clear();
    m_outputsOpen.store(false);
}

// The full reopening after a change of outputs. It also switches the decks back on, which
// received_WMDeviceChange had disabled when the card went away.
void BassControl::applyOutputsSettings()
{
    CloseMixers();
    OpenMixers(global_settings.snapshot().sound_params.sample_rate, false);
    setMasterVolume(float(m_masterVolume.value));
    m_deck1->setCurrentDeviceEnabled(true);
    m_deck2->setCurrentDeviceEnabled(true);
}

// The mix m blends the decks as played (1) with the cued deck at full level (0), and h scales
// both. With level 0.5, m 0.25 and h 0.8, a cued deck is sent at (0.125 + 0.75) * 0.8 = 0.7,
// another one at 0.1, and prelistening plays at 0.6.
void BassControl::UpdateMonitorVolumes()
{
    const float h = float(m_headphoneVolume.value);
    const float m = float(m_headphoneMix.value);
    for (BassStream* deck : {m_deck1, m_deck2}) {
        Deck* d = deck;
        const float level = d->getVolume() / 100.0f * d->getFade();
        const bool cue = d->m_deckFlag;
        const float send = cue ? (level * m + (1.0f - m)) * h : level * m * h;
        deck->SetVolumeSplitters(send, true);
        deck->setPrelistenVolume((1.0f - m) * h);
    }
}

// Counts decks from 0, unlike getDeck. Inputs of other types, such as a Master microphone, are
// left running.
void BassControl::enableInputForDeck(int deckIndex, bool on)
{
    const AudioElementType type = deckIndex == 0 ? DeckA : DeckB;
    for (BassMicStream* input : std::as_const(m_inputs)) {
        if (input->element().type != type)
            continue;
        if (on)
            input->play();
        else
            input->stop();
    }
}

void BassControl::openInputs()
{
    for (const AudioElement& element : m_elements) {
        if (!element.isInput())
            continue;
        auto* input = new BassMicStream(element, nullptr);
        if (element.type == Master) {
            // A Master input goes to the outputs themselves through the shared list, so it needs
            // the mixers to be open before it.
            input->setOutputMixers(&m_mixerRecords);
        } else if (element.type == DeckA || element.type == DeckB) {
            // Into the deck's record input mixer, which carries the deck's external source.
            BassStream* deck = element.type == DeckA ? m_deck1 : m_deck2;
            input->setTargetMixer(deck->recordInputMixer() ? deck->recordInputMixer() : deck->deckMixer());
        }
        // Connected before opening, so an error raised while opening already reaches the relay.
        connect(input, &BassMicStream::mic_property_changed, this, &BassControl::recieved_audio_property_changed);
        connect(input, &BassMicStream::mic_error, this, &BassControl::recieved_error);
        // An input that does not open or start is dropped without stopping the rest.
        if (input->open(m_outputRate) && input->start())
            m_inputs.append(input);
        else
            delete input;
    }
    // The streams were started above; a deck's input goes on playing just when its deck is in
    // external mode.
    for (int i = 0; i < 2; ++i)
        enableInputForDeck(i, deckOf(i)->getDeckMode() == DECK_MODE_EXTERNAL);
}

void BassControl::closeInputs()
{
    qDeleteAll(m_inputs);
    m_inputs.clear();
}

// Goes on after a failure, so the remaining devices still get the level, and returns false if one
// refused. With no inputs the result is true.
bool BassControl::applyInputVolume(float volume)
{
    bool ok = true;
    for (BassMicStream* input : std::as_const(m_inputs))
        if (input->element().device && !device::setDeviceVolume(*input->element().device, volume))
            ok = false;
    return ok;
}

// The first input speaks for the others. A negative reading counts as a failure and leaves
// `volume` untouched.
bool BassControl::readInputVolume(float& volume)
{
    if (m_inputs.isEmpty() || !m_inputs.first()->element().device)
        return false;
    const float v = device::getDeviceVolume(*m_inputs.first()->element().device);
    if (v < 0)
        return false;
    volume = v;
    return true;
}

// Acts on a change of presence alone: m_outputPresent holds the last known state, so repeated
// notices about other devices do nothing to the decks. The refresh and the emptied cache come
// first, because the lookup after them must see the new devices.
void BassControl::received_WMDeviceChange()
{
    m_deviceChecks.fetch_add(1);
    snd::refreshDevices();
    // A card that comes back may come back different: read every device afresh.
    clear_device_cache();
    // The device the outputs were opened on; before any opening, the page's choice.
    QSharedPointer<AudioDevice> device;
    for (const AudioElement& e : m_elements)
        if (!device && e.device && !e.device->input)
            device = e.device;
    if (!device)
        device = AudioOutputs::currentOutputDevice();
    if (!device)
        return;
    const bool active = AudioOutputs::isOutputDeviceActive(*device);
    if (active && !m_outputPresent) {
        m_outputPresent = true;
        // The outputs are not reopened here; the signal asks its listeners for that.
        emit applyAudioSettingsOverride();
        sendRecord(DJERROR_clear, QStringLiteral("Output device reconnected"), 10);
    } else if (!active && m_outputPresent) {
        m_outputPresent = false;
        if (g_recorder->isRecording()) {
            // Stopped before the empty record goes out, which tells the window that nothing is
            // being recorded.
            g_recorder->encodeStop();
            emit send_audio_property_changed(AUDIO_recording_file, 0, QVariant::fromValue(AudioRecord{}));
        }
        if (m_automix)
            setAutomix(0);
        for (BassStream* deck : {m_deck1, m_deck2}) {
            // Disabled before pausing; applyOutputsSettings enables the decks again.
            deck->setCurrentDeviceEnabled(false);
            if (deck->isPlaying())
                deck->pause();
        }
        sendRecord(DJERROR_general,
                   QStringLiteral("Output device disconnected - Please reconnect device or select another "
                                  "output device from audio settings"),
                   10);
    }
}

// ---- relays ------------------------------------------------------------------------

void BassControl::recieved_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    // Cases that return keep the event from the listeners or replace it with another one; those
    // that break do their work and let it pass on unchanged at the end.
    switch (property) {
    case AUDIO_sample_stopped:
        // Both decks' sample lists go out again.
        sendSamples();
        return;
    case AUDIO_sample_record_timeout: {
        BassStream* deck = nullptr;
        int slot = 0;
        // The channel names a sampler slot here, which is split into deck and slot; an unknown one
        // is ignored.
        if (samplerSlotOf(channel, deck, slot))
            deck->stopRecordSample(slot);
        return;
    }
    case AUDIO_automix_point:
        automixDeckEvent(property, channel, value);
        return;
    case AUDIO_end_of_track: {
        // The deck number arrives in the value, not in the channel. Listeners get the finished
        // track's path instead, before the automix reacts and may load another one.
        const int number = value.toInt();
        if (number != 1 && number != 2)
            return;
        emit send_audio_property_changed(AUDIO_track_finished, 0, deckOf(number - 1)->trackInfo().path);
        automixDeckEvent(property, channel, value);
        return;
    }
    case AUDIO_encode_progress:
        // A finished conversion: the files it read go, and its Ogg file is announced.
        if (value.canConvert<AudioEncodeData>() && value.value<AudioEncodeData>().state == 2) {
            const QString ogg = value.value<AudioEncodeData>().file;
            g_recorder->removeConvertedFiles(ogg);
            // Announced once, with the recorder's recording flag.
            const bool recording = g_recorder->isRecording();
            emit send_audio_property_changed(AUDIO_record_state, 0,
                                             QVariant::fromValue(AudioRecord{ogg, recording ? 1 : 0}));
        }
        break;
    case AUDIO_eq_low:
    case AUDIO_eq_mid:
    case AUDIO_eq_high:
        if ((channel == 1 || channel == 2) && value.canConvert<AudioProp>()) {
            // The bands are numbered low 0, mid 1, high 2. The copy keeps the engine's values in
            // step with the deck's; the channel test above keeps the index within the two decks.
            const int band = property == AUDIO_eq_low ? 0 : property == AUDIO_eq_mid ? 1 : 2;
            m_deckEq[channel - 1][band].value = value.value<AudioProp>().value;
        }
        break;
    default:
        break;
    }
    emit send_audio_property_changed(property, channel, value);
}

void BassControl::recieved_error(DJErrorEnum error, int channel, QVariant value)
{
    // A failing recording gets no more data.
    if (error == ERROR_recording)
        g_recorder->encodeStop();
    emit send_error(error, channel, value);
}

void BassControl::receive_messageBox_res(int result, int id)
{
    // Cleared before the answer is handled, so the automix code already runs with the flag down.
    m_busy = false;
    automixQuestionAnswered(result, id);
}

void BassControl::receive_settings_changed(SettingsCategory_enum category)
{
    // New waveform colours: the decks draw their waveforms again.
    if (category == SETTINGS_WAVEFORM_COLORS) {
        m_deck1->reAnalyzePeaks();
        m_deck2->reAnalyzePeaks();
    }
}

// Replaces the whole record, curves included, whereas setCurves changes the curves and leaves the
// rest.
void BassControl::receivedMixerValuesChanged(cfg_mixer mixer)
{
    m_mixerValues.fetch_add(1);
    m_mixerSettings = mixer;
}

void BassControl::setCurves(const QList<QPointF>& a, const QList<QPointF>& b)
{
    m_mixerSettings.curve_a = a;
    m_mixerSettings.curve_b = b;
}

// ---- monitor timer -----------------------------------------------------------------

void BassControl::onMonitorTimer()
{
    // What the render thread counted but may not log.
    m_deck1->logRenderNotices();
    m_deck2->logRenderNotices();
    m_deck1->updateNoticing(kMonitorTickMs);
    m_deck2->updateNoticing(kMonitorTickMs);
    m_deck1->sendCurrentBeatId();
    m_deck2->sendCurrentBeatId();
    // With smooth animation the widgets move by themselves between the positions, which
    // then come every fourth tick (the first tick always sends them).
    const bool smooth = global_settings.smoothAnimationNow();
    // Ticks 0, 4, 8 and so on send positions when the animation is smooth; otherwise each tick
    // does.
    if (!smooth || m_positionTicks % 4 == 0) {
        AudioSongPos pos;
        int i = 0;
        for (BassStream* deck : {m_deck1, m_deck2}) {
            // An empty deck reports -1, which also keeps it out of the alert tests below.
            const double p = (deck->isTrackLoaded() || deck->isDirectRecordingEnabled())
                                 ? deck->getOriginalSecPosition()
                                 : -1.0;
            pos.v[size_t(i)] = p;
            const double length = deck->getOriginalLength();
            // The fraction of the length is added so that the alert falls on a whole second of the
            // position: with a length of 200.4 s and 30 s of alert, the window is 30.4 s and opens
            // at 170.
            const double window = m_songEndAlertTime != 0
                                      ? (length - std::floor(length)) + m_songEndAlertTime
                                      : 0.0;
            const double remaining = length - p;
            // The flag makes each crossing go out once. Seeking back out of the window sends false
            // and arms the alert again.
            if (p >= 0 && window >= remaining && !m_songEndAlert[i]) {
                m_songEndAlert[i] = true;
                emit send_audio_property_changed(AUDIO_song_end_alert, i + 1, true);
            } else if (p >= 0 && remaining > window && m_songEndAlert[i]) {
                m_songEndAlert[i] = false;
                emit send_audio_property_changed(AUDIO_song_end_alert, i + 1, false);
            }
            // Layout: 0 and 1 hold the deck positions, 2 to 5 the first deck's slots, 6 to 9 the
            // second's, 10 and 11 the arrangers. Slot 3 of deck 2 lands at 2 + 4 + 3 - 1 = 8.
            for (int slot = 1; slot <= 4; ++slot)
                pos.v[size_t(2 + i * 4 + slot - 1)] = deck->getSamplePosition(slot);
            pos.v[size_t(10 + i)] = deck->arranger().getPosition();
            ++i;
        }
        updateBeatsInSync(pos.v[0], pos.v[1]);
        // While a position the window shows moves (a deck playing silence, a sample, the
        // sequencer), and for a second after, a null output at rest keeps its periods: the
        // positions move smoothly.
        if (pos.v != m_lastPositions)
            m_lastMoveTick = m_positionTicks;
        m_lastPositions = pos.v;
        const bool moving = (m_positionTicks - m_lastMoveTick) * unsigned(kMonitorTickMs) < 1000;
        // The layer is called on a change alone, so one hold is matched by one release, here or in
        // teardown.
        if (moving != m_holdingPeriods) {
            m_holdingPeriods = moving;
            snd::holdShortPeriods(moving);
        }
        emit send_audio_position_changed(AUDIO_song_position, 1, QVariant::fromValue(pos));
    }
    ++m_positionTicks;

    // The load is sampled on every sixteenth tick and the last value is sent in between.
    if (++m_loadTicks >= 16) {
        m_loadTicks = 0;
        // Processor load from the system's tick counts since the last sample (the first
        // sample: since the system started).
        QFile stat(QStringLiteral("/proc/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> f = stat.readLine().simplified().split(' ');
            if (f.size() >= 5 && f[0] == "cpu") {
                // The first line gives user, nice, system and idle ticks; the first three count as
                // busy. From 100 of 400 to 150 of 600 ticks the load is 50 / 200 = 0.25.
                unsigned long long busy = f[1].toULongLong() + f[2].toULongLong() + f[3].toULongLong();
                unsigned long long total = busy + f[4].toULongLong();
                // The counts are unsigned: without this test a counter that went back would give a
                // huge difference, and an unchanged total a division by zero.
                if (total > m_cpuTotal && busy >= m_cpuBusy) {
                    const float load = float(double(busy - m_cpuBusy) / double(total - m_cpuTotal));
                    if (load > 0 && load < 1)
                        m_processorLoad = load;
                }
                // Kept even when the load was not taken over, so the next difference starts from
                // this sample.
                m_cpuBusy = busy;
                m_cpuTotal = total;
            }
        }
    }
    VisualsSource meters;
    meters.v[1] = m_processorLoad;
    // Full (100 %) without a battery.
    meters.v[2] = float(batteryInfo().getBatteryPercentage() / 100.0);
    float left = 0, right = 0;
    // The levels are stored by side: 3 and 4 are the left channels of decks 1 and 2, 5 and 6 the
    // right ones.
    m_deck1->GetCurrentOutputLevel(left, right);
    meters.v[3] = left;
    meters.v[5] = right;
    m_deck2->GetCurrentOutputLevel(left, right);
    meters.v[4] = left;
    meters.v[6] = right;
    emit send_audio_visuals_changed(AUDIO_visuals, 1, QVariant::fromValue(meters));
}

void BassControl::updateBeatsInSync(double position1, double position2)
{
    // The indicators follow the deck that is not selected: both light when its beats meet
    // the selected deck's beats.
    BassStream* selected = deckOf(m_selectedDeck);
    BassStream* other = selected == m_deck1 ? m_deck2 : m_deck1;
    const double pSelected = selected == m_deck1 ? position1 : position2;
    const double pOther = other == m_deck1 ? position1 : position2;
    const double bOther = other->getBPM();
    const double bSelected = selected->getBPM();
    const double low = std::min(bOther, bSelected);
    // A tempo of 1 or less means there are no usable beats; 1.5 then fails the test below on its
    // fraction.
    const double ratio = low <= 1.0 ? 1.5 : std::max(bOther, bSelected) / low;
    bool inSync = false;
    // The tempos must be near a whole multiple: 120 against 60 gives 2.0 and passes, 120 against
    // 100 gives 1.2 and does not. The beats then have to lie within 0.05 seconds.
    if (other->isPlaying() && selected->isPlaying() && ratio - std::floor(ratio) < 0.01)
        inSync = std::abs(getDistanceBetweenBeats(other, selected, pOther, pSelected)) < 0.05;
    // References into the array, so the assignments below change the stored state. Both decks get
    // the same value, sent on a change alone.
    bool& otherFlag = m_beatsInSync[other == m_deck1 ? 0 : 1];
    if (inSync == otherFlag)
        return;
    otherFlag = inSync;
    emit send_audio_property_changed(AUDIO_beats_in_sync, other->deckNumber(), inSync);
    bool& selectedFlag = m_beatsInSync[selected == m_deck1 ? 0 : 1];
    if (selectedFlag != inSync) {
        selectedFlag = inSync;
        emit send_audio_property_changed(AUDIO_beats_in_sync, selected->deckNumber(), inSync);
    }
}

// The result is signed: positive when b's beat comes after a's. An unsigned use, as in
// updateBeatsInSync, has to take the absolute value.
double BassControl::getDistanceBetweenBeats(BassStream* a, BassStream* b, double posA, double posB)
{
    // Times to the surrounding beats as heard, compared in a's time.
    const double ra = a->proxy().getStrechRatio();
    const double rb = b->proxy().getStrechRatio();
    const double pa = (a->getPreviousBeat(posA) - posA) / ra;
    const double na = (a->getNextBeat(posA) - posA) / ra;
    const double pb = (b->getPreviousBeat(posB) - posB) / rb;
    const double nb = (b->getNextBeat(posB) - posB) / rb;
    // The nearest beats may lie on different sides of the two positions, so all four pairs are
    // tried. With both ratios 1, a 0.01 s past a beat and b 0.02 s before one, next b against
    // previous a gives 0.03, while comparing previous with previous would give nearly a whole
    // beat.
    const double candidates[4] = {(pb - pa) * ra, (nb - na) * ra, (nb - pa) * ra, (pb - na) * ra};
    double best = candidates[0];
    for (double c : candidates)
        if (std::abs(c) < std::abs(best))
            best = c;
    return best;
}

// Reads both positions now, one after the other; the monitor timer passes in the positions it has
// already taken.
double BassControl::getDistanceBetweenBeats(BassStream* a, BassStream* b)
{
    return getDistanceBetweenBeats(a, b, a->getOriginalSecPosition(), b->getOriginalSecPosition());
}

} // namespace dj::audio
