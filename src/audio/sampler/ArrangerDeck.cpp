/*
 * Turns beat-clock ticks into timed sample hits and owns the stream that plays them. The clock's
 * beatSignal is queued to a receiver on the sequencer thread, where playSingleStep picks the ticks
 * that fall on a step, reads each slot's pattern row and pushes hits into a ring that StreamProc
 * empties on the render thread. Play and stop steer both threads through atomics instead of a
 * lock. init has to run before a sample can be loaded or heard, and may run again when the mixer
 * or the rate changes.
 */
#include "audio/sampler/ArrangerDeck.h"

#include "app/trace.h"
#include "app/FileUtils.h"
#include "app/bus/sampler_reports.h"
#include "audio/sampler/BassArrangerSample.h"
#include "audio/sampler/TempoProvider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {

// Receives the clock's ticks on the sequencer thread.
class TickReceiver : public QObject {
public:
    explicit TickReceiver(ArrangerDeck* deck) : m_deck(deck) {}
    void tick(long long tick, double time) { m_deck->playSingleStep(tick, time); }
    void multiply(double factor) { m_deck->multiplyStepsPerBeat(factor); }

private:
    ArrangerDeck* m_deck;
};

} // namespace

ArrangerDeck::ArrangerDeck(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<dj::AUDIOArrangerSampleConfig>("dj::AUDIOArrangerSampleConfig");
    m_thread.setObjectName(QStringLiteral("sequencer"));
    m_receiver = new TickReceiver(this);
    m_thread.start(QThread::HighestPriority);
    // Queued ticks run on the thread their receiver lives in, so this move is what takes
    // playSingleStep off the deck's thread; attachClock relies on it.
    m_receiver->moveToThread(&m_thread);
    setVolume(0.5f);
}

// The order matters: the sequencer thread has ended before its receiver is deleted, so no queued
// tick reaches a dead object, and the stream is freed before the samples because StreamProc reads
// m_samples.
ArrangerDeck::~ArrangerDeck()
{
    stopArranger();
    m_thread.quit();
    m_thread.wait();
    delete m_receiver;
    if (m_stream) {
        snd::mixerRemoveSource(m_stream);
        snd::freeChannel(m_stream);
        m_stream = 0;
    }
    for (BassArrangerSample*& s : m_samples) {
        delete s;
        s = nullptr;
    }
}

void ArrangerDeck::attachClock(TempoProvider* clock)
{
    auto* receiver = static_cast<TickReceiver*>(m_receiver);
    m_clock = clock;
    if (m_clock)
        m_clock->setListening(m_playing.load());
    connect(clock, &TempoProvider::beatSignal, receiver, &TickReceiver::tick, Qt::QueuedConnection);
}

// A changed rate replaces the stream; an unchanged one keeps it and at most moves it to the given
// mixer. Slot i reports on channel m_id + i + 1, so an id of 100 gives the slots 101 to 104.
bool ArrangerDeck::init(int id, snd::Handle deckMixer, int sampleRate)
{
    setObjectName(QStringLiteral("ArrangerDeck") + QString::number(id));
    m_id = id;
    m_deckMixer = deckMixer;
    const int rate = sampleRate > 0 ? sampleRate : 44100;
    if (m_stream && rate != m_rate) {
        snd::mixerRemoveSource(m_stream);
        snd::freeChannel(m_stream);
        m_stream = 0;
    }
    m_rate = rate;
    if (!m_stream) {
        m_stream = snd::createStream(m_rate, 2, &ArrangerDeck::StreamProc, this);
        if (!m_stream) {
            PrintBassError(QStringLiteral("init"), QStringLiteral("arrangerdeck"), __LINE__);
            return false;
        }
        snd::setVolume(m_stream, m_volume.load());
    }
    for (int i = 0; i < kSamples; ++i) {
        if (!m_samples[size_t(i)]) {
            auto* s = new BassArrangerSample(m_id + i + 1, m_rate);
            connect(s, &BassArrangerSample::sample_error, this, &ArrangerDeck::sample_error);
            // Steps toggled before the slot had a sample object are held in m_pattern and reach
            // the sequencer thread's copy here.
            for (int step = 0; step < kSteps; ++step)
                s->setStep(step, m_pattern[size_t(i)][size_t(step)]);
            m_samples[size_t(i)] = s;
        } else if (m_samples[size_t(i)]->isLoaded() && rate != 0) {
            m_samples[size_t(i)]->setRate(m_rate);
        }
    }
    // On the first call the stream joins the mixer after the slots are built, so its first pull
    // finds all of them.
    attachStream();
    // The factory samples fill the slots once; a rebuilt mixer keeps what the user loaded.
    if (!m_filled) {
        m_filled = true;
        loadConfigSamples();
    }
    return true;
}

