// The sequential read of a clean file gives what the codec's reference reader gives:
// libvorbisfile for Ogg Vorbis, the FFmpeg command line for everything else, sample for
// sample (WMA within the 16 bits it is held in). Files of every encoder we have, made from
// the music-like signal, and Ogg files as older encoders wrote them.

#include "sound/decode/decoder.h"
#include "testkit/audio_fixtures.h"
#include "testkit/ogg_pages.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using kt::AudioFormat;

namespace {

constexpr int kRate = 44100;

kt::AudioFixtures& music()
{
    static kt::AudioFixtures f(kt::AudioFixtureShape{7.31, kRate, 2, kt::AudioSignal::Music});
    return f;
}

struct Pcm {
    bool ok = false;
    std::vector<float> samples; // interleaved stereo
    int64_t frames() const { return int64_t(samples.size() / 2); }
};

Pcm ours(const QString& path)
{
    Pcm r;
    auto d = snd::FileDecoder::open(path.toStdString(), {});
    if (!d || d->channels() != 2) return r;
    std::vector<float> buf(3001 * 2);
    int64_t n;
    while ((n = d->read(buf.data(), 3001)) > 0) r.samples.insert(r.samples.end(), buf.begin(), buf.begin() + n * 2);
    r.ok = r.frames() == d->lengthFrames();
    return r;
}

Pcm vorbisfile(const QString& path)
{
    Pcm r;
    OggVorbis_File vf;
    if (ov_fopen(path.toLocal8Bit().constData(), &vf) != 0) return r;
    float** pcm = nullptr;
    int section = 0;
    long n;
    while ((n = ov_read_float(&vf, &pcm, 4096, &section)) != 0) {
        if (n < 0) continue; // a hole
        for (long i = 0; i < n; ++i) {
            r.samples.push_back(pcm[0][i]);
            r.samples.push_back(pcm[1][i]);
        }
    }
    ov_clear(&vf);
    r.ok = true;
    return r;
}

Pcm ffmpeg(const QString& path)
{
    Pcm r;
    QByteArray out;
    if (kt::runTool("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "f32le", "-c:a", "pcm_f32le", "-ac", "2", "-"},
                    120000, &out) != 0)
        return r;
    r.samples.resize(size_t(out.size()) / sizeof(float));
    std::memcpy(r.samples.data(), out.constData(), r.samples.size() * sizeof(float));
    r.ok = true;
    return r;
}

struct ReferenceCase {
    const char* name;
    AudioFormat format;     // a fixture, or the source's container when `encode` is given
    QStringList encode = {}; // FFmpeg's codec arguments for a file made here
    bool vorbis = false;
    double tolerance = 0;   // largest difference of a sample
    int64_t endSlack = 0;   // frames the reference may give more or less at the end
    bool noiseBands = false; // AAC's noise substitution: the noise is the decoder's own
};

class ReferenceDecoders : public ::testing::TestWithParam<ReferenceCase> {
protected:
    void SetUp() override
    {
        if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame, oggenc or sox missing";
    }

    QString file(const ReferenceCase& c)
    {
        if (c.encode.isEmpty()) return music().path(c.format);
        const QString out = dir_.path() + "/" + c.name + "." + kt::audioFormatExtension(c.format);
        QStringList args = {"-nostdin", "-v", "error", "-y", "-i", music().path(AudioFormat::WavFloat)};
        args << c.encode << out;
        return kt::runTool("ffmpeg", args) == 0 ? out : QString();
    }

    QTemporaryDir dir_;
};

void expectSame(const Pcm& a, const Pcm& ref, double tolerance, int64_t endSlack, const std::string& what)
{
    ASSERT_TRUE(a.ok) << what << ": not read to its announced end";
    ASSERT_TRUE(ref.ok) << what << ": the reference could not read it";
    EXPECT_LE(std::llabs(a.frames() - ref.frames()), endSlack)
        << what << ": " << a.frames() << " frames, the reference gives " << ref.frames();
    const size_t n = std::min(a.samples.size(), ref.samples.size());
    ASSERT_GT(n, size_t(kRate));
    double worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = std::fabs(double(a.samples[i]) - double(ref.samples[i]));
        if (d > worst) { worst = d; at = i; }
    }
    EXPECT_LE(worst, tolerance) << what << ": differs from the reference by " << worst << " at frame " << at / 2;
}

