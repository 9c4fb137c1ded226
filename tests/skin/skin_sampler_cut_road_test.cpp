// The default skin's sampler page fills the slots from the decks, through the whole
// program: CUT LOOP cuts the deck's loop in four into its four slots, a loop dragged out of
// a deck's overview onto a pad becomes that slot's sample, and a slot's REC button records
// the deck's output into it and lights while it records. What they make is in
// "Records/Samples" and in the library: a cut loop with its track's tags, tempo and a beat
// grid from its own start, a recording as a sample of its length.

#include "app_folder.h"
#include "program_rig.h"

#include "app/FileUtils.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/sampler/BassSample3.h"
#include "dbase/VPlaylistDatabase.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/panel_view.h"
#include "view/skin_geometry.h"
#include "view/skin_view.h"
#include "view/songpos_view.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace dj;
using dj::dbase::TrackPtr;
using dj::dbase::VPlaylistDatabase;

namespace {

constexpr int kRate = 44100;
constexpr double kBpm = 124.0;
constexpr double kFirstBeat = 0.21;

TrackPtr record(const QString& path)
{
    if (!VPlaylistDatabase::hasInstance())
        return {};
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    return db->m_allTracksContains(path) ? db->m_allTracksValue(path) : TrackPtr();
}

QString column(const TrackPtr& t, int c)
{
    QMutexLocker lock(&t->mutex);
    return t->columns[c];
}

QString slotFile(rig::Program& p, int deck, int slot)
{
    QString file;
    rig::onEngine([&] {
        if (audio::BassSample3* s = p.deck(deck)->sampleSlot(slot))
            file = s->filePath();
    });
    return file;
}

view::button_view* theButton(rig::Program& p, UIActionEnum action, int channel, const QString& value = QString())
{
    for (view::button_view* b : p.buttons(action, channel))
        if (value.isEmpty() || b->defaultValue().text == value || QString::number(b->defaultValue().number) == value)
            return b;
    return nullptr;
}

bool pageShows(rig::Program& p, const QString& id)
{
    for (view::panel_view* panel : p.window()->findChildren<view::panel_view*>())
        if (panel->get_id() == id)
            return panel->isVisible();
    return false;
}

class SamplerCutRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig::useInstalledFolder()) << "the factory kits are not in this build";
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
        track = QDir(home.path()).filePath(QStringLiteral("alpha.wav"));
        ASSERT_TRUE(rig::writeMusicWav(track, 30));
        // The library's record of the track as its analysis leaves it: 124 BPM, beats from
        // 0.21 s.
        TrackPtr t(new dbase::Track(QFileInfo(track), false, false));
        t->columns[dbase::Artist] = QStringLiteral("Ann");
        t->columns[dbase::Title] = QStringLiteral("Alpha");
        t->columns[dbase::Bpm] = QString::number(kBpm);
        t->columns[dbase::Key] = QStringLiteral("5");
        t->columns[dbase::Length] = QStringLiteral("30");
        for (double at = kFirstBeat; at < 30; at += 60.0 / kBpm)
            t->beats.append(at);
        t->tagsLoaded = true;
        t->tagsRead = true;
        t->CheckIsAnalyzed();
        VPlaylistDatabase::getInstance()->m_allTracksInsert(track, t);
    }
    void TearDown() override
    {
        view::set_drag_runner({});
        program.reset();
    }

    rig::Program& p() { return *program; }

    void showSampler(int deck)
    {
        const QString id = QStringLiteral("deck%1_sampler").arg(deck);
        view::button_view* tab = theButton(p(), UI_show_panel, deck, id);
        ASSERT_NE(tab, nullptr);
        p().click(tab);
        ASSERT_TRUE(rig::waitFor([&] { return pageShows(p(), id); }, 3000)) << id.toStdString();
    }

    // Deck 1 plays the track from the skin's play button.
    void playDeck1()
    {
        ASSERT_TRUE(p().drop(1, track));
        ASSERT_TRUE(p().waitLoaded(1));
        view::button_view* play = theButton(p(), UI_play_pause, 1);
        ASSERT_NE(play, nullptr);
        p().click(play);
        ASSERT_TRUE(rig::waitFor(
            [&] {
                bool on = false;
                rig::onEngine([&] { on = p().deck(1)->isPlaying(); });
                return on;
            },
            5000));
        p().renderMaster(int(kRate * 3.3));
    }

    // A loop of four beats from where deck 1 plays, set from the skin's loop button.
    void loopFourBeats(double& start, double& seconds)
    {
        view::button_view* four = theButton(p(), UI_loop, 1, QStringLiteral("4"));
        ASSERT_NE(four, nullptr);
        p().click(four);
        rig::onEngine([&] {
            start = p().deck(1)->GetLoopStart();
            seconds = p().deck(1)->GetLoopLengthSeconds();
        });
        ASSERT_NEAR(seconds, 4 * 60.0 / kBpm, 0.01);
    }

    // The cut from `from` to `to` of the track: its file in "Records/Samples" and a sample
    // record with the track's tags, its tempo and the track's beats from the cut's start.
    void expectCut(const QString& file, double from, double to)
    {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(file, audio::BassSample3::loopFileName(track, from, to));
        EXPECT_EQ(QFileInfo(file).absolutePath(), QDir::cleanPath(get_loop_samples_directory()));
        EXPECT_TRUE(QFileInfo(file).isFile());
        ASSERT_TRUE(rig::waitFor([&] { return record(file) != nullptr; }, 10000));
        TrackPtr t = record(file);
        EXPECT_TRUE(t->isSample);
        EXPECT_EQ(column(t, dbase::Artist), QStringLiteral("Ann [Loop]"));
        EXPECT_EQ(column(t, dbase::Title), QStringLiteral("Alpha"));
        EXPECT_EQ(column(t, dbase::Bpm).toDouble(), kBpm);
        EXPECT_EQ(column(t, dbase::Key), QStringLiteral("5"));
        EXPECT_TRUE(t->analyzed);
        // The grid starts at the track's first beat from the cut's start on.
        const double beat = 60.0 / kBpm;
        const double first = kFirstBeat + std::ceil((from - kFirstBeat) / beat - 1e-9) * beat - from;
        QMutexLocker lock(&t->mutex);
        ASSERT_FALSE(t->beats.isEmpty());
        EXPECT_NEAR(t->beats.first(), first, 1e-6);
        for (int i = 1; i < t->beats.size(); ++i)
            EXPECT_NEAR(t->beats[i] - t->beats[i - 1], beat, 1e-6);
        EXPECT_LT(t->beats.last(), to - from);
        EXPECT_GE(t->beats.last() + beat, to - from);
    }

    kt::TempHome home;
    std::unique_ptr<rig::Program> program;
    QString track;
};

