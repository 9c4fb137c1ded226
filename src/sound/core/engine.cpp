// Control side of the sound layer: the handle registry, streams, mixers, splits,
// DSP chains, syncs, encoder taps and the notifier thread.
//
// Control calls take the registry mutex (never taken by the render path), build a new
// immutable array, publish it with one atomic exchange and retire the old one.

#include "sound/core/engine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace snd {

namespace detail {

// mixerAddSource calls it for a new slot; a false result makes that call delete the slot and fail
// with Error::Format.
bool setupResampler(SourceSlot* s, int fromRate, int toRate);

namespace {

// One error per thread, so a failing call on one thread does not overwrite what lastError() tells
// another.
thread_local Error t_error = Error::Ok;

// Engine settings.
std::atomic<int> g_updatePeriodMs{5};
std::atomic<int> g_bufferMs{30};
std::atomic<int> g_periodFrames{0};
// Volume in ten-thousandths: 10000 is full scale, and streamVolume() turns 2500 into 0.25.
std::atomic<int> g_streamVolume{10000};
std::atomic<int> g_sampleVolume{10000};
// One more at every init: a device hold taken before a shutdown is never let go after it.
std::atomic<uint32_t> g_session{0};

// The channel's TapList holds the same encoder as a raw pointer, so the encoder may be destroyed
// only once no block can reach it through that list.
struct EncoderRecord {
    Handle channel = 0;
    std::unique_ptr<Encoder> encoder;
    bool queued = true;
};

// Owns an effect whose raw pointer also sits in the channel's DSP chain. It is keyed by the handle
// addDsp returned, so one handle serves both the chain entry and the effect.
struct FxRecord {
    Handle channel = 0;
    std::unique_ptr<fx::Effect> effect;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<Handle, FxRecord> effects;
    // Owning raw pointers: registerNode releases its unique_ptr into this map, and freeChannel
    // erases the entry and retires the node, since a block in progress may still be using it.
    std::unordered_map<Handle, Node*> channels;
    std::unordered_map<Handle, Handle> syncOwner;
    std::unordered_map<Handle, EncoderRecord> encoders;
    // Starts at 1 because 0 is what the creating calls return on failure. shutdown() does not set
    // it back, so a handle kept from an earlier session does not come to name a new channel.
    Handle next = 1;
    bool running = false;
};
Registry& reg()
{
    static Registry r;
    return r;
}

Handle newHandleLocked() { return reg().next++; }

// Every control call that changes what the render side sees wakes a device that sleeps
// at rest (after the change is published, so that its next block has it).
struct RenderWake {
    RenderWake() = default;
    RenderWake(const RenderWake&) = delete;
    RenderWake& operator=(const RenderWake&) = delete;
    ~RenderWake() { wakeRenderers(); }
};

// ---- notifier ---------------------------------------------------------------------------

struct Event {
    // Tells whose turn the cell is. For ticket 5, a value of 5 means free for the producer, 6
    // means filled and ready to read, and 1029 (5 + 1024) means free again for the ticket that
    // next maps to this cell.
    std::atomic<uint64_t> seq{0};
    int type = 0;
    int device = 0;
    int64_t value = 0;
};

// A bounded multi-producer queue (one consumer): producers claim a cell by ticket.
constexpr uint64_t kEventCells = 1024;
struct EventCells {
    Event cells[kEventCells];
    // Cell i must start at i, or the first lap of producers would find no cell that matches its
    // ticket and would drop its events.
    EventCells()
    {
        for (uint64_t i = 0; i < kEventCells; ++i)
            cells[i].seq.store(i);
    }
    Event& operator[](uint64_t i) { return cells[i]; }
};
EventCells g_events;
std::atomic<uint64_t> g_eventHead{0}; // next ticket to produce
// Head and tail run on across shutdown and init; setting one back without the other and the seq
// values would break the match between tickets and cells.
uint64_t g_eventTail = 0;             // consumer only

std::thread g_notifier;
std::atomic<bool> g_notifierRun{false};
// Wakes the notifier: written for every posted event and at shutdown.
std::atomic<int> g_wakeFd{-1};
// At rest the notifier wakes this seldom: for the device watch, lost streams and reclaiming.
constexpr int kNotifierTickMs = 250;

// Does nothing while there is no eventfd; a running notifier then still comes round at its next
// tick.
void wakeNotifier()
{
    const int fd = g_wakeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one); // never blocks (a full counter is awake anyway)
    }
}

std::mutex g_listenerMutex;
std::map<int, DeviceListener> g_listeners;
int g_nextListener = 1;

// Each round waits in poll(), handles the published events in ticket order, then runs
// devicesPoll() and reclaim(). Stall syncs and device listeners run on this thread, so a slow
// callback delays later events and the freeing of retired objects.
void notifierLoop()
{
    // Read once: shutdown() joins this thread before it closes the descriptor, so the copy stays
    // valid for the whole loop.
    const int wake = g_wakeFd.load();
    while (g_notifierRun.load()) {
        // poll() ignores a negative descriptor, so a failed eventfd still leaves the tick. The
        // watch entry is counted only when devicesWatchFd() gives a valid descriptor.
        pollfd p[2] = {{wake, POLLIN, 0}, {devicesWatchFd(), POLLIN, 0}};
        ::poll(p, p[1].fd >= 0 ? 2 : 1, kNotifierTickMs);
        if (p[0].revents & POLLIN) {
            // One read sets the counter back to zero however many posts have added to it. A single
            // wake may therefore stand for many events, and the loop below has to go on until no
            // cell is ready.
            uint64_t count;
            (void)!::read(wake, &count, sizeof count);
        }
        for (;;) {
            Event& e = g_events[g_eventTail % kEventCells];
            // The next ticket is not published yet. The loop stops here even if later cells are
            // ready, which keeps the order; the producer of this one wakes the notifier after
            // publishing.
            if (e.seq.load(std::memory_order_acquire) != g_eventTail + 1)
                break;
            // Copied out before the cell is handed back, because after the store to seq a producer
            // may overwrite these fields.
            const int type = e.type, device = e.device;
            const int64_t value = e.value;
            e.seq.store(g_eventTail + kEventCells, std::memory_order_release);
            ++g_eventTail;
            switch (EventType(type)) {
            case EventType::Stall: fireStallSyncs(device, value); break;
            case EventType::DeviceList: fireDeviceListeners(DeviceEvent::ListChanged, device); break;
            case EventType::DeviceRate: fireDeviceListeners(DeviceEvent::RateChanged, device); break;
            }
        }
        devicesPoll();
        reclaim();
    }
}

// Needs the registry mutex. The pointer is good only while that is held, unless the caller opened
// a ReadSection before the lookup, as setChannelPosition, getData and putData do.
Node* find(Handle h)
{
    auto& r = reg();
    auto it = r.channels.find(h);
    return it == r.channels.end() ? nullptr : it->second;
}

} // namespace

void setError(Error e) { t_error = e; }

