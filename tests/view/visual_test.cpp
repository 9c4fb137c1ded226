// Visual indicators: what each display type paints for a level, levels above 1 (a loud
// deck), the repaint rule, the sources that feed the level, album art through the library
// port, the arranger step frame, and the loop rings dragged out.

#include "display_support.h"
#include "view_support.h"

#include "app/bus/AudioAnalyzeData.h"
#include "app/bus/AudioProperty.h"
#include "app/bus/control_value.h"
#include "app/bus/effect_reports.h"
#include "model/visual.h"
#include "view/library_access.h"
#include "view/skin_geometry.h"
#include "view/visual_view.h"

#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QtMath>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;
using display_test::grab;
using display_test::near;

namespace {

const QColor kBack(10, 10, 10), kUp(230, 230, 30), kDown(30, 60, 230);
// With k up to 9 the hue ends at 297, below a full circle, so no two frames share a colour.
QColor frameColour(int k) { return QColor::fromHsv(k * 33, 220, 220); }
QColor ringColour(int k) { return QColor::fromHsv(k * 55, 255, 200 + k * 5); }
const QColor kLoopRing(250, 120, 0);

// Background at (0, 0), up at (0, 100), down at (0, 200), custom frames from (200, 0),
// length rings (horizontal bands of a 60 x 60 element) from (0, 300), loop rings from
// (0, 400). Elements are at most 100 x 100.
QImage texture()
{
    QImage t(1024, 512, QImage::Format_ARGB32_Premultiplied);
    t.fill(Qt::transparent);
    QPainter p(&t);
    p.fillRect(QRect(0, 0, 100, 100), kBack);
    p.fillRect(QRect(0, 100, 100, 100), kUp);
    p.fillRect(QRect(0, 200, 100, 100), kDown);
    // Five frames to a row, matching nb and nbx in make(): frame 7 lies at (400, 100).
    for (int k = 0; k < 10; ++k)
        p.fillRect(QRect(200 + (k % 5) * 100, (k / 5) * 100, 100, 100), frameColour(k));
    for (int k = 0; k < 6; ++k) {
        // Each ring has its own 60 x 60 cell but fills just one band of it, 10 pixels high. Rings
        // painted over one another therefore stay apart: ring 2 shows in rows 20 to 29 of the
        // element and nowhere else.
        p.fillRect(QRect(k * 60, 300 + k * 10, 60, 10), ringColour(k));
        p.fillRect(QRect(k * 60, 400, 60, 60), kLoopRing);
    }
    return t;
}

// Members are destroyed in reverse order, so the view in w goes before the host and the texture
// whose addresses it was given. Keep w declared last.
struct Indicator : ::testing::Test {
    QWidget host;
    QImage tex = texture();
    display_test::FakeEngine engine;
    std::unique_ptr<view::visual_view> w;

    Indicator() { host.resize(600, 400); }
    ~Indicator() override
    {
        // The library functions and the drag runner are reached through global calls and outlive a
        // test. Tests install lambdas that capture their locals by reference, and those locals are
        // gone once the test body ends, so both must be reset here or a later test could call into
        // them.
        view::library_access::instance()->install({});
        view::set_drag_runner({});
    }

