/*
 * Searches tracks by text, numbers and key, and returns the hits with their total playing time.
 * TrackMatcher parses the search text once and tests a record directly; TrackSearchIndex keeps
 * case-folded copies of the fields in one text block, with one slot per path, and scans those.
 * Changes only mark slots dirty, and the next search rereads them in refreshDirty before it scans.
 * m_mutex guards the index and each record has its own mutex; the index's lock is released before
 * a record's is taken. walk does the same search on a list without the index.
 */
#include "dbase/TrackSearch.h"

#include "app/nametables.h"
#include "dbase/in_parts.h"
#include "dbase/track_values.h"

#include <QMutexLocker>
#include <QThread>
#include <QtConcurrent>

#include <cmath>
#include <cstring>
#include <limits>

namespace dj {
namespace dbase {

namespace {

// Decides for the direct test: foldedText works unit by unit and leaves surrogate pairs unfolded,
// so the folded copies cannot answer such a text without regard to case.
bool hasSurrogates(QStringView text)
{
    for (QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

// The result is a view into path, which must outlive it. Without a slash, lastIndexOf gives -1 and
// mid(0) the whole text; "/a/b.mp3" gives "b.mp3".
QStringView fileNameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return QStringView(path).mid(slash + 1);
}

// The whole part of a Bpm text as the search compares it; false for a value that has none.
bool bpmWholeOf(const QString& text, long long& whole)
{
    bool ok = false;
    const float v = text.toFloat(&ok);
    // Text that is no number counts as 0, while infinity, nan and values beyond 1e15 are turned
    // away, which keeps the cast below within range. "128.9" gives 128.
    const double d = ok ? double(v) : 0.0;
    if (!std::isfinite(d) || std::fabs(d) > 1e15)
        return false;
    whole = static_cast<long long>(std::trunc(d));
    return true;
}

bool containsUnits(const char16_t* hay, int hayLength, const char16_t* needle, int n)
{
    if (n == 0)
        return true;
    const char16_t first = needle[0];
    // A needle longer than the field skips the loop; one of 3 units in a field of 5 is tried at 0,
    // 1 and 2.
    for (int i = 0; i + n <= hayLength; ++i)
        if (hay[i] == first && std::memcmp(hay + i + 1, needle + 1, size_t(n - 1) * sizeof(char16_t)) == 0)
            return true;
    return false;
}

} // namespace

// Each unit yields one unit, so the length stays the same and the results can be compared by
// memory. Search text and fields must both pass through here, or texts that differ only in case
// would not match.
QString foldedText(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Surrogates stay as they are: a search text with surrogates is tested directly.
        o[i] = QChar::isSurrogate(c) ? QChar(c) : QChar(QChar::toCaseFolded(c));
    }
    return out;
}

// ----- TrackMatcher ---------------------------------------------------------------------------

TrackMatcher::TrackMatcher(const QString& text, int mask)
    : m_text(text)
    , m_mask(mask & 0x7FF)
{
    // The text is parsed once here and then compared with many records. As a tempo "128.7" keeps
    // its whole part 128, so it also finds a record at 128.2; a text that is no number switches
    // the BPM test off.
    const double b = text.toDouble(&m_bpmOk);
    m_bpmOk = m_bpmOk && std::isfinite(b) && std::fabs(b) < 1e15;
    m_bpmWhole = m_bpmOk ? static_cast<long long>(std::trunc(b)) : 0;
    m_number = text.toInt(&m_numberOk, 10);
    // Bit k stands for key k, so one text can name several keys and a record is tested with one
    // shift. k must stay below the width of unsigned.
    for (int k = 0; k < kKeyCount; ++k)
        if (QLatin1String(dj::key_name[k]).contains(text, Qt::CaseInsensitive))
            m_keyMask |= 1u << k;
    m_folded = foldedText(text);
}

bool TrackMatcher::contains(QStringView field) const
{
    return field.contains(m_text, Qt::CaseInsensitive);
}

bool TrackMatcher::matchesBeforeBpm(const Track& t) const
{
    const QVector<QString>& c = t.columns;
    if ((m_mask & 0x001) && contains(c[Title]))
        return true;
    if ((m_mask & 0x002) && contains(c[Artist]))
        return true;
    if ((m_mask & 0x004) && contains(fileNameOf(c[AbsolutePath])))
        return true;
    if ((m_mask & 0x008) && contains(c[Album]))
        return true;
    if ((m_mask & 0x010) && contains(c[Genre]))
        return true;
    // The year is matched from its start: "199" finds 1994, "94" does not.
    return (m_mask & 0x020) && c[Year].startsWith(m_text, Qt::CaseInsensitive);
}

bool TrackMatcher::matches(const Track& t) const
{
    // Reads the record without locking it; recordMatches holds the record's mutex around the call.
    const QVector<QString>& c = t.columns;
    if (matchesBeforeBpm(t))
        return true;
    if ((m_mask & 0x040) && m_bpmOk) {
        long long whole = 0;
        if (bpmWholeOf(c[Bpm], whole) && whole == m_bpmWhole)
            return true;
    }
    if ((m_mask & 0x080) && contains(c[Comment]))
        return true;
    if ((m_mask & 0x100) && contains(c[AlbumArtist]))
        return true;
    if ((m_mask & 0x200) && m_numberOk && t.getTrackNumber() == m_number)
        return true;
    if (m_mask & 0x400) {
        // A negative number is ruled out first, since it cannot serve as a shift count.
        const int key = keyNumberOf(c[Key]);
        if (key >= 0 && (m_keyMask >> key & 1u))
            return true;
    }
    return false;
}

// ----- TrackSearchIndex -----------------------------------------------------------------------

struct TrackSearchIndex::Fields {
    // Indexed by the F constants. store writes the texts in this order and slotMatches finds them
    // again by adding up lengths, so the two must agree.
    QString folded[kFieldCount];
    long long bpmWhole = 0;
    bool bpmFinite = false;
    int trackNumber = 0;
    int key = -1;
    int seconds = 0;
};

TrackSearchIndex::TrackSearchIndex() = default;
TrackSearchIndex::~TrackSearchIndex() = default;

// Copies the columns while the record is locked and folds them afterwards. Copying a QString only
// shares its data, so the record is held briefly.
TrackSearchIndex::Fields TrackSearchIndex::read(const TrackPtr& track)
{
    QString title, artist, path, album, genre, comment, albumArtist, year, bpm, length, key;
    int number = 0;
    {
        QMutexLocker lock(&track->mutex);
        const QVector<QString>& c = track->columns;
        title = c[Title];
        artist = c[Artist];
        path = c[AbsolutePath];
        album = c[Album];
        genre = c[Genre];
        comment = c[Comment];
        albumArtist = c[AlbumArtist];
        year = c[Year];
        bpm = c[Bpm];
        length = c[Length];
        key = c[Key];
        number = track->getTrackNumber();
    }
    Fields f;
    f.folded[FTitle] = foldedText(title);
    f.folded[FArtist] = foldedText(artist);
    f.folded[FFileName] = foldedText(fileNameOf(path));
    f.folded[FAlbum] = foldedText(album);
    f.folded[FGenre] = foldedText(genre);
    f.folded[FComment] = foldedText(comment);
    f.folded[FAlbumArtist] = foldedText(albumArtist);
    f.folded[FYear] = foldedText(year);
    f.bpmFinite = bpmWholeOf(bpm, f.bpmWhole);
    f.trackNumber = number;
    f.key = keyNumberOf(key);
    f.seconds = lengthSeconds(length);
    return f;
}

void TrackSearchIndex::store(Slot& slot, const Fields& f)
{
    for (int k = 0; k < kFieldCount; ++k)
        m_deadText += slot.length[k];
    // The texts are appended back to back under one offset: lengths 5 and 3 at offset 100 put the
    // third field at 108. The slot's former text stays in the block, counted as dead.
    slot.offset = m_text.size();
    for (int k = 0; k < kFieldCount; ++k) {
        const QString& s = f.folded[k];
        slot.length[k] = int(s.size());
        const qsizetype at = m_text.size();
        m_text.resize(at + s.size());
        std::memcpy(m_text.data() + at, s.constData(), size_t(s.size()) * sizeof(char16_t));
    }
    slot.bpmWhole = f.bpmWhole;
    slot.bpmFinite = f.bpmFinite;
    slot.trackNumber = f.trackNumber;
    slot.key = f.key;
    slot.seconds = f.seconds;
    slot.dirty = false;
}

int TrackSearchIndex::newSlot(const QString& path, const TrackPtr& track)
{
    const int s = int(m_slots.size());
    Slot slot;
    slot.track = track;
    slot.path = path;
    slot.alive = true;
    m_slots.append(slot);
    m_slotOfPath.insert(path, s);
    m_slotsOfTrack.insert(track.data(), s);
    m_dirty.insert(s);
    return s;
}

void TrackSearchIndex::kill(int s)
{
    // The slot is emptied but stays in m_slots, so the numbers of the other slots remain valid
    // until a compaction.
    Slot& slot = m_slots[s];
    if (!slot.alive)
        return;
    for (int k = 0; k < kFieldCount; ++k)
        m_deadText += slot.length[k];
    // Must come before the slot is reset, which wipes the track and path needed here. The slot
    // number is given too, because one record may be listed under several paths.
    m_slotsOfTrack.remove(slot.track.data(), s);
    auto it = m_slotOfPath.find(slot.path);
    if (it != m_slotOfPath.end() && it.value() == s)
        m_slotOfPath.erase(it);
    m_dirty.remove(s);
    slot = Slot();
    ++m_dead;
}

void TrackSearchIndex::insert(const QString& path, const TrackPtr& track)
{
    QMutexLocker lock(&m_mutex);
    const int s = m_slotOfPath.value(path, -1);
    // The same record again keeps its slot and is only marked. The new version makes a
    // refreshDirty that is reading the record at this moment discard what it read.
    if (s >= 0 && m_slots[s].track == track) {
        m_slots[s].dirty = true;
        ++m_slots[s].version;
        m_dirty.insert(s);
        return;
    }
    if (s >= 0)
        kill(s);
    if (track)
        newSlot(path, track);
    compactIfWasteful();
}

void TrackSearchIndex::remove(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    const int s = m_slotOfPath.value(path, -1);
    if (s >= 0)
        kill(s);
    compactIfWasteful();
}

void TrackSearchIndex::clear()
{
    QMutexLocker lock(&m_mutex);
    // Makes slotsOf drop its cached slot numbers, which no longer fit.
    ++m_compactions;
    m_slots.clear();
    m_text.clear();
    m_text.squeeze();
    m_deadText = 0;
    m_slotOfPath.clear();
    m_slotsOfTrack.clear();
    m_dirty.clear();
    m_dead = 0;
}

void TrackSearchIndex::reset(const QHash<QString, TrackPtr>& map)
{
    // clear locks m_mutex itself, so it runs before the lock is taken here.
    clear();
    QMutexLocker lock(&m_mutex);
    m_slots.reserve(map.size());
    m_slotOfPath.reserve(map.size());
    m_slotsOfTrack.reserve(map.size());
    m_dirty.reserve(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (it.value())
            newSlot(it.key(), it.value());
}

void TrackSearchIndex::touch(const Track* track)
{
    QMutexLocker lock(&m_mutex);
    // One record can have several slots, and entries with equal keys lie next to each other, so
    // the loop ends at the first other key. The pointer serves as a key only and is not followed.
    for (auto it = m_slotsOfTrack.constFind(track); it != m_slotsOfTrack.constEnd() && it.key() == track; ++it) {
        Slot& slot = m_slots[it.value()];
        slot.dirty = true;
        ++slot.version;
        m_dirty.insert(it.value());
    }
}

int TrackSearchIndex::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_slots.size()) - m_dead;
}

void TrackSearchIndex::compactIfWasteful()
{
    // Both a floor and a share must be passed: 5000 dead of 9000 slots leads to a compaction, 5000
    // of 12000 does not. For text the floor is 1 << 20 units, again with more than half dead. Slot
    // numbers and references become void here, so the callers do this last, with m_mutex held.
    const bool manyDead = m_dead > 4096 && m_dead * 2 > m_slots.size();
    const bool muchText = m_deadText > (1 << 20) && m_deadText * 2 > m_text.size();
    if (!manyDead && !muchText)
        return;
    QVector<Slot> live;
    live.reserve(m_slots.size() - m_dead);
    QVector<char16_t> text;
    text.reserve(m_text.size() - m_deadText);
    QSet<int> dirty;
    for (int s = 0; s < m_slots.size(); ++s) {
        Slot slot = m_slots.at(s);
        if (!slot.alive)
            continue;
        const qsizetype from = slot.offset;
        qsizetype n = 0;
        for (int k = 0; k < kFieldCount; ++k)
            n += slot.length[k];
        slot.offset = text.size();
        text.resize(slot.offset + n);
        std::memcpy(text.data() + slot.offset, m_text.constData() + from, size_t(n) * sizeof(char16_t));
        // Slot numbers change, so the dirty set is translated: live.size() is the number this slot
        // is about to get.
        if (m_dirty.contains(s))
            dirty.insert(int(live.size()));
        live.append(slot);
    }
    m_slots = live;
    m_text = text;
    m_deadText = 0;
    m_dead = 0;
    m_dirty = dirty;
    ++m_compactions;
    m_slotOfPath.clear();
    m_slotsOfTrack.clear();
    for (int s = 0; s < m_slots.size(); ++s) {
        m_slotOfPath.insert(m_slots.at(s).path, s);
        m_slotsOfTrack.insert(m_slots.at(s).track.data(), s);
    }
}

void TrackSearchIndex::refreshDirty()
{
    // Three steps: note the dirty slots with version and record under the lock, read the records
    // without it, then store under the lock what still fits. tracks also keeps the records alive
    // meanwhile.
    QVector<int> pending;
    QVector<quint32> versions;
    TrackList tracks;
    {
        QMutexLocker lock(&m_mutex);
        if (m_dirty.isEmpty())
            return;
        pending.reserve(m_dirty.size());
        for (int s : std::as_const(m_dirty)) {
            pending.append(s);
            versions.append(m_slots.at(s).version);
            tracks.append(m_slots.at(s).track);
        }
    }
    // The records are read without the index's lock (each under its own).
    QVector<Fields> fields(tracks.size());
    inParts(tracks.size(), [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            fields[i] = read(tracks.at(i));
    });
    QMutexLocker lock(&m_mutex);
    // The text block grows once by what is stored, not by doubling as it fills.
    qsizetype total = 0;
    for (const Fields& f : std::as_const(fields))
        for (int k = 0; k < kFieldCount; ++k)
            total += f.folded[k].size();
    if (m_text.capacity() < m_text.size() + total)
        m_text.reserve(m_text.size() + total);
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const int s = pending.at(i);
        // The slots may have been cleared or compacted during the reading, so an old number can
        // lie past the end.
        if (s >= m_slots.size())
            continue;
        Slot& slot = m_slots[s];
        // A slot changed, killed or moved since it was read waits for the next search.
        if (!slot.alive || slot.version != versions.at(i) || slot.track != tracks.at(i))
            continue;
        store(slot, fields.at(i));
        m_dirty.remove(s);
    }
    compactIfWasteful();
}

