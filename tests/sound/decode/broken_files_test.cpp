// Damaged and foreign files: refused with an error code, or, when what is left still
// decodes, read with a length that matches the frames delivered. Never a crash or a hang.

#include "sound/decode/decoder.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

using kt::AudioFormat;

namespace {

// The object is built on the first call, not at program start: cases() only stores lambdas, so
// listing the tests makes no fixtures.
kt::AudioFixtures& fixtures()
{
    static kt::AudioFixtures f;
    return f;
}

// A file that cannot be opened gives an empty array, the same as a file with nothing in it.
QByteArray readAll(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The standard fixes what mt19937 yields for a seed, so a case gets the same noise on every run
// and a failure can be repeated.
QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, '\0');
    for (auto& c : b) c = char(rng() & 0xFF);
    return b;
}

// Refused means no decoder and an error other than Ok; Readable means the announced length, the
// sequential read and the seeks must all agree.
enum class Expect { Refused, Readable };

struct BrokenCase {
    const char* name;
    const char* fileName;
    // Makes the bytes of the file; empty optional source means "no fixture needed".
    std::function<QByteArray()> make;
    Expect expect;
};

// The QFile is closed when the function returns, so the bytes are written out before the decoder
// opens the path. The caller must keep dir alive meanwhile, as its destructor deletes the file.
QString writeCase(const QTemporaryDir& dir, const BrokenCase& c)
{
    const QString p = dir.path() + "/" + c.fileName;
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(c.make());
    return p;
}

QByteArray fixtureBytes(AudioFormat f) { return readAll(fixtures().path(f)); }
QByteArray cutAt(const QByteArray& b, double fraction) { return b.left(int(b.size() * fraction)); }
// Overwrites rather than inserts: in 50000 bytes, at 0.5 with n 3000, bytes 25000 to 27999 change
// and everything after keeps its offset. This holds only while n bytes remain past pos; otherwise
// the array grows. The copy taken by value leaves the caller's bytes alone.
QByteArray damaged(QByteArray b, double at, int n, unsigned seed)
{
    const int pos = int(b.size() * at);
    b.replace(pos, n, randomBytes(n, seed));
    return b;
}

std::vector<BrokenCase> cases()
{
    // The PNG start is given with its length, 16, because its zero bytes would end a plain C
    // string early.
    return {
        {"empty", "empty.mp3", [] { return QByteArray(); }, Expect::Refused},
        {"random_mp3", "noise.mp3", [] { return randomBytes(64 * 1024, 1); }, Expect::Refused},
        {"random_wav", "noise.wav", [] { return randomBytes(64 * 1024, 2); }, Expect::Refused},
        {"random_ogg", "noise.ogg", [] { return randomBytes(64 * 1024, 3); }, Expect::Refused},
        {"random_m4a", "noise.m4a", [] { return randomBytes(64 * 1024, 4); }, Expect::Refused},
        {"text_renamed", "notes.mp3", [] { return QByteArray("These are not the sounds you are looking for.\n").repeated(200); }, Expect::Refused},
        {"image_renamed", "cover.m4a", [] { return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + randomBytes(4000, 5); }, Expect::Refused},
        {"wav_cut_in_header", "cut.wav", [] { return fixtureBytes(AudioFormat::Wav16).left(30); }, Expect::Refused},
        {"m4a_cut_before_index", "cut.m4a", [] { return cutAt(fixtureBytes(AudioFormat::M4a), 0.5); }, Expect::Refused},
        {"riff_header_only", "hdr.wav", [] { return fixtureBytes(AudioFormat::Wav16).left(44); }, Expect::Refused},
        {"mp3_cut_in_half", "half.mp3", [] { return cutAt(fixtureBytes(AudioFormat::Mp3Cbr), 0.5); }, Expect::Readable},
        {"ogg_cut_in_half", "half.ogg", [] { return cutAt(fixtureBytes(AudioFormat::Ogg), 0.5); }, Expect::Readable},
        {"aac_cut_in_half", "half.aac", [] { return cutAt(fixtureBytes(AudioFormat::AacAdts), 0.5); }, Expect::Readable},
        {"wma_cut_in_half", "half.wma", [] { return cutAt(fixtureBytes(AudioFormat::Wma), 0.5); }, Expect::Readable},
        {"wav_cut_mid_sample", "half.wav", [] { return cutAt(fixtureBytes(AudioFormat::Wav24), 0.5).left(100001); }, Expect::Readable},
        {"aiff_cut_in_half", "half.aiff", [] { return cutAt(fixtureBytes(AudioFormat::Aiff), 0.5); }, Expect::Readable},
        {"mp3_damaged_middle", "hole.mp3", [] { return damaged(fixtureBytes(AudioFormat::Mp3VbrTag), 0.5, 3000, 6); }, Expect::Readable},
        {"ogg_damaged_middle", "hole.ogg", [] { return damaged(fixtureBytes(AudioFormat::Ogg), 0.5, 2000, 7); }, Expect::Readable},
        {"m4a_damaged_middle", "hole.m4a", [] { return damaged(fixtureBytes(AudioFormat::M4a), 0.5, 2000, 8); }, Expect::Readable},
    };
}

