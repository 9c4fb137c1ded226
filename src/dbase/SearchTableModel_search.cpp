// The track table's text search and its smart advice: how well each row would mix with a
// deck's track, and the best row to load next.

#include "dbase/SearchTableModel.h"

#include "app/app_settings.h"
#include "app/nametables.h"
#include "dbase/TrackSearch.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/track_values.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

namespace dj {

// Row r lists, as decimal text parted by single spaces, the candidate key numbers that mix with
// reference key r. getMatchScore splits a row on the space, so an entry written any other way
// would read as 0.
const char* const matching_keys[24] = {
    "0 5 7 14 16 21",   "1 6 8 15 17 22",  "2 7 9 16 18 23",  "3 8 10 12 17 19",  "4 9 11 13 18 20",
    "0 5 10 14 19 21",  "1 6 11 15 20 22", "0 2 7 16 21 23",  "1 3 8 12 17 22",   "2 4 9 13 18 23",
    "3 5 10 12 14 19",  "4 6 11 13 15 20",
    "3 8 10 12 17 19",  "4 9 11 13 18 20", "0 5 10 14 19 21", "1 6 11 15 20 22",  "0 2 7 16 21 23",
    "1 3 8 12 17 22",   "2 4 9 13 18 23",  "3 5 10 12 14 19", "4 6 11 13 15 20",  "0 5 7 14 16 21",
    "1 6 8 15 17 22",   "2 7 9 16 18 23",
};

namespace dbase {

// ----- search -----------------------------------------------------------------------------------

void SearchTableModel::SearchTrack(const QString& text, int mask)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    TrackList hits;
    int seconds = 0;
    QString stored = QLatin1String("");
    // Empty text with a non-zero mask runs no search and leaves no hits, 0 seconds and an empty
    // stored text. A mask of 0 goes through even with empty text.
    if (!(mask != 0 && text.isEmpty())) {
        stored = text;
        if (dj::global_settings.browser.global_search) {
            seconds = db->SearchTrack(hits, text, mask);
        } else {
            // The search runs over the current list, not the rows on view, so a second search
            // starts from the full list instead of narrowing the earlier hits.
            seconds = db->SearchTrackIn(currentList(), hits, text, mask);
            traceBpmComparisons(currentList(), text, mask);
        }
    }
    m_searchTracks = hits;
    m_searchText = stored;
    m_searchTotalSeconds = seconds;
    showRows(shownList());
}

void SearchTableModel::traceBpmComparisons(const TrackList& list, const QString& text, int mask)
{
    // Each track that reaches the tempo test of a search in the shown list: the searched
    // number, the track's tempo.
    const TrackMatcher matcher(text, mask);
    if (!(matcher.mask() & 0x040) || !matcher.bpmOk())
        return;
    const double searched = text.toDouble();
    for (const TrackPtr& t : list) {
        if (!t)
            continue;
        QMutexLocker lock(&t->mutex);
        // A track that already matches on an earlier test never reaches the tempo test, so it is
        // not traced.
        if (!matcher.matchesBeforeBpm(*t))
            qDebug() << searched << t->columns[Bpm].toFloat() << "BPM";
    }
}

// ----- smart advice -----------------------------------------------------------------------------

namespace {

// Empty or unreadable text gives 0, and so does NaN, the one value for which v == v is false.
// "128.5" reads as 128.5, "128,5" as 0.
float bpmOf(const QString& text)
{
    bool ok = false;
    const float v = text.toFloat(&ok);
    return ok && v == v ? v : 0.0f;
}

} // namespace

// One shared word is enough, and it may sit inside a longer one: the reference "Drum & Bass" gives
// "Drum" and "Bass", and "Bass" is found in "Bassline". Swapping the arguments can change the
// answer.
bool SearchTableModel::CompareGenres(const QString& referenceGenre, const QString& candidateGenre) const
{
    static const QRegularExpression notLetters(QStringLiteral("[^a-zA-Z]"));
    const QStringList words = referenceGenre.split(notLetters, Qt::SkipEmptyParts);
    // A reference without letters, such as "80", is looked for whole.
    if (words.isEmpty())
        return candidateGenre.contains(referenceGenre, Qt::CaseInsensitive);
    for (const QString& w : words)
        if (candidateGenre.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

// The score runs from 0 to 5: up to 2 for tempo, 1 for genre, up to 2 for key. The two records are
// locked one after the other, never together, so calls with the tracks swapped cannot block each
// other.
int SearchTableModel::getMatchScore(TrackPtr candidate, TrackPtr reference) const
{
    if (!candidate || !reference)
        return 0;
    QString cBpm, cGenre, cKey, rBpm, rGenre, rKey;
    {
        QMutexLocker lock(&candidate->mutex);
        cBpm = candidate->columns[Bpm];
        cGenre = candidate->columns[Genre];
        cKey = candidate->columns[Key];
    }
    if (candidate == reference) {
        rBpm = cBpm;
        rGenre = cGenre;
        rKey = cKey;
    } else {
        QMutexLocker lock(&reference->mutex);
        rBpm = reference->columns[Bpm];
        rGenre = reference->columns[Genre];
        rKey = reference->columns[Key];
    }
    int score = 0;
    const float cb = bpmOf(cBpm);
    const float rb = bpmOf(rBpm);
    // The range is taken from the reference: at 120 it accepts 90 to 150 for one point, while a
    // reference of 90 stops at 112.5 and gives 120 nothing.
    if (cb == rb)
        score += 2;
    else if (rb != 0.0f && rb * 0.75f <= cb && cb <= rb * 1.25f)
        score += 1;
    if (cGenre == rGenre || CompareGenres(rGenre, cGenre))
        score += 1;
    // Empty keys read as 0 (A major). Equal key numbers match whatever they are; only the
    // numbers 0 to 23 have keys they mix with.
    const int ck = intOf(cKey);
    const int rk = intOf(rKey);
    // rk indexes matching_keys, so a number outside the table must not get past this test.
    const bool keys = ck >= 0 && ck < kKeyCount && rk >= 0 && rk < kKeyCount;
    if (ck == rk) {
        score += 2;
    } else if (keys) {
        // With reference key 0 the row is "0 5 7 14 16 21": candidate 7 earns one point, candidate
        // 1 none.
        const QStringList keys = QString::fromLatin1(dj::matching_keys[rk]).split(QLatin1Char(' '));
        for (const QString& k : keys)
            if (k.toInt() == ck) {
                score += 1;
                break;
            }
    }
    return score;
}

void SearchTableModel::SmartAdvise(const QString& path, dj::UIChannelIdEnum channel)
{
    if (channel == 2)
        m_deckTrackPaths[1] = path;
    else if (channel == 1)
        m_deckTrackPaths[0] = path;
    // An empty path has cleared its deck's entry above, but the last advice reference and the
    // painted scores stay.
    if (path.isEmpty())
        return;
    m_adviceReference = path;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Match), index(int(m_rows.size()) - 1, Match));
}

// Returns a row number, or -1 for none. The rows advised least often come first, and the match
// score decides among those.
int SearchTableModel::getBestTrackForMix(dj::UIChannelIdEnum channel)
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    QString reference;
    // The new track has to mix with the one on the other deck, so channel 2 looks at deck 1's path
    // and channel 1 at deck 2's.
    if (channel == 2)
        reference = m_deckTrackPaths[0];
    else if (channel == 1)
        reference = m_deckTrackPaths[1];
    else
        reference = m_adviceReference;
    if (reference.isEmpty())
        reference = m_adviceReference;

