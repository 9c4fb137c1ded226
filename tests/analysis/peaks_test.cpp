// The waveform scan: its plan around the play position, block geometry, values and
// colours, batches, seeks, stops, the recolouring pass, and files it cannot read.

#include "analysis_support.h"

#include "audio/BassDetectPeaksThread.h"
#include "audio/PeakScanPlan.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

using namespace at;
using dj::audio::BassDetectPeaksThread;
using dj::audio::PeakInterval;
using dj::audio::PeakIntervals;

namespace {

// ----- the plan ------------------------------------------------------------------------

struct MergeCase {
    const char* what;
    PeakIntervals before;
    // Intervals hold a start and an end, with the end left out: {0, 40} and {40, 70} touch without
    // sharing a position, so merging them gives {0, 70}.
    PeakInterval stretch;
    PeakIntervals after;
};

// The expected lists keep the rule the planner relies on: sorted by start, with no overlap and no
// two intervals touching. A stretch that fills a gap exactly must therefore take both neighbours
// with it, as {40, 70} does between {0, 40} and {70, 100}.
TEST(PeakPlan, MergingAStretch)
{
    const MergeCase cases[] = {
        {"into an empty list", {}, {0, 100}, {{0, 100}}},
        {"an empty stretch at the end changes nothing", {{0, 100}}, {100, 100}, {{0, 100}}},
        {"starting where an interval ends extends it", {{0, 40}}, {40, 70}, {{0, 70}}},
        {"ending where an interval starts extends it back", {{60, 100}}, {20, 60}, {{20, 100}}},
        {"closing a gap joins both neighbours", {{0, 40}, {70, 100}}, {40, 70}, {{0, 100}}},
        {"before the first", {{50, 60}}, {10, 20}, {{10, 20}, {50, 60}}},
        {"after the last", {{10, 20}}, {50, 60}, {{10, 20}, {50, 60}}},
        {"between two", {{0, 10}, {80, 90}}, {40, 50}, {{0, 10}, {40, 50}, {80, 90}}},
        {"after a seek forward", {{0, 30}}, {60, 100}, {{0, 30}, {60, 100}}},
    };
    for (const MergeCase& c : cases) {
        PeakIntervals v = c.before;
        dj::audio::mergePeakInterval(v, c.stretch);
        EXPECT_EQ(v, c.after) << c.what;
    }
}

struct PlanCase {
    const char* what;
    PeakIntervals scanned;
    quint64 from;
    // Expected return value: whether a stretch is left to scan. When it is false, next is still
    // compared and must be the empty interval {L, L}.
    bool more;
    PeakInterval next;
};

// The rule behind the cases: a position inside a scanned interval moves to that interval's end,
// and the stretch then runs to the next interval or to the end of the file. With {0, 10} and {50,
// 70} scanned, 50 gives {70, 100} and 30 gives {30, 50}. With nothing left from the position on,
// the first gap from the start is taken: {0, 30} and {60, 100} give {30, 60}.
TEST(PeakPlan, PlanningTheNextStretch)
{
    const quint64 L = 100;
    const PlanCase cases[] = {
        {"nothing scanned: from the position to the end", {}, 30, true, {30, L}},
        {"the whole file scanned: nothing left", {{0, L}}, L, false, {L, L}},
        {"after the end of a seek's stretch: the gap left behind", {{0, 30}, {60, L}}, L, true, {30, 60}},
        {"a seek back into a covered stretch goes on after it", {{0, 30}}, 10, true, {30, L}},
        {"a seek into a gap runs up to the next interval", {{0, 10}, {50, 70}}, 30, true, {30, 50}},
        {"from the end of an interval on to the next", {{0, 10}, {50, 70}}, 50, true, {70, L}},
        {"past the last interval: to the end", {{0, 10}}, 40, true, {40, L}},
        {"nothing after the end: the gap at the start", {{20, L}}, L, true, {0, 20}},
        {"one interval from the start: the rest", {{0, 60}}, L, true, {60, L}},
    };
    for (const PlanCase& c : cases) {
        PeakInterval next;
        EXPECT_EQ(dj::audio::planPeakInterval(c.scanned, c.from, L, next), c.more) << c.what;
        EXPECT_EQ(next, c.next) << c.what;
    }
}

// Follows one list through a whole scan: {0, 300} is done when the seek to 700 comes, the plan
// gives {700, 1000}, and planning from the end then gives {300, 700}. Once that is merged the file
// is covered, so planning from 700 again finds nothing.
TEST(PeakPlan, ASeekForwardIsFilledInAfterTheEnd)
{
    const quint64 L = 1000, x = 300, y = 700;
    PeakIntervals v;
    PeakInterval next;
    dj::audio::mergePeakInterval(v, {0, x}); // the seek ends the first stretch
    ASSERT_TRUE(dj::audio::planPeakInterval(v, y, L, next));
    EXPECT_EQ(next, (PeakInterval{y, L}));
    dj::audio::mergePeakInterval(v, next);
    ASSERT_TRUE(dj::audio::planPeakInterval(v, L, L, next));
    EXPECT_EQ(next, (PeakInterval{x, y}));
    dj::audio::mergePeakInterval(v, next);
    EXPECT_TRUE(dj::audio::coversWholeFile(v, L));
    EXPECT_FALSE(dj::audio::planPeakInterval(v, y, L, next));
}

// ----- the scan ------------------------------------------------------------------------

struct Buffers {
    // The trailing parentheses zero the arrays, so a block the scan never writes reads as 0. Peaks
    // take two floats per block, left at 2k and right at 2k + 1; mids and colours take one. The
    // array deleters are needed because QSharedPointer would otherwise free the memory with plain
    // delete.
    explicit Buffers(int blocks)
        : peaks(new float[size_t(blocks) * 2](), std::default_delete<float[]>()),
          mids(new float[size_t(blocks)](), std::default_delete<float[]>()),
          colours(new unsigned int[size_t(blocks)](), std::default_delete<unsigned int[]>()), count(blocks)
    {
    }
    QSharedPointer<float> peaks;
    QSharedPointer<float> mids;
    QSharedPointer<unsigned int> colours;
    int count;
};

// What a scan thread announced, collected on its own thread.
struct Announced {
    // Guards the members below: the scan thread fills them while the test's thread may be reading.
    std::mutex mutex;
    std::vector<int> started;      // block counts
    int finished = 0;
    std::vector<dj::AudioPeak> batches;

