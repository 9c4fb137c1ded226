// The deck object: construction, the deck mixer and its sources, unloading, and the
// track stream's procedure.

#include "audio/deck/BassStream.h"

#include "app/app_settings.h"
#include "app/trace.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/BassDetectPeaksThread.h"
#include "audio/sampler/RecordingCircularBuffer.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace dj::audio {

namespace {
const QString kFile = QStringLiteral("BassStream.cpp");

// A plain function, so that its address can be handed to setLastErrorReader in the constructor; it
// narrows the library's error code to an int.
int soundLastError() { return int(snd::lastError()); }
} // namespace

// Sets up what exists without a mixer: values, timers and connections. No deck mixer is made here;
// that waits for init, and until it succeeds m_ready keeps mayNotice at false.
BassStream::BassStream(int deckNumber, BassRecordStream* recorder, QObject* parent)
    : SplitterManager(parent), m_recorder(recorder)
{
    setLastErrorReader(&soundLastError);
    registerAudioValueTypes();
    // Qt copies the arguments of a queued signal through its meta-type system, so these types must
    // be registered before a signal carrying one crosses threads.
    qRegisterMetaType<dj::AUDIOCircularBufferStatus>("dj::AUDIOCircularBufferStatus");
    qRegisterMetaType<dj::AudioPeak>("dj::AudioPeak");
    qRegisterMetaType<dj::AUDIOSamples>("dj::AUDIOSamples");

    // The embedded objects go with the deck when the engine moves it into its thread.
    for (QObject* child : {static_cast<QObject*>(&m_proxy), static_cast<QObject*>(&m_tempoProvider),
                           static_cast<QObject*>(&m_arranger), static_cast<QObject*>(&m_scratchTimeout),
                           static_cast<QObject*>(&m_noticeTimer)})
        child->setParent(this);

    m_deckNumber = deckNumber;
    setObjectName(QStringLiteral("Deck") + QString::number(deckNumber));
    // Odd decks start with on1 set and even decks with on2: deck 3 gives 3 % 2 = 1, so on1; deck 4
    // gives 0, so on2.
    m_bankState.status.on1 = (deckNumber % 2) == 1;
    m_bankState.status.on2 = (deckNumber % 2) == 0;
    m_trackInfo.bpmResults.bpm = 90.0;
    m_trackInfo.bpmResults.bpmOffset = 0;
    m_trackInfo.keyResults.key = -1;

    m_scratchTimeout.setSingleShot(true);
    connect(&m_scratchTimeout, &QTimer::timeout, this, &BassStream::receive_scratch_timed_out);

    initEffects();

    qRegisterMetaType<AUDIOEnum>("AUDIOEnum");
    connect(&m_arranger, &ArrangerDeck::arranger_property_changed, this,
            &BassStream::stream_property_changed);
    connect(&m_arranger, &ArrangerDeck::sample_error, this, &BassStream::stream_error);

    m_pitchState.bendTimer = new QTimer(this);
    connect(m_pitchState.bendTimer, &QTimer::timeout, this, &BassStream::onTimer_pitch_bend);

    // The clock's ticks reach the sequencer on the sequencer's own thread.
    m_arranger.attachClock(&m_tempoProvider);
    connect(this, &BassStream::MultiplyStepsPerBeat, &m_arranger, &ArrangerDeck::multiplyStepsPerBeat);
    connect(&dj::global_settings, &app_settings::settings_changed, this,
            &BassStream::receiveSettingsChanged);
    // One snapshot serves both reads below, so the two settings belong to the same moment even if
    // they are changed meanwhile.
    const auto settings = dj::global_settings.snapshot();
    m_tempoProvider.setManualBeats(!settings.sequencer_auto_sync);
    m_directModeNow.store(settings.record_direct_mode);

    // What the render thread leaves for the engine thread is announced from here.
    m_noticeTimer.setInterval(50);
    connect(&m_noticeTimer, &QTimer::timeout, this, &BassStream::deliverNotices);
    m_noticeTimer.start();
}

// The order matters: close frees the track side while the mixer is still there, closeDeckMixer
// then unplugs the samples from it, and only after that are the samples deleted. DestroySplitters
// is called here as well because closeDeckMixer returns before its own call when nothing was
// built.
BassStream::~BassStream()
{
    close();
    closeDeckMixer();
    for (auto& slot : m_beatSlots)
        slot.store(nullptr, std::memory_order_release);
    snd::quiesce();
    qDeleteAll(m_samples);
    m_samples.clear();
    deleteEffects();
    m_prelistenBuffer.clear();
    DestroySplitters();
}

