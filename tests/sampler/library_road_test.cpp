// What the sampler and the recorder make enters the library, through the whole program:
// a mix recording ended through the engine and kept (as recorded, or as Ogg Vorbis) becomes
// a recording record of the kept file; a sample recorded into a slot and kept becomes a
// sample record, stays in "Records/Samples" when the slot records again and when the
// program ends, and its record follows it when it is saved under a name; a loop cut from a
// playing deck into the other deck's slot gets its track's tags, BPM, key and a beat grid
// from the loop's start, and that BPM sets the slot's stretching against the other deck's
// tempo; a slot's stretching follows the library's later news of its file's tempo.

#include "program_rig.h"

#include "app/FileUtils.h"
#include "app/bus/control_value.h"
#include "app/bus/AudioAnalyzeData.h"
#include "app/bus/AudioProperty.h"
#include "app/bus/engine_reports.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/sampler/BassSample3.h"
#include "audio/ui/recording/Encoding_options.h"
#include "dbase/LibraryConnections.h"
#include "dbase/TagsManagement.h"
#include "dbase/VPlaylistDatabase.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"
#include "view/GUIView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

namespace {

using dj::dbase::TrackPtr;
using dj::dbase::VPlaylistDatabase;

constexpr int kRate = 44100;

dj::dbase::VPlaylistDatabase* library()
{
    return VPlaylistDatabase::hasInstance() ? VPlaylistDatabase::getInstance() : nullptr;
}

TrackPtr record(const QString& path)
{
    VPlaylistDatabase* db = library();
    return db && db->m_allTracksContains(path) ? db->m_allTracksValue(path) : TrackPtr();
}

QString column(const TrackPtr& t, int c)
{
    QMutexLocker lock(&t->mutex);
    return t->columns[c];
}

// A UI action through the engine's dispatcher, as the skin or a controller sends it.
void act(rig::Program& p, dj::UIActionEnum action, int channel, double number = 0, const QVariant& extra = {})
{
    dj::control_value v;
    v.kind = dj::VALUE_set;
    v.number = number;
    v.pressed = true;
    v.extra = extra;
    rig::onEngine([&] { p.engine()->received_ui_action(action, channel, v); });
}

// The access bits of a file in octal ("" when it is not there).
std::string fileMode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 0777, 8).toStdString()
                                                                 : std::string();
}

QString slotFile(rig::Program& p, int deck, int slot)
{
    QString file;
    rig::onEngine([&] {
        if (dj::audio::BassSample3* s = p.deck(deck)->sampleSlot(slot))
            file = s->filePath();
    });
    return file;
}

// The application folder is the test's own while a sample is saved by name, which goes to
// its "Samples".
struct AppDirHere {
    explicit AppDirHere(const QString& folder) { FileUtils::setAppDirOverride(folder); }
    ~AppDirHere() { FileUtils::setAppDirOverride(QString()); }
};

// A track record the library holds as an analysis leaves it.
TrackPtr analysedRecord(const QString& path, const QString& artist, const QString& title, double bpm, double first,
                        double seconds, const QString& key)
{
    TrackPtr t(new dj::dbase::Track(QFileInfo(path), false, false));
    t->columns[dj::dbase::Artist] = artist;
    t->columns[dj::dbase::Title] = title;
    t->columns[dj::dbase::Bpm] = QString::number(bpm);
    t->columns[dj::dbase::Key] = key;
    t->columns[dj::dbase::Genre] = QStringLiteral("Techno");
    t->columns[dj::dbase::Length] = QString::number(seconds);
    for (double at = first; at < seconds; at += 60.0 / bpm)
        t->beats.append(at);
    t->maxValGain = -6.0f;
    t->tagsLoaded = true;
    t->tagsRead = true;
    t->CheckIsAnalyzed();
    return t;
}

bool playing(rig::Program& p, int n)
{
    bool on = false;
    rig::onEngine([&] { on = p.deck(n)->isPlaying(); });
    return on;
}

