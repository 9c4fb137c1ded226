#include "dbase/LibraryConnections.h"

#include "dbase/QSqlQueryDebugOnError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDebug>
#include <QMutex>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QThread>
#include <QThreadStorage>

#include <memory>
#include <mutex>

#include <sqlite3.h>
#include <vector>

namespace dj {
namespace dbase {

const QString LibraryConnections::kFileName = QStringLiteral("KELVRA.db");

namespace {

QMutex g_liveMutex;
QSet<quint64> g_live;
std::atomic<quint64> g_nextId{1};

bool registryAlive(quint64 id)
{
    QMutexLocker lock(&g_liveMutex);
    return g_live.contains(id);
}

} // namespace

// The connections one thread holds, closed and removed from Qt's registry of connections
// when the thread ends (or, for the GUI thread, when the application object goes).
struct ThreadConnections {
    struct Conn {
        quint64 registry = 0;
        QString root;
        quint64 generation = 0;
        QString name;
        std::unique_ptr<QSqlDatabase> db;
        QHash<QString, std::shared_ptr<QSqlQueryDebugOnError>> queries;
    };

    std::vector<std::unique_ptr<Conn>> conns;
    QMap<quint64, quint64> seenVersion;
    bool postRoutineAdded = false;

    ~ThreadConnections() { closeWhere([](const Conn&) { return true; }); }

    template <typename Pred>
    void closeWhere(Pred pred)
    {
        for (auto it = conns.begin(); it != conns.end();) {
            if (pred(**it)) {
                Conn& c = **it;
                c.queries.clear();
                if (c.db) {
                    c.db->close();
                    c.db.reset();
                }
                QSqlDatabase::removeDatabase(c.name);
                it = conns.erase(it);
            } else {
                ++it;
            }
        }
    }
};

namespace {

// Kept in Qt's thread storage, which a thread started by QThread gives up before it
// reports that it has finished: a job's connections are closed by the time wait() returns,
// never later while the next job, on a new system thread of the same QThread object,
// opens its own. (An adopted thread's go when it ends, the GUI thread's with the
// application object.)
QThreadStorage<ThreadConnections*>& threadStorage()
{
    static QThreadStorage<ThreadConnections*> storage;
    return storage;
}

ThreadConnections& threadConnections()
{
    QThreadStorage<ThreadConnections*>& storage = threadStorage();
    if (!storage.hasLocalData())
        storage.setLocalData(new ThreadConnections);
    return *storage.localData();
}

// Every connection gets a name of its own for the life of the process: an address (of a
// registry, of a thread object) can be taken again by a new one while an old connection
// under a name made from it is still being closed.
std::atomic<quint64> g_nextConnection{1};

void closeGuiThreadConnections()
{
    threadConnections().closeWhere([](const ThreadConnections::Conn&) { return true; });
}

} // namespace

LibraryConnections::LibraryConnections()
    : m_id(g_nextId.fetch_add(1))
{
    // SQLite keeps allocation statistics under one process-wide lock by default, which
    // makes threads that read databases at the same time queue behind each other. The
    // library reads its databases from several threads at once, so the statistics are
    // switched off before SQLite is first used (later it is too late and harmless).
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    QMutexLocker lock(&g_liveMutex);
    g_live.insert(m_id);
}

LibraryConnections::~LibraryConnections()
{
    {
        QMutexLocker lock(&g_liveMutex);
        g_live.remove(m_id);
    }
    closeAllInThisThread();
}

bool LibraryConnections::beginWrite(QSqlDatabase& db)
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

void LibraryConnections::add(const QString& root, unsigned flag)
{
    QWriteLocker lock(&m_lock);
    Entry e;
    e.flag = flag;
    e.generation = m_nextGeneration++;
    m_roots.insert(root, e);
    m_version.fetch_add(1);
}

bool LibraryConnections::remove(const QString& root)
{
    QWriteLocker lock(&m_lock);
    const bool had = m_roots.remove(root) > 0;
    m_version.fetch_add(1);
    return had;
}

void LibraryConnections::clear()
{
    QWriteLocker lock(&m_lock);
    m_roots.clear();
    m_version.fetch_add(1);
}

bool LibraryConnections::contains(const QString& root) const
{
    QReadLocker lock(&m_lock);
    return m_roots.contains(root);
}

unsigned LibraryConnections::flag(const QString& root) const
{
    QReadLocker lock(&m_lock);
    auto it = m_roots.constFind(root);
    return it == m_roots.constEnd() ? 0u : it->flag;
}

QMap<QString, unsigned> LibraryConnections::snapshot() const
{
    QReadLocker lock(&m_lock);
    QMap<QString, unsigned> out;
    for (auto it = m_roots.constBegin(); it != m_roots.constEnd(); ++it)
        out.insert(it.key(), it->flag);
    return out;
}

QStringList LibraryConnections::roots() const
{
    QReadLocker lock(&m_lock);
    return m_roots.keys();
}

QString LibraryConnections::rootForPath(const QString& path) const
{
    QReadLocker lock(&m_lock);
    for (auto it = m_roots.constBegin(); it != m_roots.constEnd(); ++it)
        if (!it.key().isEmpty() && path.contains(it.key(), Qt::CaseSensitive))
            return it.key();
    return QString();
}

QString LibraryConnections::rootContaining(const QString& path) const
{
    QReadLocker lock(&m_lock);
    QString best;
    for (auto it = m_roots.constBegin(); it != m_roots.constEnd(); ++it)
        if (!it.key().isEmpty() && path.startsWith(it.key(), Qt::CaseSensitive) && it.key().size() > best.size())
            best = it.key();
    return best;
}

bool LibraryConnections::isCurrent(const QString& root, quint64 generation) const
{
    auto it = m_roots.constFind(root);
    return it != m_roots.constEnd() && it->generation == generation;
}

QString LibraryConnections::connectionName(const QString& root) const
{
    return QStringLiteral("%1|%2|%3")
        .arg(fileOf(root))
        .arg(m_id)
        .arg(reinterpret_cast<quintptr>(QThread::currentThread()));
}

void LibraryConnections::setOpenFailureHandler(std::function<void(const QString&, const QString&)> handler)
{
    QWriteLocker lock(&m_lock);
    m_onOpenFailure = std::move(handler);
}

QSqlDatabase* LibraryConnections::connection(const QString& root, bool open)
{
    ThreadConnections& tc = threadConnections();

    // Drop this thread's connections of registries that are gone, and of roots of this
    // registry that were dropped or registered again since this thread last looked.
    const quint64 version = m_version.load();
    if (tc.seenVersion.value(m_id) != version) {
        QReadLocker lock(&m_lock);
        tc.closeWhere([this](const ThreadConnections::Conn& c) {
            if (c.registry != m_id)
                return !registryAlive(c.registry);
            return !isCurrent(c.root, c.generation);
        });
        tc.seenVersion.insert(m_id, version);
    }

    // A file is checked before its first use; a damaged one that could not be moved
    // aside gets no connection.
    if (open && !ensureChecked(root))
        return nullptr;

    quint64 generation = 0;
    {
        QReadLocker lock(&m_lock);
        auto it = m_roots.constFind(root);
        if (it == m_roots.constEnd() || (open && it->refused))
            return nullptr;
        generation = it->generation;
    }

    ThreadConnections::Conn* conn = nullptr;
    for (auto& c : tc.conns)
        if (c->registry == m_id && c->root == root && c->generation == generation) {
            conn = c.get();
            break;
        }
    if (!conn) {
        auto c = std::make_unique<ThreadConnections::Conn>();
        c->registry = m_id;
        c->root = root;
        c->generation = generation;
        c->name = connectionName(root) + QLatin1Char('|') + QString::number(generation) + QLatin1Char('|')
            + QString::number(g_nextConnection.fetch_add(1));
        c->db = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c->name));
        conn = c.get();
        tc.conns.push_back(std::move(c));
        if (!tc.postRoutineAdded && QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            tc.postRoutineAdded = true;
            qAddPostRoutine(closeGuiThreadConnections);
        }
    }

