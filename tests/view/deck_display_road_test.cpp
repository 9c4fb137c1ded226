// What the default skin's deck shows when a load fails, through the whole program: a
// track played on deck 1, then a file of the library's table that does not open (an empty
// one, then one of random bytes) loaded on it with LOAD 1. The deck is then empty, and it shows so: no title, no
// artist, zero times, a blank scrolling waveform and overview; Play does nothing. The
// notice says why, whole, in the status line; so does the start-up notice about a missing
// Master output. A recording's conversion shows its file while it runs, and one that failed
// says so over a quieter notice.

#include "app_folder.h"
#include "program_rig.h"

#include "app/bus/UIDJError.h"
#include "app/bus/sampler_reports.h"
#include "app/AudioElement.h"
#include "audio/AudioOutputs.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "testkit/testkit.h"
#include "dbase/ui/TrackListView.h"
#include "midi/MidiController.h"
#include "view/browser_view.h"
#include "view/button_view.h"
#include "view/rhythm_view.h"
#include "view/skin_view.h"
#include "view/songpos_view.h"
#include "view/textzone_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QRandomGenerator>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>

using namespace dj;

namespace {

// Share of an image's pixels that differ from the picture's own first column: a blank
// waveform is one colour (or its own background), a drawn one is not.
int drawnColumns(const QImage& image, const QImage& blank)
{
    int changed = 0;
    for (int x = 0; x < image.width() && x < blank.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != blank.pixel(x, y)) {
                ++changed;
                break;
            }
    return changed;
}

// Columns of a scrolling waveform that show a track's levels: pixels that differ from the
// blank picture above and below the middle band, which an empty deck darkens, away from
// the play position's mark.
int waveformColumns(const QImage& image, const QImage& blank)
{
    const int h = image.height(), w = image.width();
    int changed = 0;
    for (int x = 0; x < w && x < blank.width(); ++x) {
        if (std::abs(x - w / 2) <= 10)
            continue;
        for (int y = 0; y < h && y < blank.height(); ++y) {
            if (y >= h / 4 && y < h / 4 + h / 2)
                continue;
            if (image.pixel(x, y) != blank.pixel(x, y)) {
                ++changed;
                break;
            }
        }
    }
    return changed;
}

class DeckDisplayRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig::useInstalledFolder());
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
        program->window()->resize(1280, 800);
        QCoreApplication::processEvents();
    }
    void TearDown() override { program.reset(); }

    view::textzone_view* zone(int channel, const QString& format)
    {
        for (view::textzone_view* z : program->window()->findChildren<view::textzone_view*>())
            if (z->channel() == channel && z->currentFormat() == format)
                return z;
        return nullptr;
    }
    QString shown(int channel, const QString& format)
    {
        view::textzone_view* z = zone(channel, format);
        if (!z)
            return QStringLiteral("<no zone %1>").arg(format);
        z->repaint();
        return z->lastText();
    }
    // The status line shows the notice whole: the zone's text holds all of it and the line
    // fits its zone or scrolls through it.
    view::textzone_view* statusLine()
    {
        for (view::textzone_view* z : program->window()->findChildren<view::textzone_view*>())
            if (z->currentFormat().contains(QLatin1String("%alert")))
                return z;
        return nullptr;
    }
    // One of `notices` (any one will do: the load's error and the analysis' message tell of
    // the same file).
    void expectWholeNotice(const QStringList& notices)
    {
        view::textzone_view* status = statusLine();
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(rig::waitFor(
            [&] {
                status->repaint();
                for (const QString& notice : notices)
                    if (status->lastText().contains(notice))
                        return true;
                return false;
            },
            5000))
            << "the status line shows \"" << status->lastText().toStdString() << "\" (status \""
            << status->statusText().toStdString() << "\", priority " << status->alertPriority() << ", segment "
            << status->currentFormat().toStdString() << ")";
        status->repaint();
        // The zone holds one whole line of its font.
        const QImage text = status->textImage();
        int top = text.height(), bottom = -1;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x)
                if (qAlpha(text.pixel(x, y)) > 0) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GT(top, 0) << "the text touches the zone's top";
        EXPECT_LT(bottom, text.height() - 1) << "the text reaches past the zone's bottom";
        // Wider than the zone, it scrolls; else it fits.
        const int width = QFontMetrics(status->font()).horizontalAdvance(status->lastText());
        if (!status->scrolls())
            for (int y = 0; y < text.height(); ++y)
                EXPECT_EQ(qAlpha(text.pixel(0, y)), 0) << "the text is cut at the zone's left edge (" << width << " px)";
    }

    kt::TempHome home;
    std::unique_ptr<rig::Program> program;
};

