// Automix on the engine: starting on a playlist of a library stand-in, the trigger, the
// timed crossfade on a test clock, end of track, the last track, "mix" with automix on
// and off, the question before unloading playing decks, and the errors.

#include "shell/EngineLibraryPort.h"
#include "engine_support.h"

#include "audio/engine/AutomixLibrary.h"
#include "audio/deck/BassCircularBuffer.h"
#include "app/bus/AutomixOptions.h"
#include "dbase/VPlaylistDatabase.h"
#include "app/bus/AudioAnalyzeData.h"
#include "app/app_settings.h"
#include "app/MessageBoxProvider.h"
#include "testkit/audio_fixtures.h"
#include "sound/core/sound.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <cmath>
#include <map>

using namespace enginetest;
using dj::audio::BassControl;
using dj::audio::BassStream;
using dj::audio::LibraryReply;

namespace {

std::atomic<double> g_now{100.0};
double testClock() { return g_now.load(); }

// The library's automix cursor over a list of paths, as the library keeps it: after the
// last track it gives an empty path once (or the first track again when it repeats).
class FakeLibrary : public dj::audio::AutomixLibrary {
public:
    QStringList paths;
    bool repeat = false;
    int current = -1;
    bool pastEnd = false;
    int nextCalls = 0;
    QStringList analysed; // paths analysis was asked for
    QVector<double> beats; // when set, every track is analysed with these beats

    dj::AUDIOTrackInfo info(int i)
    {
        dj::AUDIOTrackInfo t;
        if (i >= 0 && i < paths.size())
            t.path = paths[i];
        t.maxValGain = -9999.0f;
        t.analyzed = !beats.isEmpty();
        t.beats = beats;
        return t;
    }
    void hasPlaylistTracks(int id, LibraryReply<bool> reply) override { reply(id == 7 && !paths.isEmpty()); }
    void startAutomix(int, bool continueAutomix, LibraryReply<dj::AUDIOTrackInfo> reply) override
    {
        if (!continueAutomix || current < 0)
            current = 0;
        pastEnd = false;
        reply(info(current));
    }
    void setNextTrack(LibraryReply<dj::AUDIOTrackInfo> reply) override { reply(next()); }
    dj::AUDIOTrackInfo next()
    {
        ++nextCalls;
        if (!pastEnd && current + 1 < paths.size())
            return info(++current);
        if (repeat || pastEnd) {
            pastEnd = false;
            current = 0;
            return info(0);
        }
        pastEnd = true;
        current = -1;
        return {};
    }
    void numberOfAutomixTracks(LibraryReply<int> reply) override { reply(int(paths.size())); }
    void currentAutomixTrack(LibraryReply<int> reply) override { reply(current); }
    void getMediaInfo(const QString& path, bool analyse, int, dj::enAnalyzePriority,
                      LibraryReply<dj::AUDIOTrackInfo> reply) override
    {
        if (analyse)
            analysed << path;
        dj::AUDIOTrackInfo t;
        t.path = path;
        t.maxValGain = -9999.0f;
        reply(t);
    }
};

// What one step leaves behind. -1 (or an empty name) checks nothing; a track name ""
// is not used, "-" means the deck holds no track.
struct Expect {
    int automix = -1;
    int fading = -1;
    double crossfader = -1;
    int playing1 = -1, playing2 = -1;
    const char* track1 = nullptr;
    const char* track2 = nullptr;
};

enum Kind {
    Begin,   // "automix" on the playlist (no deck playing)
    Trigger, // the automix point of a deck
    End,     // deck `arg` stops at its end of track
    Tick,    // one crossfade tick `arg` ms after the crossfade started
    Mix,     // "mix" of track `text` on channel `arg`
    Load,    // track `text` into deck `arg`, playing
    Config,  // automix fade duration `arg` seconds
    Toggle,  // "automix" again
    Wait,    // until the running crossfade timer has ended by itself
    TriggerTick, // the automix point of deck `arg`, at once followed by a tick 1000 ms in
};

struct Step {
    Kind kind;
    int arg = 0;
    const char* text = "";
    Expect expect{};
};

struct Scenario {
    const char* name;
    QStringList playlist;
    bool repeat;
    std::vector<Step> steps;
};

class Automix : public ::testing::Test {
protected:
    void SetUp() override
    {
        dj::audio::setAutomixClock(&testClock);
        rig = std::make_unique<EngineRig>();
        onEngine([&] { rig->engine->setAutomixLibrary(&library); });
        for (const char* name : {"t1", "t2", "t3", "t4"})
            files[name] = track(name, 8);
    }
    void TearDown() override
    {
        onEngine([&] { rig->engine->setAutomixLibrary(nullptr); });
        rig.reset();
        dj::audio::setAutomixClock(nullptr);
    }

