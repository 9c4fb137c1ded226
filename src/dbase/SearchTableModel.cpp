// The track table model: the model contract, the cells, the header, the totals and the
// notices to the views.

#include "dbase/SearchTableModel.h"

#include "app/app_settings.h"
#include "app/nametables.h"
#include "dbase/CoverImageManager.h"
#include "dbase/TrackItemPainter.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/track_values.h"
#include "dbase/display_text.h"
#include "dbase/workers/ScanTracksFolderWorker.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDebug>

namespace dj {
namespace dbase {

namespace {
// Feeds the views from m_rows, a snapshot of either the shared current table list or the search
// hits, which showRows replaces inside a model reset. The current list lives in the library's
// store, and a static record beside it remembers which playlist file it came from, so lists have
// to be stored through storeCurrentList to keep that link. Cell texts are copied from a record
// under its mutex and turned into display values after the lock is released. Match scores and
// covers are obtained on demand as cells are asked for, and a cover that arrives later repaints
// its cell.
const QSize kCoverSize(100, 20);

// The playlist file the current table list holds the entries of, with the very list it was
// given for: a list stored by anything else is no playlist's.
struct ListSource {
    // Holding the list itself keeps its data block alive, so isSharedWith cannot mistake a new
    // list at a reused address for this one.
    TrackList list;
    QString file;
};

// One record for all track tables, just as the list in the store is common to them.
ListSource& listSource()
{
    static ListSource source;
    return source;
}

} // namespace

SearchTableModel::SearchTableModel(QObject* parent, int channel)
    : QAbstractItemModel(parent)
    , m_channel(channel)
{
    // The types are registered before the connection below and before any cell is asked for.
    registerTrackTypes();
    TrackItemPainter::registerType();
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    connect(db, &VPlaylistDatabase::updateCoverForTrack, this, &SearchTableModel::updateCoverForTrack);
    m_rows = currentList();
}

SearchTableModel::~SearchTableModel()
{
    // Needs the worker's full type, hence its include; deleting a null pointer does nothing, so a
    // table without a worker ends here as well.
    delete m_scanWorker;
    m_scanWorker = nullptr;
}

// ----- lists and notices ---------------------------------------------------------------------

TrackList SearchTableModel::currentList() const
{
    // Gives an empty list when nothing has been stored yet, without adding an entry to the store.
    return VPlaylistDatabase::getInstance()->m_playlistTracks.value(0);
}

TrackList SearchTableModel::shownList() const
{
    return inSearchMode() ? m_searchTracks : currentList();
}

void SearchTableModel::listChanged()
{
    // The row lookup is only marked stale, to be rebuilt when next needed. Whatever changes m_rows
    // has to call this, or the lookup would give rows of the old list.
    m_rowOfTrackValid = false;
}

void SearchTableModel::showRows(const TrackList& rows)
{
    beginResetModel();
    m_rows = rows;
    // Search hits are a list of their own, so showing them leaves m_rowsPlaylist as it was.
    if (rows.isSharedWith(currentList()))
        m_rowsPlaylist = currentListPlaylist();
    // Comes before endResetModel because the views may read the model again as soon as that signal
    // goes out.
    listChanged();
    endResetModel();
}

void SearchTableModel::announceLayout()
{
    // Nothing moves between the two signals, so persistent indexes keep their row numbers and do
    // not follow their tracks.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void SearchTableModel::storeCurrentList(const TrackList& list, const QString& playlistFile)
{
    // Both places receive the same list and so share its data, which is what currentListPlaylist
    // tests. Storing in only one of them would lose the link to the playlist file. No view is told
    // here.
    VPlaylistDatabase::getInstance()->m_playlistTracks.insert(0, list);
    listSource() = {list, playlistFile};
}

QString SearchTableModel::currentListPlaylist()
{
    const ListSource& source = listSource();
    // Changing the stored list in place can detach it from the remembered copy, and the answer is
    // then empty. An edited playlist therefore has to be stored again together with its file name.
    if (source.file.isEmpty() || !VPlaylistDatabase::getInstance()->m_playlistTracks.value(0).isSharedWith(source.list))
        return QString();
    return source.file;
}

void SearchTableModel::setCurrentList(const TrackList& list, const QString& playlistFile)
{
    // Stored before showRows runs, since that compares its rows with the stored list to find their
    // playlist file. In search mode the views keep showing the hits.
    storeCurrentList(list, playlistFile);
    listChanged();
    if (!inSearchMode())
        showRows(list);
}

bool SearchTableModel::storePlaylist(const QString& path)
{
    const QString source = currentListPlaylist();
    if (!VPlaylistDatabase::samePlaylistFile(source, path))
        return false;
    return VPlaylistDatabase::getInstance()->UpdatePlaylist(source, 0);
}

bool SearchTableModel::storeCurrentPlaylist()
{
    return storePlaylist(VPlaylistDatabase::getInstance()->currentPlaylist());
}

void SearchTableModel::automixFollow()
{
    VPlaylistDatabase::getInstance()->UpdateAutomixTracks(0);
}

TrackPtr SearchTableModel::trackAt(int row) const
{
    // Reads m_rows and not shownList, so a row number from a view names the track that view shows,
    // even when another table has stored a new list since.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : TrackPtr();
}

// ----- the model contract ----------------------------------------------------------------

QModelIndex SearchTableModel::index(int row, int column, const QModelIndex& parent) const
{
    // Row -1 gets an index that carries its column although isValid() is false for it, so flags
    // and data treat it as no cell.
    if (row == -1 && column >= 0)
        return createIndex(-1, column, quintptr(-1));
    // Checks the row and column against rowCount and columnCount, which are 0 under a valid
    // parent, so cells have no children.
    if (hasIndex(row, column, parent))
        return createIndex(row, column, quintptr(0));
    return QModelIndex();
}

QModelIndex SearchTableModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int SearchTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SearchTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kTrackColumnCount;
}

Qt::ItemFlags SearchTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
}

// Scores are worked out lazily: a new advice reference makes the stored score of a record stale,
// and it is computed again only when its cell is asked for. The record then remembers the
// reference, so later repaints reuse the score. A stored "3" shows as "60%"; a score outside 0 to
// 5 gives a null text, which data turns into no value. Without a known reference the stored score
// is shown as it is.
QString SearchTableModel::matchText(const TrackPtr& track) const
{
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const TrackPtr reference = m_adviceReference.isEmpty() ? TrackPtr() : db->m_allTracksValue(m_adviceReference);
    QString stored;
    bool rescore = false;
    {
        QMutexLocker lock(&track->mutex);
        rescore = reference && track->matchReference != m_adviceReference;
        stored = track->columns[Match];
    }
    if (rescore) {
        // Computed with no lock held, so getMatchScore is free to lock either record; the lock is
        // taken again just to store the result.
        stored = QString::number(getMatchScore(track, reference));
        QMutexLocker lock(&track->mutex);
        track->columns[Match] = stored;
        track->matchReference = m_adviceReference;
    }
    static const char* const texts[6] = {"0%", "20%", "40%", "60%", "80%", "100%"};
    const int score = intOf(stored);
    return score >= 0 && score <= 5 ? QString::fromLatin1(texts[score]) : QString();
}

QVariant SearchTableModel::displayValue(const QString& text, const QString& absolutePath, const TrackPtr& ptr, int row,
                                        int column) const
{
    switch (column) {
    case Bpm: {
        bool ok = false;
        const float v = text.toFloat(&ok);
        // Empty, unreadable and zero tempos show as blank; a tempo of 127.996 shows as "128.00".
        if (text.isEmpty() || !ok || v == 0.0f)
            return QString(QLatin1String(""));
        return QString::asprintf("%.2f", double(v));
    }
    case Length:
        if (text.isEmpty())
            return QString(QLatin1String(""));
        // Fractions of a second are cut off, so "245.9" is formatted as 245 seconds.
        return secToPrettyTime(int(text.toDouble()));
    case Key: {
        if (text.isEmpty())
            return text;
        const int key = keyNumberOf(text);
        if (key < 0)
            return QVariant();
        return QString::fromLatin1(dj::global_settings.tonality_standard_notation ? dj::key_name[key] : dj::open_key_name[key]);
    }
    case Coverimage: {
        const QImage image = dj::CoverImageManager::getInstance()->getImage(text, absolutePath, kCoverSize);
        if (image.isNull()) {
            // Asked for each time the cell is shown without one; the answer repaints it.
            VPlaylistDatabase::getInstance()->ProcessTracksCover(ptr, kCoverSize, QVariant(row));
            // The cell stays without a value for now. The request carried the row number and
            // kCoverSize, which updateCoverForTrack uses to find the cell and to ignore covers of
            // other sizes.
            return QVariant();
        }
        return QVariant::fromValue(TrackItemPainter(image));
    }
    case FileSize:
        // Unreadable text counts as 0, and a negative size is raised to 0 because the unsigned
        // conversion would turn -1 into 18446744073709551615.
        return prettyFilesize((unsigned long long)qMax<qlonglong>(0, text.toLongLong(nullptr, 10)));
    case Rating:
        return QVariant::fromValue(TrackItemPainter(intOf(text), 5, 0, QString(), Qt::black, QString()));
    default:
        return text;
    }
}

QVariant SearchTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0
        || index.row() >= m_rows.size() || index.column() >= kTrackColumnCount)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    // The copied pointer keeps the record alive for the rest of the call, even if the list is
    // replaced.
    const TrackPtr track = m_rows.at(row);
    if (!track)
        return QVariant();
    switch (role) {
    case Qt::DecorationRole: {
        if (column != Genre)
            return QVariant();
        const QString genre = columnOf(track, Genre);
        const auto& colors = VPlaylistDatabase::getInstance()->m_genreColors;
        // A genre without a colour of its own is painted with a transparent one.
        const QColor color = !genre.isEmpty() && colors.contains(genre) ? colors.value(genre) : QColor(Qt::transparent);
        return QVariant::fromValue(TrackItemPainter(0, 5, 0, QString(), color, genre));
    }
    case Qt::SizeHintRole:
        return column == Coverimage ? QVariant(100) : QVariant();
    case Qt::UserRole + 1:
    case Qt::UserRole + 2:
        return columnOf(track, AbsolutePath);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft);
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // Handled before the lock below because matchText locks the record itself, and a QMutex
        // locked twice by one thread would hang.
        if (column == Match) {
            const QString match = matchText(track);
            return match.isNull() ? QVariant() : QVariant(match);
        }
        // Copies of the record's texts, so that no lock is held while asking the cover cache.
        QString text, path;
        {
            QMutexLocker lock(&track->mutex);
            text = track->columns[column];
            if (column == Coverimage)
                path = track->columns[AbsolutePath];
        }
        return displayValue(text, path, track, row, column);
    }
    case Qt::ForegroundRole: {
        QMutexLocker lock(&track->mutex);
        return track->played ? QVariant(QColor(Qt::yellow)) : QVariant();
    }
    case Qt::UserRole:
        return QVariant::fromValue(track);
    default:
        return QVariant();
    }
}

