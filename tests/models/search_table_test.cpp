// The browser's track table model on a temporary library of twenty tracks: the model
// contract through every fill, sort, search and edit, the cell formats, the sorts, the
// search fields, smart advice, stale worker results, playlists and list editing.

#include "models_support.h"

#include "app/app_settings.h"
#include "app/nametables.h"
#include "dbase/SearchTableModel.h"
#include "dbase/row_positions.h"
#include "dbase/TrackItemPainter.h"
#include "dbase/track_comparators.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace dj::dbase;

namespace {

// Tests on a library whose map and whose list 0 both hold the twenty records, with a
// SearchTableModel made for list 0. Most tests put rows into db->m_playlistTracks, call
// UpdateData() so that the model reads them, run one operation, and look at the result through
// shownTracks() or cell(), the way a view would. Folder, "All Songs" and playlist file requests
// are answered later by a worker, so those tests wait for a signal or a row count. The global
// search switch outlives a test, which is why it is set back at both ends.
class TrackTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        mt::initResources();
        lib = std::make_unique<lt::Library>();
        db = lib->db();
        tracks = mt::fixture(lib->music());
        mt::insertAll(db, tracks);
        // The list is stored under 0, the number the model is given below, before the model is
        // made.
        db->m_playlistTracks.insert(0, tracks);
        model = std::make_unique<SearchTableModel>(nullptr, 0);
        dj::global_settings.browser.global_search = false;
    }
    void TearDown() override
    {
        // The model goes before the library, as it reads the library's lists.
        model.reset();
        dj::global_settings.browser.global_search = false;
        lib.reset();
    }

    TrackList shownTracks() const
    {
        // The rows are read through the model's own cells and not from the store, so comparing
        // them with m_playlistTracks checks that the two agree.
        TrackList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 0).data(Qt::UserRole).value<TrackPtr>();
        return out;
    }
    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model->index(row, column).data(role).toString();
    }

    std::unique_ptr<lt::Library> lib;
    VPlaylistDatabase* db = nullptr;
    TrackList tracks;
    std::unique_ptr<SearchTableModel> model;
};

// Writes a small file for each path so that folder listings and playlists find them.
void touchFiles(const TrackList& list)
{
    for (const TrackPtr& t : list)
        lt::makeFile(t->columns[AbsolutePath]);
}

} // namespace

TEST_F(TrackTable, ContractHoldsThroughEveryFillSortSearchAndEdit)
{
    // The folder request lists real files, and the fixture creates none.
    touchFiles(tracks);
    mt::ContractWatch watch(model.get());
    // The spy is in place before the request, so that the answer cannot arrive unseen.
    QSignalSpy updated(model.get(), &SearchTableModel::updateTable);

    model->filterDir(lib->music());
    ASSERT_TRUE(kt::waitFor([&] { return updated.count() == 1; }));
    EXPECT_EQ(model->rowCount(), tracks.size());
    model->SortTable(Title, Qt::AscendingOrder);
    model->SortTable(Bpm, Qt::DescendingOrder);
    model->SortTable(LastPlayed, Qt::AscendingOrder);
    model->SearchTrack("a", 0x1);
    model->SortTable(Rating, Qt::DescendingOrder);
    model->RemoveItem({0, 2}, false);
    model->SearchTrack("", 0x1);
    // The switch is on for one search alone, which looks through the whole library instead of the
    // shown list.
    dj::global_settings.browser.global_search = true;
    model->SearchTrack("house", 0x10);
    dj::global_settings.browser.global_search = false;
    model->SearchTrack("", 0x1);
    model->RemoveItem({2, 5, 9}, false);
    // The first three tracks are added again, so that the duplicate removal has rows to take out.
    model->ReplaceTracks(tracks + tracks.mid(0, 3));
    model->RemoveDuplicateItems();
    model->shuffle();
    model->filterArtists("eve");
    model->filterHistory("Older");
    model->filterTopRated();
    model->filterMostPlayed();
    model->filterAllSongs();
    // The count must be exactly 2: the first folder fill and this one. The selections made in
    // between may not have sent updateTable.
    ASSERT_TRUE(kt::waitFor([&] { return updated.count() == 2; }));
    db->m_playlistTracks.insert(0, tracks.mid(4, 6)); // stored by someone else
    model->UpdateData();
    EXPECT_EQ(model->rowCount(), 6);
    model->UpdateData(tracks.mid(4, 2));
    model->SmartAdvise(tracks.at(0)->columns[AbsolutePath], dj::UIChannelIdEnum(1));
    // Reading the Match cells belongs to the exercise, because the rating is shown through them.
    // The values themselves are checked in the smart advice test.
    for (int r = 0; r < model->rowCount(); ++r)
        model->index(r, Match).data();
    model->clearPlaylist();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(watch.failures(), QStringList());
}

TEST_F(TrackTable, ACoverIsAskedForEachTimeItsCellIsShownWithoutOne)
{
    const QString path = tracks.at(0)->columns[AbsolutePath];
    // Just the answers for this path are counted, since other covers may be asked for as well.
    int answers = 0; // "no cover": the file is not there
    QObject::connect(db, &VPlaylistDatabase::updateCoverForTrack, model.get(),
                     [&](QString p, QSize, QVariant) { answers += p == path; });
    QSignalSpy repaints(model.get(), &QAbstractItemModel::dataChanged);
    // The cell has no value yet, and asking for it is what sends the request.
    EXPECT_FALSE(model->index(0, Coverimage).data().isValid());
    ASSERT_TRUE(kt::waitFor([&] { return answers == 1; }));
    // "No cover" repaints nothing; the cell shown again asks again.
    EXPECT_EQ(repaints.count(), 0);
    EXPECT_FALSE(model->index(0, Coverimage).data().isValid());
    EXPECT_TRUE(kt::waitFor([&] { return answers == 2; }));
    // An answer of the model's size for a row repaints that one cell; other sizes nothing.
    model->updateCoverForTrack(path, QSize(100, 20), QVariant(3));
    ASSERT_EQ(repaints.count(), 1);
    // Both corners of the changed range are the same cell, so the rest of the row is not
    // repainted.
    EXPECT_EQ(repaints.at(0).at(0).value<QModelIndex>(), model->index(3, Coverimage));
    EXPECT_EQ(repaints.at(0).at(1).value<QModelIndex>(), model->index(3, Coverimage));
    // The height differs by one from the model's size, so this answer is meant for somebody else.
    model->updateCoverForTrack(path, QSize(100, 21), QVariant(3));
    // A text is no row number, so the answer is ignored although its size fits.
    model->updateCoverForTrack(path, QSize(100, 20), QVariant(QStringLiteral("x")));
    EXPECT_EQ(repaints.count(), 1);
}

