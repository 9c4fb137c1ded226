// Our WAV writer's header, its round trip through the decoder, the safe replacement of
// an existing file, and the RIFF reader (format, data, ACID tempo, damaged sizes).

#include "sound/decode/decoder.h"
#include "sound/decode/wav.h"
#include "testkit/audio_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

namespace {

// Tests the WAV writer and reader from both sides. The writer's files are checked byte by byte,
// then read back through FileDecoder and readWavInfo; the reader is given files assembled by
// chunk, fmtBody, acidBody and riff, which can also declare false sizes. The integer helpers copy
// bytes in the host's order, so the expected values hold on a little-endian machine.
uint32_t le32(const QByteArray& b, int at)
{
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
// The caller makes sure that two bytes exist at this offset; nothing is checked here.
uint16_t le16(const QByteArray& b, int at)
{
    uint16_t v;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// A file that cannot be opened gives the same empty array as an empty one, so callers compare the
// size or content.
QByteArray readAll(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct HeaderCase {
    snd::SampleFormat sample;
    int channels;
    int rate;
    // The tag and bits expected in the header for sample: 1 and 16 for Int16 PCM, 3 and 32 for
    // Float32.
    int tag, bits;
};

class WavHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeader, FileHasPlainHeaderWithSizesAndDecodesToTheSameSamples)
{
    const auto c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.path() + "/out.wav";
    snd::PcmFormat fmt{c.rate, c.channels, c.sample};
    const int frames = 1001; // odd, so that 16-bit mono needs the pad byte
    std::vector<float> f(size_t(frames) * c.channels);
    std::vector<int16_t> s(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        // Steps of 37 wrapped into -10000 to 9999: index 0 gives -10000, index 541 gives 20017 %
        // 20000 - 10000 = -9983. Dividing by 32768 is exact in a float, so the comparison after
        // decoding can ask for equality.
        s[i] = int16_t((int(i) * 37) % 20000 - 10000);
        f[i] = s[i] / 32768.0f;
    }
    snd::WavWriter w;
    ASSERT_TRUE(w.open(path.toStdString(), fmt));
    const void* data = c.sample == snd::SampleFormat::Float32 ? static_cast<const void*>(f.data()) : s.data();
    const size_t bytes = f.size() * size_t(snd::bytesPerSample(c.sample));
    // Two writes must join without a seam. The cut falls inside a frame: 16-bit mono has 2002
    // bytes and is cut at 1001, in the middle of a sample.
    ASSERT_TRUE(w.write(data, bytes / 2));
    ASSERT_TRUE(w.write(static_cast<const char*>(data) + bytes / 2, bytes - bytes / 2));
    ASSERT_TRUE(w.finish());

    const QByteArray b = readAll(path);
    ASSERT_GE(b.size(), 44);
    EXPECT_EQ(b.mid(0, 4), "RIFF");
    EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), c.tag);
    EXPECT_EQ(le16(b, 22), c.channels);
    EXPECT_EQ(le32(b, 24), uint32_t(c.rate));
    // Bytes per second: 44100 Hz, two channels and 32 bits give 352800.
    EXPECT_EQ(le32(b, 28), uint32_t(c.rate * c.channels * c.bits / 8));
    EXPECT_EQ(le16(b, 32), c.channels * c.bits / 8);
    EXPECT_EQ(le16(b, 34), c.bits);
    EXPECT_EQ(b.mid(36, 4), "data");
    EXPECT_EQ(le32(b, 40), uint32_t(bytes));
    // The RIFF size leaves out the first eight bytes, its own tag and size field. For stereo float
    // the file has 44 + 8008 = 8052 bytes and the field says 8044.
    EXPECT_EQ(le32(b, 4), uint32_t(b.size() - 8));
    EXPECT_EQ(b.size(), 44 + int(bytes) + int(bytes & 1));

    // A reader that looks for "da" in two-byte steps within the first 60 bytes finds the
    // data chunk at 36 and the samples at 44.
    int found = -1;
    for (int i = 0; i + 1 < 60 && found < 0; i += 2)
        if (b[i] == 'd' && b[i + 1] == 'a') found = i;
    EXPECT_EQ(found, 36);

    auto d = snd::FileDecoder::open(path.toStdString(), {});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lengthFrames(), frames);
    EXPECT_EQ(d->channels(), c.channels);
    std::vector<float> back(f.size());
    ASSERT_EQ(d->read(back.data(), frames), frames);
    for (size_t i = 0; i < f.size(); ++i) ASSERT_EQ(back[i], f[i]) << "sample " << i;