    // Builds a fresh view with the texture's layout as defaults and replaces the one in w, so a
    // pointer from an earlier call is dead afterwards. The fixture keeps ownership of the result.
    // The model ends with this call, so a test changes it through tune, which runs after the
    // defaults and before the view is built.
    view::visual_view* make(int type, int source, QSize size = QSize(100, 50), int channel = 1,
                            std::function<void(model::visual&)> tune = {})
    {
        model::visual m;
        m.pos = QPoint(0, 0);
        m.size = size;
        m.chan = channel;
        m.type = type;
        m.source = source;
        m.up_graph_pos = QPoint(0, 100);
        m.down_graph_pos = QPoint(0, 200);
        m.custom_graph_pos = QPoint(200, 0);
        m.nb = 10;
        m.nbx = 5;
        m.length_graph_pos = QPoint(0, 300);
        m.loop_graph_pos = QPoint(0, 400);
        m.length_size = size;
        m.nb_length = 6;
        m.nbx_length = 0;
        m.nb_loop = 6;
        m.nbx_loop = 6;
        if (tune)
            tune(m);
        w = std::make_unique<view::visual_view>(&host, &m, &tex);
        // Scale 1 in both directions makes a widget pixel equal a skin pixel, which the pixel
        // checks rely on.
        w->resize_received(1.0f, 1.0f);
        return w.get();
    }
    // Calls the view directly, without the engine. The default channel matches the one in make(),
    // so a test that builds a view for another deck has to pass that deck here as well.
    void prop(AUDIOEnum p, QVariant v, int channel = 1) { w->received_audio_property_changed(p, channel, v); }
    // Sets the level through the sequencer-position source, which stores what it is sent.
    void level(double v) { prop(AUDIO_arranger_position, v); }
};

// At level 0.5 the up graphic has an opacity of 127 out of 255, which gives roughly (130, 145,
// 130) from the two colours. The tolerance of 3 leaves room for rounding in the blend.
TEST_F(Indicator, TransparentFadesTheUpGraphicOverTheDown)
{
    make(1, 10);
    level(0.5);
    EXPECT_TRUE(near(grab(w.get()).pixel(50, 25), display_test::over(kUp, 127, kDown), 3));
    level(1.0);
    EXPECT_TRUE(near(grab(w.get()).pixel(50, 25), kUp));
    level(0.0);
    EXPECT_TRUE(near(grab(w.get()).pixel(50, 25), kDown));
    // A level above 1 is full, not faded; painting again after a fade still blends right.
    level(1.2);
    EXPECT_TRUE(near(grab(w.get()).pixel(50, 25), kUp));
    level(0.5);
    // This first picture is dropped on purpose: the check is on the second one, which would differ
    // if painting left some state behind.
    grab(w.get());
    EXPECT_TRUE(near(grab(w.get()).pixel(50, 25), display_test::over(kUp, 127, kDown), 3));
}

TEST_F(Indicator, LinearFillsFromTheDirectionsEdge)
{
    // The corners are inclusive. A level of 0.25 over 100 pixels covers 25 columns, 0 to 24 from
    // the left or 75 to 99 from the right; 0.5 over 50 rows covers 25 of them. An empty QRect
    // contains no point, so for level 0 every sample must show the up graphic.
    struct Case {
        int orientation, direction;
        double level;
        QRect down;  // where the down graphic shows; the up graphic fills the rest
    } cases[] = {
        {0, 3, 0.25, QRect(QPoint(0, 0), QPoint(24, 49))},    // horizontal, right
        {0, 2, 0.25, QRect(QPoint(75, 0), QPoint(99, 49))},   // horizontal, left
        {1, 0, 0.5, QRect(QPoint(0, 25), QPoint(99, 49))},    // vertical, up
        {1, 1, 0.5, QRect(QPoint(0, 0), QPoint(99, 24))},     // vertical, down
        {1, 0, 0.0, QRect()},                                 // empty: up only
        {1, 0, 1.0, QRect(QPoint(0, 0), QPoint(99, 49))},     // full
        {4, 3, 1.7, QRect(QPoint(0, 0), QPoint(99, 49))},     // a loud meter stays full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << "/" << c.direction << " at " << c.level);
        make(2, 3, QSize(100, 50), 1, [&](model::visual& m) {
            m.orientation = c.orientation;
            m.direction = c.direction;
        });
        VisualsSource meters;
        // Both outputs get the same value, so the expected level does not depend on how the two
        // are combined.
        meters.v[3] = meters.v[5] = float(c.level);  // deck 1's left and right output
        engine.sendMeters(meters);
        const QImage img = grab(w.get());
        // The samples sit in pairs on both sides of each possible edge (24 and 25, 74 and 75
        // across, 24 and 25 down), so a fill that is one pixel off fails.
        for (QPoint at : {QPoint(0, 0), QPoint(24, 10), QPoint(25, 10), QPoint(74, 30), QPoint(75, 30), QPoint(99, 49),
                          QPoint(50, 24), QPoint(50, 25)})
            EXPECT_TRUE(near(img.pixel(at), c.down.contains(at) ? kDown : kUp)) << at.x() << "," << at.y();
    }
}

TEST_F(Indicator, CustomShowsTheFrameOfTheLevel)
{
    make(4, 10, QSize(100, 100));
    ASSERT_EQ(w->frameCount(), 10);
    // The expected frames fit the level times 9, rounded down and held at the last frame: 0.95
    // gives 8.55 and so frame 8, 0.5 gives 4.5 and so frame 4. Only a full level reaches frame 9.
    const QPair<double, int> cases[] = {{1.0, 9}, {0.95, 8}, {0.0, 0}, {0.5, 4}, {1.3, 9}};
    for (const auto& [v, frame] : cases) {
        level(v);
        EXPECT_TRUE(near(grab(w.get()).pixel(50, 50), frameColour(frame))) << v;
    }
    // Five frames two to a row, from (10, 20), of a 30 x 40 element.
    make(4, 10, QSize(30, 40), 1, [](model::visual& m) {
        // Frame 4 is the first of the third row, at y = 20 + 2 * 40 = 100, so its middle is
        // texture point (225, 120), in the square of colour 5. The middles of frames 0 to 3 all
        // fall in the square of colour 0, so a wrong row or frame is noticed.
        m.custom_graph_pos = QPoint(210, 20);
        m.nb = 5;
        m.nbx = 2;
    });
    ASSERT_EQ(w->frameCount(), 5);
    level(1.0);
    EXPECT_TRUE(near(grab(w.get()).pixel(15, 20), frameColour(5))) << "frame 4 lies at (210, 100)";
}

TEST_F(Indicator, RotationWithoutAnUpGraphicDrawsAHand)
{
    // The position (-1, -1) stands for a graphic the skin does not have. The centre is (45, 30):
    // the samples lie 10 below it, 2 above it and 15 to its right. A quarter counted clockwise
    // from the top would point right, which the last sample rules out.
    make(3, 10, QSize(90, 60), 1, [](model::visual& m) { m.up_graph_pos = QPoint(-1, -1); });
    level(0.25);
    const QImage img = grab(w.get());
    EXPECT_TRUE(near(img.pixel(45, 40), Qt::black)) << "the hand points down";
    EXPECT_TRUE(near(img.pixel(45, 28), kDown));
    EXPECT_TRUE(near(img.pixel(60, 30), kDown));
}

TEST_F(Indicator, LengthRingsCountTheMinutes)
{
    // Each call makes a new view, so no ring is left over from the previous track length.
    auto rings = [&](double seconds, int count) {
        make(5, 7, QSize(60, 60), 1, [&](model::visual& m) { m.nb_length = count; });
        prop(AUDIO_track_length, QVariant::fromValue(display_test::musicTrack(seconds, false)));
        return grab(w.get());
    };
    // 150 s is two full rings and 30 s on the third. The sample (45, 25) lies about 72 degrees
    // clockwise from the top, inside the half turn, and (15, 25) about 288 degrees, outside it.
    QImage img = rings(150, 6);
    EXPECT_TRUE(near(img.pixel(10, 5), ringColour(0)));
    EXPECT_TRUE(near(img.pixel(10, 15), ringColour(1)));
    EXPECT_TRUE(near(img.pixel(45, 25), ringColour(2))) << "half a minute: the right half";
    EXPECT_EQ(qAlpha(img.pixel(15, 25)), 0);
    EXPECT_EQ(qAlpha(img.pixel(10, 35)), 0) << "no fourth minute";
    img = rings(400, 6);
    EXPECT_TRUE(near(img.pixel(15, 55), ringColour(5))) << "six full rings for a long track";
    EXPECT_TRUE(near(img.pixel(15, 25), ringColour(2)));
    // More minutes than the skin has rings: none shows.
    img = rings(250, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(qAlpha(img.pixel(15, 5 + 10 * k)), 0) << k;
    // The 50 s left after two minutes make an arc of 300 degrees, so (15, 25) at about 288 degrees
    // is now covered, unlike with 150 s.
    img = rings(170, 3);
    EXPECT_TRUE(near(img.pixel(15, 15), ringColour(1))) << "two minutes and 50 s on three rings";
    EXPECT_TRUE(near(img.pixel(15, 25), ringColour(2)));
}

TEST_F(Indicator, LoopRingShowsTheLoopsArc)
{
    // A track of 200 s has more minutes than this single length ring, so no length rings show and
    // the loop's arc is alone in the picture.
    make(5, 16, QSize(60, 60), 1, [](model::visual& m) { m.nb_length = 1; });
    prop(AUDIO_track_length, QVariant::fromValue(display_test::musicTrack(200, false)));
    prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{70.0, 30.0, 16.0}));
    const QImage img = grab(w.get());
    // 60 s a ring: ring 1 from 10 s (60 degrees) on for half a turn.
    auto at = [](double degreesFromTwelve, double r) {
        const double a = qDegreesToRadians(degreesFromTwelve);
        // Zero degrees is twelve o'clock and angles grow clockwise. The cosine is subtracted
        // because y grows downwards.
        return QPoint(int(30 + r * std::sin(a)), int(30 - r * std::cos(a)));
    };
    // The arc runs from 60 to 240 degrees, so 120 and 220 lie inside it, and 30 and 280 on either
    // side.
    EXPECT_TRUE(near(img.pixel(at(120, 20)), kLoopRing));
    EXPECT_TRUE(near(img.pixel(at(220, 20)), kLoopRing));
    EXPECT_FALSE(near(img.pixel(at(30, 20)), kLoopRing)) << "before the loop";
    EXPECT_FALSE(near(img.pixel(at(280, 20)), kLoopRing)) << "after it";
}

