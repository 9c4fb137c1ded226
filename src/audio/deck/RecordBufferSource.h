#pragma once
// What the decoder ring buffer reads of a deck's rolling record buffer: recorded stereo
// float audio addressed in bytes, whose positions and length keep growing past the
// buffer's size. The rolling record buffer implements it; tests use small fakes.

namespace dj::audio {

class RecordBufferSource {
public:
    virtual ~RecordBufferSource() = default;
    // Total bytes recorded so far. Also asked on the render thread (the ring buffer's
    // length): it must not wait for slow work.
    virtual long long getPseudoLength() = 0;
    // The reader's current byte position.
    virtual long long getPseudoPosition() = 0;
    // Moves the reader; false (reader unchanged) when the position is not below the
    // total recorded or older than the buffer still holds.
    virtual bool setPseudoPosition(long long bytes) = 0;
    // Copies up to `bytes` bytes at the reader's position and advances the reader.
    virtual long long getRecordingBuffer(char* dst, long long bytes) = 0;
    // Bytes recorded but not yet read.
    virtual long long getDataAvailableUntilTheEndOfBuffer() = 0;
    // Copies from the in-memory copy of the most recent audio when `position` lies in
    // it: the smaller of `count` and what the copy holds from there; 0 otherwise.
    // Called on the render thread: it must not wait for slow work.
    virtual long long getFastBuffer(char* dst, long long position, long long count) = 0;
    // Has `grown(user)` called (on the recording's own thread, never the render thread)
    // each time more is recorded or the recording starts afresh, until it is set to null.
    // False when the source cannot tell: its readers then look again from time to time.
    virtual bool watchGrowth(void (*grown)(void*), void* user)
    {
        (void)grown;
        (void)user;
        return false;
    }
};

} // namespace dj::audio