// Takes no lock, so the render side can post. A producer claims a ticket with the
// compare-exchange, fills the cell that is now its own, and publishes it by setting seq to ticket
// + 1. When the queue is full the event is dropped rather than waited for.
void postEvent(EventType type, int device, int64_t value)
{
    uint64_t ticket = g_eventHead.load(std::memory_order_relaxed);
    for (;;) {
        Event& e = g_events[ticket % kEventCells];
        const uint64_t s = e.seq.load(std::memory_order_acquire);
        if (s != ticket)
            return; // full (or a race lost to a faster producer that filled the queue)
        // A failed exchange loads the current head into ticket, so the next turn looks at the
        // matching cell. Relaxed order is enough, since the payload is published through seq.
        if (g_eventHead.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed))
            break;
    }
    Event& e = g_events[ticket % kEventCells];
    e.type = int(type);
    e.device = device;
    e.value = value;
    // The release pairs with the notifier's acquire load: whoever sees ticket + 1 also sees the
    // three fields written above. Stored earlier, it would expose a half-written event.
    e.seq.store(ticket + 1, std::memory_order_release);
    wakeNotifier();
}

// Calls a copy of the listeners with the mutex released, so a listener may itself call
// addDeviceListener or removeDeviceListener without a deadlock.
void fireDeviceListeners(DeviceEvent ev, int device)
{
    std::vector<DeviceListener> copy;
    {
        std::lock_guard<std::mutex> lock(g_listenerMutex);
        for (auto& [id, l] : g_listeners)
            copy.push_back(l);
    }
    for (auto& l : copy)
        l(ev, device);
}

// Collects the matching syncs under the registry mutex and calls them after it is released, so a
// callback may use control calls that take the same mutex.
void fireStallSyncs(int deviceIndex, int64_t value)
{
    struct Call { SyncProc proc; Handle sync, channel; void* user; };
    std::vector<Call> calls;
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        for (auto& [h, n] : reg().channels) {
            if (n->kind != ChannelKind::Mixer || n->device != deviceIndex)
                continue;
            if (SyncList* l = n->syncs.load()) {
                for (SyncEntry* s : l->items) {
                    // A repeating sync passes even when fired is already set, and so reports each
                    // stall; a once-sync passes a single time. The flag is set under the mutex,
                    // before the callback runs.
                    if (s->type == SyncType::Stall && !s->removed.load() && !(s->once && s->fired.load())) {
                        s->fired.store(true);
                        calls.push_back({s->proc, s->handle, h, s->user});
                    }
                }
            }
        }
    }
    for (auto& c : calls)
        c.proc(c.sync, c.channel, value, c.user);
}

float streamVolume() { return float(g_streamVolume.load(std::memory_order_relaxed)) / 10000.f; }
int updatePeriodMs() { return g_updatePeriodMs.load(); }
int bufferMs() { return g_bufferMs.load(); }
int periodFrames() { return g_periodFrames.load(); }
std::mutex& registryMutex() { return reg().mutex; }
Node* findNodeLocked(Handle h) { return find(h); }

// Takes ownership in either case: on success the map holds the node until freeChannel, and when
// the engine is not running the unique_ptr deletes it. The running check and the insertion share
// one lock, so no node can slip in after running has been cleared.
Handle registerNode(std::unique_ptr<Node> node)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    if (!reg().running) {
        setError(Error::NotInitialised);
        return 0;
    }
    Handle h = newHandleLocked();
    node->handle = h;
    reg().channels[h] = node.release();
    setError(Error::Ok);
    return h;
}

// ---- node kinds of the engine ----------------------------------------------------------

namespace {

// Pulls from a decoder. If the file is not decoded to float and the channel has taps, a block is
// also kept as 16-bit samples, and nativeData() offers them as they were before conversion.
class FileNode : public Node {
public:
    FileNode(std::unique_ptr<FileDecoder> d)
        : Node(ChannelKind::File, d->sampleRate(), d->channels()), dec(std::move(d))
    {
        format = dec->nativeFormat();
        flags = FlagDecode | (dec->isFloat() ? uint32_t(FlagFloat) : 0u);
        if (!dec->isFloat())
            native.resize(size_t(kMaxBlock) * channels);
    }
    int produce(float* out, int frames) override
    {
        // Decided afresh for each block, as a tap can be added between blocks. nativeOut is null
        // when no native copy was asked for, so an old block is not offered again.
        const bool wantNative = !dec->isFloat() && taps.load(std::memory_order_acquire);
        nativeOut = wantNative ? native.data() : nullptr;
        int64_t r = dec->read(out, frames, wantNative ? native.data() : nullptr);
        if (r < 0) {
            nativeOut = nullptr;
            return -1;
        }
        // The second test catches a file that ends exactly on a block edge: with 1000 frames read
        // as 500 and 500, the second read is full, yet position() is 1000, so the end is marked
        // together with the last data.
        if (r < frames || dec->position() >= dec->lengthFrames())
            atEnd = true;
        return int(r);
    }
    int64_t length() const override { return dec->lengthFrames(); }
    const void* nativeData() const override { return nativeOut; }
    bool tracksPosition() const override { return false; }
    int64_t currentPosition() const override { return dec->position(); }

    std::unique_ptr<FileDecoder> dec;
    std::vector<int16_t> native;
    const void* nativeOut = nullptr;
};

// Pulls from a callback that returns the number of frames it wrote, with kStreamEnded added once
// there is no more to come.
class UserNode : public Node {
public:
    UserNode(int r, int c, StreamProc p, void* u) : Node(ChannelKind::User, r, c), proc(p), user(u) {}
    int produce(float* out, int frames) override
    {
        if (ended.load(std::memory_order_relaxed))
            return -1;
        int got = 0;
        // Asks again for the rest after a short answer: with 256 wanted and 100 returned, the next
        // call is for 156 frames. An answer of 0 without the end flag leaves the loop, and the
        // block goes out short without marking an end.
        while (got < frames) {
            int r = proc(out + size_t(got) * channels, frames - got, user);
            const bool end = (r & kStreamEnded) != 0;
            // Clamped because the count comes from user code; a figure above what was asked for
            // would carry got past the end of the block.
            int n = std::clamp(r & ~kStreamEnded, 0, frames - got);
            got += n;
            if (end) {
                atEnd = true;
                break;
            }
            if (n == 0)
                break;
        }
        if (atEnd && got == 0)
            return -1;
        return got;
    }
    StreamProc proc;
    void* user;
};

// One put() of a push stream, linked from producer to consumer. seq runs from 1, the empty first
// chunk having 0, and decides which chunks a flush drops.
struct Chunk {
    std::unique_ptr<float[]> data;
    int64_t frames = 0;
    uint64_t seq = 0;
    std::atomic<Chunk*> next{nullptr};
};

// A queue of sample chunks whose consumer takes no lock. The consumer walks the list and announces
// in consumerAt the chunk it has reached; put() links new chunks at the tail and deletes the
// played ones before that point. The freeing is thus left to the producer side, and produce() does
// not touch the heap.
class PushNode : public Node {
public:
    PushNode(int r, int c) : Node(ChannelKind::Push, r, c)
    {
        head = tail = freeFrom = new Chunk; // an empty first chunk
        consumerAt.store(head);
    }
    // Starts at freeFrom, not head: chunks already played but not yet freed by a put() lie before
    // head.
    ~PushNode() override
    {
        Chunk* c = freeFrom;
        while (c) {
            Chunk* n = c->next.load();
            delete c;
            c = n;
        }
    }
    int produce(float* out, int frames) override
    {
        const uint64_t flush = flushSeq.load(std::memory_order_acquire);
        int got = 0;
        Chunk* c = head;
        while (got < frames) {
            // A flushed chunk is treated as fully read, which makes avail zero or less and moves
            // on to the next one. The chunk itself stays in the list until put() frees it.
            if (c->seq < flush)
                offset = c->frames;
            const int64_t avail = c->frames - offset;
            if (avail > 0) {
                const int n = int(std::min<int64_t>(avail, frames - got));
                std::memcpy(out + size_t(got) * channels, c->data.get() + size_t(offset) * channels,
                            size_t(n) * channels * sizeof(float));
                offset += n;
                got += n;
                continue;
            }
            // The acquire pairs with the release in put(), so a chunk that can be seen is
            // completely filled. With none linked, c stays on the played chunk, whose next pointer
            // will receive the following put.
            Chunk* nx = c->next.load(std::memory_order_acquire);
            if (!nx)
                break;
            c = nx;
            offset = 0;
            consumerAt.store(c, std::memory_order_release);
        }
        head = c;
        return got;
    }
    int64_t length() const override { return total.load(); }
    bool idle() const override
    {
        // Everything put has been played (a pending flush has nothing left to drop).
        return offset >= head->frames && !head->next.load(std::memory_order_acquire);
    }

