/*
 * Decodes a sample into memory, wraps it in a paused mixer stream, and steers that stream through
 * flags the render thread reads. A load runs in a fixed order: the old stream is freed, the file
 * checked and decoded, the stretcher built, the stream created, then the library asked and the
 * waveform scan started. The library's tempo arrives later and refines a stretch ratio first
 * guessed from the sample's length. Transport calls change only atomics and mixer flags. What
 * happens in the render procedure comes back through a polled notice.
 */
#include "audio/sampler/BassSample3.h"

#include "app/trace.h"
#include "app/bus/UIDJError.h"
#include "app/helpers.h"
#include "audio/BassDetectPeaksThread.h"
#include "audio/engine/AutomixLibrary.h"
#include "sound/decode/decoder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
const char* const kRefused[] = {"mpg", "mp4", "m4v", "asf", "wmv", "mov", "cda"};

// Number of 10 ms waveform blocks, rounded down plus one, so even a zero length gives one block
// and the peak arrays are never empty; 2.5 s gives 251. Allocation, scan, reset and length record
// must all size by this same function.
int blocksFor(double seconds)
{
    return int(seconds / double(0.01f) + 1.0);
}
} // namespace

// As children of the slot, the timers follow it if it is moved to another thread. As members, they
// are destroyed before the QObject base could delete them as children.
BassSample3::BassSample3(int slot, int deck, QObject* parent)
    : QObject(parent), m_slot(slot), m_deck(deck), m_recordTimer(this), m_noticeTimer(this)
{
    m_recordTimer.setSingleShot(true);
    connect(&m_recordTimer, &QTimer::timeout, this, &BassSample3::onRecordTimeout);
    // What the render thread leaves for the slot is announced from here.
    m_noticeTimer.setInterval(20);
    connect(&m_noticeTimer, &QTimer::timeout, this, &BassSample3::deliverNotices);
    m_noticeTimer.start();
}

BassSample3::~BassSample3()
{
    // The path is still set only for a recording that was not kept: open and saveSample clear it
    // when they take the recording over.
    if (!m_recordPath.isEmpty())
        QFile::remove(m_recordPath);
    // The stream holds a raw pointer to this object, so it must be freed before the members go.
    close();
}

void BassSample3::reportError(const QString& text)
{
    UIDJError error;
    error.code = DJErrorEnum(5);
    error.text = text;
    error.priority = 80;
    error.channel = channel();
    emit sample_error(DJErrorEnum(5), channel(), QVariant::fromValue(error));
}

void BassSample3::loadFailed()
{
    emit sample_property_changed(AUDIO_sample_load_failed, channel(), channel());
}

