// Figures of the track analysis, the waveform scan and the tag thread, on material made
// here: a 6-minute mix of drums and chords per format, steady loops at eight tempi, and
// grooves of the tempo table, 10,000 tagged MP3 files in a temporary library.
//
//   analysis_rt_<format>  decode, beats, key and loudness of the 6-minute track, × real time
//   bpm_within_2pct_without_hint  share of the grooves of the tempo table (hip-hop, house,
//                         breakbeat, drum and bass; several patterns and encoders) whose BPM,
//                         read without a hint, lies within 2 % of the tempo DJs count;
//                         bpm_read_<groove> is each reading
//   bpm_within_2pct       the same share over steady loops at eight tempi, with the tags'
//                         tempo as hint outside 90 to 150 BPM (and without, for comparison)
//   peak_scan_s           a 6-minute MP3 from the start of its scan to the complete waveform
//   tags_10k_s            10,000 files through the tag thread into the library's records
//   tags_gui_block_ms     the longest the GUI thread's event loop was held meanwhile
//
// Arguments pick the figures: "analysis", "tempo", "peaks", "tags" (all by default).

#include "bench.h"

#include "analysis_support.h"
#include "groove_support.h"

#include "app/Track.h"
#include "audio/BassDetectPeaksThread.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/workers/BassDetectBPMThread.h"
#include "testkit/testkit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cmath>

using namespace at;

namespace {

// Six minutes: a drum loop with a chord progression over it.
Audio sixMinutes()
{
    Audio mix = drumLoop(126, 360.0).audio;
    const Audio chords = chordProgression(3, true, 360.0);
    for (size_t i = 0; i < mix.data.size() && i < chords.data.size(); ++i)
        mix.data[i] = 0.6f * mix.data[i] + 0.5f * chords.data[i];
    return mix;
}

void analysisRealTime(Files& files, const Audio& track)
{
    const Encoder encoders[] = {Encoder::Wav16, Encoder::Mp3Lame, Encoder::OggVorbis, Encoder::M4aAac,
                                Encoder::Wma2, Encoder::AiffSox};
    for (Encoder e : encoders) {
        if (!canEncode(e))
            continue;
        const QString path = files.make(track, e, "six-" + nameOf(e));
        if (path.isEmpty())
            continue;
        QElapsedTimer clock;
        clock.start();
        const Analysis a = analyzeFile(path);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!a.finished)
            std::fprintf(stderr, "analysis of %s did not finish\n", qPrintable(path));
        bench::figure("analysis_rt_" + nameOf(e).replace('-', '_').toStdString(), 360.0 / seconds, "x");
    }
}

void tempoAccuracy(Files& files)
{
    // Grooves of every style DJs play (hip-hop with straight and swung hats, house,
    // breakbeat, drum and bass with a half-time feel), through several encoders, without
    // a hint: the tempo must come out as DJs count it, neither half nor double. Each
    // reading is printed.
    const std::vector<TempoCase> table = tempoTable();
    int made = 0, within = 0;
    for (const TempoCase& c : table) {
        if (!canEncode(c.encoder))
            continue;
        const QString name = QString::fromStdString(caseName(c));
        const QString path = files.make(groove(c.style, c.bpm, c.pattern, 30.0).audio, c.encoder, name);
        if (path.isEmpty()) {
            std::fprintf(stderr, "%s could not be made\n", qPrintable(name));
            continue;
        }
        ++made;
        const Analysis a = analyzeFile(path);
        const bool ok = a.haveBpm && std::fabs(a.bpm.bpm - c.bpm) <= c.bpm * 0.02;
        within += ok ? 1 : 0;
        bench::figure("bpm_read_" + name.toStdString(), a.haveBpm ? a.bpm.bpm : 0.0, "BPM");
        QFile::remove(path);
    }
    bench::figure("bpm_within_2pct_without_hint", made > 0 ? double(within) / made : 0.0, "share");

    // Steady loops over a wider range; outside 90 to 150 BPM they are half or double time
    // to the tracker without a hint, so those carry their tempo as the tags would.
    const double tempi[] = {70, 85, 100, 115, 128, 140, 160, 180};
    int hinted = 0, bare = 0;
    for (double bpm : tempi) {
        const QString path = files.make(drumLoop(bpm, 30.0).audio, Encoder::Mp3Lame, QString("loop%1").arg(bpm));
        auto ok = [bpm](const Analysis& a) { return a.haveBpm && std::fabs(a.bpm.bpm - bpm) <= bpm * 0.02; };
        const float hint = bpm < 90 || bpm > 150 ? float(bpm) : 0.f;
        const Analysis a = analyzeFile(path, hint);
        if (!ok(a))
            std::fprintf(stderr, "loop at %.0f BPM read as %.2f\n", bpm, a.bpm.bpm);
        hinted += ok(a) ? 1 : 0;
        const Analysis plain = hint > 0 ? analyzeFile(path) : a;
        if (!ok(plain))
            std::fprintf(stderr, "loop at %.0f BPM read without a hint as %.2f\n", bpm, plain.bpm.bpm);
        bare += ok(plain) ? 1 : 0;
    }
    bench::figure("bpm_within_2pct", double(hinted) / 8.0, "share");
    bench::figure("bpm_within_2pct_steady_loops_without_hint", double(bare) / 8.0, "share");
}

