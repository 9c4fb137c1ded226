// The beat grid, beat reports, the automix trigger, deck modes and the time-shift
// recording's capture and waveform.

#include "deckobj_support.h"

#include "app/app_settings.h"
#include "audio/sampler/RecordingCircularBuffer.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace deckobj;
using namespace dj;
using dj::audio::BassStream;

namespace {

QString silentWav(const QTemporaryDir& dir, double seconds)
{
    const QString path = dir.path() + "/t.wav";
    std::vector<float> s(size_t(seconds * 44100) * 2, 0.0f);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.25f * float(std::sin(double(i) * 0.01));
    kt::writeTestWav(path, s, 44100, 2, true);
    return path;
}

int count(const DeckRig& rig, AUDIOEnum value, int channel)
{
    int n = 0;
    for (const auto& r : rig.reports)
        if (r.property == value && r.channel == channel)
            ++n;
    return n;
}

} // namespace

// The grid is rebuilt evenly from the (shifted) first beat to the track's end; shifts
// that would put it before 0 or past the end change nothing.
TEST(DeckBeats, RebuildsAnEvenGrid)
{
    QTemporaryDir dir;
    const QString path = silentWav(dir, 2.0);
    DeckRig rig;
    BassStream& deck = rig.deck();
    dj::AUDIOTrackInfo info;
    info.path = path;
    info.length = 2.0;
    info.bpm = 120;
    info.bpmOffset = 0.1;
    info.beats = {0.25, 0.8, 1.3};
    ASSERT_TRUE(deck.OpenStream(path, info));

    rig.clear();
    deck.recomputeBeatsList(0);
    ASSERT_EQ(count(rig, AUDIO_bpm_results, 1), 1);
    std::vector<double> beats;
    for (const auto& b : deck.bpmResults().beats)
        beats.push_back(b.position);
    EXPECT_EQ(beats, (std::vector<double>{0.25, 0.75, 1.25, 1.75}));

    rig.clear();
    deck.recomputeBeatsList(-1);
    deck.recomputeBeatsList(1.8);
    EXPECT_TRUE(rig.reports.empty());
    EXPECT_EQ(deck.bpmResults().beats.size(), 4);

    deck.recomputeBeatsList(0.01);
    deck.recomputeBeatsList(0.01);
    EXPECT_NEAR(deck.bpmResults().bpmOffset, 0.12, 1e-9);
    EXPECT_NEAR(deck.bpmResults().beats.first().position, 0.27, 1e-9);
    deck.resetBpmOffset();
    EXPECT_EQ(deck.bpmResults().bpmOffset, 0.0);
    EXPECT_NEAR(deck.bpmResults().beats.first().position, 0.27, 1e-9);
}

// A grid from a library record whose BPM is 0 keeps its first beat alone; one whose BPM
// is negative or not finite would never reach the track's end and is left as it is; a
// BPM far beyond music gives a grid of bounded size.
TEST(DeckBeats, GridFromAnOddBpmStaysBounded)
{
    QTemporaryDir dir;
    const QString path = silentWav(dir, 2.0);
    struct Row {
        double bpm;
        int beats;      // after the rebuild; -1: the grid as the record gave it
    };
    for (const Row row : {Row{0.0, 1}, Row{-120.0, -1}, Row{INFINITY, -1}, Row{NAN, -1}, Row{1e12, int(BassStream::kMaxBeats)}}) {
        DeckRig rig;
        BassStream& deck = rig.deck();
        dj::AUDIOTrackInfo info;
        info.path = path;
        info.length = 2.0;
        info.bpm = 120;
        info.beats = {0.25, 0.75};
        ASSERT_TRUE(deck.OpenStream(path, info));
        dj::AUDIOTrackInfo record = info;
        record.title = QStringLiteral("changed");
        record.bpmResults = deck.bpmResults();
        record.bpmResults.bpm = row.bpm;
        record.bpmResults.path.clear();
        // A BPM the deck cannot edit to: the record's grid is kept as it came.
        record.bpm = -1;
        ASSERT_TRUE(deck.databaseTagChanged(record));
        ASSERT_TRUE(std::isnan(row.bpm) ? std::isnan(deck.bpmResults().bpm) : deck.bpmResults().bpm == row.bpm);
        rig.clear();
        deck.recomputeBeatsList(0);
        if (row.beats < 0) {
            EXPECT_TRUE(rig.reports.empty()) << row.bpm;
        } else {
            EXPECT_EQ(count(rig, AUDIO_bpm_results, 1), 1) << row.bpm;
            EXPECT_EQ(deck.bpmResults().beats.size(), row.beats) << row.bpm;
            EXPECT_EQ(deck.bpmResults().beats.first().position, 0.25) << row.bpm;
        }
    }
}

