// The whole program in use for a while, as a DJ uses it: its default skin's window on a
// display server of the bench's own (Xvfb, so that the window is mapped and painted as on
// a desktop: waveforms, text zones, the browser's table and cover), the real library and
// the engine on the null device (rendered on the bench's own clock), in one process.
// SOAK_TRACKS tracks (100) lie in one folder: MP3 files of three to five minutes, each with
// its own tags and its own embedded cover picture. The browser shows the folder; one after
// the other each track is clicked in the table (its cover shows beside the table) and
// loaded with the skin's LOAD button of deck 1 or 2 in turn, its waveform scanned, played
// from the skin's play button for SOAK_PLAY_SECONDS (2) of rendered sound with the window
// painting, and paused; the next load on the deck unloads it. The resident memory is read
// after the first ten tracks and after all:
//   soak_window_rss_after_10_mb     the whole resident memory after ten tracks
//   soak_window_rss_after_all_mb    after every track
//   soak_window_growth_mb           the difference (a leak grows it with the tracks)
//   soak_window_own_growth_mb       of which the program's own pages (anonymous and file)
//   soak_window_shmem_growth_mb     and the shared memory (the X server's segments)
//   soak_window_heap_growth_mb      the heap the program holds (its blocks in use, the large
//                                   ones at their mapped size, resident or not)
//   soak_window_cover_cache_growth_mb  the cover cache's pictures (bounded by design: the
//                                      unscaled pictures at 200 MiB, the scaled at 400 MiB;
//                                      a track's embedded cover stays there once shown)
//   soak_window_growth_beyond_cover_cache_mb  the growth less the cover cache's (what must
//                                      stay within 20 MB)
//   soak_window_rss_per_track_kb    the growth per track after the first ten
// The resident memory after every tenth track goes to the standard error.
// SOAK_PLATFORM=offscreen runs the same soak without a display server (Qt's offscreen
// platform) and prints the same figures named soak_* instead of soak_window_*.
// SOAK_TRACK_SECONDS sets the shortest track (200; the others are 45 s and 110 s longer),
// SOAK_COVER_SIDE the side of the largest cover in pixels (600; the others are 500 and 300);
// SOAK_SCREENSHOT=<file.png> saves the screen after ten tracks.

#include "program_rig.h"
#include "resident_memory.h"

#include "app/bus/audio_enum.h"
#include "dbase/CoverImageManager.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/library_types.h"
#include "dbase/ui/TrackListView.h"
#include "shell/startup.h"
#include "testkit/audio_fixtures.h"
#include "testkit/display_server.h"
#include "testkit/testkit.h"
#include "view/browser_view.h"
#include "view/button_view.h"
#include "view/skin_view.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QtTest/QTest>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How long a worker pool keeps an idle thread (QThreadPool's expiry time), and a second.
constexpr int kPoolExpiryMs = 31000;

int setting(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

double heapInUseMb()
{
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

// The heap's free chunks that it keeps for later allocations (resident until trimmed).
double heapFreeMb()
{
#if defined(__GLIBC__)
    return double(mallinfo2().fordblks) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

double coverCacheMb()
{
    dj::CoverImageManager* covers = dj::CoverImageManager::getInstance();
    return double(covers->scaledBytes() + covers->unscaledBytes()) / (1024.0 * 1024.0);
}

// A cover as record sleeves are: a photograph-like picture (gradients, shapes, grain) that
// JPEG does not shrink to nothing, different for every track.
QByteArray coverJpeg(int track, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, side, side);
    sky.setColorAt(0, QColor::fromHsv((track * 37) % 360, 180, 230));
    sky.setColorAt(1, QColor::fromHsv((track * 37 + 140) % 360, 220, 60));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 24; ++i) {
        const int r = side / 20 + (track * 13 + i * 29) % (side / 4);
        p.setBrush(QColor::fromHsv((track * 11 + i * 47) % 360, 200, 200, 140));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint((track * 71 + i * 97) % side, (track * 43 + i * 61) % side), r, r);
    }
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(side / 6);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(track));
    p.end();
    quint32 seed = quint32(track) * 2654435761u;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + grain, 255), qBound(0, qGreen(c) + grain, 255),
                           qBound(0, qBlue(c) + grain, 255));
        }
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "JPEG", 88);
    return bytes;
}

