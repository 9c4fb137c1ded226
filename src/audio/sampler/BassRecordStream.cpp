/*
 * Records the master output to files, offers finished recordings for removal or conversion, and
 * records single sampler slots. For the master, a DSP on the output mixer feeds the record thread;
 * when that thread finishes, its file list goes into m_finished and is announced, and a later
 * answer names the same list to remove or convert it. Conversions run one at a time on a second
 * thread, the others wait in m_waitingConversions. Slot recordings take a separate path: an
 * encoder writes a channel to a file, which the slot loads when it is stopped.
 */
#include "audio/sampler/BassRecordStream.h"

#include "app/trace.h"
#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/bus/UIDJError.h"
#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "audio/sampler/BassRecordThread.h"
#include "audio/sampler/BassSample3.h"
#include "audio/sampler/VorbisEncodeThread.h"
#include "audio/audio_mixer_records.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace dj::audio {

namespace {
constexpr int kSampleRecordMs = 30000;
// Finished recordings kept for their answers; an older one's answer finds it gone.
constexpr qsizetype kFinishedKept = 64;
// Between the files of a recording in an answer's text: no path holds it.
constexpr QChar kFileSeparator = QChar(0);
} // namespace

BassRecordStream::BassRecordStream(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<dj::AudioRecord>("dj::AudioRecord");
    qRegisterMetaType<dj::AudioEncodeData>("dj::AudioEncodeData");
    qRegisterMetaType<dj::UIDJError>("dj::UIDJError");
    m_recordThread = new BassRecordThread();
    connect(m_recordThread, &BassRecordThread::recorder_property_changed, this,
            &BassRecordStream::recorder_property_changed);
    connect(m_recordThread, &BassRecordThread::send_audio_property_changed, this,
            &BassRecordStream::send_audio_property_changed);
    connect(m_recordThread, &QThread::finished, this, &BassRecordStream::received_recorder_thread_finished);
}

// The DSP goes first, so no render block can reach the record thread object while it is stopped
// and deleted.
BassRecordStream::~BassRecordStream()
{
    removeDsp();
    m_recordThread->stopThread();
    delete m_recordThread;
    delete m_vorbisThread;
}

// Either condition counts, so a thread that is no longer active but has not ended still blocks a
// new start and still shields its current file from removeRecording.
bool BassRecordStream::isRecording() const
{
    return m_recordThread->isActive() || m_recordThread->isRunning();
}

QString BassRecordStream::currentFile() const
{
    return m_recordThread->currentFile();
}

long long BassRecordStream::queuedBytes() const
{
    return m_recordThread->queuedBytes();
}

QStringList BassRecordStream::recordedFiles() const
{
    return m_recordThread->getRecordedFiles();
}

// May be called with no DSP set: the handles are cleared on the first call, so a DSP is not
// removed twice, and the wait below still holds.
void BassRecordStream::removeDsp()
{
    if (m_encodingDsp && m_dspChannel)
        snd::removeDsp(m_dspChannel, m_encodingDsp);
    m_encodingDsp = 0;
    m_dspChannel = 0;
    // No block of the render thread may still be on its way into the queue.
    snd::quiesce();
}

void BassRecordStream::reportError(const QString& text)
{
    UIDJError error;
    error.code = ERROR_recording;
    error.text = text;
    error.priority = 92;
    emit recorder_property_changed(ERROR_recording, 0, QVariant::fromValue(error));
}

// Returns false without a message while a recording runs or when the mixer has no stream. If the
// thread does not start, the DSP is taken out again so that nothing stays hooked to the mixer.
bool BassRecordStream::encodeStart()
{
    if (isRecording() || !m_outputMixer || !m_outputMixer->stream)
        return false;
    removeDsp();
    // The DSP only passes blocks on while the thread is active, so it may go in first.
    m_encodingDsp = snd::addDsp(m_outputMixer->stream, &BassRecordStream::EncodingDSP, this, -1000);
    if (!m_encodingDsp) {
        reportError(tr("Recording Error: the master output cannot be recorded!"));
        return false;
    }
    m_dspChannel = m_outputMixer->stream;
    if (!m_recordThread->startThread(m_outputMixer)) {
        removeDsp();
        return false;
    }
    // Lets the finish handler report this recording once; it clears the flag before it reports.
    m_recordingAnnounced = true;
    return true;
}

void BassRecordStream::encodeStop()
{
    if (!isRecording())
        return;
    // The source of blocks is cut before the thread is stopped, so its queue cannot grow
    // meanwhile.
    removeDsp();
    m_recordThread->stopThread();
}

void BassRecordStream::close()
{
    encodeStop();
    removeDsp();
}