TEST_F(DeckDisplayRoad, AFailedLoadShowsAnEmptyDeckAndSaysWhyWhole)
{
    rig::Program& p = *program;
    const QString track = home.path() + QStringLiteral("/night drive.wav");
    ASSERT_TRUE(rig::writeMusicWav(track, 40));
    view::rhythm_view* scroller = nullptr;
    for (view::rhythm_view* r : p.window()->findChildren<view::rhythm_view*>())
        if (r->channel() == 1)
            scroller = r;
    view::songpos_view* overview = nullptr;
    for (view::songpos_view* o : p.window()->findChildren<view::songpos_view*>())
        if (o->channel() == 1)
            overview = o;
    ASSERT_NE(scroller, nullptr);
    ASSERT_NE(overview, nullptr);
    const QImage blankScroller = scroller->grab().toImage();
    const QImage blankOverview = overview->grab().toImage();

    ASSERT_TRUE(p.drop(1, track));
    ASSERT_TRUE(p.waitLoaded(1));
    const QList<view::button_view*> play = p.buttons(UI_play_pause, 1);
    ASSERT_EQ(play.size(), 1);
    p.click(play.first());
    for (int i = 0; i < 20; ++i)
        p.renderMaster(4410);
    EXPECT_TRUE(rig::waitFor([&] { return shown(1, QStringLiteral("%title")) == QStringLiteral("night drive"); }, 5000));
    EXPECT_TRUE(rig::waitFor([&] { return drawnColumns(overview->grab().toImage(), blankOverview) > overview->width() / 2; },
                             20000))
        << "the overview never showed the track";
    EXPECT_TRUE(rig::waitFor([&] { return drawnColumns(scroller->grab().toImage(), blankScroller) > scroller->width() / 4; },
                             10000))
        << "the scrolling waveform never showed the track";
    p.click(play.first()); // paused: a stopped deck takes a new track

    // An empty file and one of random bytes in a folder of the library's table: each load
    // fails, and the deck shows empty.
    const QString crate = home.path() + QStringLiteral("/crate");
    ASSERT_TRUE(QDir().mkpath(crate));
    const QString empty = crate + QStringLiteral("/empty.mp3");
    const QString noise = crate + QStringLiteral("/noise.wav");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QFile g(noise);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        QByteArray bytes(64 * 1024, '\0');
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        g.write(bytes);
    }
    auto* browser = p.window()->findChild<view::browser_view*>();
    ASSERT_NE(browser, nullptr);
    browser->UpdateTracksTables(crate, dbase::CATEGORY_FOLDER, QVariant());
    ASSERT_TRUE(rig::waitFor([&] { return browser->trackTable()->model()->rowCount() == 2; }, 20000));
    // The start-up's own notice (the controllers' check, 4 s after the controller engine
    // started, shown for 10 s) has had its time: a less urgent notice does not replace one
    // on show.
    ASSERT_NE(statusLine(), nullptr);
    rig::waitFor([&] { return statusLine()->statusText().contains(QLatin1String("MIDI")); }, 20000);
    EXPECT_TRUE(rig::waitFor([&] { return statusLine()->alertPriority() == 4096; }, 15000));
    const QList<view::button_view*> load = p.buttons(UI_browser_load_deck, 1);
    ASSERT_EQ(load.size(), 1);
    for (const QString& bad : {empty, noise}) {
        SCOPED_TRACE(bad.toStdString());
        int row = -1;
        for (int r = 0; r < browser->trackTable()->model()->rowCount(); ++r)
            if (browser->trackTable()->model()->index(r, 0).data(Qt::UserRole + 1).toString() == bad)
                row = r;
        ASSERT_GE(row, 0);
        browser->trackTable()->selectRow(row);
        p.errors.clear();
        p.click(load.first());
        EXPECT_TRUE(rig::waitFor([&] { return !p.errors.isEmpty(); }, 10000)) << "no notice";
        bool loaded = true;
        rig::onEngine([&] { loaded = p.deck(1)->isTrackLoaded(); });
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(rig::waitFor([&] { return shown(1, QStringLiteral("%title")).isEmpty(); }, 3000))
            << "the title stays: " << shown(1, QStringLiteral("%title")).toStdString();
        EXPECT_EQ(shown(1, QStringLiteral("%author")), QString());
        // Times render at most every 300 ms.
        EXPECT_TRUE(rig::waitFor([&] { return shown(1, QStringLiteral("%time")) == QStringLiteral(" 0:00:00"); }, 3000))
            << shown(1, QStringLiteral("%time")).toStdString();
        EXPECT_TRUE(rig::waitFor([&] { return shown(1, QStringLiteral("-%left")) == QStringLiteral("- 0:00:00"); }, 3000))
            << shown(1, QStringLiteral("-%left")).toStdString();
        EXPECT_TRUE(rig::waitFor([&] { return waveformColumns(scroller->grab().toImage(), blankScroller) == 0; }, 3000))
            << waveformColumns(scroller->grab().toImage(), blankScroller) << " columns of the old waveform stay";
        EXPECT_TRUE(rig::waitFor([&] { return drawnColumns(overview->grab().toImage(), blankOverview) == 0; }, 3000))
            << drawnColumns(overview->grab().toImage(), blankOverview) << " columns of the old overview stay";
        if (!p.errors.isEmpty())
            expectWholeNotice({p.errors.last().first, QFileInfo(bad).fileName()});
        // Play does nothing on the empty deck.
        p.click(play.first());
        bool playing = true;
        rig::onEngine([&] { playing = p.deck(1)->isPlaying(); });
        EXPECT_FALSE(playing);
        EXPECT_FALSE(play.first()->isChecked());
    }
}

