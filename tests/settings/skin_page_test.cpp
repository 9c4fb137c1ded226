// The skin page over a temporary skin tree taken from the working directory: the search
// folders chained from it, rows from Z to A, the skins the quick reader refuses left out
// (a missing or oversized texture, a window past a skin's bounds, a torn file), the preview,
// and the settings window's Ok that hands a new skin over at once with the deck colours it
// brings (or the current ones when it brings none).

#include "settings_support.h"

#include "app/app_settings.h"
#include "model/skin.h"
#include "settings/SkinFinderThread.h"
#include "settings/SkinPreviewWidget.h"
#include "settings/settings_skin_ui.h"
#include "settings/settings_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace dj;

namespace {

void writeTexture(const QString& folder, const QString& name, QSize size)
{
    QDir().mkpath(folder);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    image.save(folder + "/" + name, "PNG");
}

// A skin file naming the texture (which is written unless texture is empty or named
// "gone.png"); extra goes into the root element.
QString writeSkin(const QString& folder, const QString& file, const QString& title, const QString& texture,
                  const QString& extra = QString())
{
    QDir().mkpath(folder);
    if (!texture.isEmpty() && texture != "gone.png" && !QFileInfo::exists(folder + "/" + texture))
        writeTexture(folder, texture, QSize(400, 300));
    QFile f(folder + "/" + file);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("<skin title=\"%1\" texture=\"%2\" author=\"Ann\" version=\"3\" %3><preview-rect x=\"0\" "
                           "y=\"0\" width=\"200\" height=\"100\"/></skin>")
                .arg(title, texture, extra.isEmpty() ? QStringLiteral("width=\"1280\" height=\"800\"") : extra)
                .toUtf8());
    return QFileInfo(folder + "/" + file).absoluteFilePath();
}

class SkinPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        cwd = QDir::currentPath();
        // The program started from <home>/run: "skin" is <home>/run/skin, "../skin" that
        // same folder again, "../../skin" <home>/skin.
        run = fixture.home() + "/run";
        folder = run + "/skin";
        outer = fixture.home() + "/skin";
        QDir().mkpath(folder);
        zeta = writeSkin(folder, "zeta.xml", "Zeta", "z.png",
                         "width=\"1280\" height=\"800\" deck1-default-color=\"#112233\" deck2-default-color=\"#445566\"");
        writeSkin(folder, "Mid.skin.xml", "", "m.png");
        alpha = writeSkin(folder, "alpha.xml", "Alpha", "a.png");
        other = writeSkin(outer, "other.xml", "Other", "o.png");
        // Left out: each refused by the quick reader.
        writeSkin(folder, "gone.xml", "Gone", "gone.png");
        writeSkin(folder, "bare.xml", "Bare", "");
        writeTexture(folder, "huge.png", QSize(16385, 2));
        writeSkin(folder, "huge.xml", "Huge", "huge.png");
        writeSkin(folder, "wide.xml", "Wide", "a.png", "width=\"9000\" height=\"400\"");
        QFile torn(folder + "/torn.xml");
        torn.open(QIODevice::WriteOnly);
        torn.write("<skin title=\"Torn\" texture=\"a.png\">");
        torn.close();
        ASSERT_TRUE(QDir::setCurrent(run));
    }
    void TearDown() override { QDir::setCurrent(cwd); }

    int rowOf(const settings_skin_ui& page, const QString& path) const { return int(page.skinPaths().indexOf(path)); }
    QStringList rows(const settings_skin_ui& page) const
    {
        QStringList out;
        for (int i = 0; i < page.list()->count(); ++i)
            out << page.list()->item(i)->text();
        return out;
    }
    // The search ended and its result, posted before it ended, was delivered.
    static bool searched(settings_skin_ui& page)
    {
        const bool ended = kt::waitFor([&] { return !page.searching(); }, 20000);
        QCoreApplication::processEvents();
        return ended;
    }
    // The page in the settings window, as the program registers it.
    settings_skin_ui* openPage()
    {
        auto* page = new settings_skin_ui; // the store owns it
        fixture.store()->register_settings_panel(SETTINGS_SKIN, page);
        fixture.store()->show_settings_window(true);
        return page;
    }
    void pressOk() const
    {
        auto* window = qobject_cast<settings_window*>(fixture.store()->window());
        QTest::mousePress(window->okButton(), Qt::LeftButton);
    }

    st::Store fixture;
    QString cwd, run, folder, outer, zeta, alpha, other;
};