// A rate of zero or less falls back to 44100. The result is also kept in m_ready, which
// closeDeckMixer clears again.
bool BassStream::init(int sampleRate)
{
    m_mixerRate = sampleRate > 0 ? sampleRate : 44100;
    m_ready = createDeckMixer();
    return m_ready;
}

// Builds the record side, then puts back what outlives a mixer: samples, track stream and levels.
// A mixer that already exists is closed first, so a second call is a rebuild. On false the parts
// made so far stay in their members, and closeDeckMixer takes them down.
bool BassStream::createDeckMixer()
{
    const QString op = QStringLiteral("createDeckMixer");
    if (m_deckMixer)
        closeDeckMixer();

    m_deckMixer = snd::createMixer(m_mixerRate, 2, 0);
    if (!m_deckMixer) {
        PrintBassError(op, kFile, __LINE__);
        return false;
    }
    m_recordInputMixer = snd::createMixer(m_mixerRate, 2, snd::FlagNonStop);
    if (!m_recordInputMixer) {
        PrintBassError(op, kFile, __LINE__);
        return false;
    }
    // A failure here is only logged and the deck carries on; m_timeShiftDsp then stays 0, which
    // closeDeckMixer reads as nothing to remove.
    if (!snd::mixerAddSource(m_deckMixer, m_recordInputMixer, 0)) {
        PrintBassError(op, kFile, __LINE__);
    } else {
        m_timeShiftDsp = snd::addDsp(m_recordInputMixer, &BassStream::TimeShiftRecordingDSP, this, 0);
    }

    const auto settings = dj::global_settings.snapshot();
    m_rollingBuffer = new RecordingCircularBuffer(
        QStringLiteral("CircularRecordingDeck") + QString::number(m_deckNumber),
        &BassStream::RecordingFreqProcessing, this);
    connect(m_rollingBuffer, &RecordingCircularBuffer::recordingCanceled, this,
            &BassStream::receiveRecordingCanceled);
    connect(m_rollingBuffer, &RecordingCircularBuffer::recordingBufferLevel, this,
            &BassStream::receiveRecordingBufferLevel);
    m_rollingBuffer->setBufferSize(settings.record_buffer_size);

    // The ring buffer reads from m_rollingBuffer, so that one has to exist first and has to be
    // deleted last.
    m_recordBuffer = new BassCircularBuffer(
        QStringLiteral("CircularRecordingDeck") + QString::number(m_deckNumber), m_rollingBuffer,
        m_mixerRate);
    const int recordRate = m_recordBuffer ? m_recordBuffer->getSampleRate() : 44100;
    m_recordScratcher = new Scratcher();
    m_recordScratcher->setRunningLoopFlag(&m_loopState.runningMode);
    m_recordScratcher->setDefaultPlayBackRate(recordRate);
    // A scratcher made during a rebuild takes over the deck's present notice state; otherwise it
    // could differ from m_noticing until the next setNoticing.
    m_recordScratcher->setDelivering(m_noticing);
    {
        QMutexLocker lock(&m_recordScratcher->positionMutex());
        m_recordScratcher->setPendingSeek(0);
    }
    m_proxy.SetRecordScratcher(m_recordScratcher, m_recordBuffer);
    if (!m_recordScratcher->initElastique(2, recordRate))
        qDebug() << op << "Elastique initialization failed";
    // The size is asked for after initElastique. It is clamped because the parameter is unsigned:
    // a result of -1 would turn into 18446744073709551615 frames instead of 0.
    m_recordBuffer->setFastBufferSize(
        (unsigned long long)std::max(0, m_recordScratcher->stretcherInputSize()));
    m_recordEndSyncId = m_recordScratcher->setSyncSignal(Scratcher::kSyncEndOfTrack, 0);
    connect(m_recordScratcher, &Scratcher::syncSignal, this, &BassStream::receiveSyncSignal);

    m_rollingBuffer->resetBuffer();
    receiveRecordingCanceled();

    // Joins the mixer only now, with the record scratcher and both buffers in place, since the
    // mixer may call the procedure as soon as the stream is a source.
    m_recordStream = snd::createStream(m_mixerRate, 2, &BassStream::RecordingFileStreamProc, this);
    if (!m_recordStream || !snd::mixerAddSource(m_deckMixer, m_recordStream, 0)) {
        PrintBassError(op, kFile, __LINE__);
        return false;
    }
    // The id tells listeners which part of the deck is meant. For deck 2 the record side reports
    // 200000, the sequencer is initialised with 20000, and the track itself uses plain 2, as in
    // close.
    emit stream_property_changed(AUDIO_loaded_file, m_deckNumber * 100000, QString());
    m_rollingBuffer->resetBuffer();

    // Samples survive closeDeckMixer, which only unplugs them. On a rebuild they still hold the
    // handle of the freed mixer, so the new one must be stored before plugToMixer.
    for (BassSample3* s : std::as_const(m_samples)) {
        s->mixerHandle = m_deckMixer;
        s->plugToMixer(true);
    }
    // A track loaded before the rebuild was taken out of the old mixer but not freed, so the same
    // stream is added to the new one.
    if (m_trackStream && !snd::mixerAddSource(m_deckMixer, m_trackStream, 0))
        PrintBassError(op, kFile, __LINE__);

    m_arranger.init(m_deckNumber * 10000, m_deckMixer, m_mixerRate);
    CreateSplitters(m_deckMixer, m_outputMixers ? *m_outputMixers : QVector<AudioMixer*>(),
                    AudioElementType(m_deckNumber + 1));

    resetEffects();
    SetDSP_EQ();
    SetDSP_PostFiltering();
    SetDSP_FilterEffect();
    SetDSP_MagicCrossfaderEffect();
    // Gain starts at unity with target and current equal; setGain further down then brings back
    // the deck's stored value.
    m_gainParams.target.store(1.0f);
    m_gainParams.current = 1.0f;
    m_gainDsp = snd::addDsp(m_deckMixer, &BassStream::GainDSP, &m_gainParams, 10);
    // The guards before the watches at the same priorities (equal priorities run in the
    // order they were installed): the first and the last stage of the chain.
    m_outputGuardDsp = snd::addDsp(m_deckMixer, &BassStream::SampleGuardDSP, this, std::numeric_limits<int>::min());
    // The lowest and highest int enclose every other priority on this mixer, such as the gain's
    // 10, so a DSP added later between them cannot end up outside the guards.
    m_inputGuardDsp = snd::addDsp(m_deckMixer, &BassStream::SampleGuardDSP, this, std::numeric_limits<int>::max());

    Deck* deck = this;
    // The levels live in the deck, not in the mixer, so after a rebuild they are applied again
    // through the ordinary setters.
    deck->setMasterDeckVolume(float(m_masterDeckVolume.value));
    deck->setVolume(float(m_volume.value));
    setGain(float(m_gain.value));
    setBass(float(m_eqState.eqLow.value));
    setMid(float(m_eqState.eqMid.value));
    setTreble(float(m_eqState.eqHigh.value));

    PlaySplitters();
    prepareSpareScratcher(m_mixerRate);
    return true;
}

