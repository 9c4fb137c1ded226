// Top Rated and Most Played on a library large enough to be walked on a worker: the rows
// and their order are those of sorting the map's records by the compared values, the
// model's change notices keep the contract, and a later request wins over an earlier one.

#include "models_support.h"

#include "dbase/SearchTableModel.h"

#include "dbase/track_values.h"

#include <QDateTime>
#include <QMultiMap>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dj::dbase;

namespace {

// The tests share 20500 records in the map, a table over them and a watch on the table's change
// notices. `db` comes from `lib` and must not be used once `lib` is reset.
class LibrarySelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = std::make_unique<lt::Library>();
        db = lib->db();
        // The play dates fall on different sides of the windows used below: 3 days ago is inside
        // the last week, 40 days ago only in windows that reach further back, and 2 years ahead
        // lies past every upper bound.
        const QString played = QDateTime::currentDateTime().addDays(-3).toString(Qt::TextDate);
        const QString future = QDateTime::currentDateTime().addYears(2).toString(Qt::TextDate);
        const QString longAgo = QDateTime::currentDateTime().addDays(-40).toString(Qt::TextDate);
        // Thirty seconds back keeps the newest values strictly before a test's `now`. A window of
        // 5 days then takes the offsets of 0 to 4 days, as the one of 5 days is at least 30
        // seconds too old.
        const QDateTime firstSeen = QDateTime::currentDateTime().addSecs(-30);
        TrackList all;
        // Few distinct values, so that most records tie and the order of equals shows.
        for (int i = 0; i < 20500; ++i) {
            // The names differ in case and accent: "EVE" equals "Eve" and "eve" without regard to
            // case, but not "Ève".
            static const char* const artists[] = {"Eve", "eve", "", "Zoë", "ZOË", "adam", "Ève"};
            static const char* const genres[] = {"House", "deep house", "ÉLECTRO", "", "électro-pop", "Dub"};
            // Many records first seen in the same second, some texts that are no date.
            const QString seen = i % 23 == 0 ? QString("no date")
                : i % 29 == 0              ? QString()
                                           : firstSeen.addDays(-(i % 8)).addSecs(-(i % 3)).toString(Qt::TextDate);
            // The first condition that holds decides: record 35 has no play date although 7
            // divides it, while record 7 gets the future one. The play count drops by one at
            // multiples of 17, so record 0 gets -1 and record 17 gets 0, and Most Played must
            // leave out both.
            TrackPtr t = mt::track(QString("/music/%1/Track %2.mp3").arg(i % 9).arg(i),
                                   {{Rating, QString::number(i % 6)},
                                    {PlayCount, QString::number(i % 4 - (i % 17 == 0))},
                                    {LastPlayed, i % 5 == 0 ? QString() : i % 7 == 0 ? future : i % 19 == 0 ? longAgo : played},
                                    {Length, "61.5"},
                                    {Artist, QString::fromUtf8(artists[i % 7])},
                                    {Genre, QString::fromUtf8(genres[i % 6])},
                                    {FirstSeen, seen}});
            t->isSample = i % 11 == 0;
            t->isRecording = i % 13 == 0;
            all << t;
        }
        mt::insertAll(db, all);
        model = std::make_unique<SearchTableModel>(nullptr, 0);
        // Attached before the first filter call, so that the notices of each list change are
        // checked.
        watch = std::make_unique<mt::ContractWatch>(model.get());
    }
    void TearDown() override
    {
        // Released in the reverse order of creation: the watch lets go of the model while it still
        // exists, and the library goes last.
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
        // std::sort may reorder records that compare equal, so the result depends on the order
        // going in as well as on the comparison. That is why the input must be the map's own
        // order.
        std::sort(out.begin(), out.end(), less);
        return out;
    }
    TrackList shown() const
    {
        // Column 0 gives the record itself under Qt::UserRole, so lists are compared by record and
        // not by displayed text.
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
    // The play dates lie days away from these bounds, so the time that passes between here and the
    // model's own call changes nothing.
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
    // Two empty or tiny lists would agree without proving anything about order, hence the lower
    // limits.
    ASSERT_GT(topRated.size(), 1000);
    ASSERT_GT(mostPlayed.size(), 1000);

    // Each list is in the table when the call returns.
    model->filterTopRated();
    EXPECT_EQ(shown(), topRated);
    // The fraction is dropped at each addition: 61 + 61.5 gives 122, so a row of 61.5 seconds adds
    // 61.
    EXPECT_EQ(model->GetTotalSeconds(), int(topRated.size()) * 61);

    model->filterMostPlayed();
    EXPECT_EQ(shown(), mostPlayed);

    // Requests in quick succession: the last one's list stays.
    model->filterMostPlayed();
    model->filterTopRated();
    EXPECT_EQ(shown(), topRated);
    // The event loop runs for a while, giving a late result of the earlier request the chance to
    // replace the list before it is compared again.
    QTest::qWait(200);
    EXPECT_EQ(shown(), topRated);
    EXPECT_TRUE(watch->failures().isEmpty()) << watch->failures().join('\n').toStdString();
}

