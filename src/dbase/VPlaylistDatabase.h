#pragma once
// The track library: one object, living in the GUI thread, over one SQLite database per
// library root (the main root and every mounted removable volume). It holds every known
// track in memory, saves changed tracks on its save thread, keeps the browser's settings
// in the main database, and owns the analysis, tag, cover, folder-import and directory
// threads.
//
// Threads: every thread that reaches a database uses a connection of its own (see
// LibraryConnections). The in-memory library is guarded by m_allTracksMutex, the
// innermost lock; m_analyzeMutex (analysis data) is always taken before it. The
// removable-volume registry may change in the GUI thread while the save thread and the
// job threads look roots up.

#include "app/bus/sampler_reports.h"
#include "app/bus/audiotypes.h"
#include "app/Track.h"
#include "app/bus/analysis_request.h"
#include "app/bus/AutomixOptions.h"
#include "app/bus/audio_enum.h"
#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "dbase/LibraryConnections.h"
#include "dbase/TrackSearch.h"
#include "dbase/library_types.h"
#include "dbase/workers/AutoMixManager.h"
#include "dbase/workers/GenresLoader.h"

#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QFileInfoList>
#include <QFileSystemWatcher>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace dj {
namespace audio {
class BassDetectBPMThread;
}
namespace dbase {

class CoverProviderThread;
class DirThread;
class FileInfoThread;
class PlaylistFile;
class SaveToDatabaseThread;
class SystemDirsThread;

// Progress callback of the start-up load and of the clean-up: a whole percentage and the
// caller's pointer. The clean-up's answer false stops saving.
using ProgressProc = bool (*)(int percent, void* user);

class VPlaylistDatabase : public QObject {
    Q_OBJECT

public:
    // ----- singleton and connections -------------------------------------------------
    static VPlaylistDatabase* getInstance();
    // True while an object exists (getInstance would not create one).
    static bool hasInstance();
    // The configured database file (absolute, "/" separators) the next created library
    // takes its main root from: that file's folder when the file exists, else the user
    // folder. Set by the browser settings before the library is first used.
    static void setConfiguredDatabasePath(const QString& path);
    static QString configuredDatabasePath();

    QSqlDatabase* addDatabase(const QString& root, unsigned int flag);
    QSqlDatabase* connectDB(const QString& root, bool open);
    bool GetDBforPath(const QString& path, QSqlDatabase& db);
    // Runs a statement on the connection; the first column of every row, in order.
    QStringList query(const QString& statement, QSqlDatabase* db);
    void removeDatabase(const QString& root);
    QSqlDatabase* MainDatabasePtr();
    QString GetDatabasePath();
    QString mainRoot() const { return m_mainRoot; }
    // Registered roots with their drive flags (0 main, 1 removable volume).
    QMap<QString, unsigned> databaseRoots() const { return m_connections.snapshot(); }

    void AddMusicFileType(const QString& suffix);
    void SetMusicFileTypeList(const QStringList& list);
    QStringList GetMusicTypeFileList() const;
    void RemoveMusicFileType(const QString& suffix);
    QImage GetSkinImg(skinImage which) const;
    void SetPlaylist(const QString& path, bool selected);
    // The playlist file the browser's tree has chosen (SetPlaylist), empty when none is.
    QString currentPlaylist() const { return m_playlistSelected ? m_currentPlaylist : QString(); }

    // ----- notices to the user -----------------------------------------------------------
    // Where the library's notices go (the shell shows them to the user): a damaged
    // database kept aside, a save that failed. Set on the GUI thread; notices made while
    // no sink is set are kept and handed over when one is set. The sink is called on the
    // GUI thread.
    static void setNoticeSink(std::function<void(const QString& text)> sink);
    // Notices made while no sink was set, not handed over yet.
    QStringList pendingNotices() const { return m_pendingNotices; }

