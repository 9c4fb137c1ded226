// Files with one changed byte in their headers, as a damaged disk or a careless tagger
// leaves them. Each is refused with an error, or read consistently: the frames read equal
// the length announced, and every seek gives what a sequential read of the same file
// gives. Headers that contradict themselves are read by the values that agree.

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

constexpr int kRate = 44100;
constexpr double kSeconds = 4.0;

kt::AudioFixtures& music()
{
    static kt::AudioFixtures f(kt::AudioFixtureShape{kSeconds, kRate, 2, kt::AudioSignal::Music});
    return f;
}

QByteArray fixtureBytes(AudioFormat f)
{
    QByteArray b;
    kt::readFileBytes(music().path(f), &b);
    return b;
}

std::vector<float> readToEnd(snd::FileDecoder& d)
{
    std::vector<float> all;
    std::vector<float> buf(size_t(2500) * d.channels());
    int64_t n;
    while ((n = d.read(buf.data(), 2500)) > 0) all.insert(all.end(), buf.begin(), buf.begin() + n * d.channels());
    return all;
}

// Opens `bytes` as a file named `name`: refused, or read with seeks that match the
// sequential read. Returns the decoded samples (empty when refused).
std::vector<float> checkConsistent(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes,
                                   const std::string& what, snd::Error* refusedWith = nullptr)
{
    const QString path = dir.path() + "/" + name;
    if (!kt::writeFileBytes(path, bytes)) {
        ADD_FAILURE() << "cannot write " << name.toStdString();
        return {};
    }
    snd::Error err = snd::Error::Ok;
    auto d = snd::FileDecoder::open(path.toStdString(), {}, &err);
    if (refusedWith) *refusedWith = d ? snd::Error::Ok : err;
    if (!d) {
        EXPECT_NE(err, snd::Error::Ok) << what;
        return {};
    }
    const int ch = d->channels();
    const int64_t len = d->lengthFrames();
    EXPECT_GT(len, 0) << what;
    // One byte does not make a four-second file an hour long.
    EXPECT_LT(len, int64_t(kSeconds * 4 * std::max(d->sampleRate(), kRate))) << what;
    const std::vector<float> all = readToEnd(*d);
    EXPECT_EQ(int64_t(all.size() / size_t(ch)), len) << what << ": frames read differ from the length";
    if (int64_t(all.size() / size_t(ch)) != len) return all;
    std::mt19937 rng(unsigned(std::hash<std::string>{}(what)));
    std::uniform_int_distribution<int64_t> pick(0, len - 1);
    std::vector<float> buf(size_t(1024) * ch);
    for (int i = 0; i < 12; ++i) {
        const int64_t t = i == 0 ? len - 1 : pick(rng);
        if (!d->seek(t)) {
            ADD_FAILURE() << what << ": seek to " << t << " refused";
            continue;
        }
        const int64_t want = std::min<int64_t>(1024, len - t);
        const int64_t n = d->read(buf.data(), 1024);
        EXPECT_EQ(n, want) << what << " at " << t;
        if (n != want) continue;
        EXPECT_EQ(std::memcmp(buf.data(), all.data() + t * ch, size_t(n * ch) * sizeof(float)), 0)
            << what << ": seek to " << t << " of " << len << " lands on other samples than the sequential read";
    }
    return all;
}

int find(const QByteArray& b, const char* tag, int from = 0) { return int(b.indexOf(tag, from)); }

void put16le(QByteArray& b, int at, uint16_t v) { b[at] = char(v & 0xFF); b[at + 1] = char(v >> 8); }
void put32le(QByteArray& b, int at, uint32_t v) { put16le(b, at, uint16_t(v & 0xFFFF)); put16le(b, at + 2, uint16_t(v >> 16)); }
void put16be(QByteArray& b, int at, uint16_t v) { b[at] = char(v >> 8); b[at + 1] = char(v & 0xFF); }

class MutatedHeaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame, oggenc or sox missing";
    }
    QTemporaryDir dir_;
};

