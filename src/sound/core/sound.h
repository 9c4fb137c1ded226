#pragma once
// The sound layer: devices, channels (file decoders, user and push streams, mixers,
// splits, recordings), DSP/FX chains, syncs and encoder taps.
//
// Everything is addressed by small opaque handles (0 = none). Every call that fails
// returns false / 0 / -1 and sets the calling thread's last error (lastError()).
//
// Threads:
//   - whatever a channel runs (stream procedure, DSP, FX, encoder tap, position and end
//     syncs) runs on the thread that pulls it: a device's render thread, or the thread
//     calling getData();
//   - stall syncs and device-list notices run on the layer's notifier thread;
//   - every control call is safe from any thread while rendering runs. The render path
//     never waits for a control call; control calls publish their change and return.
//
// Units: lengths and positions are frames (64-bit). Byte helpers use the channel's
// native format (16-bit for a decoder opened without "as float", float otherwise).

#include "sound/errors.h"
#include "sound/decode/decoder.h"
#include "sound/decode/encoder.h"
#include "sound/fx/fx.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace snd {

using Handle = uint32_t;

// ---------------------------------------------------------------------------------
// Core

// Last error of this thread (set by every call that fails, Ok after success).
Error lastError();

struct InitOptions {
    // Use only the null devices (no PortAudio). Also forced by the environment
    // variable KELVRA_AUDIO_DEVICE=null.
    bool nullOnly = false;
    // Output channel count of the null output device (4 = two stereo pairs).
    int nullChannels = 4;
    // The null output device renders on a real-time paced thread (true), or only
    // when renderNull() is called (the manual clock, for tests).
    bool nullPaced = true;
    // Period of the paced null device and of the null input, in frames.
    int nullPeriodFrames = 256;
    // The paced null device rests once it has given exact silence this long (0 = 10 s,
    // past the longest tail): it sleeps when its graph cannot sound without a control
    // call, else it renders every frame in long blocks (about 0.2 s each) until a control
    // call, wakeResting() or sound.
    double nullRestSeconds = 0;
    // The name this program goes by on a sound server (the JACK client name); empty = the
    // process's own name.
    std::string clientName;
    // Tests: a descriptor watched instead of the udev monitor; every byte that can be read
    // from it counts as one sound-subsystem event. -1 = udev.
    int deviceEventFd = -1;
};

// Starts the layer: device list, notifier thread. AlreadyInitialised when running.
bool init(const InitOptions& options = InitOptions());
// Closes every device and frees every channel. Never waits on a dead sound server: a
// device close or a host shutdown that does not return within kCloseBoundMs is left
// behind on a thread of its own.
void shutdown();
constexpr int kCloseBoundMs = 1500;
bool isInitialised();
// Version as 0xMMmmpp.
uint32_t version();

enum class Config {
    UpdatePeriodMs,   // device update period, ms (default 5)
    BufferMs,         // device buffer length, ms (default 30)
    PeriodFrames,     // device block in frames; 0 (default) = from UpdatePeriodMs
    StreamVolume,     // global volume of every device output, 0..10000 (default 10000)
    SampleVolume,     // stored only, 0..10000
};
bool setConfig(Config key, int value);
int getConfig(Config key); // -1 on failure

// Waits until every render thread has passed a block boundary, so that data a
// removed DSP, sync or source used may be freed. Returns at once when called from
// inside a pull (it cannot wait for itself). Never call it holding a lock that a
// callback takes.
void quiesce();

// ---------------------------------------------------------------------------------
// Devices

struct DeviceInfo {
    int index = 0;            // output devices from 1, recording devices from 0
    std::string name;         // UTF-8 display name
    std::string plainName;    // the same in Latin-1 (8-bit) text
    std::string id;           // stable identifier ("null", "alsa:<card id>:<dev>", ...)
    std::string model;        // USB "vvvv:pppp" of the card, when known
    int card = -1;            // ALSA card number, -1 when not a card; same card = related
    bool enabled = true;
    bool isDefault = false;
    bool isNull = false;
    int channels = 0;         // output (or input) channel count
    int defaultRate = 44100;
};