// A beat index is reported once; -1 (no beat) is never reported but makes the next beat
// count as new.
TEST(DeckBeats, ReportsEachNewBeatIndexOnce)
{
    DeckRig rig;
    BassStream& deck = rig.deck();
    rig.clear();
    const auto step = [&](long long beat) {
        deck.receiveBeatFromTrack(beat, 0.0);
        deck.sendCurrentBeatId();
    };
    step(5);
    deck.sendCurrentBeatId();
    step(-1);
    step(5);
    step(6);
    std::vector<long long> sent;
    for (const auto& r : rig.reports)
        if (r.property == AUDIO_beat_index)
            sent.push_back(r.value.toLongLong());
    EXPECT_EQ(sent, (std::vector<long long>{5, 5, 6}));
}

// The automix point fires on channel 0 when playback reaches the lead time before the
// end; a lead given without a track is kept for the next load; a replaced trigger never
// fires.
TEST(DeckBeats, AutomixTriggerFiresAtTheLeadTime)
{
    QTemporaryDir dir;
    const QString path = silentWav(dir, 2.0);
    DeckRig rig;
    BassStream& deck = rig.deck();
    deck.installAutomixTrigger(0.5); // no track yet: only stored
    ASSERT_TRUE(rig.load(path));
    deck.installAutomixTrigger(1.5); // replaces the one the load placed
    deck.installAutomixTrigger(1.0);
    deck.play();
    rig.clear();
    rig.renderBlocks(44100 * 9 / 10);
    rig.pump(100);
    EXPECT_EQ(count(rig, AUDIO_automix_point, 0), 0) << "at 0.9 s";
    rig.renderBlocks(44100 * 3 / 10);
    EXPECT_TRUE(rig.waitForReport(AUDIO_automix_point)) << "at 1.2 s";
    rig.pump(100);
    EXPECT_EQ(count(rig, AUDIO_automix_point, 0), 1) << "at 1.2 s";

    ASSERT_TRUE(rig.load(path)); // keeps the last lead time
    deck.play();
    rig.clear();
    rig.renderBlocks(44100 * 9 / 10);
    rig.pump(100);
    EXPECT_EQ(count(rig, AUDIO_automix_point, 0), 0);
    rig.renderBlocks(44100 * 3 / 10);
    EXPECT_TRUE(rig.waitForReport(AUDIO_automix_point));
    rig.pump(100);
    EXPECT_EQ(count(rig, AUDIO_automix_point, 0), 1);
}

// Entering the external-source mode pauses the track, stops the slots and the
// sequencer and shows "External Source"; leaving it shows the track again; loading is
// refused meanwhile.
TEST(DeckModes, ExternalSourceModeSwitches)
{
    QTemporaryDir dir;
    const QString path = silentWav(dir, 2.0);
    DeckRig rig;
    BassStream& deck = rig.deck();
    deck.readSamples();
    ASSERT_TRUE(rig.load(path));
    deck.play();

    rig.clear();
    deck.setDeckMode(dj::DECK_MODE_EXTERNAL);
    EXPECT_EQ(rig.values(1), (std::vector<AUDIOEnum>{AUDIO_pause, AUDIO_samples, AUDIO_samples,
                                                     AUDIO_samples, AUDIO_samples, AUDIO_media_info,
                                                     AUDIO_deck_mode}));
    EXPECT_EQ(count(rig, AUDIO_arranger_playing, 10000), 1);
    for (const auto& r : rig.reports)
        if (r.property == AUDIO_media_info) {
            const auto info = r.value.value<dj::AudioMediaInfo>();
            EXPECT_EQ(info.title, QStringLiteral("External Source"));
            EXPECT_EQ(info.length, -1.0);
        }
    EXPECT_FALSE(deck.isPlaying());
    EXPECT_FALSE(deck.OpenStream(path, dj::AUDIOTrackInfo()));
    EXPECT_EQ(deck.getDeckMode(), dj::DECK_MODE_EXTERNAL);

    rig.clear();
    deck.setDeckMode(dj::DECK_MODE_SAMPLER);
    EXPECT_EQ(rig.values(1), (std::vector<AUDIOEnum>{AUDIO_media_info, AUDIO_deck_mode}));
    EXPECT_EQ(rig.reports[0].value.value<dj::AudioMediaInfo>().path, path);
    rig.clear();
    deck.setDeckMode(dj::DECK_MODE_SEQUENCER);
    EXPECT_EQ(rig.values(1), std::vector<AUDIOEnum>{AUDIO_deck_mode});
    EXPECT_TRUE(deck.isTrackLoaded());
}

