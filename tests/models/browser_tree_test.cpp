// The browser tree model over temporary folders with a symbolic-link chain and a cycle:
// root order, lazy listing through the library's directory thread, nodes sharing a path,
// connections, rebuilds, drags and drops, playlist and favourite nodes.

#include "models_support.h"

#include "dbase/BrowserModel.h"
#include "dbase/BrowserTreeItem.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

class BrowserTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        mt::initResources();
        lib = std::make_unique<lt::Library>();
        lib->start();
        db = lib->db();
        root = lib->home() + "/tree";
        // tree/a/{x,y}, tree/b, tree/linkA -> linkB -> a, tree/cycle1 <-> cycle2
        for (const char* d : {"a/x", "a/y", "b"})
            QDir().mkpath(root + "/" + d);
        QFile::link(root + "/linkB", root + "/linkA");
        QFile::link(root + "/a", root + "/linkB");
        QFile::link(root + "/cycle2", root + "/cycle1");
        QFile::link(root + "/cycle1", root + "/cycle2");
    }
    void TearDown() override
    {
        model.reset();
        lib.reset();
    }
    void makeModel()
    {
        model = std::make_unique<BrowserModel>(nullptr, 3);
    }
    QModelIndex rootRow(int row) const { return model->index(row, 0); }
    QStringList rootNames() const
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << rootRow(r).data().toString();
        return out;
    }
    // A favourite folder's index after its listing arrived.
    QModelIndex listedFavourite(const QString& folder)
    {
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = rootRow(r);
            if (i.data(BrowserModel::BrowserFilePathRole).toString() == folder) {
                model->rowCount(i);
                kt::waitFor([&] { return model->nodeOf(i)->m_populated; });
                return i;
            }
        }
        return QModelIndex();
    }

    std::unique_ptr<lt::Library> lib;
    VPlaylistDatabase* db = nullptr;
    QString root;
    std::unique_ptr<BrowserModel> model;
};

} // namespace

TEST_F(BrowserTree, RootRowsComeInOrderThenTheFavourites)
{
    db->AddFavoriteFolder(root + "/a", "Alpha folder");
    db->AddFavoriteFolder(root + "/b", "B");
    makeModel();
    mt::ContractWatch watch(model.get());
    EXPECT_EQ(rootNames(), QStringList({"Explorer", "Sound Libraries", "Playlists", "Recordings", "iTunes", "History",
                                        "Alpha folder", "B"}));
    const int categories[] = {CATEGORY_EXPLORER, CATEGORY_SOUND_LIBRARIES, CATEGORY_PLAYLISTS, CATEGORY_RECORDINGS,
                              CATEGORY_ITUNES, CATEGORY_HISTORY, CATEGORY_FAVORITE_FOLDER, CATEGORY_FAVORITE_FOLDER};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(rootRow(r).data(BrowserModel::BrowserCategoryRole).toInt(), categories[r]);
    EXPECT_FALSE(rootRow(6).data(BrowserModel::BrowserNodeIdRole).toString().isEmpty());
    EXPECT_EQ(model->columnCount(), 1);
    EXPECT_EQ(model->columnCount(rootRow(0)), 1);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "FOLDERS");
    EXPECT_FALSE(model->headerData(1, Qt::Horizontal).isValid());
    EXPECT_FALSE(rootRow(1).data(Qt::DecorationRole).isValid());

    // Fixed children at once.
    const QModelIndex sound = rootRow(1);
    QStringList lists;
    for (int r = 0; r < model->rowCount(sound); ++r)
        lists << model->index(r, 0, sound).data().toString();
    EXPECT_EQ(lists, QStringList({"Artist", "Genre", "Last Added", "Most Played", "Top Rated", "All Songs", "All Samples"}));
    const QModelIndex history = rootRow(5);
    ASSERT_EQ(model->rowCount(history), 4);
    EXPECT_EQ(model->index(2, 0, history).data().toString(), "This month");
    const QModelIndex recordings = rootRow(3);
    ASSERT_EQ(model->rowCount(recordings), 2);
    EXPECT_EQ(model->index(0, 0, recordings).data(BrowserModel::BrowserCategoryRole).toInt(), int(CATEGORY_MIX));
    EXPECT_EQ(model->GetRowForNodeName("Playlists"), 2);
    EXPECT_EQ(model->GetRowForNodeName("Nothing"), -1);
    EXPECT_EQ(watch.failures(), QStringList());
}

