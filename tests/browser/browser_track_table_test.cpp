// The track table, on a display server of its own where Xvfb is there (the fonts and
// metrics of a real platform): in the whole program at the default skin's 1280x800 window,
// a folder of tagged files (MP3 from FFmpeg and from LAME, Ogg Vorbis from oggenc) chosen
// in the tree, more of them than the table holds, shown once their tags are read; and its
// row delegate's cells of plain text against the style's own item painting.

#include "program_rig.h"

#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/TrackItemDelegate.h"
#include "dbase/ui/TrackListView.h"
#include "testkit/display_server.h"
#include "testkit/testkit.h"
#include "view/browser_view.h"
#include "view/skin_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest/QTest>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;

namespace {

kt::DisplayServer g_display(1600, 1000);

struct Tags {
    QString title, artist, genre, bpm, comment;
};

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One tagged file from the WAV source, by the encoder its suffix names: ".mp3" FFmpeg (its
// comment goes into a TXXX frame), ".lame.mp3" LAME (a COMM frame), ".ogg" oggenc.
bool writeTagged(const QString& wav, const QString& path, const Tags& t)
{
    if (path.endsWith(QLatin1String(".lame.mp3")))
        return run(QStringLiteral("lame"),
                   {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("160"), QStringLiteral("--id3v2-only"),
                    QStringLiteral("--tt"), t.title, QStringLiteral("--ta"), t.artist, QStringLiteral("--tg"), t.genre,
                    QStringLiteral("--tl"), QStringLiteral("Summer Sessions Vol. 3"), QStringLiteral("--tc"), t.comment,
                    QStringLiteral("--tv"), QStringLiteral("TBPM=") + t.bpm, wav, path});
    if (path.endsWith(QLatin1String(".ogg")))
        return run(QStringLiteral("oggenc"),
                   {QStringLiteral("--quiet"), QStringLiteral("-q"), QStringLiteral("3"), QStringLiteral("-t"), t.title,
                    QStringLiteral("-a"), t.artist, QStringLiteral("-G"), t.genre, QStringLiteral("-l"),
                    QStringLiteral("Summer Sessions Vol. 3"), QStringLiteral("-c"), QStringLiteral("BPM=") + t.bpm,
                    QStringLiteral("-c"), QStringLiteral("COMMENT=") + t.comment, QStringLiteral("-o"), path, wav});
    return run(QStringLiteral("ffmpeg"),
               {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"), QStringLiteral("4"),
                QStringLiteral("-id3v2_version"), QStringLiteral("3"), QStringLiteral("-metadata"),
                QStringLiteral("title=") + t.title, QStringLiteral("-metadata"), QStringLiteral("artist=") + t.artist,
                QStringLiteral("-metadata"), QStringLiteral("genre=") + t.genre, QStringLiteral("-metadata"),
                QStringLiteral("album=Summer Sessions Vol. 3"), QStringLiteral("-metadata"),
                QStringLiteral("TBPM=") + t.bpm, QStringLiteral("-metadata"), QStringLiteral("comment=") + t.comment,
                path});
}

// Delivers what the window has posted (layouts, geometry updates, repaints) until nothing
// more is posted, or for a bounded number of passes.
void settle()
{
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

int brightPixels(const QImage& image, int y)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        n += qGray(image.pixel(x, y)) > 150;
    return n;
}

class TrackTableFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"ffmpeg", "lame", "oggenc"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing";
        program = std::make_unique<rig::Program>();
        ASSERT_TRUE(program->started());
    }
    void TearDown() override { program.reset(); }
    kt::TempHome home;
    std::unique_ptr<rig::Program> program;
};