TEST_F(TrackTable, CellsShowTheFormatsOfTheirColumns)
{
    struct Case {
        int column;
        const char* stored;
        const char* shown; // nullptr: no value at all
    };
    // Tempos have two decimals, and those that are 0 or no number show nothing. A length of "0"
    // shows 0:00, but an empty one shows nothing. 3725 seconds are 1 hour, 2 minutes and 5
    // seconds. 1048577 is one more than 1024 * 1024 and the first size in MB. A match point counts
    // 20%, so 3 gives 60%. Keys outside 0 to 23 and scores outside 0 to 5 have no value.
    const Case cases[] = {
        {Bpm, "0", ""},          {Bpm, "abc", ""},           {Bpm, "", ""},           {Bpm, "128", "128.00"},
        {Bpm, "127.456", "127.46"}, {Length, "", ""},         {Length, "225.7", "3:45"}, {Length, "3725", "1:02:05"},
        {Length, "0", "0:00"},   {FileSize, "1024", "1024 bytes"}, {FileSize, "1025", "1.00KB"},
        {FileSize, "1048577", "1.00MB"}, {Key, "", ""},       {Key, "-1", nullptr},     {Key, "24", nullptr},
        {Key, "99", nullptr},    {Key, "abc", nullptr},       {Match, "", "0%"},       {Match, "3", "60%"},
        {Match, "5", "100%"},    {Match, "6", nullptr},       {Match, "-1", nullptr},  {Title, "O'Neil \"x\"", "O'Neil \"x\""},
    };
    TrackPtr t = tracks.at(0);
    for (const Case& c : cases) {
        t->columns[c.column] = QString::fromUtf8(c.stored);
        const QVariant v = model->index(0, c.column).data();
        // An empty text and no value at all are different answers, and toString() would make them
        // look alike. The null entries therefore check the QVariant itself.
        if (!c.shown)
            EXPECT_FALSE(v.isValid()) << c.column << " " << c.stored << " -> " << v.toString().toStdString();
        else
            EXPECT_EQ(v.toString(), QString::fromUtf8(c.shown)) << c.column << " " << c.stored;
    }
    // Both key notations.
    t->columns[Key] = "0";
    // The notation is read when the cell is asked, so switching it changes the shown name without
    // touching the record: key 23 is "g# min" in one and "6m" in the other. It is left switched
    // off.
    dj::global_settings.tonality_standard_notation = true;
    EXPECT_EQ(cell(0, Key), "A  Maj");
    t->columns[Key] = "23";
    EXPECT_EQ(cell(0, Key), "g# min");
    dj::global_settings.tonality_standard_notation = false;
    EXPECT_EQ(cell(0, Key), "6m");
    t->columns[Key] = "0";
    EXPECT_EQ(cell(0, Key), "4d");

    // Pictures, paths, alignment, sizes and the played colour.
    t->columns[Rating] = "3";
    const QVariant rating = model->index(0, Rating).data();
    // The type is asserted first, because value<>() on a wrong type would give a default object
    // and a misleading star count.
    ASSERT_EQ(rating.userType(), qMetaTypeId<TrackItemPainter>());
    EXPECT_EQ(rating.value<TrackItemPainter>().starCount(), 3);
    // The colour is looked up by the genre's name. "Polka" has no entry and comes out transparent.
    db->m_genreColors.insert("House", QColor(Qt::red));
    t->columns[Genre] = "House";
    const TrackItemPainter genre = model->index(0, Genre).data(Qt::DecorationRole).value<TrackItemPainter>();
    EXPECT_EQ(genre.color(), QColor(Qt::red));
    EXPECT_EQ(genre.text(), "House");
    t->columns[Genre] = "Polka";
    EXPECT_EQ(model->index(0, Genre).data(Qt::DecorationRole).value<TrackItemPainter>().color(), QColor(Qt::transparent));
    EXPECT_FALSE(model->index(0, Title).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(model->index(0, Coverimage).data(Qt::SizeHintRole), QVariant(100));
    // Both roles give the file's path whatever the column, here asked of the tempo cell.
    for (int role : {Qt::UserRole + 1, Qt::UserRole + 2})
        EXPECT_EQ(model->index(0, Bpm).data(role).toString(), t->columns[AbsolutePath]);
    EXPECT_EQ(model->index(0, Title).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    // No value here leaves the text colour to the view. Once the track has been played, the model
    // sets yellow.
    EXPECT_FALSE(model->index(0, Title).data(Qt::ForegroundRole).isValid());
    t->played = true;
    EXPECT_EQ(model->index(0, Title).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(model->index(0, 0).data(Qt::UserRole).value<TrackPtr>(), t);

    // Indexes outside the table.
    const QModelIndex beforeFirst = model->index(-1, 3);
    EXPECT_FALSE(beforeFirst.isValid());
    EXPECT_EQ(beforeFirst.column(), 3);
    EXPECT_FALSE(model->index(5, 28).isValid());
    EXPECT_FALSE(model->index(model->rowCount(), 0).isValid());
    EXPECT_FALSE(model->index(-1, 3).data().isValid());

    // Header: upper-cased names once the column layout is loaded.
    EXPECT_NE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "TITLE");
    for (int i = 0; i < kTrackColumnCount; ++i)
        db->m_columnPositions.append(i);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "TITLE");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "BPM");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
    // Only the horizontal header is named after the columns.
    EXPECT_NE(model->headerData(3, Qt::Vertical, Qt::DisplayRole).toString(), "BPM");
}

TEST_F(TrackTable, TotalsDropEachTracksFraction)
{
    // Each length is cut to whole seconds before it is added: 3 + 3 is 6, while the sum of 7.4
    // would be cut to 7.
    db->m_playlistTracks.insert(0, {mt::track("/m/a.mp3", {{Length, "3.7"}}), mt::track("/m/b.mp3", {{Length, "3.7"}})});
    model->UpdateData();
    // The total is a kept figure, so it is brought up to date before it is read.
    model->updateTotalSeconds();
    EXPECT_EQ(model->GetTotalSeconds(), 6);
    db->m_playlistTracks.insert(0, {mt::track("/m/c.mp3", {{Length, "200.7"}}), mt::track("/m/d.mp3", {{Length, "200.7"}}),
                                    mt::track("/m/e.mp3", {{Length, "200.7"}})});
    model->UpdateData();
    model->updateTotalSeconds();
    // 200 three times is 600, which is the 10:00 below. Adding first would give 602.
    EXPECT_EQ(model->GetTotalSeconds(), 600);
    EXPECT_EQ(model->GetTotalTimeString(), "3 songs, 10:00");
    model->clear();
    // With no rows the text is empty and not "0 songs".
    EXPECT_EQ(model->GetTotalTimeString(), "");
}

