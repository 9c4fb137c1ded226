/*
 * Checks the start-up helpers one by one, without building the main controller: the choice and
 * order of plugin folders, the translation file, the application fonts and the heap set-up. The
 * file tests build small folders in temporary directories and compare what the helpers return. The
 * heap test needs glibc, whose counters it reads. Library paths and heap settings belong to the
 * process, so they stay changed for tests that run later.
 */
#include <gtest/gtest.h>

#include "shell/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace dj::main;

TEST(SpineStartup, PluginFolderIsBesideTheApplicationFolderOrThatFoldersParentWithoutOne)
{
    QTemporaryDir install;
    // The temporary folder may be reached through a symbolic link; the canonical form lets the
    // results be compared as plain text.
    const QString root = QDir(install.path()).canonicalPath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("bin")));
    // No "Plugins" beside "bin": the parent of the application folder itself.
    EXPECT_EQ(pluginFolder(root + QStringLiteral("/bin")), root);
    EXPECT_EQ(pluginFolder(root + QStringLiteral("/bin/")), root);
    // Created after the first two checks on purpose: the same argument now has to give another
    // answer.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Plugins")));
    EXPECT_EQ(pluginFolder(root + QStringLiteral("/bin")), root + QStringLiteral("/Plugins"));
    EXPECT_EQ(pluginFolder(root + QStringLiteral("/bin/")), root + QStringLiteral("/Plugins"));
}

TEST(SpineStartup, TheProgramsPluginFolderComesFirstAndTheToolkitsFoldersStay)
{
    // As the program sets them: the library's database driver is still found.
    QCoreApplication::setLibraryPaths(pluginPaths(QCoreApplication::applicationDirPath(), QCoreApplication::libraryPaths()));
    // The driver is looked up along the paths just set, so this fails if the toolkit's own folders
    // were lost.
    EXPECT_TRUE(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));

    QTemporaryDir install;
    const QString root = QDir(install.path()).canonicalPath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Plugins")));
    const QString plugins = root + QStringLiteral("/Plugins");
    // Four paths go in and three come out: "Plugins" moves to the front and is not repeated, the
    // spelling with a trailing slash counts as a duplicate, and the rest keep their order.
    const QStringList paths = pluginPaths(root + QStringLiteral("/bin"),
                                          {QStringLiteral("/usr/lib/qt6/plugins"), root + QStringLiteral("/bin"),
                                           QStringLiteral("/usr/lib/qt6/plugins/"), plugins});
    EXPECT_EQ(paths, (QStringList{plugins, QStringLiteral("/usr/lib/qt6/plugins"), root + QStringLiteral("/bin")}));
}

namespace {
// The smallest file the translator accepts: the magic number and no messages.
void writeEmptyQm(const QString& path)
{
    static const unsigned char magic[16] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                            0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
    QFile f(path);
    // A failed ASSERT leaves just this helper, not the calling test; there it would show up as a
    // translation that does not load.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(magic), sizeof magic);
}
} // namespace

TEST(SpineStartup, TranslationIsChosenBySuffixOrSystemLocaleWithTheTranslatorsFallback)
{
    QTemporaryDir app;
    QDir(app.path()).mkdir(QStringLiteral("locale"));
    writeEmptyQm(app.path() + QStringLiteral("/locale/strings.fr.qm"));
    writeEmptyQm(app.path() + QStringLiteral("/locale/strings.de_DE.qm"));

    // With files for "fr" and "de_DE", "fr_CA" finds no file of its own and is shortened to "fr",
    // as is the system's "fr_FR". "it" has nothing to shorten to, and the system locale is not
    // tried in its place.
    const struct { const char* suffix; const char* system; bool loads; } cases[] = {
        {"fr", "en_US", true},     // the stored suffix wins
        {"fr_CA", "de_DE", true},  // the translator's own fallback: "strings.fr"
        {"de_DE", "fr_FR", true},
        {"", "de_DE", true},       // empty suffix: the system locale's name
        {"", "fr_FR", true},
        {"it", "fr_FR", false},    // a suffix without a file installs nothing
        {"", "ja_JP", false},
    };
    for (const auto& c : cases) {
        // A new translator for each row, so that a file loaded for one row cannot affect the next.
        QTranslator t;
        EXPECT_EQ(loadTranslation(t, app.path(), QString::fromLatin1(c.suffix), QString::fromLatin1(c.system)), c.loads)
            << c.suffix << " / " << c.system;
    }
}

TEST(SpineStartup, FontsLoadInReverseNameOrderAndABrokenOneIsSkipped)
{
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFileInfo::exists(dejavu))
        GTEST_SKIP() << "no TrueType font on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(dejavu, dir.path() + QStringLiteral("/a_first.ttf")));
    // The capital C tells the orders apart. Ignoring case, the names run a, b, C and in reverse C,
    // b, a, as expected below; by character code C would come first and so load last.
    ASSERT_TRUE(QFile::copy(dejavu, dir.path() + QStringLiteral("/C_last.ttf")));
    QFile broken(dir.path() + QStringLiteral("/b_broken.ttf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is no font");
    broken.close();
    QFile other(dir.path() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    const QStringList loaded = addApplicationFonts(dir.path());
    // Two of the four files count: the broken font and the text file are left out. It is an ASSERT
    // because the next lines index the list.
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_TRUE(loaded[0].endsWith(QStringLiteral("C_last.ttf")));
    EXPECT_TRUE(loaded[1].endsWith(QStringLiteral("a_first.ttf")));

    EXPECT_TRUE(addApplicationFonts(dir.path() + QStringLiteral("/missing")).isEmpty());
}

#if defined(__GLIBC__)
// A large block, written so that it is really taken.
void* takeBlock(size_t bytes)
{
    // The volatile writes cannot be optimised away, and one byte per 4096 touches every page of
    // that size. A failed allocation skips the loop and is returned as null.
    auto* p = static_cast<volatile char*>(std::malloc(bytes));
    for (size_t i = 0; p && i < bytes; i += 4096)
        p[i] = char(i);
    return const_cast<char*>(p);
}

TEST(SpineStartup, TheHeapMapsEveryLargeBlockOnItsOwnAndHandsItBackWhenFreed)
{
    setUpHeap();
    // A freed block of 16 MiB, as a track's buffers are freed when the next track comes: a
    // threshold that followed it would put the next tracks' blocks into the arenas.
    std::free(takeBlock(16u << 20));
    // The first size is the threshold itself, which must already be mapped. By default glibc
    // raises its threshold when a mapped block is freed, so after the 16 MiB block even 6 MiB
    // would come from an arena.
    for (size_t bytes : {size_t(kHeapMapThreshold), size_t(1u << 20), size_t(6u << 20)}) {
        SCOPED_TRACE(bytes);
        const struct mallinfo2 before = mallinfo2();
        void* block = takeBlock(bytes);
        ASSERT_NE(block, nullptr);
        const struct mallinfo2 taken = mallinfo2();
        EXPECT_EQ(taken.hblks, before.hblks + 1) << "the block came out of an arena";
        // At least, not exactly: a mapping is rounded up to whole pages and holds malloc's own
        // header as well.
        EXPECT_GE(taken.hblkhd, before.hblkhd + bytes);
        std::free(block);
        // The byte count of mapped blocks must fall back to its exact earlier value, which shows
        // that the block was unmapped and not kept for reuse.
        EXPECT_EQ(mallinfo2().hblkhd, before.hblkhd) << "the freed block stays with the process";
    }
}
#endif