QVariant SearchTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A section beyond the stored column positions falls through to the base class, which shows
    // its number counted from 1, so section 5 reads 6.
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < kTrackColumnCount
        && section < VPlaylistDatabase::getInstance()->m_columnPositions.size())
        return QCoreApplication::translate("ActionString", columnNames.at(section).toUtf8().constData()).toUpper();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft);
    if (role == Qt::ForegroundRole)
        return QBrush(Qt::white, Qt::SolidPattern);
    return QAbstractItemModel::headerData(section, orientation, role);
}

// ----- totals ---------------------------------------------------------------------------------

void SearchTableModel::updateTotalSeconds()
{
    // Counts the current table list even during a search. setCurrentList does not refresh this
    // total, so whoever changes the list has to call this or set the total.
    m_totalSeconds = wholeSecondsInt(currentList());
}

QString SearchTableModel::GetTotalTimeString() const
{
    int count = 0;
    int seconds = 0;
    if (inSearchMode()) {
        count = int(m_searchTracks.size());
        seconds = m_searchTotalSeconds;
    } else {
        count = int(currentList().size());
        seconds = m_totalSeconds;
    }
    // The stored total may still belong to an earlier list, so an empty list counts as 0 seconds
    // and gives no text.
    if (count == 0)
        seconds = 0;
    if (seconds <= 0)
        return QString();
    // The blanks come from the pattern, so the translated word is trimmed: 12 tracks and 2715
    // seconds give "12 songs, 45:15".
    return QStringLiteral("%1 %2 %3").arg(count).arg(tr(" songs, ").trimmed(), secToPrettyTime(seconds));
}