TEST_F(TrackTableFolder, AFolderOfTaggedFilesShowsEachRowOnOneLine)
{
    const QString folder = QDir(home.path()).filePath(QStringLiteral("crate"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString wav = QDir(home.path()).filePath(QStringLiteral("source.wav"));
    ASSERT_TRUE(rig::writeMusicWav(wav, 1.5));
    const Tags tags[] = {
        {QStringLiteral("Midnight Drive (Extended Mix)"), QStringLiteral("The Night Owls feat. Mara"),
         QStringLiteral("Deep House"), QStringLiteral("124"), QStringLiteral("Promo copy\nDo not share")},
        {QStringLiteral("Lost In The Groove"), QStringLiteral("DJ Example & Friends"), QStringLiteral("Tech House"),
         QStringLiteral("128"), QStringLiteral("Bought on vinyl,\r\nripped at 24 bit")},
        {QStringLiteral("Sunrise Over The Harbour"), QStringLiteral("Aurora Collective"),
         QStringLiteral("Progressive House"), QStringLiteral("122.5"), QStringLiteral("Warm-up")},
    };
    const char* suffixes[] = {".mp3", ".lame.mp3", ".ogg"};
    constexpr int kFiles = 24; // more rows than the table holds at this size
    for (int n = 0; n < kFiles; ++n)
        ASSERT_TRUE(writeTagged(wav, folder + QStringLiteral("/track %1%2").arg(n + 1).arg(QLatin1String(suffixes[n % 3])),
                                tags[(n / 3) % 3]))
            << "file " << n;

    rig::Program& p = *program;
    p.window()->resize(1280, 800);
    auto* browser = p.window()->findChild<view::browser_view*>();
    ASSERT_NE(browser, nullptr);
    view::TrackListView* table = browser->trackTable();
    // The browser has shown before the user picks a folder.
    ASSERT_TRUE(rig::waitFor([&] { return table->isVisible() && table->viewport()->width() > 0; }, 5000));
    settle();

    // The tree's request for the folder, as a folder node chosen in it sends it.
    emit browser->treeView()->updateTracksTable(folder, dbase::CATEGORY_FOLDER, QVariant());
    auto tempo = [&](int row) { return table->model()->index(row, dbase::Bpm).data().toString(); };
    ASSERT_TRUE(rig::waitFor(
        [&] {
            if (table->model()->rowCount() != kFiles)
                return false;
            for (int r = 0; r < kFiles; ++r)
                if (tempo(r).isEmpty())
                    return false;
            return true;
        },
        30000))
        << "rows " << table->model()->rowCount();
    auto* slider = table->parentWidget()->findChild<QSlider*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(rig::waitFor([&] { return slider->isVisible(); }, 5000)) << "the rows fit the table";
    settle();

    // Each row's text on one line: nothing of a line is cut at the top or the bottom edge
    // of its row (a text broken onto a second line shows there, halved).
    const QImage shot = table->viewport()->grab().toImage();
    int rowsSeen = 0;
    for (int r = 0; r < kFiles; ++r) {
        const int top = table->rowViewportPosition(r);
        const int bottom = top + table->rowHeight(r) - 1;
        if (top < 0 || bottom >= shot.height())
            continue;
        ++rowsSeen;
        EXPECT_EQ(brightPixels(shot, top), 0) << "row " << r << " is cut at its top";
        EXPECT_EQ(brightPixels(shot, bottom), 0) << "row " << r << " is cut at its bottom";
    }
    EXPECT_GE(rowsSeen, 8);
    // The texts were there to be cut: tempi with decimals, comments of several lines.
    QStringList tempi, comments;
    for (int r = 0; r < kFiles; ++r) {
        tempi << tempo(r);
        comments << table->model()->index(r, dbase::Comment).data().toString();
    }
    EXPECT_TRUE(tempi.contains(QStringLiteral("122.50"))) << tempi.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(comments.contains(QStringLiteral("Promo copy\nDo not share")));
    if (!qEnvironmentVariableIsEmpty("KELVRA_TABLE_SHOT"))
        p.window()->grab().save(qEnvironmentVariable("KELVRA_TABLE_SHOT"));
}

// The row delegate draws a cell of plain text itself: it looks as the style's own item
// painting draws it (within the cell's text margins), whatever the text, its length, its
// colour and the row's selection.
class StyledCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;
        opt.rect.adjust(5, 0, -5, 0);
        QStyledItemDelegate::paint(painter, opt, index);
    }
};

TEST(TrackRows, PlainTextCellsLookAsTheStylesItemPaintingDrawsThem)
{
    kt::TempHome home;
    QStandardItemModel model(6, 4);
    const QStringList texts = {QStringLiteral("Midnight Drive (Extended Mix)"), QStringLiteral("124.00"),
                               QStringLiteral("The Night Owls feat. Mara & The Harbour Strings"), QString(),
                               QStringLiteral("Ärger über Ölpreise — ça va"), QStringLiteral("i")};
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            auto* item = new QStandardItem(texts.at((r + c) % texts.size()));
            item->setData(int(Qt::AlignLeft), Qt::TextAlignmentRole);
            if (r == 2)
                item->setData(QColor(Qt::yellow), Qt::ForegroundRole); // a played track
            model.setItem(r, c, item);
        }
    QFont font;
    font.setPixelSize(12);
    auto makeView = [&](QAbstractItemDelegate* delegate, QTableView& view) {
        view.setModel(&model);
        view.setItemDelegate(delegate);
        view.setStyleSheet(QStringLiteral("QTableView {background:#1F1F1D;}"));
        view.setFont(font);
        view.setShowGrid(false);
        view.setWordWrap(false);
        view.setAlternatingRowColors(true);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.verticalHeader()->hide();
        view.verticalHeader()->setDefaultSectionSize(18);
        for (int c = 0; c < model.columnCount(); ++c)
            view.setColumnWidth(c, 40 + 60 * c);
        view.resize(420, 160);
        view.selectRow(4);
        view.show();
    };
    QTableView own, standard;
    dbase::TrackItemDelegate rows(&own, -1, QColor(Qt::transparent), 0, true);
    StyledCell styled(&standard);
    makeView(&rows, own);
    makeView(&styled, standard);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&standard));
    const QImage a = own.viewport()->grab().toImage();
    const QImage b = standard.viewport()->grab().toImage();
    ASSERT_EQ(a.size(), b.size());
    int inked = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            const QRect cell = own.visualRect(model.index(r, c)).adjusted(5, 0, -6, 0);
            int differing = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    differing += a.pixel(x, y) != b.pixel(x, y);
                    inked += qGray(a.pixel(x, y)) > 150;
                }
            EXPECT_EQ(differing, 0) << "row " << r << " column " << c;
        }
    EXPECT_GT(inked, 200) << "the cells show their texts";
}

} // namespace
