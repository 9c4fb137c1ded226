#include "audio/sampler/BassRecordThread.h"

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
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dj::audio {

namespace {

constexpr double kQueueSeconds = 10.0;
constexpr size_t kEncoderQueueBytes = size_t(8) << 20;

// A file name of the settings, never a path: no separators, no control characters, no
// leading dots.
QString plainName(const QString& stored)
{
    QString name = stored;
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\"*:<>?|]")));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("rec") : name;
}

// A path no file holds and no earlier file of this recorder had: " (2)", " (3)" ... before
// the suffix.
QString unusedPath(const QString& path, const QSet<QString>& used)
{
    const auto free = [&](const QString& p) { return !used.contains(p) && !QFileInfo::exists(p); };
    if (free(path))
        return path;
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
        if (free(candidate))
            return candidate;
    }
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

} // namespace

const std::vector<int>& BassRecordThread::bitrates()
{
    static const std::vector<int> rates{24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    return rates;
}

QString BassRecordThread::fileNameFor(const cfg_record& settings, const QDateTime& when, int counter,
                                      QString* storedName)
{
    const QString folder = settings.directory;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    QString name = plainName(settings.file_name);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? name.mid(dot + 1) : QString();
    if (settings.format == 1 || settings.format == 0) {
        const QString wanted = settings.format == 1 ? QStringLiteral("mp3") : QStringLiteral("wav");
        name = suffix.isEmpty() ? name + QLatin1Char('.') + wanted : name.left(dot + 1) + wanted;
    }
    if (storedName)
        *storedName = name;
    const int first = name.indexOf(QLatin1Char('.'));
    const int last = name.lastIndexOf(QLatin1Char('.'));
    const QString base = first >= 0 ? name.left(first) : name;
    const QString ext = last >= 0 ? name.mid(last + 1) : QString();
    QString dir = QDir(folder).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + when.toString(QStringLiteral("yyyy-MM-dd_hh'h'mm'm'ss's'_")) + QString::number(counter) + base
           + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
}

QStringList BassRecordThread::encoderArguments(const QString& encoder, int bitrate, const QString& output)
{
    return {encoder, QStringLiteral("-b"), QString::number(bitrate), QStringLiteral("-"), output};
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
    stopThread();
}

QStringList BassRecordThread::getRecordedFiles() const
{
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
    m_firstChannel = std::clamp(mixer->element.channel, 0, std::max(0, info.channels - 1));
    m_channels = mixer->element.mono || m_firstChannel + 1 >= info.channels ? 1 : 2;
    m_settings = dj::global_settings.recordSettings();
    // The MP3 encoder and its bit rate are the store's as the recording starts (the record
    // page keeps them there): a change takes effect at the next recording.
    m_encoderStored = settings_manager::exists();
    if (m_encoderStored) {
        settings_manager* store = settings_manager::instance();
        m_settings.encoder = store->get_property(SETTINGS_AUDIO, QStringLiteral("record-encoder"));
        const QString rate = store->get_property(SETTINGS_AUDIO, QStringLiteral("record-bitrate")).trimmed();
        bool ok = false;
        const int bitrate = rate.toInt(&ok);
        m_settings.bitrate = ok ? bitrate : 128;
    }
    m_splitLimit = m_settings.file_size * 1024.0;
    if (!(m_splitLimit > 0))
        m_splitLimit = 4194303.0 * 1024.0;
    m_fileCounter = 0;
    m_fileBytes = 0;
    m_stopRequested.store(false);
    m_failed.store(false);
    m_overrun.store(false);
    const size_t frameBytes = size_t(m_channels) * sizeof(float);
    const size_t queueBytes = size_t(kQueueSeconds * m_rate) * frameBytes;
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
    if (!switchToNewFile())
        return false;
    QString stored;
    fileNameFor(m_settings, QDateTime::currentDateTime(), 0, &stored);
    if (settings_manager::exists())
        settings_manager::instance()->set_property(SETTINGS_AUDIO, QStringLiteral("record-filename"), stored);
    m_active.store(true, std::memory_order_release);
    emit send_audio_property_changed(AUDIO_record_state, 0, QVariant::fromValue(AudioRecord{currentFile(), 1}));
    start();
    return true;
}

bool BassRecordThread::switchToNewFile()
{
    const cfg_record& s = m_settings;
    QString path = fileNameFor(s, QDateTime::currentDateTime(), m_fileCounter);
    if (path.isEmpty()) {
        reportError(tr("Recording Error: destination folder not valid!"));
        return false;
    }
    snd::PcmFormat format;
    format.rate = m_rate;
    format.channels = m_channels;
    format.sample = snd::SampleFormat::Float32;
    std::unique_ptr<snd::Encoder> encoder;
    if (s.format == 1) {
        if (s.encoder.isEmpty() && !m_encoderStored) {
            qDebug() << "Encoder plugin not set";
            reportError(tr("Recording Error: Encoder plugin not set!"));
            return false;
        }
        // A stored but empty path is no program either.
        if (s.encoder.isEmpty() || !isExecutableFile(s.encoder)) {
            reportError(tr("Recording Error: Encoder plugin is not correctly set!"));
            return false;
        }
        const auto& rates = bitrates();
        const int bitrate = std::find(rates.begin(), rates.end(), s.bitrate) != rates.end() ? s.bitrate : 128;
        // The name is taken before the program starts, so that no other recording gets it.
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            path = unusedPath(path, m_usedPaths);
            fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            reportError(tr("Recording Error: the recording file could not be created!"));
            return false;
        }
        ::close(fd);
        std::vector<std::string> args;
        for (const QString& a : encoderArguments(s.encoder, bitrate, path))
            args.push_back(a.toStdString());
        snd::Error error = snd::Error::Ok;
        encoder = snd::Encoder::startProgram(args, format, m_encoderOptions, &error);
        if (!encoder) {
            QFile::remove(path);
            reportError(tr("Recording Error: the encoder could not be started!"));
            return false;
        }
    } else {
        snd::Error error = snd::Error::Ok;
        for (int attempt = 0; attempt < 100 && !encoder; ++attempt) {
            path = unusedPath(path, m_usedPaths);
            encoder = snd::Encoder::startFile(QFile::encodeName(path).toStdString(), format, m_encoderOptions, &error);
            if (!encoder && !QFileInfo::exists(path))
                break;
        }
        if (!encoder) {
            reportError(tr("Recording Error: the recording file could not be created!"));
            return false;
        }
    }
    // Owner and group may read and write a recording.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    m_encoder = std::move(encoder);
    m_fileBytes = 0;
    m_usedPaths.insert(path);
    QMutexLocker lock(&m_filesLock);
    m_currentFile = path;
    m_recordedFiles.append(path);
    return true;
}

