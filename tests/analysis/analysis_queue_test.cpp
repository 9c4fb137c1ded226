// The analysis thread's queue, its counters, the order of its messages, stopping, and bad
// files.

#include "analysis_support.h"
#include "testkit/testkit.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace at;
using dj::audio::BassDetectBPMThread;

namespace {

// The channel and the flag are expected to come back with the results, which lets the tests tell
// which request a file was analysed for.
dj::stAnalyzeTracksPriority request(const QString& path, int priority, int channel = 0, bool flag = false)
{
    dj::stAnalyzeTracksPriority r;
    r.path = path;
    r.priority = dj::enAnalyzePriority(priority);
    r.channel = channel;
    r.overwrite = flag;
    return r;
}

// Paths in the order their files ended, whether finished (kind 2) or failed (kind 3). A file that
// was left early appears as an empty path.
std::vector<QString> finishedPaths(Collected& c)
{
    std::vector<QString> out;
    for (const auto& m : c.all())
        if (m.data.kind == 2 || m.data.kind == 3)
            out.push_back(m.data.path);
    return out;
}

struct Material {
    Files files;
    QString shortLoop(const QString& name, Encoder e = Encoder::Wav16)
    {
        return files.make(drumLoop(120, 12.0).audio, e, name);
    }
    QString longLoop(const QString& name) { return files.make(drumLoop(124, 60.0).audio, Encoder::Wav16, name); }
};

// Everything is queued before the thread starts, so the order depends on the queue alone and not
// on timing. Of two requests at priority 3 the later one is expected first.
TEST(AnalysisQueue, PriorityThreeGoesFirstAndAPathIsQueuedOnce)
{
    Material m;
    const QString one = m.shortLoop("one"), two = m.shortLoop("two"), three = m.shortLoop("three");
    BassDetectBPMThread thread({});
    Collected c;
    c.attach(thread);
    thread.UpdateTracksToAnalyze(request(one, 0, 0, true));
    thread.UpdateTracksToAnalyze(request(two, 3, 1));
    thread.UpdateTracksToAnalyze(request(three, 3, 2));
    // Asked again at a higher priority, a waiting path keeps its place and its request.
    thread.UpdateTracksToAnalyze(request(one, 3, 9));
    // Four requests but three entries: the repeated path added none.
    ASSERT_EQ(thread.queued().size(), 3);
    thread.startForWork(QThread::LowestPriority);
    ASSERT_TRUE(thread.wait(120000));
    EXPECT_EQ(finishedPaths(c), (std::vector<QString>{three, two, one}));

    // Per file: progress, the two tempo results, the key, then the finished message, all on
    // the request's channel and with its flag.
    std::lock_guard<std::mutex> lock(c.mutex);
    std::vector<QString> firstFile;
    for (size_t i = 0; i < c.order.size() && firstFile.size() < 64; ++i) {
        firstFile.push_back(c.order[i]);
        if (c.order[i] == "finished")
            break;
    }
    // Only leading progress messages are dropped. One arriving between the results would stay in
    // the list and fail the comparison.
    while (!firstFile.empty() && firstFile.front() == "progress")
        firstFile.erase(firstFile.begin());
    EXPECT_EQ(firstFile, (std::vector<QString>{"bpm", "beats", "key", "finished"}));
    // Channel 2 belongs to the file served first. The last message carries 0 from the first
    // request for its path, not 9 from the repeated one.
    EXPECT_EQ(c.channels.front(), 2);
    EXPECT_EQ(c.channels.back(), 0);
    ASSERT_EQ(c.bpm.size(), 3u);
    EXPECT_FALSE(c.bpm[0].flag);
    EXPECT_TRUE(c.bpm[2].flag) << "the first request's flag, not the later one's";
    EXPECT_EQ(c.bpm[0].path, three);
    EXPECT_EQ(c.keys[2].path, one);
}

TEST(AnalysisQueue, CountersFollowTheBatch)
{
    Material m;
    // A QSet has no fixed order, so the third file analysed need not be the long one. The test
    // therefore learns its path from the messages.
    QSet<dj::stAnalyzeTracksPriority> start;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        const QString p = i == 2 ? m.longLoop("long") : m.shortLoop(QString("s%1").arg(i));
        paths << p;
        start.insert(request(p, 0));
    }
    const QString added = m.shortLoop("added");
    BassDetectBPMThread thread(start);
    Collected c;
    c.attach(thread);
    // While the third file is read a request arrives: the batch is then three waiting plus it.
    std::atomic<bool> sent{false};
    // A lambda connected without a context object runs in the thread that emits, so the new
    // request arrives in the middle of the third file. The exchange sends it once, though many
    // messages may report file 3.
    QObject::connect(&thread, &BassDetectBPMThread::analyze_message, [&](dj::AUDIOEnum, int, QVariant v) {
        const auto d = v.value<dj::AudioAnalyzeData>();
        if (d.kind == 1 && d.current == 3 && !sent.exchange(true))
            thread.UpdateTracksToAnalyze(request(added, 0));
    });
    thread.startForWork(QThread::LowestPriority);
    ASSERT_TRUE(thread.wait(180000));