TEST_F(TrackTable, SortsPermuteOrderAndKeepEmptiesLast)
{
    struct Column {
        // Tells which rows go to the end, whichever way the column is sorted.
        int column;
        std::function<bool(const TrackPtr&)> empty;
        std::function<double(const TrackPtr&)> number; // null: compared as text
    };
    auto toNumber = [](int c) {
        return [c](const TrackPtr& t) {
            bool ok = false;
            const double v = t->columns[c].toDouble(&ok);
            // A text that is no number counts as 0.
            return ok ? v : 0.0;
        };
    };
    const Column columns[] = {
        {Title, [](const TrackPtr& t) { return t->columns[Title].isEmpty(); }, nullptr},
        {Genre, [](const TrackPtr& t) { return t->columns[Genre].isEmpty(); }, nullptr},
        {Bpm, [](const TrackPtr& t) { return t->getFloatBpm() == 0.0f; }, toNumber(Bpm)},
        {Length, [](const TrackPtr& t) { return t->columns[Length].toFloat() == 0.0f; }, toNumber(Length)},
        {Key, [](const TrackPtr& t) { return t->columns[Key].toInt() == 0; }, toNumber(Key)},
        {Rating, [](const TrackPtr& t) { return t->columns[Rating].toInt() == 0; }, toNumber(Rating)},
        {LastPlayed, [](const TrackPtr&) { return false; },
         [](const TrackPtr& t) { return double(t->sortKeys[LastPlayed]); }},
    };
    {
        for (const Column& c : columns)
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                // Each case starts from the fixture's order again, because the empty rows are
                // compared with that order.
                db->m_playlistTracks.insert(0, tracks);
                model->UpdateData();
                model->SortTable(0, Qt::AscendingOrder); // refused
                EXPECT_EQ(shownTracks(), tracks);
                // The views are reset, then told of a new layout.
                QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
                QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutChanged);
                model->SortTable(c.column, order);
                EXPECT_EQ(resets.count(), 1);
                EXPECT_EQ(layouts.count(), 1);
                const TrackList sorted = shownTracks();
                // The sort has to reach the stored list and not just what is shown.
                ASSERT_EQ(sorted, db->m_playlistTracks.value(0));
                // A permutation of the rows...
                QList<const Track*> a, b;
                for (const TrackPtr& t : tracks)
                    a << t.data();
                for (const TrackPtr& t : sorted)
                    b << t.data();
                // With the addresses sorted on both sides, equal lists mean that no row was lost,
                // doubled or exchanged.
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                ASSERT_EQ(a, b);
                // ...the valued ones ordered (ties in any order), the empty ones last in
                // their previous order.
                int firstEmpty = int(sorted.size());
                for (int i = 0; i < sorted.size(); ++i)
                    if (c.empty(sorted.at(i))) {
                        firstEmpty = i;
                        break;
                    }
                TrackList emptiesBefore, emptiesAfter;
                for (const TrackPtr& t : tracks)
                    if (c.empty(t))
                        emptiesBefore << t;
                // All rows from the first empty one on are taken, so a valued row that slipped
                // behind an empty one would show up as a difference.
                emptiesAfter = sorted.mid(firstEmpty);
                EXPECT_EQ(emptiesAfter, emptiesBefore) << "column " << c.column;
                for (int i = 1; i < firstEmpty; ++i) {
                    const TrackPtr& x = sorted.at(i - 1);
                    const TrackPtr& y = sorted.at(i);
                    // Three-way result: negative, zero or positive. Texts are compared without
                    // regard to case, unlike in the playlist table's sort.
                    const int r = c.number ? (c.number(x) < c.number(y) ? -1 : (c.number(x) > c.number(y) ? 1 : 0))
                                           : QString::compare(x->columns[c.column], y->columns[c.column],
                                                              Qt::CaseInsensitive);
                    // Zero passes in both directions, which leaves the order of ties open.
                    EXPECT_TRUE(order == Qt::AscendingOrder ? r <= 0 : r >= 0)
                        << "column " << c.column << " order " << order << " at " << i;
                }
                // The same request again changes nothing and tells nobody.
                QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);
                QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
                model->SortTable(c.column, order);
                EXPECT_EQ(layout.count(), 0);
                EXPECT_EQ(reset.count(), 0);
                model->SortTable(Year, Qt::AscendingOrder); // so that the next case is no repeat
            }
    }
}

// A tempo or length text that reads as NaN ("nan" from a tag) has no place in an order: it is
// set aside with the empty ones, and the numbers around it still come out in order.
TEST_F(TrackTable, ATempoThatReadsAsNaNIsSetAsideAndTheRestIsOrdered)
{
    for (int column : {Bpm, Length}) {
        TrackList list;
        TrackList nans;
        for (int i = 0; i < 64; ++i) {
            // True for 2, 7, 12 and so on up to 62, which makes 13 of the 64 rows.
            const bool nan = i % 5 == 2;
            // Both spellings occur: odd rows get "nan" and even rows "NaN". The numbers run from
            // 60 to 120 in a scattered order.
            const QString text = nan ? QString::fromLatin1(i % 2 ? "nan" : "NaN") : QString::number((i * 37) % 61 + 60);
            list << mt::track(QStringLiteral("/m/n%1.mp3").arg(i), {{column, text}});
            if (nan)
                nans << list.last();
        }
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(column * 10 + order);
            db->m_playlistTracks.insert(0, list);
            model->UpdateData();
            model->SortTable(Year, Qt::AscendingOrder); // so that the request is no repeat
            model->SortTable(column, order);
            const TrackList sorted = shownTracks();
            ASSERT_EQ(sorted.size(), list.size());
            // NaN is neither less than nor greater than any number, so a plain "less than" on it
            // breaks the rules std::sort relies on. Set aside, these rows keep their list order at
            // the end.
            EXPECT_EQ(sorted.mid(sorted.size() - nans.size()), nans);
            // The loop stops ahead of the NaN rows, as each comparison with one would fail.
            for (int i = 1; i < sorted.size() - nans.size(); ++i) {
                const float x = sorted.at(i - 1)->columns[column].toFloat();
                const float y = sorted.at(i)->columns[column].toFloat();
                EXPECT_TRUE(order == Qt::AscendingOrder ? x <= y : x >= y) << i << ": " << x << " " << y;
            }
        }
    }
}

namespace {
// Qt's message handler is a plain function that cannot carry state, so the lines are collected
// here.
QStringList g_debugLines;
void keepDebugLine(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        g_debugLines << text;
}
} // namespace