bool BassSample3::open(const QString& path, bool recorded)
{
    stop();
    // This also switches looping off, so a caller that wants a loop sets it again after the load.
    close();
    // A kept recording is the slot's file from now on, no longer a recording to delete.
    if (recorded && m_recordPath == path)
        m_recordPath.clear();
    m_filePath = path;
    m_fileIsRecording = recorded;
    // openLoop writes its span after open returns, because a value set earlier would be wiped
    // here.
    m_loopStart = m_loopEnd = -1;
    m_libraryBpm = 0;
    // Counted before anything can fail, so even a failed load makes answers to earlier questions
    // stale.
    ++m_load;
    // Lower-cased, so "CLIP.MP4" is refused as well; the test goes by name alone, before any
    // decoder is opened.
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* refused : kRefused)
        if (suffix == QLatin1String(refused)) {
            PrintBassError(QStringLiteral("open"), QStringLiteral("BassSample3"), __LINE__);
            loadFailed();
            return false;
        }
    snd::Error error = snd::Error::Ok;
    auto decoder = snd::FileDecoder::open(QFile::encodeName(path).toStdString(), snd::FileDecoder::Options{true}, &error);
    if (!decoder) {
        PrintBassError(QStringLiteral("open"), QStringLiteral("BassSample3"), __LINE__);
        loadFailed();
        return false;
    }
    auto forget = [&] {
        m_filePath.clear();
        m_length = 0;
    };
    // Tested before memory is reserved, which bounds the buffer: 31 s at 44100 Hz is 1,367,100
    // frames, or 10,936,800 bytes as stereo float. Exactly 31 s still passes.
    if (decoder->lengthSeconds() > kMaxSeconds) {
        forget();
        reportError(tr("Audio sample too long!"));
        loadFailed();
        return false;
    }
    if (decoder->channels() > 2 || decoder->channels() < 1) {
        forget();
        reportError(tr("Audio sample with maximum 2 channels are currently supported!"));
        loadFailed();
        return false;
    }
    const int channels = decoder->channels();
    const int64_t frames = decoder->lengthFrames();
    // A decoder that knows no length gives no sample to hold.
    if (frames < 0) {
        forget();
        loadFailed();
        return false;
    }
    std::vector<float> data;
    try {
        // Two floats a frame even for a mono file, which leaves room to widen it in place below.
        data.assign(size_t(frames) * 2, 0.0f);
    } catch (const std::bad_alloc&) {
        forget();
        loadFailed();
        return false;
    }
    // The sample is as long as the decoder says; what it does not give stays silent.
    const int64_t got = std::max<int64_t>(0, decoder->read(data.data(), frames));
    if (got < frames)
        qDebug() << "open got" << got << "expected:" << frames;
    // Mono frames lie packed at the front and are spread from the last to the first. With a, b, c,
    // the c goes to places 4 and 5, then b to 2 and 3, then a to 0 and 1; going forwards, a would
    // overwrite b before it was read.
    if (channels == 1)
        for (int64_t i = got - 1; i >= 0; --i)
            data[size_t(2 * i)] = data[size_t(2 * i + 1)] = data[size_t(i)];
    m_rate = decoder->sampleRate();
    m_frames = frames;
    m_data = std::move(data);
    m_length = double(frames) / double(m_rate);
    decoder.reset();
    updateName(path);

    // These plain members may be written here only because close has freed the old stream and the
    // new one does not exist yet. The restart request that stop left above is withdrawn too.
    m_readPosition = 0;
    m_queueAt = m_queueFill = 0;
    m_drainSteps = 0;
    m_restartRequested.store(false);
    m_startPending.store(true);
    std::unique_ptr<snd::dsp::TimeStretcher> stretcher;
    if (snd::dsp::TimeStretcher::create(stretcher, kStepFrames, 2, float(m_rate)) == 0) {
        // Input room for one step at the strongest shortening. 0.1 is the lower clamp of
        // stretchFactor, where 128 output frames take roughly 1280 input frames; if that clamp is
        // lowered, this must follow.
        m_capacity = std::max(kStepFrames, stretcher->maxFramesNeeded(0.1f, 1.0f));
        m_inPlanar.assign(size_t(m_capacity) * 2, 0.0f);
        m_outPlanar.assign(size_t(kStepFrames) * 2, 0.0f);
        m_queue.assign(size_t(kStepFrames) * 2, 0.0f);
        float one = 1.0f;
        if (stretcher->setStretchQPitchFactor(one, 1.0f) != 0)
            qWarning() << "Stretch and/or pitch ratio not allowed!";
        m_stretcher = std::move(stretcher);
    } else {
        qWarning() << "Elastique Instance Create Error!";
    }
    // The library tempo is still 0 here, so this sets the ratio from the sample's length;
    // takeLibraryInfo replaces it if a tempo arrives.
    compute_target_bpm();

    // Created only once samples, buffers and stretcher are in place, since the procedure may use
    // them as soon as the stream is played.
    m_stream = snd::createStream(m_rate, 2, &BassSample3::BufferStreamProc, this);
    if (!m_stream)
        return false;
    // Added paused, so nothing sounds before play. Without a mixer the load still goes on, and
    // plugToMixer can add the stream later.
    if (mixerHandle && !snd::mixerAddSource(mixerHandle, m_stream, snd::SourcePaused))
        PrintBassError(QStringLiteral("open"), QStringLiteral("BassSample3"), __LINE__);
    // Every load puts the volume back to 50 %; it comes after the stream is created so that the
    // stream receives it too.
    setVolume(0.5f);
    if (recorded) {
        AudioSampleFile kept;
        kept.path = path;
        reportFile(kept);
    }
    // After the report: the library makes the record of a new file before it answers.
    askLibrary(path, true);
    emit sample_property_changed(AUDIO_loaded_file, channel(), path);
    const int blocks = blocksFor(m_length);
    // The trailing () zeroes the arrays, so a waveform drawn before the scan has filled them is
    // blank. The deleters are needed because the default one would use delete on an array.
    m_peakPairs = QSharedPointer<float>(new float[size_t(blocks) * 2](), [](float* p) { delete[] p; });
    m_peakMid = QSharedPointer<float>(new float[size_t(blocks)](), [](float* p) { delete[] p; });
    m_peakColours = QSharedPointer<unsigned int>(new unsigned int[size_t(blocks)](), [](unsigned int* p) { delete[] p; });
    emit sample_property_changed(AUDIO_track_length, channel(), QVariant::fromValue(lengthRecord(false)));
    startPeaks(path);
    return true;
}