    std::vector<std::pair<int, int>> third;
    QString thirdPath;
    for (const auto& msg : c.messagesOfKind(1))
        if (msg.data.current == 3) {
            third.emplace_back(msg.data.current, msg.data.batchSize);
            thirdPath = msg.data.path;
        }
    // At least two messages are needed, because the first must show the batch of 5 and the last
    // the batch of 4.
    ASSERT_GE(third.size(), 2u) << "the first block and the end report progress";
    EXPECT_EQ(third.front().second, 5);
    EXPECT_EQ(third.back().second, 4);
    EXPECT_EQ(finishedPaths(c).size(), 6u);
    // Starting below 0 lets a first progress of 0 pass. Progress may repeat but not fall, and it
    // ends at 99.
    float last = -1;
    for (const auto& msg : c.messagesOfKind(1))
        if (msg.data.path == thirdPath) {
            EXPECT_GE(msg.data.progress, last);
            EXPECT_LE(msg.data.progress, 99.f);
            last = msg.data.progress;
        }
    EXPECT_EQ(last, 99.f);

    // Started again for one new file, the count begins at 1 of 1.
    Collected again;
    // A second collector sees only the messages of the second run, so the counts of the first
    // cannot mix in. The path was analysed before and is expected to be accepted again.
    again.attach(thread);
    thread.UpdateTracksToAnalyze(request(paths[0], 0));
    thread.startForWork(QThread::LowestPriority);
    ASSERT_TRUE(thread.wait(60000));
    const auto fin = again.messagesOfKind(2);
    ASSERT_FALSE(fin.empty());
    EXPECT_EQ(fin.back().data.current, 1);
    EXPECT_EQ(fin.back().data.batchSize, 1);
}

