// The panel's file commands on a temporary library: deleting, moving and copying with a
// file that fails, renaming (samples report it), favourites mirrored between two panels,
// the write-back of edited tags, and the arguments that reveal a file in the file manager.

#include "browser_support.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "dbase/BrowserModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/FileReveal.h"
#include "dbase/ui/TrackListView.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace dj;
using namespace dj::dbase;
using namespace dj::view;

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx = std::make_unique<bt::Fixture>();
        a = fx->addTrack("one/a kick.wav", 3000);
        b = fx->addTrack("two/b \"quoted\" snare.wav", 5000);
        c = fx->addTrack("three/c ünï.wav", 7000);
        panel = std::make_unique<LibraryBrowser>(nullptr, bt::fullLook());
        rec = std::make_unique<bt::Recorder>(panel.get());
        fx->show(panel.get(), {a, b, c});
        questions = 0;
        BrowserPrompts p;
        p.question = [this](const QString&, const QString& text) {
            ++questions;
            lastQuestion = text;
            return answer;
        };
        p.chooseFolder = [this](QWidget*, const QString&, const QString&, int) { return folder; };
        p.askExport = [this](QWidget*, const QString& kind) -> std::optional<ExportChoice> {
            offered = kind;
            if (!typed)
                return std::nullopt;
            return ExportChoice{*typed, 0};
        };
        LibraryBrowser::setPrompts(p);
        FileUtils::setConfirmHook([this](const QString& title, const QString& text) {
            ++questions;
            lastTitle = title;
            lastQuestion = text;
            return answer;
        });
    }
    void TearDown() override
    {
        FileUtils::setConfirmHook({});
        LibraryBrowser::setPrompts({});
        rec.reset();
        panel.reset();
        fx.reset();
    }
    void selectAll() { panel->trackTable()->selectAll(); }
    // The file names of the selected rows, in row order.
    QStringList selectedFiles()
    {
        QStringList out;
        for (const QModelIndex& row : panel->trackTable()->selectedRows())
            out << row.sibling(row.row(), 0).data(Qt::UserRole).value<TrackPtr>()->columns[FileName];
        out.sort();
        return out;
    }
    VPlaylistDatabase* db() { return fx->lib().db(); }

    std::unique_ptr<bt::Fixture> fx;
    std::unique_ptr<LibraryBrowser> panel;
    std::unique_ptr<bt::Recorder> rec;
    TrackPtr a, b, c;
    int questions = 0;
    QString lastTitle;
    QString lastQuestion;
    bool answer = true;
    QString folder;
    std::optional<QString> offered;
    std::optional<QString> typed;
};

