// The default skin's status line in the whole program, on a display server of its own
// where Xvfb is there: a playlist rename that fails, chosen in the tree and the playlist
// menu, tells the user so in a notice longer than the status line, which scrolls through
// it for its 10 s and then goes.

#include "browser_support.h"
#include "program_rig.h"

#include "app/helpers.h"
#include "dbase/BrowserModel.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "midi/MidiController.h"
#include "model/textzone.h"
#include "testkit/display_server.h"
#include "testkit/testkit.h"
#include "view/browser_view.h"
#include "view/skin_view.h"
#include "view/textzone_view.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;

namespace {

kt::DisplayServer g_display(1600, 1000);

// The first segment of the default skin's status line, as its document holds it.
dj::text_info statusSegment()
{
    QFile file(kt::binaryDir() + QStringLiteral("/skin/KELVRA_mac_1280X800.xml"));
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return {};
    const QDomNodeList zones = doc.elementsByTagName(QStringLiteral("textzone"));
    for (int i = 0; i < zones.size(); ++i) {
        model::textzone zone;
        zone.load(zones.at(i).toElement());
        if (zone.texts.value(0).text == QLatin1String("%alert"))
            return zone.texts.value(0);
    }
    return {};
}

// How many of the rightmost `columns` columns of the two pictures differ in their ink.
int inkDifferences(const QImage& a, const QImage& b, int columns)
{
    int n = 0;
    for (int x = a.width() - columns; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            n += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 64;
    return n;
}

TEST(StatusLine, AFailedRenamesLongNoticeScrollsThroughTheStatusLineForItsTime)
{
    kt::TempHome home;
    // A playlist in the user's playlist folder before the program starts.
    const QString oldName = QStringLiteral("Friday warm-up set, roof terrace.m3u");
    const QString folder = QDir(home.path()).filePath(QStringLiteral("Documents/KELVRA 18/Playlist"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(folder + QLatin1Char('/') + oldName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#EXTM3U\n");
    }
    auto program = std::make_unique<rig::Program>();
    ASSERT_TRUE(program->started());
    view::skin_view* window = program->window();
    window->resize(1280, 800);
    auto* browser = window->findChild<view::browser_view*>();
    ASSERT_NE(browser, nullptr);
    view::textzone_view* status = nullptr;
    for (auto* zone : window->findChildren<view::textzone_view*>())
        if (zone->currentFormat() == QLatin1String("%alert"))
            status = zone;
    ASSERT_NE(status, nullptr) << "the default skin's status line";
    ASSERT_TRUE(rig::waitFor([&] { return status->isVisible(); }, 5000));
    // The controller engine looks for its controllers a while after the start and tells
    // the status line what it found (a notice that would take the rename's place): the
    // test goes on once that is over.
    bool controllersChecked = false;
    QObject::connect(midi::MidiController::getInstance(), &midi::MidiController::send_midi_action, window,
                     [&](UIActionEnum action, int, control_value) { controllersChecked |= action == UI_midi_status; });
    rig::waitFor([&] { return controllersChecked || status->alertPriority() < 4096; }, 20000);

    // The playlist clicked in the tree, then "&Rename" from the playlist menu, answered with
    // a name the file system cannot take.
    view::ExplorerTreeView* tree = browser->treeView();
    // The "Playlists" node opened, then its playlist clicked.
    auto playlistNode = [&] {
        const QModelIndex playlists = tree->playlistsIndex();
        for (int r = 0; playlists.isValid() && r < tree->model()->rowCount(playlists); ++r) {
            const QModelIndex child = tree->model()->index(r, 0, playlists);
            if (child.data(dbase::BrowserModel::BrowserFilePathRole).toString().endsWith(oldName))
                return child;
        }
        return QModelIndex();
    };
    ASSERT_TRUE(rig::waitFor([&] { return playlistNode().isValid(); }, 5000));
    tree->expand(tree->playlistsIndex());
    ASSERT_TRUE(rig::waitFor([&] { return tree->isExpanded(tree->playlistsIndex()) && playlistNode().isValid(); }, 5000));
    const QPersistentModelIndex node = playlistNode();
    tree->scrollTo(node);
    // The table shows the playlist a pause after the click; its "loading" notice ends then.
    bool asked = false, loaded = false;
    QObject::connect(tree, &view::ExplorerTreeView::updateTracksTable, window, [&] { asked = true; });
    QObject::connect(browser, &view::LibraryBrowser::do_action, window,
                     [&](UIActionEnum action, int, control_value value) {
                         loaded |= asked && action == UI_loading_files && value.text.isEmpty();
                     });
    const QRect row = tree->visualRect(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 20, row.center().y()));
    ASSERT_TRUE(rig::waitFor([&] { return tree->currentIndex() == QModelIndex(node) && loaded; }, 10000))
        << "asked " << asked;
    // The name field takes the characters of a plain file name; a name longer than the file
    // system takes makes the rename fail.
    QString newName = QStringLiteral("Saturday-closing-set-at-the-harbour-bar");
    while (newName.size() < 260)
        newName += QStringLiteral("-and-more");
    {
        bt::ModalAnswers answers({[&](QWidget* d) { bt::typeAndClick(d, newName, QStringLiteral("Ok")); }});
        QMenu* menu = browser->favPlaylistMenu();
        ASSERT_NE(menu, nullptr);
        QAction* rename = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("&Rename"))
                rename = a;
        ASSERT_NE(rename, nullptr);
        rename->trigger();
        EXPECT_EQ(answers.pending(), 0);
    }
    const QString notice = QStringLiteral("The playlist %1 could not be renamed to %2.m3u.").arg(oldName, newName);
    ASSERT_TRUE(rig::waitFor([&] { return status->statusText() == notice; }, 5000))
        << status->statusText().toStdString();
    ASSERT_TRUE(QFile::exists(folder + QLatin1Char('/') + oldName));
    // The status line takes a new text at its next refresh.
    ASSERT_TRUE(rig::waitFor([&] { return status->lastText() == notice; }, 5000));
    status->repaint();
    ASSERT_TRUE(status->scrolls()) << "the notice fits the status line";

    // The notice's end as the status line shows it once the end has come into it: the
    // line drawn right-aligned in the zone's width, in the skin's font.
    const text_info segment = statusSegment();
    ASSERT_FALSE(segment.text.isEmpty());
    const QImage& shown = status->textImage();
    QImage end(shown.size(), QImage::Format_ARGB32_Premultiplied);
    end.fill(Qt::transparent);
    {
        QPainter p(&end);
        p.setFont(segment.font);
        p.setPen(Qt::white);
        p.drawText(end.rect(), int(Qt::AlignRight | Qt::TextExpandTabs), notice);
    }
    // A long line moves 2 pixels a step of its scroll, a step every 132 ms. From here the
    // test is the clock: it runs the zone's timers by hand.
    EXPECT_GT(inkDifferences(shown, end, 300), 50) << "the end shows from the start";
    int steps = 0;
    while (inkDifferences(status->textImage(), end, 300) != 0 && steps < 5000) {
        status->scroll_timer_timedout();
        status->repaint();
        ++steps;
    }
    EXPECT_EQ(inkDifferences(status->textImage(), end, 300), 0) << "the end of the notice never came into the zone";
    EXPECT_EQ(status->statusText(), notice);
    EXPECT_TRUE(status->alertTimerRunning());
    status->alert_time_timedout(); // the 10 s are over
    EXPECT_NE(status->statusText(), notice) << "the notice stays past its time";
}

} // namespace
