// Benchmarks of the sound core:
//   render_rt  two decks through deck mixers and splits into a master and a headphone
//              mixer, ten DSPs in the chains, 256-frame blocks on the manual clock:
//              multiple of real time on one core.
//   xruns_256  two decks with key lock on a JACK server (dummy driver) at a 256-frame
//              period for 60 s: underruns; then min_period, the smallest period with no
//              underrun in 30 s. The same without key lock (_plain) separates the
//              engine from the stretcher, and keylock_block_* give the cost of one
//              256-frame block of that graph on the manual clock.

#include "bench.h"

#include "sound/core/sound.h"
#include "sound/dsp/time_stretcher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <vector>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <time.h>

namespace {

using namespace snd;

double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A 440 Hz sine by rotation (cheap, so the figure is the engine's).
struct Sine {
    double c = std::cos(2 * M_PI * 440.0 / 44100.0), s = std::sin(2 * M_PI * 440.0 / 44100.0);
    double x = 0.3, y = 0;
    int n = 0;
    float next()
    {
        const double nx = x * c - y * s, ny = x * s + y * c;
        x = nx;
        y = ny;
        if (++n == 4096) { // keep the amplitude from drifting
            const double k = 0.3 / std::sqrt(x * x + y * y);
            x *= k;
            y *= k;
            n = 0;
        }
        return float(y);
    }
};

int sineProc(float* buf, int frames, void* user)
{
    auto* s = static_cast<Sine*>(user);
    for (int i = 0; i < frames; ++i)
        buf[2 * i] = buf[2 * i + 1] = s->next();
    return frames;
}

void gainDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    const float g = *static_cast<float*>(user);
    for (int i = 0; i < frames * channels; ++i)
        buf[i] *= g;
}

// The product's own chain members, in their plain form: a dry copy and the wet/dry
// mix around an effect bank, a one-pole tone filter and a peak meter.
struct DeckState {
    float dry[4096 * 2];
    float lp[2] = {0, 0};
    float peak = 0;
};
void dryCopyDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    std::copy(buf, buf + frames * channels, static_cast<DeckState*>(user)->dry);
}
void wetDryDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    const float* dry = static_cast<DeckState*>(user)->dry;
    for (int i = 0; i < frames * channels; ++i)
        buf[i] = 0.5f * buf[i] + 0.5f * dry[i];
}
void toneDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    auto* st = static_cast<DeckState*>(user);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2 && c < channels; ++c) {
            st->lp[c] += 0.2f * (buf[i * channels + c] - st->lp[c]);
            buf[i * channels + c] = st->lp[c];
        }
}
void meterDsp(Handle, Handle, float* buf, int frames, int channels, void* user)
{
    auto* st = static_cast<DeckState*>(user);
    float p = 0;
    for (int i = 0; i < frames * channels; ++i)
        p = std::max(p, std::fabs(buf[i]));
    st->peak = p;
}

// A deck: a user stream into a deck mixer with its chain, split to Master and Headphones.
struct Deck {
    Handle stream = 0, mixer = 0, toMaster = 0, toPhones = 0;
};

// Four DSPs on the deck (dry copy, bank effect or kill filter, wet/dry, gain) and a
// meter on its first split. With builtInFx the bank effect is three peaking EQ bands.
Deck buildDeck(StreamProc proc, void* user, Handle master, Handle phones, float* gain, DeckState* st,
               bool builtInFx)
{
    Deck d;
    d.stream = createStream(44100, 2, proc, user);
    d.mixer = createMixer(44100, 2);
    mixerAddSource(d.mixer, d.stream);
    addDsp(d.mixer, dryCopyDsp, st, 2001);
    if (builtInFx) {
        const float centres[] = {70, 800, 12000};
        for (float c : centres) {
            Handle fx = addFx(d.mixer, fx::Type::PeakEq, 2000);
            fx::PeakEqParams p;
            p.centreHz = c;
            p.bandwidthOct = 1.0f;
            p.gainDb = -6.0f;
            setFxParams(fx, p);
        }
    } else {
        addDsp(d.mixer, toneDsp, st, 2000);
    }
    addDsp(d.mixer, wetDryDsp, st, 1999);
    addDsp(d.mixer, gainDsp, gain, 10);
    d.toMaster = createSplit(d.mixer);
    d.toPhones = createSplit(d.mixer);
    addDsp(d.toMaster, meterDsp, st, -50000);
    const float mm[] = {1, 0, 0, 1, 0, 0, 0, 0};
    const float hm[] = {0, 0, 0, 0, 1, 0, 0, 1};
    mixerAddSource(master, d.toMaster, SourceMatrix);
    setSourceMatrix(d.toMaster, mm, 4, 2);
    mixerAddSource(phones, d.toPhones, SourceMatrix);
    setSourceMatrix(d.toPhones, hm, 4, 2);
    return d;
}