    QSqlDatabase* db = conn->db.get();
    if (open && !db->isOpen()) {
        db->setDatabaseName(fileOf(root));
        db->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db->open()) {
            const QString error = db->lastError().text();
            qWarning() << "Unable to open the library database" << fileOf(root) << error;
            std::function<void(const QString&, const QString&)> handler;
            {
                QWriteLocker lock(&m_lock);
                auto it = m_roots.find(root);
                if (it != m_roots.end() && it->generation == generation && !it->failureReported) {
                    it->failureReported = true;
                    handler = m_onOpenFailure;
                }
            }
            if (handler)
                handler(fileOf(root), error);
        } else {
            QSqlQueryDebugOnError wal(QStringLiteral("PRAGMA journal_mode = WAL"), *db);
            QSqlQueryDebugOnError sync(QStringLiteral("PRAGMA synchronous = NORMAL"), *db);
        }
    }
    return db;
}

void LibraryConnections::setDamageHandler(std::function<void(const Damage&)> handler)
{
    QWriteLocker lock(&m_lock);
    m_onDamage = std::move(handler);
}

bool LibraryConnections::isRefused(const QString& root) const
{
    QReadLocker lock(&m_lock);
    auto it = m_roots.constFind(root);
    return it != m_roots.constEnd() && it->refused;
}

void LibraryConnections::reportDamage(const QString& root, const QString& reason, bool moveAside)
{
    std::function<void(const Damage&)> handler;
    {
        QWriteLocker lock(&m_lock);
        auto it = m_roots.find(root);
        if (it == m_roots.end() || it->refused)
            return;
        // A new registration: every thread drops its connection at its next request.
        it->generation = m_nextGeneration++;
        it->failureReported = false;
        if (moveAside) {
            it->checked = false;
            it->damage = reason.isEmpty() ? QStringLiteral("damaged") : reason;
            it->moveAside = true;
        } else {
            it->checked = true;
            it->refused = true;
            handler = m_onDamage;
        }
        m_version.fetch_add(1);
    }
    qWarning().noquote() << "library database damaged:" << fileOf(root) << reason;
    if (handler)
        handler(Damage{root, fileOf(root), reason, QString()});
}