// A tempo search in the shown list writes one debug line per tempo compared: the searched
// number, the track's tempo and "BPM"; a track an earlier field finds is not compared, and
// the library-wide search writes none.
TEST_F(TrackTable, ATempoSearchInTheShownListTracesEachComparison)
{
    const TrackList list = {mt::track("/m/t1.mp3", {{Title, "128 mix"}, {Bpm, "128.4"}}),
                            mt::track("/m/t2.mp3", {{Title, "dub"}, {Bpm, "127.9"}}),
                            mt::track("/m/t3.mp3", {{Title, "roll"}, {Bpm, ""}})};
    mt::insertAll(db, list);
    db->m_playlistTracks.insert(0, list);
    model->UpdateData();
    const auto traced = [&](const QString& text, int mask) {
        g_debugLines.clear();
        // The handler is swapped in for this one call and put back at once, so messages from the
        // rest of the test go where they usually go.
        const QtMessageHandler before = qInstallMessageHandler(keepDebugLine);
        model->SearchTrack(text, mask);
        qInstallMessageHandler(before);
        QStringList bpm;
        for (const QString& line : std::as_const(g_debugLines))
            if (line.endsWith(QLatin1String("BPM")))
                bpm << line;
        return bpm;
    };
    // Mask 0x041 looks in the title and then the tempo. The first track is found by "128 mix", so
    // its tempo is not compared. The other two are, and the empty tempo counts as 0.
    EXPECT_EQ(traced("128", 0x041), (QStringList{"128 127.9 BPM", "128 0 BPM"}));
    EXPECT_EQ(model->searchTracks(), TrackList{list.at(0)});
    // Without the title field, all three tempos are compared.
    EXPECT_EQ(traced("128", 0x040).size(), 3);
    EXPECT_TRUE(traced("abc", 0x040).isEmpty()) << "a text that is no number compares nothing";
    EXPECT_TRUE(traced("128", 0x001).isEmpty());
    dj::global_settings.browser.global_search = true;
    EXPECT_TRUE(traced("128", 0x040).isEmpty());
}

TEST_F(TrackTable, SortInSearchModeSortsHitsAndTheCurrentList)
{
    model->SearchTrack("a", 0x1);
    // The hits are copied before the sort, so that the expected order can be worked out from them
    // below.
    const TrackList hits = model->searchTracks();
    ASSERT_GT(hits.size(), 3);
    model->SortTable(Title, Qt::DescendingOrder);
    EXPECT_EQ(shownTracks(), model->searchTracks());
    EXPECT_EQ(sortedByColumn(hits, Title, Qt::DescendingOrder), model->searchTracks());
    // The list behind the search is sorted as well, although it is not on show. That is why ending
    // the search shows a sorted table.
    EXPECT_EQ(sortedByColumn(tracks, Title, Qt::DescendingOrder), db->m_playlistTracks.value(0));
    model->SearchTrack("", 0x1);
    EXPECT_EQ(shownTracks(), sortedByColumn(tracks, Title, Qt::DescendingOrder));
}

TEST_F(TrackTable, TheMostPlayedAndTopRatedOrderings)
{
    const TrackPtr three = mt::track("/m/3.mp3", {{PlayCount, "3"}, {Rating, "3"}});
    const TrackPtr five = mt::track("/m/5.mp3", {{PlayCount, "5"}, {Rating, "5"}});
    // Despite the names, these return true when the first track has the higher value, so a sort
    // that uses them puts the highest first.
    EXPECT_FALSE(SearchTableModel::PlayCountLessThan(three, five));
    EXPECT_TRUE(SearchTableModel::PlayCountLessThan(five, three));
    EXPECT_TRUE(SearchTableModel::RatingLessThan(five, three));
    model->filterTopRated();
    const QStringList ratings = mt::shown(*model, Rating);
    // An empty result would let the loop below pass without checking anything.
    ASSERT_FALSE(ratings.isEmpty());
    for (const QString& r : ratings)
        EXPECT_GE(r.toInt(), 4);
    // Compares as numbers and from high to low. Equal ratings are fine.
    EXPECT_TRUE(std::is_sorted(ratings.begin(), ratings.end(), [](const QString& a, const QString& b) {
        return a.toInt() > b.toInt();
    }));
}

TEST_F(TrackTable, SearchFieldsFindWhatAPlainScanFinds)
{
    tracks.at(3)->columns[Comment] = "Warm up";
    tracks.at(4)->columns[AlbumArtist] = "Various Artists";
    // The library-wide search can use the index, which has to be told of texts written straight
    // into a record.
    db->trackTextChanged(tracks.at(3));
    db->trackTextChanged(tracks.at(4));
    struct Case {
        int mask;
        const char* text;
        int hits; // -1: only compared with the plain scan
    };
    // Each mask picks the fields searched, such as 0x001 for the title, 0x002 for the artist and
    // 0x010 for the genre. ".*" finds nothing, so the text is not taken as a pattern. A tempo
    // search for "abc" finds nothing either, as it is no number.
    const Case cases[] = {
        {0x001, "alp", 2},  {0x001, "ALPHA", 2},   {0x002, "ANNA", 2},      {0x004, "05 track", 1},
        {0x008, "album 1", 7}, {0x010, "house", 7}, {0x020, "199", 10},     {0x020, "20", 10},
        {0x040, "128", 2},  {0x040, "128.7", 2},   {0x040, "abc", 0},       {0x080, "warm", 1},
        {0x100, "various", 1}, {0x200, "0", 3},    {0x200, "x", 0},         {0x400, "Maj", -1},
        {0x400, "a", -1},   {0x240, "abc", 0},     {0x003, "e", -1},        {0x7FF, "o", -1},
        {0x001, ".*", 0},   {0x002, "o'neil \"X\"", 1}, {0x001, "\xc3\xa9", 0}, {0x001, "\xf0\x9d\x84\x9e", 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Local: the hits of the current table list, in its order.
        model->SearchTrack(text, c.mask);
        TrackList plain;
        const TrackMatcher matcher(text, c.mask);
        for (const TrackPtr& t : tracks)
            if (matcher.matches(*t))
                plain << t;
        // Compared as lists: a search in the shown list keeps the list's order.
        EXPECT_EQ(model->searchTracks(), plain) << c.mask << " " << c.text;
        EXPECT_EQ(shownTracks(), plain);
        if (c.hits >= 0)
            EXPECT_EQ(plain.size(), c.hits) << c.mask << " " << c.text;
        EXPECT_TRUE(model->inSearchMode());
        // Global: the same hits as walking every record.
        dj::global_settings.browser.global_search = true;
        model->SearchTrack(text, c.mask);
        TrackList walked;
        const int walkedSeconds = db->SearchTrackPlain(walked, text, c.mask);
        // The library-wide hits have no promised order, so they are compared as sets.
        QSet<const Track*> a, b;
        for (const TrackPtr& t : model->searchTracks())
            a << t.data();
        for (const TrackPtr& t : walked)
            b << t.data();
        EXPECT_EQ(a, b) << c.mask << " " << c.text;
        // The plain search returns the total seconds of its hits, which the model's own total has
        // to equal.
        EXPECT_EQ(model->searchTotalSeconds(), walkedSeconds);
        dj::global_settings.browser.global_search = false;
    }
    // Key names: "a" is in every major name and in a and a# minor.
    model->SearchTrack("a", 0x400);
    for (const TrackPtr& t : model->searchTracks()) {
        const int k = t->columns[Key].toInt();
        // Keys 0 to 11 are the major ones, and 12 and 13 are a and a# minor.
        EXPECT_TRUE(k >= 0 && (k <= 13)) << k;
    }
    // An empty text ends the search; a zero mask with a text shows nothing.
    model->SearchTrack("", 0x1);
    EXPECT_FALSE(model->inSearchMode());
    EXPECT_EQ(model->rowCount(), tracks.size());
    // Unlike an empty text, this does count as a search, but one that has no field to look in.
    model->SearchTrack("alpha", 0);
    EXPECT_TRUE(model->inSearchMode());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->GetTotalTimeString(), "");
}

