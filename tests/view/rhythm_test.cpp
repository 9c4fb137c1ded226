// The scrolling waveform and its beat-grid bars: zoom limits, the zoomed peak, beat
// columns, loop and song-end colours, scratching by dragging, the animation step and its
// source, the channel filter, the record buffer's ring, and the bars' beats, downbeats,
// in-sync colour and reset.

#include "display_support.h"
#include "view_support.h"

#include "app/app_settings.h"
#include "model/rhythm.h"
#include "view/cbg.h"
#include "view/engine_feed.h"
#include "view/rhythm_view.h"

#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;
using display_test::FakeEngine;
using display_test::grab;
using display_test::musicTrack;
using view_test::Recorder;

namespace {

const QColor kBackground(20, 24, 28);
const QColor kBarBackground(50, 50, 60);

QImage texture()
{
    QImage t(512, 512, QImage::Format_ARGB32_Premultiplied);
    t.fill(Qt::black);
    QPainter p(&t);
    p.fillRect(QRect(0, 300, 400, 60), kBackground);      // "normal"
    p.fillRect(QRect(0, 400, 400, 20), kBarBackground);   // a bar's background
    return t;
}

// BPM results of a 120 BPM track: a beat every 0.5 s.
AUDIOBPMResults grid(double seconds, int signature = 4, int downbeat = 1)
{
    AUDIOBPMResults r;
    r.bpm = 120;
    r.timeSignature = signature;
    r.downbeatIndex = downbeat;
    for (double t = 0; t < seconds; t += 0.5)
        r.beats.append(BeatInfo{t, 120.0f, 0.0f});
    r.path = QStringLiteral("/m/track.mp3");
    return r;
}

struct Scroller : ::testing::Test {
    QWidget host;
    QImage tex = texture();
    Recorder rec;
    FakeEngine engine;
    std::unique_ptr<view::rhythm_view> w;

    Scroller() { host.resize(600, 400); }
    ~Scroller() override
    {
        global_settings.learn_mode = false;
        global_settings.smooth_animation = true;
        global_settings.song_end_alert = 0;
    }

