// Output and input devices: PortAudio streams, the null devices (paced or manual
// clock), device identity from ALSA card ids, capture, and the device-list watcher.

#include "sound/core/engine.h"
#include "sound/core/timed_wait.h"
#include "sound/fx/silence.h"

#include <alsa/asoundlib.h>
#include <libudev.h>
#include <pa_jack.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include <climits>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

namespace snd {
namespace detail {

namespace {

constexpr int kStandardRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
// The longest a block waits for a control call that holds the device: a fraction of the
// shortest period where the device's callback renders itself, more where the block is
// rendered ahead of the device (or on the null device, whose clock waits for it).
constexpr auto kLockWaitInCallback = std::chrono::microseconds(1000);
constexpr auto kLockWaitAhead = std::chrono::microseconds(8000);

// ---- ALSA card identity ------------------------------------------------------------------

struct CardInfo {
    int number = -1;
    std::string id, longName, model;
};

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

int64_t monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Runs `call` on a thread of its own and waits for it at most kCloseBoundMs. False when it
// did not return in time: it is left to finish, or not, where it is.
bool runBounded(std::function<void()> call)
{
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    std::thread([done, call = std::move(call)] {
        call();
        std::lock_guard<std::mutex> g(done->m);
        done->done = true;
        done->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(done->m);
    return done->cv.wait_for(lock, std::chrono::milliseconds(kCloseBoundMs), [&] { return done->done; });
}

// The ids of the cards the kernel lists, in one read of one file: cheap enough to look
// every few seconds on machines whose udev sends nothing.
std::vector<std::string> cardIdsFromProc()
{
    std::vector<std::string> ids;
    std::ifstream f("/proc/asound/cards");
    std::string line;
    while (std::getline(f, line)) {
        const size_t open = line.find('['), close = line.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::string id = line.substr(open + 1, close - open - 1);
        while (!id.empty() && id.back() == ' ')
            id.pop_back();
        ids.push_back(id);
    }
    return ids;
}

std::string readLine(const std::string& path)
{
    std::ifstream f(path);
    std::string s;
    std::getline(f, s);
    return s;
}

std::vector<CardInfo> listCards()
{
    std::vector<CardInfo> cards;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        CardInfo c;
        c.number = card;
        char name[32];
        std::snprintf(name, sizeof name, "hw:%d", card);
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, name, 0) == 0) {
            snd_ctl_card_info_t* info;
            snd_ctl_card_info_alloca(&info);
            if (snd_ctl_card_info(ctl, info) == 0) {
                c.id = snd_ctl_card_info_get_id(info);
                c.longName = snd_ctl_card_info_get_longname(info);
            }
            snd_ctl_close(ctl);
        }
        const std::string dev = "/sys/class/sound/card" + std::to_string(card) + "/device/../";
        const std::string v = readLine(dev + "idVendor"), p = readLine(dev + "idProduct");
        if (!v.empty() && !p.empty())
            c.model = v + ":" + p;
        cards.push_back(c);
    }
    return cards;
}

std::string latin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = utf8[i];
        if (c < 0x80) {
            out += char(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            unsigned cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            out += cp < 0x100 ? char(cp) : '?';
            ++i;
        } else {
            out += '?';
            while (i + 1 < utf8.size() && (utf8[i + 1] & 0xC0) == 0x80)
                ++i;
        }
    }
    return out;
}

// ---- output devices -----------------------------------------------------------------------

struct OutSlot {
    MixerNode* mixer = nullptr;
    float curVol = 0;
    bool first = true;
    std::vector<float> buf;
};
struct OutList { std::vector<OutSlot*> items; };

struct OutputDevice {
    DeviceInfo info;
    int paIndex = -1;
    bool isNull = false;
    int storedRate = 0;

    // Open state (control side, under g_devMutex; `open` is also read, atomically, by the
    // output mixers' calls, which do not take g_devMutex).
    std::atomic<bool> open{false};
    // An output mixer was made on the device: the object lives until the layer shuts down,
    // for the calls that reach it through its mixers.
    bool attached = false;
    int rate = 0;
    int channels = 0;
    int period = 256;
    double latencyMs = 0;
    PaStream* pa = nullptr;
    std::thread paced;
    std::atomic<bool> run{false};
    std::atomic<bool> resting{false}; // the paced null device sleeps at rest

    // Shared with the render side.
    std::atomic<OutList*> outputs{nullptr};
    std::atomic<int> lockCount{0};
    std::atomic<bool> inBlock{false};
    std::atomic<bool> stalled{false};
    std::atomic<int64_t> underruns{0};
    std::atomic<int64_t> driverXruns{0};
    std::atomic<int64_t> heldBlocks{0};
    std::atomic<int64_t> lateBlocks{0};
    std::atomic<int64_t> lastCallbackNs{0};
    int64_t openedNs = 0;
    std::atomic<bool> present{true};
    // The stream stopped calling back while open: the device is gone for this session.
    std::atomic<bool> lost{false};
    // A close that did not return in time: the stream (and this object, its callback's
    // data) is left behind for good.
    bool abandoned = false;
    float curGlobal = 1.f;
    bool firstBlock = true;
    std::vector<float> mix;
    // Render side: frames in a row that came out exactly silent, and whether the last
    // block's graph could give nothing until a control call (see restsNow).
    int64_t silentFrames = 0;
    bool graphIdle = false;
    bool recording = false; // an encoder taps a playing mixer

    // Render-ahead buffer of a hardware device: a feeder thread renders into it, the
    // device callback only copies out (empty: the callback renders). Each callback that
    // takes frames out wakes the feeder, which renders what is free in whole update
    // periods: when it is asked, the buffer still holds its length less a period, so a
    // feeder held up (a busy machine, a slow block) has that long before the device runs
    // short. The buffer's length sets the latency.
    std::vector<float> ahead;
    int64_t aheadCap = 0;
    int aheadChunk = 0; // an update period, the feeder's unit
    int aheadRun = 0;   // the most the feeder renders in one go: every whole period the buffer holds
    std::atomic<bool> aheadWakePending{false};
    // The real-time priority of the device's callback thread, as its first call found it
    // (0: not known yet or not real-time). The feeder runs just below it, so that a wake
    // of the feeder never preempts the callback before it has handed its block over.
    std::atomic<int> callbackPriority{0};
    bool callbackSeen = false; // callback thread only
    std::atomic<int64_t> aheadWrite{0}, aheadRead{0};
    sem_t aheadSem;
    std::thread feeder;

    // Capture of the rendered output (null device).
    std::vector<float> cap;
    std::atomic<int64_t> capWrite{0}, capRead{0};
    std::atomic<int64_t> capFrames{0};

