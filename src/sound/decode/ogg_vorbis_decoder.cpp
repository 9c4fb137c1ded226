#include "sound/decode/ogg_vorbis_decoder.h"

#include "sound/decode/placed_frames.h"
#include "sound/decode/sample_convert.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace snd {

namespace {

constexpr long kReadChunk = 16384;
// Granule positions above this are damage: no stream is that long, and positions up to it
// leave room for the sums below.
constexpr int64_t kMaxGranule = int64_t(1) << 56;

struct PageInfo {
    int64_t offset = -1;
    uint32_t serial = 0;
    bool bos = false;
    bool eos = false;
    bool continued = false;
    int packetsEnding = 0;   // lacing values below 255
    bool endsInPacket = false; // the last lacing value is 255: a packet goes on after the page
};

// A granule position as the file gives it, or -1 when it is none or cannot be one.
int64_t checkedGranule(int64_t g) { return g >= 0 && g <= kMaxGranule ? g : -1; }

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
                at_ += n;
                info->serial = uint32_t(ogg_page_serialno(page));
                info->bos = ogg_page_bos(page) != 0;
                info->eos = ogg_page_eos(page) != 0;
                info->continued = ogg_page_continued(page) != 0;
                info->packetsEnding = ogg_page_packets(page);
                // A page the sync layer hands out holds its whole segment table.
                const int segments = page->header[26];
                info->endsInPacket = segments > 0 && page->header[26 + segments] == 255;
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

// An audio packet as the decoder takes it: a header again, an empty packet or one whose
// first bits name no mode is skipped.
bool isAudioPacket(const ogg_packet& op) { return op.bytes > 0 && op.packet && !(op.packet[0] & 1); }

// Where each page's samples lie in the stream, worked out at open by reading every page
// (without decoding) the way the decoder reads them: a Vorbis packet makes as many samples
// as its block sizes say (none for the first after a start or a gap in the pages), so the
// samples each page adds to a sequential read are known beforehand. Both a sequential read
// and a read after a seek put a page's samples so that they end where the index says: the
// two give the same frames by construction, whatever the granule positions of a damaged
// file claim. Granule positions only trim the stream's two ends, as libvorbis does: the
// first page's position can drop samples at the start, the last page's at the end.
struct PageEntry {
    int64_t offset;   // of the page in the file
    int64_t end;      // stream frame after the samples of the packets ending on the page
    int32_t frames;   // samples those packets add (after the trims)
    bool restart;     // decoding can start here (see OggVorbisDecoder::indexPages)
};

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
        if (Error e = readHeaders(); e != Error::Ok) return e;
        rate_ = int(info_.rate);
        channels_ = info_.channels;
        codecName_ = "vorbis";
        shortBlock_ = vorbis_info_blocksize(&info_, 0);
        longBlock_ = vorbis_info_blocksize(&info_, 1);
        if (shortBlock_ <= 0 || longBlock_ < shortBlock_ || longBlock_ > 8192) return Error::FileFormat;
        if (vorbis_synthesis_init(&dsp_, &info_) != 0) return Error::FileFormat;
        vorbis_block_init(&dsp_, &block_);
        synthesis_ = true;
        if (Error e = indexPages(); e != Error::Ok) return e;
        restartAt(0);
        return Error::Ok;
    }

