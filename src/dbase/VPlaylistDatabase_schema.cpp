// Database schema, upgrades, path repair and the settings kept in tblAdmin.

#include "dbase/VPlaylistDatabase.h"

#include "app/nametables.h"
#include "app/trace.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/schema_defs.h"
#include "dbase/stored_paths.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>

namespace dj {
namespace dbase {

namespace {

// Brings a library database up to the layout the program expects and keeps its settings as key and
// value rows. CheckDatabase is the entry point: for the main root it compares the stored version,
// writes default settings when that differs, then runs the table steps; for another connected root
// it runs the table steps alone. A step probes its table, creates it when the probe fails and, for
// a few tables, adds or rearranges columns. GetSettingsKeyValue and SetSettingsKeyValues feed
// m_settingsCache, from which the list of visible columns is rebuilt.
const QString kVersion = QStringLiteral("0.044");

// The query object lives only for this call, so one statement is finished before the next starts.
// Callers that ignore the result carry on with their next statement after a failure.
bool run(QSqlDatabase* db, const QString& statement)
{
    QSqlQueryDebugOnError q(*db);
    return q.exec(statement);
}

// Column names of a table from the probe "SELECT * FROM <table> LIMIT 1" (an empty table
// still gives its columns); empty when the probe fails, which the query wrapper logs.
QStringList columnsOf(QSqlDatabase* db, const QString& table)
{
    QStringList out;
    QSqlQueryDebugOnError q(*db);
    if (q.exec(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(table))) {
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            out.append(record.fieldName(i));
    }
    return out;
}

// Holds the three arguments of SetSettingsKeyValues. The group counts only when the row is first
// inserted; a later update leaves the stored group alone.
struct DefaultRow {
    QString key;
    QString value;
    QString group;
};

// Builds a SHOWCOL value of three numbers: shown or not, place in the default order, and the
// number paired with that place. If entry 3 of defaultColumnOrder were {7, 120} and column 7 were
// shown, the result for 7 would be "1 3 120".
QString layoutDefault(int column)
{
    const int count = int(defaultcolumnsview.size());
    // A column that the order table does not list keeps place 0, and so also takes the second
    // number of entry 0.
    int place = 0;
    for (int k = 0; k < count && k < kTrackColumnCount; ++k)
        if (defaultColumnOrder[k].first == column) {
            place = k;
            break;
        }
    return QStringLiteral("%1 %2 %3")
        .arg(defaultcolumnsview.value(column) ? 1 : 0)
        .arg(place)
        .arg(defaultColumnOrder[place].second);
}

// Kept apart from defaultRows because UpdateDatabase writes these rows without the other browser
// settings.
QList<DefaultRow> layoutRows()
{
    QList<DefaultRow> rows;
    for (int n = 0; n < int(defaultcolumnsview.size()); ++n)
        rows.append({QStringLiteral("SHOWCOL%1").arg(n), layoutDefault(n), QStringLiteral("BROWSER")});
    return rows;
}

// The key texts are the lookup keys in tblAdmin. Changing one here makes a new row at the next
// write of defaults and leaves the old row behind under its former name.
QList<DefaultRow> defaultRows()
{
    QList<DefaultRow> rows;
    rows.append({QStringLiteral("DB_VERSION"), kVersion, QStringLiteral("GENERAL")});
    rows.append(layoutRows());
    // Only the first search option starts switched on.
    for (int i = 0; i < searchOptionsKeyNames.size(); ++i)
        rows.append({searchOptionsKeyNames.at(i), i == 0 ? QStringLiteral("1") : QStringLiteral("0"),
                     QStringLiteral("BROWSER")});
    const QString browser = QStringLiteral("BROWSER");
    // Of this row and the four after it, only this one starts at "1"; the others start at "0".
    rows.append({QStringLiteral("SMART (WILL BE CUT)"), QStringLiteral("1"), browser});
    rows.append({QStringLiteral("FADE (REMOVE INTRO/OUTRO)"), QStringLiteral("0"), browser});
    rows.append({QStringLiteral("FADE (REMOVE SILENCE)"), QStringLiteral("0"), browser});
    rows.append({QStringLiteral("FADE (REMOVE NOTHING)"), QStringLiteral("0"), browser});
    rows.append({QStringLiteral("NONE (BACK TO BACK)"), QStringLiteral("0"), browser});
    rows.append({QStringLiteral("FADE LENGTH"), QStringLiteral("4s"), browser});
    rows.append({QStringLiteral("REPEAT"), QStringLiteral("0"), browser});
    rows.append({QStringLiteral("AUTO REMOVE PLAYED"), QStringLiteral("0"), browser});
    return rows;
}

} // namespace

// ----- schema check -------------------------------------------------------------------------

void VPlaylistDatabase::CheckDatabase(const QString& path)
{
    // An empty path is no database and is ignored.
    if (path.isEmpty())
        return;
    // This is a prefix test, so a path below the main root is also handled as the main database.
    if (path.startsWith(m_mainRoot)) {
        QSqlDatabase* db = connectDB(m_mainRoot, true);
        if (!db)
            return;
        // The answer must be taken before createAdminTable runs, since that writes the current
        // version into tblAdmin and a later question would be answered with yes.
        const bool current = checkDatabaseVersion();
        if (!current)
            createAdminTable();
        // The table steps only create what is missing and upgrade what is old, so they
        // run on every check: a table lost from a current database is made again.
        runTableSteps(db, true);
        // On a new database createAdminTable has just inserted the layout rows, and an insert does
        // not touch the cache. Writing them a second time takes the update branch of
        // SetSettingsKeyValues, which caches them and rebuilds the visible columns.
        if (!current)
            UpdateDatabase();
        return;
    }
    // A root without an entry in m_connections is left alone, so a check does not open a database
    // nobody has connected yet.
    if (!m_connections.contains(path))
        return;
    if (QSqlDatabase* db = connectDB(path, true))
        runTableSteps(db, false);
}

// The order matters at the end: the indexes name tracks, trackBeats and trackCues, so these must
// exist first. A rebuild of tracks also drops the old table together with its index, which
// createindexfortable then makes again.
void VPlaylistDatabase::runTableSteps(QSqlDatabase* db, bool mainDatabase)
{
    // Samples and recordings exist only in the main database; their steps fetch the main
    // connection themselves instead of using db.
    if (mainDatabase) {
        createSamplesTable();
        createRecordingsTable();
    }
    createFavoriteFolderTable(db);
    createTracksTable(db);
    createPlaylistsTables(db);
    createBeatsTable(db);
    createCuesTable(db);
    createindexfortable(db);
}

// Makes the tables shared by main and other databases, without the indexes; those need a separate
// call to createindexfortable.
void VPlaylistDatabase::createTables(QSqlDatabase* db)
{
    createFavoriteFolderTable(db);
    createTracksTable(db);
    createPlaylistsTables(db);
    createBeatsTable(db);
    createCuesTable(db);
}

// Counting the rows succeeds on an empty table too, so the result of exec is the answer and the
// count is never read. Any other failure of the query also reads as "no table".
bool VPlaylistDatabase::tableExists(QSqlDatabase* db, const QString& table)
{
    if (!db || !db->isOpen())
        return false;
    QSqlQueryDebugOnError q(*db);
    return q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table));
}