TEST_F(BrowserTree, FoldersListLazilyAndTwoNodesOfOnePathAreBothFilled)
{
    db->AddFavoriteFolder(root + "/a", "One");
    db->AddFavoriteFolder(root + "/a", "Two");
    makeModel();
    const QModelIndex one = rootRow(6);
    const QModelIndex two = rootRow(7);
    BrowserTreeItem* nodeOne = model->nodeOf(one);
    BrowserTreeItem* nodeTwo = model->nodeOf(two);
    EXPECT_TRUE(BrowserTreeItem::treeItemHash.value(root + "/a").isEmpty()); // nothing asked yet
    EXPECT_EQ(model->rowCount(one), 0); // the listing is on its way
    mt::ContractWatch watch(model.get()); // (the tester asks every node for its rows)
    nodeOne->m_expandWhenPopulated = true;
    // A favourite is not left populating while its listing is awaited: no "(Loading)".
    EXPECT_FALSE(nodeOne->m_populating);
    EXPECT_EQ(one.data().toString(), "One");
    QSignalSpy expand(nodeOne, &BrowserTreeItem::expandItemAfterPopulating);
    model->hasChildren(two); // asks for the listing as well
    ASSERT_TRUE(kt::waitFor([&] { return nodeOne->m_populated && nodeTwo->m_populated; }));
    EXPECT_EQ(model->rowCount(one), 2);
    EXPECT_EQ(model->rowCount(two), 2);
    EXPECT_EQ(one.data().toString(), "One");
    EXPECT_EQ(expand.count(), 1);
    EXPECT_EQ(model->index(0, 0, one).data().toString(), "x");
    EXPECT_EQ(model->index(1, 0, two).data(BrowserModel::BrowserFilePathRole).toString(), root + "/a/y");
    // Each favourite node is registered under its path once for each time it asked; the
    // deliveries after the first changed nothing.
    EXPECT_GE(BrowserTreeItem::treeItemHash.value(root + "/a").count(nodeOne), 1);
    EXPECT_GE(BrowserTreeItem::treeItemHash.value(root + "/a").count(nodeTwo), 1);
    const int asked = int(BrowserTreeItem::treeItemHash.value(root + "/a").count(nodeOne));
    model->rowCount(one);
    EXPECT_EQ(BrowserTreeItem::treeItemHash.value(root + "/a").count(nodeOne), asked);
    nodeOne->m_populated = false; // as the tree view does for a changed folder
    model->rowCount(one);
    ASSERT_TRUE(kt::waitFor([&] { return nodeOne->m_populated; }));
    EXPECT_EQ(BrowserTreeItem::treeItemHash.value(root + "/a").count(nodeOne), asked + 1);
    EXPECT_EQ(model->rowCount(one), 2);

    // A hundred row counts make no further connection and register nothing twice.
    const QModelIndex x = model->index(0, 0, one);
    for (int i = 0; i < 100; ++i)
        model->rowCount(x);
    ASSERT_TRUE(kt::waitFor([&] { return model->nodeOf(x)->m_populated; }));
    QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);
    emit model->nodeOf(x)->updateItemView();
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(BrowserTreeItem::treeItemHash.value(root + "/a/x").count(model->nodeOf(x)), 1);
    EXPECT_EQ(watch.failures(), QStringList());
}

TEST_F(BrowserTree, ARebuildLeavesNoNodeOfTheOldChildren)
{
    db->AddFavoriteFolder(root, "Tree");
    makeModel();
    mt::ContractWatch watch(model.get());
    const QModelIndex tree = listedFavourite(root);
    ASSERT_TRUE(tree.isValid());
    const int before = model->rowCount(tree);
    const QDir::Filters folders = QDir::Dirs | QDir::Drives | QDir::AllDirs | QDir::NoDotAndDotDot;
    EXPECT_EQ(before, QDir(root).entryList(folders).size());
    EXPECT_GE(before, 4); // a, b, linkA, linkB
    QList<QPointer<BrowserTreeItem>> old;
    for (BrowserTreeItem* c : model->nodeOf(tree)->getChildren())
        old << QPointer<BrowserTreeItem>(c);
    // Give a child a registered listing of its own, to see it leave the table.
    const QModelIndex a = model->index(0, 0, tree);
    model->rowCount(a);
    ASSERT_TRUE(kt::waitFor([&] { return model->nodeOf(a)->m_populated; }));
    QDir().mkpath(root + "/c");
    model->nodeOf(tree)->m_populated = false; // as the tree view does for a changed folder
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    model->rowCount(tree);
    // A listing of the same path made before the change (for the Explorer's node of this
    // folder) may arrive first; the view asks again, as it does on the next change.
    ASSERT_TRUE(kt::waitFor([&] {
        BrowserTreeItem* node = model->nodeOf(tree);
        if (!node->m_populated)
            return false;
        if (model->rowCount(tree) == before + 1)
            return true;
        node->m_populated = false;
        model->rowCount(tree);
        return false;
    }));
    EXPECT_GE(inserted.count(), 1);
    EXPECT_EQ(model->rowCount(tree), before + 1);
    EXPECT_GE(removed.count(), 1);
    for (const auto& p : old)
        EXPECT_TRUE(p.isNull());
    EXPECT_FALSE(BrowserTreeItem::treeItemHash.value(root + "/a").contains(nullptr));
    for (BrowserTreeItem* n : BrowserTreeItem::treeItemHash.value(root + "/a"))
        EXPECT_TRUE(model->indexOf(n).isValid());
    EXPECT_EQ(watch.failures(), QStringList());
}