// Applies the rules of TrackMatcher::matches to the stored copies, so a change to one rule belongs
// in both. folded must be foldedText of the matcher's own text.
bool TrackSearchIndex::slotMatches(const Slot& slot, const TrackMatcher& m, QStringView folded) const
{
    const int mask = m.mask();
    const char16_t* base = m_text.constData() + slot.offset;
    const char16_t* needle = reinterpret_cast<const char16_t*>(folded.utf16());
    const int n = int(folded.size());
    int start[kFieldCount];
    int at = 0;
    // Works out where each field starts from the lengths: 5, 3 and 7 give 0, 5 and 8.
    for (int k = 0; k < kFieldCount; ++k) {
        start[k] = at;
        at += slot.length[k];
    }
    // Searched field by field, so a hit cannot run across two neighbours: "ab" next to "cd" does
    // not match "bc".
    auto has = [&](int field) { return containsUnits(base + start[field], slot.length[field], needle, n); };
    if ((mask & 0x001) && has(FTitle))
        return true;
    if ((mask & 0x002) && has(FArtist))
        return true;
    if ((mask & 0x004) && has(FFileName))
        return true;
    if ((mask & 0x008) && has(FAlbum))
        return true;
    if ((mask & 0x010) && has(FGenre))
        return true;
    // The length is tested first, or memcmp could read on into the next field's text.
    if ((mask & 0x020) && slot.length[FYear] >= n
        && std::memcmp(base + start[FYear], needle, size_t(n) * sizeof(char16_t)) == 0)
        return true;
    if ((mask & 0x040) && m.bpmOk() && slot.bpmFinite && slot.bpmWhole == m.bpmWhole())
        return true;
    if ((mask & 0x080) && has(FComment))
        return true;
    if ((mask & 0x100) && has(FAlbumArtist))
        return true;
    if ((mask & 0x200) && m.numberOk() && slot.trackNumber == m.number())
        return true;
    if ((mask & 0x400) && slot.key >= 0 && (m.keyMask() >> slot.key & 1u))
        return true;
    return false;
}