TEST_F(Indicator, SegmentsShowTheLoopsSector)
{
    make(6, 16, QSize(60, 60));
    prop(AUDIO_track_length, QVariant::fromValue(display_test::musicTrack(240, false)));
    // Here the whole track is one turn: 60 of 240 s starts the sector at 90 degrees and 30 s makes
    // it 45 degrees wide. The samples lie at about 108, 153 and 72 degrees from the top, so just
    // the first is inside.
    prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{60.0, 30.0, 16.0}));
    const QImage img = grab(w.get());
    EXPECT_TRUE(near(img.pixel(48, 36), kUp)) << "from three o'clock clockwise";
    EXPECT_EQ(qAlpha(img.pixel(40, 50)), 0) << "past 45 degrees";
    EXPECT_EQ(qAlpha(img.pixel(48, 24)), 0) << "before three o'clock";
}

TEST_F(Indicator, RepaintOnlyWhenThePictureChanges)
{
    make(2, 10, QSize(100, 100));  // vertical bar of 100 pixels
    // Returns how many repaints one level change asked for. It reads the view's counter of
    // requests, so nothing has to be painted in between.
    auto requests = [&](double v) {
        const int before = w->repaintRequests();
        level(v);
        return w->repaintRequests() - before;
    };
    // 0.505 and 0.501 both come to 50 whole pixels, while 0.51 comes to 51.
    EXPECT_EQ(requests(0.505), 1);
    EXPECT_EQ(requests(0.501), 0) << "the same 50 pixels";
    EXPECT_EQ(requests(0.51), 1);
    // A progress bar repaints while it grows, starts again when full.
    make(2, 10, QSize(100, 20), 1, [](model::visual& m) { m.orientation = 4; });
    EXPECT_EQ(requests(0.2), 1);
    EXPECT_EQ(requests(0.205), 0);
    EXPECT_EQ(requests(0.3), 1) << "a growing bar shows its growth";
    EXPECT_EQ(requests(1.0), 1);
    // Reaching the end sets the level back to 0, so the following 0.1 counts as growth although it
    // is below the 1.0 sent before.
    EXPECT_EQ(w->level(), 0.0);
    EXPECT_EQ(requests(0.1), 1);
    // The sequencer sends -1 when it stops: the level keeps its last step.
    level(-1);
    EXPECT_EQ(w->level(), 0.1);
}