void ArrangerDeck::loadConfigSamples()
{
    // The application folder as the sampler slots find theirs (FileUtils::getAppDir).
    const QDir dir(FileUtils::getAppDir() + QStringLiteral("/Sequencer Samples"));
    if (!dir.exists())
        return;
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.wav"), QStringLiteral("*.mp3"), QStringLiteral("*.m4a")},
                                                  QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                  QDir::Name | QDir::IgnoreCase);
    int slot = 0;
    for (const QFileInfo& f : files) {
        if (slot >= kSamples)
            break;
        // A file that fails to load leaves its slot to the next one: with a good, b unreadable and
        // c good, a lands in slot 0 and c in slot 1.
        if (openSample(f.absoluteFilePath(), slot))
            ++slot;
    }
}

BassArrangerSample* ArrangerDeck::sample(int slot) const
{
    return slot >= 0 && slot < kSamples ? m_samples[size_t(slot)] : nullptr;
}

// The sample closes its old sound before it tries the new file, so a failed load leaves the slot
// empty, and the empty name sent here tells listeners so.
bool ArrangerDeck::openSample(const QString& path, int slot)
{
    BassArrangerSample* s = sample(slot);
    if (!s)
        return false;
    const bool ok = s->open(path);
    emit arranger_property_changed(AUDIO_sequencer_sample_name, m_id + slot + 1, ok ? s->name() : QString());
    return ok;
}

QString ArrangerDeck::samplePath(int slot) const
{
    BassArrangerSample* s = sample(slot);
    return s ? s->path() : QString();
}

// Keeps the level as 0 to 1 but reports it as a percentage: 0.5 is sent as 50. Without a stream
// the level is just stored and init applies it when it creates one.
bool ArrangerDeck::setVolume(float volume)
{
    const float level = std::clamp(volume, 0.0f, 1.0f);
    m_volume.store(level);
    emit arranger_property_changed(AUDIO_sequencer_volume, m_id, QVariant::fromValue(level * 100.0f));
    if (m_stream && !snd::setVolume(m_stream, level)) {
        PrintBassError(QStringLiteral("setVolume"), QStringLiteral("arrangerdeck"), __LINE__);
        return false;
    }
    return true;
}

bool ArrangerDeck::playArranger(float)
{
    // The step and the started flag are reset before m_playing goes up, so a tick that sees the
    // sequencer playing finds it waiting for a beat at step 0.
    m_started.store(false);
    m_currentStep.store(0);
    m_playing.store(true);
    // The clock ticks from where it stands: its next beat starts the pattern.
    if (m_clock)
        m_clock->setListening(true);
    emit arranger_property_changed(AUDIO_sequencer_playing, m_id, true);
    return true;
}

bool ArrangerDeck::stopArranger()
{
    m_playing.store(false);
    if (m_clock)
        m_clock->setListening(false);
    m_currentStep.store(0);
    // Every sounding hit and every hit sent so far is cut; a hit of a start that follows
    // before the render thread noticed the stop still sounds.
    m_cutHead.store(m_hitHead.load(std::memory_order_acquire), std::memory_order_relaxed);
    // Raised after m_cutHead is stored: the release pairs with StreamProc's acquire, so a pull
    // that sees the new count also sees the matching head. With tail 7 and head 10 at the stop,
    // hits 7 to 9 are skipped and a later hit 10 still sounds.
    m_cutAll.fetch_add(1, std::memory_order_acq_rel);
    emit arranger_property_changed(AUDIO_sequencer_playing, m_id, false);
    emit arranger_property_changed(AUDIO_arranger_position, m_id, -1);
    return true;
}

bool ArrangerDeck::pauseArranger()
{
    qDebug() << "not implemented";
    emit arranger_property_changed(AUDIO_sequencer_playing, m_id, m_playing.load());
    return true;
}

bool ArrangerDeck::unplugFromMixer(int)
{
    if (!m_stream)
        return true;
    // Remembered for plugToMixer, which chooses between a fresh start and a stop by it.
    m_wasPlaying = m_playing.load();
    pauseArranger();
    if (snd::mixerOfSource(m_stream))
        snd::mixerRemoveSource(m_stream);
    return true;
}

// Does nothing when the stream already plays in the deck's mixer. A stream sitting in another
// mixer is taken out of it first, which makes repeated calls harmless.
void ArrangerDeck::attachStream()
{
    if (!m_stream || !m_deckMixer || snd::mixerOfSource(m_stream) == m_deckMixer)
        return;
    if (snd::mixerOfSource(m_stream))
        snd::mixerRemoveSource(m_stream);
    if (!snd::mixerAddSource(m_deckMixer, m_stream, 0))
        PrintBassError(QStringLiteral("plugToMixer"), QStringLiteral("arrangerdeck"), __LINE__);
}

bool ArrangerDeck::plugToMixer(int)
{
    if (!m_stream)
        return true;
    attachStream();
    // Back in the deck's mixer the sequencer starts again from its first step when it
    // played before, and stops otherwise.
    if (m_wasPlaying)
        playArranger(0);
    else
        stopArranger();
    return true;
}

