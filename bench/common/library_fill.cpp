/*
 * Fills the library tables through a named SQLite connection of its own, with three prepared
 * statements bound and run again for every track. Values come from the loop index alone, so the
 * same count gives the same rows on each run. The track's path ties its beat and cue rows to it.
 */
#include "library_fill.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace bench {

void fillLibrary(const QString& file, int count)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-fill");
    db.setDatabaseName(file);
    db.open();
    // One transaction spans all the inserts, four per track; without it SQLite would commit each
    // one separately.
    db.transaction();
    QSqlQuery t(db), b(db), c(db);
    t.prepare("INSERT INTO tracks (album, albumartist, artist, bitrate, comment, composer, coverimage, title, bpm, "
              "max_val_gain, tracknumber, drive, filepath, filename, absolutepath, filetype, key, genre, filesize, length, "
              "rating, filedate, year, playcount, first_played, last_played, first_seen, tags_read) VALUES "
              "(?, ?, ?, 320, ?, '', '', ?, ?, -8.5, ?, '/home/', ?, ?, ?, 'mp3', ?, ?, 9000000, ?, 3, "
              "'Mon Jan 4 10:00:00 2021', ?, 2, 'Mon Jan 4 10:00:00 2021', 'Tue Jan 5 11:00:00 2021', "
              "'Mon Jan 4 10:00:00 2021', 1)");
    b.prepare("INSERT INTO trackBeats (trackId, beatpos, timesignature, bpmoffset) VALUES (?, ?, 4, 0)");
    c.prepare("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES (?, ?, ?, ?)");
    // Of 100,000 tracks, House and Deep House take 16,667 each, together the 33,334 rows
    // browser_bench waits for under "house".
    static const char* const genres[] = {"House", "Techno", "Deep House", "Drum and Bass", "Ambient", "Disco"};
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("/home/dj/Music/Artist %1/Album %2").arg(i % 2000).arg(i % 97);
        // The index in the name keeps paths unique: i = 2100 gives "Artist 100/Album 63/100 - Song
        // 2100.mp3".
        const QString name = QStringLiteral("%1 - Song %2.mp3").arg(i % 2000).arg(i);
        const QString path = folder + '/' + name;
        // k follows the 14 question marks of the INSERT in order, so a column added there needs
        // its bind at the same place here.
        int k = 0;
        t.bindValue(k++, QStringLiteral("Album %1").arg(i % 97));
        t.bindValue(k++, QStringLiteral("Various %1").arg(i % 13));
        t.bindValue(k++, QStringLiteral("Artist %1").arg(i % 2000));
        t.bindValue(k++, QStringLiteral("comment %1").arg(i % 50));
        t.bindValue(k++, QStringLiteral("Song %1").arg(i));
        t.bindValue(k++, 100 + (i % 60));
        t.bindValue(k++, i % 20 + 1);
        t.bindValue(k++, folder);
        t.bindValue(k++, name);
        t.bindValue(k++, path);
        t.bindValue(k++, i % 24);
        t.bindValue(k++, QString::fromLatin1(genres[i % 6]));
        t.bindValue(k++, 180 + (i % 240));
        t.bindValue(k++, 1990 + (i % 35));
        t.exec();
        b.bindValue(0, path);
        b.bindValue(1, 0.05 * (i % 10));
        b.exec();
        for (int n : {1, 2}) {
            c.bindValue(0, path);
            c.bindValue(1, QStringLiteral("Cue %1").arg(n));
            c.bindValue(2, n);
            c.bindValue(3, 10.0 * n);
            c.exec();
        }
    }
    db.commit();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench-fill");
}


} // namespace bench