TEST_F(Indicator, SourcesFeedTheLevel)
{
    make(2, 1);  // rotation of the platter
    prop(AUDIO_track_length, QVariant::fromValue(display_test::musicTrack(300, false)));
    // The platter makes 33 turns a minute: 30 s is 16.5 turns, and the level is the fraction, 0.5.
    engine.sendPositions(display_test::positions(30.0));
    EXPECT_NEAR(w->level(), 0.5, 1e-9) << "16.5 turns";
    // 33 whole turns: the needle is back at the top.
    auto top = [&] { return w->level() < 1e-9 || w->level() > 1 - 1e-9; };
    engine.sendPositions(display_test::positions(60.0));
    EXPECT_TRUE(top()) << w->level();
    engine.sendPositions(display_test::positions(-1.0));
    EXPECT_TRUE(top()) << "no track: the level stays";

    make(2, 7);  // position
    prop(AUDIO_track_length, QVariant::fromValue(display_test::musicTrack(100, false)));
    engine.sendPositions(display_test::positions(150.0));
    EXPECT_EQ(w->level(), 1.0) << "never past the end";

    make(2, 14);  // equaliser on or off
    AudioProp centred{16383, 0.0, 0.0, false, false}, moved{20000, 3.0, 0.0, false, false};
    // All four controls start centred, so the level is known to be 0. After that a single moved
    // control is enough for 1, and centring it again clears the level.
    for (AUDIOEnum p : {AUDIO_gain, AUDIO_eq_low, AUDIO_eq_mid, AUDIO_eq_high})
        prop(p, QVariant::fromValue(centred));
    EXPECT_EQ(w->level(), 0.0);
    prop(AUDIO_eq_mid, QVariant::fromValue(moved));
    EXPECT_EQ(w->level(), 1.0);
    prop(AUDIO_eq_mid, QVariant::fromValue(centred));
    EXPECT_EQ(w->level(), 0.0);

    make(2, 6);  // processor load: stored, drawn when the event loop is about to wait
    VisualsSource meters;
    meters.v[1] = 0.4f;
    engine.sendMeters(meters);
    // The meter value is a float, and 0.4f differs slightly from the double 0.4, so the comparison
    // is made in float.
    EXPECT_FLOAT_EQ(float(w->level()), 0.4f);

    make(2, 9);  // analysis progress, whatever its channel
    AudioAnalyzeData running;
    running.kind = 1;
    running.progress = 50;
    // Progress is a percentage, so 50 reads as 0.5. The view was made for channel 1 and must still
    // take the report sent for channel 7.
    prop(AUDIO_analysis_progress, QVariant::fromValue(running), 7);
    EXPECT_EQ(w->level(), 0.5);
    AudioAnalyzeData failed;
    failed.kind = 3;
    prop(AUDIO_analysis_progress, QVariant::fromValue(failed), 7);
    EXPECT_EQ(w->level(), 0.0);
    EXPECT_EQ(w->lastPaintedLevel(), 0.0);

    // Each view gets all three reports, and whichever one its source follows must light it.
    for (int source : {16, 17, 20}) {
        make(2, source);
        prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{4.0, 2.0, 4.0}));
        prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{}));
        AUDIOEffectBankReport fx;
        fx.effects.resize(2);
        // Just the second effect is on, so a view that looks at the first one alone would stay
        // dark.
        fx.effects[1].on = true;
        prop(AUDIO_effects, QVariant::fromValue(fx));
        EXPECT_EQ(w->level(), 1.0) << source;
        prop(AUDIO_loaded_file, QStringLiteral("/m/next.mp3"));
        EXPECT_EQ(w->level(), 0.0) << "a load clears every indicator of the deck";
    }
}