namespace {

bool recordMatches(const TrackPtr& t, const TrackMatcher& m, int* seconds)
{
    // Held over both the match and the length, so they come from the same state of the record.
    // seconds is written on a hit only.
    QMutexLocker lock(&t->mutex);
    if (!m.matches(*t))
        return false;
    *seconds = lengthSeconds(t->columns[Length]);
    return true;
}

} // namespace

// Copies the tracks at the given positions into `out`, after what it holds. Copying
// shared records touches each record's reference count, so long lists are filled on
// several threads.
template <typename Source>
void appendInParts(TrackList& out, const QVector<int>& positions, Source source)
{
    const qsizetype base = out.size();
    // Sized first, so that dst stays valid and each thread writes only its own elements. source is
    // called from several threads.
    out.resize(base + positions.size());
    TrackPtr* dst = out.data() + base;
    inParts(positions.size(), [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            dst[i] = source(positions.at(i));
    });
}

// Appends the list's entries at the hit positions; every entry a hit: the hits are the list
// itself, shared.
static void appendListHits(TrackList& out, const TrackList& list, const QVector<int>& hits)
{
    if (out.isEmpty() && hits.size() == list.size())
        out = list;
    else
        appendInParts(out, hits, [&](int i) { return list.at(i); });
}

qint64 TrackSearchIndex::walk(const TrackList& list, const TrackMatcher& m, TrackList& out)
{
    if (m.mask() == 0)
        return 0;
    const qsizetype n = list.size();
    QVector<int> seconds(n, -1); // -1: no hit
    inParts(n, [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            int sec = 0;
            if (list.at(i) && recordMatches(list.at(i), m, &sec))
                seconds[i] = sec;
        }
    });
    qint64 total = 0;
    QVector<int> hits;
    // Gathered on one thread and in order, so the hits keep the order of the list.
    for (qsizetype i = 0; i < n; ++i)
        if (seconds.at(i) >= 0) {
            hits.append(int(i));
            total += seconds.at(i);
        }
    appendListHits(out, list, hits);
    return total;
}