TEST_F(TrackTable, SmartAdviceScoresAsSpecified)
{
    struct Case {
        const char *refBpm, *refGenre, *refKey, *bpm, *genre, *key;
        int score;
    };
    // The expected scores fit a sum of three parts: 2 for the same tempo or 1 within a quarter of
    // the reference, 1 for a matching genre, and 2 for the same key or 1 for a related one. With a
    // reference of 128 the range is 96 to 160, and 95.9 and 160.1 fall outside. Example: 160, Pop
    // and key 21 against 128, Pop and key 0 give 1 + 1 + 1 = 3.
    const Case cases[] = {
        {"128", "House", "3", "128.0", "House", "3", 5},   {"128", "", "0", "96", "Rock", "0", 4},
        {"128", "Pop", "0", "160", "Pop", "21", 3},        {"128", "Pop", "0", "95.9", "Pop", "5", 2},
        {"128", "Pop", "0", "160.1", "Pop", "7", 2},       {"128", "Pop", "0", "64", "Pop", "2", 1},
        {"128", "Pop", "0", "256", "Pop", "2", 1},         {"0", "Pop", "0", "120", "Pop", "2", 1},
        {"", "Pop", "0", "0", "Pop", "2", 3},              {"128", "Deep House", "0", "0", "Tech-house", "2", 1},
        {"128", "Rock", "0", "0", "Progressive Rock", "2", 1}, {"128", "Rock", "0", "0", "Pop", "2", 0},
        {"128", "80s", "0", "0", "Blues", "2", 1},          {"128", "Pop", "", "0", "Pop", "0", 3},
        {"128", "Pop", "30", "0", "Pop", "30", 3},         {"128", "Pop", "-1", "0", "Pop", "21", 1},
        {"128", "Pop", "-1", "0", "Pop", "-1", 3},
    };
    for (const Case& c : cases) {
        const TrackPtr ref = mt::track("/m/ref.mp3", {{Bpm, c.refBpm}, {Genre, c.refGenre}, {Key, c.refKey}});
        const TrackPtr cand = mt::track("/m/cand.mp3", {{Bpm, c.bpm}, {Genre, c.genre}, {Key, c.key}});
        EXPECT_EQ(model->getMatchScore(cand, ref), c.score)
            << c.refBpm << "/" << c.refGenre << "/" << c.refKey << " vs " << c.bpm << "/" << c.genre << "/" << c.key;
    }
    // An empty genre matches whatever it is compared with.
    EXPECT_TRUE(model->CompareGenres("", "Anything"));
    EXPECT_FALSE(model->CompareGenres("Rock", "Pop"));

    // The Match column rates every row against the reported track, once per reference.
    const QString reference = tracks.at(0)->columns[AbsolutePath];
    // No track has been reported yet, so the cell shows a score of 0.
    EXPECT_EQ(cell(1, Match), "0%");
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->SmartAdvise(reference, dj::UIChannelIdEnum(1));
    // One signal covers the column, rather than one for each row.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().column(), Match);
    for (int r = 0; r < model->rowCount(); ++r)
        EXPECT_EQ(cell(r, Match), QString("%1%").arg(20 * model->getMatchScore(tracks.at(r), tracks.at(0))));
    // The record notes which reference its score belongs to.
    EXPECT_EQ(tracks.at(5)->matchReference, reference);
    // An empty path is no track, so the earlier reference stays.
    model->SmartAdvise(QString(), dj::UIChannelIdEnum(1));
    EXPECT_EQ(model->adviceReference(), reference);
}

TEST_F(TrackTable, BestTrackToMixPrefersUnmixedBestScoresEarlierRows)
{
    const TrackPtr ref = mt::track(lib->music() + "/ref.mp3", {{Bpm, "128"}, {Genre, "House"}, {Key, "3"}});
    // SmartAdvise is given a path alone and this track is not in the table, so the library has to
    // know it.
    db->m_allTracksInsert(ref->columns[AbsolutePath], ref);
    auto row = [&](const char* name, const char* bpm, int mixed) {
        TrackPtr t = mt::track(lt::makeFile(lib->music() + "/" + name + ".mp3"), {{Bpm, bpm}, {Genre, "House"}, {Key, "3"}});
        t->mixAdviceCount = mixed;
        return t;
    };
    db->m_playlistTracks.insert(0, {});
    model->UpdateData();
    // With no rows there is nothing to choose, and the answer is -1.
    EXPECT_EQ(model->getBestTrackForMix(dj::UIChannelIdEnum(1)), -1);
    // Against a reference of 128, House and key 3, all rows share genre and key, which give 3
    // points. Tempo 90 adds nothing, 127 and 126 add 1 each, and 128 adds 2.
    db->m_playlistTracks.insert(0, {row("a", "90", 0), row("b", "128", 1), row("c", "127", 0), row("d", "126", 0)});
    model->UpdateData();
    EXPECT_EQ(model->getBestTrackForMix(dj::UIChannelIdEnum(1)), 0); // no deck reported a file yet
    // The track is reported for channel 2, and the advice is then asked for channel 1.
    model->SmartAdvise(ref->columns[AbsolutePath], dj::UIChannelIdEnum(2));
    // b scores best but was mixed once; a scores 3, c and d 4 each: the earlier one wins.
    EXPECT_EQ(model->getBestTrackForMix(dj::UIChannelIdEnum(1)), 2);
    EXPECT_EQ(ref->mixAdviceCount, 1);
    db->m_playlistTracks.insert(0, {ref});
    model->UpdateData();
    EXPECT_EQ(model->getBestTrackForMix(dj::UIChannelIdEnum(1)), -1); // only the other deck's track
}