double renderOnce(bool builtInFx)
{
    InitOptions o;
    o.nullOnly = true;
    o.nullPaced = false;
    o.nullChannels = 4;
    if (!init(o))
        return 0;
    const int dev = nullOutputIndex();
    openOutputDevice(dev, 44100);
    Handle master = createOutputMixer(dev, 4), phones = createOutputMixer(dev, 4);
    float gain = 0.9f;
    Sine a, b;
    auto sa = std::make_unique<DeckState>(), sb = std::make_unique<DeckState>();
    buildDeck(sineProc, &a, master, phones, &gain, sa.get(), builtInFx);
    buildDeck(sineProc, &b, master, phones, &gain, sb.get(), builtInFx);
    // Master chain: the master volume and the limiter stage.
    addDsp(master, gainDsp, &gain, -10001);
    if (builtInFx)
        addFx(master, fx::Type::Compressor, -10002);
    play(master);
    play(phones);
    const int seconds = 60, block = 256;
    const int blocks = seconds * 44100 / block;
    const double t0 = threadCpuSeconds();
    for (int i = 0; i < blocks; ++i)
        renderNull(block);
    const double cpu = threadCpuSeconds() - t0;
    shutdown();
    return double(blocks) * block / 44100.0 / cpu;
}

void renderRt()
{
    // Eleven DSPs: four on each deck, a meter on each deck's master split and the master
    // volume (the engine's own cost).
    bench::figure("render_rt", renderOnce(false), "x");
    // The same graph with the built-in kill-filter bands and a compressor (adds the FX cost).
    bench::figure("render_rt_builtin_fx", renderOnce(true), "x");
}


// ---- xruns on a JACK server ------------------------------------------------------------------

// A JACK server with the dummy driver at `period` frames, under a name of its own.
class JackServer {
public:
    explicit JackServer(int period)
    {
        const QString jackd = QStandardPaths::findExecutable("jackd");
        if (jackd.isEmpty())
            return;
        const QString name = QString("kelvra-bench-%1-%2").arg(QCoreApplication::applicationPid()).arg(period);
        qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
        qputenv("JACK_NO_START_SERVER", "1");
        // Real-time scheduling when the machine allows it (a loaded machine starves a
        // server without it), else the plain scheduler.
        for (bool realtime : {true, false}) {
            QStringList args;
            if (!realtime)
                args << "--no-realtime";
            args << "-n" << name << "-d" << "dummy" << "-r" << "44100" << "-p" << QString::number(period);
            proc_.setProgram(jackd);
            proc_.setArguments(args);
            proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            proc_.setProcessChannelMode(QProcess::MergedChannels);
            proc_.start();
            if (!proc_.waitForStarted(5000))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (proc_.state() == QProcess::Running) {
                realtime_ = realtime;
                break;
            }
            proc_.waitForFinished(1000);
        }
        const QString lsp = QStandardPaths::findExecutable("jack_lsp");
        for (int i = 0; i < 50 && !up_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (proc_.state() != QProcess::Running)
                return;
            if (lsp.isEmpty()) {
                up_ = i > 10;
                continue;
            }
            QProcess p;
            p.start(lsp, {"-s", name});
            up_ = p.waitForFinished(3000) && p.exitCode() == 0;
        }
    }
    ~JackServer()
    {
        if (proc_.state() == QProcess::Running) {
            proc_.terminate();
            if (!proc_.waitForFinished(3000))
                proc_.kill();
            proc_.waitForFinished(3000);
        }
        qunsetenv("JACK_DEFAULT_SERVER");
    }
    bool up() const { return up_; }
    bool realtime() const { return realtime_; }
    QByteArray log()
    {
        log_ += proc_.readAll();
        return log_;
    }
    // Lines of the server's log that report an xrun.
    int xrunLines()
    {
        log_ += proc_.readAll();
        return int(log_.toLower().count("xrun"));
    }

private:
    QProcess proc_;
    QByteArray log_;
    bool up_ = false;
    bool realtime_ = false;
};