void peakScan(Files& files, const Audio& track)
{
    const QString path = files.make(track, Encoder::Mp3Lame, "six-scan");
    const int blocks = dj::audio::BassDetectPeaksThread::blockCount(360.0) + 2;
    QSharedPointer<float> peaks(new float[size_t(blocks) * 2](), std::default_delete<float[]>());
    QSharedPointer<float> mids(new float[size_t(blocks)](), std::default_delete<float[]>());
    QSharedPointer<unsigned int> colours(new unsigned int[size_t(blocks)](), std::default_delete<unsigned int[]>());
    dj::audio::BassDetectPeaksThread thread(path, 1, peaks, mids, colours, blocks);
    QElapsedTimer clock;
    clock.start();
    thread.start(QThread::LowestPriority);
    thread.wait();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!thread.hasData())
        std::fprintf(stderr, "the scan did not complete\n");
    bench::figure("peak_scan_s", seconds, "s");
}

void tagThread()
{
    kt::TempHome home;
    Files files;
    const QString base = files.make(drumLoop(120, 1.0).audio, Encoder::Mp3Lame, "base");
    QDir().mkpath(files.path("music"));
    QStringList paths;
    const int count = qEnvironmentVariableIntValue("KELVRA_BENCH_TAG_FILES") > 0
                          ? qEnvironmentVariableIntValue("KELVRA_BENCH_TAG_FILES")
                          : 10000;
    for (int i = 0; i < count; ++i) {
        const QString p = files.path(QString("music/track%1.mp3").arg(i, 5, 10, QChar('0')));
        QFile::copy(base, p);
        TagLib::MPEG::File f(QFile::encodeName(p).constData());
        TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);
        tag->setTitle(TagLib::String(QString("Title %1").arg(i).toUtf8().constData(), TagLib::String::UTF8));
        tag->setArtist(TagLib::String(QString("Artist %1").arg(i % 300).toUtf8().constData(), TagLib::String::UTF8));
        tag->setGenre("House");
        f.save();
        paths << QFileInfo(p).absoluteFilePath();
    }

    dj::dbase::VPlaylistDatabase* db = dj::dbase::VPlaylistDatabase::getInstance();
    db->LoadDatabase(db->mainRoot() + "KELVRA.db");
    std::vector<dj::dbase::TrackPtr> records;
    for (const QString& p : paths) {
        dj::dbase::TrackPtr t(new dj::dbase::Track(QFileInfo(p), false, false));
        db->m_allTracksInsert(p, t);
        records.push_back(t);
    }
    bool done = false;
    QObject::connect(db, qOverload<QString, bool>(&dj::dbase::VPlaylistDatabase::updateTracksTable), db, [&](const QString&, bool refresh) {
        if (refresh)
            done = true;
    });

    // The GUI thread's event loop beats every 5 ms; the longest gap between beats is how
    // long it was held.
    QElapsedTimer beat;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, beat.nsecsElapsed());
        beat.restart();
    });
    QElapsedTimer clock;
    clock.start();
    beat.start();
    ticker.start();
    db->ProcessTracks(paths, false);
    while (!done && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();
    int read = 0;
    for (const auto& t : records)
        read += t->tagsLoaded && t->columns[dj::dbase::Title].startsWith("Title ") ? 1 : 0;
    if (read != count)
        std::fprintf(stderr, "%d of %d records have their tags\n", read, count);
    bench::figure("tags_10k_s", seconds, "s");
    bench::figure("tags_gui_block_ms", longest / 1e6 - 5.0, "ms");
    db->WaitForSaves(120000);
    db->Cleanup(nullptr, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList wanted;
    for (int i = 1; i < argc; ++i)
        wanted << argv[i];
    auto want = [&](const char* name) { return wanted.isEmpty() || wanted.contains(name); };
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (wanted.size() == 2 && wanted[0] == "file") {
        // One file, for profiling: "analysis_bench file <path>".
        QElapsedTimer clock;
        clock.start();
        const Analysis a = analyzeFile(wanted[1]);
        bench::figure("analysis_s", clock.nsecsElapsed() / 1e9, "s");
        return a.finished ? 0 : 1;
    }
    Files files;
    const Audio track = sixMinutes();
    if (want("analysis"))
        analysisRealTime(files, track);
    if (want("tempo"))
        tempoAccuracy(files);
    if (want("peaks"))
        peakScan(files, track);
    if (want("tags"))
        tagThread();
    return 0;
}
