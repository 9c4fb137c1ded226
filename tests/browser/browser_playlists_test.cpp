// The playlist name dialog (the entry it takes, the name it completes, the questions it
// asks before it closes) and the temporary playlist table.

#include "app/FileUtils.h"
#include "browser_support.h"
#include "dbase/PlaylistTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExportFormatPopup.h"
#include "dbase/ui/PlaylistView.h"
#include "dbase/ui/TrackItemDelegate.h"
#include "dbase/BrowserModel.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/workers/PlaylistFile.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using dj::view::ExportFormatPopup;
using dj::view::PlaylistView;

namespace {

struct Boxes {
    QStringList texts;
    int answer = QMessageBox::No;
    void attach(ExportFormatPopup& d)
    {
        d.setBoxRunner([this](QMessageBox& box) {
            texts << box.text();
            return answer;
        });
    }
};

void touchPlaylist(const QString& fileName)
{
    const QString dir = dj::get_user_directory() + QStringLiteral("/Playlist");
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(ExportName, HistoryNamesAreCompletedAndNeverQuestioned)
{
    kt::TempHome home;
    touchPlaylist(QStringLiteral("history.m3u"));
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {{"", "history.m3u"}, {"Mix.M3U", "Mix.M3U"}, {"mix", "mix.m3u"}, {"a.m3u8", "a.m3u8.m3u"}};
    for (const auto& c : cases) {
        ExportFormatPopup d(nullptr, QStringLiteral("History"));
        Boxes boxes;
        boxes.attach(d);
        d.lineEdit()->setText(QString::fromUtf8(c.typed));
        d.accept();
        EXPECT_EQ(d.result(), 1) << c.typed;
        EXPECT_EQ(d.GetFileName(), QString::fromUtf8(c.name)) << c.typed;
        EXPECT_EQ(d.GetFormat(), 0);
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
}

TEST(ExportName, APlaylistNameIsRefusedWhenEmptyAndQuestionedWhenItsFileExists)
{
    kt::TempHome home;
    touchPlaylist(QStringLiteral("ABC.m3u"));

    ExportFormatPopup d(nullptr, QStringLiteral("Playlist"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Playlist Name"));
    Boxes boxes;
    boxes.attach(d);
    d.setResult(-1);

    d.accept(); // nothing typed
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Enter a valid file name first!")});
    EXPECT_EQ(d.result(), -1);

    // The existing file is found whatever its case; No keeps the dialog and the entry.
    d.lineEdit()->setText(QStringLiteral("abc"));
    d.accept();
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts.last(), QStringLiteral("abc.m3u already exists. Do you want to overwrite it?"));
    EXPECT_EQ(d.result(), -1);
    EXPECT_EQ(d.lineEdit()->text(), QStringLiteral("abc"));

    boxes.answer = QMessageBox::Yes;
    d.accept();
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.GetFileName(), QStringLiteral("abc")); // no suffix for a playlist

    // A name with its own suffix is looked for as typed plus ".m3u": no question.
    ExportFormatPopup e(nullptr, QStringLiteral("Playlist"));
    Boxes quiet;
    quiet.attach(e);
    e.lineEdit()->setText(QStringLiteral("abc.m3u"));
    e.accept();
    EXPECT_TRUE(quiet.texts.isEmpty());
    EXPECT_EQ(e.result(), 1);
    EXPECT_EQ(e.GetFileName(), QStringLiteral("abc.m3u"));
}

TEST(ExportName, TheEntryTakesOnlyFileNameCharacters)
{
    kt::TempHome home;
    ExportFormatPopup d(nullptr, QStringLiteral("Playlist"));
    d.show();
    d.lineEdit()->setFocus();
    QTest::keyClicks(d.lineEdit(), QStringLiteral("my list/.."));
    QKeyEvent accent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
    QCoreApplication::sendEvent(d.lineEdit(), &accent);
    QTest::keyClicks(d.lineEdit(), QStringLiteral("\\x"));
    EXPECT_EQ(d.lineEdit()->text(), QStringLiteral("mylist..x"));
    // Return is the dialog's default button: it accepts.
    QTest::keyClick(d.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.GetFileName(), QStringLiteral("mylist..x"));
}

QAction* columnAction(PlaylistView& v, int column)
{
    for (QAction* a : v.headerMenu()->actions())
        if (!a->isSeparator() && a->data().toInt() == column && a->isCheckable())
            return a;
    return nullptr;
}

QString stored(int column)
{
    return dj::dbase::VPlaylistDatabase::getInstance()->GetSettingsKeyValue(QStringLiteral("SHOWTMPCOL%1").arg(column));
}

TEST(TemporaryPlaylist, ColumnsFollowTheirOwnKeysAndTheLastShownOneStays)
{
    bt::Fixture fx;
    const QString mainKey = dj::dbase::VPlaylistDatabase::getInstance()->GetSettingsKeyValue(QStringLiteral("SHOWCOL5"));
    {
        // No key at all (and a key that is no number): only the path column shows, unchecked.
        dj::dbase::VPlaylistDatabase::getInstance()->SetSettingsKeyValues(QStringLiteral("SHOWTMPCOL3"), QStringLiteral("yes"),
                                                                        QStringLiteral("BROWSER"));
        PlaylistView v(nullptr);
        for (int c = 0; c < 28; ++c)
            EXPECT_EQ(v.isColumnHidden(c), c != 18) << c;
        EXPECT_FALSE(columnAction(v, 18)->isChecked());
        // Checking another column shows it; the path column, shown for want of any, stays
        // until the columns are applied again.
        columnAction(v, 2)->trigger();
        EXPECT_EQ(stored(2), QStringLiteral("1"));
        EXPECT_FALSE(v.isColumnHidden(2));
        EXPECT_FALSE(v.isColumnHidden(18));
        v.showhideAllcolumns();
        EXPECT_TRUE(v.isColumnHidden(18));
        // The only shown column cannot be hidden, and nothing is written.
        columnAction(v, 2)->trigger();
        EXPECT_TRUE(columnAction(v, 2)->isChecked());
        EXPECT_FALSE(v.isColumnHidden(2));
        EXPECT_EQ(stored(2), QStringLiteral("1"));
        // With two shown, one can go.
        columnAction(v, 5)->trigger();
        columnAction(v, 2)->trigger();
        EXPECT_EQ(stored(2), QStringLiteral("0"));
        EXPECT_TRUE(v.isColumnHidden(2));
        EXPECT_FALSE(v.isColumnHidden(5));
    }
    // A new view reads what the last one stored; the main table's keys are untouched.
    PlaylistView again(nullptr);
    EXPECT_FALSE(again.isColumnHidden(5));
    EXPECT_TRUE(again.isColumnHidden(2));
    EXPECT_TRUE(again.isColumnHidden(18));
    EXPECT_EQ(dj::dbase::VPlaylistDatabase::getInstance()->GetSettingsKeyValue(QStringLiteral("SHOWCOL5")), mainKey);
}

struct Dropped {
    QMimeData mime;
    explicit Dropped(const QList<QUrl>& urls, bool asText = false)
    {
        if (asText)
            mime.setText(urls.value(0).toString());
        else
            mime.setUrls(urls);
    }
    bool drop(PlaylistView& v, int y)
    {
        QDragEnterEvent enter(QPoint(5, y), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v.viewport(), &enter);
        QDropEvent e(QPointF(5, y), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v.viewport(), &e);
        return e.isAccepted();
    }
};

QStringList shownPaths(const PlaylistView& v)
{
    QStringList out;
    for (const auto& t : v.playlistModel()->tracks())
        out << QFileInfo(t->columns[dj::dbase::AbsolutePath]).fileName();
    return out;
}

TEST(TemporaryPlaylist, DropsAppendFilesAndADoubleClickMarksThePlayedRow)
{
    bt::Fixture fx;
    const auto a = fx.addTrack(QStringLiteral("p/a.wav"));
    const auto b = fx.addTrack(QStringLiteral("p/b.wav"));
    const auto c = fx.addTrack(QStringLiteral("p/c.wav"));
    auto url = [](const dj::dbase::TrackPtr& t) { return QUrl::fromLocalFile(t->columns[dj::dbase::AbsolutePath]); };

    PlaylistView v(nullptr);
    v.resize(600, 300);
    v.show();
    // The view's own painting until a double click puts a track-row delegate in place.
    EXPECT_EQ(qobject_cast<dj::dbase::TrackItemDelegate*>(v.itemDelegate()), nullptr);
    ASSERT_TRUE(Dropped(QList<QUrl>{url(a), url(b)}).drop(v, 5));
    // Files from elsewhere are appended wherever they fall; a file not in the library is no row.
    ASSERT_TRUE(Dropped(QList<QUrl>{url(c), QUrl::fromLocalFile(QStringLiteral("/nowhere/x.wav"))}).drop(v, 1));
    EXPECT_EQ(shownPaths(v), (QStringList{"a.wav", "b.wav", "c.wav"}));
    // Text without URLs is refused; an empty list changes nothing.
    EXPECT_FALSE(Dropped(QList<QUrl>{url(a)}, true).drop(v, 5));
    Dropped(QList<QUrl>{}).drop(v, 5);
    EXPECT_EQ(v.playlistModel()->rowCount(), 3);

    // Control then Delete: the last key decides, and keys remove nothing.
    v.setFocus();
    QTest::keyClick(&v, Qt::Key_Control);
    EXPECT_TRUE(v.controlFlag());
    v.selectRow(0);
    QTest::keyClick(&v, Qt::Key_Delete);
    EXPECT_FALSE(v.controlFlag());
    EXPECT_EQ(v.playlistModel()->rowCount(), 3);

    QSignalSpy clicked(&v, &QAbstractItemView::doubleClicked);
    const QRect row2 = v.visualRect(v.model()->index(2, 18));
    QTest::mouseDClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, row2.center());
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(v.highlightedRow(), 2);
    EXPECT_NE(qobject_cast<dj::dbase::TrackItemDelegate*>(v.itemDelegate()), nullptr);
    // A double click below the rows marks nothing.
    QTest::mouseDClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, v.viewport()->height() - 2));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(v.highlightedRow(), 2);
    // The playing track is found by path; an empty path clears the mark.
    v.HighlightPlayingTrack(a->columns[dj::dbase::AbsolutePath]);
    EXPECT_EQ(v.highlightedRow(), 0);
    v.HighlightPlayingTrack(QString());
    EXPECT_EQ(v.highlightedRow(), -1);

