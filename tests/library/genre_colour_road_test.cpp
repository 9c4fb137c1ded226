// Genre colours across restarts, through the whole program: a folder of tagged tracks
// imported into a fresh library gives each genre the colour its name makes; after a restart
// those genres still have their colours, and a colour the user gave one of them in the
// settings window's genre table (a click on its swatch, a colour chosen, Ok) is the one
// the track tables paint, this run and the next.

#include "program_rig.h"

#include "app/app_settings.h"
#include "app/nametables.h"
#include "app/settings_manager.h"
#include "dbase/VPlaylistDatabase.h"
#include "settings/GenreWidget.h"
#include "settings/settings_window.h"
#include "settings/vertical_tabs.h"
#include "app/helpers.h"
#include "testkit/testkit.h"
#include "view/skin_view.h"
#include "shell/MainController.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

namespace {

using dj::dbase::VPlaylistDatabase;

// The colour the library gives a genre from its name alone.
QColor nameColour(const QString& genre)
{
    quint32 h = 0;
    for (QChar c : genre) {
        h = (h << 4) + c.unicode();
        h ^= (h & 0xF0000000u) >> 23;
        h &= 0x0FFFFFFFu;
    }
    return QColor(int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255));
}

bool tagWav(const QString& path, const QString& title, const QString& genre)
{
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
    if (!file.isValid() || !file.ID3v2Tag())
        return false;
    file.ID3v2Tag()->setTitle(TagLib::String(title.toUtf8().constData(), TagLib::String::UTF8));
    file.ID3v2Tag()->setGenre(TagLib::String(genre.toUtf8().constData(), TagLib::String::UTF8));
    return file.save();
}

QMap<QString, QColor> libraryColours()
{
    return VPlaylistDatabase::hasInstance() ? VPlaylistDatabase::getInstance()->m_genreColors
                                            : QMap<QString, QColor>();
}

// The track table's genre cell paints the colour the library holds for the record's genre.
QColor paintedColour(const QString& genre)
{
    return libraryColours().value(genre, QColor(Qt::transparent));
}

const QStringList kGenres = {QStringLiteral("Breaks"), QStringLiteral("House"), QStringLiteral("World"),
                             QStringLiteral("Drum & Bass")};

// Opens the settings window from the skin, as its settings button does, and returns it.
dj::settings_window* openSettings(rig::Program& program)
{
    program.window()->receive_action(dj::UI_settings, 0, dj::control_value());
    return qobject_cast<dj::settings_window*>(dj::settings_manager::instance()->window());
}

// Clicks the colour swatch of the genre's row in the browser page's genre table and
// chooses `colour` in the colour dialog that opens.
bool recolour(dj::settings_window* window, const QString& genre, const QColor& colour)
{
    auto* table = window->findChild<dj::GenreWidget*>(QStringLiteral("tableViewGenreColor"));
    if (!table)
        return false;
    int row = -1;
    for (int r = 0; r < table->genreModel().rowCount(); ++r)
        if (table->genreModel().genreAt(r) == genre)
            row = r;
    if (row < 0)
        return false;
    // The page's tab is shown, so the table has its size and its rows.
    for (int i = 0; i < window->panelCount(); ++i)
        if (window->panelTitle(i) == QLatin1String("browser"))
            window->tabs()->setCurrentIndex(i);
    table->show();
    QApplication::processEvents();
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            dialog->setCurrentColor(colour);
            dialog->accept();
            answered = true;
        }
    });
    poll.start(20);
    const QRect cell = table->visualRect(table->genreModel().index(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(12, 12));
    poll.stop();
    return answered;
}

TEST(GenreColourRoad, GenresOfTheLibraryKeepTheirColoursAfterARestartAndTheUsersColourWins)
{
    kt::TempHome home;
    const QDir music(home.path() + QStringLiteral("/Music"));
    ASSERT_TRUE(QDir().mkpath(music.path()));
    for (int i = 0; i < kGenres.size(); ++i) {
        const QString path = music.filePath(QStringLiteral("track %1.wav").arg(i));
        ASSERT_TRUE(rig::writeMusicWav(path, 2.0 + i));
        ASSERT_TRUE(tagWav(path, QStringLiteral("Song %1").arg(i), kGenres.at(i)));
    }

    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        // The browser's "Import Folder".
        VPlaylistDatabase::getInstance()->PopulateFilesInDirs(dj::toUniversalSeparators(music.path()), true);
        ASSERT_TRUE(rig::waitFor(
            [] {
                for (const QString& g : kGenres)
                    if (!libraryColours().contains(g))
                        return false;
                return true;
            },
            20000))
            << "the tags were not read";
        for (const QString& g : kGenres)
            EXPECT_EQ(paintedColour(g), nameColour(g)) << qPrintable(g);
        ASSERT_TRUE(VPlaylistDatabase::getInstance()->WaitForSaves(10000));
    }

    const QColor chosen(12, 34, 56);
    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        ASSERT_EQ(VPlaylistDatabase::getInstance()->m_allTracksSize(), kGenres.size());
        for (const QString& g : kGenres)
            EXPECT_EQ(paintedColour(g), nameColour(g)) << qPrintable(g) << " after a restart";

        dj::settings_window* window = openSettings(program);
        ASSERT_TRUE(window);
        ASSERT_TRUE(recolour(window, QStringLiteral("House"), chosen));
        QTest::mousePress(window->okButton(), Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(paintedColour(QStringLiteral("House")), chosen);
        EXPECT_EQ(paintedColour(QStringLiteral("World")), nameColour(QStringLiteral("World")));
    }

    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        EXPECT_EQ(paintedColour(QStringLiteral("House")), chosen) << "the user's colour after a restart";
        for (const QString& g : {QStringLiteral("Breaks"), QStringLiteral("World"), QStringLiteral("Drum & Bass")})
            EXPECT_EQ(paintedColour(g), nameColour(g)) << qPrintable(g);
        // The factory genres are there too, with their colours.
        EXPECT_EQ(paintedColour(QStringLiteral("Techno")), QColor(0, 128, 0));
    }
}

} // namespace
