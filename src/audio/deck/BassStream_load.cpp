// Loading a track into a deck and keeping the loaded track's data current.

#include "audio/deck/BassStream.h"

#include "app/bus/UIDJError.h"
#include "app/app_settings.h"
#include "app/trace.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/BassDetectPeaksThread.h"

#include <QDebug>
#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// Turns a file path and its library record into a loaded deck, then keeps beat data, length,
// waveform and tags in step with it. OpenStream works in a fixed order: it closes the old track,
// builds a buffer and a scratcher, joins them to the deck mixer, and then announces metadata,
// waveform and beats. The length record and the peaks thread share one set of waveform buffers.
// updateBeatInfo reads m_trackInfo.bpmResults, so that has to be filled first. The functions that
// take a channel handle work on that channel alone and leave the deck's state as it is.
const QString kFile = QStringLiteral("BassStream.cpp");
constexpr float kBlockSeconds = 0.01f;
// A mark and not a level: OpenStream compares maxValGain with it exactly and then uses the centre
// gain.
constexpr float kUnmeasuredGain = -9999.0f;

int blocksFor(double seconds)
{
    // Written as a negation so that NaN lands here too, along with zero and negative lengths; the
    // buffers then still get one block.
    if (!(seconds > 0))
        return 1;
    // The added 1 leaves room for a started last block: 2.5 s gives 250 + 1 = 251 blocks.
    return int(seconds / double(kBlockSeconds) + 1.0);
}
} // namespace

void BassStream::reportFileError(const QString& text)
{
    dj::UIDJError error;
    error.code = DJERROR_file;
    error.text = text;
    error.priority = 95;
    error.channel = m_deckNumber;
    emit stream_error(DJERROR_file, m_deckNumber, QVariant::fromValue(error));
}

dj::AUDIOLength BassStream::trackLengthRecord(double length, bool flag)
{
    dj::AUDIOLength record;
    record.length = length;
    record.peaks = m_peaks;
    record.midPeaks = m_means;
    record.colours = m_colours;
    // Never more blocks than the buffers were made with: the widgets read that many.
    record.blocks = m_peaks ? std::min(blocksFor(length), m_waveBlocks) : blocksFor(length);
    record.ready = flag;
    record.file = m_trackInfo.path;
    return record;
}

// Replaces the three waveform arrays and records their size in m_waveBlocks, which
// trackLengthRecord and reAnalyzePeaks rely on as the upper limit. The peaks array holds two
// floats per block, the others one value. The trailing () zeroes the memory, and the deleters are
// needed because QSharedPointer would otherwise call plain delete on an array.
void BassStream::makeWaveformBuffers(double length)
{
    const int n = blocksFor(length);
    m_waveBlocks = n;
    m_peaks = QSharedPointer<float>(new float[size_t(n) * 2](), [](float* p) { delete[] p; });
    m_means = QSharedPointer<float>(new float[size_t(n)](), [](float* p) { delete[] p; });
    m_colours = QSharedPointer<unsigned int>(new unsigned int[size_t(n)](),
                                             [](unsigned int* p) { delete[] p; });
}

