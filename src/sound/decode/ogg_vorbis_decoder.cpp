#include "sound/decode/ogg_vorbis_decoder.h"

#include "sound/decode/placed_frames.h"
#include "sound/decode/sample_convert.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace snd {

namespace {

constexpr long kReadChunk = 16384;
// Bisection stops when the interval is this small and scans it page by page.
constexpr int64_t kScanWindow = 65536;
// A last granule position that would mean more frames than this per byte of file is
// taken for damage, and an earlier page ends the stream instead.
constexpr int64_t kMaxFramesPerByte = 1024;
// No page holds more frames than this: 255 packets of the longest block.
constexpr int64_t kMaxPageFrames = 255 * 8192;

struct PageInfo {
    int64_t offset = -1;
    int64_t size = 0;
    int64_t granule = -1;
    uint32_t serial = 0;
    bool bos = false;
    bool eos = false;
    bool continued = false;
    int packetsEnding = 0;
    int64_t end() const { return offset + size; }
};

// Finds the valid pages (capture pattern and checksum) of a file from a given offset on.
// Each scanner keeps its own file position, so that several can work on one descriptor.
class PageScanner {
public:
    PageScanner() { ogg_sync_init(&sync_); }
    ~PageScanner() { ogg_sync_clear(&sync_); }
    PageScanner(const PageScanner&) = delete;
    PageScanner& operator=(const PageScanner&) = delete;

    void start(int fd, int64_t from)
    {
        ogg_sync_reset(&sync_);
        fd_ = fd;
        at_ = readAt_ = from;
    }

    // The next page. `page` points into the scanner's buffer until the next call.
    bool next(PageInfo* info, ogg_page* page)
    {
        for (int guard = 0; guard < (1 << 20); ++guard) {
            const long n = ogg_sync_pageseek(&sync_, page);
            if (n > 0) {
                info->offset = at_;
                info->size = n;
                at_ += n;
                info->granule = ogg_page_granulepos(page);
                info->serial = uint32_t(ogg_page_serialno(page));
                info->bos = ogg_page_bos(page) != 0;
                info->eos = ogg_page_eos(page) != 0;
                info->continued = ogg_page_continued(page) != 0;
                info->packetsEnding = ogg_page_packets(page);
                return true;
            }
            if (n < 0) {
                at_ -= n;
                continue;
            }
            char* buf = ogg_sync_buffer(&sync_, kReadChunk);
            if (!buf) return false;
            const ssize_t got = ::pread(fd_, buf, size_t(kReadChunk), off_t(readAt_));
            if (got <= 0) return false;
            readAt_ += got;
            ogg_sync_wrote(&sync_, long(got));
        }
        return false;
    }

private:
    ogg_sync_state sync_{};
    int fd_ = -1;
    int64_t at_ = 0;     // file offset of the next byte the sync layer hands out
    int64_t readAt_ = 0; // file offset of the next byte to read
};

bool isVorbisIdHeader(const ogg_page& page)
{
    return page.body_len >= 7 && page.body[0] == 0x01 && std::memcmp(page.body + 1, "vorbis", 6) == 0;
}

class OggVorbisDecoder final : public FileDecoder {
public:
    OggVorbisDecoder()
    {
        ogg_stream_init(&stream_, 0);
        vorbis_info_init(&info_);
        vorbis_comment_init(&comment_);
    }

    ~OggVorbisDecoder() override
    {
        if (synthesis_) {
            vorbis_block_clear(&block_);
            vorbis_dsp_clear(&dsp_);
        }
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
        ogg_stream_clear(&stream_);
        if (fd_ >= 0) ::close(fd_);
    }

