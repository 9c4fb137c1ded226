#include "sound/decode/decoder.h"

#include "sound/decode/adts.h"
#include "sound/decode/mp4_timing.h"
#include "sound/decode/ogg_vorbis_decoder.h"
#include "sound/decode/placed_frames.h"
#include "sound/decode/sample_convert.h"
#include "sound/fx/sample_guard.h"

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
#include <limits>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
                case AV_SAMPLE_FMT_DBL: { double d; std::memcpy(&d, p, 8); v = doubleToFloat(d); break; }
                default: break;
                }
                out[size_t(i) * channels + c] = v;
            }
        return;
    }
    int16_t* out = reinterpret_cast<int16_t*>(dst);
    auto fromFloat = [](double v) { return floatToInt16(v); };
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

// The PCM codecs: samples stored as they are, every packet independent of the others.
bool isPlainPcm(AVCodecID id) { return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT; }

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

// A decoder for `st`, single-threaded. With `skipManual` it gives every sample of every
// packet and leaves the trimming the container asks for (encoder delay, padding) to us.
AVCodecContext* openCodec(const AVCodecParameters* par, AVRational timeBase, bool skipManual, Error* error)
{
    *error = Error::Codec;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    if (!dec) { *error = Error::OutOfMemory; return nullptr; }
    if (avcodec_parameters_to_context(dec, par) >= 0) {
        dec->pkt_timebase = timeBase;
        dec->thread_count = 1;
        if (skipManual) dec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
        if (avcodec_open2(dec, codec, nullptr) >= 0) {
            *error = Error::Ok;
            return dec;
        }
    }
    avcodec_free_context(&dec);
    return nullptr;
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

    // With `rawMp4` an MP4's edit list is left to us: every packet of the sample table
    // comes, with its own duration and time.
    Error open(const std::string& path, bool withDecoder, bool rawMp4 = false)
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
        AVDictionary* options = nullptr;
        if (rawMp4) av_dict_set(&options, "ignore_editlist", "1", 0);
        const int opened = avformat_open_input(&fmt, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) {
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
        if (!playableLayout(par->sample_rate, par->ch_layout.nb_channels)) return Error::Format;
        if (Error e = checkPcmHeader(); e != Error::Ok) return e;
        if (!withDecoder) return Error::Ok;
        if (!codec) return Error::Codec;
        Error e;
        dec = openCodec(st()->codecpar, st()->time_base, false, &e);
        return e;
    }

    // Plain PCM in a RIFF or AIFF file is read and sought by its block align and byte
    // rate. A header whose fields contradict each other is read by the values that agree
    // (channels and sample size, with one of block align and byte rate), or refused.
    Error checkPcmHeader()
    {
        AVCodecParameters* par = st()->codecpar;
        const char* name = fmt->iformat->name;
        const bool riffOrAiff = std::strcmp(name, "wav") == 0 || std::strcmp(name, "w64") == 0
            || std::strcmp(name, "aiff") == 0;
        if (!riffOrAiff || !isPlainPcm(par->codec_id))
            return Error::Ok;
        // Integer samples of 24 bits (the format tag and the sample size say so) in blocks
        // of 4 bytes a sample FFmpeg takes for samples in 4-byte containers; a byte rate of
        // 3 bytes a sample says the block align is what is wrong.
        if (par->codec_id == AV_CODEC_ID_PCM_F24LE && par->codec_tag == 1 && par->bits_per_coded_sample == 24
            && par->bit_rate == int64_t(par->sample_rate) * par->ch_layout.nb_channels * 24)
            par->codec_id = AV_CODEC_ID_PCM_S24LE;
        const int bits = av_get_bits_per_sample(par->codec_id);
        if (bits <= 0 || bits % 8 != 0) return Error::Ok;
        const int frameBytes = par->ch_layout.nb_channels * bits / 8;
        const int64_t byteRate = int64_t(par->sample_rate) * frameBytes;
        if (par->block_align != frameBytes) {
            if (par->block_align <= 0 || par->bit_rate != byteRate * 8) return Error::Format;
            par->block_align = frameBytes;
        }
        par->bit_rate = byteRate * 8;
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
// the frames the decoder delivers. Others (Vorbis among them, whose Ogg durations lose
// the end of real recordings) are counted by decoding once at open.
bool durationsAreExact(AVCodecID id)
{
    return id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_AAC || isPlainPcm(id);
}

// Codecs whose decoders, flushed and started again at a packet a container's seek by time
// lands on, give what a sequential read gives once they are past the pre-roll (checked on
// music from their encoders). Any other codec but MP3 and AAC (ADPCM, Speex, MPEG layer II,
// ...) is decoded whole at open.
bool seeksExactlyByTime(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_OPUS: return true;
    default: return isPlainPcm(id);
    }
}

// Plain PCM in a RIFF or AIFF container: the frames are what the data chunk holds,
// so the length comes from the header and the file size without reading the audio.
// The smaller of the two wins, so a file cut short gives what it really holds.
// -1 when this does not apply. `dataStart` receives the byte offset of the first frame.
int64_t pcmLength(Source& s, int rate, int64_t* dataStart = nullptr)
{
    const AVCodecParameters* par = s.st()->codecpar;
    const char* name = s.fmt->iformat->name;
    const bool riffOrAiff = std::strcmp(name, "wav") == 0 || std::strcmp(name, "w64") == 0
        || std::strcmp(name, "aiff") == 0;
    if (!riffOrAiff || par->block_align <= 0 || !isPlainPcm(par->codec_id))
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
    if (dataStart) *dataStart = firstPos;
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
// MP3 and AAC, in MP3, ADTS and MP4 files. Their decoders carry state from packet to
// packet (the overlap of the transform, MP3's bit reservoir, AAC's noise generator), so
// a decoder started at a seek point does not give what a sequential read gave. The
// packets are therefore decoded in segments of kSegmentPackets, each by a decoder of its
// own started a few packets before the segment (their output is dropped): a seek starts
// the decoder of the target's segment the same way, and gives the sequential read's
// samples bit for bit. Where each packet's samples lie comes from an index of the packets
// made at open (byte position, duration), never from timestamps after a seek. ADTS files
// are not read through FFmpeg's demuxer: their frames come from our own scan (adts.h), read
// from the file by their place in that list; their rate and channels are those the frames
// agree on, and a file whose tag hides its frames from FFmpeg's probe is read the same way.

// iTunes's gapless tag, " 00000000 DDDDDDDD PPPPPPPP LLLLLLLLLLLLLLLL ...": the encoder's
// delay, its padding and the source's length, in hexadecimal.
bool itunesGapless(const AVDictionary* metadata, int64_t* delay, int64_t* frames)
{
    const AVDictionaryEntry* e = av_dict_get(metadata, "iTunSMPB", nullptr, 0);
    if (!e || !e->value) return false;
    unsigned long long f[4] = {};
    if (std::sscanf(e->value, " %llx %llx %llx %llx", &f[0], &f[1], &f[2], &f[3]) != 4) return false;
    if (f[1] > (1u << 20) || f[3] == 0 || f[3] > (1ull << 40)) return false;
    *delay = int64_t(f[1]);
    *frames = int64_t(f[3]);
    return true;
}

class PacketDecoder final : public FileDecoder {
public:
    ~PacketDecoder() override
    {
        avcodec_free_context(&active_);
        avcodec_free_context(&warm_);
        avcodec_parameters_free(&par_);
        av_packet_free(&pkt_);
        av_frame_free(&frame_);
        if (fd_ >= 0) ::close(fd_);
    }

    // `scan` is the probed file; it is read to its end here. Returns Codec when the
    // packets cannot be indexed (no durations or positions): the caller decodes the file
    // another way.
    Error init(const std::string& path, bool asFloat, Source& scan)
    {
        path_ = path;
        format_ = asFloat ? SampleFormat::Float32 : SampleFormat::Int16;
        const AVCodecParameters* par = scan.st()->codecpar; // until the scan is reopened
        const int frameSize = par->frame_size;
        rate_ = par->sample_rate;
        channels_ = par->ch_layout.nb_channels;
        codec_ = par->codec_id;
        const bool mov = std::strstr(scan.fmt->iformat->name, "mp4") != nullptr;
        bool itunes = false;
        byteSeek_ = !(scan.fmt->iformat->flags & AVFMT_NO_BYTE_SEEK) && !mov;
        // HE-AAC's SBR reaches back further than the transform's overlap; the Main profile's
        // predictors adapt over many frames and are reset group by group (30 groups, one a
        // frame at most), so a decoder started a segment early gives the same samples.
        if (codec_ == AV_CODEC_ID_AAC) {
            const bool he = par->profile == FF_PROFILE_AAC_HE || par->profile == FF_PROFILE_AAC_HE_V2;
            minPreroll_ = he ? 8 : par->profile == FF_PROFILE_AAC_MAIN ? kSegmentPackets : 2;
        }
        // AAC in MP4 with an edit list we can read: the packets of the whole sample table,
        // and the edit applied here (FFmpeg would end the track at the edit's rounded end).
        int64_t editLead = 0, editLength = -1;
        if (mov && codec_ == AV_CODEC_ID_AAC) {
            if (const auto timing = readMp4Timing(path, scan.st()->id); timing && timing->edits > 0)
                editLength = mp4ExactLength(*timing, rate_, &editLead);
            else if (!timing || timing->edits == 0)
                itunes = itunesGapless(scan.fmt->metadata, &editLead, &editLength);
        }
        rawMp4_ = editLength > 0 && !itunes;
        pkt_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!pkt_ || !frame_) return Error::OutOfMemory;
        if (std::strcmp(scan.fmt->iformat->name, "aac") == 0) return initAdts(path, scan);
        if (rawMp4_) {
            if (Error e = scan.open(path, false, true); e != Error::Ok) return e;
            if (scan.st()->codecpar->codec_id != codec_) return Error::Codec;
        }
        const AVRational tb = scan.st()->time_base;

        int64_t total = 0, lead = 0, tail = 0;
        bool first = true;
        for (;;) {
            const int r = av_read_frame(scan.fmt, scan.pkt);
            if (r < 0) {
                if (r != AVERROR_EOF && index_.empty()) return Error::FileOpen;
                break;
            }
            AVPacket* p = scan.pkt;
            if (p->stream_index == scan.stream) {
                const int64_t dur = av_rescale_q(p->duration, tb, AVRational{1, rate_});
                if (dur <= 0 || p->pos < 0 || p->size <= 0) { av_packet_unref(p); return Error::Codec; }
                size_t sdSize = 0;
                if (const uint8_t* sd = av_packet_get_side_data(p, AV_PKT_DATA_SKIP_SAMPLES, &sdSize); sd && sdSize >= 8) {
                    lead += first ? int64_t(AV_RL32(sd)) : 0;
                    tail += int64_t(AV_RL32(sd + 4));
                }
                // Where FFmpeg lost the stream and found it again, the positions it gives
                // from then on may be off: seeks do not trust them.
                if (byteSeek_ && firstGap_ < 0 && !index_.empty() && p->pos != index_.back().pos + index_.back().size)
                    firstGap_ = int64_t(index_.size());
                index_.push_back({p->pos, total, p->pts, int32_t(std::min<int64_t>(dur, INT32_MAX)), p->size, packetHash(p)});
                total += dur;
                first = false;
            }
            av_packet_unref(p);
        }
        if (index_.empty()) return Error::FileFormat;
        scan.close();
        // Durations that contradict the codec's frame size (a damaged time scale, say)
        // are replaced by it: every packet decodes to one frame of that size.
        if (frameSize > 0 && index_.size() > 4) {
            size_t agree = 0;
            for (const Packet& p : index_) agree += p.dur == frameSize;
            if (agree * 2 < index_.size()) {
                total = 0;
                for (Packet& p : index_) {
                    p.start = total;
                    p.dur = frameSize;
                    total += frameSize;
                }
                lead = tail = 0;
                editLength = -1; // the timing boxes are not to be trusted either
            }
        }
        for (size_t i = 1; i < index_.size(); ++i)
            if (index_[i].pos <= index_[i - 1].pos) { posSorted_ = false; break; }
        if (!posSorted_) {
            byPos_.resize(index_.size());
            for (size_t i = 0; i < index_.size(); ++i) byPos_[i] = int32_t(i);
            std::sort(byPos_.begin(), byPos_.end(), [&](int32_t a, int32_t b) { return index_[size_t(a)].pos < index_[size_t(b)].pos; });
        }
        lead_ = std::clamp<int64_t>(lead, 0, total);
        length_ = total - lead_ - std::clamp<int64_t>(tail, 0, total - lead_);
        // A file cut short holds fewer samples than its edit: they start where the edit
        // says, and end where the file does.
        if (editLength > 0 && (rawMp4_ || (itunes && lead_ == 0)) && editLead >= 0 && editLead < total) {
            lead_ = editLead;
            length_ = std::min(editLength, total - editLead);
        }
        if (length_ <= 0) return Error::FileFormat;

        Error e = src_.open(path, false, rawMp4_);
        if (e != Error::Ok) return e;
        // Every decoder starts from the same parameters: the demuxer's change as it reads
        // (a damaged header can say other channels), and a decoder set up later would
        // decode the same packets otherwise.
        if (Error pe = takeParameters(src_); pe != Error::Ok) return pe;
        return start();
    }

protected:
    bool seekImpl(int64_t t) override
    {
        if (t >= length_) {
            pos_ = t;
            return true;
        }
        const int64_t o = t + lead_;
        const int64_t k = packetAt(o);
        // Close ahead, within the segment being decoded or the next: read on.
        if (valid_ && t >= pos_ && k / kSegmentPackets <= activeSeg_ + 1) {
            pos_ = t;
            return true;
        }
        valid_ = startSegment(k / kSegmentPackets);
        pos_ = t;
        return valid_;
    }

    int64_t readImpl(void* native, int64_t frames) override
    {
        return readPlaced(buf_, bytesPerFrame(), pos_, length_, static_cast<uint8_t*>(native), frames,
                          [this] { return !valid_ ? -1 : decodeNext() ? 1 : valid_ ? 0 : -1; });
    }

private:
    struct Packet {
        int64_t pos;   // byte position in the file
        int64_t start; // first sample, counting every sample the decoder gives from the start
        int64_t pts;   // container time (for containers that seek by time)
        int32_t dur;
        int32_t size;
        uint32_t hash; // of the packet's bytes (see packetHash)
        bool mended = false; // an ADTS frame whose header is mended before it is decoded
    };

    Error takeParameters(const Source& s)
    {
        par_ = avcodec_parameters_alloc();
        if (!par_ || avcodec_parameters_copy(par_, s.st()->codecpar) < 0) return Error::OutOfMemory;
        timeBase_ = s.st()->time_base;
        const AVCodec* c = avcodec_find_decoder(codec_);
        codecName_ = c ? c->name : "";
        return Error::Ok;
    }

    Error start()
    {
        if (!startSegment(0)) return Error::Codec;
        // Not a single frame decodes: the file is no use.
        if (!decodeNext()) return Error::Decode;
        return Error::Ok;
    }

    // An ADTS file: the frames of our scan, each as long as the stream's frames are. The
    // stream's rate and channels are those of the frames that agree, never those of a
    // first frame whose header is damaged (FFmpeg's probe follows the first frame):
    // every decoder starts from them and they are what the decoded frames show.
    Error initAdts(const std::string& path, Source& probe)
    {
        AdtsStream adts;
        if (!scanAdts(path, &adts)) return Error::Codec;
        if (Error e = takeParameters(probe); e != Error::Ok) return e;
        probe.close();
        return adtsFrames(path, std::move(adts));
    }

public:
    // An ADTS file FFmpeg's probe could not open (an ID3v2 tag before the frames that
    // claims more bytes than the file holds, say): the frames of our scan alone, which
    // skips such a tag by looking for the first run of valid frames. Codec when the file
    // holds no such run.
    Error initAdtsAlone(const std::string& path, bool asFloat)
    {
        path_ = path;
        format_ = asFloat ? SampleFormat::Float32 : SampleFormat::Int16;
        codec_ = AV_CODEC_ID_AAC;
        pkt_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        par_ = avcodec_parameters_alloc();
        if (!pkt_ || !frame_ || !par_) return Error::OutOfMemory;
        AdtsStream adts;
        if (!scanAdts(path, &adts)) return Error::Codec;
        par_->codec_type = AVMEDIA_TYPE_AUDIO;
        par_->codec_id = AV_CODEC_ID_AAC;
        par_->profile = adtsProfile(adts);
        par_->frame_size = 1024;
        if (const AVCodec* c = avcodec_find_decoder(codec_)) codecName_ = c->name;
        timeBase_ = AVRational{1, std::max(adts.rate, 1)};
        minPreroll_ = par_->profile == FF_PROFILE_AAC_MAIN ? kSegmentPackets : 2;
        return adtsFrames(path, std::move(adts));
    }

private:
    // The profile of the stream's header (its object type less one).
    static int adtsProfile(const AdtsStream& a) { return a.header[2] >> 6; }
    // The channels of the stream's header; 0 when a program element in the frames says.
    static int adtsChannels(const AdtsStream& a)
    {
        const int config = (a.header[2] & 1) << 2 | a.header[3] >> 6;
        return config == 7 ? 8 : config;
    }

    // The frames of the scan as the packet index; the rate and channels from the stream's
    // own header and from what its first agreeing frames decode to (twice the header's
    // rate with SBR).
    Error adtsFrames(const std::string& path, AdtsStream adts)
    {
        par_->sample_rate = adts.rate;
        if (const int n = adtsChannels(adts); n > 0) {
            av_channel_layout_uninit(&par_->ch_layout);
            av_channel_layout_default(&par_->ch_layout, n);
        }
        index_.reserve(adts.frames.size());
        for (const AdtsFrame& f : adts.frames) index_.push_back({f.pos, 0, 0, 0, f.size, 0, f.mended});
        adts.frames = {};
        adts_ = true;
        adtsStream_ = std::move(adts);
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return Error::FileOpen;
        // Frames that decode to nothing of the stream leave the file to another reader.
        int rate = 0, channels = 0;
        if (!adtsOutput(&rate, &channels)) return Error::Codec;
        if (rate != adtsStream_.rate && rate != 2 * adtsStream_.rate) return Error::Codec;
        if (!playableLayout(rate, channels)) return Error::Format;
        rate_ = rate;
        channels_ = channels;
        if (rate == 2 * adtsStream_.rate) minPreroll_ = 8; // SBR reaches back further
        const int64_t frameSamples = av_rescale(int64_t(1024) * adtsStream_.blocks, rate_, adtsStream_.rate);
        int64_t total = 0;
        for (Packet& p : index_) {
            p.start = total;
            p.dur = int32_t(frameSamples);
            total += frameSamples;
        }
        length_ = total;
        return start();
    }

    // What the stream decodes to: the rate and channels of the frames a decoder gives for
    // the first frames whose headers needed no mending. False when none decodes.
    bool adtsOutput(int* rate, int* channels)
    {
        size_t first = 0;
        while (first < index_.size() && index_[first].mended) ++first;
        if (first == index_.size()) first = 0;
        Error e;
        AVCodecContext* dec = openCodec(par_, timeBase_, true, &e);
        if (!dec) return false;
        for (size_t i = first; i < std::min(index_.size(), first + 8); ++i) {
            if (!readAdtsFrame(int64_t(i))) break;
            if (avcodec_send_packet(dec, pkt_) < 0) continue;
            while (avcodec_receive_frame(dec, frame_) == 0) {
                *rate = frame_->sample_rate;
                *channels = frame_->ch_layout.nb_channels;
                av_frame_unref(frame_);
            }
        }
        av_packet_unref(pkt_);
        avcodec_free_context(&dec);
        return *rate > 0 && *channels > 0;
    }

    // Reads ADTS frame `i` into pkt_. False when the file no longer holds it.
    bool readAdtsFrame(int64_t i)
    {
        const Packet& p = index_[size_t(i)];
        av_packet_unref(pkt_);
        if (av_new_packet(pkt_, p.size) < 0) return false;
        int got = 0;
        while (got < p.size) {
            const ssize_t r = ::pread(fd_, pkt_->data + got, size_t(p.size - got), off_t(p.pos + got));
            if (r <= 0) return false;
            got += int(r);
        }
        if (p.mended) mendAdtsHeader(adtsStream_, p.size, pkt_->data);
        return true;
    }

    // Packets are known by their bytes as well as by their position: the position FFmpeg
    // gives a packet after it lost and found the stream again (in a damaged file) can
    // differ between a read from the start and one from a seek.
    static uint32_t packetHash(const AVPacket* p)
    {
        uint32_t h = 2166136261u;
        auto add = [&](const uint8_t* b, int n) {
            for (int k = 0; k < n; ++k) h = (h ^ b[k]) * 16777619u;
        };
        add(p->data, std::min(p->size, 64));
        if (p->size > 64) add(p->data + p->size - std::min(p->size - 64, 16), std::min(p->size - 64, 16));
        return h;
    }

    // The index of a packet read from the file, or -1: the expected one, the one at its
    // position, or the nearest one with its bytes.
    int64_t identify(const AVPacket* pkt) const
    {
        const uint32_t h = packetHash(pkt);
        const int64_t n = int64_t(index_.size());
        auto matches = [&](int64_t k) {
            return k >= 0 && k < n && index_[size_t(k)].size == pkt->size && index_[size_t(k)].hash == h;
        };
        if (matches(expected_)) return expected_;
        if (const int64_t k = packetAtPos(pkt->pos); matches(k)) return k;
        for (int64_t d = 1; d <= 512; ++d) {
            if (matches(expected_ + d)) return expected_ + d;
            if (matches(expected_ - d)) return expected_ - d;
        }
        return -1;
    }

    static constexpr int64_t kSegmentPackets = 32;
    // MP3 frames may take their data from up to 511 bytes of the frames before them; the
    // decoder of a segment starts this many bytes of frames earlier.
    static constexpr int64_t kReservoirBytes = 2048;

    // The packet holding output sample `o` (the last one starting at or before it).
    int64_t packetAt(int64_t o) const
    {
        auto it = std::upper_bound(index_.begin(), index_.end(), o, [](int64_t v, const Packet& p) { return v < p.start; });
        return it == index_.begin() ? 0 : int64_t(it - index_.begin()) - 1;
    }

    // The index of the packet at byte position `pos`, or -1.
    int64_t packetAtPos(int64_t pos) const
    {
        if (posSorted_) {
            auto it = std::lower_bound(index_.begin(), index_.end(), pos, [](const Packet& p, int64_t v) { return p.pos < v; });
            return it != index_.end() && it->pos == pos ? int64_t(it - index_.begin()) : -1;
        }
        auto it = std::lower_bound(byPos_.begin(), byPos_.end(), pos,
                                   [&](int32_t i, int64_t v) { return index_[size_t(i)].pos < v; });
        return it != byPos_.end() && index_[size_t(*it)].pos == pos ? int64_t(*it) : -1;
    }

    // The first packet the decoder of segment `c` is given; the number of packets for a
    // segment past the last one (a short file, or the last segment of one): no decoder
    // starts there, and nothing is read outside the index.
    int64_t segmentStart(int64_t c) const
    {
        const int64_t n = int64_t(index_.size());
        if (c <= 0) return 0;
        if (c > (n - 1) / kSegmentPackets) return n;
        const int64_t first = c * kSegmentPackets;
        int64_t s = first - minPreroll_;
        if (codec_ == AV_CODEC_ID_MP3) {
            int64_t bytes = 0;
            s = first;
            while (s > 0 && first - s < kSegmentPackets && (first - s < minPreroll_ || bytes < kReservoirBytes))
                bytes += index_[size_t(--s)].size;
        }
        return std::max<int64_t>(0, s);
    }

    // Positions the file at the first packet of segment `c` and starts its decoder.
    bool startSegment(int64_t c)
    {
        const int64_t s = segmentStart(c);
        avcodec_free_context(&active_);
        avcodec_free_context(&warm_);
        buf_.frames = 0;
        activeSeg_ = c;
        warmFrom_ = segmentStart(c + 1);
        firstWanted_ = s;
        checkLanding_ = true;
        demuxEnded_ = false;
        Error e;
        active_ = openCodec(par_, timeBase_, true, &e);
        if (!active_) return false;
        if (adts_) {
            next_ = s;
            return true;
        }
        // A couple of packets early, in case the position the index holds is late; never
        // past a place where the file's positions stop being reliable.
        int64_t from = std::max<int64_t>(0, s - 2);
        if (firstGap_ >= 0 && from >= firstGap_) from = std::max<int64_t>(0, firstGap_ - 1);
        const Packet& p = index_[size_t(from)];
        const int r = byteSeek_ ? av_seek_frame(src_.fmt, src_.stream, p.pos, AVSEEK_FLAG_BYTE)
                                : av_seek_frame(src_.fmt, src_.stream, p.pts, AVSEEK_FLAG_BACKWARD);
        expected_ = from;
        if (r < 0) return reopenAt(s);
        return true;
    }

    // Reads the file from its start again, skipping the packets before `s`.
    bool reopenAt(int64_t s)
    {
        if (src_.open(path_, false, rawMp4_) != Error::Ok) return false;
        expected_ = 0;
        firstWanted_ = s;
        checkLanding_ = false;
        demuxEnded_ = false;
        return true;
    }

    // Sends packet `i` to `dec`; the frames it makes go to `take` (or are dropped).
    template <typename Take>
    void decodePacket(AVCodecContext* dec, const AVPacket* pkt, Take&& take)
    {
        if (avcodec_send_packet(dec, pkt) < 0) return; // invalid data: no samples
        for (int guard = 0; guard < 64; ++guard) {
            const int r = avcodec_receive_frame(dec, frame_);
            if (r != 0) break;
            if (frame_->ch_layout.nb_channels == channels_ && frame_->nb_samples > 0) take(frame_);
            av_frame_unref(frame_);
        }
    }

    // The next packet wanted from the demuxer into pkt_: its index, -1 at the end of the
    // file, -2 when the file cannot be read again.
    int64_t demuxNext()
    {
        AVPacket* pkt = pkt_;
        for (int guard = 0; guard < 1000000; ++guard) {
            if (av_read_frame(src_.fmt, pkt) < 0) {
                if (checkLanding_) {
                    // The file ended before the packet the seek went for: read it from
                    // its start instead.
                    if (!reopenAt(firstWanted_)) return -2;
                    continue;
                }
                return -1;
            }
            if (pkt->stream_index != src_.stream) { av_packet_unref(pkt); continue; }
            const int64_t i = identify(pkt);
            if (i >= 0) expected_ = i + 1;
            if (i < 0 || i < firstWanted_) { av_packet_unref(pkt); continue; }
            if (checkLanding_) {
                checkLanding_ = false;
                if (i > firstWanted_) { // the container's seek landed too late
                    av_packet_unref(pkt);
                    if (!reopenAt(firstWanted_)) return -2;
                    continue;
                }
            }
            return i;
        }
        return -2;
    }

    // The next ADTS frame into pkt_, as demuxNext().
    int64_t adtsNext()
    {
        if (next_ >= int64_t(index_.size()) || !readAdtsFrame(next_)) return -1;
        return next_++;
    }

    // Decodes until the active decoder gives a frame of the stream. False at its end.
    bool decodeNext()
    {
        for (int guard = 0; guard < 1000000; ++guard) {
            if (demuxEnded_) return false;
            AVPacket* pkt = pkt_;
            const int64_t i = adts_ ? adtsNext() : demuxNext();
            if (i == -1) { demuxEnded_ = true; return false; }
            if (i < 0) { valid_ = false; return false; }
            firstWanted_ = i + 1;
            // Packets before the active segment are its decoder's warm-up.
            const int64_t seg = i / kSegmentPackets;
            if (seg > activeSeg_) {
                if (seg == activeSeg_ + 1 && warm_) {
                    avcodec_free_context(&active_);
                    active_ = warm_;
                    warm_ = nullptr;
                    activeSeg_ = seg;
                    warmFrom_ = segmentStart(seg + 1);
                } else {
                    // Packets are missing before this one: start its segment as a seek does.
                    av_packet_unref(pkt);
                    if (!startSegment(seg)) { valid_ = false; return false; }
                    continue;
                }
            }
            if (i >= warmFrom_ && i < (activeSeg_ + 1) * kSegmentPackets) {
                Error e;
                if (!warm_) warm_ = openCodec(par_, timeBase_, true, &e);
                if (warm_) decodePacket(warm_, pkt, [](const AVFrame*) {});
            }
            bool placed = false;
            const int64_t segFirst = activeSeg_ * kSegmentPackets;
            int64_t offset = 0;
            decodePacket(active_, pkt, [&](const AVFrame* f) {
                if (i < segFirst) return; // the decoder's warm-up
                takeFrame(f, index_[size_t(i)].start + offset, ownerEnd(i), placed);
                offset += f->nb_samples;
                placed = true;
            });
            av_packet_unref(pkt);
            if (placed) return true;
        }
        valid_ = false;
        return false;
    }

    // Each packet owns the output samples from its start to the next packet's: what a
    // decoder makes beyond (where durations and decoded frames disagree) is dropped, the
    // same way whether the packet was reached by reading or by a seek.
    int64_t ownerEnd(int64_t i) const
    {
        return i + 1 < int64_t(index_.size()) ? index_[size_t(i + 1)].start : INT64_MAX;
    }

    // Puts a decoded frame at output sample `at` (after what the buffer holds if the
    // packet made more than one frame), up to output sample `end`.
    void takeFrame(const AVFrame* f, int64_t at, int64_t end, bool append)
    {
        const size_t bpf = size_t(bytesPerFrame());
        const int64_t keep = append ? buf_.frames : 0;
        if (!append) buf_.start = at - lead_;
        if (buf_.data.size() < size_t(keep + f->nb_samples) * bpf) buf_.data.resize(size_t(keep + f->nb_samples) * bpf);
        convertFrame(f, channels_, format_, buf_.data.data() + size_t(keep) * bpf); // whole, then cut
        buf_.frames = keep + std::clamp<int64_t>(end - lead_ - (buf_.start + keep), 0, f->nb_samples);
    }

    std::string path_;
    std::vector<Packet> index_;
    std::vector<int32_t> byPos_; // index_ by byte position, where the file order differs
    bool posSorted_ = true;
    int64_t lead_ = 0;           // output samples before frame 0 (encoder delay)
    AVCodecID codec_ = AV_CODEC_ID_NONE;
    int64_t minPreroll_ = 2;
    bool byteSeek_ = false;
    int64_t firstGap_ = -1;      // the first packet not right after the one before it
    bool rawMp4_ = false;        // the MP4's edit list is applied here, not by FFmpeg

    Source src_;                       // the demuxer; decoders are our own
    AVCodecParameters* par_ = nullptr; // what every decoder is set up from
    AVRational timeBase_{1, 1};
    AVCodecContext* active_ = nullptr; // decodes segment activeSeg_
    AVCodecContext* warm_ = nullptr;   // started for the next segment
    int64_t activeSeg_ = 0;
    int64_t warmFrom_ = 0;             // the packet the next segment's decoder starts at
    int64_t firstWanted_ = 0;          // packets before this one are not decoded
    int64_t expected_ = 0;             // the index the next packet read should have
    bool checkLanding_ = false;        // the next packet is the first after a seek
    bool demuxEnded_ = false;
    bool valid_ = true;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    // An ADTS file: its frames are read from the file by their index.
    bool adts_ = false;
    AdtsStream adtsStream_;            // its first header (the frames are in index_)
    int fd_ = -1;
    int64_t next_ = 0;                 // the frame adtsNext() reads

    PlacedFrames buf_; // the last decoded frame(s)
    int64_t pos_ = 0;
};

// ---------------------------------------------------------------------------------
// Plain PCM in a RIFF or AIFF file, read from the file itself: FFmpeg reads the header
// (and refuses or mends what contradicts itself), the samples are converted straight from
// the data chunk's bytes. The same samples as FFmpeg's PCM decoders give, without a packet,
// a decoded frame and a copy of each for every thousand frames.

enum class PcmKind { None, U8, S8, S16, S24, S32, F32, F64 };

struct PcmLayout {
    PcmKind kind = PcmKind::None;
    bool bigEndian = false;
    int bytes = 0; // per sample
};

PcmLayout pcmLayout(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_U8: return {PcmKind::U8, false, 1};
    case AV_CODEC_ID_PCM_S8: return {PcmKind::S8, false, 1};
    case AV_CODEC_ID_PCM_S16LE: return {PcmKind::S16, false, 2};
    case AV_CODEC_ID_PCM_S16BE: return {PcmKind::S16, true, 2};
    case AV_CODEC_ID_PCM_S24LE: return {PcmKind::S24, false, 3};
    case AV_CODEC_ID_PCM_S24BE: return {PcmKind::S24, true, 3};
    case AV_CODEC_ID_PCM_S32LE: return {PcmKind::S32, false, 4};
    case AV_CODEC_ID_PCM_S32BE: return {PcmKind::S32, true, 4};
    case AV_CODEC_ID_PCM_F32LE: return {PcmKind::F32, false, 4};
    case AV_CODEC_ID_PCM_F32BE: return {PcmKind::F32, true, 4};
    case AV_CODEC_ID_PCM_F64LE: return {PcmKind::F64, false, 8};
    case AV_CODEC_ID_PCM_F64BE: return {PcmKind::F64, true, 8};
    default: return {};
    }
}

