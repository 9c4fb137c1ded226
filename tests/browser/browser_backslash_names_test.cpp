// A file whose name holds a backslash ("live\take 2.wav", legal here) dragged from a file
// manager onto a playlist of the browser's tree: the playlist gains that file, never the file
// its name gives when the backslash is read as a separator ("live/take 2.wav"), and the table
// shows both records when the playlist is chosen.

#include "panel_road_support.h"

#include "dbase/VPlaylistDatabase.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

using BackslashRoad = bt::PanelRoad;

TEST_F(BackslashRoad, AFileDroppedOnAPlaylistIsTheFileNamedWithABackslash)
{
    const TrackPtr named = fx->addTrack(QStringLiteral("live\\take 2.wav"));
    const TrackPtr decoy = fx->addTrack(QStringLiteral("live/take 2.wav"));
    ASSERT_NE(named->columns[AbsolutePath], decoy->columns[AbsolutePath]);
    const QString set = playlist(QStringLiteral("Set"), {decoy});
    openPanel();
    const QModelIndex node = tree()->playlistIndex(set);
    ASSERT_TRUE(node.isValid());
    tree()->scrollTo(node);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(named->columns[AbsolutePath])});
    dropOnTree(tree()->visualRect(node).center(), mime);
    TrackList stored;
    ASSERT_TRUE(kt::waitFor(
        [&] {
            stored.clear();
            QString error;
            return db()->ReadPlaylistTracks(set, &stored, &error) && stored.size() == 2;
        },
        10000))
        << "the drop was not written";
    EXPECT_EQ(stored, TrackList({decoy, named}));

    click(node);
    ASSERT_TRUE(kt::waitFor([&] { return table()->searchModel()->shownTracks().size() == 2; }, 5000));
    EXPECT_EQ(table()->searchModel()->shownTracks(), TrackList({decoy, named}));
    EXPECT_EQ(shownFiles().join(QLatin1Char('|')).toStdString(), "take 2.wav|live\\take 2.wav");
    EXPECT_EQ(db()->m_allTracksSize(), 2);
}

} // namespace