    Error init(const std::string& path, bool asFloat)
    {
        format_ = asFloat ? SampleFormat::Float32 : SampleFormat::Int16;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return Error::FileOpen;
        struct stat sb{};
        if (::fstat(fd_, &sb) != 0) return Error::FileOpen;
        size_ = int64_t(sb.st_size);
        if (Error e = readHeaders(); e != Error::Ok) return e;
        rate_ = int(info_.rate);
        channels_ = info_.channels;
        codecName_ = "vorbis";
        longBlock_ = vorbis_info_blocksize(&info_, 1);
        if (longBlock_ <= 0) return Error::FileFormat;
        if (Error e = findStart(); e != Error::Ok) return e;
        if (Error e = findEnd(); e != Error::Ok) return e;
        if (vorbis_synthesis_init(&dsp_, &info_) != 0) return Error::FileFormat;
        vorbis_block_init(&dsp_, &block_);
        synthesis_ = true;
        restartAt(dataStart_);
        return Error::Ok;
    }

protected:
    bool seekImpl(int64_t t) override
    {
        // Close ahead of the position: read on, as a sequential read would.
        const bool ahead = t >= pos_ && t - pos_ < rate_;
        pos_ = t;
        if (ahead || t >= length_) return true;
        // Decoding starts on a page that ends at least one long block before the target,
        // so that the packet holding the target and the one before it are both decoded
        // (a Vorbis packet's samples overlap its predecessor's).
        const int64_t target = t + start_ - longBlock_;
        int64_t from = dataStart_;
        PageInfo r;
        if (target > firstGranule_ && pageEndingBy(target, &r)) from = r.offset;
        restartAt(from);
        return true;
    }

    int64_t readImpl(void* native, int64_t frames) override
    {
        return readPlaced(chunk_, bytesPerFrame(), pos_, length_, static_cast<uint8_t*>(native), frames,
                          [this] { return decodePage() ? 1 : 0; });
    }

private:
    // Finds the first Vorbis stream among the first pages' streams and reads its three
    // headers. dataStart_ becomes the page the last header ends on.
    Error readHeaders()
    {
        PageScanner scan;
        scan.start(fd_, 0);
        PageInfo p;
        ogg_page page;
        bool found = false;
        while (!found && scan.next(&p, &page)) {
            if (!p.bos) break; // the streams of a file all begin before any other page
            if (isVorbisIdHeader(page)) {
                serial_ = p.serial;
                found = true;
            }
        }
        if (!found) return Error::Codec;
        scan.start(fd_, 0);
        ogg_stream_reset_serialno(&stream_, int(serial_));
        int headers = 0;
        while (headers < 3 && scan.next(&p, &page)) {
            if (p.serial != serial_) continue;
            if (ogg_stream_pagein(&stream_, &page) != 0) return Error::FileFormat;
            ogg_packet op;
            int r;
            while (headers < 3 && (r = ogg_stream_packetout(&stream_, &op)) != 0) {
                if (r < 0) return Error::FileFormat;
                if (vorbis_synthesis_headerin(&info_, &comment_, &op) != 0) return Error::FileFormat;
                if (++headers == 1 && !playableLayout(info_.rate, info_.channels)) return Error::Format;
                if (headers == 3) dataStart_ = p.offset;
            }
        }
        return headers == 3 ? Error::Ok : Error::FileFormat;
    }

    // The stream's time at frame 0: the first audio page's granule position less the
    // samples its packets make. A stream cut out of a longer one starts above zero; one
    // whose first page says less than its packets make drops samples at its start.
    Error findStart()
    {
        ogg_stream_state s;
        ogg_stream_init(&s, int(serial_));
        PageScanner scan;
        scan.start(fd_, dataStart_);
        PageInfo p;
        ogg_page page;
        int64_t samples = 0;
        long previous = 0;
        bool headerPage = true; // the first page is the one the headers end on
        Error result = Error::FileFormat;
        while (scan.next(&p, &page)) {
            if (p.serial != serial_) continue;
            ogg_stream_pagein(&s, &page);
            ogg_packet op;
            int r;
            while ((r = ogg_stream_packetout(&s, &op)) != 0) {
                if (r < 0 || op.bytes <= 0 || (op.packet[0] & 1)) continue; // headers, holes
                const long bs = vorbis_packet_blocksize(&info_, &op);
                if (bs <= 0) continue;
                if (previous > 0) samples += (previous + bs) / 4;
                previous = bs;
            }
            if (headerPage) {
                headerPage = false;
                if (samples == 0) continue;
            }
            if (p.granule == -1) continue;
            firstGranule_ = p.granule;
            // A stream of one audio page is cut at its end, not at its beginning.
            start_ = p.eos ? 0 : std::max<int64_t>(0, p.granule - samples);
            result = Error::Ok;
            break;
        }
        ogg_stream_clear(&s);
        return result;
    }

