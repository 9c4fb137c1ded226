#pragma once
// One configured output: a mixer stream playing on the output's device, the channel
// matrix that places a stereo source on the output's channel or channel pair, on the
// Master and deck outputs the master volume (ramped, +3 dB) and the limiter, and on every
// output the guards that hold what it plays finite and bounded.
//
// The record the sources read (stream, element, matrix, latency) is `record()`; the
// engine hands the sources a list of those records.

#include "app/AudioElement.h"
#include "app/bus/error_enum.h"
#include "audio/device/audio_device.h"
#include "audio/audio_mixer_records.h"
#include "sound/core/sound.h"

#include <QObject>
#include <QVariant>

#include <atomic>

namespace dj::audio {

class CAudioEffectZPEffect;

class OutputMixer : public QObject {
    Q_OBJECT
public:
    explicit OutputMixer(const AudioElement& element, QObject* parent = nullptr);
    ~OutputMixer() override;

    // Opens the device at `sampleRate` and the mixer stream, or joins `sharedMixer` (an
    // earlier output on the same device, channel and mono settings). `masterVolume` is
    // read on every block by the volume stage of Master and deck outputs. An own stream
    // logs its device's name and "stalled..." when the device stalls, and the same when it
    // resumes.
    bool init(int sampleRate, snd::Handle sharedMixer, const std::atomic<float>* masterVolume);
    void close();

    AudioMixer* record() { return &m_record; }
    snd::Handle handle() const { return m_record.stream; }
    const AudioElement& element() const { return m_record.element; }
    int deviceIndex() const { return m_device; }
    bool shared() const { return m_shared; }
    bool hasLimiter() const { return m_limiter != nullptr; }

    // Fills `matrix` (rows × 2, row-major) for a stereo source on `element` on a
    // device of `rows` channels. Nothing is written past the last row: a stereo pair
    // that starts on the last channel keeps only its left side.
    static void buildMatrix(const AudioElement& element, int rows, std::vector<float>& matrix);

    // Volume stage: ramps from the last gain to *source over 100 values, then +3 dB.
    struct VolumeState {
        const std::atomic<float>* source = nullptr;
        float current = 1.0f;
    };
    static void MasterVolumeDSP(snd::Handle dsp, snd::Handle channel, float* buffer, int frames,
                                int channels, void* user);
    // The output's guards, first and last on every own stream: what the sources bring
    // (before the recorder's tap), and what goes to the device, is finite and within
    // kInputBound and kOutputBound.
    static constexpr float kInputBound = 16.0f;  // +24 dBFS, the decks' own bound
    static constexpr float kOutputBound = 4.0f;  // +12 dBFS: beyond any device's full scale
    static void InputGuardDSP(snd::Handle dsp, snd::Handle channel, float* buffer, int frames, int channels,
                              void* user);
    static void OutputGuardDSP(snd::Handle dsp, snd::Handle channel, float* buffer, int frames, int channels,
                               void* user);
    // The stall notice of an output stream, on the sound layer's notifier thread: logs
    // the device of the stream, whether it stalled or resumed.
    static void StallSyncProc(snd::Handle sync, snd::Handle channel, int64_t data, void* user);

signals:
    void mixer_property_changed(DJErrorEnum error, int channel, QVariant value);

private:
    AudioMixer m_record;
    VolumeState m_volume;
    snd::Handle m_volumeDsp = 0;
    snd::Handle m_inputGuardDsp = 0, m_outputGuardDsp = 0;
    CAudioEffectZPEffect* m_limiter = nullptr; // after the volume stage, Master and deck outputs
    int m_device = -1;
    bool m_shared = false;
    DeviceLease m_lease; // this output's use of its device
};

} // namespace dj::audio
