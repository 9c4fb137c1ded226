// The library browser panel over library_bench's library of 100,000 synthetic tracks,
// offscreen, with a deck browser beside it. Prints:
//   first_screen_ms      the tree's request for "All Songs" (after its pause) to the first
//                        screen of rows painted
//   scroll_frame_max_ms  the longest stretch the GUI thread spends away from its event
//                        loop while wheel and page steps go through the list
//   sort_frame_max_ms    the same for a header click that sorts the list
//   sort_shown_ms        the header click to the sorted rows painted
//   switch_frame_max_ms  the same as scroll for a category switch that the deck browser
//                        follows
//   filter_frame_max_ms  the same for the artist, genre and history nodes
//   search_key_ms        the slowest keystroke of "deep house" (global search) to its
//                        first screen painted
// one "name value unit" line each. BROWSER_BENCH_PHASES=1 adds, on the standard error,
// what the slowest passes of the scroll did (the paints they ran), the time of each model
// call and of a repaint of the table.

#include "bench.h"
#include "library_fill.h"

#include "app/app_settings.h"
#include "dbase/BrowserModel.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/LibraryBrowser.h"
#include "dbase/ui/TrackListView.h"
#include "resources/resources.h"
#include "testkit/paint_counter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace dj;
using namespace dj::dbase;
using namespace dj::view;

namespace {

// Watches the GUI thread's event loop: a zero timer ticks on every pass, and the longest
// gap between two ticks is the longest stretch spent away from the loop.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_max = std::max(m_max, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_max = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        m_max = std::max(m_max, m_clock.nsecsElapsed() - m_last);
        return m_max / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_max = 0;
};

using kt::PaintCounter;

// The processor time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// With BROWSER_BENCH_PHASES set, what the GUI thread did in a traced phase: its slowest
// passes (an event no other encloses, with the paints it ran: widget, area, time) and the
// paint events of each kind of widget in all.
class TracingApp : public QApplication {
public:
    using QApplication::QApplication;
    bool tracing = false;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!tracing)
            return QApplication::notify(receiver, event);
        const bool outer = m_depth == 0;
        if (outer)
            m_paintsInside.clear();
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = t.nsecsElapsed() / 1e6;
        if (event->type() == QEvent::Paint) {
            const QString who = QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char('/')
                                + (receiver->parent() ? receiver->parent()->objectName() : QString());
            m_paints[who].ms += ms;
            m_paints[who].cpuMs += threadCpuMs() - cpu;
            m_paints[who].count += 1;
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            m_paintsInside += QStringLiteral(" [%1 %2x%3 %4 ms]").arg(who).arg(r.width()).arg(r.height()).arg(ms, 0, 'f', 1);
        }
        if (outer) {
            m_slowest.append({ms, QStringLiteral("%1 event %2%3")
                                      .arg(QString::fromLatin1(receiver->metaObject()->className()))
                                      .arg(int(event->type()))
                                      .arg(m_paintsInside)});
            std::sort(m_slowest.begin(), m_slowest.end(), [](const Slow& a, const Slow& b) { return a.ms > b.ms; });
            if (m_slowest.size() > 3)
                m_slowest.removeLast();
            double& worst = m_worstByType[int(event->type())];
            worst = std::max(worst, ms);
        }
        return done;
    }
    void report(const char* phase)
    {
        for (const Slow& s : std::as_const(m_slowest))
            std::fprintf(stderr, "%s: pass of %.2f ms: %s\n", phase, s.ms, qPrintable(s.what));
        for (auto it = m_paints.cbegin(); it != m_paints.cend(); ++it)
            std::fprintf(stderr, "%s: paints of %s: %d, %.1f ms (%.1f ms of processor time)\n", phase,
                         qPrintable(it.key()), it.value().count, it.value().ms, it.value().cpuMs);
        for (auto it = m_worstByType.cbegin(); it != m_worstByType.cend(); ++it)
            if (it.value() > 1)
                std::fprintf(stderr, "%s: slowest event of type %d: %.2f ms\n", phase, it.key(), it.value());
        m_worstByType.clear();
        m_slowest.clear();
        m_paints.clear();
    }

private:
    struct Slow {
        double ms;
        QString what;
    };
    int m_depth = 0;
    QString m_paintsInside;
    QList<Slow> m_slowest;
    struct Paints {
        double ms = 0, cpuMs = 0;
        int count = 0;
    };
    QMap<QString, Paints> m_paints;
    QMap<int, double> m_worstByType;
};

bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Runs the event loop for a while without ever sleeping between passes (QTest::qWait
// sleeps, and the loop watch would count that sleep as the GUI thread's own stretch).
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QModelIndex findNode(QAbstractItemModel* m, int category, const QModelIndex& parent = QModelIndex(), int depth = 0)
{
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        if (i.data(BrowserModel::BrowserCategoryRole).toInt() == category)
            return i;
        if (depth < 2) {
            const QModelIndex hit = findNode(m, category, i, depth + 1);
            if (hit.isValid())
                return hit;
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApp app(argc, argv);
    const bool phases = qEnvironmentVariableIsSet("BROWSER_BENCH_PHASES");
    qSetMessagePattern("%{if-warning}%{message}%{endif}%{if-critical}%{message}%{endif}");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    kelvra::initResources();
    registerTrackTypes();
    setVolumesRoot(home.path() + "/volumes");
    // library_bench's synthetic library, written to the database and loaded as at start-up.
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    const QString file = db->mainRoot() + "KELVRA.db";
    db->LoadDatabase(file);
    db->Cleanup(nullptr, nullptr);
    bench::fillLibrary(file, 100000);
    db = VPlaylistDatabase::getInstance(); // the clean-up released the first instance
    db->LoadDatabase(file);
    db->LoadTracksFromDb(nullptr, nullptr);
    if (db->m_allTracksSize() != 100000)
        std::fprintf(stderr, "loaded %d tracks\n", db->m_allTracksSize());

    QWidget window;
    window.resize(1440, 900);
    auto* full = new LibraryBrowser(&window, BrowserLook{});
    full->setGeometry(0, 420, 1440, 480);
    BrowserLook deckLook;
    deckLook.channel = 1;
    deckLook.deckBrowser = true;
    auto* deck = new LibraryBrowser(&window, deckLook);
    deck->setGeometry(0, 0, 500, 400);
    // The skin window's broadcast: every panel hears every browser action.
    for (LibraryBrowser* from : {full, deck})
        for (LibraryBrowser* to : {full, deck})
            QObject::connect(from, &LibraryBrowser::do_action, to, &LibraryBrowser::received_ui_action);
    window.show();
    QTest::qWait(300);

    TrackListView* table = full->trackTable();
    QWidget* viewport = table->viewport();
    PaintCounter paints(viewport);
    ExplorerTreeView* tree = full->treeView();
    LoopWatch watch;

    // First screen of "All Songs".
    const QModelIndex allSongs = findNode(tree->model(), CATEGORY_ALL_SONGS);
    QElapsedTimer clock;
    bool requested = false;
    QObject::connect(tree, &ExplorerTreeView::updateTracksTable, [&] {
        if (!requested) {
            requested = true;
            clock.start();
        }
    });
    if (allSongs.isValid()) {
        tree->setCurrentIndex(allSongs);
    } else {
        requested = true;
        clock.start();
        full->UpdateTracksTables(QString(), CATEGORY_ALL_SONGS, QVariant());
    }
    waitFor([&] { return requested; });
    const int before = paints.paints;
    waitFor([&] { return table->model()->rowCount() > 0 && paints.paints > before; });
    bench::figure("first_screen_ms", clock.nsecsElapsed() / 1e6, "ms");
    if (table->model()->rowCount() < 100000)
        std::fprintf(stderr, "shown %d rows\n", table->model()->rowCount());

    // Scrolling: wheel steps, then page steps.
    app.tracing = phases;
    watch.start();
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(QPointF(200, 100), viewport->mapToGlobal(QPointF(200, 100)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        pump(5);
    }
    table->setFocus();
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(table, Qt::Key_PageDown);
        pump(5);
    }
    bench::figure("scroll_frame_max_ms", watch.stopMs(), "ms");
    if (phases)
        app.report("scroll");
    app.tracing = false;

    // A header click that sorts the list by title.
    QHeaderView* header = table->horizontalHeader();
    watch.start();
    clock.restart();
    const int sortPaintsBefore = paints.paints;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(Title) + 10, header->height() / 2));
    waitFor([&] { return paints.paints > sortPaintsBefore; });
    const double shown = clock.nsecsElapsed() / 1e6;
    pump(50);
    bench::figure("sort_frame_max_ms", watch.stopMs(), "ms");
    bench::figure("sort_shown_ms", shown, "ms");

    // A category switch that the deck browser follows.
    watch.start();
    full->UpdateTracksTables(QString(), CATEGORY_TOP_RATED, QVariant());
    pump(100);
    full->UpdateTracksTables(QString(), CATEGORY_ALL_SONGS, QVariant());
    waitFor([&] { return table->model()->rowCount() >= 100000; });
    pump(100);
    bench::figure("switch_frame_max_ms", watch.stopMs(), "ms");

    // The artist, genre and history nodes (each list walked over the whole library), the
    // deck browser following, then All Songs again.
    watch.start();
    const struct {
        CATEGORY category;
        const char* path;
        int rows;
    } filters[] = {{CATEGORY_ARTIST, "Artist 7", 50},
                   {CATEGORY_GENRE, "house", 33334},
                   {CATEGORY_HISTORY_PERIOD, "Older", 100000}};
    for (const auto& f : filters) {
        full->UpdateTracksTables(QString::fromLatin1(f.path), f.category, QVariant());
        if (!waitFor([&] { return table->model()->rowCount() == f.rows; }, 20000))
            std::fprintf(stderr, "%s shows %d rows\n", f.path, table->model()->rowCount());
        pump(50);
    }
    full->UpdateTracksTables(QString(), CATEGORY_ALL_SONGS, QVariant());
    waitFor([&] { return table->model()->rowCount() >= 100000; });
    pump(100);
    bench::figure("filter_frame_max_ms", watch.stopMs(), "ms");

    if (qEnvironmentVariableIsSet("BROWSER_BENCH_PHASES")) {
        QElapsedTimer ph;
        SearchTableModel* m = table->searchModel();
        ph.start();
        m->updateTotalSeconds();
        std::fprintf(stderr, "updateTotalSeconds %.1f ms\n", ph.nsecsElapsed() / 1e6);
        ph.restart();
        const QString t = m->GetTotalTimeString();
        std::fprintf(stderr, "GetTotalTimeString %.1f ms\n", ph.nsecsElapsed() / 1e6);
        global_settings.browser.global_search = true;
        ph.restart();
        m->SearchTrack(QStringLiteral("d"), 1);
        std::fprintf(stderr, "SearchTrack d %.1f ms rows %d\n", ph.nsecsElapsed() / 1e6, m->rowCount());
        ph.restart();
        m->SearchTrack(QStringLiteral("de"), 1);
        std::fprintf(stderr, "SearchTrack de %.1f ms rows %d\n", ph.nsecsElapsed() / 1e6, m->rowCount());
        ph.restart();
        m->SearchTrack(QString(), 1);
        std::fprintf(stderr, "SearchTrack clear %.1f ms\n", ph.nsecsElapsed() / 1e6);
        ph.restart();
        m->filterTopRated();
        std::fprintf(stderr, "filterTopRated %.1f ms\n", ph.nsecsElapsed() / 1e6);
        ph.restart();
        table->UpdateView(QString(), CATEGORY_ALL_SONGS, QVariant());
        std::fprintf(stderr, "UpdateView all songs %.1f ms\n", ph.nsecsElapsed() / 1e6);
        waitFor([&] { return table->model()->rowCount() >= 100000; });
        ph.restart();
        viewport->repaint();
        std::fprintf(stderr, "repaint %.1f ms\n", ph.nsecsElapsed() / 1e6);
        ph.restart();
        const double cpu = threadCpuMs();
        for (int i = 0; i < 50; ++i)
            viewport->repaint();
        std::fprintf(stderr, "repaint again, average of 50 %.2f ms (%.2f ms of processor time)\n",
                     ph.nsecsElapsed() / 1e6 / 50, (threadCpuMs() - cpu) / 50);
    }

    // Search as the user types, global.
    global_settings.browser.global_search = true;
    QLineEdit* edit = full->searchEdit();
    edit->setFocus();
    double worst = 0;
    for (QChar ch : QStringLiteral("deep house")) {
        const int p0 = paints.paints;
        clock.restart();
        QTest::keyClick(edit, ch.toLatin1());
        waitFor([&] { return paints.paints > p0; }, 5000);
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
    }
    bench::figure("search_key_ms", worst, "ms");

    delete deck;
    delete full;
    return 0;
}
