// The library's roads through the real threads: tags read into the stored record, analysis
// results into the record and the database (still there after a restart), the check job
// that reads tags and queues analyses, and the "acid" tempo of a WAV file.

#include "analysis_support.h"
#include "testkit/testkit.h"
#include "library_support.h"

#include "app/Track.h"

#include <QFile>
#include <gtest/gtest.h>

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

TEST(LibraryRoad, AnAcidTempoCountsOnlyFromFortyToThreeHundred)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    const std::pair<float, QString> cases[] = {{128.f, "128"}, {1e30f, ""}, {12.f, ""}, {300.f, "300"}};
    int n = 0;
    for (const auto& [tempo, text] : cases) {
        const QString path = lt::makeAcidWav(lib.music() + QString("/acid%1.wav").arg(n++), tempo);
        TrackPtr t = stored(db, path);
        t->columns[Bpm] = "";
        db->GetMediaInfo(path, false, 1, dj::enPriorityHigh);
        EXPECT_EQ(column(t, Bpm), text) << tempo;
    }
    db->StopAnalyze();
}

} // namespace
