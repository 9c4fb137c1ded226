#pragma once
// Music-like test material for the analysis, the waveform scan and the tag reader, made in
// memory and encoded at test time by several encoders: drum loops and click tracks with
// accented downbeats, level changes and instruments panned apart; chord progressions in
// a key and tuning; calibration sines. Encoders run as programs with argument lists.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "dbase/workers/QueueWorker.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace at {

constexpr int kRate = 44100;

struct Audio {
    std::vector<float> data; // interleaved
    int rate = kRate;
    int channels = 2;
    int64_t frames() const { return channels > 0 ? int64_t(data.size()) / channels : 0; }
};

struct Rhythm {
    Audio audio;
    std::vector<double> beats;     // onset of every beat, seconds
    std::vector<double> downbeats; // onset of every bar's first beat
};

// 10 ms bursts on every beat from `first`, the first beat of each 4/4 bar louder and an
// octave higher; the second half is 12 dB quieter, the right channel a little softer.
Rhythm clickTrack(double bpm, double seconds, double first = 0.5);
// Kick on every beat, snare on 2 and 4 (left), hi-hats on the off-beats (right), a crash
// and a bass note on each bar's downbeat; a breakdown at -10 dB in the middle.
Rhythm drumLoop(double bpm, double seconds, double first = 0.5);
// I-IV-V-I in the key (root counted in semitones from A; minor: i-iv-v-i), each chord a
// sustained triad with harmonics and a bass root, two seconds a chord, tuned to `a4`.
Audio chordProgression(int rootFromA, bool minor, double seconds, double a4 = 440.0);
// A stereo sine with both channels in phase at the given peak level.
Audio sine(double hz, double dbfs, double seconds, int channels = 2);
// Silence.
Audio silence(double seconds, int channels = 2);

enum class Encoder {
    Wav16,       // own writer
    WavFloat,    // own writer
    Mp3Lame,     // lame
    Mp3Shine,    // ffmpeg libshine
    OggVorbis,   // ffmpeg libvorbis
    OggEnc,      // oggenc
    M4aAac,      // ffmpeg aac in MP4
    AacAdts,     // ffmpeg aac, raw ADTS
    Wma2,        // ffmpeg wmav2
    Wma1,        // ffmpeg wmav1
    AiffFfmpeg,  // ffmpeg pcm_s16be
    AiffSox,     // sox
};

QString suffixOf(Encoder e);
QString nameOf(Encoder e);
// True when the program the encoder needs is there.
bool canEncode(Encoder e);
// Writes the audio to `path` with the encoder; false on failure.
bool encode(const Audio& audio, Encoder e, const QString& path);

// A folder for one test's files.
class Files {
public:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString dir() const { return m_dir.path(); }
    // Encodes into "<name>.<suffix>"; empty when it failed.
    QString make(const Audio& audio, Encoder e, const QString& name) const;
private:
    QTemporaryDir m_dir;
};

// Distance from t to the nearest of the times.
double nearest(const std::vector<double>& times, double t);

// When the worker has left its queue for good and is about to end, runs `owner` on a
// thread of its own and holds the worker a moment (or until `owner` returned): the owner's
// new work lands in the window in which the worker is still running but takes no more.
class WhenLeaving {
public:
    WhenLeaving(dj::dbase::QueueWorker& worker, std::function<void()> owner);
    ~WhenLeaving();

private:
    std::function<void()> m_owner;
    std::thread m_thread;
    std::atomic<bool> m_once{false};
    std::atomic<bool> m_done{false};
};

} // namespace at

#include "app/bus/AudioAnalyzeData.h"
#include "app/bus/audiotypes.h"
#include "dbase/workers/BassDetectBPMThread.h"

#include <mutex>

namespace at {

// Everything one analysis thread sent, collected in the thread that sent it.
struct Collected {
    struct Message {
        dj::AUDIOEnum property;
        int channel;
        dj::AudioAnalyzeData data;
    };
    std::mutex mutex;
    std::vector<Message> messages;
    std::vector<dj::AUDIOBPMResults> bpm;
    std::vector<dj::AUDIOBPMResults> beats;
    std::vector<dj::AUDIOKeyResults> keys;
    std::vector<int> channels; // of every signal, in order
    std::vector<QString> order; // "bpm", "beats", "key", "progress", "finished", "error"

    // Connects to the thread's four signals (direct: they run in the analysis thread).
    void attach(dj::audio::BassDetectBPMThread& thread);
    std::vector<Message> messagesOfKind(int kind);
    std::vector<Message> all();
};

// The results of analysing one file on a thread of its own.
struct Analysis {
    bool finished = false; // a finished message with the path came
    bool error = false;    // an error message came
    dj::AudioAnalyzeData closing{};
    dj::AUDIOBPMResults bpm;
    bool haveBpm = false;
    dj::AUDIOKeyResults key;
    bool haveKey = false;
    std::vector<dj::AudioAnalyzeData> progress;
};
Analysis analyzeFile(const QString& path, float hint = 0.f, int channel = 1);

} // namespace at
