/*
 * Synthesises repeatable test audio and turns it into files in many formats with command-line
 * encoders. A request goes from AudioFixtures::path to makeAudioFixture, which looks in a cache
 * directory on disk and, on a miss, renders the signal, writes it as two WAV files, runs the
 * encoder and renames the result into the cache. The caller gets a copy, not the cached file.
 * Failure travels back as false, and from path as an empty string. The signals depend on nothing
 * but the requested shape, which is what allows files to be shared between runs.
 */
#include "testkit/audio_fixtures.h"
#include "testkit/ogg_pages.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kt {

// Mp3Shine is left out of this list although the functions below handle it, so a test has to ask
// for that format explicitly.
std::vector<AudioFormat> allAudioFormats()
{
    return {AudioFormat::Mp3Cbr, AudioFormat::Mp3VbrTag, AudioFormat::Mp3VbrNoTag, AudioFormat::Mp3Ffmpeg,
            AudioFormat::Ogg, AudioFormat::OggEnc, AudioFormat::OggStartGranule,
            AudioFormat::OggPaddedSetup, AudioFormat::AacAdts, AudioFormat::M4a, AudioFormat::Wma,
            AudioFormat::Wav16, AudioFormat::Wav24, AudioFormat::WavFloat, AudioFormat::Aiff,
            AudioFormat::AifcFloat};
}

// The name is part of the cache key and of the file name in AudioFixtures::path, so two formats
// must not share one: the second would be served the first one's file.
QString audioFormatName(AudioFormat f)
{
    switch (f) {
    case AudioFormat::Mp3Cbr: return "mp3-cbr";
    case AudioFormat::Mp3VbrTag: return "mp3-vbr-tag";
    case AudioFormat::Mp3VbrNoTag: return "mp3-vbr-notag";
    case AudioFormat::Mp3Ffmpeg: return "mp3-ffmpeg";
    case AudioFormat::Mp3Shine: return "mp3-shine";
    case AudioFormat::Ogg: return "ogg";
    case AudioFormat::OggEnc: return "ogg-oggenc";
    case AudioFormat::OggStartGranule: return "ogg-start-granule";
    case AudioFormat::OggPaddedSetup: return "ogg-padded-setup";
    case AudioFormat::AacAdts: return "aac-adts";
    case AudioFormat::M4a: return "m4a";
    case AudioFormat::Wma: return "wma";
    case AudioFormat::Wav16: return "wav-16";
    case AudioFormat::Wav24: return "wav-24";
    case AudioFormat::WavFloat: return "wav-float";
    case AudioFormat::Aiff: return "aiff";
    case AudioFormat::AifcFloat: return "aifc-float";
    }
    return "unknown";
}

// More than a label: ffmpeg and sox choose the container from the output file's extension unless
// told otherwise, so a change here can change what is encoded.
QString audioFormatExtension(AudioFormat f)
{
    switch (f) {
    case AudioFormat::Mp3Cbr:
    case AudioFormat::Mp3VbrTag:
    case AudioFormat::Mp3VbrNoTag:
    case AudioFormat::Mp3Ffmpeg:
    case AudioFormat::Mp3Shine: return "mp3";
    case AudioFormat::Ogg:
    case AudioFormat::OggEnc:
    case AudioFormat::OggStartGranule:
    case AudioFormat::OggPaddedSetup: return "ogg";
    case AudioFormat::AacAdts: return "aac";
    case AudioFormat::M4a: return "m4a";
    case AudioFormat::Wma: return "wma";
    case AudioFormat::Wav16:
    case AudioFormat::Wav24:
    case AudioFormat::WavFloat: return "wav";
    case AudioFormat::Aiff: return "aiff";
    case AudioFormat::AifcFloat: return "aifc";
    }
    return "bin";
}

