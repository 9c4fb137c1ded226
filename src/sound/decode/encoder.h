#pragma once
// Encoders fed from a channel's audio. The channel's thread (the render thread, or
// whoever pulls a decode channel) calls write(): it copies into a lock-free byte queue
// and returns at once, never blocking, never allocating, making no system call. A
// thread of the encoder's own takes the bytes off the queue and writes them:
//   - into a WAV file (our own 44-byte header, the channel's native format), or
//   - into the stdin of an external program (started from a command line split into
//     arguments with quotes honoured, never through a shell), preceded by a WAV stream
//     header whose sizes are unknown (0xFFFFFFFF).
// When the queue is full the whole block is dropped and counted.

#include "sound/decode/wav.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace snd {

class Encoder {
public:
    struct Options {
        // Size of the byte queue. Blocks that do not fit are dropped.
        size_t queueBytes = 4u << 20;
        // Stop now waits this long for an external program to exit after its stdin is
        // closed before it is killed.
        int exitWaitMs = 5000;
        // WAV files: written under their final name with the header kept current (see
        // WavWriter::Options), and refused when the path exists (`exclusive`).
        bool inPlace = false;
        bool exclusive = false;
        int headerRefreshMs = 1000;
    };

    struct Counts {
        uint64_t in = 0;      // sample bytes taken into the queue so far
        uint64_t queued = 0;  // bytes still waiting in the queue
        uint64_t dropped = 0; // bytes dropped because the queue was full
        bool alive = false;   // false once stopped, or when the file or program failed
        bool failed = false;  // the file could not be written, or the program went away
    };

    // A WAV file writer. Null and *error (FileOpen, IllegalParameter) on failure.
    static std::unique_ptr<Encoder> startFile(const std::string& utf8Path, const PcmFormat& format,
                                              const Options& options, Error* error = nullptr);
    static std::unique_ptr<Encoder> startFile(const std::string& utf8Path, const PcmFormat& format,
                                              Error* error = nullptr)
    { return startFile(utf8Path, format, Options(), error); }

    // An external program fed a WAV stream on stdin. Null and *error (Start,
    // IllegalParameter) when the command is empty or the program cannot be started.
    static std::unique_ptr<Encoder> startCommand(const std::string& commandLine, const PcmFormat& format,
                                                 const Options& options, Error* error = nullptr);
    static std::unique_ptr<Encoder> startCommand(const std::string& commandLine, const PcmFormat& format,
                                                 Error* error = nullptr)
    { return startCommand(commandLine, format, Options(), error); }

    // The same, started from an argument list (program first), never through a shell.
    static std::unique_ptr<Encoder> startProgram(const std::vector<std::string>& arguments,
                                                 const PcmFormat& format, const Options& options,
                                                 Error* error = nullptr);

    // Destroying an encoder that was not stopped stops it now.
    ~Encoder();

    // Real-time safe. Queues `bytes` bytes of samples in the native format. Returns
    // false when the encoder is no longer running (stopped, dead) or the block was
    // dropped because the queue was full.
    bool write(const void* data, size_t bytes);

    // Any thread, never blocks.
    Counts counts() const;
    bool isAlive() const;
    const PcmFormat& format() const;

    // Stops at once: drops what is queued, closes the file (its header completed) or
    // the program's stdin, and waits for the program to exit. Returns whether the
    // encoder was running.
    bool stop();
    // Stops after the queue is written, in the background: returns at once, and the
    // encoder may be destroyed straight away. Returns whether it was running.
    bool stopAfterQueue();
    // Stops after the queue is written and waits for that: the file is complete (or the
    // program has exited) when it returns. Returns whether the encoder was running.
    bool finish();

    // Waits until every encoder stopped with stopAfterQueue() has finished, up to
    // timeoutMs. True when none is left (for shutdown and tests).
    static bool waitForBackground(int timeoutMs);

    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    struct State;
private:
    explicit Encoder(std::shared_ptr<State> s);
    std::shared_ptr<State> s_;
};

} // namespace snd