TEST_F(TrackTable, AFolderResultAfterAllSongsIsDroppedTheSameFolderWithASlashIsTaken)
{
    const QString folder = lib->music() + "/sub";
    QDir().mkpath(folder);
    // A folder and "All Songs" empty the whole list store, the other requests none of it.
    for (int request = 0; request < 6; ++request) {
        db->m_playlistTracks.insert(0, tracks.mid(0, 4));
        db->m_playlistTracks.insert(7, tracks.mid(0, 2)); // a stored playlist's list
        model->UpdateData();
        QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
        switch (request) {
        case 0: model->filterDir(folder); break;
        case 1: model->filterAllSongs(); break;
        case 2: model->filterAllSamples(); break;
        case 3: model->filterRecordings(); break;
        case 4: model->filterLoopSamples(); break;
        case 5: model->LoadPlaylist(folder + "/none.m3u"); break;
        }
        // Requests 0 and 1 are the folder and "All Songs".
        const bool emptied = request < 2;
        EXPECT_EQ(resets.count(), 1) << request;
        EXPECT_EQ(model->rowCount(), emptied ? 0 : 4) << request;
        EXPECT_EQ(db->m_playlistTracks.value(7).size(), emptied ? 0 : 2) << request;
    }
    model->filterAllSongs();
    // The worker's answer is played by calling the slot directly with the folder it would name, so
    // the order of request and answer is fixed.
    model->updateTrackFiles(tracks.mid(0, 3), folder);
    EXPECT_EQ(model->rowCount(), 0); // answers the folder, not "All Songs"
    model->filterDir(folder);
    QSignalSpy loading(model.get(), &SearchTableModel::sendLoadingMessage);
    // The trailing slash makes no difference here: the folder is still the one asked for.
    model->updateTrackFiles(tracks.mid(0, 3), folder + "/");
    EXPECT_EQ(model->rowCount(), 3);
    ASSERT_EQ(loading.count(), 1);
    // An empty text takes the loading message away.
    EXPECT_TRUE(loading.at(0).at(0).toString().isEmpty());
    // A selection from the library makes a worker result on its way stale.
    model->filterGenres("house");
    const int genreRows = model->rowCount();
    model->updateTrackFiles(tracks, folder);
    // The late result names a folder, but the table now shows a genre, so its rows stay as they
    // are.
    EXPECT_EQ(model->rowCount(), genreRows);
    kt::spin(200); // the worker's own results arrive and are dropped or taken as they answer
}

// The loading text: the model's own for every request but a folder, whose text comes
// from the worker when the folder job starts, and only from a worker a folder made.
TEST_F(TrackTable, AFoldersLoadingTextComesFromAWorkerMadeForAFolder)
{
    touchFiles(tracks);
    const QString text = QStringLiteral("Loading files.Please wait...");
    // The two rounds differ in which request comes first on a new table, the folder or "All
    // Songs".
    for (bool folderFirst : {true, false}) {
        // A table of its own for each round, because the outcome depends on what its first request
        // was.
        SearchTableModel table(nullptr, 0);
        QSignalSpy loading(&table, &SearchTableModel::sendLoadingMessage);
        QSignalSpy updated(&table, &SearchTableModel::updateTable);
        if (!folderFirst) {
            table.filterAllSongs();
            ASSERT_EQ(loading.count(), 1);
            EXPECT_EQ(loading.at(0).at(0).toString(), text);
            ASSERT_TRUE(kt::waitFor([&] { return updated.count() == 1; }, 20000));
            // The answers to "All Songs" are cleared away, so the counts below belong to the
            // folder alone.
            loading.clear();
            updated.clear();
        }
        table.filterDir(lib->music());
        EXPECT_EQ(loading.count(), 0); // not from the model itself
        ASSERT_TRUE(kt::waitFor([&] { return updated.count() == 1; }, 20000));
        QStringList texts;
        for (const auto& args : loading)
            texts << args.at(0).toString();
        // The worker's notice (when connected), then the end of the text with the list.
        EXPECT_EQ(texts, folderFirst ? QStringList({text, QString()}) : QStringList({QString()})) << folderFirst;
        // A notice for a path written differently is not the requested one.
        loading.clear();
        // This notice needs the exact path, whereas updateTrackFiles accepts the one with a slash.
        table.sendLoadingNotif(lib->music() + "/");
        EXPECT_EQ(loading.count(), 0);
    }
}

TEST_F(TrackTable, PlaylistsStayInThePlaylistFolderAndReadBackQuotedNames)
{
    lib->start();
    touchFiles(tracks);
    QList<QModelIndex> rows;
    // Picked out of list order, so that the playlist shows whether it keeps the order of picking.
    for (int r : {4, 1, 7})
        rows << model->index(r, 0);
    // A name that is no plain file name still makes a playlist, in the playlist folder.
    for (const char* unplain : {"../x", ""}) {
        const QString written = model->createPlaylist(QString::fromUtf8(unplain), 0, rows);
        ASSERT_FALSE(written.isEmpty()) << unplain;
        // Wherever "../" would lead, the file has to be directly in the playlist folder.
        EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(lib->home() + "/Documents/KELVRA 18/Playlist").absoluteFilePath());
        EXPECT_TRUE(QFileInfo::exists(written));
        model->deletePlaylist(written);
        // Deleting has emptied the table. The indexes in `rows` stand for rows 4, 1 and 7, so the
        // list is put back before they are used again.
        db->m_playlistTracks.insert(0, tracks);
        model->UpdateData();
    }
    EXPECT_FALSE(QFileInfo::exists(lib->home() + "/Documents/KELVRA 18/x.m3u"));

    const QString name = "O'Neil \"mix\" 'quoted'";
    const QString path = model->createPlaylist(name, 0, rows);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
    // Making a playlist also shows it, in the order of picking.
    EXPECT_EQ(mt::shown(*model, AbsolutePath), mt::column({tracks.at(4), tracks.at(1), tracks.at(7)}, AbsolutePath));
    QString id;
    const QStringList stored = db->GetPlayLists();
    // The list holds three texts per playlist, the id first and the path third, so the loop moves
    // on by three.
    for (int i = 0; i + 2 < stored.size(); i += 3)
        if (stored.at(i + 2) == path)
            id = stored.at(i);
    ASSERT_FALSE(id.isEmpty());
    // The table is emptied first, so the rows seen next can have come just from the stored
    // playlist.
    model->clearPlaylist();
    model->filterPlaylist(id);
    EXPECT_EQ(mt::shown(*model, AbsolutePath), mt::column({tracks.at(4), tracks.at(1), tracks.at(7)}, AbsolutePath));
    EXPECT_EQ(model->GetTotalSeconds(), 0) << "a stored playlist's total is not summed";

    // Deleting any playlist empties the table, also one not on show.
    const QString other = model->createPlaylist("Other", 1, {model->index(0, 0)});
    ASSERT_FALSE(other.isEmpty());
    model->filterPlaylist(id);
    ASSERT_EQ(model->rowCount(), 3);
    model->deletePlaylist(other);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(other));
    // Emptying the table must not touch the file of the playlist that was on show.
    EXPECT_TRUE(QFileInfo::exists(path));
    model->filterPlaylist(id);
    model->deletePlaylist(path);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A known track whose file changed since its File date: the table writes the new date into