// The working folder is the test's own while a file goes to the Trash: nothing trashed
// may land there.
class InFolder {
public:
    explicit InFolder(const QString& folder) : m_old(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~InFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

// One question for the selected files; the files that reach the Trash leave the library
// and the list, the one that cannot stays there with its row deselected.
TEST_F(Files, DeleteAsksOnceAndKeepsTheRecordOfAFailedFile)
{
    const QString bPath = b->columns[AbsolutePath];
    const QString aPath = a->columns[AbsolutePath];
    const QString cPath = c->columns[AbsolutePath];
    const QString work = fx->lib().home() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));
    InFolder inWork(work);
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    ASSERT_TRUE(trash.startsWith(fx->lib().home()));
    // b's file lies in the Trash already (moved there behind the panel's back): it cannot go
    // there again, and stays.
    QDir().mkpath(trash + QStringLiteral("/files"));
    const QString bInTrash = trash + QStringLiteral("/files/") + QFileInfo(bPath).fileName();
    ASSERT_TRUE(QFile::rename(bPath, bInTrash));
    b->columns[AbsolutePath] = bInTrash;
    db()->m_allTracksInsert(bInTrash, b);
    selectAll();
    panel->DeleteFile();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(lastTitle, QStringLiteral("Are you sure?"));
    EXPECT_EQ(lastQuestion, QStringLiteral("\nDeleting 3 files:\n"));
    EXPECT_FALSE(QFile::exists(a->columns[AbsolutePath]));
    EXPECT_FALSE(QFile::exists(c->columns[AbsolutePath]));
    EXPECT_FALSE(db()->m_allTracksContains(a->columns[AbsolutePath]));
    EXPECT_FALSE(db()->m_allTracksContains(c->columns[AbsolutePath]));
    EXPECT_TRUE(db()->m_allTracksContains(bInTrash));
    EXPECT_TRUE(QFile::exists(bInTrash));
    EXPECT_EQ(db()->playlistTracks(0), TrackList{b});
    EXPECT_EQ(panel->trackTable()->model()->rowCount(), 1);
    EXPECT_TRUE(panel->trackTable()->selectedRows().isEmpty()) << "the survivor's row ends deselected";
    EXPECT_TRUE(rec->of(UI_browser_error).isEmpty()) << "a file that failed is only logged";
    // The two files are in the user's Trash, each with the information that restores it.
    for (const QString& path : {aPath, cPath}) {
        const QString name = QFileInfo(path).fileName();
        EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/files/") + name).isFile()) << name.toStdString();
        QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray text = info.readAll();
        EXPECT_TRUE(text.startsWith("[Trash Info]\n"));
        EXPECT_TRUE(text.contains("\nPath=" + QUrl::toPercentEncoding(path, "/") + "\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nDeletionDate=")) << text.toStdString();
    }
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(Files, DeleteChangesNothingWhenNoFileCanReachTheTrash)
{
    const QString work = fx->lib().home() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));
    InFolder inWork(work);
    // The data folder is a file: the Trash cannot be made there.
    const QString blocked = fx->lib().home() + QStringLiteral("/blocked");
    lt::makeFile(blocked, 3);
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", blocked.toLocal8Bit());
    selectAll();
    panel->DeleteFile();
    qputenv("XDG_DATA_HOME", oldData);
    for (const TrackPtr& t : {a, b, c}) {
        EXPECT_TRUE(QFile::exists(t->columns[AbsolutePath]));
        EXPECT_TRUE(db()->m_allTracksContains(t->columns[AbsolutePath]));
    }
    EXPECT_EQ(db()->playlistTracks(0).size(), 3);
    EXPECT_EQ(panel->trackTable()->selectedRows().size(), 3) << "the selection too stays";
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // A second file of a name the Trash holds already gets a name of its own there.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    const QString again = lt::makeFile(fx->lib().music() + QStringLiteral("/again/a kick.wav"), 5);
    const QString first = lt::makeFile(fx->lib().music() + QStringLiteral("/first/a kick.wav"), 4);
    QString at1, at2;
    ASSERT_TRUE(FileUtils::moveToTrash(first, nullptr, &at1));
    ASSERT_TRUE(FileUtils::moveToTrash(again, nullptr, &at2));
    EXPECT_EQ(at1, trash + QStringLiteral("/files/a kick.wav"));
    EXPECT_NE(at2, at1);
    EXPECT_TRUE(at2.startsWith(trash + QStringLiteral("/files/")));
    EXPECT_EQ(QFileInfo(at1).size(), 4);
    EXPECT_EQ(QFileInfo(at2).size(), 5);
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/") + QFileInfo(at2).fileName() + QStringLiteral(".trashinfo")));
}

TEST_F(Files, DeleteWithNothingSelectedOrAnsweredNoChangesNothing)
{
    panel->trackTable()->clearSelection();
    panel->DeleteFile();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(lastQuestion, QStringLiteral("\nDeleting 0 files:\n"));
    selectAll();
    answer = false;
    panel->DeleteFile();
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(QFile::exists(a->columns[AbsolutePath]));
    EXPECT_EQ(db()->playlistTracks(0).size(), 3);
    EXPECT_EQ(panel->trackTable()->selectedRows().size(), 3);
}