// Drops the file on the deck's header and plays it from the deck's play action.
bool dropAndPlay(rig::Program& p, int n, const QString& path)
{
    if (!p.drop(n, path) || !p.waitLoaded(n))
        return false;
    act(p, dj::UI_play_pause, n);
    return rig::waitFor([&] { return playing(p, n); }, 5000);
}

// The paths of the main database's recordings list, read after the program ended.
QStringList storedRecordings(const QString& file)
{
    QStringList paths;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("recordings-check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT recordId FROM recordings"));
            while (q.next())
                paths << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("recordings-check"));
    return paths;
}

// The files of the first recording whose end the engine announced; empty until then.
QStringList finishedRecording(const rig::Program& p)
{
    for (int r = 0; r < p.reports.size(); ++r)
        if (p.reports[r].first == dj::AUDIO_recording_finished)
            return p.payloads[r].toStringList();
    return {};
}

// The file the engine announced as a done recording file with the suffix; empty until then.
QString announcedRecording(const rig::Program& p, const QString& suffix)
{
    for (int r = 0; r < p.reports.size(); ++r)
        if (p.reports[r].first == dj::AUDIO_recording_file) {
            const auto record = p.payloads[r].value<dj::AudioRecord>();
            if (record.recording == 0 && record.path.endsWith(suffix))
                return record.path;
        }
    return {};
}