// Undoes createDeckMixer, including one that stopped half-way. Samples and the track stream are
// only unplugged, so a later createDeckMixer can plug them in again. Handles and pointers are
// cleared as they go, which makes a second call return at once.
void BassStream::closeDeckMixer()
{
    const QString op = QStringLiteral("closeDeckMixer");
    if (!m_deckMixer) {
        // A mixer that failed half-way may have left its record side behind.
        if (!m_recordInputMixer && !m_recordStream && !m_recordScratcher)
            return;
    }
    SetLPF(0, false);
    SetHPF(0, false);
    SetNotch(0, false);
    for (BassSample3* s : std::as_const(m_samples)) {
        // A sample with an encoder is still being recorded; its recording is stopped before the
        // sample leaves the mixer.
        if (s->encoderHandle() && m_recorder)
            m_recorder->recordSampleStop(s, true);
        s->unplugFromMixer(true);
    }
    if (m_trackStream) {
        if (snd::sourceFlags(m_trackStream, snd::SourcePaused, snd::SourcePaused) < 0)
            PrintBassError(op, kFile, __LINE__);
        if (!snd::mixerRemoveSource(m_trackStream)) {
            PrintBassError(op, kFile, __LINE__);
            qDebug() << snd::mixerOfSource(m_trackStream) << m_deckMixer;
        }
    }
    DestroySplitters();
    emit stream_property_changed(AUDIO_track_unloaded, m_deckNumber * 100000,
                                 m_deckNumber * 100000);
    if (m_recordScratcher && m_recordEndSyncId)
        m_recordScratcher->removeSyncSignal(m_recordEndSyncId);
    m_recordEndSyncId = 0;

    // The DSP comes off while its mixer still exists; m_recordInputMixer is freed a few steps
    // below.
    if (m_timeShiftDsp)
        snd::removeDsp(m_recordInputMixer, m_timeShiftDsp);
    m_timeShiftDsp = 0;
    // Removed from the mixer before the record scratcher and buffers are deleted, so the stream
    // procedure is no longer called when they go.
    if (m_recordStream) {
        snd::mixerRemoveSource(m_recordStream);
        snd::freeChannel(m_recordStream);
    }
    m_recordStream = 0;
    if (m_recordInputMixer) {
        snd::mixerRemoveSource(m_recordInputMixer);
        snd::freeChannel(m_recordInputMixer);
    }
    m_recordInputMixer = 0;

    // The proxy lets go of both objects before they are deleted, so it is not left with dangling
    // pointers.
    m_proxy.SetRecordScratcher(nullptr, nullptr);
    // Deleting the ring buffer stops its decoder thread, which reads from m_rollingBuffer; the
    // rolling buffer may therefore go only afterwards.
    delete m_recordBuffer;
    m_recordBuffer = nullptr;
    delete m_recordScratcher;
    m_recordScratcher = nullptr;
    delete m_rollingBuffer;
    m_rollingBuffer = nullptr;

    // m_deckMixer can be 0 here when only a leftover record side is being cleared, hence the
    // second test.
    if (m_gainDsp && m_deckMixer)
        snd::removeDsp(m_deckMixer, m_gainDsp);
    m_gainDsp = 0;
    for (snd::Handle* guard : {&m_inputGuardDsp, &m_outputGuardDsp}) {
        if (*guard && m_deckMixer)
            snd::removeDsp(m_deckMixer, *guard);
        *guard = 0;
    }
    if (m_deckMixer)
        snd::freeChannel(m_deckMixer);
    m_deckMixer = 0;
    m_ready = false;
}

