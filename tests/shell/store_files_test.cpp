/*
 * Exercises the file helpers on real files inside a temporary home folder. The fixture answers the
 * delete confirmation through a hook, so each test chooses the answer beforehand and then inspects
 * the question that was asked. The tests mostly check what is left on disk, because a failed or
 * pointless operation must not cost the user a file. The confirmation hook and the application
 * folder override are process-wide and are put back after use.
 */
#include <gtest/gtest.h>

#include "app/FileUtils.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>

using namespace dj;

namespace {

// Gives each test a fresh home with a work folder in it. The hook records title, text and number
// of questions and returns answer_, which is yes unless a test changes it.
class StoreFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = home_.path() + "/work";
        QDir().mkpath(root_);
        // The hook captures this fixture, so it must not outlive it. TearDown clears it, or a
        // deletion in a later test would call into a destroyed object.
        FileUtils::setConfirmHook([this](const QString& title, const QString& text) {
            lastTitle_ = title;
            lastText_ = text;
            ++asked_;
            return answer_;
        });
    }
    void TearDown() override { FileUtils::setConfirmHook({}); }

    // Creates the file with any missing parent folders and returns its full path. The local QFile
    // closes on return, so the content is on disk before the test goes on.
    QString file(const QString& name, const QByteArray& content = "data")
    {
        const QString path = root_ + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // The marker tells a file that is gone from one that is merely empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    kt::TempHome home_;
    QString root_;
    bool answer_ = true;
    int asked_ = 0;
    QString lastTitle_, lastText_;
};

} // namespace

TEST_F(StoreFiles, UserFolders)
{
    const QString user = get_user_directory();
    EXPECT_EQ(user, home_.path() + "/Documents/KELVRA 18");
    EXPECT_TRUE(QFileInfo(user).isDir());
    // The first call created the folder; a second one finds it there and must return the same
    // path.
    EXPECT_EQ(get_user_directory(), user);

    EXPECT_EQ(get_loop_samples_directory(), user + "/Records/Samples");
    EXPECT_TRUE(QFileInfo(user + "/Records/Samples").isDir());

    const QString party = get_party_playlist_path();
    EXPECT_EQ(party, user + "/Party/Party.m3u");
    EXPECT_TRUE(QFileInfo(user + "/Party").isDir());
    // Only the folder is created. The playlist file itself does not exist until something writes
    // it.
    EXPECT_FALSE(QFileInfo::exists(party));
}

TEST_F(StoreFiles, MovingAFileOntoAnotherSpellingOfItselfKeepsIt)
{
    const QString path = file("music/a.mp3", "original");
    QFile::link(path, root_ + "/link.mp3");
    // Five ways to name one file: the same text, a double slash, a dot, a detour through the
    // parent and a symbolic link. Comparing the path texts would catch only the first. Clearing
    // the target before the transfer would then destroy the only copy.
    for (const QString& other : {path, root_ + "/music//a.mp3", root_ + "/music/./a.mp3",
                                 root_ + "/music/../music/a.mp3", root_ + "/link.mp3"}) {
        EXPECT_TRUE(FileUtils::moveFile(path, other)) << other.toStdString();
        EXPECT_TRUE(FileUtils::copyFile(path, other)) << other.toStdString();
        EXPECT_EQ(read(path), "original") << other.toStdString();
    }
    // The destination folder is the one that already holds the file, so this move ends at the file
    // itself as well.
    EXPECT_TRUE(FileUtils::moveFiles({path}, root_ + "/music/"));
    EXPECT_EQ(read(path), "original");
}