// Runs when the record thread ends, whether through encodeStop or by itself, so it clears the DSP
// again. Listeners first get an empty record state, then the files held back during the recording,
// and last the list of files they can answer about.
void BassRecordStream::received_recorder_thread_finished()
{
    removeDsp();
    if (m_recordThread->isRunning())
        m_recordThread->stopThread();
    if (!m_recordingAnnounced)
        return;
    m_recordingAnnounced = false;
    qDebug() << "EMIT encodeStop" << isRecording();
    emit send_audio_property_changed(AUDIO_record_state, 0, QVariant::fromValue(AudioRecord{QString(), 0}));
    qDebug() << "BassDSPThread  " << m_recordThread << "stopped!";
    // What was kept while this recording ran is announced now that nothing records.
    if (!isRecording())
        announceKept(std::exchange(m_keptWhileRecording, {}));
    const QStringList files = m_recordThread->getRecordedFiles();
    // An identical list is not entered twice, since one answer takes out one entry. Past 64
    // entries the oldest goes first.
    if (!files.isEmpty() && finishedIndex(files) < 0) {
        m_finished.append(files);
        while (m_finished.size() > kFinishedKept)
            m_finished.removeFirst();
    }
    emit send_audio_property_changed(AUDIO_record_finished, 0, files);
}

QString BassRecordStream::answerText(const QStringList& files)
{
    return files.join(kFileSeparator);
}

QStringList BassRecordStream::answerFiles(const QString& text)
{
    // Splitting an empty text would give a list with one empty name, so it is mapped to an empty
    // list and answerText is undone exactly.
    return text.isEmpty() ? QStringList() : text.split(kFileSeparator);
}

// The whole list has to match, in the same order. The search runs from the newest entry back.
qsizetype BassRecordStream::finishedIndex(const QStringList& files) const
{
    if (files.isEmpty())
        return -1;
    for (qsizetype i = m_finished.size() - 1; i >= 0; --i)
        if (m_finished.at(i) == files)
            return i;
    return -1;
}

// Uses up the entry, so a second answer for the same recording finds nothing. No value means the
// recording is unknown; an empty list means it was known but its files are gone from the disk.
std::optional<QStringList> BassRecordStream::takeFinished(const QStringList& files, const char* answer)
{
    const qsizetype at = finishedIndex(files);
    if (at < 0) {
        qDebug() << answer << ": no finished recording of" << files << "; nothing done";
        return std::nullopt;
    }
    m_finished.removeAt(at);
    QStringList present;
    for (const QString& f : files)
        if (QFileInfo(f).isFile())
            present.append(f);
    return present;
}

// Returns true for a known recording even if its files had already vanished. Files that the
// running conversion reads are left in place.
bool BassRecordStream::removeRecording(const QStringList& files)
{
    if (!takeFinished(files, "removeRecording"))
        return false;
    // Never a file being written now.
    const QString writing = isRecording() ? currentFile() : QString();
    for (const QString& f : files)
        if (f != writing && !m_convertingFiles.contains(f))
            QFile::remove(f);
    return true;
}

void BassRecordStream::announceKept(const QStringList& files)
{
    for (const QString& f : files) {
        if (f.isEmpty())
            continue;
        // While a recording runs, the files wait in m_keptWhileRecording, each once; the finish
        // handler empties that list and passes it back here.
        if (isRecording()) {
            if (!m_keptWhileRecording.contains(f))
                m_keptWhileRecording.append(f);
        } else {
            emit send_audio_property_changed(AUDIO_record_state, 0, QVariant::fromValue(AudioRecord{f, 0}));
        }
    }
}

bool BassRecordStream::convertRecording(const QStringList& files, bool share)
{
    const std::optional<QStringList> present = takeFinished(files, "convertRecording");
    if (!present || present->isEmpty())
        return false;
    // The entry is already used up at this point, so a request that has to wait is stored with its
    // files and share choice. True therefore means accepted, not converted.
    if (isConverting()) {
        m_waitingConversions.append({*present, share});
        return true;
    }
    startConversion(*present, share);
    return true;
}

// ---- conversion

bool BassRecordStream::isConverting() const
{
    // Until its end reached this thread: a conversion asked for in between waits for it.
    return m_converting;
}

// Converts the latest recording without waiting for an answer. The list is put back into
// m_finished when it is no longer there, because convertRecording refuses files it cannot find in
// it.
void BassRecordStream::encodeVorbisStart(bool share)
{
    if (isRecording())
        return;
    const QStringList files = m_recordThread->getRecordedFiles();
    if (files.isEmpty())
        return;
    if (finishedIndex(files) < 0)
        m_finished.append(files);
    convertRecording(files, share);
}

// The thread object is created once and used again for later conversions. The results of the
// previous one are cleared before the start, so a failed run cannot pass off an old output as its
// own. Quality and sample rate are read here, so a request that waited uses the settings in force
// when its turn comes.
void BassRecordStream::startConversion(const QStringList& present, bool share)
{
    if (!m_vorbisThread) {
        m_vorbisThread = new VorbisEncodeThread();
        connect(m_vorbisThread, &VorbisEncodeThread::encode_progress, this,
                &BassRecordStream::received_vorbis_progress);
        connect(m_vorbisThread, &QThread::finished, this, &BassRecordStream::received_vorbis_thread_finished);
    }
    m_converting = true;
    m_shareAfterEncode = share;
    m_conversionFinished = false;
    m_conversionOutput.clear();
    m_convertingFiles = present;
    const cfg_record settings = dj::global_settings.recordSettings();
    m_vorbisThread->init(present, unsigned(settings.quality), dj::global_settings.sampleRateNow(), 2);
    m_vorbisThread->start(QThread::LowestPriority);
}