// Unloads the track but leaves the mixer, the samples and the record side alone, so another track
// can be loaded. AUDIO_track_unloaded is emitted even if no track was loaded.
void BassStream::close()
{
    const QString op = QStringLiteral("close");
    removeAllCues();
    if (m_peaksThread) {
        m_peaksThread->stop();
        delete m_peaksThread;
        m_peaksThread = nullptr;
    }
    // Assigning through the base reference resets only the AudioMediaInfo part; members that the
    // deck's own type adds keep their values, so beats and key are cleared separately below.
    static_cast<dj::AudioMediaInfo&>(m_trackInfo) = dj::AudioMediaInfo();
    pitchReset_stop();
    seek_timer_stop();

    // The sync signals must be removed before freeTrackSide, which deletes the scratcher they
    // belong to.
    if (m_playScratcher) {
        if (m_endSyncId)
            m_playScratcher->removeSyncSignal(m_endSyncId);
        if (m_automixSyncId)
            m_playScratcher->removeSyncSignal(m_automixSyncId);
    }
    m_endSyncId = 0;
    m_automixSyncId = 0;
    removeLoop();

    freeTrackSide();
    saveEffects();
    m_tempoProvider.setBeatSignalAvailable(false);
    m_trackLoaded = false;
    m_currentLength = 0;
    m_scratching = false;
    // A play notice still pending would otherwise make the next deliverNotices announce a track as
    // played after its unloading.
    m_playNoticePending.store(false);

    m_peaks.reset();
    m_means.reset();
    m_colours.reset();
    m_waveBlocks = 0;
    m_beatPositions.clear();
    m_trackInfo.bpmResults.beats.clear();
    m_trackInfo.keyResults.key = -1;
    m_trackInfo.keyResults.score = 0;
    m_trackInfo.keyResults.tuning = 0;
    emitProperty(AUDIO_track_unloaded, m_deckNumber);
}

bool BassStream::startBassPipeline() { return PlaySplitters(); }

bool BassStream::isPlaying() { return m_proxy.getScratcher() ? m_proxy.isPlaying() : false; }

bool BassStream::isTrackLoaded() { return m_proxy.getScratcher() ? m_trackLoaded : false; }

