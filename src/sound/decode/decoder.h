#pragma once
// File decoder streams: open an audio file, learn its exact length up front, read
// interleaved frames sequentially and seek to any frame with the same data a
// sequential read would give.
//
// A decoder is used by one thread at a time (the thread that reads it decodes).
// The stream properties (rate, channels, format, length, file size) never change
// after open and may be read from any thread; position() is atomic.

#include "sound/errors.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace snd {

enum class SampleFormat : int {
    Int16 = 0,   // interleaved signed 16-bit, 2 bytes per sample
    Float32 = 1, // interleaved 32-bit float, 4 bytes per sample
};

inline int bytesPerSample(SampleFormat f) { return f == SampleFormat::Int16 ? 2 : 4; }

// The file extensions the decoder is meant for (lower case, no dot).
const char* const* decoderExtensions(); // null-terminated list
bool isDecoderExtension(const std::string& extensionLowerCase);

class FileDecoder {
public:
    struct Options {
        // Native format of the stream: float, or 16-bit as the default library streams are.
        bool asFloat = true;
    };

    // Opens a local file (path in UTF-8). Returns null and sets *error when the file
    // cannot be opened or decoded (FileOpen, FileFormat, Codec, Format, Decode). Format
    // also refuses a rate outside 8,000 to 384,000 Hz, more than 8 channels, and a PCM
    // header whose fields contradict each other past reading by the ones that agree.
    static std::unique_ptr<FileDecoder> open(const std::string& utf8Path, const Options& options,
                                             Error* error = nullptr);

    virtual ~FileDecoder();

    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }
    SampleFormat nativeFormat() const { return format_; }
    bool isFloat() const { return format_ == SampleFormat::Float32; }
    int bytesPerFrame() const { return channels_ * bytesPerSample(format_); }
    // Exact length in frames: reads deliver exactly this many frames from 0.
    int64_t lengthFrames() const { return length_; }
    int64_t lengthBytes() const { return length_ * bytesPerFrame(); } // native bytes
    double lengthSeconds() const { return rate_ > 0 ? double(length_) / rate_ : 0.0; }
    int64_t fileSize() const { return fileSize_; }
    // Name of the codec, for logs ("mp3float", "aac", ...).
    const std::string& codecName() const { return codecName_; }

    // The next frame a read delivers.
    int64_t position() const { return position_.load(std::memory_order_relaxed); }

    // Moves to frame `frame` (0 <= frame <= length). Sample-exact. Returns false and
    // sets lastError() to Position when the frame lies outside the stream, or to
    // Decode when the file cannot be read there.
    bool seek(int64_t frame);

    // Reads up to `frames` frames as interleaved float (int16 streams convert as s / 32768).
    // When `native` is given it receives the same frames in the native format
    // (frames * bytesPerFrame() bytes). Fills the request unless the end comes first.
    // Returns the frames delivered, or -1 when nothing is left (lastError() Ended) or on
    // a read error (lastError() Decode). Every sample delivered is a finite number: what a
    // file holds that is not (NaN, infinities) is silence.
    int64_t read(float* out, int64_t frames, void* native = nullptr);

    // Reads in the native format only.
    int64_t readNative(void* out, int64_t frames);

    Error lastError() const { return lastError_; }

    FileDecoder(const FileDecoder&) = delete;
    FileDecoder& operator=(const FileDecoder&) = delete;

protected:
    FileDecoder() = default;
    virtual bool seekImpl(int64_t frame) = 0;
    // Delivers up to `frames` frames in the native format; fewer only at the end.
    // Returns frames, or -1 on error.
    virtual int64_t readImpl(void* native, int64_t frames) = 0;

    int rate_ = 0;
    int channels_ = 0;
    SampleFormat format_ = SampleFormat::Float32;
    int64_t length_ = 0;
    int64_t fileSize_ = 0;
    std::string codecName_;
    std::atomic<int64_t> position_{0};
    Error lastError_ = Error::Ok;
    // Scratch for int16 -> float reads.
    std::unique_ptr<int16_t[]> scratch_;
    int64_t scratchFrames_ = 0;
};

} // namespace snd