QVector<char> TrackSearchIndex::scan(const TrackMatcher& m, const QString& folded, bool direct) const
{
    const qsizetype n = m_slots.size();
    // 0 is a dead slot or no hit, 1 a hit, 2 a record that must itself be tested. The caller holds
    // m_mutex while the threads read the slots.
    QVector<char> marks(n, 0);
    inParts(n, [&](qsizetype from, qsizetype to) {
        for (qsizetype s = from; s < to; ++s) {
            const Slot& slot = m_slots.at(s);
            if (!slot.alive)
                continue;
            if (direct || slot.dirty)
                marks[s] = 2;
            else if (slotMatches(slot, m, folded))
                marks[s] = 1;
        }
    });
    return marks;
}

const QVector<int>& TrackSearchIndex::slotsOf(const TrackList& list)
{
    // Slot numbers are kept for the next search of the same list, told by data address, size and
    // compaction count. The cache may lag behind: a record added since stays at -1, and a killed
    // slot has lost its record. searchIn compares the record in the slot with the list's and tests
    // such entries directly.
    if (m_listData == list.constData() && m_listSize == list.size() && m_listCompactions == m_compactions)
        return m_listSlots;
    m_listSlots.resize(list.size());
    inParts(list.size(), [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const auto it = m_slotsOfTrack.constFind(list.at(i).data());
            m_listSlots[i] = it == m_slotsOfTrack.constEnd() ? -1 : it.value();
        }
    });
    m_listData = list.constData();
    m_listSize = list.size();
    m_listCompactions = m_compactions;
    return m_listSlots;
}