// Each record follows its own file, also when another file of the move failed; a file of
// the same name in the folder is not replaced. The table ends with no selection.
TEST_F(Files, MoveLeavesEveryRecordWhereItsFileIsAndOverwritesNothing)
{
    folder = QDir(fx->lib().music()).filePath(QStringLiteral("dest"));
    QDir().mkpath(folder);
    // A file of b's name is there already: b must not replace it.
    const QString clash = folder + QStringLiteral("/b \"quoted\" snare.wav");
    lt::makeFile(clash, 11);
    const QString bOld = b->columns[AbsolutePath];
    const QString aTitle = a->columns[Title];
    a->columns[PlayCount] = QStringLiteral("7");
    selectAll();
    panel->MoveToFile();
    EXPECT_EQ(a->columns[AbsolutePath], folder + QStringLiteral("/a kick.wav"));
    EXPECT_EQ(a->columns[Title], aTitle) << "a moved track keeps its tags";
    EXPECT_EQ(a->columns[PlayCount], QStringLiteral("7")) << "and its plays";
    EXPECT_EQ(c->columns[AbsolutePath], folder + QStringLiteral("/c ünï.wav"));
    EXPECT_TRUE(QFile::exists(a->columns[AbsolutePath]));
    EXPECT_TRUE(QFile::exists(c->columns[AbsolutePath]));
    EXPECT_EQ(b->columns[AbsolutePath], bOld);
    EXPECT_TRUE(QFile::exists(bOld));
    EXPECT_EQ(QFileInfo(clash).size(), 11);
    EXPECT_TRUE(db()->m_allTracksContains(a->columns[AbsolutePath]));
    // The moved records leave the shown list, the one that stayed is still there.
    EXPECT_EQ(db()->playlistTracks(0), TrackList{b});
    EXPECT_TRUE(panel->trackTable()->selectedRows().isEmpty());
    EXPECT_TRUE(rec->of(UI_browser_error).isEmpty());

    // One row: the current one moves, whichever row is selected.
    const QString elsewhere = QDir(fx->lib().music()).filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    folder = elsewhere;
    fx->show(panel.get(), {a, b, c});
    panel->trackTable()->setCurrentIndex(panel->trackTable()->model()->index(2, 0));
    panel->trackTable()->selectionModel()->select(panel->trackTable()->model()->index(0, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    panel->MoveToFile();
    EXPECT_EQ(c->columns[AbsolutePath], elsewhere + QStringLiteral("/c ünï.wav"));
    EXPECT_EQ(a->columns[AbsolutePath], folder.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/dest/a kick.wav"));
}

TEST_F(Files, MoveIntoAReadOnlyFolderFailsEveryFileAndKeepsTheRecords)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    folder = QDir(fx->lib().music()).filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString aOld = a->columns[AbsolutePath];
    selectAll();
    panel->MoveToFile();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(a->columns[AbsolutePath], aOld);
    EXPECT_TRUE(QFile::exists(aOld));
    EXPECT_EQ(db()->playlistTracks(0).size(), 3);
}

// A copy becomes a record of its own, the source's record stays; of several files the
// copies enter the library only when every file was copied; a file copied onto itself
// leaves its record as it was.
TEST_F(Files, CopyAddsRecordsForTheCopiesOnly)
{
    folder = QDir(fx->lib().music()).filePath(QStringLiteral("copies"));
    QDir().mkpath(folder);
    const QString aOld = a->columns[AbsolutePath];
    panel->trackTable()->setCurrentIndex(panel->trackTable()->model()->index(0, 0));
    panel->trackTable()->selectRow(0);
    panel->CopyToFile();
    EXPECT_EQ(a->columns[AbsolutePath], aOld);
    EXPECT_TRUE(QFile::exists(aOld));
    EXPECT_TRUE(db()->m_allTracksContains(folder + QStringLiteral("/a kick.wav")));
    EXPECT_EQ(panel->trackTable()->selectedRows().size(), 1) << "a copy leaves the selection";

    // b's name is taken in the folder: no copy of the three enters the library.
    const QString more = QDir(fx->lib().music()).filePath(QStringLiteral("more"));
    lt::makeFile(more + QStringLiteral("/b \"quoted\" snare.wav"), 11);
    folder = more;
    selectAll();
    panel->CopyToFile();
    EXPECT_TRUE(QFile::exists(more + QStringLiteral("/a kick.wav")));
    EXPECT_FALSE(db()->m_allTracksContains(more + QStringLiteral("/a kick.wav")));
    EXPECT_FALSE(db()->m_allTracksContains(more + QStringLiteral("/c ünï.wav")));
    EXPECT_EQ(QFileInfo(more + QStringLiteral("/b \"quoted\" snare.wav")).size(), 11);

    // Onto itself: the record, its tags included, stays.
    c->columns[Title] = QStringLiteral("Kept title");
    folder = QFileInfo(c->columns[AbsolutePath]).absolutePath();
    panel->trackTable()->setCurrentIndex(panel->trackTable()->model()->index(2, 0));
    panel->trackTable()->selectRow(2);
    panel->CopyToFile();
    EXPECT_EQ(db()->m_allTracksValue(c->columns[AbsolutePath]), c);
    EXPECT_EQ(c->columns[Title], QStringLiteral("Kept title"));
}

// The rename dialog offers the file's name as the entry takes it, renames through the
// library, stays open after a refused name, and a sample's rename is reported.
TEST_F(Files, RenameDialogRenamesTheFileAndReportsASample)
{
    c->SetIsSample(true);
    const QString old = c->columns[AbsolutePath];
    const QString folder = QFileInfo(old).absolutePath();
    lt::makeFile(folder + QStringLiteral("/taken.wav"), 10);
    panel->trackTable()->setCurrentIndex(panel->trackTable()->model()->index(2, 0));

    QString offeredText;
    {
        // Cancelled: nothing happens.
        bt::ModalAnswers answers({[&](QWidget* d) {
            offeredText = d->findChild<QLineEdit*>()->text();
            bt::clickButton(d, QStringLiteral("Cancel"));
        }});
        panel->RenameFile();
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_EQ(offeredText, QStringLiteral("cn")); // "c ünï": what a file name may hold
    EXPECT_TRUE(QFile::exists(old));
    EXPECT_TRUE(rec->of(UI_sample_renamed).isEmpty());

    {
        // A name whose file exists is refused with a box, and the dialog stays for another.
        bt::ModalAnswers answers({[](QWidget* d) { bt::typeAndClick(d, QStringLiteral("taken"), QStringLiteral("Ok")); },
                                  [](QWidget* box) { bt::clickButton(box, QStringLiteral("OK")); },
                                  [](QWidget* d) { bt::typeAndClick(d, QStringLiteral("loop_2"), QStringLiteral("Ok")); }});
        panel->RenameFile();
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The file cannot be renamed")});
        EXPECT_EQ(answers.unexpected(), 0);
    }
    const QString now = folder + QStringLiteral("/loop_2.wav");
    EXPECT_TRUE(QFile::exists(now));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/taken.wav")).size(), 10);
    EXPECT_EQ(db()->m_allTracksValue(now), c);
    ASSERT_EQ(rec->of(UI_sample_renamed).size(), 1);
    const control_value v = rec->of(UI_sample_renamed).first().value;
    EXPECT_EQ(v.text, now);
    EXPECT_EQ(v.extra.toStringList(), (QStringList{old, now}));

    // A track that is not a sample sends nothing.
    rec->clear();
    panel->trackTable()->setCurrentIndex(panel->trackTable()->model()->index(0, 0));
    {
        bt::ModalAnswers answers({[](QWidget* d) { bt::typeAndClick(d, QStringLiteral("renamed-kick"), QStringLiteral("Ok")); }});
        panel->RenameFile();
    }
    EXPECT_TRUE(QFile::exists(QFileInfo(a->columns[AbsolutePath]).absolutePath() + QStringLiteral("/renamed-kick.wav")));
    EXPECT_TRUE(rec->of(UI_sample_renamed).isEmpty());
}

TEST_F(Files, ANewPlaylistOfTheSelectedRowsAppearsInEveryTree)
{
    LibraryBrowser other(nullptr, bt::fullLook());
    QObject::connect(panel.get(), &LibraryBrowser::do_action, &other, &LibraryBrowser::received_ui_action);
    panel->trackTable()->selectRow(0);
    panel->trackTable()->selectionModel()->select(panel->trackTable()->model()->index(2, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    typed = QStringLiteral("warm-up");
    panel->CreatePlaylist();
    EXPECT_EQ(offered, QStringLiteral("Playlist"));
    ASSERT_EQ(rec->of(UI_browser_additem).size(), 1);
    const QString path = rec->of(UI_browser_additem).first().value.extra.toString();
    EXPECT_TRUE(rec->of(UI_browser_additem).first().value.temporary) << "a playlist, not a favourite";
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("a kick.wav")));
    EXPECT_TRUE(text.contains(QStringLiteral("c ünï.wav")));
    EXPECT_FALSE(text.contains(QStringLiteral("snare")));
    EXPECT_TRUE(panel->treeView()->playlistIndex(path).isValid());
    EXPECT_TRUE(other.treeView()->playlistIndex(path).isValid());
    // Cancelled: nothing written, nothing told.
    typed.reset();
    panel->CreatePlaylist();
    EXPECT_EQ(rec->of(UI_browser_additem).size(), 1);
}

// An accepted edit with tag writing on: the tags go to the file (a failed write is said),
// the record is stored and the decks are told; with tag writing off nothing happens.
TEST(TrackEdit, AFailedTagWriteIsReportedAndTheDecksAreTold)
{
    bt::Fixture fx;
    const bool before = global_settings.browser.write_tags;
    global_settings.browser.write_tags = false;
    LibraryBrowser quiet(nullptr, bt::fullLook());
    bt::Recorder quietRec(&quiet);
    const TrackPtr kept = fx.addTrack(QStringLiteral("ok/kept.wav"), 500);
    kept->columns[Title] = QStringLiteral("Edited");
    EXPECT_FALSE(quiet.applyTrackEdit(kept));
    EXPECT_TRUE(quietRec.sent.isEmpty());
    global_settings.browser.write_tags = true;
    LibraryBrowser panel(nullptr, bt::fullLook());
    bt::Recorder rec(&panel);
    // The file went away: no tag can be written into it.
    const TrackPtr t = fx.addTrack(QStringLiteral("bad/not audio.mp3"), 500);
    QFile::remove(t->columns[AbsolutePath]);
    t->columns[Title] = QStringLiteral("Edited");
    EXPECT_FALSE(panel.applyTrackEdit(t));
    global_settings.browser.write_tags = before;
    ASSERT_EQ(rec.of(UI_browser_error).size(), 1);
    EXPECT_TRUE(rec.of(UI_browser_error).first().value.text.contains(QStringLiteral("not audio.mp3")));
    ASSERT_EQ(rec.of(UI_database).size(), 1);
    EXPECT_EQ(rec.of(UI_database).first().value.text, t->columns[AbsolutePath]);
    EXPECT_EQ(rec.of(UI_database).first().value.extra, QVariant(1));
    EXPECT_TRUE(t->tagsRead);
    EXPECT_EQ(fx.lib().db()->m_allTracksValue(t->columns[AbsolutePath])->columns[Title], QStringLiteral("Edited"));
}

TEST(Reveal, ArgumentsCarryThePathUnchanged)
{
    for (const QString& path : {QStringLiteral("/music/it's \"live\".wav"), QStringLiteral("/music/back\\slash.mp3"),
                                QStringLiteral("/music/two  blanks & $(rm -rf).flac"),
                                QStringLiteral("/music/new\nline.ogg"), QStringLiteral("/music/ünï #1 ?.wav")}) {
        SCOPED_TRACE(path.toStdString());
        const QVariantList args = showItemsArguments(path);
        ASSERT_EQ(args.size(), 2);
        const QStringList uris = args.at(0).toStringList();
        ASSERT_EQ(uris.size(), 1);
        EXPECT_TRUE(uris.first().startsWith(QStringLiteral("file:///")));
        EXPECT_FALSE(uris.first().contains(QLatin1Char('\n')));
        EXPECT_EQ(QUrl(uris.first()).toLocalFile(), path);
        EXPECT_EQ(args.at(1).toString(), QString());
    }
}

TEST(TwoPanels, AFavouriteAddedRenamedOrDeletedInOneChangesTheOtherOnce)
{
    bt::Fixture fx;
    const QString dir = QDir(fx.lib().music()).filePath(QStringLiteral("crate"));
    QDir().mkpath(dir);
    LibraryBrowser one(nullptr, bt::fullLook());
    LibraryBrowser two(nullptr, bt::fullLook());
    QObject::connect(&one, &LibraryBrowser::do_action, &two, &LibraryBrowser::received_ui_action);
    QObject::connect(&two, &LibraryBrowser::do_action, &one, &LibraryBrowser::received_ui_action);
    // Each panel also hears its own broadcasts, as through the skin window.
    QObject::connect(&one, &LibraryBrowser::do_action, &one, &LibraryBrowser::received_ui_action);
    QObject::connect(&two, &LibraryBrowser::do_action, &two, &LibraryBrowser::received_ui_action);
    auto favourites = [](LibraryBrowser& p) {
        QStringList ids;
        BrowserModel* m = p.treeView()->browserModel();
        for (int r = 0; r < m->rowCount(); ++r) {
            BrowserTreeItem* n = m->root()->child(r);
            if (n->m_category == CATEGORY_FAVORITE_FOLDER)
                ids << n->m_id + QLatin1Char('=') + n->m_displayName;
        }
        return ids;
    };

    ASSERT_TRUE(one.addFavorite(dir));
    EXPECT_FALSE(one.addFavorite(dir)); // already there
    ASSERT_EQ(favourites(one).size(), 1);
    EXPECT_EQ(favourites(two), favourites(one));
    EXPECT_EQ(fx.lib().db()->GetFavoriteFolderList().size(), 3);

    const QString id = favourites(one).first().section(QLatin1Char('='), 0, 0);
    int asked = 0;
    BrowserPrompts prompts;
    prompts.question = [&asked](const QString&, const QString&) {
        ++asked;
        return true;
    };
    LibraryBrowser::setPrompts(prompts);
    two.treeView()->setCurrentIndex(two.treeView()->favoriteIndex(id));
    {
        // The favourite's rename dialog starts empty and refuses an empty name.
        QString offered = QStringLiteral("<none>");
        bt::ModalAnswers answers({[&](QWidget* d) {
                                      offered = d->findChild<QLineEdit*>()->text();
                                      bt::clickButton(d, QStringLiteral("Ok"));
                                  },
                                  [](QWidget* box) { bt::clickButton(box, QStringLiteral("OK")); },
                                  [](QWidget* d) { bt::typeAndClick(d, QStringLiteral("Warm-up"), QStringLiteral("Ok")); }});
        two.RenameFavFolder();
        EXPECT_EQ(offered, QString());
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Please enter a name!")});
        EXPECT_EQ(answers.titles().value(0), QStringLiteral("Rename Favorite Folder"));
        EXPECT_EQ(answers.titles().value(1), QStringLiteral("Rename Playlist"));
    }
    EXPECT_EQ(favourites(one), QStringList{id + QStringLiteral("=Warm-up")});
    EXPECT_EQ(favourites(two), favourites(one));

    one.treeView()->setCurrentIndex(one.treeView()->favoriteIndex(id));
    one.DeleteFavFolder();
    LibraryBrowser::setPrompts({});
    EXPECT_EQ(asked, 0) << "a favourite goes without a question";
    EXPECT_TRUE(favourites(one).isEmpty());
    EXPECT_TRUE(favourites(two).isEmpty());
    EXPECT_TRUE(fx.lib().db()->GetFavoriteFolderList().isEmpty());
}

} // namespace
