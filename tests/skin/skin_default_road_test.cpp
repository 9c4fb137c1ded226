// The default skin reaches every deck part a DJ plays, through the whole program: the
// sampler pads play their own deck's slots, the step sequencer starts, plays the steps
// set on its grid and changes its step rate, the browser's tool strip moves the browser's
// focus between folders and files, and the track table opens with its columns in
// its width. Each is clicked on the skin's own widgets and measured on the null device's
// captured output or seen on the window.

#include "app_folder.h"
#include "program_rig.h"

#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/sampler/ArrangerDeck.h"
#include "audio/sampler/BassArrangerSample.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/LibraryBrowser.h"
#include "dbase/ui/TrackListView.h"
#include "sound/core/sound.h"
#include "testkit/audio_measure.h"
#include "testkit/testkit.h"
#include "view/browser_view.h"
#include "view/button_view.h"
#include "view/panel_view.h"
#include "view/skin_view.h"
#include "view/slider_view.h"
#include "view/visual_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace dj;
using kt::measure::countHits;
using kt::measure::hitTimes;
using kt::measure::medianHitInterval;

namespace {

constexpr int kRate = 44100;

// The master output rendered no faster than the wall clock: the sequencer's beat clock
// runs in real time.
std::vector<float> renderPaced(double seconds)
{
    rig::onEngine([] {});
    const int frames = int(seconds * kRate);
    snd::setNullCapture(frames);
    snd::takeNullCapture();
    QElapsedTimer clock;
    clock.start();
    for (int done = 0; done < frames; done += 256) {
        while (clock.nsecsElapsed() < qint64(done) * 1000000000LL / kRate) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(300);
        }
        snd::renderNull(std::min(256, frames - done));
    }
    const std::vector<float> all = snd::takeNullCapture();
    snd::setNullCapture(0);
    std::vector<float> master;
    for (size_t i = 0; i + 3 < all.size(); i += 4) {
        master.push_back(all[i]);
        master.push_back(all[i + 1]);
    }
    return master;
}

// Zero crossings per second of the left channel: a hi-hat crosses far more often than a
// kick drum.
double crossingsPerSecond(const std::vector<float>& stereo)
{
    int crossings = 0;
    for (size_t i = 2; i < stereo.size(); i += 2)
        crossings += (stereo[i] >= 0) != (stereo[i - 2] >= 0) && std::fabs(stereo[i]) > 1e-4f;
    return crossings / (double(stereo.size()) / 2 / kRate);
}

view::button_view* buttonWithValue(rig::Program& p, UIActionEnum action, int channel, const QString& text)
{
    for (view::button_view* b : p.buttons(action, channel))
        if (b->defaultValue().text == text || QString::number(b->defaultValue().number) == text)
            return b;
    return nullptr;
}

// The deck's page tab named by its panel id ("deck1_sampler", "deck2_sequencer").
void showPage(rig::Program& p, int deck, const QString& page)
{
    view::button_view* tab = buttonWithValue(p, UI_show_panel, deck, QStringLiteral("deck%1_%2").arg(deck).arg(page));
    ASSERT_NE(tab, nullptr) << "no tab for " << page.toStdString();
    p.click(tab);
    const QString id = QStringLiteral("deck%1_%2").arg(deck).arg(page);
    // The window shows the page when the engine has answered.
    EXPECT_TRUE(rig::waitFor(
        [&] {
            for (view::panel_view* panel : p.window()->findChildren<view::panel_view*>())
                if (panel->get_id() == id)
                    return panel->isVisible();
            return false;
        },
        3000))
        << id.toStdString() << " does not show";
}

class DefaultSkinRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig::useInstalledFolder()) << "the factory kits are not in this build";
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
        // The kits are read when the decks are built.
        ASSERT_TRUE(rig::waitFor(
            [&] {
                bool loaded = false;
                rig::onEngine([&] { loaded = program->deck(2)->arranger().sample(3) && program->deck(2)->arranger().sample(3)->isLoaded(); });
                return loaded;
            },
            20000));
    }
    void TearDown() override { program.reset(); }
    kt::TempHome home;
    std::unique_ptr<rig::Program> program;
};