    // Producer side (any thread but the consumer), under putMutex.
    int64_t put(const float* data, int64_t count)
    {
        auto* c = new Chunk;
        c->data.reset(new float[size_t(count) * channels]);
        std::memcpy(c->data.get(), data, size_t(count) * channels * sizeof(float));
        c->frames = count;
        std::lock_guard<std::mutex> lock(putMutex);
        // Numbered under the lock, so the numbers rise along the list and agree with the mark that
        // rewind() sets under the same lock.
        c->seq = ++seqCounter;
        tail->next.store(c, std::memory_order_release);
        tail = c;
        total.fetch_add(count);
        // Free the chunks the consumer has moved past.
        Chunk* at = consumerAt.load(std::memory_order_acquire);
        // Stops short of the chunk the consumer stands on, which it may still be reading and whose
        // next pointer it needs.
        while (freeFrom != at) {
            Chunk* n = freeFrom->next.load();
            delete freeFrom;
            freeFrom = n;
        }
        return total.load() - position.load();
    }
    // Flushes without freeing: chunks numbered up to seqCounter fall below the mark, and produce()
    // skips them. After three puts the mark is 4, so chunks 1 to 3 are dropped and the next put,
    // numbered 4, is played.
    void rewind()
    {
        std::lock_guard<std::mutex> lock(putMutex);
        flushSeq.store(seqCounter + 1, std::memory_order_release);
        total.store(0);
        position.store(0);
    }

    // Consumer side.
    Chunk* head;
    int64_t offset = 0;
    std::atomic<Chunk*> consumerAt{nullptr};
    // Producer side.
    std::mutex putMutex;
    Chunk* tail;
    Chunk* freeFrom;
    uint64_t seqCounter = 0;
    std::atomic<uint64_t> flushSeq{0};
    std::atomic<int64_t> total{0};
};

// Device 0 stands for a mixer without a device, one that is pulled through getData or by another
// mixer.
bool isOutputMixer(const Node* n) { return n->kind == ChannelKind::Mixer && n->device != 0; }

// Removes a source slot from its mixer (registry mutex held).
void detachSourceLocked(Node* src)
{
    MixerNode* m = src->parent;
    if (!m)
        return;
    // A new array without the slot is published first, then the old array and the slot are
    // retired: a block that has loaded the old array may still follow its pointers.
    SourceArray* old = m->sources.load();
    auto* na = new SourceArray;
    SourceSlot* gone = nullptr;
    if (old) {
        for (SourceSlot* s : old->items) {
            if (s->node == src)
                gone = s;
            else
                na->items.push_back(s);
        }
    }
    m->sources.store(na, std::memory_order_release);
    retireObject(old);
    retireObject(gone);
    src->parent = nullptr;
}

// Needs the registry mutex, since two edits made from the same old list would lose one of them.
// Lists of pointers are copied shallowly, so old and new share their entries; an entry that is
// dropped has to be retired separately by the caller.
template <class List, class Fn>
void republish(std::atomic<List*>& slot, Fn&& edit)
{
    List* old = slot.load();
    auto* nl = old ? new List(*old) : new List;
    edit(*nl);
    slot.store(nl, std::memory_order_release);
    retireObject(old);
}

// Ends an encoder whose record has already left the registry. Both callers release the registry
// mutex first, because synchronize() and the stop itself may wait.
void stopEncoderRecord(EncoderRecord&& rec, bool afterQueue, bool* wasRunning)
{
    std::unique_ptr<Encoder> enc = std::move(rec.encoder);
    if (!enc)
        return;
    if (inRead()) {
        // Inside a pull: the render side may still hold the encoder; stop it later.
        Encoder* e = enc.release();
        if (wasRunning)
            *wasRunning = e->isAlive();
        // enc has given up ownership, so the deferred function is the one to delete the encoder.
        // Its stop result would come too late for the caller, which gets isAlive() instead.
        retire([e, afterQueue] {
            if (afterQueue)
                e->stopAfterQueue();
            else
                e->stop();
            delete e;
        });
        return;
    }
    // Waits out the blocks that may have loaded the old tap list; stopping before that could take
    // the encoder from under one of them.
    synchronize();
    bool r = afterQueue ? enc->stopAfterQueue() : enc->stop();
    if (wasRunning)
        *wasRunning = r;
}

} // namespace

} // namespace detail

using namespace detail;

// ---- core ------------------------------------------------------------------------------------

Error lastError() { return detail::t_error; }

uint32_t version() { return 0x010000; }

// Claims running under the mutex first, so of two threads calling at once a single one goes on and
// the other gets AlreadyInitialised. The devices are then set up without the mutex, and a failure
// there gives the claim back.
bool init(const InitOptions& options)
{
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        if (reg().running)
            return fail(Error::AlreadyInitialised);
        reg().running = true;
        g_session.fetch_add(1);
    }
    if (!devicesInit(options)) {
        std::lock_guard<std::mutex> lock(reg().mutex);
        reg().running = false;
        return false;
    }
    // Made before the thread starts, because notifierLoop reads the descriptor once, at its
    // beginning.
    g_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    g_notifierRun = true;
    g_notifier = std::thread(notifierLoop);
    setError(Error::Ok);
    return true;
}

bool isInitialised()
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    return reg().running;
}