TEST_F(SamplerCutRoad, CutLoopCutsTheDecksLoopInFourIntoItsSlots)
{
    ASSERT_NO_FATAL_FAILURE(playDeck1());
    ASSERT_NO_FATAL_FAILURE(showSampler(1));
    view::button_view* cut = theButton(p(), UI_loop_extract, 1);
    ASSERT_NE(cut, nullptr) << "the sampler page has no CUT LOOP";
    const QString before = slotFile(p(), 1, 1);

    // Without a loop there is nothing to cut: the user is told, and the slots stay.
    p().click(cut);
    EXPECT_TRUE(rig::waitFor(
        [&] {
            for (const auto& e : p().errors)
                if (e.first == QStringLiteral("Create a loop first in order to generate a sample!") && e.second == 1)
                    return true;
            return false;
        },
        3000));
    EXPECT_EQ(slotFile(p(), 1, 1), before);
    // A one-shot key: it does not stay lit.
    EXPECT_FALSE(cut->isChecked());

    double start = 0, seconds = 0;
    ASSERT_NO_FATAL_FAILURE(loopFourBeats(start, seconds));
    p().click(cut);
    const double quarter = seconds / 4;
    QStringList files;
    for (int slot = 1; slot <= 4; ++slot) {
        const double from = start + (slot - 1) * quarter;
        const double to = slot == 4 ? start + seconds : start + slot * quarter;
        files << slotFile(p(), 1, slot);
        expectCut(files.last(), from, to);
    }
    EXPECT_FALSE(cut->isChecked());
    ASSERT_TRUE(VPlaylistDatabase::getInstance()->WaitForSaves(20000));

    // They last: after a restart the library still holds them as samples.
    program.reset();
    program = std::make_unique<rig::Program>();
    ASSERT_TRUE(program->started());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(record(file) != nullptr);
        EXPECT_TRUE(record(file)->isSample);
        EXPECT_EQ(column(record(file), dbase::Artist), QStringLiteral("Ann [Loop]"));
    }
}