    ~OutputDevice()
    {
        if (OutList* l = outputs.load()) {
            for (OutSlot* s : l->items)
                delete s;
            delete l;
        }
    }
    // False when the device rendered nothing new (locked or unplugged): silence, nothing moved.
    // `again`: the caller renders the block again when another thread's lock kept it back
    // (the manual clock).
    bool render(float* out, int frames, bool again = false);
    // Whether a block that rendered nothing comes again: another thread holds the lock and
    // the device is there.
    bool blockComesAgain() const;
    void renderChunk(float* out, int frames);
    void keep(const float* out, int frames);
};

std::mutex g_devMutex; // control side of the device list
std::vector<std::unique_ptr<OutputDevice>> g_outputs; // index i+1
std::vector<std::unique_ptr<OutputDevice>> g_retiredDevices;
std::vector<DeviceInfo> g_inputs;
std::vector<int> g_inputPa;
InitOptions g_options;
bool g_paUp = false;
// A PortAudio call was left behind on a thread of its own: PortAudio is not terminated or
// started again in this process.
std::atomic<bool> g_paStuck{false};
std::string g_clientName; // PortAudio keeps the pointer
int g_eventFd = -1;
int64_t g_lastCardLookNs = 0;
constexpr int64_t kCardLookNs = 3000000000LL;
// An open stream that has not called back for this long is lost.
constexpr int64_t kLostAfterNs = 2000000000LL;
udev* g_udev = nullptr;
udev_monitor* g_monitor = nullptr;
std::string g_nullInputFile;
std::vector<std::string> g_lastCards;

// The paced null device sleeps at rest: when, for longer than any tail the output stages
// can hold (the longest delay line is 8 s), it has given exact silence and nothing that
// plays on it can give sound without a control call. Every such call bumps the
// generation and wakes it; its next block comes at once.
constexpr double kNullRestSeconds = 10.0;
constexpr double kNullRestBlockSeconds = 0.2;
std::atomic<uint32_t> g_renderGen{0};
std::atomic<int> g_sleepers{0};     // paced devices asleep (or about to be) at rest
std::atomic<int> g_periodHolds{0};  // callers that keep the paced null device in its periods

// Waits while `word` holds `value`, until a wake or the absolute CLOCK_MONOTONIC time
// `until` (none: no end). False when the time came.
bool futexWait(std::atomic<uint32_t>& word, uint32_t value, const timespec* until)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    const long r = syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, value, until,
                           nullptr, FUTEX_BITSET_MATCH_ANY);
    return !(r != 0 && errno == ETIMEDOUT);
}
void futexWakeAll(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
// Set while this thread renders a block: a control call made from the render side
// (a DSP, a stream procedure, a sync) needs no wake, and must make no system call.
thread_local bool t_rendering = false;
// Device locks the calling thread holds: the manual clock renders its own lock's silence.
thread_local int t_locksHeld = 0;
bool OutputDevice::blockComesAgain() const { return t_locksHeld == 0 && present.load(); }
struct RenderingScope {
    bool was = t_rendering;
    RenderingScope() { t_rendering = true; }
    ~RenderingScope() { t_rendering = was; }
};

OutputDevice* outputAt(int index)
{
    if (index < 1 || index > int(g_outputs.size()))
        return nullptr;
    return g_outputs[size_t(index) - 1].get();
}

void OutputDevice::renderChunk(float* out, int frames)
{
    const int ch = channels;
    std::memset(out, 0, sizeof(float) * size_t(frames) * ch);
    OutList* list = outputs.load(std::memory_order_acquire);
    const float target = streamVolume();
    const float g0 = firstBlock ? target : curGlobal;
    firstBlock = false;
    // While every mixer so far gave silence, the output is still all +0.0, and a silent
    // mixer at finite gains adds nothing to it.
    bool outZero = fx::silenceShortcuts();
    if (list) {
        for (OutSlot* s : list->items) {
            MixerNode* m = s->mixer;
            if (m->playState.load(std::memory_order_acquire) != int(Active::Playing))
                continue;
            const int got = pull(m, s->buf.data(), frames);
            if (got <= 0)
                continue;
            const float v1 = m->volume.load(std::memory_order_relaxed);
            const float v0 = s->first ? v1 : s->curVol;
            s->first = false;
            s->curVol = v1;
            const int mc = std::min(m->channels, ch);
            if (outZero && std::isfinite(v0) && std::isfinite(v1) && std::isfinite(g0) && std::isfinite(target)
                && fx::isSilent(s->buf.data(), size_t(got) * size_t(m->channels)))
                continue;
            outZero = false;
            if (v0 == v1 && g0 == target) {
                const float g = v1 * target;
                if (mc == ch && m->channels == ch) {
                    const size_t n = size_t(got) * ch;
                    for (size_t i = 0; i < n; ++i)
                        out[i] += g * s->buf[i];
                } else {
                    for (int i = 0; i < got; ++i)
                        for (int c = 0; c < mc; ++c)
                            out[size_t(i) * ch + c] += g * s->buf[size_t(i) * m->channels + c];
                }
                continue;
            }
            for (int i = 0; i < got; ++i) {
                const float t = float(i + 1) / float(got);
                const float g = (v0 + (v1 - v0) * t) * (g0 + (target - g0) * t);
                for (int c = 0; c < mc; ++c)
                    out[size_t(i) * ch + c] += g * s->buf[size_t(i) * m->channels + c];
            }
        }
    }
    curGlobal = target;
    // Rest bookkeeping (only the null device rests; a hardware callback keeps its period):
    // an exactly silent block from a graph that can give nothing now.
    if (isNull) {
        bool idle = true, tapped = false;
        if (list)
            for (OutSlot* s : list->items) {
                MixerNode* m = s->mixer;
                if (m->playState.load(std::memory_order_acquire) != int(Active::Playing))
                    continue;
                const TapList* taps = m->taps.load(std::memory_order_acquire);
                if (taps && !taps->items.empty()) { // a stopped recording leaves an empty list
                    tapped = true;
                    break;
                }
                if (idle && !m->idle())
                    idle = false;
            }
        graphIdle = idle && !tapped;
        recording = tapped;
        bool silent = outZero;
        if (!silent) {
            silent = true;
            const size_t values = size_t(frames) * ch;
            for (size_t i = 0; i < values; ++i)
                if (out[i] != 0.f) {
                    silent = false;
                    break;
                }
        }
        silentFrames = silent ? silentFrames + frames : 0;
    }
    keep(out, frames);
}

void OutputDevice::keep(const float* out, int frames)
{
    // Keep the rendered output for tests, dropping what does not fit.
    if (cap.empty())
        return;
    const int ch = channels;
    const int64_t capacity = int64_t(cap.size()) / ch;
    int64_t w = capWrite.load(std::memory_order_relaxed);
    const int64_t r = capRead.load(std::memory_order_acquire);
    const int64_t n = std::min<int64_t>(frames, capacity - (w - r));
    for (int64_t i = 0; i < n; ++i)
        std::memcpy(&cap[size_t((w + i) % capacity) * ch], out + size_t(i) * ch, sizeof(float) * ch);
    capWrite.store(w + n, std::memory_order_release);
}

bool OutputDevice::render(float* out, int frames, bool again)
{
    RenderingScope rendering;
    // A call that takes longer than the audio it makes is counted, whatever kept it.
    struct Timed {
        OutputDevice* d;
        int frames;
        int64_t t0 = monotonicNs();
        ~Timed()
        {
            if ((monotonicNs() - t0) * d->rate > int64_t(frames) * 1000000000LL)
                d->lateBlocks.fetch_add(1, std::memory_order_relaxed);
        }
    } timed{this, frames};
    if (lockCount.load(std::memory_order_seq_cst) > 0) {
        // A control call holds the device for a few changes that must take effect in the
        // same block (splits started or paused together); it lets go after a handful of
        // flag writes. Wait for that, outside the block and its read section, rather than
        // put out a block of silence, which every other source on the device would have
        // as a gap. Bounded: a holder that keeps it longer gets silence.
        const bool inCallback = !isNull && ahead.empty();
        const auto until = std::chrono::steady_clock::now() + (inCallback ? kLockWaitInCallback : kLockWaitAhead);
        while (lockCount.load(std::memory_order_seq_cst) > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    ReadSection rs;
    inBlock.store(true, std::memory_order_seq_cst);
    if (lockCount.load(std::memory_order_seq_cst) > 0 || !present.load(std::memory_order_relaxed)) {
        inBlock.store(false, std::memory_order_release);
        if (present.load(std::memory_order_relaxed))
            heldBlocks.fetch_add(1, std::memory_order_relaxed);
        std::memset(out, 0, sizeof(float) * size_t(frames) * channels);
        // A block the manual clock renders again once the lock is let go is not kept:
        // the capture holds what the graph put out, once.
        if (!(again && blockComesAgain()))
            keep(out, frames);
        return false;
    }
    int done = 0;
    while (done < frames) {
        const int n = std::min(frames - done, kMaxBlock);
        renderChunk(out + size_t(done) * channels, n);
        done += n;
    }
    inBlock.store(false, std::memory_order_release);
    return true;
}

int paOutputCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                     PaStreamCallbackFlags status, void* user)
{
    auto* d = static_cast<OutputDevice*>(user);
    auto* out = static_cast<float*>(output);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    d->lastCallbackNs.store(int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec, std::memory_order_relaxed);
    const bool driverLate = (status & paOutputUnderflow) != 0;
    if (driverLate)
        d->driverXruns.fetch_add(1, std::memory_order_relaxed);
    bool under = false;
    if (d->ahead.empty()) {
        d->render(out, int(frames));
    } else {
        if (!d->callbackSeen) {
            d->callbackSeen = true;
            int policy = 0;
            sched_param sp{};
            if (pthread_getschedparam(pthread_self(), &policy, &sp) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR))
                d->callbackPriority.store(sp.sched_priority, std::memory_order_relaxed);
        }
        const int ch = d->channels;
        const int64_t r = d->aheadRead.load(std::memory_order_relaxed);
        const int64_t w = d->aheadWrite.load(std::memory_order_acquire);
        const int64_t n = std::min<int64_t>(int64_t(frames), w - r);
        for (int64_t done = 0; done < n;) {
            const int64_t at = (r + done) % d->aheadCap;
            const int64_t run = std::min(n - done, d->aheadCap - at);
            std::memcpy(out + size_t(done) * ch, &d->ahead[size_t(at) * ch], sizeof(float) * ch * size_t(run));
            done += run;
        }
        if (n < int64_t(frames)) {
            std::memset(out + size_t(n) * ch, 0, sizeof(float) * ch * size_t(int64_t(frames) - n));
            under = true;
        }
        // The room is published before the wake is asked, the feeder clears its wake before
        // it reads the room: either this sees the wake cleared and posts, or the feeder sees
        // the room.
        d->aheadRead.store(r + n, std::memory_order_seq_cst);
        // Wakes the feeder for the room this block freed (async-signal-safe, never blocks;
        // one post until the feeder has looked again).
        if (n > 0 && !d->aheadWakePending.exchange(true, std::memory_order_seq_cst))
            sem_post(&d->aheadSem);
    }
    if (under)
        d->underruns.fetch_add(1, std::memory_order_relaxed);
    const bool stall = under || driverLate;
    if (stall != d->stalled.load(std::memory_order_relaxed)) {
        d->stalled.store(stall, std::memory_order_relaxed);
        postEvent(EventType::Stall, d->info.index, stall ? 1 : 0);
    }
    return paContinue;
}

// Keeps the render-ahead buffer full: woken by each device block, renders what is free in
// whole update periods.
void feederLoop(OutputDevice* d)
{
    pthread_setname_np(pthread_self(), "sound render");
    sched_param sp{};
    int priority = std::max(1, sched_get_priority_max(SCHED_FIFO) - 10);
    sp.sched_priority = priority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp); // best effort: needs the right to
    const int ch = d->channels, chunk = d->aheadChunk, most = d->aheadRun;
    std::vector<float> buf(size_t(most) * ch);
    while (d->run.load(std::memory_order_relaxed)) {
        // Cleared before the room is read: a block taken out after this posts again.
        d->aheadWakePending.store(false, std::memory_order_seq_cst);
        // Below the device's callback thread once it is known (a sound server's client
        // thread runs at a low real-time priority): the callback posts the wake and must
        // finish its cycle before the renderer takes the processor.
        const int below = d->callbackPriority.load(std::memory_order_relaxed) - 1;
        if (below >= 1 && below < priority) {
            priority = below;
            sp.sched_priority = priority;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
        }
        const int64_t w = d->aheadWrite.load(std::memory_order_relaxed);
        const int64_t r = d->aheadRead.load(std::memory_order_seq_cst);
        const int frames = int(std::min<int64_t>((d->aheadCap - (w - r)) / chunk * chunk, most));
        if (frames > 0) {
            d->render(buf.data(), frames);
            for (int done = 0; done < frames;) {
                const int64_t at = (w + done) % d->aheadCap;
                const int run = int(std::min<int64_t>(frames - done, d->aheadCap - at));
                std::memcpy(&d->ahead[size_t(at) * ch], buf.data() + size_t(done) * ch, sizeof(float) * ch * run);
                done += run;
            }
            d->aheadWrite.store(w + frames, std::memory_order_release);
            continue;
        }
        semWaitAtMost(&d->aheadSem, 20);
    }
}