void addText(TagLib::ID3v2::Tag* tag, const char* id, const QString& text)
{
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id), TagLib::String::UTF8);
    frame->setText(TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8));
    tag->addFrame(frame);
}

// Track n (from 1): a copy of one of the encoded recordings with tags and a cover of its own.
bool writeTrack(const QString& path, const QString& recording, int n, int coverSide)
{
    QFile::remove(path);
    if (!QFile::copy(recording, path))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    static const char* const genres[] = {"House", "Techno", "Drum & Bass", "Disco", "Hip-Hop"};
    tag->setTitle(TagLib::String(QStringLiteral("Night Drive %1 (Extended Mix)").arg(n).toUtf8().constData(),
                                 TagLib::String::UTF8));
    tag->setArtist(TagLib::String(QStringLiteral("The Soak Ensemble %1").arg(n % 17).toUtf8().constData(),
                                  TagLib::String::UTF8));
    tag->setAlbum(TagLib::String(QStringLiteral("Long Session Vol. %1").arg(n % 9).toUtf8().constData(),
                                 TagLib::String::UTF8));
    tag->setGenre(genres[n % 5]);
    tag->setYear(1990 + n % 30);
    tag->setTrack(n);
    tag->setComment(TagLib::String(QStringLiteral("played through a long session, take %1").arg(n).toUtf8().constData(),
                                   TagLib::String::UTF8));
    addText(tag, "TBPM", QString::number(118 + n % 12));
    addText(tag, "TKEY", QStringLiteral("Am"));
    const QByteArray jpeg = coverJpeg(n, coverSide);
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setMimeType("image/jpeg");
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setPicture(TagLib::ByteVector(jpeg.constData(), uint(jpeg.size())));
    tag->addFrame(picture);
    return file.save();
}

// A left click on the row's first shown column, the row scrolled into view first.
bool clickRow(dj::view::TrackListView* table, int row)
{
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        if (table->isColumnHidden(column) || table->columnWidth(column) <= 0)
            continue;
        const QModelIndex index = table->model()->index(row, column);
        table->scrollTo(index);
        const QRect cell = table->visualRect(index);
        if (!cell.isValid())
            return false;
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCoreApplication::processEvents();
        return table->selectionModel()->isRowSelected(row, QModelIndex());
    }
    return false;
}

struct Reading {
    bench::ResidentMemory resident;
    double heap = -1;
    double heapFree = -1;
    double covers = -1;
    int threads = -1;
};

Reading read()
{
    return {bench::residentMemory(), heapInUseMb(), heapFreeMb(), coverCacheMb(), threadCount()};
}

} // namespace

