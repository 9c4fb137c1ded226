// The overview waveform: seeking by click and drag, the circular ring, the loop band and
// its drag-out, the song-end band, cue marks with jump, rename and delete, the envelope
// and the colour waveform shown when the scan ends, the colour waveform at a new size,
// and hostile payloads.

#include "display_support.h"
#include "view_support.h"

#include "app/app_settings.h"
#include "model/songpos.h"
#include "view/rename_cue_window.h"
#include "view/skin_geometry.h"
#include "view/songpos_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;
using display_test::grab;
using display_test::musicTrack;
using view_test::Recorder;

namespace {

const QColor kBackground(30, 30, 30);
const QColor kNotPlayedInner(200, 40, 40), kNotPlayedOuter(40, 200, 40), kPlayedInner(40, 40, 200),
    kPlayedOuter(200, 200, 40);

// Flat pictures at known points: the element's own rectangle is the background.
QImage texture(QSize element)
{
    QImage t(512, 600, QImage::Format_ARGB32_Premultiplied);
    t.fill(Qt::black);
    QPainter p(&t);
    p.fillRect(QRect(QPoint(0, 0), element), kBackground);
    const QColor colours[4] = {kNotPlayedInner, kNotPlayedOuter, kPlayedInner, kPlayedOuter};
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRect(QPoint(0, (i + 1) * 110), element), colours[i]);
    return t;
}

struct Overview : ::testing::Test {
    QWidget host;
    QImage tex;
    Recorder rec;
    std::unique_ptr<view::songpos_view> w;

    Overview() { host.resize(600, 400); }
    ~Overview() override
    {
        view::songpos_view::setMenuChooser({});
        view::songpos_view::setRenameAnswerer({});
        view::set_drag_runner({});
        global_settings.song_end_alert = 0;
    }

    view::songpos_view* make(int type, int channel, QSize size = QSize(200, 40))
    {
        tex = texture(size);
        model::songpos m;
        m.pos = QPoint(0, 0);
        m.size = size;
        m.chann = channel;
        m.type = type;
        m.song_not_played_min = QPoint(0, 110);
        m.song_not_played_max = QPoint(0, 220);
        m.song_played_min = QPoint(0, 330);
        m.song_played_max = QPoint(0, 440);
        w = std::make_unique<view::songpos_view>(&host, &m, &tex);
        QObject::connect(w.get(), &view::songpos_view::do_action, &rec, &Recorder::take);
        w->resize_received(1.0f, 1.0f);
        return w.get();
    }
    void prop(AUDIOEnum p, QVariant v, int channel = 1) { w->received_audio_property_changed(p, channel, v); }
    void pos(double seconds) { w->received_audio_position_changed(AUDIO_song_positions, 1, QVariant::fromValue(display_test::positions(seconds))); }
    void click(QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        view_test::mouse(w.get(), QEvent::MouseButtonPress, at, b, b);
        view_test::mouse(w.get(), QEvent::MouseButtonRelease, at, b, Qt::NoButton);
    }
};

TEST_F(Overview, ReleaseSeeksToTheFractionUnderThePointer)
{
    make(0, 1);
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(180)));
    struct Case {
        int x;
        double value;
    } cases[] = {{200, 32766}, {260, 32766}, {199, double(int(float(199) / 200.0f * 32766.0f))}, {0, 0}, {-30, 0},
                 {100, 16383}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        rec.sent.clear();
        view_test::mouse(w.get(), QEvent::MouseButtonPress, QPoint(50, 20), Qt::LeftButton, Qt::LeftButton);
        // The drag shows the dragged position and seeks only on release.
        view_test::mouse(w.get(), QEvent::MouseMove, QPoint(c.x, 20), Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(rec.sent.isEmpty());
        view_test::mouse(w.get(), QEvent::MouseButtonRelease, QPoint(c.x, 20), Qt::LeftButton, Qt::NoButton);
        ASSERT_EQ(rec.sent.size(), 1);
        EXPECT_EQ(rec.sent[0].action, UI_song_pos);
        EXPECT_EQ(rec.sent[0].channel, 1);
        EXPECT_EQ(rec.sent[0].value.kind, VALUE_set);
        EXPECT_EQ(rec.sent[0].value.number, c.value);
    }
}