    QString track(const QString& name, double seconds)
    {
        const QString path = home.path() + "/" + name + ".wav";
        std::vector<float> s(size_t(seconds * 44100) * 2, 0.0f);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = 0.2f * float(std::sin(double(i) * 0.03));
        kt::writeTestWav(path, s, 44100, 2, true);
        return path;
    }
    QString pathOf(const QString& name) const
    {
        auto it = files.find(name);
        return it != files.end() ? it->second : home.path() + "/missing-" + name + ".wav";
    }
    QString loadedName(int n)
    {
        QString name;
        onEngine([&] {
            BassStream* d = rig->deck(n);
            name = d->isTrackLoaded() ? QFileInfo(d->trackInfo().path).completeBaseName() : QStringLiteral("-");
        });
        return name;
    }
    void run(const Step& step)
    {
        BassControl* e = rig->engine;
        switch (step.kind) {
        case Begin:
            rig->action(dj::UI_automix, 7);
            break;
        case Toggle:
            rig->action(dj::UI_automix, 7);
            break;
        case Trigger:
            onEngine([&] { rig->deck(step.arg)->signalAutomixTriggered(); });
            break;
        case TriggerTick:
            onEngine([&] {
                rig->deck(step.arg)->signalAutomixTriggered();
                g_now = double(dj::audio::timestamp0 + 1000) / 1000.0;
                e->onAutomixCrossfadeTimer();
            });
            break;
        case Wait:
            for (int i = 0; i < 300; ++i) {
                bool fading = true;
                onEngine([&] { fading = e->isAutomixFading(); });
                if (!fading)
                    break;
                rig->pump(10);
            }
            break;
        case End:
            onEngine([&] {
                BassStream* d = rig->deck(step.arg);
                d->stop();
                emit d->stream_property_changed(dj::AUDIO_end_of_track, 0, step.arg);
            });
            break;
        case Tick:
            // Clock and tick in one go, so the running timer cannot tick in between.
            onEngine([&] {
                g_now = double(dj::audio::timestamp0 + step.arg) / 1000.0;
                e->onAutomixCrossfadeTimer();
            });
            break;
        case Mix: {
            dj::control_value v;
            v.text = pathOf(step.text);
            rig->action(dj::UI_mix, step.arg, v);
            break;
        }
        case Load:
            ASSERT_TRUE(rig->load(step.arg, pathOf(step.text)));
            onEngine([&] { rig->deck(step.arg)->play(); });
            break;
        case Config: {
            dj::control_value v;
            dj::AutomixOptions options;
            options.fadeDuration = step.arg;
            v.extra = QVariant::fromValue(options);
            rig->action(dj::UI_automix_config, 7, v);
            break;
        }
        }
    }