TEST_F(Indicator, ArrangerStepMovesTheFrame)
{
    make(2, 13, QSize(40, 20), 1, [](model::visual& m) {
        m.pos = QPoint(10, 100);
        m.factor = 4;
        m.orientation = 1;
    });
    w->resize_received(1.0f, 1.5f);
    control_value step;
    // The step is cut to a whole number, not rounded: 2.7 selects step 2. That moves the frame 32
    // skin units down, so at a vertical scale of 1.5 its top is (100 + 32) * 1.5 = 198 and its
    // height 20 * 1.5 = 30.
    step.number = 2.7;
    prop(AUDIO_arranger_selected_step, QVariant::fromValue(step), 0);
    EXPECT_EQ(w->selectedStep(), 2);
    EXPECT_EQ(w->geometry(), QRect(10, 198, 40, 30));
    w->resize_received(1.0f, 1.0f);
    EXPECT_EQ(w->geometry(), QRect(10, 132, 40, 20)) << "rescaling keeps the step";
}

TEST_F(Indicator, AlbumArtBySizeAndTrack)
{
    const QString path = QStringLiteral("/m/cover.mp3");
    auto track = dj::dbase::TrackPtr(new dj::dbase::Track(QFileInfo(path), false, false));
    track->columns[dj::dbase::AbsolutePath] = path;
    track->columns[dj::dbase::Coverimage] = QStringLiteral("cover-key");
    QImage cover(100, 100, QImage::Format_ARGB32_Premultiplied);
    cover.fill(QColor(250, 0, 250));
    // Switched during the test to play a cache hit or a miss; the lambda below reads it on every
    // call.
    bool cached = true;
    QList<QSize> requested;
    view::library_access::Functions lib;
    lib.track = [&](const QString& p) { return p == path ? track : dj::dbase::TrackPtr(); };
    lib.cachedCover = [&](const QString& key, const QString& other, QSize size) {
        // Checked on every lookup, so each path that fetches a cover must pass the track's key and
        // file.
        EXPECT_EQ(key, QStringLiteral("cover-key"));
        EXPECT_EQ(other, path);
        return cached && size == QSize(100, 100) ? cover : QImage();
    };
    lib.requestCover = [&](dj::dbase::TrackPtr, QSize size, QVariant cookie) {
        EXPECT_FALSE(cookie.isValid());
        requested << size;
    };
    view::library_access::instance()->install(lib);

    make(4, 11, QSize(100, 100), 1, [](model::visual& m) { m.nb = 1; });
    ASSERT_EQ(w->frameCount(), 1);
    prop(AUDIO_loaded_file, path);
    // The cover is added as a second frame and the level set to 1, which selects the last frame
    // and so the cover.
    EXPECT_EQ(w->frameCount(), 2) << "the cached cover follows the skin's frame";
    EXPECT_EQ(w->level(), 1.0);
    EXPECT_TRUE(near(grab(w.get()).pixel(50, 50), QColor(250, 0, 250))) << "the cover, cut to a disc";
    // The point (2, 2) is about 68 pixels from the centre, beyond the disc's radius of 50.
    EXPECT_EQ(qAlpha(grab(w.get()).pixel(2, 2)), 0) << "outside the disc";

    // A cache miss asks the library at the widget's size; the answer comes as a notice.
    cached = false;
    prop(AUDIO_loaded_file, path);
    EXPECT_EQ(requested, QList<QSize>{QSize(100, 100)});
    EXPECT_EQ(w->frameCount(), 1);
    // The notice carries no picture, so the view has to look in the cache again; the cover must be
    // there before the notice is sent.
    cached = true;
    view::library_access::instance()->received_cover_update(path, QSize(50, 50), QVariant(7));
    EXPECT_EQ(w->frameCount(), 1) << "a cover of another size is not this widget's";
    view::library_access::instance()->received_cover_update(QStringLiteral("/m/other.mp3"), QSize(100, 100), QVariant());
    EXPECT_EQ(w->frameCount(), 1);
    // Path and size decide whether a notice is accepted. The cookie does not: this one carries 7,
    // although the request had none.
    view::library_access::instance()->received_cover_update(path, QSize(100, 100), QVariant(7));
    EXPECT_EQ(w->frameCount(), 2);
    // The cache would still deliver the cover here, so it is the empty size that takes the frame
    // away.
    view::library_access::instance()->received_cover_update(path, QSize(0, 0), QVariant());
    EXPECT_EQ(w->frameCount(), 1) << "no cover picture: the skin's frame";

    // Unloaded: a late notice for the old track is ignored.
    prop(AUDIO_track_unloaded, 1);
    // Path, size and cache would all match, so only the unloading can keep the cover out.
    view::library_access::instance()->received_cover_update(path, QSize(100, 100), QVariant());
    EXPECT_EQ(w->frameCount(), 1);
}

