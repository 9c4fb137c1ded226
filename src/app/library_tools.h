#pragma once
// What the settings pages ask of the track library: its database file, its maintenance
// tools and its genre colours. The library area provides the functions and the start-up
// installs them before the pages are built; without them (a program part that runs
// without a library) every call does nothing and reports that there is no library.
// GUI thread only: the library object lives there.

#include <QColor>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

namespace dj {

struct library_tools {
    // Makes the file the library's main database (creating the library when needed; a
    // library created here takes its folder from the file).
    std::function<void(const QString& path)> load_database;
    // The main database file; empty without a valid connection.
    std::function<QString()> database_path;
    // Brings the main database's schema up to date. True when it is current afterwards;
    // message says what happened either way.
    std::function<bool(QString* message)> check_database;
    // Empties the main database and the tracks held in memory and refreshes the browser.
    std::function<bool(QString* message)> clean_database;
    // Writes a consistent copy of the main database to target, replacing a file there.
    std::function<bool(const QString& target, QString* message)> export_database;
    // The library's genre colour map.
    std::function<QMap<QString, QColor>()> genre_colors;
    // Empties the genre colour map and colours every genre of the tracks from its name.
    std::function<void()> reset_genre_colors;
};

void set_library_tools(library_tools tools);
const library_tools& libraryTools();

} // namespace dj
