// The engine and the track library: the engine asks without waiting (its thread and its
// timers go on while an answer is outstanding, the actions that come meanwhile run after
// it in their order, a question the library drops gets its stand-in answer), and a
// library's notice of a changed record reaches the deck that holds the track.

#include "engine_support.h"

#include "dbase/TagsManagement.h"
#include "dbase/VPlaylistDatabase.h"
#include "shell/EngineLibraryPort.h"
#include "shell/LibraryPort.h"

#include <QFileInfo>
#include <QMutex>

#include <sys/stat.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace enginetest;
using dj::audio::BassControl;

namespace {

// A library that keeps its media-information answers until the test gives them, from the
// test's thread as the library's own thread would; or drops them unanswered.
class SlowLibrary : public StubLibrary {
public:
    bool drop = false;
    void getMediaInfo(const QString& path, bool analyse, int, dj::enAnalyzePriority,
                      LibraryReply<dj::AUDIOTrackInfo> reply) override
    {
        if (analyse || drop)
            return;
        QMutexLocker lock(&mutex);
        held.push_back({path, reply});
    }
    int waiting()
    {
        QMutexLocker lock(&mutex);
        return int(held.size());
    }
    void answerAll(const QString& title)
    {
        std::vector<std::pair<QString, LibraryReply<dj::AUDIOTrackInfo>>> answers;
        {
            QMutexLocker lock(&mutex);
            answers.swap(held);
        }
        for (auto& [path, reply] : answers) {
            dj::AUDIOTrackInfo t;
            t.path = path;
            t.title = title;
            t.maxValGain = -9999.0f;
            reply(t);
        }
    }

private:
    QMutex mutex;
    std::vector<std::pair<QString, LibraryReply<dj::AUDIOTrackInfo>>> held;
};

dj::control_value text(const QString& path)
{
    dj::control_value v;
    v.kind = dj::VALUE_string;
    v.text = path;
    return v;
}

// Posts an action without waiting for it (onEngine would wait for the library's answer).
void post(BassControl* engine, dj::UIActionEnum action, int channel, dj::control_value value)
{
    QMetaObject::invokeMethod(engine, [=] { engine->received_ui_action(action, channel, value); },
                              Qt::QueuedConnection);
}

// Reads in the engine thread without waiting for outstanding answers.
template <typename F>
auto peek(BassControl* engine, F f)
{
    decltype(f()) r{};
    QMetaObject::invokeMethod(engine, [&] { r = f(); }, Qt::BlockingQueuedConnection);
    return r;
}

class LibraryPort : public RigTest {
protected:
    void TearDown() override
    {
        onEngine([&] { rig->engine->setAutomixLibrary(nullptr); });
        RigTest::TearDown();
    }
};

TEST_F(LibraryPort, TheEngineWorksOnWhileTheLibraryAnswers)
{
    SlowLibrary library;
    onEngine([&] { rig->engine->setAutomixLibrary(&library); });
    const QString path = rig->sineFile(10);
    // Counted in the engine thread for as long as the engine lives (past this test's end).
    const auto ticks = std::make_shared<std::atomic<int>>(0);
    QObject::connect(rig->engine, &BassControl::send_audio_visuals_changed, rig->engine,
                     [ticks](dj::AUDIOEnum, int, QVariant) { ++*ticks; }, Qt::DirectConnection);

    post(rig->engine, dj::UI_load, 1, text(path));
    post(rig->engine, dj::UI_crossfader, 0, valueOf(dj::VALUE_set, 0));
    ASSERT_TRUE(waitFor([&] { return library.waiting() == 1; }, 5000));
    EXPECT_TRUE(rig->engine->awaitsLibrary());

    // The engine thread answers and its monitor timer ticks; the crossfader that came
    // after the load waits for the load.
    const int before = ticks->load();
    EXPECT_TRUE(waitFor([&] {
        return ticks->load() >= before + 3;
    }, 30000));
    EXPECT_FALSE(peek(rig->engine, [&] { return rig->deck(1)->isTrackLoaded(); }));
    EXPECT_DOUBLE_EQ(peek(rig->engine, [&] { return double(rig->engine->getCrossfader()); }), 50.0);

    library.answerAll(QStringLiteral("From the library"));
    onEngine([] {});
    EXPECT_FALSE(rig->engine->awaitsLibrary());
    onEngine([&] {
        EXPECT_TRUE(rig->deck(1)->isTrackLoaded());
        EXPECT_EQ(rig->deck(1)->trackInfo().title, QStringLiteral("From the library"));
        EXPECT_DOUBLE_EQ(rig->engine->getCrossfader(), 0.0);
    });
}

// Loads queued behind each other keep their order: the second deck's load waits for the
// first's answer, and each deck gets its own track.
TEST_F(LibraryPort, ActionsHeldBackRunInTheirOrder)
{
    SlowLibrary library;
    onEngine([&] { rig->engine->setAutomixLibrary(&library); });
    const QString path = rig->sineFile(10);
    post(rig->engine, dj::UI_load, 1, text(path));
    post(rig->engine, dj::UI_load, 2, text(path));
    post(rig->engine, dj::UI_select, 1, {});
    ASSERT_TRUE(waitFor([&] { return library.waiting() == 1; }, 5000));
    library.answerAll(QStringLiteral("first"));
    ASSERT_TRUE(waitFor([&] { return library.waiting() == 1; }, 5000));
    library.answerAll(QStringLiteral("second"));
    onEngine([] {});
    onEngine([&] {
        EXPECT_EQ(rig->deck(1)->trackInfo().title, QStringLiteral("first"));
        EXPECT_EQ(rig->deck(2)->trackInfo().title, QStringLiteral("second"));
        // The selection came last: deck 1, although loading deck 2 selected nothing new.
        EXPECT_EQ(rig->engine->selectedDeck(), 0);
    });
}

// A question the library never answers (it went away) gets the stand-in answer: the track
// loads with the file's own tags and the engine takes actions again.
TEST_F(LibraryPort, ADroppedQuestionGetsTheStandInAnswer)
{
    SlowLibrary library;
    library.drop = true;
    onEngine([&] { rig->engine->setAutomixLibrary(&library); });
    const QString path = rig->sineFile(10);
    rig->action(dj::UI_load, 2, text(path));
    EXPECT_FALSE(rig->engine->awaitsLibrary());
    onEngine([&] {
        EXPECT_TRUE(rig->deck(2)->isTrackLoaded());
        EXPECT_EQ(rig->deck(2)->trackInfo().path, path);
    });
    rig->action(dj::UI_crossfader, 0, valueOf(dj::VALUE_set, 0));
    EXPECT_DOUBLE_EQ(fromEngine([&] { return double(rig->engine->getCrossfader()); }), 0.0);
}

// Through the program's wiring: a tempo one deck gives its track reaches the library's
// record of it; the library answers with "database", and the other deck holding the same
// track keeps its own tempo.
TEST_F(LibraryPort, ADecksNewTempoReachesTheLibrarysRecord)
{
    using dj::dbase::VPlaylistDatabase;
    VPlaylistDatabase::setConfiguredDatabasePath(QString());
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QString path = rig->sineFile(10);
    dj::dbase::TrackPtr t(new dj::dbase::Track(QFileInfo(path), false, false));
    t->columns[dj::dbase::Bpm] = QStringLiteral("120");
    db->m_allTracksInsert(t->columns[dj::dbase::AbsolutePath], t);
    dj::main::defaultLibraryPort().connectBus(rig->engine);
    ASSERT_TRUE(rig->loadWithGrid(1, 120.0f, 0.1));
    ASSERT_TRUE(rig->loadWithGrid(2, 120.0f, 0.1));
    bool told = false;
    QObject::connect(db, &VPlaylistDatabase::send_ui_action, db,
                     [&told, path](dj::UIActionEnum action, int, const dj::control_value& value) {
                         told = told || (action == dj::UI_database && value.text == path);
                     });

    onEngine([&] { rig->deck(1)->setEditBPM(124.0); });
    // The library's thread is this one: its events carry the reports in.
    EXPECT_TRUE(waitFor([&] { QMutexLocker lock(&t->mutex); return t->columns[dj::dbase::Bpm] == QStringLiteral("124"); },
                        10000));
    EXPECT_TRUE(waitFor([&] { return told; }, 10000));
    EXPECT_FLOAT_EQ(fromEngine([&] { return rig->deck(2)->trackInfo().bpm; }), 120.0f);
    dj::audio::setLibraryAutomixPort(nullptr);
    db->Cleanup(nullptr, nullptr);
}

// "get_media_info" reads the file's tags through the program's tag reader (what the library
// then stores for the track); a FIFO named like a track is left unread, without waiting.
TEST_F(LibraryPort, AFilesTagsComeFromTheTagReader)
{
    dj::main::installEngineLibraryPort();
    kt::TempHome home;
    const QString tagged = home.path() + QStringLiteral("/night drive.wav");
    ASSERT_TRUE(QFile::copy(rig->sineFile(6), tagged));
    QVector<QString> columns(dj::dbase::kTrackColumnCount);
    columns[dj::dbase::Title] = QStringLiteral("Night Drive");
    columns[dj::dbase::Artist] = QStringLiteral("Ostbahnhof");
    columns[dj::dbase::Album] = QStringLiteral("Late Trains");
    ASSERT_TRUE(dj::audio::TagsManagement().writeTags(tagged, columns));
    const QString fifo = home.path() + QStringLiteral("/pipe.mp3");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    auto infoOf = [&](const QString& path) {
        onEngine([&] { rig->reports.clear(); });
        rig->action(dj::UI_get_media_info, 0, text(path));
        dj::AudioMediaInfo info;
        EXPECT_TRUE(waitFor([&] {
            return fromEngine([&] {
                for (const Report& r : rig->reports)
                    if (r.property == dj::AUDIO_file_media_info && r.channel == 0) {
                        info = r.value.value<dj::AudioMediaInfo>();
                        return true;
                    }
                return false;
            });
        }, 10000)) << path.toStdString();
        return info;
    };
    const dj::AudioMediaInfo info = infoOf(tagged);
    EXPECT_EQ(info.path, tagged);
    EXPECT_EQ(info.title, QStringLiteral("Night Drive"));
    EXPECT_EQ(info.artist, QStringLiteral("Ostbahnhof"));
    EXPECT_EQ(info.album, QStringLiteral("Late Trains"));
    EXPECT_NEAR(info.length, 6.0, 0.05);

    const dj::AudioMediaInfo pipe = infoOf(fifo);
    EXPECT_EQ(pipe.path, fifo);
    EXPECT_TRUE(pipe.title.isEmpty());
    dj::audio::setLibraryAutomixPort(nullptr);
}

} // namespace