// A null connection is caught by tableExists, so settingsValue below gets a usable one.
bool VPlaylistDatabase::checkDatabaseVersion()
{
    TRACE("Checking table  tblAdmin     ...");
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!tableExists(db, QStringLiteral("tblAdmin")))
        return false;
    TRACE("Table tblAdmin exists.");
    const QString version = settingsValue(db, QStringLiteral("DB_VERSION"));
    TRACE("DATABASE VERSION=%s", qPrintable(version));
    // The test is equality, not order: a missing row, which reads as an empty string, an older
    // version and a newer one all count as not current.
    return version == kVersion;
}

namespace {

// The probe-and-create step shared by the simple tables.
void simpleTableStep(QSqlDatabase* db, const QString& table, const QString& create)
{
    // An existing table is accepted whatever its columns are. A table whose layout has to change
    // needs a step of its own, as tracks and trackBeats have.
    QSqlQueryDebugOnError probe(*db);
    if (probe.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table))) {
        TRACE("Table %s exists.", qPrintable(table));
        return;
    }
    TRACE("Table %s doesn't exist, creating it...", qPrintable(table));
    if (!run(db, create))
        TRACE("Failed to create table %s, bailing out.", qPrintable(table));
}

} // namespace

void VPlaylistDatabase::createSamplesTable()
{
    TRACE("Checking table samples...");
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (db)
        simpleTableStep(db, QStringLiteral("samples"), schema::kCreateSamples);
}

