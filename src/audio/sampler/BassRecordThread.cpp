/*
 * Moves recorded samples from the block queue that the render thread fills into a WAV file or an
 * MP3 encoder program, and begins a new file when one reaches its split size. startThread fixes
 * the sample layout, sizes the queue and opens the first file on the caller's thread before it
 * marks the recorder active and starts run(). From then on run() polls the queue, hands batches to
 * the encoder and opens later files itself, so switchToNewFile and reportError run on either
 * thread. stopThread asks run() to end and blocks until the queue is drained and the last file
 * finished.
 */
#include "audio/sampler/BassRecordThread.h"

#include "app/trace.h"
#include "app/app_settings.h"
#include "app/bus/UIDJError.h"
#include "app/bus/engine_reports.h"
#include "app/settings_manager.h"
#include "audio/audio_mixer_records.h"
#include "sound/core/sound.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dj::audio {

namespace {

// At 44100 Hz in stereo this is 441000 frames of 8 bytes, a queue of 3528000 bytes; it bridges the
// time in which the encoder is full or a file is being changed.
constexpr double kQueueSeconds = 10.0;
// remove_item works out the encoder's free room from this same figure, so the two must stay tied
// through m_encoderOptions.
constexpr size_t kEncoderQueueBytes = size_t(8) << 20;

// A path no file holds and no earlier file of this recorder had: " (2)", " (3)" ... before
// the suffix.
QString unusedPath(const QString& path, const QSet<QString>& used)
{
    // Checking the disk alone would hand out the name of a deleted recording again, and an answer
    // names its recording by its files.
    const auto free = [&](const QString& p) { return !used.contains(p) && !QFileInfo::exists(p); };
    if (free(path))
        return path;
    const QFileInfo info(path);
    // completeBaseName drops just the last suffix, so a taken "a.b.wav" becomes "a.b (2).wav".
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
        if (free(candidate))
            return candidate;
    }
}

} // namespace