void pacedLoop(OutputDevice* d)
{
    sched_param sp{};
    sp.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) - 10);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp); // best effort, as for a device
    // At rest the device wakes for long blocks: the whole graph is still pulled for every
    // period, as many in a row as make about kNullRestBlockSeconds, and a control call
    // wakes the device out of such a block at once.
    const int restBlock = std::max(d->period, int(kNullRestBlockSeconds * d->rate) / d->period * d->period);
    std::vector<float> buf(size_t(restBlock) * d->channels);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int64_t clockFrames = 0; // rendered since `start`
    const double restSeconds = g_options.nullRestSeconds > 0 ? g_options.nullRestSeconds : kNullRestSeconds;
    const int64_t restFrames = int64_t(restSeconds * d->rate);
    bool longBlocks = false;
    while (d->run.load(std::memory_order_relaxed)) {
        const bool present = d->present.load(std::memory_order_relaxed);
        if (present != !d->stalled.load(std::memory_order_relaxed)) {
            d->stalled.store(!present, std::memory_order_relaxed);
            postEvent(EventType::Stall, d->info.index, present ? 0 : 1);
        }
        // Read before the block: a change published during it keeps the device awake.
        const uint32_t gen = g_renderGen.load(std::memory_order_seq_cst);
        // A long block is the periods' blocks one after the other: the graph sees the
        // blocks it sees awake, and their buffers stay in the cache.
        const int frames = longBlocks ? restBlock : d->period;
        for (int done = 0; done < frames; done += d->period)
            d->render(buf.data() + size_t(done) * d->channels, d->period);
        const bool quiet = present && d->lockCount.load() == 0 && d->silentFrames >= restFrames && d->cap.empty()
                           && !d->recording && g_periodHolds.load(std::memory_order_relaxed) == 0;
        if (quiet && d->graphIdle) {
            // At rest: asleep until a control call or the close; the clock starts afresh.
            // Counted as a sleeper before the generation is read again: a waker bumps
            // the generation before it reads the count, so one of the two sees the other.
            g_sleepers.fetch_add(1, std::memory_order_seq_cst);
            d->resting.store(true, std::memory_order_relaxed);
            while (g_renderGen.load(std::memory_order_seq_cst) == gen && d->run.load())
                futexWait(g_renderGen, gen, nullptr);
            d->resting.store(false, std::memory_order_relaxed);
            g_sleepers.fetch_sub(1, std::memory_order_seq_cst);
            clock_gettime(CLOCK_MONOTONIC, &start);
            clockFrames = 0;
            longBlocks = false;
            continue;
        }
        clockFrames += frames;
        timespec next = start;
        const int64_t ns = clockFrames * 1000000000LL / d->rate;
        next.tv_sec += time_t(ns / 1000000000LL);
        next.tv_nsec += long(ns % 1000000000LL);
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double behind = double(now.tv_sec - next.tv_sec) + double(now.tv_nsec - next.tv_nsec) * 1e-9;
        if (behind > 0)
            d->underruns.fetch_add(1, std::memory_order_relaxed);
        if (behind > 0.2) {
            start = now; // fell far behind (debugger, suspended machine): start afresh
            clockFrames = 0;
            continue;
        }
        longBlocks = quiet;
        if (!longBlocks) {
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            continue;
        }
        // A long block: until it is due, or a control call; then the clock starts afresh
        // and the device keeps its short periods until it has been quiet that long again.
        g_sleepers.fetch_add(1, std::memory_order_seq_cst);
        bool woken = false;
        while (d->run.load()) {
            if (g_renderGen.load(std::memory_order_seq_cst) != gen) {
                woken = true;
                break;
            }
            if (!futexWait(g_renderGen, gen, &next))
                break; // due
        }
        g_sleepers.fetch_sub(1, std::memory_order_seq_cst);
        if (woken) {
            clock_gettime(CLOCK_MONOTONIC, &start);
            clockFrames = 0;
            d->silentFrames = 0;
            longBlocks = false;
        }
    }
}

