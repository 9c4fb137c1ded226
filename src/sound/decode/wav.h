#pragma once
// WAV files: our own writer with a plain 44-byte header (RIFF, a 16-byte "fmt " chunk,
// "data" at byte 36), and a small RIFF reader for the format and the ACID tempo chunk.

#include "sound/decode/decoder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QSaveFile;

namespace snd {

struct PcmFormat {
    int rate = 44100;
    int channels = 2;
    SampleFormat sample = SampleFormat::Float32; // float: tag 3, 32 bits; int16: tag 1, 16 bits
    int bytesPerFrame() const { return channels * bytesPerSample(sample); }
    bool valid() const { return rate > 0 && channels > 0 && channels <= 64; }
};

// The data size written into a header whose length is not known (a stream).
constexpr uint32_t kWavUnknownSize = 0xFFFFFFFFu;

// A 44-byte header for `dataBytes` bytes of audio. kWavUnknownSize marks a stream
// (the RIFF size then is kWavUnknownSize too). Sizes above 4 GiB are capped.
std::array<uint8_t, 44> wavHeader(const PcmFormat& format, uint64_t dataBytes);

// Writes a WAV file. Not thread-safe: one thread uses it.
//
// By default the file appears at its path only when finish() succeeds (it is written
// beside it under a temporary name and renamed), so a crash or a full disk leaves the
// previous file, never a broken one.
//
// In place (Options::inPlace, for recordings) the file is written under its final name
// from the first byte, and its header sizes are brought up to date at least every
// headerRefreshMs while it is written: a crash or a kill leaves a file that plays up to
// the last refresh, and a full disk leaves what reached it. The file is created with the
// process's umask; `exclusive` refuses a path that exists already.
class WavWriter {
public:
    struct Options {
        bool inPlace = false;
        bool exclusive = false;
        int headerRefreshMs = 1000;
    };

    WavWriter();
    ~WavWriter(); // abandons an unfinished file (an in-place file keeps what it holds)

    // Starts the file. False (lastError FileOpen / IllegalParameter) on failure.
    bool open(const std::string& utf8Path, const PcmFormat& format);
    bool open(const std::string& utf8Path, const PcmFormat& format, const Options& options);
    // Appends sample bytes (a whole number of frames is expected but not required).
    // In place, a failed write (a full disk) keeps the bytes that reached the file.
    bool write(const void* data, size_t bytes);
    // Fills in the sizes and puts the file in place.
    bool finish();
    // Drops the unfinished file; an in-place file is finished instead, never removed.
    void abandon();

    bool isOpen() const;
    bool inPlace() const { return fd_ >= 0; }
    uint64_t dataBytes() const { return dataBytes_; }
    const PcmFormat& format() const { return format_; }
    Error lastError() const { return lastError_; }

private:
    bool writeHeaderInPlace();

    std::unique_ptr<QSaveFile> file_;
    int fd_ = -1;                 // in place
    int refreshMs_ = 1000;
    int64_t lastRefresh_ = 0;     // steady clock, ms
    PcmFormat format_;
    uint64_t dataBytes_ = 0;
    Error lastError_ = Error::Ok;
};

// What a RIFF/WAVE reader found in a file.
struct WavInfo {
    int formatTag = 0;        // 1 PCM, 3 float, 0xFFFE extensible (resolved into formatTag)
    int channels = 0;
    int rate = 0;
    int bitsPerSample = 0;
    int64_t dataOffset = -1;  // byte offset of the first sample
    int64_t dataBytes = 0;    // as present in the file (the header's size is capped to it)
    bool sizeUnknown = false; // the header said kWavUnknownSize or 0
    std::optional<float> acidTempo; // BPM from an "acid" chunk, when present and sane
    std::optional<float> acidBeats; // number of beats from the "acid" chunk
};

// Reads the chunk list of a WAV file. Returns nothing when the file is not RIFF/WAVE
// or is cut inside its header. Every size is checked against the file.
std::optional<WavInfo> readWavInfo(const std::string& utf8Path);

// The tempo (BPM) of a WAV file's ACID chunk, when it has one.
std::optional<float> readAcidTempo(const std::string& utf8Path);

} // namespace snd