void BassSample3::reportFile(const AudioSampleFile& file)
{
    AudioSampleFile report = file;
    report.path = dj::toUniversalSeparators(report.path);
    emit sample_property_changed(AUDIO_sample_file_made, channel(), QVariant::fromValue(report));
}

void BassSample3::askLibrary(const QString& path, bool mayAnalyse)
{
    // The answer comes back queued to the slot's thread, whichever thread gives it.
    const quint64 load = m_load;
    // The slot may be destroyed before the reply or while the queued call waits, so the pointer is
    // tested at both points. The load number is captured now, so it names the file that was asked
    // about.
    QPointer<BassSample3> self(this);
    LibraryReply<AUDIOTrackInfo> reply(
        [self, load, mayAnalyse](AUDIOTrackInfo info) {
            if (BassSample3* slot = self.data())
                QMetaObject::invokeMethod(
                    slot, [self, load, info, mayAnalyse] {
                        if (self)
                            self->takeLibraryInfo(load, info, mayAnalyse);
                    },
                    Qt::QueuedConnection);
        },
        AUDIOTrackInfo());
    libraryAutomixPort()->getMediaInfo(path, false, -1, enPriorityNormal, reply);
}

void BassSample3::libraryRecordChanged(const QString& path)
{
    if (!m_stream || path.isEmpty()
        || dj::toUniversalSeparators(path) != dj::toUniversalSeparators(m_filePath))
        return;
    askLibrary(m_filePath, false);
}

void BassSample3::takeLibraryInfo(quint64 load, const AUDIOTrackInfo& info, bool mayAnalyse)
{
    // close does not change the load number, so the stream test is what drops an answer that
    // arrives after the slot was emptied.
    if (load != m_load || !m_stream || info.path.isEmpty())
        return;
    // A tempo that is not a finite number above 0 is none.
    const float bpm = info.bpm;
    m_libraryBpm = std::isfinite(bpm) && bpm > 0.0f ? bpm : 0.0f;
    // The answer of a load sets the stretching; a later change of the library's record
    // is taken into account at the deck's next beat information or the next load.
    if (mayAnalyse)
        compute_target_bpm();
    if (mayAnalyse && !info.analyzed)
        libraryAutomixPort()->getMediaInfo(info.path, true, 0, enPriorityHigh,
                                           LibraryReply<AUDIOTrackInfo>::ignored());
}

void BassSample3::close()
{
    // The scan is ended first, before the arrays it was given are released and the length they
    // were sized by changes.
    stopPeaks();
    m_peakPairs.reset();
    m_peakMid.reset();
    m_peakColours.reset();
    m_filePath.clear();
    m_fileIsRecording = false;
    m_displayName.clear();
    m_recordEncoder = 0;
    m_loop.store(false);
    m_recordTimer.stop();
    if (m_stream) {
        // Out of the mixer and freed: no callback runs from here on.
        snd::mixerRemoveSource(m_stream);
        snd::freeChannel(m_stream);
        m_stream = 0;
    }
    m_playing.store(false);
    m_length = 0;
    m_data.clear();
    // clear alone would keep the capacity, up to about 11 MB for a full-length sample at 44100 Hz.
    m_data.shrink_to_fit();
    m_frames = 0;
    m_readPosition = 0;
    m_stretcher.reset();
}

AUDIOLength BassSample3::lengthRecord(bool ready) const
{
    AUDIOLength record;
    record.length = m_length;
    record.peaks = m_peakPairs;
    record.midPeaks = m_peakMid;
    record.colours = m_peakColours;
    record.blocks = blocksFor(m_length);
    record.ready = ready;
    record.file = m_filePath;
    return record;
}

void BassSample3::startPeaks(const QString& path)
{
    stopPeaks();
    m_peakThread = new BassDetectPeaksThread(path, channel(), m_peakPairs, m_peakMid, m_peakColours,
                                             blocksFor(m_length));
    connect(m_peakThread, &BassDetectPeaksThread::peak_detected, this, &BassSample3::sample_property_changed);
    m_peakThread->start(QThread::LowestPriority);
}

