// The browser page's database tools on a real library: Export makes a consistent copy
// while the save thread writes and replaces a file the user agreed to replace, but never a
// database the library has open, under whatever name; only a failure is told; Clean asks first and leaves no track in memory or on disk; Check brings
// the schema up to date without a word.

#include "settings_support.h"

#include "app/Track.h"
#include "app/library_tools.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/library_types.h"
#include "dbase/settings_library_tools.h"
#include "settings/settings_browser.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace dj;
using dj::dbase::VPlaylistDatabase;

namespace {

// A plain connection of its own to a database file.
class Copy {
public:
    explicit Copy(const QString& file) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(file);
        db.open();
    }
    ~Copy() { QSqlDatabase::removeDatabase(m_name); }
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString m_name;
};

// The file a name stands for (device and inode), or {0, 0} when there is none.
std::pair<quint64, quint64> fileId(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

class DatabaseTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(fixture.home() + "/volumes");
        dbase::setVolumesRoot(fixture.home() + "/volumes");
        set_library_tools(dbase::settingsLibraryTools());
        page = std::make_unique<settings_browser>(); // hands the default database to the library
        library = VPlaylistDatabase::getInstance();
        music = fixture.home() + "/Music";
        QDir().mkpath(music);
    }
    void TearDown() override
    {
        page.reset();
        if (library)
            closeLibrary();
        set_library_tools({});
        dbase::setVolumesRoot(QString());
    }
    // Ends the library as the program's exit does: every connection is closed.
    void closeLibrary()
    {
        library->WaitForSaves(30000);
        library->Cleanup(nullptr, nullptr);
        library = nullptr;
    }
    dbase::TrackList makeTracks(int from, int count, const QString& folder = QString())
    {
        dbase::TrackList tracks;
        for (int i = from; i < from + count; ++i) {
            const QString path = (folder.isEmpty() ? music : folder) + QStringLiteral("/track %1.mp3").arg(i);
            dbase::TrackPtr t(new dbase::Track(QFileInfo(path), false, false));
            t->columns[dbase::Title] = QStringLiteral("Title %1").arg(i);
            t->columns[dbase::Genre] = "House";
            library->m_allTracksInsert(path, t);
            tracks << t;
        }
        return tracks;
    }
    // Answers the page's dialogs in turn: the save dialog with a file, the question
    // before a file is replaced, and the outcome, whose text is kept.
    std::unique_ptr<st::ModalAnswerer> answerExport(const QString& target)
    {
        return std::make_unique<st::ModalAnswerer>([this, target](QWidget* w) {
            if (qobject_cast<QFileDialog*>(w)) {
                st::chooseFile(w, target);
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                told << box->text();
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
            }
        });
    }

    st::Store fixture;
    std::unique_ptr<settings_browser> page;
    VPlaylistDatabase* library = nullptr;
    QString music;
    QStringList told;
};

TEST_F(DatabaseTools, ExportWhileTheSaveThreadWritesGivesACopyThatOpensWithEveryRow)
{
    library->UpdateTracksToSave(makeTracks(0, 300));
    ASSERT_TRUE(library->WaitForSaves(30000));
    library->UpdateTracksToSave(makeTracks(300, 1500)); // being written while the copy is made
    const QString target = fixture.home() + "/export.db";
    QString message;
    ASSERT_TRUE(libraryTools().export_database(target, &message)) << message.toStdString();
    Copy copy(target);
    EXPECT_EQ(copy.scalar("PRAGMA integrity_check").toString(), "ok");
    const int rows = copy.scalar("SELECT count(*) FROM tracks").toInt();
    EXPECT_GE(rows, 300) << "every row stored before the export is in the copy";
    EXPECT_LE(rows, 1800);
    EXPECT_EQ(copy.scalar("SELECT count(*) FROM tracks WHERE title IS NULL OR title = ''").toInt(), 0)
        << "no half-written row";
    ASSERT_TRUE(library->WaitForSaves(30000));
}

TEST_F(DatabaseTools, ExportReplacesAFileTheUserAgreedToReplaceAndTellsAFailure)
{
    library->UpdateTracksToSave(makeTracks(0, 10));
    ASSERT_TRUE(library->WaitForSaves(30000));
    const QString target = fixture.home() + "/old copy.db";
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a database");
    old.close();
    {
        auto answer = answerExport(target);
        page->ExportDatabase();
    }
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told.first().contains("already exists")) << "the dialog asked before replacing; nothing else is said";
    Copy copy(target);
    EXPECT_EQ(copy.scalar("SELECT count(*) FROM tracks").toInt(), 10);
    EXPECT_TRUE(QDir(fixture.home()).entryList({"*.tmp"}).isEmpty()) << "nothing left aside";

    told.clear();
    {
        auto answer = answerExport(fixture.home() + "/no such folder/copy.db");
        page->ExportDatabase();
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("could not be exported")) << told.first().toStdString();

    // A name that does not end in ".db" (the ending is case-sensitive) writes nothing.
    told.clear();
    for (const char* name : {"/copy", "/copy.DB"}) {
        auto answer = answerExport(fixture.home() + name);
        page->ExportDatabase();
        EXPECT_FALSE(QFileInfo::exists(fixture.home() + name)) << name;
    }
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
}

