// Deck modes, the time-shift recording of the deck's input and its waveform, and the
// deck's sample slots.

#include "audio/deck/BassStream.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/helpers.h"
#include "app/settings_manager.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/sampler/RecordingCircularBuffer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace dj::audio {

// Switches the deck between track and external input, turns recorded input into a waveform, and
// runs the four sample slots. Recorded bytes collect in m_recordPending, are cut into blocks of
// about 10 ms and land in a ring of peaks and colours; m_recordWaveMutex guards that state, and
// signals go out after it is released. The ring has no size until a buffer level of 0 arrives.
// Slot methods look up m_samples by number, ignore an unknown slot, and mostly end with
// sendSamples. The render thread reaches samples through m_beatSlots, so those pointers are
// cleared before samples are deleted.
const unsigned int colors[8] = {0xFFD00000u, 0xFFDCFF00u, 0, 0, 0, 0, 0, 0};
// Only the first two table entries take part; the zeros behind them are not read.
const int ncolors = 2;

// Blends each of the four bytes on its own. For x = 0.5 the bytes D0 and DC give D6, and 00 and FF
// give 7F, so the result is 0xFFD67F00.
unsigned int InterpolateColor(float x, const unsigned int* table)
{
    const float t = std::clamp(x, 0.0f, 1.0f) * float(ncolors - 1);
    const int k = int(std::floor(t));
    const float f = t - float(k);
    const unsigned int a = table[k];
    // At x = 1, k is already the last entry; the missing neighbour counts as 0 and has weight 0,
    // so the last colour comes out unchanged.
    const unsigned int b = k + 1 < ncolors ? table[k + 1] : 0u;
    unsigned int out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float va = float((a >> shift) & 0xFFu);
        const float vb = float((b >> shift) & 0xFFu);
        const unsigned int v = std::min(255u, unsigned(va * (1.0f - f) + vb * f));
        out |= v << shift;
    }
    return out;
}

void BassStream::setDeckMode(dj::UIPanelDeckMode mode)
{
    keepNoticing();
    const int m = int(mode);
    if (m >= 0 && m <= 2) {
        // m_deckMode still holds the old mode here, which is why it is assigned further down.
        // Coming back from external, the track's own media data is announced again.
        if (m_deckMode == DECK_MODE_EXTERNAL)
            emitProperty(AUDIO_media_info,
                         QVariant::fromValue(static_cast<dj::AudioMediaInfo>(m_trackInfo)));
    } else if (m == DECK_MODE_EXTERNAL) {
        pause();
        stopAllSamples();
        m_arranger.stopArranger();
        // A local record: m_trackInfo keeps the loaded track's data for the way back. The length
        // of -1 takes the place of a real duration.
        dj::AudioMediaInfo external;
        external.title = QCoreApplication::translate("BassStream", "External Source");
        external.length = -1.0;
        emitProperty(AUDIO_media_info, QVariant::fromValue(external));
    }
    m_proxy.setScratchMode(m == DECK_MODE_EXTERNAL ? ScratchMode_Record : ScratchMode_Play);
    m_deckMode = mode;
    // An atomic copy of the mode for readers on other threads. Relaxed order is enough for the
    // number itself, but it orders no other data.
    m_deckModeNow.store(m, std::memory_order_relaxed);
    emitProperty(AUDIO_deck_mode, m);
}

void BassStream::toggleDeckRecording()
{
    // With nothing to record into, the answer is still sent, so listeners hear that recording is
    // off.
    if (!m_rollingBuffer) {
        emitProperty(AUDIO_deck_recording, false);
        return;
    }
    const bool now = !m_rollingBuffer->recording.load();
    m_rollingBuffer->recording.store(now);
    emitProperty(AUDIO_deck_recording, now);
}

// Sends the state the buffer is really in, not a fixed false.
void BassStream::receiveRecordingCanceled()
{
    emitProperty(AUDIO_deck_recording, m_rollingBuffer && m_rollingBuffer->recording.load());
}

int BassStream::recordRingSize()
{
    QMutexLocker lock(&m_recordWaveMutex);
    return m_recordRingSize;
}

