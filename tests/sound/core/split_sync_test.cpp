// Splits (shared source pull, bounded buffer, channel maps) and syncs (end, position,
// removal, stall) on the manual-clock engine.

#include "core_support.h"
#include "testkit/audio_fixtures.h"

#include <QTemporaryDir>

#include <chrono>
#include <thread>

using namespace snd;

namespace {

// Drives the engine by hand: the tests pull frames with getData or renderNull and compare the
// result with counts worked out beforehand. The split tests read one source through several
// handles and check that it is pulled once, that unread data is kept up to a limit and that
// channels can be picked or swapped; a push stream is checked alongside them. The sync tests
// register logSync with a SyncLog, then read a channel or unplug the null device and look at the
// log. The end and position callbacks run inside getData, but the stall callback comes from
// another thread, so that test has to wait for it.
class Splits : public ct::ManualEngine {};
class Syncs : public ct::ManualEngine {};

// Adds frames, not samples, so the total does not depend on the channel count. The user pointer
// must be an int64_t.
void countFrames(Handle, Handle, float*, int frames, int, void* user)
{
    *static_cast<int64_t*>(user) += frames;
}

TEST_F(Splits, EverySplitSeesTheSameFramesFromOneSourcePull)
{
    ct::SineState sine;
    Handle src = createStream(rate, 2, ct::sineProc, &sine);
    Handle deck = createMixer(rate, 2);
    ASSERT_TRUE(mixerAddSource(deck, src));
    int64_t deckFrames = 0, splitAFrames = 0;
    ASSERT_NE(addDsp(deck, countFrames, &deckFrames, 0), 0u);
    Handle a = createSplit(deck), b = createSplit(deck);
    ASSERT_NE(a, 0u);
    ASSERT_NE(addDsp(a, countFrames, &splitAFrames, -50000), 0u);
    std::vector<float> fa(256 * 2), fb(256 * 2);
    // Reading a pulls 256 new frames through the deck, and b then gets the same frames from what
    // was kept. If b pulled the source again, deckFrames would reach 2048 instead of 4 * 256 =
    // 1024, and the sine would have moved on between fa and fb.
    for (int block = 0; block < 4; ++block) {
        ASSERT_EQ(getData(a, fa.data(), 256), 256);
        ASSERT_EQ(getData(b, fb.data(), 256), 256);
        ASSERT_EQ(fa, fb) << "block " << block;
    }
    EXPECT_EQ(deckFrames, 1024);   // the source's chain ran once per source block
    EXPECT_EQ(splitAFrames, 1024); // the split's own chain ran when that split was read
    ChannelInfo info;
    ASSERT_TRUE(channelInfo(a, info));
    EXPECT_EQ(info.kind, ChannelKind::Split);
    EXPECT_EQ(info.rate, rate);
    EXPECT_TRUE(info.flags & FlagDecode);
}

TEST_F(Splits, LaggingSplitKeepsAtMostOneSecond)
{
    ct::SineState sine;
    Handle src = createStream(rate, 2, ct::sineProc, &sine);
    // Both splits exist before the first read, so the one left unread gathers what the other
    // pulls.
    Handle reader = createSplit(src), lagging = createSplit(src);
    std::vector<float> buf(1000 * 2);
    std::vector<float> all;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(getData(reader, buf.data(), 1000), 1000);
        all.insert(all.end(), buf.begin(), buf.end());
    }
    EXPECT_EQ(splitAvailable(lagging), 10000);
    EXPECT_EQ(splitAvailable(reader), 0);
    // This brings the total to 60000 frames. The checks need a rate between 10000, which must
    // still fit in the buffer, and 60000, which must overflow it.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(getData(reader, buf.data(), 1000), 1000);
        all.insert(all.end(), buf.begin(), buf.end());
    }
    EXPECT_EQ(splitAvailable(lagging), rate); // bounded
    // It lost its oldest data and goes on with the most recent second.
    ASSERT_EQ(getData(lagging, buf.data(), 1000), 1000);
    // Index of the oldest sample still kept, two samples to a frame: at a rate of 44100, frame
    // 60000 - 44100 = 15900, which is sample 31800.
    const size_t from = (60000 - size_t(rate)) * 2;
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), all.begin() + from));
    // -1 marks a channel that is not a split; a split with nothing waiting gives 0, as the reader
    // did.
    EXPECT_EQ(splitAvailable(src), -1);
}

