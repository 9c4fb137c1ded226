#pragma once
// A fresh library over a temporary user folder for each test, and small helpers to
// make tracks, files and old databases.

#include "dbase/VPlaylistDatabase.h"
#include "testkit/testkit.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

namespace lt {

class Library {
public:
    Library();
    ~Library();

    dj::dbase::VPlaylistDatabase* db() const { return m_db; }
    QString home() const { return m_home->path(); }
    QString root() const { return m_root; }
    QString volumes() const { return m_volumes; }
    QString music() const { return m_music; }

    // Starts the library as the program does: schema check, save thread.
    void start();
    // Writes all queued saves, shuts the library down and opens it again from disk.
    void reopen();
    // Shuts the library down (writing its queue).
    void shutdown();
    // The test shut the library down itself: the fixture shuts down the next instance.
    void shutDownBy(dj::dbase::VPlaylistDatabase* next) { m_db = next; }

private:
    std::unique_ptr<kt::TempHome> m_home;
    QString m_volumes;
    QString m_music;
    QString m_root;
    dj::dbase::VPlaylistDatabase* m_db = nullptr;
};

// Creates a file of the given size (bytes) and returns its universal path.
QString makeFile(const QString& path, int size = 16);
// A WAV file whose "acid" chunk declares the tempo.
QString makeAcidWav(const QString& path, float tempo);
// A record for a path with every column filled with a distinct text.
dj::dbase::TrackPtr fullTrack(const QString& path);

// A connection of its own to a database file, for looking at what was stored.
class RawDb {
public:
    explicit RawDb(const QString& file);
    ~RawDb();
    QSqlDatabase& db() { return m_db; }
    bool exec(const QString& sql);
    QVariant scalar(const QString& sql);
    QStringList column(const QString& sql);
    QStringList columns(const QString& table);
    // The tables of another library's database (tracks, their beats and cues, no types on
    // the columns), empty, for a test to fill before the library imports it.
    void createLibraryTables();

private:
    QString m_name;
    QSqlDatabase m_db;
};

} // namespace lt