int outputDeviceCount();
bool outputDeviceInfo(int index, DeviceInfo& info); // false past the last device
int inputDeviceCount();
bool inputDeviceInfo(int index, DeviceInfo& info);

// Reads the device list again. Open devices stay open; when any is open the
// PortAudio list is kept (PortAudio can only rescan with no stream open).
bool refreshDevices();

enum class OpenResult { Failed = 0, Opened = 1, AlreadyOpen = 2 };
// Opens an output device at `rate` (0 = its default rate). A hardware device renders
// Config::BufferMs ahead on a feeder thread, in chunks of Config::UpdatePeriodMs; its
// device block is Config::PeriodFrames (or the update period). Failed with
// AlreadyInitialised (14) in lastError() when it is open already.
OpenResult openOutputDevice(int index, int rate);
bool closeOutputDevice(int index);

struct DeviceStatus {
    int rate = 0;
    int channels = 0;
    int periodFrames = 0;
    double latencyMs = 0;     // output latency: the device's own plus the render-ahead buffer
    int latencyFrames = 0;
    int minBufferMs = 0;
    bool stalled = false;
    int64_t underruns = 0;    // device blocks the engine could not fill in time
    int64_t driverXruns = 0;  // blocks the driver or sound server reported as late
    int64_t lateBlocks = 0;   // render calls that took longer than the audio they made
    int64_t heldBlocks = 0;   // blocks put out silent because a control call held the device too long
};
bool outputDeviceStatus(int index, DeviceStatus& status);

// Whether a device of that name or identifier is present now (without reopening).
bool isOutputDevicePresent(const std::string& nameOrId);

// Standard rates the device accepts.
std::vector<int> supportedRates(int outputIndex);
// Stores the rate used at the next open and sends RateChanged at once.
bool setDeviceRate(int outputIndex, int rate);
int deviceRate(int outputIndex); // the stored or opened rate

// Device volume is not offered on this platform: -1 / false with NotAvailable.
float deviceVolume(int outputIndex);
bool setDeviceVolume(int outputIndex, float volume);

enum class DeviceEvent { ListChanged, RateChanged };
using DeviceListener = std::function<void(DeviceEvent, int deviceIndex)>;
// Called on the notifier thread, once per change. Returns an id for removal.
// The list changes on udev events of the "sound" subsystem (a cheap look at the card list
// every few seconds covers machines without udev), and when an open device is lost: its
// stream stopped calling back (a sound server that ended, a card pulled out). A lost
// device reads as not present and not enabled, and the program goes on without it.
int addDeviceListener(DeviceListener listener);
void removeDeviceListener(int id);

// The null output device (always listed; default when no other device exists or
// when forced). Manual clock: renderNull() renders `frames` on the calling thread
// and returns the frames rendered (0 when the device is closed or unplugged). A block
// that another thread's lock (lockChannel) keeps from rendering comes once the lock is
// let go: the manual clock counts the graph's time. Under a lock of the calling thread's
// own the device plays silence and moves nothing, as a hardware device would.
int nullOutputIndex();
int64_t renderNull(int frames);
// Keeps up to maxFrames of the rendered output for takeNullCapture (0 = off).
void setNullCapture(int64_t maxFrames);
std::vector<float> takeNullCapture(); // interleaved, device channel count
// Whether the paced null output sleeps at rest (until a control call or its close).
bool nullOutputResting();
// Wakes asked for by control calls so far; a call made while rendering asks none.
uint64_t renderWakeCount();
// Wakes the paced null output out of its rest (asleep, or long blocks) as a control call
// does: for a change its render side reads without one (a stream procedure's own state).
void wakeResting();
// While held (each hold let go once), the paced null output keeps its short periods at
// rest: for a caller that times what the render side reports (a running step clock).
void holdShortPeriods(bool hold);
int shortPeriodHolds(); // the holds not let go
// Simulated unplug (false) and replug (true): the device disappears from the list and
// stops rendering (stall syncs fire), then comes back.
void setNullPresent(bool present);
// The null input plays this file (looped) instead of silence; empty = silence.
bool setNullInputFile(const std::string& utf8Path);