bool BassStream::OpenStream(QString path, dj::AUDIOTrackInfo info)
{
    const QString op = QStringLiteral("OpenStream");
    // Refused before close(), so a deck in external mode keeps what it has. From close() on, a
    // failed load no longer has the previous track to fall back on.
    if (m_deckMode == DECK_MODE_EXTERNAL)
        return false;

    close();
    emitProperty(AUDIO_stop, 0);
    m_beatAligned = false;
    m_playNoticeSent.store(false);
    m_playNoticePending.store(false);
    m_playedSeconds.store(0);

    auto* buffer = new BassCircularBuffer(path);
    if (!buffer->hasDecodeStream()) {
        const QString text = buffer->errorText();
        delete buffer;
        reportFileError(text.isEmpty() ? tr("Unsupported file format.") : text);
        return false;
    }
    const int fileRate = buffer->getSampleRate() > 0 ? buffer->getSampleRate() : 44100;

    {
        QMutexLocker lock(&m_scratcherMutex);
        // A scratcher prepared ahead at this rate saves making the time stretcher now.
        Scratcher* scratcher = nullptr;
        // A spare fits only at the rate its stretcher was set up for. release() empties
        // m_spareScratcher, so the next spare put there cannot delete the scratcher now in use.
        if (m_spareScratcher && m_spareRate == fileRate)
            scratcher = m_spareScratcher.release();
        const bool prepared = scratcher != nullptr;
        if (!scratcher)
            scratcher = new Scratcher();
        scratcher->setRunningLoopFlag(&m_loopState.runningMode);
        scratcher->setBeatListener(this);
        scratcher->setDefaultPlayBackRate(fileRate);
        {
            QMutexLocker positionLock(&scratcher->positionMutex());
            scratcher->setPendingSeek(0);
        }
        m_playScratcher = scratcher;
        m_playBuffer = buffer;
        m_proxy.SetPlayScratcher(scratcher, buffer);
        // Undoes the setDelivering(false) that prepareSpareScratcher gives a spare.
        scratcher->setDelivering(true);
        keepNoticing();
        // A spare is stored only after its own initElastique succeeded, so only a new scratcher
        // needs the call.
        if (!prepared && !scratcher->initElastique(2, fileRate))
            qDebug() << "Elastique initialization failed";
    }
    prepareSpareScratcher(fileRate);
    // The clamp comes before the conversion: a negative size would turn into a huge unsigned one.
    m_playBuffer->setFastBufferSize(
        (unsigned long long)std::max(0, m_playScratcher->stretcherInputSize()));

    // The side is the user pointer of the stream callback, so deck, scratcher and buffer are
    // filled in before the stream is created with it.
    m_side = std::make_unique<PlaySide>();
    m_side->deck = this;
    m_side->scratcher = m_playScratcher;
    m_side->buffer = m_playBuffer;
    m_trackStream = snd::createStream(fileRate, 2, &BassStream::TrackFileStreamProc, m_side.get());
    m_side->stream = m_trackStream;
    // The release store comes after the last field is written, so a thread that loads the pointer
    // with acquire sees a complete side.
    m_currentSide.store(m_side.get(), std::memory_order_release);
    // Queued, because receiveFileError closes the deck and must not do so from inside the buffer's
    // own signal.
    connect(m_playBuffer, &BassCircularBuffer::sendFileError, this, &BassStream::receiveFileError,
            Qt::QueuedConnection);
    if (!m_trackStream || !m_deckMixer || !snd::mixerAddSource(m_deckMixer, m_trackStream, 0)) {
        PrintBassError(op, kFile, __LINE__);
        return false;
    }

    m_trackInfo.analyzed = info.analyzed;
    // Assigns only the AudioMediaInfo part; fields that m_trackInfo adds to it, such as analyzed
    // and bpmResults, are set separately.
    static_cast<dj::AudioMediaInfo&>(m_trackInfo) = static_cast<const dj::AudioMediaInfo&>(info);
    m_trackInfo.deckNumber = m_deckNumber;
    m_fileSampleRate[0] = m_fileSampleRate[1] = info.sampleRate;
    m_currentLength = m_proxy.getFileBuffer() ? m_proxy.getLengthInSeconds() : 0.0;

    removeAllCues();
    setActiveCueToFirst();
    clearLoopBounds();

    m_endSyncId = m_playScratcher->setSyncSignal(Scratcher::kSyncEndOfTrack, 0);
    connect(m_playScratcher, &Scratcher::syncSignal, this, &BassStream::receiveSyncSignal);
    installAutomixTrigger(m_automixLead);

    emitProperty(AUDIO_loaded_file, path);
    emitProperty(AUDIO_media_info, QVariant::fromValue(static_cast<dj::AudioMediaInfo>(m_trackInfo)));

    // The buffers have to exist before the record is built, since the record carries them and
    // takes its block count from them. At this point they are all zeros, and the record goes out
    // with ready = false.
    makeWaveformBuffers(m_currentLength);
    emitProperty(AUDIO_track_length, QVariant::fromValue(trackLengthRecord(m_currentLength, false)));

    m_peaksThread = new BassDetectPeaksThread(path, m_deckNumber, m_peaks, m_means, m_colours,
                                              m_waveBlocks);
    // A signal that crosses threads through a queued connection needs its argument types
    // registered with Qt.
    qRegisterMetaType<AUDIOEnum>("AUDIOEnum");
    connect(m_peaksThread, &BassDetectPeaksThread::peak_detected, this,
            &BassStream::stream_property_changed);
    connect(m_peaksThread, &QThread::finished, this, &BassStream::scan_peaks_thread_finished);
    // Direct, so seek_recieved runs at once in the thread that emits the signal, without waiting
    // for an event loop.
    connect(this, &BassStream::scan_peaks_thread_seek_send, m_peaksThread,
            &BassDetectPeaksThread::seek_recieved, Qt::DirectConnection);
    m_peaksThread->start(QThread::LowestPriority);
    qDebug() << "Scan Peaks Thread start: " << m_peaksThread;

    m_tempoProvider.setBeatInfo(0, 0, 0, 1.0);

    dj::AUDIOBPMResults results;
    // Without a known tempo the deck runs on 90 BPM, and the empty path below marks the result as
    // not belonging to the track.
    results.bpm = info.bpm > 0 ? double(info.bpm) : 90.0;
    results.bpmOffset = info.bpmOffset;
    for (double beat : info.beats)
        results.beats.append(dj::BeatInfo{beat, info.bpm, 0});
    results.timeSignature = info.timeSignature;
    results.downbeatIndex = -1;
    results.path = info.bpm > 0 ? info.path : QString();
    results.flag = false;
    m_trackInfo.keyResults.key = info.keyResults.key;
    m_trackInfo.keyResults.score = info.keyResults.score;
    m_trackInfo.keyResults.tuning = info.keyResults.tuning;
    m_trackInfo.bpmResults = results;
    m_beatPositions = info.beats;

    // Has to follow the assignment of bpmResults above, which it passes on to the scratcher, the
    // tempo provider and the samples.
    updateBeatInfo();
    emitProperty(AUDIO_bpm_results, QVariant::fromValue(m_trackInfo.bpmResults));
    emitProperty(AUDIO_key_results, QVariant::fromValue(info.keyResults));

    m_trackLoaded = true;
    sendLoopInfo();

    setKey(float(m_pitchState.key.centre));
    setPitch(float(m_pitchState.pitch.centre), true);

    // The louder the measured value, the lower the gain: a maxValGain of -18 gives -20.5 + 18 =
    // -2.5.
    if (dj::global_settings.autogainNow()) {
        if (info.maxValGain == kUnmeasuredGain)
            setGain(float(m_gain.centre));
        else
            setGain(-20.5f - info.maxValGain);
    }
    return true;
}

