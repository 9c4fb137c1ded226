// Rows of the track table dragged with the mouse and let go within the table, on a display
// server of its own where Xvfb is there (the window system runs the drag and delivers the
// drop): the rows go to the row under the pointer, also right of the last column, or to the
// end below the last row, and the shown playlist's file takes the new order.

#include "browser_support.h"
#include "panel_road_support.h"

#include "dbase/SearchTableModel.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/LibraryBrowser.h"
#include "dbase/ui/TrackListView.h"
#include "testkit/display_server.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace dj;
using namespace dj::dbase;
using namespace dj::view;

namespace {

kt::DisplayServer g_display(1600, 1000);

// The file names of an M3U file's entries, in file order.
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

class TableDrag : public bt::PanelRoad {
protected:
    void SetUp() override
    {
        if (!g_display.up() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no display server (Xvfb) to run a drag on";
        bt::PanelRoad::SetUp();
    }
};

} // namespace

// A playlist of four rows, the title column alone shown: each drag moves one row, and the
// drop selects nothing.
TEST_F(TableDrag, RowsGoToTheRowUnderThePointerAlsoRightOfTheLastColumn)
{
    const TrackPtr a = fx->addTrack("set/a kick.wav"), b = fx->addTrack("set/b snare.wav"),
                   c = fx->addTrack("set/c hat.wav"), d = fx->addTrack("set/d ride.wav");
    const QString set = playlist(QStringLiteral("Set"), {a, b, c, d});
    openPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    tree()->expand(tree()->playlistsIndex());
    ASSERT_TRUE(kt::waitFor([&] { return tree()->playlistIndex(set).isValid(); }, 5000));
    click(tree()->playlistIndex(set));
    ASSERT_TRUE(kt::waitFor([&] { return table()->model()->rowCount() == 4; }, 5000));
    for (int col = 0; col < table()->model()->columnCount(); ++col)
        table()->setColumnHidden(col, col != Title);
    table()->setColumnWidth(Title, 120);
    QWidget* viewport = table()->viewport();
    QHeaderView* header = table()->horizontalHeader();
    const int rightOfColumns = header->sectionViewportPosition(Title) + header->sectionSize(Title) + 40;
    ASSERT_LT(rightOfColumns, viewport->width()) << "the columns leave room on their right";

    auto rowPoint = [&](int row, int x) {
        return QPoint(x, table()->visualRect(table()->model()->index(row, Title)).center().y());
    };
    // A press on the row, a move that starts the drag, and in the drag's own event loop the
    // pointer moved to the drop point and let go there.
    auto drag = [&](int from, QPoint to) {
        const QPoint start = rowPoint(from, header->sectionViewportPosition(Title) + 10);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
        QTimer::singleShot(0, [&] {
            QTest::mouseMove(viewport, to);
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
        });
        QTest::mouseMove(viewport, start + QPoint(QApplication::startDragDistance() + 4, 0));
        QCoreApplication::processEvents();
    };
    struct Case {
        const char* name;
        int from;
        std::function<QPoint()> to;
        QStringList expected;
    };
    const QStringList start{"a kick.wav", "b snare.wav", "c hat.wav", "d ride.wav"};
    const Case cases[] = {
        {"right of the last column, on row 1", 3, [&] { return rowPoint(1, rightOfColumns); },
         {"a kick.wav", "d ride.wav", "b snare.wav", "c hat.wav"}},
        {"right of the last column, on row 0", 3, [&] { return rowPoint(0, rightOfColumns); },
         {"c hat.wav", "a kick.wav", "d ride.wav", "b snare.wav"}},
        {"on a cell of row 2", 0, [&] { return rowPoint(2, header->sectionViewportPosition(Title) + 10); },
         {"a kick.wav", "d ride.wav", "c hat.wav", "b snare.wav"}},
        {"below the last row", 1, [&] { return QPoint(rightOfColumns, viewport->height() - 3); },
         {"a kick.wav", "c hat.wav", "b snare.wav", "d ride.wav"}},
    };
    ASSERT_EQ(shownFiles(), start);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(viewport->height() - 3, table()->visualRect(table()->model()->index(3, Title)).bottom());
        drag(c.from, c.to());
        EXPECT_TRUE(kt::waitFor([&] { return shownFiles() == c.expected; }, 3000))
            << shownFiles().join(QLatin1String(", ")).toStdString();
        EXPECT_EQ(entriesOf(set).join(QLatin1String(", ")).toStdString(),
                  c.expected.join(QLatin1String(", ")).toStdString());
        EXPECT_TRUE(table()->selectionModel()->selectedRows().isEmpty()) << "the drop selected rows";
    }
}
