// The track table's painter, star editor and row delegate, and the track information and
// BPM dialogs, offscreen.

#include "models_support.h"

#include "dbase/SearchTableModel.h"
#include "dbase/TrackItemPainter.h"
#include "dbase/ui/EditBPMDialog.h"
#include "dbase/ui/FileInfosDialog.h"
#include "dbase/ui/TrackItemDelegate.h"
#include "dbase/ui/TrackListView.h"
#include "dbase/ui/TrackItemEditor.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

// Each test gets a library of its own, made in SetUp and dropped in TearDown, so ratings saved by
// one test are not in the next one's database.
class TrackWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        mt::initResources();
        lib = std::make_unique<lt::Library>();
        db = lib->db();
    }
    void TearDown() override { lib.reset(); }

    // `lib` is the owner and `db` a plain pointer obtained from it, so `db` must not be used once
    // TearDown has reset `lib`.
    std::unique_ptr<lt::Library> lib;
    VPlaylistDatabase* db = nullptr;
};

// A new QImage holds undefined pixels. The transparent fill gives blank() its meaning: any pixel
// whose alpha is not 0 afterwards was drawn.
QImage canvas(int w = 200, int h = 80)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The cell rectangle is in the coordinates of a full 200 by 80 canvas, not of an image cut to the
// cell, so a test can also see what was drawn outside the cell.
QImage painted(const TrackItemPainter& p, const QRect& rect, TrackItemPainter::EditMode mode)
{
    QImage img = canvas();
    QPainter painter(&img);
    p.paint(&painter, rect, QPalette(), mode);
    return img;
}

// The area must lie inside the image. An area the painter may legitimately touch has to be left
// out by the caller, since one faintly drawn pixel is enough for false.
bool blank(const QImage& img, const QRect& area)
{
    // QRect's bottom() and right() are the last row and column inside, so the loops use <=:
    // QRect(0, 0, 200, 80) is read over x 0 to 199 and y 0 to 79.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return false;
    return true;
}

// Sends a move with no button held straight to the widget. `x` may lie beyond the widget's edge,
// which a real pointer would hardly deliver. sendEvent returns after the event has been handled,
// so the caller can read the new star count at once.
void moveTo(QWidget* w, int x)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 4), w->mapToGlobal(QPointF(x, 4)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

} // namespace