TEST_F(Overview, MouseDoesNothingWithoutATrackOrOnASamplerSlot)
{
    make(0, 1);
    click(QPoint(100, 20));
    EXPECT_TRUE(rec.sent.isEmpty()) << "no track loaded";
    make(0, 1003);
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(8)), 1003);
    click(QPoint(100, 20));
    EXPECT_TRUE(rec.sent.isEmpty()) << "a sampler slot's overview is for looking only";
}

TEST_F(Overview, CircularRingShowsThePlayedStepsClockwiseFromTwelve)
{
    make(1, 1, QSize(100, 100));
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(200)));
    pos(0);
    QImage img = grab(w.get());
    EXPECT_TRUE(display_test::near(img.pixel(80, 50), kNotPlayedOuter)) << "nothing played at 0";
    pos(100);  // half the length: 48 of 96 steps
    img = grab(w.get());
    EXPECT_TRUE(display_test::near(img.pixel(80, 50), kPlayedOuter)) << "right half played";
    EXPECT_TRUE(display_test::near(img.pixel(57, 90), kPlayedOuter)) << "down to six o'clock";
    EXPECT_TRUE(display_test::near(img.pixel(43, 90), kNotPlayedOuter));
    EXPECT_TRUE(display_test::near(img.pixel(20, 50), kNotPlayedOuter)) << "left half still to play";
    EXPECT_TRUE(display_test::near(img.pixel(50, 8), kNotPlayedOuter) || display_test::near(img.pixel(50, 8), kPlayedOuter));
}

TEST_F(Overview, TinyLoopStillShowsAnEightPixelBand)
{
    make(0, 1);
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(1000, false)));
    prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{500.0, 1.0, 1.0}));  // 0.1 % of the track
    const QImage img = grab(w.get());
    const QColor band = display_test::over(QColor(0, 250, 0), 200, kBackground);
    for (int x = 100; x < 108; ++x)
        EXPECT_TRUE(display_test::near(img.pixel(x, 20), band, 3)) << "column " << x;
    EXPECT_TRUE(display_test::near(img.pixel(99, 20), kBackground));
    EXPECT_TRUE(display_test::near(img.pixel(108, 20), kBackground));
    // The band leaves a fifth of the height free above and below.
    EXPECT_TRUE(display_test::near(img.pixel(103, 7), kBackground));
    EXPECT_TRUE(display_test::near(img.pixel(103, 8), band, 3));
    EXPECT_TRUE(display_test::near(img.pixel(103, 31), band, 3));
    EXPECT_TRUE(display_test::near(img.pixel(103, 32), kBackground));
    EXPECT_EQ(w->loopBand(), QRect(100, 8, 8, 24));
}