TEST_F(DefaultSkinRoad, EachPadPlaysItsOwnDecksSlotAndLightsWhileItPlays)
{
    rig::Program& p = *program;
    double crossings[2][4] = {};
    for (int deck = 1; deck <= 2; ++deck) {
        showPage(p, deck, QStringLiteral("sampler"));
        for (int slot = 1; slot <= 4; ++slot) {
            SCOPED_TRACE(testing::Message() << "deck " << deck << " pad " << slot);
            const QList<view::button_view*> pads = p.buttons(UI_sample_play, deck * 1000 + slot);
            ASSERT_EQ(pads.size(), 1) << "the pad is not on the skin";
            EXPECT_LT(rig::rms(p.renderMaster(kRate / 4), 0), 1e-4) << "silence before the pad";
            p.click(pads.first());
            // While the engine waits for an answer of the library (the kit samples are asked
            // about), the actions that come meanwhile wait behind it.
            EXPECT_TRUE(rig::waitFor(
                [&] {
                    bool playing = false;
                    rig::onEngine([&] { playing = p.deck(deck)->sampleIsPlaying(slot); });
                    return playing;
                },
                2000))
                << "the pad's slot does not play";
            for (int other = 1; other <= 4; ++other) {
                bool playing = false, otherDeck = true;
                rig::onEngine([&] {
                    playing = p.deck(deck)->sampleIsPlaying(other);
                    otherDeck = p.deck(3 - deck)->sampleIsPlaying(other);
                });
                EXPECT_EQ(playing, other == slot) << "slot " << other;
                EXPECT_FALSE(otherDeck) << "the other deck's slot " << other << " plays";
            }
            EXPECT_TRUE(rig::waitFor([&] { return pads.first()->isChecked(); }, 2000)) << "the pad does not light";
            const std::vector<float> out = p.renderMaster(kRate / 3);
            float peak = 0;
            for (float v : out)
                peak = std::max(peak, std::fabs(v));
            EXPECT_GT(peak, 0.02f) << "the pad is silent (rms " << rig::rms(out, 0) << ")";
            crossings[deck - 1][slot - 1] = crossingsPerSecond(out);
            // Played out (the longest kit sample lasts under two seconds), it goes out.
            p.renderMaster(2 * kRate);
            EXPECT_TRUE(rig::waitFor([&] { return !pads.first()->isChecked(); }, 2000)) << "the pad stays lit";
        }
    }
    // The kit's slots differ: slot 1 holds the hi-hat, slot 3 the kick.
    for (int deck = 0; deck < 2; ++deck)
        EXPECT_GT(crossings[deck][0], 3 * crossings[deck][2]) << "deck " << deck + 1 << ": hi-hat "
                                                               << crossings[deck][0] << ", kick " << crossings[deck][2];
}

TEST_F(DefaultSkinRoad, EachPadsVolumeKnobSetsItsOwnSlot)
{
    rig::Program& p = *program;
    showPage(p, 2, QStringLiteral("sampler"));
    view::slider_view* knob = p.slider(UI_sample_volume, 2003);
    ASSERT_NE(knob, nullptr) << "slot 3 of deck 2 has no volume knob";
    // A knob turns with an upward drag.
    const QPoint centre = knob->rect().center();
    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, centre);
    for (int dy = 10; dy <= 300; dy += 10)
        QTest::mouseMove(knob, centre - QPoint(0, dy), 5);
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, centre - QPoint(0, 300));
    rig::onEngine([] {});
    double volumes[5] = {};
    rig::onEngine([&] {
        for (int slot = 1; slot <= 4; ++slot)
            volumes[slot] = p.deck(2)->getSampleVolume(slot).value;
    });
    EXPECT_GT(volumes[3], 90);
    for (int slot : {1, 2, 4})
        EXPECT_DOUBLE_EQ(volumes[slot], 50) << "slot " << slot;
}

