#include "audio/deck/SplitterManager.h"

#include "app/settings_manager.h"
#include "app/sysutils.h"
#include "app/trace.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace dj::audio {

namespace {
const QString kSource = QStringLiteral("splittermanager");
constexpr int kLevelBufferFloats = 131072;
std::atomic<double> g_levelScale{3.0};
} // namespace

double SplitterManager::levelScaleFactor() { return g_levelScale.load(); }

SplitterManager::SplitterManager(QObject* parent)
    : QObject(parent), m_levelBuffer(kLevelBufferFloats, 0.0f)
{
    {
        const QString text = settings_manager::instance()->get_property(
            SETTINGS_GENERAL, QStringLiteral("vumeter-scale-factor"));
        bool ok = false;
        const double factor = text.toDouble(&ok);
        // A factor that is no finite number, or so large that a level times it is none
        // as a float, keeps the one before.
        if (ok && std::isfinite(factor) && std::fabs(factor) <= 1e6)
            g_levelScale.store(factor);
    }
}

SplitterManager::~SplitterManager()
{
    // Splits go with the owner's close operations; a manager that still holds some
    // frees them here so that no callback outlives the meter.
    DestroySplitters();
}

void SplitterManager::CreateSplitters(snd::Handle source, QVector<AudioMixer*> mixers,
                                      AudioElementType type)
{
    DestroySplitters();
    for (AudioMixer* mixer : mixers) {
        if (!mixer)
            continue;
        const AudioElementType t = mixer->type();
        if (t >= DeckA && t != type)
            continue;
        const snd::Handle split = snd::createSplit(source);
        if (!split) {
            PrintBassError(QStringLiteral("CreateSplitters"), kSource, __LINE__);
            continue;
        }
        if (!snd::mixerAddSource(mixer->stream, split,
                                 snd::SourceMatrix | snd::SourcePaused | snd::SourceBuffered)) {
            PrintBassError(QStringLiteral("CreateSplitters"), kSource, __LINE__);
            snd::freeChannel(split);
            continue;
        }
        if (mixer->hasMatrix())
            snd::setSourceMatrix(split, mixer->matrix.data(), mixer->matrixRows, 2);
        else
            qDebug() << "???";
        m_splitters.push_back({split, mixer});
        if (m_splitters.size() == 1) {
            snd::ChannelInfo info;
            if (snd::channelInfo(split, info) && info.channels > 0) {
                QMutexLocker lock(&m_meterMutex);
                m_sampleRate = info.rate;
                m_channels = info.channels;
                std::unique_ptr<snd::dsp::LevelMeter> meter;
                if (snd::dsp::LevelMeter::create(meter, float(info.rate), info.channels) == 0) {
                    meter->reset(true);
                    meter->setAddDenormalNoise(true);
                    meter->setOutputInDb(false);
                    m_meter = std::move(meter);
                }
                m_lastBlockTime = -1;
                m_blockFrames = 0;
            }
            m_levelDsp = snd::addDsp(split, &SplitterManager::VUMeterDspCallback, this, -50000);
        }
    }
}

void SplitterManager::DestroySplitters()
{
    if (!m_splitters.empty()) {
        if (m_levelDsp)
            snd::removeDsp(m_splitters.front().split, m_levelDsp);
        m_levelDsp = 0;
    }
    for (const AudioSplitter& s : m_splitters) {
        snd::mixerRemoveSource(s.split);
        snd::freeChannel(s.split);
    }
    m_splitters.clear();
    // After the frees no meter callback runs any more.
    QMutexLocker lock(&m_meterMutex);
    m_meter.reset();
    m_blockFrames = 0;
    m_lastBlockTime = -1;
}

bool SplitterManager::PlaySplitters()
{
    // Each output is given up to 500 ms (50 looks, 10 ms apart) to have played its device
    // latency.
    for (const AudioSplitter& s : m_splitters) {
        if (!s.mixer)
            continue;
        const int64_t want = snd::secondsToFrames(s.mixer->stream, s.mixer->latencyMs / 1000.0);
        for (int look = 0; look < 50 && snd::channelPosition(s.mixer->stream) < want; ++look)
            QThread::usleep(10000);
    }
    for (const AudioSplitter& s : m_splitters)
        snd::lockChannel(s.mixer->stream, true);
    bool ok = true;
    for (const AudioSplitter& s : m_splitters) {
        if (snd::sourceFlags(s.split, 0, snd::SourcePaused) < 0) {
            PrintBassError(QStringLiteral("PlaySplitters"), kSource, __LINE__);
            ok = false;
        }
    }
    for (const AudioSplitter& s : m_splitters)
        snd::lockChannel(s.mixer->stream, false);
    return ok;
}

