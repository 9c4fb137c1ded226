#pragma once
// The library's text search: the field tests of one search (TrackMatcher), and the index
// that answers them for the whole in-memory library without walking its records
// (TrackSearchIndex).
//
// The field mask follows the browser's search options: 0x1 Title, 0x2 Artist, 0x4 the file
// name of the Absolute Path, 0x8 Album, 0x10 Genre (each: contains the text, ignoring
// case), 0x20 Year (begins with the text), 0x40 Bpm (whole parts equal), 0x80 Comment,
// 0x100 Album Artist (contains), 0x200 Tracknumber (equal), 0x400 Key (the key's name
// contains the text). A track is a hit when one selected test succeeds.
//
// The index keeps, for every record of the library's map, the search fields in case-folded
// form side by side in memory, so a search reads one contiguous block instead of every
// record. It mirrors the map: the library tells it every insertion and removal, and every
// change of a record's searched columns (touch); changed records are read again before
// the next search. Any thread may call it.

#include "app/Track.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVector>

namespace dj {
namespace dbase {

class TrackMatcher {
public:
    TrackMatcher(const QString& text, int mask);

    int mask() const { return m_mask; }
    // The field tests on the record's texts, in bit order. The caller holds the record's
    // lock (or owns the record alone).
    bool matches(const Track& track) const;
    // The tests before the tempo's (title to year): a record one of them finds never
    // reaches the tempo test.
    bool matchesBeforeBpm(const Track& track) const;

    // Parts of the search that the index uses.
    const QString& text() const { return m_text; }
    bool bpmOk() const { return m_bpmOk; }
    long long bpmWhole() const { return m_bpmWhole; }
    bool numberOk() const { return m_numberOk; }
    int number() const { return m_number; }
    // Bit k set when the name of key k contains the text.
    quint32 keyMask() const { return m_keyMask; }

private:
    bool contains(QStringView field) const;

    QString m_text;
    int m_mask = 0;
    bool m_bpmOk = false;
    long long m_bpmWhole = 0;
    bool m_numberOk = false;
    int m_number = 0;
    quint32 m_keyMask = 0;
    QString m_folded;
};

// The text in case-folded form, character by character as Qt's case-insensitive
// comparisons fold it.
QString foldedText(QStringView text);

class TrackSearchIndex {
public:
    TrackSearchIndex();
    ~TrackSearchIndex();
    TrackSearchIndex(const TrackSearchIndex&) = delete;
    TrackSearchIndex& operator=(const TrackSearchIndex&) = delete;

    // Mirrors of the map's changes.
    void insert(const QString& path, const TrackPtr& track);
    void remove(const QString& path);
    void clear();
    // Takes the whole map at once (after a load); its records are read at the next search.
    void reset(const QHash<QString, TrackPtr>& map);
    // A record's searched columns changed.
    void touch(const Track* track);

    // Appends the hits among the indexed records to `out` (in no set order) and returns
    // the total of their lengths in whole seconds.
    qint64 search(const TrackMatcher& matcher, TrackList& out);
    // Appends the hits among the list's entries to `out`, in list order, and returns their
    // total length in whole seconds. Entries the index does not hold are tested directly.
    qint64 searchIn(const TrackList& list, const TrackMatcher& matcher, TrackList& out);

    int size() const;
    // Reads the records the index has not read yet (a search does it too).
    void prepare() { refreshDirty(); }

    // The search without an index: every entry of the list tested under its own lock.
    // Appends the hits in list order and returns their total length in whole seconds.
    static qint64 walk(const TrackList& list, const TrackMatcher& matcher, TrackList& out);

private:
    // The folded texts of a slot, in this order, in m_text from its offset on.
    enum FieldIndex { FTitle, FArtist, FFileName, FAlbum, FGenre, FComment, FAlbumArtist, FYear, kFieldCount };
    struct Slot {
        TrackPtr track;
        QString path;
        bool alive = false;
        bool dirty = true;
        quint32 version = 0;
        qsizetype offset = 0;
        int length[kFieldCount] = {};
        long long bpmWhole = 0;
        bool bpmFinite = false;
        int trackNumber = 0;
        int key = -1;
        int seconds = 0;
    };
    struct Fields;
    static Fields read(const TrackPtr& track);
    void store(Slot& slot, const Fields& fields);
    void refreshDirty();
    int newSlot(const QString& path, const TrackPtr& track);
    void kill(int slot);
    void compactIfWasteful();
    bool slotMatches(const Slot& slot, const TrackMatcher& matcher, QStringView folded) const;
    // Marks the slots that match (1), need a direct test (2) or do not match (0).
    QVector<char> scan(const TrackMatcher& matcher, const QString& folded, bool direct) const;
    // The slot of each list entry (-1 when the index holds none), kept for the last list.
    const QVector<int>& slotsOf(const TrackList& list);

    mutable QMutex m_mutex;
    QVector<Slot> m_slots;
    QVector<char16_t> m_text;             // the folded fields of every slot
    qsizetype m_deadText = 0;             // text of dead slots and of older versions
    QHash<QString, int> m_slotOfPath;
    QMultiHash<const Track*, int> m_slotsOfTrack;
    QSet<int> m_dirty;
    int m_dead = 0;
    quint64 m_compactions = 0;
    // The slots of the entries of the list searched last (a table searched keystroke after
    // keystroke), and what identifies that list.
    QVector<int> m_listSlots;
    const void* m_listData = nullptr;
    qsizetype m_listSize = -1;
    quint64 m_listCompactions = 0;
};

} // namespace dbase
} // namespace dj
