#include "sound/decode/decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace snd {

namespace {

const char* const kExtensions[] = {"mp3", "ogg", "aac", "wav", "aiff", "aif", "aifc", "m4a", "wma", nullptr};

// Only the containers of the extensions above are probed, and only local files are
// read: a path is never taken for a network address or a playlist of other files.
const char* const kFormatWhitelist = "mp3,ogg,aac,wav,w64,aiff,mov,asf";

void quietFfmpegOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!std::getenv("KELVRA_FFMPEG_LOG"))
            av_log_set_level(AV_LOG_QUIET);
    });
}

// Converts `n` frames of a decoded frame into interleaved int16 or float.
void convertFrame(const AVFrame* f, int channels, SampleFormat to, uint8_t* dst)
{
    const int n = f->nb_samples;
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const AVSampleFormat packed = av_get_packed_sample_fmt(fmt);
    auto sampleAt = [&](int i, int c) -> const uint8_t* {
        const int bps = av_get_bytes_per_sample(packed);
        if (planar) return f->extended_data[c] + size_t(i) * bps;
        return f->extended_data[0] + (size_t(i) * channels + c) * bps;
    };
    if (to == SampleFormat::Float32) {
        float* out = reinterpret_cast<float*>(dst);
        if (packed == AV_SAMPLE_FMT_FLT) {
            if (!planar) { std::memcpy(out, f->extended_data[0], size_t(n) * channels * 4); return; }
            for (int c = 0; c < channels; ++c) {
                const float* in = reinterpret_cast<const float*>(f->extended_data[c]);
                for (int i = 0; i < n; ++i) out[size_t(i) * channels + c] = in[i];
            }
            return;
        }
        if (packed == AV_SAMPLE_FMT_S16 && planar) {
            for (int c = 0; c < channels; ++c) {
                const int16_t* in = reinterpret_cast<const int16_t*>(f->extended_data[c]);
                for (int i = 0; i < n; ++i) out[size_t(i) * channels + c] = in[i] * (1.0f / 32768.0f);
            }
            return;
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                const uint8_t* p = sampleAt(i, c);
                float v = 0.f;
                switch (packed) {
                case AV_SAMPLE_FMT_U8: v = (int(*p) - 128) * (1.0f / 128.0f); break;
                case AV_SAMPLE_FMT_S16: { int16_t s; std::memcpy(&s, p, 2); v = s * (1.0f / 32768.0f); break; }
                case AV_SAMPLE_FMT_S32: { int32_t s; std::memcpy(&s, p, 4); v = float(s * (1.0 / 2147483648.0)); break; }
                case AV_SAMPLE_FMT_S64: { int64_t s; std::memcpy(&s, p, 8); v = float(double(s) / 9223372036854775808.0); break; }
                case AV_SAMPLE_FMT_FLT: std::memcpy(&v, p, 4); break;
                case AV_SAMPLE_FMT_DBL: { double d; std::memcpy(&d, p, 8); v = float(d); break; }
                default: break;
                }
                out[size_t(i) * channels + c] = v;
            }
        return;
    }
    int16_t* out = reinterpret_cast<int16_t*>(dst);
    auto fromFloat = [](double v) -> int16_t {
        const double s = std::nearbyint(v * 32768.0);
        return int16_t(std::clamp(s, -32768.0, 32767.0));
    };
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            const uint8_t* p = sampleAt(i, c);
            int16_t v = 0;
            switch (packed) {
            case AV_SAMPLE_FMT_U8: v = int16_t((int(*p) - 128) << 8); break;
            case AV_SAMPLE_FMT_S16: std::memcpy(&v, p, 2); break;
            case AV_SAMPLE_FMT_S32: { int32_t s; std::memcpy(&s, p, 4); v = int16_t(std::min<int64_t>((int64_t(s) + 32768) >> 16, 32767)); break; }
            case AV_SAMPLE_FMT_S64: { int64_t s; std::memcpy(&s, p, 8); v = int16_t(s >> 48); break; }
            case AV_SAMPLE_FMT_FLT: { float s; std::memcpy(&s, p, 4); v = fromFloat(s); break; }
            case AV_SAMPLE_FMT_DBL: { double s; std::memcpy(&s, p, 8); v = fromFloat(s); break; }
            default: break;
            }
            out[size_t(i) * channels + c] = v;
        }
}