// Takes the side out of m_side, so it is owned here until the end, and clears the atomic pointer
// before touching the stream. With no side loaded it merely clears the pointers.
void BassStream::freeTrackSide()
{
    const QString op = QStringLiteral("close");
    std::unique_ptr<PlaySide> side = std::move(m_side);
    m_currentSide.store(nullptr, std::memory_order_release);
    if (side && side->stream) {
        // Once removed from the deck mixer the stream procedure no longer runs, so the
        // scratcher and the ring buffer can go.
        if (snd::mixerOfSource(side->stream) && !snd::mixerRemoveSource(side->stream))
            PrintBassError(op, kFile, __LINE__);
        if (!snd::freeChannel(side->stream))
            PrintBassError(op, kFile, __LINE__);
        side->stream = 0;
    }
    // Held through the deletes as well, so logRenderNotices, which takes the same mutex, sees the
    // play scratcher and buffer either whole or as null.
    QMutexLocker lock(&m_scratcherMutex);
    m_proxy.SetPlayScratcher(nullptr, nullptr);
    m_playScratcher = nullptr;
    m_playBuffer = nullptr;
    m_trackStream = 0;
    if (side) {
        delete side->scratcher; // the ring buffer's destructor stops its thread
        delete side->buffer;
    }
}

void BassStream::logRenderNotices()
{
    QMutexLocker lock(&m_scratcherMutex);
    for (Scratcher* s : {m_playScratcher, m_recordScratcher})
        if (s)
            s->logRenderNotices();
    for (BassCircularBuffer* b : {m_playBuffer, m_recordBuffer})
        if (b)
            b->logRenderNotices();
}

// exchange reads and clears the flag in one step: a notice raised just afterwards is kept for the
// next call, and several raised between two calls are announced once.
void BassStream::deliverNotices()
{
    if (m_playNoticePending.exchange(false))
        emitProperty(AUDIO_track_played, m_trackInfo.path);
}

// Tells whether the deck is in a state that can bring about notices, as opposed to noticeWaiting,
// which finds those already raised. Outside player mode, or with direct recording on, a ready deck
// always counts.
bool BassStream::mayNotice()
{
    if (!m_ready)
        return false;
    if (m_deckMode != dj::DECK_MODE_PLAYER || isDirectRecordingEnabled())
        return true;
    if (isPlaying() || isCueing() || m_proxy.isScratching() || m_arranger.isPlaying())
        return true;
    for (BassSample3* s : std::as_const(m_samples))
        if (s && (s->isPlaying() || s->encoderHandle()))
            return true;
    return false;
}

bool BassStream::noticeWaiting()
{
    if (m_playNoticePending.load())
        return true;
    // The scratchers change in this thread only: no lock to read them here.
    for (Scratcher* s : {m_playScratcher, m_recordScratcher})
        if (s && s->signalsWaiting())
            return true;
    for (BassSample3* s : std::as_const(m_samples))
        if (s && s->noticeWaiting())
            return true;
    return false;
}

// Switches the deck's own timer together with the delivery of its scratchers and samples, so an
// idle deck has no timers waking its thread.
void BassStream::setNoticing(bool on)
{
    m_noticing = on;
    for (Scratcher* s : {m_playScratcher, m_recordScratcher})
        if (s)
            s->setDelivering(on);
    for (BassSample3* s : std::as_const(m_samples))
        if (s)
            s->setNoticing(on);
    if (on) {
        if (!m_noticeTimer.isActive())
            m_noticeTimer.start();
    } else {
        m_noticeTimer.stop();
        // With the timer stopped nothing would pick up a play notice that came in since its last
        // tick, so it is delivered by hand.
        deliverNotices();
    }
}

// Refills the hold time on every call, but goes through setNoticing only when delivery is off.
void BassStream::keepNoticing()
{
    m_noticeHoldMs = kNoticeHoldMs;
    if (!m_noticing)
        setNoticing(true);
}

// Switches delivery off only after the deck has been quiet for the whole hold time. With 100 ms
// left and calls 50 ms apart, the first leaves 50 and the second reaches 0 and switches off; any
// activity in between refills the hold.
void BassStream::updateNoticing(int elapsedMs)
{
    if (mayNotice() || noticeWaiting()) {
        keepNoticing();
        return;
    }
    m_noticeHoldMs -= elapsedMs;
    if (m_noticing && m_noticeHoldMs <= 0)
        setNoticing(false);
}

// Asks the timers themselves rather than m_noticing, so it shows what really runs, and one still
// running is enough for true.
bool BassStream::noticeTimersRunning() const
{
    bool any = m_noticeTimer.isActive();
    for (Scratcher* s : {m_playScratcher, m_recordScratcher})
        any = any || (s && s->delivering());
    for (BassSample3* s : m_samples)
        any = any || (s && s->noticing());
    return any;
}

// Without a file buffer the answer is 44100 rather than 0, so an empty deck still gives a rate
// that can be divided by.
double BassStream::rate()
{
    return m_proxy.getFileBuffer() ? double(m_proxy.getAudioRate()) : 44100.0;
}

} // namespace dj::audio
