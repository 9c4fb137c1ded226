// What the deck's render thread may only count, the engine's monitor logs: a stretch or
// pitch factor the time stretcher refuses gives its line once for each change of the
// count the monitor finds, never from the render thread itself.

#include "engine_support.h"

#include "audio/deck/Scratcher.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

using namespace enginetest;
using dj::audio::BassControl;

namespace {

const char* const kRefused = "Stretch and/or pitch ratio not allowed!";
std::atomic<int> g_refusedLines{0};
QtMessageHandler g_previous = nullptr;

void countLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String(kRefused))
        ++g_refusedLines;
    if (g_previous)
        g_previous(type, context, text);
}

class StretchNotices : public RigTest {
protected:
    void SetUp() override
    {
        RigTest::SetUp();
        // The test is the monitor's clock.
        const int stopped = detachMonitorTimer(rig->engine);
        ASSERT_EQ(stopped, 1) << "the engine's monitor timer was not found";
        g_refusedLines = 0;
        g_previous = qInstallMessageHandler(countLines);
    }
    void TearDown() override
    {
        qInstallMessageHandler(g_previous);
        RigTest::TearDown();
    }
    void tick() { onEngine([&] { rig->engine->onMonitorTimer(); }); }
    // The play scratcher's factors as the render thread reads them.
    void factors(double tempo, double key)
    {
        onEngine([&] {
            dj::audio::Scratcher* s = rig->deck(1)->proxy().getScratcher();
            s->setTempo(tempo);
            s->setKey(key);
        });
    }
};

} // namespace

TEST_F(StretchNotices, ARefusedFactorIsLoggedByTheMonitorOncePerChange)
{
    ASSERT_TRUE(rig->load(1, rig->sineFile(20)));
    onEngine([&] { rig->deck(1)->play(); });
    rig->render(8192);
    tick();
    EXPECT_EQ(g_refusedLines, 0) << "accepted factors give no line";

    // Stretch 0.1 (a tempo of 20, held to the stretcher's range) at half the pitch: the
    // stretcher takes no stretch x pitch below 0.1. Every step of the render is refused.
    factors(20.0, 0.5);
    rig->render(8192);
    EXPECT_EQ(g_refusedLines, 0) << "the render thread logs nothing";
    tick();
    EXPECT_EQ(g_refusedLines, 1) << "one line for all the steps refused since the last tick";
    tick();
    EXPECT_EQ(g_refusedLines, 1) << "no change, no line";
    rig->render(2048);
    tick();
    EXPECT_EQ(g_refusedLines, 2);

    factors(1.0, 1.0);
    rig->render(8192);
    tick(); // the steps refused before the factors came back
    const int settled = g_refusedLines;
    rig->render(8192);
    tick();
    EXPECT_EQ(g_refusedLines, settled) << "accepted factors again";
}