namespace {

// The selection walked record by record in the map's order, as the browser did on its own
// thread: the reference the walk in parts is held to.
TrackList referenceSelect(VPlaylistDatabase* db, const QDateTime& from, const QDateTime& to, searchType selection,
                          const QString& text, int* total)
{
    TrackList result;
    long long sum = 0;
    // Keyed by age in seconds, so the newest record comes first. Among equal keys QMultiMap
    // iterates the last inserted first, so records seen in the same second come out in reverse map
    // order.
    QMultiMap<qint64, TrackPtr> byAge;
    // Text that is no number, and "inf" or "nan", count as no length.
    const auto lengthOf = [](const Track& t) {
        bool ok = false;
        const double v = t.columns[Length].toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    };
    // Held in a variable so that both iterators belong to the same container.
    const QHash<QString, TrackPtr> map = db->m_allTracksSnapshot();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const Track& t = *it.value();
        bool take = false;
        switch (selection) {
        case SEARCH_PLAYED: {
            const QDateTime played = t.getPlayedTime();
            take = played.isValid() && played >= from && played <= to;
            break;
        }
        // Both bounds are exclusive and compared in whole seconds, whereas the played window above
        // includes its bounds.
        case SEARCH_FIRST_SEEN: {
            const QDateTime seen = t.getFirstSeenTime();
            const qint64 s = seen.toSecsSinceEpoch();
            if (seen.isValid() && s > from.toSecsSinceEpoch() && s < to.toSecsSinceEpoch()) {
                byAge.insert(to.toSecsSinceEpoch() - s, it.value());
                sum = static_cast<long long>(std::trunc(double(sum) + lengthOf(t)));
            }
            // Goes on to the next record, past the shared append below: this one is already in the
            // sum, and its place in the result is known only once `byAge` is complete.
            continue;
        }
        case SEARCH_SONGS: take = !t.isSample && !t.isRecording; break;
        // Every genre contains the empty text, so an empty search takes all records; for the
        // artist below it takes only those with an empty name.
        case SEARCH_GENRE: take = t.columns[Genre].contains(text, Qt::CaseInsensitive); break;
        case SEARCH_ARTIST: take = t.columns[Artist].compare(text, Qt::CaseInsensitive) == 0; break;
        }
        if (take) {
            result << it.value();
            sum = static_cast<long long>(std::trunc(double(sum) + lengthOf(t)));
        }
    }
    for (auto it = byAge.constBegin(); it != byAge.constEnd(); ++it)
        result << it.value();
    *total = int(sum);
    return result;
}

} // namespace

TEST_F(LibrarySelection, WalkInPartsPicksTheRecordsAndOrderOfTheWalkRecordByRecord)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        searchType selection;
        QDateTime from, to;
        const char* text;
    };
    // The songs, genre and artist selections ignore the dates, so their windows are arbitrary.
    const Case cases[] = {
        {SEARCH_PLAYED, now.addYears(-100), now, ""},
        {SEARCH_PLAYED, now.addDays(-7), now, ""},
        {SEARCH_PLAYED, now.addYears(-100), now.addDays(-30), ""},
        {SEARCH_FIRST_SEEN, now.addDays(-5), now, ""},
        {SEARCH_FIRST_SEEN, now.addYears(-1), now, ""},
        {SEARCH_SONGS, now.addYears(-100), now, ""},
        {SEARCH_GENRE, now, now, "house"},
        {SEARCH_GENRE, now, now, "électro"},
        {SEARCH_GENRE, now, now, ""},
        {SEARCH_ARTIST, now, now, "EVE"},
        {SEARCH_ARTIST, now, now, "zoë"},
        {SEARCH_ARTIST, now, now, ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(QString("%1 %2").arg(int(c.selection)).arg(text).toStdString());
        int wantTotal = 0;
        const TrackList want = referenceSelect(db, c.from, c.to, c.selection, text, &wantTotal);
        ASSERT_GT(want.size(), 100);
        TrackList got;
        int total = -1;
        // Neither sum can be -1 here, so a call that leaves one unwritten fails.
        int seconds = -1;
        EXPECT_EQ(db->m_allTracksSelectAccordingToDate(got, total, c.from, c.to, c.selection, text, &seconds),
                  want.size());
        EXPECT_EQ(got, want);
        EXPECT_EQ(total, wantTotal);
        EXPECT_EQ(seconds, wholeSecondsInt(want));
        int detached = -1;
        // The static form works on the snapshot passed in and must give the same list and sum.
        EXPECT_EQ(VPlaylistDatabase::selectRecords(db->m_allTracksSnapshot(), c.from, c.to, c.selection, text,
                                                   &detached),
                  want);
        EXPECT_EQ(detached, wantTotal);
    }

    // Tables asking for the songs at once each get the whole list.
    int total = 0;
    const TrackList songs = referenceSelect(db, now, now, SEARCH_SONGS, QString(), &total);
    QList<QFuture<TrackList>> asks;
    for (int i = 0; i < 4; ++i)
        asks << QtConcurrent::run([this] {
            TrackList out;
            int t = 0;
            db->m_allTracksSelectAccordingToDate(out, t, QDateTime(), QDateTime(), SEARCH_SONGS, QString());
            return out;
        });
    // result() blocks until its task is done, so no task still reads `db` when the fixture is torn
    // down.
    for (QFuture<TrackList>& f : asks)
        EXPECT_EQ(f.result(), songs);
    // A list handed in keeps its rows; the selection is appended.
    TrackList appended{songs.first()};
    int t = 0;
    db->m_allTracksSelectAccordingToDate(appended, t, QDateTime(), QDateTime(), SEARCH_SONGS, QString());
    // The first song is now in the list twice: the selection does not drop rows already there.
    EXPECT_EQ(appended, TrackList{songs.first()} + songs);
}