    void attach(BassDetectPeaksThread& t)
    {
        // Connected without a context object, so the lambda runs directly on the scan thread and
        // needs the lock. It holds this, so the object must stay in place and alive while a scan
        // can still announce something.
        QObject::connect(&t, &BassDetectPeaksThread::peak_detected, [this](dj::AUDIOEnum p, int, QVariant v) {
            std::lock_guard<std::mutex> lock(mutex);
            if (p == dj::AUDIO_peak_scan_started)
                started.push_back(int(v.toUInt()));
            else if (p == dj::AUDIO_peak_scan_finished)
                ++finished;
            else if (p == dj::AUDIO_peak_detected)
                batches.push_back(v.value<dj::AudioPeak>());
        });
    }
    // Block numbers in the order they were announced, not sorted, so that tests can check the
    // scan's path through the file as well as its coverage.
    std::vector<int> indexes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        // Times are in seconds at 10 ms a block. They are rounded rather than truncated because a
        // quotient such as 20.57 / 0.01 can fall just below 2057.
        for (const dj::AudioPeak& b : batches)
            for (int i = 0; i < b.count; ++i)
                out.push_back(int(std::lround(b.times[size_t(i)] / 0.01)));
        return out;
    }
    // Forgets what earlier runs announced but leaves the connection in place, so a test can run
    // the same thread again and count from zero.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        started.clear();
        finished = 0;
        batches.clear();
    }
};