TEST_F(Overview, LoopBandDragsTheDeckOutUntilTheNextTrack)
{
    make(0, 2);
    QList<QString> dragged;
    view::set_drag_runner([&](QWidget*, QMimeData* data) { dragged << data->text(); });
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(100, false)), 2);
    prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{50.0, 10.0, 4.0}), 2);
    grab(w.get());  // the band is where it was last drawn
    const QPoint in = w->loopBand().center();
    view_test::mouse(w.get(), QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseMove, in + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(dragged.isEmpty()) << "shorter than the drag distance";
    view_test::mouse(w.get(), QEvent::MouseMove, in + QPoint(QApplication::startDragDistance(), 0), Qt::NoButton,
                     Qt::LeftButton);
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(dragged[0], QStringLiteral("2"));
    view_test::mouse(w.get(), QEvent::MouseButtonRelease, in, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(rec.sent.isEmpty()) << "a drag-out does not seek";

    EXPECT_EQ(w->cursor().shape(), Qt::OpenHandCursor);

    // Once the loop is cleared its old band keeps taking presses as a drag-out until the
    // next reset, without the open hand; a press outside it seeks.
    prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{-1.0, 0.0, 1.0}), 2);
    view_test::mouse(w.get(), QEvent::MouseMove, in, Qt::NoButton, Qt::NoButton);
    EXPECT_NE(w->cursor().shape(), Qt::OpenHandCursor);
    view_test::mouse(w.get(), QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseMove, in + QPoint(QApplication::startDragDistance(), 0), Qt::NoButton,
                     Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseButtonRelease, in, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dragged.size(), 2);
    EXPECT_TRUE(rec.sent.isEmpty());
    const QPoint outside(20, 20);
    view_test::mouse(w.get(), QEvent::MouseButtonPress, outside, Qt::LeftButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_song_pos);
    // A new track forgets the band.
    prop(AUDIO_loaded_file, QStringLiteral("/m/next.mp3"), 2);
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(100, false)), 2);
    view_test::mouse(w.get(), QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseMove, in + QPoint(QApplication::startDragDistance(), 0), Qt::NoButton,
                     Qt::LeftButton);
    view_test::mouse(w.get(), QEvent::MouseButtonRelease, in, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dragged.size(), 2);
    EXPECT_EQ(rec.sent.size(), 2);
}

TEST_F(Overview, SongEndBandComesAtTheThresholdAndGoesAtStop)
{
    global_settings.song_end_alert = 30;
    make(0, 1);
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(200.4, false)));
    prop(AUDIO_play, 0);
    const QColor red = display_test::over(QColor(230, 80, 80), 200, kBackground);
    pos(200.4 - 30.5);
    EXPECT_TRUE(display_test::near(grab(w.get()).pixel(10, 20), kBackground)) << "30.5 s left: more than 30.4";
    EXPECT_FALSE(w->songEndAlertRunning());
    pos(200.4 - 30.3);
    QImage img = grab(w.get());
    EXPECT_TRUE(display_test::near(img.pixel(10, 20), red, 3)) << "the played part blinks red";
    EXPECT_TRUE(display_test::near(img.pixel(190, 20), kBackground)) << "the part to play does not";
    EXPECT_TRUE(w->songEndAlertRunning());
    w->song_end_duration_timedout();
    EXPECT_TRUE(display_test::near(grab(w.get()).pixel(10, 20), kBackground)) << "blink off after 750 ms";
    w->song_end_alert_time_timedout();
    EXPECT_TRUE(display_test::near(grab(w.get()).pixel(10, 20), red, 3)) << "and on again after 1500 ms";
    prop(AUDIO_stop, 0);
    EXPECT_TRUE(display_test::near(grab(w.get()).pixel(10, 20), kBackground)) << "stop removes the band";
}

