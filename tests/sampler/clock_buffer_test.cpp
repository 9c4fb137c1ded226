// The beat clock's turns, the sequencer's step filter and position, and the rolling
// record buffer over a 1 MB ring.

#include "audio/sampler/ArrangerDeck.h"
#include "audio/sampler/BassArrangerSample.h"
#include "app/bus/sampler_reports.h"
#include "audio/sampler/RecordingCircularBuffer.h"
#include "audio/sampler/TempoProvider.h"
#include "sound/core/sound.h"
#include "testkit/testkit.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <cmath>
#include <numeric>
#include <vector>

using dj::audio::ArrangerDeck;
using dj::audio::TempoProvider;

// Manual beats from a restart: tick -8 at once, then one a tick apart, -8 to -1 again.
TEST(BeatClock, TicksNumbersAndTheCorrectionLimit)
{
    TempoProvider::Loop loop;
    TempoProvider::Inputs in;
    in.manual = true;
    in.lastTick = 0.0;
    qint64 tick = 0;
    ASSERT_TRUE(TempoProvider::turn(loop, in, 10.0, tick));
    EXPECT_EQ(tick, -8);
    in.lastTick = 10.0;
    EXPECT_FALSE(TempoProvider::turn(loop, in, 10.0 + 1.0 / 12.0 - 1e-6, tick));
    std::vector<qint64> ticks;
    for (int i = 1; i <= 9; ++i) {
        const double now = in.lastTick + 1.0 / 12.0 + 1e-6;
        ASSERT_TRUE(TempoProvider::turn(loop, in, now, tick));
        in.lastTick = now;
        ticks.push_back(tick);
    }
    EXPECT_EQ(ticks, (std::vector<qint64>{-7, -6, -5, -4, -3, -2, -1, -8, -7}));

    // Track beats: beat 5 known numbers the ticks 40 + sub-beat; however large the phase
    // error, a tick moves by a tenth of a tick at most.
    struct Row { double beatTime; double beatStart; double ratio; };
    for (const Row& r : {Row{100.0, 0.0, 1.0}, Row{100.0, 99.9, 1.0}, Row{50.0, 60.0, 2.0}}) {
        TempoProvider::Loop l;
        l.beatStart = r.beatStart;
        TempoProvider::Inputs t;
        t.tempoRatio = r.ratio;
        t.trackBeatIndex = 5;
        t.trackBeatTime = r.beatTime;
        t.lastTick = 1.0;
        double k = 0;
        ASSERT_TRUE(TempoProvider::turn(l, t, 1000.0, tick, &k));
        EXPECT_EQ(tick, 40);
        EXPECT_LE(std::fabs(k), t.tickInterval / r.ratio / 10.0 + 1e-12);
    }
    TempoProvider::Loop aligned;
    aligned.beatStart = 99.9; // the clock's beat 0.1 s ahead of the deck's: no correction
    TempoProvider::Inputs t;
    t.trackBeatIndex = 0;
    t.trackBeatTime = 100.0;
    double k = 1;
    TempoProvider::turn(aligned, t, 0.0, tick, &k);
    EXPECT_NEAR(k, 0.0, 1e-9);

    // The error is measured against the deck's beat nearest the clock's beat start: a
    // locked clock whose beat started before the deck reported that beat (within the lead)
    // is on time; a beat start 0.3 beat before the deck's next beat is early, and one 0.3
    // beat after its last one late, each by a share of 0.3 beat (limited).
    const double beat = 8.0 / 12.0;
    struct Phase { double beatStart; double expected; };
    for (const Phase& p : {Phase{100.0 + beat - 0.1, 0.0}, Phase{99.9 + 0.7 * beat, -0.3 * beat * 0.125},
                           Phase{99.9 + 0.3 * beat, 0.3 * beat * 0.125}, Phase{99.9 - 0.3 * beat, -0.3 * beat * 0.125}}) {
        TempoProvider::Loop l;
        l.beatStart = p.beatStart;
        double kk = 1;
        TempoProvider::turn(l, t, 0.0, tick, &kk);
        const double limit = t.tickInterval / 10.0;
        EXPECT_NEAR(kk, std::clamp(p.expected, -limit, limit), 1e-9) << p.beatStart;
    }
}