void shutdown()
{
    if (!isInitialised())
        return;
    // The handles are collected first, since freeChannel takes the same mutex and erases from the
    // map being walked.
    std::vector<Handle> all;
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        for (auto& [h, n] : reg().channels)
            all.push_back(h);
    }
    // Splits and mixers first, so sources are freed once nothing pulls them.
    std::sort(all.begin(), all.end(), std::greater<Handle>());
    for (Handle h : all)
        freeChannel(h);
    // Recordings close their device streams when deleted: before the devices go.
    synchronize();
    reclaim();
    // The notifier uses the device watcher: stop it before the devices go.
    g_notifierRun = false;
    wakeNotifier();
    if (g_notifier.joinable())
        g_notifier.join();
    devicesShutdown();
    // No render thread is left to post an event.
    if (g_wakeFd >= 0)
        ::close(g_wakeFd.exchange(-1));
    synchronize();
    reclaim();
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        reg().running = false;
        reg().encoders.clear();
        reg().syncOwner.clear();
        reg().effects.clear();
    }
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    g_listeners.clear();
}

namespace {
// Each setting: where it is kept and the values it takes.
struct ConfigSlot {
    Config key;
    std::atomic<int>* value;
    int min;
    int max;
};

const ConfigSlot* configSlot(Config key)
{
    static const ConfigSlot slots[] = {
        {Config::UpdatePeriodMs, &g_updatePeriodMs, 1, 100},
        {Config::BufferMs, &g_bufferMs, 1, 5000},
        {Config::PeriodFrames, &g_periodFrames, 0, 8192},
        {Config::StreamVolume, &g_streamVolume, 0, 10000},
        {Config::SampleVolume, &g_sampleVolume, 0, 10000},
    };
    for (const ConfigSlot& slot : slots)
        if (slot.key == key)
            return &slot;
    return nullptr;
}
} // namespace

bool setConfig(Config key, int value)
{
    RenderWake wakeAfter;
    const ConfigSlot* slot = configSlot(key);
    // Values out of range are refused, not clamped: BufferMs takes 1 to 5000, so 0 fails and the
    // old value stays.
    if (!slot || value < slot->min || value > slot->max)
        return fail(Error::IllegalParameter);
    slot->value->store(value);
    setError(Error::Ok);
    return true;
}

int getConfig(Config key)
{
    const ConfigSlot* slot = configSlot(key);
    if (!slot) {
        setError(Error::IllegalParameter);
        return -1;
    }
    setError(Error::Ok);
    return slot->value->load();
}

void quiesce()
{
    synchronize();
    reclaim();
}

int addDeviceListener(DeviceListener listener)
{
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    int id = g_nextListener++;
    g_listeners[id] = std::move(listener);
    return id;
}

void removeDeviceListener(int id)
{
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    g_listeners.erase(id);
}

// ---- channels --------------------------------------------------------------------------------

bool channelInfo(Handle h, ChannelInfo& info)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(h);
    if (!n)
        return fail(Error::BadHandle);
    info.kind = n->kind;
    info.rate = n->rate;
    info.channels = n->channels;
    info.format = n->format;
    info.flags = n->flags;
    info.device = n->device;
    setError(Error::Ok);
    return true;
}

int64_t channelLength(Handle h)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(h);
    if (!n)
        return setError(Error::BadHandle), -1;
    int64_t l = n->length();
    if (l < 0)
        return setError(Error::NotAvailable), -1;
    setError(Error::Ok);
    return l;
}

int64_t channelPosition(Handle h)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(h);
    if (!n)
        return setError(Error::BadHandle), -1;
    setError(Error::Ok);
    return n->currentPosition();
}

bool setChannelPosition(Handle h, int64_t frame)
{
    RenderWake wakeAfter;
    ReadSection rs; // the node stays alive while we use it outside the mutex
    Node* n;
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        n = find(h);
    }
    if (!n)
        return fail(Error::BadHandle);
    // Makes an ended stream playable again. Repeating syncs may fire anew, while a once-sync that
    // has fired stays spent. resetGen goes up last, with release order, so a reader that sees the
    // new count also sees the cleared flags.
    auto rearm = [n] {
        n->ended.store(false);
        n->endFired.store(false);
        if (SyncList* l = n->syncs.load())
            for (SyncEntry* s : l->items)
                if (!s->once)
                    s->fired.store(false);
        n->resetGen.fetch_add(1, std::memory_order_release);
    };
    switch (n->kind) {
    case ChannelKind::File: {
        auto* f = static_cast<FileNode*>(n);
        // The length itself is allowed: in a 1000-frame file 1000 is a valid target and 1001 is
        // not.
        if (frame < 0 || frame > f->dec->lengthFrames())
            return fail(Error::Position);
        if (!f->dec->seek(frame))
            return fail(f->dec->lastError() == Error::Ok ? Error::Position : f->dec->lastError());
        rearm();
        break;
    }
    case ChannelKind::User:
        if (frame != 0)
            return fail(Error::Position);
        // Only the node's counter and flags go back to the start; bringing the callback's own data
        // back is up to its owner.
        n->position.store(0);
        rearm();
        break;
    case ChannelKind::Push:
        if (frame != 0)
            return fail(Error::Position);
        static_cast<PushNode*>(n)->rewind();
        rearm();
        break;
    default:
        return fail(Error::NotAvailable);
    }
    setError(Error::Ok);
    return true;
}

int bytesPerFrame(Handle h)
{
    ChannelInfo i;
    if (!channelInfo(h, i))
        return -1;
    return i.channels * bytesPerSample(i.format);
}

int64_t framesToBytes(Handle h, int64_t frames)
{
    int b = bytesPerFrame(h);
    return b < 0 ? -1 : frames * b;
}

int64_t bytesToFrames(Handle h, int64_t bytes)
{
    int b = bytesPerFrame(h);
    // Rounds down to whole frames: 10 bytes at 4 bytes per frame are 2 frames. The test also keeps
    // a zero out of the division.
    return b <= 0 ? -1 : bytes / b;
}

double framesToSeconds(Handle h, int64_t frames)
{
    ChannelInfo i;
    if (!channelInfo(h, i) || i.rate <= 0)
        return -1;
    return double(frames) / i.rate;
}

int64_t secondsToFrames(Handle h, double seconds)
{
    ChannelInfo i;
    if (!channelInfo(h, i))
        return -1;
    // Truncates to a whole frame: 0.5 s at a rate of 11025 is 5512.5 and gives 5512.
    return int64_t(seconds * i.rate);
}

int64_t getData(Handle h, float* out, int64_t frames)
{
    ReadSection rs;
    Node* n;
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        n = find(h);
    }
    if (!n)
        return setError(Error::BadHandle), -1;
    if (!(n->flags & FlagDecode) || isOutputMixer(n) || n->kind == ChannelKind::Recording)
        return setError(Error::Decode), -1;
    if (!out || frames < 0)
        return setError(Error::IllegalParameter), -1;
    int64_t total = 0;
    int r = 0;
    while (total < frames) {
        const int want = int(std::min<int64_t>(kMaxBlock, frames - total));
        r = pull(n, out + size_t(total) * n->channels, want);
        if (r <= 0)
            break;
        total += r;
        if (r < want)
            break;
    }
    // The end counts as an error only when no data came with it; frames already pulled are
    // returned first, and Error::Ended is left to a later call. If the pull gave 0 rather than a
    // negative value, the result is 0 with Error::Ok.
    if (total == 0 && r < 0 && frames > 0) {
        setError(Error::Ended);
        return -1;
    }
    setError(Error::Ok);
    return total;
}

