// The library's roads through the real threads: tags read into the stored record, analysis
// results into the record and the database (still there after a restart), the check job
// that reads tags and queues analyses, the "acid" tempo of a WAV file, and paths of an
// imported database that name a device or a FIFO, which no library thread ever reads.

#include "analysis_support.h"
#include "testkit/testkit.h"
#include "library_support.h"

#include "app/Track.h"

#include <QFile>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

using namespace at;
using namespace dj::dbase;

namespace {

QString taggedLoop(const QString& path, const QString& title, const char* bpm)
{
    if (!encode(drumLoop(124, 20.0).audio, Encoder::Mp3Lame, path))
        return {};
    TagLib::MPEG::File f(QFile::encodeName(path).constData());
    TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);
    tag->setTitle(TagLib::String(title.toUtf8().constData(), TagLib::String::UTF8));
    tag->setArtist("Road Artist");
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TBPM", TagLib::String::Latin1);
    frame->setText(bpm);
    tag->addFrame(frame);
    f.save();
    return path;
}

TrackPtr stored(VPlaylistDatabase* db, const QString& path)
{
    TrackPtr t(new Track(QFileInfo(path), false, false));
    db->m_allTracksInsert(path, t);
    return t;
}

QString column(const TrackPtr& t, int c)
{
    QMutexLocker lock(&t->mutex);
    return t->columns[c];
}

TEST(LibraryRoad, TagsAndAnalysisReachTheRecordAndSurviveARestart)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    const QString path = taggedLoop(lib.music() + "/road.mp3", QString::fromUtf8("Caf\xc3\xa9 Road"), "124");
    ASSERT_FALSE(path.isEmpty());
    TrackPtr t = stored(db, path);
    t->columns[Key] = "";

    db->ProcessTracks({path}, false);
    ASSERT_TRUE(kt::waitFor([&] { return column(t, Title) == QString::fromUtf8("Caf\xc3\xa9 Road"); }, 60000));
    EXPECT_EQ(column(t, Artist), "Road Artist");
    EXPECT_EQ(column(t, Bpm), "124");
    EXPECT_TRUE(t->tagsLoaded);

    db->AnalyzeTrack(path, 124.f, 0, dj::enPriorityHigh);
    ASSERT_TRUE(kt::waitFor(
        [&] {
            QMutexLocker lock(&t->mutex);
            return !t->columns[Key].isEmpty() && !t->beats.isEmpty() && t->maxValGain != -9999.0f;
        },
        60000));
    const int beats = [&] {
        QMutexLocker lock(&t->mutex);
        return int(t->beats.size());
    }();
    EXPECT_GT(beats, 30);
    const float gain = t->maxValGain;
    EXPECT_LT(gain, 0.f);
    EXPECT_GT(gain, -30.f);

    lib.reopen();
    TrackPtr again = lib.db()->m_allTracksValue(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(column(again, Title), QString::fromUtf8("Caf\xc3\xa9 Road"));
    EXPECT_NEAR(column(again, Bpm).toDouble(), 124.0, 124.0 * 0.02);
    EXPECT_FALSE(column(again, Key).isEmpty());
    EXPECT_FLOAT_EQ(again->maxValGain, gain);
    EXPECT_FALSE(again->beats.isEmpty());
}

TEST(LibraryRoad, TheCheckJobReadsTagsAndKeepsWhatItCannotRead)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    const QString tagged = taggedLoop(lib.music() + "/tagged.mp3", "Job Title", "126");
    const QString broken = lt::makeFile(lib.music() + "/broken.mp3", 3000);
    TrackPtr a = stored(db, tagged), b = stored(db, broken);
    b->columns[Title] = "Kept title";
    b->columns[Artist] = "Kept artist";
    QStringList list = {tagged, broken};
    db->AnalizeJob(&list);
    EXPECT_EQ(column(a, Title), "Job Title");
    EXPECT_EQ(column(a, Bpm), "126");
    EXPECT_NEAR(column(a, Length).toDouble(), 20.0, 0.1);
    EXPECT_EQ(column(b, Title), "Kept title");
    EXPECT_EQ(column(b, Artist), "Kept artist");
    // Both were queued; the job waits until the analysis thread has gone through them.
    ASSERT_TRUE(kt::waitFor([&] { return !db->JobStarted(); }, 60000));
    QMutexLocker lock(&a->mutex);
    EXPECT_FALSE(a->beats.isEmpty());
}