    view::rhythm_view* make(int channel, int type = 0, bool bars = true)
    {
        model::rhythm m;
        m.pos = QPoint(0, 0);
        m.size = QSize(400, 60);
        m.chann = channel;
        m.type = type;
        m.normal = QPoint(0, 300);
        for (int d = 0; d < 2; ++d) {
            m.graph_color[d] = QColor(0, 160, 255);
            m.graph_unselected_color[d] = QColor(0, 60, 120);
            m.graph_all_color[d] = QColor(240, 240, 240);
            m.cue_font_color[d] = Qt::yellow;
            if (bars) {
                m.cbg[d].cbg_pos = QPoint(0, 100 + d * 30);
                m.cbg[d].cbg_size = QSize(400, 20);
                m.cbg[d].cbg_background_pos = QPoint(0, 400);
            }
        }
        w = std::make_unique<view::rhythm_view>(&host, &m, &tex);
        QObject::connect(w.get(), &view::rhythm_view::do_action, &rec, &Recorder::take);
        w->resize_received(1.0f, 1.0f);
        return w.get();
    }
    void prop(AUDIOEnum p, QVariant v, int channel = 1) { w->received_audio_property_changed(p, channel, v); }
    void zoom(UIValueEnum kind, double n, int channel = 1)
    {
        control_value v;
        v.kind = kind;
        v.number = n;
        w->received_private_ui_action(UI_zoom, channel, v);
    }
    void step(double deck1, double deck2 = 0)
    {
        engine.deckSeconds = {deck1, deck2};
        w->received_anim_position_changed();
    }
};

TEST_F(Scroller, ZoomStepsAndLimits)
{
    make(1);
    struct Case {
        UIValueEnum kind;
        double number;
        float expected;
    } cases[] = {
        {VALUE_increment, 32766 * 1.5, 2.5f}, {VALUE_increment, 32766, 3.0f},  // "+" stops at 3
        {VALUE_set, 16000, 1.0f},                                              // below the half: 1
        {VALUE_decrement, 32766, 0.8f},                                        // "-" stops at 0.8
        {VALUE_set, 32766, 10.0f},                                             // "set" runs to 10
        {VALUE_auto, 500, 10.0f},                                              // other kinds: nothing
    };
    for (const Case& c : cases) {
        zoom(c.kind, c.number);
        EXPECT_EQ(w->zoom(), double(c.expected)) << c.kind << " " << c.number;
    }
    zoom(VALUE_set, 16000, 2);
    EXPECT_EQ(w->zoom(), 10.0) << "a zoom for deck 2 passes by a deck 1 widget";
    zoom(VALUE_set, 16000, 0);
    EXPECT_EQ(w->zoom(), 1.0) << "a zoom for every deck reaches it";

    // A widget of both decks takes a deck's zoom only when it has that deck's bar.
    make(0, 0, false);
    zoom(VALUE_set, 32766, 2);
    EXPECT_EQ(w->zoom(), 1.0);
    make(0, 0, true);
    zoom(VALUE_set, 32766, 2);
    EXPECT_EQ(w->zoom(), 10.0);
}

TEST_F(Scroller, ZoomedPeakTakesTheLoudestBlockOfItsColumn)
{
    make(1);
    AUDIOLength r = musicTrack(1);
    for (int i = 0; i < r.blocks; ++i)
        r.midPeaks.data()[i] = float(i) / 100.0f;
    r.midPeaks.data()[11] = 0.9f;  // a transient inside the third block of column 4
    prop(AUDIO_track_length, QVariant::fromValue(r));
    EXPECT_FLOAT_EQ(w->get_zoomed_peak(0, 4), 0.04f) << "zoom 1: one block per column";
    zoom(VALUE_increment, 32766 * 1.5);  // b = 2.5: blocks 10, 11, 12
    EXPECT_FLOAT_EQ(w->get_zoomed_peak(0, 4), 0.9f);
    EXPECT_FLOAT_EQ(w->get_zoomed_peak(0, 5), 0.14f) << "blocks 12, 13, 14";
    zoom(VALUE_decrement, 32766);        // b = 1.5: block integer(4 x 1.5)
    EXPECT_FLOAT_EQ(w->get_zoomed_peak(0, 4), 0.06f);
    EXPECT_EQ(w->get_zoomed_peak(0, -1), 0.0f) << "before the track";
    EXPECT_EQ(w->get_zoomed_peak(0, int(r.blocks / 1.5) + 1), 0.0f) << "after it";
    EXPECT_EQ(w->get_zoomed_peak(1, 4), 0.0f) << "deck 2 has no data";
    // A stretch ratio of 1.25 covers 1.25 blocks per column.
    zoom(VALUE_set, 0);
    prop(AUDIO_stretch_ratio, 1.25);
    EXPECT_FLOAT_EQ(w->get_zoomed_peak(0, 8), 0.1f);
    prop(AUDIO_stretch_ratio, 0.0);
    prop(AUDIO_stretch_ratio, -2.0);
    EXPECT_EQ(w->stretchRatio(1), 1.25) << "a ratio of 0 or below is ignored";
}

// Inside the loop the waveform's colours are inverted (their lowest 28 bits) and drawn as
// the colours they are: the inverted entry's channels stay within its alpha.
TEST_F(Scroller, TheLoopShowsTheWaveformsInvertedColours)
{
    make(1);
    AUDIOLength track = musicTrack(60);
    for (int i = 0; i < track.blocks; ++i) {
        track.peaks.data()[2 * i] = track.peaks.data()[2 * i + 1] = track.midPeaks.data()[i] = 1.0f;
        track.colours.data()[i] = 0xFF00FF00u;  // green: inverted, red and blue at full with alpha 0xF0
    }
    prop(AUDIO_track_length, QVariant::fromValue(track));
    step(10.0);
    prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{10.5, 1.0, 2.0}));
    const QImage img = grab(w.get());
    const QColor inside = img.pixelColor(275, 5), outside = img.pixelColor(100, 5);
    auto over = [](int c, int background) { return c * 240 / 255 + background * 15 / 255; };
    EXPECT_NEAR(inside.red(), over(255, kBackground.red()), 3) << "inside the loop";
    EXPECT_NEAR(inside.green(), over(0, kBackground.green()), 3);
    EXPECT_NEAR(inside.blue(), over(255, kBackground.blue()), 3);
    EXPECT_NEAR(outside.green(), 255, 3) << "outside the loop";
}