bool setVolume(Handle h, float v)
{
    // Declared before the lock and so destroyed after it: the render side is woken once the new
    // value is stored and the mutex is free.
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(h);
    if (!n)
        return fail(Error::BadHandle);
    // Written as a negated comparison so that NaN, for which v >= 0 is false, is refused too.
    if (!(v >= 0.f) || v > 16.f)
        return fail(Error::IllegalParameter);
    n->volume.store(v);
    setError(Error::Ok);
    return true;
}

float getVolume(Handle h)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(h);
    if (!n)
        return setError(Error::BadHandle), -1.f;
    setError(Error::Ok);
    return n->volume.load();
}

float channelRate(Handle h)
{
    ChannelInfo i;
    if (!channelInfo(h, i))
        return -1.f;
    return float(i.rate);
}

uint32_t channelLevel(Handle h)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(h);
    if (!n)
        return setError(Error::BadHandle), 0xFFFFFFFFu;
    setError(Error::Ok);
    n->levelWanted.store(true); // measured from the next block on
    return n->level.load();
}

namespace {
// Play, pause and stop share one road: a recording takes the command itself, an output
// mixer changes its play state, anything else is not a playing channel.
bool setPlayState(Handle h, int recordingCommand, Active state)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(h);
    if (!n)
        return fail(Error::BadHandle);
    // The command is 0 for play, 1 for pause and 2 for stop; freeChannel sends the same 2.
    if (n->kind == ChannelKind::Recording)
        return recordingControl(n, recordingCommand);
    if (!isOutputMixer(n))
        return fail(Error::Decode);
    static_cast<MixerNode*>(n)->playState.store(int(state));
    setError(Error::Ok);
    return true;
}
} // namespace

bool play(Handle h, bool restart)
{
    (void)restart;
    return setPlayState(h, 0, Active::Playing);
}

bool pause(Handle h) { return setPlayState(h, 1, Active::Paused); }

bool stop(Handle h) { return setPlayState(h, 2, Active::Stopped); }

Active isActive(Handle h)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(h);
    if (!n) {
        setError(Error::BadHandle);
        return Active::Stopped;
    }
    setError(Error::Ok);
    if (n->kind == ChannelKind::Recording)
        return recordingState(n);
    if (!isOutputMixer(n))
        return Active::Stopped;
    Active a = Active(static_cast<MixerNode*>(n)->playState.load());
    // Stalled is worked out here rather than stored, and it replaces Playing alone: a paused mixer
    // on a stalled device still reads as paused.
    if (a == Active::Playing && deviceIsStalled(static_cast<MixerNode*>(n)->outputDevice))
        return Active::Stalled;
    return a;
}

namespace {
// The devices this thread holds through lockChannel: letting one go takes no lock at all,
// so the hold ends as soon as its few changes are made, whatever other threads hold.
struct HeldDevice {
    Handle channel;
    void* device;
    uint32_t session; // g_session when it was taken
};
// Room for sixteen holds per thread. One beyond that is still taken but not listed here, and its
// release goes through the registry lookup in lockChannel.
constexpr int kHeldDevices = 16;
thread_local HeldDevice t_held[kHeldDevices];
thread_local int t_heldCount = 0;

bool letGoHeld(Handle h)
{
    for (int i = t_heldCount - 1; i >= 0; --i) {
        if (t_held[i].channel != h)
            continue;
        // Copied before the last entry is moved into its place, as that overwrites it. With holds
        // A, B, C, letting A go leaves C, B.
        const HeldDevice held = t_held[i];
        t_held[i] = t_held[--t_heldCount];
        // A pointer taken in an earlier session belongs to a device that was shut down, so it is
        // dropped without being used. The result is still true, as nothing is left to hold.
        if (held.session == g_session.load(std::memory_order_relaxed))
            deviceLockChanged(held.device, false);
        return true;
    }
    return false;
}
} // namespace

bool lockChannel(Handle h, bool lock)
{
    RenderWake wakeAfter;
    // A miss is no error: the hold may have been taken by another thread or found the list full,
    // and the code below then looks the device up.
    if (!lock && letGoHeld(h)) {
        setError(Error::Ok);
        return true;
    }
    void* device = nullptr;
    {
        std::lock_guard<std::mutex> g(reg().mutex);
        Node* n = find(h);
        if (!n)
            return fail(Error::BadHandle);
        device = isOutputMixer(n) ? static_cast<MixerNode*>(n)->outputDevice : nullptr;
    }
    if (device) {
        // Called with the registry mutex free, since a wait in here would otherwise hold up the
        // other control calls.
        deviceLockChanged(device, lock); // may wait for the block being rendered
        if (lock && t_heldCount < kHeldDevices)
            t_held[t_heldCount++] = {h, device, g_session.load(std::memory_order_relaxed)};
    }
    setError(Error::Ok);
    return true;
}

// Unlinks the channel under one lock from what points to it, then retires it, so that deletion
// waits for blocks in progress. Its encoders are stopped after the lock is released, because that
// may wait. The sources of a freed mixer stay alive as channels.
bool freeChannel(Handle h)
{
    RenderWake wakeAfter;
    std::vector<EncoderRecord> encs;
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        Node* n = find(h);
        if (!n)
            return fail(Error::BadHandle);
        reg().channels.erase(h);
        if (n->kind == ChannelKind::Recording)
            recordingControl(n, 2);
        detachSourceLocked(n);
        if (n->kind == ChannelKind::Mixer) {
            auto* m = static_cast<MixerNode*>(n);
            if (isOutputMixer(m))
                deviceDetachOutputMixer(m);
            // An empty array takes the place of the old one, so a later look at the mixer finds no
            // sources. Slots and array are deleted together in a retired function, because a block
            // may still be walking them.
            if (SourceArray* a = m->sources.exchange(new SourceArray)) {
                for (SourceSlot* s : a->items)
                    s->node->parent = nullptr;
                retire([a] {
                    for (SourceSlot* s : a->items)
                        delete s;
                    delete a;
                });
            }
        }
        // The hub is shared by a source and its splits, and the last of them to go retires it. If
        // the source is freed with two splits left, the hub survives here with splits == 2 and
        // goes when the second split is freed.
        if (n->hub) {
            SplitHub* hub = n->hub;
            hub->sourceGone.store(true, std::memory_order_release);
            n->hub = nullptr;
            if (hub->splits == 0)
                retireObject(hub);
        }
        if (n->kind == ChannelKind::Split) {
            SplitHub* hub = static_cast<SplitNode*>(n)->shared;
            // While the source lives, a hub without splits is kept: the source still points to it,
            // and createSplit uses it again.
            if (--hub->splits == 0 && hub->sourceGone.load())
                retireObject(hub);
        }
        for (auto it = reg().encoders.begin(); it != reg().encoders.end();) {
            if (it->second.channel == h) {
                encs.push_back(std::move(it->second));
                it = reg().encoders.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = reg().effects.begin(); it != reg().effects.end();) {
            if (it->second.channel == h) {
                // Released and retired, not destroyed with the record: the DSP chain of a block in
                // progress may still hold the raw pointer.
                retireObject(it->second.effect.release());
                it = reg().effects.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = reg().syncOwner.begin(); it != reg().syncOwner.end();)
            it = it->second == h ? reg().syncOwner.erase(it) : std::next(it);
        retireObject(n);
    }
    for (auto& e : encs)
        stopEncoderRecord(std::move(e), false, nullptr);
    synchronize();
    reclaim();
    setError(Error::Ok);
    return true;
}

// ---- streams -----------------------------------------------------------------------------------

Handle openFile(const std::string& path, bool asFloat)
{
    // Checked ahead of registerNode's own test, so that no file is opened for nothing.
    if (!isInitialised())
        return setError(Error::NotInitialised), 0;
    Error err = Error::Ok;
    FileDecoder::Options o;
    o.asFloat = asFloat;
    auto dec = FileDecoder::open(path, o, &err);
    if (!dec)
        return setError(err == Error::Ok ? Error::FileFormat : err), 0;
    return registerNode(std::make_unique<FileNode>(std::move(dec)));
}

int64_t fileSize(Handle h)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(h);
    if (!n)
        return setError(Error::BadHandle), -1;
    if (n->kind != ChannelKind::File)
        return setError(Error::NotAvailable), -1;
    setError(Error::Ok);
    return static_cast<FileNode*>(n)->dec->fileSize();
}

