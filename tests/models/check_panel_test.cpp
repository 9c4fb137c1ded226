// The library check panel on a library with missing files: the count, removing and
// relocating the missing ones (a new count follows), importing a second database, "Back"
// during a long count, and a job started while the thread of the last one still ends.

#include "models_support.h"

#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/ui/CheckLibWidget.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>

using namespace dj::dbase;
using dj::view::CheckLibWidget;

namespace {

class CheckPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        mt::initResources();
        lib = std::make_unique<lt::Library>();
        lib->start();
        db = lib->db();
        // Six tracks on disk, analysed ones and not; two of them go missing.
        for (int i = 0; i < 6; ++i) {
            const QString path = lt::makeFile(lib->music() + QString("/set/t%1.mp3").arg(i), 100 + i);
            TrackPtr t = mt::track(path, {{Title, QString("t%1").arg(i)}});
            if (i % 2 == 0) {
                t->columns[Bpm] = "124";
                t->columns[Key] = "3";
                t->tagsRead = true;
            }
            db->m_allTracksInsert(path, t);
            tracks << t;
        }
        db->UpdateTracksToSave(tracks);
        ASSERT_TRUE(db->WaitForSaves(30000));
        for (int i : {1, 4}) {
            const QString from = tracks.at(i)->columns[AbsolutePath];
            QDir().mkpath(lib->music() + "/moved/deeper");
            QFile::rename(from, lib->music() + "/moved/deeper/" + QFileInfo(from).fileName());
        }
        panel = std::make_unique<CheckLibWidget>(nullptr);
        panel->resize(456, 206);
    }
    void TearDown() override
    {
        panel.reset();
        CheckLibWidget::setChoosers(nullptr, nullptr);
        lib.reset();
    }
    bool finished()
    {
        return kt::waitFor([&] { return !panel->worker()->isRunning() && panel->form()->busylabel->text() != "Working..."; },
                           60000);
    }
    bool countShown()
    {
        return kt::waitFor([&] { return !panel->worker()->isRunning() && !panel->form()->label_33->isHidden(); }, 60000);
    }
    int rows()
    {
        lt::RawDb raw(lib->root() + "KELVRA.db");
        return raw.scalar("SELECT count(*) FROM tracks").toInt();
    }

    std::unique_ptr<lt::Library> lib;
    VPlaylistDatabase* db = nullptr;
    TrackList tracks;
    std::unique_ptr<CheckLibWidget> panel;
};

} // namespace

TEST_F(CheckPanel, CountsThenRemovesTheMissingTracks)
{
    Ui_CheckLibWidget* ui = panel->form();
    panel->StartCountFilesToProcess();
    EXPECT_EQ(ui->busylabel->text(), "Working...");
    EXPECT_TRUE(ui->checkRemove->isHidden());
    ASSERT_TRUE(countShown());
    EXPECT_EQ(ui->label_11->text(), "2"); // t3, t5: on disk, not analysed
    EXPECT_EQ(ui->label_22->text(), "2"); // t1, t4
    EXPECT_EQ(ui->label_33->text(), "6");
    EXPECT_TRUE(ui->busylabel->isHidden());
    EXPECT_FALSE(ui->checkAnalize->isHidden());
    EXPECT_FALSE(ui->checkRemove->isHidden());
    EXPECT_FALSE(ui->checkRelocate->isHidden());

    ui->checkRemove->click();
    ASSERT_TRUE(finished());
    EXPECT_EQ(ui->busylabel->text(), "2 missing file(s) removed.");
    EXPECT_FALSE(ui->label_33->isHidden());
    EXPECT_EQ(ui->label_33->text(), "6"); // the count before the removal
    EXPECT_TRUE(ui->label_22->isHidden());
    EXPECT_EQ(rows(), 4);
    EXPECT_FALSE(db->m_allTracksContains(tracks.at(1)->columns[AbsolutePath]));
    EXPECT_FALSE(ui->checkAnalize->isHidden());

    panel->StartCountFilesToProcess();
    ASSERT_TRUE(countShown());
    EXPECT_EQ(ui->label_22->text(), "0");
    EXPECT_TRUE(ui->checkRemove->isHidden());
    EXPECT_TRUE(ui->checkRelocate->isHidden());
}

TEST_F(CheckPanel, RelocatesFromAChosenFolderAndCountsAgain)
{
    Ui_CheckLibWidget* ui = panel->form();
    panel->StartCountFilesToProcess();
    ASSERT_TRUE(countShown());
    int asked = 0;
    CheckLibWidget::setChoosers([&](QWidget*) { return ++asked == 1 ? QString() : lib->music() + "/moved"; }, nullptr);
    ui->checkRelocate->click(); // cancelled: nothing starts
    EXPECT_FALSE(panel->worker()->isRunning());
    EXPECT_FALSE(ui->label_33->isHidden());
    ui->checkRelocate->click();
    // The relocation ends in a fresh count, which finds nothing missing.
    ASSERT_TRUE(kt::waitFor([&] {
        return !panel->worker()->isRunning() && panel->worker()->job() == JOB_COUNT_FILES && !ui->label_22->isHidden();
    }, 60000));
    EXPECT_EQ(ui->label_22->text(), "0");
    EXPECT_EQ(ui->label_33->text(), "6");
    const QString moved = lib->music() + "/moved/deeper/t1.mp3";
    EXPECT_TRUE(db->m_allTracksContains(moved));
    lt::RawDb raw(lib->root() + "KELVRA.db");
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM tracks WHERE absolutepath='" + moved + "'").toInt(), 1);
}