bool isWmaCodec(AVCodecID id)
{
    return id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAPRO ||
           id == AV_CODEC_ID_WMALOSSLESS || id == AV_CODEC_ID_WMAVOICE;
}

struct PacketTime {
    int64_t pos;
    int64_t index;
    int64_t pts;
    bool operator<(const PacketTime& o) const { return pos != o.pos ? pos < o.pos : index < o.index; }
};

// Numbers packets that share a byte position, in reading order.
inline int64_t packetIndex(int64_t pos, int64_t& runPos, int& runIndex)
{
    if (pos != runPos) { runPos = pos; runIndex = 0; }
    else ++runIndex;
    return runIndex;
}

// One open file: demuxer, the chosen audio stream and its decoder.
struct Source {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    bool sentEof = false; // the decoder was told the input ended
    // Packet times as a sequential read gives them. Set for containers whose times
    // after a seek are not reliable (Ogg): every packet read then carries the time it
    // has in a read from the start. A packet is known by its byte position, which Ogg
    // gives per page, and its index among the packets read with that position.
    const std::vector<PacketTime>* times = nullptr;
    int64_t runPos = -1;
    int runIndex = 0;

    Source() = default;
    Source(const Source&) = delete;
    ~Source() { close(); }

    void close()
    {
        if (frame) av_frame_free(&frame);
        if (pkt) av_packet_free(&pkt);
        if (dec) avcodec_free_context(&dec);
        if (fmt) avformat_close_input(&fmt);
        stream = -1;
        sentEof = false;
        runPos = -1;
        runIndex = 0;
    }

    AVStream* st() const { return fmt->streams[stream]; }

    Error open(const std::string& path, bool withDecoder)
    {
        close();
        quietFfmpegOnce();
        fmt = avformat_alloc_context();
        pkt = av_packet_alloc();
        frame = av_frame_alloc();
        if (!fmt || !pkt || !frame) return Error::OutOfMemory;
        fmt->format_whitelist = av_strdup(kFormatWhitelist);
        fmt->protocol_whitelist = av_strdup("file");
        const std::string url = "file:" + path;
        if (avformat_open_input(&fmt, url.c_str(), nullptr, nullptr) < 0) {
            fmt = nullptr; // freed by avformat_open_input on failure
            return Error::FileFormat;
        }
        if (avformat_find_stream_info(fmt, nullptr) < 0) return Error::FileFormat;
        const AVCodec* codec = nullptr;
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream == AVERROR_DECODER_NOT_FOUND) { stream = -1; return Error::Codec; }
        if (stream < 0) { stream = -1; return Error::FileFormat; }
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (int(i) != stream) fmt->streams[i]->discard = AVDISCARD_ALL;
        const AVCodecParameters* par = st()->codecpar;
        if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) return Error::Format;
        if (!withDecoder) return Error::Ok;
        if (!codec) return Error::Codec;
        dec = avcodec_alloc_context3(codec);
        if (!dec) return Error::OutOfMemory;
        if (avcodec_parameters_to_context(dec, par) < 0) return Error::Codec;
        dec->pkt_timebase = st()->time_base;
        dec->thread_count = 1;
        if (avcodec_open2(dec, codec, nullptr) < 0) return Error::Codec;
        return Error::Ok;
    }

    // Next decoded frame into `frame`. Returns 1 for a frame, 0 at the end of the
    // stream, -1 on a failure that makes reading impossible.
    int nextFrame()
    {
        for (int guard = 0; guard < 1000000; ++guard) {
            const int r = avcodec_receive_frame(dec, frame);
            if (r == 0) return 1;
            if (r == AVERROR_EOF) return 0;
            if (r != AVERROR(EAGAIN)) {
                // A damaged packet: skip it. Once the input ended nothing more comes.
                if (sentEof) return 0;
                continue;
            }
            if (sentEof) return 0;
            const int rr = av_read_frame(fmt, pkt);
            if (rr < 0) {
                // End of file, or a read error past which nothing can be trusted.
                avcodec_send_packet(dec, nullptr);
                sentEof = true;
                continue;
            }
            if (pkt->stream_index == stream) {
                if (times && pkt->pos >= 0) {
                    const PacketTime key{pkt->pos, packetIndex(pkt->pos, runPos, runIndex), 0};
                    auto it = std::lower_bound(times->begin(), times->end(), key);
                    if (it != times->end() && it->pos == key.pos && it->index == key.index)
                        pkt->pts = pkt->dts = it->pts;
                }
                const int s = avcodec_send_packet(dec, pkt);
                (void)s; // invalid data: the packet is dropped and decoding goes on
            }
            av_packet_unref(pkt);
        }
        return -1;
    }

    // The stream time of a decoded frame in samples, or INT64_MIN when it has none.
    int64_t framePts(int rate) const
    {
        int64_t ts = frame->pts;
        if (ts == AV_NOPTS_VALUE) ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) return INT64_MIN;
        return av_rescale_q(ts, st()->time_base, AVRational{1, rate});
    }
};