TEST_F(Overview, CuesJumpRenameAndDelete)
{
    make(0, 1);
    prop(AUDIO_track_length, QVariant::fromValue(musicTrack(200, false)));
    prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{QStringLiteral("/t.mp3"), 3, 100.0, 0, QStringLiteral("Cue 3")}));
    prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{QStringLiteral("/t.mp3"), 5, 20.0, 0, QStringLiteral("Cue 5")}));
    // The same number again moves the cue in place.
    prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{QStringLiteral("/t.mp3"), 5, 40.0, 0, QStringLiteral("Intro")}));
    ASSERT_EQ(w->cues().size(), 2);
    EXPECT_EQ(w->cues()[1].seconds, 40.0);
    // Without a cue graphic a cue is a light bar three pixels wide.
    const QImage img = grab(w.get());
    EXPECT_TRUE(display_test::near(img.pixel(100, 5), QColor(200, 200, 200)));

    view_test::mouse(w.get(), QEvent::MouseMove, QPoint(100, 20), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(w->hoveredCue(), 0);
    click(QPoint(100, 20));
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_goto_cue);
    EXPECT_EQ(rec.sent[0].value.number, 3);
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_auto);

    auto menu = [&](int choice, QPoint at, std::function<void()> meanwhile = {}) {
        rec.sent.clear();
        view::songpos_view::setMenuChooser([=](const QStringList& entries, QPoint) {
            EXPECT_EQ(entries, QStringList({QStringLiteral("Rename"), QStringLiteral("Delete")}));
            if (meanwhile)
                meanwhile();
            return choice;
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w.get(), &e);
    };
    view::songpos_view::setRenameAnswerer([](view::rename_cue_window& win) {
        EXPECT_EQ(win.nameField()->text(), QStringLiteral("Intro"));
        win.nameField()->setText(QStringLiteral("Drop"));
        return true;
    });
    menu(0, QPoint(40, 20));
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_set_cue_name);
    EXPECT_EQ(rec.sent[0].value.number, 5);
    EXPECT_EQ(rec.sent[0].value.text, QStringLiteral("Drop"));

    view::songpos_view::setRenameAnswerer([](view::rename_cue_window&) { return false; });
    menu(0, QPoint(40, 20));
    EXPECT_TRUE(rec.sent.isEmpty()) << "a closed rename window renames nothing";

    menu(1, QPoint(100, 20));
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_delete_cue);
    EXPECT_EQ(rec.sent[0].value.number, 3);

    // The cue went while the menu was open: nothing is sent for it.
    menu(1, QPoint(40, 20), [&] {
        prop(AUDIO_cue_removed, 5);
        prop(AUDIO_cue_removed, 3);
    });
    EXPECT_TRUE(rec.sent.isEmpty());
    // Number 0 removes nothing.
    prop(AUDIO_cue_set, QVariant::fromValue(AudioCue{QString(), 7, 10.0, 0, QString()}));
    prop(AUDIO_cue_removed, 0);
    EXPECT_EQ(w->cues().size(), 1);
}

TEST_F(Overview, RenameWindowAcceptsOnReturnAndRejectsOnEscape)
{
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        view::rename_cue_window win(nullptr, QStringLiteral("Cue 1"));
        win.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
        EXPECT_EQ(win.nameField()->selectedText(), QStringLiteral("Cue 1"));
        win.nameField()->setFocus();
        QTest::keyClicks(win.nameField(), QStringLiteral("Break"));
        QTest::keyClick(win.nameField(), Qt::Key(key));
        EXPECT_EQ(win.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(win.nameField()->text(), QStringLiteral("Break"));
    }
}

// The scan's batches fold into the envelope and show when the scan ends, in the order
// a seek gives them (the part after the play position first, then the rest).
TEST_F(Overview, EnvelopeShowsWhenTheScanEnds)
{
    make(0, 1);
    const AUDIOLength record = musicTrack(100, false);
    prop(AUDIO_track_length, QVariant::fromValue(record));
    prop(AUDIO_peak_scan_started, QVariant::fromValue(unsigned(record.blocks)));
    const QImage blank = grab(w.get());
    const int quarter = record.blocks / 4, half = record.blocks / 2;
    auto scan = [&](int from, int to) {
        for (const AudioPeak& b : display_test::scanBatches(record, from, to))
            prop(AUDIO_peak_detected, QVariant::fromValue(b));
    };
    scan(0, quarter / 2);
    scan(quarter, half);  // a seek sent the scan ahead
    scan(quarter / 2, quarter);
    scan(half, record.blocks);
    EXPECT_EQ(grab(w.get()), blank) << "nothing shows while the scan runs";
    prop(AUDIO_peak_scan_finished, 0);
    QImage img = grab(w.get());
    for (int x = 0; x < 200; x += 5)
        EXPECT_FALSE(display_test::near(img.pixel(x, 20), kBackground)) << "column " << x;
    // The chorus (60 % to 80 %) reaches further from the middle than the break (40 % to 50 %).
    auto extent = [&](int x) {
        int rows = 0;
        for (int y = 0; y < 40; ++y)
            rows += !display_test::near(img.pixel(x, y), kBackground);
        return rows;
    };
    EXPECT_GT(extent(140), extent(90));
    // Each column has its own envelope, also those the seek passed over: the kicks of the
    // second quarter show as columns of different heights.
    int lowest = 40, highest = 0;
    for (int x = 52; x < 98; ++x) {
        lowest = std::min(lowest, extent(x));
        highest = std::max(highest, extent(x));
    }
    EXPECT_GT(highest, lowest);
    // Played left of the position, to play right of it.
    pos(50);
    img = grab(w.get());
    EXPECT_TRUE(display_test::near(img.pixel(40, 20), kPlayedInner) || display_test::near(img.pixel(40, 20), kPlayedOuter));
    EXPECT_TRUE(display_test::near(img.pixel(160, 20), kNotPlayedInner)
                || display_test::near(img.pixel(160, 20), kNotPlayedOuter));

    // A sample shorter than the overview has columns (1.2 s: 121 blocks over 200 columns):
    // the columns between two blocks take the line before them, so no column stays blank.
    make(0, 2);
    const AUDIOLength shortOne = musicTrack(1.2, false);
    prop(AUDIO_track_length, QVariant::fromValue(shortOne), 2);
    for (const AudioPeak& b : display_test::scanBatches(shortOne, 0, shortOne.blocks))
        prop(AUDIO_peak_detected, QVariant::fromValue(b), 2);
    prop(AUDIO_peak_scan_finished, 0, 2);
    img = grab(w.get());
    for (int x = 0; x < 199; ++x)
        EXPECT_FALSE(display_test::near(img.pixel(x, 20), kBackground)) << "column " << x;
}