TEST_F(Scroller, ColourDisplayDrawsBeatsLoopAndSongEnd)
{
    global_settings.song_end_alert = 10;
    make(1);
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(180.5)));
    prop(AUDIO_bpm_results, QVariant::fromValue(grid(180.5)));
    step(10.0);
    QImage img = grab(w.get());
    // The beat at 10 s stands in the middle column, light grey from row 2 down.
    EXPECT_TRUE(display_test::near(img.pixel(200, 10), QColor(185, 185, 185)));
    EXPECT_TRUE(display_test::near(img.pixel(200, 0), kBackground)) << "rows 0 and 1 stay clear";
    EXPECT_TRUE(display_test::near(img.pixel(200, 49), QColor(185, 185, 185))) << "mirrored below";
    EXPECT_FALSE(display_test::near(img.pixel(225, 10), QColor(185, 185, 185))) << "no beat a quarter beat on";

    // Above the waveform inside the loop the band is dark red.
    prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{10.5, 1.0, 2.0}));
    img = grab(w.get());
    EXPECT_TRUE(display_test::near(img.pixel(275, 1), QColor(109, 20, 20)));
    EXPECT_TRUE(display_test::near(img.pixel(360, 1), kBackground)) << "after the loop";

    // Ten seconds plus the fraction of the length before the end the widget blinks red.
    prop(AUDIO_play, 0);
    step(180.5 - 10.6);
    grab(w.get());
    EXPECT_FALSE(w->songEndAlertRunning());
    step(180.5 - 10.4);
    img = grab(w.get());
    EXPECT_TRUE(w->songEndAlertRunning());
    EXPECT_GT(qRed(img.pixel(5, 5)), qGreen(img.pixel(5, 5)) + 80);
    prop(AUDIO_pause, 0);
    img = grab(w.get());
    EXPECT_LT(qRed(img.pixel(5, 5)), 100) << "pausing hides the overlay";
    EXPECT_TRUE(w->songEndAlertRunning()) << "while the alert's timers run on";
    prop(AUDIO_play, 0);
    img = grab(w.get());
    EXPECT_TRUE(w->songEndAlertRunning());
    EXPECT_GT(qRed(img.pixel(5, 5)), qGreen(img.pixel(5, 5)) + 80) << "playing on shows the overlay at once";
}

TEST_F(Scroller, DraggingScratchesTheDeck)
{
    make(1);
    auto at = [&](int x) { return QPoint(x, 30); };
    view_test::mouse(w.get(), QEvent::MouseButtonPress, at(200), Qt::LeftButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseMove, at(190), Qt::NoButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseMove, at(200), Qt::NoButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseButtonRelease, at(200), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(rec.sent.size(), 4);
    for (const auto& s : rec.sent) {
        EXPECT_EQ(s.action, UI_scratch);
        EXPECT_EQ(s.channel, 1);
        EXPECT_TRUE(s.value.extra.toBool());
    }
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_set);
    EXPECT_TRUE(rec.sent[0].value.pressed);
    EXPECT_EQ(rec.sent[1].value.kind, VALUE_increment) << "to the left: forward";
    EXPECT_EQ(rec.sent[1].value.number, 1799.89013671875);
    EXPECT_TRUE(rec.sent[1].value.pressed);
    EXPECT_EQ(rec.sent[2].value.kind, VALUE_decrement);
    EXPECT_EQ(rec.sent[2].value.number, 1799.89013671875);
    EXPECT_EQ(rec.sent[3].value.kind, VALUE_set);
    EXPECT_FALSE(rec.sent[3].value.pressed) << "the release lets the deck go";

    // In learn mode the press is offered to the mapping editor, with its own kind; the
    // moves and the release are not learn-mode business and go to the engine as ever.
    rec.sent.clear();
    QList<int> learned;
    auto c = QObject::connect(&global_settings, &app_settings::control_learned,
                              [&](UIActionEnum a, int ch, control_value v) { learned << int(a) << ch << int(v.kind); });
    global_settings.learn_mode = true;
    view_test::mouse(w.get(), QEvent::MouseButtonPress, at(200), Qt::LeftButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseMove, at(150), Qt::NoButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseButtonRelease, at(150), Qt::LeftButton, Qt::NoButton);
    QObject::disconnect(c);
    EXPECT_EQ(learned, (QList<int>{UI_scratch, 1, VALUE_auto}));
    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_increment);
    EXPECT_EQ(rec.sent[1].value.kind, VALUE_set);
    EXPECT_FALSE(rec.sent[1].value.pressed);
}