// the record, and a sort by File date goes by that date.
TEST_F(TrackTable, ANewFileDateIsTheDateASortGoesBy)
{
    touchFiles(tracks);
    const TrackPtr t = tracks.at(0);
    // A date long before the file was made, so the model has to notice that the file is newer.
    t->columns[FileDate] = QDateTime(QDate(2001, 1, 1), QTime(0, 0)).toString(Qt::TextDate);
    // Brings the sort keys in line with the changed text, so the record starts out consistent with
    // its old date.
    t->SetDates();
    const QString date = QFileInfo(t->columns[AbsolutePath]).lastModified().toString(Qt::TextDate);
    // Handing the rows to the table is what makes it look at the files' dates.
    model->ReplaceTracks(tracks);
    ASSERT_EQ(t->columns[FileDate], date);
    // The text holds whole seconds, so the expected key is worked out from the text and not from
    // the file's own time, which may be finer.
    EXPECT_EQ(t->sortKeys[FileDate], QDateTime::fromString(date, Qt::TextDate).toMSecsSinceEpoch());
}

TEST_F(TrackTable, RemoveItemRemovesExactlyTheListedRows)
{
    const TrackList six = tracks.mid(0, 6); // P Q R S T U
    for (bool flag : {false, true}) {
        db->m_playlistTracks.insert(0, six);
        model->UpdateData();
        // The numbers count in the list as it was before the call, so R and U go for either value
        // of the flag.
        model->RemoveItem({2, 5}, flag);
        EXPECT_EQ(db->m_playlistTracks.value(0), (TrackList{six[0], six[1], six[3], six[4]})) << flag;
        // The total follows the rows that are left.
        model->updateTotalSeconds();
        const int left = model->GetTotalSeconds();
        db->m_playlistTracks.insert(0, six);
        model->UpdateData();
        model->updateTotalSeconds();
        // If the removed rows had no length, the next comparison would prove nothing.
        ASSERT_NE(model->GetTotalSeconds(), left);
        model->RemoveItem({2, 5}, flag);
        EXPECT_EQ(model->GetTotalSeconds(), left) << flag;
        // Rows outside the table are passed over, both above and below its range.
        model->RemoveItem({9, -1}, flag);
        EXPECT_EQ(model->rowCount(), 4);
    }
    // In search mode the hits go, and every row of them from the current list.
    const TrackPtr x = tracks.at(1), y = tracks.at(2), z = tracks.at(3);
    db->m_playlistTracks.insert(0, {x, z, x, y});
    model->UpdateData();
    model->SearchTrack("alpha", 0x1); // x ("alpha") and y ("Alpha")
    ASSERT_EQ(model->searchTracks(), (TrackList{x, x, y}));
    // One row of the hits goes, the first x. In the list behind them both rows of x go, so z and y
    // are left there while the hits still show the other x.
    model->RemoveItem({0}, false);
    EXPECT_EQ(model->searchTracks(), (TrackList{x, y}));
    EXPECT_EQ(db->m_playlistTracks.value(0), (TrackList{z, y}));
}

TEST_F(TrackTable, RemovingDuplicatesKeepsEachRecordsFirstRowInOrder)
{
    const TrackPtr a = tracks.at(0), b = tracks.at(1), c = tracks.at(2);
    // Another record of a's file stays: only rows of one record collapse.
    const TrackPtr aAgain = mt::track(a->columns[AbsolutePath], {});
    db->m_playlistTracks.insert(0, {b, a, c, b, aAgain, a});
    model->UpdateData();
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    model->RemoveDuplicateItems();
    // The fourth and the last row repeat b and a and are dropped. What stays keeps its order.
    EXPECT_EQ(db->m_playlistTracks.value(0), (TrackList{b, a, c, aAgain}));
    EXPECT_EQ(shownTracks(), (TrackList{b, a, c, aAgain}));
    // No path repeated: only the reset, the list as it was.
    db->m_playlistTracks.insert(0, {c, b, a});
    model->UpdateData();
    resets.clear();
    QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutChanged);
    model->RemoveDuplicateItems();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(shownTracks(), (TrackList{c, b, a}));
}

// The order a pool gives up its entries, drawn k of n left, is the order of taking them
// out of a list one by one.
TEST(TrackShuffle, DrawnOrderIsThePoolsOrder)
{
    for (int n : {0, 1, 2, 7, 64, 1000}) {
        // The seed depends on n alone, so a failure can be repeated.
        QRandomGenerator random(quint32(n) + 11);
        QVector<int> draws;
        // The callback is told how many entries are left and returns a position among them. The
        // draws are kept so that the plain version below can use the same ones.
        const QVector<int> order = drawnOrder(n, [&](int left) {
            draws << int(random.bounded(quint32(left)));
            return draws.last();
        });
        QVector<int> pool(n), want;
        for (int i = 0; i < n; ++i)
            pool[i] = i;
        for (int d : draws)
            want << pool.takeAt(d);
        // Example for n = 3 with draws 1, 1, 0: the pool 0 1 2 gives up 1, then 2, then 0, so the
        // order is 1 2 0.
        EXPECT_EQ(order, want) << n;
    }
}

TEST_F(TrackTable, ShuffleIsAPermutation)
{
    model->shuffle();
    TrackList after = db->m_playlistTracks.value(0);
    ASSERT_EQ(after.size(), tracks.size());
    // The twenty records are all different, so equal sets of equal size mean that each is there
    // once.
    EXPECT_EQ(QSet<TrackPtr>(after.begin(), after.end()), QSet<TrackPtr>(tracks.begin(), tracks.end()));
    EXPECT_EQ(shownTracks(), after);
    for (int i = 0; i < 200; ++i) {
        const int v = model->randomize(5, 2);
        // The upper bound comes first in the call, and both bounds can be returned.
        EXPECT_TRUE(v >= 2 && v <= 5);
    }
    EXPECT_EQ(model->randomize(3, 3), 3);
}

