/*
 * Moves audio bytes from a ring with one producer and one consumer to a WAV file or a child
 * program's stdin, on a thread of each encoder's own. The start functions open the sink before
 * that thread runs; write() then advances head, and run() drains to the sink and advances tail.
 * The stop functions leave a command through endAccepting(), wake the thread, and join or detach
 * it. The Encoder and the thread's lambda share State, so a detached thread can outlive its
 * Encoder.
 */
#include "sound/decode/encoder.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace snd {

namespace {

// Guards gBackground and the finished and background flags of each State, so that a thread's end
// and its hand-over to the background cannot miss each other.
std::mutex gBackgroundMutex;
std::condition_variable gBackgroundCv;
// Encoders handed over by stopAfterQueue() whose threads have not finished yet.
int gBackground = 0;

// The result is a power of two so that an ever-growing byte counter maps to a ring offset with a
// mask; a request of 100,000 gives 131,072. The 64 KiB floor also leaves room for the stream
// header that startProgram() puts in first.
size_t roundUpPow2(size_t n)
{
    size_t c = 64 * 1024;
    while (c < n) c <<= 1;
    return c;
}

} // namespace

struct Encoder::State {
    PcmFormat format;
    Options options;

    // The byte queue: one producer (write), one consumer (the encoder thread).
    std::unique_ptr<uint8_t[]> ring;
    size_t capacity = 0; // a power of two
    // Both counters only grow, and head - tail is the number of bytes queued, at most capacity.
    // While the thread runs, write() alone stores head and the thread alone stores tail. Separate
    // cache lines keep the two from slowing each other down.
    alignas(64) std::atomic<uint64_t> head{0}; // bytes ever written
    alignas(64) std::atomic<uint64_t> tail{0}; // bytes ever taken
    std::atomic<uint64_t> in{0};
    std::atomic<uint64_t> dropped{0};
    std::atomic<bool> accepting{true};
    // Stays true during an ordinary stop until the sink is closed, whereas accepting is cleared as
    // soon as the stop is asked for.
    std::atomic<bool> alive{true};
    std::atomic<bool> failed{false};

    enum class Command { None, StopNow, Drain };
    std::mutex m;
    std::condition_variable cv;
    Command command = Command::None;
    std::thread thread;
    bool stopped = false; // stop() or stopAfterQueue() was called (control threads)
    // Guarded by gBackgroundMutex: the thread has finished / it was left to finish alone.
    bool finished = false;
    bool background = false;

    // Sinks.
    WavWriter wav;
    bool isCommand = false;
    // Used for a program sink only, and by the encoder thread alone once it runs. pid becomes -1
    // when the child is reaped, so that it is not waited for or killed again.
    int fd = -1;
    pid_t pid = -1;

    // Takes all n bytes or returns false. The pipe is non-blocking and may accept only part of a
    // block, hence the loop.
    bool writeSink(const uint8_t* p, size_t n)
    {
        if (!isCommand) return wav.write(p, n);
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w > 0) { p += w; n -= size_t(w); continue; }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EAGAIN) {
                // The program is busy: wait for room, but keep an eye on commands and
                // on the program itself.
                pollfd pf{fd, POLLOUT, 0};
                ::poll(&pf, 1, 20);
                // The 20 ms limit on the poll brings control back here even when the program never
                // reads.
                if (programExited()) return false;
                std::lock_guard<std::mutex> l(m);
                // Only StopNow gives up here; a Drain has to keep waiting until the program has
                // taken the whole queue.
                if (command == Command::StopNow) return false;
                continue;
            }
            if (w < 0 && errno == EPIPE) {
                // Take the SIGPIPE this thread blocked, so it is never delivered.
                sigset_t s;
                sigemptyset(&s);
                sigaddset(&s, SIGPIPE);
                timespec zero{0, 0};
                sigtimedwait(&s, nullptr, &zero);
            }
            return false;
        }
        return true;
    }

    // Reaps the child without waiting. It reports the exit once: pid is -1 afterwards and later
    // calls return false, so a caller must act on the first true.
    bool programExited()
    {
        if (!isCommand || pid <= 0) return false;
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD: already reaped elsewhere (SIGCHLD ignored), so it is gone too.
        if (r == pid || (r < 0 && errno == ECHILD)) { pid = -1; return true; }
        return false;
    }

    // Writes what is queued. False when the sink failed.
    bool drainOnce()
    {
        // Pairs with the release store in write(), so the bytes below h are visible here. Bytes
        // added later wait for the next round.
        const uint64_t h = head.load(std::memory_order_acquire);
        uint64_t t = tail.load(std::memory_order_relaxed);
        while (t < h) {
            const size_t off = size_t(t & (capacity - 1));
            // A run stops at the end of the ring, and the next pass continues from offset 0.
            const size_t n = size_t(std::min<uint64_t>(h - t, capacity - off));
            if (!writeSink(ring.get() + off, n)) return false;
            t += n;
            // Published only after the sink took the bytes, because this lets write() overwrite
            // them.
            tail.store(t, std::memory_order_release);
        }
        return true;
    }

    void closeSink()
    {
        if (!isCommand) {
            if (wav.isOpen()) wav.finish();
            return;
        }
        // Closing the pipe is what tells the program its input has ended, so it comes before the
        // wait for its exit.
        if (fd >= 0) { ::close(fd); fd = -1; }
        if (pid > 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.exitWaitMs);
            while (pid > 0 && std::chrono::steady_clock::now() < until) {
                if (programExited()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Out of time: the program is killed, then reaped so that no zombie stays behind.
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
    }

    void run()
    {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGPIPE);
        // Blocked for this thread only, so that writing to a program that has gone returns EPIPE
        // instead of ending the whole process.
        pthread_sigmask(SIG_BLOCK, &s, nullptr);
        for (;;) {
            Command c;
            {
                std::unique_lock<std::mutex> l(m);
                // write() never signals cv, so the queue is polled every 10 ms. Once a command is
                // set the wait returns at once, and a drain runs without pauses.
                cv.wait_for(l, std::chrono::milliseconds(10), [&] { return command != Command::None; });
                c = command;
            }
            if (c == Command::StopNow) break;
            const bool ok = drainOnce();
            // The exit check also runs when the queue was empty, which is how a program that quits
            // between blocks is noticed.
            if (!ok || programExited()) {
                // The file failed or the program went away: the encoder is dead.
                failed.store(true);
                accepting.store(false);
                alive.store(false);
                break;
            }
            // drainOnce() works up to the head it saw at its start, and a write() already past its
            // accepting check may have added more since; another round takes that.
            if (c == Command::Drain && tail.load() == head.load()) break;
        }
        // Whatever is still queued is dropped.
        tail.store(head.load());
        closeSink();
        accepting.store(false);
        alive.store(false);
        // Under this lock either stopAfterQueue() finds finished set and joins, or this thread
        // finds background set and counts itself down.
        std::lock_guard<std::mutex> l(gBackgroundMutex);
        finished = true;
        if (background) {
            --gBackground;
            gBackgroundCv.notify_all();
        }
    }
};