Handle createStream(int rate, int channels, StreamProc proc, void* user)
{
    if (rate <= 0 || channels <= 0 || channels > 32 || !proc)
        return setError(Error::IllegalParameter), 0;
    return registerNode(std::make_unique<UserNode>(rate, channels, proc, user));
}

Handle createPushStream(int rate, int channels)
{
    if (rate <= 0 || channels <= 0 || channels > 32)
        return setError(Error::IllegalParameter), 0;
    return registerNode(std::make_unique<PushNode>(rate, channels));
}

int64_t putData(Handle h, const float* frames, int64_t count)
{
    RenderWake wakeAfter;
    ReadSection rs;
    Node* n;
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        n = find(h);
    }
    if (!n)
        return setError(Error::BadHandle), -1;
    if (n->kind != ChannelKind::Push)
        return setError(Error::NotAvailable), -1;
    // A null pointer is accepted with a count of 0, which adds nothing and asks how many frames
    // are still queued.
    if (count < 0 || (count > 0 && !frames))
        return setError(Error::IllegalParameter), -1;
    auto* p = static_cast<PushNode*>(n);
    if (count == 0)
        return setError(Error::Ok), p->total.load() - p->position.load();
    setError(Error::Ok);
    return p->put(frames, count);
}

// ---- mixers ------------------------------------------------------------------------------------

Handle createMixer(int rate, int channels, uint32_t flags)
{
    if (rate <= 0 || channels <= 0 || channels > 32)
        return setError(Error::IllegalParameter), 0;
    auto m = std::make_unique<MixerNode>(rate, channels);
    m->flags = FlagDecode | FlagFloat | (flags & FlagNonStop);
    return registerNode(std::move(m));
}

// Does not go through registerNode: the node gets its handle, is attached to the device, and
// enters the registry only after the device has accepted it. A failed attach can therefore delete
// the node at once, with no registry entry to undo.
Handle createOutputMixer(int deviceIndex, int channels, uint32_t flags)
{
    RenderWake wakeAfter;
    int devChannels = 0, rate = 0;
    void* device = deviceForOutputMixer(deviceIndex, &rate, &devChannels);
    if (!device || rate <= 0)
        return setError(Error::NotInitialised), 0;
    if (channels <= 0)
        channels = devChannels;
    if (channels > 32)
        return setError(Error::IllegalParameter), 0;
    auto* m = new MixerNode(rate, channels);
    // FlagDecode is left out, which makes getData, mixerAddSource and createSplit refuse an output
    // mixer.
    m->flags = FlagFloat | (flags & FlagNonStop);
    m->device = deviceIndex;
    std::lock_guard<std::mutex> lock(reg().mutex);
    if (!reg().running) {
        delete m;
        return setError(Error::NotInitialised), 0;
    }
    Handle h = newHandleLocked();
    m->handle = h;
    if (!deviceAttachOutputMixer(m, device)) {
        delete m;
        return 0;
    }
    reg().channels[h] = m;
    setError(Error::Ok);
    return h;
}

bool mixerAddSource(Handle mixer, Handle source, uint32_t sflags)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* mn = find(mixer);
    Node* src = find(source);
    if (!mn || !src)
        return fail(Error::BadHandle);
    if (mn->kind != ChannelKind::Mixer || mn == src)
        return fail(Error::IllegalParameter);
    if (!(src->flags & FlagDecode) || src->kind == ChannelKind::Recording)
        return fail(Error::Decode);
    // A source has one mixer at most; two would each pull it and share out its frames between
    // them.
    if (src->parent)
        return fail(Error::AlreadyAdded);
    // A mixer cannot feed one of its own ancestors.
    for (MixerNode* p = static_cast<MixerNode*>(mn); p; p = p->parent)
        if (p == src)
            return fail(Error::IllegalParameter);
    auto* m = static_cast<MixerNode*>(mn);
    auto* slot = new SourceSlot;
    slot->node = src;
    slot->mixer = m;
    slot->flags.store(sflags & (SourcePaused | SourceMatrix | SourceBuffered));
    // Starts from the present count, so that a seek made before the source was added is not taken
    // for a new one.
    slot->seenGen = src->resetGen.load();
    slot->buf.assign(size_t(kMaxBlock) * std::max(src->channels, 1), 0.f);
    // The slot has not been published yet, so on failure it can be deleted directly instead of
    // retired.
    if (!setupResampler(slot, src->rate, m->rate)) {
        delete slot;
        return fail(Error::Format);
    }
    republish(m->sources, [slot](SourceArray& a) { a.items.push_back(slot); });
    src->parent = m;
    setError(Error::Ok);
    return true;
}

bool setSourceMatrix(Handle source, const float* matrix, int rows, int columns)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* src = find(source);
    if (!src)
        return fail(Error::BadHandle);
    if (!src->parent)
        return fail(Error::NotAvailable);
    if (!matrix || rows <= 0 || columns <= 0 || rows > 32 || columns > 32)
        return fail(Error::IllegalParameter);
    SourceArray* a = src->parent->sources.load();
    for (SourceSlot* s : a->items) {
        if (s->node != src)
            continue;
        auto* m = new Matrix;
        m->rows = rows;
        m->cols = columns;
        m->m.assign(matrix, matrix + size_t(rows) * columns);
        // Coefficients lie row by row: with 2 rows and 6 columns, row 1, column 3 is entry 1 * 6 +
        // 3 = 9. Only non-zero ones become terms, so a 2 by 2 identity yields two terms instead of
        // four.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (matrix[size_t(r) * columns + c] != 0.f)
                    m->terms.push_back({r, c, matrix[size_t(r) * columns + c]});
        retireObject(s->matrix.exchange(m, std::memory_order_acq_rel));
        // Set after the matrix is in place, so the flag does not appear on a slot that has none
        // yet.
        s->flags.fetch_or(SourceMatrix);
        setError(Error::Ok);
        return true;
    }
    return fail(Error::NotAvailable);
}