    // The length: the granule position of the stream's last page, read from the end of
    // the file, less the start. A position no file of this size can hold is damage: the
    // page before it ends the stream then.
    Error findEnd()
    {
        PageScanner scan;
        const int64_t maxLength = std::max<int64_t>(size_, 1) * kMaxFramesPerByte;
        int64_t end = size_;
        while (end > dataStart_) {
            const int64_t from = std::max(dataStart_, end - kScanWindow);
            scan.start(fd_, from);
            PageInfo p;
            ogg_page page;
            int64_t last = -1, lastOffset = -1;
            while (scan.next(&p, &page) && p.offset < end) {
                if (p.serial != serial_ || p.granule == -1) continue;
                if (p.granule >= firstGranule_ && p.granule - start_ <= maxLength) last = p.granule;
                lastOffset = p.offset;
            }
            if (last >= 0) {
                length_ = last - start_;
                return length_ > 0 ? Error::Ok : Error::FileFormat;
            }
            end = lastOffset >= 0 ? lastOffset : from;
        }
        return Error::FileFormat;
    }

    // The first page at or after `from` (and starting before `limit`) of the stream that
    // carries a granule position. A position its successor contradicts (it would have to
    // go backwards, or leap further than a page can hold) is damage: the successor is
    // taken then.
    bool granulePageFrom(PageScanner& scan, int64_t from, int64_t limit, PageInfo* out)
    {
        scan.start(fd_, from);
        PageInfo p;
        ogg_page page;
        bool have = false;
        while (scan.next(&p, &page)) {
            if (p.serial != serial_ || p.granule == -1) continue;
            if (!have) {
                if (p.offset >= limit) return false;
                *out = p;
                have = true;
                continue;
            }
            const int64_t step = p.granule - out->granule;
            if ((step < 0 || step > kMaxPageFrames) && p.offset < limit) *out = p;
            return true;
        }
        return have;
    }

    // The last page whose granule position is at most `target`, found by bisection, from
    // which decoding yields the packets after it whole: a page whose only ending packet
    // began on the page before would leave the decoder without a position until the next
    // page, so an earlier page is taken then.
    bool pageEndingBy(int64_t target, PageInfo* out)
    {
        PageScanner scan;
        for (int step = 0; step < 16; ++step) {
            int64_t lo = dataStart_, hi = size_;
            PageInfo best;
            bool have = false;
            while (hi - lo > kScanWindow) {
                const int64_t mid = lo + (hi - lo) / 2;
                PageInfo p;
                if (!granulePageFrom(scan, mid, hi, &p) || p.granule > target) {
                    hi = mid;
                } else {
                    best = p;
                    have = true;
                    lo = p.end();
                }
            }
            scan.start(fd_, lo);
            PageInfo p;
            ogg_page page;
            while (scan.next(&p, &page) && p.offset < hi) {
                if (p.serial != serial_ || p.granule == -1) continue;
                if (p.granule > target) break;
                // A position below the one before it is damage: decoding does not start there.
                if (have && p.granule < best.granule) continue;
                best = p;
                have = true;
            }
            if (!have || best.granule < firstGranule_) return false;
            if (!(best.continued && best.packetsEnding == 1)) {
                *out = best;
                return true;
            }
            target = best.granule - 1;
        }
        return false;
    }

    void restartAt(int64_t offset)
    {
        decodeScan_.start(fd_, offset);
        ogg_stream_reset_serialno(&stream_, int(serial_));
        vorbis_synthesis_restart(&dsp_);
        chunk_.frames = pendingFrames_ = 0;
        anchored_ = false;
        ended_ = false;
    }

