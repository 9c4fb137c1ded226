#pragma once
// The fixture of the tests that reach the full browser panel as a user does: a temporary
// library, the panel shown, its tree clicked by the mouse, and playlists the library wrote.

#include "browser_support.h"

#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/TrackListView.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace bt {

class PanelRoad : public ::testing::Test {
protected:
    void SetUp() override { fx = std::make_unique<Fixture>(); }
    void TearDown() override
    {
        rec.reset();
        panel.reset();
        fx.reset();
    }
    dj::dbase::VPlaylistDatabase* db() { return fx->lib().db(); }
    // A playlist file written and registered by the library (format 0 M3U, 1 PLS).
    QString playlist(const QString& name, const dj::dbase::TrackList& tracks, int format = 0)
    {
        db()->m_playlistTracks.insert(77, tracks);
        const QString path = db()->SavePlaylist(format, name, 77, false);
        db()->m_playlistTracks.remove(77);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    // The full panel, shown. The tree asks for the tracks of the node it starts on a pause
    // after it shows: the panel is settled once that came, so that no late answer refills
    // the table.
    void openPanel(QSize size = QSize(1200, 700))
    {
        panel = std::make_unique<dj::view::LibraryBrowser>(nullptr, fullLook());
        rec = std::make_unique<Recorder>(panel.get());
        panel->resize(size);
        QSignalSpy asked(panel->treeView(), &dj::view::ExplorerTreeView::updateTracksTable);
        panel->show();
        ASSERT_TRUE(kt::waitFor([&] { return asked.count() > 0; }, 30000));
    }
    dj::view::ExplorerTreeView* tree() { return panel->treeView(); }
    dj::view::TrackListView* table() { return panel->trackTable(); }
    // The file names of the rows the table shows, in row order.
    QStringList shownFiles(dj::view::TrackListView* view = nullptr)
    {
        QStringList out;
        for (const dj::dbase::TrackPtr& t : (view ? view : table())->searchModel()->shownTracks())
            out << t->columns[dj::dbase::FileName];
        return out;
    }
    // A click on the node, then the pause after which the tree asks for its tracks.
    void click(const QModelIndex& node)
    {
        ASSERT_TRUE(node.isValid());
        tree()->scrollTo(node);
        QSignalSpy asked(tree(), &dj::view::ExplorerTreeView::updateTracksTable);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, tree()->visualRect(node).center());
        ASSERT_TRUE(asked.wait(3000)) << node.data().toString().toStdString();
    }

    // The files dragged from a file manager or a table and dropped at that point of the
    // tree: enter, move and drop, as the window delivers them.
    void dropOnTree(const QPoint& at, const QMimeData& mime)
    {
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree()->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree()->viewport(), &drop);
    }

    std::unique_ptr<Fixture> fx;
    std::unique_ptr<dj::view::LibraryBrowser> panel;
    std::unique_ptr<Recorder> rec;
};

} // namespace bt