TEST_F(BrowserTree, LinksResolveToTheirFinalTargetAndACycleToNothing)
{
    db->AddFavoriteFolder(root, "Tree");
    makeModel();
    const QModelIndex tree = listedFavourite(root);
    ASSERT_TRUE(tree.isValid());
    QHash<QString, QModelIndex> byName;
    for (int r = 0; r < model->rowCount(tree); ++r) {
        const QModelIndex i = model->index(r, 0, tree);
        byName.insert(model->nodeOf(i)->m_fileInfo.fileName(), i);
    }
    ASSERT_TRUE(byName.contains("linkA"));
    EXPECT_EQ(model->filePath(byName.value("linkA")), root + "/a");
    EXPECT_EQ(model->fileName(byName.value("linkA")), "a");
    EXPECT_TRUE(model->resolvedInfo(QFileInfo(root + "/cycle1")).filePath().isEmpty());
    // A node whose link runs in a circle has no path.
    model->nodeOf(byName.value("linkB"))->m_fileInfo = QFileInfo(root + "/cycle1");
    EXPECT_EQ(model->filePath(byName.value("linkB")), "");
    model->setResolveSymlinks(false);
    EXPECT_EQ(model->filePath(byName.value("linkA")), root + "/linkA");
    // The path role is cleaned, with "/" separators.
    BrowserTreeItem* b = model->nodeOf(byName.value("b"));
    b->m_fileInfo = QFileInfo(root + "//b/./");
    EXPECT_EQ(byName.value("b").data(BrowserModel::BrowserFilePathRole).toString(), root + "/b");
}

TEST_F(BrowserTree, ExplorerListsTheHomeFolderThenTheVolumesAndRefreshes)
{
    QDir().mkpath(lib->volumes() + "/Stick");
    makeModel();
    mt::ContractWatch watch(model.get());
    const QModelIndex explorer = rootRow(0);
    model->rowCount(explorer);
    ASSERT_TRUE(kt::waitFor([&] { return model->nodeOf(explorer)->m_populated; }));
    ASSERT_EQ(model->rowCount(explorer), 2);
    EXPECT_EQ(model->index(0, 0, explorer).data(BrowserModel::BrowserCategoryRole).toInt(), int(CATEGORY_FILE_ENTRY));
    EXPECT_EQ(model->index(1, 0, explorer).data().toString(), "Stick");
    QDir().mkpath(lib->volumes() + "/Disk");
    model->UpdateDrives(false);
    model->rowCount(explorer);
    ASSERT_TRUE(kt::waitFor([&] { return model->rowCount(explorer) == 3; }));
    EXPECT_EQ(model->index(1, 0, explorer).data().toString(), "Disk");
    EXPECT_EQ(watch.failures(), QStringList());
}