    void check(const Expect& x, const std::string& where)
    {
        int automix = 0, fading = 0;
        double crossfader = 0;
        bool p1 = false, p2 = false;
        onEngine([&] {
            automix = rig->engine->isAutomix();
            fading = rig->engine->isAutomixFading();
            crossfader = rig->engine->getCrossfader();
            p1 = rig->deck(1)->isPlaying();
            p2 = rig->deck(2)->isPlaying();
            EXPECT_EQ(rig->engine->automixTimerRunning(), fading == 1) << where;
        });
        if (x.automix >= 0) {
            EXPECT_EQ(automix, x.automix) << where;
        }
        if (x.fading >= 0) {
            EXPECT_EQ(fading, x.fading) << where;
        }
        if (x.crossfader >= 0) {
            EXPECT_NEAR(crossfader, x.crossfader, 0.01) << where;
        }
        if (x.playing1 >= 0) {
            EXPECT_EQ(int(p1), x.playing1) << where;
        }
        if (x.playing2 >= 0) {
            EXPECT_EQ(int(p2), x.playing2) << where;
        }
        if (x.track1) {
            EXPECT_EQ(loadedName(1), QString(x.track1)) << where;
        }
        if (x.track2) {
            EXPECT_EQ(loadedName(2), QString(x.track2)) << where;
        }
    }
    std::vector<Report> reportsOf(dj::AUDIOEnum property)
    {
        std::vector<Report> out;
        onEngine([&] {
            for (const Report& r : rig->reports)
                if (r.property == property)
                    out.push_back(r);
        });
        return out;
    }

    kt::TempHome home;
    std::map<QString, QString> files;
    FakeLibrary library;
    std::unique_ptr<EngineRig> rig;
};

Expect crossfaderAt(double value, int fading) { Expect e; e.crossfader = value; e.fading = fading; return e; }

} // namespace

// Each scenario walks automix through its steps; after every step its expectations hold.
TEST_F(Automix, Scenarios)
{
    const std::vector<Scenario> scenarios = {
        {"start, trigger, 4 s crossfade, end of track",
         {"t1", "t2", "t3"},
         false,
         {
             {Begin, 0, "", {1, 0, 0, 1, 0, "t1", "t2"}},
             {Trigger, 1, "", {1, 1, 0, 1, 1, "t1", "t2"}},
             {Tick, 1000, "", crossfaderAt(25, 1)},
             {Tick, 2000, "", crossfaderAt(50, 1)},
             {Tick, 3000, "", crossfaderAt(75, 1)},
             {Tick, 4000, "", {1, 0, 100, 1, 1, "t1", "t2"}},
             {End, 1, "", {1, 0, 100, 0, 1, "t3", "t2"}},
             // The next round goes back to deck 1.
             {Trigger, 2, "", {1, 1, 100, 1, 1, "t3", "t2"}},
             {Tick, 2000, "", crossfaderAt(50, 1)},
             {Tick, 4100, "", crossfaderAt(0, 0)},
         }},
        {"the configured fade duration sets the crossfade length",
         {"t1", "t2"},
         false,
         {
             {Config, 8},
             {Begin, 0, "", {1, 0, 0, 1, 0, "t1", "t2"}},
             {Trigger, 1},
             {Tick, 4000, "", crossfaderAt(50, 1)},
             {Tick, 8000, "", crossfaderAt(100, 0)},
         }},
        {"last track without repetition: waiting deck closed, then automix ends",
         {"t1", "t2"},
         false,
         {
             {Begin, 0, "", {1, 0, 0, 1, 0, "t1", "t2"}},
             {Trigger, 1},
             {Tick, 4000, "", crossfaderAt(100, 0)},
             {End, 1, "", {1, 0, 100, 0, 1, "-", "t2"}},
             // Deck 1 has nothing to play: the trigger starts nothing.
             {Trigger, 2, "", {1, 0, 100, 0, 1, "-", "t2"}},
             {End, 2, "", {0, 0, 100, 0, 0, "-", "t2"}},
         }},
        {"repeating list starts over after its last track",
         {"t1", "t2"},
         true,
         {
             {Begin, 0, "", {1, 0, 0, 1, 0, "t1", "t2"}},
             {Trigger, 1},
             {Tick, 4000},
             {End, 1, "", {1, 0, 100, 0, 1, "t1", "t2"}},
         }},
        {"fade duration 0: the first tick completes the fade and loads the finished deck",
         {"t1", "t2", "t3"},
         false,
         {
             {Config, 0},
             {Begin, 0, "", {1, 0, 0, 1, 0, "t1", "t2"}},
             // The crossfade timer's own first tick completes it.
             {Trigger, 1, "", {1, -1, -1, -1, 1}},
             {Wait, 0, "", {1, 0, 100, -1, 1, "t3", "t2"}},
             // The end of track then loads nothing more.
             {End, 1, "", {1, 0, 100, 0, 1, "t3", "t2"}},
         }},
        {"a negative fade duration counts as 0",
         {"t1", "t2", "t3"},
         false,
         {
             {Config, -3},
             {Begin, 0, "", {1, 0, 0, 1, 0, "t1", "t2"}},
             {Trigger, 1, "", {1, -1, -1, -1, 1}},
             {Wait, 0, "", {1, 0, 100, -1, 1, "t3", "t2"}},
         }},
        {"a trigger during a crossfade ends automix; the next tick ends the timer",
         {"t1", "t2", "t3"},
         false,
         {
             {Begin},
             {Trigger, 1},
             {Tick, 1000, "", crossfaderAt(25, 1)},
             // The automix deck flips back to deck 1; the tick ends the timer and sets
             // the crossfader once, towards deck 1.
             {TriggerTick, 2, "", {0, 0, 75, 1, 1}},
         }},
        {"automix off while playing: decks and crossfader stay",
         {"t1", "t2"},
         false,
         {
             {Begin},
             {Trigger, 1},
             {Tick, 2000, "", crossfaderAt(50, 1)},
             {Toggle, 0, "", {0, 0, 50, 1, 1, "t1", "t2"}},
         }},
        {"mix with automix off while the other deck plays: fade over, then the other stops",
         {},
         false,
         {
             {Load, 1, "t1"},
             {Mix, 2, "t2", {0, 1, 0, 1, 1, "t1", "t2"}},
             {Tick, 2000, "", crossfaderAt(50, 1)},
             {Tick, 4000, "", {0, 0, 100, 0, 1, "t1", "t2"}},
         }},
        {"mix with automix off and the other deck silent: straight onto the new deck",
         {},
         false,
         {
             {Mix, 2, "t2", {0, 0, 100, 0, 1, "-", "t2"}},
         }},
        {"mix with automix on: the waiting deck takes the track and fades in; the finished deck gets the next",
         {"t1", "t2", "t3"},
         false,
         {
             {Begin, 0, "", {1, 0, 0, 1, 0, "t1", "t2"}},
             {Mix, 0, "t4", {1, 1, 0, 1, 1, "t1", "t4"}},
             {Tick, 2000, "", crossfaderAt(50, 1)},
             {Tick, 4000, "", {1, 0, 100, 0, 1, "t3", "t4"}},
         }},
    };

    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        rig.reset();
        library = FakeLibrary{};
        rig = std::make_unique<EngineRig>();
        QStringList paths;
        for (const QString& name : s.playlist)
            paths << pathOf(name);
        onEngine([&] {
            library.paths = paths;
            library.repeat = s.repeat;
            rig->engine->setAutomixLibrary(&library);
        });
        int i = 0;
        for (const Step& step : s.steps) {
            run(step);
            check(step.expect, std::string(s.name) + ", step " + std::to_string(i++));
        }
    }
}