    // The RIFF reader must agree with the raw bytes checked above, and find no tempo because the
    // writer adds no ACID chunk.
    const auto info = snd::readWavInfo(path.toStdString());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dataOffset, 44);
    EXPECT_EQ(info->dataBytes, int64_t(bytes));
    EXPECT_EQ(info->formatTag, c.tag);
    EXPECT_FALSE(info->acidTempo);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavHeader,
                         ::testing::Values(HeaderCase{snd::SampleFormat::Float32, 2, 44100, 3, 32},
                                           HeaderCase{snd::SampleFormat::Int16, 2, 48000, 1, 16},
                                           HeaderCase{snd::SampleFormat::Int16, 1, 22050, 1, 16},
                                           HeaderCase{snd::SampleFormat::Float32, 4, 96000, 3, 32}));

TEST(WavWriter, StreamHeaderHasUnknownSizes)
{
    const auto h = snd::wavHeader({44100, 2, snd::SampleFormat::Float32}, snd::kWavUnknownSize);
    const QByteArray b(reinterpret_cast<const char*>(h.data()), int(h.size()));
    // Both size fields carry the marker, since a stream's length is not known when its header goes
    // out. The reader test below takes the same value as "to the end".
    EXPECT_EQ(le32(b, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(b, 40), 0xFFFFFFFFu);
    EXPECT_EQ(b.mid(36, 4), "data");
}

TEST(WavWriter, ExistingFileIsReplacedOnlyWhenFinished)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/take.wav";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old recording");
    }
    const float x[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    {
        // The inner scope destroys this writer without finish, which must leave the old file as it
        // was.
        snd::WavWriter w;
        ASSERT_TRUE(w.open(path.toStdString(), {44100, 2, snd::SampleFormat::Float32}));
        ASSERT_TRUE(w.write(x, sizeof x));
        EXPECT_EQ(readAll(path), "old recording"); // still the old file while writing
        // destroyed unfinished, as after a failure
    }
    EXPECT_EQ(readAll(path), "old recording");
    snd::WavWriter w;
    ASSERT_TRUE(w.open(path.toStdString(), {44100, 2, snd::SampleFormat::Float32}));
    ASSERT_TRUE(w.write(x, sizeof x));
    ASSERT_TRUE(w.finish());
    // Four floats make 16 bytes after the 44-byte header.
    EXPECT_EQ(readAll(path).size(), 44 + 16);
    // Counts what both writers left, the abandoned one included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "temporary files left behind";
}

TEST(WavWriter, RefusesBadFormatAndUnwritablePath)
{
    // One writer goes through all the failures, so lastError must follow the latest open. With no
    // file open, write and finish must report failure as well.
    snd::WavWriter w;
    EXPECT_FALSE(w.open("/tmp/x.wav", {0, 2, snd::SampleFormat::Float32}));
    EXPECT_EQ(w.lastError(), snd::Error::IllegalParameter);
    EXPECT_FALSE(w.open("/nonexistent-folder/x.wav", {44100, 2, snd::SampleFormat::Float32}));
    EXPECT_EQ(w.lastError(), snd::Error::FileOpen);
    EXPECT_FALSE(w.write("x", 1));
    EXPECT_FALSE(w.finish());
}

// A WAV file put together chunk by chunk.
QByteArray chunk(const char* id, const QByteArray& body, int64_t declaredSize = -1)
{
    QByteArray c(id, 4);
    // A negative declaredSize means the true size. Any other value goes into the size field as it
    // is, while the body keeps its real length, which is how the damaged files are made.
    const uint32_t n = declaredSize >= 0 ? uint32_t(declaredSize) : uint32_t(body.size());
    c.append(reinterpret_cast<const char*>(&n), 4);
    c.append(body);
    // RIFF pads odd chunks without counting the pad: a 7-byte body takes 8 + 7 + 1 = 16 bytes and
    // declares 7.
    if (body.size() & 1) c.append('\0');
    return c;
}

QByteArray fmtBody(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits, bool extensible = false)
{
    QByteArray b;
    auto p16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    auto p32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    p16(extensible ? 0xFFFE : tag); p16(ch); p32(rate); p32(rate * ch * bits / 8); p16(uint16_t(ch * bits / 8)); p16(bits);
    // The extension counts 22 bytes after its own size field: valid bits (2), channel mask (4) and
    // a sub-format of 16 that begins with the real tag. The mask 3 means front left and front
    // right. The body grows from 16 to 40 bytes.
    if (extensible) { p16(22); p16(bits); p32(3); p16(tag); b.append(QByteArray(14, '\x01')); }
    return b;
}