// A level of exactly 0 starts a new waveform: counters, pending bytes and arrays are made afresh
// and announced. Every call, whatever its level, ends by passing the level on.
void BassStream::receiveRecordingBufferLevel(double level)
{
    if (level == 0.0 && m_rollingBuffer) {
        dj::AUDIOLength record;
        {
            QMutexLocker lock(&m_recordWaveMutex);
            const double mb = m_rollingBuffer->getBufferSizeInMB();
            // Blocks that fit the buffer, at 441 frames of 8 bytes each: 10 MB gives 10485760 /
            // 441 / 8, cut to 2972.
            m_recordRingSize = int(mb * 1048576.0 / 441.0 * 0.125);
            m_recordBlocksWritten = 0;
            m_recordWrapped = false;
            m_recordPending.clear();
            const size_t n = size_t(std::max(0, m_recordRingSize));
            // The extra element keeps each array non-empty even when the ring size is 0.
            m_recordPeaks = QSharedPointer<float>(new float[n * 2 + 1](), [](float* p) { delete[] p; });
            m_recordMaxima = QSharedPointer<float>(new float[n + 1](), [](float* p) { delete[] p; });
            m_recordColours = QSharedPointer<unsigned int>(new unsigned int[n + 1](),
                                                           [](unsigned int* p) { delete[] p; });
            record.length = 1.0;
            record.peaks = m_recordPeaks;
            record.midPeaks = m_recordMaxima;
            record.colours = m_recordColours;
            record.blocks = m_recordRingSize;
            record.ready = false;
        }
        // Sent after the lock is released, because a directly connected slot may call
        // recordRingSize, which takes the same mutex. Deck 2 sends 200000 as the channel, the same
        // number its recording peaks use.
        emit stream_property_changed(AUDIO_track_length, m_deckNumber * 100000,
                                     QVariant::fromValue(record));
    }
    m_circularStatus.level = level;
    emitProperty(AUDIO_circular_buffer_status, QVariant::fromValue(m_circularStatus));
}

bool BassStream::isDirectRecordingEnabled()
{
    return m_deckMode == DECK_MODE_EXTERNAL && dj::global_settings.snapshot().record_direct_mode;
}

// A static callback whose user pointer is the deck. The data may come in pieces of any size; what
// does not fill a block waits in m_recordPending for the next call.
void BassStream::RecordingFreqProcessing(QByteArray data, int, int, void* user)
{
    auto* deck = static_cast<BassStream*>(user);
    const int channels = 2;
    const double rate = deck->m_recordBuffer ? deck->m_recordBuffer->getSampleRate() : 44100;
    // At 44100 Hz a block is 3528 bytes of stereo float, which is 441 frames.
    const float blockBytes = float(rate * channels * 4 / 100.0);
    const int framesPerBlock = int(blockBytes / float(channels * 4));
    int progress = -1;
    int total = 0;
    {
        QMutexLocker lock(&deck->m_recordWaveMutex);
        deck->m_recordPending.append(data);
        // The comparison is strict, so a block that is exactly full waits until more data arrives.
        while (deck->m_recordPending.size() > qsizetype(blockBytes)) {
            const auto* f = reinterpret_cast<const float*>(deck->m_recordPending.constData());
            float l = 0, r = 0, sum = 0;
            for (int i = 0; i < framesPerBlock; ++i) {
                l = std::max(l, std::fabs(f[2 * i]));
                r = std::max(r, std::fabs(f[2 * i + 1]));
                // Sums the left channel only, to match l in the brightness formula below.
                sum += std::fabs(f[2 * i]);
            }
            // Without a ring, blocks are still taken off the pending data and counted, but nothing
            // is stored.
            if (deck->m_recordRingSize > 0) {
                if (deck->m_recordBlocksWritten >= deck->m_recordRingSize)
                    deck->m_recordWrapped = true;
                // The count keeps growing and the remainder picks the place: with 2972 blocks,
                // block number 2972 overwrites index 0 and the ring counts as wrapped.
                const int i = deck->m_recordBlocksWritten % deck->m_recordRingSize;
                deck->m_recordPeaks.data()[2 * i] = l;
                deck->m_recordPeaks.data()[2 * i + 1] = r;
                deck->m_recordMaxima.data()[i] = std::max(l, r);
                // Average level over peak level, raised by the double root. A steady level gives 1
                // and ends at the last colour; silence gives 0 and ends at the first. The floor of
                // 0.01 prevents a division by zero.
                float brightness =
                    std::sqrt(std::sqrt(sum / (std::max(l, 0.01f) * float(framesPerBlock))));
                brightness = std::clamp((brightness - 0.3f) * 1.7f, 0.0f, 1.0f);
                deck->m_recordColours.data()[i] = InterpolateColor(brightness, colors);
            }
            deck->m_recordPending.remove(0, qsizetype(blockBytes));
            ++deck->m_recordBlocksWritten;
        }
        // Tested on the count after the loop, so progress goes out when a call ends on a multiple
        // of 100. A negative number tells the receiver that the ring has wrapped: 3000 blocks in a
        // ring of 2972 are sent as -3000.
        if (deck->m_recordBlocksWritten % 100 == 0) {
            progress = deck->m_recordWrapped ? -deck->m_recordBlocksWritten : deck->m_recordBlocksWritten;
            total = deck->m_recordRingSize;
        }
    }
    if (progress != -1 || total != 0) {
        dj::AudioPeak peak;
        peak.progress = progress;
        peak.total = total;
        emit deck->stream_property_changed(AUDIO_peak_detected, deck->m_deckNumber * 100000,
                                           QVariant::fromValue(peak));
    }
}