// Devices whose stream was left behind stay allocated: their callback may still run.
void keepAbandoned(std::vector<std::unique_ptr<OutputDevice>>& devices)
{
    for (auto& d : devices)
        if (d && d->abandoned)
            (void)d.release();
}

void buildDeviceList()
{
    // Output devices that are open keep their objects (their render threads use them).
    std::vector<std::unique_ptr<OutputDevice>> old;
    old.swap(g_outputs);
    g_inputs.clear();
    g_inputPa.clear();
    const auto cards = listCards();
    bool haveDefault = false;
    if (g_paUp) {
        const int count = Pa_GetDeviceCount();
        const PaDeviceIndex defOut = Pa_GetDefaultOutputDevice();
        const PaDeviceIndex defIn = Pa_GetDefaultInputDevice();
        static const std::regex hw(R"(\(hw:(\d+),(\d+)\))");
        for (int i = 0; i < count; ++i) {
            const PaDeviceInfo* pi = Pa_GetDeviceInfo(i);
            if (!pi)
                continue;
            const PaHostApiInfo* host = Pa_GetHostApiInfo(pi->hostApi);
            DeviceInfo di;
            di.name = pi->name ? pi->name : "";
            di.plainName = latin1(di.name);
            di.defaultRate = int(pi->defaultSampleRate);
            std::smatch m;
            if (std::regex_search(di.name, m, hw)) {
                di.card = std::stoi(m[1]);
                for (const auto& c : cards)
                    if (c.number == di.card) {
                        di.id = "alsa:" + c.id + ":" + m[2].str();
                        di.model = c.model;
                    }
            }
            if (di.id.empty())
                di.id = std::string(host && host->name ? host->name : "pa") + ":" + di.name;
            if (pi->maxOutputChannels > 0) {
                auto d = std::make_unique<OutputDevice>();
                d->info = di;
                d->info.channels = std::min(pi->maxOutputChannels, 32);
                d->info.isDefault = i == defOut;
                haveDefault = haveDefault || d->info.isDefault;
                d->paIndex = i;
                g_outputs.push_back(std::move(d));
            }
            if (pi->maxInputChannels > 0) {
                DeviceInfo in = di;
                in.channels = std::min(pi->maxInputChannels, 32);
                in.isDefault = i == defIn;
                g_inputs.push_back(in);
                g_inputPa.push_back(i);
            }
        }
    }
    // The null output comes last; it is the default when nothing else is.
    std::unique_ptr<OutputDevice> nd;
    for (auto& d : old)
        if (d && d->isNull)
            nd = std::move(d);
    if (!nd) {
        nd = std::make_unique<OutputDevice>();
        nd->isNull = true;
        nd->info.name = "Null output";
        nd->info.plainName = nd->info.name;
        nd->info.id = "null";
        nd->info.isNull = true;
        nd->info.channels = std::clamp(g_options.nullChannels, 1, 32);
        nd->info.defaultRate = 44100;
    }
    nd->info.isDefault = !haveDefault;
    g_outputs.push_back(std::move(nd));
    // Keep open devices alive even if they vanished from the list.
    for (auto& d : old) {
        if (d && d->open) {
            bool kept = false;
            for (auto& n : g_outputs)
                if (n->info.id == d->info.id && !n->open && !kept) {
                    n = std::move(d);
                    kept = true;
                    break;
                }
            if (!kept && d)
                g_retiredDevices.push_back(std::move(d));
        } else if (d && d->attached) {
            // Closed, but its mixers' calls may still reach it: kept, without its buffers.
            std::vector<float>().swap(d->mix);
            std::vector<float>().swap(d->cap);
            g_retiredDevices.push_back(std::move(d));
        }
    }
    for (size_t i = 0; i < g_outputs.size(); ++i)
        g_outputs[i]->info.index = int(i) + 1;

    DeviceInfo ni;
    ni.name = "Null input";
    ni.plainName = ni.name;
    ni.id = "null-input";
    ni.isNull = true;
    ni.channels = 2;
    ni.isDefault = g_inputs.empty() || std::none_of(g_inputs.begin(), g_inputs.end(),
                                                    [](const DeviceInfo& d) { return d.isDefault; });
    g_inputs.push_back(ni);
    g_inputPa.push_back(-1);
    for (size_t i = 0; i < g_inputs.size(); ++i)
        g_inputs[i].index = int(i);

    g_lastCards.clear();
    for (const auto& c : cards)
        g_lastCards.push_back(c.id);
    keepAbandoned(old);
}

bool anyOpenLocked()
{
    return std::any_of(g_outputs.begin(), g_outputs.end(), [](const auto& d) { return d->open.load(); });
}