TEST_F(BrowserTree, FavouritesMoveOnlyWithinThisTree)
{
    for (const char* name : {"f1", "f2", "f3"}) {
        QDir().mkpath(root + "/" + name);
        db->AddFavoriteFolder(root + "/" + name, name);
    }
    makeModel();
    mt::ContractWatch watch(model.get());
    QSignalSpy selected(model.get(), &BrowserModel::selectIndex);
    std::unique_ptr<QMimeData> drag(model->mimeData({rootRow(8)}));
    EXPECT_EQ(drag->text(), "8");
    EXPECT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, rootRow(6)));
    EXPECT_EQ(rootNames().mid(6), QStringList({"f3", "f1", "f2"}));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<QModelIndex>().row(), 6);

    // Text from elsewhere, rows out of range and the fixed rows are refused.
    QMimeData foreign;
    foreign.setText("6");
    EXPECT_FALSE(model->dropMimeData(&foreign, Qt::MoveAction, -1, 0, rootRow(7)));
    for (const char* text : {"99", "-4", "2", "x"}) {
        std::unique_ptr<QMimeData> ours(model->mimeData({}));
        ours->setText(text);
        EXPECT_FALSE(model->dropMimeData(ours.get(), Qt::MoveAction, -1, 0, rootRow(7))) << text;
    }
    std::unique_ptr<QMimeData> ontoFixed(model->mimeData({rootRow(7)}));
    EXPECT_FALSE(model->dropMimeData(ontoFixed.get(), Qt::MoveAction, -1, 0, rootRow(2)));
    EXPECT_FALSE(model->dropMimeData(ontoFixed.get(), Qt::CopyAction, -1, 0, rootRow(6)));
    EXPECT_FALSE(model->dropMimeData(ontoFixed.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    QMimeData nothing;
    EXPECT_TRUE(model->dropMimeData(&nothing, Qt::MoveAction, -1, 0, rootRow(6)));
    EXPECT_EQ(rootNames().mid(0, 6), QStringList({"Explorer", "Sound Libraries", "Playlists", "Recordings", "iTunes",
                                                  "History"}));
    std::unique_ptr<QMimeData> none(model->mimeData({}));
    EXPECT_EQ(none->text(), "-1");
    EXPECT_EQ(watch.failures(), QStringList());
}

TEST_F(BrowserTree, FavouriteNodesAreStoredOnceRenamedAndRemovedFromTheirDatabase)
{
    // A favourite on a removable volume lives in that volume's database.
    const QString stick = lib->volumes() + "/Stick";
    QDir().mkpath(stick + "/music");
    db->UpdateDataBaseMap().waitForFinished();
    makeModel();
    mt::ContractWatch watch(model.get());
    model->AppendFavoriteFolder(stick + "/music");
    model->AppendFavoriteFolder(root + "/a");
    EXPECT_EQ(model->rowCount(), 8);
    const QString id = rootRow(6).data(BrowserModel::BrowserNodeIdRole).toString();
    EXPECT_FALSE(id.isEmpty());
    lt::RawDb stickDb(stick + "/KELVRA.db");
    EXPECT_EQ(stickDb.scalar("SELECT count(*) FROM tblFolderScan").toInt(), 1);
    // Appending a stored folder again reuses its id and stores nothing.
    model->ClearFavoriteFolders();
    EXPECT_EQ(model->rowCount(), 6);
    model->AppendFavoriteFolder(stick + "/music");
    EXPECT_EQ(rootRow(6).data(BrowserModel::BrowserNodeIdRole).toString(), id);
    EXPECT_EQ(stickDb.scalar("SELECT count(*) FROM tblFolderScan").toInt(), 1);
    model->RenameFavoriteFolder("My stick", rootRow(6), false);
    EXPECT_EQ(rootRow(6).data().toString(), "My stick");
    // Removed from the database that holds its folder, also without a listing yet.
    model->RemoveFavoriteFolder(rootRow(6));
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(stickDb.scalar("SELECT count(*) FROM tblFolderScan").toInt(), 0);
    EXPECT_EQ(watch.failures(), QStringList());
}

TEST_F(BrowserTree, DropsExtendTheVeryPlaylistFileOrMakeANewOne)
{
    const TrackList tracks = mt::fixture(lib->music());
    for (const TrackPtr& t : tracks)
        lt::makeFile(t->columns[AbsolutePath]);
    mt::insertAll(db, tracks);
    // An existing playlist "My.Set.pls" of the playlist folder, with one track.
    db->m_playlistTracks.insert(9, {tracks.at(0)});
    const QString set = db->SavePlaylist(1, "My.Set", 9, false);
    ASSERT_TRUE(set.endsWith("/My.Set.pls"));
    makeModel();
    mt::ContractWatch watch(model.get());
    const QModelIndex playlists = rootRow(2);
    ASSERT_EQ(model->rowCount(playlists), 1);
    const QModelIndex node = model->index(0, 0, playlists);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(tracks.at(1)->columns[AbsolutePath]),
                   QUrl::fromLocalFile(tracks.at(2)->columns[AbsolutePath]),
                   QUrl::fromLocalFile(lt::makeFile(lib->music() + "/notes.txt"))});
    QSignalSpy selected(model.get(), &BrowserModel::selectIndex);
    QSignalSpy errors(model.get(), &BrowserModel::playlistError);
    EXPECT_TRUE(model->dropMimeData(&files, Qt::MoveAction, -1, 0, node));
    // The file dropped on is written again, not one named up to its first dot.
    db->FillPlaylistTracks(set, 11);
    EXPECT_EQ(db->m_playlistTracks.value(11), (TrackList{tracks.at(0), tracks.at(1), tracks.at(2)}));
    EXPECT_EQ(QDir(QFileInfo(set).absolutePath()).entryList(QDir::Files), QStringList({"My.Set.pls"}));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<QModelIndex>(), node);
    EXPECT_EQ(model->m_playlistName, "My");
    EXPECT_EQ(errors.count(), 0);

    // A playlist that cannot be read refuses the drop and no file is written for it.
    const QString gonePath = QFileInfo(set).absolutePath() + "/Gone.m3u";
    const QModelIndex gone = model->AppendNewPlaylistFile(gonePath, playlists);
    ASSERT_TRUE(gone.isValid());
    EXPECT_FALSE(model->dropMimeData(&files, Qt::MoveAction, -1, 0, gone));
    EXPECT_FALSE(QFileInfo::exists(gonePath));
    model->DeletePlaylistFile(playlists, gone);
    ASSERT_EQ(model->rowCount(playlists), 1);

    // So does one that opens but is cut short (once it was read): it stays as it was, byte
    // for byte, and the user is told why.
    const QString cutPath = QFileInfo(set).absolutePath() + "/Cut.xspf";
    const QByteArray cutText = "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
                               "<trackList><track><location>file:///a.mp3</location></track><tr";
    {
        QFile cut(cutPath);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(cutText);
    }
    const QModelIndex cutNode = model->AppendNewPlaylistFile(cutPath, playlists);
    ASSERT_TRUE(cutNode.isValid());
    errors.clear();
    EXPECT_FALSE(model->dropMimeData(&files, Qt::MoveAction, -1, 0, cutNode));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.at(0).at(0).toString().contains("Cut.xspf")) << errors.at(0).at(0).toString().toStdString();
    {
        QFile cut(cutPath);
        ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
        EXPECT_EQ(cut.readAll(), cutText);
    }
    model->DeletePlaylistFile(playlists, cutNode);
    ASSERT_EQ(model->rowCount(playlists), 1);

    // A cancelled save dialog writes nothing and selects the drop target.
    selected.clear();
    EXPECT_TRUE(model->dropMimeData(&files, Qt::MoveAction, -1, 0, playlists));
    EXPECT_EQ(model->rowCount(playlists), 1);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<QModelIndex>(), playlists);

    // On the Playlists node the save dialog names a new playlist; its node carries the
    // stored id. A cancelled dialog writes nothing.
    QObject::connect(model.get(), &BrowserModel::showSavePlaylistDlg, model.get(), [&] {
        model->m_playlistName = "Fresh";
        model->m_playlistFormat = 0;
    });
    EXPECT_TRUE(model->dropMimeData(&files, Qt::MoveAction, -1, 0, playlists));
    ASSERT_EQ(model->rowCount(playlists), 2);
    const QModelIndex fresh = model->index(1, 0, playlists);
    QString storedId;
    const QStringList rows = db->GetPlayLists();
    for (int i = 0; i + 2 < rows.size(); i += 3)
        if (rows.at(i + 2).endsWith("/Fresh.m3u"))
            storedId = rows.at(i);
    EXPECT_FALSE(storedId.isEmpty());
    EXPECT_EQ(fresh.data(BrowserModel::BrowserNodeIdRole).toString(), storedId);
    EXPECT_EQ(model->AppendNewPlaylistFile(fresh.data(BrowserModel::BrowserFilePathRole).toString(), playlists), fresh);
    model->ClearPlaylistFiles(fresh.data(BrowserModel::BrowserFilePathRole).toString().toUpper());
    EXPECT_EQ(model->rowCount(playlists), 1);
    model->ClearPlaylistFiles(QString());
    EXPECT_EQ(model->rowCount(playlists), 0);
    // A drop on a folder is taken and changes nothing.
    EXPECT_TRUE(model->dropMimeData(&files, Qt::MoveAction, -1, 0, rootRow(5)));
    EXPECT_EQ(watch.failures(), QStringList());
}