// A database another run left in the middle of its writing keeps what it had not yet
// written into itself beside it: a write-ahead log, or the journal of a write cut short.
// The exported copy that replaces it is the library's, not what those files held.
TEST_F(DatabaseTools, ExportOverADatabaseLeftMidWriteGivesTheLibrarysCopy)
{
    library->UpdateTracksToSave(makeTracks(0, 10));
    ASSERT_TRUE(library->WaitForSaves(30000));
    const struct {
        const char* left;
        const char* mode;
        QStringList beside;
    } cases[] = {
        {"a write-ahead log", "WAL", {"-wal", "-shm"}},
        {"the journal of a write cut short", "DELETE", {"-journal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        const QString target = fixture.home() + QStringLiteral("/left %1.db").arg(c.mode);
        {
            // Another program's database, copied with what lies beside it while it writes:
            // what a crash at that moment leaves.
            const QString other = fixture.home() + QStringLiteral("/other %1.db").arg(c.mode);
            const QString name = QUuid::createUuid().toString();
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
                db.setDatabaseName(other);
                ASSERT_TRUE(db.open());
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(c.mode)));
                ASSERT_TRUE(q.exec("PRAGMA wal_autocheckpoint=0"));
                ASSERT_TRUE(q.exec("PRAGMA cache_size=1"));
                ASSERT_TRUE(q.exec("CREATE TABLE theirs (a, b)"));
                ASSERT_TRUE(q.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                   "INSERT INTO theirs SELECT i, hex(randomblob(100)) FROM n"));
                ASSERT_TRUE(q.exec("BEGIN"));
                ASSERT_TRUE(q.exec("UPDATE theirs SET b = hex(randomblob(150))"));
                ASSERT_TRUE(q.exec("DELETE FROM theirs WHERE a % 2 = 0"));
                if (QString(c.mode) == "WAL")
                    ASSERT_TRUE(q.exec("COMMIT"));
                for (const QString& suffix : QStringList{""} + c.beside) {
                    QFile::remove(target + suffix);
                    ASSERT_TRUE(QFile::copy(other + suffix, target + suffix)) << suffix.toStdString();
                }
                if (QString(c.mode) != "WAL")
                    q.exec("ROLLBACK");
                q.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        told.clear();
        {
            auto answer = answerExport(target);
            page->ExportDatabase();
        }
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.first().contains("already exists"));
        Copy copy(target);
        EXPECT_EQ(copy.scalar("PRAGMA integrity_check").toString().toStdString(), "ok");
        EXPECT_EQ(copy.scalar("SELECT count(*) FROM tracks").toInt(), 10);
        EXPECT_EQ(copy.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'theirs'").toInt(), 0);
    }
}

// The library's own database chosen under another name (through a linked folder, or a hard
// link to it) is the same file: nothing is copied and nothing is said. The library goes on
// writing into it, and it opens afterwards with every row.
TEST_F(DatabaseTools, ExportOntoTheLibrarysOwnFileUnderAnotherNameCopiesNothing)
{
    library->UpdateTracksToSave(makeTracks(0, 40));
    ASSERT_TRUE(library->WaitForSaves(30000));
    const QString own = library->GetDatabasePath();
    const QFileInfo ownInfo(own);
    const auto ownId = fileId(own);
    ASSERT_NE(ownId.second, 0u);
    const QString linkedFolder = fixture.home() + "/linked library";
    ASSERT_TRUE(QFile::link(ownInfo.absolutePath(), linkedFolder));
    const QString hardLink = fixture.home() + "/hard link.db";
    ASSERT_EQ(::link(QFile::encodeName(own).constData(), QFile::encodeName(hardLink).constData()), 0);

    const struct {
        const char* road;
        QString target;
    } cases[] = {
        {"through a linked folder", linkedFolder + "/" + ownInfo.fileName()},
        {"a hard link", hardLink},
    };
    int rows = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        told.clear();
        {
            auto answer = answerExport(c.target);
            page->ExportDatabase();
        }
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.first().contains("already exists")) << "only the dialog's own question";
        EXPECT_EQ(fileId(own), ownId) << "the library's file was not replaced";
        EXPECT_EQ(fileId(c.target), ownId) << "nothing was copied";
        EXPECT_TRUE(QDir(ownInfo.absolutePath()).entryList({"*.tmp"}).isEmpty()) << "nothing left aside";
        // The library writes on after the export, from the save thread and through the
        // connection the window's thread holds open.
        library->UpdateTracksToSave(makeTracks(rows, 25));
        ASSERT_TRUE(library->WaitForSaves(30000));
        for (const dbase::TrackPtr& t : makeTracks(rows + 25, 25))
            library->SaveTrackToDB(t);
        rows += 50;
    }
    closeLibrary();
    Copy reopened(own);
    EXPECT_EQ(reopened.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(reopened.scalar("SELECT count(*) FROM tracks").toInt(), rows);
}