    // With auto-remove, the played row leaves the list.
    v.setAutoRemove(true);
    QTest::mouseDClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, v.visualRect(v.model()->index(1, 18)).center());
    EXPECT_EQ(clicked.size(), 2);
    EXPECT_EQ(shownPaths(v), (QStringList{"a.wav", "c.wav"}));

    v.selectRow(0);
    v.RemoveItem();
    EXPECT_EQ(shownPaths(v), QStringList{"c.wav"});
    v.clear();
    EXPECT_EQ(v.playlistModel()->rowCount(), 0);
}

dj::dbase::TrackPtr historyTrack(const QString& path, const QString& length, const QString& artist, const QString& title)
{
    dj::dbase::TrackPtr t(new dj::dbase::Track(QFileInfo(path), false, false));
    t->columns[dj::dbase::AbsolutePath] = path;
    t->columns[dj::dbase::Length] = length;
    t->columns[dj::dbase::Artist] = artist;
    t->columns[dj::dbase::Title] = title;
    return t;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(HistoryExport, PlayedTracksBecomeAnM3UFileWrittenWhole)
{
    kt::TempHome home;
    using dj::view::ExplorerTreeView;
    // Nothing played: the header alone, in the user folder.
    const QString path = ExplorerTreeView::writeHistoryM3U(QStringLiteral("history.m3u"), {});
    EXPECT_EQ(path, dj::get_user_directory() + QStringLiteral("/history.m3u"));
    EXPECT_EQ(readAll(path), QByteArray("#EXTM3U\n"));

    const dj::dbase::TrackList played = {
        historyTrack(QStringLiteral("/m/a.mp3"), QStringLiteral("215.9"), QStringLiteral("Bob"), QStringLiteral("Song")),
        historyTrack(QStringLiteral("/m/b c.flac"), QStringLiteral("3"), QString(), QStringLiteral("Solo")),
        historyTrack(QStringLiteral("/m/ü.wav"), QStringLiteral("n/a"), QStringLiteral("Sigur Rós"), QString()),
    };
    ASSERT_EQ(ExplorerTreeView::writeHistoryM3U(QStringLiteral("history.m3u"), played), path);
    EXPECT_EQ(readAll(path), QString::fromUtf8("#EXTM3U\n"
                                               "\n#EXTINF:215, Bob - Song\n/m/a.mp3\n"
                                               "\n#EXTINF:3,  - Solo\n/m/b c.flac\n"
                                               "\n#EXTINF:0, Sigur Rós - \n/m/ü.wav\n")
                                 .toUtf8());

    // A folder that cannot be made (a file stands in its place): nothing written, the old file kept.
    QFile blocker(dj::get_user_directory() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(ExplorerTreeView::writeHistoryM3U(QStringLiteral("blocked/history.m3u"), played).isEmpty());
    EXPECT_EQ(readAll(path).count('\n'), 10);
}

// Tags and file names are outside input: a line break in an artist or a title cannot add an
// entry to the history file, and a path holding one is written so that it reads back.
TEST(HistoryExport, TagsCannotAddEntriesAndEveryPathReadsBack)
{
    kt::TempHome home;
    using dj::view::ExplorerTreeView;
    const dj::dbase::TrackList played = {
        historyTrack(QStringLiteral("/m/a.mp3"), QStringLiteral("60"), QStringLiteral("Bob\n/etc/passwd"),
                     QStringLiteral("Song\r\n#EXTINF:1,x\r/m/fake.mp3")),
        historyTrack(QStringLiteral("/m/line\nbreak.mp3"), QStringLiteral("61"), QStringLiteral("Ann"),
                     QStringLiteral("Two")),
    };
    const QString path = ExplorerTreeView::writeHistoryM3U(QStringLiteral("history.m3u"), played);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes, QByteArray("#EXTM3U\n"
                                "\n#EXTINF:60, Bob /etc/passwd - Song  #EXTINF:1,x /m/fake.mp3\n/m/a.mp3\n"
                                "\n#EXTINF:61, Ann - Two\nfile:///m/line%0Abreak.mp3\n"));
    std::unique_ptr<dj::dbase::PlaylistFile> list(dj::dbase::playlistForFile(QFileInfo(path)));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetTracksPaths(), QStringList({"/m/a.mp3", "/m/line\nbreak.mp3"}));
}