// Without a test clock the crossfade runs on the process's clock: it moves and ends by
// itself while the Master output renders nothing at all.
TEST_F(Automix, WithoutATestClockTheCrossfadeEndsByItself)
{
    dj::audio::setAutomixClock(nullptr);
    onEngine([&] { library.paths = {pathOf("t1"), pathOf("t2"), pathOf("t3")}; });
    run({Config, 1});
    run({Begin});
    run({Trigger, 1});
    ASSERT_EQ(fromEngine([&] { return rig->engine->isAutomixFading(); }), 1);
    // The crossfade timer ends the 1 s fade by itself; generous for a loaded machine.
    for (int i = 0; i < 1000 && fromEngine([&] { return rig->engine->isAutomixFading(); }); ++i)
        rig->pump(10);
    EXPECT_EQ(fromEngine([&] { return rig->engine->isAutomixFading(); }), 0);
    EXPECT_NEAR(fromEngine([&] { return double(rig->engine->getCrossfader()); }), 100, 0.01);
}

// The decks' own trigger fires the fade duration before the track's end: with 1 s on a
// 2 s track, the waiting deck starts between 0.9 s and 1.2 s of playback.
TEST_F(Automix, TriggerLiesTheFadeDurationBeforeTheEnd)
{
    const QString a = track("short1", 2.0), b = track("short2", 2.0);
    onEngine([&] { library.paths = {a, b}; });
    run({Config, 1});
    run({Begin});
    // The whole short track decoded, so playback never waits for the decoder.
    auto* buffer = rig->deck(1)->playBuffer();
    ASSERT_TRUE(buffer && buffer->waitForData(80000, 10000));
    auto render = [&](int frames) {
        for (int done = 0; done < frames; done += 512) {
            snd::renderNull(512);
            rig->pump(1);
        }
        rig->pump(50);
    };
    render(44100 * 9 / 10);
    check({1, 0, -1, 1, 0}, "at 0.9 s");
    render(44100 * 3 / 10);
    check({1, 1, -1, 1, 1}, "at 1.2 s");
}