// Codecs whose packet durations and gapless side data were checked to give exactly
// the frames the decoder delivers. Others are counted by decoding once at open.
bool durationsAreExact(AVCodecID id)
{
    if (id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_VORBIS) return true;
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT; // plain PCM
}

// Plain PCM in a RIFF or AIFF container: the frames are what the data chunk holds,
// so the length comes from the header and the file size without reading the audio.
// The smaller of the two wins, so a file cut short gives what it really holds.
// -1 when this does not apply.
int64_t pcmLength(Source& s, int rate)
{
    const AVCodecParameters* par = s.st()->codecpar;
    const char* name = s.fmt->iformat->name;
    const bool riffOrAiff = std::strcmp(name, "wav") == 0 || std::strcmp(name, "w64") == 0
        || std::strcmp(name, "aiff") == 0;
    if (!riffOrAiff || par->block_align <= 0 || !(par->codec_id >= AV_CODEC_ID_FIRST_AUDIO
                                                  && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT))
        return -1;
    const int64_t size = s.fmt->pb ? avio_size(s.fmt->pb) : -1;
    if (size <= 0) return -1;
    int64_t firstPos = -1;
    for (int guard = 0; guard < 64 && firstPos < 0; ++guard) {
        if (av_read_frame(s.fmt, s.pkt) < 0) return -1;
        if (s.pkt->stream_index == s.stream) firstPos = s.pkt->pos;
        av_packet_unref(s.pkt);
    }
    if (firstPos < 0 || firstPos >= size) return -1;
    int64_t frames = (size - firstPos) / par->block_align;
    if (s.st()->duration > 0 && s.st()->duration != AV_NOPTS_VALUE)
        frames = std::min(frames, av_rescale_q(s.st()->duration, s.st()->time_base, AVRational{1, rate}));
    return frames;
}