// The capture DSP records and silences the input only in the direct mode, and records
// only while recording is on.
TEST(DeckTimeShift, CaptureFollowsDirectModeAndRecording)
{
    DeckRig rig;
    BassStream& deck = rig.deck();
    rig.clear();
    deck.toggleDeckRecording();
    deck.toggleDeckRecording();
    std::vector<bool> flags;
    for (const auto& r : rig.reports)
        if (r.property == AUDIO_deck_recording)
            flags.push_back(r.value.toBool());
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));

    struct Case {
        bool direct;
        bool recording;
        bool silenced;
    };
    for (Case c : {Case{false, true, false}, Case{true, false, true}, Case{true, true, true}}) {
        dj::global_settings.update([&](dj::app_settings_values& v) { v.record_direct_mode = c.direct; });
        deck.receiveSettingsChanged(SETTINGS_RECORD);
        deck.rollingBuffer()->recording.store(c.recording);
        const long long before = deck.rollingBuffer()->getPseudoLength();
        std::vector<float> block(512, 0.5f);
        BassStream::TimeShiftRecordingDSP(0, 0, block.data(), 256, 2, &deck);
        EXPECT_EQ(block[0], c.silenced ? 0.0f : 0.5f) << c.direct << c.recording;
        QThread::msleep(50);
        const long long recorded = deck.rollingBuffer()->getPseudoLength() - before;
        EXPECT_EQ(recorded, c.direct && c.recording ? 2048 : 0) << c.direct << c.recording;
    }
    deck.rollingBuffer()->recording.store(false);
    dj::global_settings.update([](dj::app_settings_values& v) { v.record_direct_mode = true; });
}