    // ----- start, clean-up -------------------------------------------------------------
    bool LoadDatabase(const QString& path);
    void CloseDatabase(const QString& root);
    // Stops every worker thread (the save thread first writing its queue while the
    // callback allows it), closes the databases and destroys the library object.
    void Cleanup(ProgressProc callback, void* data);

    // ----- schema ------------------------------------------------------------------------
    void CheckDatabase(const QString& path);
    bool checkDatabaseVersion();
    void createSamplesTable();
    void createRecordingsTable();
    void createFavoriteFolderTable(QSqlDatabase* db);
    void createTracksTable(QSqlDatabase* db);
    void createPlaylistsTables(QSqlDatabase* db);
    void createBeatsTable(QSqlDatabase* db);
    void createCuesTable(QSqlDatabase* db);
    void createindexfortable(QSqlDatabase* db);
    void createTables(QSqlDatabase* db);
    void createHistoryTable(QSqlDatabase* db);
    void createCurrentPlaylistTable(QSqlDatabase* db);
    void CheckAndFixTrackIdinDB(QSqlDatabase* db);
    void CleanDatabase();
    void deleteDatabaseTables();
    // Adds to the main tracks table every column of the current layout it lacks.
    void CheckDatabaseTables();

    // ----- settings in tblAdmin ----------------------------------------------------------
    void createAdminTable();
    QString GetSettingsKeyValue(const QString& key);
    void SetSettingsKeyValues(const QString& key, const QString& value, const QString& group);
    // Writes every default row, replacing stored values (the browser's "restore defaults").
    void SetDefaultSettings();
    void UpdateDatabase();
    void UpdateVisibleColumnList();
    QList<int> GetVisibleColumnList() const;
    void SetGenreColor(const QString& genre);
    QMap<QString, QColor> m_genreColors;
    QList<int> m_columnPositions;

    // ----- folder import -----------------------------------------------------------------
    void PopulateFilesInDirs(const QString& folder, bool importOnly);
    void DeleteSysDirThread();

    // ----- media information and analysis requests -----------------------------------
    dj::AUDIOTrackInfo GetMediaInfo(QString path, bool analyze, int channel, dj::enAnalyzePriority priority);
    void AnalyzeTrack(QString path, float bpm, int channel, dj::enAnalyzePriority priority);
    void RestartAnalyze(int channel, bool restart);
    void StopAnalyze();
    // Requests recorded since the analysis thread last finished (copies).
    QList<dj::stAnalyzeTracksPriority> analyzeQueue() const;

    // ----- samples and recordings ----------------------------------------------------
    void SaveSampleToDB(const QString& path);
    void SaveRecordingToDB(const QString& path);
    void loadTablesFromMainDB(ProgressProc progress);
    bool CheckAndAddSample(const QString& path);
    bool CheckAndAddRecord(const QString& path);
    QStringList getSamples();
    void CreateRecordTrack(const QString& path);
    // What a sampler slot made (reported on the bus): a kept sample recording becomes a
    // sample record; a loop cut from a track gets its tags and a record from the track's
    // (title, artist with " [Loop]", BPM, key, beat grid from the loop's start); a slot's
    // file moved to a new name takes its record along.
    void TakeSampleFile(const dj::AudioSampleFile& file);
    void CreateSampleTrack(const QString& path);
    void CreateLoopTrack(const dj::AudioSampleFile& loop);
    void MoveSampleTrack(const QString& previous, const QString& path);

    // ----- queues --------------------------------------------------------------------------
    void ProcessTracks(const QStringList& files, bool immediate);
    void UpdateTracksToSave(const TrackList& tracks);
    // Blocks until the save thread has written everything queued so far (tests and
    // benchmarks). False on time-out or when the save thread is not running.
    bool WaitForSaves(int timeoutMs);