// The exact length by a demux-only pass: packet durations, less the samples the
// gapless side data tells the decoder to drop. -1 when it has to be counted by
// decoding. Fills `times` (byte position -> time) when asked.
int64_t prescanLength(Source& s, int rate, Error* err, std::vector<PacketTime>* times)
{
    const AVCodecID codec = s.st()->codecpar->codec_id;
    if (const int64_t n = pcmLength(s, rate); n >= 0) {
        *err = Error::Ok;
        return n;
    }
    int64_t sum = 0;
    int64_t skip = 0;
    int64_t firstDuration = -1;
    bool missing = false;
    bool any = false;
    int64_t runPos = -1;
    int runIndex = 0;
    for (;;) {
        const int r = av_read_frame(s.fmt, s.pkt);
        if (r < 0) {
            if (r != AVERROR_EOF && !any) { *err = Error::FileOpen; return -1; }
            break;
        }
        if (s.pkt->stream_index == s.stream) {
            any = true;
            if (s.pkt->duration <= 0 && firstDuration >= 0) missing = true;
            if (firstDuration < 0) firstDuration = std::max<int64_t>(0, s.pkt->duration);
            sum += s.pkt->duration;
            size_t sdSize = 0;
            const uint8_t* sd = av_packet_get_side_data(s.pkt, AV_PKT_DATA_SKIP_SAMPLES, &sdSize);
            if (sd && sdSize >= 8)
                skip += int64_t(AV_RL32(sd)) + int64_t(AV_RL32(sd + 4));
            if (times && s.pkt->pos >= 0) {
                const int64_t index = packetIndex(s.pkt->pos, runPos, runIndex);
                if (s.pkt->pts != AV_NOPTS_VALUE) times->push_back({s.pkt->pos, index, s.pkt->pts});
            }
        }
        av_packet_unref(s.pkt);
    }
    *err = Error::Ok;
    if (!any) { *err = Error::FileFormat; return -1; }
    if (times) std::sort(times->begin(), times->end());
    if (missing || !durationsAreExact(codec)) return -1;
    const AVRational tb = s.st()->time_base;
    if (codec == AV_CODEC_ID_VORBIS) {
        // The first packet only primes the decoder, and the last one's duration already
        // ends at the final granule position (its end-trim side data says the same).
        return std::max<int64_t>(0, av_rescale_q(sum - firstDuration, tb, AVRational{1, rate}));
    }
    return std::max<int64_t>(0, av_rescale_q(sum, tb, AVRational{1, rate}) - skip);
}

// ---------------------------------------------------------------------------------

class StreamDecoder final : public FileDecoder {
public:
    // `scan` is the file opened without a decoder; it is read to its end here.
    Error init(const std::string& path, bool asFloat, Source& scan)
    {
        path_ = path;
        format_ = asFloat ? SampleFormat::Float32 : SampleFormat::Int16;
        Error e;
        {
            rate_ = scan.st()->codecpar->sample_rate;
            channels_ = scan.st()->codecpar->ch_layout.nb_channels;
            const bool ogg = std::strcmp(scan.fmt->iformat->name, "ogg") == 0;
            length_ = prescanLength(scan, rate_, &e, ogg ? &timeByPos_ : nullptr);
            scan.close();
            if (e != Error::Ok) return e;
        }
        e = restart();
        if (e != Error::Ok) return e;
        codecName_ = src_.dec->codec ? src_.dec->codec->name : "";
        if (length_ < 0) {
            // No usable packet durations: count by decoding once.
            int64_t n = bufFrames_;
            int r;
            while ((r = src_.nextFrame()) == 1) {
                if (src_.frame->ch_layout.nb_channels == channels_) n += src_.frame->nb_samples;
                av_frame_unref(src_.frame);
            }
            if (r < 0) return Error::Decode;
            length_ = n;
            e = restart();
            if (e != Error::Ok) return e;
        }
        if (length_ <= 0) return Error::FileFormat;
        return Error::Ok;
    }

protected:
    bool seekImpl(int64_t t) override
    {
        if (valid_ && t == pos_) return true;
        // The decoder is warmed up by at least `warm` frames before the target (an mp3's
        // bit reservoir reaches back a few frames at low bit rates, AAC overlaps one).
        const int64_t preroll0 = rate_ / 5;
        const int64_t warm = rate_ * 3 / 20;
        if (valid_ && t >= pos_ && t < pos_ + rate_ / 2) return discardTo(t); // close ahead: decode on
        valid_ = false; // until the seek below succeeds
        if (t > 0) {
            // Land before the target with a pre-roll. Where the container's seek lands
            // too late, go back further by twice the overshoot; in the end decode from
            // the start.
            int64_t extra = 0;
            for (int attempt = 0; attempt < 5; ++attempt) {
                const int64_t target = t - (preroll0 << std::min(attempt, 3)) - extra;
                if (target <= 0) break;
                const int64_t ts = av_rescale_q(target + firstPts_, AVRational{1, rate_}, src_.st()->time_base);
                if (av_seek_frame(src_.fmt, src_.stream, ts, AVSEEK_FLAG_BACKWARD) < 0) break;
                avcodec_flush_buffers(src_.dec);
                src_.sentEof = false;
                src_.runPos = -1;
                bufFrames_ = bufOffset_ = 0;
                decoderEnded_ = false;
                // Find where the decoder now is: the first frame that carries a time.
                int r;
                int64_t at = INT64_MIN;
                while ((r = src_.nextFrame()) == 1) {
                    at = src_.framePts(rate_);
                    if (at != INT64_MIN && src_.frame->ch_layout.nb_channels == channels_) break;
                    av_frame_unref(src_.frame);
                }
                if (r < 0) return false;
                if (r == 0 || at == INT64_MIN) continue;
                at -= firstPts_;
                if (at > t - warm) { // landed too late to warm the decoder up
                    av_frame_unref(src_.frame);
                    extra += 2 * (at - target);
                    continue;
                }
                takeFrame();
                pos_ = at;
                valid_ = discardTo(t);
                return valid_;
            }
        }
        if (restart() != Error::Ok) return false;
        valid_ = discardTo(t);
        return valid_;
    }