// Uncompressed formats count as lossless, including the 16-bit ones, which still round the
// samples. A new format is taken as lossy until it is listed.
bool isLossless(AudioFormat f)
{
    switch (f) {
    case AudioFormat::Wav16:
    case AudioFormat::Wav24:
    case AudioFormat::WavFloat:
    case AudioFormat::Aiff:
    case AudioFormat::AifcFloat: return true;
    default: return false;
    }
}

// All four tools are required together, even though a single format needs just one of them.
bool haveAudioFixtureTools()
{
    return haveTool("ffmpeg") && haveTool("lame") && haveTool("sox") && haveTool("oggenc");
}

// Even channels carry a rising sweep and odd ones two steady tones, so swapped or mixed channels
// can be told apart. Mono gets half the sum of both.
std::vector<float> referenceSignal(const AudioFixtureShape& shape)
{
    const int64_t n = int64_t(std::llround(shape.seconds * shape.rate));
    std::vector<float> out(size_t(n) * size_t(shape.channels));
    const double f0 = 100.0, f1 = 8000.0;
    // The frequency is f0 * exp(k t) and reaches f1 at the end: for 2 seconds k is ln(80) / 2,
    // about 2.19. The lower bound avoids a division by zero for an empty signal.
    const double k = std::log(f1 / f0) / std::max(shape.seconds, 1e-3);
    const double fade = 0.01 * shape.rate;
    for (int64_t i = 0; i < n; ++i) {
        const double t = double(i) / shape.rate;
        double env = 1.0;
        // Ten milliseconds of fade, 441 frames at 44100 Hz. The first and the last frame are
        // exactly zero, and the minimum below lets the two ramps overlap in a very short signal.
        if (i < fade) env = double(i) / fade;
        if (n - 1 - i < fade) env = std::min(env, double(n - 1 - i) / fade);
        // Sweep phase: integral of f0 * exp(k t).
        const double sweep = 0.4 * std::sin(2 * M_PI * f0 * (std::exp(k * t) - 1.0) / k);
        // The amplitudes add up to 0.4, the same as the sweep's, so the samples stay well inside
        // full scale.
        const double tone = 0.3 * std::sin(2 * M_PI * 440.0 * t) + 0.1 * std::sin(2 * M_PI * 1250.0 * t);
        for (int c = 0; c < shape.channels; ++c) {
            double v = (c % 2 == 0) ? sweep : tone;
            if (shape.channels == 1) v = 0.5 * (sweep + tone);
            out[size_t(i) * shape.channels + c] = float(env * v);
        }
    }
    return out;
}

// Low byte first whatever the host's byte order, as WAV requires: 0x1234 is stored as 34 12.
static void put16(QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)); b.append(char(v >> 8)); }
static void put32(QByteArray& b, uint32_t v) { put16(b, uint16_t(v & 0xFFFF)); put16(b, uint16_t(v >> 16)); }

// Interleaved stereo that starts at its full level on frame 0 and has fallen to about 0.37 of it
// by frame 250. Time is counted in frames, so the pitch follows the playback rate.
std::vector<float> drumHit(int frames, float left, float right)
{
    std::vector<float> out(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float x = float(std::exp(-double(i) / 250.0) * std::cos(double(i) * 0.07));
        out[size_t(2 * i)] = left * x;
        out[size_t(2 * i + 1)] = right * x;
    }
    return out;
}