const std::vector<int>& BassRecordThread::bitrates()
{
    static const std::vector<int> rates{24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    return rates;
}

// Builds folder, time, counter, base and suffix in that order: "mix.wav" with format 1 and counter
// 0 gives storedName "mix.mp3" and a file named <time>_0mix.mp3. An empty or missing folder
// returns a null string and leaves storedName untouched.
QString BassRecordThread::fileNameFor(const cfg_record& settings, const QDateTime& when, int counter,
                                      QString* storedName)
{
    const QString folder = settings.directory;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    QString path = folder + QLatin1Char('/') + settings.file_name;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? name.mid(dot + 1) : QString();
    // Formats other than 0 and 1 keep the suffix the user typed.
    if (settings.format == 1 || settings.format == 0) {
        const QString wanted = settings.format == 1 ? QStringLiteral("mp3") : QStringLiteral("wav");
        if (suffix.isEmpty())
            path += QLatin1Char('.') + wanted;
        else
            path.replace(path.lastIndexOf(suffix), suffix.size(), wanted);
    }
    const QFileInfo info(path);
    const QString file = info.fileName();
    if (storedName)
        *storedName = file;
    const int first = file.indexOf(QLatin1Char('.'));
    const int last = file.lastIndexOf(QLatin1Char('.'));
    const QString base = first >= 0 ? file.left(first) : file;
    const QString ext = last >= 0 ? file.mid(last + 1) : QString();
    QString dir = info.absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + when.toString(QStringLiteral("yyyy-MM-dd_hh'h'mm'm'ss's'_")) + QString::number(counter) + base
           + QLatin1Char('.') + ext;
}

// The bare "-" stands by convention for standard input; the program writes the output file itself.
QStringList BassRecordThread::encoderArguments(const QString& encoder, const QString& bitrate, const QString& output)
{
    return {encoder, QStringLiteral("-b"), bitrate, QStringLiteral("-"), output};
}

BassRecordThread::BassRecordThread()
{
    m_encoderOptions.queueBytes = kEncoderQueueBytes;
    m_encoderOptions.inPlace = true;
    m_encoderOptions.exclusive = true;
    m_encoderOptions.headerRefreshMs = 500;
}

BassRecordThread::~BassRecordThread()
{
    // run() uses the members of this object, so the thread must have ended before they are
    // destroyed.
    stopThread();
}

QStringList BassRecordThread::getRecordedFiles() const
{
    // The recorder thread appends to this list at a split, so the copy is made under the lock.
    QMutexLocker lock(&m_filesLock);
    return m_recordedFiles;
}

QString BassRecordThread::currentFile() const
{
    QMutexLocker lock(&m_filesLock);
    return m_currentFile;
}

void BassRecordThread::reportError(const QString& text)
{
    UIDJError error;
    error.code = ERROR_recording;
    error.text = text;
    error.priority = 92;
    error.channel = 0;
    qWarning().noquote() << "recorder:" << text;
    emit recorder_property_changed(ERROR_recording, 0, QVariant::fromValue(error));
}

bool BassRecordThread::startThread(AudioMixer* mixer)
{
    if (isRunning() || m_active.load() || !mixer || !mixer->stream)
        return false;
    snd::ChannelInfo info;
    if (!snd::channelInfo(mixer->stream, info) || info.channels <= 0)
        return false;
    m_rate = info.rate > 0 ? info.rate : 44100;
    // A channel beyond the output's last one is pulled back into range. With 2 channels and first
    // channel 1 there is no right neighbour, so one channel is recorded; EncodingDSP relies on
    // first plus taken staying within the channel count.
    m_firstChannel = std::clamp(mixer->element.channel, 0, std::max(0, info.channels - 1));
    m_channels = mixer->element.mono || m_firstChannel + 1 >= info.channels ? 1 : 2;
    m_splitLimit = dj::global_settings.recordSettings().file_size * 1024.0;
    // Written as a negation so that zero, negative and NaN sizes alike fall back to 1 KiB under 4
    // GiB.
    if (!(m_splitLimit > 0))
        m_splitLimit = 4194303.0 * 1024.0;
    m_fileCounter = 0;
    m_fileBytes = 0;
    m_stopRequested.store(false);
    m_failed.store(false);
    m_overrun.store(false);
    const size_t frameBytes = size_t(m_channels) * sizeof(float);
    const size_t queueBytes = size_t(kQueueSeconds * m_rate) * frameBytes;
    // The staging buffer is as large as the queue, so whatever take() is asked to copy fits.
    // Resizing must happen while m_active is false, because the render thread writes into this
    // memory.
    if (m_queue.size() != queueBytes) {
        m_queue.assign(queueBytes, 0);
        m_staging.assign(queueBytes, 0);
    }
    m_head.store(0);
    m_tail.store(0);
    {
        QMutexLocker lock(&m_filesLock);
        m_recordedFiles.clear();
        m_currentFile.clear();
    }
    // A first file that does not start starts no recording: its error is the answer.
    if (!switchToNewFile())
        return false;
    // The queue, the channel layout and the encoder must be ready before this store, since
    // EncodingDSP starts queueing once it sees the flag. Blocks that arrive before run() first
    // polls wait in the queue.
    m_active.store(true, std::memory_order_release);
    qDebug() << "EMIT encodeStart" << isRunning();
    emit send_audio_property_changed(AUDIO_record_state, 0, QVariant::fromValue(AudioRecord{currentFile(), 1}));
    start();
    return true;
}

// Opens the file for m_fileCounter and installs its encoder. On failure the error is already
// reported and m_encoder is left as it was, so callers just return or mark the recording failed.
bool BassRecordThread::switchToNewFile()
{
    // Format, folder and name as the settings hold them now, for every file.
    const cfg_record s = dj::global_settings.recordSettings();
    m_format = s.format;
    QString stored;
    QString path = fileNameFor(s, QDateTime::currentDateTime(), m_fileCounter, &stored);
    if (path.isEmpty()) {
        reportError(tr("Recording Error: destination folder not valid!"));
        return false;
    }
    settings_manager* store = settings_manager::exists() ? settings_manager::instance() : nullptr;
    // The stored name carries neither time nor counter, so these do not pile up in the setting.
    if (store)
        store->set_property(SETTINGS_AUDIO, QStringLiteral("record-filename"), stored);
    // A name no file has and no earlier file of this recorder had.
    path = unusedPath(path, m_usedPaths);
    // Entered before the file is opened and kept across recordings, so a name whose start failed
    // is not tried again either.
    m_usedPaths.insert(path);
    {
        QMutexLocker lock(&m_filesLock);
        m_currentFile = path;
        m_recordedFiles.append(path);
    }
    snd::PcmFormat format;
    format.rate = m_rate;
    format.channels = m_channels;
    format.sample = snd::SampleFormat::Float32;
    std::unique_ptr<snd::Encoder> encoder;
    if (s.format == 1) {
        // Without a settings manager the string is null and the branch returns below, before store
        // is dereferenced for the bitrate.
        const QString program = store ? store->get_property(SETTINGS_AUDIO, QStringLiteral("record-encoder")) : QString();
        if (program.isNull()) {
            qDebug() << "Encoder plugin not set";
            reportError(tr("Recording Error: Encoder plugin not set!"));
            return false;
        }
        if (!QFileInfo::exists(program)) {
            reportError(tr("Recording Error: Encoder plugin is not correctly set!"));
            return false;
        }
        QString bitrate = store->get_property(SETTINGS_AUDIO, QStringLiteral("record-bitrate"));
        if (bitrate.isEmpty())
            bitrate = QStringLiteral("128");
        // The file is made before the program starts, so that no other recording takes it.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes the open fail if the file appeared after unusedPath looked, so it is
        // refused rather than overwritten.
        if (fd < 0) {
            reportError(tr("Recording Error: the recording file could not be created!"));
            return false;
        }
        ::close(fd);
        std::vector<std::string> args;
        for (const QString& a : encoderArguments(program, bitrate, path))
            args.push_back(a.toStdString());
        snd::Error error = snd::Error::Ok;
        encoder = snd::Encoder::startProgram(args, format, m_encoderOptions, &error);
        if (!encoder) {
            PrintBassError(QStringLiteral("switchToNewFile"), QStringLiteral("BassRecordThread"), __LINE__);
            // Removes the empty file created above, which would otherwise remain as a recording
            // without sound.
            QFile::remove(path);
            reportError(tr("Recording Error: the encoder could not be started!"));
            return false;
        }
    } else {
        snd::Error error = snd::Error::Ok;
        encoder = snd::Encoder::startFile(QFile::encodeName(path).toStdString(), format, m_encoderOptions, &error);
        if (!encoder) {
            PrintBassError(QStringLiteral("switchToNewFile"), QStringLiteral("BassRecordThread"), __LINE__);
            reportError(tr("Recording Error: the recording file could not be created!"));
            return false;
        }
    }
    // Owner and group may read and write a recording.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    m_encoder = std::move(encoder);
    // Zero marks a file that holds nothing yet, which lets remove_item give it a first batch of
    // whatever size.
    m_fileBytes = 0;
    return true;
}

// Head and tail count bytes since the start and are not wrapped; their difference is the fill
// level, and the remainder by the queue size gives the place in memory.
long long BassRecordThread::queued() const
{
    return (long long)(m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_relaxed));
}

