#include "sound/decode/adts.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace snd {

namespace {

// The sampling rates of the header's rate index; 13 to 15 are no rate.
constexpr int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

struct Header {
    int length = 0;     // of the frame, header included
    int headerSize = 7;
    int blocks = 1;
    uint32_t fixed = 0; // the fields every frame of a stream shares
};

// A header that can stand for a frame: the sync word, layer 0, a rate, a length that
// holds the header and more.
bool parseHeader(const uint8_t* b, Header* h)
{
    if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return false;
    if (((b[2] >> 2) & 0x0F) >= 13) return false;
    h->headerSize = (b[1] & 1) ? 7 : 9;
    h->length = (b[3] & 3) << 11 | b[4] << 3 | b[5] >> 5;
    if (h->length <= h->headerSize) return false;
    h->blocks = (b[6] & 3) + 1;
    // Version, layer and checksum flag; profile and rate (not the private bit); channels
    // (not the original and home bits).
    h->fixed = uint32_t(b[1] & 0x0F) << 16 | uint32_t(b[2] & 0xFD) << 8 | uint32_t(b[3] & 0xC0);
    return true;
}

// The file's bytes through a window of it.
class Window {
public:
    Window(int fd, int64_t size) : fd_(fd), size_(size) {}

    int64_t size() const { return size_; }
    bool failed() const { return failed_; }

    // The bytes from `pos` on: at least `want` of them where the file has them (`*have`
    // says how many), or null on a read error.
    const uint8_t* at(int64_t pos, int want, int* have)
    {
        const int64_t wantEnd = std::min(size_, pos + want);
        if (pos < start_ || wantEnd > start_ + int64_t(buf_.size())) {
            // A little of what lies before stays in the window: the scan steps back by a
            // frame's length at most.
            const int64_t from = std::max<int64_t>(0, std::min(pos, size_) - kBehind);
            const int64_t n = std::min<int64_t>(size_ - from, std::max<int64_t>(want + (pos - from), kWindow));
            buf_.resize(size_t(std::max<int64_t>(n, 0)));
            size_t got = 0;
            while (got < buf_.size()) {
                const ssize_t r = ::pread(fd_, buf_.data() + got, buf_.size() - got, off_t(from + int64_t(got)));
                if (r < 0) failed_ = true;
                if (r <= 0) break;
                got += size_t(r);
            }
            if (got < buf_.size()) {
                // The file was cut while we read it: it ends here.
                size_ = from + int64_t(got);
                buf_.resize(got);
            }
            start_ = from;
        }
        if (pos >= start_ + int64_t(buf_.size())) {
            *have = 0;
            return failed_ ? nullptr : buf_.data();
        }
        *have = int(std::min<int64_t>(start_ + int64_t(buf_.size()) - pos, want));
        return failed_ ? nullptr : buf_.data() + (pos - start_);
    }

private:
    static constexpr int64_t kWindow = 1 << 20;
    static constexpr int64_t kBehind = 2 * kAdtsMaxFrame;
    int fd_;
    int64_t size_;
    int64_t start_ = 0;
    std::vector<uint8_t> buf_;
    bool failed_ = false;
};

class Scanner {
public:
    explicit Scanner(Window& w) : w_(w) {}

    bool headerAt(int64_t pos, Header* h)
    {
        int have = 0;
        const uint8_t* b = w_.at(pos, 7, &have);
        return b && have >= 7 && parseHeader(b, h);
    }

    // The sync word and layer 0, whatever the other fields say.
    bool syncAt(int64_t pos)
    {
        int have = 0;
        const uint8_t* b = w_.at(pos, 2, &have);
        return b && have >= 2 && b[0] == 0xFF && (b[1] & 0xF6) == 0xF0;
    }

    // A header of this stream.
    bool validAt(int64_t pos, Header* h) { return headerAt(pos, h) && h->fixed == fixed_; }

    void setFixed(uint32_t fixed) { fixed_ = fixed; }

    // A header that its length links to the next: the header there agrees with it (the same
    // fields: frames of this stream, or a run of frames whose headers are damaged alike), or
    // this one is of the stream; at the file's end, a header of the stream. Bytes inside a
    // frame that look like a header rarely agree with what their length leads to.
    bool linkedAt(int64_t pos, Header* h)
    {
        if (!headerAt(pos, h)) return false;
        const int64_t end = pos + h->length;
        if (end == w_.size()) return h->fixed == fixed_;
        Header next;
        return end < w_.size() && headerAt(end, &next) && (h->fixed == fixed_ || next.fixed == h->fixed);
    }