void BassStream::scan_peaks_thread_finished()
{
    qDebug() << "Scan Peaks Thread finished normally: " << sender();
}

void BassStream::prepareSpareScratcher(int rate)
{
    // Made from the event loop, once the load has returned and the track plays.
    QTimer::singleShot(0, this, [this, rate] {
        // Tested when the timer fires and not when it is set, so two quick loads at one rate build
        // a single spare. With this as the context object, the call is dropped if the deck is
        // destroyed first.
        if (m_spareScratcher && m_spareRate == rate)
            return;
        auto spare = std::make_unique<Scratcher>();
        spare->setDelivering(false); // nothing pulls a spare: its timer starts with the load
        // A spare that fails here is deleted by its unique_ptr, and an older spare stays in place
        // with its own rate.
        if (!spare->initElastique(2, rate))
            return;
        m_spareScratcher = std::move(spare);
        m_spareRate = rate;
    });
}

// Hands the current bpmResults to everything that follows the beat. Without a scratcher or buffer
// there is no position to follow, so the beat signal is switched off, but the samples still get
// the tempo.
void BassStream::updateBeatInfo()
{
    const dj::AUDIOBPMResults& results = m_trackInfo.bpmResults;
    // Seconds per beat: 120 BPM gives 0.5. Zero stands for an unknown tempo and avoids a division
    // by zero.
    const double interval = results.bpm > 0 ? 60.0 / results.bpm : 0.0;
    if (!m_playScratcher || !m_playBuffer) {
        if (results.bpm > 0)
            m_currentBpm = results.bpm * m_proxy.getStrechRatio();
        m_tempoProvider.setBeatInfo(0, interval, 0, 1.0);
        m_tempoProvider.setBeatSignalAvailable(false);
        for (BassSample3* s : std::as_const(m_samples))
            s->setBeatInfo(results);
        return;
    }
    const double sampleRate = m_playBuffer->getSampleRate() > 0 ? m_playBuffer->getSampleRate() : 44100;
    m_playScratcher->setBeatInfo(results, sampleRate);
    const double first = results.beats.isEmpty() ? 0.0 : results.beats.first().position;
    const double ratio = m_playScratcher->tempo() * m_playScratcher->pitch();
    m_tempoProvider.setBeatInfo(first, interval, sampleRate, ratio);
    m_tempoProvider.setBeatSignalAvailable(true);
    for (BassSample3* s : std::as_const(m_samples))
        s->setBeatInfo(results);
    // The tempo as heard: 128 BPM at tempo 1.05 and pitch 1.0 gives 134.4.
    m_currentBpm = results.bpm * ratio;
}

// Sets the length as played: 300 s at a ratio of 1.25 becomes 240 s. Without a scratcher, or with
// a ratio of zero, the old value stays.
void BassStream::updateLength()
{
    if (!m_proxy.getScratcher())
        return;
    const float ratio = float(m_proxy.getStrechRatio());
    if (ratio == 0.0f)
        return;
    const double length = m_proxy.getFileBuffer() ? m_proxy.getLengthInSeconds() : 0.0;
    m_currentLength = length / ratio;
}

double BassStream::getOriginalLength()
{
    return m_proxy.getFileBuffer() ? m_proxy.getLengthInSeconds() : 0.0;
}

