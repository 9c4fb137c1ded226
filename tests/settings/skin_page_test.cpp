// The skin page over a temporary skin tree: rows from Z to A, the skins the quick reader
// refuses left out, the preview, and an accepted Ok that hands the new skin over once
// with the deck colours it brings (or the current ones when it brings none).

#include "settings_support.h"

#include "app/app_settings.h"
#include "app/FileUtils.h"
#include "model/skin.h"
#include "settings/SkinFinderThread.h"
#include "settings/SkinPreviewWidget.h"
#include "settings/settings_skin_ui.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace dj;

namespace {

// A skin file; with a texture of the given colour unless texture is empty.
QString writeSkin(const QString& folder, const QString& file, const QString& title, const QString& texture,
                  const QString& colours = QString())
{
    // An empty texture writes no image and names gone.png instead, which gives a skin file whose
    // texture is missing. Otherwise the image is 400 x 300 in one colour, and the preview-rect
    // picks a 200 x 100 part of it, so a test can tell the cut from the whole picture.
    QDir().mkpath(folder);
    if (!texture.isEmpty()) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 30));
        image.save(folder + "/" + texture, "PNG");
    }
    QFile f(folder + "/" + file);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("<skin title=\"%1\" texture=\"%2\" author=\"Ann\" version=\"3\" width=\"1280\" "
                           "height=\"800\" %3><preview-rect x=\"0\" y=\"0\" width=\"200\" height=\"100\"/></skin>")
                .arg(title, texture.isEmpty() ? QStringLiteral("gone.png") : texture, colours)
                .toUtf8());
    return QFileInfo(folder + "/" + file).absoluteFilePath();
}

// Each test gets its own home and skin folder. The fixture member exists before SetUp runs, which
// needs its home path, and TearDown clears the folder override before the members, and with them
// the temporary home, are destroyed.
class SkinPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skin folder of a temporary application folder, one of the search folders.
        FileUtils::setAppDirOverride(QDir(fixture.home()).filePath("app"));
        folder = QDir::cleanPath(FileUtils::getAppDir() + "/skin");
        zeta = writeSkin(folder, "zeta.xml", "Zeta", "z.png",
                         "deck1-default-color=\"#112233\" deck2-default-color=\"#445566\"");
        // With no title the row falls back to the file name less its last suffix: "Mid.skin.xml"
        // is listed as "Mid.skin".
        writeSkin(folder, "Mid.skin.xml", "", "m.png");
        alpha = writeSkin(folder, "alpha.xml", "Alpha", "a.png");
        writeSkin(folder, "broken.xml", "Broken", QString()); // its texture is missing
    }
    // The rows that come from the temporary tree (the build's own skins may be listed too).
    QStringList ownRows(const settings_skin_ui& page) const
    {
        // Relies on skinPaths() and the list running in parallel: path i belongs to row i. The
        // texts keep the list's order, so callers can check the sorting too.
        QStringList rows;
        for (int i = 0; i < page.list()->count(); ++i)
            if (page.skinPaths().at(i).startsWith(folder))
                rows << page.list()->item(i)->text();
        return rows;
    }
    int rowOf(const settings_skin_ui& page, const QString& path) const
    {
        // Gives -1 for a path that is not listed, so callers ask for skins that SetUp wrote as
        // readable ones, and after the search has ended.
        return int(page.skinPaths().indexOf(path));
    }
    bool waitForList(settings_skin_ui& page) const
    {
        // Both conditions are needed: a page that is not searching may simply have no rows yet,
        // and rows may show while the search still runs.
        return kt::waitFor([&] { return !page.searching() && page.list()->count() > 0; }, 20000);
    }

    void TearDown() override { FileUtils::setAppDirOverride(QString()); }

    st::Store fixture;
    QString folder, zeta, alpha;
};

TEST_F(SkinPage, ListsTheUsersSkinsFromZToAWithoutTheOnesThatDoNotRead)
{
    // Taken before the page exists, so that a change of directory by the search would show up in
    // the comparison below.
    const QString cwd = QDir::currentPath();
    settings_skin_ui page;
    ASSERT_TRUE(waitForList(page));
    EXPECT_EQ(ownRows(page), (QStringList{"Zeta", "Mid.skin", "Alpha"}));
    EXPECT_EQ(QDir::currentPath(), cwd) << "the search never changes the working directory";
    EXPECT_FALSE(SkinFinderThread::searchFolders().contains(cwd + "/skin"));
    // open_settings and apply_settings were not called here: creating the page and letting it
    // search is enough to have the colours stored.
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#0000ff") << "factory deck colours are stored at once";
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck2-color"), "#ff0000");
}