void VPlaylistDatabase::createRecordingsTable()
{
    TRACE("Checking table recordings...");
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (db)
        simpleTableStep(db, QStringLiteral("recordings"), schema::kCreateRecordings);
}

// Not among the steps of runTableSteps, so a database check does not create this table; the caller
// picks the connection.
void VPlaylistDatabase::createHistoryTable(QSqlDatabase* db)
{
    if (db)
        simpleTableStep(db, QStringLiteral("history"), schema::kCreateHistory);
}

// Like the history table, this one is made on request and not by runTableSteps. The name probed
// here has to match the one in the create statement, or the probe would fail again after each
// creation.
void VPlaylistDatabase::createCurrentPlaylistTable(QSqlDatabase* db)
{
    if (db)
        simpleTableStep(db, QStringLiteral("tblCurentPlaylist"), schema::kCreateCurrentPlaylist);
}

void VPlaylistDatabase::createFavoriteFolderTable(QSqlDatabase* db)
{
    if (!db)
        return;
    TRACE("Checking table  columns tblFolderScan ...");
    const QStringList cols = columnsOf(db, QStringLiteral("tblFolderScan"));
    if (cols.isEmpty()) {
        TRACE("Table tblFolderScan doesn't exist, creating it...");
        if (!run(db, schema::kCreateFolderScan))
            TRACE("Failed to create table tblFolderScan, bailing out.");
        return;
    }
    TRACE("Table FolderID exists.");
    // The number of columns serves as the layout version. A table of three columns gains
    // DisplayName, then counts four and is left alone by the next check.
    if (cols.size() != 4)
        run(db, QStringLiteral("ALTER TABLE tblFolderScan ADD DisplayName TEXT"));
}