    const TrackList candidates = m_rows; // the rows the table shows
    if (candidates.isEmpty())
        return -1;
    if (reference.isEmpty())
        return 0;

    struct Candidate {
        TrackPtr track;
        QString path;
        int mixCount;
    };
    QVector<Candidate> all;
    all.reserve(candidates.size());
    // Stays at 100000 when every row is the reference itself; the shortlist is then empty and the
    // result -1.
    int least = 100000;
    for (const TrackPtr& t : candidates) {
        if (!t)
            continue;
        QMutexLocker lock(&t->mutex);
        all.append({t, t->columns[AbsolutePath], t->mixAdviceCount});
        if (t->columns[AbsolutePath] != reference && t->mixAdviceCount < least)
            least = t->mixAdviceCount;
    }
    // Holds pointers into `all`, which must not grow from here on.
    QVector<const Candidate*> shortlist;
    for (const Candidate& c : all)
        if (c.mixCount == least && c.path != reference)
            shortlist.append(&c);
    const TrackPtr referenceTrack = db->m_allTracksValue(reference);
    if (referenceTrack) {
        QMutexLocker lock(&referenceTrack->mutex);
        // Puts the reference behind the rows still at the lowest count: with least 0 and its own
        // count 0 it becomes 1, and it is passed over while others are at 0.
        if (referenceTrack->mixAdviceCount <= least)
            ++referenceTrack->mixAdviceCount;
    }
    if (shortlist.isEmpty())
        return -1;
    const Candidate* chosen = shortlist.first();
    if (referenceTrack) {
        int best = -1;
        for (const Candidate* c : shortlist) {
            const int score = getMatchScore(c->track, referenceTrack);
            // Strictly greater, so the earliest row wins a tie; starting from -1 lets a score of 0
            // be chosen too.
            if (score > best) {
                best = score;
                chosen = c;
            }
        }
    }
    // A track whose file is gone is still returned this time, but its raised count lets the others
    // go first on the next call.
    if (!QFileInfo::exists(chosen->path)) {
        QMutexLocker lock(&chosen->track->mutex);
        ++chosen->track->mixAdviceCount;
    }
    // Searched from the bottom, so a path on several rows gives its last row.
    for (int r = int(candidates.size()) - 1; r >= 0; --r)
        if (candidates.at(r) && columnOf(candidates.at(r), AbsolutePath) == chosen->path)
            return r;
    return -1;
}

} // namespace dbase
} // namespace dj