// The record-side waveform: a ring sized from the buffer, a block of silence in the first
// colour, a full-scale square in the last, and the ring wraps after its size.
TEST(DeckTimeShift, WaveformBlocksAndColours)
{
    EXPECT_EQ(dj::audio::InterpolateColor(0.5f, dj::audio::colors), 0xFFD67F00u);
    EXPECT_EQ(dj::audio::InterpolateColor(0.0f, dj::audio::colors), dj::audio::colors[0]);
    EXPECT_EQ(dj::audio::InterpolateColor(1.0f, dj::audio::colors), dj::audio::colors[1]);

    DeckRig rig;
    BassStream& deck = rig.deck();
    rig.clear();
    deck.rollingBuffer()->setBufferSize(1);
    rig.pump(10);
    dj::AUDIOLength wave;
    for (const auto& r : rig.reports)
        if (r.property == AUDIO_track_length && r.channel == 100000)
            wave = r.value.value<dj::AUDIOLength>();
    const int ring = int(1048576.0 / 441.0 * 0.125);
    ASSERT_EQ(wave.blocks, ring);
    EXPECT_EQ(deck.recordRingSize(), ring);

    const int frames = 441;
    QByteArray silence(frames * 8 + 8, 0);
    QByteArray square(frames * 8 + 8, 0);
    auto* f = reinterpret_cast<float*>(square.data());
    for (int i = 0; i < frames + 1; ++i)
        f[2 * i] = f[2 * i + 1] = (i % 2) ? 1.0f : -1.0f;
    BassStream::RecordingFreqProcessing(silence.left(frames * 8 + 4), 0, 0, &deck);
    BassStream::RecordingFreqProcessing(square.left(frames * 8 - 4) + square.mid(0, 8), 0, 0, &deck);
    EXPECT_EQ(wave.colours.data()[0], dj::audio::colors[0]);
    EXPECT_EQ(wave.peaks.data()[0], 0.0f);
    EXPECT_EQ(wave.colours.data()[1], dj::audio::colors[1]);
    EXPECT_EQ(wave.peaks.data()[2], 1.0f);
    EXPECT_EQ(wave.midPeaks.data()[1], 1.0f);

    // Fill the ring: the block after the last one overwrites block 0 and the progress
    // turns negative.
    rig.clear();
    QByteArray many;
    for (int i = 0; i < ring; ++i)
        many += square.left(frames * 8);
    many += QByteArray(16, 0);
    BassStream::RecordingFreqProcessing(many, 0, 0, &deck);
    EXPECT_EQ(wave.colours.data()[0], dj::audio::colors[1]);
    // Every hundredth block reports the progress, negative once the ring has wrapped.
    rig.clear();
    BassStream::RecordingFreqProcessing(square.left(frames * 8), 0, 0, &deck); // block 300
    std::vector<int> progress;
    for (const auto& r : rig.reports)
        if (r.property == AUDIO_peak_detected && r.channel == 100000) {
            progress.push_back(r.value.value<dj::AudioPeak>().progress);
            EXPECT_EQ(r.value.value<dj::AudioPeak>().total, ring);
        }
    EXPECT_EQ(progress, std::vector<int>{-300});
}

// Catching up with the live end of the recording in the external-source mode ends it
// like a track: the record side stops at its start and the end of track goes out; the
// loaded track stays loaded where it was.
TEST(DeckModes, LiveEndStopsAndRewindsTheRecordSide)
{
    QTemporaryDir dir;
    const QString path = silentWav(dir, 2.0);
    DeckRig rig;
    BassStream& deck = rig.deck();
    ASSERT_TRUE(rig.load(path));
    deck.setBytesPosition(22050);
    deck.setDeckMode(dj::DECK_MODE_EXTERNAL);
    // Half a second of input: a tone that steps up in level halfway.
    dj::global_settings.update([](dj::app_settings_values& v) { v.record_direct_mode = true; });
    deck.receiveSettingsChanged(SETTINGS_RECORD);
    deck.rollingBuffer()->recording.store(true);
    for (int b = 0; b < 86; ++b) {
        std::vector<float> block(512);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (b < 43 ? 0.2f : 0.6f) * float(std::sin(double(b * 256 + int(i / 2)) * 0.05));
        BassStream::TimeShiftRecordingDSP(0, 0, block.data(), 256, 2, &deck);
        QThread::msleep(1); // as a device hands its blocks over, a few milliseconds apart
    }
    QThread::msleep(100);
    deck.rollingBuffer()->recording.store(false);
    ASSERT_GT(deck.rollingBuffer()->getPseudoLength(), 0);
    rig.clear();
    ASSERT_TRUE(deck.play());
    rig.renderBlocks(44100);
    ASSERT_TRUE(rig.waitForReport(AUDIO_end_of_track));
    ASSERT_EQ(count(rig, AUDIO_end_of_track, 0), 1);
    for (const auto& r : rig.reports)
        if (r.property == AUDIO_end_of_track)
            EXPECT_EQ(r.value.toInt(), 1);
    const auto deckValues = rig.values(1);
    const auto stop = std::find(deckValues.begin(), deckValues.end(), AUDIO_stop);
    ASSERT_NE(stop, deckValues.end());
    EXPECT_EQ(*(stop - 1), AUDIO_pause);
    EXPECT_FALSE(deck.isPlaying());
    EXPECT_EQ(deck.getMixerBytesPosition(false), 0u);
    deck.setDeckMode(dj::DECK_MODE_PLAYER);
    EXPECT_TRUE(deck.isTrackLoaded());
    EXPECT_EQ(deck.getMixerBytesPosition(false), 22050u);
}