// Block k of the file has the amplitude (k mod 100) / 100 on the left and half of it on
// the right, as a tone that flips sign every sample: every block is as bright as a block
// can be, except the silent ones.
Audio steppedBlocks(double seconds, int channels = 2)
{
    Audio a = silence(seconds, channels);
    for (int64_t i = 0; i < a.frames(); ++i) {
        // 441 frames are 10 ms at 44100 Hz, so each step in level lines up with one block of the
        // scan. Block 57 gets 0.57, block 157 the same, and block 100 is silent.
        const int64_t k = i / 441;
        const float amp = float(k % 100) / 100.f;
        const float sign = (i % 2) ? -1.f : 1.f;
        a.data[size_t(i * channels)] = amp * sign;
        if (channels > 1)
            a.data[size_t(i * channels + 1)] = amp * 0.5f * sign;
    }
    return a;
}

// True means the thread ended within two minutes, not that the scan was complete: a stopped scan
// or an unreadable file also returns true, so callers check hasData() or the announced blocks as
// well.
bool runScan(BassDetectPeaksThread& t)
{
    t.start(QThread::LowestPriority);
    return t.wait(120000);
}

TEST(PeakScan, ABlockPer10msWithItsPeaksAndColour)
{
    Files files;
    const QString path = files.make(steppedBlocks(180.0), Encoder::Wav16, "stepped");
    ASSERT_FALSE(path.isEmpty());
    // 180 s make 18000 blocks of 10 ms, and the count adds one more. The buffers need room for it
    // although the scan announces no audio there.
    ASSERT_EQ(BassDetectPeaksThread::blockCount(180.0), 18001);
    Buffers b(18001);
    BassDetectPeaksThread thread(path, 3, b.peaks, b.mids, b.colours);
    Announced a;
    a.attach(thread);
    ASSERT_TRUE(runScan(thread));
    EXPECT_TRUE(thread.hasData());

    ASSERT_EQ(a.started, std::vector<int>{18001});
    EXPECT_EQ(a.finished, 1);
    for (const dj::AudioPeak& batch : a.batches) {
        EXPECT_LE(batch.count, 2000);
        EXPECT_GT(batch.count, 0);
        EXPECT_EQ(batch.total, 18001);
    }
    const std::vector<int> idx = a.indexes();
    ASSERT_EQ(idx.size(), 18000u) << "every block with audio once";
    for (size_t i = 0; i < idx.size(); ++i)
        ASSERT_EQ(idx[i], int(i));
    // Progress is the index of the last block sent, not a count or a percentage.
    EXPECT_EQ(a.batches.back().progress, 17999);

    // The two ends of the default colour ramp. The colours are static and shared by every scan
    // thread, so this holds only while no other test leaves different ones set.
    const unsigned int dull = 0xFFD00000u, bright = 0xFFDCFF00u;
    // Blocks 0 and 100 are silent, 101 follows a silent one, 9999 is at 0.99, and 17999 is the
    // last with audio.
    for (int k : {0, 1, 2, 57, 100, 101, 9999, 17999}) {
        SCOPED_TRACE(k);
        const float amp = float(k % 100) / 100.f;
        EXPECT_NEAR(b.peaks.data()[2 * k], amp, 1e-4);
        EXPECT_NEAR(b.peaks.data()[2 * k + 1], amp * 0.5f, 1e-4);
        // The mid value is the mean of the two peaks: 0.57 and 0.285 give 0.4275 in block 57. The
        // tolerance leaves room for 16-bit rounding, about 0.00003.
        EXPECT_NEAR(b.mids.data()[k], amp * 0.75f, 1e-4);
        EXPECT_EQ(b.colours.data()[k], k % 100 == 0 ? dull : bright);
    }
    // The batch carries the same values as the buffers.
    EXPECT_NEAR(a.batches[1].left[57], b.peaks.data()[2 * 2057], 1e-7);
    // The first batch holds blocks 0 to 1999, so entry 57 of the second is block 2057, at 20.57 s.
    EXPECT_NEAR(a.batches[1].times[57], 20.57, 1e-9);
}