    // ----- writing tracks ------------------------------------------------------------------
    void SaveTrackToDB(TrackPtr track);
    void UpdateDBTracksTags(QSqlDatabase* db, TrackPtr track);
    void FillBeatsTable(QSqlDatabase* db, TrackPtr track);
    void FillCuesTable(QSqlDatabase* db, TrackPtr track);
    bool CheckCueTableForTrack(QSqlDatabase* db, TrackPtr track, dj::AudioCue cue);
    // A track's beat grid and cues from the rows under its stored path, under that path
    // with the other separators, and under rowText (the text its tracks row holds).
    void ReadBeatsTable(QSqlDatabase* db, const QString& storedPath, const QString& rowText = QString());
    void ReadCuesTable(QSqlDatabase* db, const QString& storedPath, const QString& rowText = QString());
    int getTrackId(TrackPtr track);
    int updateFileEntry(const QFileInfo& file, const QDateTime& time = QDateTime());

    // Test hook: called between the statements of one track save with a running count;
    // a test child process kills itself there to show a save is all or nothing.
    static void setSaveStepHook(std::function<void(int step)> hook);

    // ----- in-memory library ---------------------------------------------------------------
    bool m_allTracksContains(const QString& path);
    void m_allTracksInsert(const QString& path, TrackPtr track);
    // The record held under the path or, when there is none, the one make() gives, stored
    // in the same step: two threads never end with two records for one path. make() runs
    // without the lock and only when no record is held; created tells which happened.
    TrackPtr m_allTracksTakeOrInsert(const QString& path, const std::function<TrackPtr()>& make,
                                     bool* created = nullptr);
    TrackPtr m_allTracksValue(const QString& path);
    TrackList m_allTracksValues();
    // The map as it stands (shared, not copied): any thread may walk it.
    QHash<QString, TrackPtr> m_allTracksSnapshot();
    void m_allTracksClear();
    void m_allTracksRemove(const QString& path);
    bool m_allTracksContainsKey(const QString& path);
    int m_allTracksSize();

    // ----- loading ---------------------------------------------------------------------------
    void LoadTracksFromDb(ProgressProc callback, void* user);
    // Brings the drive databases in line with the mounted removable volumes. New volumes
    // are read on a worker thread; the returned future ends when they are in memory.
    QFuture<void> UpdateDataBaseMap();
    // A copy of the track list kept under key (the browser keeps the list it shows under 0);
    // empty when there is none. GUI thread.
    TrackList playlistTracks(int key) const { return m_playlistTracks.value(key); }

    // ----- track updates from the decks ----------------------------------------------------
    void UpdateTrackPlayCount(const QString& path);
    void UpdateTrackBPM(const QString& path, float bpm, int key);
    // True when the record's beat grid changed.
    bool UpdateTrackBeats(const dj::AUDIOBPMResults& results);
    void UpdateTrackCues(const dj::AudioCue& cue);
    void DeleteTrackCue(const dj::AudioCue& cue);
    void UpdatePlayedTrack(const QString& path);
    void ClearPlayedTracks();
    QStringList GetHistory();
    QMap<int, dj::AudioCue> GetTrackCueInfo(const QString& path);
    void ProcessTracksCover(TrackPtr track, QSize size, QVariant cookie);

    // ----- track file operations ------------------------------------------------------------
    bool RenameTrack(TrackPtr track, const QString& newName);
    bool MovedTrack(TrackPtr track, const QString& destinationFolder);
    bool RemoveTrack(TrackPtr track);
    bool AppendTrack(const QString& path);

    // ----- relocating ---------------------------------------------------------------------------
    // Points the record at the file at newPath: its columns, its stored rows, and the key
    // it is held under in memory (found under the new path from now on).
    void RelocateTrack(TrackPtr track, const QString& newPath);
    void fixPathsInDB(const QString& absolutePath, const QString& folderPath);

    // ----- favourite folders -----------------------------------------------------------------
    QStringList GetFavoriteFolderList();
    QString AddFavoriteFolder(const QString& path, const QString& displayName);
    void RemoveFavoriteFolder(const QString& path, const QString& folderId);
    void RenameFavoriteFolder(const QString& path, const QString& displayName);

