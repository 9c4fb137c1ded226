// The browser page from document in to document out (repair of every key, the genre list
// and its older form), Default taking effect at once and Cancel storing nothing, and the genre colour editor:
// its table, the add dialog, and a swatch that opens its colour dialog once per click.

#include "settings_support.h"

#include "app/app_settings.h"
#include "app/library_tools.h"
#include "settings/AddGenreDialog.h"
#include "settings/GenreWidget.h"
#include "settings/settings_browser.h"
#include "settings/settings_window.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTableView>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace dj;

namespace {

// Builds the browser page over a fresh store in each page test and compares what was stored before
// with what the store, global_settings and the widgets hold after. The page's constructor already
// reads and repairs the keys and hands over the database, so stored values and the FakeLibrary
// must be in place before it runs. From there open_settings() reads the store again and
// apply_settings() writes it and publishes to global_settings. That object and the library tools
// are shared by the whole process, so FakeLibrary takes its tools back when it goes. The genre
// editor tests work on the table's model and send real mouse events through clickSwatch, which
// answers the modal dialog from inside its own loop.
QMap<QString, QString> storedGenres()
{
    return settings_manager::instance()->get_advanced_property(SETTINGS_BROWSER, "genres", true, "style", "color");
}

// A library whose genre colours the page sees, without a database behind it.
struct FakeLibrary {
    // House is not among the factory genres, so finding it on the page or in the store proves that
    // the library was asked.
    QMap<QString, QColor> colours{{"House", QColor(1, 2, 3)}};
    QStringList loaded;
    int resets = 0;
    FakeLibrary()
    {
        library_tools t;
        // The functions hold a pointer to this object, so they may be called only while it lives;
        // the destructor replaces them with empty ones.
        t.load_database = [this](const QString& p) { loaded << p; };
        t.genre_colors = [this] { return colours; };
        t.reset_genre_colors = [this] {
            ++resets;
            // A colour different from the first one, so a test can tell that the page read the
            // library again after the reset.
            colours = {{"House", QColor(9, 9, 9)}};
        };
        set_library_tools(t);
    }
    ~FakeLibrary() { set_library_tools({}); }
};

TEST(BrowserPage, AFirstStartStoresEveryKeyAndHandsTheDatabaseToTheLibraryFirst)
{
    st::Store fixture;
    // Installed before the page is built, because the constructor is what passes on the database
    // path.
    FakeLibrary library;
    settings_browser page;
    const QString database = fixture.home() + "/Documents/KELVRA 18/KELVRA.db";
    const struct { const char* key; QString value; } expected[] = {
        {"show-explorer", "1"}, {"show-sound-lib", "1"}, {"show-playlists", "1"}, {"show-recordings", "1"},
        {"show-itunes", "1"}, {"show-history", "1"}, {"track-cover", "2"}, {"write-tags", "1"},
        {"highlight-color", "#222221"}, {"color-intensity", "0.15"}, {"pre-listen-time", "10"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(fixture.get(SETTINGS_BROWSER, e.key), e.value) << e.key;
    EXPECT_TRUE(fixture.get(SETTINGS_BROWSER, "database-path").endsWith("/KELVRA.db"));
    // Comparing the whole list also proves that the database was handed over just once.
    EXPECT_EQ(library.loaded, QStringList{fixture.get(SETTINGS_BROWSER, "database-path")});
    EXPECT_EQ(global_settings.browser.database_path, library.loaded.value(0));
    // House comes from the library as 1, 2, 3, written in hex as #010203; the other four are the
    // factory genres.
    EXPECT_EQ(storedGenres(), (QMap<QString, QString>{{"House", "#010203"}, {"Jazz", "#000000"},
                                                      {"Rap", "#ffff00"}, {"Rock", "#0000ff"},
                                                      {"Techno", "#008000"}}));
    EXPECT_EQ(global_settings.prelistenTimeNow(), 10);
    (void)database;
}

TEST(BrowserPage, GarbledKeysAreRepairedOrKeptAsTheirKindReads)
{
    struct Case { const char* key; const char* stored; const char* afterStart; };
    // Repair differs by key. A switch reads 5 or garbage as 1 and keeps 0. A cover number need
    // only be whole, so 7 stays and 1.5 becomes 2. A pre-listen time of 7 becomes 2, while -3
    // becomes the default 10. An intensity of 0.157 ends as 0.15, not 0.16, and 3 is kept. A null
    // afterStart marks the database path, whose default depends on the home folder and is compared
    // by its ending.
    const Case cases[] = {
        {"show-history", "abc", "1"}, {"show-history", "5", "1"}, {"show-history", "0", "0"},
        {"show-history", "", "1"},    {"track-cover", "7", "7"},  {"track-cover", "1.5", "2"},
        {"pre-listen-time", "7", "2"}, {"pre-listen-time", "-3", "10"}, {"pre-listen-time", "5", "5"},
        {"color-intensity", "0.157", "0.15"}, {"color-intensity", "nan", "0.15"}, {"color-intensity", "-inf", "0.15"},
        {"color-intensity", "1e30", "0.15"}, {"color-intensity", "3", "3"}, {"color-intensity", "x", "0.15"},
        {"highlight-color", "notacolour", "#222221"},
        {"highlight-color", "red", "red"}, {"database-path", "/no/such/file.db", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        // A new store for each case, so one repaired key cannot affect the next.
        st::Store fixture;
        // Stored before the page exists, since its constructor does the repair.
        fixture.set(SETTINGS_BROWSER, c.key, c.stored);
        settings_browser page;
        if (QLatin1String(c.key) == QLatin1String("track-cover") && QLatin1String(c.stored) == QLatin1String("7")) {
            EXPECT_EQ(global_settings.browser.track_cover, 7) << "no cover button stands for it";
            EXPECT_FALSE(page.findChild<QRadioButton*>("radioCoverNothing")->isChecked());
        }
        if (c.afterStart)
            EXPECT_EQ(fixture.get(SETTINGS_BROWSER, c.key), c.afterStart);
        else
            EXPECT_TRUE(fixture.get(SETTINGS_BROWSER, c.key).endsWith("KELVRA 18/KELVRA.db"));
    }
}

TEST(BrowserPage, ARelativeDatabasePathIsOpenedAndStoredAbsolute)
{
    st::Store fixture;
    FakeLibrary library;
    const QString database = fixture.home() + "/db/lib.db";
    QDir().mkpath(fixture.home() + "/db/run");
    QFile file(database);
    // The file has to exist: a path to a missing one is replaced by the default, as the table of
    // garbled keys shows.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString cwd = QDir::currentPath();
    // The working folder belongs to the whole process. The checks up to the line that restores it
    // are EXPECTs, which do not leave the test early, so later tests get the old folder back.
    ASSERT_TRUE(QDir::setCurrent(fixture.home() + "/db/run"));
    // From db/run, "../run/." leads back to db/run and "../lib.db" then names db/lib.db, which is
    // the clean absolute path expected below.
    fixture.set(SETTINGS_BROWSER, "database-path", "../run/./../lib.db");
    {
        settings_browser page;
        EXPECT_EQ(library.loaded.value(0), database);
    }
    QDir::setCurrent(cwd);
    // Read after the working folder is restored, so the stored text has to be absolute by itself.
    EXPECT_EQ(fixture.get(SETTINGS_BROWSER, "database-path"), database);
}

TEST(BrowserPage, TheOlderGenreListIsReadOnceThenReplaced)
{
    st::Store fixture;
    // The older form keeps the escaped genre name as the key itself; the newer one, written next,
    // names its attributes "style" and "color".
    fixture.store()->set_advanced_property(SETTINGS_BROWSER, "genre-color",
                                           {{"Hip-20Hop", "#102030"}, {"Drum--Bass", "#ffffff"}}, false, "", "");
    fixture.store()->set_advanced_property(SETTINGS_BROWSER, "genres", {{"Ignored", "#123123"}}, true, "style",
                                           "color");
    settings_browser page;
    const QMap<QString, QString> genres = storedGenres();
    EXPECT_EQ(genres.value("Hip Hop"), "#102030");
    EXPECT_FALSE(genres.contains("Ignored")) << "the older list wins while it is there";
    // The double dash is no valid escape, so the name decodes to an empty text and the entry is
    // dropped.
    EXPECT_FALSE(genres.contains("Drum--Bass"));
    EXPECT_TRUE(genres.contains("Techno"));
    // The older list is emptied once read; otherwise it would win again at the next start over
    // genres saved since.
    EXPECT_TRUE(fixture.store()
                    ->get_advanced_property(SETTINGS_BROWSER, "genre-color", false, "", "")
                    .isEmpty());

    // A dash and two hex digits stand for one character: -20 is a space and -26 an ampersand, so
    // "Drum-26-20Bass" gives "Drum& Bass". A colon at the start takes the place of the dash. A
    // dash without hex digits after it makes the whole name empty.
    const struct { const char* escaped; const char* genre; } names[] = {
        {"Hip-20Hop", "Hip Hop"}, {":20Dub", " Dub"}, {"Drum-26-20Bass", "Drum& Bass"}, {"a--b", ""},
        {"Rock", "Rock"},
    };
    for (const auto& n : names)
        EXPECT_EQ(settings_browser::decodeOldGenreName(n.escaped), QString::fromUtf8(n.genre)) << n.escaped;
}

TEST(BrowserPage, DefaultTakesEffectAtOnceAndCancelDoesNotUndoIt)
{
    st::Store fixture;
    FakeLibrary library;
    // Dub is neither a factory genre nor the library's, so it can come only from the store and
    // must vanish with Default.
    fixture.store()->set_advanced_property(SETTINGS_BROWSER, "genres", {{"Dub", "#445566"}}, true, "style", "color");
    settings_browser page;
    page.open_settings();
    ASSERT_TRUE(page.genreTable()->genreModel().genreColors.contains("Dub"));
    page.default_settings();
    EXPECT_TRUE(storedGenres().isEmpty()) << "the stored genres go at once";
    EXPECT_EQ(library.resets, 1) << "the library's genres take their names' colours at once";
    EXPECT_TRUE(page.genreTable()->genreModel().genreColors.contains("Techno"));
    EXPECT_FALSE(page.genreTable()->genreModel().genreColors.contains("Dub"));
    EXPECT_EQ(page.genreTable()->genreModel().genreColors.value("House"), QColor(9, 9, 9));
    // Taken after Default, to show that neither it nor the Cancel that follows changes the
    // published colours.
    const QMap<QString, QString> published = global_settings.browser.genre_colors;
    page.cancel_settings();
    page.close_settings();
    EXPECT_TRUE(storedGenres().isEmpty()) << "Cancel does not bring them back";
    EXPECT_EQ(library.colours.value("House"), QColor(9, 9, 9));
    EXPECT_EQ(global_settings.browser.genre_colors, published) << "the runtime settings wait for an Ok";

    // The next open shows the four factory genres and the library's, and an Ok stores them.
    page.open_settings();
    EXPECT_TRUE(page.genreTable()->genreModel().genreColors.contains("Techno"));
    EXPECT_EQ(page.genreTable()->genreModel().genreColors.value("House"), QColor(9, 9, 9));
    int notices = 0;
    // global_settings outlives the test, so the page is given as context and the connection ends
    // with it. Connected only now, the counter sees the notices of the Ok alone.
    QObject::connect(&global_settings, &app_settings::settings_changed, &page,
                     [&](SettingsCategory_enum c) { notices += c == SETTINGS_BROWSER; });
    page.apply_settings();
    page.close_settings();
    EXPECT_EQ(storedGenres().value("House"), "#090909");
    EXPECT_EQ(storedGenres().value("Techno"), "#008000");
    EXPECT_FALSE(storedGenres().contains("Dub"));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(global_settings.browser.genre_colors.value("Techno"), "#008000");
}

TEST(BrowserPage, OkStoresTheControlsAndTheIntensitySliderFollowsTheStoredValue)
{
    st::Store fixture;
    settings_browser page;
    page.open_settings();
    page.findChild<QRadioButton*>("radioShowItunesNo")->setChecked(true);
    // What is stored is the entry's number of seconds, 15, not its index 3.
    page.findChild<QComboBox*>("comboPreListenTime")->setCurrentIndex(3);
    // The slider counts in hundredths: 100 is stored as an intensity of 1.
    page.findChild<QSlider*>("horizontalIntensitySlider")->setValue(100);
    page.apply_settings();
    page.close_settings();
    EXPECT_EQ(fixture.get(SETTINGS_BROWSER, "show-itunes"), "0");
    EXPECT_EQ(fixture.get(SETTINGS_BROWSER, "pre-listen-time"), "15");
    EXPECT_EQ(fixture.get(SETTINGS_BROWSER, "color-intensity"), "1");
    EXPECT_FALSE(global_settings.browser.show_itunes);
    EXPECT_EQ(global_settings.prelistenTimeNow(), 15);
    // Each component is multiplied by 1 + intensity: #222221 is 34, 34, 33 and doubles to 68, 68,
    // 66. For #c0c0c0, 192 would double to 384 and is held at 255.
    EXPECT_EQ(settings_browser::intensified(QColor("#222221"), 1.0f), QColor(68, 68, 66));
    EXPECT_EQ(settings_browser::intensified(QColor("#c0c0c0"), 1.0f), QColor(255, 255, 255));
}

TEST(BrowserPage, ThePreviewsStyleSheetsTakeTheHighlightColourAsStored)
{
    st::Store fixture;
    // The capital letter shows that the text goes into the sheet as stored and is not turned into
    // #ff0000 on the way.
    fixture.set(SETTINGS_BROWSER, "highlight-color", "Red");
    settings_browser page;
    auto* preview = page.findChild<QTableView*>("sampleTableView");
    EXPECT_EQ(preview->styleSheet(), "QTableView {background:Red;}");
    EXPECT_TRUE(preview->horizontalHeader()->styleSheet().startsWith("QHeaderView{background: Red;}"));
    // A text that is no colour is replaced by the default before any sheet is made.
    fixture.set(SETTINGS_BROWSER, "highlight-color", "red;} QTableView {border: 9px");
    // The same page reads the key again on opening, so a value changed after the constructor is
    // repaired here too.
    page.open_settings();
    EXPECT_EQ(preview->styleSheet(), "QTableView {background:#222221;}");
}

// What the preview shows in its alternate rows: each component grown by the intensity and
// limited to 255; below -1 the components fall under 0, which is no colour, so nothing is
// painted over the table's own colour.
TEST(BrowserPage, ThePreviewsAlternateRowsShowTheIntensifiedColour)
{
    // At 0.5, 34 grows to 51 and 33 to 49.5, cut to 49. At -1 each component is 0, still a valid
    // black that is painted. At -1.5, 34 becomes -17, which is no colour, so the row keeps the
    // base #222221.
    const struct {
        const char* intensity;
        QColor alternate;
    } cases[] = {
        {"0", QColor("#222221")},
        {"1", QColor(68, 68, 66)},
        {"0.5", QColor(51, 51, 49)},
        {"-1", QColor(0, 0, 0)},
        {"-1.5", QColor("#222221")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intensity);
        st::Store fixture;
        fixture.set(SETTINGS_BROWSER, "highlight-color", "#222221");
        fixture.set(SETTINGS_BROWSER, "color-intensity", c.intensity);
        settings_browser page;
        page.open_settings();
        auto* preview = page.findChild<QTableView*>("sampleTableView");
        // The page is never shown, so the preview gets a fixed size before it is drawn into the
        // image.
        preview->resize(305, 79);
        const QImage shown = preview->viewport()->grab().toImage();
        const int x = preview->columnViewportPosition(0) + 4;
        // Half the row's height down, so the pixel read lies inside the row and not on its border.
        const auto middleOf = [&](int row) { return preview->rowViewportPosition(row) + preview->rowHeight(row) / 2; };
        EXPECT_EQ(QColor(shown.pixel(x, middleOf(0))).name().toStdString(), "#222221");
        EXPECT_EQ(QColor(shown.pixel(x, middleOf(1))).name().toStdString(), c.alternate.name().toStdString());
    }
}

TEST(GenreEditor, TheTableKeepsNamesExactlyAndTheAddDialogRefusesNumbers)
{
    GenreWidget table;
    // Two names that differ only in case are two genres. The order is Rock, Zouk, rock, and a
    // colour text that cannot be read becomes black.
    table.UpdateGenreColorPairs({{"rock", "red"}, {"Rock", "green"}, {"Zouk", "nonsense"}});
    GenreTableModel& model = table.genreModel();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.genreAt(0), "Rock");
    EXPECT_EQ(model.genreAt(1), "Zouk") << "upper case sorts before lower case";
    EXPECT_EQ(model.data(model.index(1, 1), kGenreColorRole).value<QColor>(), QColor(0, 0, 0));
    EXPECT_EQ(model.data(model.index(0, 1), kGenreColorRole).value<QColor>(), QColor(0, 128, 0));
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::DisplayRole).isValid());
    // An update merges: Rock is already there, so the row count stays at 3 and the other two
    // remain.
    table.UpdateGenreColorPairs({{"Rock", "blue"}});
    EXPECT_EQ(model.rowCount(), 3);
    table.selectRow(0);
    table.RemoveGenreColor();
    EXPECT_EQ(model.rowCount(), 2);
    table.clearSelection();
    // With nothing selected the call removes nothing.
    table.RemoveGenreColor();
    EXPECT_EQ(model.rowCount(), 2);

    for (const char* refused : {"", "0", "42", "-7", "+3"})
        EXPECT_TRUE(AddGenreDialog::refusedName(refused)) << refused;
    // Digits alone do not refuse a name: "00" passes although "0" does not, and 99999999999 is
    // beyond a 32-bit integer, whose largest value is 2147483647.
    for (const char* accepted : {"00", "4a", "99999999999", "Rock"})
        EXPECT_FALSE(AddGenreDialog::refusedName(accepted)) << accepted;
}

// A click on a row's swatch as the window system delivers it: the press opens the colour
// dialog, and the release, made while the dialog is up, goes to the window the table is in
// (which the modal dialog blocks) before answer closes the dialog. Returns the number of
// dialogs that opened.
int clickSwatch(GenreWidget& table, int row, const std::function<void(QColorDialog*)>& answer)
{
    // The window handle exists only once the table's window has been created, so callers show the
    // table first.
    QWindow* window = table.window()->windowHandle();
    const QRect cell = table.visualRect(table.genreModel().index(row, 1));
    // Twelve pixels into the swatch cell, converted to window coordinates because the events go to
    // the window and not to the viewport.
    const QPoint at = table.viewport()->mapTo(table.window(), cell.topLeft() + QPoint(12, 12));
    bool released = false;
    auto release = [&] {
        // Called from the answerer and again after the press; the flag lets just the first call
        // send a release.
        if (!released)
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        released = true;
    };
    st::ModalAnswerer answerer([&](QWidget* w) {
        release();
        auto* colours = qobject_cast<QColorDialog*>(w);
        answer(colours);
        // A dialog that answer leaves open would keep its modal loop running and the press would
        // never return, so it is rejected here.
        if (w->isVisible())
            static_cast<QDialog*>(w)->reject();
    });
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    // When no dialog opened, the answerer never ran and the button would stay pressed for the next
    // click; otherwise this does nothing.
    release();
    return answerer.answered();
}

TEST(GenreEditor, ASwatchOpensOneDialogPerClickAndACancelledChoiceKeepsTheColour)
{
    GenreWidget table;
    table.resize(200, 200);
    table.UpdateGenreColorPairs({{"Rock", "#00ff00"}});
    table.show();
    // The click needs a window handle and a laid-out cell.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QColor initial;
    EXPECT_EQ(clickSwatch(table, 0,
                          [&](QColorDialog* dialog) {
                              // Read before the rejection, while the dialog still holds its
                              // starting colour.
                              initial = dialog->currentColor();
                              dialog->reject();
                          }),
              1)
        << "one click, one dialog";
    EXPECT_EQ(initial, QColor(Qt::red)) << "the dialog starts at red, whatever the swatch shows";
    EXPECT_EQ(table.genreModel().genreColors.value("Rock"), QColor(0, 255, 0));
    // The second click also shows that the cancelled dialog left the swatch able to open another.
    EXPECT_EQ(clickSwatch(table, 0,
                          [](QColorDialog* dialog) {
                              dialog->setCurrentColor(Qt::red);
                              dialog->accept();
                          }),
              1);
    EXPECT_EQ(table.genreModel().genreColors.value("Rock"), QColor(Qt::red));

    AddGenreDialog dialog;
    {
        // Lives only in this block, so the rejecting answerer below does not meet this one.
        st::ModalAnswerer pick([](QWidget* w) {
            if (auto* colours = qobject_cast<QColorDialog*>(w)) {
                colours->setCurrentColor(Qt::blue);
                colours->accept();
            }
        });
        dialog.colourButton.click();
    }
    EXPECT_EQ(dialog.colour, QColor(Qt::blue));
    {
        // Rejected after blue was chosen, so a dialog that applied its own starting colour on
        // Cancel would show up as red.
        st::ModalAnswerer back([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        dialog.colourButton.click();
    }
    EXPECT_EQ(dialog.colour, QColor(Qt::blue)) << "a cancelled choice keeps the colour shown";
}

} // namespace

namespace {

// The browser page in the settings window over a skin window of 1280 x 800, its genre table
// filled with the library's genres (more than it shows at once).
struct BrowserInWindow {
    st::Store fixture;
    FakeLibrary library;
    QWidget skin;
    // Built after the library member, whose tools its constructor needs. The store takes the page
    // over when it is registered, so nothing here deletes it.
    settings_browser* page = new settings_browser;
    GenreWidget* table = nullptr;

    BrowserInWindow()
    {
        // These 22 names are added when the page already exists, so they reach its table only
        // because the page reads the library again when the window opens it.
        for (const char* g : {"Acid Jazz", "Ambient", "Breakbeat", "Chillout", "Deep House", "Disco", "Drum and Bass",
                              "Dubstep", "Electro", "Funk", "Garage", "Hard Techno", "Hip Hop", "Jungle", "Minimal",
                              "Progressive House", "Psytrance", "Reggae", "Soul", "Tech House", "Trance", "Trip Hop"})
            library.colours.insert(QString::fromLatin1(g), QColor(200, 40, 40));
        skin.resize(1280, 800);
        skin.show();
        // The skin is set before the window is shown over it.
        fixture.store()->set_main_window(nullptr, &skin);
        fixture.store()->register_settings_panel(SETTINGS_BROWSER, page);
        fixture.store()->show_settings_window(true);
        fixture.store()->window()->enableWindow(page);
        table = page->genreTable();
    }
    ~BrowserInWindow()
    {
        // The window is hidden and the skin withdrawn from the store while the skin is still
        // alive; members are destroyed only after this body.
        fixture.store()->hide_settings_window(false);
        fixture.store()->set_main_window(&skin, nullptr);
    }
};

} // namespace

TEST(GenreEditor, AClickedSwatchLeavesTheTableUnscrolledWithTheNamesWhole)
{
    BrowserInWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.skin));
    GenreWidget& table = *w.table;
    ASSERT_TRUE(table.isVisible());
    // Row 20 is clicked below, so at least 21 rows are needed.
    ASSERT_GT(table.genreModel().rowCount(), 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.viewport()->width() > 0; }));

    // Measured before the first click, as the fixed width the two columns must still fit into
    // afterwards.
    const int width = table.viewport()->width();
    for (int row : {0, 3, 20}) {
        SCOPED_TRACE(row);
        // Brings the row into sight by its name column, so that a sideways shift found later comes
        // from the click or from the scroll to the current cell.
        table.scrollTo(table.genreModel().index(row, 0));
        EXPECT_EQ(clickSwatch(table, row, [](QColorDialog* dialog) { dialog->reject(); }), 1);
        // What the view does by itself a double-click interval after a press (inside the
        // dialog's loop when the user takes longer): it scrolls the clicked cell into sight.
        table.scrollTo(table.currentIndex());
        EXPECT_EQ(table.horizontalScrollBar()->value(), 0) << "the table stays where it was";
        // The name column starts at the table's left edge and the swatch column ends inside it.
        EXPECT_EQ(table.columnViewportPosition(0), 0);
        // Checked against the right edge as well, since a scroll bar at 0 would not reveal a
        // swatch column reaching past the viewport.
        EXPECT_LE(table.columnViewportPosition(1) + table.columnWidth(1), width);
    }
}