class PcmDecoder final : public FileDecoder {
public:
    ~PcmDecoder() override
    {
        if (fd_ >= 0) ::close(fd_);
    }

    // `probe` is the file opened without a decoder. Codec when this reader does not apply:
    // the caller reads the file through FFmpeg.
    Error init(const std::string& path, bool asFloat, Source& probe)
    {
        format_ = asFloat ? SampleFormat::Float32 : SampleFormat::Int16;
        const AVCodecParameters* par = probe.st()->codecpar;
        layout_ = pcmLayout(par->codec_id);
        rate_ = par->sample_rate;
        channels_ = par->ch_layout.nb_channels;
        frameBytes_ = par->block_align;
        if (layout_.kind == PcmKind::None || frameBytes_ != channels_ * layout_.bytes) return Error::Codec;
        const AVCodec* c = avcodec_find_decoder(par->codec_id);
        codecName_ = c ? c->name : "";
        dataStart_ = -1;
        length_ = pcmLength(probe, rate_, &dataStart_);
        if (length_ < 0 || dataStart_ < 0) return Error::Codec;
        if (length_ == 0) return Error::FileFormat;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return Error::FileOpen;
        // Most reads run from the start to the end: let the system read ahead further.
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        return Error::Ok;
    }

protected:
    bool seekImpl(int64_t t) override
    {
        pos_ = t;
        return true;
    }