// Where AAC substitutes noise for a band, the standard leaves the noise to the decoder: our
// decoders of a file's segments make other noise than one decoder from the start. The music
// around it is the same, and so is the level in every stretch of 2048 frames.
void expectSameLevels(const Pcm& a, const Pcm& ref, const std::string& what)
{
    ASSERT_TRUE(a.ok && ref.ok) << what;
    ASSERT_EQ(a.frames(), ref.frames()) << what;
    for (int64_t b = 0; b + 2048 <= a.frames(); b += 2048) {
        double ea = 0, er = 0;
        for (int64_t i = b * 2; i < (b + 2048) * 2; ++i) {
            ea += double(a.samples[size_t(i)]) * a.samples[size_t(i)];
            er += double(ref.samples[size_t(i)]) * ref.samples[size_t(i)];
        }
        if (er < 1e-6) continue;
        EXPECT_NEAR(10 * std::log10(ea / er), 0.0, 1.0) << what << ": level differs at frame " << b;
    }
}

TEST_P(ReferenceDecoders, SequentialReadEqualsTheReferenceReaderAndSeeksEqualIt)
{
    const ReferenceCase& c = GetParam();
    const QString path = file(c);
    ASSERT_FALSE(path.isEmpty());
    const Pcm ref = c.vorbis ? vorbisfile(path) : ffmpeg(path);
    const Pcm got = ours(path);
    if (c.noiseBands) expectSameLevels(got, ref, c.name);
    else expectSame(got, ref, c.tolerance, c.endSlack, c.name);

    auto d = snd::FileDecoder::open(path.toStdString(), {});
    ASSERT_TRUE(d);
    std::mt19937 rng(77);
    std::vector<float> buf(1000 * 2);
    for (int i = 0; i < 24; ++i) {
        const int64_t t = i == 0 ? got.frames() - 1 : int64_t(rng() % uint64_t(got.frames()));
        ASSERT_TRUE(d->seek(t));
        const int64_t n = d->read(buf.data(), 1000);
        ASSERT_EQ(n, std::min<int64_t>(1000, got.frames() - t));
        EXPECT_EQ(std::memcmp(buf.data(), got.samples.data() + t * 2, size_t(n) * 2 * sizeof(float)), 0)
            << c.name << ": seek to " << t << " lands on other samples than the sequential read";
    }
}

const QStringList kAacNoNoise = {"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0"};

