#pragma once
// Value types that carry a track's media data, analysis results and a deck's reports
// between the library, the engine, the decks, the samplers and the skin. All are plain
// values, copied freely and carried in QVariants across threads.

#include <QImage>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <array>

namespace dj {

// One cue point of a track or deck.
struct AudioCue {
    QString file;        // path of the track file the cue belongs to
    int number = 0;      // the cue's number, its key in the cue list
    double seconds = 0;  // position in seconds of the track itself
    quint64 frames = 0;  // the same position in frames of the decoded track
    QString name;        // display name
};

// The loop state a deck reports.
struct AUDIOLoop {
    double start = -1;   // loop start in seconds, -1 when there is none
    double length = 0;   // loop length in seconds
    double beats = 1;    // loop length in beats
};

// The track-length record with the shared waveform buffers. Copies share the buffers.
struct AUDIOLength {
    double length = 0;
    QSharedPointer<float> peaks;          // two floats per block (left, right)
    QSharedPointer<float> midPeaks;       // one float per block
    QSharedPointer<unsigned int> colours; // one packed colour per block
    int blocks = 0;
    bool ready = false;
    QString file;
};

// The key of one file: the key number (0..11 the major keys from A upward in semitones,
// 12..23 the minor keys on the same roots, -1 none), the detector's score for it, the
// tuning frequency (the A the music is tuned to, in Hz), the file's path and the flag of the
// analysis request (results may replace a stored key).
struct AUDIOKeyResults {
    qint32 key = -1;
    float score = 0;
    float tuning = 0;
    QString path;
    bool flag = false;
};

// One beat of a beat grid.
struct BeatInfo {
    double position = 0; // seconds from the start of the file
    float bpm = 0;       // tempo at this beat
    float value = 0;     // a further figure from the beat tracker
};

// Tempo analysis results: the payload of a deck's BPM property and of the analysis.
struct AUDIOBPMResults {
    double bpm = 90;
    double bpmOffset = 0;
    QVector<BeatInfo> beats;
    int timeSignature = -1;
    int downbeatIndex = -1;
    QString path;
    bool flag = false;

    AUDIOBPMResults() = default;
    AUDIOBPMResults(const AUDIOBPMResults&) = default;
    // Assignment takes the first six members and keeps this record's flag.
    AUDIOBPMResults& operator=(const AUDIOBPMResults& other);
};

// The tags, cover picture and media data of one file.
struct AudioMediaInfo {
    qint32 deckNumber = 0;
    QString path;
    QString fileName;
    QString artist;
    QString title;
    QString album;
    QString genre;
    QString year;
    QString comment;
    QString trackNumber;
    QString composer;
    QString albumArtist;
    float bpm = 0;
    double length = 0;
    double bitrate = 0;
    float sampleRate = 0;
    QImage cover;

    // Compares everything but deckNumber and comment.
    bool operator==(const AudioMediaInfo& other) const;
    bool operator!=(const AudioMediaInfo& other) const { return !(*this == other); }
};

// What a deck or sampler slot is given to load a track: media data plus the beat grid
// and the analysis values.
struct AUDIOTrackInfo : AudioMediaInfo {
    AUDIOBPMResults bpmResults;
    QVector<double> beats;
    qint32 timeSignature = -1;
    AUDIOKeyResults keyResults;
    double bpmOffset = -1.0;
    bool analyzed = false;
    float maxValGain = 0.0f;

    AUDIOTrackInfo() = default;
    AUDIOTrackInfo(const AUDIOTrackInfo&) = default;
    // Assigns everything except the text and flag of keyResults and the flag of
    // bpmResults, which keep this record's values.
    AUDIOTrackInfo& operator=(const AUDIOTrackInfo& other);
};

// One parameter of a deck effect.
struct AUDIOEffectParam {
    double uiValue = 0;      // the value on the control scale
    double value = 0;        // the value in the effect's own units
    double defaultValue = 0; // the effect's default
    bool flag1 = false;
    bool flag2 = false;
};

// One effect of a deck as the engine reports it.
struct AUDIOEffect {
    qint32 id = 0;
    QString name;
    bool on = false;
    std::array<AUDIOEffectParam, 6> params{};
};

// A deck's effect list.
using AUDIOEffects = QVector<AUDIOEffect>;

// The wetness and on flags of a deck's two effect banks.
struct AUDIOEffectBankActivationStatus {
    float wetness1 = 0;
    float wetness2 = 0;
    bool on1 = false;
    bool on2 = false;
};

// Registers the types above with the meta-type system under their qualified names.
// Safe to call more than once.
void registerAudioValueTypes();

} // namespace dj

Q_DECLARE_METATYPE(dj::AudioCue)
Q_DECLARE_METATYPE(dj::AUDIOLoop)
Q_DECLARE_METATYPE(dj::AUDIOLength)
Q_DECLARE_METATYPE(dj::AUDIOKeyResults)
Q_DECLARE_METATYPE(dj::BeatInfo)
Q_DECLARE_METATYPE(dj::AUDIOBPMResults)
Q_DECLARE_METATYPE(dj::AudioMediaInfo)
Q_DECLARE_METATYPE(dj::AUDIOTrackInfo)
Q_DECLARE_METATYPE(dj::AUDIOEffect)
Q_DECLARE_METATYPE(dj::AUDIOEffects)
Q_DECLARE_METATYPE(dj::AUDIOEffectBankActivationStatus)