// The sequencer starts on a beat of the clock and plays a step every 8 / steps-per-beat
// ticks; its position runs 0, 1/16 ... 1.0 and back.
TEST(Sequencer, StepFilterAndPosition)
{
    snd::InitOptions o;
    o.nullOnly = true;
    o.nullPaced = false;
    if (!snd::isInitialised())
        snd::init(o);
    struct Row { int stepsPerBeat; std::vector<qint64> ticks; int steps; };
    const Row rows[] = {
        {4, {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 5},
        {8, {1, 8, 9, 10}, 3},
        {1, {-8, -4, 0, 8}, 3},
        {2, {2, 4, 6, 16, 17, 18, 20}, 2},
    };
    for (const Row& r : rows) {
        ArrangerDeck seq;
        seq.init(10000, 0, 44100);
        while (seq.stepsPerBeat() < r.stepsPerBeat)
            seq.multiplyStepsPerBeat(2.0);
        while (seq.stepsPerBeat() > r.stepsPerBeat)
            seq.multiplyStepsPerBeat(0.5);
        EXPECT_DOUBLE_EQ(seq.getPosition(), -1.0);
        seq.playArranger(0);
        EXPECT_DOUBLE_EQ(seq.getPosition(), 0.0);
        for (qint64 t : r.ticks)
            seq.playSingleStep(t, 0.0);
        EXPECT_DOUBLE_EQ(seq.getPosition(), r.steps / 16.0) << r.stepsPerBeat;
        seq.stopArranger();
        EXPECT_DOUBLE_EQ(seq.getPosition(), -1.0);
    }
    ArrangerDeck seq;
    seq.init(10000, 0, 44100);
    seq.multiplyStepsPerBeat(2.0);
    seq.multiplyStepsPerBeat(2.0);
    EXPECT_EQ(seq.stepsPerBeat(), 8);
    for (int i = 0; i < 5; ++i)
        seq.multiplyStepsPerBeat(0.5);
    EXPECT_EQ(seq.stepsPerBeat(), 1);
    seq.playArranger(0);
    for (int i = 0; i < 16; ++i)
        seq.playSingleStep(8 * i, 0.0);
    EXPECT_DOUBLE_EQ(seq.getPosition(), 1.0);
    seq.playSingleStep(128, 0.0);
    EXPECT_DOUBLE_EQ(seq.getPosition(), 1.0 / 16.0);
    EXPECT_FALSE(seq.openSample("/nowhere.wav", 4));
    EXPECT_FALSE(seq.toggleBeat(0, 16));
    ASSERT_TRUE(seq.toggleBeat(2, 5));
    EXPECT_TRUE(seq.isBeatOn(2, 5));
    seq.toggleBeat(2, 5);
    EXPECT_FALSE(seq.isBeatOn(2, 5));

    // Before its slots exist a sequencer still keeps and reports its patterns; the slots
    // made later play them.
    ArrangerDeck fresh;
    std::vector<std::pair<int, QVariant>> reports;
    QObject::connect(&fresh, &ArrangerDeck::arranger_property_changed,
                     [&](dj::AUDIOEnum p, int, QVariant v) { reports.emplace_back(int(p), v); });
    ASSERT_TRUE(fresh.toggleBeat(1, 2));
    ASSERT_EQ(reports.size(), 4u + 2u); // four rows, no names, the play state and the volume
    EXPECT_TRUE(reports[1].second.value<dj::AUDIOArrangerSampleConfig>().steps[2]);
    EXPECT_EQ(reports[4].first, int(dj::AUDIO_sequencer_playing));
    fresh.init(10000, 0, 44100);
    ASSERT_NE(fresh.sample(1), nullptr);
    EXPECT_TRUE(fresh.sample(1)->stepOn(2));
    EXPECT_TRUE(fresh.isBeatOn(1, 2));
}

namespace {
std::vector<char> pattern(long long from, long long n)
{
    std::vector<char> out(static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i)
        out[size_t(i)] = char((from + i) * 31 % 251);
    return out;
}
} // namespace

// A 1 MB ring: writes cross the wrap, reads run behind live and across the wrap, a full
// ring stops recording without overwriting what is unread; the file is private.
TEST(RollingBuffer, WrapReadsBehindLiveAndRingFullStop)
{
    kt::TempHome home;
    RecordingCircularBuffer buffer("CircularRecordingDeckT", nullptr, nullptr);
    std::atomic<int> canceled{0};
    QObject::connect(&buffer, &RecordingCircularBuffer::recordingCanceled, [&] { ++canceled; });
    buffer.setBufferSize(1);
    const long long S = RecordingCircularBuffer::kMB;
    buffer.recording.store(true);
    long long written = 0;
    auto write = [&](long long n) {
        const std::vector<char> b = pattern(written, n);
        buffer.queueRealtime(b.data(), int(n));
        written += n;
        ASSERT_TRUE(buffer.waitIdle(10000));
    };
    write(300000);
    std::vector<char> got(200000);
    ASSERT_EQ(buffer.getRecordingBuffer(got.data(), 200000), 200000);
    EXPECT_EQ(got, pattern(0, 200000));
    EXPECT_EQ(QFileInfo(buffer.filePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    // Past the ring's end: the reader is 200000 behind, so 1.1 MB fits.
    for (int i = 0; i < 9; ++i)
        write(100000);
    EXPECT_EQ(buffer.getPseudoLength(), 1200000);
    EXPECT_TRUE(buffer.recording.load());
    std::vector<char> more(1000000);
    ASSERT_EQ(buffer.getRecordingBuffer(more.data(), 1000000), 1000000);
    EXPECT_EQ(more, pattern(200000, 1000000)) << "a read across the wrap";
    // Nothing read from here: the ring fills to exactly S unread bytes and stops.
    write(500000);
    write(600000);
    EXPECT_EQ(buffer.getPseudoLength() - buffer.getPseudoPosition(), S);
    EXPECT_FALSE(buffer.recording.load());
    EXPECT_GE(canceled.load(), 1);
    std::vector<char> rest(static_cast<size_t>(S));
    ASSERT_EQ(buffer.getRecordingBuffer(rest.data(), S), S);
    EXPECT_EQ(rest, pattern(1200000, S));
    EXPECT_FALSE(buffer.setPseudoPosition(buffer.getPseudoLength()));
    const QString file = buffer.filePath();
    EXPECT_TRUE(QFileInfo::exists(file));
}

// A write the disk refuses (here the file-size limit, as a full disk would) stops the
// recording with recordingCanceled; what reached the file reads back, and nothing past it
// (no stale bytes of the ring) is ever handed out.
TEST(RollingBuffer, AFailedWriteStopsRecording)
{
    kt::TempHome home;
    RecordingCircularBuffer buffer("CircularRecordingDeckF", nullptr, nullptr);
    std::atomic<int> canceled{0};
    QObject::connect(&buffer, &RecordingCircularBuffer::recordingCanceled, [&] { ++canceled; });
    buffer.setBufferSize(2);
    const long long piece = RecordingCircularBuffer::kPieceBytes;
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(piece + piece / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    buffer.recording.store(true);
    long long written = 0;
    for (int i = 0; i < 22; ++i) {
        const std::vector<char> b = pattern(written, 100000);
        buffer.queueRealtime(b.data(), int(b.size()));
        written += (long long)b.size();
        ASSERT_TRUE(buffer.waitIdle(10000));
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(buffer.recording.load());
    EXPECT_EQ(canceled.load(), 1);
    EXPECT_EQ(buffer.getPseudoLength(), piece) << "only what reached the file counts";
    std::vector<char> got(size_t(2 * piece));
    EXPECT_EQ(buffer.getRecordingBuffer(got.data(), 2 * piece), piece);
    got.resize(size_t(piece));
    EXPECT_EQ(got, pattern(0, piece));
    // Later blocks are not taken while stopped.
    const std::vector<char> late = pattern(0, 4096);
    buffer.queueRealtime(late.data(), 4096);
    ASSERT_TRUE(buffer.waitIdle(10000));
    EXPECT_EQ(buffer.getPseudoLength(), piece);
}