void VPlaylistDatabase::createTracksTable(QSqlDatabase* db)
{
    if (!db)
        return;
    TRACE("Checking table tracks...");
    const QStringList cols = columnsOf(db, QStringLiteral("tracks"));
    if (cols.isEmpty()) {
        TRACE("Table tracks doesn't exist, creating it...");
        if (!run(db, schema::createTracks(QStringLiteral("tracks"))))
            TRACE("Failed to create table tracks, bailing out.");
        return;
    }
    TRACE("Table tracks exists.");
    const QStringList& wanted = schema::trackColumns();
    // Only the count is compared. A column renamed or moved in trackColumns() without a change in
    // their number would not set off a rebuild.
    if (cols.size() == wanted.size())
        return;

    // Rebuild in the current column order (the load reads columns by position), copying
    // the columns of an older layout by name; smart_advisor and tags_read start empty. The
    // whole rebuild is one transaction: the old rows are dropped only together with a
    // successful copy, so a failure leaves the old table as it was. A column the old table
    // lacks is left out of the copy rather than failing it.
    static const char* const kCopied[] = {
        "album",    "albumartist", "artist",   "bitrate", "bpm",      "max_val_gain", "comment",
        "composer", "coverimage",  "title",    "tracknumber", "drive", "filepath",    "filename",
        "absolutepath", "filetype", "key",     "genre",   "filesize", "length",       "rating",
        "filedate", "year",        "playcount", "first_played", "last_played", "first_seen"};
    // Names are compared without regard to case, as SQLite does. If the old table has no
    // albumartist, the list runs "album,artist,..." and the new column is left to its default.
    QStringList copied;
    for (const char* column : kCopied)
        if (cols.contains(QLatin1String(column), Qt::CaseInsensitive))
            copied.append(QLatin1String(column));
    const QString list = copied.join(QLatin1Char(','));
    // Without a transaction nothing is touched. The column count still differs afterwards, so the
    // next check tries again.
    if (!LibraryConnections::beginWrite(*db)) {
        TRACE("Failed to start the rebuild of table tracks.");
        return;
    }
    // The chain stops at the first failure, so temptracks is dropped only after its rows were
    // copied. A leftover temptracks has to go first or the rename would fail. The id column is not
    // in the list and so is not carried over; sorting by it just inserts the rows in their old
    // order.
    bool ok = run(db, QStringLiteral("DROP TABLE IF EXISTS temptracks"))
        && run(db, QStringLiteral("ALTER TABLE tracks RENAME TO temptracks"))
        && run(db, schema::createTracks(QStringLiteral("tracks")))
        && run(db, QStringLiteral("INSERT INTO tracks (%1) SELECT %1 FROM temptracks ORDER BY id").arg(list))
        && run(db, QStringLiteral("DROP TABLE temptracks"));
    if (ok)
        ok = db->commit();
    // A failed commit ends here as well, and the rollback also undoes the rename, since SQLite
    // includes table changes in a transaction.
    if (!ok) {
        db->rollback();
        TRACE("Failed to rebuild table tracks; the old table is kept.");
        qWarning() << "The tracks table could not be brought up to date; it was left as it was.";
    }
}

void VPlaylistDatabase::createPlaylistsTables(QSqlDatabase* db)
{
    if (!db)
        return;
    TRACE("Checking table playlistdesc...");
    simpleTableStep(db, QStringLiteral("playlistdesc"), schema::kCreatePlaylistDesc);
    TRACE("Checking table playlists...");
    simpleTableStep(db, QStringLiteral("playlists"), schema::kCreatePlaylists);
}

void VPlaylistDatabase::createBeatsTable(QSqlDatabase* db)
{
    if (!db)
        return;
    TRACE("Checking table trackBeats...");
    const QStringList cols = columnsOf(db, QStringLiteral("trackBeats"));
    if (cols.isEmpty()) {
        TRACE("Table trackBeats doesn't exist, creating it...");
        if (!run(db, schema::kCreateBeats))
            TRACE("Failed to create table trackBeats, bailing out.");
        return;
    }
    TRACE("Table trackBeats exists.");
    // Works like the count test for tblFolderScan: four columns become five once bpmoffset is
    // added.
    if (cols.size() != 5)
        run(db, QStringLiteral("ALTER TABLE trackBeats ADD bpmoffset DECIMAL(5,1)"));
}

void VPlaylistDatabase::createCuesTable(QSqlDatabase* db)
{
    if (!db)
        return;
    TRACE("Checking table trackCues...");
    simpleTableStep(db, QStringLiteral("trackCues"), schema::kCreateCues);
}