// When no track of the list opens, the search ends after one pass: automix goes off,
// the deck is empty and the user is told, by a notice that outranks the analyses' errors
// of those tracks (priority 50).
TEST_F(Automix, NoPlayableTrackEndsTheSearch)
{
    onEngine([&] { library.paths = {pathOf("bad1"), pathOf("bad2"), pathOf("bad3")}; });
    run({Begin});
    check({0, 0, -1, 0, 0, "-", "-"}, "after the start");
    EXPECT_LE(library.nextCalls, 4);
    bool told = false;
    onEngine([&] {
        for (const ErrorReport& e : rig->errors)
            told = told
                   || (e.code == dj::DJERROR_automix && e.priority < 50
                       && e.text == QStringLiteral("None of the playlist's tracks can be played."));
    });
    EXPECT_TRUE(told);
}

// Tracks that do not open are skipped at the start and when loading the waiting deck.
TEST_F(Automix, UnplayableTracksAreSkipped)
{
    onEngine([&] { library.paths = {pathOf("bad1"), pathOf("t1"), pathOf("bad2"), pathOf("t2")}; });
    run({Begin});
    check({1, 0, 0, 1, 0, "t1", "t2"}, "after the start");
}

// Tracks that are not analysed are queued for analysis on their deck; with "auto cue on
// the first beat", an analysed track gets cue 1 at its first beat and waits there.
TEST_F(Automix, AnalysisAndFirstBeatCue)
{
    onEngine([&] { library.paths = {pathOf("t1"), pathOf("t2")}; });
    run({Begin});
    EXPECT_EQ(library.analysed, (QStringList{pathOf("t1"), pathOf("t2")}));
    run({Toggle});

    dj::global_settings.update([](dj::app_settings_values& v) { v.auto_cue_first_beat = true; });
    onEngine([&] {
        for (int n : {1, 2})
            rig->deck(n)->close();
        library = FakeLibrary{};
        library.paths = {pathOf("t3"), pathOf("t4")};
        library.beats = {1.5, 2.0};
    });
    run({Begin});
    onEngine([&] {
        EXPECT_TRUE(library.analysed.isEmpty());
        for (int n : {1, 2}) {
            BassStream* d = rig->deck(n);
            ASSERT_TRUE(d->isCueSet(1)) << "deck " << n;
            EXPECT_NEAR(d->cues().value(1).seconds, 1.5, 1e-3) << "deck " << n;
        }
        EXPECT_NEAR(rig->deck(2)->getOriginalSecPosition(), 1.5, 0.05);
    });
    dj::global_settings.update([](dj::app_settings_values& v) { v.auto_cue_first_beat = false; });
}

// After swapping the decks' crossfader sides the fade still ends on the new deck's side.
TEST_F(Automix, FadeFollowsTheCrossfaderSide)
{
    onEngine([&] {
        library.paths = {pathOf("t1"), pathOf("t2"), pathOf("t3")};
        static_cast<dj::audio::Deck*>(rig->deck(1))->m_deckValue = 2;
        static_cast<dj::audio::Deck*>(rig->deck(2))->m_deckValue = 1;
    });
    run({Begin, 0, "", {1, 0, 100, 1, 0}});
    check({1, 0, 100, 1, 0}, "deck 1 is on the right");
    run({Trigger, 1});
    run({Tick, 1000});
    check(crossfaderAt(75, 1), "a quarter of the way to the left");
    run({Tick, 4000});
    check(crossfaderAt(0, 0), "on deck 2's side");
}