QByteArray acidBody(float tempo, uint32_t beats)
{
    // Only the beat count at byte 12 and the tempo at byte 20 are set; the other bytes stay zero.
    QByteArray b(24, '\0');
    std::memcpy(b.data() + 12, &beats, 4);
    std::memcpy(b.data() + 20, &tempo, 4);
    return b;
}

QByteArray riff(const QByteArray& chunks)
{
    QByteArray r("RIFF");
    // The 4 is for the "WAVE" tag, which the RIFF size includes.
    const uint32_t n = uint32_t(chunks.size() + 4);
    r.append(reinterpret_cast<const char*>(&n), 4);
    r.append("WAVE");
    r.append(chunks);
    return r;
}

TEST(WavReader, ChunksInAnyOrderAndDamagedSizes)
{
    QTemporaryDir dir;
    // The QFile closes when the lambda returns, so the bytes are on disk before the reader opens
    // the path.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString p = dir.path() + "/" + name;
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p.toStdString();
    };
    const QByteArray audio(400, '\x10');

    // ACID chunk after the data, a LIST chunk of odd size before it.
    auto p = write("acid.wav", riff(chunk("fmt ", fmtBody(1, 2, 44100, 16)) + chunk("LIST", QByteArray(7, 'x')) +
                                    chunk("data", audio) + chunk("acid", acidBody(126.5f, 16))));
    auto info = snd::readWavInfo(p);
    ASSERT_TRUE(info);
    // RIFF head 12, fmt chunk 24, LIST chunk 16 with its pad byte, data chunk header 8: the
    // samples start at 60. A reader that forgot the pad would look for the data chunk one byte
    // early.
    EXPECT_EQ(info->dataOffset, 12 + 24 + 16 + 8);
    EXPECT_EQ(info->dataBytes, 400);
    ASSERT_TRUE(info->acidTempo);
    EXPECT_FLOAT_EQ(*info->acidTempo, 126.5f);
    EXPECT_FLOAT_EQ(*snd::readAcidTempo(p), 126.5f);

    // Extensible format, float sub-format.
    info = snd::readWavInfo(write("ext.wav", riff(chunk("fmt ", fmtBody(3, 2, 48000, 32, true)) + chunk("data", audio))));
    ASSERT_TRUE(info);
    // The tag comes from the sub-format, not the 0xFFFE in the format field.
    EXPECT_EQ(info->formatTag, 3);
    EXPECT_EQ(info->rate, 48000);

    // A data size larger than the file is capped to what is there; a stream's unknown
    // size means "to the end".
    info = snd::readWavInfo(write("cut.wav", riff(chunk("fmt ", fmtBody(1, 2, 44100, 16)) + chunk("data", audio, 100000))));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dataBytes, 400);
    info = snd::readWavInfo(write("stream.wav", riff(chunk("fmt ", fmtBody(3, 2, 44100, 32)) +
                                                    chunk("data", audio, 0xFFFFFFFFll))));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->sizeUnknown);
    EXPECT_EQ(info->dataBytes, 400);

    // Nonsense tempo is ignored; files that are not WAVE, or lack fmt or data, are refused.
    info = snd::readWavInfo(write("badacid.wav", riff(chunk("fmt ", fmtBody(1, 2, 44100, 16)) + chunk("data", audio) +
                                                      chunk("acid", acidBody(-5.0f, 4)))));
    // A bad tempo costs only the tempo; the file itself is still accepted.
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->acidTempo);
    EXPECT_FALSE(snd::readWavInfo(write("nofmt.wav", riff(chunk("data", audio)))));
    EXPECT_FALSE(snd::readWavInfo(write("nodata.wav", riff(chunk("fmt ", fmtBody(1, 2, 44100, 16))))));
    // Eleven bytes, one short of the 12-byte RIFF and WAVE head. The length is passed because the
    // zeros inside would end a plain C string.
    EXPECT_FALSE(snd::readWavInfo(write("short.wav", QByteArray("RIFF\x10\0\0\0WAV", 11))));
    // The literal is split because \x20 followed directly by A would be read as one longer hex
    // escape.
    EXPECT_FALSE(snd::readWavInfo(write("aiff.wav", QByteArray("FORM\0\0\0\x20" "AIFF", 12))));
    EXPECT_FALSE(snd::readWavInfo((dir.path() + "/missing.wav").toStdString()));
    // A fmt chunk that claims more than the file holds.
    EXPECT_FALSE(snd::readWavInfo(write("fmtcut.wav", riff(QByteArray("fmt \x10\0\0\0\x01\0", 10)))));
}

} // namespace