int64_t sourceFlags(Handle source, uint32_t flags, uint32_t mask)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* src = find(source);
    if (!src)
        return setError(Error::BadHandle), -1;
    if (!src->parent)
        return setError(Error::NotAvailable), -1;
    mask &= SourcePaused | SourceMatrix | SourceBuffered;
    for (SourceSlot* s : src->parent->sources.load()->items) {
        if (s->node != src)
            continue;
        uint32_t cur = s->flags.load();
        // Bits inside mask come from flags, the others stay. With SourcePaused and SourceMatrix
        // set, a mask of SourcePaused and flags of 0 leave SourceMatrix. A mask of 0 changes
        // nothing and so just reads the flags.
        uint32_t nf = (cur & ~mask) | (flags & mask);
        s->flags.store(nf, std::memory_order_release);
        setError(Error::Ok);
        return nf;
    }
    return setError(Error::NotAvailable), -1;
}

bool mixerRemoveSource(Handle source)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* src = find(source);
    if (!src)
        return fail(Error::BadHandle);
    if (!src->parent)
        return fail(Error::NotAvailable);
    detachSourceLocked(src);
    setError(Error::Ok);
    return true;
}

Handle mixerOfSource(Handle source)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* src = find(source);
    if (!src)
        return setError(Error::BadHandle), 0;
    if (!src->parent)
        return setError(Error::NotAvailable), 0;
    setError(Error::Ok);
    return src->parent->handle;
}

// ---- splits ----------------------------------------------------------------------------------

Handle createSplit(Handle source, const std::vector<int>& channelMap)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* src = find(source);
    if (!src)
        return setError(Error::BadHandle), 0;
    if (!(src->flags & FlagDecode) || src->kind == ChannelKind::Recording)
        return setError(Error::Decode), 0;
    for (int c : channelMap)
        if (c < 0 || c >= src->channels)
            return setError(Error::IllegalParameter), 0;
    if (channelMap.size() > 32)
        return setError(Error::IllegalParameter), 0;
    // The first split makes the hub and later ones share its ring. The capacity is one second of
    // the source, but at least two full blocks when the rate is very low.
    if (!src->hub) {
        auto* hub = new SplitHub;
        hub->source = src;
        hub->channels = src->channels;
        hub->capacity = std::max<int64_t>(src->rate, 2 * kMaxBlock);
        hub->ring.assign(size_t(hub->capacity) * src->channels, 0.f);
        hub->scratch.assign(size_t(kMaxBlock) * src->channels, 0.f);
        src->hub = hub;
    }
    auto* sp = new SplitNode(src->hub, channelMap, src->rate);
    // A new split starts at the write position, so it gets what is rendered from now on and not
    // the ring's older content.
    sp->readPos.store(src->hub->written.load());
    ++src->hub->splits;
    Handle h = newHandleLocked();
    sp->handle = h;
    reg().channels[h] = sp;
    setError(Error::Ok);
    return h;
}

int64_t splitAvailable(Handle split)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(split);
    if (!n)
        return setError(Error::BadHandle), -1;
    if (n->kind != ChannelKind::Split)
        return setError(Error::NotAvailable), -1;
    auto* s = static_cast<SplitNode*>(n);
    setError(Error::Ok);
    int64_t avail = s->shared->written.load() - s->readPos.load();
    // A lag can exceed what the ring holds: with a capacity of 48000, a split that is 60000 frames
    // behind reports 48000.
    return std::clamp<int64_t>(avail, 0, s->shared->capacity);
}

// ---- DSP -------------------------------------------------------------------------------------

Handle addDsp(Handle channel, DspProc proc, void* user, int priority)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(channel);
    if (!n)
        return setError(Error::BadHandle), 0;
    if (!proc)
        return setError(Error::IllegalParameter), 0;
    Handle h = newHandleLocked();
    republish(n->chain, [&](DspChain& c) {
        DspEntry e{h, proc, user, priority};
        // After every entry of equal or higher priority: installation order among equals.
        auto at = std::find_if(c.items.begin(), c.items.end(),
                               [priority](const DspEntry& x) { return x.priority < priority; });
        // With priorities 5, 3, 3, 1 in the chain, a new 3 goes just before the 1. When no lower
        // one exists, find_if gives end() and the entry is appended.
        c.items.insert(at, e);
    });
    setError(Error::Ok);
    return h;
}

bool removeDsp(Handle channel, Handle dsp)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(channel);
    if (!n)
        return fail(Error::BadHandle);
    DspChain* c = n->chain.load();
    if (!c || std::none_of(c->items.begin(), c->items.end(), [dsp](const DspEntry& e) { return e.handle == dsp; }))
        return fail(Error::BadHandle);
    republish(n->chain, [dsp](DspChain& ch) {
        ch.items.erase(std::remove_if(ch.items.begin(), ch.items.end(),
                                      [dsp](const DspEntry& e) { return e.handle == dsp; }),
                       ch.items.end());
    });
    setError(Error::Ok);
    return true;
}

// ---- FX ----------------------------------------------------------------------------------------

namespace {
void fxProc(Handle, Handle, float* buffer, int frames, int channels, void* user)
{
    static_cast<fx::Effect*>(user)->process(buffer, frames, channels);
}
} // namespace

Handle addFx(Handle channel, fx::Type type, int priority)
{
    RenderWake wakeAfter;
    int rate = 0, chans = 0;
    {
        // Locked in a block of its own, since addDsp takes the same mutex further down and would
        // deadlock if it were still held.
        std::lock_guard<std::mutex> lock(reg().mutex);
        Node* n = find(channel);
        if (!n)
            return setError(Error::BadHandle), 0;
        rate = n->rate;
        chans = n->channels;
    }
    // All of the effect's memory is allocated here, off the render path.
    std::unique_ptr<fx::Effect> e = fx::create(type, rate, std::clamp(chans, 1, 32));
    if (!e)
        return setError(Error::IllegalParameter), 0;
    Handle h = addDsp(channel, fxProc, e.get(), priority);
    // On failure no chain has seen the effect, so the unique_ptr may delete it directly.
    if (!h)
        return 0;
    std::lock_guard<std::mutex> lock(reg().mutex);
    if (!find(channel)) {
        // The channel was freed meanwhile; its chain went with it.
        retireObject(e.release());
        return setError(Error::BadHandle), 0;
    }
    reg().effects[h] = FxRecord{channel, std::move(e)};
    setError(Error::Ok);
    return h;
}

bool removeFx(Handle channel, Handle fxh)
{
    RenderWake wakeAfter;
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        auto it = reg().effects.find(fxh);
        if (it == reg().effects.end() || it->second.channel != channel)
            return fail(Error::BadHandle);
    }
    if (!removeDsp(channel, fxh))
        return false;
    std::lock_guard<std::mutex> lock(reg().mutex);
    // Looked up again, as the mutex was free during removeDsp and the earlier iterator may no
    // longer be valid.
    auto it = reg().effects.find(fxh);
    if (it != reg().effects.end()) {
        retireObject(it->second.effect.release()); // deleted once no block can still use it
        reg().effects.erase(it);
    }
    setError(Error::Ok);
    return true;
}