protected:
    bool seekImpl(int64_t t) override
    {
        // Close ahead of the position: read on, as a sequential read would.
        const bool ahead = valid_ && t >= pos_ && t - pos_ < rate_;
        pos_ = t;
        if (ahead || t >= length_) return true;
        restartAt(restartBefore(t, pages_.size()));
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

    // The page ends the stream: the next stream of a chained file begins.
    bool endsStream(const PageInfo& p) const { return p.bos && p.offset > dataStart_; }

    // Reads every page of the stream from the one the headers end on, as decodePage()
    // does but without decoding, and records where each page's samples lie.
    //
    // A page is a place to start decoding at (a seek's) when the first packet a decoder
    // started there gives out (it makes no samples) begins and ends on the page, and the
    // packets after it are those a sequential read gives: the page ends a packet that
    // began on it, and it does not follow a page whose last packet goes on unless it says
    // it continues that packet. Decoding from such a page gives the sequential read's
    // samples from the page's end on.
    Error indexPages()
    {
        ogg_stream_state s;
        ogg_stream_init(&s, int(serial_));
        ogg_stream_reset_serialno(&s, int(serial_)); // as restartAt() starts: no page expected yet
        vorbis_block probe;
        vorbis_block_init(&dsp_, &probe);
        PageScanner scan;
        scan.start(fd_, dataStart_);
        PageInfo p;
        ogg_page page;
        struct Raw {
            int64_t frames = 0;       // samples the page's packets make
            int64_t lastFrames = 0;   // of them, those of its last packet
            int64_t granule = -1;     // the page's granule position, when its last packet is audio
            bool eos = false;
        };
        std::vector<Raw> raw;
        int prevW = -1;               // block flag of the last packet; -1: the next makes no samples
        bool pendingPacket = false;   // the previous page of the stream ended inside a packet
        bool holeBeforeGranule = false;
        bool sawGranule = false;
        while (scan.next(&p, &page)) {
            if (p.serial != serial_) {
                if (endsStream(p)) break;
                continue;
            }
            if (endsStream(p)) break;
            if (ogg_stream_pagein(&s, &page) != 0) continue;
            Raw r;
            bool lastAudio = false;
            ogg_packet op;
            int got;
            while ((got = ogg_stream_packetout(&s, &op)) != 0) {
                if (got < 0) { // pages are missing: the decoder starts again
                    prevW = -1;
                    if (!sawGranule) holeBeforeGranule = true;
                    continue;
                }
                lastAudio = false;
                if (!isAudioPacket(op) || vorbis_synthesis_trackonly(&probe, &op) != 0) continue;
                const int w = probe.W ? 1 : 0;
                const int64_t n = prevW < 0 ? 0 : (blockSize(prevW) + blockSize(w)) / 4;
                prevW = w;
                r.frames += n;
                r.lastFrames = n;
                r.granule = checkedGranule(op.granulepos);
                lastAudio = true;
            }
            if (!lastAudio) r.granule = -1;
            r.eos = p.eos;
            if (r.granule >= 0) sawGranule = true;
            const bool restart = (p.continued ? p.packetsEnding >= 2 : p.packetsEnding >= 1 && !pendingPacket);
            pendingPacket = p.endsInPacket;
            pages_.push_back({p.offset, 0, 0, raw.empty() || restart});
            raw.push_back(r);
        }
        vorbis_block_clear(&probe);
        ogg_stream_clear(&s);
        if (raw.empty()) return Error::FileFormat;

        // The trims of libvorbis: where the first granule position says fewer samples than
        // the packets made, the start of its packet's samples goes (a stream that begins
        // inside its first packets), or, on a page that also ends the stream, their end;
        // the last position cuts the end of its packet's samples.
        size_t first = raw.size(), last = raw.size();
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i].granule >= 0) {
                if (first == raw.size()) first = i;
                last = i;
            }
        std::vector<int64_t> frontTrim(raw.size(), 0), endTrim(raw.size(), 0);
        if (first < raw.size()) {
            int64_t made = 0; // samples up to the first position's page
            for (size_t i = 0; i <= first; ++i) made += raw[i].frames;
            const int64_t extra = made - raw[first].granule;
            if (extra > 0 && !holeBeforeGranule) {
                if (raw[first].eos || first == last) endTrim[first] = std::min(extra, raw[first].lastFrames);
                else frontTrim[first] = std::min(extra, raw[first].lastFrames);
            }
            if (last != first) {
                // The position libvorbis keeps follows each page's and counts on from there.
                size_t prev = first;
                for (size_t i = first + 1; i < last; ++i)
                    if (raw[i].granule >= 0) prev = i;
                int64_t since = 0;
                for (size_t i = prev + 1; i <= last; ++i) since += raw[i].frames;
                const int64_t over = raw[prev].granule + since - raw[last].granule;
                if (over > 0) endTrim[last] = std::min(over, raw[last].lastFrames);
            }
        }
        int64_t at = 0;
        for (size_t i = 0; i < raw.size(); ++i) {
            const int64_t n = raw[i].frames - frontTrim[i] - endTrim[i];
            at += n;
            pages_[i].end = at;
            pages_[i].frames = int32_t(n);
            if (frontTrim[i] > 0) { frontTrimPage_ = int64_t(i); frontTrim_ = frontTrim[i]; frontTrimLast_ = raw[i].lastFrames; }
            if (endTrim[i] > 0) { endTrimPage_ = int64_t(i); endTrim_ = endTrim[i]; endTrimLast_ = raw[i].lastFrames; }
        }
        length_ = at;
        return length_ > 0 ? Error::Ok : Error::FileFormat;
    }

    int64_t blockSize(int w) const { return w ? longBlock_ : shortBlock_; }

    // The page to start decoding at for frame `t`: the last place to start from whose
    // samples are exact by `t`, before page `below`. The first page always is one.
    size_t restartBefore(int64_t t, size_t below) const
    {
        auto it = std::upper_bound(pages_.begin(), pages_.begin() + long(std::min(below, pages_.size())), t,
                                   [](int64_t v, const PageEntry& e) { return v < e.end; });
        size_t i = size_t(it - pages_.begin());
        while (i > 0) {
            --i;
            if (pages_[i].restart && !badRestart(i) && i < below) return i;
        }
        return 0;
    }

    bool badRestart(size_t i) const { return std::binary_search(badRestarts_.begin(), badRestarts_.end(), i); }

    void restartAt(size_t index)
    {
        decodeScan_.start(fd_, pages_[index].offset);
        ogg_stream_reset_serialno(&stream_, int(serial_));
        vorbis_synthesis_restart(&dsp_);
        chunk_.frames = pendingFrames_ = 0;
        restartIndex_ = index;
        nextIndex_ = index;
        ended_ = false;
        valid_ = true;
    }

    // Decodes the next page of the stream and places what its packets made. False when
    // the stream has ended.
    bool decodePage()
    {
        while (!ended_) {
            PageInfo p;
            ogg_page page;
            if (!decodeScan_.next(&p, &page) || nextIndex_ >= pages_.size()) break;
            if (p.serial != serial_ || p.offset < pages_[nextIndex_].offset) {
                if (endsStream(p)) break;
                continue;
            }
            if (p.offset > pages_[nextIndex_].offset) {
                // Not the page the index holds next: the file changed under us.
                valid_ = false;
                break;
            }
            const size_t index = nextIndex_++;
            if (ogg_stream_pagein(&stream_, &page) != 0) continue;
            ogg_packet op;
            int r;
            int64_t lastFrom = 0;
            while ((r = ogg_stream_packetout(&stream_, &op)) != 0) {
                if (r < 0) {
                    // Pages are missing: what follows does not overlap what came before.
                    vorbis_synthesis_restart(&dsp_);
                    continue;
                }
                const int64_t before = pendingFrames_;
                if (decodePacket(op)) lastFrom = before;
            }
            const PageEntry& e = pages_[index];
            // The trims the index made, on the last packet's samples (when it made any: a
            // decoder started at this page gives nothing for its first packet).
            if (int64_t(index) == frontTrimPage_ && pendingFrames_ - lastFrom == frontTrimLast_)
                dropPending(lastFrom, frontTrim_);
            if (int64_t(index) == endTrimPage_ && pendingFrames_ - lastFrom == endTrimLast_)
                dropPending(pendingFrames_ - endTrim_, endTrim_);
            if (pendingFrames_ != e.frames && (index != restartIndex_ || pendingFrames_ > e.frames)) {
                // Not what the index says this page makes. After a seek, that place to start
                // is no good: start further back. From the stream's start the page keeps
                // its place and length.
                if (restartIndex_ > 0) {
                    badRestarts_.insert(std::upper_bound(badRestarts_.begin(), badRestarts_.end(), restartIndex_),
                                        restartIndex_);
                    restartAt(restartBefore(pos_, restartIndex_));
                    continue;
                }
                if (pendingFrames_ > e.frames) dropPending(0, pendingFrames_ - e.frames);
            }
            if (pendingFrames_ == 0) continue;
            place(e.end - pendingFrames_);
            return true;
        }
        ended_ = true;
        return false;
    }

    // Decodes an audio packet into the pending samples; false for anything else. Granule
    // positions are not handed on: where samples lie and what is trimmed is the index's.
    bool decodePacket(ogg_packet& op)
    {
        if (!isAudioPacket(op)) return false;
        op.granulepos = -1;
        op.e_o_s = 0;
        if (vorbis_synthesis(&block_, &op) != 0) return false; // damaged: skipped
        if (vorbis_synthesis_blockin(&dsp_, &block_) != 0) return false;
        float** pcm = nullptr;
        int n;
        while ((n = vorbis_synthesis_pcmout(&dsp_, &pcm)) > 0) {
            const size_t at = size_t(pendingFrames_) * size_t(channels_);
            const size_t need = at + size_t(n) * size_t(channels_);
            if (pending_.size() < need) pending_.resize(std::max(need, pending_.size() * 2));
            for (int c = 0; c < channels_; ++c)
                for (int i = 0; i < n; ++i) pending_[at + size_t(i) * size_t(channels_) + size_t(c)] = pcm[c][i];
            pendingFrames_ += n;
            vorbis_synthesis_read(&dsp_, n);
        }
        return true;
    }

    // Removes `count` pending frames from frame `from` on.
    void dropPending(int64_t from, int64_t count)
    {
        from = std::clamp<int64_t>(from, 0, pendingFrames_);
        count = std::clamp<int64_t>(count, 0, pendingFrames_ - from);
        if (count == 0) return;
        const size_t ch = size_t(channels_);
        std::memmove(pending_.data() + size_t(from) * ch, pending_.data() + size_t(from + count) * ch,
                     size_t(pendingFrames_ - from - count) * ch * sizeof(float));
        pendingFrames_ -= count;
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
            if (count > 0) std::memcpy(chunk_.data.data(), pending_.data(), count * sizeof(float));
            return;
        }
        chunk_.data.resize(count * sizeof(int16_t));
        int16_t* o = reinterpret_cast<int16_t*>(chunk_.data.data());
        for (size_t i = 0; i < count; ++i) o[i] = floatToInt16(pending_[i]);
    }

    int fd_ = -1;
    uint32_t serial_ = 0;
    int64_t dataStart_ = 0; // the page the headers end on
    long shortBlock_ = 0;
    long longBlock_ = 0;

    std::vector<PageEntry> pages_;
    std::vector<size_t> badRestarts_; // places to start that gave other samples (sorted)
    int64_t frontTrimPage_ = -1, frontTrim_ = 0, frontTrimLast_ = 0;
    int64_t endTrimPage_ = -1, endTrim_ = 0, endTrimLast_ = 0;

    ogg_stream_state stream_{};
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    bool synthesis_ = false;

    PageScanner decodeScan_;
    size_t restartIndex_ = 0;    // the page decoding started at
    size_t nextIndex_ = 0;       // the index entry of the next page of the stream
    std::vector<float> pending_; // interleaved samples made by the page being decoded
    int64_t pendingFrames_ = 0;
    PlacedFrames chunk_;         // the samples the last page made
    int64_t pos_ = 0;            // next frame a read delivers
    bool ended_ = false;
    bool valid_ = true;          // the pages read are those of the index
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