// Progress reports carry (current + 1, count) while on and (0, 0) when switched off.
TEST_F(Automix, ProgressReports)
{
    onEngine([&] { library.paths = {pathOf("t1"), pathOf("t2"), pathOf("t3")}; });
    run({Begin});
    run({Trigger, 1});
    run({Toggle});
    std::vector<std::pair<int, int>> seen;
    for (const Report& r : reportsOf(dj::AUDIO_automix_progress)) {
        const auto d = r.value.value<dj::AudioAnalyzeData>();
        seen.emplace_back(d.current, d.batchSize);
    }
    // On at the start (first track current), at the trigger (second), then off.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), std::make_pair(1, 3));
    EXPECT_EQ(seen[seen.size() - 2], std::make_pair(2, 3));
    EXPECT_EQ(seen.back(), std::make_pair(0, 0));
}

// "automix" with a deck playing asks first through the message-box provider; every
// action is dropped until the answer. No leaves everything; Yes unloads the playing deck
// and starts.
TEST_F(Automix, QuestionBeforeUnloadingPlayingDecks)
{
    onEngine([&] { library.paths = {pathOf("t1"), pathOf("t2")}; });
    run({Load, 2, "t3"});
    int asked = 0;
    int answer = QMessageBox::No;
    QString text;
    dj::MessageBoxProvider::setRunner([&](QMessageBox& box) {
        ++asked;
        text = box.text();
        return answer;
    });
    auto waitForAnswer = [&] {
        for (int i = 0; i < 300; ++i) {
            bool busy = true;
            onEngine([&] { busy = rig->engine->isBusy(); });
            if (!busy)
                return true;
            rig->pump(10);
        }
        return false;
    };

    run({Begin});
    EXPECT_TRUE(waitForAnswer());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(text.startsWith("Starting automix will unload the playing decks."));
    check({0, 0, -1, 0, 1, "-", "t3"}, "after No");

    answer = QMessageBox::Yes;
    run({Begin});
    EXPECT_TRUE(waitForAnswer());
    rig->pump(50);
    EXPECT_EQ(asked, 2);
    check({1, 0, 0, 1, 0, "t1", "t2"}, "after Yes");
    dj::MessageBoxProvider::setRunner({});
}

// While the question is open the dispatcher drops every action.
TEST_F(Automix, ActionsWaitForTheAnswer)
{
    onEngine([&] { library.paths = {pathOf("t1"), pathOf("t2")}; });
    run({Load, 2, "t3"});
    QObject::disconnect(rig->engine, &BassControl::show_messageBox, nullptr, nullptr);
    run({Begin});
    rig->action(dj::UI_automix, 7);
    check({0, 0, -1, 0, 1, "-", "t3"}, "still waiting");
    onEngine([&] { rig->engine->automixQuestionAnswered(QMessageBox::Yes, 7); });
    check({1, 0, 0, 1, 0, "t1", "t2"}, "after Yes");
}

// Errors of the start and of "mix", each with its channel.
TEST_F(Automix, Errors)
{
    struct Row {
        const char* what;
        QStringList playlist;
        int playlistId;
        const char* message;
        int channel;
    };
    const Row rows[] = {
        {"unknown playlist", {"t1"}, 8, "There are no tracks in the playlist.", 8},
        {"empty playlist", {}, 7, "There are no tracks in the playlist.", 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QStringList paths;
        for (const QString& n : r.playlist)
            paths << pathOf(n);
        onEngine([&] {
            library.paths = paths;
            rig->errors.clear();
        });
        rig->action(dj::UI_automix, r.playlistId);
        check({0, 0}, r.what);
        std::vector<ErrorReport> errors;
        onEngine([&] { errors = rig->errors; });
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, QString(r.message));
        EXPECT_EQ(errors[0].code, int(dj::DJERROR_automix));
        EXPECT_EQ(errors[0].priority, 90);
    }

    // "mix" while an automix crossfade runs is refused and leaves the decks alone.
    onEngine([&] {
        library.paths = {pathOf("t1"), pathOf("t2")};
        rig->errors.clear();
    });
    run({Begin});
    run({Trigger, 1});
    run({Mix, 1, "t3"});
    check({1, 1, -1, 1, 1, "t1", "t2"}, "mix during a crossfade");
    std::vector<ErrorReport> errors;
    onEngine([&] { errors = rig->errors; });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QString("Mix already in progress."));
}