Encoder::Encoder(std::shared_ptr<State> s) : s_(std::move(s)) {}

Encoder::~Encoder()
{
    // After any stop function the thread is no longer joinable. Destroying a std::thread that
    // still is would terminate the process.
    if (s_ && s_->thread.joinable()) stop();
}

static std::shared_ptr<Encoder::State> makeState(const PcmFormat& format, const Encoder::Options& options)
{
    auto s = std::make_shared<Encoder::State>();
    s->format = format;
    s->options = options;
    s->capacity = roundUpPow2(std::max<size_t>(options.queueBytes, 1));
    s->ring.reset(new uint8_t[s->capacity]);
    return s;
}

std::unique_ptr<Encoder> Encoder::startFile(const std::string& path, const PcmFormat& format,
                                            const Options& options, Error* error)
{
    if (!format.valid()) { if (error) *error = Error::IllegalParameter; return nullptr; }
    auto s = makeState(format, options);
    WavWriter::Options wo;
    wo.inPlace = options.inPlace;
    wo.exclusive = options.exclusive;
    wo.headerRefreshMs = options.headerRefreshMs;
    // Opened on the caller's thread, so that a failure can be reported through *error before any
    // thread exists.
    if (!s->wav.open(path, format, wo)) { if (error) *error = s->wav.lastError(); return nullptr; }
    s->thread = std::thread([st = s] { st->run(); });
    if (error) *error = Error::Ok;
    return std::unique_ptr<Encoder>(new Encoder(std::move(s)));
}

std::unique_ptr<Encoder> Encoder::startCommand(const std::string& commandLine, const PcmFormat& format,
                                               const Options& options, Error* error)
{
    // A blank command line gives an empty list, which startProgram() refuses with
    // IllegalParameter.
    const QStringList parts = QProcess::splitCommand(QString::fromStdString(commandLine));
    std::vector<std::string> args;
    for (const QString& p : parts) args.push_back(p.toStdString());
    return startProgram(args, format, options, error);
}

std::unique_ptr<Encoder> Encoder::startProgram(const std::vector<std::string>& arguments,
                                               const PcmFormat& format, const Options& options,
                                               Error* error)
{
    auto fail = [&](Error e) -> std::unique_ptr<Encoder> { if (error) *error = e; return nullptr; };
    if (!format.valid()) return fail(Error::IllegalParameter);
    if (arguments.empty() || arguments.front().empty()) return fail(Error::IllegalParameter);

    // argv needs writable strings that last until the spawn. The pointers are taken once the copy
    // is complete, as a growing vector could move its strings.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipefd[2];
    // Close-on-exec keeps the write end out of the child, which would otherwise hold its own stdin
    // open and never see the end of input. The copy made on descriptor 0 does not carry the flag.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return fail(Error::Start);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and no blocked signals.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    ::close(pipefd[0]);
    if (rc != 0) {
        ::close(pipefd[1]);
        return fail(Error::Start);
    }
    ::fcntl(pipefd[1], F_SETFL, ::fcntl(pipefd[1], F_GETFL) | O_NONBLOCK);

    auto s = makeState(format, options);
    s->isCommand = true;
    s->fd = pipefd[1];
    s->pid = pid;
    // The WAV stream header goes first; its sizes are unknown.
    const auto h = wavHeader(format, kWavUnknownSize);
    // The thread does not run yet, so the ring can be filled directly. The header counts as queued
    // but not in `in`, which covers samples only.
    std::memcpy(s->ring.get(), h.data(), h.size());
    s->head.store(h.size());
    s->thread = std::thread([st = s] { st->run(); });
    if (error) *error = Error::Ok;
    return std::unique_ptr<Encoder>(new Encoder(std::move(s)));
}