void closeDeviceLocked(OutputDevice* d)
{
    if (!d->open)
        return;
    if (d->pa) {
        // A sound server that went away may never answer a stop or a close (it waits for
        // a callback that does not come): the stream is closed on a thread of its own and
        // left there when that does not return in time.
        PaStream* pa = d->pa;
        d->pa = nullptr;
        if (!runBounded([pa] {
                Pa_StopStream(pa);
                Pa_CloseStream(pa);
            })) {
            d->abandoned = true;
            g_paStuck = true;
        }
    }
    if (d->feeder.joinable()) {
        d->run = false;
        sem_post(&d->aheadSem);
        d->feeder.join();
        sem_destroy(&d->aheadSem);
    }
    d->ahead.clear();
    if (d->paced.joinable()) {
        d->run = false;
        wakeRenderers();
        d->paced.join();
    }
    d->open = false;
}

} // namespace

// ---- hooks for the engine ------------------------------------------------------------------

bool devicesInit(const InitOptions& o)
{
    std::lock_guard<std::mutex> lock(g_devMutex);
    g_options = o;
    const char* env = std::getenv("KELVRA_AUDIO_DEVICE");
    if (env && std::string(env) == "null")
        g_options.nullOnly = true;
    snd_lib_error_set_handler(quietAlsa);
    ::setenv("JACK_NO_START_SERVER", "1", 0);
    // Named after the program on a sound server; JACK refuses ':' in a client name.
    g_clientName = g_options.clientName.empty() ? std::string(program_invocation_short_name) : g_options.clientName;
    std::replace(g_clientName.begin(), g_clientName.end(), ':', '-');
    PaJack_SetClientName(g_clientName.c_str());
    g_paUp = false;
    // Once a PortAudio call was left behind, PortAudio is not used again in this process.
    if (!g_options.nullOnly && !g_paStuck)
        g_paUp = Pa_Initialize() == paNoError;
    g_outputs.clear();
    buildDeviceList();
    g_lastCardLookNs = monotonicNs();
    g_eventFd = g_options.deviceEventFd;
    if (g_eventFd >= 0) {
        ::fcntl(g_eventFd, F_SETFL, ::fcntl(g_eventFd, F_GETFL) | O_NONBLOCK);
        return true;
    }
    g_udev = udev_new();
    if (g_udev) {
        g_monitor = udev_monitor_new_from_netlink(g_udev, "udev");
        if (g_monitor) {
            udev_monitor_filter_add_match_subsystem_devtype(g_monitor, "sound", nullptr);
            if (udev_monitor_enable_receiving(g_monitor) < 0) {
                udev_monitor_unref(g_monitor);
                g_monitor = nullptr;
            }
        }
    }
    return true;
}

void devicesShutdown()
{
    std::lock_guard<std::mutex> lock(g_devMutex);
    for (auto& d : g_outputs)
        closeDeviceLocked(d.get());
    for (auto& d : g_retiredDevices)
        closeDeviceLocked(d.get());
    // A host shutdown waits on a dead server as a close does; never under a close left behind.
    if (g_paUp && !g_paStuck && !runBounded([] { Pa_Terminate(); }))
        g_paStuck = true;
    g_paUp = false;
    keepAbandoned(g_outputs);
    keepAbandoned(g_retiredDevices);
    g_eventFd = -1;
    if (g_monitor)
        udev_monitor_unref(g_monitor);
    if (g_udev)
        udev_unref(g_udev);
    g_monitor = nullptr;
    g_udev = nullptr;
    g_outputs.clear(); // the notifier has stopped rendering nothing; no render thread is left
    g_retiredDevices.clear();
    g_inputs.clear();
}

int devicesWatchFd()
{
    if (g_eventFd >= 0)
        return g_eventFd;
    return g_monitor ? udev_monitor_get_fd(g_monitor) : -1;
}

namespace {

// Open streams that stopped calling back are lost; one that calls back again is back.
// Returns whether any changed.
bool watchStreams()
{
    std::vector<std::pair<int, int>> stalls; // device, 1 lost / 0 back
    {
        std::lock_guard<std::mutex> lock(g_devMutex);
        const int64_t now = monotonicNs();
        for (auto& d : g_outputs) {
            if (!d->open || !d->pa)
                continue;
            const int64_t last = d->lastCallbackNs.load(std::memory_order_relaxed);
            const bool silent = now - std::max(last, d->openedNs) > kLostAfterNs;
            if (silent == d->lost.load())
                continue;
            d->lost = silent;
            d->stalled = silent;
            stalls.emplace_back(d->info.index, silent ? 1 : 0);
        }
    }
    for (const auto& [device, value] : stalls)
        fireStallSyncs(device, value);
    return !stalls.empty();
}

} // namespace

void devicesPoll()
{
    bool changed = false;
    if (g_eventFd >= 0) {
        char buf[64];
        while (::read(g_eventFd, buf, sizeof buf) > 0)
            changed = true;
    } else if (g_monitor) {
        while (udev_device* dev = udev_monitor_receive_device(g_monitor)) {
            changed = true;
            udev_device_unref(dev);
        }
    }
    // A slow look at the card list covers machines without udev events.
    const int64_t now = monotonicNs();
    if (now - g_lastCardLookNs >= kCardLookNs) {
        g_lastCardLookNs = now;
        const std::vector<std::string> ids = cardIdsFromProc();
        std::lock_guard<std::mutex> lock(g_devMutex);
        if (ids != g_lastCards) {
            g_lastCards = ids;
            changed = true;
        }
    }
    if (watchStreams())
        changed = true;
    if (changed)
        fireDeviceListeners(DeviceEvent::ListChanged, 0);
}

// The device's list of output mixers changes under the registry mutex (the callers hold
// it), never under g_devMutex: an output mixer made or freed never waits for a device
// being opened or closed. A close collects the list under the registry mutex once the
// device reads as closed, so a mixer attached before is freed with the device and one
// attached after is refused.
void deviceDetachOutputMixer(MixerNode* m)
{
    auto* d = static_cast<OutputDevice*>(m->outputDevice);
    m->outputDevice = nullptr;
    if (!d)
        return;
    OutList* old = d->outputs.load();
    if (!old)
        return;
    auto* nl = new OutList;
    OutSlot* gone = nullptr;
    for (OutSlot* s : old->items) {
        if (s->mixer == m)
            gone = s;
        else
            nl->items.push_back(s);
    }
    d->outputs.store(nl, std::memory_order_release);
    retireObject(old);
    retireObject(gone);
}

void* deviceForOutputMixer(int index, int* rate, int* channels)
{
    std::lock_guard<std::mutex> lock(g_devMutex);
    OutputDevice* d = outputAt(index);
    if (!d || !d->open)
        return nullptr;
    d->attached = true;
    *rate = d->rate;
    *channels = d->channels;
    return d;
}

bool deviceAttachOutputMixer(MixerNode* m, void* device)
{
    auto* d = static_cast<OutputDevice*>(device);
    if (!d || !d->open.load(std::memory_order_seq_cst))
        return fail(Error::NotInitialised);
    m->outputDevice = d;
    auto* slot = new OutSlot;
    slot->mixer = m;
    slot->buf.assign(size_t(kMaxBlock) * m->channels, 0.f);
    OutList* old = d->outputs.load();
    auto* nl = old ? new OutList(*old) : new OutList;
    nl->items.push_back(slot);
    d->outputs.store(nl, std::memory_order_release);
    retireObject(old);
    return true;
}

void wakeRenderers()
{
    if (t_rendering)
        return; // the render side is awake anyway
    g_renderGen.fetch_add(1, std::memory_order_seq_cst);
    if (g_sleepers.load(std::memory_order_seq_cst) == 0)
        return; // nobody sleeps: no system call
    futexWakeAll(g_renderGen);
}