// The flag is set first because resizeLoopToBeats does nothing without it. Switching the mode off
// leaves the loop bounds where they are.
void BassStream::setEasyLoopMode(bool on)
{
    m_loopState.easyMode = on;
    emitProperty(AUDIO_easy_loop_mode, on);
    if (on) {
        resizeLoopToBeats();
        sendLoopInfo();
    }
}

// ---- sample slots

namespace {
const char* const kDefaultSamples[4] = {"HiHat.m4a", "Snare.m4a", "Kick.m4a", "Ride.m4a"};
}

// Rebuilds the four slots from the settings. The order matters: the render thread's pointers are
// cleared, quiesce is called, and only then are the old samples deleted.
void BassStream::readSamples()
{
    // Take the slots away from the render thread before they go.
    for (auto& slot : m_beatSlots)
        slot.store(nullptr, std::memory_order_release);
    snd::quiesce();
    qDeleteAll(m_samples);
    m_samples.clear();
    settings_manager* store = settings_manager::instance();
    bool four = false;
    // Here four is toInt's success flag, so a missing or unreadable setting is rewritten to 4 just
    // like a wrong number.
    if (store->get_property(SETTINGS_AUDIO, QStringLiteral("samples-num")).toInt(&four) != 4 || !four)
        store->set_property(SETTINGS_AUDIO, QStringLiteral("samples-num"), QStringLiteral("4"));
    for (int slot = 1; slot <= 4; ++slot) {
        // Slot 3 of deck 2 reads "sample2-3"; saveConfigState builds the same key.
        const QString key = QStringLiteral("%1%2-%3").arg(QStringLiteral("sample")).arg(m_deckNumber).arg(slot);
        const QMap<QString, QString> map =
            store->get_advanced_property(SETTINGS_AUDIO, key, false, QString(), QString());
        // An attribute that does not read as an integer counts as 0.
        const bool loop = map.value(QStringLiteral("loop")).toInt() != 0;
        const auto volumeText = map.constFind(QStringLiteral("volume"));
        // A missing volume means 0.5, while one that is present but unreadable becomes 0. Values
        // outside the scale are clamped first.
        const float volume = volumeText == map.cend()
                                 ? 0.5f
                                 : float(UIValue2AudioValue(std::clamp(volumeText->toInt(), 0, UI_SCALE_MAX), 0, 1));
        QString file = map.value(QStringLiteral("file"));
        if (file.isEmpty())
            file = FileUtils::getSamplesDir() + QLatin1Char('/') + QLatin1String(kDefaultSamples[slot - 1]);
        auto* sample = new BassSample3(slot, m_deckNumber);
        m_samples.insert(slot, sample);
        sample->setNoticing(m_noticing);
        // Connected before open(), so changes and errors reported during the load reach the deck's
        // listeners.
        connect(sample, &BassSample3::sample_property_changed, this, &BassStream::stream_property_changed);
        connect(sample, &BassSample3::sample_error, this, &BassStream::stream_error);
        // With its mixer known the slot joins it as it opens. A load starts at 50 % with
        // loop off: the stored values come after it.
        sample->mixerHandle = m_deckMixer;
        sample->open(file, false);
        sample->setVolume(volume);
        sample->setLoop(loop);
        // Published last, with release order, so the render thread finds either no sample or one
        // that is fully set up.
        m_beatSlots[size_t(slot - 1)].store(sample, std::memory_order_release);
    }
}

void BassStream::saveConfigState()
{
    settings_manager* store = settings_manager::instance();
    for (auto it = m_samples.cbegin(); it != m_samples.cend(); ++it) {
        const QString key = QStringLiteral("%1%2-%3").arg(QStringLiteral("sample")).arg(m_deckNumber).arg(it.key());
        QMap<QString, QString> map;
        map.insert(QStringLiteral("file"), it.value()->filePath());
        map.insert(QStringLiteral("volume"),
                   QString::number(int(AudioValue2UIValue(it.value()->volumeProperty.value, 0, 100))));
        map.insert(QStringLiteral("loop"), it.value()->getLoop() ? QStringLiteral("1") : QStringLiteral("0"));
        store->set_advanced_property(SETTINGS_AUDIO, key, map, false, QString(), QString());
    }
}

