// The waveform buffers announced again after a pitch change (new waveform colours while the
// scan runs): the record keeps the track's own length and never names more blocks than the
// buffers were made with, at any pitch and with key lock on or off.

#include "deckobj_support.h"

#include "app/bus/audiotypes.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace deckobj;
using namespace dj;

namespace {

std::vector<dj::AUDIOLength> lengths(const DeckRig& rig)
{
    std::vector<dj::AUDIOLength> out;
    for (const Report& r : rig.reports)
        if (r.property == AUDIO_track_length && r.channel == 1)
            out.push_back(r.value.value<dj::AUDIOLength>());
    return out;
}

} // namespace

TEST(DeckWaveform, ReannouncedBuffersKeepTheTracksOwnLength)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Music long enough that its scan (which pauses every 0.2 s of audio) is still running
    // when the colours change; mono at a low rate keeps the file small.
    const QString path = dir.path() + "/music.wav";
    kt::AudioFixtureShape shape;
    shape.seconds = 1200.0;
    shape.rate = 8000;
    shape.channels = 1;
    shape.signal = kt::AudioSignal::Music;
    ASSERT_TRUE(kt::makeAudioFixture(kt::AudioFormat::Wav16, path, shape));

    struct Case {
        float pitch;
        bool keyLock;
    };
    for (const Case c : {Case{8.0f, false}, Case{8.0f, true}, Case{-16.0f, false}, Case{50.0f, true}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " key lock " << c.keyLock);
        DeckRig rig;
        rig.deck().setKeylock(c.keyLock);
        // Opened as a load opens it; the colours change right after, while the scan runs.
        dj::AUDIOTrackInfo info;
        info.path = path;
        ASSERT_TRUE(rig.deck().OpenStream(path, info));
        const std::vector<dj::AUDIOLength> first = lengths(rig);
        ASSERT_FALSE(first.empty());
        const dj::AUDIOLength made = first.front();
        ASSERT_NEAR(made.length, 1200.0, 0.05);
        ASSERT_GT(made.blocks, 100000);

        rig.deck().setPitch(c.pitch, true);
        rig.clear();
        rig.deck().reAnalyzePeaks();
        ASSERT_TRUE(rig.waitForData());
        rig.pump(20);
        const std::vector<dj::AUDIOLength> again = lengths(rig);
        ASSERT_FALSE(again.empty()) << "the scan was still running: the buffers are announced again";
        for (const dj::AUDIOLength& l : again) {
            EXPECT_DOUBLE_EQ(l.length, made.length) << "the track's own length, not the stretched one";
            EXPECT_EQ(l.blocks, made.blocks);
            EXPECT_EQ(l.peaks.data(), made.peaks.data()) << "the same buffers";
            EXPECT_TRUE(l.ready);
        }

        // A state refresh announces the same buffers the same way.
        rig.clear();
        rig.deck().sendProperties();
        const std::vector<dj::AUDIOLength> refreshed = lengths(rig);
        ASSERT_FALSE(refreshed.empty());
        EXPECT_LE(refreshed.back().blocks, made.blocks);
        EXPECT_DOUBLE_EQ(refreshed.back().length, made.length);
    }
}
