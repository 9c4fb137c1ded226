#pragma once
// Internals of the mixing engine, shared by the engine and the device code.
//
// Lifetime: the render path reaches objects only through published immutable arrays
// (atomic pointer swaps). A control call that unpublishes an object retires it; the
// object is deleted once every render thread has left the read section it was in
// when the object was unpublished (a small epoch scheme, see ReadSection).

#include "sound/core/sound.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct soxr;

namespace snd::fx { class Effect; }

namespace snd::detail {

// The largest block any node produces at once; every scratch buffer holds this many frames.
constexpr int kMaxBlock = 4096;

void setError(Error e);
inline bool fail(Error e) { setError(e); return false; }

// ---- reclamation -------------------------------------------------------------------
void readEnter();
void readExit();
bool inRead();
struct ReadSection {
    ReadSection() { readEnter(); }
    ~ReadSection() { readExit(); }
    ReadSection(const ReadSection&) = delete;
    ReadSection& operator=(const ReadSection&) = delete;
};
// Runs `deleter` once no render thread can still see what it frees.
void retire(std::function<void()> deleter);
template <class T> void retireObject(T* p) { if (p) retire([p] { delete p; }); }
void reclaim();      // runs the deleters that are safe now (never waits)
void synchronize();  // waits for a block boundary on every render thread

// ---- notifier ------------------------------------------------------------------------
enum class EventType : int { Stall = 1, DeviceList = 2, DeviceRate = 3 };
// Real-time safe: posts an event for the notifier thread (dropped when the queue is full).
void postEvent(EventType type, int device, int64_t value);

// ---- chains ----------------------------------------------------------------------------
struct DspEntry {
    Handle handle = 0;
    DspProc proc = nullptr;
    void* user = nullptr;
    int priority = 0;
};
struct DspChain { std::vector<DspEntry> items; };

struct SyncEntry {
    Handle handle = 0;
    SyncType type = SyncType::End;
    int64_t param = 0;
    bool once = false;
    SyncProc proc = nullptr;
    void* user = nullptr;
    std::atomic<bool> removed{false};
    std::atomic<bool> fired{false};
};
struct SyncList { std::vector<SyncEntry*> items; };

struct TapList { std::vector<Encoder*> items; };

class MixerNode;
struct SplitHub;

// ---- nodes ---------------------------------------------------------------------------------
class Node {
public:
    Node(ChannelKind kind, int rate, int channels);
    virtual ~Node();

    // Produces up to `frames` frames (<= kMaxBlock), before the DSP chain. Returns the
    // frames written (0 = nothing now), or -1 when the channel has ended. Sets atEnd
    // when the end was reached during this call.
    virtual int produce(float* out, int frames) = 0;
    virtual int64_t length() const { return -1; }
    // Native bytes of the frames produced last, when they differ from the float data.
    virtual const void* nativeData() const { return nullptr; }
    virtual bool tracksPosition() const { return true; } // pull() advances `position`
    virtual int64_t currentPosition() const { return position.load(std::memory_order_relaxed); }
    // Render side: true when the node gives nothing until a control call changes it (a
    // push stream with nothing queued, a mixer whose sources are all so or paused). A
    // stream procedure may give sound at any time: never idle.
    virtual bool idle() const { return false; }

    Handle handle = 0;
    const ChannelKind kind;
    const int rate;
    const int channels;
    SampleFormat format = SampleFormat::Float32;
    uint32_t flags = FlagDecode | FlagFloat;
    int device = 0;

    std::atomic<float> volume{1.f};
    std::atomic<DspChain*> chain{nullptr};
    std::atomic<SyncList*> syncs{nullptr};
    std::atomic<TapList*> taps{nullptr};
    std::atomic<int64_t> position{0};
    std::atomic<uint32_t> level{0};
    std::atomic<bool> levelWanted{false}; // the level is measured once someone asked for it
    std::atomic<bool> ended{false};
    std::atomic<bool> endFired{false};
    std::atomic<uint32_t> resetGen{0};
    bool atEnd = false;

