/*
 * Opens an output's mixer stream, or joins one that another output opened, and sets up what it
 * plays. init() takes a lease on the device, counts itself as a user in g_streamUsers, attaches
 * the guards, volume stage and limiter to a stream it created, and fills the record with stream,
 * matrix and latency. close() takes the stages off, lets the last user free the stream and then
 * releases the lease. g_refsLock covers the user table, because the stall notice reads it from
 * another thread.
 */
#include "audio/engine/OutputMixer.h"

#include <limits>

#include "app/bus/UIDJError.h"
#include "app/trace.h"
#include "audio/effects/CAudioEffectZPEffect.h"
#include "audio/effects/effect_descriptions.h"
#include "audio/device/audio_device.h"
#include "audio/AudioOutputs.h"

#include <QDebug>
#include <QHash>
#include <QMutex>

#include <cmath>

namespace dj::audio {

namespace {
// Users of each output stream: the last user frees it, so two outputs sharing one stream
// never free it twice. Devices count their users through their leases. The stream's
// device name lives here too, for the stall notice, which outlives the output that opened
// the stream when another one still shares it.
struct StreamUse {
    int users = 0;
    QString deviceName;
};
QMutex g_refsLock;
QHash<snd::Handle, StreamUse> g_streamUsers;

// Live output mixers (created and deleted on the engine thread only).
int g_autio_mixer_count = 0;

} // namespace

OutputMixer::OutputMixer(const AudioElement& element, QObject* parent)
    : QObject(parent)
{
    m_record.element = element;
    ++g_autio_mixer_count;
    qDebug() << "AudioMixer" << g_autio_mixer_count << "mixer instances";
}

OutputMixer::~OutputMixer()
{
    close();
    delete m_limiter;
    --g_autio_mixer_count;
    qDebug() << "~AudioMixer" << g_autio_mixer_count << "mixer instances left running";
}

// One row per device channel and one column per source side. On four channels, stereo on channel 2
// gives 0 0, 0 0, 1 0, 0 1; mono type 2 on channel 0 of two gives 1 1, 0 0, both sides summed at
// full level. A mono type other than 0 to 2 leaves all zeros, which is silence.
void OutputMixer::buildMatrix(const AudioElement& element, int rows, std::vector<float>& matrix)
{
    matrix.assign(size_t(std::max(0, rows)) * 2, 0.0f);
    const int ch = element.channel;
    auto set = [&](int row, int column) {
        if (row >= 0 && row < rows)
            matrix[size_t(row) * 2 + size_t(column)] = 1.0f;
    };
    if (!element.mono) {
        set(ch, 0);
        set(ch + 1, 1);
    } else if (element.mono_type == 0) {
        set(ch, 0);
    } else if (element.mono_type == 1) {
        set(ch, 1);
    } else if (element.mono_type == 2) {
        set(ch, 0);
        set(ch, 1);
    }
}

bool OutputMixer::init(int sampleRate, snd::Handle sharedMixer, const std::atomic<float>* masterVolume)
{
    qDebug() << "init" << sampleRate << " Hz";
    const AudioDevice* device = m_record.element.device.data();
    m_device = device && !device->input ? device::GetDeviceId(device->name, device->id) : -1;
    int channels = 0;
    if (sharedMixer) {
        QMutexLocker lock(&g_refsLock);
        // A handle that no open output holds is refused before anything is taken, so there is
        // nothing to undo.
        if (!g_streamUsers.contains(sharedMixer))
            return false;
        ++g_streamUsers[sharedMixer].users;
        m_record.stream = sharedMixer;
        // The output that created the stream has put its stages on it; adding them again could
        // apply the master volume twice.
        m_shared = true;
        // Also a user of the device, so the device stays open for the shared stream
        // whichever of its outputs goes first.
        if (m_device > 0) {
            m_lease.acquire(m_device, sampleRate);
            qDebug() << "Device" << "already" << "initialized" << device->name;
        }
        snd::ChannelInfo info;
        if (snd::channelInfo(sharedMixer, info))
            channels = info.channels;
    } else {
        const bool opened = m_device > 0 && m_lease.acquire(m_device, sampleRate);
        if (!opened) {
            UIDJError error;
            error.code = DJERROR_general;
            error.text = tr("Cannot init device: %1").arg(device ? device->name : QString());
            error.priority = 10;
            qDebug() << error.text;
            emit mixer_property_changed(DJERROR_general, 0, QVariant::fromValue(error));
            return false;
        }
        qDebug() << "Device" << "" << "initialized" << device->name;
        m_record.stream = snd::createOutputMixer(m_device, 0);
        if (!m_record.stream) {
            PrintBassError(QStringLiteral("init"), QStringLiteral("audiomixer"), 194);
            close();
            return false;
        }
        {
            QMutexLocker lock(&g_refsLock);
            g_streamUsers[m_record.stream] = StreamUse{1, device ? device->name : QString()};
        }
        snd::ChannelInfo info;
        if (snd::channelInfo(m_record.stream, info))
            channels = info.channels;
        // First and last whatever else the stream carries (the recorder's tap, the volume
        // stage, the limiter): the highest and the lowest priority.
        m_inputGuardDsp = snd::addDsp(m_record.stream, &OutputMixer::InputGuardDSP, nullptr,
                                      std::numeric_limits<int>::max());
        m_outputGuardDsp = snd::addDsp(m_record.stream, &OutputMixer::OutputGuardDSP, nullptr,
                                       std::numeric_limits<int>::min());
        const AudioElementType type = m_record.element.type;
        if (masterVolume && (type == Master || type == DeckA || type == DeckB)) {
            m_volume.source = masterVolume;
            // Starts at the present volume, so the first block does not ramp down from 1.0 to,
            // say, 0.2.
            m_volume.current = masterVolume->load(std::memory_order_relaxed);
            // The render thread uses m_volume through this pointer, so the stage must be removed
            // before this object goes; close() does that. At -10001 it runs ahead of the limiter's
            // -10002, which thus sees the signal after the gain.
            m_volumeDsp = snd::addDsp(m_record.stream, &OutputMixer::MasterVolumeDSP, &m_volume, -10001);
            // close() only detaches the limiter, so a second init() reuses it. If it cannot be
            // loaded, the output plays without one.
            if (!m_limiter)
                m_limiter = createBuiltinEffect(QStringLiteral("master-limiter.xml"), QStringLiteral("PostFiltering"),
                                                -10002, "could not load the post filtering xml");
            if (m_limiter) {
                m_limiter->SetSampleRate(sampleRate);
                m_limiter->SetChannel(m_record.stream);
                m_limiter->ActivateEffect(true, 0);
            }
        }
    }

    // Channel 2 on a two-channel device falls back to 0, and element() reports the new value. This
    // must come before buildMatrix(), which would otherwise give a matrix of zeros. If the channel
    // count could not be read it is 0, and the matrix is empty.
    if (m_record.element.channel >= channels) {
        qDebug() << "Invalid config: channel" << m_record.element.channel << ". Souncard"
                 << (device ? device->name : QString()) << "has only" << channels << "channels";
        m_record.element.channel = 0;
    }
    buildMatrix(m_record.element, channels, m_record.matrix);
    m_record.matrixRows = channels;
    snd::DeviceStatus status;
    if (m_device > 0 && snd::outputDeviceStatus(m_device, status))
        m_record.latencyMs = status.latencyMs;
    if (!m_shared) {
        // Freed with the stream; the notice finds the device name by the stream.
        snd::setSync(m_record.stream, snd::SyncType::Stall, 0, false, &OutputMixer::StallSyncProc, nullptr);
        snd::play(m_record.stream);
    }
    return true;
}

void OutputMixer::close()
{
    for (snd::Handle* dsp : {&m_volumeDsp, &m_inputGuardDsp, &m_outputGuardDsp}) {
        if (*dsp && m_record.stream)
            snd::removeDsp(m_record.stream, *dsp);
        *dsp = 0;
    }
    if (m_limiter)
        m_limiter->SetChannel(0);
    // Of two outputs on one stream, the first to close takes users from 2 to 1 and the stream
    // stays; the second reaches 0 and frees it. The free happens after the lock is dropped, so a
    // stall notice waiting for g_refsLock cannot hold it up.
    bool freeStream = false;
    {
        QMutexLocker lock(&g_refsLock);
        if (m_record.stream && g_streamUsers.contains(m_record.stream)
            && --g_streamUsers[m_record.stream].users <= 0) {
            g_streamUsers.remove(m_record.stream);
            freeStream = true;
        }
    }
    if (freeStream)
        snd::freeChannel(m_record.stream);
    m_record.stream = 0;
    m_lease.release(); // the device closes with its last user
    m_record.matrix.clear();
    m_record.matrixRows = 0;
}

void OutputMixer::StallSyncProc(snd::Handle, snd::Handle channel, int64_t, void*)
{
    QString name;
    {
        QMutexLocker lock(&g_refsLock);
        // A stream without an entry has lost its last user, so nothing is logged.
        const auto it = g_streamUsers.constFind(channel);
        if (it == g_streamUsers.constEnd())
            return;
        name = it->deviceName;
    }
    qDebug().noquote() << QStringLiteral("\"%1\"").arg(name) << "stalled...";
}

} // namespace dj::audio