TEST(AnalysisQueue, StopLeavesTheFileWithoutResults)
{
    Material m;
    const QString longFile = m.longLoop("long");
    const QString next = m.shortLoop("next");
    BassDetectBPMThread thread({request(longFile, 3, 2)});
    Collected c;
    c.attach(thread);
    // Atomic because the analysis thread counts while the test thread waits on it.
    std::atomic<int> progress{0};
    // The first progress message holds the analysis until the stop has been asked for, so
    // the file cannot end first.
    QObject::connect(&thread, &BassDetectBPMThread::analyze_message, [&](dj::AUDIOEnum, int, QVariant v) {
        // Only the first message blocks. The handler runs in the analysis thread, so waiting here
        // holds the analysis itself; the time limit keeps a missing stop from hanging the test for
        // good.
        if (v.value<dj::AudioAnalyzeData>().kind == 1 && progress++ == 0)
            kt::waitFor([&] { return thread.m_stopRequest.load(); }, 30000);
    });
    thread.UpdateTracksToAnalyze(request(next, 0));
    thread.startForWork(QThread::LowestPriority);
    // Makes sure the long file is in hand before the stop, otherwise the test would only cover
    // stopping an idle queue.
    ASSERT_TRUE(kt::waitFor([&] { return progress.load() > 0; }, 60000));
    thread.stop();
    // Checked directly after stop(), without a wait, so stop() has to return with the thread
    // already ended and the waiting file dropped. The channel of the interrupted request stays
    // readable.
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.queued().isEmpty());
    EXPECT_EQ(thread.GetCurrentChannel(), 2);
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        EXPECT_TRUE(c.bpm.empty());
        EXPECT_TRUE(c.keys.empty());
    }
    const auto fin = c.messagesOfKind(2);
    // A stop sends a single closing message with an empty path and progress 100, and no error
    // message, so a listener can end its display without taking the file as analysed.
    ASSERT_EQ(fin.size(), 1u);
    EXPECT_TRUE(fin[0].data.path.isEmpty());
    EXPECT_EQ(fin[0].data.progress, 100.f);
    EXPECT_TRUE(c.messagesOfKind(3).empty());

    // Started without clearing the stop request, it takes nothing from its queue.
    thread.UpdateTracksToAnalyze(request(next, 0));
    thread.start();
    ASSERT_TRUE(thread.wait(10000));
    // The request stays queued and no second closing message is sent.
    EXPECT_EQ(thread.queued().size(), 1);
    EXPECT_EQ(c.messagesOfKind(2).size(), 1u);
}

TEST(AnalysisQueue, LeavingTheFileKeepsTheStreamWithItsReader)
{
    // The slot only asks the analysis to leave: the file in hand ends without results or
    // a finished message of its own, and the queue goes on.
    Material m;
    const QString longFile = m.longLoop("long");
    const QString next = m.shortLoop("next");
    BassDetectBPMThread thread({request(longFile, 3)});
    thread.UpdateTracksToAnalyze(request(next, 0));
    Collected c;
    c.attach(thread);
    std::atomic<bool> asked{false};
    QObject::connect(&thread, &BassDetectBPMThread::analyze_message, [&](dj::AUDIOEnum, int, QVariant v) {
        const auto d = v.value<dj::AudioAnalyzeData>();
        // The slot is found by name at run time, so the string must match its spelling exactly; a
        // mismatch would compile and let the long file finish. The direct connection runs it in
        // the analysis thread, in the middle of the file. The exchange keeps it to one call.
        if (d.kind == 1 && d.path == longFile && !asked.exchange(true))
            QMetaObject::invokeMethod(&thread, "stop_thread_recieved", Qt::DirectConnection);
    });
    thread.startForWork(QThread::LowestPriority);
    ASSERT_TRUE(thread.wait(120000));
    // The abandoned file leaves an entry with an empty path in its place, ahead of the next file.
    EXPECT_EQ(finishedPaths(c), (std::vector<QString>{QString(), next}));
    std::lock_guard<std::mutex> lock(c.mutex);
    ASSERT_EQ(c.bpm.size(), 1u);
    EXPECT_EQ(c.bpm[0].path, next);
}

// Covers the moment when a thread has emptied its queue but has not ended yet. A request made then
// must not be left lying until somebody starts the thread again.
TEST(AnalysisQueue, WorkQueuedAsTheThreadLeavesIsServed)
{
    Material m;
    const QString first = m.shortLoop("first"), late = m.shortLoop("late");
    BassDetectBPMThread thread({request(first, 3)});
    Collected c;
    c.attach(thread);
    WhenLeaving leaving(thread, [&] {
        thread.UpdateTracksToAnalyze(request(late, 0));
        thread.startForWork(QThread::LowestPriority);
    });
    thread.startForWork(QThread::LowestPriority);
    // Waits for the two results instead of the thread, because a wait on the thread could return
    // after the first run, before the second has begun.
    ASSERT_TRUE(kt::waitFor([&] { return finishedPaths(c).size() == 2; }, 60000));
    thread.wait(60000);
    EXPECT_EQ(finishedPaths(c), (std::vector<QString>{first, late}));
}