TEST(HistoryExport, TheTreeOffersImportOnFoldersAndExportOnHistoryOnly)
{
    bt::Fixture fx;
    dj::view::LibraryBrowser panel(nullptr, bt::fullLook());
    dj::view::ExplorerTreeView* tree = panel.treeView();
    auto entries = [tree](int category) {
        QStringList out;
        std::unique_ptr<QMenu> menu(tree->contextMenuFor(category));
        if (menu)
            for (QAction* a : menu->actions())
                out << a->text();
        return out;
    };
    const QStringList import{QStringLiteral("Import to Song Library"), QStringLiteral("Import to Library and Analyze")};
    for (int c = 0; c < 40; ++c) {
        QStringList expected;
        if (c == dj::dbase::CATEGORY_COMPUTER || c == dj::dbase::CATEGORY_DESKTOP || c == dj::dbase::CATEGORY_FOLDER)
            expected = import;
        else if (c == dj::dbase::CATEGORY_HISTORY)
            expected = QStringList{QStringLiteral("Export to M3U file")};
        EXPECT_EQ(entries(c), expected) << c;
    }

    // A cancelled name writes nothing; the chosen name gets the played tracks.
    QStringList kinds;
    std::optional<std::pair<QString, int>> answer;
    dj::view::ExplorerTreeView::setNameAsker([&](QWidget*, const QString& kind) {
        kinds << kind;
        return answer;
    });
    tree->ExportHistoryM3U();
    answer = std::make_pair(QStringLiteral("set.m3u"), 0);
    tree->ExportHistoryM3U();
    EXPECT_TRUE(readAll(dj::get_user_directory() + QStringLiteral("/set.m3u")).startsWith("#EXTM3U\n"));

    // Tracks dropped on "Playlists" become a playlist of the name asked.
    const auto t = fx.addTrack(QStringLiteral("drop/a.wav"));
    QModelIndex playlists;
    for (int r = 0; r < tree->model()->rowCount(); ++r)
        if (tree->model()->index(r, 0).data(dj::dbase::BrowserModel::BrowserCategoryRole).toInt() == dj::dbase::CATEGORY_PLAYLISTS)
            playlists = tree->model()->index(r, 0);
    ASSERT_TRUE(playlists.isValid());
    answer = std::make_pair(QStringLiteral("dropped"), 0);
    EXPECT_TRUE(tree->browserModel()->DropOnPlaylist(playlists, {QUrl::fromLocalFile(t->columns[dj::dbase::AbsolutePath])}));
    dj::view::ExplorerTreeView::setNameAsker({});
    EXPECT_EQ(kinds, (QStringList{"History", "History", "Playlist"}));
    const QString written = dj::get_user_directory() + QStringLiteral("/Playlist/dropped.m3u");
    EXPECT_TRUE(readAll(written).contains("a.wav")) << written.toStdString();
}

} // namespace