void deviceLockChanged(void* device, bool lock)
{
    auto* d = static_cast<OutputDevice*>(device);
    if (!d)
        return;
    if (lock) {
        ++t_locksHeld;
        d->lockCount.fetch_add(1, std::memory_order_seq_cst);
        // Let the block being rendered finish, so every change made under the lock
        // applies from the same block.
        while (d->inBlock.load(std::memory_order_seq_cst) && !inRead())
            std::this_thread::yield();
    } else if (d->lockCount.load() > 0) {
        t_locksHeld = std::max(0, t_locksHeld - 1);
        d->lockCount.fetch_sub(1, std::memory_order_seq_cst);
    }
}

bool deviceIsStalled(const void* device)
{
    const auto* d = static_cast<const OutputDevice*>(device);
    return d && d->stalled.load();
}

} // namespace detail

using namespace detail;

uint64_t renderWakeCount() { return g_renderGen.load(std::memory_order_relaxed); }

void wakeResting() { wakeRenderers(); }

int shortPeriodHolds() { return g_periodHolds.load(); }

void holdShortPeriods(bool hold)
{
    if (hold) {
        g_periodHolds.fetch_add(1, std::memory_order_seq_cst);
        wakeRenderers();
        return;
    }
    int n = g_periodHolds.load();
    while (n > 0 && !g_periodHolds.compare_exchange_weak(n, n - 1)) {
    }
}

bool nullOutputResting()
{
    std::lock_guard<std::mutex> g(g_devMutex);
    for (auto& d : g_outputs)
        if (d->isNull)
            return d->resting.load(std::memory_order_relaxed);
    return false;
}

// ---- public device API ---------------------------------------------------------------------

int outputDeviceCount()
{
    std::lock_guard<std::mutex> g(g_devMutex);
    return int(g_outputs.size());
}

bool outputDeviceInfo(int index, DeviceInfo& info)
{
    std::lock_guard<std::mutex> g(g_devMutex);
    OutputDevice* d = outputAt(index);
    if (!d)
        return fail(Error::NoDevice);
    info = d->info;
    info.enabled = d->present.load() && !d->lost.load();
    setError(Error::Ok);
    return true;
}

int inputDeviceCount()
{
    std::lock_guard<std::mutex> g(g_devMutex);
    return int(g_inputs.size());
}

bool inputDeviceInfo(int index, DeviceInfo& info)
{
    std::lock_guard<std::mutex> g(g_devMutex);
    if (index < 0 || index >= int(g_inputs.size()))
        return fail(Error::NoDevice);
    info = g_inputs[size_t(index)];
    setError(Error::Ok);
    return true;
}

bool refreshDevices()
{
    std::lock_guard<std::mutex> g(g_devMutex);
    if (!isInitialised())
        return fail(Error::NotInitialised);
    if (g_paStuck) {
        // PortAudio is left as it is.
    } else if (g_paUp && !anyOpenLocked()) {
        // PortAudio fixes its list at initialisation: start it again to see changes.
        if (runBounded([] { Pa_Terminate(); }))
            g_paUp = Pa_Initialize() == paNoError;
        else
            g_paStuck = true;
    } else if (!g_paUp && !g_options.nullOnly && !anyOpenLocked()) {
        g_paUp = Pa_Initialize() == paNoError;
    }
    buildDeviceList();
    setError(Error::Ok);
    return true;
}

OpenResult openOutputDevice(int index, int rate)
{
    std::lock_guard<std::mutex> g(g_devMutex);
    OutputDevice* d = outputAt(index);
    if (!d)
        return setError(Error::NoDevice), OpenResult::Failed;
    if (d->open)
        return setError(Error::AlreadyInitialised), OpenResult::AlreadyOpen;
    if (!d->present.load() || d->lost.load() || d->abandoned)
        return setError(Error::NoDevice), OpenResult::Failed;
    if (rate <= 0)
        rate = d->storedRate > 0 ? d->storedRate : d->info.defaultRate;
    if (rate < 8000 || rate > 384000)
        return setError(Error::Format), OpenResult::Failed;
    d->rate = rate;
    d->channels = d->info.channels;
    d->mix.assign(size_t(kMaxBlock) * d->channels, 0.f);
    d->firstBlock = true;
    d->stalled = false;
    d->underruns = 0;
    d->driverXruns = 0;
    d->heldBlocks = 0;
    d->lateBlocks = 0;
    d->lastCallbackNs = 0;
    d->openedNs = monotonicNs();
    const int update = updatePeriodMs();
    if (d->isNull) {
        d->period = std::max(16, g_options.nullPeriodFrames);
        d->latencyMs = 1000.0 * d->period / rate;
        if (g_options.nullPaced) {
            d->run = true;
            d->paced = std::thread(pacedLoop, d);
        }
    } else {
        PaStreamParameters out{};
        out.device = d->paIndex;
        out.channelCount = d->channels;
        out.sampleFormat = paFloat32;
        out.suggestedLatency = (update + bufferMs()) / 1000.0;
        const unsigned long fpb = periodFrames() > 0 ? (unsigned long)periodFrames()
                                                     : (unsigned long)(std::lround(update * rate / 1000.0));
        d->period = int(fpb);
        // Config::BufferMs of audio is rendered ahead by a feeder thread in update-period
        // chunks, so that a slow block (a stretcher's burst) does not miss the device. The
        // buffer holds a device block more, the one each callback takes out before it
        // wakes the feeder.
        const int aheadMs = bufferMs();
        d->ahead.clear();
        if (aheadMs > 0) {
            d->aheadChunk = std::max(16, std::min(kMaxBlock, int(std::lround(update * rate / 1000.0))));
            d->aheadCap = std::max<int64_t>(int64_t(aheadMs) * rate / 1000, 2 * d->aheadChunk) + int64_t(fpb);
            d->aheadRun = int(d->aheadCap / d->aheadChunk * d->aheadChunk);
            d->ahead.assign(size_t(d->aheadCap) * d->channels, 0.f);
            d->aheadWrite = 0;
            d->aheadRead = 0;
            d->aheadWakePending = false;
        }
        PaError e = Pa_OpenStream(&d->pa, nullptr, &out, rate, fpb, paNoFlag, paOutputCallback, d);
        if (e != paNoError) {
            d->pa = nullptr;
            return setError(e == paInvalidSampleRate ? Error::Format : Error::Driver), OpenResult::Failed;
        }
        const PaDeviceInfo* pi = Pa_GetDeviceInfo(d->paIndex);
        const PaHostApiInfo* host = pi ? Pa_GetHostApiInfo(pi->hostApi) : nullptr;
        if (host && host->type == paALSA)
            PaAlsa_EnableRealtimeScheduling(d->pa, 1);
        if (!d->ahead.empty()) {
            sem_init(&d->aheadSem, 0, 0);
            d->run = true;
            d->feeder = std::thread(feederLoop, d);
        }
        if (Pa_StartStream(d->pa) != paNoError) {
            Pa_CloseStream(d->pa);
            d->pa = nullptr;
            if (d->feeder.joinable()) {
                d->run = false;
                sem_post(&d->aheadSem);
                d->feeder.join();
                sem_destroy(&d->aheadSem);
            }
            d->ahead.clear();
            return setError(Error::Start), OpenResult::Failed;
        }
        const PaStreamInfo* si = Pa_GetStreamInfo(d->pa);
        d->latencyMs = (si ? si->outputLatency * 1000.0 : 0) + (d->ahead.empty() ? 0 : 1000.0 * d->aheadCap / rate);
    }
    d->open = true;
    setError(Error::Ok);
    return OpenResult::Opened;
}