    int64_t readImpl(void* native, int64_t frames) override
    {
        const int64_t want = std::min(frames, length_ - pos_);
        uint8_t* out = static_cast<uint8_t*>(native);
        const size_t outFrame = size_t(bytesPerFrame());
        int64_t done = 0;
        while (done < want) {
            const int64_t n = std::min<int64_t>(want - done, kChunkFrames);
            raw_.resize(size_t(n) * size_t(frameBytes_));
            const size_t bytes = raw_.size();
            size_t got = 0;
            const off_t at = off_t(dataStart_ + (pos_ + done) * frameBytes_);
            while (got < bytes) {
                const ssize_t r = ::pread(fd_, raw_.data() + got, bytes - got, at + off_t(got));
                if (r <= 0) break;
                got += size_t(r);
            }
            // What the file no longer holds (it was cut after it was opened) is silence.
            std::memset(raw_.data() + got, 0, bytes - got);
            convert(raw_.data(), size_t(n) * size_t(channels_), out + size_t(done) * outFrame);
            done += n;
        }
        pos_ += done;
        return done;
    }

private:
    static constexpr int64_t kChunkFrames = 16384;

    // As FFmpeg's PCM decoders and convertFrame() give them.
    void convert(const uint8_t* in, size_t samples, uint8_t* dst) const
    {
        const bool be = layout_.bigEndian;
        auto u16 = [be](const uint8_t* p) { return be ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); };
        auto u32 = [be](const uint8_t* p) {
            return be ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                      : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        // A 24-bit sample as the 32-bit one FFmpeg makes of it (the low byte zero).
        auto s24 = [be](const uint8_t* p) {
            const uint32_t u = be ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8
                                  : uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8;
            return int32_t(u);
        };
        auto f32 = [&u32](const uint8_t* p) {
            const uint32_t u = u32(p);
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        };
        auto f64 = [&u32, be](const uint8_t* p) {
            const uint64_t u = uint64_t(u32(be ? p : p + 4)) << 32 | u32(be ? p + 4 : p);
            double d;
            std::memcpy(&d, &u, 8);
            return d;
        };
        const int b = layout_.bytes;
        if (format_ == SampleFormat::Float32) {
            float* o = reinterpret_cast<float*>(dst);
            switch (layout_.kind) {
            case PcmKind::U8: for (size_t i = 0; i < samples; ++i) o[i] = (int(in[i]) - 128) * (1.0f / 128.0f); break;
            case PcmKind::S8: for (size_t i = 0; i < samples; ++i) o[i] = int8_t(in[i]) * (1.0f / 128.0f); break;
            case PcmKind::S16: for (size_t i = 0; i < samples; ++i) o[i] = int16_t(u16(in + i * 2)) * (1.0f / 32768.0f); break;
            case PcmKind::S24: for (size_t i = 0; i < samples; ++i) o[i] = float(s24(in + i * 3) * (1.0 / 2147483648.0)); break;
            case PcmKind::S32: for (size_t i = 0; i < samples; ++i) o[i] = float(int32_t(u32(in + i * 4)) * (1.0 / 2147483648.0)); break;
            case PcmKind::F32: for (size_t i = 0; i < samples; ++i) o[i] = f32(in + i * 4); break;
            case PcmKind::F64: for (size_t i = 0; i < samples; ++i) o[i] = doubleToFloat(f64(in + i * 8)); break;
            case PcmKind::None: break;
            }
            return;
        }
        int16_t* o = reinterpret_cast<int16_t*>(dst);
        switch (layout_.kind) {
        case PcmKind::U8: for (size_t i = 0; i < samples; ++i) o[i] = int16_t((int(in[i]) - 128) * 256); break;
        case PcmKind::S8: for (size_t i = 0; i < samples; ++i) o[i] = int16_t(int8_t(in[i]) * 256); break;
        case PcmKind::S16: for (size_t i = 0; i < samples; ++i) o[i] = int16_t(u16(in + i * 2)); break;
        case PcmKind::S24:
        case PcmKind::S32:
            for (size_t i = 0; i < samples; ++i) {
                const int32_t s = layout_.kind == PcmKind::S24 ? s24(in + i * b) : int32_t(u32(in + i * 4));
                o[i] = int16_t(std::min<int64_t>((int64_t(s) + 32768) >> 16, 32767));
            }
            break;
        case PcmKind::F32: for (size_t i = 0; i < samples; ++i) o[i] = floatToInt16(f32(in + i * 4)); break;
        case PcmKind::F64: for (size_t i = 0; i < samples; ++i) o[i] = floatToInt16(f64(in + i * 8)); break;
        case PcmKind::None: break;
        }
    }