// A mix recording's end dialog answered "Save Compressed" makes its Ogg file a recording
// record, and only that file (the WAV the conversion deleted is none); "Save", and a
// dialog the program's end closed, send nothing: the recording stays as recorded and no
// record is made.
TEST(SamplerLibraryRoad, AKeptMixRecordingBecomesARecordingRecordOfTheKeptFile)
{
    struct Case {
        const char* name;
        int answer;
        const char* kept; // the suffix of the file kept as a record; empty: none
    };
    const Case cases[] = {
        {"Save", 1, ""}, // stays as recorded, announced to nobody
        {"Save Compressed", 2, ".ogg"},
        {"closed by the program's end", dj::audio::Encoding_options::kUnanswered, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::TempHome home;
        const QString track = QDir(home.path()).filePath(QStringLiteral("set.wav"));
        ASSERT_TRUE(rig::writeMusicWav(track, 20));
        dj::view::GUIView::setRecordingAnswerer([a = c.answer] { return a; });
        const QString suffix = QString::fromLatin1(c.kept);
        QString wav, kept;
        {
            rig::Program program;
            ASSERT_TRUE(program.started());
            ASSERT_TRUE(dropAndPlay(program, 1, track));
            act(program, dj::UI_record, 0);
            program.renderMaster(kRate * 2);
            act(program, dj::UI_record, 0);
            ASSERT_TRUE(rig::waitFor([&] { return !finishedRecording(program).isEmpty(); }, 10000));
            ASSERT_EQ(finishedRecording(program).size(), 1);
            wav = finishedRecording(program).first();
            ASSERT_TRUE(wav.endsWith(QStringLiteral(".wav"))) << wav.toStdString();
            if (!suffix.isEmpty()) {
                // The engine announces the kept file (an Ogg file once its conversion is done).
                ASSERT_TRUE(rig::waitFor([&] { return !announcedRecording(program, suffix).isEmpty(); }, 60000));
                kept = announcedRecording(program, suffix);
                ASSERT_TRUE(QFileInfo(kept).isFile()) << kept.toStdString();
                ASSERT_TRUE(rig::waitFor([&] { return record(kept) != nullptr; }, 10000)) << kept.toStdString();
                TrackPtr t = record(kept);
                EXPECT_TRUE(t->isRecording);
                EXPECT_FALSE(t->isSample);
                // Its length is read from the file.
                EXPECT_TRUE(rig::waitFor([&] { return std::fabs(column(t, dj::dbase::Length).toDouble() - 2.0) < 0.3; },
                                         20000))
                    << column(t, dj::dbase::Length).toStdString();
            } else {
                rig::onEngine([] {});
                rig::waitFor([] { return false; }, 1000);
                EXPECT_TRUE(announcedRecording(program, QStringLiteral(".wav")).isEmpty());
            }
            if (kept != wav) {
                EXPECT_TRUE(record(wav) == nullptr) << "a recording the dialog did not keep as recorded is a record";
                EXPECT_EQ(QFileInfo(wav).isFile(), suffix.isEmpty()) << "only an unanswered recording stays as recorded";
            }
            ASSERT_TRUE(library()->WaitForSaves(20000));
        }
        dj::view::GUIView::setRecordingAnswerer({});
        if (kept.isEmpty())
            continue;
        // After a restart the library still holds it, listed among the recordings.
        QString database;
        {
            rig::Program program;
            ASSERT_TRUE(program.started());
            ASSERT_TRUE(record(kept) != nullptr);
            EXPECT_FALSE(record(kept)->isSample);
            if (kept != wav)
                EXPECT_TRUE(record(wav) == nullptr);
            database = dj::dbase::LibraryConnections::fileOf(library()->mainRoot());
        }
        EXPECT_EQ(storedRecordings(database), QStringList{kept});
    }
}

TEST(SamplerLibraryRoad, AKeptSampleRecordingIsASampleRecordAndIsNeverDeletedUnasked)
{
    kt::TempHome home;
    const QString track = QDir(home.path()).filePath(QStringLiteral("groove.wav"));
    ASSERT_TRUE(rig::writeMusicWav(track, 20));
    QString first, second, named;
    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(dropAndPlay(program, 1, track));
        program.renderMaster(kRate / 2);
        // Recorded into slot 1 of deck 1 and kept: the second press stops and keeps it.
        act(program, dj::UI_sample_record, 1001);
        program.renderMaster(kRate);
        act(program, dj::UI_sample_record, 1001);
        first = slotFile(program, 1, 1);
        ASSERT_TRUE(first.startsWith(dj::get_loop_samples_directory() + QLatin1Char('/'))) << first.toStdString();
        ASSERT_TRUE(QFileInfo(first).isFile());
        EXPECT_EQ(fileMode(first), "660");
        ASSERT_TRUE(rig::waitFor([&] { return record(first) != nullptr; }, 10000));
        TrackPtr t = record(first);
        EXPECT_TRUE(t->isSample);
        EXPECT_TRUE(rig::waitFor([&] { return std::fabs(column(t, dj::dbase::Length).toDouble() - 1.0) < 0.1; }, 20000))
            << column(t, dj::dbase::Length).toStdString();
        EXPECT_TRUE(library()->getSamples().contains(first, Qt::CaseInsensitive));

        // The same slot records again: the kept recording stays.
        act(program, dj::UI_sample_record, 1001);
        program.renderMaster(kRate / 2);
        act(program, dj::UI_sample_record, 1001);
        second = slotFile(program, 1, 1);
        ASSERT_NE(second, first);
        EXPECT_TRUE(QFileInfo(first).isFile()) << "a kept recording is deleted when its slot records again";
        EXPECT_TRUE(QFileInfo(second).isFile());
        ASSERT_TRUE(rig::waitFor([&] { return record(second) != nullptr; }, 10000));
        EXPECT_TRUE(record(first) != nullptr);

        // Saved under its own path, the kept recording loses its name's first character and
        // its record goes along.
        act(program, dj::UI_sample_save, 1001, 0, second);
        const QString shortened = QFileInfo(second).path() + QLatin1Char('/') + QFileInfo(second).fileName().mid(1);
        ASSERT_EQ(slotFile(program, 1, 1), shortened);
        EXPECT_FALSE(QFileInfo::exists(second));
        ASSERT_TRUE(rig::waitFor([&] { return record(shortened) != nullptr; }, 10000));
        EXPECT_TRUE(record(second) == nullptr);
        second = shortened;

        // Saved under a name: the file moves and its record goes along.
        {
            AppDirHere app(home.path());
            act(program, dj::UI_sample_save, 1001, 0, QStringLiteral("my hit.wav"));
        }
        named = slotFile(program, 1, 1);
        ASSERT_EQ(QFileInfo(named).fileName(), QStringLiteral("my hit.wav"));
        EXPECT_EQ(fileMode(named), "660");
        EXPECT_FALSE(QFileInfo::exists(second));
        ASSERT_TRUE(rig::waitFor([&] { return record(named) != nullptr; }, 10000));
        EXPECT_TRUE(record(second) == nullptr);
        EXPECT_TRUE(record(named)->isSample);
        ASSERT_TRUE(library()->WaitForSaves(20000));
    }
    // The program ended: what was kept is still there, and so are its records.
    EXPECT_TRUE(QFileInfo(first).isFile()) << "a kept recording is deleted when the program ends";
    EXPECT_TRUE(QFileInfo(named).isFile());
    rig::Program program;
    ASSERT_TRUE(program.started());
    for (const QString& kept : {first, named}) {
        SCOPED_TRACE(kept.toStdString());
        ASSERT_TRUE(record(kept) != nullptr);
        EXPECT_TRUE(record(kept)->isSample);
    }
    EXPECT_TRUE(record(second) == nullptr);
}