// The caller must not ask for more than queued(). With a queue of 3528000 bytes and tail at
// 3527000, taking 2000 copies 1000 from the end and 1000 from the beginning.
long long BassRecordThread::take(char* out, long long bytes)
{
    const unsigned long long tail = m_tail.load(std::memory_order_relaxed);
    const size_t size = m_queue.size();
    for (long long i = 0; i < bytes;) {
        const size_t at = size_t((tail + (unsigned long long)i) % size);
        const size_t run = std::min(size_t(bytes - i), size - at);
        std::memcpy(out + i, m_queue.data() + at, run);
        i += (long long)run;
    }
    // Published after the copy: the producer may overwrite this space as soon as it sees the new
    // tail.
    m_tail.store(tail + (unsigned long long)bytes, std::memory_order_release);
    return bytes;
}

void BassRecordThread::checkEncoder()
{
    // Every poll that found blocks refused says so again, while what fits is still written
    // until the engine stops the recording.
    if (m_overrun.exchange(false)) {
        qDebug() << m_refusedBytes.load() << "BUFFER de la DSP prea mare" << m_refusedFree.load();
        reportError(tr("Recording Error: recording speed too high! Recording stopped!"));
    }
    if (m_failed.load() || !m_encoder || !m_encoder->counts().failed)
        return;
    // Latches the failure, so the next polls do not report it again every 2 ms.
    m_failed.store(true);
    reportError(m_format == 1 ? tr("Recording Error: the MP3 encoder stopped!")
                              : tr("Recording Error: the recording file could not be written!"));
}

