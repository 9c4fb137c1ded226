#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kt {

std::vector<AudioFormat> allAudioFormats()
{
    return {AudioFormat::Mp3Cbr, AudioFormat::Mp3VbrTag, AudioFormat::Mp3VbrNoTag, AudioFormat::Ogg,
            AudioFormat::AacAdts, AudioFormat::M4a, AudioFormat::Wma, AudioFormat::Wav16,
            AudioFormat::Wav24, AudioFormat::WavFloat, AudioFormat::Aiff, AudioFormat::AifcFloat};
}

QString audioFormatName(AudioFormat f)
{
    switch (f) {
    case AudioFormat::Mp3Cbr: return "mp3-cbr";
    case AudioFormat::Mp3VbrTag: return "mp3-vbr-tag";
    case AudioFormat::Mp3VbrNoTag: return "mp3-vbr-notag";
    case AudioFormat::Ogg: return "ogg";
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

QString audioFormatExtension(AudioFormat f)
{
    switch (f) {
    case AudioFormat::Mp3Cbr:
    case AudioFormat::Mp3VbrTag:
    case AudioFormat::Mp3VbrNoTag: return "mp3";
    case AudioFormat::Ogg: return "ogg";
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

bool haveAudioFixtureTools()
{
    return haveTool("ffmpeg") && haveTool("lame") && haveTool("sox");
}

std::vector<float> referenceSignal(const AudioFixtureSpec& shape)
{
    const int64_t n = int64_t(std::llround(shape.seconds * shape.rate));
    std::vector<float> out(size_t(n) * size_t(shape.channels));
    const double f0 = 100.0, f1 = 8000.0;
    const double k = std::log(f1 / f0) / std::max(shape.seconds, 1e-3);
    const double fade = 0.01 * shape.rate;
    for (int64_t i = 0; i < n; ++i) {
        const double t = double(i) / shape.rate;
        double env = 1.0;
        if (i < fade) env = double(i) / fade;
        if (n - 1 - i < fade) env = std::min(env, double(n - 1 - i) / fade);
        // Sweep phase: integral of f0 * exp(k t).
        const double sweep = 0.4 * std::sin(2 * M_PI * f0 * (std::exp(k * t) - 1.0) / k);
        const double tone = 0.3 * std::sin(2 * M_PI * 440.0 * t) + 0.1 * std::sin(2 * M_PI * 1250.0 * t);
        for (int c = 0; c < shape.channels; ++c) {
            double v = (c % 2 == 0) ? sweep : tone;
            if (shape.channels == 1) v = 0.5 * (sweep + tone);
            out[size_t(i) * shape.channels + c] = float(env * v);
        }
    }
    return out;
}

static void put16(QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)); b.append(char(v >> 8)); }
static void put32(QByteArray& b, uint32_t v) { put16(b, uint16_t(v & 0xFFFF)); put16(b, uint16_t(v >> 16)); }

bool writeTestWav(const QString& path, const std::vector<float>& x, int rate, int channels, bool asFloat)
{
    const int bps = asFloat ? 4 : 2;
    const uint32_t dataBytes = uint32_t(x.size() * bps);
    QByteArray b;
    b.append("RIFF"); put32(b, 36 + dataBytes); b.append("WAVE");
    b.append("fmt "); put32(b, 16); put16(b, asFloat ? 3 : 1); put16(b, uint16_t(channels));
    put32(b, uint32_t(rate)); put32(b, uint32_t(rate * channels * bps)); put16(b, uint16_t(channels * bps));
    put16(b, uint16_t(bps * 8));
    b.append("data"); put32(b, dataBytes);
    b.reserve(b.size() + int(dataBytes));
    for (float v : x) {
        if (asFloat) {
            uint32_t u; std::memcpy(&u, &v, 4); put32(b, u);
        } else {
            const long s = std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
            put16(b, uint16_t(int16_t(s)));
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(b) == b.size();
}

bool makeAudioFixture(AudioFormat f, const QString& path, const AudioFixtureSpec& shape)
{
    const auto signal = referenceSignal(shape);
    const QString src16 = path + ".src16.wav";
    const QString srcF = path + ".srcf.wav";
    if (!writeTestWav(src16, signal, shape.rate, shape.channels, false)) return false;
    if (!writeTestWav(srcF, signal, shape.rate, shape.channels, true)) return false;

    // AAC's noise substitution draws random noise, which a decoder cannot repeat after
    // a seek; it is switched off so that the files can be compared sample for sample.
    const QStringList ff = {"-nostdin", "-v", "error", "-y", "-i", srcF, "-map_metadata", "-1",
                            "-fflags", "+bitexact", "-flags:a", "+bitexact"};
    QString program;
    QStringList args;
    switch (f) {
    case AudioFormat::Mp3Cbr: program = "lame"; args = {"--quiet", "-b", "192", src16, path}; break;
    case AudioFormat::Mp3VbrTag: program = "lame"; args = {"--quiet", "-V", "2", src16, path}; break;
    case AudioFormat::Mp3VbrNoTag: program = "lame"; args = {"--quiet", "-V", "2", "-t", src16, path}; break;
    case AudioFormat::Ogg: program = "ffmpeg"; args = ff + QStringList{"-c:a", "libvorbis", "-q:a", "4", path}; break;
    case AudioFormat::AacAdts: program = "ffmpeg"; args = ff + QStringList{"-c:a", "aac", "-aac_pns", "0", "-b:a", "128k", "-f", "adts", path}; break;
    case AudioFormat::M4a: program = "ffmpeg"; args = ff + QStringList{"-c:a", "aac", "-aac_pns", "0", "-b:a", "128k", path}; break;
    case AudioFormat::Wma: program = "ffmpeg"; args = ff + QStringList{"-c:a", "wmav2", "-b:a", "128k", path}; break;
    case AudioFormat::Wav16: program = "ffmpeg"; args = ff + QStringList{"-c:a", "pcm_s16le", path}; break;
    case AudioFormat::Wav24: program = "ffmpeg"; args = ff + QStringList{"-c:a", "pcm_s24le", path}; break;
    case AudioFormat::WavFloat: program = "ffmpeg"; args = ff + QStringList{"-c:a", "pcm_f32le", path}; break;
    case AudioFormat::Aiff: program = "ffmpeg"; args = ff + QStringList{"-c:a", "pcm_s16be", path}; break;
    case AudioFormat::AifcFloat: program = "sox"; args = {srcF, "-e", "floating-point", "-b", "32", path}; break;
    }
    const int rc = runTool(program, args, 120000);
    QFile::remove(src16);
    QFile::remove(srcF);
    return rc == 0 && QFileInfo(path).size() > 0;
}

AudioFixtures::AudioFixtures(AudioFixtureSpec shape) : spec_(shape) {}

QString AudioFixtures::path(AudioFormat f)
{
    auto it = made_.find(f);
    if (it != made_.end()) return it->second;
    const QString p = dir_.path() + "/" + audioFormatName(f) + "." + audioFormatExtension(f);
    const QString result = makeAudioFixture(f, p, spec_) ? p : QString();
    made_[f] = result;
    return result;
}

} // namespace kt