TEST_F(Splits, ChannelMapsPickSourceChannels)
{
    ct::ConstState cs{{0.25f, 0.5f}};
    Handle src = createStream(rate, 2, ct::constProc, &cs);
    // A map names the source channel for each output channel: {1} gives a mono split of the 0.5
    // side, {1, 0} a stereo one with the sides exchanged.
    Handle right = createSplit(src, {1}), swapped = createSplit(src, {1, 0});
    ASSERT_NE(right, 0u);
    // The source has channels 0 and 1, so 2 is out of range and no handle is made.
    EXPECT_EQ(createSplit(src, {2}), 0u);
    EXPECT_EQ(lastError(), Error::IllegalParameter);
    float r[64], s[128];
    ASSERT_EQ(getData(right, r, 64), 64);
    ASSERT_EQ(getData(swapped, s, 64), 64);
    EXPECT_FLOAT_EQ(r[63], 0.5f);
    EXPECT_FLOAT_EQ(s[126], 0.5f);
    EXPECT_FLOAT_EQ(s[127], 0.25f);
    // A freed source ends its splits; the splits stay valid handles.
    ASSERT_TRUE(freeChannel(src));
    EXPECT_EQ(getData(right, r, 64), -1);
    EXPECT_TRUE(freeChannel(right));
}

TEST_F(Splits, PushStreamPlaysWhatWasPutThenNothing)
{
    Handle p = createPushStream(rate, 2);
    std::vector<float> data(1000 * 2, 0.5f);
    EXPECT_EQ(putData(p, data.data(), 1000), 1000);
    Handle m = createMixer(rate, 2);
    ASSERT_TRUE(mixerAddSource(m, p));
    std::vector<float> buf(1024 * 2);
    // The mixer fills the whole block: 1000 frames of data, then 24 of silence. The push stream's
    // position counts just the 1000 it really gave.
    ASSERT_EQ(getData(m, buf.data(), 1024), 1024);
    EXPECT_FLOAT_EQ(buf[999 * 2], 0.5f);
    EXPECT_FLOAT_EQ(buf[1000 * 2], 0.f);
    EXPECT_EQ(channelPosition(p), 1000);
    EXPECT_EQ(channelLength(p), 1000);
    ASSERT_EQ(getData(m, buf.data(), 1024), 1024); // drained: silence, not ended
    EXPECT_EQ(isActive(p), Active::Stopped);
    // Rewind empties the queue; new data plays from 0.
    EXPECT_EQ(putData(p, data.data(), 500), 500);
    ASSERT_TRUE(setChannelPosition(p, 0));
    EXPECT_EQ(channelPosition(p), 0);
    std::vector<float> other(300 * 2, -0.25f);
    // The 500 frames queued before the rewind hold 0.5, so reading -0.25 at the start shows they
    // were dropped, not played first.
    EXPECT_EQ(putData(p, other.data(), 300), 300);
    ASSERT_EQ(getData(m, buf.data(), 1024), 1024);
    EXPECT_FLOAT_EQ(buf[0], -0.25f);
    EXPECT_FLOAT_EQ(buf[300 * 2], 0.f);
    EXPECT_EQ(channelPosition(p), 300);
    // A mixer takes no pushed data.
    EXPECT_EQ(putData(m, data.data(), 10), -1);
}

struct SyncLog {
    std::atomic<int> fired{0};
    std::atomic<int64_t> data{-1};
    // A plain member, as are atCall and call: it may be read from another thread only after fired
    // has been seen to go up.
    std::thread::id thread;
    int atCall = -1;
    // Optional read counter of the test; its value is copied to atCall when the sync fires. Left
    // null, atCall stays -1.
    int* call = nullptr;
};
void logSync(Handle, Handle, int64_t data, void* user)
{
    auto* l = static_cast<SyncLog*>(user);
    l->thread = std::this_thread::get_id();
    l->data = data;
    if (l->call)
        l->atCall = *l->call;
    // Counted last, so that a thread that sees the new count also sees the fields written above.
    l->fired++;
}

