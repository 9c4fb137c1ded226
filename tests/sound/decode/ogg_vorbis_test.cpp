// Ogg Vorbis as libogg and libvorbis read it: files FFmpeg refuses play as their twins,
// streams that do not start at time 0 start at their first sample, and hostile Ogg
// documents (forged granule positions, lost pages, other streams mixed in or chained
// after) are refused or read consistently.

#include "sound/decode/decoder.h"
#include "testkit/audio_fixtures.h"
#include "testkit/ogg_pages.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using kt::AudioFormat;

namespace {

// Runs Ogg Vorbis files through snd::FileDecoder and holds the results against one reference, the
// oggenc fixture. SetUp decodes that fixture and splits its bytes into pages; the tests then open
// other fixtures, rewrite the pages or cut the bytes, and pass the result to decodeChecked. That
// helper also compares seeks with the sequential read, so a file that opens is checked for
// consistency even where its exact content is not fixed. A test expects a refusal, the reference's
// exact samples, or a length within bounds.
constexpr int kRate = 44100;

// Built on the first call and then shared by the tests of this process.
kt::AudioFixtures& music()
{
    static kt::AudioFixtures f(kt::AudioFixtureShape{6.0, kRate, 2, kt::AudioSignal::Music});
    return f;
}

// When the open fails, opened stays false and length and samples keep their defaults. samples is
// interleaved, so frame t of a stereo file starts at index 2 * t.
struct Decoded {
    bool opened = false;
    snd::Error error = snd::Error::Ok;
    int64_t length = 0;
    std::vector<float> samples;
};

// Opens a file, reads it to its end and checks that seeks give the sequential read's samples.
Decoded decodeChecked(const QString& path, const std::string& what)
{
    Decoded r;
    auto d = snd::FileDecoder::open(path.toStdString(), {}, &r.error);
    if (!d) return r;
    r.opened = true;
    r.length = d->lengthFrames();
    const int ch = d->channels();
    // Room for 4000 frames, which also covers the 1000-frame reads after the seeks.
    std::vector<float> buf(size_t(4000) * ch);
    int64_t n;
    while ((n = d->read(buf.data(), 4000)) > 0) r.samples.insert(r.samples.end(), buf.begin(), buf.begin() + n * ch);
    EXPECT_EQ(int64_t(r.samples.size()) / ch, r.length) << what << ": frames read differ from the length";
    // The seek checks index samples by frame up to length, so both counts must agree. An empty
    // file would also give the distribution the invalid range 0 to -1.
    if (int64_t(r.samples.size()) / ch != r.length || r.length <= 0) return r;
    // The fixed seed repeats the same positions from run to run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> pick(0, r.length - 1);
    for (int i = 0; i < 24; ++i) {
        const int64_t t = pick(rng);
        EXPECT_TRUE(d->seek(t)) << what << " at " << t;
        // Near the end a read comes back short: with 264600 frames, a seek to 264000 leaves 600.
        const int64_t want = std::min<int64_t>(1000, r.length - t);
        EXPECT_EQ(d->read(buf.data(), 1000), want) << what << " at " << t;
        // Compares bits, not values, so even 0.0 against -0.0 counts as a difference.
        EXPECT_EQ(std::memcmp(buf.data(), r.samples.data() + t * ch, size_t(want * ch) * sizeof(float)), 0)
            << what << ": seek to " << t << " of " << r.length << " lands on other samples";
    }
    return r;
}

class OggVorbis : public ::testing::Test {
protected:
    // Runs before each test. A skip or a failed ASSERT here keeps the test body from running, so
    // the tests can rely on original_ and pages_ being filled.
    void SetUp() override
    {
        if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame, oggenc or sox missing";
        original_ = decodeChecked(music().path(AudioFormat::OggEnc), "oggenc");
        ASSERT_TRUE(original_.opened);
        ASSERT_TRUE(kt::readFileBytes(music().path(AudioFormat::OggEnc), &bytes_));
        pages_ = kt::parseOggPages(bytes_);
        ASSERT_GT(pages_.size(), 8u);
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString p = dir_.path() + "/" + name;
        EXPECT_TRUE(kt::writeFileBytes(p, bytes));
        return p;
    }

    // The index of the first page after the headers.
    size_t firstAudioPage() const
    {
        // A Vorbis stream begins with three header packets, and audio starts on a fresh page after
        // them. If page 0 ends one packet and page 1 ends two, the count reaches 3 and the answer
        // is 2. If no page follows the headers, the page count is returned.
        int packets = 0;
        for (size_t i = 0; i < pages_.size(); ++i) {
            if (packets >= 3) return i;
            packets += pages_[i].packetsEnding();
        }
        return pages_.size();
    }

    QTemporaryDir dir_;
    Decoded original_;
    QByteArray bytes_;
    std::vector<kt::OggPage> pages_;
};

TEST_F(OggVorbis, FilesFfmpegRefusesPlayAsTheirTwins)
{
    const QString padded = music().path(AudioFormat::OggPaddedSetup);
    // Without ffprobe only this precondition goes unchecked; the comparison with the twin still
    // runs.
    if (kt::haveTool("ffprobe")) {
        EXPECT_NE(kt::runTool("ffprobe", {"-v", "error", "-show_streams", padded}), 0)
            << "FFmpeg opens the file: it shows nothing about the other reader";
    }
    const Decoded d = decodeChecked(padded, "padded setup");
    ASSERT_TRUE(d.opened) << int(d.error);
    EXPECT_EQ(d.length, original_.length);
    EXPECT_TRUE(d.samples == original_.samples) << "not the same samples as the same stream FFmpeg reads";
}

TEST_F(OggVorbis, StreamStartingAboveTimeZeroStartsAtItsFirstSample)
{
    const Decoded d = decodeChecked(music().path(AudioFormat::OggStartGranule), "start granule");
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.length, original_.length);
    EXPECT_TRUE(d.samples == original_.samples);
}