// Moves at most one batch from the block queue to the encoder. True means bytes were taken for the
// encoder, even if its write then failed; false means nothing was handed on, and the drain loop in
// run() then sleeps.
bool BassRecordThread::remove_item(long long bytes)
{
    const long long frameBytes = static_cast<long long>(m_channels) * static_cast<long long>(sizeof(float));
    bytes -= bytes % frameBytes;
    if (bytes <= 0)
        return false;
    // Letting bytes go keeps the queue from filling up, which would add "speed too high" errors to
    // the real one.
    if (m_failed.load()) {
        // The recording failed: what still comes is let go until the engine stops it.
        m_tail.fetch_add((unsigned long long)bytes, std::memory_order_release);
        return false;
    }
    if (!m_encoder)
        return false;
    // A file takes whole batches while its sample data stays within the split size; the
    // batch that would pass it begins the next file (a file that holds nothing yet takes
    // the batch whatever its size, so no file of a recording stays empty).
    if (m_fileBytes > 0 && double(m_fileBytes) + double(bytes) > m_splitLimit) {
        // With a limit of 1024000 bytes, 1020000 written and a batch of 8000, the sum passes the
        // limit and the whole batch goes to the next file. finish() comes before checkEncoder so
        // that an error in the last writes is still seen before reset() drops the encoder.
        m_encoder->finish();
        checkEncoder();
        m_encoder.reset();
        ++m_fileCounter;
        if (!switchToNewFile()) {
            m_failed.store(true);
            return false;
        }
    }
    // The encoder's queue is never overrun: what does not fit waits in the block queue.
    const snd::Encoder::Counts c = m_encoder->counts();
    const long long free = (long long)m_encoderOptions.queueBytes - (long long)c.queued;
    // Cut to whole frames, so a frame is not torn between two writes: 20 free bytes in stereo
    // allow 16. A full encoder gives zero and the batch stays queued.
    const long long n = std::min(bytes, free - free % frameBytes);
    if (n <= 0)
        return false;
    take(m_staging.data(), n);
    if (!m_encoder->write(m_staging.data(), size_t(n))) {
        checkEncoder();
        // Covers a refused write that the encoder's own counts do not show as failed; otherwise
        // checkEncoder has already reported it.
        if (!m_failed.load()) {
            m_failed.store(true);
            reportError(tr("Recording Error: the recording file could not be written!"));
        }
        return true;
    }
    m_fileBytes += (unsigned long long)n;
    return true;
}

void BassRecordThread::run()
{
    qDebug() << "BassDSPThread  " << this << "start!";
    while (!m_stopRequested.load()) {
        // The render thread may not wake anyone, hence polling. At 44100 Hz in stereo about 88
        // frames, some 700 bytes, arrive per pass.
        QThread::msleep(2);
        remove_item(queued());
        checkEncoder();
    }
    // Everything queued before the stop reaches the file, then the encoder finishes.
    for (int guard = 0; guard < 100000 && queued() > 0 && !m_failed.load(); ++guard) {
        // No progress usually means a full encoder queue, which needs time to empty. The guard
        // ends the drain after 100000 passes, so a stuck encoder cannot hold stopThread forever
        // here.
        if (!remove_item(queued()))
            QThread::msleep(1);
        checkEncoder();
    }
    // Null when opening a later file failed, as the previous encoder was already released.
    if (m_encoder) {
        m_encoder->finish();
        checkEncoder();
        m_encoder.reset();
    }
    // Cleared last, since startThread refuses a new recording while it is set.
    m_active.store(false, std::memory_order_release);
}

void BassRecordThread::stopThread()
{
    if (!isRunning()) {
        m_active.store(false);
        return;
    }
    m_stopRequested.store(true);
    wait();
    // Reset after wait(), because run() still computes the fill level from both positions until it
    // ends.
    m_head.store(0);
    m_tail.store(0);
    m_fileCounter = 0;
}

} // namespace dj::audio