long long BassRecordThread::queued() const
{
    return (long long)(m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_relaxed));
}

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
    m_tail.store(tail + (unsigned long long)bytes, std::memory_order_release);
    return bytes;
}

void BassRecordThread::checkEncoder()
{
    if (m_overrun.exchange(false) && !m_failed.exchange(true))
        reportError(tr("Recording Error: recording speed too high! Recording stopped!"));
    if (m_failed.load() || !m_encoder || !m_encoder->counts().failed)
        return;
    m_failed.store(true);
    reportError(m_settings.format == 1 ? tr("Recording Error: the MP3 encoder stopped!")
                                       : tr("Recording Error: the recording file could not be written!"));
}

bool BassRecordThread::remove_item(long long bytes)
{
    const long long frameBytes = static_cast<long long>(m_channels) * static_cast<long long>(sizeof(float));
    bytes -= bytes % frameBytes;
    if (bytes <= 0)
        return false;
    if (m_failed.load()) {
        // The recording failed: what still comes is let go until the engine stops it.
        m_tail.fetch_add((unsigned long long)bytes, std::memory_order_release);
        return false;
    }
    long long moved = 0;
    while (moved < bytes) {
        if (!m_encoder)
            return moved > 0;
        // A file takes sample data up to the split size exactly; the rest begins the next.
        const long long room = (long long)m_splitLimit - (long long)m_fileBytes;
        long long n = std::min(bytes - moved, room - room % frameBytes);
        if (n <= 0) {
            m_encoder->finish();
            checkEncoder();
            m_encoder.reset();
            ++m_fileCounter;
            if (!switchToNewFile()) {
                m_failed.store(true);
                return moved > 0;
            }
            continue;
        }
        // The encoder's queue is never overrun: what does not fit waits in the block queue.
        const snd::Encoder::Counts c = m_encoder->counts();
        const long long free = (long long)m_encoderOptions.queueBytes - (long long)c.queued;
        n = std::min(n, free - free % frameBytes);
        if (n <= 0)
            break;
        take(m_staging.data(), n);
        if (!m_encoder->write(m_staging.data(), size_t(n))) {
            checkEncoder();
            if (!m_failed.load()) {
                m_failed.store(true);
                reportError(tr("Recording Error: the recording file could not be written!"));
            }
            return true;
        }
        m_fileBytes += (unsigned long long)n;
        moved += n;
    }
    return moved > 0;
}

void BassRecordThread::run()
{
    qDebug() << "BassDSPThread  " << this << "start!";
    while (!m_stopRequested.load()) {
        QThread::msleep(2);
        remove_item(queued());
        checkEncoder();
    }
    // Everything queued before the stop reaches the file, then the encoder finishes.
    for (int guard = 0; guard < 100000 && queued() > 0 && !m_failed.load(); ++guard) {
        if (!remove_item(queued()))
            QThread::msleep(1);
        checkEncoder();
    }
    if (m_encoder) {
        m_encoder->finish();
        checkEncoder();
        m_encoder.reset();
    }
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
    m_head.store(0);
    m_tail.store(0);
    m_fileCounter = 0;
}

} // namespace dj::audio