TEST(SamplerLibraryRoad, ALoopCutFromAPlayingDeckGetsItsTracksRecordAndItsBpmStretchesTheSlot)
{
    kt::TempHome home;
    const QString a = QDir(home.path()).filePath(QStringLiteral("alpha.wav"));
    const QString b = QDir(home.path()).filePath(QStringLiteral("bravo.wav"));
    ASSERT_TRUE(rig::writeMusicWav(a, 30));
    ASSERT_TRUE(rig::writeMusicWav(b, 30));
    const double bpm = 124.0, firstBeat = 0.21;
    QString loop;
    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        library()->m_allTracksInsert(a, analysedRecord(a, QStringLiteral("Ann"), QStringLiteral("Alpha"), bpm, firstBeat, 30, QStringLiteral("5")));
        library()->m_allTracksInsert(b, analysedRecord(b, QStringLiteral("Bob"), QStringLiteral("Bravo"), 100, 0, 30, QStringLiteral("2")));
        ASSERT_TRUE(program.drop(1, a));
        ASSERT_TRUE(program.waitLoaded(1));
        ASSERT_TRUE(program.drop(2, b));
        ASSERT_TRUE(program.waitLoaded(2));
        act(program, dj::UI_play_pause, 1);
        ASSERT_TRUE(rig::waitFor([&] { return playing(program, 1); }, 5000));
        program.renderMaster(int(kRate * 3.3));
        // A loop of 4 beats from where deck 1 plays, cut into slot 1 of deck 2.
        act(program, dj::UI_loop, 1, 4);
        double start = 0, seconds = 0;
        rig::onEngine([&] {
            start = program.deck(1)->GetLoopStart();
            seconds = program.deck(1)->GetLoopLengthSeconds();
        });
        ASSERT_NEAR(seconds, 4 * 60.0 / bpm, 0.01);
        act(program, dj::UI_drag2sample, 1, 2001);
        loop = slotFile(program, 2, 1);
        ASSERT_EQ(loop, dj::audio::BassSample3::loopFileName(a, start, start + seconds));
        ASSERT_TRUE(rig::waitFor([&] { return record(loop) != nullptr; }, 10000));
        TrackPtr t = record(loop);
        EXPECT_TRUE(t->isSample);
        EXPECT_EQ(column(t, dj::dbase::Artist), QStringLiteral("Ann [Loop]"));
        EXPECT_EQ(column(t, dj::dbase::Title), QStringLiteral("Alpha"));
        EXPECT_EQ(column(t, dj::dbase::Bpm).toDouble(), bpm);
        EXPECT_EQ(column(t, dj::dbase::Key), QStringLiteral("5"));
        EXPECT_EQ(column(t, dj::dbase::Genre), QStringLiteral("Techno"));
        EXPECT_TRUE(t->analyzed);
        {
            // The track's beats inside the loop, counted from the loop's start.
            QMutexLocker lock(&t->mutex);
            const double beat = 60.0 / bpm;
            const double expectFirst = std::fmod(firstBeat - start, beat) + (std::fmod(firstBeat - start, beat) < 0 ? beat : 0);
            ASSERT_GE(t->beats.size(), 3);
            EXPECT_NEAR(t->beats.first(), expectFirst, 1e-6);
            for (int i = 1; i < t->beats.size(); ++i)
                EXPECT_NEAR(t->beats[i] - t->beats[i - 1], beat, 1e-6);
            EXPECT_LT(t->beats.last(), seconds);
        }
        // The loop file carries the tags too.
        EXPECT_TRUE(rig::waitFor(
            [&] {
                dj::AudioMediaInfo info;
                dj::audio::TagsManagement().readTags(loop, &info, false);
                return info.artist == QStringLiteral("Ann [Loop]") && info.title == QStringLiteral("Alpha");
            },
            10000));
        EXPECT_EQ(fileMode(loop), "660") << "tagged, it keeps its mode";
        // The library's 124 BPM sets the slot's stretching against deck 2's 100 BPM.
        double ratio = 0;
        EXPECT_TRUE(rig::waitFor(
            [&] {
                rig::onEngine([&] { ratio = program.deck(2)->sampleSlot(1)->stretchRatio(); });
                return std::fabs(ratio - bpm / 100.0) < 1e-3;
            },
            10000))
            << ratio;
        ASSERT_TRUE(library()->WaitForSaves(20000));
    }
    rig::Program program;
    ASSERT_TRUE(program.started());
    TrackPtr again = record(loop);
    ASSERT_TRUE(again != nullptr);
    EXPECT_EQ(column(again, dj::dbase::Artist), QStringLiteral("Ann [Loop]"));
    EXPECT_TRUE(again->isSample);
}


