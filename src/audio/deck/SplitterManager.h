#pragma once
// The splits of one source (a deck or an input) into the output mixers that carry it,
// their volumes, a synchronised start and the level meter of the source.

#include "app/AudioElement.h"
#include "audio/audio_mixer_records.h"
#include "sound/core/sound.h"
#include "sound/dsp/level_meter.h"

#include <QMutex>
#include <QObject>
#include <QVector>

#include <memory>
#include <vector>

namespace dj::audio {

class SplitterManager : public QObject {
    Q_OBJECT
public:
    explicit SplitterManager(QObject* parent = nullptr);
    ~SplitterManager() override;

    // Rebuilds every split: one per Master and Headphones mixer and per deck output of
    // the given type. Splits join their mixers paused.
    void CreateSplitters(snd::Handle source, QVector<AudioMixer*> mixers, AudioElementType type);
    void DestroySplitters();
    // Unpauses every split under the locks of all target mixers, so they start together.
    bool PlaySplitters();
    bool PauseSplitters();
    snd::Handle GetFirstSplitterHandle() const;
    bool SplitterArePlaying() const;
    // Volume of the headphone splits (true) or of every other split (false).
    bool SetVolumeSplitters(float volume, bool headphonesOnly);
    bool setPrelistenVolume(float volume);
    // Volume of the first split feeding a Master or deck output; 0.5 without one.
    float GetDeckRealVolume() const;
    void GetCurrentOutputLevel(float& left, float& right);
    // 0 stands for the pre-listen stream.
    void PlugStreamToHeadphones(snd::Handle stream);
    void UnplugStreamFromHeadphones(snd::Handle stream);
    void PrintVolumes() const;

    int splitterCount() const { return int(m_splitters.size()); }
    const std::vector<AudioSplitter>& splitters() const { return m_splitters; }

    static double levelScaleFactor();

protected:
    snd::Handle m_prelistenStream = 0;

private:
    static void VUMeterDspCallback(snd::Handle dsp, snd::Handle channel, float* buffer, int frames,
                                   int channels, void* user);

    std::vector<AudioSplitter> m_splitters;
    snd::Handle m_levelDsp = 0;
    std::unique_ptr<snd::dsp::LevelMeter> m_meter;
    int m_channels = 0;
    int m_sampleRate = 0;
    std::vector<float> m_levelBuffer;
    double m_lastBlockTime = -1;
    int m_blockFrames = 0;
    QMutex m_meterMutex;
};

} // namespace dj::audio
