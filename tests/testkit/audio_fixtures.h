#pragma once
// Deterministic audio test files of every format the decoder reads, made at test time
// from one signal: the left channel a logarithmic sweep, the right a steady tone (so a
// channel swap shows), both with a short fade in and out. The encoders run as external
// programs (ffmpeg, lame, sox) with argument lists, never a shell.

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <vector>

namespace kt {

enum class AudioFormat {
    Mp3Cbr,      // lame -b 192
    Mp3VbrTag,   // lame -V 2 (with its Info/Xing tag)
    Mp3VbrNoTag, // lame -V 2 -t (no tag, so no gapless information)
    Ogg,         // ffmpeg libvorbis
    AacAdts,     // ffmpeg aac, raw ADTS
    M4a,         // ffmpeg aac in MP4
    Wma,         // ffmpeg wmav2
    Wav16,
    Wav24,
    WavFloat,
    Aiff,        // 16-bit big-endian (ffmpeg)
    AifcFloat,   // 32-bit float AIFF-C (sox)
};

struct AudioFixtureSpec {
    double seconds = 3.0;
    int rate = 44100;
    int channels = 2;
};

std::vector<AudioFormat> allAudioFormats();
QString audioFormatName(AudioFormat f);      // "mp3-cbr", "wav-float", ...
QString audioFormatExtension(AudioFormat f); // "mp3", "wav", "aifc", ...
bool isLossless(AudioFormat f);
// True when every program the fixtures need is on PATH.
bool haveAudioFixtureTools();

// The reference signal, interleaved float, `seconds * rate` frames.
std::vector<float> referenceSignal(const AudioFixtureSpec& shape);

// Writes interleaved float or 16-bit samples as a plain WAV file (for sources and
// hand-made fixtures). Returns false on failure.
bool writeTestWav(const QString& path, const std::vector<float>& interleaved, int rate, int channels,
                  bool asFloat);

// Makes the file `path` in format `f` from the reference signal. False on failure.
bool makeAudioFixture(AudioFormat f, const QString& path, const AudioFixtureSpec& shape = {});

// A folder of fixtures, each made on first use and kept for the object's life.
class AudioFixtures {
public:
    explicit AudioFixtures(AudioFixtureSpec shape = {});
    // The path of the file, or an empty string when it could not be made.
    QString path(AudioFormat f);
    QString dir() const { return dir_.path(); }
    const AudioFixtureSpec& shape() const { return spec_; }
private:
    AudioFixtureSpec spec_;
    QTemporaryDir dir_;
    std::map<AudioFormat, QString> made_;
};

} // namespace kt
