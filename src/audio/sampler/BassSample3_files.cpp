// BassSample3: loop samples cut from the deck's track, and the slot's files on disk.

#include "audio/sampler/BassSample3.h"

#include "app/FileUtils.h"
#include "app/helpers.h"
#include "sound/decode/decoder.h"
#include "sound/decode/wav.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace dj::audio {

QString BassSample3::loopFileName(const QString& source, double start, double end)
{
    const QString base = QFileInfo(source).completeBaseName();
    const QString path = dj::get_loop_samples_directory() + QLatin1Char('/') + base + QLatin1Char('_')
                         + QStringLiteral("%1_%2").arg(qint64(start * 1000.0)).arg(qint64((end - start) * 1000.0))
                         + QStringLiteral(".wav");
    return dj::toUniversalSeparators(path);
}

bool BassSample3::clipFile(const QString& source, const QString& target, double start, double end)
{
    if (!(end > start) || start < 0)
        return false;
    auto decoder = snd::FileDecoder::open(QFile::encodeName(source).toStdString(), snd::FileDecoder::Options{false});
    if (!decoder)
        return false;
    const int64_t first = int64_t(std::llround(start * decoder->sampleRate()));
    const int64_t last = std::min<int64_t>(decoder->lengthFrames(), int64_t(std::llround(end * decoder->sampleRate())));
    if (first >= last || !decoder->seek(first))
        return false;
    snd::PcmFormat format;
    format.rate = decoder->sampleRate();
    format.channels = decoder->channels();
    format.sample = snd::SampleFormat::Int16;
    // Written aside and renamed: a cut that fails leaves no broken sample behind.
    snd::WavWriter writer;
    if (!writer.open(QFile::encodeName(target).toStdString(), format))
        return false;
    std::vector<int16_t> native(size_t(4096) * size_t(format.channels));
    for (int64_t at = first; at < last;) {
        const int64_t want = std::min<int64_t>(4096, last - at);
        const int64_t got = decoder->readNative(native.data(), want);
        if (got <= 0)
            break;
        if (!writer.write(native.data(), size_t(got) * size_t(format.bytesPerFrame()))) {
            writer.abandon();
            return false;
        }
        at += got;
    }
    if (!writer.finish())
        return false;
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    return true;
}

bool BassSample3::openLoop(const QString& file, double start, double end)
{
    if (!m_recordPath.isEmpty()) {
        QFile::remove(m_recordPath);
        m_recordPath.clear();
    }
    const QString target = loopFileName(file, start, end);
    QDir().mkpath(QFileInfo(target).path());
    if (!clipFile(file, target, start, end))
        return false;
    // The library tags the loop and makes its record from the track's before the slot's
    // load asks for it.
    AudioSampleFile loop;
    loop.path = target;
    loop.source = dj::toUniversalSeparators(file);
    loop.start = start;
    loop.end = end;
    reportFile(loop);
    const bool ok = open(target, false);
    m_loopStart = start;
    m_loopEnd = end;
    return ok;
}

bool BassSample3::saveSample(const QString& requested)
{
    QString path = requested;
    // A recording saved under its own name loses the name's first character ("rec_..." becomes
    // "ec_..."): one that runs, or one kept in the slot and not yet saved under a name.
    const QString recording = !m_recordPath.isEmpty() ? m_recordPath : m_fileIsRecording ? m_filePath : QString();
    if (!recording.isEmpty() && !path.isEmpty()
        && QFileInfo(path).absoluteFilePath() == QFileInfo(recording).absoluteFilePath()) {
        const QFileInfo own(path);
        path = own.path() + QLatin1Char('/') + own.fileName().mid(1);
    }
    m_savedName = path;
    if (path.isEmpty())
        return false;
    const QString from = m_recordPath.isEmpty() ? m_filePath : m_recordPath;
    if (from.isEmpty() || !QFileInfo(from).isFile())
        return false;
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(from).absoluteFilePath()) {
        // The slot's file under its own name stays where it is.
        updateName(m_filePath);
        return true;
    }
    // Never over another file; a failed move leaves the slot as it was.
    if (QFileInfo::exists(path) || !QFile::rename(from, path))
        return false;
    if (!m_recordPath.isEmpty())
        m_recordPath.clear();
    m_filePath = path;
    m_fileIsRecording = false;
    updateName(m_filePath);
    // The library's record of the file follows it to its new name.
    AudioSampleFile moved;
    moved.path = path;
    moved.previous = dj::toUniversalSeparators(from);
    reportFile(moved);
    return true;
}

} // namespace dj::audio
