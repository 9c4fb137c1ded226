#pragma once
// Decoded frames held at a known place in the stream, and the read that serves a decoder
// from them. Decoders that know where every decoded frame belongs (by the packet index or
// the page's granule position) use it, so that a read after a seek and a sequential read
// give the same frames by construction.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace snd {

struct PlacedFrames {
    std::vector<uint8_t> data; // native format, interleaved
    int64_t start = 0;         // stream frame of the first frame held
    int64_t frames = 0;
    int64_t end() const { return start + frames; }
};

// Reads up to `want` frames from stream frame `pos` (advanced) into `out`, stopping at
// `length`. Frames `b` holds are copied; frames before its start (a stretch that did not
// decode) are silence; past its end `more()` decodes the next frames into `b`: it returns
// 1 when it did, 0 at the end of the stream (silence up to the length, so that it holds)
// and -1 on an error. Returns the frames delivered, or -1 when an error came first.
template <typename More>
int64_t readPlaced(PlacedFrames& b, int bytesPerFrame, int64_t& pos, int64_t length, uint8_t* out,
                   int64_t want, More&& more)
{
    const size_t bpf = size_t(bytesPerFrame);
    int64_t got = 0;
    while (got < want && pos < length) {
        const int64_t room = std::min(want - got, length - pos);
        int64_t n;
        if (b.frames > 0 && pos < b.end()) {
            if (pos < b.start) {
                n = std::min(room, b.start - pos);
                std::memset(out + size_t(got) * bpf, 0, size_t(n) * bpf);
            } else {
                n = std::min(room, b.end() - pos);
                std::memcpy(out + size_t(got) * bpf, b.data.data() + size_t(pos - b.start) * bpf, size_t(n) * bpf);
            }
        } else {
            const int r = more();
            if (r < 0) return got > 0 ? got : -1;
            if (r > 0) continue;
            n = room;
            std::memset(out + size_t(got) * bpf, 0, size_t(n) * bpf);
        }
        got += n;
        pos += n;
    }
    return got;
}

} // namespace snd