bool closeOutputDevice(int index)
{
    std::vector<Handle> mixers;
    OutputDevice* dev = nullptr;
    {
        std::lock_guard<std::mutex> g(g_devMutex);
        OutputDevice* d = outputAt(index);
        if (!d)
            return fail(Error::NoDevice);
        if (!d->open)
            return fail(Error::NotInitialised);
        closeDeviceLocked(d);
        if (d->attached)
            dev = d; // kept for the layer's life: safe to reach after the lock
    }
    if (dev) {
        // Every mixer attached before the close read as done (see deviceAttachOutputMixer).
        std::lock_guard<std::mutex> g(registryMutex());
        ReadSection rs;
        if (OutList* l = dev->outputs.load())
            for (OutSlot* s : l->items)
                mixers.push_back(s->mixer->handle);
    }
    // The device's mixers cannot play any more: they go with it.
    for (Handle h : mixers)
        freeChannel(h);
    setError(Error::Ok);
    return true;
}

bool outputDeviceStatus(int index, DeviceStatus& st)
{
    std::lock_guard<std::mutex> g(g_devMutex);
    OutputDevice* d = outputAt(index);
    if (!d)
        return fail(Error::NoDevice);
    if (!d->open)
        return fail(Error::NotInitialised);
    st.rate = d->rate;
    st.channels = d->channels;
    st.periodFrames = d->period;
    st.latencyMs = d->latencyMs;
    st.latencyFrames = int(std::lround(d->latencyMs * d->rate / 1000.0));
    st.minBufferMs = int(std::ceil(1000.0 * d->period / d->rate));
    st.stalled = d->stalled.load();
    st.underruns = d->underruns.load();
    st.driverXruns = d->driverXruns.load();
    st.heldBlocks = d->heldBlocks.load();
    st.lateBlocks = d->lateBlocks.load();
    setError(Error::Ok);
    return true;
}

bool isOutputDevicePresent(const std::string& nameOrId)
{
    std::vector<std::string> cardIds;
    for (const auto& c : listCards())
        cardIds.push_back(c.id);
    std::lock_guard<std::mutex> g(g_devMutex);
    for (auto& d : g_outputs) {
        if (d->info.name != nameOrId && d->info.id != nameOrId)
            continue;
        if (!d->present.load() || d->lost.load())
            return false;
        if (d->info.card >= 0) {
            // A hardware card: look for its ALSA id now, without reopening PortAudio.
            const std::string& id = d->info.id;
            const size_t a = id.find(':'), b = id.rfind(':');
            if (a != std::string::npos && b > a) {
                const std::string card = id.substr(a + 1, b - a - 1);
                return std::find(cardIds.begin(), cardIds.end(), card) != cardIds.end();
            }
        }
        return true;
    }
    return false;
}

std::vector<int> supportedRates(int index)
{
    std::lock_guard<std::mutex> g(g_devMutex);
    std::vector<int> rates;
    OutputDevice* d = outputAt(index);
    if (!d)
        return setError(Error::NoDevice), rates;
    for (int r : kStandardRates) {
        if (d->isNull) {
            rates.push_back(r);
            continue;
        }
        PaStreamParameters out{};
        out.device = d->paIndex;
        out.channelCount = d->info.channels;
        out.sampleFormat = paFloat32;
        out.suggestedLatency = 0.05;
        if (g_paUp && Pa_IsFormatSupported(nullptr, &out, r) == paFormatIsSupported)
            rates.push_back(r);
    }
    setError(Error::Ok);
    return rates;
}

bool setDeviceRate(int index, int rate)
{
    {
        std::lock_guard<std::mutex> g(g_devMutex);
        OutputDevice* d = outputAt(index);
        if (!d)
            return fail(Error::NoDevice);
        if (rate < 8000 || rate > 384000)
            return fail(Error::IllegalParameter);
        d->storedRate = rate;
    }
    postEvent(EventType::DeviceRate, index, rate);
    setError(Error::Ok);
    return true;
}

int deviceRate(int index)
{
    std::lock_guard<std::mutex> g(g_devMutex);
    OutputDevice* d = outputAt(index);
    if (!d)
        return setError(Error::NoDevice), -1;
    setError(Error::Ok);
    if (d->open)
        return d->rate;
    return d->storedRate > 0 ? d->storedRate : d->info.defaultRate;
}

float deviceVolume(int) { return setError(Error::NotAvailable), -1.f; }
bool setDeviceVolume(int, float) { return fail(Error::NotAvailable); }

int nullOutputIndex()
{
    std::lock_guard<std::mutex> g(g_devMutex);
    for (auto& d : g_outputs)
        if (d->isNull)
            return d->info.index;
    return 0;
}

int64_t renderNull(int frames)
{
    OutputDevice* d = nullptr;
    {
        std::lock_guard<std::mutex> g(g_devMutex);
        for (auto& x : g_outputs)
            if (x->isNull)
                d = x.get();
        if (!d || !d->open || d->paced.joinable() || frames <= 0)
            return 0;
    }
    if (!d->present.load())
        return 0;
    int done = 0;
    while (done < frames) {
        const int n = std::min(frames - done, kMaxBlock);
        if (!d->render(d->mix.data(), n, true) && d->blockComesAgain()) {
            // Another thread holds the device's lock: the block rendered nothing new and
            // moved nothing. The manual clock counts the time of the graph, so the block
            // comes again once the lock is let go, however long the holder takes.
            std::this_thread::yield();
            continue;
        }
        done += n;
    }
    return done;
}

void setNullCapture(int64_t maxFrames)
{
    struct Wake {
        ~Wake() { wakeRenderers(); }
    } wakeAfter;
    std::lock_guard<std::mutex> g(g_devMutex);
    for (auto& d : g_outputs) {
        if (!d->isNull)
            continue;
        // Only while the device is closed or not rendering on its own thread.
        if (d->paced.joinable())
            return;
        d->cap.assign(size_t(std::max<int64_t>(maxFrames, 0)) * d->info.channels, 0.f);
        d->capWrite = 0;
        d->capRead = 0;
    }
}

std::vector<float> takeNullCapture()
{
    std::lock_guard<std::mutex> g(g_devMutex);
    std::vector<float> out;
    for (auto& d : g_outputs) {
        if (!d->isNull || d->cap.empty())
            continue;
        const int ch = d->info.channels;
        const int64_t capacity = int64_t(d->cap.size()) / ch;
        const int64_t w = d->capWrite.load(std::memory_order_acquire);
        int64_t r = d->capRead.load();
        out.reserve(size_t(w - r) * ch);
        for (; r < w; ++r)
            out.insert(out.end(), &d->cap[size_t(r % capacity) * ch], &d->cap[size_t(r % capacity) * ch] + ch);
        d->capRead.store(r, std::memory_order_release);
    }
    return out;
}