// "automix_prepare_next" puts the given track on the waiting deck; an empty text
// closes it; a track that does not open closes it and ends automix.
TEST_F(Automix, PrepareNext)
{
    onEngine([&] { library.paths = {pathOf("t1"), pathOf("t2")}; });
    run({Begin});
    auto prepare = [&](const QString& path) {
        dj::control_value v;
        v.text = path;
        dj::AUDIOTrackInfo info;
        info.path = path;
        v.extra = QVariant::fromValue(info);
        rig->action(dj::UI_automix_prepare_next, 0, v);
    };
    prepare(pathOf("t3"));
    check({1, -1, -1, 1, 0, "t1", "t3"}, "prepared");
    prepare(QString());
    check({1, -1, -1, 1, 0, "t1", "-"}, "cleared");
    prepare(pathOf("bad"));
    check({0, -1, -1, 1, 0, "t1", "-"}, "failed");
}

// The best-song requests go back to the UI side.
TEST_F(Automix, BestSongRequestsAreReported)
{
    rig->action(dj::UI_mix_best_song, 5);
    rig->action(dj::UI_load_best_song, 2);
    const auto mix = reportsOf(dj::AUDIO_mix_best_song);
    const auto load = reportsOf(dj::AUDIO_load_best_song);
    ASSERT_EQ(mix.size(), 1u);
    EXPECT_EQ(mix[0].channel, 0);
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(load[0].channel, 2);
}

// Without a stand-in, automix reaches the library singleton in the library's own thread
// (here the test's main thread, which keeps its event loop running): the engine thread
// gets the playlist, the cursor and the tracks' records from it.
TEST_F(Automix, LibraryIsAskedInItsOwnThread)
{
    using dj::dbase::VPlaylistDatabase;
    dj::dbase::VPlaylistDatabase::setConfiguredDatabasePath(QString());
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    dj::dbase::TrackList list;
    for (const char* name : {"t1", "t2", "t3"}) {
        dj::dbase::TrackPtr t(new dj::dbase::Track(QFileInfo(pathOf(name)), false, false));
        db->m_allTracksInsert(t->columns[dj::dbase::AbsolutePath], t);
        list << t;
    }
    db->m_playlistTracks.insert(5, list);
    db->SetPlaylist(home.path() + "/list.m3u", true);
    dj::main::installEngineLibraryPort();
    onEngine([&] { rig->engine->setAutomixLibrary(nullptr); });

    // Set in the engine thread for as long as the engine lives (past this test's end).
    const auto onState = std::make_shared<std::atomic<int>>(-1);
    std::atomic<int>& on = *onState;
    QObject::connect(rig->engine, &BassControl::send_audio_property_changed, rig->engine,
                     [onState](dj::AUDIOEnum p, int, QVariant v) {
                         if (p == dj::AUDIO_automix_on)
                             *onState = v.toInt();
                     },
                     Qt::DirectConnection);
    // Posted, not waited for: the engine's questions to the library need this thread.
    QMetaObject::invokeMethod(rig->engine, [e = rig->engine] { e->received_ui_action(dj::UI_automix, 5, {}); },
                              Qt::QueuedConnection);
    for (int i = 0; i < 500 && on.load() != 1; ++i)
        rig->pump(10);
    ASSERT_EQ(on.load(), 1);
    rig->pump(200); // the rest of the start, still asking the library
    check({1, 0, 0, 1, 0, "t1", "t2"}, "started from the library's playlist");
    EXPECT_EQ(db->GetCurrentAutomixTrack(), 1);

    onEngine([&] { rig->engine->setAutomixLibrary(&library); });
    rig->action(dj::UI_automix, 5); // off again
    db->Cleanup(nullptr, nullptr);
}