class BrokenFiles : public ::testing::TestWithParam<BrokenCase> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no make function asks for a fixture
        // when the tools are missing. The noise cases are skipped along with the rest.
        if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame or sox missing";
    }
};

TEST_P(BrokenFiles, RefusedOrReadConsistently)
{
    QTemporaryDir dir;
    const BrokenCase& c = GetParam();
    const QString p = writeCase(dir, c);
    for (bool asFloat : {true, false}) {
        // Starts as Ok so that the check for a refused file proves open() stored an error.
        snd::Error err = snd::Error::Ok;
        auto d = snd::FileDecoder::open(p.toStdString(), {.asFloat = asFloat}, &err);
        if (c.expect == Expect::Refused) {
            EXPECT_FALSE(d) << "opened with " << (d ? d->lengthFrames() : 0) << " frames";
            EXPECT_NE(err, snd::Error::Ok);
            // Goes on to the other asFloat value, which must be refused as well.
            continue;
        }
        // An assertion, since everything below dereferences d.
        ASSERT_TRUE(d) << "error " << int(err);
        const int64_t len = d->lengthFrames();
        EXPECT_GT(len, 0);
        EXPECT_LT(len, 3 * 44100 + 4096);
        // Sequential read: exactly the announced frames, then the end.
        std::vector<float> buf(4096 * 2);
        // A negative count ends the loop just as zero does; the two checks after it tell a failed
        // read from a real end.
        int64_t total = 0, n;
        while ((n = d->read(buf.data(), 4096)) > 0) total += n;
        EXPECT_EQ(total, len);
        EXPECT_EQ(d->lastError(), snd::Error::Ended);
        // Seeks anywhere inside land where asked and read on.
        for (int64_t t : {int64_t(0), len / 3, len / 2, len - 1, len * 9 / 10}) {
            ASSERT_TRUE(d->seek(t)) << t;
            const int64_t got = d->read(buf.data(), 1024);
            // With len 100000, a seek to 90000 must give a full 1024 frames and one to 99999
            // exactly 1.
            EXPECT_EQ(got, std::min<int64_t>(1024, len - t)) << "at " << t;
        }
    }
}

// Each name becomes part of a test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Corpus, BrokenFiles, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderOpen, PathsThatAreNotPlainFiles)
{
    QTemporaryDir dir;
    snd::Error err;
    EXPECT_FALSE(snd::FileDecoder::open((dir.path() + "/missing.mp3").toStdString(), {}, &err));
    EXPECT_EQ(err, snd::Error::FileOpen);
    EXPECT_FALSE(snd::FileDecoder::open(dir.path().toStdString(), {}, &err));
    EXPECT_EQ(err, snd::Error::FileOpen);
    // Only the refusal is checked for an empty path, not which error it gives.
    EXPECT_FALSE(snd::FileDecoder::open("", {}, &err));
    // An address is never fetched: it is not a file here.
    EXPECT_FALSE(snd::FileDecoder::open("http://127.0.0.1:9/track.mp3", {}, &err));
    EXPECT_EQ(err, snd::Error::FileOpen);
}

TEST(DecoderOpen, FileNamesThatLookLikeAddressesOpenAsFiles)
{
    QTemporaryDir dir;
    // The slash in the first name makes "http:" a directory, which must exist before the file can
    // be written.
    QDir(dir.path()).mkpath("http:");
    // 8820 interleaved samples are 4410 stereo frames, the length expected below.
    std::vector<float> x(4410 * 2, 0.1f);
    for (const QString name : {"http:/a.wav", "concat:b.wav", "c|d.wav", "ü ñ.wav"}) {
        const QString p = dir.path() + "/" + name;
        ASSERT_TRUE(kt::writeTestWav(p, x, 44100, 2, true)) << name.toStdString();
        auto d = snd::FileDecoder::open(p.toStdString(), {});
        ASSERT_TRUE(d) << name.toStdString();
        EXPECT_EQ(d->lengthFrames(), 4410);
    }
}

TEST(DecoderOpen, UnsupportedContainerIsRefused)
{
    if (!kt::haveTool("ffmpeg")) GTEST_SKIP();
    QTemporaryDir dir;
    const QString src = dir.path() + "/src.wav";
    ASSERT_TRUE(kt::writeTestWav(src, kt::referenceSignal({.seconds = 0.5}), 44100, 2, false));
    const QString flac = dir.path() + "/track.flac";
    // The FLAC file is a sound one made by FFmpeg, so the refusal comes from its format and not
    // from damage.
    ASSERT_EQ(kt::runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", src, flac}), 0);
    snd::Error err;
    EXPECT_FALSE(snd::FileDecoder::open(flac.toStdString(), {}, &err));
    // FileFormat, not FileOpen: the file exists and can be read, but its container is not
    // accepted.
    EXPECT_EQ(err, snd::Error::FileFormat);
    EXPECT_TRUE(snd::isDecoderExtension("aifc"));
    EXPECT_FALSE(snd::isDecoderExtension("flac"));
}

} // namespace
