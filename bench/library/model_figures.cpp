#include "model_figures.h"

#include "bench.h"

#include "app/app_settings.h"
#include "dbase/PlaylistTableModel.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace dj::dbase;

namespace {

double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// The best of `runs` timings of f (warm caches, as when the user repeats an action).
double best(int runs, const std::function<void()>& prepare, const std::function<void()>& f)
{
    double out = 1e12;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        f();
        out = std::min(out, ms(t));
    }
    return out;
}

// Asks the view's questions after a change: the row count, the totals and 40 rows of cells.
void answerRows(SearchTableModel& model)
{
    model.rowCount();
    model.GetTotalTimeString();
    for (int r = 0; r < 40 && r < model.rowCount(); ++r)
        for (int c = 0; c < kTrackColumnCount; ++c)
            if (c != Coverimage)
                model.index(r, c).data(Qt::DisplayRole);
}

// Serves the event loop until done() holds, measuring the longest stretch the GUI thread
// spends away from it (a 1 ms timer that should tick all the time).
double longestStretch(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, (now - last) / 1e6);
        last = now;
    });
    tick.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const qint64 now = clock.nsecsElapsed();
    worst = std::max(worst, (now - last) / 1e6);
    return worst;
}

} // namespace

void modelFigures(VPlaylistDatabase* db, const QString& scratch)
{
    SearchTableModel model(nullptr, 0);

    // Taking the worker's list of all songs and answering the first rows.
    TrackList songs;
    int seconds = 0;
    db->m_allTracksSelectAccordingToDate(songs, seconds, QDateTime::currentDateTime().addYears(-100),
                                         QDateTime::currentDateTime(), SEARCH_SONGS, QString());
    const double take = best(5, [&] {
        db->m_playlistTracks.insert(0, TrackList());
        model.UpdateData();
        db->m_currentTableSource = QStringLiteral("All Songs");
    }, [&] {
        model.updateTrackFiles(songs, QStringLiteral("All Songs"));
        answerRows(model);
    });
    bench::figure("model_take_ms", take, "ms");

    // Typing a search: every keystroke through the model, global and over "All Songs".
    const QString typed = QStringLiteral("song 4242");
    double worstKey = 0;
    for (bool global : {true, false}) {
        dj::global_settings.browser.global_search = global;
        for (int n = 1; n <= typed.size(); ++n) {
            const QString text = typed.left(n);
            const double key = best(3, nullptr, [&] {
                model.SearchTrack(text, 0x00B);
                answerRows(model);
            });
            if (qEnvironmentVariableIsSet("KELVRA_BENCH_DETAIL"))
                std::fprintf(stderr, "  %s '%s': %.2f ms, %d hits\n", global ? "global" : "local",
                             qPrintable(text), key, model.rowCount());
            worstKey = std::max(worstKey, key);
        }
        model.SearchTrack(QString(), 0x00B);
    }
    dj::global_settings.browser.global_search = false;
    bench::figure("model_search_ms", worstKey, "ms");

    // Sorting: the time until shown (the GUI thread waits for it).
    double shown = 0;
    for (int column : {int(Title), int(Bpm), int(FileDate)})
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            QElapsedTimer t;
            t.start();
            model.SortTable(column, order);
            shown = std::max(shown, ms(t));
        }
    bench::figure("model_sort_ms", shown, "ms");

    // Removing 1,000 scattered rows of the 100,000.
    QList<int> rows;
    for (int i = 0; i < 1000; ++i)
        rows << (i * 97 + 13) % int(songs.size());
    const double remove = best(3, [&] {
        db->m_playlistTracks.insert(0, songs);
        model.UpdateData();
    }, [&] { model.RemoveItem(rows, false); });
    bench::figure("remove_1000_ms", remove, "ms");

    // Opening a stored playlist of 1,000 files.
    QDir().mkpath(scratch + "/playlist");
    TrackList files;
    for (int i = 0; i < 1000; ++i) {
        const QString path = QStringLiteral("%1/playlist/File %2.mp3").arg(scratch).arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        TrackPtr t(new Track(QFileInfo(path), false, false));
        t->columns[Length] = QStringLiteral("200.5");
        db->m_allTracksInsert(path, t);
        files << t;
    }
    db->m_playlistTracks.insert(55, files);
    const QString playlist = db->SavePlaylist(0, QStringLiteral("Bench"), 55, false);
    QString id;
    const QStringList stored = db->GetPlayLists();
    for (int i = 0; i + 2 < stored.size(); i += 3)
        if (stored.at(i + 2) == playlist)
            id = stored.at(i);
    const double open = best(3, nullptr, [&] {
        model.filterPlaylist(id);
        answerRows(model);
    });
    if (model.rowCount() != 1000)
        std::fprintf(stderr, "playlist shows %d rows, expected 1000\n", model.rowCount());
    bench::figure("playlist_open_ms", open, "ms");

    // The playlist view's table sorted by 20,000 titles.
    PlaylistTableModel table(nullptr);
    QList<QUrl> urls;
    for (int i = 0; i < 20000; ++i)
        urls << QUrl::fromLocalFile(songs.at(i)->columns[AbsolutePath]);
    table.AddTempTrack(urls, false, -1);
    if (table.rowCount() != 20000)
        std::fprintf(stderr, "playlist table holds %d rows, expected 20000\n", table.rowCount());
    int flip = 0;
    const double tableSort = best(4, nullptr, [&] {
        table.SortTable(Title, (flip++ % 2) ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    bench::figure("playlist_table_sort_ms", tableSort, "ms");
}
