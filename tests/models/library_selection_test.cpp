// Top Rated and Most Played on a library large enough to be walked on a worker: the rows
// and their order are those of sorting the map's records by the compared values, the
// model's change notices keep the contract, and a later request wins over an earlier one.

#include "models_support.h"

#include "dbase/SearchTableModel.h"

#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace dj::dbase;

namespace {

class LibrarySelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = std::make_unique<lt::Library>();
        db = lib->db();
        const QString played = QDateTime::currentDateTime().addDays(-3).toString(Qt::TextDate);
        const QString future = QDateTime::currentDateTime().addYears(2).toString(Qt::TextDate);
        TrackList all;
        // Few distinct values, so that most records tie and the order of equals shows.
        for (int i = 0; i < SearchTableModel::kBackgroundSelectionRecords + 500; ++i) {
            TrackPtr t = mt::track(QString("/music/%1/Track %2.mp3").arg(i % 9).arg(i),
                                   {{Rating, QString::number(i % 6)},
                                    {PlayCount, QString::number(i % 4 - (i % 17 == 0))},
                                    {LastPlayed, i % 5 == 0 ? QString() : i % 7 == 0 ? future : played},
                                    {Length, "61.5"}});
            t->isSample = i % 11 == 0;
            t->isRecording = i % 13 == 0;
            all << t;
        }
        mt::insertAll(db, all);
        model = std::make_unique<SearchTableModel>(nullptr, 0);
        watch = std::make_unique<mt::ContractWatch>(model.get());
    }
    void TearDown() override
    {
        watch.reset();
        model.reset();
        lib.reset();
    }

    // The records of the map in its order that pass, sorted by the comparison.
    template <typename Pass, typename Less>
    TrackList expected(Pass pass, Less less) const
    {
        TrackList out;
        for (const TrackPtr& t : db->m_allTracksSnapshot())
            if (pass(*t))
                out << t;
        std::sort(out.begin(), out.end(), less);
        return out;
    }
    TrackList shown() const
    {
        TrackList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 0).data(Qt::UserRole).value<TrackPtr>();
        return out;
    }

    std::unique_ptr<lt::Library> lib;
    VPlaylistDatabase* db = nullptr;
    std::unique_ptr<SearchTableModel> model;
    std::unique_ptr<mt::ContractWatch> watch;
};

} // namespace

TEST_F(LibrarySelection, RowsAndOrderAreThoseOfSortingTheRecords)
{
    const QDateTime now = QDateTime::currentDateTime();
    const TrackList topRated = expected(
        [](const Track& t) { return !t.isSample && !t.isRecording && t.columns[Rating].toInt() >= 4; },
        &SearchTableModel::RatingLessThan);
    const TrackList mostPlayed = expected(
        [&](const Track& t) {
            const QDateTime p = t.getPlayedTime();
            return p.isValid() && p >= now.addYears(-100) && p <= now && t.getPlayCount() > 0;
        },
        &SearchTableModel::PlayCountLessThan);
    ASSERT_GT(topRated.size(), 1000);
    ASSERT_GT(mostPlayed.size(), 1000);

    model->filterTopRated();
    ASSERT_TRUE(kt::waitFor([&] { return model->rowCount() == topRated.size(); }));
    EXPECT_EQ(shown(), topRated);
    EXPECT_EQ(model->GetTotalSeconds(), int(topRated.size()) * 61);

    model->filterMostPlayed();
    ASSERT_TRUE(kt::waitFor([&] { return model->rowCount() == mostPlayed.size(); }));
    EXPECT_EQ(shown(), mostPlayed);

    // Requests in quick succession: the last one's list stays, an earlier result that
    // arrives later is dropped.
    model->filterMostPlayed();
    model->filterTopRated();
    ASSERT_TRUE(kt::waitFor([&] { return shown() == topRated; }));
    QTest::qWait(200);
    EXPECT_EQ(shown(), topRated);
    EXPECT_TRUE(watch->failures().isEmpty()) << watch->failures().join('\n').toStdString();
}
