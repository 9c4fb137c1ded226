// The crossfader as a DJ moves it on a fresh profile: the default skin's crossfader
// dragged with the mouse to deck A's end, the centre and deck B's end changes each deck's
// level on the Master output as the mixer's default curves say, before the mixer page was
// ever opened.

#include "program_rig.h"

#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "settings/mixer_curves.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/slider_view.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The default (Mix) curve of a deck at crossfader position x (0..100): its level, 1 full.
double defaultLevel(bool deckA, double x)
{
    QPolygonF a, b;
    dj::mixer_curves::preset(dj::mixer_curves::Mix, a, b);
    const QList<QPointF> curve = dj::mixer_curves::halved(deckA ? a : b);
    for (int i = 1; i < curve.size(); ++i)
        if (curve[i].x() >= x) {
            const QPointF p = curve[i - 1], q = curve[i];
            const double y = q.x() == p.x() ? q.y() : p.y() + (q.y() - p.y()) * (x - p.x()) / (q.x() - p.x());
            return 1.0 - y / 100.0;
        }
    return 1.0 - curve.last().y() / 100.0;
}

TEST(CrossfaderRoad, TheSkinsCrossfaderFadesEachDeckOnMasterAsTheDefaultCurveSays)
{
    kt::TempHome home;
    const QString one = QDir(home.path()).filePath(QStringLiteral("deck one.wav"));
    const QString two = QDir(home.path()).filePath(QStringLiteral("deck two.wav"));
    ASSERT_TRUE(rig::writeMusicWav(one, 40));
    ASSERT_TRUE(rig::writeMusicWav(two, 40));

    rig::Program program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.drop(1, one));
    ASSERT_TRUE(program.drop(2, two));
    ASSERT_TRUE(program.waitLoaded(1));
    ASSERT_TRUE(program.waitLoaded(2));

    dj::view::slider_view* crossfader = program.slider(dj::UI_crossfader, 0);
    ASSERT_NE(crossfader, nullptr) << "the default skin has no crossfader";
    ASSERT_GT(crossfader->width(), crossfader->height()) << "the crossfader lies across the mixer";

    // Each deck alone on Master, played from its own play button: its level at the three
    // places of the handle, against its level with the crossfader out of the way.
    for (int n : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "deck " << n);
        const QList<dj::view::button_view*> play = program.buttons(dj::UI_play_pause, n);
        ASSERT_FALSE(play.isEmpty());
        program.click(play.first());
        ASSERT_TRUE(rig::waitFor([&] {
            bool on = false;
            rig::onEngine([&] { on = program.deck(n)->isPlaying(); });
            return on;
        }, 5000));

        struct Place {
            const char* name;
            double share;   // of the slider's travel, 0 its left end
            double position; // the crossfader's position, 0 deck A's end
        };
        const Place places[] = {{"A", 0.0, 0.0}, {"centre", 0.5, 50.0}, {"B", 1.0, 100.0}};
        double full = 0;
        double level[3] = {0, 0, 0};
        // A stretch long enough to hold several beats of the music, the same stretch of the
        // track at each place (the deck goes back to its start first).
        for (int i = 0; i < 3; ++i) {
            program.drag(crossfader, places[i].share);
            rig::onEngine([&] { program.deck(n)->setSecPosition(5.0, 0); });
            program.renderMaster(4096); // the fade's ramp
            rig::onEngine([&] { program.deck(n)->setSecPosition(5.0, 0); });
            const std::vector<float> out = program.renderMaster(44100 * 2);
            level[i] = (rig::rms(out, 0) + rig::rms(out, 1)) / 2;
            if (defaultLevel(n == 1, places[i].position) == 1.0)
                full = std::max(full, level[i]);
            EXPECT_NEAR(program.engine()->getCrossfader(), places[i].position, 1.0) << places[i].name;
        }
        ASSERT_GT(full, 0.02) << "the deck is not heard on Master";
        for (int i = 0; i < 3; ++i) {
            const double expected = defaultLevel(n == 1, places[i].position);
            EXPECT_NEAR(level[i] / full, expected, 0.05)
                << "at " << places[i].name << ": level " << level[i] << ", full " << full;
        }
        program.click(play.first());
        ASSERT_TRUE(rig::waitFor([&] {
            bool on = true;
            rig::onEngine([&] { on = program.deck(n)->isPlaying(); });
            return !on;
        }, 5000));
    }
}

} // namespace