TEST_F(Scroller, SmoothScrollingStepsWheneverTheEventLoopIsAboutToWait)
{
    global_settings.smooth_animation = true;
    make(1);
    ASSERT_TRUE(w->smoothAnimation());
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(300)));
    prop(AUDIO_play, 0);
    engine.play(1, 20.0);
    // The engine's 33 ms reports wake the event loop; every pass that ends steps the
    // waveform, whoever woke it (here a timer that does nothing else).
    QTimer wake;
    wake.start(33);
    QEventLoop loop;
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(w->lastColumnIndex(1), 2000 + 40) << "the column moved on with the deck";
    EXPECT_GT(w->deckPosition(1), 20.4);
    // One pass that ends is one step: nothing else runs it.
    engine.playing[0] = false;
    engine.deckSeconds[0] = 30.0;
    QEventLoop pass;
    QTimer::singleShot(0, &pass, &QEventLoop::quit);
    pass.exec();
    EXPECT_EQ(w->lastColumnIndex(1), 3000);

    // A deck busy loading cannot be read: the last position stands, nothing waits.
    engine.busy = true;
    const double held = w->deckPosition(1);
    w->received_anim_position_changed();
    EXPECT_EQ(w->deckPosition(1), held);
}

TEST_F(Scroller, AnimationSourceFollowsTheSmoothSetting)
{
    make(1);
    for (bool smooth : {false, true, false, false, true, true}) {
        global_settings.smooth_animation = smooth;
        emit global_settings.settings_changed(SETTINGS_GENERAL);
        EXPECT_EQ(w->smoothAnimation(), smooth);
        // The position report steps the waveform only without smooth animation.
        engine.deckSeconds[0] = smooth ? 11.0 : 12.0;
        const double before = w->deckPosition(1);
        engine.sendPositions(display_test::positions(engine.deckSeconds[0]));
        EXPECT_EQ(w->deckPosition(1), smooth ? before : 12.0);
    }
}

TEST_F(Scroller, ChannelFilterAndRecordBufferRing)
{
    make(1);
    prop(AUDIO_stretch_ratio, 1.5, 2);
    prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{QString(), 1, 5.0, 0, QStringLiteral("Cue 1")}), 2);
    prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{QString(), 2, 6.0, 0, QStringLiteral("Cue 2")}), 1);
    EXPECT_EQ(w->stretchRatio(2), 1.5) << "deck 2's ratio keeps its bar in step";
    EXPECT_TRUE(w->cues(2).isEmpty()) << "deck 2's cues are not this widget's";
    EXPECT_EQ(w->cues(1).size(), 1);
    prop(AUDIO_cue_removed, 0);
    prop(AUDIO_cue_removed, 9);
    EXPECT_EQ(w->cues(1).size(), 1);

    // The record buffer of deck 1: positions wrap through its ring of blocks.
    make(100000);
    AUDIOLength ring = musicTrack(9.99);  // 1000 blocks
    ring.length = 1.0;
    ASSERT_EQ(ring.blocks, 1000);
    prop(AUDIO_track_length, QVariant::fromValue(ring), 100000);
    step(10.055);  // 1005 blocks in
    EXPECT_EQ(w->lastColumnIndex(1), 5);
    EXPECT_NEAR(w->deckPosition(1), 5 * double(0.01f), 1e-9);
}

