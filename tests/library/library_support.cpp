/*
 * Sets up a library over a temporary home folder, and makes the files, tracks and databases that
 * tests feed it or check it with. Library points the global settings at that folder before it
 * takes the database instance; start() follows construction, and reopen() runs the whole cycle
 * again on the same folder. RawDb reaches a SQLite file through a connection of its own, so it
 * sees what is stored, not what the library holds in memory.
 */
#include "library_support.h"

#include "app/Track.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

namespace lt {

Library::Library()
    : m_home(std::make_unique<kt::TempHome>())
{
    m_volumes = m_home->path() + "/volumes";
    m_music = m_home->path() + "/Music";
    QDir().mkpath(m_volumes);
    QDir().mkpath(m_music);
    // Both settings come before getInstance(), so the instance is not requested until they are in
    // place.
    dj::dbase::setVolumesRoot(m_volumes);
    dj::dbase::VPlaylistDatabase::setConfiguredDatabasePath(QString());
    m_db = dj::dbase::VPlaylistDatabase::getInstance();
    // Kept as a copy, so root() still answers after shutdown() has cleared m_db.
    m_root = m_db->mainRoot();
}

Library::~Library()
{
    // Members are destroyed after this body, so the temporary home still exists while queued saves
    // are written.
    shutdown();
    dj::dbase::setVolumesRoot(QString());
}

void Library::start()
{
    m_db->LoadDatabase(m_db->mainRoot() + "KELVRA.db");
}

void Library::shutdown()
{
    // A repeated call does nothing, so a test may shut down early and leave the destructor to call
    // this again.
    if (!m_db)
        return;
    m_db->WaitForSaves(30000);
    m_db->Cleanup(nullptr, nullptr);
    m_db = nullptr;
}

void Library::reopen()
{
    shutdown();
    // shutdown() cleared m_db, so the instance has to be fetched again before start() uses it.
    m_db = dj::dbase::VPlaylistDatabase::getInstance();
    start();
    m_db->LoadTracksFromDb(nullptr, nullptr);
}

QString makeFile(const QString& path, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'x'));
    f.close();
    return QFileInfo(path).absoluteFilePath();
}

QString makeAcidWav(const QString& path, float tempo)
{
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // Without this QDataStream writes a float as eight bytes, and the acid chunk would outgrow its
    // declared 24.
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
    auto tag = [&](const char* t) { s.writeRawData(t, 4); };
    tag("RIFF");
    // Counts everything after this field: WAVE, then an 8-byte header plus body for each of three
    // chunks, 72 in all, for a file of 80 bytes. Changing a chunk means changing this sum too.
    s << quint32(4 + 8 + 16 + 8 + 24 + 8 + 4);
    tag("WAVE");
    tag("fmt ");
    s << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200) << quint16(2) << quint16(16);
    tag("acid");
    s << quint32(24) << quint32(0) << quint16(60) << quint16(0) << float(0) << quint32(4) << quint16(4) << quint16(4) << tempo;
    tag("data");
    s << quint32(4) << quint32(0);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return QFileInfo(path).absoluteFilePath();
}

dj::dbase::TrackPtr fullTrack(const QString& path)
{
    using namespace dj::dbase;
    TrackPtr t(new Track(QFileInfo(path), false, false));
    t->columns[Title] = "Title of " + QFileInfo(path).baseName();
    t->columns[Artist] = "Artist";
    t->columns[Bpm] = "126.5";
    t->columns[Length] = "245.25";
    t->columns[Genre] = "House";
    t->columns[Key] = "7";
    t->columns[Album] = "Album";
    t->columns[Bitrate] = "320";
    t->columns[Comment] = "A comment, with 'quotes' and \"more\"";
    t->columns[Composer] = "Composer";
    t->columns[Coverimage] = "/covers/x.jpg";
    t->columns[AlbumArtist] = "Album Artist";
    t->columns[Tracknumber] = "7";
    t->columns[Rating] = "4";
    t->columns[Year] = "1999";
    t->columns[PlayCount] = "3";
    t->columns[FirstPlayed] = "Mon Jan 4 10:00:00 2021";
    t->columns[LastPlayed] = "Tue Jan 5 11:00:00 2021";
    t->maxValGain = -7.5f;
    t->tagsRead = true;
    t->tagsLoaded = true;
    // Two beats one period apart at the Bpm column's 126.5: 60 / 126.5 is about 0.474, so the
    // second falls near 0.724 seconds.
    t->beats = {0.25, 0.25 + 60.0 / 126.5};
    t->timeSignature = 4;
    t->bpmOffset = 0.125;
    dj::AudioCue c1;
    c1.number = 1;
    c1.seconds = 12.5;
    c1.name = "Intro";
    dj::AudioCue c2;
    c2.number = 3;
    c2.seconds = 64.0;
    c2.name = "Drop";
    t->cues.insert(1, c1);
    // The map key repeats the cue's own number, and number 2 is left out, so the numbers have a
    // gap.
    t->cues.insert(3, c2);
    t->SetDates();
    return t;
}

RawDb::RawDb(const QString& file)
{
    static std::atomic<int> serial{0};
    // Qt keeps connections by name, and reusing one would replace the earlier connection; the
    // counter gives raw-1, raw-2 and so on.
    m_name = QStringLiteral("raw-%1").arg(++serial);
    m_db = QSqlDatabase::addDatabase("QSQLITE", m_name);
    m_db.setDatabaseName(file);
    m_db.open();
}

RawDb::~RawDb()
{
    m_db.close();
    // Drops this object's handle first, because removeDatabase() expects no handle to the
    // connection to remain.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool RawDb::exec(const QString& sql)
{
    QSqlQuery q(m_db);
    return q.exec(sql);
}

QVariant RawDb::scalar(const QString& sql)
{
    QSqlQuery q(m_db);
    if (q.exec(sql) && q.next())
        return q.value(0);
    // A failed query and one without rows both end here with an invalid QVariant.
    return QVariant();
}

QStringList RawDb::column(const QString& sql)
{
    QStringList out;
    QSqlQuery q(m_db);
    if (q.exec(sql))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

QStringList RawDb::columns(const QString& table)
{
    // An unknown table gives an empty list, not an error.
    return column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
}

void RawDb::createLibraryTables()
{
    // Untyped columns have no conversion in SQLite, so a value keeps the type it was inserted
    // with: '7' stays text and 7 stays an integer.
    exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY, album, albumartist, artist, bitrate, comment, composer, "
         "coverimage, title, smart_advisor, bpm, max_val_gain, tracknumber, drive, filepath, filename, absolutepath, "
         "filetype, key, genre, filesize, length, rating, filedate, year, playcount, first_played, last_played, "
         "first_seen, tags_read)");
    exec("CREATE TABLE trackBeats (id INTEGER PRIMARY KEY, trackId, beatpos, timesignature, bpmoffset)");
    exec("CREATE TABLE trackCues (id INTEGER PRIMARY KEY, trackId, cuename, cuenumber, cuepos)");
}

} // namespace lt