    // ----- playlists ---------------------------------------------------------------------------
    QStringList GetPlayLists();
    QFileInfoList GetPlaylistsFromFolder();
    // The records of a playlist file's entries (a folder, FIFO or device among them never
    // becomes one), from any thread. False when the file cannot be read whole: `error` gets
    // the reader's complaint, or stays empty when the file has no playlist format.
    bool ReadPlaylistTracks(const QString& path, TrackList* tracks, QString* error);
    // False, with the list under key left as it was, when the file cannot be read whole.
    bool FillPlaylistTracks(const QString& path, int key);
    // The playlist the browser shows (SetPlaylist), rewritten from the list under key.
    void UpdateCurrentPlaylist(int key);
    // Replaces the stored rows of the registered playlist whose file is `path` with the
    // list under key (nothing for a file that is not registered), then rewrites the file in
    // its own format. False when the file could not be written.
    bool UpdatePlaylist(const QString& path, int key);
    // Writes the list as the playlist file and, once written, registers it with its rows;
    // any thread (a worker uses a connection of its own, closed again when done).
    bool WritePlaylist(const QString& path, const TrackList& list);
    // Writes the list under key as a new playlist file and registers it; the file's path,
    // or an empty text when it could not be written.
    QString SavePlaylist(int format, const QString& name, int key, bool party);
    // The same from a list.
    QString SavePlaylist(int format, const QString& name, const TrackList& list, bool party);
    // Registers a written playlist file: its "playlistdesc" row (once per url) and one
    // "playlists" row per track, by path, in one transaction.
    void RegisterPlaylist(const QString& url, const QString& name, const TrackList& tracks);
    void AddPlaylist(PlaylistFile* playlist);
    // Registers a playlist file by its path and name with the given records as its rows
    // (from any thread, on that thread's own connection).
    void AddPlaylist(const QString& url, const QString& name, const TrackList& tracks);
    bool CheckDbForPlaylist(const QString& url);
    QStringList GetTracksIds(const TrackList& tracks);
    // Renames the playlist file at `path` to `newName` (a plain file name in the same
    // folder) and its stored row; false, with file and row unchanged, when the file could
    // not be renamed. Playlists are found by their file's path, never by their name.
    bool RenamePlaylist(const QString& path, const QString& newName);
    // The same playlist file, however the two paths are written (separators, "..", links);
    // false when either is empty.
    static bool samePlaylistFile(const QString& a, const QString& b);
    // Forgets the playlist file at `path` (its stored rows) and deletes the file when it
    // lies in one of the program's own playlist folders.
    void DeletePlaylist(const QString& path);
    // Working track lists by a key the caller chooses (GUI thread).
    QHash<int, TrackList> m_playlistTracks;

    // ----- automix ------------------------------------------------------------------------------
    dj::AUDIOTrackInfo StartAutomix(int key, bool resume);
    void SendAutomixOptions();
    int NumberOfAutomixTracks();
    bool SetCurrentTrack(const QString& path, int key);
    int GetCurrentAutomixTrack();
    dj::AUDIOTrackInfo SetNextTrack();
    void SetFadeDuration(int seconds);
    void UpdateAutomixTracks(int key);
    void SetAutomixRepeat(bool on);