// One thread at a time may call this, since head is loaded and stored without a compare-exchange.
bool Encoder::write(const void* data, size_t bytes)
{
    State& s = *s_;
    if (!s.accepting.load(std::memory_order_relaxed)) return false;
    if (bytes == 0) return true;
    const uint64_t h = s.head.load(std::memory_order_relaxed);
    const uint64_t t = s.tail.load(std::memory_order_acquire);
    // All or nothing: a block larger than the free room is counted as dropped and no part of it is
    // queued.
    if (bytes > s.capacity - size_t(h - t)) {
        s.dropped.fetch_add(bytes, std::memory_order_relaxed);
        return false;
    }
    const size_t off = size_t(h & (s.capacity - 1));
    const size_t first = std::min(bytes, s.capacity - off);
    std::memcpy(s.ring.get() + off, data, first);
    // The rest wraps to the start: with a capacity of 65,536 and offset 65,000, a block of 1,000
    // bytes goes in as 536 and then 464.
    if (first < bytes) std::memcpy(s.ring.get(), static_cast<const uint8_t*>(data) + first, bytes - first);
    // Stored after both copies, so the encoder thread never sees bytes that are not there yet.
    s.head.store(h + bytes, std::memory_order_release);
    s.in.fetch_add(bytes, std::memory_order_relaxed);
    return true;
}

Encoder::Counts Encoder::counts() const
{
    Counts c;
    c.in = s_->in.load();
    c.dropped = s_->dropped.load();
    const uint64_t h = s_->head.load(), t = s_->tail.load();
    // The two loads are not one snapshot: tail may have passed the older head, and the difference
    // would then wrap to a huge number.
    c.queued = h > t ? h - t : 0;
    c.alive = s_->alive.load();
    c.failed = s_->failed.load();
    return c;
}

bool Encoder::isAlive() const { return s_->alive.load(); }
const PcmFormat& Encoder::format() const { return s_->format; }

// Tells the thread what to do next and takes new data no more; whether it was running.
static bool endAccepting(Encoder::State& s, bool drain)
{
    // Read before anything changes: false when the sink had already failed or a stop was asked for
    // earlier.
    const bool wasRunning = s.alive.load() && !s.stopped;
    s.accepting.store(false);
    {
        std::lock_guard<std::mutex> l(s.m);
        // Set under the mutex so that run() cannot miss it between its check and its sleep. A
        // Drain never replaces a StopNow.
        if (!drain)
            s.command = Encoder::State::Command::StopNow;
        else if (s.command == Encoder::State::Command::None)
            s.command = Encoder::State::Command::Drain;
        s.stopped = true;
    }
    return wasRunning;
}

bool Encoder::stop()
{
    State& s = *s_;
    // Not joinable means that an earlier stop call has already joined or detached the thread.
    if (!s.thread.joinable()) return false;
    const bool wasRunning = endAccepting(s, false);
    s.cv.notify_all();
    s.thread.join();
    return wasRunning;
}

bool Encoder::stopAfterQueue()
{
    State& s = *s_;
    if (!s.thread.joinable()) return false;
    const bool wasRunning = endAccepting(s, true);
    // Hand the thread over: it keeps the state alive until it has finished.
    bool alone = false;
    {
        std::lock_guard<std::mutex> l(gBackgroundMutex);
        if (!s.finished) {
            s.background = true;
            ++gBackground;
            alone = true;
        }
    }
    s.cv.notify_all();
    // Only a thread that will still count itself down is detached. One that has finished is
    // joined, which takes no real time.
    if (alone) s.thread.detach();
    else s.thread.join();
    return wasRunning;
}

// The draining has no time limit of its own; exitWaitMs starts only when the queue is written and
// the pipe closed.
bool Encoder::finish()
{
    State& s = *s_;
    if (!s.thread.joinable()) return false;
    const bool wasRunning = endAccepting(s, true);
    s.cv.notify_all();
    s.thread.join();
    return wasRunning;
}

bool Encoder::waitForBackground(int timeoutMs)
{
    std::unique_lock<std::mutex> l(gBackgroundMutex);
    // run() closes the sink before it lowers the count, so zero means that the background files
    // and programs are done.
    return gBackgroundCv.wait_for(l, std::chrono::milliseconds(timeoutMs), [] { return gBackground == 0; });
}

} // namespace snd