TEST_F(CheckPanel, ImportsASecondDatabase)
{
    // A second library database: a copy of this one whose tracks live elsewhere.
    const QString other = lib->home() + "/other.db";
    {
        lt::RawDb main(lib->root() + "KELVRA.db");
        ASSERT_TRUE(main.exec("VACUUM INTO '" + other + "'"));
    }
    {
        lt::RawDb raw(other);
        ASSERT_TRUE(raw.exec("UPDATE tracks SET absolutepath = replace(absolutepath, '/set/', '/imported/')"));
    }
    for (int i = 0; i < 6; ++i)
        lt::makeFile(lib->music() + QString("/imported/t%1.mp3").arg(i));
    CheckLibWidget::setChoosers(nullptr, [&](QWidget*) { return other; });
    panel->importLibrary();
    ASSERT_TRUE(finished());
    EXPECT_EQ(panel->form()->busylabel->text(), "Import done. 6 files added to database");
    EXPECT_TRUE(db->m_allTracksContains(lib->music() + "/imported/t0.mp3"));
    // A cancelled file dialog still runs the import, which adds nothing.
    CheckLibWidget::setChoosers(nullptr, [](QWidget*) { return QString(); });
    panel->importLibrary();
    ASSERT_TRUE(finished());
    EXPECT_EQ(panel->form()->busylabel->text(), "Import done. 0 files added to database");
}

TEST_F(CheckPanel, BackDuringALongCountEndsItEarly)
{
    {
        lt::RawDb raw(lib->root() + "KELVRA.db");
        raw.db().transaction();
        QSqlQuery q(raw.db());
        q.prepare("INSERT INTO tracks (title, absolutepath, bpm, key, tags_read) VALUES (?, ?, 0, '', 0)");
        for (int i = 0; i < 100000; ++i) {
            q.bindValue(0, QString("n%1").arg(i));
            q.bindValue(1, QString("/nowhere/n%1.mp3").arg(i));
            q.exec();
        }
        raw.db().commit();
    }
    // "Back" waits for the job: when back() comes, the thread has ended.
    bool runningAtBack = true;
    QSignalSpy back(panel.get(), &CheckLibWidget::back);
    QObject::connect(panel.get(), &CheckLibWidget::back, panel.get(),
                     [&] { runningAtBack = panel->worker()->isRunning(); });
    // "Back" is pressed in the GUI thread at the count's first progress report.
    std::atomic<bool> pressed{false};
    QObject::connect(db, &VPlaylistDatabase::update_analize_progresbar, panel.get(), [&] {
        if (pressed.exchange(true))
            return;
        QMetaObject::invokeMethod(panel->form()->backButton, "click", Qt::QueuedConnection);
    }, Qt::DirectConnection);
    panel->StartCountFilesToProcess();
    ASSERT_TRUE(kt::waitFor([&] { return back.count() == 1; }, 60000));
    EXPECT_FALSE(runningAtBack);
    EXPECT_GT(panel->worker()->count(), 0);
    EXPECT_LT(panel->worker()->count(), 100000);
    ASSERT_TRUE(kt::waitFor([&] { return panel->form()->busylabel->isHidden(); }, 10000));
    // "Back" without a job emits at once.
    panel->form()->backButton->click();
    EXPECT_EQ(back.count(), 2);
}

// Each job runs on a new system thread of the same worker object. The last job's thread
// may still be ending (its thread-local state going away) when the next job opens its
// connection to the same database: the next job's connection is its own, and the last
// job's connections were closed before the worker said it had finished.
namespace {
// Thread-local marks of the first job's thread: `Gone` is made before the thread opens
// anything and goes last at its end; `Hold` is made as the job finishes and, going first,
// keeps the thread's end waiting until the next job has opened its connection.
QSemaphore g_release, g_gone;
struct Gone {
    ~Gone() { g_gone.release(); }
};
struct Hold {
    ~Hold() { g_release.tryAcquire(1, 30000); }
};
} // namespace

TEST_F(CheckPanel, AJobStartedWhileTheLastJobsThreadEndsKeepsItsConnection)
{
    Ui_CheckLibWidget* ui = panel->form();
    auto* worker = panel->worker();
    std::atomic<int> run{0};
    QStringList left; // the worker's connections still registered after its first job
    QObject::connect(worker, &QThread::started, worker, [&] {
        if (run.fetch_add(1) == 0) {
            static thread_local Gone gone;
            (void)gone;
        }
    }, Qt::DirectConnection);
    QObject::connect(worker, &QThread::finished, worker, [&] {
        if (run.load() == 1) {
            static thread_local Hold hold;
            (void)hold;
        }
    }, Qt::DirectConnection);
    // The second job, at its first row: the first job's thread ends now, and the count
    // goes on over this job's own connection.
    std::atomic<bool> released{false};
    QObject::connect(db, &VPlaylistDatabase::update_analize_progresbar, worker, [&] {
        if (run.load() != 2 || released.exchange(true))
            return;
        g_release.release();
        g_gone.tryAcquire(1, 30000);
    }, Qt::DirectConnection);

    // The worker's connections carry its thread object's address in their names.
    const QString mark = QStringLiteral("|%1|").arg(reinterpret_cast<quintptr>(static_cast<QThread*>(worker)));
    panel->StartCountFilesToProcess();
    ASSERT_TRUE(countShown());
    for (const QString& name : QSqlDatabase::connectionNames())
        if (name.contains(mark))
            left << name;
    EXPECT_TRUE(left.isEmpty()) << "still registered after the job: " << left.join(", ").toStdString();

    panel->StartCountFilesToProcess();
    ASSERT_TRUE(countShown());
    EXPECT_TRUE(released.load());
    EXPECT_EQ(ui->label_22->text(), "2");
    EXPECT_EQ(ui->label_33->text(), "6");
    EXPECT_EQ(ui->label_11->text(), "2");
}