TEST(PeakScan, TransientsLandOnTheirBlockThroughEveryEncoder)
{
    // Clicks from 1.0 s on: block 100 holds the first. Other rates keep 10 ms blocks.
    Files files;
    struct Case {
        Encoder e;
        int rate;
        // Lossy encoders may move a click by one block, 10 ms; the uncompressed formats must hit
        // block 100 exactly.
        int tolerance; // blocks
    } cases[] = {{Encoder::Wav16, 44100, 0}, {Encoder::Wav16, 22050, 0}, {Encoder::WavFloat, 48000, 0},
                 {Encoder::Mp3Lame, 44100, 1}, {Encoder::OggVorbis, 44100, 1}, {Encoder::M4aAac, 44100, 1},
                 {Encoder::AiffSox, 44100, 0}};
    for (const Case& c : cases) {
        if (!canEncode(c.e))
            continue;
        SCOPED_TRACE(nameOf(c.e).toStdString() + " " + std::to_string(c.rate));
        Rhythm r = clickTrack(120, 8.0, 1.0);
        Audio audio = r.audio;
        if (c.rate != kRate) {
            // Resample by taking the nearest frame: the clicks keep their times.
            Audio out = silence(8.0 * c.rate / kRate, 2);
            out.rate = c.rate;
            // Sets the size to exactly 8 s of stereo at the new rate, 176400 frames at 22050 Hz.
            out.data.assign(size_t(int64_t(8.0 * c.rate)) * 2, 0.f);
            // Frame i is read from i * kRate / c.rate: at 48000 Hz, frame 48000 reads source frame
            // 44100, so both lie at 1.0 s. The clamp keeps the last frames inside the source.
            for (int64_t i = 0; i < out.frames(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    out.data[size_t(i * 2 + ch)] =
                        audio.data[size_t(std::min<int64_t>(audio.frames() - 1, i * kRate / c.rate) * 2 + ch)];
            audio = out;
        }
        const QString path = files.make(audio, c.e, QString("clicks-%1-%2").arg(nameOf(c.e)).arg(c.rate));
        ASSERT_FALSE(path.isEmpty());
        Buffers b(801);
        BassDetectPeaksThread thread(path, 1, b.peaks, b.mids, b.colours, 801);
        ASSERT_TRUE(runScan(thread));
        int first = -1;
        // Stays at -1 if no block is loud enough, which fails the check below.
        for (int k = 0; k < 801 && first < 0; ++k)
            if (b.peaks.data()[2 * k] > 0.2f)
                first = k;
        EXPECT_NEAR(first, 100, c.tolerance);
        // The quieter second half is quieter in the waveform too; left is above right.
        EXPECT_GT(b.peaks.data()[2 * 150], b.peaks.data()[2 * 150 + 1]);
        // Blocks 300 and 700 are the clicks at 3 s and 7 s, one in each half of the 8 s track.
        EXPECT_GT(b.peaks.data()[2 * 300], 2.f * b.peaks.data()[2 * 700]);
    }
}

// The single channel must fill both the left and the right slot, so the two are compared exactly
// and not within a tolerance.
TEST(PeakScan, AMonoFileHasEqualPeaks)
{
    Files files;
    const QString path = files.make(steppedBlocks(3.0, 1), Encoder::WavFloat, "mono");
    Buffers b(301);
    BassDetectPeaksThread thread(path, 1, b.peaks, b.mids, b.colours);
    ASSERT_TRUE(runScan(thread));
    for (int k = 0; k < 300; ++k)
        ASSERT_EQ(b.peaks.data()[2 * k], b.peaks.data()[2 * k + 1]);
    EXPECT_NEAR(b.peaks.data()[2 * 42], 0.42f, 1e-6);
}

// A minute of drums and a scan thread over it.
struct LoopScan {
    // Members are initialised in the order declared: path needs files, and thread needs path and
    // the buffers. Keep this order.
    Files files;
    QString path = files.make(drumLoop(124, 60.0).audio, Encoder::Wav16, "loop");
    Buffers b{6001};
    BassDetectPeaksThread thread{path, 2, b.peaks, b.mids, b.colours};
    Announced a;
    LoopScan() { a.attach(thread); }
};

TEST(PeakScan, ASeekMovesTheScanAndTheGapsAreFilledAfter)
{
    LoopScan s;
    BassDetectPeaksThread& thread = s.thread;
    Announced& a = s.a;
    // The seek comes as the scan starts: two seeks before the next block count as the later.
    const QMetaObject::Connection seeker =
        QObject::connect(&thread, &BassDetectPeaksThread::peak_detected, [&](dj::AUDIOEnum p, int, QVariant) {
        if (p == dj::AUDIO_peak_scan_started) {
            // This runs on the scan thread, inside its own signal, so both seeks are in before the
            // scan goes on. The later one, 40 s, is block 4000.
            thread.seek_recieved(10.0);
            thread.seek_recieved(40.0);
        }
    });
    ASSERT_TRUE(runScan(thread));
    const std::vector<int> idx = a.indexes();
    ASSERT_EQ(idx.size(), 6000u);
    // Block 0 is still scanned before the seek is acted on. Blocks 4000 to 5999 then fill entries
    // 1 to 2000, and the gap, blocks 1 to 3999, fills the rest: 6000 in all.
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 4000) << "from the play position";
    EXPECT_EQ(idx[2000], 5999);
    EXPECT_EQ(idx[2001], 1) << "then the gap left behind";
    EXPECT_EQ(idx.back(), 3999);
    // Sorted, the indexes must be 0 to 5999, which shows that no block was skipped or scanned
    // twice at the joins.
    std::vector<int> sorted = idx;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        ASSERT_EQ(sorted[i], int(i));
    EXPECT_EQ(a.batches.front().count, 1) << "the seek sends what was scanned before it";
    EXPECT_FALSE(thread.hasData()) << "ended before the end of the file: the next start scans again";
    // Without this the second run would be sent off by the same seeks and would not go straight
    // through.
    QObject::disconnect(seeker);
    a.clear();
    ASSERT_TRUE(runScan(thread));
    EXPECT_EQ(a.indexes().size(), 6000u) << "scanned again from the start";
    EXPECT_EQ(a.indexes().front(), 0);
    EXPECT_TRUE(thread.hasData());
}

TEST(PeakScan, StopsRestartsAndRecolouring)
{
    LoopScan s;
    BassDetectPeaksThread& thread = s.thread;
    Announced& a = s.a;
    Buffers& b = s.b;
    const QString& path = s.path;
    std::atomic<bool> stopAsked{false};
    QObject::connect(&thread, &BassDetectPeaksThread::peak_detected, [&](dj::AUDIOEnum p, int, QVariant) {
        // The exchange lets only the first batch ask for a stop. The connection stays for the rest
        // of the test, so the later runs would otherwise be cut short too.
        if (p == dj::AUDIO_peak_detected && !stopAsked.exchange(true))
            thread.stop_thread_recieved();
    });
    ASSERT_TRUE(runScan(thread));
    EXPECT_FALSE(thread.hasData());
    // The end is announced for a stopped scan as well.
    EXPECT_EQ(a.finished, 1);
    const size_t before = a.indexes().size();
    EXPECT_LT(before, 6000u);

    // Started again, an incomplete scan begins anew from the start.
    a.clear();
    ASSERT_TRUE(runScan(thread));
    ASSERT_TRUE(thread.hasData());
    EXPECT_EQ(a.indexes().size(), 6000u);
    EXPECT_EQ(a.indexes().front(), 0);
    // Kept to compare with the last run, when the default ramp is back.
    const unsigned int firstColour = b.colours.data()[1000];

    // Once complete, a start recolours from what was measured, without the file.
    ASSERT_TRUE(QFile::remove(path));
    const unsigned int one = 0xFF102030u;
    // With a ramp of one colour every block must get it, loud or silent. The setting is static and
    // is picked up by the next run.
    BassDetectPeaksThread::SetWaveformColors(1, &one);
    a.clear();
    ASSERT_TRUE(runScan(thread));
    EXPECT_EQ(a.started, std::vector<int>{6001});
    // One more than a scan announces: recolouring goes over the whole block count, including the
    // last block without audio.
    EXPECT_EQ(a.indexes().size(), 6001u);
    for (int k = 0; k < 6001; ++k)
        ASSERT_EQ(b.colours.data()[k], one);
    EXPECT_NEAR(a.batches.front().left[1000], b.peaks.data()[2000], 0.f);

    // More than 16 colours keep the first 16; none keeps the ramp as it is.
    std::vector<unsigned int> many(20);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = 0xFF000000u | unsigned(i);
    BassDetectPeaksThread::SetWaveformColors(20, many.data());
    EXPECT_EQ(BassDetectPeaksThread::waveformColors().size(), 16);
    BassDetectPeaksThread::SetWaveformColors(0, many.data());
    EXPECT_EQ(BassDetectPeaksThread::waveformColors().size(), 16);
    // Puts the default ramp back for the tests that follow. The run after it, still without the
    // file, must give block 1000 its first colour again.
    const unsigned int factory[2] = {0xFFD00000u, 0xFFDCFF00u};
    BassDetectPeaksThread::SetWaveformColors(2, factory);
    ASSERT_TRUE(runScan(thread));
    EXPECT_EQ(b.colours.data()[1000], firstColour);
}

// The owner may stop a scan it has just started, before the thread's run has begun (a deck
// that loads again at once, a destructor): that stop holds for the run, which ends without
// going through the file, and the next start scans it whole.
TEST(PeakScan, AStopBeforeTheRunBeginsHoldsForThatRun)
{
    LoopScan s;
    // Repeated because the moment at which the stop meets the starting thread differs from run to
    // run.
    for (int i = 0; i < 5; ++i) {
        s.a.clear();
        s.thread.start(QThread::LowestPriority);
        s.thread.stop();
        EXPECT_LT(s.a.indexes().size(), 6000u) << "run " << i;
        EXPECT_FALSE(s.thread.hasData());
    }
    s.a.clear();
    // A stop must not carry over: this start has to scan all 6000 blocks.
    ASSERT_TRUE(runScan(s.thread));
    EXPECT_EQ(s.a.indexes().size(), 6000u);
    EXPECT_TRUE(s.thread.hasData());
}

TEST(PeakScan, FilesItCannotReadEndQuietly)
{
    Files files;
    QFile junk(files.path("junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A file that exists and has content but holds no audio, only one byte value repeated. The
    // missing and the empty file cover the other two ways to fail.
    junk.write(QByteArray(50000, '\x5a'));
    junk.close();
    QFile empty(files.path("empty.wav"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    for (const QString& p : {files.path("missing.wav"), junk.fileName(), empty.fileName()}) {
        Buffers b(100);
        BassDetectPeaksThread thread(p, 1, b.peaks, b.mids, b.colours, 100);
        Announced a;
        a.attach(thread);
        // The thread has to end by itself, with no start announced, no batch sent and no data
        // claimed.
        ASSERT_TRUE(runScan(thread)) << p.toStdString();
        EXPECT_TRUE(a.started.empty());
        EXPECT_TRUE(a.batches.empty());
        EXPECT_FALSE(thread.hasData());
    }
}

TEST(PeakScan, BuffersSmallerThanTheFileAreNotOverrun)
{
    Files files;
    const QString path = files.make(steppedBlocks(5.0), Encoder::Wav16, "five");
    // Room for 200 blocks, while 5 s of audio fill 500. The capacity passed to the thread has to
    // limit both the count it announces and the blocks it sends.
    Buffers b(200);
    BassDetectPeaksThread thread(path, 1, b.peaks, b.mids, b.colours, 200);
    Announced a;
    a.attach(thread);
    ASSERT_TRUE(runScan(thread));
    EXPECT_EQ(a.started, std::vector<int>{200});
    for (int i : a.indexes())
        EXPECT_LT(i, 200);
}

} // namespace