// Writes a stereo ramp that repeats every 100 frames, the same on both sides. Gives a null string
// on failure, which callers catch with isEmpty().
QString makeWav(QTemporaryDir& dir, int frames, int rate)
{
    std::vector<float> d(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        d[size_t(i) * 2] = d[size_t(i) * 2 + 1] = float(i % 100) / 200.f;
    const QString path = dir.filePath("s.wav");
    return kt::writeTestWav(path, d, rate, 2, true) ? path : QString();
}

TEST_F(Syncs, EndAndPositionFireInsideGetDataOnTheCaller)
{
    QTemporaryDir dir;
    const QString path = makeWav(dir, 10000, rate);
    ASSERT_FALSE(path.isEmpty());
    Handle f = openFile(path.toStdString(), true);
    ASSERT_NE(f, 0u) << int(lastError());
    int call = 0;
    SyncLog end, pos, removed;
    pos.call = &call;
    ASSERT_NE(setSync(f, SyncType::End, 0, false, logSync, &end), 0u);
    ASSERT_NE(setSync(f, SyncType::Position, 5000, false, logSync, &pos), 0u);
    Handle gone = setSync(f, SyncType::Position, 100, false, logSync, &removed);
    ASSERT_TRUE(removeSync(f, gone));
    EXPECT_FALSE(removeSync(f, gone));
    std::vector<float> buf(1024 * 2);
    int64_t total = 0, r;
    // call goes up after a read returns, so a callback sees the number of finished reads. Frame
    // 5000 falls in the fifth read, when call is 4. The file takes nine reads of 1024 and one of
    // 784, and the next returns -1.
    while ((r = getData(f, buf.data(), 1024)) > 0) {
        ++call;
        total += r;
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(lastError(), Error::Ended);
    EXPECT_EQ(total, 10000);
    EXPECT_EQ(end.fired.load(), 1);
    EXPECT_EQ(end.data.load(), 10000);
    EXPECT_EQ(end.thread, std::this_thread::get_id());
    EXPECT_EQ(pos.fired.load(), 1);
    EXPECT_EQ(pos.data.load(), 5000);
    EXPECT_EQ(pos.atCall, 4); // in the block holding frames 4096..5119
    EXPECT_EQ(removed.fired.load(), 0);
    // More reads past the end do not fire again; a seek re-arms both.
    getData(f, buf.data(), 1024);
    EXPECT_EQ(end.fired.load(), 1);
    ASSERT_TRUE(setChannelPosition(f, 4000));
    // The first block now covers frames 4000 to 5023, so it crosses 5000 again, and the loop runs
    // on to the end for the second end sync.
    while (getData(f, buf.data(), 1024) > 0) {
    }
    EXPECT_EQ(end.fired.load(), 2);
    EXPECT_EQ(pos.fired.load(), 2);
    EXPECT_FALSE(setChannelPosition(f, 10001));
    EXPECT_EQ(lastError(), Error::Position);
}

TEST_F(Syncs, OnceSyncFiresOnlyOnce)
{
    ct::ConstState cs{{0.1f, 0.1f}};
    Handle s = createStream(rate, 2, ct::constProc, &cs);
    SyncLog once;
    ASSERT_NE(setSync(s, SyncType::Position, 10, true, logSync, &once), 0u);
    std::vector<float> buf(64 * 2);
    getData(s, buf.data(), 64);
    // Going back to 0 makes the next read cross frame 10 a second time; a sync that was not set to
    // fire once would count 2.
    setChannelPosition(s, 0);
    cs.produced = 0;
    getData(s, buf.data(), 64);
    EXPECT_EQ(once.fired.load(), 1);
    EXPECT_EQ(setSync(s, SyncType::Stall, 0, false, logSync, &once), 0u); // decode channels do not stall
}

TEST_F(Syncs, StallFiresOnUnplugAndResumeOnReplug)
{
    Handle out = createOutputMixer(device, 0);
    ASSERT_TRUE(play(out));
    SyncLog stall;
    ASSERT_NE(setSync(out, SyncType::Stall, 0, false, logSync, &stall), 0u);
    std::atomic<int> listChanges{0};
    int id = addDeviceListener([&](DeviceEvent e, int) {
        if (e == DeviceEvent::ListChanged)
            listChanges++;
    });
    // Polls for about two seconds, then tests once more. It gives false instead of hanging when
    // the notice never comes.
    auto waitFor = [](auto pred) {
        for (int i = 0; i < 200 && !pred(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pred();
    };
    setNullPresent(false);
    ASSERT_TRUE(waitFor([&] { return stall.fired.load() == 1; }));
    // The stall sync's data is 1 when the device goes and 0 when it is back.
    EXPECT_EQ(stall.data.load(), 1);
    EXPECT_NE(stall.thread, std::this_thread::get_id());
    EXPECT_EQ(isActive(out), Active::Stalled);
    EXPECT_FALSE(isOutputDevicePresent("null"));
    EXPECT_EQ(renderNull(256), 0);
    setNullPresent(true);
    ASSERT_TRUE(waitFor([&] { return stall.fired.load() == 2; }));
    EXPECT_EQ(stall.data.load(), 0);
    EXPECT_TRUE(isOutputDevicePresent("Null output"));
    // One change for the unplug and one for the replug. They are waited for separately, as the
    // list notice need not come with the sync.
    EXPECT_TRUE(waitFor([&] { return listChanges.load() == 2; })) << listChanges.load();
    // The listener holds listChanges by reference, so it must go before that variable does.
    removeDeviceListener(id);
    EXPECT_EQ(renderNull(256), 256);
}

} // namespace
