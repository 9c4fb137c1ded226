// The library browser of the default skin on a real display server and sound server: the
// test makes a folder of two tracks, shows it in the browser, searches it as a user types,
// loads a row on deck 1 by double click and drags a row onto deck 2's drop zone, and a
// screenshot shows the browser drawn.

#include "e2e_support.h"

#include "app/app_settings.h"
#include "app/bus/audio_enum.h"
#include "audio/AudioOutputs.h"
#include "dbase/ui/TrackListView.h"
#include "resources/resources.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "shell/sound_hooks.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"
#include "view/browser_view.h"
#include "view/dropzone_view.h"
#include "view/skin_view.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace e2e;
using dj::AUDIOEnum;
using dj::AUDIO_loaded_file;

// A few seconds that behave like music: kicks with a decaying pitch, a snare-like noise
// burst on the off-beats, a louder second half and the snare panned to one side.
QString writeGroove(const QString& path, double bpm)
{
    const int rate = 44100;
    const int frames = rate * 6;
    std::vector<float> s(size_t(frames) * 2, 0.0f);
    const double beat = 60.0 / bpm;
    quint32 noise = 12345;
    for (int f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        const double inBeat = std::fmod(t, beat);
        const double gain = t < 3.0 ? 0.35 : 0.7;
        const float kick = float(gain * std::exp(-inBeat * 18.0) * std::sin(2 * M_PI * (50 + 90 * std::exp(-inBeat * 30)) * inBeat));
        const double off = std::fmod(t + beat / 2, beat);
        noise = noise * 1664525u + 1013904223u;
        const float snare = float(gain * 0.5 * std::exp(-off * 25.0) * ((noise >> 9) / double(1 << 23) - 1.0));
        s[2 * size_t(f)] = kick + snare;
        s[2 * size_t(f) + 1] = kick + 0.3f * snare;
    }
    return kt::writeTestWav(path, s, rate, 2, false) ? path : QString();
}

TEST(EndToEnd, BrowserSearchesLoadsByDoubleClickAndDragsOntoADeck)
{
    if (!g_servers.display || !g_servers.sound)
        GTEST_SKIP() << g_servers.why.toStdString();
    const QString shots = kt::binaryDir() + QStringLiteral("/tests/e2e-shots");
    QDir().mkpath(shots);

    kt::TempHome home;
    const QString notStarted = startProgramServices();
    if (!notStarted.isEmpty())
        GTEST_SKIP() << notStarted.toStdString();

    const QString folder = QDir(home.path()).filePath(QStringLiteral("crate one"));
    QDir().mkpath(folder);
    const QString kick = writeGroove(folder + QStringLiteral("/kick groove.wav"), 124);
    const QString snare = writeGroove(folder + QStringLiteral("/snare roll.wav"), 128);
    ASSERT_FALSE(kick.isEmpty());
    ASSERT_FALSE(snare.isEmpty());

    auto* controller = new dj::main::MainController(nullptr, nullptr);
    dj::view::skin_view* window = showWindow(controller);
    ASSERT_NE(window, nullptr);
    QTest::qWait(200);

    auto* browser = findWidget<dj::view::browser_view>(window, [](auto* b) { return b->channel() == 0; });
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->isVisible());
    dj::view::TrackListView* table = browser->trackTable();

    QList<QPair<int, QString>> loaded; // deck, path
    QObject::connect(window, &dj::view::GUIView::send_audio_property_changed, window,
                     [&](AUDIOEnum p, int c, QVariant v) {
                         if (p == AUDIO_loaded_file)
                             loaded.append({c, v.toString()});
                     });

    // The folder the test made, then a search typed into the search line.
    browser->UpdateTracksTables(folder, dj::dbase::CATEGORY_FOLDER, QVariant());
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, 20000))
        << "rows: " << table->model()->rowCount();
    dj::global_settings.browser.global_search = false;
    QTest::keyClicks(browser->searchEdit(), QStringLiteral("snare"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 1; }, 5000));
    EXPECT_EQ(table->model()->index(0, 0).data(Qt::UserRole + 1).toString(), snare);

    // A double click on the row loads it on deck 1.
    const QRect rowRect = table->visualRect(table->model()->index(0, dj::dbase::Title));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.contains({1, snare}); }, 20000)) << "deck 1 did not load it";

    // The other row, dragged out of the table onto deck 2's drop zone, loads there.
    browser->ClearSearchText();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, 5000));
    int kickRow = -1;
    for (int r = 0; r < 2; ++r)
        if (table->model()->index(r, 0).data(Qt::UserRole + 1).toString() == kick)
            kickRow = r;
    ASSERT_GE(kickRow, 0);
    table->selectRow(kickRow);
    std::unique_ptr<QMimeData> data(table->mimeForSelection());
    ASSERT_TRUE(data && data->hasUrls());
    auto* zone = findWidget<dj::view::dropzone_view>(window, [](auto* z) { return z->channel() == 2; });
    ASSERT_NE(zone, nullptr);
    const QPoint inWindow = zone->mapTo(window, zone->rect().center());
    QWidget* target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPoint at = target->mapFrom(window, inWindow);
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.contains({2, kick}); }, 20000)) << "deck 2 did not load it";

    // The browser is drawn: its part of the screenshot is neither blank nor black.
    QTest::qWait(300);
    const QImage shot = screenshot(window);
    shot.save(shots + QStringLiteral("/browser.png"));
    const QImage part = shot.copy(QRect(browser->mapTo(window, QPoint(0, 0)), browser->size()));
    EXPECT_GT(distinctColours(part), 20);
    EXPECT_LT(blackShare(part), 0.5);

    delete controller;
    stopProgramServices();
}

} // namespace