// Both searches test the folded copies under the index's lock; records the index could
// not read yet (and every record for a search text with surrogates) are tested after the
// lock is released, each under its own lock, so that the index's lock is never held while
// waiting for a record.
qint64 TrackSearchIndex::search(const TrackMatcher& m, TrackList& out)
{
    if (m.mask() == 0)
        return 0;
    refreshDirty();
    const QString folded = foldedText(m.text());
    const bool direct = hasSurrogates(m.text());
    TrackList later;
    qint64 total = 0;
    {
        QMutexLocker lock(&m_mutex);
        const QVector<char> marks = scan(m, folded, direct);
        QVector<int> hits;
        for (qsizetype s = 0; s < marks.size(); ++s) {
            if (marks.at(s) == 1) {
                hits.append(int(s));
                total += m_slots.at(s).seconds;
            } else if (marks.at(s) == 2) {
                later.append(m_slots.at(s).track);
            }
        }
        // Done under the lock because it reads m_slots. Hits come in slot order, followed by the
        // records tested directly.
        appendInParts(out, hits, [&](int s) { return m_slots.at(s).track; });
    }
    for (const TrackPtr& t : std::as_const(later)) {
        int sec = 0;
        if (recordMatches(t, m, &sec)) {
            out.append(t);
            total += sec;
        }
    }
    return total;
}

