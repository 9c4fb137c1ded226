// The default skin's sampler pads and step sequencer on a real display server (Xvfb) and a
// real sound server (JACK with its dummy driver): clicked on the skin's window, heard on
// the program's Master ports by a client of the test's own. A pad plays its slot's sample
// (the hi-hat brighter than the kick); the sequencer, given four steps of the kick and
// started, plays a kick on every beat and falls silent when stopped.

#include "app_folder.h"
#include "e2e_support.h"

#include "audio/BassControl.h"
#include "shell/MainController.h"
#include "testkit/audio_measure.h"
#include "testkit/jack_capture.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/panel_view.h"
#include "view/skin_view.h"

#include <QDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace dj;
using namespace e2e;
using kt::measure::countHits;
using kt::measure::peakOf;

namespace {

class SamplerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_servers.display || !g_servers.sound)
            GTEST_SKIP() << g_servers.why.toStdString();
        ASSERT_TRUE(rig::useInstalledFolder()) << "the factory kits are not in this build";
        const QString notStarted = startProgramServices();
        if (!notStarted.isEmpty())
            GTEST_SKIP() << notStarted.toStdString();
        started = true;
        QDir().mkpath(kt::binaryDir() + QStringLiteral("/tests/e2e-shots"));
        controller = new dj::main::MainController(nullptr, nullptr);
        window = showWindow(controller);
        ASSERT_NE(window, nullptr);
        auto* engine = dj::audio::BassControl::getInstance();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->outputsOpen(); }, 15000)) << "the engine opened no output";
        QString why;
        bool heard = false;
        for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
            ear.reset();
            ear = std::make_unique<kt::JackCapture>(2);
            heard = ear->connectTo(QStringLiteral("KELVRA"), &why);
            if (!heard)
                QTest::qWait(250);
        }
        ASSERT_TRUE(heard) << why.toStdString();
    }
    void TearDown() override
    {
        ear.reset();
        delete controller;
        if (started)
            stopProgramServices();
    }

    QList<view::button_view*> buttons(UIActionEnum action, int channel)
    {
        QList<view::button_view*> found;
        for (view::button_view* b : window->findChildren<view::button_view*>())
            if (b->getDefaultAction() == action && b->channel() == channel && b->isVisible())
                found << b;
        std::sort(found.begin(), found.end(), [&](auto* a, auto* b) {
            return a->mapTo(window, QPoint()).x() < b->mapTo(window, QPoint()).x();
        });
        return found;
    }
    void click(view::button_view* b)
    {
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    }
    void showPage(int deck, const QString& page)
    {
        const QString id = QStringLiteral("deck%1_%2").arg(deck).arg(page);
        for (view::button_view* tab : buttons(UI_show_panel, deck))
            if (tab->defaultValue().text == id)
                click(tab);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (view::panel_view* p : window->findChildren<view::panel_view*>())
                    if (p->get_id() == id)
                        return p->isVisible();
                return false;
            },
            5000))
            << id.toStdString();
    }
    // What the Master ports carried while the event loop ran for `ms`.
    std::vector<float> listen(int ms)
    {
        ear->start();
        QTest::qWait(ms);
        return ear->take();
    }
    static double crossingsPerSecond(const std::vector<float>& stereo, int rate)
    {
        int crossings = 0;
        for (size_t i = 2; i < stereo.size(); i += 2)
            crossings += (stereo[i] >= 0) != (stereo[i - 2] >= 0) && std::fabs(stereo[i]) > 1e-4f;
        return stereo.empty() ? 0 : crossings / (double(stereo.size()) / 2 / rate);
    }

    kt::TempHome home;
    bool started = false;
    dj::main::MainController* controller = nullptr;
    dj::view::skin_view* window = nullptr;
    std::unique_ptr<kt::JackCapture> ear;
};

TEST_F(SamplerEndToEnd, APadPlaysItsSlotOnTheMasterOutput)
{
    showPage(1, QStringLiteral("sampler"));
    EXPECT_LT(peakOf(listen(400)), 1e-3f) << "the program is not silent at rest";
    double crossings[2] = {};
    int index = 0;
    for (int slot : {1, 3}) { // the kit's hi-hat and kick
        const QList<view::button_view*> pad = buttons(UI_sample_play, 1000 + slot);
        ASSERT_EQ(pad.size(), 1) << "pad " << slot;
        ear->start();
        click(pad.first());
        QTest::qWait(700);
        const std::vector<float> heard = ear->take();
        EXPECT_GT(peakOf(heard), 0.02f) << "pad " << slot << " is silent on the Master output";
        crossings[index++] = crossingsPerSecond(heard, ear->rate());
        QTest::qWait(300);
    }
    EXPECT_GT(crossings[0], 3 * crossings[1]) << "hi-hat " << crossings[0] << ", kick " << crossings[1];
    screenshot(window).save(kt::binaryDir() + QStringLiteral("/tests/e2e-shots/skin_sampler_page.png"));
}

TEST_F(SamplerEndToEnd, TheSequencerStartedFromTheSkinPlaysItsStepsOnTheBeat)
{
    showPage(1, QStringLiteral("sequencer"));
    // Row 2 of the grid holds the kit's kick: steps 1, 5, 9 and 13, one a beat.
    for (int step : {1, 5, 9, 13})
        for (view::button_view* b : buttons(UI_arranger_toggle_beat, 10002))
            if (int(b->defaultValue().number) == step)
                click(b);
    const QList<view::button_view*> start = buttons(UI_arranger_start_stop, 10000);
    ASSERT_EQ(start.size(), 1);
    click(start.first());
    EXPECT_TRUE(QTest::qWaitFor([&] { return start.first()->isChecked(); }, 3000)) << "START does not light";
    screenshot(window).save(kt::binaryDir() + QStringLiteral("/tests/e2e-shots/skin_sequencer_page.png"));
    // 90 BPM without a track: a kick every two thirds of a second.
    const int hits = countHits(listen(4000), ear->rate());
    EXPECT_GE(hits, 5);
    EXPECT_LE(hits, 7);
    click(start.first());
    QTest::qWait(700); // the last kick's tail
    EXPECT_EQ(countHits(listen(1500), ear->rate()), 0) << "the sequencer goes on after STOP";
    EXPECT_FALSE(start.first()->isChecked());
}

} // namespace
