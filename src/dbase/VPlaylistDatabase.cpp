// The library object: construction, the connection registry, small services, start-up,
// clean-up and the queues to its worker threads.

#include "dbase/VPlaylistDatabase.h"

#include "app/FileUtils.h"
#include "app/formats.h"
#include "app/helpers.h"
#include "app/trace.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/track_values.h"
#include "dbase/BrowserTreeItem.h"
#include "dbase/workers/SaveToDatabaseThread.h"
#include "app/bus/AudioAnalyzeData.h"
#include "dbase/workers/BassDetectBPMThread.h"
#include "dbase/workers/CoverProviderThread.h"
#include "dbase/workers/FileInfoThread.h"
#include "dbase/workers/DirThread.h"
#include "dbase/workers/SystemDirsThread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSqlError>
#include <QThread>

#include <utility>

namespace dj {

namespace dbase {

// Builds the single library object on first request, ties its connection registry to the error
// reports, creates the save thread and starts the directory thread. LoadDatabase later starts the
// save thread; Cleanup stops the workers, closes the connections and destroys the object. In
// between, database work goes through connectDB, and files and tracks are queued through
// ProcessTracks and UpdateTracksToSave. The m_allTracks methods share one map under
// m_allTracksMutex and report its changes to the search index within the same lock.
// setConfiguredDatabasePath has to run before the first getInstance, because the constructor
// settles the main root once.
VPlaylistDatabase* VPlaylistDatabase::m_DatabaseInstance = nullptr;

namespace {

// Kept outside the class so that the path can be set and read before a library exists; reading it
// never creates one.
QMutex g_configMutex;
QString g_configuredPath;

} // namespace

void VPlaylistDatabase::setConfiguredDatabasePath(const QString& path)
{
    QMutexLocker lock(&g_configMutex);
    g_configuredPath = path;
}

QString VPlaylistDatabase::configuredDatabasePath()
{
    QMutexLocker lock(&g_configMutex);
    return g_configuredPath;
}

// The thread that makes the first call becomes the object's Qt thread. Queued notices and the
// final deletion run there, so the first call belongs in the GUI thread. After Cleanup the pointer
// is null again, and another call builds a new library.
VPlaylistDatabase* VPlaylistDatabase::getInstance()
{
    if (!m_DatabaseInstance)
        m_DatabaseInstance = new VPlaylistDatabase();
    return m_DatabaseInstance;
}

bool VPlaylistDatabase::hasInstance()
{
    return m_DatabaseInstance != nullptr;
}

VPlaylistDatabase::VPlaylistDatabase()
    : QObject(nullptr)
{
    registerTrackTypes();
    registerAudioValueTypes();
    registerAutomixOptions();
    qRegisterMetaType<dj::stAnalyzeTracksPriority>("dj::stAnalyzeTracksPriority");
    qRegisterMetaType<dj::AudioAnalyzeData>("dj::AudioAnalyzeData");
    qRegisterMetaType<dj::control_value>("dj::control_value");
    qRegisterMetaType<dj::UIActionEnum>("dj::UIActionEnum");
    // The enums are registered under both spellings because Qt can look a type up by its name as
    // written, and signatures may use the name with or without its namespace.
    qRegisterMetaType<dj::UIActionEnum>("UIActionEnum");
    qRegisterMetaType<dj::AUDIOEnum>("dj::AUDIOEnum");
    qRegisterMetaType<dj::AUDIOEnum>("AUDIOEnum");

    // The main root: the configured database file's folder when that file exists,
    // else the user folder.
    const QString configured = configuredDatabasePath();
    QString root;
    // With an existing /music/lib.db configured, the root becomes "/music/". An empty path or a
    // missing file gives the user folder instead, also ending in "/".
    if (!configured.isEmpty() && QFileInfo::exists(configured))
        root = QFileInfo(configured).absolutePath() + QLatin1Char('/');
    else
        root = dj::get_user_directory() + QLatin1Char('/');
    // Roots are compared as plain text later (equality in removeDatabase, a prefix test in
    // LoadDatabase), so the separators have to be uniform from here on.
    m_mainRoot = dj::toUniversalSeparators(root);

    // A database that cannot be opened is an error the user sees (the engine shows the
    // "database_error" action), never a silent in-memory database.
    m_connections.setOpenFailureHandler([this](const QString& file, const QString& error) {
        // An open can fail on any thread, and even while this constructor runs, before anyone can
        // have connected to the signal. The queued call emits the action later, from the library's
        // own thread.
        const QString text = tr("Unable to open the library database %1: %2").arg(file, error);
        QMetaObject::invokeMethod(this, [this, text] { emitAction(UI_database_error, 0, text); },
                                  Qt::QueuedConnection);
    });
    // A damaged database file is kept aside (or left alone) and the user is told where.
    m_connections.setDamageHandler([this](const LibraryConnections::Damage& d) {
        // The texts below fill their places with one arg call, which replaces all markers in a
        // single pass: a file called "a%2.db" keeps its name instead of having the reason pasted
        // into it.
        const QString file = QDir::toNativeSeparators(d.file);
        if (d.keptAs.isEmpty())
            tellUser(tr("The library database %1 is damaged (%2). Nothing more is saved to it; "
                        "the library goes on without it.")
                         .arg(file, d.reason));
        else
            tellUser(tr("The library database %1 is damaged (%2). It was kept as %3, unchanged, "
                        "so that it can be recovered; the library starts empty in a new file.")
                         .arg(file, d.reason, QDir::toNativeSeparators(d.keptAs)));
    });
    // Comes after both handlers are set, so that trouble with the main database is already
    // reported.
    addDatabase(m_mainRoot, 0);

    // The order has to follow the skinImage values, since GetSkinImg uses them as the index. A
    // picture that cannot be loaded leaves a null QImage in its place.
    static const char* const images[kSkinImageCount] = {
        ":/sampler/rating_star.png", ":/sampler/advisor0.png",  ":/sampler/advisor20.png",
        ":/sampler/advisor40.png",   ":/sampler/advisor60.png", ":/sampler/advisor80.png",
        ":/sampler/advisor100.png",
    };
    for (int i = 0; i < kSkinImageCount; ++i)
        m_skinImages[i] = QImage(QString::fromLatin1(images[i]));

    for (const QString& suffix : getTrackStringList())
        AddMusicFileType(suffix);

    m_currentPlaylist.clear();
    m_playlistSelected = false;

    // Only created here; LoadDatabase starts it. The directory thread below starts at once.
    m_saveThread = new SaveToDatabaseThread();
    m_saveThread->setSaver([this](const TrackPtr& track) {
        if (!track)
            return;
        // Samples and recordings get their own entry first and then go on to SaveTrackToDB like
        // every other track; the branches do not replace the general save.
        if (track->isSample)
            SaveSampleToDB(track->columns[AbsolutePath]);
        else if (track->isRecording)
            SaveRecordingToDB(track->columns[AbsolutePath]);
        SaveTrackToDB(track);
    });

    m_dirThread = new DirThread();
    m_dirThread->start(QThread::LowPriority);
}

VPlaylistDatabase::~VPlaylistDatabase()
{
    // The build's worker uses members of this object, so it has to end before they are destroyed.
    // Cleanup waits too, but deletion may come later through deleteLater, and this covers a build
    // begun in between.
    waitForSearchIndex();
}

void VPlaylistDatabase::indexChanged(const QString& path, const TrackPtr& track)
{
    if (track)
        m_searchIndex->insert(path, track);
    else
        m_searchIndex->remove(path);
    // A running build works on a new index that does not see this change, so the path is noted for
    // replay before the hand-over. With no build running (0) there is nothing to replay.
    if (m_searchIndexBuild != 0)
        m_journalPaths.insert(path);
}

// ----- connections ------------------------------------------------------------------------

QSqlDatabase* VPlaylistDatabase::addDatabase(const QString& root, unsigned int flag)
{
    qDebug() << "Add Database path: " << root;
    m_connections.add(root, flag);
    QSqlDatabase* db = m_connections.connection(root, false);
    qDebug() << "Database error:" << (db ? db->lastError() : QSqlError());
    return db;
}

QSqlDatabase* VPlaylistDatabase::connectDB(const QString& root, bool open)
{
    // With open set, null means either that the root has no connection or that its database would
    // not open, so callers need a single test. Without it, the connection is returned whatever its
    // state.
    QSqlDatabase* db = m_connections.connection(root, open);
    if (db && open) {
        // A database that could not be opened was reported; callers skip their work.
        if (!db->isOpen())
            return nullptr;
        TRACE("Connection to database established.");
    }
    return db;
}

bool VPlaylistDatabase::GetDBforPath(const QString& path, QSqlDatabase& db)
{
    const QString root = m_connections.rootContaining(path);
    if (root.isEmpty())
        return false;
    QSqlDatabase* conn = connectDB(root, true);
    if (!conn)
        return false;
    // A QSqlDatabase copy refers to the same connection, so the caller's object is tied to the
    // calling thread like the original. On a false return db is left untouched.
    db = *conn;
    return true;
}

QStringList VPlaylistDatabase::query(const QString& statement, QSqlDatabase* db)
{
    QStringList out;
    if (!db)
        return out;
    QSqlQueryDebugOnError q(*db);
    q.prepare(statement);
    q.exec();
    // A failed statement is inactive and gives an empty list, the same answer as a null connection
    // or a result without rows; callers cannot tell these apart.
    if (!q.isActive())
        return out;
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

void VPlaylistDatabase::removeDatabase(const QString& root)
{
    if (root == m_mainRoot)
        return; // the main database lives as long as the library
    if (!m_connections.remove(root))
        qWarning() << "No connection with name " << root;
}

QSqlDatabase* VPlaylistDatabase::MainDatabasePtr()
{
    return connectDB(m_mainRoot, true);
}

QString VPlaylistDatabase::GetDatabasePath()
{
    // The first call tries to open the database; its result is ignored because it is null after a
    // failed open. The second asks without opening, so the file name is available even then.
    connectDB(m_mainRoot, true);
    QSqlDatabase* db = connectDB(m_mainRoot, false);
    return db && db->isValid() ? db->databaseName() : QString();
}

// ----- small services ---------------------------------------------------------------------

// The filters are read by the fill workers on their own threads.
void VPlaylistDatabase::AddMusicFileType(const QString& suffix)
{
    QMutexLocker lock(&m_listsMutex);
    // Takes a bare suffix: "mp3" is stored as "*.mp3". Duplicates are kept, so a suffix added
    // twice is still listed after one RemoveMusicFileType. SetMusicFileTypeList, by contrast,
    // expects finished patterns.
    m_musicFileTypes.append(QStringLiteral("*.") + suffix);
}

void VPlaylistDatabase::SetMusicFileTypeList(const QStringList& list)
{
    QMutexLocker lock(&m_listsMutex);
    m_musicFileTypes = list;
}

QStringList VPlaylistDatabase::GetMusicTypeFileList() const
{
    QMutexLocker lock(&m_listsMutex);
    return m_musicFileTypes;
}

void VPlaylistDatabase::RemoveMusicFileType(const QString& suffix)
{
    QMutexLocker lock(&m_listsMutex);
    m_musicFileTypes.removeOne(QStringLiteral("*.") + suffix);
}

QImage VPlaylistDatabase::GetSkinImg(skinImage which) const
{
    if (which < 0 || which >= kSkinImageCount)
        return QImage();
    return m_skinImages[which];
}

void VPlaylistDatabase::SetPlaylist(const QString& path, bool selected)
{
    m_currentPlaylist = path;
    m_playlistSelected = selected;
}

void VPlaylistDatabase::emitAction(int action, int channel, const QString& text, const QVariant& extra)
{
    dj::control_value value;
    value.text = text;
    value.extra = extra;
    emit send_ui_action(static_cast<dj::UIActionEnum>(action), channel, value);
}

// ----- notices to the user ------------------------------------------------------------------

namespace {
std::function<void(const QString&)>& noticeSink()
{
    // A function-local static exists from its first use and does not depend on the library object,
    // so the sink can be set before the library is created.
    static std::function<void(const QString&)> sink;
    return sink;
}
} // namespace

void VPlaylistDatabase::setNoticeSink(std::function<void(const QString&)> sink)
{
    noticeSink() = std::move(sink);
    if (!m_DatabaseInstance || !noticeSink())
        return;
    // The list is emptied before the first delivery, so a notice that arrives while the sink runs
    // cannot change the list being walked. Clearing the sink returns earlier and leaves the
    // pending notices in place.
    const QStringList pending = std::exchange(m_DatabaseInstance->m_pendingNotices, {});
    for (const QString& text : pending)
        noticeSink()(text);
}

void VPlaylistDatabase::tellUser(const QString& text)
{
    qWarning().noquote() << "library:" << text;
    // The sink and m_pendingNotices have no lock; they are kept to the library's thread by this
    // test, and other threads queue the delivery.
    if (QThread::currentThread() == thread())
        deliverNotice(text);
    else
        QMetaObject::invokeMethod(this, [this, text] { deliverNotice(text); }, Qt::QueuedConnection);
}

void VPlaylistDatabase::deliverNotice(const QString& text)
{
    if (noticeSink())
        noticeSink()(text);
    else
        m_pendingNotices.append(text);
    // Sent whether or not a sink took the text. Notices handed over later by setNoticeSink go to
    // the sink alone, as their action was already emitted here.
    emitAction(UI_database_error, 0, text);
}

// ----- start and clean-up -----------------------------------------------------------------

bool VPlaylistDatabase::LoadDatabase(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        emitAction(UI_database_error, 0, tr("Database %1 does not exist. Database set to default").arg(path));
        CheckDatabase(path);
        if (!m_saveThread->isRunning())
            m_saveThread->start(QThread::LowPriority);
        return true;
    }
    // A plain prefix test, so the path needs the "/" separators of m_mainRoot. A file below the
    // main root is checked and answered with false; an existing file elsewhere skips the check and
    // gives true. The save thread runs after each branch.
    if (path.startsWith(m_mainRoot)) {
        CheckDatabase(path);
        if (!m_saveThread->isRunning())
            m_saveThread->start(QThread::LowPriority);
        return false;
    }
    if (!m_saveThread->isRunning())
        m_saveThread->start(QThread::LowPriority);
    return true;
}

void VPlaylistDatabase::CloseDatabase(const QString& root)
{
    m_connections.closeInThisThread(root);
}

void VPlaylistDatabase::Cleanup(ProgressProc callback, void* data)
{
    TRACE("======Sterg BD=======");
    if (m_fileInfoThread) {
        // Disconnected first, so that updateTracks signals emitted while the thread winds down no
        // longer reach the library.
        disconnect(m_fileInfoThread, &FileInfoThread::updateTracks, this, &VPlaylistDatabase::updateTracksSlot);
        m_fileInfoThread->stop();
        delete m_fileInfoThread;
        m_fileInfoThread = nullptr;
    }
    if (m_coverThread) {
        m_coverThread->stop();
        delete m_coverThread;
        m_coverThread = nullptr;
    }
    {
        // Held until the pointer is null, so code under the same lock finds either a live thread
        // or none.
        QMutexLocker lock(&m_analyzeMutex);
        if (m_analyzeThread) {
            m_analyzeThread->stop();
            delete m_analyzeThread;
            m_analyzeThread = nullptr;
        }
    }
    if (m_systemDirsThread) {
        m_systemDirsThread->stop();
        delete m_systemDirsThread;
        m_systemDirsThread = nullptr;
    }
    // Volume loads put records into the map, and an index build follows a bulk load, so the loads
    // are awaited before the index.
    for (QFuture<void>& f : m_volumeLoads)
        f.waitForFinished();
    m_volumeLoads.clear();
    waitForSearchIndex();
    if (m_saveThread) {
        // Stopped after the tag, cover, analysis and volume work, so that tracks queued by them
        // can still be written. A thread that was never started has no stop to run, and the
        // callback is then not called.
        if (m_saveThread->isRunning())
            m_saveThread->stop(callback, data);
        delete m_saveThread;
        m_saveThread = nullptr;
    }
    if (m_dirThread) {
        m_dirThread->stop();
        delete m_dirThread;
        m_dirThread = nullptr;
    }
    // Every root is forgotten: each thread's connections close the next time it asks for
    // one, or when it ends; the calling thread's close now.
    m_connections.closeAllInThisThread();
    m_connections.clear();
    // Cleared before the deletion, so hasInstance turns false at once even when deleteLater
    // postpones the destruction. Callers must not use the object after Cleanup returns.
    if (m_DatabaseInstance == this)
        m_DatabaseInstance = nullptr;
    // The object lives in the GUI thread; it is destroyed there once the clean-up is done.
    if (QThread::currentThread() == thread())
        delete this;
    else
        deleteLater();
}

// ----- queues -------------------------------------------------------------------------------

void VPlaylistDatabase::ProcessTracks(const QStringList& files, bool immediate)
{
    // Held over the test and the creation, so two callers cannot each make a thread. Later calls
    // add their files to the existing one; the first list goes in through the constructor, where
    // immediate plays no part.
    QMutexLocker lock(&m_fileInfoMutex);
    if (m_fileInfoThread) {
        m_fileInfoThread->UpdateTracksToProcess(files, immediate);
    } else {
        m_fileInfoThread = new FileInfoThread(files, false);
        connect(m_fileInfoThread, &QThread::finished, this, &VPlaylistDatabase::scan_tracks_thread_finished);
        connect(m_fileInfoThread, &FileInfoThread::updateTracks, this, &VPlaylistDatabase::updateTracksSlot);
        connect(m_fileInfoThread, &FileInfoThread::updateReadTagsNumber, this, &VPlaylistDatabase::updateTagsReadNumber);
    }
    const bool running = m_fileInfoThread->isRunning();
    m_fileInfoThread->startForWork(QThread::LowPriority);
    if (!running)
        qDebug() << "Scan files tags Thread start: " << m_fileInfoThread;
}

void VPlaylistDatabase::UpdateTracksToSave(const TrackList& tracks)
{
    // After Cleanup has deleted the save thread, the tracks are dropped without a message.
    if (m_saveThread)
        m_saveThread->UpdateTracksList(tracks);
}

bool VPlaylistDatabase::WaitForSaves(int timeoutMs)
{
    return m_saveThread && m_saveThread->waitIdle(timeoutMs);
}

// ----- in-memory library ------------------------------------------------------------------

bool VPlaylistDatabase::m_allTracksContains(const QString& path)
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_allTracks.contains(path);
}

void VPlaylistDatabase::m_allTracksInsert(const QString& path, TrackPtr track)
{
    {
        QMutexLocker lock(&m_allTracksMutex);
        m_allTracks.insert(path, track);
        // Map and index change under one lock, so no other thread sees one without the other. A
        // null track stays in the map as a key, so m_allTracksContains answers true for it, while
        // the index treats it as removed.
        indexChanged(path, track);
    }
    if (track && !BrowserTreeItem::knowsArtist(columnOf(track, Artist))) {
        BrowserTreeItem::repopulate_artists = true;
        BrowserTreeItem::repopulate_genres = true;
    }
}

TrackPtr VPlaylistDatabase::m_allTracksTakeOrInsert(const QString& path, const std::function<TrackPtr()>& make,
                                                   bool* created)
{
    if (created)
        *created = false;
    {
        QMutexLocker lock(&m_allTracksMutex);
        const auto it = m_allTracks.constFind(path);
        // A key holding a null record counts as absent, here and in the second check below.
        if (it != m_allTracks.constEnd() && *it)
            return *it;
    }
    // Runs unlocked because making a record can be slow or take other locks, and m_allTracksMutex
    // must stay the innermost. A null result is returned without storing anything.
    TrackPtr fresh = make();
    if (!fresh)
        return fresh;
    {
        QMutexLocker lock(&m_allTracksMutex);
        // Looked up again because the lock was released. If threads A and B both missed the path
        // and A stored first, B finds A's record here, returns it with created still false, and
        // lets its own go.
        TrackPtr& slot = m_allTracks[path];
        if (slot)
            return slot; // another thread was first: its record stands
        slot = fresh;
        indexChanged(path, fresh);
    }
    if (created)
        *created = true;
    // The browser tree's artist set is guarded, so any thread may look into it.
    if (!BrowserTreeItem::knowsArtist(fresh->columns[Artist])) {
        BrowserTreeItem::repopulate_artists = true;
        BrowserTreeItem::repopulate_genres = true;
    }
    return fresh;
}

TrackPtr VPlaylistDatabase::m_allTracksValue(const QString& path)
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_allTracks.value(path);
}

