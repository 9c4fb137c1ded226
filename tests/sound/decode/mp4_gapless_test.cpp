// AAC in MP4: the encoder's delay and padding are taken away whole, whatever the length
// of the source. FFmpeg writes the edit's duration in milliseconds, so only the sample
// table gives the exact end; iTunes states the delay and length in a tag instead.

#include "sound/decode/decoder.h"
#include "testkit/audio_fixtures.h"
#include "testkit/ogg_pages.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <vector>

namespace {

constexpr int kRate = 44100;

struct Decoded {
    int64_t length = -1;
    std::vector<float> samples;
};

Decoded decode(const QString& path)
{
    Decoded r;
    auto d = snd::FileDecoder::open(path.toStdString(), {});
    if (!d) return r;
    r.length = d->lengthFrames();
    std::vector<float> buf(4096 * 2);
    int64_t n;
    while ((n = d->read(buf.data(), 4096)) > 0) r.samples.insert(r.samples.end(), buf.begin(), buf.begin() + n * 2);
    return r;
}

class Mp4Gapless : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kt::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    }

    // An AAC file in MP4 of `frames` frames of the music signal; `extra` are further
    // arguments for ffmpeg.
    QString make(const QString& name, int64_t frames, const QStringList& extra = {})
    {
        const QString src = dir_.path() + "/" + name + ".wav";
        const auto x = kt::musicSignal({double(frames) / kRate, kRate, 2, kt::AudioSignal::Music});
        EXPECT_EQ(int64_t(x.size() / 2), frames);
        EXPECT_TRUE(kt::writeTestWav(src, x, kRate, 2, true));
        const QString out = dir_.path() + "/" + name + ".m4a";
        QStringList args = {"-nostdin", "-v", "error", "-y", "-i", src, "-fflags", "+bitexact", "-flags:a", "+bitexact",
                            "-c:a", "aac", "-b:a", "128k"};
        args << extra << out;
        EXPECT_EQ(kt::runTool("ffmpeg", args), 0);
        return out;
    }

    QTemporaryDir dir_;
};

TEST_F(Mp4Gapless, LengthIsTheSourcesWhereverTheMillisecondFalls)
{
    // Lengths whose millisecond rounding goes up, down, or not at all, shorter and longer
    // than a packet's worth past a whole packet count.
    for (int64_t frames : {int64_t(kRate), int64_t(kRate) + 1, int64_t(kRate) + 22, int64_t(kRate) + 23,
                           int64_t(kRate) + 44, int64_t(kRate) * 2 + 1023, int64_t(kRate) * 2 + 1025}) {
        const Decoded d = decode(make(QString("len%1").arg(frames), frames));
        EXPECT_EQ(d.length, frames);
        EXPECT_EQ(int64_t(d.samples.size() / 2), d.length);
    }
}

TEST_F(Mp4Gapless, ItunesTagWithoutEditListGivesTheSameFramesAsTheEditList)
{
    const int64_t frames = int64_t(kRate) * 3 + 777;
    const Decoded withEdit = decode(make("edit", frames));
    ASSERT_EQ(withEdit.length, frames);
    // The same encoder output, with the delay and length in the tag only.
    const QString tag = QString(" 00000000 00000400 %1 %2 00000000 00000000")
                            .arg(0, 8, 16, QChar('0'))
                            .arg(frames, 16, 16, QChar('0'));
    const Decoded tagged = decode(make("tag", frames, {"-use_editlist", "0", "-movflags", "+use_metadata_tags",
                                                       "-metadata", "iTunSMPB=" + tag}));
    EXPECT_EQ(tagged.length, frames);
    EXPECT_TRUE(tagged.samples == withEdit.samples) << "the delay is not the edit list's";
    // Without either, the priming and the padding stay.
    const Decoded bare = decode(make("bare", frames, {"-use_editlist", "0"}));
    EXPECT_GE(bare.length, frames + 1024);
}

TEST_F(Mp4Gapless, EditListThatEndsTheTrackEarlyIsObeyed)
{
    const int64_t frames = int64_t(kRate) * 4;
    const QString path = make("short", frames);
    QByteArray b;
    ASSERT_TRUE(kt::readFileBytes(path, &b));
    const int elst = int(b.indexOf("elst"));
    ASSERT_GT(elst, 0);
    // Version 0: the first entry's duration (movie time scale, milliseconds) follows the
    // version, flags and entry count. Two seconds of four.
    const int at = elst + 4 + 8;
    const uint32_t ms = 2000;
    for (int i = 0; i < 4; ++i) b[at + i] = char(ms >> (24 - 8 * i));
    ASSERT_TRUE(kt::writeFileBytes(path, b));
    const Decoded d = decode(path);
    EXPECT_NEAR(double(d.length), double(kRate) * 2, 2.0);
    EXPECT_EQ(int64_t(d.samples.size() / 2), d.length);
}

} // namespace
