// The default skin's track table as it opens in the whole program, on a real display
// server where there is one (its fonts and metrics are those of a real platform, which the
// offscreen one does not have): no horizontal bar, every column title whole.

#include "program_rig.h"

#include "dbase/ui/TrackListView.h"
#include "testkit/display_server.h"
#include "testkit/testkit.h"
#include "view/browser_view.h"
#include "view/skin_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;

namespace {

kt::DisplayServer g_display(1600, 1000);

class TrackTableFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
    }
    void TearDown() override { program.reset(); }
    kt::TempHome home;
    std::unique_ptr<rig::Program> program;
};

TEST_F(TrackTableFit, TheTrackTableOpensWithoutAHorizontalBarAndEveryTitleWhole)
{
    rig::Program& p = *program;
    p.window()->resize(1280, 800);
    view::browser_view* browser = p.window()->findChild<view::browser_view*>();
    ASSERT_NE(browser, nullptr);
    view::TrackListView* table = browser->trackTable();
    QHeaderView* header = table->horizontalHeader();
    EXPECT_TRUE(rig::waitFor(
        [&] {
            int total = 0;
            for (int i = 0; i < header->count(); ++i)
                total += header->isSectionHidden(i) ? 0 : header->sectionSize(i);
            return total <= table->viewport()->width();
        },
        3000))
        << "the columns are wider than the table";
    EXPECT_TRUE(rig::waitFor([&] { return !table->horizontalScrollBar()->isVisible(); }, 2000))
        << "range " << table->horizontalScrollBar()->maximum();
    const QFontMetrics metrics(header->font());
    int shown = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        ++shown;
        const QString title = table->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        // Its style pads a title by 4 pixels and keeps 5 pixels clear on either side.
        EXPECT_LE(metrics.horizontalAdvance(title), header->sectionSize(i) - 18) << title.toStdString() << " is cut";
    }
    EXPECT_GE(shown, 10) << "the factory columns";
}

} // namespace