    // ----- queries --------------------------------------------------------------------------------
    // Appends the tracks of the whole library that match the text in the fields of the
    // mask (see TrackSearch.h) and returns their total length in whole seconds. Answered
    // from the search index.
    int SearchTrack(TrackList& result, const QString& text, int mask);
    // The same search over the entries of a list, in list order.
    int SearchTrackIn(const TrackList& list, TrackList& result, const QString& text, int mask);
    // The same search by walking every record (the reference the index is held to).
    int SearchTrackPlain(TrackList& result, const QString& text, int mask);
    // True once the search index holds the whole map; until then searches walk the records
    // (with the same hits). The index is built on a worker after each bulk load.
    bool searchIndexReady();
    // Waits for a running build of the search index to hand over.
    void waitForSearchIndex();
    // Called on the build's worker just before it hands its index over (tests hold a build
    // there); null for none. Set it while no build runs.
    void setSearchIndexBuildHook(std::function<void()> hook) { m_searchIndexBuildHook = std::move(hook); }
    // A record's searched columns (title, artist, path, album, genre, year, BPM, comment,
    // album artist, track number, key, length) were changed in place: the search index
    // reads it again. Any thread; never while holding the record's lock is not required.
    void trackTextChanged(const TrackPtr& track);
    // Appends the records of one selection in the map's order: played between the times,
    // first seen between them (newest first), songs (no sample, no recording), a genre
    // containing the text or an artist equal to it (case ignored). total is the sum of
    // their lengths dropping the fraction at each step, *seconds (when given) their whole
    // seconds as the track table counts them. Returns how many. A caller asking for the
    // songs while a walk for them runs over the same map takes that walk's result. Any
    // thread.
    int m_allTracksSelectAccordingToDate(TrackList& result, int& total, const QDateTime& from,
                                         const QDateTime& to, searchType selection, const QString& text,
                                         int* seconds = nullptr);
    // The same selection over a map taken before (m_allTracksSnapshot), without the library:
    // any thread, also after the library is gone. The records are read once each, in parts
    // on several threads for a large map.
    static TrackList selectRecords(const QHash<QString, TrackPtr>& map, const QDateTime& from, const QDateTime& to,
                                   searchType selection, const QString& text, int* total, int* seconds = nullptr);
    void m_allTrackGetGenres(QSet<QString>& genres);
    QStringList GetArtists();
    bool IsPathOnRemovableDrive(const QString& path);
    int GetDBTrackCount();

    // ----- library check jobs ----------------------------------------------------------------------
    void CountFilesJob(QStringList* missing, QStringList* notAnalyzed, int* trackCount);
    void AnalizeJob(QStringList* paths);
    void ReanalyzeLibJob();
    void RemoveJob(QStringList* list);
    int RelocateJob(QStringList* list, QString folder);
    void recursive_folder_search(QString folder, QMap<QString, QString>* names, int* counter);
    int mergeLocalDatabase(const QString& path);
    void StopJob(dj::dbase::AnalizeDBJobs job);
    bool JobStarted();
    // True from an analysis job's start until the analysis thread worked off its queue.
    bool analysisJobRunning() const { return m_analyzeJobRunning; }

    // Members other parts of the program use directly.
    GenresLoader m_genresLoader;
    QFileSystemWatcher m_folderWatcher;
    DirThread* m_dirThread = nullptr;
    QString m_currentTableSource;

signals:
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void show_stop_analyze(bool show);
    void hide_stop_analyze();
    void updateTracksTable(QString path, bool all);
    void updateTracksTable(TrackList tracks, bool all);
    void updateCoverForTrack(QString path, QSize size, QVariant cookie);
    void update_current_tracks_table();
    void update_analize_progresbar(QString text, int percent);
    void update_status(QString text);
    void get_next_track_to_analyze();
    void importing_Files_finished(QString folder);
    void scan_tracks_thread_kill_send();

public slots:
    void updateTracksSlot(TrackList tracks, bool flag);
    void updateTagsReadNumber(int count);
    void scan_tracks_thread_finished();
    void updateTableViewSlot();
    void bpm_results_received(dj::AUDIOEnum property, int channel, QVariant value);
    void beats_results_received(dj::AUDIOEnum property, int channel, QVariant value);
    void key_results_received(dj::AUDIOEnum property, int channel, QVariant value);
    void analyze_track_finished(dj::AUDIOEnum property, int channel, QVariant value);
    void scan_bpm_thread_finished();
    void scan_bpm_thread_stopped();
    void sysDirsLoaded(TrackList tracks, bool importOnly);
    void sysDirsThreadFinished();
    void indexedFilesSlot(int count);
    // The records a folder scan made: tags queued for those never read, then the end of
    // the scan told; and, for an import with analysis, every record queued for analysis.
    void updateAllTracks(const TrackList& tracks);
    void AnalyzeImportedTracks(const TrackList& tracks);
    void SaveScanedFilesToDB(TrackList tracks);
    void received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    // The same slot under the spelling some senders use.
    void recieved_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value)
    {
        received_audio_property_changed(property, channel, value);
    }
    void updateSearchTable(QString& folder);

private:
    // RelocateTrack's columns and stored rows.
    void relocateTrackRows(const TrackPtr& track, const QString& newPath);
    VPlaylistDatabase();
    ~VPlaylistDatabase() override;

