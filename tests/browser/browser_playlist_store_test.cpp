// The playlist menu's "&Remove duplicates" stores the table's list into the playlist chosen in
// the tree only when that list came from the playlist's file: after another panel had this
// table show a folder, the tree's playlist keeps its entries.

#include "browser_support.h"
#include "panel_road_support.h"

#include "app/bus/control_value.h"
#include "dbase/BrowserModel.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::dbase;
using namespace dj::view;

namespace {

QStringList entriesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#')))
            out << QFileInfo(entry).fileName();
    }
    return out;
}

QAction* entryNamed(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* a : actions) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* found = entryNamed(a->menu()->actions(), text))
                return found;
    }
    return nullptr;
}

class PlaylistStore : public bt::PanelRoad {};

} // namespace

TEST_F(PlaylistStore, RemoveDuplicatesLeavesThePlaylistWhenTheTableShowsAnotherList)
{
    const TrackPtr a = fx->addTrack("set/a kick.wav", 3000);
    const TrackPtr b = fx->addTrack("set/b snare.wav", 5000);
    fx->addTrack("crate/x one.wav", 4000);
    fx->addTrack("crate/y two.wav", 4000);
    fx->addTrack("crate/y two copy.wav", 4000);
    const QString set = playlist(QStringLiteral("Set"), {a, b, a});
    openPanel();
    tree()->expand(tree()->playlistsIndex());
    click(tree()->playlistIndex(set));
    ASSERT_TRUE(kt::waitFor([&] { return table()->model()->rowCount() == 3; }, 5000));

    // Another panel has every table show a folder; this tree still has the playlist chosen.
    control_value v;
    v.text = QDir(fx->lib().music()).filePath(QStringLiteral("crate"));
    v.number = double(CATEGORY_FOLDER);
    panel->received_ui_action(UI_update_all_tracks_tables, 0, v);
    ASSERT_TRUE(kt::waitFor([&] { return shownFiles().size() == 3 && shownFiles().contains("x one.wav"); }, 5000));
    ASSERT_EQ(tree()->currentIndex(), tree()->playlistIndex(set));

    QMenu* menu = panel->favPlaylistMenu();
    QAction* dedupe = menu ? entryNamed(menu->actions(), QStringLiteral("&Remove duplicates")) : nullptr;
    ASSERT_NE(dedupe, nullptr);
    dedupe->trigger();
    QTest::qWait(100);
    EXPECT_EQ(entriesOf(set), (QStringList{"a kick.wav", "b snare.wav", "a kick.wav"}));

    // Shown from its own file again, the playlist takes the edit.
    click(tree()->playlistsIndex());
    click(tree()->playlistIndex(set));
    ASSERT_TRUE(kt::waitFor([&] { return table()->model()->rowCount() == 3; }, 5000));
    dedupe->trigger();
    EXPECT_EQ(entriesOf(set), (QStringList{"a kick.wav", "b snare.wav"}));
}