// The colour waveform is drawn when the scan ends, up to the last block a batch reported.
TEST_F(Overview, ColourWaveformShowsWhenTheScanEnds)
{
    make(2, 1);
    const AUDIOLength record = musicTrack(60, false);
    prop(AUDIO_track_length, QVariant::fromValue(record));
    prop(AUDIO_peak_scan_started, QVariant::fromValue(unsigned(record.blocks)));
    const QImage blank = grab(w.get());
    for (const AudioPeak& b : display_test::scanBatches(record, 0, record.blocks * 3 / 4))
        prop(AUDIO_peak_detected, QVariant::fromValue(b));
    EXPECT_EQ(grab(w.get()), blank) << "nothing shows while the scan runs";
    prop(AUDIO_peak_scan_finished, 0);
    const QImage img = grab(w.get());
    EXPECT_FALSE(display_test::near(img.pixel(100, 20), kBackground));
    EXPECT_FALSE(display_test::near(img.pixel(145, 20), kBackground));
    EXPECT_TRUE(display_test::near(img.pixel(160, 20), kBackground)) << "the last quarter was not scanned";
}

TEST_F(Overview, ColourWaveformIsRebuiltAtANewSize)
{
    make(2, 1);
    const AUDIOLength record = musicTrack(60);
    // A deck announcing a track it has scanned whole (a refresh): all of it shows.
    prop(AUDIO_track_length, QVariant::fromValue(record));
    QImage img = grab(w.get());
    EXPECT_FALSE(display_test::near(img.pixel(190, 20), kBackground)) << "the whole track is drawn";
    w->resize_received(2.0f, 1.0f);
    EXPECT_EQ(w->width(), 400);
    img = grab(w.get());
    EXPECT_FALSE(display_test::near(img.pixel(395, 20), kBackground)) << "drawn again at the new width";
    EXPECT_FALSE(display_test::near(img.pixel(210, 20), kBackground));
    // A loop is drawn inverted inside and over the full height.
    prop(AUDIO_loop, QVariant::fromValue(AUDIOLoop{30.0, 6.0, 4.0}));
    img = grab(w.get());
    EXPECT_TRUE(display_test::near(img.pixel(220, 1), display_test::over(QColor(0, 250, 0), 200, kBackground), 3));
}