    PcmLayout layout_;
    int frameBytes_ = 0;
    int64_t dataStart_ = 0;
    int fd_ = -1;
    std::vector<uint8_t> raw_;
    int64_t pos_ = 0;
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

    std::unique_ptr<FileDecoder> d;
    Error e = Error::Ok;
    Error oggError = Error::Ok;
    if (looksLikeOgg(path)) {
        // Vorbis in Ogg goes to our own reader, whether FFmpeg would open it or not; other
        // codecs in Ogg (and files it finds no Vorbis stream in) go to FFmpeg.
        d = openOggVorbis(path, options.asFloat, &oggError);
        if (oggError == Error::Format || oggError == Error::FileOpen) return fail(oggError);
    }
    if (!d) {
        Source probe;
        e = probe.open(path, false);
        if (e == Error::FileFormat && oggError == Error::Ok) {
            // A file FFmpeg cannot place may still be ADTS frames behind a tag that lies
            // about its size: our frame scan finds them.
            probe.close();
            auto p = std::make_unique<PacketDecoder>();
            if (p->initAdtsAlone(path, options.asFloat) == Error::Ok) {
                p->fileSize_ = int64_t(sb.st_size);
                if (error) *error = Error::Ok;
                return p;
            }
        }
        if (e != Error::Ok) return fail(oggError != Error::Ok && oggError != Error::Codec ? oggError : e);
        const AVCodecID codec = probe.st()->codecpar->codec_id;
        if (pcmLayout(codec).kind != PcmKind::None) {
            auto p = std::make_unique<PcmDecoder>();
            e = p->init(path, options.asFloat, probe);
            if (e == Error::Ok) d = std::move(p);
            else if (e != Error::Codec) return fail(e);
            else if ((e = probe.open(path, false)) != Error::Ok) return fail(e);
        }
        if (!d && (codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_AAC)) {
            auto p = std::make_unique<PacketDecoder>();
            e = p->init(path, options.asFloat, probe);
            if (e == Error::Ok) d = std::move(p);
            else if (e != Error::Codec) return fail(e);
            else if ((e = probe.open(path, false)) != Error::Ok) return fail(e);
        }
        if (!d && !seeksExactlyByTime(codec)) {
            // Decoded whole at open (WMA among them): a seek then gives what the sequential
            // read gives, whatever state the codec carries from packet to packet.
            probe.close();
            auto m = std::make_unique<MemoryDecoder>();
            e = m->init(path, options.asFloat);
            d = std::move(m);
        }
        if (!d) {
            auto s = std::make_unique<StreamDecoder>();
            e = s->init(path, options.asFloat, probe);
            d = std::move(s);
        }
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
    // Every road (a sequential read, a read after a seek, each kind of file) passes here:
    // a sample that is not a finite number becomes silence.
    if (format_ == SampleFormat::Float32)
        fx::boundSamples(static_cast<float*>(out), size_t(n) * size_t(channels_), std::numeric_limits<float>::max());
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
