/*
 * Checks the track record, which keeps its data as texts in numbered columns and derives the rest
 * from them: sort keys, numbers, stored paths, the beat grid and the analysed flag. Tests either
 * fill a column by hand and call one method, or let the record read a real file in a temporary
 * home. The stored path forms and the beat grid have the most edge cases and are covered by tables
 * of examples.
 */
#include <gtest/gtest.h>

#include "app/FileUtils.h"
#include "app/Track.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <QVariant>

using namespace dj::dbase;

namespace {
// Does not create folders, so the target folder has to exist before the call.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(StoreTrack, EmptyRecordHasPlaceholdersAndDefinedGridValues)
{
    Track t(true);
    EXPECT_EQ(t.columns.size(), 28);
    EXPECT_EQ(t.getTitle(), "no title");
    EXPECT_EQ(t.getArtist(), "unknown artist");
    EXPECT_EQ(t.getComment(), "unknown comment");
    EXPECT_TRUE(t.columns[Bpm].isEmpty());
    EXPECT_TRUE(t.IsTrackInDB());
    EXPECT_EQ(t.timeSignature, 4);
    EXPECT_EQ(t.bpmOffset, 0.0);
    EXPECT_EQ(t.maxValGain, -9999.0f);
    // An empty key column reads as -1, which keeps 0 free as a real key.
    EXPECT_EQ(t.getKey(), -1);
    EXPECT_FALSE(t.getTime().isValid());
}

TEST(StoreTrack, SetFilenameFillsPathAndFileColumns)
{
    kt::TempHome home;
    QDir(home.path()).mkpath("Music/Set");
    const QString path = home.path() + "/Music/Set/My.Song.MP3";
    writeFile(path, QByteArray(1234, 'x'));

    Track t(QFileInfo(path), false, false);
    EXPECT_EQ(t.columns[AbsolutePath], path);
    EXPECT_EQ(t.columns[FilePath], home.path() + "/Music/Set");
    EXPECT_EQ(t.columns[FileName], "My.Song.MP3");
    // The title is the file name without its last suffix, so the dot inside My.Song stays. The
    // type column keeps the suffix in the case it was written in.
    EXPECT_EQ(t.columns[Title], "My.Song");
    EXPECT_EQ(t.columns[FileType], "MP3");
    EXPECT_EQ(t.columns[FileSize], "1234");
    EXPECT_EQ(t.columns[PlayCount], "0");
    EXPECT_TRUE(t.columns[Artist].isEmpty());
    EXPECT_FALSE(t.isSample);
    EXPECT_FALSE(t.IsTrackInDB());
    // Sort keys are the texts' own times, so sorting agrees with what is shown.
    EXPECT_EQ(t.sortKeys[FirstSeen],
              QDateTime::fromString(t.columns[FirstSeen], Qt::TextDate).toMSecsSinceEpoch());
    EXPECT_GT(t.sortKeys[FileDate], 0);
    EXPECT_EQ(t.sortKeys[LastPlayed], 0);
    EXPECT_EQ(t.getFilename().filePath(), path);

    const auto before = t.columns;
    // An empty file info must leave the record as it is and not blank its path columns.
    t.setFilename(QFileInfo());
    EXPECT_EQ(t.columns, before);
}

TEST(StoreTrack, DriveAndStoredPaths)
{
    struct Case { const char* file; const char* drive; const char* absolute; const char* storedPath; const char* storedFolder; };
    // In the stored form, # stands for each occurrence of the drive text. With the drive
    // /Volumes/STICK/ the first path becomes #Music/a.mp3; with the drive / every slash is
    // replaced, which gives #Music#c.mp3. The folder /Volumes/STICK lacks the drive's final slash,
    // does not match and stays as it is.
    const Case cases[] = {
        {"/Volumes/STICK/Music/a.mp3", "/Volumes/STICK/", "/Volumes/STICK/Music/a.mp3", "#Music/a.mp3", "#Music"},
        {"/Volumes/STICK/a.mp3", "/Volumes/STICK/", "/Volumes/STICK/a.mp3", "#a.mp3", "/Volumes/STICK"},
        {"/Users/joe/Music/b.mp3", "/Users/joe/", "/Users/joe/Music/b.mp3", "#Music/b.mp3", "#Music"},
        {"/Music/c.mp3", "/", "/Music/c.mp3", "#Music#c.mp3", "#Music"},
        {"/d.mp3", "/", "/d.mp3", "#d.mp3", "#"},
    };
    for (const Case& c : cases) {
        Track t(false);
        t.setFilename(QFileInfo(c.file));
        EXPECT_EQ(t.columns[Drive], c.drive) << c.file;
        EXPECT_EQ(t.columns[AbsolutePath], c.absolute) << c.file;
        EXPECT_EQ(t.absolutepath_2_db(), c.absolute) << "not a drive database: unchanged";
        // The switch affects only what the two functions return; the columns keep the full path.
        t.Set_Path_is_relative(true);
        EXPECT_EQ(t.absolutepath_2_db(), c.storedPath) << c.file;
        EXPECT_EQ(t.filepath_2_db(), c.storedFolder) << c.file;
        EXPECT_EQ(t.columns[AbsolutePath], c.absolute) << "stored forms leave the record alone";
    }
}

TEST(StoreTrack, NumberGetters)
{
    Track t(false);
    t.columns[Bpm] = "128.5";
    t.columns[Key] = "";
    t.columns[PlayCount] = "7";
    t.columns[Tracknumber] = "x";
    // The whole-number getter cannot convert 128.5 and gives 0, so a fractional tempo has to be
    // read with getFloatBpm().
    EXPECT_EQ(t.getBPM(), 0);
    EXPECT_FLOAT_EQ(t.getFloatBpm(), 128.5f);
    EXPECT_EQ(t.getKey(), -1);
    EXPECT_EQ(t.getPlayCount(), 7);
    EXPECT_EQ(t.getTrackNumber(), 0);
    t.columns[Bpm] = "124";
    t.columns[Key] = "5";
    EXPECT_EQ(t.getBPM(), 124);
    EXPECT_EQ(t.getKey(), 5);
}

TEST(StoreTrack, UpdateBeatsBuildsAGridOnlyWhenThereIsNone)
{
    struct Case { const char* bpm; const char* length; QVector<double> beats; };
    const Case cases[] = {
        {"120", "1.0", {0.0, 0.5}},
        {"120", "1.5", {0.0, 0.5, 1.0}},
        {"120", "0", {}},
        {"", "10", {}},
        {"-5", "10", {}},
        {"1e30", "300", {}},  // a grid without end: none
        {"128", "inf", {}},
        {"128", "1e12", {}},
        {"nan", "300", {}},
    };
    for (const Case& c : cases) {
        Track t(false);
        t.columns[Bpm] = c.bpm;
        t.columns[Length] = c.length;
        t.UpdateBeats();
        EXPECT_EQ(t.beats, c.beats) << c.bpm << " " << c.length;
    }
    Track t(false);
    t.columns[Bpm] = "120";
    t.columns[Length] = "100";
    // A single beat is enough to count as a grid, and it is kept even though tempo and length
    // would allow a full one.
    t.beats = {3.0};
    t.UpdateBeats();
    EXPECT_EQ(t.beats, QVector<double>({3.0}));

    Track longTrack(false);
    longTrack.columns[Bpm] = "128";
    longTrack.columns[Length] = "300";
    longTrack.UpdateBeats();
    // 300 seconds at 128 beats a minute make 640 beats, 0.46875 seconds apart; the last one lies
    // at about 299.53.
    EXPECT_EQ(longTrack.beats.size(), 640);
    EXPECT_LT(longTrack.beats.last(), 300.0);
}

TEST(StoreTrack, CheckIsAnalyzed)
{
    struct Case { bool sample; const char* bpm; const char* key; bool beats; bool analysed; };
    // A sample needs only its key, while an ordinary track needs tempo, key and beats together.
    // Each of the next three rows leaves out exactly one of them.
    const Case cases[] = {
        {true, "", "4", false, true},
        {false, "", "4", true, false},
        {false, "120", "", true, false},
        {false, "120", "4", false, false},
        {false, "120", "4", true, true},
    };
    for (const Case& c : cases) {
        Track t(false);
        t.isSample = c.sample;
        t.columns[Bpm] = c.bpm;
        t.columns[Key] = c.key;
        if (c.beats)
            t.beats = {0.0};
        t.CheckIsAnalyzed();
        EXPECT_EQ(t.analyzed, c.analysed) << c.sample << c.bpm << c.key << c.beats;
    }
    Track done(false);
    // A flag that is already set stays set, although this record was given no tempo, key or beats;
    // the check never takes it back.
    done.analyzed = true;
    done.CheckIsAnalyzed();
    EXPECT_TRUE(done.analyzed);
}

TEST(StoreTrack, FilesInTheLoopSamplesFolderAreSamples)
{
    kt::TempHome home;
    // Asked for only after the temporary home is in place, so the loop folder lies inside it.
    const QString path = dj::get_loop_samples_directory() + "/loop.wav";
    // Four bytes are no playable sound, so the location of the file decides and not its content.
    writeFile(path, "RIFF");
    Track t(QFileInfo(path), false, false);
    EXPECT_TRUE(t.isSample);
}

TEST(StoreTrack, TrackPointersTravelInVariants)
{
    registerTrackTypes();
    TrackPtr track(new Track(false));
    const QVariant v = QVariant::fromValue(track);
    // The address is the same, so the variant shares the record and does not copy it.
    EXPECT_EQ(v.value<TrackPtr>().data(), track.data());
    // The names must resolve to the same types as the templates do, since lookups by name depend
    // on that registration.
    EXPECT_EQ(QMetaType::fromName("TrackList"), QMetaType::fromType<TrackList>());
    EXPECT_EQ(QMetaType::fromName("dj::dbase::TrackPtr"), QMetaType::fromType<TrackPtr>());
}

TEST(StoreTrack, UpdateFileTrackFollowsAMovedFile)
{
    kt::TempHome home;
    QDir(home.path()).mkpath("new");
    const QString moved = home.path() + "/new/a.mp3";
    writeFile(moved, "x");
    QFile::link(moved, home.path() + "/alias.mp3");

    Track t(false);
    t.columns[Title] = "kept";
    // Through a link, only the absolute path follows to the real file. Name and folder remain
    // those of the link, and the title is not derived again.
    t.updateFileTrack(QFileInfo(home.path() + "/alias.mp3"));
    EXPECT_EQ(t.columns[AbsolutePath], moved) << "links are resolved";
    EXPECT_EQ(t.columns[FileName], "alias.mp3");
    EXPECT_EQ(t.columns[FilePath], home.path());
    EXPECT_EQ(t.columns[Title], "kept");

    t.updateFileTrack(QFileInfo(home.path() + "/gone.mp3"));
    // A file that does not exist has no resolved path, so the column ends up empty instead of
    // keeping the old location.
    EXPECT_TRUE(t.columns[AbsolutePath].isEmpty());
}