    // Control side (under the registry mutex).
    MixerNode* parent = nullptr;
    SplitHub* hub = nullptr;      // when this node is split
};

// Pulls a node: produce, DSP chain, encoder taps, level, position, syncs.
int pull(Node* n, float* out, int frames);

struct Matrix {
    int rows = 0, cols = 0;
    std::vector<float> m;
    struct Term { int row, col; float weight; };
    std::vector<Term> terms; // the non-zero elements, for mixing
};

struct SourceSlot {
    ~SourceSlot();
    Node* node = nullptr;
    MixerNode* mixer = nullptr;
    std::atomic<uint32_t> flags{0};
    std::atomic<Matrix*> matrix{nullptr};
    // Render side.
    float curVol = 0;
    bool first = true;
    bool ended = false;
    uint32_t seenGen = 0;
    soxr* resampler = nullptr;
    std::vector<float> buf;   // kMaxBlock frames of the source's channels
    std::vector<float> inBuf; // resampler input
    int inCap = 0;
};
struct SourceArray { std::vector<SourceSlot*> items; };

class MixerNode : public Node {
public:
    MixerNode(int rate, int channels);
    ~MixerNode() override;
    int produce(float* out, int frames) override;
    bool idle() const override;
    std::atomic<SourceArray*> sources{nullptr};
    std::atomic<int> playState{0}; // Active values, output mixers only
    // Output mixers: the device they play on, as the device code knows it (set and cleared
    // under the registry mutex; the device object stays valid for the layer's life).
    void* outputDevice = nullptr;
};

struct SplitHub {
    Node* source = nullptr;
    std::atomic<bool> sourceGone{false};
    int channels = 0;
    int64_t capacity = 0; // frames
    std::vector<float> ring;
    std::vector<float> scratch;
    std::atomic<int64_t> written{0};
    bool sourceEnded = false;
    int splits = 0; // control side
};

class SplitNode : public Node {
public:
    SplitNode(SplitHub* hub, std::vector<int> map, int rate);
    int produce(float* out, int frames) override;
    SplitHub* const shared;
    const std::vector<int> map;
    std::atomic<int64_t> readPos{0};
};

// ---- engine state the device code needs ----------------------------------------------------
float streamVolume();           // global stream volume 0..1
int updatePeriodMs();
int bufferMs();
int periodFrames();
// Registry access for the device code.
std::mutex& registryMutex();
Node* findNodeLocked(Handle h);
Handle registerNode(std::unique_ptr<Node> node); // takes the registry mutex
// The device calls an output mixer needs while it lives take no lock of the device list:
// that lock is held by slow work (a device opened or closed, a sound server asked), and a
// call that holds a device, or the registry mutex, must never wait for it.
//
// The open device `deviceIndex` (null when it is not open), with its rate and channels, for
// an output mixer about to be created (takes the device list's lock; not under the
// registry mutex).
void* deviceForOutputMixer(int deviceIndex, int* rate, int* channels);
// Called with the registry mutex held when an output mixer is created on `device`; false
// when the device closed meanwhile.
bool deviceAttachOutputMixer(MixerNode* m, void* device);
// Called with the registry mutex held, before an output mixer node is deleted.
void deviceDetachOutputMixer(MixerNode* m);
// Raises or lowers the hold of a control call on the device (lockChannel).
void deviceLockChanged(void* device, bool lock);
// Wakes every device render thread that sleeps at rest (any thread; never blocks).
void wakeRenderers();
bool deviceIsStalled(const void* device);
// Stall syncs of every output mixer of a device (notifier thread).
void fireStallSyncs(int deviceIndex, int64_t value);
// Device events for listeners (notifier thread).
void fireDeviceListeners(DeviceEvent e, int device);
// Device layer hooks.
bool devicesInit(const InitOptions& o);
void devicesShutdown();
void devicesPoll(); // notifier thread, every tick
int devicesWatchFd();
// Recording nodes live in the device code.
bool recordingControl(Node* n, int op); // 0 play, 1 pause, 2 stop
Active recordingState(Node* n);

} // namespace snd::detail