TEST_F(DefaultSkinRoad, TheSequencerPlaysTheStepsSetOnItsGridAndItsStepRate)
{
    rig::Program& p = *program;
    showPage(p, 1, QStringLiteral("sequencer"));
    // Row 2 holds the second file of the sequencer's kit by name: the kick.
    for (int step : {1, 5, 9, 13}) {
        view::button_view* b = buttonWithValue(p, UI_arranger_toggle_beat, 10002, QString::number(step));
        ASSERT_NE(b, nullptr) << "no step " << step << " in row 2";
        p.click(b);
    }
    EXPECT_TRUE(rig::waitFor(
        [&] {
            return buttonWithValue(p, UI_arranger_toggle_beat, 10002, QStringLiteral("5"))->isChecked()
                   && !buttonWithValue(p, UI_arranger_toggle_beat, 10002, QStringLiteral("6"))->isChecked()
                   && !buttonWithValue(p, UI_arranger_toggle_beat, 10001, QStringLiteral("5"))->isChecked();
        },
        3000))
        << "the grid does not show the pattern";
    EXPECT_EQ(countHits(renderPaced(1.0), kRate), 0) << "the sequencer sounds before its start";

    const QList<view::button_view*> start = p.buttons(UI_arranger_start_stop, 10000);
    ASSERT_EQ(start.size(), 1);
    p.click(start.first());
    EXPECT_TRUE(rig::waitFor([&] { return start.first()->isChecked(); }, 2000)) << "START does not light";
    // 90 BPM without a track, four steps a beat: a kick every beat.
    const std::vector<float> slowRun = renderPaced(4.0);
    EXPECT_GE(countHits(slowRun, kRate), 5);
    EXPECT_LE(countHits(slowRun, kRate), 7);
    const double slow = medianHitInterval(slowRun, kRate);
    EXPECT_NEAR(slow, 60.0 / 90.0, 0.05) << "hits at " << testing::PrintToString(hitTimes(slowRun, kRate));

    // Twice the step rate: the pattern runs twice as fast.
    const QList<view::button_view*> rate = p.buttons(UI_arranger_tempo, 10000);
    ASSERT_EQ(rate.size(), 2);
    ASSERT_EQ(rate.last()->defaultValue().kind, VALUE_increment);
    p.click(rate.last());
    renderPaced(0.5);
    const std::vector<float> fastRun = renderPaced(4.0);
    EXPECT_GE(countHits(fastRun, kRate), 10);
    EXPECT_NEAR(medianHitInterval(fastRun, kRate), slow / 2, 0.04)
        << "a kick every " << slow << " s before; hits at " << testing::PrintToString(hitTimes(fastRun, kRate));

    // Stopped, it falls silent and goes out.
    p.click(start.first());
    renderPaced(0.6);
    EXPECT_EQ(countHits(renderPaced(1.5), kRate), 0);
    EXPECT_FALSE(start.first()->isChecked());
    // The other deck's sequencer never ran.
    bool otherPlays = true;
    rig::onEngine([&] { otherPlays = p.deck(2)->arranger().isPlaying(); });
    EXPECT_FALSE(otherPlays);
}

TEST_F(DefaultSkinRoad, FoldersFilesMovesTheBrowsersFocus)
{
    rig::Program& p = *program;
    view::browser_view* browser = p.window()->findChild<view::browser_view*>();
    ASSERT_NE(browser, nullptr);
    // A folder of two tracks in the table.
    const QString folder = home.path() + QStringLiteral("/crate");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(rig::writeMusicWav(folder + QStringLiteral("/one.wav"), 3));
    ASSERT_TRUE(rig::writeMusicWav(folder + QStringLiteral("/two.wav"), 3));
    browser->UpdateTracksTables(folder, dbase::CATEGORY_FOLDER, QVariant());
    ASSERT_TRUE(rig::waitFor([&] { return browser->trackTable()->model()->rowCount() == 2; }, 20000));

    // FOLDERS / FILES moves the active side: the table takes it with a row selected, the
    // tree takes it back and the table's selection goes.
    const QList<view::button_view*> toggle = p.buttons(UI_browser_toggle_folder_or_files, 0);
    ASSERT_EQ(toggle.size(), 1);
    ASSERT_TRUE(browser->treeFocused());
    p.click(toggle.first());
    EXPECT_TRUE(rig::waitFor([&] { return !browser->treeFocused(); }, 3000)) << "the tree keeps the focus";
    EXPECT_TRUE(rig::waitFor([&] { return browser->trackTable()->selectionModel()->hasSelection(); }, 3000))
        << "no row is selected";
    p.click(toggle.first());
    EXPECT_TRUE(rig::waitFor([&] { return browser->treeFocused(); }, 3000)) << "the tree does not take the focus back";
    EXPECT_FALSE(browser->trackTable()->selectionModel()->hasSelection());

    // EXTEND sends "extend_browser", which the engine reports back; the browser keeps its
    // columns (no receiver changes the panel).
    const QList<view::button_view*> extend = p.buttons(UI_extend_browser, 0);
    ASSERT_EQ(extend.size(), 1);
    QSignalSpy reports(p.window(), &view::GUIView::send_audio_property_changed);
    const int tableWidth = browser->trackTable()->width();
    p.click(extend.first());
    EXPECT_TRUE(rig::waitFor(
        [&] {
            for (const QList<QVariant>& r : std::as_const(reports))
                if (r.at(0).value<AUDIOEnum>() == AUDIO_extend_browser)
                    return true;
            return false;
        },
        3000))
        << "the engine reports no AUDIO_extend_browser";
    EXPECT_TRUE(browser->treeView()->isVisible());
    EXPECT_TRUE(browser->searchEdit()->isVisible());
    EXPECT_EQ(browser->trackTable()->width(), tableWidth);
}

} // namespace