// Position in the pattern as a fraction, counted in steps already played, or -1 when stopped.
// After the first step it is 1 / 16 = 0.0625. After the sixteenth, m_currentStep has wrapped to 0,
// and m_started tells that full pattern (1.0) from one that has not begun (0.0).
double ArrangerDeck::getPosition() const
{
    if (!m_stream || !m_playing.load())
        return -1.0;
    const int step = m_currentStep.load();
    if (step != 0)
        return double(step) / 16.0;
    return m_started.load() ? 1.0 : 0.0;
}

bool ArrangerDeck::toggleBeat(int slot, int step)
{
    if (slot < 0 || slot >= kSamples || step < 0 || step >= kSteps)
        return false;
    bool& on = m_pattern[size_t(slot)][size_t(step)];
    on = !on;
    // The sample's row is atomic and read by the sequencer thread; m_pattern stays with the deck's
    // thread, so both have to be changed together.
    if (BassArrangerSample* s = m_samples[size_t(slot)])
        s->setStep(step, on);
    sendConfig();
    return true;
}

bool ArrangerDeck::isBeatOn(int slot, int step) const
{
    return slot >= 0 && slot < kSamples && step >= 0 && step < kSteps && m_pattern[size_t(slot)][size_t(step)];
}

void ArrangerDeck::sendConfig()
{
    for (int i = 0; i < kSamples; ++i) {
        AUDIOArrangerSampleConfig config;
        if (BassArrangerSample* s = m_samples[size_t(i)])
            config.path = s->path();
        config.steps = m_pattern[size_t(i)];
        config.sample = i;
        emit arranger_property_changed(AUDIO_sequencer_pattern, m_id + i + 1, QVariant::fromValue(config));
        if (BassArrangerSample* s = m_samples[size_t(i)])
            emit arranger_property_changed(AUDIO_sequencer_sample_name, m_id + i + 1, s->name());
    }
    emit arranger_property_changed(AUDIO_sequencer_playing, m_id, m_playing.load());
    emit arranger_property_changed(AUDIO_sequencer_volume, m_id, QVariant::fromValue(m_volume.load() * 100.0f));
}

// Keeps the value within 1 to 8 and ignores a step past either end. From 4, a factor of 2 gives 8
// and another 2 changes nothing. Written as !(factor > 0), the test refuses NaN along with zero
// and negatives.
void ArrangerDeck::multiplyStepsPerBeat(double factor)
{
    const int steps = m_stepsPerBeat.load();
    if ((steps <= 1 && factor < 1) || (steps >= 8 && factor > 1) || !(factor > 0))
        return;
    m_stepsPerBeat.store(std::clamp(int(double(steps) * factor), 1, 8));
}

void ArrangerDeck::receiveBeatFromTrack(long long tick, double time)
{
    playSingleStep(tick, time);
}

void ArrangerDeck::playSingleStep(qint64 tick, double time)
{
    if (!m_playing.load())
        return;
    // A beat is 8 ticks. Until the first step has played, ticks between beats are dropped, so a
    // start at tick 13 waits for tick 16.
    if (!m_started.load() && tick % 8 != 0)
        return;
    // Ticks per step: 4 steps per beat give 8 / 4 = 2, so ticks 16, 18, 20 and 22 each play a step
    // and the odd ones are passed over.
    const int k = 8 / std::max(1, m_stepsPerBeat.load());
    if (tick % k != 0)
        return;
    const int step = m_currentStep.load();
    for (int i = 0; i < kSamples; ++i) {
        BassArrangerSample* s = m_samples[size_t(i)];
        // The hit is dated ahead of its tick by the lead, which leaves the render thread time to
        // place it at the exact frame even if the tick arrived late.
        if (s && s->isLoaded() && s->stepOn(step))
            pushHit(Hit{i, time + TempoProvider::kLeadSeconds});
    }
    m_currentStep.store((step + 1) % kSteps);
    m_started.store(true);
    emit arranger_property_changed(AUDIO_arranger_position, m_id, getPosition());
}

// Head and tail count up without being reduced, so their unsigned difference is the fill level
// even after a wrap; 256 divides the unsigned range, so the index stays continuous too. The entry
// is written before the head is released, otherwise the render thread could read a half-written
// hit. A full queue drops the hit.
void ArrangerDeck::pushHit(const Hit& hit)
{
    const unsigned head = m_hitHead.load(std::memory_order_relaxed);
    if (head - m_hitTail.load(std::memory_order_acquire) >= unsigned(kQueue))
        return; // the render thread is gone or stuck: nothing waits on it
    m_hits[head % unsigned(kQueue)] = hit;
    m_hitHead.store(head + 1, std::memory_order_release);
}

} // namespace dj::audio