// The position table holds decks 1 and 2, their eight sampler slots and then the two
// sequencers: a sampler slot of deck 3 or 4 has no entry, and never shows a sequencer's
// step as its position; the slots of decks 1 and 2 follow their own entries.
TEST_F(Overview, SamplerSlotsOfLaterDecksHaveNoPosition)
{
    const struct {
        int channel;
        int entry; // of the slot's own position, -1 for none
    } cases[] = {{1001, 2}, {1004, 5}, {2001, 6}, {2004, 9}, {3001, -1}, {3002, -1}, {4004, -1}, {1005, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        make(0, c.channel);
        prop(AUDIO_track_length, QVariant::fromValue(musicTrack(8)), c.channel);
        const QImage still = grab(w.get());
        dj::AudioSongPos table;
        for (double& v : table.v)
            v = 0.5; // the sequencers' entries hold a step (0.5: halfway through the bar)
        if (c.entry >= 0)
            table.v[size_t(c.entry)] = 4.0;
        w->received_audio_position_changed(AUDIO_song_positions, 1, QVariant::fromValue(table));
        const QImage after = grab(w.get());
        if (c.entry < 0) {
            EXPECT_EQ(after, still) << "no position: the sequencers' steps are not its own";
            continue;
        }
        // Half of the slot's 8 seconds played: the picture changes up to the middle only.
        EXPECT_NE(after.copy(0, 0, 95, 40), still.copy(0, 0, 95, 40));
        EXPECT_EQ(after.copy(110, 0, 90, 40), still.copy(110, 0, 90, 40));
    }
}

TEST_F(Overview, HostilePayloadsAndChannelsReadAsNothing)
{
    for (int channel : {1, 13, 3005, 300000, 1004}) {
        SCOPED_TRACE(channel);
        make(channel % 3, channel);
        // Every payload of the wrong kind reads as that kind's default record.
        for (AUDIOEnum p : {AUDIO_track_length, AUDIO_peak_detected, AUDIO_peak_scan_started, AUDIO_peak_scan_finished,
                            AUDIO_loop, AUDIO_cue_removed, AUDIO_sample_load_failed, AUDIO_loaded_file})
            prop(p, QStringLiteral("garbage"), channel);
        w->received_audio_position_changed(AUDIO_song_positions, 1, QStringLiteral("not a record"));
        // Batches far past the track and before it, on a record with no buffers.
        prop(AUDIO_track_length, QVariant::fromValue(AUDIOLength{}), channel);
        pos(12.0);  // a position on a track of no length
        prop(AUDIO_peak_detected, QVariant::fromValue(display_test::batch(1 << 30, 12)), channel);
        prop(AUDIO_peak_detected, QVariant::fromValue(display_test::batch(-77, 12)), channel);
        // A record whose count is larger than its length says.
        AUDIOLength odd = musicTrack(5);
        odd.length = 1;
        prop(AUDIO_track_length, QVariant::fromValue(odd), channel);
        prop(AUDIO_peak_detected, QVariant::fromValue(display_test::batch(odd.blocks - 1, odd.blocks)), channel);
        pos(1e9);
        w->received_audio_position_changed(AUDIO_song_positions, 1,
                                           QVariant::fromValue(display_test::positions(-1, 3)));
        grab(w.get());
        click(QPoint(10, 10));
        w->resize_received(0.0f, 0.0f);
        grab(w.get());
    }
}

TEST(OverviewSkin, MissingGraphicsShowTheNoSkinText)
{
    QWidget host;
    model::songpos m;
    m.size = QSize(200, 40);
    m.type = 0;
    QImage tex = texture(m.size);
    m.song_not_played_min = QPoint(0, 110);  // three of the four are missing
    view::songpos_view w(&host, &m, &tex);
    w.resize_received(1.0f, 1.0f);
    const QImage img = grab(&w);
    int green = 0, black = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 40; ++y) {
            const QRgb px = img.pixel(x, y);
            green += qGreen(px) > 100 && qRed(px) < 80;
            black += (px & 0xFFFFFF) == 0;
        }
    EXPECT_GT(green, 20) << "the green text";
    EXPECT_GT(black, 4000) << "on black";
}

} // namespace
