// The "load" action: the library's media information and stored cues reach the deck, the
// play count is told, video files are refused with their message, and an empty selected
// deck hands the selection to the loaded one.

#include "engine_support.h"

#include "app/app_settings.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace enginetest;

namespace {

class LoadLibrary : public StubLibrary {
public:
    QMap<int, dj::AudioCue> cues;
    QVector<double> beats;
    QStringList played;
    QStringList analysisAsked;
    int restarts = 0;
    float maxValGain = -9999.0f; // the stored loudness the autogain reads

    void getMediaInfo(const QString& path, bool analyse, int, dj::enAnalyzePriority,
                      LibraryReply<dj::AUDIOTrackInfo> reply) override
    {
        if (analyse)
            analysisAsked.append(path);
        dj::AUDIOTrackInfo t;
        t.path = path;
        t.maxValGain = maxValGain;
        t.analyzed = !beats.isEmpty();
        t.beats = beats;
        reply(t);
    }
    void trackCues(const QString&, LibraryReply<QMap<int, dj::AudioCue>> reply) override { reply(cues); }
    void restartAnalyze(int, bool) override { ++restarts; }
    void updateTrackPlayCount(const QString& path) override { played.append(path); }
};

dj::control_value loadValue(const QString& path)
{
    dj::control_value v;
    v.kind = dj::VALUE_string;
    v.text = path;
    return v;
}

class LoadAction : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<EngineRig>();
        onEngine([&] { rig->engine->setAutomixLibrary(&library); });
    }
    void TearDown() override
    {
        onEngine([&] { rig->engine->setAutomixLibrary(nullptr); });
        rig.reset();
    }
    std::unique_ptr<EngineRig> rig;
    LoadLibrary library;
};

TEST_F(LoadAction, StoredCuesAndPlayCountReachTheLoadedDeck)
{
    dj::AudioCue a;
    a.number = 2;
    a.seconds = 3.5;
    a.name = QStringLiteral("drop");
    dj::AudioCue b;
    b.number = 5;
    b.seconds = 1.25;
    b.name = QStringLiteral("intro");
    library.cues = {{2, a}, {5, b}};
    const QString path = rig->sineFile(10);
    rig->action(dj::UI_load, 1, loadValue(path));

    QMap<int, dj::AudioCue> cues;
    bool loaded = false;
    onEngine([&] {
        loaded = rig->deck(1)->isTrackLoaded();
        cues = rig->deck(1)->cues();
    });
    ASSERT_TRUE(loaded);
    ASSERT_EQ(cues.size(), 2);
    EXPECT_NEAR(cues.value(2).seconds, 3.5, 1e-6);
    EXPECT_EQ(cues.value(2).name, QStringLiteral("drop"));
    EXPECT_NEAR(cues.value(5).seconds, 1.25, 1e-6);
    EXPECT_EQ(cues.value(5).name, QStringLiteral("intro"));
    EXPECT_EQ(library.played, QStringList{path});
    EXPECT_EQ(library.restarts, 1);
    // Not analysed: the analysis is asked for.
    EXPECT_EQ(library.analysisAsked, QStringList{path});
}

TEST_F(LoadAction, AnalysedTrackGetsItsFirstBeatCue)
{
    library.beats = {0.75, 1.25, 1.75};
    dj::global_settings.update([](dj::app_settings_values& v) { v.auto_cue_first_beat = true; });
    rig->action(dj::UI_load, 2, loadValue(rig->sineFile(10)));
    QMap<int, dj::AudioCue> cues;
    double position = -1;
    onEngine([&] {
        cues = rig->deck(2)->cues();
        position = rig->deck(2)->getOriginalSecPosition();
    });
    ASSERT_TRUE(cues.contains(1));
    EXPECT_NEAR(cues.value(1).seconds, 0.75, 1e-6);
    EXPECT_NEAR(position, 0.75, 0.05);
    EXPECT_TRUE(library.analysisAsked.isEmpty());
    dj::global_settings.update([](dj::app_settings_values& v) { v.auto_cue_first_beat = false; });
}

