#include "dbase/settings_library_tools.h"

#include "dbase/VPlaylistDatabase.h"

#include "app/FileUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace dj::dbase {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("dj::dbase::VPlaylistDatabase", text);
}

void say(QString* message, const QString& text)
{
    if (message)
        *message = text;
}

int mainTrackCount(VPlaylistDatabase* library)
{
    QSqlDatabase* db = library->MainDatabasePtr();
    if (!db)
        return -1;
    QSqlQuery q(*db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM tracks")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Empties the genre colour map and colours every genre of the tracks from its name.
void recolourFromNames(VPlaylistDatabase* library)
{
    QSet<QString> genres;
    library->m_allTrackGetGenres(genres);
    library->m_genreColors.clear();
    for (const QString& g : std::as_const(genres))
        library->SetGenreColor(g);
}

// A name beside target that names no file yet.
QString asideOf(const QString& target)
{
    for (;;) {
        const QString name = target + QStringLiteral(".export-")
            + QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".tmp");
        if (!QFileInfo::exists(name))
            return name;
    }
}

// The target is, under any name, one of the library's own databases (the main one or a
// volume's), which its connections hold open: putting a file in its place would leave
// them writing into the file that was replaced, beside a write-ahead log that no longer
// belongs to the file under its name.
bool isLibraryDatabase(VPlaylistDatabase* library, const QString& target)
{
    const QMap<QString, unsigned> roots = library->databaseRoots();
    for (auto it = roots.constBegin(); it != roots.constEnd(); ++it) {
        const QString file = LibraryConnections::fileOf(it.key());
        if (FileUtils::sameFile(file, target))
            return true;
    }
    return false;
}

} // namespace

library_tools settingsLibraryTools()
{
    library_tools tools;
    tools.load_database = [](const QString& path) {
        VPlaylistDatabase::setConfiguredDatabasePath(path);
        VPlaylistDatabase::getInstance()->LoadDatabase(path);
    };
    tools.database_path = [] {
        return VPlaylistDatabase::hasInstance() ? VPlaylistDatabase::getInstance()->GetDatabasePath() : QString();
    };
    tools.check_database = [](QString* message) {
        VPlaylistDatabase* library = VPlaylistDatabase::getInstance();
        const QString path = library->GetDatabasePath();
        if (path.isEmpty()) {
            say(message, tr("The library database could not be opened."));
            return false;
        }
        library->CheckDatabase(path);
        if (!library->checkDatabaseVersion()) {
            say(message, tr("The library database %1 could not be brought up to date.").arg(path));
            return false;
        }
        say(message, tr("The library database %1 is up to date.").arg(path));
        return true;
    };
    tools.clean_database = [](QString* message) {
        VPlaylistDatabase* library = VPlaylistDatabase::getInstance();
        // What the save thread still holds would write tracks back after the clean.
        library->WaitForSaves(10000);
        library->CleanDatabase();
        library->m_allTracksClear();
        library->m_playlistTracks.clear();
        emit library->updateTracksTable(QString(), true);
        emit library->update_current_tracks_table();
        const int left = mainTrackCount(library);
        if (left != 0) {
            say(message, tr("The library database could not be emptied."));
            return false;
        }
        say(message, tr("The library was cleaned."));
        return true;
    };
    tools.export_database = [](const QString& target, QString* message) {
        VPlaylistDatabase* library = VPlaylistDatabase::getInstance();
        QSqlDatabase* db = library->MainDatabasePtr();
        if (!db) {
            say(message, tr("The library database could not be opened."));
            return false;
        }
        if (isLibraryDatabase(library, target)) {
            say(message, tr("%1 is a library database in use; it is not replaced.").arg(target));
            return false;
        }
        // A consistent copy of the database as one transaction sees it, written beside the
        // target and then put in its place, so the target is the old file or the new one.
        const QString aside = asideOf(target);
        QSqlQuery q(*db);
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(aside);
        if (!q.exec()) {
            say(message, q.lastError().text());
            QFile::remove(aside);
            return false;
        }
        q.finish();
        // What SQLite keeps beside a database it was writing (a write-ahead log, a rollback
        // journal of a write cut short) belongs to the file being replaced: left there, the
        // next open would apply it to the copy and break it. It goes before the copy is put
        // in place, never after, so no moment leaves the copy beside it.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            const QString leftover = target + QLatin1String(suffix);
            if (QFileInfo(leftover).isSymLink() || QFileInfo::exists(leftover)) {
                if (!QFile::remove(leftover)) {
                    say(message, tr("%1 could not be replaced.").arg(target));
                    QFile::remove(aside);
                    return false;
                }
            }
        }
        if (std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(target).constData()) != 0) {
            say(message, tr("%1 could not be replaced.").arg(target));
            QFile::remove(aside);
            return false;
        }
        return true;
    };
    tools.genre_colors = [] {
        return VPlaylistDatabase::getInstance()->m_genreColors;
    };
    tools.reset_genre_colors = [] { recolourFromNames(VPlaylistDatabase::getInstance()); };
    return tools;
}

} // namespace dj::dbase