void SearchTableModel::clear()
{
    // A folder or playlist still being read answers a request no longer made.
    VPlaylistDatabase::getInstance()->m_currentTableSource.clear();
    m_shownPlaylistId.clear();
    // Set before the list is replaced, so that a view reading the total during the reset already
    // gets 0.
    m_totalSeconds = 0;
    setCurrentList(TrackList());
    // The empty text takes back a loading message that may still be shown.
    emit sendLoadingMessage(QString());
}

// ----- small slots ---------------------------------------------------------------------------

void SearchTableModel::updateCoverForTrack(QString path, QSize size, QVariant value)
{
    Q_UNUSED(path)
    if (size != kCoverSize)
        return; // another requester's size, or no cover
    bool ok = false;
    // The value is the row as it was when the cover was asked for. The list may have changed
    // since, so the row is checked against the present one; a row that now holds another track is
    // merely repainted.
    const int row = value.toInt(&ok);
    if (!ok || row < 0 || row >= m_rows.size())
        return;
    const QModelIndex cell = index(row, Coverimage);
    emit dataChanged(cell, cell);
}

void SearchTableModel::sendLoadingNotif(QString text)
{
    const QString source = VPlaylistDatabase::getInstance()->m_currentTableSource;
    // Only the source the table still waits for brings up the message. After clear() that source
    // is empty, so late notices are dropped, including one with an empty text.
    if (!source.isEmpty() && text == source)
        emit sendLoadingMessage(tr("Loading files.Please wait..."));
}

void SearchTableModel::filterDirThreadFinished()
{
    qDebug() << "filter dir thread finished";
}

} // namespace dbase
} // namespace dj