void setNullPresent(bool present)
{
    struct Wake {
        ~Wake() { wakeRenderers(); }
    } wakeAfter;
    int index = 0;
    bool changed = false;
    {
        std::lock_guard<std::mutex> g(g_devMutex);
        for (auto& d : g_outputs) {
            if (!d->isNull)
                continue;
            index = d->info.index;
            changed = d->present.exchange(present) != present;
            // The manual clock has no thread to notice: report the stall here.
            if (changed && d->open && !d->paced.joinable()) {
                d->stalled = !present;
                postEvent(EventType::Stall, index, present ? 0 : 1);
            }
        }
    }
    if (changed)
        postEvent(EventType::DeviceList, index, present ? 1 : 0);
}

bool setNullInputFile(const std::string& path)
{
    if (!path.empty()) {
        FileDecoder::Options o;
        Error e = Error::Ok;
        if (!FileDecoder::open(path, o, &e))
            return fail(e == Error::Ok ? Error::FileOpen : e);
    }
    std::lock_guard<std::mutex> g(g_devMutex);
    g_nullInputFile = path;
    setError(Error::Ok);
    return true;
}

std::vector<InputSource> inputSources(int) { return setError(Error::NotAvailable), std::vector<InputSource>(); }
bool setInputVolume(int, int, float) { return fail(Error::NotAvailable); }
float inputVolume(int, int) { return setError(Error::NotAvailable), -1.f; }

// ---- recording --------------------------------------------------------------------------------

namespace detail {
namespace {

class RecordNode : public Node {
public:
    RecordNode(int rate, int chans) : Node(ChannelKind::Recording, rate, chans)
    {
        flags = FlagFloat;
    }
    ~RecordNode() override { halt(); }
    int produce(float*, int) override { return -1; }

    void halt()
    {
        state.store(int(Active::Stopped));
        if (pa) {
            // As for an output: a capture on a dead server is left behind (a dead server
            // calls back no more).
            PaStream* stream = pa;
            pa = nullptr;
            if (!runBounded([stream] {
                    Pa_StopStream(stream);
                    Pa_CloseStream(stream);
                }))
                g_paStuck = true;
        }
        run = false;
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }
    bool deliver(const float* buf, int frames)
    {
        ReadSection rs; // freeing the recording waits for a delivery in progress
        const int s = state.load(std::memory_order_acquire);
        if (s == int(Active::Stopped))
            return false;
        if (s == int(Active::Paused))
            return true; // paused: blocks are dropped
        position.fetch_add(frames, std::memory_order_relaxed);
        if (!proc(handle, buf, frames, user)) {
            state.store(int(Active::Stopped));
            return false;
        }
        return true;
    }

    RecordProc proc = nullptr;
    void* user = nullptr;
    std::atomic<int> state{int(Active::Stopped)};
    PaStream* pa = nullptr;
    std::thread thread;
    std::atomic<bool> run{false};
    int periodFrames = 441;
    std::string file;
};

int paInputCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* user)
{
    auto* r = static_cast<RecordNode*>(user);
    if (!input)
        return paContinue;
    return r->deliver(static_cast<const float*>(input), int(frames)) ? paContinue : paComplete;
}

void nullInputLoop(RecordNode* r)
{
    std::vector<float> buf(size_t(r->periodFrames) * r->channels, 0.f);
    std::vector<float> fileBuf;
    std::unique_ptr<FileDecoder> dec;
    if (!r->file.empty()) {
        FileDecoder::Options o;
        dec = FileDecoder::open(r->file, o, nullptr);
        if (dec)
            fileBuf.resize(size_t(r->periodFrames) * dec->channels());
    }
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const int64_t periodNs = int64_t(r->periodFrames) * 1000000000LL / r->rate;
    while (r->run.load()) {
        if (dec) {
            int got = 0;
            while (got < r->periodFrames) {
                int64_t n = dec->read(fileBuf.data() + size_t(got) * dec->channels(), r->periodFrames - got);
                if (n <= 0) {
                    if (!dec->seek(0))
                        break;
                    continue;
                }
                got += int(n);
            }
            const int fc = dec->channels();
            for (int i = 0; i < r->periodFrames; ++i)
                for (int c = 0; c < r->channels; ++c)
                    buf[size_t(i) * r->channels + c] = i < got ? fileBuf[size_t(i) * fc + std::min(c, fc - 1)] : 0.f;
        }
        if (!r->deliver(buf.data(), r->periodFrames)) {
            r->run = false;
            break;
        }
        next.tv_nsec += periodNs;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

} // namespace

bool recordingControl(Node* n, int op)
{
    auto* r = static_cast<RecordNode*>(n);
    const int s = r->state.load();
    switch (op) {
    case 0:
        if (s == int(Active::Stopped) && !r->run.load() && !r->pa)
            return fail(Error::Ended);
        r->state.store(int(Active::Playing));
        break;
    case 1:
        if (s == int(Active::Stopped))
            return fail(Error::NotAvailable);
        r->state.store(int(Active::Paused));
        break;
    default:
        // Stops delivering at once; the capture thread is joined when the node is freed.
        r->state.store(int(Active::Stopped));
        break;
    }
    setError(Error::Ok);
    return true;
}

Active recordingState(Node* n) { return Active(static_cast<RecordNode*>(n)->state.load()); }

} // namespace detail

Handle startRecording(int inputIndex, int rate, int channels, bool startPaused, int periodMs,
                      RecordProc proc, void* user)
{
    if (!proc || rate < 8000 || rate > 384000 || periodMs < 0 || periodMs > 1000)
        return setError(Error::IllegalParameter), 0;
    int paIndex = -1;
    int devChannels = 0;
    std::string file;
    {
        std::lock_guard<std::mutex> g(g_devMutex);
        if (inputIndex < 0 || inputIndex >= int(g_inputs.size()))
            return setError(Error::NoDevice), 0;
        paIndex = g_inputPa[size_t(inputIndex)];
        devChannels = g_inputs[size_t(inputIndex)].channels;
        file = g_nullInputFile;
    }
    if (channels <= 0)
        channels = devChannels;
    if (channels > 32)
        return setError(Error::IllegalParameter), 0;
    auto node = std::make_unique<RecordNode>(rate, channels);
    RecordNode* r = node.get();
    r->proc = proc;
    r->user = user;
    r->periodFrames = std::max(16, int(std::lround(rate * (periodMs > 0 ? periodMs : 10) / 1000.0)));
    r->state.store(int(startPaused ? Active::Paused : Active::Playing));
    Handle h = registerNode(std::move(node));
    if (!h)
        return 0;
    bool ok;
    if (paIndex < 0) {
        r->file = file;
        r->run = true;
        r->thread = std::thread(nullInputLoop, r);
        ok = true;
    } else {
        PaStreamParameters in{};
        in.device = paIndex;
        in.channelCount = channels;
        in.sampleFormat = paFloat32;
        in.suggestedLatency = (updatePeriodMs() + bufferMs()) / 1000.0;
        ok = Pa_OpenStream(&r->pa, &in, nullptr, rate, (unsigned long)r->periodFrames, paNoFlag,
                           paInputCallback, r) == paNoError
             && Pa_StartStream(r->pa) == paNoError;
    }
    if (!ok) {
        freeChannel(h);
        return setError(Error::Start), 0;
    }
    setError(Error::Ok);
    return h;
}

} // namespace snd