bool LibraryConnections::ensureChecked(const QString& root)
{
    {
        QReadLocker lock(&m_lock);
        auto it = m_roots.constFind(root);
        if (it == m_roots.constEnd())
            return true; // the caller answers for an unknown root
        if (it->checked)
            return !it->refused;
    }
    Damage found;
    bool refused = false;
    std::function<void(const Damage&)> handler;
    {
        // One thread checks; the others asking meanwhile wait for its answer.
        QMutexLocker check(&m_checkMutex);
        quint64 generation = 0;
        QString pending;
        {
            QReadLocker lock(&m_lock);
            auto it = m_roots.constFind(root);
            if (it == m_roots.constEnd())
                return true;
            if (it->checked)
                return !it->refused;
            generation = it->generation;
            pending = it->damage;
        }
        const QString file = fileOf(root);
        const QString reason = pending.isEmpty() ? probe(file) : pending;
        if (!reason.isEmpty()) {
            found = Damage{root, file, reason, moveAside(file)};
            refused = found.keptAs.isEmpty();
            qWarning().noquote() << "library database damaged:" << file << reason
                                 << (refused ? QStringLiteral("- could not be moved aside, not used")
                                             : QStringLiteral("- kept as ") + found.keptAs);
        }
        QWriteLocker lock(&m_lock);
        auto it = m_roots.find(root);
        if (it != m_roots.end() && it->generation == generation) {
            it->checked = true;
            it->refused = refused;
            it->damage.clear();
        }
        handler = m_onDamage;
    }
    if (!found.reason.isEmpty() && handler)
        handler(found);
    return !refused;
}

QString LibraryConnections::probe(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.size() == 0)
        return QString(); // a new library: nothing to check
    static std::atomic<quint64> next{1};
    const QString name = QStringLiteral("probe|%1|%2").arg(file).arg(next.fetch_add(1));
    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Read-only: the check itself never changes the file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                // Only an answer about the file counts; a busy or unopenable file is
                // left to the normal open, which reports it.
                if (QSqlQueryDebugOnError::isDamage(q.lastError()))
                    reason = q.lastError().text();
            } else {
                QStringList problems;
                while (q.next()) {
                    const QString row = q.value(0).toString();
                    if (row != QLatin1String("ok") && problems.size() < 4)
                        problems.append(row);
                }
                if (!problems.isEmpty())
                    reason = problems.join(QStringLiteral("; "));
                else if (QSqlQueryDebugOnError::isDamage(q.lastError()))
                    reason = q.lastError().text();
            }
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return reason;
}

QString LibraryConnections::moveAside(const QString& file)
{
    const QString stem = file + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    static const char* const kCompanions[] = {"-wal", "-shm", "-journal"};
    auto taken = [](const QString& name) {
        if (QFileInfo::exists(name))
            return true;
        for (const char* c : kCompanions)
            if (QFileInfo::exists(name + QLatin1String(c)))
                return true;
        return false;
    };
    QString kept = stem;
    for (int n = 2; taken(kept); ++n)
        kept = stem + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(file, kept))
        return QString();
    // The companions go along: a journal left behind would be replayed into the new file.
    QStringList moved;
    for (const char* c : kCompanions) {
        const QString from = file + QLatin1String(c);
        if (!QFileInfo::exists(from))
            continue;
        if (!QFile::rename(from, kept + QLatin1String(c))) {
            for (const QString& m : moved)
                QFile::rename(kept + m, file + m);
            QFile::rename(kept, file);
            return QString();
        }
        moved.append(QLatin1String(c));
    }
    return kept;
}

void LibraryConnections::closeInThisThread(const QString& root)
{
    // Closed and taken out of Qt's registry at once: a pooled worker thread outlives the
    // library and, at the end of the process, Qt's SQL registry itself.
    const quint64 id = m_id;
    threadConnections().closeWhere([id, &root](const ThreadConnections::Conn& c) { return c.registry == id && c.root == root; });
}

QSqlQuery* LibraryConnections::cachedQuery(QSqlDatabase* db, const QString& sql)
{
    for (auto& c : threadConnections().conns) {
        if (c->db.get() != db)
            continue;
        auto it = c->queries.find(sql);
        if (it != c->queries.end())
            return it->get();
        auto q = std::make_shared<QSqlQueryDebugOnError>(*db);
        if (!q->prepare(sql))
            return nullptr;
        c->queries.insert(sql, q);
        return q.get();
    }
    return nullptr;
}

void LibraryConnections::closeAllInThisThread()
{
    const quint64 id = m_id;
    threadConnections().closeWhere([id](const ThreadConnections::Conn& c) { return c.registry == id; });
}

} // namespace dbase
} // namespace dj