TEST_F(Scroller, BeatBarShowsTheBeatsAroundThePosition)
{
    make(1);
    view::rhythm::cbg* bar = w->beatBar(1);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), QStringLiteral("cbg_view"));
    // Never handed beats: only its background.
    QImage img = grab(bar);
    EXPECT_TRUE(display_test::near(img.pixel(100, 10), kBarBackground));

    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(60)));
    prop(AUDIO_bpm_results, QVariant::fromValue(grid(60)));
    step(3.2);  // the bar starts just after beat 2
    const QVector<double> beats = bar->visibleBeats();
    ASSERT_EQ(beats.size(), 8) << "beats 3 to 10";
    EXPECT_NEAR(beats.first(), 30.0, 0.01);
    EXPECT_EQ(bar->firstVisibleDownbeat(), 2) << "beat 5 is the first downbeat in view";
    // Deck 2 stands in front until the engine selects deck 1: deck 1's marks are red.
    img = grab(bar);
    const int narrow = int(beats[0]), wide = int(beats[2]);
    EXPECT_TRUE(display_test::near(img.pixel(narrow, 5), QColor(255, 0, 0)));
    prop(AUDIO_deck_selected, 1, 1);
    step(3.2);
    img = grab(bar);
    const QColor green(0, 128, 0);
    EXPECT_TRUE(display_test::near(img.pixel(narrow, 5), green)) << "a beat's left edge";
    EXPECT_TRUE(display_test::near(img.pixel(narrow + 3, 5), green));
    EXPECT_FALSE(display_test::near(img.pixel(narrow + 7, 5), green)) << "a plain beat is narrow";
    EXPECT_TRUE(display_test::near(img.pixel(wide + 7, 5), green)) << "a downbeat is wide";
    EXPECT_EQ(bar->visibleBeats(), beats) << "only the front changed: nothing moved";

    // In step with the selected deck: the whole bar lights.
    prop(AUDIO_beats_in_sync, true);
    step(3.2);
    img = grab(bar);
    EXPECT_TRUE(display_test::near(img.pixel(narrow + 20, 10), QColor(90, 190, 210)));
    prop(AUDIO_beats_in_sync, false);
    step(3.2);
    EXPECT_TRUE(display_test::near(grab(bar).pixel(narrow + 20, 10), kBarBackground));

    // A grid without beats leaves the bar; a plain number (a refresh) reads as the
    // default grid and leaves it too.
    AUDIOBPMResults empty = grid(0);
    prop(AUDIO_bpm_results, QVariant::fromValue(empty));
    prop(AUDIO_bpm_results, 128.0);
    EXPECT_EQ(bar->visibleBeats().size(), 8);
    EXPECT_EQ(w->beatGrid(1).bpm, 90.0);

    // A new track clears the bar at once.
    prop(AUDIO_loaded_file, QStringLiteral("/m/next.mp3"));
    EXPECT_TRUE(bar->visibleBeats().isEmpty());
    step(3.2);
    EXPECT_TRUE(display_test::near(grab(bar).pixel(narrow, 5), kBarBackground));
}

TEST_F(Scroller, NoColourDisplayAndHostilePayloads)
{
    make(0, 1);
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(60)), 1);
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(60)), 2);
    step(30.0, 20.0);
    QImage img = grab(w.get());
    // Deck 1 is the selected deck and shows its graph colour where it stands above deck 2;
    // deck 2, drawn last, shows its unselected colour where it stands above deck 1, and
    // the part both cover shows the overlap colour.
    int selected = 0, unselected = 0, both = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 60; ++y) {
            selected += display_test::near(img.pixel(x, y), QColor(0, 160, 255), 3);
            unselected += display_test::near(img.pixel(x, y), QColor(0, 60, 120), 3);
            both += display_test::near(img.pixel(x, y), QColor(240, 240, 240), 3);
        }
    EXPECT_GT(selected, 0);
    EXPECT_GT(unselected, 0) << "the deck that is not selected has its own look";
    EXPECT_GT(both, 0);
    for (AUDIOEnum p : {AUDIO_track_length, AUDIO_cue_set, AUDIO_loop, AUDIO_bpm_results, AUDIO_stretch_ratio,
                        AUDIO_beats_in_sync, AUDIO_deck_selected, AUDIO_loaded_file})
        for (int channel : {1, 2, 3, -1, 200000})
            prop(p, QStringLiteral("junk"), channel);
    step(1e12, -1e12);
    grab(w.get());
    w->resize_received(0.0f, 0.0f);
    grab(w.get());
}

} // namespace