// ---------------------------------------------------------------------------------
// Channels

enum ChannelFlag : uint32_t {
    FlagDecode = 1u << 0,   // decode-only (never plays on a device by itself)
    FlagNonStop = 1u << 1,  // mixers: kept as a flag; every mixer delivers full blocks
    FlagFloat = 1u << 2,    // native format is float
};

enum class ChannelKind { File, User, Push, Mixer, Split, Recording };

struct ChannelInfo {
    ChannelKind kind = ChannelKind::User;
    int rate = 0;
    int channels = 0;
    SampleFormat format = SampleFormat::Float32;
    uint32_t flags = 0;
    int device = 0; // output mixers and recordings: their device
};

bool channelInfo(Handle channel, ChannelInfo& info);
int64_t channelLength(Handle channel);   // frames, -1 on failure
int64_t channelPosition(Handle channel); // frames
// Decoders: exact, refused past the end. User and push streams: 0 resets them.
bool setChannelPosition(Handle channel, int64_t frame);

int bytesPerFrame(Handle channel);                 // native
int64_t framesToBytes(Handle channel, int64_t frames);
int64_t bytesToFrames(Handle channel, int64_t bytes);
double framesToSeconds(Handle channel, int64_t frames);
int64_t secondsToFrames(Handle channel, double seconds);

// Decode-only channels: up to `frames` frames of interleaved float. Fills the request
// unless the end comes first. Returns frames delivered, or -1 once nothing is left
// (Ended) or on error.
int64_t getData(Handle channel, float* out, int64_t frames);

// Linear volume applied where the channel is mixed into its parent (ramped over one block).
bool setVolume(Handle channel, float volume);
float getVolume(Handle channel);   // -1 on failure
float channelRate(Handle channel); // Hz, -1 on failure

// Peak of the last block: left in the low 16 bits, right in the high 16 bits, 0..32768.
// 0xFFFFFFFF on failure.
uint32_t channelLevel(Handle channel);

enum class Active { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };
bool play(Handle channel, bool restart = false); // output mixers, recordings
bool pause(Handle channel);
bool stop(Handle channel);
Active isActive(Handle channel);

// Output mixers: while any mixer of a device is locked the device renders nothing new;
// changes made meanwhile take effect together. Nested locks count. Neither taking nor
// letting go of a lock waits for device work of other threads (a device opened or closed,
// a sound server asked): a lock is held for the few changes it covers, no longer.
bool lockChannel(Handle channel, bool lock);

// Frees a channel of any kind. After it returns no callback of the channel runs
// (unless called from inside that channel's own pull: then it is freed right after).
bool freeChannel(Handle channel);

// ---------------------------------------------------------------------------------
// Streams

Handle openFile(const std::string& utf8Path, bool asFloat);
int64_t fileSize(Handle fileStream); // -1 on failure

// Stream procedure results: frames written (0..wanted), optionally or'ed with
// kStreamEnded. 0 alone means "nothing now" (not ended).
constexpr int kStreamEnded = 0x40000000;
using StreamProc = int (*)(float* buffer, int frames, void* user);

// A decode-only user stream; the procedure runs on the render thread and is asked
// again until the block is full or it answers 0 or ended.
Handle createStream(int rate, int channels, StreamProc proc, void* user);

// A decode-only push stream: plays what was put, then gives nothing (not ended).
Handle createPushStream(int rate, int channels);
// Appends frames; returns the frames queued, or -1 on failure.
int64_t putData(Handle pushStream, const float* frames, int64_t count);

// ---------------------------------------------------------------------------------
// Mixers

enum SourceFlag : uint32_t {
    SourcePaused = 1u << 0,
    SourceMatrix = 1u << 1,
    SourceBuffered = 1u << 2, // kept as a flag: every source is pulled in the render cycle
};

// A decode-only mixer.
Handle createMixer(int rate, int channels, uint32_t flags = FlagNonStop);
// A mixer playing on an open output device at the device's rate (0 channels = the
// device's count). It starts with play().
Handle createOutputMixer(int deviceIndex, int channels, uint32_t flags = FlagNonStop);