TEST_F(TrackWidgets, PainterDrawsStarsLevelsTagsAndImagesWhereItShould)
{
    // The default hint is as wide as five stars of 16 px, the spacing checked below. With a
    // maximum of 0 the hint does not shrink to nothing but is 20 by 20.
    EXPECT_EQ(TrackItemPainter().sizeHint(), QSize(80, 80));
    EXPECT_EQ(TrackItemPainter(0, 0).sizeHint(), QSize(20, 20));
    EXPECT_TRUE(blank(painted(TrackItemPainter(), QRect(0, 0, 200, 80), TrackItemPainter::Stars), QRect(0, 0, 200, 80)));
    // Without a star image, the blank result above would prove nothing and the star checks below
    // would fail for a reason other than the painter.
    ASSERT_FALSE(db->GetSkinImg(imgRatingStar).isNull());

    // Three stars out of five in a cell that starts at x = 105: star i begins at 105 + 16 * i, so
    // 105, 121 and 137. The fourth would begin at 153, and from there the cell must stay blank, so
    // missing stars leave no outline.
    const QImage stars = painted(TrackItemPainter(3, 5), QRect(105, 40, 90, 20), TrackItemPainter::Stars);
    for (int x : {105, 121, 137})
        EXPECT_FALSE(blank(stars, QRect(x, 40, 8, 8))) << x;
    EXPECT_TRUE(blank(stars, QRect(153, 40, 40, 20)));
    EXPECT_TRUE(blank(stars, QRect(0, 0, 104, 80)));

    // The mark is looked for at x 40 to 59, the middle of a cell 100 px wide: (100 - 20) / 2 = 40.
    // The area to its left covers x 0 to 38.
    const QImage level = painted(TrackItemPainter(0, 5, 3), QRect(0, 0, 100, 20), TrackItemPainter::MatchLevel);
    EXPECT_FALSE(blank(level, QRect(40, 0, 20, 20)));
    EXPECT_TRUE(blank(level, QRect(0, 0, 39, 20)));
    // A level outside the range, on either side, draws nothing at all rather than the nearest
    // valid mark.
    for (int bad : {6, -1})
        EXPECT_TRUE(blank(painted(TrackItemPainter(0, 5, bad), QRect(0, 0, 100, 20), TrackItemPainter::MatchLevel),
                          QRect(0, 0, 200, 80)));

    const QImage tag = painted(TrackItemPainter(0, 5, 0, QString(), Qt::transparent, "House"), QRect(10, 10, 150, 20),
                               TrackItemPainter::ColorTag);
    EXPECT_TRUE(blank(tag, QRect(10, 13, 10, 10)));  // no swatch for a genre without colour
    EXPECT_FALSE(blank(tag, QRect(25, 10, 60, 20))); // the text, 15 px in
    const QImage red = painted(TrackItemPainter(0, 5, 0, QString(), Qt::red, "House"), QRect(10, 10, 150, 20),
                               TrackItemPainter::ColorTag);
    // The swatch square checked as blank above spans x 10 to 19 and y 13 to 22, so (15, 18) is
    // well inside it and away from any edge.
    EXPECT_EQ(QColor(red.pixel(15, 18)).red(), 255);

    // The cover is wider than the cell: 30 px against 20. Drawn from x = 5 it would run to x = 34,
    // so columns 25 to 34 show whether the cell's edge is respected.
    QImage cover(30, 10, QImage::Format_ARGB32);
    cover.fill(Qt::green);
    const QImage image = painted(TrackItemPainter(cover), QRect(5, 5, 20, 20), TrackItemPainter::Image);
    EXPECT_EQ(QColor(image.pixel(6, 6)), QColor(Qt::green));
    EXPECT_TRUE(blank(image, QRect(25, 5, 20, 10))); // clipped to its cell
    // The mode decides what is drawn, not the data held: a painter with a cover but no stars
    // leaves a Stars cell empty.
    EXPECT_TRUE(blank(painted(TrackItemPainter(cover), QRect(5, 5, 20, 20), TrackItemPainter::Stars), QRect(0, 0, 200, 80)));
    EXPECT_TRUE(blank(painted(TrackItemPainter(QImage()), QRect(5, 5, 20, 20), TrackItemPainter::Image), QRect(0, 0, 200, 80)));
}

