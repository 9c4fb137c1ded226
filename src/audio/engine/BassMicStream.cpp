/*
 * Carries sound from a recording device to the engine's mixers. open() checks the element against
 * the device, sizes a conversion buffer and builds a push stream that feeds a stereo input mixer,
 * which goes on to the splitters or to the target mixer. start() begins the recording, and
 * RecordingCallback then picks the element's channels out of each block, applies the gain and puts
 * them into the push stream. The callback reads members without a lock, so open() calls close(),
 * which ends any earlier recording, before it changes them.
 */
#include "audio/engine/BassMicStream.h"

#include "app/bus/UIDJError.h"
#include "app/app_settings.h"
#include "app/trace.h"
#include "audio/device/audio_device.h"

#include <QDebug>

#include <algorithm>
#include <atomic>

namespace dj::audio {

namespace {
std::atomic<int> g_instances{0};
const QString kSource = QStringLiteral("bassmicstream");
constexpr int kPeriodMs = 10;

// The device kinds this platform cannot record from.
bool unsupportedKind(const AudioElement& element)
{
    const AudioDeviceTypeEnum kind = element.device ? element.device->type : DEVICE_SYSTEM;
    return kind == DEVICE_ASIO || kind == DEVICE_WASAPI;
}
} // namespace

BassMicStream::BassMicStream(const AudioElement& element, QObject* parent)
    : SplitterManager(parent), m_element(element)
{
    g_instances.fetch_add(1);
}

BassMicStream::~BassMicStream()
{
    // Must run before the members go: the recording holds a raw pointer to this object, and its
    // callback uses m_buffer and m_pushStream.
    close();
    const int left = g_instances.fetch_sub(1) - 1;
    qDebug() << left << "~BassMicStream" << "instances left running";
}

int BassMicStream::instances()
{
    return g_instances.load();
}

bool BassMicStream::open(int sampleRate)
{
    m_sampleRate = sampleRate > 0 ? sampleRate : 44100;
    const AudioDevice* device = m_element.device.data();
    const AudioDeviceTypeEnum kind = device ? device->type : DEVICE_SYSTEM;
    if (kind == DEVICE_WASAPI)
        return false;
    close();
    qDebug() << "open" << m_sampleRate << " Hz";

    const QString deviceName = device ? device->name : QString();
    // Stays -1 for no device, for an output record and for a kind other than DEVICE_SYSTEM, so an
    // ASIO element ends in the error below.
    m_deviceIndex = (device && device->input && kind == DEVICE_SYSTEM) ? device::resolve(*device) : -1;
    snd::DeviceInfo info;
    if (m_deviceIndex < 0 || !snd::inputDeviceInfo(m_deviceIndex, info)) {
        UIDJError error;
        error.code = DJERROR_general;
        error.text = tr("Cannot init device: %1").arg(deviceName);
        error.priority = 10;
        emit mic_error(DJERROR_general, 0, QVariant::fromValue(error));
        qDebug() << "\"" + error.text + "\"";
        return false;
    }
    m_deviceChannels = info.channels;

    // The element must fit the device: a channel (and for stereo the next one) it has,
    // and a mono type the matrix knows.
    const int needed = m_element.mono ? 1 : 2;
    // A stereo element on channel 1 of a two-channel device needs 1 + 2 = 3 channels and is
    // refused; a mono one needs 2 and passes.
    if (m_element.channel < 0 || m_element.channel + needed > m_deviceChannels
        || (m_element.mono && (m_element.mono_type < 0 || m_element.mono_type > 2))) {
        qDebug() << "Invalid config: input channel" << m_element.channel << "mono" << m_element.mono
                 << "type" << m_element.mono_type << ". Device" << deviceName << "has only"
                 << m_deviceChannels << "channels";
        return false;
    }
    // The device is not null here: without one the index is -1 and open() has already returned.
    m_gain = device::inputGain(*device);

    // One second of frames, at least ten blocks of the recording period.
    m_bufferFrames = std::max(m_sampleRate, 44100);
    m_buffer.assign(size_t(m_bufferFrames) * size_t(needed), 0.0f);

    int rate = global_settings.snapshot().sound_params.sample_rate;
    if (rate <= 0)
        rate = m_sampleRate;
    m_pushStream = snd::createPushStream(rate, m_element.mono ? 1 : 2);
    if (!m_pushStream)
        return false;
    m_inputMixer = snd::createMixer(m_sampleRate, 2, snd::FlagNonStop);
    if (!m_inputMixer) {
        close();
        return false;
    }
    if (m_element.mono) {
        // One weight for each side of the stereo mixer: type 0 puts the mono signal on the first
        // channel, type 1 on the second, and type 2 on both at half level.
        float matrix[2] = {0, 0};
        switch (m_element.mono_type) {
        case 0: matrix[0] = 1; break;
        case 1: matrix[1] = 1; break;
        default: matrix[0] = matrix[1] = 0.5f; break;
        }
        if (!snd::mixerAddSource(m_inputMixer, m_pushStream, snd::SourceMatrix | snd::SourceBuffered)
            || !snd::setSourceMatrix(m_pushStream, matrix, 2, 1)) {
            close();
            return false;
        }
    } else if (!snd::mixerAddSource(m_inputMixer, m_pushStream, snd::SourceBuffered)) {
        close();
        return false;
    }

    // The output list wins over m_targetMixer when both are set. With neither, open() still
    // succeeds, but the input mixer feeds nothing.
    if (m_outputMixers) {
        CreateSplitters(m_inputMixer, *m_outputMixers, Master);
        PlaySplitters();
        return true;
    }
    if (m_targetMixer) {
        if (!snd::mixerAddSource(m_targetMixer, m_inputMixer, snd::SourceBuffered)) {
            PrintBassError(QStringLiteral("open"), kSource, __LINE__);
            return false;
        }
    }
    return true;
}

bool BassMicStream::start()
{
    if (unsupportedKind(m_element))
        return false;
    return start_default();
}

bool BassMicStream::start_default()
{
    if (m_recording)
        return play();
    if (m_deviceIndex < 0 || !m_pushStream)
        return false;
    qDebug() << "start_default" << m_sampleRate << " Hz";
    m_recording = snd::startRecording(m_deviceIndex, m_sampleRate, m_deviceChannels, true, kPeriodMs,
                                      &BassMicStream::RecordingCallback, this);
    // The recording begins paused, so listeners are told false here until play() resumes it.
    reportRecording();
    return m_recording != 0;
}

bool BassMicStream::play()
{
    if (unsupportedKind(m_element))
        return false;
    if (isRecording())
        return true;
    const bool ok = snd::play(m_recording, true);
    reportRecording();
    return ok;
}

bool BassMicStream::pause()
{
    if (unsupportedKind(m_element))
        return false;
    // Nothing to hold counts as success, also before any recording exists, and no signal is sent.
    if (!isRecording())
        return true;
    const bool ok = snd::pause(m_recording);
    reportRecording();
    return ok;
}

bool BassMicStream::isRecording() const
{
    return m_recording && snd::isActive(m_recording) == snd::Active::Playing;
}

void BassMicStream::reportRecording()
{
    emit mic_property_changed(AUDIO_mic_recording, 0, isRecording());
}

void BassMicStream::close()
{
    // The recording goes first because its callback fills the push stream; the splitters go before
    // the input mixer they were created from. Each handle is zeroed, so a repeated close() skips
    // it.
    if (m_recording) {
        snd::stop(m_recording);
        snd::freeChannel(m_recording); // no callback runs after this returns
        m_recording = 0;
    }
    DestroySplitters();
    if (m_inputMixer && m_targetMixer)
        snd::mixerRemoveSource(m_inputMixer);
    if (m_pushStream) {
        snd::freeChannel(m_pushStream);
        m_pushStream = 0;
    }
    if (m_inputMixer) {
        snd::freeChannel(m_inputMixer);
        m_inputMixer = 0;
    }
}

bool BassMicStream::RecordingCallback(snd::Handle, const float* in, int frames, void* user)
{
    auto* self = static_cast<BassMicStream*>(user);
    const int n = self->m_deviceChannels;
    if (!in || frames <= 0 || n <= 0)
        return true;
    const int ch = self->m_element.channel;
    const bool mono = self->m_element.mono;
    // Read once per block, so a volume change takes effect from the next block on. A volume of 0.5
    // gives 2.3004088 × 0.5, about 1.15; without a volume the factor is kInputGain alone.
    const float gain = kInputGain * (self->m_gain ? self->m_gain->load(std::memory_order_relaxed) : 1.0f);
    float* out = self->m_buffer.data();
    // In chunks of the buffer's size, so a long block never writes past it.
    for (int done = 0; done < frames;) {
        // With a buffer of 44100 frames, a block of 100000 goes out as 44100, 44100 and 11800.
        const int count = std::min(frames - done, self->m_bufferFrames);
        const float* src = in + size_t(done) * size_t(n);
        if (mono) {
            for (int i = 0; i < count; ++i)
                out[i] = src[size_t(i) * n + ch] * gain;
        } else {
            for (int i = 0; i < count; ++i) {
                // Input frames are interleaved: with four device channels and channel 2, frame 3
                // is read from src[14] and src[15].
                out[2 * i] = src[size_t(i) * n + ch] * gain;
                out[2 * i + 1] = src[size_t(i) * n + ch + 1] * gain;
            }
        }
        if (snd::putData(self->m_pushStream, out, count) < 0) {
            if (!mono) {
                PrintBassError(QStringLiteral("RecordingCallback"), kSource, __LINE__);
                return false;
            }
            return true;
        }
        done += count;
    }
    return true;
}

} // namespace dj::audio