// Stops the scan and starts it again. The buffers are cleared and announced anew only if the
// thread has no data; otherwise the present waveform stays visible. The samples are analysed again
// even when the deck has no track.
void BassStream::reAnalyzePeaks()
{
    if (m_peaksThread && m_proxy.getScratcher() && m_trackLoaded) {
        m_peaksThread->stop();
        if (!m_peaksThread->hasData()) {
            // The buffers cover the track in its own time, whatever the pitch: the record
            // announces that length (m_currentLength is the stretched one).
            const double length = getOriginalLength();
            if (m_peaks) {
                // The count the arrays were allocated with, not one worked out again from the
                // length, so the fills cannot run past their end.
                const int n = m_waveBlocks;
                std::fill(m_peaks.data(), m_peaks.data() + size_t(n) * 2, 0.0f);
                std::fill(m_means.data(), m_means.data() + n, 0.0f);
                std::fill(m_colours.data(), m_colours.data() + n, 0u);
            }
            emitProperty(AUDIO_track_length, QVariant::fromValue(trackLengthRecord(length, true)));
        }
        m_peaksThread->start(QThread::LowestPriority);
    qDebug() << "Scan Peaks Thread start: " << m_peaksThread;
    }
    for (BassSample3* s : std::as_const(m_samples))
        s->reAnalyzePeaks();
}

// The result tells whether the record belongs to the loaded track, not whether anything changed. A
// record with bpm 0 updates the media data but leaves the deck's beat data alone.
bool BassStream::databaseTagChanged(dj::AUDIOTrackInfo info)
{
    if (info.path != m_trackInfo.path)
        return false;
    m_trackInfo.analyzed = info.analyzed;
    static_cast<dj::AudioMediaInfo&>(m_trackInfo) = static_cast<const dj::AudioMediaInfo&>(info);
    if (info.bpm != 0) {
        const dj::AUDIOBPMResults& mine = m_trackInfo.bpmResults;
        const dj::AUDIOBPMResults& theirs = info.bpmResults;
        // With equal beat data the function ends here, which spares the deck a needless
        // setEditBPM.
        if (mine.bpm == theirs.bpm && mine.bpmOffset == theirs.bpmOffset
            && mine.timeSignature == theirs.timeSignature
            && mine.downbeatIndex == theirs.downbeatIndex && mine.path == theirs.path)
            return true;
        m_trackInfo.bpmResults = theirs;
        setEditBPM(info.bpm);
    }
    return true;
}

// Returns true only if the record differs and its path matches the loaded track. First beats are
// compared only when both lists have one, so an empty list does not count as a difference.
bool BassStream::takeLibraryRecord(const dj::AUDIOTrackInfo& record)
{
    const bool firstBeatDiffers = !m_trackInfo.beats.isEmpty() && !record.beats.isEmpty()
                                  && m_trackInfo.beats.first() != record.beats.first();
    const bool mediaDiffers = static_cast<const dj::AudioMediaInfo&>(m_trackInfo)
                              != static_cast<const dj::AudioMediaInfo&>(record);
    return (mediaDiffers || firstBeatDiffers) && databaseTagChanged(record);
}

void BassStream::receiveFileError(QString message)
{
    reportFileError(message);
    close();
}

// Writes the values directly and not through the setters, so this code emits no property change.
void BassStream::readInitialProperties()
{
    for (AudioProperty* p : {&m_volume, &m_gain, &m_eqState.bandLow, &m_eqState.bandMid, &m_eqState.bandHigh, &m_eqState.eqLow,
                             &m_eqState.eqMid, &m_eqState.eqHigh, &m_pitchState.key})
        p->value = p->centre;
    m_pitchState.keyLock = true;
}

// Opens the file on a handle of its own and frees it at the end. If info is null or the file does
// not open, nothing is written.
void BassStream::updateMediaInfoWithBass(QString path, dj::AudioMediaInfo* info)
{
    if (!info)
        return;
    const snd::Handle stream = snd::openFile(path.toStdString(), true);
    if (!stream)
        return;
    info->length = getLength(stream);
    info->bitrate = getBitrate(stream);
    info->sampleRate = getSamplerate(stream);
    snd::freeChannel(stream);
}

double BassStream::getSize(snd::Handle channel)
{
    return double(snd::framesToBytes(channel, snd::channelLength(channel)));
}

double BassStream::getLength(snd::Handle channel)
{
    return snd::framesToSeconds(channel, snd::channelLength(channel));
}

double BassStream::getBitrate(snd::Handle channel)
{
    const double seconds = getLength(channel);
    const double bytes = double(snd::fileSize(channel));
    // A file without length has no meaningful bit rate.
    if (!(seconds > 0) || bytes < 0)
        return 0;
    // One kbit/s is 125 bytes per second, and the 0.5 rounds to the nearest whole number:
    // 5,760,000 bytes over 180 s give 256.
    return double(int(bytes / (seconds * 125.0) + 0.5));
}

float BassStream::getSamplerate(snd::Handle channel)
{
    return snd::channelRate(channel);
}

} // namespace dj::audio