bool mixerAddSource(Handle mixer, Handle source, uint32_t sourceFlags = 0);
// Row-major, rows = mixer channels, columns = source channels.
bool setSourceMatrix(Handle source, const float* matrix, int rows, int columns);
// Sets the bits of `mask` to those of `flags`; returns the new flags, or -1.
int64_t sourceFlags(Handle source, uint32_t flags, uint32_t mask);
bool mixerRemoveSource(Handle source);
Handle mixerOfSource(Handle source);

// ---------------------------------------------------------------------------------
// Splits

// A decode-only split of a decode-only source. channelMap lists source channels
// (empty = all). Every split of a source sees the same frames; the shared buffer keeps
// at most one second.
Handle createSplit(Handle source, const std::vector<int>& channelMap = {});
int64_t splitAvailable(Handle split); // frames buffered for this split, -1 on failure

// ---------------------------------------------------------------------------------
// DSP chains

using DspProc = void (*)(Handle dsp, Handle channel, float* buffer, int frames, int channels, void* user);
// Higher priority runs first; equal priorities in installation order.
Handle addDsp(Handle channel, DspProc proc, void* user, int priority);
// Takes effect from the next block at once; never waits for the render thread.
bool removeDsp(Handle channel, Handle dsp);

// Built-in effects, in the same ordered list as the DSPs. The effect processes every
// channel its parameters select (see snd::fx). Parameters may be read and written from
// any thread while the channel renders.
Handle addFx(Handle channel, fx::Type type, int priority);
bool removeFx(Handle channel, Handle fx);
bool setFxParams(Handle fx, const fx::Params& params);
bool getFxParams(Handle fx, fx::Params& params);
bool resetFx(Handle fx);

// ---------------------------------------------------------------------------------
// Syncs

enum class SyncType { End, Position, Stall };
// End: data = position. Position: data = position. Stall: data 1 stalled, 0 resumed.
using SyncProc = void (*)(Handle sync, Handle channel, int64_t data, void* user);
// End and Position fire inside the pull (on the render thread); Stall on the notifier
// thread. `once`: the sync is removed after it fired. A seek re-arms End.
Handle setSync(Handle channel, SyncType type, int64_t param, bool once, SyncProc proc, void* user);
bool removeSync(Handle channel, Handle sync);

// ---------------------------------------------------------------------------------
// Encoder taps

// Starts an encoder fed with everything the channel produces from now on (after its
// DSP chain), in the channel's native format. 0 on failure. Feeding never waits: the
// data goes through a queue either way. `queued` false means that stopEncoder() still
// writes everything fed so far before it returns (as an unqueued encoder would have).
Handle startEncoderFile(Handle channel, const std::string& utf8Path, bool queued = true,
                        size_t queueBytes = 4u << 20);
Handle startEncoderCommand(Handle channel, const std::string& commandLine, bool queued = true,
                           size_t queueBytes = 4u << 20);
bool encoderCounts(Handle encoder, Encoder::Counts& counts);
// Stops now (a queued encoder drops its queue) / after the queue (in the background).
// False when no encoder of that handle was running.
bool stopEncoder(Handle encoder);
bool stopEncoderAfterQueue(Handle encoder);

// ---------------------------------------------------------------------------------
// Recording

// Input sources (line, microphone) of a recording device and their volume are not
// offered on this platform: empty / -1 / false with NotAvailable.
enum class InputType { Other, Line, Microphone };
struct InputSource {
    std::string name;
    InputType type = InputType::Other;
    float volume = 1.f;
};
std::vector<InputSource> inputSources(int inputIndex);
bool setInputVolume(int inputIndex, int source, float volume); // source -1 = the master input
float inputVolume(int inputIndex, int source);

using RecordProc = bool (*)(Handle recording, const float* buffer, int frames, void* user);
// Starts capture on an input device (all its channels when channels = 0). The
// callback runs on the capture thread; returning false ends the recording.
Handle startRecording(int inputIndex, int rate, int channels, bool startPaused, int periodMs,
                      RecordProc proc, void* user);

} // namespace snd