TEST_F(SamplerCutRoad, ALoopDraggedFromTheOverviewOntoAPadBecomesThatSlotsSample)
{
    ASSERT_NO_FATAL_FAILURE(playDeck1());
    double start = 0, seconds = 0;
    ASSERT_NO_FATAL_FAILURE(loopFourBeats(start, seconds));
    ASSERT_NO_FATAL_FAILURE(showSampler(2));
    view::button_view* pad = theButton(p(), UI_sample_play, 2002);
    ASSERT_NE(pad, nullptr);

    // The drag ends on deck 2's second pad, as the pointer lets it go there.
    QWidget* window = p().window();
    int drops = 0;
    view::set_drag_runner([&](QWidget*, QMimeData* data) {
        const QPoint inWindow = pad->mapTo(window, pad->rect().center());
        QWidget* target = window->childAt(inWindow);
        ASSERT_NE(target, nullptr);
        const QPoint at = target->mapFrom(window, inWindow);
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        drops += drop.isAccepted() ? 1 : 0;
    });

    // Deck 1's overview shows the loop's band; the loop is pulled out of it.
    view::songpos_view* overview = nullptr;
    for (view::songpos_view* s : window->findChildren<view::songpos_view*>())
        if (s->channel() == 1 && s->isVisible())
            overview = s;
    ASSERT_NE(overview, nullptr);
    ASSERT_TRUE(rig::waitFor(
        [&] {
            overview->repaint();
            return overview->loopBand().width() > QApplication::startDragDistance() + 4;
        },
        3000))
        << "no loop band on the overview";
    const QPoint from = overview->loopBand().center() - QPoint(QApplication::startDragDistance() / 2 + 1, 0);
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 1, 0);
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), overview->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(overview, &e);
    };
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    ASSERT_EQ(drops, 1) << "the pad took no drop";
    expectCut(slotFile(p(), 2, 2), start, start + seconds);
}

TEST_F(SamplerCutRoad, ASlotsRecButtonRecordsTheDecksOutputAndLightsWhileItRecords)
{
    ASSERT_NO_FATAL_FAILURE(playDeck1());
    ASSERT_NO_FATAL_FAILURE(showSampler(1));
    view::button_view* rec = theButton(p(), UI_sample_record, 1002);
    ASSERT_NE(rec, nullptr) << "slot 2 has no REC";
    p().click(rec);
    EXPECT_TRUE(rig::waitFor([&] { return rec->isChecked(); }, 3000)) << "REC does not light while it records";
    p().renderMaster(kRate);
    p().click(rec);
    EXPECT_TRUE(rig::waitFor([&] { return !rec->isChecked(); }, 3000)) << "REC stays lit";
    const QString file = slotFile(p(), 1, 2);
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir::cleanPath(get_loop_samples_directory()));
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    ASSERT_TRUE(rig::waitFor([&] { return record(file) != nullptr; }, 10000));
    TrackPtr t = record(file);
    EXPECT_TRUE(t->isSample);
    EXPECT_TRUE(rig::waitFor([&] { return std::fabs(column(t, dbase::Length).toDouble() - 1.0) < 0.1; }, 20000))
        << column(t, dbase::Length).toStdString();
    // The other slots neither recorded nor lit.
    for (int slot : {1, 3, 4})
        EXPECT_FALSE(theButton(p(), UI_sample_record, 1000 + slot)->isChecked()) << slot;
}

} // namespace