int main(int argc, char** argv)
{
    dj::main::setUpHeap(); // as the program's own start does first
    const bool offscreen = qgetenv("SOAK_PLATFORM") == "offscreen";
    // The display server comes before the application object, which connects to it.
    std::unique_ptr<kt::DisplayServer> display;
    if (!offscreen) {
        display = std::make_unique<kt::DisplayServer>(1600, 1000);
        if (!display->up()) {
            std::fprintf(stderr, "soak_bench: no display server (Xvfb); SOAK_PLATFORM=offscreen runs without one\n");
            return 1;
        }
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("KELVRA_BINARY_DIR"))
        qputenv("KELVRA_BINARY_DIR", KELVRA_BINARY_DIR);
    qputenv("KELVRA_NETWORK_LOOPBACK_ONLY", "1");
    QApplication app(argc, argv);
    const int tracks = std::max(11, setting("SOAK_TRACKS", 100));
    const int shortest = std::clamp(setting("SOAK_TRACK_SECONDS", 200), 5, 1200);
    const int playSeconds = std::clamp(setting("SOAK_PLAY_SECONDS", 2), 1, 60);
    const int largestCover = std::clamp(setting("SOAK_COVER_SIDE", 600), 16, 3000);
    const char* prefix = offscreen ? "soak" : "soak_window";

    kt::TempHome home;
    // Three recordings of different lengths, encoded once; every track is one of them with
    // tags and a cover of its own.
    QTemporaryDir encoded;
    QString recordings[3];
    for (int k = 0; k < 3; ++k) {
        kt::AudioFixtureShape shape;
        shape.seconds = shortest + (k == 0 ? 0 : k == 1 ? 45 : 110);
        shape.signal = kt::AudioSignal::Music;
        recordings[k] = encoded.filePath(QStringLiteral("recording %1.mp3").arg(k));
        if (!kt::makeAudioFixture(kt::AudioFormat::Mp3Cbr, recordings[k], shape)) {
            std::fprintf(stderr, "soak_bench: cannot encode a recording (lame)\n");
            return 1;
        }
    }
    const QString folder = home.path() + QStringLiteral("/Music/Long Session");
    QDir().mkpath(folder);
    QStringList paths;
    const int coverSides[3] = {largestCover, largestCover * 5 / 6, largestCover / 2};
    for (int i = 0; i < tracks; ++i) {
        const QString path = folder + QStringLiteral("/%1 Night Drive.mp3").arg(i + 1, 3, 10, QLatin1Char('0'));
        if (!writeTrack(path, recordings[i % 3], i + 1, coverSides[i % 3])) {
            std::fprintf(stderr, "soak_bench: cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    rig::Program program;
    if (!program.started()) {
        std::fprintf(stderr, "soak_bench: the program did not start\n");
        return 1;
    }
    dj::view::skin_view* window = program.window();
    window->resize(1280, 800);
    auto* browser = window->findChild<dj::view::browser_view*>();
    if (!browser) {
        std::fprintf(stderr, "soak_bench: the skin has no browser\n");
        return 1;
    }
    browser->UpdateTracksTables(folder, dj::dbase::CATEGORY_FOLDER, QVariant());
    dj::view::TrackListView* table = browser->trackTable();
    if (!kt::waitFor([&] { return table->model()->rowCount() == tracks; }, 60000)) {
        std::fprintf(stderr, "soak_bench: the folder shows %d of %d tracks\n", table->model()->rowCount(), tracks);
        return 1;
    }
    const auto rowOf = [&](const QString& path) {
        for (int r = 0; r < table->model()->rowCount(); ++r)
            if (table->model()->index(r, 0).data(Qt::UserRole + 1).toString() == path)
                return r;
        return -1;
    };

    Reading afterTen, afterAll;
    for (int i = 0; i < tracks; ++i) {
        const int deck = 1 + i % 2;
        const int row = rowOf(paths[i]);
        if (row < 0) {
            std::fprintf(stderr, "soak_bench: track %d is not in the table\n", i + 1);
            return 1;
        }
        // Chosen as the user chooses it: a click on the row (which shows its cover).
        if (!clickRow(table, row)) {
            std::fprintf(stderr, "soak_bench: track %d cannot be clicked in the table\n", i + 1);
            return 1;
        }
        const QList<dj::view::button_view*> load = program.buttons(dj::UI_browser_load_deck, deck);
        const QList<dj::view::button_view*> play = program.buttons(dj::UI_play_pause, deck);
        if (load.isEmpty() || play.isEmpty()) {
            std::fprintf(stderr, "soak_bench: the skin has no LOAD or play button for deck %d\n", deck);
            return 1;
        }
        program.reports.clear();
        program.payloads.clear();
        program.click(load.first());
        if (!program.waitLoaded(deck)) {
            // What the window had when the load did not come: the chosen row, and the errors
            // the engine told it.
            std::fprintf(stderr, "soak_bench: track %d did not load (%d of %d rows chosen, %d engine errors)\n", i + 1,
                         int(table->selectionModel()->selectedRows().size()), table->model()->rowCount(),
                         int(program.errors.size()));
            for (const auto& error : program.errors)
                std::fprintf(stderr, "soak_bench: engine error on channel %d: %s\n", error.second, qPrintable(error.first));
            return 1;
        }
        program.click(play.first());
        for (int block = 0; block < playSeconds * 10; ++block) {
            program.renderMaster(4410);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        program.click(play.first());
        // The whole waveform is drawn before the next track.
        if (!kt::waitFor([&] { return program.reported(dj::AUDIO_peak_scan_finished, deck); }, 60000))
            std::fprintf(stderr, "soak_bench: the waveform scan of track %d did not finish\n", i + 1);
        kt::waitFor([] { return false; }, 200); // the window and the library catch up
        if ((i + 1) % 10 == 0 || i + 1 == tracks) {
            // What is read is what the program holds, not the working memory of the
            // library's analysis of the tracks loaded last (at the lowest priority, it may
            // lag behind on a busy machine).
            if (!kt::waitFor([] { return !dj::dbase::VPlaylistDatabase::getInstance()->analysisJobRunning(); }, 300000))
                std::fprintf(stderr, "soak_bench: the analysis of the loaded tracks does not end\n");
            kt::waitFor([] { return false; }, 1000);
            // The two readings that are compared are taken once the worker pools' idle
            // threads have ended (a pool ends a thread after 30 s without work), with what
            // each held for its jobs (its database connections among them): how many of them
            // live at a given moment depends on the machine's timing, not on the tracks.
            if (i + 1 == 10 || i + 1 == tracks)
                kt::waitFor([] { return false; }, kPoolExpiryMs);
            const Reading now = read();
            std::fprintf(stderr,
                         "soak_bench: after %d tracks: %.1f MB resident (anonymous %.1f, file %.1f, shared %.1f), "
                         "heap %.1f MB in use and %.1f MB free, covers %.1f MB, %d threads\n",
                         i + 1, now.resident.total, now.resident.anon, now.resident.file, now.resident.shmem, now.heap,
                         now.heapFree, now.covers, now.threads);
            afterAll = now;
            if (i + 1 == 10) {
                afterTen = now;
                // SOAK_SCREENSHOT=<file.png>: the screen as it is now, to see what the soak shows.
                if (qEnvironmentVariableIsSet("SOAK_SCREENSHOT"))
                    QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("SOAK_SCREENSHOT"));
            }
        }
    }
    const auto line = [prefix](const char* name, double value, const char* unit) {
        std::printf("%s_%s %.1f %s\n", prefix, name, value, unit);
    };
    line("rss_after_10_mb", afterTen.resident.total, "MB");
    line("rss_after_all_mb", afterAll.resident.total, "MB");
    line("growth_mb", afterAll.resident.total - afterTen.resident.total, "MB");
    line("own_growth_mb", afterAll.resident.own() - afterTen.resident.own(), "MB");
    line("shmem_growth_mb", afterAll.resident.shmem - afterTen.resident.shmem, "MB");
    line("heap_growth_mb", afterAll.heap - afterTen.heap, "MB");
    line("cover_cache_growth_mb", afterAll.covers - afterTen.covers, "MB");
    line("growth_beyond_cover_cache_mb",
         (afterAll.resident.total - afterTen.resident.total) - (afterAll.covers - afterTen.covers), "MB");
    std::printf("%s_rss_per_track_kb %.0f kB\n", prefix,
                (afterAll.resident.total - afterTen.resident.total) * 1024.0 / (tracks - 10));
    std::fflush(stdout);
    // SOAK_STOP_HERE: end without the program's teardown, so that a heap profiler sees
    // what the program held at this point.
    if (qEnvironmentVariableIsSet("SOAK_STOP_HERE")) {
        display.reset(); // the display server ends with the bench
        std::_Exit(0);
    }
    return 0;
}