    // Schema steps shared by the main and the drive databases.
    void runTableSteps(QSqlDatabase* db, bool mainDatabase);
    // Any thread: off the library's thread its connection is closed again when done.
    void registerPlaylist(const QString& url, const QString& name, const QStringList& paths);
    QString playlistIdOf(QSqlDatabase* db, const QString& url);
    bool writePlaylistFile(const QString& path, const TrackList& list);
    // Replaces a playlist's rows with one row per path, in one transaction.
    void replacePlaylistRows(QSqlDatabase* db, const QString& id, const QStringList& paths);
    bool tableExists(QSqlDatabase* db, const QString& table);
    QString settingsValue(QSqlDatabase* db, const QString& key);

    // Writes one track in one transaction on the thread's own connection.
    void saveTrackNow(const TrackPtr& track);
    void saveBatch(const TrackList& tracks, const std::function<bool()>& keepGoing);
    bool writeBeats(QSqlDatabase* db, const QString& stored, const QVector<double>& beats, qint32 timeSignature,
                    double bpmOffset);
    bool writeCues(QSqlDatabase* db, const QString& stored, const QMap<qint32, dj::AudioCue>& cues);
    QString keyForStored(QSqlDatabase* db, const QString& stored);
    QString rootOfTrack(const Track& track) const;
    QString storedOldPath(const Track& track) const;

    // Reads the rows of one database into records (no map changes) and then stores them.
    struct LoadedTracks;
    LoadedTracks readTracks(QSqlDatabase* db, const QString& volumeRoot, ProgressProc callback, void* user);
    void storeLoaded(LoadedTracks& loaded);
    void loadVolume(const QString& root);

    void emitAction(int action, int channel, const QString& text = QString(), const QVariant& extra = QVariant());
    // Tells the user (from any thread): through the sink on the GUI thread, and as the
    // "database_error" action.
    void tellUser(const QString& text);
    void deliverNotice(const QString& text);
    // Damage seen while reading a root's database (statements that failed for a damaged
    // file since `damageBefore`, or what the full check `found`): what was read of it is dropped, and the file is kept
    // aside for a new one. True when that happened.
    bool dropIfDamaged(const QString& root, int damageBefore, const QString& found = QString());
    // The rows a load read of each table against what the table's index holds; the full
    // check's findings when they do not add up (or rows were not taken), else empty.
    struct TableRows {
        QString table;
        QString index;
        qint64 rows;
    };
    QString crossCheck(QSqlDatabase* db, const QList<TableRows>& tables, int taken, int rows);
    // A save into a root's database failed or succeeded: the first failure after a
    // success is told to the user; one that shows damage stops all writes to the file.
    void saveFailed(const QString& root, const QString& track, int damageBefore, const QString& why = QString());
    void saveSucceeded(const QString& root);
    void startAnalyzeThreadLocked();
    // The analysis thread ended (finished or stopped): the queue is emptied.
    void analyzeJobEnded();
    // Changes the cue list of the file's track under the track's lock and queues the track
    // to be saved; nothing for an empty path or a file the library does not know.
    void changeTrackCues(const QString& file, const std::function<void(QMap<qint32, dj::AudioCue>&)>& change);
    void analyzeTrackLocked(const QString& path, float bpm, int channel, dj::enAnalyzePriority priority,
                            bool overwrite = false);
    void setJobStop(bool value);
    bool jobStopRequested();