// A loop cut from a deck gets its track's beats inside the loop, from the first one at or
// after its start: a loop that starts on a beat has it at 0, a slow track's loop has its
// grid too, and a tempo that would give a grid without end gives none. The loop's length
// comes from its file's tags, read as the slot loads it. After a restart the library gives
// each loop the same grid and length (it keeps a grid's first beat and rebuilds the rest up
// to the length).
TEST(SamplerLibraryRoad, ALoopsGridStartsAtItsFirstBeatAndComesBackWholeAfterARestart)
{
    kt::TempHome home;
    const struct {
        const char* name;
        double bpm, firstBeat, start, end;
        QVector<double> grid;
    } cases[] = {
        {"on beat.wav", 120, 0, 10.0, 12.0, {0, 0.5, 1.0, 1.5}},
        {"off beat.wav", 120, 0, 10.2, 12.2, {0.3, 0.8, 1.3, 1.8}},
        {"slow.wav", 15, 0.5, 2.0, 12.0, {2.5, 6.5}},
        {"endless.wav", 1e30, 0, 1.0, 2.0, {}},
    };
    QStringList loops;
    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        int slot = 1;
        for (const auto& c : cases) {
            const QString source = QDir(home.path()).filePath(QString::fromLatin1(c.name));
            ASSERT_TRUE(rig::writeMusicWav(source, 30));
            TrackPtr t = analysedRecord(source, QStringLiteral("Ann"), QStringLiteral("Alpha"), c.bpm < 1000 ? c.bpm : 120,
                                        c.firstBeat, 30, QStringLiteral("5"));
            t->columns[dj::dbase::Bpm] = QString::number(c.bpm);
            library()->m_allTracksInsert(source, t);
            program.reports.clear();
            program.payloads.clear();
            ASSERT_TRUE(program.drop(1, source));
            ASSERT_TRUE(program.waitLoaded(1));
            bool set = false;
            rig::onEngine([&] { set = program.deck(1)->setLoop(quint64(std::llround(c.start * kRate)), quint64(std::llround(c.end * kRate))); });
            ASSERT_TRUE(set);
            double start = 0, seconds = 0;
            rig::onEngine([&] {
                start = program.deck(1)->GetLoopStart();
                seconds = program.deck(1)->GetLoopLengthSeconds();
            });
            act(program, dj::UI_drag2sample, 1, 2000 + slot++);
            const QString loop = dj::audio::BassSample3::loopFileName(source, start, start + seconds);
            ASSERT_TRUE(rig::waitFor([&] { return record(loop) != nullptr; }, 10000)) << c.name;
            TrackPtr made = record(loop);
            QMutexLocker lock(&made->mutex);
            ASSERT_EQ(made->beats.size(), c.grid.size()) << c.name;
            for (int i = 0; i < c.grid.size(); ++i)
                EXPECT_NEAR(made->beats[i], c.grid[i], 1e-6) << c.name << " beat " << i;
            loops << loop;
        }
        // The loop's length comes with its tags, which the library reads as the slot loads it.
        for (const QString& loop : loops)
            EXPECT_TRUE(rig::waitFor(
                [&] {
                    TrackPtr t = record(loop);
                    QMutexLocker lock(&t->mutex);
                    return t->tagsRead && t->columns[dj::dbase::Length].toDouble() > 0;
                },
                20000))
                << qPrintable(loop);
        ASSERT_TRUE(library()->WaitForSaves(20000));
    }
    rig::Program program;
    ASSERT_TRUE(program.started());
    for (int i = 0; i < loops.size(); ++i) {
        const auto& c = cases[i];
        ASSERT_TRUE(record(loops[i]) != nullptr) << c.name;
        EXPECT_EQ(column(record(loops[i]), dj::dbase::Key), QStringLiteral("5")) << c.name << ": the track's key";
        EXPECT_EQ(column(record(loops[i]), dj::dbase::Artist), QStringLiteral("Ann [Loop]")) << c.name;
        const dj::AUDIOTrackInfo info = library()->GetMediaInfo(loops[i], false, -1, dj::enPriorityNormal);
        EXPECT_NEAR(info.length, c.end - c.start, 1e-3) << c.name;
        ASSERT_EQ(info.beats.size(), c.grid.size()) << c.name;
        for (int b = 0; b < c.grid.size(); ++b)
            EXPECT_NEAR(info.beats[b], c.grid[b], 1e-6) << c.name << " beat " << b;
    }
}