    // The first linked header in [from, to), or -1.
    int64_t nextLinked(int64_t from, int64_t to)
    {
        to = std::min(to, w_.size());
        for (int64_t pos = from; pos < to;) {
            int have = 0;
            const uint8_t* b = w_.at(pos, int(std::min<int64_t>(to - pos, 1 << 16)), &have);
            if (!b || have <= 0) return -1;
            const void* ff = std::memchr(b, 0xFF, size_t(have));
            if (!ff) {
                pos += have;
                continue;
            }
            pos += static_cast<const uint8_t*>(ff) - b;
            Header h;
            if (linkedAt(pos, &h)) return pos;
            ++pos;
        }
        return -1;
    }

    // The stream's fields, from `from` on: those most frames of the file share, counting
    // each frame whose length leads to another header (whatever its fields), and the last of
    // such a chain where its length reaches the file's end. The file is walked along these
    // chains, and byte by byte where one breaks. A header only its length reaching the end
    // confirms decides only where no chain is found (a file of one frame). At equal counts,
    // the fields met first. `*at` is the first counted frame of those fields. False when the
    // file holds no chain of three headers and none that reaches its end (or, of two, that
    // the file's end cuts).
    bool streamFields(int64_t from, uint32_t* fixed, int64_t* at)
    {
        // Every set of fields a header can hold: version and checksum flag (1 bit each),
        // profile (2), rate index (4) and channels (3).
        constexpr size_t kKinds = 2048;
        struct Count {
            int64_t frames = 0;
            int64_t first = -1;
        };
        std::vector<Count> chained(kKinds), alone(kKinds);
        auto kind = [](uint32_t f) {
            return size_t((f >> 19 & 1) << 10 | (f >> 16 & 1) << 9 | (f >> 14 & 3) << 7 | (f >> 10 & 0x0F) << 3
                          | (f >> 8 & 1) << 2 | (f >> 6 & 3));
        };
        auto count = [&](std::vector<Count>& counts, uint32_t f, int64_t pos) {
            Count& c = counts[kind(f)];
            if (c.frames++ == 0) c.first = pos;
        };
        bool found = false, anyChained = false;
        const int64_t size = w_.size();
        int64_t pos = from;
        while (pos + 7 <= size) {
            int have = 0;
            const uint8_t* b = w_.at(pos, int(std::min<int64_t>(size - pos, 1 << 16)), &have);
            if (!b || have <= 0) break;
            const void* ff = std::memchr(b, 0xFF, size_t(have));
            if (!ff) {
                pos += have;
                continue;
            }
            pos += static_cast<const uint8_t*>(ff) - b;
            Header h;
            if (!headerAt(pos, &h)) {
                ++pos;
                continue;
            }
            // The chain from here: each header's length leads to the next (lengths are more
            // than a header, so it moves on).
            int64_t at = pos, links = 0;
            for (;;) {
                const int64_t end = at + h.length;
                Header next;
                if (end < size && headerAt(end, &next)) {
                    count(chained, h.fixed, at);
                    anyChained = true;
                    ++links;
                    at = end;
                    h = next;
                    continue;
                }
                if (end == size) {
                    count(links > 0 ? chained : alone, h.fixed, at);
                    found = true;
                }
                // A frame the one before confirms, cut by the file's end: a short file cut.
                if (end > size && links > 0) found = true;
                break;
            }
            if (links >= 2) found = true;
            pos = at + 1; // where the chain broke: what follows is looked for byte by byte
        }
        if (!found) return false;
        const std::vector<Count>& counts = anyChained ? chained : alone;
        const Count* best = nullptr;
        for (const Count& c : counts)
            if (c.frames > 0 && (!best || c.frames > best->frames || (c.frames == best->frames && c.first < best->first)))
                best = &c;
        if (!best) return false;
        *at = best->first;
        Header h;
        if (!headerAt(*at, &h)) return false;
        *fixed = h.fixed;
        return true;
    }

private:
    Window& w_;
    uint32_t fixed_ = 0;
};

// The length of an ID3v2 tag at the file's start, or 0.
int64_t id3v2Length(Window& w)
{
    int have = 0;
    const uint8_t* b = w.at(0, 10, &have);
    if (!b || have < 10 || std::memcmp(b, "ID3", 3) != 0) return 0;
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return 0;
    const int64_t size = int64_t(b[6]) << 21 | int64_t(b[7]) << 14 | int64_t(b[8]) << 7 | b[9];
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

} // namespace

bool scanAdts(const std::string& path, AdtsStream* out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat sb{};
    if (::fstat(fd, &sb) != 0) {
        ::close(fd);
        return false;
    }
    Window w(fd, int64_t(sb.st_size));
    Scanner s(w);
    out->frames.clear();
    Header h;
    int64_t begin = std::min(w.size(), id3v2Length(w));
    // The stream is the frames most of the file agrees on; its header is the first of them
    // that the header after it confirms.
    uint32_t fixed = 0;
    int64_t pos = -1;
    if (!s.streamFields(begin, &fixed, &pos)) {
        // A tag that lies about its size.
        begin = 0;
        if (!s.streamFields(begin, &fixed, &pos)) pos = -1;
    }
    if (pos >= 0 && s.headerAt(pos, &h)) {
        s.setFixed(fixed);
        int have = 0;
        const uint8_t* b = w.at(pos, 7, &have);
        if (b && have >= 7) std::memcpy(out->header.data(), b, 7);
        out->headerSize = h.headerSize;
        out->rate = kRates[(out->header[2] >> 2) & 0x0F];
    } else {
        pos = -1;
    }
    // The block count of each frame whose header is not mended anyway (0). A frame to
    // mend holds more than a header, or it is no frame.
    std::vector<uint8_t> blocks;
    auto add = [&](int64_t at, int64_t size, int frameBlocks) {
        if (frameBlocks == 0 && size <= out->headerSize) return;
        out->frames.push_back({at, int32_t(size), frameBlocks == 0});
        blocks.push_back(uint8_t(frameBlocks));
    };
    // From the start on, so that a first frame whose header is damaged is found as well.
    if (pos >= 0) pos = begin;
    while (pos >= 0 && pos < w.size()) {
        if (!s.validAt(pos, &h)) {
            // A sync word whose other fields are damaged (or are those of a run of frames
            // damaged alike): a frame whose header is mended. It ends where its own length
            // says when that leads to another sync word or to the file's end and no linked
            // header starts before; else at the next linked header within a frame's reach.
            // Elsewhere no frame: resynchronise on the next linked header.
            int64_t q = -1;
            if (s.syncAt(pos)) {
                Header own;
                const int64_t ownEnd = s.headerAt(pos, &own) ? pos + own.length : -1;
                if (ownEnd > pos && ownEnd <= w.size()) {
                    q = s.nextLinked(pos + 1, ownEnd);
                    if (q < 0 && (ownEnd == w.size() || s.syncAt(ownEnd))) {
                        add(pos, own.length, 0);
                        pos = ownEnd;
                        continue;
                    }
                }
                if (q < 0) q = s.nextLinked(pos + 1, pos + kAdtsMaxFrame + 1);
            }
            if (q >= 0) {
                add(pos, q - pos, 0);
                pos = q;
            } else {
                pos = s.nextLinked(pos + 1, w.size());
            }
            continue;
        }
        const int64_t end = pos + h.length;
        Header next;
        if (end == w.size() || (end < w.size() && s.validAt(end, &next))) {
            add(pos, h.length, h.blocks);
            pos = end;
            continue;
        }
        // The length leads to no header of the stream. Where a linked header starts before
        // it (one of the stream, or the first of a run of frames whose headers are damaged
        // alike), the length is damaged and the frame ends there; else the header is trusted
        // and what follows it is resynchronised (bytes after a frame would be decoded as
        // another one).
        const int64_t q = s.nextLinked(pos + 1, end);
        if (q >= 0) {
            add(pos, q - pos, 0);
            pos = q;
        } else if (end < w.size()) {
            add(pos, h.length, h.blocks);
            pos = end;
        } else {
            break; // a last frame cut short
        }
    }
    const bool failed = w.failed();
    ::close(fd);
    // Blocks per frame: what most frames say (the first one's header may be damaged).
    size_t votes[5] = {};
    for (uint8_t b : blocks) ++votes[b];
    out->blocks = int(std::max_element(votes + 1, votes + 5) - votes);
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] != out->blocks) out->frames[i].mended = true;
    return !failed && !out->frames.empty();
}

void mendAdtsHeader(const AdtsStream& s, int32_t frameSize, uint8_t* b)
{
    const int len = frameSize;
    const auto& r = s.header;
    b[0] = 0xFF;
    b[1] = uint8_t(0xF0 | (r[1] & 0x0F));
    b[2] = uint8_t((r[2] & 0xFD) | (b[2] & 0x02));
    b[3] = uint8_t((r[3] & 0xC0) | (b[3] & 0x3C) | ((len >> 11) & 3));
    b[4] = uint8_t((len >> 3) & 0xFF);
    b[5] = uint8_t(((len & 7) << 5) | (b[5] & 0x1F));
    b[6] = uint8_t((b[6] & 0xFC) | ((s.blocks - 1) & 3));
}

} // namespace snd