// Reports every slot each time; the argument only tells the receiver which slot caused the report.
// Before readSamples has filled the map, nothing is sent.
void BassStream::sendSamples(int slot)
{
    if (m_samples.isEmpty())
        return;
    dj::AUDIOSamples report;
    for (auto it = m_samples.cbegin(); it != m_samples.cend(); ++it) {
        dj::AUDIOSample s;
        s.slot = it.key();
        s.name = it.value()->displayName().isEmpty() ? QStringLiteral("<not loaded>")
                                                     : it.value()->displayName();
        s.file = it.value()->filePath();
        s.length = it.value()->getLength();
        s.volume.value = it.value()->volumeProperty.value;
        s.volume.ui_value = AudioValue2UIValue(s.volume.value, 0, 100);
        s.loop = it.value()->getLoop();
        s.playing = it.value()->isPlaying();
        // An encoder handle exists only while the slot records, and recordSample and
        // stopRecordSample decide by the same test.
        s.recording = it.value()->encoderHandle() != 0;
        report.samples.append(s);
    }
    report.slot = slot;
    emitProperty(AUDIO_samples, QVariant::fromValue(report));
}

void BassStream::stopAllSamples()
{
    for (auto it = m_samples.cbegin(); it != m_samples.cend(); ++it) {
        it.value()->stop();
        sendSamples(it.key());
    }
}

void BassStream::sendSamplesProperties()
{
    for (BassSample3* s : std::as_const(m_samples))
        s->sendProperties();
}

// Returns -1 for an unknown or unloaded slot, which keeps that case apart from position 0.
double BassStream::getSamplePosition(int slot)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    return s && s->isLoaded() ? s->getPos() : -1.0;
}

bool BassStream::sampleIsPlaying(int slot)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    return s && s->isPlaying();
}

// Works as a toggle: a sample that is playing is stopped.
void BassStream::playSample(int slot)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (!s || !s->isLoaded())
        return;
    if (s->isPlaying())
        s->stop();
    else
        s->play();
    sendSamples(slot);
}

void BassStream::stopSample(int slot)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (!s || !s->isLoaded())
        return;
    if (s->isPlaying())
        s->stop();
    sendSamples(slot);
}

void BassStream::restartSample(int slot)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (s && s->isLoaded())
        s->restartSample();
}

void BassStream::toggleLoopForSample(int slot)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (!s || !s->isLoaded())
        return;
    s->setLoop(!s->getLoop());
    sendSamples(slot);
}

// Needs only the slot, not a loaded sample, so the volume of an empty slot can be set too.
void BassStream::setSampleVolume(int slot, float volume)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (!s)
        return;
    s->setVolume(volume);
    sendSamples(slot);
}

AudioProperty BassStream::getSampleVolume(int slot)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    return s ? s->volumeProperty : AudioProperty();
}

// A recording into the slot is ended before open() replaces its content. Volume and loop are not
// restored afterwards, unlike in readSamples, so the sample keeps what the load gives it.
void BassStream::loadSample(int slot, QString path)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (!s)
        return;
    if (s->encoderHandle() && m_recorder)
        m_recorder->recordSampleStop(s, true);
    s->open(path, false);
    sendSamples(slot);
}

void BassStream::saveSample(int slot, QString name)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (!s)
        return;
    s->saveSample(name);
    sendSamples(slot);
}

// The first call starts recording the deck's mixer into the slot, the next one stops it.
// stopRecordSample can only stop.
void BassStream::recordSample(int slot)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (!s || !m_recorder)
        return;
    if (s->encoderHandle())
        m_recorder->recordSampleStop(s, false);
    else
        m_recorder->recordSampleStart(s, m_deckMixer);
    sendSamples(slot);
}

void BassStream::stopRecordSample(int slot)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (!s)
        return;
    if (s->encoderHandle() && m_recorder)
        m_recorder->recordSampleStop(s, false);
    sendSamples(slot);
}

void BassStream::generateSampleFromFile(int slot, QString file, double start, double end)
{
    BassSample3* s = m_samples.value(slot, nullptr);
    if (!s)
        return;
    s->openLoop(file, start, end);
    sendSamples(slot);
}

// Only the slot's path is converted, so oldPath must already use universal separators to match.
// Several slots may hold the same file, and each of them is loaded again from the new path.
void BassStream::sampleRanamed(QString oldPath, QString newPath)
{
    QList<int> renamed;
    for (auto it = m_samples.cbegin(); it != m_samples.cend(); ++it)
        if (dj::toUniversalSeparators(it.value()->filePath()) == oldPath)
            renamed.append(it.key());
    for (int slot : renamed)
        loadSample(slot, newPath);
}

void BassStream::playArranger()
{
    m_tempoProvider.startBeats(false);
    m_arranger.playArranger(0.0f);
    m_tempoProvider.startBeats(true);
}

// Unlike playArranger, this does not call startBeats(true) again afterwards.
void BassStream::stopArranger()
{
    m_tempoProvider.startBeats(false);
    m_arranger.stopArranger();
}

} // namespace dj::audio