    int64_t readImpl(void* native, int64_t frames) override
    {
        const int bpf = bytesPerFrame();
        uint8_t* out = static_cast<uint8_t*>(native);
        int64_t got = 0;
        while (got < frames && pos_ < length_) {
            const int64_t want = std::min(frames - got, length_ - pos_);
            if (bufOffset_ < bufFrames_) {
                const int64_t n = std::min(want, bufFrames_ - bufOffset_);
                if (pos_ >= 0) {
                    std::memcpy(out + got * bpf, buf_.data() + bufOffset_ * bpf, size_t(n * bpf));
                    got += n;
                }
                bufOffset_ += n;
                pos_ += n;
                continue;
            }
            if (decoderEnded_) {
                // The decoder gave fewer frames than the file announces: silence, so that
                // the length holds.
                std::memset(out + got * bpf, 0, size_t(want * bpf));
                got += want;
                pos_ += want;
                continue;
            }
            if (!decodeMore()) return -1;
        }
        return got;
    }

private:
    Error restart()
    {
        bufFrames_ = bufOffset_ = 0;
        decoderEnded_ = false;
        pos_ = 0;
        Error e = src_.open(path_, true);
        if (e != Error::Ok) return e;
        if (!timeByPos_.empty()) src_.times = &timeByPos_;
        if (src_.st()->codecpar->ch_layout.nb_channels != channels_) return Error::Format;
        int r;
        while ((r = src_.nextFrame()) == 1 && src_.frame->ch_layout.nb_channels != channels_)
            av_frame_unref(src_.frame);
        if (r < 0) return Error::Decode;
        if (r == 0) return Error::Decode; // not a single frame decodes
        if (!firstKnown_) {
            const int64_t p = src_.framePts(rate_);
            firstPts_ = p == INT64_MIN ? 0 : p;
            firstKnown_ = true;
        }
        takeFrame();
        return Error::Ok;
    }

    // Moves the decoded frame into the native buffer.
    void takeFrame()
    {
        const int n = src_.frame->nb_samples;
        const size_t bytes = size_t(n) * bytesPerFrame();
        if (buf_.size() < bytes) buf_.resize(bytes);
        convertFrame(src_.frame, channels_, format_, buf_.data());
        bufFrames_ = n;
        bufOffset_ = 0;
        av_frame_unref(src_.frame);
    }

