#pragma once
// One microphone or line input: records the element's channel (mono) or channel pair
// (stereo) of a recording device, converts it to a stereo float signal with a fixed input
// gain and delivers it to every output (an input assigned to the master, through its own
// splits) or into one deck's mixer (an input assigned to Deck A or Deck B).
//
// The recording starts paused; play() and pause() resume and hold it.

#include "app/bus/audio_enum.h"
#include "app/AudioElement.h"
#include "app/bus/error_enum.h"
#include "audio/deck/SplitterManager.h"
#include "sound/core/sound.h"

#include <QVariant>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

namespace dj::audio {

class BassMicStream : public SplitterManager {
    Q_OBJECT
public:
    static constexpr float kInputGain = 2.3004088f;

    explicit BassMicStream(const AudioElement& element, QObject* parent = nullptr);
    ~BassMicStream() override;

    // Set by the engine before open(): the outputs (for an input assigned to the master)
    // or a deck's mixer stream.
    void setOutputMixers(QVector<AudioMixer*>* mixers) { m_outputMixers = mixers; }
    void setTargetMixer(snd::Handle mixer) { m_targetMixer = mixer; }

    bool open(int sampleRate);
    bool start();
    bool start_default();
    bool play();
    bool pause();
    bool stop() { return pause(); }
    bool isRecording() const;
    void close();

    const AudioElement& element() const { return m_element; }
    snd::Handle inputMixer() const { return m_inputMixer; }
    snd::Handle recording() const { return m_recording; }
    // Frames the device delivers per channel (known after open).
    int deviceChannels() const { return m_deviceChannels; }

    static int instances();

    // The recording procedure (capture thread).
    static bool RecordingCallback(snd::Handle handle, const float* buffer, int frames, void* user);

signals:
    void mic_property_changed(AUDIOEnum property, int channel, QVariant value);
    void mic_error(DJErrorEnum error, int channel, QVariant value);

private:
    void reportRecording();

    QVector<AudioMixer*>* m_outputMixers = nullptr;
    snd::Handle m_targetMixer = 0;
    AudioElement m_element;
    snd::Handle m_recording = 0;
    snd::Handle m_pushStream = 0;
    snd::Handle m_inputMixer = 0;
    // Sized at open for the longest block the recording delivers; a longer block is
    // converted in chunks.
    std::vector<float> m_buffer;
    int m_bufferFrames = 0;
    int m_sampleRate = 0;
    int m_deviceChannels = 0;
    int m_deviceIndex = -1;
    std::shared_ptr<std::atomic<float>> m_gain; // the device's input volume
};

} // namespace dj::audio