void BassSample3::stopPeaks()
{
    if (!m_peakThread)
        return;
    // Destroying a running QThread is fatal, so the delete relies on stop returning only after the
    // scan has ended. reAnalyzePeaks relies on the same before it clears the arrays.
    m_peakThread->stop();
    delete m_peakThread;
    m_peakThread = nullptr;
}

void BassSample3::reAnalyzePeaks()
{
    if (!m_peakThread || !m_stream)
        return;
    m_peakThread->stop();
    // A scan that has data keeps its arrays on show while it runs again; otherwise they are
    // blanked and announced first.
    if (!m_peakThread->hasData()) {
        const int blocks = blocksFor(m_length);
        std::fill(m_peakPairs.data(), m_peakPairs.data() + size_t(blocks) * 2, 0.0f);
        std::fill(m_peakMid.data(), m_peakMid.data() + blocks, 0.0f);
        std::fill(m_peakColours.data(), m_peakColours.data() + blocks, 0u);
        emit sample_property_changed(AUDIO_track_length, channel(), QVariant::fromValue(lengthRecord(true)));
    }
    m_peakThread->start(QThread::LowestPriority);
}

void BassSample3::sendProperties()
{
    if (m_length > 0)
        emit sample_property_changed(AUDIO_track_length, channel(), QVariant::fromValue(lengthRecord(true)));
}

void BassSample3::updateName(const QString& path)
{
    // Only the last suffix is dropped: "kick.v2.wav" shows as "kick.v2".
    m_displayName = QFileInfo(path).completeBaseName();
}

bool BassSample3::play()
{
    if (!m_stream)
        return false;
    // Both flags are set before the stream is unpaused, so the first block rendered already sees
    // them. Rewinding the sample is not asked for here; stop and restartSample do that.
    m_startPending.store(true);
    m_playing.store(true);
    snd::setChannelPosition(m_stream, 0);
    if (snd::sourceFlags(m_stream, 0, snd::SourcePaused) < 0) {
        PrintBassError(QStringLiteral("play"), QStringLiteral("BassSample3"), __LINE__);
        m_playing.store(false);
        return false;
    }
    return true;
}

bool BassSample3::pause()
{
    // The stream stays unpaused in the mixer; the flag alone tells the render side to hold.
    m_playing.store(false);
    return true;
}

bool BassSample3::stop()
{
    m_playing.store(false);
    // What the mixer holds of the stream goes; the next play starts from the sample's beginning.
    if (m_stream)
        snd::setChannelPosition(m_stream, 0);
    // The read position belongs to the render thread while the stream plays, so the rewind is left
    // as a request.
    m_restartRequested.store(true);
    emit sample_property_changed(AUDIO_sample_stopped, channel(), 0);
    return true;
}

void BassSample3::restartSample()
{
    m_restartRequested.store(true);
    if (m_playing.load())
        ++m_restarts;
}

double BassSample3::getPos() const
{
    if (!m_playing.load() || !m_stretcher || m_length <= 0)
        return 0;
    // Frames read, less those still inside the stretcher. At 44100 Hz, 110250 read and 2205
    // buffered give 2.45 s, which a 2 s sample folds to 0.45 s. Just after a start the difference
    // can be negative, hence the floor at 0.
    const double seconds = double(m_readPosition.load() - m_stretcher->framesBuffered()) / double(m_rate);
    return std::fmod(std::max(0.0, seconds), m_length);
}

bool BassSample3::setVolume(float volume)
{
    const float v = std::clamp(volume, 0.0f, 1.0f);
    // Kept in percent even with no stream, so plugToMixer can apply it again later.
    volumeProperty.value = double(v) * 100.0;
    if (m_stream && !snd::setVolume(m_stream, v)) {
        PrintBassError(QStringLiteral("setVolume"), QStringLiteral("BassSample3"), __LINE__);
        return false;
    }
    return true;
}

bool BassSample3::unplugFromMixer(bool)
{
    if (!m_stream)
        return true;
    // Saved before the flag is cleared, for plugToMixer to resume from. Unplugging twice in a row
    // would save false and lose the playing state. The stream is only removed, not freed.
    m_wasPlaying = m_playing.load();
    m_playing.store(false);
    if (!snd::mixerRemoveSource(m_stream))
        PrintBassError(QStringLiteral("unplugFromMixer"), QStringLiteral("BassSample3"), __LINE__);
    return true;
}