TEST_F(StoreFiles, CopyAndMoveReplaceTheTargetOnlyOnSuccess)
{
    const QString source = file("new.mp3", "new");
    const QString target = file("old.mp3", "old");
    EXPECT_TRUE(FileUtils::copyFile(source, target));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(read(source), "new");

    const QString other = file("other.mp3", "other");
    EXPECT_TRUE(FileUtils::moveFile(other, target));
    EXPECT_EQ(read(target), "other");
    EXPECT_FALSE(QFileInfo::exists(other));

    // The source does not exist, so both calls must fail before they touch the existing target.
    EXPECT_FALSE(FileUtils::copyFile(root_ + "/missing.mp3", target));
    EXPECT_FALSE(FileUtils::moveFile(root_ + "/missing.mp3", target));
    EXPECT_EQ(read(target), "other") << "a failed operation leaves the target alone";

    QDir names(root_);
    // The two files are new.mp3 and old.mp3, since other.mp3 was moved away. Hidden files are
    // counted too, so a leftover temporary with a leading dot would show.
    EXPECT_EQ(names.entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary files left";
}

TEST_F(StoreFiles, MovingIntoAFolderGoesOnAfterAFailure)
{
    QDir().mkpath(root_ + "/dest");
    // The middle source is never created. The call reports false for the list as a whole, yet the
    // files before and after the gap still arrive.
    const QStringList sources = {file("one.mp3", "1"), root_ + "/two.mp3", file("three.mp3", "3")};
    EXPECT_FALSE(FileUtils::moveFiles(sources, root_ + "/dest"));
    EXPECT_EQ(read(root_ + "/dest/one.mp3"), "1");
    EXPECT_EQ(read(root_ + "/dest/three.mp3"), "3");
    EXPECT_FALSE(QFileInfo::exists(sources[2]));

    EXPECT_TRUE(FileUtils::copyFiles({root_ + "/dest/one.mp3"}, root_));
    EXPECT_EQ(read(root_ + "/one.mp3"), "1");
    // An empty list has nothing that could fail, so it counts as success.
    EXPECT_TRUE(FileUtils::moveFiles({}, root_ + "/dest"));
}

TEST_F(StoreFiles, DeletingAsksFirstAndUsesTheTrash)
{
    const QString a = file("a.mp3");
    const QString b = file("b.mp3");

    answer_ = false;
    EXPECT_FALSE(FileUtils::deleteFiles({a, b}));
    EXPECT_EQ(lastTitle_, "Are you sure?");
    // A list is announced by its count, a single file by its path. Either way a refusal returns
    // false and leaves the files in place.
    EXPECT_EQ(lastText_, "\nDeleting 2 files:\n");
    EXPECT_FALSE(FileUtils::deleteFile(a, true));
    EXPECT_EQ(lastText_, "\nDeleting file:\n" + a);
    EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(b));

    // Even an empty list asks first. The answer is still no at this point, so the false comes with
    // a refusal.
    EXPECT_FALSE(FileUtils::deleteFiles({}));
    EXPECT_EQ(lastText_, "\nDeleting 0 files:\n");

    answer_ = true;
    const int before = asked_;
    EXPECT_TRUE(FileUtils::deleteFiles({a, b}));
    // One question covers the whole list, not one per file.
    EXPECT_EQ(asked_, before + 1);
    EXPECT_FALSE(QFileInfo::exists(a) || QFileInfo::exists(b));
    int trashed = 0;
    // The desktop trash lies below the home folder, here the temporary one. The body runs before
    // it.next(), so each entry found is counted once: two files give 2.
    for (QDirIterator it(home_.path() + "/.local/share/Trash/files", QDir::Files); it.hasNext(); it.next())
        ++trashed;
    EXPECT_EQ(trashed, 2);

    const QString c = file("c.mp3");
    const int asked = asked_;
    EXPECT_TRUE(FileUtils::deleteFile(c, false));
    EXPECT_EQ(asked_, asked) << "the sampler's deletions ask nothing";
    EXPECT_FALSE(QFileInfo::exists(c));
    // The file went with the first call, so deleting it again reports failure.
    EXPECT_FALSE(FileUtils::deleteFile(c, false));
}

TEST_F(StoreFiles, ListingPlayableFiles)
{
    // The names cover the filter: an upper-case extension still counts as playable, while the text
    // file and the hidden file are left out.
    file("lib/b.MP3");
    file("lib/a.wav");
    file("lib/notes.txt");
    file("lib/.hidden.mp3");
    file("lib/sub/c.ogg");
    file("lib/sub/deeper/d.m4a");

    auto names = [](const QList<QFileInfo>& list) {
        QStringList out;
        for (const QFileInfo& info : list)
            out << info.fileName();
        return out;
    };
    EXPECT_EQ(names(FileUtils::getFilesInDir(root_ + "/lib", false)), QStringList({"a.wav", "b.MP3"}));
    // The recursive listing goes down more than one level, to sub/deeper, and a trailing slash on
    // the folder makes no difference.
    EXPECT_EQ(names(FileUtils::getFilesInDir(root_ + "/lib/", true)),
              QStringList({"a.wav", "b.MP3", "c.ogg", "d.m4a"}));
    EXPECT_EQ(FileUtils::getFilesInDir(root_ + "/lib", false).first().filePath(), root_ + "/lib/a.wav");
}

TEST_F(StoreFiles, ApplicationFolders)
{
    // The override applies to the whole process, so the test clears it again with an empty string,
    // which brings back the folder of the running program.
    FileUtils::setAppDirOverride(root_ + "/app");
    QDir().mkpath(root_ + "/app");
    EXPECT_EQ(get_application_directory(), root_ + "/app");
    EXPECT_EQ(FileUtils::getSamplesDir(), root_ + "/app/Samples");
    EXPECT_TRUE(QFileInfo(root_ + "/app/Samples").isDir());
    EXPECT_EQ(FileUtils::getArrangerSamplesDir(), root_ + "/app/Sequencer Samples");
    EXPECT_EQ(FileUtils::getBassPluginsDir(), root_ + "/app/plugins");
    // Asking for the plug-in folder only builds the path, whereas asking for the samples folder
    // also creates it.
    EXPECT_FALSE(QFileInfo::exists(root_ + "/app/plugins"));
    FileUtils::setAppDirOverride(QString());
    EXPECT_EQ(get_application_directory(), QCoreApplication::applicationDirPath());
}