TrackList VPlaylistDatabase::m_allTracksValues()
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_allTracks.values();
}

QHash<QString, TrackPtr> VPlaylistDatabase::m_allTracksSnapshot()
{
    QMutexLocker lock(&m_allTracksMutex);
    // Qt's containers share their data until one side changes, so this is cheap and later changes
    // to the map do not reach the copy. The records themselves are the same objects, whereas
    // m_allTracksValues builds a whole list under the lock.
    return m_allTracks;
}

void VPlaylistDatabase::m_allTracksClear()
{
    QMutexLocker lock(&m_allTracksMutex);
    m_allTracks.clear();
    // A build running drops its index: the empty one is whole.
    m_searchIndex = std::make_shared<TrackSearchIndex>();
    // An empty index matches the empty map, so it counts as current. Build number 0 denies a
    // running build its hand-over, which would otherwise bring the removed tracks back into
    // searches.
    m_searchIndexStale = false;
    m_searchIndexBuild = 0;
    m_journalPaths.clear();
    m_journalTouched.clear();
}

void VPlaylistDatabase::m_allTracksRemove(const QString& path)
{
    QMutexLocker lock(&m_allTracksMutex);
    m_allTracks.remove(path);
    // The null record is indexChanged's sign for a removal; a running build gets the path in its
    // journal as well.
    indexChanged(path, TrackPtr());
}

bool VPlaylistDatabase::m_allTracksContainsKey(const QString& path)
{
    return m_allTracksContains(path);
}

int VPlaylistDatabase::m_allTracksSize()
{
    QMutexLocker lock(&m_allTracksMutex);
    return int(m_allTracks.size());
}

} // namespace dbase
} // namespace dj