TEST_F(OggVorbis, HostileDocumentsAreRefusedOrReadConsistently)
{
    const size_t audio = firstAudioPage();
    // With 20 pages and audio from page 2, mid is 11, so the edits there hit audio and leave the
    // headers alone.
    const size_t mid = audio + (pages_.size() - audio) / 2;
    struct Case {
        const char* what;
        // Takes the pages by value: each case edits its own copy, and pages_ stays whole for the
        // next.
        std::function<std::vector<kt::OggPage>(std::vector<kt::OggPage>)> make;
        enum { Refused, Readable, SameAsOriginal } expect;
    };
    // Flag 4 marks the last page of an Ogg stream. In the identification header the channel count
    // is byte 11, after one type byte, the six letters "vorbis" and a four-byte version.
    const std::vector<Case> cases = {
        {"last page's granule far beyond the file", [](auto p) { p.back().granule = int64_t(1) << 62; return p; }, Case::Readable},
        {"granule far ahead in the middle", [&](auto p) { p[mid].granule += 100000000; return p; }, Case::SameAsOriginal},
        {"granule back to the start in the middle", [&](auto p) { p[mid].granule = 1; return p; }, Case::SameAsOriginal},
        {"a page lost in the middle", [&](auto p) { p.erase(p.begin() + long(mid)); return p; }, Case::Readable},
        {"three pages lost in the middle", [&](auto p) { p.erase(p.begin() + long(mid), p.begin() + long(mid) + 3); return p; }, Case::Readable},
        {"pages swapped", [&](auto p) { std::swap(p[mid], p[mid + 1]); return p; }, Case::Readable},
        {"no end-of-stream page", [](auto p) { p.back().flags &= ~4; return p; }, Case::SameAsOriginal},
        {"headers only", [audio](auto p) { p.resize(audio); return p; }, Case::Refused},
        {"identification page only", [](auto p) { p.resize(1); return p; }, Case::Refused},
        {"setup header damaged", [audio](auto p) {
             // The page before the first audio page ends the setup header.
             for (int i = 40; i < 400 && i < p[audio - 1].body.size(); ++i) p[audio - 1].body[i] = char(0x5A);
             return p;
         }, Case::Refused},
        {"zero channels", [](auto p) { p[0].body[11] = 0; return p; }, Case::Refused},
        {"a second stream mixed in", [](auto p) {
             // Every page again under another serial, interleaved, its first page among the first.
             std::vector<kt::OggPage> out;
             // The order becomes page 0, its twin, page 1, its twin. Ogg wants the first pages of
             // all mixed streams ahead of any other page, and this order keeps that.
             for (size_t i = 0; i < p.size(); ++i) {
                 kt::OggPage twin = p[i];
                 twin.serial ^= 0x5555;
                 out.push_back(p[i]);
                 out.push_back(twin);
             }
             return out;
         }, Case::SameAsOriginal},
        {"another stream chained after", [](auto p) {
             auto twin = p;
             for (auto& page : twin) page.serial ^= 0x1234;
             p.insert(p.end(), twin.begin(), twin.end());
             return p;
         }, Case::SameAsOriginal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write("hostile.ogg", kt::writeOggPages(c.make(pages_)));
        const Decoded d = decodeChecked(path, c.what);
        switch (c.expect) {
        case Case::Refused:
            EXPECT_FALSE(d.opened) << "opened with " << d.length << " frames";
            break;
        case Case::Readable:
            // ASSERT leaves the whole test, so the cases after a wrongly refused file do not run.
            ASSERT_TRUE(d.opened) << int(d.error);
            // For an original of 264600 frames the length must lie between 132301 and 308700.
            EXPECT_GT(d.length, original_.length / 2);
            EXPECT_LE(d.length, original_.length + kRate);
            break;
        case Case::SameAsOriginal:
            ASSERT_TRUE(d.opened) << int(d.error);
            EXPECT_EQ(d.length, original_.length);
            EXPECT_TRUE(d.samples == original_.samples);
            break;
        }
    }
}

TEST_F(OggVorbis, FileCutAnywhereGivesTheFramesOfItsLastWholePage)
{
    // Cuts inside pages: the length is the last whole page's granule position, and the
    // frames read are those of the uncut file up to it.
    for (double at : {0.3, 0.5, 0.77, 0.999}) {
        const QString path = write("cut.ogg", bytes_.left(int(bytes_.size() * at)));
        const Decoded d = decodeChecked(path, "cut at " + std::to_string(at));
        ASSERT_TRUE(d.opened);
        // Also keeps the memcmp below from reading past the end of the original's samples.
        ASSERT_LE(d.length, original_.length);
        // Bytes and time run only roughly in step, and the page cut through is lost, hence one
        // second of slack: at 0.5 of 264600 frames, more than 88200 must remain.
        EXPECT_GT(d.length, int64_t(original_.length * at) - kRate);
        EXPECT_EQ(std::memcmp(d.samples.data(), original_.samples.data(), d.samples.size() * sizeof(float)), 0)
            << "cut at " << at << ": the frames before the cut differ";
    }
}

} // namespace