// Playlist files through the fill worker: a readable one shows its tracks in file order;
// a damaged one (hostile nesting, cut short) shows an empty table, says why, and is left
// as it was; an empty file is an empty playlist.
TEST_F(TrackTable, PlaylistFilesLoadThroughTheWorkerAndDamagedOnesShowEmptyUnchanged)
{
    touchFiles(tracks);
    const QString folder = lib->home() + "/lists";
    QDir().mkpath(folder);
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = folder + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file is closed as the lambda ends, so all bytes are written before a playlist is
        // loaded from it.
        return path;
    };
    // Track 4 stands in the file twice, and a playlist keeps its repeats: three rows.
    const QString good = write("good.m3u", (tracks.at(4)->columns[AbsolutePath] + "\n" + tracks.at(1)->columns[AbsolutePath]
                                            + "\n" + tracks.at(4)->columns[AbsolutePath] + "\n")
                                               .toUtf8());
    QSignalSpy failed(model.get(), &SearchTableModel::loadFailed);
    model->LoadPlaylist(good);
    ASSERT_TRUE(kt::waitFor([&] { return model->rowCount() == 3; }, 20000));
    EXPECT_EQ(shownTracks(), TrackList({tracks.at(4), tracks.at(1), tracks.at(4)}));
    EXPECT_EQ(failed.count(), 0);

    // 200000 open elements inside one another. A reader that calls itself for each level could run
    // out of stack.
    const QByteArray deep = "<?xml version=\"1.0\"?><playlist><trackList>" + QByteArray("<track>").repeated(200000);
    const struct { const char* name; QByteArray bytes; } damaged[] = {
        {"deep.xspf", deep},
        {"cut.xspf", "<?xml version=\"1.0\"?><playlist version=\"1\"><trackList><track><location>file:///x"},
    };
    for (const auto& d : damaged) {
        const QString path = write(d.name, d.bytes);
        model->LoadPlaylist(path);
        // The three rows stay until the worker answers, so reaching 0 shows that the answer came.
        // The error message is waited for on its own, as it may not arrive together with the rows.
        ASSERT_TRUE(kt::waitFor([&] { return model->rowCount() == 0; }, 20000)) << d.name;
        ASSERT_TRUE(kt::waitFor([&] { return failed.count() > 0; }, 20000)) << d.name;
        EXPECT_FALSE(failed.last().at(0).toString().isEmpty()) << d.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes are compared in full, so a rewritten or shortened file would be noticed.
        EXPECT_EQ(f.readAll(), d.bytes) << d.name;
        failed.clear();
        model->LoadPlaylist(good); // back to a full table before the next one
        ASSERT_TRUE(kt::waitFor([&] { return model->rowCount() == 3; }, 20000));
    }

    const QString empty = write("empty.m3u", QByteArray());
    model->LoadPlaylist(empty);
    ASSERT_TRUE(kt::waitFor([&] { return model->rowCount() == 0; }, 20000));
    model->LoadPlaylist(good);
    ASSERT_TRUE(kt::waitFor([&] { return model->rowCount() == 3; }, 20000));
    EXPECT_EQ(failed.count(), 0) << "an empty file is no damaged playlist";
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

// Long lists are sorted in parts on several threads and merged: the result is the one
// order of (key, record address), empties last, whichever way.
TEST(TrackSort, LongListsSortInPartsToTheSingleOrder)
{
    // "alpha", "Alpha" and "ALPHA" are equal when case is ignored, so thousands of rows tie and
    // their order has to come from the addresses.
    static const char* const titles[] = {"alpha", "Alpha", "beta", "", "Gamma", "\xc3\xa9t\xc3\xa9", "delta", "ALPHA"};
    TrackList list;
    for (int i = 0; i < 60000; ++i)
        list << mt::track(QString("/l/%1.mp3").arg(i),
                          {{Title, QString::fromUtf8(titles[(i * 7 + i / 13) % 8])},
                           {Bpm, i % 11 == 0 ? QString() : QString::number(90 + (i * 31) % 50 + 0.25 * (i % 3))}});
    struct Case {
        int column;
        std::function<bool(const TrackPtr&)> empty;
        std::function<int(const TrackPtr&, const TrackPtr&)> compare;
    };
    const Case cases[] = {
        {Title, [](const TrackPtr& t) { return t->columns[Title].isEmpty(); },
         [](const TrackPtr& a, const TrackPtr& b) {
             return QString::compare(a->columns[Title], b->columns[Title], Qt::CaseInsensitive);
         }},
        {Bpm, [](const TrackPtr& t) { return t->columns[Bpm].toFloat() == 0.0f; },
         [](const TrackPtr& a, const TrackPtr& b) {
             const float x = a->columns[Bpm].toFloat(), y = b->columns[Bpm].toFloat();
             return x < y ? -1 : (y < x ? 1 : 0);
         }},
    };
    for (const Case& c : cases)
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // Tells for each new row which old row it came from.
            QVector<int> newToOld;
            const TrackList sorted = sortedByColumn(list, c.column, order, &newToOld);
            ASSERT_EQ(sorted.size(), list.size());
            ASSERT_EQ(newToOld.size(), list.size());
            QVector<char> seen(list.size(), 0);
            for (int i = 0; i < sorted.size(); ++i) {
                ASSERT_EQ(sorted.at(i), list.at(newToOld.at(i)));
                // The old count is tested before it is raised, so the second use of a row fails.
                ASSERT_FALSE(seen[newToOld.at(i)]++);
            }
            TrackList want;
            TrackList empties;
            for (const TrackPtr& t : list)
                (c.empty(t) ? empties : want) << t;
            // Equal keys are decided by the address, so no two rows tie and there is one right
            // result. Descending turns both the key and the address round.
            std::sort(want.begin(), want.end(), [&](const TrackPtr& a, const TrackPtr& b) {
                const int r = c.compare(a, b);
                if (order == Qt::AscendingOrder)
                    return r != 0 ? r < 0 : a.data() < b.data();
                return r != 0 ? r > 0 : b.data() < a.data();
            });
            // The valued rows must match one by one, so a wrong merge of two sorted parts shows up
            // even among equal keys.
            EXPECT_EQ(sorted.mid(0, want.size()), want) << c.column << " " << order;
            EXPECT_EQ(sorted.mid(want.size()), empties) << c.column << " " << order; // in list order
        }
}