INSTANTIATE_TEST_SUITE_P(
    Encoders, ReferenceDecoders,
    ::testing::Values(ReferenceCase{"mp3_cbr", AudioFormat::Mp3Cbr}, ReferenceCase{"mp3_vbr_tag", AudioFormat::Mp3VbrTag},
                      ReferenceCase{"mp3_vbr_notag", AudioFormat::Mp3VbrNoTag},
                      ReferenceCase{"mp3_ffmpeg", AudioFormat::Mp3Ffmpeg},
                      ReferenceCase{"ogg_ffmpeg", AudioFormat::Ogg, {}, true},
                      ReferenceCase{"ogg_oggenc", AudioFormat::OggEnc, {}, true},
                      ReferenceCase{"ogg_start_granule", AudioFormat::OggStartGranule, {}, true},
                      ReferenceCase{"ogg_padded_setup", AudioFormat::OggPaddedSetup, {}, true},
                      ReferenceCase{"adts", AudioFormat::AacAdts, kAacNoNoise + QStringList{"-f", "adts"}},
                      // FFmpeg ends an MP4's edit at its rounded end.
                      ReferenceCase{"m4a", AudioFormat::M4a, kAacNoNoise, false, 0, 1024},
                      ReferenceCase{"adts_noise_bands", AudioFormat::AacAdts, {}, false, 0, 0, true},
                      ReferenceCase{"adts_vbr_fast_48k", AudioFormat::AacAdts,
                                    {"-c:a", "aac", "-q:a", "1.2", "-aac_coder", "fast", "-aac_pns", "0", "-ar", "48000",
                                     "-f", "adts"}},
                      // Predictors that adapt over many frames (Main), and over the last two (LTP).
                      ReferenceCase{"adts_main", AudioFormat::AacAdts,
                                    {"-c:a", "aac", "-profile:a", "aac_main", "-b:a", "160k", "-aac_pns", "0", "-f", "adts"}},
                      ReferenceCase{"adts_ltp", AudioFormat::AacAdts,
                                    {"-c:a", "aac", "-profile:a", "aac_ltp", "-strict", "-2", "-b:a", "128k", "-aac_pns", "0",
                                     "-f", "adts"}},
                      ReferenceCase{"m4a_main", AudioFormat::M4a,
                                    {"-c:a", "aac", "-profile:a", "aac_main", "-b:a", "160k", "-aac_pns", "0"}, false, 0, 1024},
                      ReferenceCase{"wma", AudioFormat::Wma, {}, false, 1.0 / 32768}, // held as 16 bits
                      ReferenceCase{"wav_16", AudioFormat::Wav16}, ReferenceCase{"wav_24", AudioFormat::Wav24},
                      ReferenceCase{"wav_float", AudioFormat::WavFloat}, ReferenceCase{"aiff", AudioFormat::Aiff},
                      ReferenceCase{"aifc_float", AudioFormat::AifcFloat},
                      // Other codecs the containers of our extensions hold.
                      ReferenceCase{"aifc_ima4", AudioFormat::AifcFloat, {"-c:a", "adpcm_ima_qt", "-f", "aiff"}},
                      ReferenceCase{"aifc_ulaw", AudioFormat::AifcFloat, {"-c:a", "pcm_mulaw", "-f", "aiff"}},
                      ReferenceCase{"wav_alaw", AudioFormat::Wav16, {"-c:a", "pcm_alaw"}},
                      ReferenceCase{"wav_ms_adpcm", AudioFormat::Wav16, {"-c:a", "adpcm_ms"}},
                      ReferenceCase{"wav_u8", AudioFormat::Wav16, {"-c:a", "pcm_u8"}},
                      ReferenceCase{"aiff_s8", AudioFormat::Aiff, {"-c:a", "pcm_s8", "-f", "aiff"}},
                      ReferenceCase{"ogg_opus", AudioFormat::Ogg, {"-c:a", "libopus", "-b:a", "128k"}},
                      ReferenceCase{"ogg_flac", AudioFormat::Ogg, {"-c:a", "flac"}},
                      ReferenceCase{"ogg_speex", AudioFormat::Ogg, {"-c:a", "libspeex", "-ar", "32000"}, false,
                                    1.0 / 32768},
                      ReferenceCase{"m4a_alac", AudioFormat::M4a, {"-c:a", "alac"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ogg files as older libVorbis versions and other writers left them.
class OlderOggWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame, oggenc or sox missing";
        ASSERT_TRUE(kt::readFileBytes(music().path(AudioFormat::OggPaddedSetup), &bytes_));
        pages_ = kt::parseOggPages(bytes_);
        ASSERT_GT(pages_.size(), 8u);
        int packets = 0;
        for (size_t i = 0; i < pages_.size() && firstAudio_ == 0; ++i) {
            if (packets >= 3) firstAudio_ = i;
            packets += pages_[i].packetsEnding();
        }
        ASSERT_GT(firstAudio_, 0u);
    }

    QString write(const QString& name, const std::vector<kt::OggPage>& pages)
    {
        const QString p = dir_.path() + "/" + name;
        EXPECT_TRUE(kt::writeFileBytes(p, kt::writeOggPages(pages)));
        return p;
    }

    // Reads the file sequentially and checks every seek against that read.
    static void expectSeeksAgree(const QString& path, const Pcm& all)
    {
        auto d = snd::FileDecoder::open(path.toStdString(), {});
        ASSERT_TRUE(d);
        std::vector<float> buf(700 * 2);
        for (int64_t t : {int64_t(0), int64_t(1), int64_t(103), int64_t(1500), int64_t(4095), all.frames() / 3,
                          all.frames() / 2, all.frames() - 701}) {
            ASSERT_TRUE(d->seek(t));
            ASSERT_EQ(d->read(buf.data(), 700), 700);
            EXPECT_EQ(std::memcmp(buf.data(), all.samples.data() + t * 2, buf.size() * sizeof(float)), 0)
                << "seek to " << t << " lands on other samples than the sequential read";
        }
    }

    QTemporaryDir dir_;
    QByteArray bytes_;
    std::vector<kt::OggPage> pages_;
    size_t firstAudio_ = 0;
};

TEST_F(OlderOggWriters, FirstPageGranuleThatDropsSamplesReadsAsLibvorbisfileReadsIt)
{
    // The first audio page says fewer samples than its packets make, by more than its last
    // packet holds: libvorbis drops what it can of that packet's samples, and a seek to any
    // frame gives what the sequential read gives there.
    // 232 leaves 104 frames that the last packet of this file's first page cannot give.
    for (int64_t less : {int64_t(232), int64_t(1128), int64_t(5000)}) {
        auto pages = pages_;
        pages[firstAudio_].granule = std::max<int64_t>(0, pages[firstAudio_].granule - less);
        const QString path = write(QString("older%1.ogg").arg(less), pages);
        const Pcm ref = vorbisfile(path);
        const Pcm got = ours(path);
        expectSame(got, ref, 0, 0, "first granule " + std::to_string(less) + " lower");
        expectSeeksAgree(path, got);
    }
}

TEST_F(OlderOggWriters, EndOfStreamFlagOnTheHeaderPageStillPlaysTheTrack)
{
    auto pages = pages_;
    pages[firstAudio_ - 1].flags |= 4;
    const QString path = write("eos-header.ogg", pages);
    const Pcm got = ours(path);
    const Pcm original = ours(music().path(AudioFormat::OggPaddedSetup));
    ASSERT_TRUE(got.ok);
    EXPECT_TRUE(got.samples == original.samples) << "the flag on the header page is not the stream's end";
    expectSeeksAgree(path, got);
}

} // namespace
