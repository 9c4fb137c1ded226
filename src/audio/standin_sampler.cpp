/*
 * Holds the state of a deck's sample slots, step sequencer and beat clock, and records a mixer's
 * output to WAV files. The sample and sequencer objects store what they are told and announce
 * changes through signals that carry a property, a channel number and a value, so a listener can
 * follow them without polling. The beat clock keeps its values in atomics and is read through
 * getters. The recorder owns one encoder handle at a time: encodeStart() opens it, encodeStop()
 * closes it and notes the file, and removeRecordedFiles() deletes the noted ones.
 */
#include "audio/standin_sampler.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/bus/engine_reports.h"
#include "audio/standin_audio_mixer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace dj::audio {

BassSample3::BassSample3(int slot, int deck, QObject* parent)
    : QObject(parent), m_slot(slot), m_deck(deck)
{
}

bool BassSample3::open(const QString& path, bool)
{
    // Opening a whole file clears the loop bounds, which is why openLoop() has to set its own
    // after calling this.
    m_loopStart = m_loopEnd = -1;
    m_path = path;
    m_name = QFileInfo(path).completeBaseName();
    return true;
}

bool BassSample3::openLoop(const QString& file, double start, double end)
{
    open(file, false);
    m_loopStart = start;
    m_loopEnd = end;
    return true;
}

bool BassSample3::play()
{
    m_playing = true;
    return true;
}

bool BassSample3::stop()
{
    m_playing = false;
    // Sent even when the slot was not playing. The channel is deck * 1000 + slot, so slot 5 of
    // deck 2 reports as 2005.
    emit sample_property_changed(AUDIO_sample_stopped, channel(), 0);
    return true;
}

void BassSample3::restartSample()
{
    if (m_playing)
        ++m_restarts;
}

void BassSample3::setVolume(float volume)
{
    // The argument runs from 0 to 1 and the property from 0 to 100: 0.25 is stored as 25, and 1.5
    // is clamped to 100.
    volumeProperty.value = 100.0 * std::clamp(volume, 0.0f, 1.0f);
}

void BassSample3::sendProperties() {}

void BassSample3::plugToMixer(bool) {}

void BassSample3::unplugFromMixer(bool) { m_playing = false; }

void BassSample3::receiveBeatFromTrack(long long beat, double)
{
    lastBeat.store(beat);
}

void ArrangerDeck::init(int channelBase, snd::Handle, int)
{
    m_channelBase = channelBase;
    setObjectName(QStringLiteral("ArrangerDeck") + QString::number(channelBase));
}

void ArrangerDeck::playArranger(float)
{
    m_playing = true;
    emit arranger_property_changed(AUDIO_arranger_playing, m_channelBase, true);
}

void ArrangerDeck::stopArranger()
{
    m_playing = false;
    emit arranger_property_changed(AUDIO_arranger_playing, m_channelBase, false);
}

namespace {
// Guards the array accesses of toggleBeat() and isBeatOn(); the indexes are cast to size_t there,
// so a negative one would become huge.
bool validStep(int sample, int step)
{
    return sample >= 0 && sample < ArrangerDeck::kSamples && step >= 0 && step < ArrangerDeck::kSteps;
}
} // namespace

void ArrangerDeck::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    sendVolume();
}

void ArrangerDeck::sendVolume()
{
    emit arranger_property_changed(AUDIO_arranger_volume, m_channelBase, int(std::lround(m_volume * 100.0f)));
}

bool ArrangerDeck::toggleBeat(int sample, int step)
{
    if (!validStep(sample, step))
        return false;
    m_pattern[size_t(sample)][size_t(step)] = !m_pattern[size_t(sample)][size_t(step)];
    sendPattern(sample);
    return true;
}

bool ArrangerDeck::isBeatOn(int sample, int step) const
{
    return validStep(sample, step) && m_pattern[size_t(sample)][size_t(step)];
}

bool ArrangerDeck::openSample(const QString& path, int sample)
{
    if (sample < 0 || sample >= kSamples || path.isEmpty())
        return false;
    m_paths[size_t(sample)] = path;
    // The base channel stands for the sequencer as a whole, and base + 1 to base + 4 for its
    // samples. The slot's step pattern is left as it was.
    emit arranger_property_changed(AUDIO_arranger_sample_name, m_channelBase + sample + 1,
                                   QFileInfo(path).completeBaseName());
    return true;
}

QString ArrangerDeck::samplePath(int sample) const
{
    return sample >= 0 && sample < kSamples ? m_paths[size_t(sample)] : QString();
}

