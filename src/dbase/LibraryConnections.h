#pragma once
// The registry of library databases: one SQLite file "KELVRA.db" per library root.
//
// A Qt SQL connection may only be used by the thread that opened it, so every thread that
// touches a library database gets a connection of its own to the root's file. The registry
// itself (which roots exist and their drive flag) is shared and guarded by a read-write
// lock, so the GUI thread can add and drop volumes while the save thread or a job thread
// looks roots up. A thread's connection to a root that was dropped or registered again is
// closed the next time that thread asks for any connection, and all of a thread's
// connections are closed when the thread ends (a QThread's before it reports finished).
//
// Every connection runs in WAL mode with synchronous = NORMAL and waits up to five
// seconds for another writer, so concurrent writers from several threads serialise
// inside SQLite instead of failing.
//
// A database file is checked before it is first opened for use (a read-only connection
// runs SQLite's quick_check): a damaged file is never written to. It is moved aside
// under another name ("KELVRA.db.damaged-<time>", its -wal and -shm files alongside, never
// deleted) and a new, empty file takes its place; when it cannot be moved, the root gets
// no connection at all. Either way the damage handler hears of it.

#include <QMap>
#include <QMutex>
#include <QReadWriteLock>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace dj {
namespace dbase {

class LibraryConnections {
public:
    static const QString kFileName; // "KELVRA.db"

    LibraryConnections();
    ~LibraryConnections();

    LibraryConnections(const LibraryConnections&) = delete;
    LibraryConnections& operator=(const LibraryConnections&) = delete;

    // Registers a root (replacing an earlier registration of it) with its drive flag
    // (0 main database, 1 removable volume). Nothing is opened.
    void add(const QString& root, unsigned flag);
    // Forgets a root. False when it was not registered.
    bool remove(const QString& root);
    // Forgets every root.
    void clear();

    bool contains(const QString& root) const;
    unsigned flag(const QString& root) const;
    // Roots in ascending order with their flags.
    QMap<QString, unsigned> snapshot() const;
    QStringList roots() const;

    // The first registered root (ascending) that is not empty and occurs in the path, or
    // an empty text.
    QString rootForPath(const QString& path) const;
    // The registered root that is the longest leading part of the path (case-sensitive),
    // or an empty text. Used where a track must go to the database that really holds it.
    QString rootContaining(const QString& path) const;

    // The calling thread's connection to the root's database, opened first when `open`
    // is set; null when the root is not registered. The pointer stays valid in this
    // thread until the root is dropped or registered again.
    QSqlDatabase* connection(const QString& root, bool open);
    // A statement prepared once per connection of the calling thread and kept for reuse;
    // null when the connection is not one of this thread's. The caller binds, runs and
    // finishes it; it stays valid while the connection does.
    QSqlQuery* cachedQuery(QSqlDatabase* db, const QString& sql);

    // Closes the calling thread's connection to the root and forgets it (the root stays
    // registered; the next connection() opens a new one).
    void closeInThisThread(const QString& root);
    // Closes every connection the calling thread holds for this registry.
    void closeAllInThisThread();

    // Called (from the opening thread) when a database file cannot be opened, with the
    // file path and the driver's error text; at most once per root registration.
    void setOpenFailureHandler(std::function<void(const QString& file, const QString& error)> handler);

    // A damaged database file: what was wrong with it and where it was kept (empty when
    // it could not be moved aside; the root then gets no connection).
    struct Damage {
        QString root;
        QString file;
        QString reason;
        QString keptAs;
    };
    // Called (from the thread that found it, outside every lock of the registry) once
    // per damaged file.
    void setDamageHandler(std::function<void(const Damage&)> handler);
    // The root's database was found damaged while in use. Every thread's connection to
    // it is closed at that thread's next request; with moveAside the next connection
    // moves the file aside and opens a new one in its place, without it the root gets
    // no connection until it is registered again (nothing more is written to it).
    void reportDamage(const QString& root, const QString& reason, bool moveAside);
    // True while the root is refused because of damage.
    bool isRefused(const QString& root) const;

    // SQLite's quick check of a database file through a read-only connection: empty
    // when the file reads cleanly (or does not exist), else what is wrong with it.
    static QString probe(const QString& file);
    // Moves a database file (and its -wal and -shm files) aside under a new name next to
    // it; the new name of the database file, or empty when it could not be moved.
    static QString moveAside(const QString& file);

    // The file path of a root's database.
    static QString fileOf(const QString& root) { return root + kFileName; }
    // Starts a write transaction that takes the write lock at once, waiting for it as long
    // as the connection's busy timeout: a deferred one that reads first cannot wait for
    // it, and fails with "database is locked" when another connection wrote meanwhile.
    static bool beginWrite(QSqlDatabase& db);
    // The leading part of the database connection names used for the root in the calling
    // thread; each connection adds its registration and a number no other connection of
    // the process has.
    QString connectionName(const QString& root) const;

    quint64 id() const { return m_id; }

private:
    struct Entry {
        unsigned flag = 0;
        quint64 generation = 0;
        bool failureReported = false;
        bool checked = false;  // the file was checked for damage before its first use
        bool refused = false;  // damaged and not moved aside: no connection
        QString damage;        // damage reported while in use, not yet acted on
        bool moveAside = true;
    };

    bool isCurrent(const QString& root, quint64 generation) const;
    // Checks the root's file before its first use (once per registration); false when
    // the root is refused.
    bool ensureChecked(const QString& root);

    quint64 m_id;
    mutable QReadWriteLock m_lock;
    QMap<QString, Entry> m_roots;
    std::atomic<quint64> m_version{1};
    quint64 m_nextGeneration = 1;
    std::function<void(const QString&, const QString&)> m_onOpenFailure;
    std::function<void(const Damage&)> m_onDamage;
    QMutex m_checkMutex; // one check (and move) at a time

    friend struct ThreadConnections;
};

} // namespace dbase
} // namespace dj