    // Decodes the next page of the stream. A page with a granule position places what its
    // packets made: they end at that position. False when the stream has ended.
    bool decodePage()
    {
        while (!ended_) {
            PageInfo p;
            ogg_page page;
            if (!decodeScan_.next(&p, &page)) break;
            if (p.serial != serial_) {
                if (p.bos && p.offset > dataStart_) break; // the next stream of a chained file
                continue;
            }
            if (ogg_stream_pagein(&stream_, &page) != 0) continue;
            ogg_packet op;
            int r;
            bool decoded = false;
            while ((r = ogg_stream_packetout(&stream_, &op)) != 0) {
                if (r < 0) {
                    // Pages are missing: what follows does not overlap what came before,
                    // and its place comes from the next granule position.
                    vorbis_synthesis_restart(&dsp_);
                    anchored_ = false;
                    continue;
                }
                decoded = decodePacket(op) || decoded;
            }
            if (p.eos) ended_ = true;
            if (p.granule == -1 || !decoded) continue;
            // The samples follow those before them; the granule position places them only
            // where nothing comes before (after a seek or missing pages). So a damaged
            // granule position between good ones changes nothing, and the last page's
            // (which may end the stream inside its last packet) cuts only the end.
            place(anchored_ ? anchorEnd_ : p.granule - start_ - pendingFrames_);
            anchorEnd_ = chunk_.end();
            anchored_ = true;
            return true;
        }
        ended_ = true;
        return false;
    }

    // Decodes an audio packet; false for anything else.
    bool decodePacket(ogg_packet& op)
    {
        if (op.bytes <= 0 || (op.packet[0] & 1)) return false; // a header again, or empty
        if (vorbis_synthesis(&block_, &op) != 0) return false; // damaged: skipped
        if (vorbis_synthesis_blockin(&dsp_, &block_) != 0) return false;
        float** pcm = nullptr;
        int n;
        while ((n = vorbis_synthesis_pcmout(&dsp_, &pcm)) > 0) {
            // A stream that never places its samples (no granule positions) is damaged;
            // what it makes beyond a minute is dropped rather than kept.
            if (pendingFrames_ < int64_t(rate_) * 60) {
                const size_t at = size_t(pendingFrames_) * size_t(channels_);
                const size_t need = at + size_t(n) * size_t(channels_);
                if (pending_.size() < need) pending_.resize(std::max(need, pending_.size() * 2));
                for (int c = 0; c < channels_; ++c)
                    for (int i = 0; i < n; ++i) pending_[at + size_t(i) * size_t(channels_) + size_t(c)] = pcm[c][i];
                pendingFrames_ += n;
            }
            vorbis_synthesis_read(&dsp_, n);
        }
        return true;
    }

    // Makes the pending samples the placed ones, from stream frame `at` on.
    void place(int64_t at)
    {
        const size_t count = size_t(pendingFrames_) * size_t(channels_);
        chunk_.start = at;
        chunk_.frames = pendingFrames_;
        pendingFrames_ = 0;
        if (format_ == SampleFormat::Float32) {
            chunk_.data.resize(count * sizeof(float));
            std::memcpy(chunk_.data.data(), pending_.data(), count * sizeof(float));
            return;
        }
        chunk_.data.resize(count * sizeof(int16_t));
        int16_t* o = reinterpret_cast<int16_t*>(chunk_.data.data());
        for (size_t i = 0; i < count; ++i) o[i] = floatToInt16(pending_[i]);
    }

    int fd_ = -1;
    int64_t size_ = 0;
    uint32_t serial_ = 0;
    int64_t dataStart_ = 0;    // the page the headers end on
    int64_t firstGranule_ = 0; // the first audio page's granule position
    int64_t start_ = 0;        // granule position of frame 0
    long longBlock_ = 0;

    ogg_stream_state stream_{};
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    bool synthesis_ = false;

    PageScanner decodeScan_;
    std::vector<float> pending_; // interleaved samples made since the last placed page
    int64_t pendingFrames_ = 0;
    PlacedFrames chunk_;         // the samples the last placed page made
    int64_t pos_ = 0;            // next frame a read delivers
    int64_t anchorEnd_ = 0;      // stream frame after the last placed samples
    bool anchored_ = false;      // anchorEnd_ is known (since the restart or the last gap)
    bool ended_ = false;
};

} // namespace

bool looksLikeOgg(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char magic[4] = {};
    const bool ogg = ::read(fd, magic, 4) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    ::close(fd);
    return ogg;
}

std::unique_ptr<FileDecoder> openOggVorbis(const std::string& path, bool asFloat, Error* error)
{
    auto d = std::make_unique<OggVorbisDecoder>();
    const Error e = d->init(path, asFloat);
    if (error) *error = e;
    if (e != Error::Ok) return nullptr;
    return d;
}

} // namespace snd
