#pragma once
// Deterministic audio test files of every format the decoder reads, made at test time by
// the usual encoders (ffmpeg, lame, oggenc, sox, run with argument lists, never a shell)
// from one of two signals:
//  - tones: the left channel a logarithmic sweep, the right a steady tone (so a channel
//    swap shows), both with a short fade in and out;
//  - music: drum hits, noise bursts and chords with level changes, breaks and stereo
//    differences, so that encoders switch block sizes, use their bit reservoir and noise
//    tools as they do on real recordings (steady tones hide cut ends and inexact seeks).
// Made files are cached per build (or per process outside CTest) and copied out, so many
// test programs share one encoding run and none sees another's changes.

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <vector>

namespace kt {

enum class AudioFormat {
    Mp3Cbr,      // lame -b 192
    Mp3VbrTag,   // lame -V 2 (with its Info/Xing tag)
    Mp3VbrNoTag, // lame -V 2 -t (no tag, so no gapless information)
    Mp3Ffmpeg,   // ffmpeg libmp3lame -q:a 2 (FFmpeg's own Xing/LAME header)
    Mp3Shine,    // ffmpeg libshine 160k (a fixed-point encoder whose level and length are
                 // rough: made on request, not among allAudioFormats())
    Ogg,         // ffmpeg libvorbis
    OggEnc,      // oggenc (libvorbis's own tool, its own block-size and page choices)
    OggStartGranule, // oggenc, every granule position moved on by kOggStartGranule: a
                     // stream cut out of a longer one, whose time does not start at 0
    OggPaddedSetup,  // oggenc, one spare byte after the setup header: libvorbis reads
                     // it, FFmpeg's Ogg reader refuses the file
    AacAdts,     // ffmpeg aac (its defaults, noise substitution on), raw ADTS
    M4a,         // ffmpeg aac (its defaults) in MP4, with an edit list
    Wma,         // ffmpeg wmav2
    Wav16,
    Wav24,
    WavFloat,
    Aiff,        // 16-bit big-endian (ffmpeg)
    AifcFloat,   // 32-bit float AIFF-C (sox)
};

enum class AudioSignal { Tones, Music };

struct AudioFixtureShape {
    double seconds = 3.0;
    int rate = 44100;
    int channels = 2;
    AudioSignal signal = AudioSignal::Tones;
};

// The start granule position of AudioFormat::OggStartGranule.
constexpr int64_t kOggStartGranule = 1234567;

std::vector<AudioFormat> allAudioFormats();
QString audioFormatName(AudioFormat f);      // "mp3-cbr", "wav-float", ...
QString audioFormatExtension(AudioFormat f); // "mp3", "wav", "aifc", ...
bool isLossless(AudioFormat f);
// True when every program the fixtures need is on PATH.
bool haveAudioFixtureTools();

// The tone signal, interleaved float, `seconds * rate` frames.
std::vector<float> referenceSignal(const AudioFixtureShape& shape);
// The music-like signal, interleaved float, `seconds * rate` frames, peaks below 0.9.
std::vector<float> musicSignal(const AudioFixtureShape& shape);
// The signal `shape.signal` names.
std::vector<float> fixtureSignal(const AudioFixtureShape& shape);

// A drum-like hit, interleaved stereo: full level at its first frame, then a decaying
// tone; `left` and `right` scale the channels.
std::vector<float> drumHit(int frames, float left, float right);

// Writes interleaved float or 16-bit samples as a plain WAV file (for sources and
// hand-made fixtures). Returns false on failure.
bool writeTestWav(const QString& path, const std::vector<float>& interleaved, int rate, int channels,
                  bool asFloat);

// Makes the file `path` in format `f` from the signal of `shape`. False on failure.
bool makeAudioFixture(AudioFormat f, const QString& path, const AudioFixtureShape& shape = {});

// A folder of fixtures, each made on first use (or copied from the cache) and kept for
// the object's life.
class AudioFixtures {
public:
    explicit AudioFixtures(AudioFixtureShape shape = {});
    // The path of the file, or an empty string when it could not be made.
    QString path(AudioFormat f);
    QString dir() const { return dir_.path(); }
    const AudioFixtureShape& shape() const { return spec_; }
private:
    AudioFixtureShape spec_;
    QTemporaryDir dir_;
    std::map<AudioFormat, QString> made_;
};

} // namespace kt