TEST_F(SkinPage, ListsTheChainedFoldersFromZToAWithoutTheSkinsThatDoNotRead)
{
    settings_skin_ui page;
    ASSERT_TRUE(searched(page));
    EXPECT_EQ(SkinFinderThread::searchFolders(), (QStringList{folder, folder, outer}));
    EXPECT_EQ(rows(page), (QStringList{"Zeta", "Mid.skin", "Alpha", "Other"})) << "each skin once, folder by folder";
    EXPECT_EQ(page.skinPaths().at(3), other);
    EXPECT_EQ(QDir::currentPath(), run) << "the search never changes the working directory";
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#0000ff") << "factory deck colours are stored at once";
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck2-color"), "#ff0000");
}

TEST_F(SkinPage, AnEmptySkinFolderStillKeepsTheProgramsOwnFolderOut)
{
    const QString empty = fixture.home() + "/far/away/empty"; // no "skin" two folders up
    QDir().mkpath(empty + "/skin");
    ASSERT_TRUE(QDir::setCurrent(empty));
    settings_skin_ui* page = openPage();
    ASSERT_TRUE(searched(*page));
    EXPECT_EQ(page->list()->count(), 0);
    QSignalSpy changed(page, &settings_skin_ui::skin_changed);
    pressOk();
    EXPECT_EQ(changed.size(), 0) << "with no skin listed Ok changes nothing";
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#0000ff");
}

TEST_F(SkinPage, OkInTheWindowHandsTheSelectedSkinOverOnceAfterItsDeckColours)
{
    fixture.set(SETTINGS_SKIN, "last-skin-xml", alpha);
    settings_skin_ui* page = openPage();
    ASSERT_TRUE(searched(*page));
    EXPECT_EQ(page->list()->item(rowOf(*page, alpha))->foreground().color(), QColor(0, 140, 200));

    page->list()->setCurrentRow(rowOf(*page, zeta));
    EXPECT_EQ(page->findChild<QLabel*>("_titleLabel")->text(), "Title:\tZeta");
    EXPECT_EQ(page->findChild<QLabel*>("_sizeLabel")->text(), "Size:\t1280 x 800");
    EXPECT_EQ(page->preview()->image.size(), QSize(200, 100));
    EXPECT_EQ(page->preview()->grab().toImage().pixelColor(page->preview()->width() / 2,
                                                           page->preview()->height() / 2),
              QColor(200, 30, 30));

    QStringList handed;
    QObject::connect(page, &settings_skin_ui::skin_changed, page, [&](const QString& path) {
        handed << path;
        EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#112233") << "the colours are stored first";
        EXPECT_EQ(global_settings.deck_colors[1], QColor("#445566"));
    });
    pressOk();
    EXPECT_EQ(handed, QStringList{zeta});

    // The current skin selected again: nothing changes.
    fixture.set(SETTINGS_SKIN, "last-skin-xml", zeta);
    fixture.store()->show_settings_window(true);
    ASSERT_TRUE(searched(*page));
    page->list()->setCurrentRow(rowOf(*page, zeta));
    pressOk();
    EXPECT_EQ(handed.size(), 1);
}

TEST_F(SkinPage, ASkinWithoutDeckColoursKeepsTheCurrentOnesAndCancelRestoresTheOpenOnes)
{
    fixture.set(SETTINGS_SKIN, "last-skin-xml", zeta);
    fixture.set(SETTINGS_SKIN, "deck1-color", "#abcdef");
    settings_skin_ui page;
    page.open_settings();
    ASSERT_TRUE(searched(page));
    page.list()->setCurrentRow(rowOf(page, alpha));
    QSignalSpy changed(&page, &settings_skin_ui::skin_changed);
    EXPECT_TRUE(page.apply_settings());
    ASSERT_EQ(changed.size(), 1) << "the skin is handed over by the Ok itself";
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#abcdef");
    EXPECT_EQ(global_settings.deck_colors[0], QColor("#abcdef"));

    page.open_settings();
    page.set_color_for_deck(QColor("#010101"), 1, true);
    QList<int> notices;
    QObject::connect(&global_settings, &app_settings::settings_changed, &page,
                     [&](SettingsCategory_enum c) { notices << int(c); });
    page.cancel_settings();
    EXPECT_EQ(fixture.get(SETTINGS_SKIN, "deck1-color"), "#abcdef");
    EXPECT_EQ(notices, (QList<int>{SETTINGS_SKIN, SETTINGS_SKIN}));
}

TEST(SkinPreview, NoPictureSaysSoAndAWidePictureIsCentred)
{
    SkinPreviewWidget preview;
    preview.resize(100, 200);
    QImage empty = preview.grab().toImage();
    EXPECT_EQ(empty.pixelColor(99, 199), QColor("#1F1F1D"));
    preview.image = QImage(200, 100, QImage::Format_RGB32);
    preview.image.fill(Qt::white);
    const QImage drawn = preview.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(50, 100), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(50, 10), QColor("#1F1F1D")) << "bands above and below";
    EXPECT_EQ(drawn.pixelColor(50, 190), QColor("#1F1F1D"));
}

} // namespace