// A key-locked deck: a sine through the time stretcher at +6 % tempo, pitch kept, one
// 128-frame step per call as the deck's scratcher does.
struct KeyLockDeck {
    std::unique_ptr<dsp::TimeStretcher> ts;
    Sine sine;
    std::vector<float> inL, inR;
    float outL[128], outR[128];
    int pos = 128;
};

int keyLockProc(float* buf, int frames, void* user)
{
    auto* d = static_cast<KeyLockDeck*>(user);
    if (d->pos == 128) {
        const int need = d->ts->framesNeeded();
        for (int i = 0; i < need; ++i)
            d->inL[i] = d->inR[i] = d->sine.next();
        const float* in[2] = {d->inL.data(), d->inR.data()};
        float* out[2] = {d->outL, d->outR};
        if (d->ts->process(in, need, out) != 0)
            return 0;
        d->pos = 0;
    }
    const int n = std::min(frames, 128 - d->pos);
    for (int i = 0; i < n; ++i) {
        buf[2 * i] = d->outL[d->pos + i];
        buf[2 * i + 1] = d->outR[d->pos + i];
    }
    d->pos += n;
    return n;
}


// Two decks (key-locked or plain) with their chains, split into two output mixers.
struct KeyLockGraph {
    float gain = 0.9f;
    KeyLockDeck decks[2];
    DeckState states[2];
    void build(Handle master, Handle phones, bool keyLock)
    {
        for (int k = 0; k < 2; ++k) {
            dsp::TimeStretcher::create(decks[k].ts, 128, 2, 44100.f);
            float pitch = 1.0f;
            decks[k].ts->setStretchPitchQFactor(1.0f / 1.06f, pitch);
            const int most = decks[k].ts->maxFramesNeeded(0.1f, 1.0f);
            decks[k].inL.resize(size_t(most));
            decks[k].inR.resize(size_t(most));
            Handle s = keyLock ? createStream(44100, 2, keyLockProc, &decks[k])
                               : createStream(44100, 2, sineProc, &decks[k].sine);
            Handle mix = createMixer(44100, 2);
            mixerAddSource(mix, s);
            addDsp(mix, dryCopyDsp, &states[k], 2001);
            addDsp(mix, toneDsp, &states[k], 2000);
            addDsp(mix, wetDryDsp, &states[k], 1999);
            addDsp(mix, gainDsp, &gain, 10);
            mixerAddSource(master, createSplit(mix));
            mixerAddSource(phones, createSplit(mix));
        }
    }
};

// The same graph on the manual clock: mean and worst time of one 256-frame block.
void keyLockBlockCost()
{
    InitOptions o;
    o.nullOnly = true;
    o.nullPaced = false;
    o.nullChannels = 2;
    if (!init(o))
        return;
    const int dev = nullOutputIndex();
    openOutputDevice(dev, 44100);
    Handle master = createOutputMixer(dev, 2), phones = createOutputMixer(dev, 2);
    auto graph = std::make_unique<KeyLockGraph>();
    graph->build(master, phones, true);
    play(master);
    play(phones);
    double worst = 0, total = 0;
    int late = 0; // blocks that took longer than their own duration
    const int blocks = 60 * 44100 / 256;
    for (int i = 0; i < blocks; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        renderNull(256);
        const double dt = bench::secondsSince(t0);
        total += dt;
        if (i > 10)
            worst = std::max(worst, dt);
        if (dt > 256.0 / 44100.0)
            ++late;
    }
    shutdown();
    bench::figure("keylock_block_mean", total / blocks * 1000.0, "ms");
    bench::figure("keylock_block_worst", worst * 1000.0, "ms");
    bench::figure("keylock_blocks_late", double(late), "blocks");
}