bool setFxParams(Handle fxh, const fx::Params& params)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    auto it = reg().effects.find(fxh);
    if (it == reg().effects.end())
        return fail(Error::BadHandle);
    if (!it->second.effect->setParams(params))
        return fail(Error::IllegalParameter);
    setError(Error::Ok);
    return true;
}

bool getFxParams(Handle fxh, fx::Params& params)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    auto it = reg().effects.find(fxh);
    if (it == reg().effects.end())
        return fail(Error::BadHandle);
    if (!it->second.effect->getParams(params))
        return fail(Error::IllegalParameter);
    setError(Error::Ok);
    return true;
}

bool resetFx(Handle fxh)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    auto it = reg().effects.find(fxh);
    if (it == reg().effects.end())
        return fail(Error::BadHandle);
    it->second.effect->requestReset();
    setError(Error::Ok);
    return true;
}

// ---- syncs -----------------------------------------------------------------------------------

Handle setSync(Handle channel, SyncType type, int64_t param, bool once, SyncProc proc, void* user)
{
    RenderWake wakeAfter;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(channel);
    if (!n)
        return setError(Error::BadHandle), 0;
    if (!proc)
        return setError(Error::IllegalParameter), 0;
    // Stall syncs are fired by fireStallSyncs, which visits mixers with a device, so on another
    // channel one would stay silent.
    if (type == SyncType::Stall && !isOutputMixer(n))
        return setError(Error::NotAvailable), 0;
    auto* e = new SyncEntry;
    e->handle = newHandleLocked();
    e->type = type;
    e->param = param;
    e->once = once;
    e->proc = proc;
    e->user = user;
    // Fired once-syncs are dropped here, off the render path.
    std::vector<SyncEntry*> dead;
    republish(n->syncs, [&](SyncList& l) {
        // Moves the survivors to the front in their order: from a spent once-sync A and live syncs
        // B and C, the new list becomes B, C and the new entry.
        auto keep = l.items.begin();
        for (SyncEntry* s : l.items) {
            if (s->once && s->fired.load())
                dead.push_back(s);
            else
                *keep++ = s;
        }
        l.items.erase(keep, l.items.end());
        l.items.push_back(e);
    });
    // Retired after the new list is out, because until then the published list still points to
    // them.
    for (SyncEntry* d : dead) {
        reg().syncOwner.erase(d->handle);
        retireObject(d);
    }
    reg().syncOwner[e->handle] = channel;
    setError(Error::Ok);
    return e->handle;
}

bool removeSync(Handle channel, Handle sync)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(channel);
    if (!n)
        return fail(Error::BadHandle);
    SyncList* l = n->syncs.load();
    SyncEntry* gone = nullptr;
    if (l)
        for (SyncEntry* s : l->items)
            if (s->handle == sync)
                gone = s;
    if (!gone)
        return fail(Error::BadHandle);
    // A reader that loaded the old list can still come upon the entry, and the flag marks it as
    // gone.
    gone->removed.store(true);
    republish(n->syncs, [gone](SyncList& ls) {
        ls.items.erase(std::remove(ls.items.begin(), ls.items.end(), gone), ls.items.end());
    });
    retireObject(gone);
    reg().syncOwner.erase(sync);
    setError(Error::Ok);
    return true;
}

// ---- encoders --------------------------------------------------------------------------------

namespace {

// Common part of the file and command starts. The format is copied under the lock, but the encoder
// is started without it, as opening a file or a program may take time. The channel is then looked
// up again, since it may have been freed in between.
Handle startEncoder(Handle channel, bool command, const std::string& target, bool queued, size_t queueBytes)
{
    RenderWake wakeAfter;
    PcmFormat fmt;
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        Node* n = find(channel);
        if (!n)
            return setError(Error::BadHandle), 0;
        fmt.rate = n->rate;
        fmt.channels = n->channels;
        fmt.sample = n->format;
    }
    Encoder::Options o;
    o.queueBytes = std::max<size_t>(queueBytes, 4096);
    Error err = Error::Ok;
    std::unique_ptr<Encoder> enc = command ? Encoder::startCommand(target, fmt, o, &err)
                                           : Encoder::startFile(target, fmt, o, &err);
    if (!enc)
        return setError(err == Error::Ok ? Error::Start : err), 0;
    std::lock_guard<std::mutex> lock(reg().mutex);
    Node* n = find(channel);
    if (!n)
        return setError(Error::BadHandle), 0; // freed meanwhile: the encoder stops here
    Encoder* raw = enc.get();
    // The tap and the record are entered under one lock, so stopEncoderImpl cannot find one
    // without the other.
    republish(n->taps, [raw](TapList& t) { t.items.push_back(raw); });
    Handle h = newHandleLocked();
    reg().encoders[h] = EncoderRecord{channel, std::move(enc), queued};
    setError(Error::Ok);
    return h;
}

// Takes the record out of the registry first, so a second stop of the same handle fails with
// BadHandle. The tap then leaves the channel's list, and the encoder is stopped after the mutex is
// released.
bool stopEncoderImpl(Handle h, bool afterQueue)
{
    EncoderRecord rec;
    {
        std::lock_guard<std::mutex> lock(reg().mutex);
        auto it = reg().encoders.find(h);
        if (it == reg().encoders.end())
            return fail(Error::BadHandle);
        rec = std::move(it->second);
        reg().encoders.erase(it);
        if (Node* n = find(rec.channel)) {
            Encoder* raw = rec.encoder.get();
            republish(n->taps, [raw](TapList& t) {
                t.items.erase(std::remove(t.items.begin(), t.items.end(), raw), t.items.end());
            });
        }
    }
    bool running = false;
    // Three cases: stopEncoderAfterQueue lets the queue run out without waiting here; stopEncoder
    // calls stop() if queued is true; if it is false, stopEncoder lets the queue run out and waits
    // for that.
    const bool drain = !afterQueue && !rec.queued;
    stopEncoderRecord(std::move(rec), afterQueue || drain, &running);
    // Inside a pull the stop has merely been put off, and a wait here would hold up the block
    // being rendered.
    if (drain && running && !inRead())
        Encoder::waitForBackground(30000);
    // The handle is spent on this path too; the error says that the encoder was no longer running.
    if (!running)
        return fail(Error::NotAvailable);
    setError(Error::Ok);
    return true;
}

} // namespace

Handle startEncoderFile(Handle channel, const std::string& path, bool queued, size_t queueBytes)
{
    return startEncoder(channel, false, path, queued, queueBytes);
}

Handle startEncoderCommand(Handle channel, const std::string& commandLine, bool queued, size_t queueBytes)
{
    return startEncoder(channel, true, commandLine, queued, queueBytes);
}

bool encoderCounts(Handle h, Encoder::Counts& counts)
{
    std::lock_guard<std::mutex> lock(reg().mutex);
    auto it = reg().encoders.find(h);
    if (it == reg().encoders.end())
        return fail(Error::BadHandle);
    counts = it->second.encoder->counts();
    setError(Error::Ok);
    return true;
}

bool stopEncoder(Handle h) { return stopEncoderImpl(h, false); }
bool stopEncoderAfterQueue(Handle h) { return stopEncoderImpl(h, true); }

} // namespace snd
