/*
 * Walks the boxes of an MP4 file to collect one track's time scales, sample durations and first
 * edit, and turns them into a length in frames. readMp4Timing() loads the movie box into memory
 * and offers its tracks to readTrack() until one with the wanted id is read. The Span values point
 * into that buffer and own nothing, so they must not outlive it. mp4ExactLength() reads no file
 * and works on the result alone.
 */
#include "sound/decode/mp4_timing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace snd {

namespace {

// The movie box is read whole; one larger than this is not a music file's.
constexpr uint64_t kMaxMoov = 64u << 20;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

struct Span {
    const uint8_t* p = nullptr;
    size_t n = 0;
};

// Calls `f(type, body)` for each box in `s`; false when a box overruns its parent.
template <typename F>
bool forEachBox(Span s, F&& f)
{
    size_t at = 0;
    while (at + 8 <= s.n) {
        uint64_t size = be32(s.p + at);
        size_t header = 8;
        // A size of 1 means that the real size follows the type as 64 bits; 0 means that the box
        // runs to the end of its parent.
        if (size == 1) {
            if (at + 16 > s.n) return false;
            size = be64(s.p + at + 8);
            header = 16;
        } else if (size == 0) {
            size = s.n - at;
        }
        // A size below the header's would make the body length wrap and could keep the walk from
        // advancing.
        if (size < header || size > s.n - at) return false;
        char type[5] = {};
        std::memcpy(type, s.p + at + 4, 4);
        if (!f(std::string(type), Span{s.p + at + header, size_t(size - header)})) return false;
        at += size_t(size);
    }
    return true;
}

// The body of the first child box of `type`, if any.
std::optional<Span> child(Span s, const char* type)
{
    std::optional<Span> found;
    // Returning true keeps the walk going, but only the first match is kept, and it counts even if
    // a later sibling is malformed.
    forEachBox(s, [&](const std::string& t, Span body) {
        if (!found && t == type) found = body;
        return true;
    });
    return found;
}

// Reads the version-dependent time scale of an mvhd or mdhd box.
bool timescaleOf(Span b, int64_t* out)
{
    if (b.n < 4) return false;
    // Version 1 stores two 64-bit times after the 4 bytes of version and flags (4 + 8 + 8 = 20),
    // other versions two 32-bit ones (4 + 4 + 4 = 12).
    const size_t at = b.p[0] == 1 ? 20 : 12;
    if (b.n < at + 4) return false;
    *out = be32(b.p + at);
    return *out > 0;
}

// Leaves *t untouched for a track with another id, as the id is checked before anything is stored.
bool readTrack(Span trak, int trackId, Mp4Timing* t)
{
    const auto tkhd = child(trak, "tkhd");
    if (!tkhd || tkhd->n < 4) return false;
    const size_t idAt = tkhd->p[0] == 1 ? 20 : 12;
    if (tkhd->n < idAt + 4 || int64_t(be32(tkhd->p + idAt)) != trackId) return false;

    const auto mdia = child(trak, "mdia");
    if (!mdia) return false;
    const auto mdhd = child(*mdia, "mdhd");
    if (!mdhd || !timescaleOf(*mdhd, &t->mediaTimescale)) return false;
    const auto minf = child(*mdia, "minf");
    const auto stbl = minf ? child(*minf, "stbl") : std::nullopt;
    const auto stts = stbl ? child(*stbl, "stts") : std::nullopt;
    if (!stts || stts->n < 8) return false;
    const uint64_t entries = be32(stts->p + 4);
    // Keeps the table walk inside the box: a body of 24 bytes has room for (24 - 8) / 8 = 2
    // entries.
    if (entries > (stts->n - 8) / 8) return false;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* e = stts->p + 8 + i * 8;
        sum += uint64_t(be32(e)) * be32(e + 4);
        if (sum > (uint64_t(1) << 62)) return false;
    }
    t->mediaDuration = int64_t(sum);

