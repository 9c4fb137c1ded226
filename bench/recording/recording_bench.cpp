// Sampler, sequencer and recorder figures:
//   step_offset_ms   distance of a sequencer hit's onset at the output from its step's
//                    beat, mean and largest, 64 bars at 128 BPM on the paced null device
//                    with the real beat clock (the output's constant latency taken out)
//   record_overhead  render time of two playing sources into the Master output while the
//                    mix is recorded to WAV, over the same without recording
//   vorbis_rt        seconds of a 10-minute float WAV converted to Ogg Vorbis per second
//   sampler_rt       seconds of one deck's audio per second of work on one core: four
//                    looped voices stretched for a deck at 1.06 and four one-shots
// "recording_bench bars N" runs the sequencer figure over N bars instead of 64.

#include "app/app_settings.h"
#include "app/bus/sampler_reports.h"
#include "app/sysutils.h"
#include "audio/sampler/ArrangerDeck.h"
#include "audio/sampler/BassRecordStream.h"
#include "audio/sampler/BassSample3.h"
#include "audio/sampler/TempoProvider.h"
#include "audio/sampler/VorbisEncodeThread.h"
#include "audio/audio_mixer_records.h"
#include "bench.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 44100;

// Runs the main thread's event loop for at least ms milliseconds, sleeping between passes to leave
// the core to other threads; it can overrun by a few milliseconds.
void serve(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Music-like stereo: a hit every quarter second at changing levels, the channels apart.
std::vector<float> music(long long frames, long long from = 0)
{
    std::vector<float> out(size_t(frames) * 2);
    for (long long i = 0; i < frames; ++i) {
        // n is the position in the whole signal, not in this call, so chunks asked for in order
        // join without a seam; Player and vorbisRt depend on that.
        const long long n = from + i, in = n % 11025;
        // Hits 11025 frames apart, a quarter second at 44100 Hz, cycle through the levels 0.2,
        // 0.35, 0.5 and 0.65 and decay from there.
        const double x = (0.2 + 0.15 * double((n / 11025) % 4)) * std::exp(-double(in) / 900.0) * std::sin(double(in) * 0.02);
        // A repeatable noise burst between -0.1 and 0.1 that restarts 6025 frames after each hit,
        // where (n + 5000) % 11025 is 0. Even with the loudest hit the sum stays within 0.75, so
        // nothing clips.
        const double hat = double((n * 7919) % 97 - 48) / 480.0 * std::exp(-double((n + 5000) % 11025) / 300.0);
        out[size_t(2 * i)] = float(x + hat);
        out[size_t(2 * i + 1)] = float(0.6 * x - 0.8 * hat);
    }
    return out;
}

struct Player {
    long long at = 0;
    // The stream callback; user is a Player, which has to outlive its stream. It returns the full
    // count each time, so the source never ends.
    static int proc(float* buffer, int frames, void* user)
    {
        auto* p = static_cast<Player*>(user);
        const std::vector<float> m = music(frames, p->at);
        std::copy(m.begin(), m.end(), buffer);
        p->at += frames;
        return frames;
    }
};

// The null device open, a Master output mixer on channels 1-2 and a deck mixer in it.
struct Rig {
    int device = 0;
    dj::audio::AudioMixer master;
    snd::Handle deck = 0;
    Rig()
    {
        device = snd::nullOutputIndex();
        snd::openOutputDevice(device, kRate);
        master.stream = snd::createOutputMixer(device, 4);
        master.element.type = dj::audio::Master;
        master.element.channel = 0;
        master.setStereoMatrix(4, 0);
        deck = snd::createMixer(kRate, 2);
        snd::mixerAddSource(master.stream, deck, 0);
        snd::setSourceMatrix(deck, master.matrix.data(), 4, 2);
    }
    ~Rig()
    {
        snd::freeChannel(deck);
        snd::freeChannel(master.stream);
        snd::closeOutputDevice(device);
    }
};

void stepOffset(const QString& folder, int bars)
{
    const QString kick = folder + "/kick.wav", snare = folder + "/snare.wav";
    // The kick and the snare get their level on opposite channels, so the onset search below can
    // follow each alone.
    kt::writeTestWav(kick, kt::drumHit(3000, 0.9f, 0.0f), kRate, 2, true);
    kt::writeTestWav(snare, kt::drumHit(2500, 0.0f, 0.6f), kRate, 2, false);
    Rig rig;
    dj::audio::TempoProvider clock;
    dj::audio::ArrangerDeck seq;
    seq.init(10000, rig.deck, kRate);
    seq.openSample(kick, 0);
    seq.openSample(snare, 1);
    seq.setVolume(1.0f);
    for (int s : {0, 4, 8, 12})
        seq.toggleBeat(0, s);
    // Steps 13 and 14 are neighbours: 0.1172 s or about 5168 frames apart, so a snare has to die
    // away soon enough to leave 600 quiet frames before the next.
    for (int s : {2, 6, 10, 13, 14})
        seq.toggleBeat(1, s);
    seq.attachClock(&clock);
    const double beat = 60.0 / 128.0, step = beat / 4.0;
    clock.setBeatInfo(0, beat, kRate, 1.0);
    clock.setManualBeats(true);
    std::atomic<double> firstTick{-1.0};
    QObject::connect(&clock, &dj::audio::TempoProvider::beatSignal, &clock, [&](long long, double at) {
        double none = -1.0;
        // Succeeds only while the value is still -1, so later ticks leave the first time alone.
        // The direct connection runs this on whichever thread emits the signal, hence the atomic.
        firstTick.compare_exchange_strong(none, at);
    }, Qt::DirectConnection);

    // The Master output's first two channels, and the process clock at each block, kept
    // by a DSP in preallocated memory.
    const double seconds = bars * 4 * beat;
    struct Tap {
        std::vector<float> left, right;
        std::vector<double> blockTime;
        std::vector<long long> blockFrame;
        std::atomic<long long> frames{0};
        std::atomic<int> blocks{0};
        std::atomic<bool> on{false};
    } tap;
    // 64 bars are 120 s, so 123 s or 5424300 frames are reserved; the extra 3 s take in the
    // lead-in and the tail. The block arrays hold enough entries as long as blocks average 64
    // frames or more.
    const size_t capacity = size_t((seconds + 3.0) * kRate);
    tap.left.resize(capacity);
    tap.right.resize(capacity);
    tap.blockTime.resize(capacity / 64);
    tap.blockFrame.resize(capacity / 64);
    const snd::Handle dsp = snd::addDsp(
        rig.master.stream,
        [](snd::Handle, snd::Handle, float* buffer, int frames, int channels, void* user) {
            auto* t = static_cast<Tap*>(user);
            if (!t->on.load(std::memory_order_relaxed))
                return;
            const long long at = t->frames.load(std::memory_order_relaxed);
            const int block = t->blocks.load(std::memory_order_relaxed);
            // Once either store is full the block is dropped whole; the vectors must not grow
            // here, on the audio path.
            if (at + frames > (long long)t->left.size() || size_t(block) >= t->blockTime.size())
                return;
            t->blockTime[size_t(block)] = Sys::GetSeconds();
            t->blockFrame[size_t(block)] = at;
            for (int i = 0; i < frames; ++i) {
                t->left[size_t(at + i)] = buffer[i * channels];
                t->right[size_t(at + i)] = buffer[i * channels + 1];
            }
            // The counts are published after the samples they cover, so a reader that loads them
            // never counts a frame still being written.
            t->frames.store(at + frames, std::memory_order_release);
            t->blocks.store(block + 1, std::memory_order_release);
        },
        &tap, -1000000);
    snd::play(rig.master.stream);
    serve(300);
    tap.on.store(true);
    // 100 ms of output is kept before the clock starts, so the first hit has silence in front of
    // it.
    serve(100);
    clock.startBeats(false);
    // The sequencer is started while the clock stands still, so it is already playing when the
    // first tick comes.
    seq.playArranger(0);
    clock.startBeats(true);
    const double started = Sys::GetSeconds();
    while (Sys::GetSeconds() - started < seconds + 0.3)
        serve(100);
    clock.startBeats(false);
    seq.stopArranger();
    serve(100);
    tap.on.store(false);
    // Lets a block that had already passed the on test finish before the DSP goes and the arrays
    // are read.
    serve(50);
    snd::removeDsp(rig.master.stream, dsp);

    // Onsets (a channel above 0.02 after 600 quiet frames) on the process clock: the time
    // of the block they sound in plus their place in it.
    std::vector<double> onsets;
    const long long frames = tap.frames.load();
    const int blocks = tap.blocks.load();
    auto timeOf = [&](long long frame) {
        // The last block that starts at or before the frame. With blocks at 0, 512 and 1024, frame
        // 700 falls in block 1 and is 188 frames, 4.26 ms, after that block's time.
        const auto it = std::upper_bound(tap.blockFrame.begin(), tap.blockFrame.begin() + blocks, frame);
        const size_t b = size_t(std::max<long>(0, long(it - tap.blockFrame.begin()) - 1));
        return tap.blockTime[b] + double(frame - tap.blockFrame[b]) / kRate;
    };
    for (const std::vector<float>* ch : {&tap.left, &tap.right}) {
        long long quiet = 600;
        for (long long i = 0; i < frames; ++i) {
            if (std::fabs((*ch)[size_t(i)]) > 0.02f) {
                if (quiet >= 600)
                    onsets.push_back(timeOf(i));
                // Any loud sample restarts the count, so dips between the swings of one hit,
                // shorter than 600 frames or 13.6 ms, don't make a second onset.
                quiet = 0;
            } else {
                ++quiet;
            }
        }
    }
    std::sort(onsets.begin(), onsets.end());
    if (onsets.empty() || firstTick.load() < 0) {
        bench::figure("step_offset_ms", -1, "ms (no hits heard)");
        return;
    }
    // Each onset against its step's beat: the grid of steps from the clock's first tick
    // (plus the lead the hits are due after their tick).
    const double t0 = firstTick.load() + dj::audio::TempoProvider::kLeadSeconds;
    double sum = 0, largest = 0;
    for (double t : onsets) {
        // The nearest step is taken, so a distance is at most half a step, 58.6 ms. An onset 0.240
        // s after t0 is 2.048 steps, goes to step 2 at 0.2344 s and counts 5.6 ms.
        const double n = std::round((t - t0) / step);
        const double d = std::fabs(t - (t0 + n * step));
        sum += d;
        largest = std::max(largest, d);
    }
    const std::vector<double>& d = onsets;
    bench::figure("step_offset_ms", 1000.0 * sum / double(d.size()), "ms mean");
    bench::figure("step_offset_ms", 1000.0 * largest, "ms largest");
    bench::count("step_hits", onsets.size(), "hits");
}

double renderSeconds(long long frames)
{
    const auto t0 = std::chrono::steady_clock::now();
    // Renders whole blocks, so the last may run past frames: 60 s becomes 2584 blocks. It relies
    // on the unpaced null device, whose clock moves with renderNull.
    for (long long done = 0; done < frames; done += 1024) {
        snd::renderNull(1024);
        if ((done / 1024) % 64 == 0)
            QCoreApplication::processEvents();
    }
    return bench::secondsSince(t0);
}

void recordOverhead(const QString& folder)
{
    Rig rig;
    Player a, b;
    const snd::Handle deck1 = snd::createStream(kRate, 2, &Player::proc, &a);
    const snd::Handle deck2 = snd::createStream(kRate, 2, &Player::proc, &b);
    // Shifts the second source by 1320 frames past a whole hit, so the two decks' hits don't
    // coincide.
    b.at = 12345;
    snd::mixerAddSource(rig.deck, deck1, 0);
    snd::mixerAddSource(rig.deck, deck2, 0);
    snd::play(rig.master.stream);
    dj::cfg_record r;
    r.directory = folder;
    r.file_name = QStringLiteral("bench");
    r.format = 0;
    r.file_size = 4194303;
    dj::global_settings.setRecordSettings(r);
    const long long frames = 60LL * kRate;
    renderSeconds(kRate * 2); // warm
    double plain = 0, recording = 0;
    for (int round = 0; round < 3; ++round) {
        // Plain and recorded minutes alternate, so a drift in the machine's speed falls on both
        // sums alike; the ratio is taken over three minutes of each.
        plain += renderSeconds(frames);
        dj::audio::BassRecordStream recorder;
        recorder.SetMixer(&rig.master);
        if (!recorder.encodeStart()) {
            bench::figure("record_overhead", -1, "x (the recorder did not start)");
            return;
        }
        recording += renderSeconds(frames);
        recorder.encodeStop();
        // Gives the recorder up to about 10 s to finish after encodeStop, with events running,
        // before its files are removed.
        for (int i = 0; i < 200 && recorder.isRecording(); ++i)
            serve(50);
        for (const QString& f : recorder.recordedFiles())
            QFile::remove(f);
        recorder.close();
    }
    bench::figure("record_overhead", recording / plain, "x");
    snd::freeChannel(deck1);
    snd::freeChannel(deck2);
}

void vorbisRt(const QString& folder)
{
    const QString wav = folder + "/ten.wav";
    {
        const long long frames = 600LL * kRate;
        std::vector<float> all;
        // Ten minutes of stereo float take about 212 MB; the enclosing block frees them before the
        // conversion is timed.
        all.reserve(size_t(frames) * 2);
        for (long long at = 0; at < frames; at += kRate) {
            const std::vector<float> m = music(kRate, at);
            all.insert(all.end(), m.begin(), m.end());
        }
        if (!kt::writeTestWav(wav, all, kRate, 2, true)) {
            bench::figure("vorbis_rt", -1, "x (no WAV)");
            return;
        }
    }
    dj::audio::VorbisEncodeThread encoder;
    std::atomic<int> state{0};
    // The main thread blocks in wait() and runs no event loop, so a queued slot would not be
    // called in time; the direct one runs in the emitting thread.
    QObject::connect(&encoder, &dj::audio::VorbisEncodeThread::encode_progress, &encoder,
                     [&](dj::AUDIOEnum, int, QVariant v) {
                         const int s = v.value<dj::AudioEncodeData>().state;
                         // States below 2 are passed over; a final 2 counts as success and
                         // anything higher reports -1.
                         if (s >= 2)
                             state.store(s);
                     }, Qt::DirectConnection);
    encoder.init(wav, 5);
    const auto t0 = std::chrono::steady_clock::now();
    encoder.start();
    encoder.wait();
    const double took = bench::secondsSince(t0);
    bench::figure("vorbis_rt", state.load() == 2 ? 600.0 / took : -1, "x");
    QFile::remove(wav);
    QFile::remove(encoder.getEncPath());
}

void samplerRt(const QString& folder)
{
    const QString loop = folder + "/loop.wav", shot = folder + "/shot.wav";
    kt::writeTestWav(loop, music(long(1.9 * kRate)), kRate, 2, true);
    kt::writeTestWav(shot, music(kRate / 2, 777), kRate, 2, false);
    const snd::Handle deck = snd::createMixer(kRate, 2);
    std::vector<std::unique_ptr<dj::audio::BassSample3>> voices;
    dj::AUDIOBPMResults bpm;
    bpm.bpm = 120;
    for (int i = 0; i < 8; ++i) {
        auto s = std::make_unique<dj::audio::BassSample3>(i % 4 + 1, 1 + i / 4);
        s->mixerHandle = deck;
        s->open(i < 4 ? loop : shot, false);
        s->setBeatInfo(bpm);
        s->setStrechRatio(1.06f);
        s->setLoop(i < 4);
        s->play();
        voices.push_back(std::move(s));
    }
    std::vector<float> out(size_t(1024) * 2);
    const long long frames = 120LL * kRate;
    const auto t0 = std::chrono::steady_clock::now();
    for (long long done = 0; done < frames; done += 1024) {
        // Every 40 blocks, 0.93 s, the half-second one-shots are started again, since they would
        // otherwise be silent for most of the 120 s.
        if ((done / 1024) % 40 == 0)
            for (int i = 4; i < 8; ++i)
                {
                voices[size_t(i)]->restartSample();
                voices[size_t(i)]->play();
            }
        snd::getData(deck, out.data(), 1024);
    }
    bench::figure("sampler_rt", 120.0 / bench::secondsSince(t0), "x");
    voices.clear();
    snd::freeChannel(deck);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    int bars = 64;
    if (argc >= 3 && std::string(argv[1]) == "bars")
        bars = std::max(1, std::atoi(argv[2]));

    // The manual clock first: the recorder, the conversion and the voices.
    snd::InitOptions manual;
    manual.nullOnly = true;
    manual.nullPaced = false;
    manual.nullChannels = 4;
    if (!snd::init(manual))
        return 1;
    if (!qEnvironmentVariableIsSet("BENCH_STEPS_ONLY")) {
        recordOverhead(home.path());
        vorbisRt(home.path());
        samplerRt(home.path());
    }
    // The pacing is chosen at init, so the sound core is closed and opened again for the timed
    // part.
    snd::shutdown();

    // The paced null device for the sequencer's timing.
    snd::InitOptions paced = manual;
    paced.nullPaced = true;
    if (!snd::init(paced))
        return 1;
    stepOffset(home.path(), bars);
    snd::shutdown();
    return 0;
}