    bool decodeMore()
    {
        for (;;) {
            const int r = src_.nextFrame();
            if (r < 0) return false;
            if (r == 0) { decoderEnded_ = true; return true; }
            if (src_.frame->ch_layout.nb_channels != channels_) { av_frame_unref(src_.frame); continue; }
            takeFrame();
            return true;
        }
    }

    // Drops decoded frames until pos_ == t.
    bool discardTo(int64_t t)
    {
        while (pos_ < t) {
            if (bufOffset_ < bufFrames_) {
                const int64_t n = std::min(t - pos_, bufFrames_ - bufOffset_);
                bufOffset_ += n;
                pos_ += n;
                continue;
            }
            if (decoderEnded_) { pos_ = t; return true; }
            if (!decodeMore()) return false;
        }
        return true;
    }

    std::string path_;
    std::vector<PacketTime> timeByPos_;
    Source src_;
    std::vector<uint8_t> buf_; // the current decoded frame, native format, interleaved
    int64_t bufFrames_ = 0;
    int64_t bufOffset_ = 0;
    int64_t pos_ = 0;          // stream frame of buf_[bufOffset_]
    int64_t firstPts_ = 0;     // stream time of the first frame of a decode from the start
    bool firstKnown_ = false;
    bool decoderEnded_ = false;
    bool valid_ = true;        // pos_ describes the decoder's state (false after a failed seek)
};

// ---------------------------------------------------------------------------------
// Decoded once at open into memory as 16-bit: for codecs whose container timestamps
// are too coarse for exact seeking.

class MemoryDecoder final : public FileDecoder {
public:
    Error init(const std::string& path, bool asFloat)
    {
        format_ = asFloat ? SampleFormat::Float32 : SampleFormat::Int16;
        Source s;
        Error e = s.open(path, true);
        if (e != Error::Ok) return e;
        rate_ = s.st()->codecpar->sample_rate;
        channels_ = s.st()->codecpar->ch_layout.nb_channels;
        codecName_ = s.dec->codec ? s.dec->codec->name : "";
        const int64_t estimate = s.fmt->duration > 0 ? av_rescale(s.fmt->duration, rate_, AV_TIME_BASE) : 0;
        data_.reserve(size_t(std::clamp<int64_t>(estimate + rate_, 0, int64_t(rate_) * 60 * 30)) * channels_);
        std::vector<int16_t> tmp;
        int r;
        while ((r = s.nextFrame()) == 1) {
            if (s.frame->ch_layout.nb_channels == channels_) {
                const size_t n = size_t(s.frame->nb_samples) * channels_;
                tmp.resize(n);
                convertFrame(s.frame, channels_, SampleFormat::Int16, reinterpret_cast<uint8_t*>(tmp.data()));
                data_.insert(data_.end(), tmp.begin(), tmp.end());
            }
            av_frame_unref(s.frame);
        }
        if (r < 0) return Error::Decode;
        length_ = int64_t(data_.size() / channels_);
        if (length_ <= 0) return Error::Decode;
        data_.shrink_to_fit();
        return Error::Ok;
    }

protected:
    bool seekImpl(int64_t t) override { pos_ = t; return true; }

    int64_t readImpl(void* native, int64_t frames) override
    {
        const int64_t n = std::min(frames, length_ - pos_);
        const int16_t* in = data_.data() + size_t(pos_) * channels_;
        if (format_ == SampleFormat::Int16) {
            std::memcpy(native, in, size_t(n) * channels_ * 2);
        } else {
            float* out = static_cast<float*>(native);
            for (int64_t i = 0; i < n * channels_; ++i) out[i] = in[i] * (1.0f / 32768.0f);
        }
        pos_ += n;
        return n;
    }

private:
    std::vector<int16_t> data_;
    int64_t pos_ = 0;
};

} // namespace

