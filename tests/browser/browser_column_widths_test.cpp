// The track table's column widths in the whole program: a width the user gave a column, over
// two starts on one library.

#include "program_rig.h"

#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/TrackListView.h"
#include "testkit/testkit.h"
#include "view/browser_view.h"
#include "view/skin_view.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

using namespace dj;

namespace {

void settle()
{
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

// The main browser opens with the stored widths; a width the user gives a column is stored
// at once and shown again at the next start, the other columns' widths staying as stored.
TEST(TrackTableWidths, AWidthTheUserGaveAColumnIsShownAgainAtTheNextStart)
{
    kt::TempHome home;
    auto opened = [](rig::Program& p) -> view::TrackListView* {
        p.window()->resize(1280, 800);
        auto* browser = p.window()->findChild<view::browser_view*>();
        if (!browser)
            return nullptr;
        view::TrackListView* table = browser->trackTable();
        if (!rig::waitFor([&] { return table->isVisible() && table->viewport()->width() > 0; }, 5000))
            return nullptr;
        settle();
        return table;
    };
    auto stored = [](int column) {
        return dbase::VPlaylistDatabase::getInstance()->GetSettingsKeyValue(QStringLiteral("SHOWCOL%1").arg(column));
    };
    int wide = 0;
    QString artistStored;
    {
        rig::Program p;
        ASSERT_TRUE(p.started());
        view::TrackListView* table = opened(p);
        ASSERT_NE(table, nullptr);
        artistStored = stored(dbase::Artist);
        QHeaderView* header = table->horizontalHeader();
        ASSERT_EQ(header->sectionSize(dbase::Artist), artistStored.section(QLatin1Char(' '), 2, 2).toInt())
            << "the stored width is shown: " << artistStored.toStdString();
        // The user drags the title column wider than the table.
        wide = table->viewport()->width() + 200;
        header->resizeSection(dbase::Title, wide);
        ASSERT_EQ(stored(dbase::Title).section(QLatin1Char(' '), 2, 2).toInt(), wide);
    }
    rig::Program p;
    ASSERT_TRUE(p.started());
    view::TrackListView* table = opened(p);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->horizontalHeader()->sectionSize(dbase::Title), wide) << "the user's width is shown";
    EXPECT_EQ(stored(dbase::Title).section(QLatin1Char(' '), 2, 2).toInt(), wide) << "and kept";
    EXPECT_EQ(stored(dbase::Artist), artistStored);
}