// Any positive ACID tempo becomes the record's BPM; a huge one makes no beat grid (the grid's
// own bound) and the load goes on; a record without a BPM gets no grid.
TEST(LibraryRoad, AnyPositiveAcidTempoIsTakenAndAHugeOneMakesNoGrid)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    const std::pair<float, QString> cases[] = {{128.f, "128"}, {1e30f, "1e+30"}, {12.f, "12"}, {320.f, "320"},
                                               {0.f, ""}, {-5.f, ""}, {std::nanf(""), ""}};
    int n = 0;
    for (const auto& [tempo, text] : cases) {
        const QString path = lt::makeAcidWav(lib.music() + QString("/acid%1.wav").arg(n++), tempo);
        TrackPtr t = stored(db, path);
        t->columns[Bpm] = "";
        t->columns[Length] = "10";
        const dj::AUDIOTrackInfo info = db->GetMediaInfo(path, false, 1, dj::enPriorityHigh);
        EXPECT_EQ(column(t, Bpm), text) << tempo;
        if (tempo == 1e30f || !(tempo > 0))
            EXPECT_TRUE(info.beats.isEmpty()) << "no grid without a usable BPM: " << tempo;
    }
    db->StopAnalyze();
}

// A record may name any path: an imported library database brings devices and FIFOs
// as track files and as cover pictures. Reading /dev/zero never ends (TagLib spins, a
// picture read eats memory) and opening a FIFO waits for a writer, so a thread that did
// either would never end and quitting would hang. Each road gives its answer at once.
TEST(LibraryRoad, PathsOfDevicesAndFifosFromAnImportedDatabaseAreNeverRead)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    const QString fifo = lib.home() + "/pipe.mp3";
    const QString fifoCover = lib.home() + "/pipe.jpg";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoCover).constData(), 0600), 0);
    const QString real = taggedLoop(lib.music() + "/real.mp3", "Real", "124");
    const QString real2 = lib.music() + "/real2.mp3";
    ASSERT_TRUE(QFile::copy(real, real2));
    const QString other = lib.home() + "/other.db";
    {
        lt::RawDb raw(other);
        raw.createLibraryTables();
        const std::pair<QString, QString> rows[] = {
            {"/dev/zero", ""}, {fifo, ""}, {real, "/dev/zero"}, {real2, fifoCover}};
        for (const auto& [path, cover] : rows)
            raw.exec(QStringLiteral("INSERT INTO tracks (title, bpm, absolutepath, coverimage, length, tags_read) "
                                    "VALUES ('t', 120, '%1', '%2', 10, 0)")
                         .arg(path, cover));
    }
    // Whatever a test without the mend left waiting on a FIFO is let go at the end.
    struct Unblock {
        QStringList fifos;
        ~Unblock()
        {
            for (const QString& f : fifos) {
                const int fd = ::open(QFile::encodeName(f).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    } unblock{{fifo, fifoCover}};

    QElapsedTimer timer;
    timer.start();
    // A FIFO offered as the database to import is not opened.
    EXPECT_EQ(db->mergeLocalDatabase(fifo), 0);
    ASSERT_EQ(db->mergeLocalDatabase(other), 4);
    const QStringList paths = {"/dev/zero", fifo, real, real2};

    // Tags: the tag thread goes through all four and ends.
    db->ProcessTracks(paths, false);
    TrackPtr realTrack = db->m_allTracksValue(real);
    ASSERT_TRUE(realTrack);
    EXPECT_TRUE(kt::waitFor([&] { return column(realTrack, Title) == "Real"; }, 20000));
    // The check job reads tags on its own thread.
    QStringList list = paths;
    db->AnalizeJob(&list);
    EXPECT_TRUE(kt::waitFor([&] { return !db->JobStarted(); }, 20000));

    // Covers: one answer per request, "no cover" for the device and the FIFO.
    QList<QPair<QString, QSize>> answers;
    QObject::connect(db, &VPlaylistDatabase::updateCoverForTrack,
                     [&](QString path, QSize size, QVariant) { answers.append({path, size}); });
    for (const QString& p : paths)
        db->ProcessTracksCover(db->m_allTracksValue(p), QSize(32, 32), QVariant(p));
    EXPECT_TRUE(kt::waitFor([&] { return answers.size() == 4; }, 20000)) << answers.size();
    for (const auto& a : answers)
        EXPECT_EQ(a.second, QSize(0, 0)) << a.first.toStdString();

    // A deck's question for the media information of each (the ACID tempo of a WAV).
    for (const QString& p : paths) {
        const dj::AUDIOTrackInfo info = db->GetMediaInfo(p, false, 1, dj::enPriorityHigh);
        EXPECT_EQ(info.path, p);
    }
    EXPECT_LT(timer.elapsed(), 30000);
    for (const QString& p : {fifo, fifoCover}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    db->StopAnalyze();
}

} // namespace