bool SplitterManager::PauseSplitters()
{
    bool ok = true;
    for (const AudioSplitter& s : m_splitters) {
        if (snd::sourceFlags(s.split, snd::SourcePaused, snd::SourcePaused) < 0) {
            PrintBassError(QStringLiteral("PauseSplitters"), kSource, __LINE__);
            ok = false;
        }
    }
    return ok;
}

snd::Handle SplitterManager::GetFirstSplitterHandle() const
{
    return m_splitters.empty() ? 0 : m_splitters.front().split;
}

bool SplitterManager::SplitterArePlaying() const
{
    if (m_splitters.empty())
        return false;
    const int64_t flags = snd::sourceFlags(m_splitters.front().split, 0, 0);
    return flags >= 0 && !(flags & snd::SourcePaused);
}

bool SplitterManager::SetVolumeSplitters(float volume, bool headphonesOnly)
{
    bool ok = true;
    for (const AudioSplitter& s : m_splitters) {
        const bool phones = s.mixer && s.mixer->type() == Headphones;
        if (phones != headphonesOnly)
            continue;
        if (!snd::setVolume(s.split, volume)) {
            PrintBassError(QStringLiteral("SetVolumeSplitters"), kSource, __LINE__);
            ok = false;
        }
    }
    return ok;
}

bool SplitterManager::setPrelistenVolume(float volume)
{
    if (m_prelistenStream)
        snd::setVolume(m_prelistenStream, volume);
    return true;
}

float SplitterManager::GetDeckRealVolume() const
{
    for (const AudioSplitter& s : m_splitters) {
        const AudioElementType t = s.mixer ? s.mixer->type() : Headphones;
        if (t == Master || t == DeckA || t == DeckB)
            return snd::getVolume(s.split);
    }
    return 0.5f;
}

void SplitterManager::GetCurrentOutputLevel(float& left, float& right)
{
    left = right = 0;
    QMutexLocker lock(&m_meterMutex);
    if (m_blockFrames <= 0 || m_channels <= 0)
        return;
    const double elapsed = std::max(0.0, Sys::GetSeconds() - m_lastBlockTime);
    int64_t index = int64_t(m_sampleRate * elapsed);
    if (index >= m_blockFrames)
        index = m_blockFrames - 1;
    const size_t at = size_t(index) * size_t(m_channels);
    const double scale = g_levelScale.load();
    left = float(m_levelBuffer[at] * scale);
    right = float((m_channels > 1 ? m_levelBuffer[at + 1] : m_levelBuffer[at]) * scale);
}

void SplitterManager::PlugStreamToHeadphones(snd::Handle stream)
{
    if (stream == 0)
        stream = m_prelistenStream;
    if (!stream)
        return;
    snd::ChannelInfo info;
    const int columns = snd::channelInfo(stream, info) && info.channels == 1 ? 1 : 2;
    for (const AudioSplitter& s : m_splitters) {
        if (!s.mixer || s.mixer->type() != Headphones)
            continue;
        snd::mixerAddSource(s.mixer->stream, stream, snd::SourceMatrix | snd::SourceBuffered);
        if (!s.mixer->hasMatrix())
            continue;
        if (columns == 2) {
            snd::setSourceMatrix(stream, s.mixer->matrix.data(), s.mixer->matrixRows, 2);
        } else {
            // A mono stream goes where either side of a stereo source would go.
            std::vector<float> mono(size_t(s.mixer->matrixRows));
            for (int r = 0; r < s.mixer->matrixRows; ++r)
                mono[size_t(r)] = std::min(1.0f, s.mixer->matrix[size_t(r) * 2] + s.mixer->matrix[size_t(r) * 2 + 1]);
            snd::setSourceMatrix(stream, mono.data(), s.mixer->matrixRows, 1);
        }
    }
}

void SplitterManager::UnplugStreamFromHeadphones(snd::Handle stream)
{
    snd::mixerRemoveSource(stream);
}

void SplitterManager::PrintVolumes() const
{
    qDebug() << "Volumes:";
    for (const AudioSplitter& s : m_splitters)
        qDebug() << "Type:" << (s.mixer ? int(s.mixer->type()) : -1) << "Volume:"
                 << snd::getVolume(s.split) << "Buffer level:"
                 << snd::splitAvailable(s.split) * 8;
}

} // namespace dj::audio