TEST(AnalysisQueue, AFileOfWholeBlocksEndsNormally)
{
    Files files;
    Audio a = drumLoop(120, 10.0).audio;
    // Two values per frame. The data then ends exactly on a block edge, so the end of the file is
    // met without a short last block.
    a.data.resize(size_t(4096 * 100) * 2); // exactly 100 blocks
    for (Encoder e : {Encoder::Wav16, Encoder::AiffSox}) {
        // An encoder that is not available here is skipped and does not fail the test.
        if (!canEncode(e))
            continue;
        const QString path = files.make(a, e, "blocks");
        const Analysis r = analyzeFile(path);
        EXPECT_TRUE(r.finished) << nameOf(e).toStdString();
        EXPECT_FALSE(r.error) << nameOf(e).toStdString();
        EXPECT_TRUE(r.haveBpm);
    }
}

TEST(AnalysisQueue, BadFilesArePassedOverOrEndWithTheErrorMessage)
{
    Files files;
    const QString good = files.make(drumLoop(120, 8.0).audio, Encoder::Mp3Lame, "good");
    ASSERT_FALSE(good.isEmpty());
    QFile src(good);
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray bytes = src.readAll();
    // Writes the bytes and returns the path, so that the calls can stand directly in the list of
    // bad files.
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(files.path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    QByteArray random(200000, 0);
    // Made by a formula, so each run tests the same bytes: index 1 gives 7919 & 0xFF = 239. The
    // largest product, about 1.58 billion, still fits an int.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + (i >> 3) * 31) & 0xFF);
    // The length is passed explicitly because the literal contains zero bytes, where a plain C
    // string would end.
    QByteArray hugeTag("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10); // claims 256 MB
    hugeTag += bytes.left(4096);
    // The first entry is only a path and is never written, so that file does not exist.
    const QStringList bad = {
        files.path("missing.mp3"),
        write("empty.mp3", {}),
        write("random.mp3", random),
        write("random.wav", random),
        write("header.wav", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16)),
        write("hugetag.mp3", hugeTag),
    };
    QSet<dj::stAnalyzeTracksPriority> set;
    for (const QString& p : bad)
        set.insert(request(p, 0));
    BassDetectBPMThread thread(set);
    Collected c;
    c.attach(thread);
    thread.startForWork(QThread::LowestPriority);
    ASSERT_TRUE(thread.wait(60000)) << "bad files end in bounded time";
    // A file that does not open is passed over without a word; one that opens and then
    // fails ends with the error message. None finishes, none has results.
    for (const auto& msg : c.messagesOfKind(3)) {
        // Which bad files open is left to the reader, so the loop checks the form of each error
        // message and not how many there are.
        EXPECT_TRUE(bad.contains(msg.data.path)) << msg.data.path.toStdString();
        EXPECT_EQ(msg.data.message.text, QString("Error analyzing %1 ...").arg(msg.data.path));
        EXPECT_EQ(int(msg.data.message.code), 4);
        EXPECT_EQ(msg.data.message.priority, 50);
    }
    for (const auto& msg : c.messagesOfKind(2))
        EXPECT_FALSE(bad.contains(msg.data.path)) << msg.data.path.toStdString();
    for (const auto& msg : c.messagesOfKind(3))
        EXPECT_NE(msg.data.path, files.path("missing.mp3")) << "a missing file is passed over";
    std::lock_guard<std::mutex> lock(c.mutex);
    // Holds for the whole batch: no bad file may produce a tempo.
    EXPECT_TRUE(c.bpm.empty());

    // A file cut short is analysed as far as it goes and reported as what it is: either a
    // whole (shorter) file, or an error without results.
    const QString cut = write("cut.mp3", bytes.left(bytes.size() / 2));
    const Analysis r = analyzeFile(cut);
    // Exactly one of the two must be true, so a cut file can neither end silently nor report both
    // outcomes.
    EXPECT_NE(r.finished, r.error);
    if (r.error) {
        EXPECT_FALSE(r.haveBpm);
    }
}

} // namespace