TEST_F(DeckDisplayRoad, TheStartUpNoticeOfAMissingMasterOutputShowsWhole)
{
    // The outputs stored with Headphones where Master was; the next start says that the
    // mix cannot be recorded.
    std::vector<audio::AudioElement> elements;
    rig::onEngine([&] { audio::AudioOutputs::readAudioElements(elements, false); });
    ASSERT_FALSE(elements.empty());
    for (audio::AudioElement& e : elements)
        if (e.type == audio::Master)
            e.type = audio::Headphones;
    rig::onEngine([&] { audio::AudioOutputs::saveAudioElements(elements); });
    program.reset();
    program = std::make_unique<rig::Program>();
    ASSERT_TRUE(program->started());
    program->window()->resize(1280, 800);
    expectWholeNotice({QStringLiteral("No master channel present in audio settings")});
}

TEST_F(DeckDisplayRoad, AConversionShowsItsFileAndAFailedOneSaysWhyOverAQuieterNotice)
{
    view::textzone_view* status = statusLine();
    ASSERT_NE(status, nullptr);
    const QString ogg = QDir(home.path()).filePath(QStringLiteral("Records/Mix/2026-12-28_2200_1 take.ogg"));
    // The conversion's reports as the engine relays them from the recorder.
    auto report = [&](int state) {
        AudioEncodeData d;
        d.state = state;
        d.file = ogg;
        d.progress = state == 1 ? 40 : 100;
        if (state == 3) {
            d.error.code = DJErrorEnum(11);
            d.error.text = QStringLiteral("Error encoding %1 ...").arg(ogg);
            d.error.priority = 50;
        }
        rig::onEngine([&] {
            emit program->engine()->send_audio_property_changed(AUDIO_encode_progress, 0, QVariant::fromValue(d));
        });
    };
    auto shows = [&](const QString& text) {
        return rig::waitFor(
            [&] {
                status->repaint();
                return status->statusText() == text;
            },
            5000);
    };
    // The controller engine's notice that no controller is there (every 4 s) stays away,
    // and the start's notices have had their time.
    QObject::disconnect(midi::MidiController::getInstance(), &midi::MidiController::send_midi_action, nullptr,
                        nullptr);
    for (int i = 0; i < 3; ++i) {
        rig::onEngine([] {});
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(rig::waitFor([&] { return status->alertPriority() == 4096; }, 30000))
        << "the status line keeps \"" << status->statusText().toStdString() << "\"";
    report(1);
    EXPECT_TRUE(shows(QStringLiteral("Encoding 2026-12-28_2200_1 take.ogg ")))
        << "the status line shows \"" << status->statusText().toStdString() << "\"";

    // A notice of priority 90 is up; the failure's 50 is more urgent and replaces it.
    UIDJError quieter;
    quieter.code = DJErrorEnum(6);
    quieter.text = QStringLiteral("Loop cut");
    quieter.priority = 90;
    rig::onEngine([&] { emit program->engine()->send_error(DJErrorEnum(6), 1, QVariant::fromValue(quieter)); });
    ASSERT_TRUE(shows(QStringLiteral("Loop cut")));
    report(3);
    EXPECT_TRUE(shows(QStringLiteral("Error encoding %1 ...").arg(ogg)))
        << "the status line shows \"" << status->statusText().toStdString() << "\"";
    EXPECT_EQ(status->alertPriority(), 50);
    // A later progress report does not push the failure aside.
    report(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->statusText(), QStringLiteral("Error encoding %1 ...").arg(ogg));
}

} // namespace