    t->edits = 0;
    if (const auto edts = child(trak, "edts")) {
        if (const auto elst = child(*edts, "elst")) {
            if (elst->n < 8) return false;
            const bool v1 = elst->p[0] == 1;
            const size_t entrySize = v1 ? 20 : 12;
            const uint64_t count = be32(elst->p + 4);
            if (count > (elst->n - 8) / entrySize) return false;
            // Only the first entry is read below; the count lets mp4ExactLength() refuse a list
            // that has more.
            t->edits = int(count);
            if (count > 0) {
                const uint8_t* e = elst->p + 8;
                t->editDuration = int64_t(v1 ? be64(e) : be32(e));
                // Going through int32_t keeps the sign, so 0xFFFFFFFF becomes -1, an empty edit,
                // and not 4,294,967,295.
                t->editMediaTime = v1 ? int64_t(be64(e + 8)) : int64_t(int32_t(be32(e + 4)));
            }
        }
    }
    return true;
}

} // namespace

std::optional<Mp4Timing> readMp4Timing(const std::string& path, int trackId)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> moov;
    // Top-level boxes are walked by their headers until the movie box.
    for (int guard = 0; guard < 4096; ++guard) {
        uint8_t h[16];
        if (std::fread(h, 1, 8, f) != 8) break;
        uint64_t size = be32(h);
        uint64_t header = 8;
        if (size == 1) {
            if (std::fread(h + 8, 1, 8, f) != 8) break;
            size = be64(h + 8);
            header = 16;
        }
        if (size != 0 && size < header) break;
        if (std::memcmp(h + 4, "moov", 4) == 0) {
            // Checked before the allocation, so a damaged size cannot ask for a huge buffer.
            if (size == 0 || size - header > kMaxMoov) break;
            moov.resize(size_t(size - header));
            if (std::fread(moov.data(), 1, moov.size(), f) != moov.size()) moov.clear();
            break;
        }
        // A box of size 0 reaches the end of the file, so no movie box can follow it. Otherwise
        // the seek skips the body, the header being read already.
        if (size == 0 || fseeko(f, off_t(size - header), SEEK_CUR) != 0) break;
    }
    std::fclose(f);
    if (moov.empty()) return std::nullopt;

    const Span m{moov.data(), moov.size()};
    Mp4Timing t;
    const auto mvhd = child(m, "mvhd");
    if (!mvhd || !timescaleOf(*mvhd, &t.movieTimescale)) return std::nullopt;
    bool found = false;
    const bool ok = forEachBox(m, [&](const std::string& type, Span body) {
        if (!found && type == "trak") found = readTrack(body, trackId, &t);
        // Going on after the track is found lets the walk check the sizes of the remaining boxes
        // too.
        return true;
    });
    if (!ok || !found) return std::nullopt;
    return t;
}

// On -1, *lead is not written; otherwise lead must point to a valid integer.
int64_t mp4ExactLength(const Mp4Timing& t, int rate, int64_t* lead)
{
    if (t.edits != 1 || t.editMediaTime < 0 || t.mediaTimescale <= 0 || t.movieTimescale <= 0 || rate <= 0)
        return -1;
    auto toFrames = [rate](int64_t v, int64_t scale) {
        // Rounds to the nearest frame, in 128 bits because v * rate can exceed 64. A time of 1,105
        // at scale 44,100 gives 1,203 frames at 48,000 Hz.
        return int64_t((__int128(v) * rate + scale / 2) / scale);
    };
    const int64_t start = toFrames(t.editMediaTime, t.mediaTimescale);
    const int64_t rest = toFrames(t.mediaDuration, t.mediaTimescale) - start;
    const int64_t edit = toFrames(t.editDuration, t.movieTimescale);
    if (rest <= 0 || edit <= 0) return -1;
    // One tick of the movie's time scale in frames, rounded up past the division: 44,100 / 1,000 +
    // 1 = 45. With an edit of 44,100 frames, a rest of 44,130 is within the tick and is returned
    // as it is, while a rest of 44,200 is cut to 44,100.
    const int64_t tick = rate / t.movieTimescale + 1;
    *lead = start;
    return (edit - rest <= tick && rest - edit <= tick) ? rest : std::min(edit, rest);
}

} // namespace snd