// Does not check the index itself: callers pass one already known to be within 0 to kSamples - 1.
void ArrangerDeck::sendPattern(int sample)
{
    AUDIOArrangerSampleConfig config;
    config.sample = sample;
    config.path = m_paths[size_t(sample)];
    config.steps = m_pattern[size_t(sample)];
    emit arranger_property_changed(AUDIO_arranger_pattern, m_channelBase + sample + 1, QVariant::fromValue(config));
}

void ArrangerDeck::sendConfig()
{
    sendVolume();
    for (int i = 0; i < kSamples; ++i) {
        emit arranger_property_changed(AUDIO_arranger_sample_name, m_channelBase + i + 1,
                                       QFileInfo(m_paths[size_t(i)]).completeBaseName());
        sendPattern(i);
    }
}

void ArrangerDeck::multiplyStepsPerBeat(double factor)
{
    // The clamp loses the excess: from 4, doubling three times gives 8, 16 and 16, and one halving
    // then gives 8. A factor of zero or less is ignored.
    if (factor > 0)
        m_stepsPerBeat = std::clamp(m_stepsPerBeat * factor, 1.0, 16.0);
}

bool TempoProvider::setBPM(float bpm)
{
    m_bpm.store(bpm);
    return true;
}

void TempoProvider::setBeatInfo(double, double interval, double, double ratio)
{
    if (interval > 0)
        m_eighth.store(interval / 8.0);
    // A ratio of 0.01 or less keeps the former one, just as a non-positive interval leaves
    // m_eighth alone.
    if (ratio > 0.01)
        m_ratio.store(ratio);
}

void TempoProvider::setBeatSignalAvailable(bool available)
{
    m_available.store(available);
    // Forgets the last beat, so that lastBeat() does not go on returning one from a signal that is
    // gone.
    if (!available)
        m_beat.store(-1);
}

void TempoProvider::setManualBeats(bool manual) { m_manual.store(manual); }

void TempoProvider::startBeats(bool on) { m_on.store(on); }

void TempoProvider::receiveBeatFromTrack(long long beat, double time)
{
    if (!m_on.load())
        return;
    m_beat.store(beat);
    m_time.store(time);
}

bool BassRecordStream::encodeStart()
{
    // These refusals are silent; only an encoder that fails to start is reported through
    // recorder_property_changed.
    if (m_encoder || !m_mixer || !m_mixer->stream)
        return false;
    const app_settings_values settings = global_settings.snapshot();
    QString folder = settings.record_directory;
    // mkpath() also succeeds for a folder that already exists, so the fallback is used only when
    // none is set or it cannot be created.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = FileUtils::getRecordDir();
    // The stored name is a name, never a path.
    QString base = QFileInfo(settings.record_filename).completeBaseName();
    // Replaces separators, control characters and others that file systems may reject. The base
    // name has already lost its folder and last extension: "mixes/Friday.set.wav" arrives here as
    // "Friday.set".
    base.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    if (base.isEmpty())
        base = QStringLiteral("Recording");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    QString path = QDir(folder).filePath(QStringLiteral("%1 %2.wav").arg(base, stamp));
    // The stamp is only exact to the second, so a second recording within it gets " (2)" instead
    // of overwriting the first.
    for (int n = 2; QFile::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 %2 (%3).wav").arg(base, stamp).arg(n));
    // Unqueued: stopping writes everything recorded so far before the file is closed.
    m_encoder = snd::startEncoderFile(m_mixer->stream, path.toStdString(), false);
    if (!m_encoder) {
        emit recorder_property_changed(ERROR_recording, 0, tr("The recording could not be started."));
        return false;
    }
    // Set only after the encoder has started, so a failed start leaves currentFile() at the
    // previous recording.
    m_file = path;
    emit send_audio_property_changed(AUDIO_recording_file, 0, QVariant::fromValue(AudioRecord{m_file, 1}));
    return true;
}

void BassRecordStream::encodeStop()
{
    if (!m_encoder)
        return;
    snd::stopEncoder(m_encoder);
    // Cleared before the signal, so a slot that asks isRecording() gets false, and a repeated
    // stop, as from close() and then the destructor, does nothing.
    m_encoder = 0;
    if (QFile::exists(m_file))
        m_recorded.append(m_file);
    emit send_audio_property_changed(AUDIO_recording_file, 0, QVariant::fromValue(AudioRecord{m_file, 0}));
}

void BassRecordStream::removeRecordedFiles()
{
    // A running recording is not in this list, because encodeStop() is what adds it. The list is
    // emptied even if a removal fails.
    for (const QString& file : std::as_const(m_recorded))
        QFile::remove(file);
    m_recorded.clear();
}

} // namespace dj::audio