// Expects interleaved samples. The sizes in the header are 32 bits wide, so the data has to fit in
// them.
bool writeTestWav(const QString& path, const std::vector<float>& x, int rate, int channels, bool asFloat)
{
    const int bps = asFloat ? 4 : 2;
    const uint32_t dataBytes = uint32_t(x.size() * bps);
    QByteArray b;
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36.
    b.append("RIFF"); put32(b, 36 + dataBytes); b.append("WAVE");
    b.append("fmt "); put32(b, 16); put16(b, asFloat ? 3 : 1); put16(b, uint16_t(channels));
    put32(b, uint32_t(rate)); put32(b, uint32_t(rate * channels * bps)); put16(b, uint16_t(channels * bps));
    put16(b, uint16_t(bps * 8));
    b.append("data"); put32(b, dataBytes);
    b.reserve(b.size() + int(dataBytes));
    for (float v : x) {
        if (asFloat) {
            // The float's bits are copied unchanged, so values beyond full scale survive in the
            // float file.
            uint32_t u; std::memcpy(&u, &v, 4); put32(b, u);
        } else {
            // Without the clamp a value above 1 would wrap to the opposite sign in the 16-bit
            // cast. The scale maps -1 to -32767, so -32768 is not used.
            const long s = std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
            put16(b, uint16_t(int16_t(s)));
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as a failure too.
    return f.write(b) == b.size();
}

namespace {

// A small deterministic noise source (xorshift32), uniform in [-1, 1).
struct Noise {
    // Must not start at zero, because the shifts and xors would then give zero for good.
    uint32_t state;
    float next()
    {
        // From a state of 1 the three steps give 8193, 8193 and 270369, and next returns 270369 /
        // 2^31, about 0.000126.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(int32_t(state)) * (1.0f / 2147483648.0f);
    }
};

// Encodes `src` (a WAV file) into `path`. The source exists in 16-bit and float.
bool runEncoder(AudioFormat f, const QString& src16, const QString& srcF, const QString& path)
{
    // The ffmpeg formats start from the float source. Metadata is dropped and bitexact set, which
    // keeps encoder version strings out of the file; -nostdin stops ffmpeg from reading the test's
    // terminal.
    const QStringList ff = {"-nostdin", "-v", "error", "-y", "-i", srcF, "-map_metadata", "-1",
                            "-fflags", "+bitexact", "-flags:a", "+bitexact"};
    QString program;
    QStringList args;
    switch (f) {
    case AudioFormat::Mp3Cbr: program = "lame"; args = {"--quiet", "-b", "192", src16, path}; break;
    case AudioFormat::Mp3VbrTag: program = "lame"; args = {"--quiet", "-V", "2", src16, path}; break;
    // The -t option makes lame leave out its info tag, the one difference from the format above.
    case AudioFormat::Mp3VbrNoTag: program = "lame"; args = {"--quiet", "-V", "2", "-t", src16, path}; break;
    case AudioFormat::Mp3Ffmpeg: program = "ffmpeg"; args = ff + QStringList{"-c:a", "libmp3lame", "-q:a", "2", path}; break;
    case AudioFormat::Mp3Shine: program = "ffmpeg"; args = ff + QStringList{"-c:a", "libshine", "-b:a", "160k", path}; break;
    case AudioFormat::Ogg: program = "ffmpeg"; args = ff + QStringList{"-c:a", "libvorbis", "-q:a", "4", path}; break;
    // All three are the same encode; the last two have their pages altered further down.
    case AudioFormat::OggEnc:
    case AudioFormat::OggStartGranule:
    case AudioFormat::OggPaddedSetup:
        program = "oggenc"; args = {"-Q", "-q", "4", "-o", path, src16}; break;
    // The container is named here instead of being left to the extension.
    case AudioFormat::AacAdts: program = "ffmpeg"; args = ff + QStringList{"-c:a", "aac", "-b:a", "128k", "-f", "adts", path}; break;
    case AudioFormat::M4a: program = "ffmpeg"; args = ff + QStringList{"-c:a", "aac", "-b:a", "128k", path}; break;
    case AudioFormat::Wma: program = "ffmpeg"; args = ff + QStringList{"-c:a", "wmav2", "-b:a", "128k", path}; break;
    case AudioFormat::Wav16: program = "ffmpeg"; args = ff + QStringList{"-c:a", "pcm_s16le", path}; break;
    case AudioFormat::Wav24: program = "ffmpeg"; args = ff + QStringList{"-c:a", "pcm_s24le", path}; break;
    case AudioFormat::WavFloat: program = "ffmpeg"; args = ff + QStringList{"-c:a", "pcm_f32le", path}; break;
    case AudioFormat::Aiff: program = "ffmpeg"; args = ff + QStringList{"-c:a", "pcm_s16be", path}; break;
    case AudioFormat::AifcFloat: program = "sox"; args = {srcF, "-e", "floating-point", "-b", "32", path}; break;
    }
    // The size check catches a tool that reports success but leaves no output or an empty file.
    if (runTool(program, args, 120000) != 0 || QFileInfo(path).size() <= 0) return false;
    if (f != AudioFormat::OggStartGranule && f != AudioFormat::OggPaddedSetup) return true;

    // Rewrites the Ogg pages of oggenc's file. The first three packets are the headers.
    QByteArray bytes;
    if (!readFileBytes(path, &bytes)) return false;
    std::vector<OggPage> pages = parseOggPages(bytes);
    int packets = 0;
    bool changed = false;
    for (OggPage& p : pages) {
        // Taken before this page's packets are added, so the page on which the third header ends
        // still counts as a header page. With one packet on the first page and two ending on the
        // second, packets goes 0, 1, 3 and the third page is audio.
        const bool header = packets < 3;
        packets += p.packetsEnding();
        // Picks the page where the setup header ends. Vorbis audio starts on a fresh page, so the
        // last packet there is that header and not sound.
        if (f == AudioFormat::OggPaddedSetup && header && packets >= 3 && !changed)
            changed = p.appendToLastPacket(QByteArray(1, '\x01'));
        // A granule of -1 marks a page on which no packet ends and must stay as it is. The others
        // move by the same amount, so the distances between them are kept.
        if (f == AudioFormat::OggStartGranule && !header && p.granule != -1) {
            p.granule += kOggStartGranule;
            changed = true;
        }
    }
    // If no page was altered the call fails, so a plain file cannot pass for one of the variants.
    return changed && writeFileBytes(path, writeOggPages(pages));
}

// Raised whenever a signal or an encoder setting changes, so that no cached file outlives it.
constexpr int kFixtureVersion = 2;

QString cacheDir()
{
    const QString build = binaryDir();
    if (!build.isEmpty()) return build + "/test-fixture-cache";
    // Without a build directory the cache lives as long as the process: the static object removes
    // its directory at exit.
    static QTemporaryDir processCache;
    return processCache.path();
}

} // namespace

// Renders both sides at a free level, then scales them by their common peak and applies the fades.
// The scale depends on the whole signal, so a shorter shape is not simply the beginning of a
// longer one.
std::vector<float> musicSignal(const AudioFixtureShape& shape)
{
    const int rate = shape.rate;
    const int64_t n = int64_t(std::llround(shape.seconds * rate));
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    const double beat = 60.0 / 124.0;
    // The beat in whole frames, 21339 at 44100 Hz. It is used as a divisor below, so the rate must
    // be high enough for it not to round to zero.
    const int64_t beatLen = int64_t(std::llround(beat * rate));
    const double roots[] = {110.0, 87.31, 130.81, 98.0, 146.83, 116.54};
    // Level of each section of four bars: groove, quiet break, loud wide groove, drums.
    const double sectionGain[] = {1.0, 0.12, 1.3, 0.8};
    // Seeded anew in each call, so that the same shape gives the same samples.
    Noise noise{0x9E3779B9u};
    float prevNoise = 0.f;
    const double twoPi = 2 * M_PI;
    for (int64_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const int64_t beatIndex = i / beatLen;
        const double tb = double(i % beatLen) / rate; // time since the beat
        const int beatInBar = int(beatIndex % 4);
        const int64_t bar = beatIndex / 4;
        // Bars 0 to 3 are section 0, 4 to 7 section 1, and bar 16 is section 0 again. A section
        // lasts about 7.7 seconds, so a shorter signal contains just the first groove.
        const int section = int((bar / 4) % 4);
        // Drawn on every frame, used or not, so the noise at a given frame does not depend on
        // which instruments are playing.
        const float white = noise.next();
        const float hiss = white - prevNoise; // high-passed noise for hats
        prevNoise = white;

        // Pads: three partials per chord, other voicings on the right.
        const double root = roots[bar % 6];
        // In the wide section the right pad's lowest partial sits 0.7 Hz higher.
        const double detune = section == 2 ? 0.7 : 0.0;
        double l = 0.10 * (std::sin(twoPi * root * t) + 0.5 * std::sin(twoPi * root * 1.5 * t)
                           + 0.3 * std::sin(twoPi * root * 2.52 * t));
        double r = 0.10 * (std::sin(twoPi * (root * 2 + detune) * t + 0.3) + 0.5 * std::sin(twoPi * root * 3 * t)
                           + 0.25 * std::sin(twoPi * root * 5.04 * t));
        if (section == 3) { l *= 0.2; r *= 0.2; }

        // Kick on every beat but in the break: a falling pitch with a click.
        if (section != 1) {
            // The phase is the integral of the pitch 45 + 75 * exp(-25 tb), which falls from 120
            // Hz towards 45 Hz.
            const double phase = twoPi * (45.0 * tb + 3.0 * (1.0 - std::exp(-25.0 * tb)));
            double kick = 0.55 * std::exp(-tb / 0.16) * std::sin(phase);
            if (tb < 0.002) kick += 0.3 * white;
            l += kick;
            r += kick;
        }
        // Snare on the second and fourth beat, left of centre.
        if (beatInBar % 2 == 1 && section != 1) {
            const double e = std::exp(-tb / 0.09);
            const double snare = e * (0.35 * white + 0.15 * std::sin(twoPi * 190.0 * tb));
            l += snare;
            r += 0.6 * snare;
        }
        // Hats on every eighth, right of centre; an open hat before the fourth beat; in the
        // wide section the right one is inverted.
        {
            const double eighth = beat / 2;
            const double th = std::fmod(t, eighth);
            // The second half of the third beat, the eighth just before the fourth.
            const bool open = beatInBar == 2 && t - beatIndex * beat >= eighth;
            const double hat = 0.18 * std::exp(-th / (open ? 0.12 : 0.025)) * hiss;
            l += 0.35 * hat;
            r += (section == 2 ? -1.0 : 1.0) * hat;
        }
        // A lead of short notes with vibrato in the grooves, moving across the image.
        if (section == 0 || section == 2) {
            const int step = int(std::floor(t / (beat / 4)));
            // step * 7 % 5 runs 0, 2, 4, 1, 3 and repeats. Over a root of 110 Hz the notes are
            // 440, 550, 660, 495 and 605 Hz.
            const double f = root * 4 * (1 + (step * 7 % 5) / 8.0);
            const double tn = std::fmod(t, beat / 4);
            const double v = 0.08 * std::exp(-tn / 0.05)
                * (std::sin(twoPi * f * t + 0.02 * std::sin(twoPi * 5 * t)) + 0.33 * std::sin(3 * twoPi * f * t));
            // The lead starts in the centre and takes about 7.7 seconds to go round; the two
            // weights add up to 1.
            const double pan = 0.5 + 0.5 * std::sin(twoPi * 0.13 * t);
            l += (1 - pan) * v;
            r += pan * v;
        }
        // In the drum section the second half of every other bar drops to a whisper, and the
        // next bar starts on a hard hit out of it.
        double gain = sectionGain[section];
        // Applies to bars 13 and 15 of each 16, from their third beat on. Against 0.8 this is 1600
        // times quieter, about 64 dB.
        if (section == 3 && bar % 2 == 1 && beatInBar >= 2) gain = 0.0005;
        left[size_t(i)] = float(l * gain);
        right[size_t(i)] = float(r * gain);
    }
    // The small start value avoids a division by zero for an empty or silent signal.
    float peak = 1e-9f;
    for (int64_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(left[size_t(i)]), std::fabs(right[size_t(i)])});
    // Both sides share one scale, which keeps the balance between them. The fades can only lower
    // the peak of 0.85.
    const float scale = 0.85f / peak;
    const double fade = 0.01 * rate;
    std::vector<float> out(size_t(n) * size_t(shape.channels));
    for (int64_t i = 0; i < n; ++i) {
        double env = 1.0;
        if (i < fade) env = double(i) / fade;
        if (n - 1 - i < fade) env = std::min(env, double(n - 1 - i) / fade);
        const float a = float(left[size_t(i)] * scale * env), b = float(right[size_t(i)] * scale * env);
        for (int c = 0; c < shape.channels; ++c)
            out[size_t(i) * shape.channels + c] = shape.channels == 1 ? 0.5f * (a + b) : (c % 2 == 0 ? a : b);
    }
    return out;
}

std::vector<float> fixtureSignal(const AudioFixtureShape& shape)
{
    return shape.signal == AudioSignal::Music ? musicSignal(shape) : referenceSignal(shape);
}

bool makeAudioFixture(AudioFormat f, const QString& path, const AudioFixtureShape& shape)
{
    const QString dir = cacheDir();
    if (!QDir().mkpath(dir)) return false;
    // Two seconds of stereo music at 44100 Hz as mp3-cbr become mp3-cbr-music-44100-2-2000-v2.mp3.
    // A new shape field that affects the signal must enter the key, or different signals would
    // share a file.
    const QString key = QString("%1-%2-%3-%4-%5-v%6.%7")
                            .arg(audioFormatName(f), shape.signal == AudioSignal::Music ? "music" : "tones")
                            .arg(shape.rate)
                            .arg(shape.channels)
                            .arg(std::llround(shape.seconds * 1000))
                            .arg(kFixtureVersion)
                            .arg(audioFormatExtension(f));
    const QString cached = dir + "/" + key;
    // A file found here is used as it is; its content is not checked.
    if (!QFileInfo::exists(cached)) {
        // Made under a name of its own and renamed, so that test programs running at once
        // never see a half-written file.
        QTemporaryDir work(dir + "/make-XXXXXX");
        if (!work.isValid()) return false;
        const auto signal = fixtureSignal(shape);
        const QString src16 = work.path() + "/src16.wav";
        const QString srcF = work.path() + "/srcf.wav";
        const QString made = work.path() + "/out." + audioFormatExtension(f);
        // Both sources are written whatever the format, since runEncoder picks the one it needs.
        if (!writeTestWav(src16, signal, shape.rate, shape.channels, false)) return false;
        if (!writeTestWav(srcF, signal, shape.rate, shape.channels, true)) return false;
        if (!runEncoder(f, src16, srcF, made)) return false;
        // QFile::rename does not overwrite. If another program got there first, the rename fails
        // but its file exists and is used instead.
        if (!QFile::rename(made, cached) && !QFileInfo::exists(cached)) return false;
    }
    // QFile::copy refuses an existing target, so an older file at path has to go first.
    QFile::remove(path);
    return QFile::copy(cached, path);
}

// Just stores the shape; nothing is encoded until a path is asked for.
AudioFixtures::AudioFixtures(AudioFixtureShape shape) : spec_(shape) {}

QString AudioFixtures::path(AudioFormat f)
{
    auto it = made_.find(f);
    // A failed format is remembered as an empty string, so later calls return that at once and do
    // not run the encoder again.
    if (it != made_.end()) return it->second;
    const QString p = dir_.path() + "/" + audioFormatName(f) + "." + audioFormatExtension(f);
    const QString result = makeAudioFixture(f, p, spec_) ? p : QString();
    made_[f] = result;
    return result;
}

} // namespace kt