TEST_F(Indicator, LoopRingsDragOutTheDeck)
{
    QList<QString> dragged;
    // Records the dragged text in place of running a drag, so the mouse events below go straight
    // through.
    view::set_drag_runner([&](QWidget*, QMimeData* data) { dragged << data->text(); });
    make(5, 16, QSize(60, 60), 2, [](model::visual& m) { m.nb_length = 1; });
    prop(AUDIO_track_length, QVariant::fromValue(display_test::musicTrack(200, false)), 2);
    // A loop of 60 s from the start fills a whole ring, so the press point is covered at any
    // angle.
    prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{0.0, 60.0, 32.0}), 2);
    // Before the rings are painted there is nothing to grab.
    view_test::mouse(w.get(), QEvent::MouseButtonPress, QPoint(40, 45), Qt::LeftButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseMove, QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(dragged.isEmpty());
    // Ends the first press, so the part after painting starts without a held button.
    view_test::mouse(w.get(), QEvent::MouseButtonRelease, QPoint(50, 50), Qt::LeftButton, Qt::NoButton);
    grab(w.get());
    view_test::mouse(w.get(), QEvent::MouseButtonPress, QPoint(40, 45), Qt::RightButton, Qt::RightButton);
    view_test::mouse(w.get(), QEvent::MouseMove, QPoint(48, 50), Qt::NoButton, Qt::RightButton);
    EXPECT_TRUE(dragged.isEmpty()) << "only the left button drags";
    view_test::mouse(w.get(), QEvent::MouseButtonPress, QPoint(40, 45), Qt::LeftButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseMove, QPoint(41, 45), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(dragged.isEmpty()) << "not yet the drag distance";
    view_test::mouse(w.get(), QEvent::MouseMove, QPoint(48, 50), Qt::NoButton, Qt::LeftButton);
    // The text dragged is the channel the view was made for, here deck 2.
    EXPECT_EQ(dragged, QStringList{QStringLiteral("2")});
    view_test::mouse(w.get(), QEvent::MouseMove, QPoint(45, 45), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dragged.size(), 1) << "one press, one drag";
}

// Sends every property number from 0 to 135 with payloads that mostly do not fit, for the view's
// own channel and others. There are no expectations: the test passes if all handlers and the
// painting get through.
TEST_F(Indicator, HostilePayloadsReadAsDefaults)
{
    const QVariant junk[] = {QVariant(QStringLiteral("junk")), QVariant(2.5), QVariant::fromValue(AudioCue{}), QVariant()};
    for (int type = 0; type <= 7; ++type)
        for (int source : {0, 7, 8, 9, 10, 11, 13, 14, 18, 21, 22}) {
            make(type, source, QSize(60, 60), 1);
            for (int p = 0; p <= 135; ++p)
                for (const QVariant& v : junk)
                    for (int channel : {0, 1, 10000})
                        prop(AUDIOEnum(p), v, channel);
            for (const QVariant& v : junk) {
                // Meters and positions come in through their own handlers, which prop() does not
                // reach.
                w->received_audio_visual_changed(AUDIO_visuals, 1, v);
                w->received_audio_position_changed(AUDIO_song_positions, 1, v);
            }
            // Painting afterwards matters, since a bad value that was merely stored would do its
            // harm there.
            w->repaint_if_new_level();
            grab(w.get());
        }
}

} // namespace
