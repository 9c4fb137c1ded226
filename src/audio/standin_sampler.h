#pragma once
// MINIMAL STAND-IN of the sampler, sequencer and recorder services a deck uses, to be
// replaced when that subsystem is built: a sampler slot that holds a file name and its
// flags but plays nothing, a step sequencer and beat clock that keep the beat they are
// given, and a mix recorder whose sample recording does nothing.

#include "app/audio_enum.h"
#include "app/audio_property.h"
#include "app/audiotypes.h"
#include "app/error_enum.h"
#include "sound/core/sound.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>

namespace dj::audio {

class BassSample3 : public QObject {
    Q_OBJECT
public:
    BassSample3(int slot, int deck, QObject* parent = nullptr);

    bool open(const QString& path, bool);
    bool openLoop(const QString& file, double start, double end);
    bool play();
    bool stop();
    void restartSample() {}
    bool isPlaying() const { return m_playing; }
    bool isLoaded() const { return !m_path.isEmpty(); }
    bool getLoop() const { return m_loop; }
    double getLength() const { return 0; }
    double getPos() const { return 0; }
    void setLoop(bool loop) { m_loop = loop; }
    void setVolume(float volume);
    void saveSample(const QString&) {}
    void sendProperties();
    void plugToMixer(bool);
    void unplugFromMixer(bool);
    void reAnalyzePeaks() {}
    void setBeatInfo(const AUDIOBPMResults&) {}
    void receiveBeatFromTrack(long long beat, double time);

    int channel() const { return m_deck * 1000 + m_slot; }
    QString filePath() const { return m_path; }
    QString displayName() const { return m_name; }
    snd::Handle encoderHandle() const { return 0; }
    AudioProperty volumeProperty{0, 100, 50};
    snd::Handle mixerHandle = 0;
    std::atomic<long long> lastBeat{-1};

signals:
    void sample_property_changed(AUDIOEnum property, int channel, QVariant value);
    void sample_error(DJErrorEnum error, int channel, QVariant value);

private:
    int m_slot;
    int m_deck;
    QString m_path;
    QString m_name;
    bool m_playing = false;
    bool m_loop = false;
};

class ArrangerDeck : public QObject {
    Q_OBJECT
public:
    explicit ArrangerDeck(QObject* parent = nullptr) : QObject(parent) {}
    void init(int channelBase, snd::Handle mixer, int rate);
    void playArranger(float);
    void stopArranger();
    void plugToMixer(int) {}
    void unplugFromMixer(int) {}
    bool isPlaying() const { return m_playing; }

public slots:
    void receiveBeatFromTrack(long long, double) {}
    void multiplyStepsPerBeat(double) {}

signals:
    void arranger_property_changed(AUDIOEnum property, int channel, QVariant value);
    void sample_error(DJErrorEnum error, int channel, QVariant value);

private:
    int m_channelBase = 0;
    bool m_playing = false;
};

class TempoProvider : public QObject {
    Q_OBJECT
public:
    explicit TempoProvider(QObject* parent = nullptr) : QObject(parent) {}
    void setBeatInfo(double firstBeat, double interval, double sampleRate, double ratio);
    void setBeatSignalAvailable(bool available);
    void setManualBeats(bool manual);
    void startBeats(bool on);
    // Mixing thread: keeps the beat; never waits.
    void receiveBeatFromTrack(long long beat, double time);

    bool manualBeats() const { return m_manual.load(); }
    bool beatSignalAvailable() const { return m_available.load(); }
    double ratio() const { return m_ratio.load(); }
    long long lastBeat() const { return m_beat.load(); }

signals:
    void beatSignal(long long beat, double time);

private:
    std::atomic<double> m_eighth{0};
    std::atomic<double> m_ratio{1.0};
    std::atomic<bool> m_available{false};
    std::atomic<bool> m_manual{false};
    std::atomic<bool> m_on{true};
    std::atomic<long long> m_beat{-1};
    std::atomic<double> m_time{0};
};

class BassRecordStream : public QObject {
    Q_OBJECT
public:
    explicit BassRecordStream(QObject* parent = nullptr) : QObject(parent) {}
    bool recordSampleStart(BassSample3*, snd::Handle) { return false; }
    void recordSampleStop(BassSample3*, bool) {}
};

} // namespace dj::audio