qint64 TrackSearchIndex::searchIn(const TrackList& list, const TrackMatcher& m, TrackList& out)
{
    if (m.mask() == 0)
        return 0;
    refreshDirty();
    const QString folded = foldedText(m.text());
    const bool direct = hasSurrogates(m.text());
    const qsizetype n = list.size();
    // 1 hit, 2 tested directly, 0 no hit; for each list entry.
    QVector<char> marks(n, 0);
    QVector<int> seconds(n, 0);
    {
        QMutexLocker lock(&m_mutex);
        // Scans the slots once and then looks up each entry's mark, so a record that occurs twice
        // in the list is not matched twice in the index.
        const QVector<char> slotMarks = scan(m, folded, direct);
        const QVector<int>& slots_ = slotsOf(list);
        inParts(n, [&](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                const int s = slots_.at(i);
                // An entry whose slot went to another record is tested directly.
                if (s < 0 || m_slots.at(s).track.data() != list.at(i).data()) {
                    marks[i] = list.at(i) ? 2 : 0;
                    continue;
                }
                marks[i] = slotMarks.at(s);
                if (marks[i] == 1)
                    seconds[i] = m_slots.at(s).seconds;
            }
        });
    }
    qint64 total = 0;
    QVector<int> hits;
    for (qsizetype i = 0; i < n; ++i) {
        // Tested here, with m_mutex released and in list order; a hit becomes 1 so that the block
        // below counts it like the others.
        if (marks.at(i) == 2) {
            int sec = 0;
            if (!recordMatches(list.at(i), m, &sec))
                continue;
            seconds[i] = sec;
            marks[i] = 1;
        }
        if (marks.at(i) == 1) {
            hits.append(int(i));
            total += seconds.at(i);
        }
    }
    appendListHits(out, list, hits);
    return total;
}

} // namespace dbase
} // namespace dj
