// The skin page names the skin files it leaves out, each with the reason (a texture that is
// missing or larger than a texture may be, a window past a skin's bounds, a file that does
// not read as a skin), a few lines at most however many there are, and forgets a file once
// it reads; the skins that read are listed as before.

#include "settings_support.h"

#include "app/FileUtils.h"
#include "settings/settings_skin_ui.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace dj;

namespace {

// The skin folder of a temporary application folder (one of the search folders), for the
// life of the object.
struct AppFolder {
    explicit AppFolder(const QString& home) { FileUtils::setAppDirOverride(QDir(home).filePath("app")); }
    ~AppFolder() { FileUtils::setAppDirOverride(QString()); }
};

QString folder()
{
    return QDir::cleanPath(FileUtils::getAppDir() + "/skin");
}

QString writeFile(const QString& name, const QByteArray& text)
{
    QDir().mkpath(folder());
    QFile f(folder() + "/" + name);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return QDir::toNativeSeparators(f.fileName());
}

QString writeSkin(const QString& name, const QString& texture, const QString& size = "width=\"640\" height=\"400\"")
{
    return writeFile(name, QStringLiteral("<skin title=\"%1\" texture=\"%2\" %3/>").arg(name, texture, size).toUtf8());
}

void writeTexture(const QString& name, QSize size)
{
    QDir().mkpath(folder());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    image.save(folder() + "/" + name, "PNG");
}

bool searched(settings_skin_ui& page)
{
    return kt::waitFor([&] { return !page.searching() && page.list()->count() > 0; }, 20000);
}

QStringList ownRows(const settings_skin_ui& page)
{
    QStringList rows;
    for (int i = 0; i < page.list()->count(); ++i)
        if (page.skinPaths().at(i).startsWith(folder()))
            rows << page.list()->item(i)->text();
    return rows;
}

// The label's lines that name a file of the user's skin folder.
QStringList ownRefusals(const settings_skin_ui& page)
{
    QStringList lines;
    for (const QString& line : page.refusedLabel()->text().split('\n'))
        if (line.startsWith(QDir::toNativeSeparators(folder())))
            lines << line;
    return lines;
}

} // namespace

TEST(SkinPageRefusals, EachSkinLeftOutIsNamedWithItsReason)
{
    st::Store fixture;
    AppFolder app(fixture.home());
    writeTexture("good.png", QSize(64, 40));
    writeSkin("good.xml", "good.png");
    writeTexture("huge.png", QSize(16385, 2));
    struct Case {
        QString path;
        const char* reason;
    };
    const Case cases[] = {
        {writeSkin("gone.xml", "gone.png"), "its texture gone.png is missing"},
        {writeSkin("huge.xml", "huge.png"), "16385 x 2 pixels, more than a texture may have"},
        {writeSkin("wide.xml", "good.png", "width=\"9000\" height=\"400\""), "9000"},
        {writeSkin("bare.xml", ""), "it names no texture"},
        {writeFile("torn.xml", "<skin title=\"torn\" texture=\"good.png\">"), ""},
    };
    settings_skin_ui page;
    page.open_settings();
    ASSERT_TRUE(searched(page));
    EXPECT_EQ(ownRows(page), QStringList{"good.xml"});
    EXPECT_FALSE(page.refusedLabel()->isHidden());
    EXPECT_TRUE(page.refusedLabel()->text().startsWith("Not listed:\n"));
    const QStringList lines = ownRefusals(page);
    EXPECT_EQ(lines.size(), int(std::size(cases))) << lines.join('\n').toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString line;
        for (const QString& l : lines)
            if (l.startsWith(c.path + ": "))
                line = l;
        ASSERT_FALSE(line.isEmpty()) << lines.join('\n').toStdString();
        EXPECT_GT(line.size(), c.path.size() + 2) << "no reason";
        EXPECT_TRUE(line.contains(QLatin1String(c.reason))) << line.toStdString();
    }

    // Mended, a skin is listed at the next opening and no longer named.
    writeTexture("gone.png", QSize(64, 40));
    page.open_settings();
    ASSERT_TRUE(searched(page));
    EXPECT_TRUE(ownRows(page).contains("gone.xml"));
    for (const QString& l : ownRefusals(page))
        EXPECT_FALSE(l.contains("gone.xml")) << l.toStdString();
}

TEST(SkinPageRefusals, AFolderOfManyBrokenFilesGivesAFewLinesAndTheirNumber)
{
    st::Store fixture;
    AppFolder app(fixture.home());
    writeTexture("good.png", QSize(64, 40));
    writeSkin("good.xml", "good.png");
    for (int i = 0; i < 40; ++i)
        writeSkin(QStringLiteral("gone%1.xml").arg(i, 2, 10, QLatin1Char('0')), "gone.png");
    settings_skin_ui page;
    ASSERT_TRUE(searched(page));
    const QStringList lines = page.refusedLabel()->text().split('\n');
    EXPECT_LE(lines.size(), 14) << "the label grows with the folder";
    EXPECT_TRUE(lines.last().startsWith("and ")) << lines.last().toStdString();
    EXPECT_GE(lines.last().mid(4).section(' ', 0, 0).toInt(), 40 - 12);
}