// A removable volume's own database is open while the volume is mounted: an Export onto it
// replaces nothing and is told, and the volume's database keeps its rows.
TEST_F(DatabaseTools, ExportOntoAnOpenVolumeDatabaseReplacesNothingAndIsTold)
{
    library->UpdateTracksToSave(makeTracks(0, 30));
    ASSERT_TRUE(library->WaitForSaves(30000));
    const QString volume = fixture.home() + "/volumes/Stick/";
    QDir().mkpath(volume + "Music");
    library->UpdateDataBaseMap().waitForFinished();
    ASSERT_TRUE(library->databaseRoots().contains(volume));
    library->UpdateTracksToSave(makeTracks(0, 5, volume + "Music"));
    ASSERT_TRUE(library->WaitForSaves(30000));
    const QString onVolume = volume + "KELVRA.db";
    const auto volumeId = fileId(onVolume);
    ASSERT_NE(volumeId.second, 0u);

    const QString linkedVolume = fixture.home() + "/linked stick";
    ASSERT_TRUE(QFile::link(volume, linkedVolume));
    for (const QString& target : {onVolume, linkedVolume + "/KELVRA.db"}) {
        SCOPED_TRACE(target.toStdString());
        told.clear();
        {
            auto answer = answerExport(target);
            page->ExportDatabase();
        }
        EXPECT_EQ(told.size(), 2) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.first().contains("already exists"));
        EXPECT_TRUE(told.last().contains("could not be exported")) << told.last().toStdString();
        EXPECT_EQ(fileId(onVolume), volumeId) << "the volume's database was not replaced";
        EXPECT_TRUE(QDir(volume).entryList({"*.tmp"}).isEmpty()) << "nothing left aside";
    }
    library->UpdateTracksToSave(makeTracks(5, 5, volume + "Music"));
    closeLibrary();
    Copy reopened(onVolume);
    EXPECT_EQ(reopened.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(reopened.scalar("SELECT count(*) FROM tracks").toInt(), 10);
}

TEST_F(DatabaseTools, CleanAsksFirstThenEmptiesTheLibraryInMemoryAndOnDisk)
{
    library->UpdateTracksToSave(makeTracks(0, 50));
    ASSERT_TRUE(library->WaitForSaves(30000));
    {
        st::ModalAnswerer no([this](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            told << box->text();
            box->button(QMessageBox::No)->click();
        });
        page->CleanDatabase();
    }
    EXPECT_EQ(library->m_allTracksSize(), 50) << "answered No: nothing is cleaned";
    EXPECT_EQ(told, QStringList{"This action will clean all tracks and their settings."});

    told.clear();
    library->UpdateTracksToSave(makeTracks(50, 200)); // still queued when Clean runs
    int refreshes = 0;
    QObject::connect(library, &VPlaylistDatabase::update_current_tracks_table, page.get(), [&] { ++refreshes; });
    {
        st::ModalAnswerer yes([this](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            told << box->text();
            if (QAbstractButton* b = box->button(QMessageBox::Yes))
                b->click();
            else
                box->accept();
        });
        page->CleanDatabase();
    }
    EXPECT_EQ(told.size(), 1) << "only the question";
    EXPECT_EQ(library->m_allTracksSize(), 0);
    EXPECT_EQ(refreshes, 1) << "the browser is told to refresh";
    ASSERT_TRUE(library->WaitForSaves(30000));
    Copy disk(library->GetDatabasePath());
    EXPECT_EQ(disk.scalar("SELECT count(*) FROM tracks").toInt(), 0) << "no queued save wrote a track back";
}

TEST_F(DatabaseTools, CheckBringsTheSchemaUpToDateWithoutAWord)
{
    {
        QSqlQuery q(*library->MainDatabasePtr());
        ASSERT_TRUE(q.exec("DELETE FROM tblAdmin WHERE key = 'DB_VERSION'")) << "a schema of no known version";
    }
    ASSERT_FALSE(library->checkDatabaseVersion());
    {
        st::ModalAnswerer ok([this](QWidget* w) {
            told << static_cast<QMessageBox*>(w)->text();
            static_cast<QDialog*>(w)->accept();
        });
        page->CheckDatabase();
    }
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
    EXPECT_TRUE(library->checkDatabaseVersion());
}

} // namespace
