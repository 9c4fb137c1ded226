// The drop zone: a dropped file loads into the zone's deck, sampler or sequencer slot;
// drops are refused while the channel plays.

#include "view_support.h"

#include "app/bus/UIDJError.h"
#include "model/zones.h"
#include "view/dropzone_view.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;
using view_test::Recorder;

namespace {

// Sends drags of files and text to a plain widget in the zone's window and checks which actions
// and errors the zone gives out. zone() wires the view's two signals to rec and errors; drop()
// delivers to the sibling, so the zone has to catch drops meant for another widget. Both lists
// last for the whole test, so later counts include earlier drops unless cleared.
struct Drop : ::testing::Test {
    QTemporaryDir dir;
    QWidget host;
    QWidget* sibling = nullptr;
    Recorder rec;
    QList<UIDJError> errors;
    QString track;

    Drop()
    {
        host.resize(400, 300);
        sibling = new QWidget(&host);
        // At the host's origin and of its size, so a point has the same coordinates in both.
        sibling->setGeometry(0, 0, 400, 300);
        track = dir.filePath(QStringLiteral("a track.wav"));
        // The file has to exist, as a drop of a missing one gives UI_browser_error instead of a
        // load.
        QFile f(track);
        f.open(QIODevice::WriteOnly);
        f.write("RIFF");
    }

    // The caller owns the zone although the host is its parent; a child destroyed first leaves its
    // parent's list, so it is not deleted twice.
    std::unique_ptr<view::dropzone_view> zone(int channel)
    {
        model::dropzone m;
        m.pos = QPoint(100, 100);
        // The zone spans x 100 to 199 and y 100 to 149, so (150, 120) is inside and (50, 50)
        // outside.
        m.size = QSize(100, 50);
        m.chann = channel;
        auto z = std::make_unique<view::dropzone_view>(&host, &m, nullptr);
        QObject::connect(z.get(), &view::dropzone_view::do_action, &rec, &Recorder::take);
        QObject::connect(z.get(), &view::dropzone_view::send_error,
                         [this](DJErrorEnum, int, QVariant v) { errors << v.value<UIDJError>(); });
        host.show();
        // Needed from a test's second zone on: a child added to an already visible parent stays
        // hidden until shown.
        z->show();
        return z;
    }

    // Drops on the sibling widget that covers the zone, at a point of the window.
    bool drop(QMimeData* data, QPoint at)
    {
        // As the window delivers a drag: enter (which picks the target), then the drop.
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sibling, &enter);
        QDropEvent e(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sibling, &e);
        // A QDropEvent starts out ignored, so true means that a receiver took it.
        return e.isAccepted();
    }
};

TEST_F(Drop, FirstDroppedFileLoadsIntoTheZonesTarget)
{
    struct Case {
        int channel;
        UIActionEnum action;
    };
    for (const Case& c : {Case{1, UI_load}, Case{0, UI_load}, Case{2003, UI_sample_load},
                          Case{10001, UI_arranger_sample_load}}) {
        SCOPED_TRACE(c.channel);
        rec.sent.clear();
        auto z = zone(c.channel);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(track), QUrl::fromLocalFile(dir.filePath("other.wav"))});
        EXPECT_TRUE(drop(data, {150, 120}));
        ASSERT_EQ(rec.sent.size(), 1);
        EXPECT_EQ(rec.sent[0].action, c.action);
        EXPECT_EQ(rec.sent[0].channel, c.channel);
        EXPECT_EQ(rec.sent[0].value.kind, VALUE_string);
        EXPECT_EQ(rec.sent[0].value.text, track);
        if (c.action != UI_load)
            EXPECT_EQ(rec.sent[0].value.extra.toString(), track);
        delete data;
    }
}

TEST_F(Drop, OutsideTheZoneOrHiddenTheDropIsNotTaken)
{
    auto z = zone(1);
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(track)});
    drop(data.get(), {50, 50});
    // Now the point is right but the zone is hidden; the one check below covers both drops.
    z->hide();
    drop(data.get(), {150, 120});
    EXPECT_TRUE(rec.sent.isEmpty());
}

TEST_F(Drop, PlayingChannelRefusesAndAMissingFileIsReported)
{
    auto z = zone(2);
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(track)});
    z->received_audio_property_changed(AUDIO_play, 1, {});
    EXPECT_FALSE(z->isBusy()) << "another deck";
    z->received_audio_property_changed(AUDIO_play, 2, {});
    EXPECT_FALSE(drop(data.get(), {150, 120}));
    EXPECT_TRUE(rec.sent.isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].text, QStringLiteral("Playing Deck 2, Stop deck to load a new Track!"));
    EXPECT_EQ(errors[0].priority, 95);

    // Stopping lifts the refusal, so the next drop gets as far as the check for the file.
    z->received_audio_property_changed(AUDIO_stop, 2, {});
    const QString gone = dir.filePath(QStringLiteral("gone.wav"));
    data->setUrls({QUrl::fromLocalFile(gone)});
    drop(data.get(), {150, 120});
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_browser_error);
    EXPECT_EQ(rec.sent[0].value.text, QStringLiteral("File %1 does not exist. Please relocate.").arg(gone));
}

TEST_F(Drop, LoopDraggedAsDeckNumberBecomesASample)
{
    auto deckZone = zone(1);
    auto data = std::make_unique<QMimeData>();
    data->setText(QStringLiteral("2"));
    drop(data.get(), {150, 120});
    EXPECT_TRUE(rec.sent.isEmpty());
    // Removed first, as both zones would lie on the same rectangle.
    deckZone.reset();

    auto slotZone = zone(1001);
    drop(data.get(), {150, 120});
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_drag2sample);
    // The action's channel is the dragged deck; the slot that receives the loop travels in the
    // value.
    EXPECT_EQ(rec.sent[0].channel, 2);
    EXPECT_EQ(rec.sent[0].value.number, 1001);
}

} // namespace