// Every byte of a header, changed in turn.
struct SweepCase {
    AudioFormat format;
    const char* what;
    // The byte ranges to change: [first, last).
    std::function<std::vector<std::pair<int, int>>(const QByteArray&)> ranges;
    // Each byte is inverted; with `twice` it also gets one bit changed.
    bool twice = true;
};

class HeaderSweep : public ::testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override
    {
        if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame, oggenc or sox missing";
    }
    QTemporaryDir dir_;
};

TEST_P(HeaderSweep, EveryChangedByteIsRefusedOrReadConsistently)
{
    const SweepCase& c = GetParam();
    const QByteArray original = fixtureBytes(c.format);
    ASSERT_GT(original.size(), 1000);
    const auto ranges = c.ranges(original);
    ASSERT_FALSE(ranges.empty());
    int opened = 0, tried = 0;
    for (auto [first, last] : ranges) {
        ASSERT_GE(first, 0);
        for (int at = first; at < last && at < original.size(); ++at) {
            for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x10)}) {
                if (flip != 0xFF && !c.twice) continue;
                QByteArray b = original;
                b[at] = char(uint8_t(b[at]) ^ flip);
                const std::string what = std::string(c.what) + " byte " + std::to_string(at) + " ^ " + std::to_string(flip);
                const QString name = QString("m%1.%2").arg(tried++).arg(kt::audioFormatExtension(c.format));
                opened += !checkConsistent(dir_, name, b, what).empty();
                QFile::remove(dir_.path() + "/" + name);
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_GT(opened, 0) << "no changed file opened at all: the sweep tests nothing";
}