TEST_F(SkinPage, SelectionShowsTheSkinAndOkHandsItOverOnceWhenTheWindowCloses)
{
    // Set before the page opens, so that alpha counts as the skin in use; its row is then told
    // from the others by its text colour.
    fixture.set(SETTINGS_SKIN, "last-skin-xml", alpha);
    settings_skin_ui page;
    page.open_settings();
    ASSERT_TRUE(waitForList(page));
    EXPECT_EQ(page.list()->item(rowOf(page, alpha))->foreground().color(), QColor(0, 140, 200));
    QSignalSpy changed(&page, &settings_skin_ui::skin_changed);

    page.list()->setCurrentRow(rowOf(page, zeta));
    EXPECT_EQ(page.findChild<QLabel*>("_titleLabel")->text(), "Title:\tZeta");
    EXPECT_EQ(page.findChild<QLabel*>("_sizeLabel")->text(), "Size:\t1280 x 800");
    // The size is that of the preview-rect, 200 x 100, and not of the 400 x 300 texture. The pixel
    // below is read at the widget's centre, which a centred picture covers whatever bands lie
    // around it.
    EXPECT_EQ(page.preview()->image.size(), QSize(200, 100));
    EXPECT_EQ(page.preview()->grab().toImage().pixelColor(page.preview()->width() / 2, page.preview()->height() / 2),
              QColor(200, 30, 30));

    // Ok works in two steps: apply_settings accepts the selection, and close_settings emits the
    // signal and stores the deck colours that came with the skin.
    EXPECT_TRUE(page.apply_settings());
    EXPECT_EQ(changed.size(), 0) << "nothing changes before the window closes";
    page.close_settings();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().first().toString(), zeta);
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#112233");
    // The array counts from 0 and the setting names from 1, so index 1 holds deck2-default-color.
    EXPECT_EQ(global_settings.deck_colors[1], QColor("#445566"));
    // The first close used up the acceptance, so a second close without a new Ok must not emit
    // again.
    page.close_settings();
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(SkinPage, ASkinWithoutDeckColoursKeepsTheCurrentOnesAndCancelRestoresTheOpenOnes)
{
    // The stored colour differs from zeta's own #112233 and from the factory #0000ff, so finding
    // #abcdef after the change to alpha shows that the current colour was kept.
    fixture.set(SETTINGS_SKIN, "last-skin-xml", zeta);
    fixture.set(SETTINGS_SKIN, "deck1-color", "#abcdef");
    settings_skin_ui page;
    page.open_settings();
    ASSERT_TRUE(waitForList(page));
    page.list()->setCurrentRow(rowOf(page, alpha));
    QSignalSpy changed(&page, &settings_skin_ui::skin_changed);
    page.apply_settings();
    page.close_settings();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#abcdef");
    EXPECT_EQ(global_settings.deck_colors[0], QColor("#abcdef"));

    page.open_settings();
    // The colour is changed before the listener is connected, so the two notices counted below
    // come from cancel_settings alone.
    page.set_color_for_deck(QColor("#010101"), 1, true);
    QList<int> notices;
    QObject::connect(&global_settings, &app_settings::settings_changed, &page,
                     [&](SettingsCategory_enum c) { notices << int(c); });
    page.cancel_settings();
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#abcdef");
    EXPECT_EQ(notices, (QList<int>{SETTINGS_SKIN, SETTINGS_SKIN}));
}

TEST_F(SkinPage, AnOkThatAnotherPageRefusedHandsNoSkinOver)
{
    settings_skin_ui page;
    page.open_settings();
    ASSERT_TRUE(waitForList(page));
    page.list()->setCurrentRow(rowOf(page, zeta));
    QSignalSpy changed(&page, &settings_skin_ui::skin_changed);
    // This page accepts, then the acceptance is taken back, as when another page refuses the same
    // Ok. The close that follows must act as if Ok had not been pressed: no signal, and deck 1
    // keeps its factory colour instead of zeta's #112233.
    page.apply_settings();
    page.withdraw_acceptance();
    page.close_settings();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#0000ff");
}

TEST(SkinPreview, NoPictureSaysSoAndAWidePictureIsCentred)
{
    SkinPreviewWidget preview;
    preview.resize(100, 200);
    QImage empty = preview.grab().toImage();
    EXPECT_EQ(empty.pixelColor(99, 199), QColor("#1F1F1D"));
    // The picture is twice as wide as the widget. Centred on row 100 it covers rows 50 to 150 at
    // full size, or 75 to 125 when shrunk to the width of 100; rows 10 and 190 are outside it
    // either way.
    preview.image = QImage(200, 100, QImage::Format_RGB32);
    preview.image.fill(Qt::white);
    const QImage drawn = preview.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(50, 100), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(50, 10), QColor("#1F1F1D")) << "bands above and below";
    EXPECT_EQ(drawn.pixelColor(50, 190), QColor("#1F1F1D"));
}

} // namespace