    static VPlaylistDatabase* m_DatabaseInstance;

    std::atomic<bool> m_countJobRunning{false};
    std::atomic<bool> m_analyzeJobRunning{false};
    std::atomic<bool> m_removeJobRunning{false};
    std::atomic<bool> m_relocateJobRunning{false};
    std::atomic<bool> m_mergeJobRunning{false};
    bool m_stopJob = false;
    QMutex m_jobMutex;

    QString m_currentPlaylist;
    bool m_playlistSelected = false;
    QStringList m_musicFileTypes;
    std::array<QImage, kSkinImageCount> m_skinImages;
    AutoMixManager m_autoMix;
    QMutex m_autoMixMutex;

    LibraryConnections m_connections;

    FileInfoThread* m_fileInfoThread = nullptr;
    QMutex m_fileInfoMutex;
    CoverProviderThread* m_coverThread = nullptr;
    dj::audio::BassDetectBPMThread* m_analyzeThread = nullptr;
    SystemDirsThread* m_systemDirsThread = nullptr;
    SaveToDatabaseThread* m_saveThread = nullptr;

    QString m_mainRoot;
    mutable QMutex m_analyzeMutex;
    mutable QMutex m_allTracksMutex;
    QHash<QString, TrackPtr> m_allTracks;
    // The search index once it holds the whole map, or null while a new one is being built
    // (searches then walk the records). Starts a build when none runs.
    std::shared_ptr<TrackSearchIndex> searchIndex();
    // Builds a new index from the map on a worker; the map's changes made meanwhile are
    // kept in the journal below and applied to it before it is handed over, under
    // m_allTracksMutex, so a search only ever sees a whole index.
    void prepareSearchIndex();
    void startSearchIndexBuild(); // under m_allTracksMutex
    // Tells the index (and a running build's journal) of a map change; null: removed.
    // Called under m_allTracksMutex.
    void indexChanged(const QString& path, const TrackPtr& track);
    // Mirrors m_allTracks (changed under m_allTracksMutex).
    std::shared_ptr<TrackSearchIndex> m_searchIndex = std::make_shared<TrackSearchIndex>();
    bool m_searchIndexStale = true;   // m_searchIndex does not hold the map (yet)
    quint64 m_searchIndexBuild = 0;   // the build that may hand over its index; 0 none
    QSet<QString> m_journalPaths;     // paths inserted or removed while a build runs
    QSet<const Track*> m_journalTouched;
    QFuture<void> m_searchIndexFuture; // the last build (each waits for the one before)
    // A walk of the map for one selection that other callers may join: the map it walks
    // and, once done, its result.
    struct SelectionWalk;
    QMutex m_selectionWalksMutex;
    QList<std::shared_ptr<SelectionWalk>> m_selectionWalks; // the walks under way
    std::function<void()> m_searchIndexBuildHook;
    QHash<QString, QString> m_settingsCache;
    QList<int> m_visibleColumns;
    mutable QMutex m_listsMutex; // m_samples, m_recordings, m_musicFileTypes
    QStringList m_recordings;
    QStringList m_samples;
    QList<dj::stAnalyzeTracksPriority> m_analyzeQueue;
    QSet<dj::stAnalyzeTracksPriority> m_analyzeSet;
    QList<QFuture<void>> m_volumeLoads;
    QStringList m_pendingNotices; // GUI thread
    QMutex m_failingMutex;
    QSet<QString> m_failingRoots; // roots whose last save failed (the user was told)
};

} // namespace dbase
} // namespace dj