// Plays two key-locked decks into a master and a headphone mixer on the JACK device for
// `seconds`; returns the blocks the engine could not fill in time (or -1 when no JACK
// device could be used). The xruns the server reported (its own lateness included) go
// to *serverXruns.
int64_t runOnJack(int period, int seconds, bool showLog = false, bool keyLock = true,
                  int64_t* serverXruns = nullptr)
{
    JackServer jack(period);
    if (!jack.up()) {
        std::fprintf(stderr, "the JACK server did not start: %s\n", jack.log().constData());
        return -1;
    }
    setConfig(Config::PeriodFrames, period);
    if (!init())
        return -1;
    int dev = 0;
    DeviceInfo info;
    for (int i = 1; i <= outputDeviceCount(); ++i)
        if (outputDeviceInfo(i, info) && info.id.rfind("JACK", 0) == 0)
            dev = i;
    if (showLog)
        std::fprintf(stderr, "JACK server %s real-time scheduling\n", jack.realtime() ? "with" : "without");
    int64_t result = -1;
    auto graph = std::make_unique<KeyLockGraph>(); // outlives the render thread (freed after shutdown)
    if (!dev)
        std::fprintf(stderr, "PortAudio shows no JACK device\n");
    else if (openOutputDevice(dev, 44100) != OpenResult::Opened)
        std::fprintf(stderr, "the JACK device did not open (error %d)\n", int(lastError()));
    else {
        Handle master = createOutputMixer(dev, 2), phones = createOutputMixer(dev, 2);
        graph->build(master, phones, keyLock);
        play(master);
        play(phones);
        std::this_thread::sleep_for(std::chrono::seconds(1)); // start-up is not counted
        DeviceStatus before, after;
        outputDeviceStatus(dev, before);
        const int logBefore = jack.xrunLines();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        outputDeviceStatus(dev, after);
        result = after.underruns - before.underruns;
        const int64_t server = std::max<int64_t>(after.driverXruns - before.driverXruns, jack.xrunLines() - logBefore);
        if (serverXruns)
            *serverXruns = server;
        if (showLog)
            std::fprintf(stderr, "engine underruns %lld, server xruns %lld\n", (long long)result, (long long)server);
    }
    shutdown();
    if (showLog)
        std::fprintf(stderr, "%s\n", jack.log().constData());
    setConfig(Config::PeriodFrames, 0);
    return result;
}

// The smallest period (of the powers of two from 16 to 4096) with no underrun in 30 s,
// searching down from 256 when 256 passed, else up from it; 0 when none passed.
int minPeriod(bool keyLock, bool passedAt256)
{
    int smallest = 0;
    if (passedAt256) {
        smallest = 256;
        for (int period = 128; period >= 16; period /= 2) {
            if (runOnJack(period, 30, false, keyLock) != 0)
                break;
            smallest = period;
        }
    } else {
        for (int period = 512; period <= 4096 && !smallest; period *= 2)
            if (runOnJack(period, 30, false, keyLock) == 0)
                smallest = period;
    }
    return smallest;
}

void xruns()
{
    keyLockBlockCost();
    int64_t server = 0;
    const int64_t keyLock = runOnJack(256, 60, false, true, &server);
    if (keyLock < 0) {
        std::fprintf(stderr, "xruns_256: no JACK server or device\n");
        return;
    }
    bench::figure("xruns_256", double(keyLock), "underruns");
    bench::figure("xruns_256_server", double(server), "xruns");
    const int64_t plain = runOnJack(256, 60, false, false, &server);
    bench::figure("xruns_256_plain", double(plain), "underruns");
    bench::figure("xruns_256_plain_server", double(server), "xruns");
    bench::figure("min_period", minPeriod(true, keyLock == 0), "frames");
    bench::figure("min_period_plain", minPeriod(false, plain == 0), "frames");
}

} // namespace

BENCH_SUITE("render_rt", renderRt);
BENCH_SUITE("xruns_256", xruns);
// sound_bench jack_play PERIOD SECONDS [plain]: one run (plain: no key lock), with the
// server's log on stderr.
BENCH_COMMAND("keylock_cost", [](const std::vector<std::string>&) {
    keyLockBlockCost();
    return 0;
});
BENCH_COMMAND("jack_play", [](const std::vector<std::string>& args) {
    const int period = args.size() > 0 ? std::atoi(args[0].c_str()) : 256;
    const int seconds = args.size() > 1 ? std::atoi(args[1].c_str()) : 10;
    const bool keyLock = !(args.size() > 2 && args[2] == "plain");
    const int64_t n = runOnJack(period, seconds, true, keyLock);
    if (n < 0)
        return 1;
    bench::figure("xruns_" + std::to_string(period), double(n), "underruns");
    return 0;
});
