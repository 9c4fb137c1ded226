#include "audio/standin_sampler.h"

#include <QFileInfo>

#include <algorithm>

namespace dj::audio {

BassSample3::BassSample3(int slot, int deck, QObject* parent)
    : QObject(parent), m_slot(slot), m_deck(deck)
{
}

bool BassSample3::open(const QString& path, bool)
{
    m_path = path;
    m_name = QFileInfo(path).completeBaseName();
    return true;
}

bool BassSample3::openLoop(const QString& file, double, double)
{
    return open(file, false);
}

bool BassSample3::play()
{
    m_playing = true;
    return true;
}

bool BassSample3::stop()
{
    m_playing = false;
    emit sample_property_changed(AUDIO_sample_stopped, channel(), 0);
    return true;
}

void BassSample3::setVolume(float volume)
{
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

void TempoProvider::setBeatInfo(double, double interval, double, double ratio)
{
    if (interval > 0)
        m_eighth.store(interval / 8.0);
    if (ratio > 0.01)
        m_ratio.store(ratio);
}

void TempoProvider::setBeatSignalAvailable(bool available)
{
    m_available.store(available);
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

} // namespace dj::audio
