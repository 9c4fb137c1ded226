#pragma once
// The frames of an ADTS (raw AAC) file, found by our own scan of its bytes. FFmpeg's ADTS
// reader trusts each header's frame length and, where the bytes there are no header, looks
// for the next sync word from wherever it stands: in a damaged file the packets it gives
// depend on where it started reading, and a frame whose length field is damaged swallows
// the frames after it. Here the stream's fixed fields (rate, channels, profile) are those
// most frames of the file share, counting every frame whose length leads to another header
// (whatever its fields): a few frames agreeing among themselves (a short jingle of another
// rate, headers damaged alike, many short runs each with fields of its own) do not decide
// them, nor does a header that only its length reaching the file's end confirms, and bytes
// inside a frame are never taken for the stream's header. A frame is where a valid header
// stands (its sync word and those fields), and it ends where its length says unless a
// linked header (one whose length leads to a header that agrees with it, or a header of
// the stream whose length leads to any) starts before that. Where a frame should start, a
// sync word whose other fields are damaged still starts one; it ends where its own length
// leads to another sync word, else at the next linked header within a frame's reach, so
// that a run of frames whose headers are damaged alike is read frame by frame even where a
// length in it or just before it is damaged. Elsewhere the scan looks for the next linked
// header, as the reference decoder resynchronises. A frame whose header was damaged is
// decoded with it mended. The list is made once at open, so a read from the start and a
// read after a seek see the same frames.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace snd {

struct AdtsFrame {
    int64_t pos = 0;   // byte position of its header
    int32_t size = 0;  // bytes, header included
    bool mended = false; // its header was damaged: mendAdtsHeader() before it is decoded
};

struct AdtsStream {
    std::array<uint8_t, 7> header{}; // of the first frame of the stream the header after it confirms
    int headerSize = 7;              // 9 with a checksum
    int rate = 0;                    // of the header (before any SBR doubling)
    int blocks = 1;                  // raw data blocks in each frame
    std::vector<AdtsFrame> frames;
};

// The largest frame a header can describe (13 bits of length).
constexpr int kAdtsMaxFrame = 8191;

// Scans the file. False when it cannot be read or holds no chain of frames whose lengths
// lead from header to header (three in a row, or every frame of a shorter file).
bool scanAdts(const std::string& utf8Path, AdtsStream* out);

// Writes into the header of a frame of `frameSize` bytes (its first bytes, in `bytes`; more
// than a header, as every mended frame of the list holds) the stream's fixed fields, that
// length and the stream's block count.
void mendAdtsHeader(const AdtsStream& s, int32_t frameSize, uint8_t* bytes);

} // namespace snd