// IF NOT EXISTS lets this run on every check. A unique index cannot be built over duplicate
// values; the failure is traced and the next check tries again. Cues get a plain index, because a
// track may have several, while trackBeats holds one row per track.
void VPlaylistDatabase::createindexfortable(QSqlDatabase* db)
{
    if (!db)
        return;
    if (!run(db, QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS tracksIndex ON tracks (absolutepath ASC);")))
        TRACE("Failed to create table index for tracksIndex");
    if (!run(db, QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS trackBeatsIndex ON trackBeats (trackId ASC);")))
        TRACE("Failed to create table index for trackBeats");
    if (!run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS trackCuesIndex ON trackCues (trackId ASC);")))
        TRACE("Failed to create table index for trackCues");
}

// Looks first whether any row needs repair, then removes rows that would collide with a slash
// twin, and last rewrites the paths that remain.
void VPlaylistDatabase::CheckAndFixTrackIdinDB(QSqlDatabase* db)
{
    if (!db || !db->isOpen())
        return;
    // Only a path written on a system with drive letters has backslashes for separators
    // ("C:\Music\x.mp3"): it takes "/" as this system's paths have it. A path of this
    // system keeps its backslashes, which are part of its names ("/m/live\take 2.mp3"
    // and "/m/live/take 2.mp3" are two files, two rows). Cheap when there is nothing to do:
    // every statement only touches such rows. A backslash cue row is dropped only when its
    // slash twin has the same cue number, so the other cues of the track survive.
    const QString trackId = driveSystemPathSql(QStringLiteral("trackId"));
    const QString cueTrackId = driveSystemPathSql(QStringLiteral("trackCues.trackId"));
    const QString absolutePath = driveSystemPathSql(QStringLiteral("absolutepath"));
    const QString filePath = driveSystemPathSql(QStringLiteral("filepath"));
    const QString drive = driveSystemPathSql(QStringLiteral("drive"));
    // Each delete must precede the update of its table: absolutepath in tracks and trackId in
    // trackBeats have unique indexes, so renaming a row onto its twin would make the whole update
    // fail. For cues, if "C:\a.mp3" has cues 1 and 2 and "C:/a.mp3" has cue 1, the first delete
    // removes the backslash cue 1, and the update moves cue 2 over, leaving 1 and 2.
    const QString statements[] = {
        QStringLiteral("DELETE FROM trackBeats WHERE %1 AND REPLACE(trackId, '\\','/') IN (SELECT trackId FROM trackBeats)")
            .arg(trackId),
        QStringLiteral("DELETE FROM trackCues WHERE %1 AND EXISTS (SELECT 1 FROM trackCues AS twin WHERE "
                       "twin.trackId = REPLACE(trackCues.trackId, '\\','/') AND twin.cuenumber = trackCues.cuenumber)")
            .arg(cueTrackId),
        QStringLiteral("UPDATE trackBeats SET trackId = REPLACE(trackId, '\\','/') WHERE %1").arg(trackId),
        QStringLiteral("UPDATE trackCues SET trackId = REPLACE(trackId, '\\','/') WHERE %1").arg(trackId),
        QStringLiteral("DELETE FROM tracks WHERE %1 AND REPLACE(absolutepath, '\\','/') IN (SELECT absolutepath FROM tracks)")
            .arg(absolutePath),
        QStringLiteral("UPDATE tracks SET absolutepath = REPLACE(absolutepath, '\\', '/') WHERE %1").arg(absolutePath),
        QStringLiteral("UPDATE tracks SET filepath = REPLACE(filepath, '\\', '/') WHERE %1").arg(filePath),
        QStringLiteral("UPDATE tracks SET drive = REPLACE(drive, '\\', '/') WHERE %1").arg(drive),
    };
    {
        // Most databases have nothing to repair: one read-only look decides.
        QSqlQueryDebugOnError probe(*db);
        // The early return needs a clear zero. If the probe itself fails, the repair statements
        // run anyway.
        if (probe.exec(QStringLiteral("SELECT EXISTS(SELECT 1 FROM tracks WHERE %1 OR %2 OR %3) "
                                      "OR EXISTS(SELECT 1 FROM trackBeats WHERE %4) "
                                      "OR EXISTS(SELECT 1 FROM trackCues WHERE %4)")
                           .arg(absolutePath, filePath, drive, trackId))
            && probe.next() && probe.value(0).toInt() == 0)
            return;
    }
    // When no transaction can be started, the statements still run, each taking effect by itself;
    // commit and rollback are then skipped.
    const bool tx = LibraryConnections::beginWrite(*db);
    for (const QString& s : statements)
        run(db, s);
    if (tx && !db->commit())
        db->rollback();
}

// Empties the library tables but keeps them, and leaves tblAdmin out, so the version and the
// settings survive.
void VPlaylistDatabase::CleanDatabase()
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return;
    const bool tx = LibraryConnections::beginWrite(*db);
    for (const char* table : {"tracks", "playlistdesc", "playlists", "samples", "recordings", "tblFolderScan",
                              "trackBeats", "trackCues"})
        run(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    if (tx && !db->commit())
        db->rollback();
}

// Since tblAdmin goes too, the next CheckDatabase of the main root finds no version, makes the
// tables again and writes default settings. A table that is already absent fails its own DROP and
// the loop goes on.
void VPlaylistDatabase::deleteDatabaseTables()
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return;
    for (const char* table : {"tblAdmin", "tblFolderScan", "tracks", "playlists", "playlistdesc", "samples",
                              "recordings", "trackBeats", "trackCues"})
        run(db, QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
}

void VPlaylistDatabase::CheckDatabaseTables()
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return;
    const QStringList have = columnsOf(db, QStringLiteral("tracks"));
    // An absent table has no columns to compare; creating it is left to createTracksTable.
    if (have.isEmpty())
        return;
    const QStringList& names = schema::trackColumns();
    const QStringList& types = schema::trackColumnTypes();
    // Names and types are parallel lists sharing one index. The count starts at 1, so the first
    // column is never added here.
    for (int i = 1; i < names.size(); ++i)
        if (!have.contains(names.at(i), Qt::CaseInsensitive))
            run(db, QStringLiteral("ALTER TABLE tracks ADD %1 %2").arg(names.at(i), types.at(i)));
}

// ----- settings in tblAdmin -----------------------------------------------------------------

QString VPlaylistDatabase::settingsValue(QSqlDatabase* db, const QString& key)
{
    // The caller must pass a non-null connection. A missing key and a failed query both give an
    // empty string.
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("select keyval from tblAdmin where key=:v"));
    q.bindValue(QStringLiteral(":v"), key);
    if (!q.exec()) {
        TRACE("database error");
        return QString();
    }
    return q.next() ? q.value(0).toString() : QString();
}

void VPlaylistDatabase::createAdminTable()
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return;
    if (!tableExists(db, QStringLiteral("tblAdmin"))) {
        TRACE("Table tblAdmin doesn't exist, creating it...");
        if (!run(db, schema::kCreateAdmin))
            TRACE("Failed to create table tblAdmin, bailing out.");
    }
    // Runs for an existing table as well, so a version change sets every key in defaultRows back
    // to its default.
    SetDefaultSettings();
}

// Reads the database each time and not the cache; the cache is filled only for the visible-column
// list. A blank value is returned but not cached, so an earlier cached value stays.
QString VPlaylistDatabase::GetSettingsKeyValue(const QString& key)
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return QString();
    const QString value = settingsValue(db, key);
    // The whole value is cached, as a write caches it, so the visible-column list reads
    // the same layout the same way whichever of the two came last.
    if (!value.split(QLatin1Char(' '), Qt::SkipEmptyParts).isEmpty()) {
        m_settingsCache.insert(key, value);
        UpdateVisibleColumnList();
    }
    return value;
}

void VPlaylistDatabase::SetSettingsKeyValues(const QString& key, const QString& value, const QString& group)
{
    QSqlDatabase* db = connectDB(m_mainRoot, true);
    if (!db)
        return;
    // Kept as text so that a failed count stays empty, which differs from "0": the code then goes
    // on to the update and does not insert a row that may already exist.
    QString count;
    {
        QSqlQueryDebugOnError q(*db);
        q.prepare(QStringLiteral("SELECT count(*) FROM tblAdmin WHERE key=:key"));
        q.bindValue(QStringLiteral(":key"), key);
        if (!q.exec())
            TRACE("database error");
        else if (q.next())
            count = q.value(0).toString();
    }
    if (count == QLatin1String("0")) {
        QSqlQueryDebugOnError q(*db);
        // The column names are quoted because group is an SQL keyword.
        q.prepare(QStringLiteral("INSERT INTO tblAdmin ('key', 'group', 'keyval') VALUES ( :key, :group, :val)"));
        q.bindValue(QStringLiteral(":key"), key);
        q.bindValue(QStringLiteral(":group"), group);
        q.bindValue(QStringLiteral(":val"), value);
        if (!q.exec())
            TRACE("database errortbl admin");
        return;
    }
    QSqlQueryDebugOnError q(*db);
    q.prepare(QStringLiteral("UPDATE tblAdmin SET keyval=:val where key=:id"));
    q.bindValue(QStringLiteral(":val"), value);
    q.bindValue(QStringLiteral(":id"), key);
    q.exec();
    m_settingsCache.insert(key, value);
    UpdateVisibleColumnList();
}

void VPlaylistDatabase::SetDefaultSettings()
{
    for (const DefaultRow& row : defaultRows())
        SetSettingsKeyValues(row.key, row.value, row.group);
}

// Writes the version and the column layout only; search, fade and repeat settings are not touched.
void VPlaylistDatabase::UpdateDatabase()
{
    SetSettingsKeyValues(QStringLiteral("DB_VERSION"), kVersion, QStringLiteral("GENERAL"));
    for (const DefaultRow& row : layoutRows())
        SetSettingsKeyValues(row.key, row.value, row.group);
}

void VPlaylistDatabase::UpdateVisibleColumnList()
{
    // Until there is a position for each column name, the previous list stays as it is.
    if (m_columnPositions.size() != columnNames.size())
        return;
    m_visibleColumns.clear();
    for (int n = 0; n < kTrackColumnCount; ++n) {
        const QString cached = m_settingsCache.value(QStringLiteral("SHOWCOL%1").arg(n));
        const QStringList parts = cached.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A value of two or more numbers, such as "1 3 120", is a full layout: its first number
        // says whether the column is shown, and the place comes from m_columnPositions, not from
        // the stored 3. A single number such as "1" adds the column number itself. A key not in
        // the cache reads as an empty string, which converts to 0 and hides the column.
        if (parts.size() >= 2) {
            if (parts.first().toInt() != 0)
                m_visibleColumns.append(m_columnPositions.at(n));
        } else if (cached.toInt() != 0) {
            m_visibleColumns.append(n);
        }
    }
    // Entries were added in column order, not by place. With positions 2, 0, 1 and columns 0 and 2
    // shown, the list is 2, 1 before the sort and 1, 2 after it.
    std::sort(m_visibleColumns.begin(), m_visibleColumns.end());
}

QList<int> VPlaylistDatabase::GetVisibleColumnList() const
{
    return m_visibleColumns;
}

void VPlaylistDatabase::SetGenreColor(const QString& genre)
{
    // A genre keeps the colour it got first, and an empty genre gets none.
    if (genre.isEmpty() || m_genreColors.contains(genre))
        return;
    // The string hash of Qt 4 (stable across versions, unlike qHash today).
    quint32 h = 0;
    // The top four bits are folded back into lower ones before the mask clears them, so early
    // letters of a long name still count. "AB" gives 0x41, then 0x410 + 0x42 = 0x452.
    for (QChar c : genre) {
        h = (h << 4) + c.unicode();
        h ^= (h & 0xF0000000u) >> 23;
        h &= 0x0FFFFFFFu;
    }
    // The low three bytes become red, green and blue, so 0x452 gives red 82, green 4 and blue 0,
    // fully opaque.
    m_genreColors.insert(genre, QColor(int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255), 255));
}

} // namespace dbase
} // namespace dj