// The analyses of `path` that the engine passed on as ended (finished or failed).
int endedAnalyses(const rig::Program& p, const QString& path)
{
    int n = 0;
    for (int r = 0; r < p.reports.size(); ++r)
        if (p.reports[r].first == dj::AUDIO_analysis_data) {
            const auto data = p.payloads[r].value<dj::AudioAnalyzeData>();
            n += (data.kind == 2 || data.kind == 3) && data.path == path ? 1 : 0;
        }
    return n;
}

struct SlotTempo {
    float libraryBpm = -1;
    double ratio = 0;
};

SlotTempo slotTempo(rig::Program& p, int deck, int slot)
{
    SlotTempo t;
    rig::onEngine([&] {
        if (dj::audio::BassSample3* s = p.deck(deck)->sampleSlot(slot)) {
            t.libraryBpm = s->libraryBpm();
            t.ratio = s->stretchRatio();
        }
    });
    return t;
}

// A slot loaded before the library knows its file's tempo keeps the tempo the library finds
// later (its analysis, then an edit of the file's BPM on the other deck) and stretches by it
// from its deck's next beat information on. A sample in which the analysis finds nothing (a
// recorded silence) is analysed once, not again on every news of its record.
TEST(SamplerLibraryRoad, ASlotsStretchingFollowsTheLibrarysTempoOfItsFile)
{
    kt::TempHome home;
    const QString b = QDir(home.path()).filePath(QStringLiteral("bravo.wav"));
    const QString brk = QDir(home.path()).filePath(QStringLiteral("break.wav"));
    const QString silence = QDir(home.path()).filePath(QStringLiteral("silence.wav"));
    ASSERT_TRUE(rig::writeMusicWav(b, 30));
    ASSERT_TRUE(rig::writeMusicWav(brk, 8));
    ASSERT_TRUE(kt::writeTestWav(silence, std::vector<float>(size_t(4 * kRate) * 2, 0.0f), kRate, 2, false));
    rig::Program program;
    ASSERT_TRUE(program.started());
    const float deckBpm = 100;
    library()->m_allTracksInsert(b, analysedRecord(b, QStringLiteral("Bob"), QStringLiteral("Bravo"), deckBpm, 0, 30, QStringLiteral("2")));
    ASSERT_TRUE(program.drop(2, b));
    ASSERT_TRUE(program.waitLoaded(2));
    // Slots 1 and 2 of deck 2; each load queues its file's analysis.
    act(program, dj::UI_sample_load, 2001, 0, brk);
    act(program, dj::UI_sample_load, 2002, 0, silence);
    ASSERT_EQ(slotFile(program, 2, 1), brk);
    ASSERT_EQ(slotFile(program, 2, 2), silence);
    ASSERT_TRUE(rig::waitFor([&] { return endedAnalyses(program, brk) > 0 && endedAnalyses(program, silence) > 0; }, 60000));
    TrackPtr t = record(brk);
    ASSERT_TRUE(t != nullptr);
    const float analysed = column(t, dj::dbase::Bpm).toFloat();
    ASSERT_GE(analysed, 20.0f);
    const auto follows = [&](float bpm) {
        return rig::waitFor(
            [&] {
                const SlotTempo now = slotTempo(program, 2, 1);
                return now.libraryBpm == bpm
                       && std::fabs(now.ratio - double(bpm / dj::getOptimumBPM(bpm, deckBpm))) < 1e-4;
            },
            10000);
    };
    // The tempo is kept at once; the stretching follows at the deck's next beat information.
    const auto keeps = [&](float bpm) {
        return rig::waitFor([&] { return slotTempo(program, 2, 1).libraryBpm == bpm; }, 10000);
    };
    const auto deckBeatInfo = [&] { act(program, dj::UI_edit_bpm, 2, 0, QVariant(deckBpm)); };
    ASSERT_TRUE(keeps(analysed)) << "analysed " << analysed << ", slot " << slotTempo(program, 2, 1).libraryBpm;
    deckBeatInfo();
    EXPECT_TRUE(follows(analysed)) << "analysed " << analysed << ", slot " << slotTempo(program, 2, 1).libraryBpm
                                   << ", ratio " << slotTempo(program, 2, 1).ratio;

    // The break's BPM edited on deck 1: the library's record changes, and the slot follows.
    ASSERT_TRUE(program.drop(1, brk));
    ASSERT_TRUE(program.waitLoaded(1));
    const float edited = 117.5f;
    const double before = slotTempo(program, 2, 1).ratio;
    act(program, dj::UI_edit_bpm, 1, 0, QVariant(edited));
    ASSERT_TRUE(rig::waitFor([&] { return std::fabs(column(t, dj::dbase::Bpm).toDouble() - edited) < 1e-3; }, 10000))
        << column(t, dj::dbase::Bpm).toStdString();
    ASSERT_TRUE(keeps(edited));
    EXPECT_EQ(slotTempo(program, 2, 1).ratio, before) << "the stretching waits for the deck";
    deckBeatInfo();
    EXPECT_TRUE(follows(edited)) << "slot " << slotTempo(program, 2, 1).libraryBpm << ", ratio "
                                 << slotTempo(program, 2, 1).ratio;
    EXPECT_EQ(slotTempo(program, 2, 2).libraryBpm, 0.0f);

    // Each file was analysed once; the silence is still not analysed, and nothing queues it
    // again.
    program.renderMaster(kRate);
    rig::waitFor([] { return false; }, 2000);
    TrackPtr quiet = record(silence);
    ASSERT_TRUE(quiet != nullptr);
    EXPECT_FALSE(quiet->analyzed);
    EXPECT_EQ(endedAnalyses(program, brk), 1);
    EXPECT_EQ(endedAnalyses(program, silence), 1);
}

} // namespace