const char* const* decoderExtensions() { return kExtensions; }

bool isDecoderExtension(const std::string& ext)
{
    for (auto p = kExtensions; *p; ++p)
        if (ext == *p) return true;
    return false;
}

FileDecoder::~FileDecoder() = default;

std::unique_ptr<FileDecoder> FileDecoder::open(const std::string& path, const Options& options, Error* error)
{
    auto fail = [&](Error e) -> std::unique_ptr<FileDecoder> {
        if (error) *error = e;
        return nullptr;
    };
    struct stat sb{};
    if (path.empty() || ::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return fail(Error::FileOpen);
    if (FILE* f = std::fopen(path.c_str(), "rb")) std::fclose(f);
    else return fail(Error::FileOpen);
    if (sb.st_size == 0) return fail(Error::FileFormat);

    Source probe;
    Error e = probe.open(path, false);
    if (e != Error::Ok) return fail(e);
    std::unique_ptr<FileDecoder> d;
    if (isWmaCodec(probe.st()->codecpar->codec_id)) {
        probe.close();
        auto m = std::make_unique<MemoryDecoder>();
        e = m->init(path, options.asFloat);
        d = std::move(m);
    } else {
        auto s = std::make_unique<StreamDecoder>();
        e = s->init(path, options.asFloat, probe);
        d = std::move(s);
    }
    if (e != Error::Ok) return fail(e);
    d->fileSize_ = int64_t(sb.st_size);
    if (error) *error = Error::Ok;
    return d;
}

bool FileDecoder::seek(int64_t frame)
{
    if (frame < 0 || frame > length_) {
        lastError_ = Error::Position;
        return false;
    }
    if (!seekImpl(frame)) {
        lastError_ = Error::Decode;
        return false;
    }
    position_.store(frame, std::memory_order_relaxed);
    lastError_ = Error::Ok;
    return true;
}

int64_t FileDecoder::readNative(void* out, int64_t frames)
{
    if (frames < 0 || (!out && frames > 0)) { lastError_ = Error::IllegalParameter; return -1; }
    if (position() >= length_) { lastError_ = Error::Ended; return -1; }
    const int64_t n = readImpl(out, frames);
    if (n < 0) { lastError_ = Error::Decode; return -1; }
    position_.fetch_add(n, std::memory_order_relaxed);
    lastError_ = Error::Ok;
    return n;
}

int64_t FileDecoder::read(float* out, int64_t frames, void* native)
{
    if (format_ == SampleFormat::Float32) {
        const int64_t n = readNative(out, frames);
        if (n > 0 && native) std::memcpy(native, out, size_t(n) * bytesPerFrame());
        return n;
    }
    if (frames < 0 || (!out && frames > 0)) { lastError_ = Error::IllegalParameter; return -1; }
    if (position() >= length_) { lastError_ = Error::Ended; return -1; }
    int16_t* in = static_cast<int16_t*>(native);
    int64_t total = 0;
    while (total < frames) {
        int64_t chunk = frames - total;
        int16_t* dst;
        if (in) {
            dst = in + total * channels_;
        } else {
            chunk = std::min<int64_t>(chunk, 16384);
            if (scratchFrames_ < chunk) {
                scratch_.reset(new int16_t[size_t(chunk) * channels_]);
                scratchFrames_ = chunk;
            }
            dst = scratch_.get();
        }
        const int64_t n = readImpl(dst, chunk);
        if (n < 0) { lastError_ = Error::Decode; return total > 0 ? total : -1; }
        float* o = out + total * channels_;
        for (int64_t i = 0; i < n * channels_; ++i) o[i] = dst[i] * (1.0f / 32768.0f);
        total += n;
        position_.fetch_add(n, std::memory_order_relaxed);
        if (n < chunk) break;
    }
    lastError_ = Error::Ok;
    return total;
}

} // namespace snd