std::vector<SweepCase> sweepCases()
{
    auto range = [](int a, int b) { return std::vector<std::pair<int, int>>{{a, b}}; };
    return {
        {AudioFormat::Wav16, "wav", [range](const QByteArray& b) { return range(0, find(b, "data") + 8); }},
        {AudioFormat::Aiff, "aiff", [range](const QByteArray& b) { return range(0, find(b, "SSND") + 16); }},
        // The Xing frame with its LAME tag (delay, padding, frame count, table of contents).
        {AudioFormat::Mp3VbrTag, "mp3_vbr", [range](const QByteArray&) { return range(0, 200); }, false},
        {AudioFormat::Mp3Cbr, "mp3_cbr",
         [](const QByteArray& b) {
             // The tag frame's header and a frame header in the middle of the file.
             int mid = b.size() / 2;
             while (mid + 1 < b.size() && !(uint8_t(b[mid]) == 0xFF && (uint8_t(b[mid + 1]) & 0xE0) == 0xE0)) ++mid;
             return std::vector<std::pair<int, int>>{{0, 40}, {mid, mid + 4}};
         }},
        {AudioFormat::AacAdts, "adts",
         [](const QByteArray& b) {
             int mid = b.size() / 2;
             while (mid + 1 < b.size() && !(uint8_t(b[mid]) == 0xFF && (uint8_t(b[mid + 1]) & 0xF6) == 0xF0)) ++mid;
             return std::vector<std::pair<int, int>>{{0, 7}, {mid, mid + 7}};
         }},
        {AudioFormat::M4a, "m4a",
         [](const QByteArray& b) {
             // The fields of the timing boxes: time scales, durations, the edit list and
             // the sample table's first entries.
             std::vector<std::pair<int, int>> r;
             for (const char* box : {"mvhd", "mdhd", "elst", "stts", "stsz", "stco"}) {
                 const int at = find(b, box);
                 if (at >= 4) r.push_back({at - 4, at + 28});
             }
             return r;
         }},
        {AudioFormat::OggEnc, "ogg",
         [](const QByteArray& b) {
             // The first page's header and identification packet, and the first audio
             // page's header (its checksum no longer matches: the page is lost).
             const int second = find(b, "OggS", 4);
             const int third = find(b, "OggS", second + 4);
             return std::vector<std::pair<int, int>>{{0, 58}, {third, third + 27}};
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Formats, HeaderSweep, ::testing::ValuesIn(sweepCases()),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(MutatedHeaders, WavByteRateOrBlockAlignAtOddsIsReadByTheValuesThatAgree)
{
    struct Edit { const char* what; int offset; int size; uint32_t value; };
    struct Case { AudioFormat format; std::vector<Edit> edits; };
    const std::vector<Case> cases = {
        {AudioFormat::Wav16,
         {{"byte rate one higher", 8, 4, 176401}, {"byte rate halved", 8, 4, 88200}, {"byte rate zero", 8, 4, 0},
          {"block align 6", 12, 2, 6}}},
        // 6 bytes a frame: a block align of 4 would split frames (and packets) anywhere.
        {AudioFormat::Wav24,
         {{"24-bit, block align 4", 12, 2, 4}, {"24-bit, block align 3", 12, 2, 3}, {"24-bit, block align 8", 12, 2, 8},
          {"24-bit, byte rate one lower", 8, 4, 264599}}},
    };
    for (const Case& c : cases) {
        const QByteArray original = fixtureBytes(c.format);
        const int fmt = find(original, "fmt ") + 8;
        ASSERT_GE(fmt, 8);
        const std::vector<float> reference = checkConsistent(dir_, "ref.wav", original, "original");
        ASSERT_FALSE(reference.empty());
        for (const Edit& e : c.edits) {
            QByteArray b = original;
            if (e.size == 4) put32le(b, fmt + e.offset, e.value);
            else put16le(b, fmt + e.offset, uint16_t(e.value));
            const std::vector<float> got = checkConsistent(dir_, QString("%1.wav").arg(e.offset), b, e.what);
            EXPECT_TRUE(got == reference) << e.what << ": not read as the header's agreeing values say";
        }
    }
}

TEST_F(MutatedHeaders, RatesAndChannelCountsThatCannotPlayAreRefused)
{
    struct Case { const char* what; AudioFormat format; std::function<void(QByteArray&)> edit; };
    const std::vector<Case> cases = {
        {"wav at 1682500 Hz", AudioFormat::Wav16,
         [](QByteArray& b) {
             const int fmt = find(b, "fmt ") + 8;
             put32le(b, fmt + 4, 1682500);
             put32le(b, fmt + 8, 1682500 * 4);
         }},
        {"wav at 4000 Hz", AudioFormat::Wav16,
         [](QByteArray& b) {
             const int fmt = find(b, "fmt ") + 8;
             put32le(b, fmt + 4, 4000);
             put32le(b, fmt + 8, 4000 * 4);
         }},
        {"aiff of 106 channels", AudioFormat::Aiff, [](QByteArray& b) { put16be(b, find(b, "COMM") + 8, 106); }},
        {"wav of 3 channels in blocks of 2", AudioFormat::Wav16,
         [](QByteArray& b) { put16le(b, find(b, "fmt ") + 8 + 2, 3); }},
        {"ogg of 1682500 Hz", AudioFormat::OggEnc,
         [](QByteArray& b) {
             // The identification header's rate, with the page's checksum made right.
             auto pages = kt::parseOggPages(b);
             const uint32_t rate = 1682500;
             for (int i = 0; i < 4; ++i) pages[0].body[12 + i] = char(rate >> (8 * i));
             b = kt::writeOggPages(pages);
         }},
        {"ogg of 9 channels", AudioFormat::OggEnc,
         [](QByteArray& b) {
             auto pages = kt::parseOggPages(b);
             pages[0].body[11] = char(9);
             b = kt::writeOggPages(pages);
         }},
    };
    for (const Case& c : cases) {
        QByteArray b = fixtureBytes(c.format);
        c.edit(b);
        snd::Error err = snd::Error::Ok;
        const auto got = checkConsistent(dir_, QString("x.") + kt::audioFormatExtension(c.format), b, c.what, &err);
        EXPECT_TRUE(got.empty()) << c.what << " opened";
        EXPECT_EQ(err, snd::Error::Format) << c.what;
    }
}

} // namespace