void BassRecordStream::received_vorbis_progress(AUDIOEnum property, int channel, QVariant value)
{
    const AudioEncodeData data = value.value<AudioEncodeData>();
    // State 2 marks the finished file. Its sources are noted under the output's name, which is how
    // removeConvertedFiles finds them later.
    if (data.state == 2) {
        m_conversionFinished = true;
        m_conversionOutput = data.file;
        m_converted[data.file] = m_convertingFiles;
    }
    emit send_audio_property_changed(property, channel, value);
}

void BassRecordStream::received_vorbis_thread_finished()
{
    qDebug() << "ogg encoding finished";
    if (m_conversionFinished)
        m_lastOutput = m_conversionOutput;
    qDebug() << "VorbisEncodeThread  " << m_vorbisThread << "stopped!";
    // Only a finished conversion of this request is offered for sharing.
    if (m_shareAfterEncode && m_conversionFinished)
        emit send_audio_property_changed(AUDIO_encode_finished, 0, m_conversionOutput);
    m_shareAfterEncode = false;
    m_convertingFiles.clear();
    // Cleared after the signals above, so a conversion requested from a listener is queued, not
    // started on top of this one. The next waiting request then starts in the order of arrival.
    m_converting = false;
    if (!m_waitingConversions.isEmpty()) {
        const auto next = m_waitingConversions.takeFirst();
        startConversion(next.first, next.second);
    }
}

// Deletes the source recordings of a conversion finished in this session and forgets them; an
// unknown name does nothing. The output is spared even if it is listed among its own sources.
void BassRecordStream::removeConvertedFiles(const QString& oggFile)
{
    const auto it = m_converted.find(oggFile);
    if (it == m_converted.end())
        return;
    for (const QString& f : it->second)
        if (f != oggFile)
            QFile::remove(f);
    m_converted.erase(it);
}

// ---- sample recordings

namespace {
// Read and write for the owner and the group (660).
void setSampleFileMode(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                    | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
}
} // namespace

// Refuses a slot that is still recording. The slot's previous recording is deleted from the disk,
// so a slot keeps at most one recorded file.
bool BassRecordStream::recordSampleStart(BassSample3* slot, snd::Handle channel)
{
    if (!slot || slot->encoderHandle() || !channel)
        return false;
    if (slot->isLoaded())
        slot->stop();
    if (!slot->recordPath().isEmpty()) {
        QFile::remove(slot->recordPath());
        slot->setRecordPath(QString());
    }
    const QString folder = dj::get_loop_samples_directory();
    QDir().mkpath(folder);
    const QString stem = folder + QStringLiteral("/rec_") + QString::number(QDateTime::currentSecsSinceEpoch());
    QString path = stem + QStringLiteral(".wav");
    // The name has a resolution of one second, so a second recording within it gets a suffix:
    // rec_500.wav, then rec_500_2.wav, then rec_500_3.wav.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("_%1.wav").arg(n);
    slot->setRecordPath(path);
    m_lastOutput = path;
    const snd::Handle encoder = snd::startEncoderFile(channel, QFile::encodeName(path).toStdString(), false);
    slot->startRecordTimer(kSampleRecordMs);
    if (!encoder) {
        PrintBassError(QStringLiteral("recordSampleStart"), QStringLiteral("BassRecordStream"), __LINE__);
        return false;
    }
    slot->setEncoderHandle(encoder);
    setSampleFileMode(path);
    return true;
}

// Stopping a slot that does not record counts as success. The result tells whether the encoder
// ended well, not whether the slot could load the file.
bool BassRecordStream::recordSampleStop(BassSample3* slot, bool discard)
{
    if (!slot || !slot->encoderHandle())
        return true;
    slot->stopRecordTimer();
    // A stop after the queue: what the deck gave the encoder reaches the file.
    const bool ok = snd::stopEncoder(slot->encoderHandle());
    // Cleared before the file is opened, so the slot no longer counts as recording when it loads
    // its own result.
    slot->setEncoderHandle(0);
    const QString path = slot->recordPath();
    // A discarded recording leaves no trace: file, slot path and last output are all cleared.
    if (discard) {
        if (!path.isEmpty())
            QFile::remove(path);
        slot->setRecordPath(QString());
        m_lastOutput.clear();
        return ok;
    }
    // The encoder puts its file under this name only when it ends: the mode is set now.
    setSampleFileMode(path);
    slot->open(path, true);
    m_lastOutput = path;
    return ok;
}

} // namespace dj::audio