// A damaged record: cues far past the track's end (times no frame count holds among
// them) are refused, one before the start stands at the start, and a stored loudness
// that is not a number, or is absurd, gives a gain in the range: the default, or its
// limit. The deck then plays finite sound.
TEST_F(LoadAction, ADamagedRecordKeepsCuesInsideTheTrackAndTheGainFinite)
{
    dj::global_settings.update([](dj::app_settings_values& v) {
        v.mixer.autogain = true;
        v.auto_cue_first_beat = true;
    });
    const QString path = rig->sineFile(10);
    const double kHuge[] = {1e300, 1e20, 9.3e18, HUGE_VAL, 10.5};
    struct Gain {
        float maxValGain;
        bool isDefault; // else the range's lower limit
    };
    for (const Gain g : {Gain{std::nanf(""), true}, Gain{INFINITY, true}, Gain{-INFINITY, true}, Gain{1e30f, false}}) {
        SCOPED_TRACE(g.maxValGain);
        library.maxValGain = g.maxValGain;
        library.beats = {25.0, 25.5}; // analysed, the first beat past the end
        library.cues.clear();
        int number = 1;
        for (double seconds : kHuge) {
            dj::AudioCue c;
            c.number = ++number;
            c.seconds = seconds;
            library.cues.insert(c.number, c);
        }
        dj::AudioCue early, inside;
        early.number = 20;
        early.seconds = -5;
        inside.number = 21;
        inside.seconds = 3.5;
        library.cues.insert(early.number, early);
        library.cues.insert(inside.number, inside);
        rig->action(dj::UI_load, 1, loadValue(path));

        QMap<int, dj::AudioCue> cues;
        float gain = 0;
        onEngine([&] {
            ASSERT_TRUE(rig->deck(1)->isTrackLoaded());
            cues = rig->deck(1)->cues();
            gain = rig->deck(1)->getGain();
        });
        EXPECT_EQ(cues.keys(), (QList<int>{20, 21})) << "a cue past the end was kept";
        EXPECT_EQ(cues.value(20).frames, 0u);
        EXPECT_EQ(cues.value(21).frames, 154350u);
        ASSERT_TRUE(std::isfinite(gain));
        const float lowest = -19.2361f, centre = -7.2361f;
        EXPECT_NEAR(gain, g.isDefault ? centre : lowest, 1e-3);

        rig->action(dj::UI_play, 1);
        const Levels l = rig->measure();
        EXPECT_TRUE(std::isfinite(l.master()));
        EXPECT_GT(l.master(), 0.01) << "the deck plays nothing";
        rig->action(dj::UI_pause, 1);
        rig->action(dj::UI_unload_deck, 1);
    }
    dj::global_settings.update([](dj::app_settings_values& v) {
        v.mixer.autogain = false;
        v.auto_cue_first_beat = false;
    });
}

TEST_F(LoadAction, RefusalsAndSelection)
{
    // A video file is refused with its message; a missing file does nothing.
    const QString video = rig->sineFile(5) + QStringLiteral(".MP4");
    QFile::copy(rig->sineFile(5), video);
    rig->action(dj::UI_load, 1, loadValue(video));
    rig->action(dj::UI_load, 1, loadValue(QStringLiteral("/nonexistent/file.wav")));
    rig->pump();
    bool loaded = true;
    onEngine([&] { loaded = rig->deck(1)->isTrackLoaded(); });
    EXPECT_FALSE(loaded);
    ASSERT_FALSE(rig->errors.empty());
    EXPECT_EQ(rig->errors.back().text, QStringLiteral("Unsupported file format."));
    EXPECT_EQ(rig->errors.back().priority, 95);
    EXPECT_TRUE(library.played.isEmpty());

    // Deck 1 is selected and empty: loading deck 2 selects deck 2.
    rig->action(dj::UI_load, 2, loadValue(rig->sineFile(5)));
    int selected = -1;
    onEngine([&] { selected = rig->engine->selectedDeck(); });
    EXPECT_EQ(selected, 1);
    // Deck 2 holds a track now: loading deck 1 leaves the selection with deck 2.
    rig->action(dj::UI_load, 1, loadValue(rig->sineFile(5)));
    onEngine([&] { selected = rig->engine->selectedDeck(); });
    EXPECT_EQ(selected, 1);
}

} // namespace