bool BassSample3::plugToMixer(bool)
{
    if (!m_stream)
        return true;
    if (!mixerHandle || !snd::mixerAddSource(mixerHandle, m_stream, snd::SourcePaused)) {
        PrintBassError(QStringLiteral("plugToMixer"), QStringLiteral("BassSample3"), __LINE__);
        return false;
    }
    setVolume(getVolume());
    if (m_wasPlaying) {
        m_playing.store(true);
        m_startPending.store(true);
        snd::sourceFlags(m_stream, 0, snd::SourcePaused);
    } else {
        m_playing.store(false);
    }
    return true;
}

void BassSample3::setBeatInfo(const AUDIOBPMResults& results)
{
    // Written this way round, the test also turns away a NaN tempo; the last good one stays.
    if (!(results.bpm > 0))
        return;
    m_deckBpm.store(results.bpm);
    compute_target_bpm();
}

bool BassSample3::setStrechRatio(float speed)
{
    // No new ratio is needed, because stretchFactor divides by the speed at each call.
    if (speed > 0)
        m_deckSpeed.store(speed);
    return true;
}

void BassSample3::compute_target_bpm()
{
    const double deckBpm = m_deckBpm.load();
    if (!(deckBpm > 0))
        return;
    // The library's tempo of the file (a loop's is its track's).
    const float sampleBpm = m_libraryBpm;
    if (sampleBpm > 0) {
        const float optimum = getOptimumBPM(sampleBpm, float(deckBpm));
        // A sample at 120 BPM with an optimum of 100 gets 1.2 and plays longer, so slower. Without
        // a usable optimum the previous ratio stays.
        if (optimum > 0)
            m_stretchRatio.store(double(sampleBpm / optimum));
        return;
    }
    if (m_frames <= 0)
        return;
    // With no tempo known, the sample is fitted to the nearest whole number of deck beats. At 120
    // BPM, 1.8 s is 3.6 beats, so the ratio is 4 / 3.6 = 1.11 and it lasts 2 s.
    const double seconds = double(m_frames) / double(m_rate);
    const double beats = seconds / (60.0 / deckBpm);
    const double lower = std::floor(beats);
    const double upper = std::floor(beats + 1.0);
    if (std::fabs(beats - lower) > std::fabs(beats - upper)) {
        m_stretchRatio.store(upper / beats);
    } else if (beats < 1.0) {
        // Below half a beat the nearest whole number is 0, which would give a ratio of 0, so a
        // whole number of repeats is fitted into one beat instead. 0.3 beats gives k = 3 and a
        // ratio of 1 / 0.9 = 1.11.
        const double k = std::floor(1.0 / beats + 0.5);
        m_stretchRatio.store(1.0 / (k * beats));
    } else {
        m_stretchRatio.store(lower / beats);
    }
}

double BassSample3::stretchFactor() const
{
    if (!m_loop.load())
        return 1.0;
    // A ratio of 1.2 at deck speed 1.25 gives 0.96. The small floor prevents division by zero, and
    // the lower clamp matches the input buffer sized in open.
    return std::clamp(m_stretchRatio.load() / std::max(1e-6, m_deckSpeed.load()), 0.1, 10.0);
}

void BassSample3::startRecordTimer(int ms)
{
    m_recordTimer.start(ms);
}

void BassSample3::stopRecordTimer()
{
    m_recordTimer.stop();
}

void BassSample3::onRecordTimeout()
{
    // Only announces that the time is up, with the slot number as the value; the recording itself
    // is not ended here.
    emit sample_property_changed(AUDIO_sample_record_timeout, channel(), m_slot);
}

void BassSample3::setNoticing(bool on)
{
    if (on) {
        // Starting an active QTimer would restart its interval and put off a waiting notice.
        if (!m_noticeTimer.isActive())
            m_noticeTimer.start();
        return;
    }
    m_noticeTimer.stop();
    // Delivered after the timer stops, or a notice already left would wait until noticing is
    // switched on again.
    deliverNotices();
}

void BassSample3::deliverNotices()
{
    // Reading and clearing in one step loses no notice set in between; several ends within one 20
    // ms tick are announced once.
    if (m_endedNotice.exchange(false))
        emit sample_property_changed(AUDIO_sample_stopped, channel(), 0);
}

} // namespace dj::audio