TEST_F(TrackWidgets, StarEditorFollowsThePointerAndFinishesOnAPress)
{
    TrackItemEditor editor(nullptr, QModelIndex());
    editor.resize(80, 16);
    // The results follow x / 16 + 1 in integer division, which cuts towards zero: 31 / 16 + 1 = 2,
    // -15 / 16 + 1 = 1, -16 / 16 + 1 = 0. Two things depart from it: x = 0 gives 0, so a rating
    // can be cleared, and a result outside 0 to 5 becomes -1, as for 80 (6) and -32 (-1).
    const struct { int x, stars; } cases[] = {{0, 0},   {1, 1},   {15, 1},   {16, 2},   {31, 2},   {64, 5},  {79, 5},
                                              {80, -1}, {-1, 1},  {-15, 1},  {-16, 0},  {-31, 0},  {-32, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(editor.starAtPosition(c.x), c.stars) << c.x;
    QList<int> seen;
    // The pointer visits 0, 16, 32 and so on up to 96. The last two positions yield -1, which
    // leaves the count as it was, hence the repeated 5.
    for (int x = 0; x <= 100; x += 16) {
        moveTo(&editor, x);
        seen << editor.painter().starCount();
    }
    EXPECT_EQ(seen, QList<int>({0, 2, 3, 4, 5, 5, 5}));
    QSignalSpy finished(&editor, &TrackItemEditor::editingFinished);
    // Neither the button nor the place matters: a right click at x = 95, outside the 80 px editor,
    // ends the editing too and keeps the five stars. A click is a press and a release, yet one
    // signal is expected.
    QTest::mouseClick(&editor, Qt::RightButton, {}, QPoint(95, 4));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(editor.painter().starCount(), 5);
}

TEST_F(TrackWidgets, AClickOnAStarInSearchModeRatesAndSavesOnlyThatTrack)
{
    lib->start();
    const TrackList tracks = mt::fixture(lib->music());
    mt::insertAll(db, tracks);
    // The starting ratings have to be in the database before the edit. Otherwise the final
    // comparison could not tell a rating that was left alone from one that was not yet written.
    db->UpdateTracksToSave(tracks);
    ASSERT_TRUE(db->WaitForSaves(30000));
    db->m_playlistTracks.insert(0, tracks);
    // The browser's table: its delegate writes the row's track, its commit slot saves it.
    dj::view::TrackListView view(nullptr, 0, true);
    // The search narrows the rows, so a row number in the model and the same number in the full
    // list mean different tracks. Code that mixed up the two would rate the wrong one.
    SearchTableModel& model = *view.searchModel();
    model.SearchTrack("a", 0x1);
    ASSERT_TRUE(model.inSearchMode());
    const TrackPtr edited = model.trackAt(3); // "gamma", rated 0; row 3 of the current list is another track
    // These two conditions give the test its force: with the same track in both places, or a
    // rating that was already 5, it would pass without a correct edit.
    ASSERT_NE(edited, tracks.at(3));
    ASSERT_EQ(edited->columns[Rating], "0");

    auto* delegate = qobject_cast<TrackItemDelegate*>(view.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    view.setColumnHidden(Rating, false);
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Other columns get no editor from this delegate; Title stands for them here.
    EXPECT_EQ(delegate->createEditor(view.viewport(), QStyleOptionViewItem(), model.index(3, Title)), nullptr);

    view.setCurrentIndex(model.index(3, Rating)); // opens the star editor
    TrackItemEditor* editor = nullptr;
    // Qt's item views make the editor a child of the viewport, so it is searched for there. The
    // lambda also stores the pointer it finds, for use after the wait.
    ASSERT_TRUE(kt::waitFor([&] { return (editor = view.viewport()->findChild<TrackItemEditor*>()) != nullptr; }));
    EXPECT_EQ(editor->painter().starCount(), 0);
    // x = 70 is in the fifth star: 70 / 16 + 1 = 5. The move sets the count and the click ends the
    // editing with it.
    moveTo(editor, 70);
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(70, 4));
    // Wait for the value in memory first. Waiting for the saves straight away could end before the
    // edit had queued one.
    ASSERT_TRUE(kt::waitFor([&] { return edited->columns[Rating] == "5"; }));
    ASSERT_TRUE(db->WaitForSaves(30000));

    // Reads the database file itself, so the check does not depend on what the model or `db` holds
    // in memory.
    lt::RawDb raw(lib->root() + "KELVRA.db");
    for (const TrackPtr& t : tracks) {
        // Quotes in the path are doubled, as SQL asks inside a quoted text; a path with an
        // apostrophe would otherwise end the literal early.
        const QString stored =
            raw.scalar("SELECT rating FROM tracks WHERE absolutepath='" + QString(t->columns[AbsolutePath]).replace("'", "''") + "'")
                .toString();
        // The expected ratings come from another call of mt::fixture, not from `tracks`, since a
        // wrong edit would have changed those very entries.
        const QString expected = t == edited ? "5" : mt::fixture(lib->music()).at(tracks.indexOf(t))->columns[Rating];
        // Both sides go through toInt(), so a rating stored as NULL or as an empty text counts as
        // 0.
        EXPECT_EQ(QString::number(stored.toInt()), QString::number(expected.toInt())) << t->columns[Title].toStdString();
        if (t != edited)
            EXPECT_EQ(t->columns[Rating], mt::fixture(lib->music()).at(tracks.indexOf(t))->columns[Rating]);
    }
    EXPECT_EQ(model.index(3, Rating).data().value<TrackItemPainter>().starCount(), 5);
}

TEST_F(TrackWidgets, RowLooksAndTheCustomGradient)
{
    EXPECT_EQ(TrackItemDelegate::gradientStart("#000000", 0.15f), QColor(0, 0, 0));
    EXPECT_EQ(TrackItemDelegate::gradientEnd(TrackItemDelegate::gradientStart("#000000", 0.15f)), QColor(0, 0, 0));
    // A channel grows by 15 percent, loses its fraction and stops at 255. For #1F1F1D that is 31 *
    // 1.15 = 35.65, so 35, and 29 * 1.15 = 33.35, so 33. White is already at the top and stays
    // there.
    const QColor white = TrackItemDelegate::gradientStart("#FFFFFF", 0.15f);
    EXPECT_EQ(white, QColor(255, 255, 255));
    EXPECT_EQ(TrackItemDelegate::gradientEnd(white), QColor(98, 94, 182));
    const QColor dark = TrackItemDelegate::gradientStart("#1F1F1D", 0.15f);
    EXPECT_EQ(dark, QColor(35, 35, 33));
    // The end colour keeps the proportions seen for white, again without the fraction: 35 * 98 /
    // 255 gives 13, 35 * 94 / 255 gives 12 and 33 * 182 / 255 gives 23.
    EXPECT_EQ(TrackItemDelegate::gradientEnd(dark), QColor(13, 12, 23));

    // The default look: even rows black, odd rows the dark gradient.
    const TrackList two = {mt::track("/m/a.mp3", {{Title, "A"}}), mt::track("/m/b.mp3", {{Title, "B"}})};
    db->m_playlistTracks.insert(0, two);
    SearchTableModel model(nullptr, 0);
    QWidget host;
    TrackItemDelegate delegate(&host, -1, Qt::transparent, 0, false);
    for (int row : {0, 1}) {
        QImage img(100, 20, QImage::Format_ARGB32);
        // White can be mistaken for neither expected colour, so a row that was not painted fails
        // the test.
        img.fill(Qt::white);
        QPainter p(&img);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 100, 20);
        option.state = QStyle::State_Enabled;
        delegate.paint(&p, option, model.index(row, Bpm));
        p.end();
        // Read close to the left edge, where the odd row's gradient starts; further right the
        // colour would have moved on towards its end.
        const QColor left = img.pixel(1, 10);
        if (row == 0)
            EXPECT_EQ(left, QColor(0, 0, 0));
        else
            EXPECT_EQ(left.red(), 0x28);
    }
}

TEST_F(TrackWidgets, TrackInformationDialogCopiesTheFieldsBackAsTheyStand)
{
    // One track serves all the dialogs below, and every block relies on the values the block
    // before it left there.
    const TrackPtr t = mt::track("/m/a.mp3", {{Title, "Song"}, {Artist, "Art"}, {Composer, "Comp"}, {Album, "Alb"},
                                              {Genre, "House"}, {Year, "1999"}, {Bpm, "128"}, {Comment, "c"}});
    {
        FileInfosDialog dialog(t, true, nullptr);
        Ui_FileInfosDialog* ui = dialog.form();
        EXPECT_EQ(ui->m_Title->text(), "Song");
        EXPECT_EQ(ui->m_Bpm->text(), "128.00");
        EXPECT_EQ(ui->m_filename->text(), ""); // a missing file has no canonical path
        EXPECT_TRUE(ui->reloadTitle->isHidden());
        EXPECT_EQ(ui->m_year->maxLength(), 4);
        // The field already holds "128.00", so it is emptied first. Key events then pass through
        // the field's own input limits, as a user's typing does.
        ui->m_Bpm->clear();
        QTest::keyClicks(ui->m_Bpm, "123.5");
        ui->m_Comments->setPlainText("line one\nline two");
        ui->m_Title->setText("New 'title'");
        ui->m_btnOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(t->columns[Title], "New 'title'");
    // The typed text is stored as it is; the two decimals belong to loading the field, not to
    // saving it.
    EXPECT_EQ(t->columns[Bpm], "123.5");
    EXPECT_EQ(t->columns[Comment], "line one\nline two");
    // A dialog that only shows the values still copies them back: the BPM in its
    // two-decimal form.
    {
        FileInfosDialog dialog(t, false, nullptr);
        EXPECT_FALSE(dialog.form()->m_Title->isEnabled());
        dialog.accept();
    }
    EXPECT_EQ(t->columns[Title], "New 'title'");
    EXPECT_EQ(t->columns[Bpm], "123.50");
    {
        FileInfosDialog dialog(t, true, nullptr);
        dialog.form()->m_Title->setText("cancelled");
        dialog.form()->m_btnCancel->click();
    }
    EXPECT_EQ(t->columns[Title], "New 'title'");
    // Any text within the field's eight characters is stored, but one that reads as a
    // number that is not finite.
    struct Typed {
        const char* typed;
        const char* stored;
    };
    // The order of the cases matters: "nan" and "-inf" are refused, so what remains is "fast" from
    // the first case. An empty text is a valid entry and clears the BPM, and nine digits are cut
    // to eight by the field.
    for (const Typed& b : {Typed{"fast", "fast"}, Typed{"nan", "fast"}, Typed{"-inf", "fast"},
                           Typed{"", ""}, Typed{"123456789", "12345678"}}) {
        FileInfosDialog dialog(t, true, nullptr);
        dialog.form()->m_Bpm->clear();
        QTest::keyClicks(dialog.form()->m_Bpm, b.typed);
        dialog.accept();
        EXPECT_EQ(t->columns[Bpm], QString(b.stored)) << b.typed;
    }
}

TEST_F(TrackWidgets, BpmDialogStepsHalvesDoublesAndStoresTheTextAsItStands)
{
    const TrackPtr t = mt::track("/m/a.mp3", {{Bpm, "128"}});
    // Puts `start` into the track, lets `press` act on a new dialog and returns the field's text.
    // The dialog is not accepted, so the track keeps `start`.
    auto run = [&](const QString& start, const std::function<void(EditBPMDialog&)>& press) {
        t->columns[Bpm] = start;
        EditBPMDialog dialog(t, nullptr);
        press(dialog);
        return dialog.form()->m_bpm->text();
    };
    {
        EditBPMDialog dialog(t, nullptr);
        // Unlike the track information dialog, this one shows the stored text unchanged, without
        // adding decimals.
        EXPECT_EQ(dialog.form()->m_bpm->text(), "128");
    }
    // One step is 0.04, and a button's result has two decimals. Going down stops at zero: 0.02 -
    // 0.04 would be negative and gives "0.00". An empty field counts as 0.
    EXPECT_EQ(run("128", [](EditBPMDialog& d) { d.IncreaseBPM(); }), "128.04");
    EXPECT_EQ(run("0.02", [](EditBPMDialog& d) { d.DecreaseBPM(); }), "0.00");
    EXPECT_EQ(run("", [](EditBPMDialog& d) { d.DecreaseBPM(); }), "0.00");
    EXPECT_EQ(run("", [](EditBPMDialog& d) { d.IncreaseBPM(); }), "0.04");
    // Halving rounds to two decimals, here upwards: 0.05 / 2 = 0.025 becomes 0.03, and 145.05 / 2
    // = 72.525 becomes 72.53.
    EXPECT_EQ(run("0.05", [](EditBPMDialog& d) { d.HalfBPM(); }), "0.03");
    EXPECT_EQ(run("145.05", [](EditBPMDialog& d) { d.HalfBPM(); }), "72.53");
    EXPECT_EQ(run("70", [](EditBPMDialog& d) { d.DoubleBPM(); }), "140.00");

    // The last run() left "70" in the track, so the value is set again before Cancel is tested.
    t->columns[Bpm] = "128";
    {
        EditBPMDialog dialog(t, nullptr);
        // Doubling changes the field alone; the track is written when the dialog is accepted.
        dialog.DoubleBPM();
        dialog.form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    }
    EXPECT_EQ(t->columns[Bpm], "128");
    {
        EditBPMDialog dialog(t, nullptr);
        dialog.form()->m_bpm->clear();
        QTest::keyClicks(dialog.form()->m_bpm, " 96.5 ");
        dialog.form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    }
    EXPECT_EQ(t->columns[Bpm], " 96.5 "); // not trimmed, not reformatted
    {
        EditBPMDialog dialog(t, nullptr);
        dialog.form()->m_bpm->setText("abc");
        dialog.accept();
    }
    EXPECT_EQ(t->columns[Bpm], "abc");
    // A number that is not finite would reach the decks' tempo: it is not stored.
    for (const char* text : {"nan", "inf", "-INF"}) {
        EditBPMDialog dialog(t, nullptr);
        dialog.form()->m_bpm->setText(text);
        dialog.accept();
        EXPECT_EQ(t->columns[Bpm], "abc") << text;
    }
}
