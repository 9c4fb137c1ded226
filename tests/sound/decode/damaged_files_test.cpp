// Damaged music files of every format, from every encoder we have: cut short at many
// points (a broken download), with packets dropped or doubled, with headers changed, and
// one-shot samples too short for a segment of packets. Each is refused with an error, or
// read consistently: the frames read equal the length announced, every sample is a finite
// number, and a seek to any frame gives what the sequential read gives there. A file cut
// short gives the frames of the whole file up to where it was cut. A seek gives the same
// samples whatever the reader did before it (a read to the end, another seek). ADTS files
// also have their frame headers damaged (lengths, sync words, the four bytes that hold the
// length; the rate or the channels of the first frame alone; runs of frames damaged alike,
// with a length damaged in or just before them; every second or third header; a longer
// song's first headers in many short runs, each with fields of its own), an ID3v2 tag put
// before them that claims more or fewer bytes than it holds, bytes inserted and cuts at
// many points:
// such a file plays at the rate and in the channels its frames agree on, and where a
// codec's frames decode alike wherever a decoder starts, every frame of the whole file that
// the damage left intact is read as the whole file gives it, and no fewer of them than the
// FFmpeg command line reads (all of them where only a header or a tag was damaged, also
// where that command line reads nothing).
// The sanitized build runs the same table, so any read outside a buffer or any undefined
// arithmetic fails it.

#include "sound/decode/decoder.h"
#include "testkit/audio_fixtures.h"
#include "testkit/ogg_pages.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 3.3;

// A source made here, encoded by one program; `ext` names the container.
struct Source {
    const char* name;
    const char* ext;
    const char* program;   // "ffmpeg", "sox", "lame", "oggenc" or the path of VisualOn's AAC encoder
    QStringList args;      // %IN (16-bit WAV), %INF (float WAV) and %OUT are replaced
    double seconds = kSeconds;
};

enum class Units { Mp3Frames, AdtsFrames, OggPages, Blocks };

struct Format {
    Source source;
    Units units;
    bool cutOpens = true; // a file cut after half of it still opens
    // Its frames decode alike wherever a decoder starts (AAC without noise substitution,
    // whose noise is the decoder's own): intact frames are compared with the whole file's.
    bool exactFrames = false;
    // A longer song whose first headers are damaged in many short runs, each run with fields
    // of its own (those damages alone).
    bool fieldRuns = false;
};

std::vector<Format> formats()
{
    const QStringList ff = {"-nostdin", "-v", "error", "-y", "-i", "%INF", "-fflags", "+bitexact", "-flags:a", "+bitexact"};
    auto ffmpeg = [&](const char* name, const char* ext, QStringList codec, Units u, bool cutOpens = true,
                      double seconds = kSeconds, bool exactFrames = false) {
        return Format{{name, ext, "ffmpeg", ff + codec + QStringList{"%OUT"}, seconds}, u, cutOpens, exactFrames};
    };
    return {
        ffmpeg("wav16_ffmpeg", "wav", {"-c:a", "pcm_s16le"}, Units::Blocks),
        {{"wav16_sox", "wav", "sox", {"%IN", "-b", "16", "%OUT"}}, Units::Blocks},
        ffmpeg("wav24_ffmpeg", "wav", {"-c:a", "pcm_s24le"}, Units::Blocks),
        {{"wav24_sox", "wav", "sox", {"%INF", "-b", "24", "-e", "signed-integer", "%OUT"}}, Units::Blocks},
        ffmpeg("wavfloat_ffmpeg", "wav", {"-c:a", "pcm_f32le"}, Units::Blocks),
        {{"wavfloat_sox", "wav", "sox", {"%INF", "-e", "floating-point", "-b", "32", "%OUT"}}, Units::Blocks},
        ffmpeg("aiff_ffmpeg", "aiff", {"-c:a", "pcm_s16be"}, Units::Blocks),
        {{"aiff_sox", "aiff", "sox", {"%IN", "%OUT"}}, Units::Blocks},
        ffmpeg("aifcfloat_ffmpeg", "aifc", {"-c:a", "pcm_f32be", "-f", "aiff"}, Units::Blocks),
        {{"aifcfloat_sox", "aifc", "sox", {"%INF", "-e", "floating-point", "-b", "32", "%OUT"}}, Units::Blocks},
        {{"mp3_lame_cbr", "mp3", "lame", {"--quiet", "-b", "192", "%IN", "%OUT"}}, Units::Mp3Frames},
        {{"mp3_lame_vbr", "mp3", "lame", {"--quiet", "-V", "2", "%IN", "%OUT"}}, Units::Mp3Frames},
        ffmpeg("mp3_ffmpeg", "mp3", {"-c:a", "libmp3lame", "-q:a", "4"}, Units::Mp3Frames),
        {{"mp3_lame_oneshot", "mp3", "lame", {"--quiet", "-b", "128", "%IN", "%OUT"}, 0.3}, Units::Mp3Frames},
        // Three frames: cut, it may hold none.
        {{"mp3_lame_click", "mp3", "lame", {"--quiet", "-V", "4", "%IN", "%OUT"}, 0.05}, Units::Mp3Frames, false},
        ffmpeg("mp3_ffmpeg_oneshot", "mp3", {"-c:a", "libmp3lame", "-b:a", "160k"}, Units::Mp3Frames, true, 0.35),
        ffmpeg("ogg_ffmpeg", "ogg", {"-c:a", "libvorbis", "-q:a", "3"}, Units::OggPages),
        {{"ogg_oggenc", "ogg", "oggenc", {"-Q", "-q", "5", "-o", "%OUT", "%IN"}}, Units::OggPages},
        {{"ogg_sox", "ogg", "sox", {"%IN", "%OUT"}}, Units::OggPages},
        // Its headers are more than half of it.
        ffmpeg("ogg_ffmpeg_oneshot", "ogg", {"-c:a", "libvorbis", "-q:a", "2", "-page_duration", "40000"}, Units::OggPages,
               false, 0.3),
        ffmpeg("adts_ffmpeg", "aac", {"-c:a", "aac", "-b:a", "128k", "-f", "adts"}, Units::AdtsFrames),
        ffmpeg("adts_ffmpeg_oneshot", "aac", {"-c:a", "aac", "-b:a", "96k", "-f", "adts"}, Units::AdtsFrames, true, 0.3),
        ffmpeg("adts_ffmpeg_nonoise", "aac", {"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0", "-f", "adts"},
               Units::AdtsFrames, true, kSeconds, true),
        ffmpeg("adts_ffmpeg_vbr_fast_48k_mono", "aac",
               {"-c:a", "aac", "-q:a", "1.2", "-aac_coder", "fast", "-aac_pns", "0", "-ar", "48000", "-ac", "1", "-f", "adts"},
               Units::AdtsFrames, true, kSeconds, true),
        {{"adts_ffmpeg_song", "aac", "ffmpeg", ff + QStringList{"-c:a", "aac", "-b:a", "160k", "-aac_pns", "0", "-f", "adts", "%OUT"}, 12},
         Units::AdtsFrames, true, true, true},
#ifdef KELVRA_VO_AACENC
        // VisualOn's encoder (no noise substitution): its frames decode alike too.
        {{"adts_voaacenc", "aac", KELVRA_VO_AACENC, {"%IN", "%OUT", "128000"}}, Units::AdtsFrames, true, true},
        {{"adts_voaacenc_oneshot", "aac", KELVRA_VO_AACENC, {"%IN", "%OUT", "96000"}, 0.3}, Units::AdtsFrames},
        {{"adts_voaacenc_song", "aac", KELVRA_VO_AACENC, {"%IN", "%OUT", "128000"}, 12}, Units::AdtsFrames, true, true, true},
#endif
        // FFmpeg writes the sample table after the samples: a cut file has none.
        ffmpeg("m4a_ffmpeg", "m4a", {"-c:a", "aac", "-b:a", "128k"}, Units::Blocks, false),
        ffmpeg("m4a_ffmpeg_faststart", "m4a", {"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart"}, Units::Blocks),
        ffmpeg("m4a_ffmpeg_oneshot", "m4a", {"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"}, Units::Blocks,
               true, 0.3),
        ffmpeg("wma2_ffmpeg", "wma", {"-c:a", "wmav2", "-b:a", "128k"}, Units::Blocks),
        ffmpeg("wma1_ffmpeg", "wma", {"-c:a", "wmav1", "-b:a", "96k"}, Units::Blocks),
    };
}

// Byte ranges of the file's packets (frames, pages), or of equal blocks past its start.
std::vector<std::pair<int, int>> unitsOf(const QByteArray& b, Units u)
{
    std::vector<std::pair<int, int>> out;
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData());
    const int n = int(b.size());
    if (u == Units::OggPages) {
        for (int at = b.indexOf("OggS"); at >= 0 && at + 27 <= n;) {
            const int segs = p[at + 26];
            int size = 27 + segs;
            for (int i = 0; i < segs && at + 27 + i < n; ++i) size += p[at + 27 + i];
            out.push_back({at, std::min(size, n - at)});
            at = b.indexOf("OggS", at + size);
        }
    } else if (u == Units::AdtsFrames) {
        for (int at = 0; at + 7 <= n;) {
            if (p[at] == 0xFF && (p[at + 1] & 0xF6) == 0xF0) {
                const int len = ((p[at + 3] & 3) << 11) | (p[at + 4] << 3) | (p[at + 5] >> 5);
                if (len >= 7) {
                    out.push_back({at, std::min(len, n - at)});
                    at += len;
                    continue;
                }
            }
            ++at;
        }
    } else if (u == Units::Mp3Frames) {
        // Frame starts by their sync word; the gap to the next is the frame.
        std::vector<int> starts;
        for (int at = 0; at + 4 <= n; ++at)
            if (p[at] == 0xFF && (p[at + 1] & 0xE6) == 0xE2 && (p[at + 2] & 0xF0) != 0xF0 && (p[at + 2] & 0x0C) != 0x0C) {
                starts.push_back(at);
                at += 100;
            }
        for (size_t i = 0; i + 1 < starts.size(); ++i) out.push_back({starts[i], starts[i + 1] - starts[i]});
    } else {
        const int from = std::min(n, std::max(512, n / 20));
        const int size = std::max(64, (n - from) / 64);
        for (int at = from; at + size <= n; at += size) out.push_back({at, size});
    }
    return out;
}

void PrintTo(const Format& f, std::ostream* os) { *os << f.source.name; }

struct Damage {
    std::string what;
    QByteArray bytes;
    double keptFraction = 0; // for a cut: the share of the file kept (0: not a cut)
    // Frames of the whole file the damage may cost at most, where they are compared (-1: any).
    int maxLost = -1;
    // The file opens and loses no more than maxLost frames, also where the FFmpeg command
    // line reads none of it.
    bool beyondReference = false;
    // Every frame of the file is read: it is at least as long as the whole file.
    bool whole = false;
    // The read is as long as the whole file less this many AAC frames, within one (-1: any).
    int framesLess = -1;
};

// ADTS frames damaged as broken downloads and bad disks leave them. A frame whose bytes
// were hit is lost, and so is the one after it, which overlaps it; where only a header was
// hit and the frames around it say where the frame ends, none is.
std::vector<Damage> adtsDamages(const QByteArray& b, const std::vector<std::pair<int, int>>& frames, std::mt19937& rng,
                                const QByteArray& jingle)
{
    std::vector<Damage> out;
    const int n = int(b.size());
    if (frames.size() < 12) return out;
    auto setLength = [](QByteArray& c, int at, int len) {
        c[at + 3] = char((uint8_t(c[at + 3]) & 0xFC) | ((len >> 11) & 3));
        c[at + 4] = char((len >> 3) & 0xFF);
        c[at + 5] = char((uint8_t(c[at + 5]) & 0x1F) | ((len & 7) << 5));
    };
    auto noise = [&](int count) {
        QByteArray j;
        for (int i = 0; i < count; ++i) j.append(char(rng() & 0xFF));
        return j;
    };
    for (double where : {0.0, 0.3, 0.75}) {
        const size_t k = std::min(frames.size() - 2, size_t(where * double(frames.size())));
        const auto [at, size] = frames[k];
        const std::string of = " of frame " + std::to_string(k);
        auto with = [&](const std::string& what, int maxLost, const std::function<void(QByteArray&)>& change) {
            QByteArray c = b;
            change(c);
            out.push_back({what + of, c, 0, maxLost});
        };
        // Lengths that run over the frames after it, or end inside the frame.
        with("length 2000 bytes too long", 0, [&](QByteArray& c) { setLength(c, at, size + 2000); });
        with("length 8191", 0, [&](QByteArray& c) { setLength(c, at, 8191); });
        with("length short", 2, [&](QByteArray& c) { setLength(c, at, std::max(8, size - 40)); });
        with("length shorter than a header", 0, [&](QByteArray& c) { setLength(c, at, 3); });
        // The four bytes that hold the length (and the channels, the fullness, the blocks).
        for (int i = 0; i < 3; ++i) {
            QByteArray c = b;
            for (int j = 3; j < 7; ++j) c[at + j] = char(rng() & 0xFF);
            const auto* h = reinterpret_cast<const uint8_t*>(c.constData()) + at;
            const int len = (h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5;
            // A shorter length in a header that is otherwise right is believed.
            const bool believed = (h[3] & 0xC0) == (uint8_t(b[at + 3]) & 0xC0) && len > 7 && len < size;
            out.push_back({"header bytes 3 to 6 random (" + std::to_string(i) + ")" + of, c, 0, believed ? 2 : 0});
        }
        with("sync bytes changed", 2, [&](QByteArray& c) { c[at] = char(0x7F); c[at + 1] = char(uint8_t(c[at + 1]) ^ 0xA0); });
        with("one byte inserted before it", 0, [&](QByteArray& c) { c.insert(at, noise(1)); });
        with("333 bytes inserted before it", 0, [&](QByteArray& c) { c.insert(at, noise(333)); });
        with("7 bytes inserted in its header", 2, [&](QByteArray& c) { c.insert(at + 3, noise(7)); });
        with("37 bytes inserted in it", 2, [&](QByteArray& c) { c.insert(at + size / 2, noise(37)); });
        with("bytes lost in it", 2, [&](QByteArray& c) { c.remove(at + size / 2, std::min(20, size / 3)); });
    }
    // The first frame alone says another rate or other channels: the frames after it, all
    // of one stream, say what it is.
    const auto [first, firstSize] = frames[0];
    const int rateIndex = (uint8_t(b[first + 2]) >> 2) & 0x0F;
    const int config = (uint8_t(b[first + 2]) & 1) << 2 | uint8_t(b[first + 3]) >> 6;
    for (int index : {3, 4, 5}) {
        if (index == rateIndex) continue;
        QByteArray c = b;
        c[first + 2] = char((uint8_t(c[first + 2]) & 0xC3) | index << 2);
        out.push_back({"rate index " + std::to_string(index) + " in the first frame only", c, 0, 0, true});
    }
    for (int channels = 1; channels <= 7; ++channels) {
        if (channels == config) continue;
        QByteArray c = b;
        c[first + 2] = char((uint8_t(c[first + 2]) & 0xFE) | channels >> 2);
        c[first + 3] = char((uint8_t(c[first + 3]) & 0x3F) | (channels & 3) << 6);
        out.push_back({"channel configuration " + std::to_string(channels) + " in the first frame only", c, 0, 0, true});
    }
    // Frames whose headers agree with each other and not with the rest: the first three
    // with another rate or other channels (three bytes changed), and runs of two and four
    // damaged alike further on. The frames that agree across the file say what the stream
    // is, and every frame is read, each run as as many frames as it holds.
    const int otherRate = rateIndex == 3 ? 4 : 3;
    auto withRate = [&](QByteArray& c, size_t k) {
        c[frames[k].first + 2] = char((uint8_t(c[frames[k].first + 2]) & 0xC3) | otherRate << 2);
    };
    auto withChannels = [&](QByteArray& c, size_t k) {
        const int other = config == 2 ? 1 : 2;
        c[frames[k].first + 2] = char((uint8_t(c[frames[k].first + 2]) & 0xFE) | other >> 2);
        c[frames[k].first + 3] = char((uint8_t(c[frames[k].first + 3]) & 0x3F) | (other & 3) << 6);
    };
    struct Run {
        const char* what;
        double where;
        size_t count;
        bool channels;
    };
    for (const Run& run : {Run{"rate", 0, 3, false}, Run{"channels", 0, 3, true}, Run{"rate", 0.3, 2, false},
                           Run{"channels", 0.75, 4, true}}) {
        QByteArray c = b;
        const size_t from = size_t(run.where * double(frames.size()));
        for (size_t k = from; k < from + run.count; ++k)
            run.channels ? withChannels(c, k) : withRate(c, k);
        out.push_back({std::string("another ") + run.what + " in " + std::to_string(run.count) + " frames from frame "
                           + std::to_string(from),
                       c, 0, 0, true, true});
    }
    // A length damaged in a run of frames whose headers are damaged alike, or just before
    // one, so that it leads to no header: too long, reaching into the run or past it, or too
    // short, ending inside the frame. The frame ends where the next header that its own
    // length confirms starts, and the run after it is read frame by frame.
    auto isSync = [](const QByteArray& c, int at) {
        return at + 1 < c.size() && uint8_t(c[at]) == 0xFF && (uint8_t(c[at + 1]) & 0xF6) == 0xF0;
    };
    auto toNoHeader = [&](QByteArray& c, size_t k, int len) {
        const int at = frames[k].first;
        len = std::clamp(len, 8, 8191);
        while (isSync(c, at + len) || at + len == n) len += len < 8191 ? 1 : -1;
        setLength(c, at, len);
    };
    const size_t runLength = std::clamp<size_t>(frames.size() / 6, 3, 24), runFrom = frames.size() * 2 / 5;
    struct LengthInRun {
        bool channels;
        size_t damaged; // the frame whose length is damaged
        int by;         // bytes more than the frame holds; 0: 8191
        const char* where;
        int maxLost;    // a frame of the stream cut short by its length is lost, as by FFmpeg
    };
    for (const LengthInRun& d : {LengthInRun{false, runFrom, 2000, "of the run's first frame 2000 bytes too long", 0},
                                 LengthInRun{false, runFrom - 1, 2000, "2000 bytes too long just before the run", 0},
                                 LengthInRun{true, runFrom + (runLength - 2) / 2, 0, "8191 in the run", 0},
                                 LengthInRun{true, runFrom - 1, -40, "short just before the run", 2},
                                 LengthInRun{true, runFrom, -40, "of the run's first frame short", 0}}) {
        QByteArray c = b;
        for (size_t k = runFrom; k < runFrom + runLength; ++k)
            d.channels ? withChannels(c, k) : withRate(c, k);
        toNoHeader(c, d.damaged, d.by == 0 ? 8191 : frames[d.damaged].second + d.by);
        Damage dmg{std::string("another ") + (d.channels ? "channels" : "rate") + " in " + std::to_string(runLength)
                       + " frames from frame " + std::to_string(runFrom) + ", a length " + d.where,
                   c, 0, d.maxLost, true, d.maxLost == 0};
        dmg.framesLess = d.maxLost == 0 ? 0 : -1;
        out.push_back(dmg);
    }
    // No three frames in a row agree: every second or every third header says another rate
    // or other channels, the last of them the file's last frame (whose length reaches its
    // end) or one cut inside, or bytes inside a frame near the end look like a header of
    // another rate whose length runs past the end. The stream is what most frames confirmed
    // by the header after them say, and every frame is read.
    const int manyChannels = config == 2 ? 6 : 2;
    auto withManyChannels = [&](QByteArray& c, size_t k) {
        c[frames[k].first + 2] = char((uint8_t(c[frames[k].first + 2]) & 0xFE) | manyChannels >> 2);
        c[frames[k].first + 3] = char((uint8_t(c[frames[k].first + 3]) & 0x3F) | (manyChannels & 3) << 6);
    };
    enum class End { LastDamaged, CutInLastDamaged, HeaderInFrame };
    struct Every {
        size_t step, first;
        bool channels;
        End end;
    };
    for (const Every& e : {Every{2, 1, false, End::LastDamaged}, Every{2, 1, true, End::CutInLastDamaged},
                           Every{3, 2, false, End::HeaderInFrame}, Every{3, 0, true, End::LastDamaged}}) {
        QByteArray c = b;
        for (size_t k = e.first; k < frames.size(); k += e.step)
            e.channels ? withManyChannels(c, k) : withRate(c, k);
        size_t kept = frames.size();
        std::string what = std::string(e.channels ? "other channels" : "another rate") + " in every "
                           + (e.step == 2 ? "second" : "third") + " header from frame " + std::to_string(e.first);
        int lost = 0;
        if (e.end == End::HeaderInFrame) {
            // In the middle of the fourth frame from the end.
            const auto [at, size] = frames[frames.size() - 4];
            const uint8_t fake[7] = {0xFF, 0xF1, uint8_t(1 << 6 | 0 << 2), 2 << 6 | 3, 0xFF, 0xE0, 0xFC};
            for (int i = 0; i < 7; ++i) c[at + size / 2 + i] = char(fake[i]);
            what += ", the bytes of a 96 kHz header of 8191 bytes inside a frame near the end";
            lost = 2; // that frame, and the one that overlaps it
        } else {
            size_t last = frames.size() - 1;
            while (last % e.step != e.first % e.step) --last;
            kept = e.end == End::CutInLastDamaged ? last : last + 1;
            c = c.left(frames[last].first + (e.end == End::CutInLastDamaged ? frames[last].second / 2 : frames[last].second));
            what += e.end == End::CutInLastDamaged ? ", cut inside the last of them" : ", the last of them the file's last frame";
        }
        Damage dmg{what, c, 0, int(frames.size() - kept) + lost, true, kept == frames.size()};
        dmg.framesLess = int(frames.size() - kept);
        out.push_back(dmg);
    }
    // A short jingle of another rate joined before the file: the file after it is read
    // whole (the first frame after the join overlaps the jingle).
    if (!jingle.isEmpty())
        out.push_back({"a jingle of another rate joined before it", jingle + b, 0, 1, true, true});

    // An ID3v2 tag before the frames whose size says more than the file holds, or less than
    // the tag: the frames are found after it all the same.
    auto tagged = [&](int64_t claimed, int body) {
        QByteArray tag("ID3\x04\x00\x00", 6);
        for (int shift : {21, 14, 7, 0}) tag.append(char((claimed >> shift) & 0x7F));
        QByteArray text("TIT2");
        for (int i = 0; text.size() < body; ++i) text.append(i % 97 == 0 ? char(0xFF) : char('a' + i % 26));
        return tag + text + b;
    };
    out.push_back({"an ID3v2 tag claiming more than the file holds", tagged(int64_t(n) * 3 + 100000, 300), 0, 0, true});
    out.push_back({"an ID3v2 tag claiming less than it holds", tagged(120, 300), 0, 0, true});

    // Cut inside a frame's header, in its middle and at its last byte, and at many points.
    const auto [at, size] = frames[frames.size() * 3 / 5];
    for (int off : {1, 3, 5, 6, 7, size / 2, size - 1})
        out.push_back({"cut at byte " + std::to_string(off) + " of a frame", b.left(at + off), double(at + off) / n});
    for (int i = 1; i < 16; ++i)
        out.push_back({"cut at " + std::to_string(i) + "/16", b.left(n * i / 16 + 5), double(n * i / 16 + 5) / n});
    return out;
}

// The first headers of a song damaged in runs of a few frames, each run with other fields
// (rate, channels, profile) than the rest and than every other run: however many kinds of
// fields the file shows, the frames of the song outnumber each of them, and it plays at its
// rate and in its channels, every frame read.
std::vector<Damage> adtsFieldRuns(const QByteArray& b, const std::vector<std::pair<int, int>>& frames)
{
    std::vector<Damage> out;
    if (frames.empty()) return out;
    const auto* h = reinterpret_cast<const uint8_t*>(b.constData()) + frames[0].first;
    const int profile = h[2] >> 6, rate = (h[2] >> 2) & 0x0F, config = (h[2] & 1) << 2 | h[3] >> 6;
    // Every other set of those fields, the rate changing first.
    std::vector<std::array<int, 3>> kinds;
    for (int p : {profile, profile ^ 1, profile ^ 2, profile ^ 3})
        for (int c : {config, config ^ 1, config ^ 2, config ^ 3, config ^ 4, config ^ 5, config ^ 6, config ^ 7})
            for (int r = 0; r < 13; ++r)
                if (p != profile || c != config || r != rate) kinds.push_back({p, r, c});
    struct Runs {
        size_t count, frames;
    };
    for (const Runs& runs : {Runs{63, 3}, Runs{64, 3}, Runs{65, 3}, Runs{64, 5}, Runs{150, 3}}) {
        if (runs.count * runs.frames + 16 > frames.size() || runs.count > kinds.size()) continue;
        QByteArray c = b;
        for (size_t k = 0; k < runs.count * runs.frames; ++k) {
            const auto [p, r, ch] = kinds[k / runs.frames];
            const int at = frames[k].first;
            c[at + 2] = char(p << 6 | r << 2 | (uint8_t(c[at + 2]) & 0x02) | ch >> 2);
            c[at + 3] = char((uint8_t(c[at + 3]) & 0x3F) | (ch & 3) << 6);
        }
        Damage d{std::to_string(runs.count) + " runs of " + std::to_string(runs.frames) + " frames, each with fields of its own, before the song",
                 c, 0, 0, true, true};
        d.framesLess = 0;
        out.push_back(d);
    }
    return out;
}

// Ogg pages changed and written back with a right checksum, so that the reader sees a valid
// page that lies: granule positions moved or out of range, flags changed, pages split,
// lost, doubled or swapped, packet boundaries moved, sequence numbers changed, streams
// chained after or beginning in the middle.
std::vector<Damage> oggPageDamages(const QByteArray& b)
{
    std::vector<Damage> out;
    const std::vector<kt::OggPage> pages = kt::parseOggPages(b);
    size_t audio = 0; // the first page after the three headers
    for (int packets = 0; audio < pages.size() && packets < 3; ++audio) packets += pages[audio].packetsEnding();
    if (pages.size() < audio + 4) return out;
    const size_t mid = audio + (pages.size() - audio) / 2, last = pages.size() - 1;
    auto with = [&](const std::string& what, const std::function<void(std::vector<kt::OggPage>&)>& change) {
        std::vector<kt::OggPage> p = pages;
        change(p);
        out.push_back({"page " + what, kt::writeOggPages(p)});
    };
    const int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
    with("granule INT64_MIN in the middle", [&](auto& p) { p[mid].granule = min; });
    with("granule INT64_MIN on the first audio page", [&](auto& p) { p[audio].granule = min; });
    with("granule INT64_MIN on the last page", [&](auto& p) { p[last].granule = min; });
    with("granule INT64_MAX on the last page", [&](auto& p) { p[last].granule = max; });
    with("granule INT64_MAX on the first audio page", [&](auto& p) { p[audio].granule = max; });
    with("granule -2 in the middle", [&](auto& p) { p[mid].granule = -2; });
    with("granule back to 1 in the middle", [&](auto& p) { p[mid].granule = 1; });
    with("granule a day ahead in the middle", [&](auto& p) { p[mid].granule += int64_t(kRate) * 86400; });
    with("granule of the last page far too large", [&](auto& p) { p[last].granule = int64_t(1) << 61; });
    with("granule of the last page before the one before it", [&](auto& p) { p[last].granule = p[last - 1].granule - 5000; });
    with("first audio granule 0", [&](auto& p) { p[audio].granule = 0; });
    with("first audio granule 5000 lower", [&](auto& p) { p[audio].granule = std::max<int64_t>(0, p[audio].granule - 5000); });
    with("first audio granule 100000 higher", [&](auto& p) { p[audio].granule += 100000; });
    with("every granule missing", [&](auto& p) { for (size_t i = audio; i < p.size(); ++i) p[i].granule = -1; });
    with("end flag on the header page", [&](auto& p) { p[audio - 1].flags |= 4; });
    with("end flag in the middle", [&](auto& p) { p[mid].flags |= 4; });
    with("no end flag", [&](auto& p) { p[last].flags &= ~4; });
    with("begin flag in the middle", [&](auto& p) { p[mid].flags |= 2; });
    with("continued flag set where nothing continues", [&](auto& p) {
        for (size_t i = audio; i < p.size(); ++i)
            if (!p[i].continued() && i > mid) { p[i].flags |= 1; break; }
    });
    with("continued flag cleared where a packet continues", [&](auto& p) {
        for (size_t i = audio; i < p.size(); ++i)
            if (p[i].continued() && i >= mid) { p[i].flags &= ~1; break; }
    });
    with("a page split in two", [&](auto& p) {
        kt::OggPage& a = p[mid];
        if (a.lacing.size() < 4) return;
        kt::OggPage second = a;
        const size_t half = a.lacing.size() / 2;
        int bytes = 0;
        for (size_t i = 0; i < half; ++i) bytes += a.lacing[i];
        second.lacing.assign(a.lacing.begin() + long(half), a.lacing.end());
        second.body = a.body.mid(bytes);
        second.flags = uint8_t((a.flags & ~1) | (a.lacing[half - 1] == 255 ? 1 : 0));
        a.lacing.resize(half);
        a.body = a.body.left(bytes);
        a.granule = -1;
        a.flags &= ~4;
        p.insert(p.begin() + long(mid) + 1, second);
        for (size_t i = mid + 1; i < p.size(); ++i) p[i].sequence += 1;
    });
    with("a packet boundary moved", [&](auto& p) {
        auto& l = p[mid].lacing;
        for (size_t i = 0; i + 1 < l.size(); ++i)
            if (l[i] > 1 && l[i] < 255 && l[i + 1] < 254) { --l[i]; ++l[i + 1]; break; }
    });
    with("zero-length packets", [&](auto& p) { p[mid].lacing.insert(p[mid].lacing.begin(), 3, 0); });
    with("an empty page with a granule", [&](auto& p) {
        kt::OggPage e = p[mid];
        e.lacing.clear();
        e.body.clear();
        e.flags = 0;
        p.insert(p.begin() + long(mid), e);
    });
    with("a sequence number skipped", [&](auto& p) { for (size_t i = mid; i < p.size(); ++i) p[i].sequence += 7; });
    with("a sequence number repeated", [&](auto& p) { p[mid].sequence = p[mid - 1].sequence; });
    with("lost in the middle", [&](auto& p) { p.erase(p.begin() + long(mid)); });
    with("the first audio page lost", [&](auto& p) { p.erase(p.begin() + long(audio)); });
    with("a stream that begins in the middle", [&](auto& p) { p.erase(p.begin() + long(audio), p.begin() + long(mid)); });
    with("the last page lost", [&](auto& p) { p.pop_back(); });
    with("doubled in the middle", [&](auto& p) { p.insert(p.begin() + long(mid), p[mid]); });
    with("swapped", [&](auto& p) { std::swap(p[mid], p[mid + 1]); });
    with("a last page that is only a packet's start", [&](auto& p) {
        kt::OggPage tail = p[last];
        tail.lacing.assign(3, 255);
        tail.body = tail.body.left(765).leftJustified(765, 'x');
        tail.granule = -1;
        tail.flags = 0;
        tail.sequence += 1;
        p.push_back(tail);
    });
    with("another stream chained after", [&](auto& p) {
        auto twin = pages;
        for (auto& page : twin) page.serial ^= 0x1234;
        p.insert(p.end(), twin.begin(), twin.end());
    });
    with("the same stream chained after under its own serial", [&](auto& p) { p.insert(p.end(), pages.begin(), pages.end()); });
    with("another stream mixed in", [&](auto& p) {
        std::vector<kt::OggPage> mixed;
        for (const auto& page : p) {
            mixed.push_back(page);
            kt::OggPage twin = page;
            twin.serial ^= 0x5555;
            twin.granule = twin.granule == -1 ? -1 : twin.granule * 3;
            mixed.push_back(twin);
        }
        p = mixed;
    });
    return out;
}

std::vector<Damage> damagesOf(const QByteArray& b, Units u, unsigned seed, const QByteArray& jingle = {})
{
    std::vector<Damage> out;
    const int n = int(b.size());
    // Cut short, from inside the first header to the last bytes.
    for (int bytes : {44, 200, 800, 2000, 4096})
        if (bytes < n) out.push_back({"cut at byte " + std::to_string(bytes), b.left(bytes), double(bytes) / n});
    for (double f : {0.1, 0.25, 0.5, 0.618, 0.9, 0.99, 0.9999})
        out.push_back({"cut at " + std::to_string(f), b.left(int(n * f)), f});
    // Packets dropped and doubled.
    const auto units = unitsOf(b, u);
    if (units.size() >= 6) {
        auto unit = [&](double f) { return units[std::min(units.size() - 1, size_t(f * double(units.size())))]; };
        auto dropped = [&](std::pair<int, int> r, int count) {
            QByteArray c = b;
            int size = 0;
            for (int i = 0; i < count; ++i) size += r.second;
            c.remove(r.first, std::min(size, n - r.first));
            return c;
        };
        auto doubled = [&](std::pair<int, int> r) {
            QByteArray c = b;
            c.insert(r.first, b.mid(r.first, r.second));
            return c;
        };
        out.push_back({"first packet dropped", dropped(units[0], 1)});
        out.push_back({"second packet dropped", dropped(units[1], 1)});
        out.push_back({"a packet dropped at 30%", dropped(unit(0.3), 1)});
        out.push_back({"three packets dropped at 60%", dropped(unit(0.6), 3)});
        out.push_back({"last packet dropped", dropped(units.back(), 1)});
        out.push_back({"first packet doubled", doubled(units[0])});
        out.push_back({"a packet doubled at 45%", doubled(unit(0.45))});
        out.push_back({"last packet doubled", doubled(units.back())});
        {
            QByteArray c = b;
            const auto r = unit(0.5);
            c.remove(r.first + r.second / 2, 1); // every later byte one place early
            out.push_back({"one byte lost at 50%", c});
        }
        {
            QByteArray c = b;
            const auto r = unit(0.7);
            c.insert(r.first, b.mid(unit(0.2).first, r.second)); // a packet from elsewhere
            out.push_back({"a packet repeated from earlier", c});
        }
    }
    // Headers changed: bytes of the file's head and of packet headers.
    std::mt19937 rng(seed);
    for (int i = 0; i < 6; ++i) {
        QByteArray c = b;
        const int at = int(rng() % uint32_t(std::min(n, 160)));
        c[at] = char(uint8_t(c[at]) ^ uint8_t(1u << (rng() % 8)));
        out.push_back({"head byte " + std::to_string(at) + " changed", c});
    }
    for (int i = 0; i < 4 && units.size() >= 6; ++i) {
        QByteArray c = b;
        const auto r = units[1 + rng() % uint32_t(units.size() - 2)];
        const int at = r.first + int(rng() % uint32_t(std::min(r.second, 8)));
        c[at] = char(uint8_t(c[at]) ^ 0xFF);
        out.push_back({"packet header byte " + std::to_string(at) + " changed", c});
    }
    {
        QByteArray c = b;
        for (int at = n / 3; at < n / 3 + 600 && at < n; ++at) c[at] = char(rng() & 0xFF);
        out.push_back({"600 bytes of noise at a third", c});
    }
    if (u == Units::OggPages) {
        for (auto& d : oggPageDamages(b)) out.push_back(std::move(d));
    }
    if (u == Units::AdtsFrames) {
        for (auto& d : adtsDamages(b, units, rng, jingle)) out.push_back(std::move(d));
    }
    return out;
}

struct Read {
    bool opened = false;
    snd::Error error = snd::Error::Ok;
    int64_t length = 0;
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
};

std::vector<float> readAll(snd::FileDecoder& d, int64_t block)
{
    std::vector<float> all;
    std::vector<float> buf(size_t(block) * size_t(d.channels()));
    int64_t n;
    while ((n = d.read(buf.data(), block)) > 0) all.insert(all.end(), buf.begin(), buf.begin() + n * d.channels());
    return all;
}

// Opens the file, reads it sequentially and checks seeks and samples against that read.
Read readChecked(const QString& path, const std::string& what, bool asFloat, int64_t sourceFrames)
{
    Read r;
    auto d = snd::FileDecoder::open(path.toStdString(), {.asFloat = asFloat}, &r.error);
    if (!d) {
        EXPECT_NE(r.error, snd::Error::Ok) << what << ": refused without an error";
        return r;
    }
    r.opened = true;
    r.length = d->lengthFrames();
    r.channels = d->channels();
    r.rate = d->sampleRate();
    const int ch = r.channels;
    EXPECT_GT(r.length, 0) << what;
    EXPECT_LT(r.length, sourceFrames * 3 + 5 * kRate) << what << ": a damaged file longer than its source";
    r.samples = readAll(*d, 2999);
    if (int64_t(r.samples.size()) != r.length * ch) {
        ADD_FAILURE() << what << ": " << r.samples.size() / size_t(ch) << " frames read, " << r.length << " announced";
        return r;
    }
    EXPECT_EQ(d->lastError(), snd::Error::Ended) << what;
    size_t bad = 0;
    for (float v : r.samples) bad += !std::isfinite(v);
    EXPECT_EQ(bad, 0u) << what << ": samples that are not finite";

    std::mt19937 rng(unsigned(std::hash<std::string>{}(what)) ^ (asFloat ? 1u : 2u));
    std::uniform_int_distribution<int64_t> pick(0, r.length - 1);
    // The start, the end, the short last segment of a packet index, segments' starts (of
    // 32 MP3 and AAC frames) and anywhere.
    std::vector<int64_t> targets = {0, 1, r.length - 1, r.length - 100, r.length / 2, 36863, 36864, 73728 + 5,
                                    32767, 32768, 49152};
    for (int i = 0; i < 7; ++i) targets.push_back(pick(rng));
    targets.push_back(targets.back() - 17); // a little way back
    std::vector<float> buf(size_t(512) * ch);
    // Each target after the one before it; then, after a read to the end, the other way.
    for (const bool back : {false, true}) {
        if (back) {
            while (d->read(buf.data(), 512) > 0) {}
            std::reverse(targets.begin(), targets.end());
        }
        for (int64_t t : targets) {
            if (t < 0 || t >= r.length) continue;
            const std::string after = back ? " (the targets taken backwards after a read to the end)" : "";
            if (!d->seek(t)) {
                ADD_FAILURE() << what << ": seek to " << t << " of " << r.length << " refused" << after;
                continue;
            }
            const int64_t want = std::min<int64_t>(512, r.length - t);
            const int64_t n = d->read(buf.data(), 512);
            if (n != want) {
                ADD_FAILURE() << what << ": " << n << " frames read at " << t << ", " << want << " wanted" << after;
                continue;
            }
            if (std::memcmp(buf.data(), r.samples.data() + t * ch, size_t(n * ch) * sizeof(float)) != 0)
                ADD_FAILURE() << what << ": seek to " << t << " of " << r.length
                              << " lands on other samples than the sequential read" << after;
        }
    }
    return r;
}

// The FFmpeg command line's read of a file, in its own channels; empty when it fails.
std::vector<float> ffmpegRead(const QString& path)
{
    QByteArray out;
    if (kt::runTool("ffmpeg", {"-nostdin", "-v", "quiet", "-i", path, "-f", "f32le", "-c:a", "pcm_f32le", "-"}, 120000, &out) != 0)
        return {};
    std::vector<float> x(size_t(out.size()) / sizeof(float));
    std::memcpy(x.data(), out.constData(), x.size() * sizeof(float));
    return x;
}

// The frames (of 1024 samples, an AAC frame) of `whole` that `got` does not hold in their
// order: each frame of `got` is looked for among the next frames after the last one found.
int64_t framesLost(const std::vector<float>& whole, const std::vector<float>& got, int channels)
{
    const size_t frame = size_t(1024) * size_t(channels);
    const int64_t n = int64_t(whole.size() / frame), m = int64_t(got.size() / frame);
    int64_t next = 0, found = 0;
    for (int64_t j = 0; j < m && next < n; ++j)
        for (int64_t k = next; k < std::min(n, next + 24); ++k)
            if (std::memcmp(&got[size_t(j) * frame], &whole[size_t(k) * frame], frame * sizeof(float)) == 0) {
                ++found;
                next = k + 1;
                break;
            }
    return n - found;
}

class DamagedFiles : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override
    {
        if (!kt::haveAudioFixtureTools()) GTEST_SKIP() << "ffmpeg, lame, oggenc or sox missing";
    }

    QString make(const Source& s)
    {
        const kt::AudioFixtureShape shape{s.seconds, kRate, 2, kt::AudioSignal::Music};
        const auto x = kt::musicSignal(shape);
        sourceFrames_ = int64_t(x.size() / 2);
        const QString in16 = dir_.path() + "/src16.wav", inF = dir_.path() + "/srcf.wav";
        if (!kt::writeTestWav(in16, x, kRate, 2, false) || !kt::writeTestWav(inF, x, kRate, 2, true)) return {};
        const QString out = dir_.path() + "/" + s.name + "." + s.ext;
        QStringList args = s.args;
        for (QString& a : args) {
            if (a == "%IN") a = in16;
            else if (a == "%INF") a = inF;
            else if (a == "%OUT") a = out;
        }
        return kt::runTool(s.program, args, 120000) == 0 ? out : QString();
    }

    // 0.2 s of rising tones with clicks, stereo, at 48 kHz (at 44.1 kHz where the file has
    // 48 kHz), from FFmpeg's AAC encoder; empty when it cannot be made.
    QByteArray makeJingle(int fileRate)
    {
        const int rate = fileRate == 48000 ? 44100 : 48000;
        std::vector<float> x(size_t(rate / 5) * 2);
        for (size_t f = 0; f < x.size() / 2; ++f) {
            const double t = double(f) / rate;
            const float v = float(0.3 * std::sin(2 * M_PI * (600 + 2400 * t) * t) + (f % 2400 < 40 ? 0.4 : 0.0));
            x[2 * f] = v;
            x[2 * f + 1] = 0.6f * v;
        }
        const QString in = dir_.path() + "/jingle.wav", out = dir_.path() + "/jingle.aac";
        QByteArray bytes;
        if (!kt::writeTestWav(in, x, rate, 2, true)
            || kt::runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", in, "-c:a", "aac", "-b:a", "96k", "-f", "adts", out}, 60000) != 0
            || !kt::readFileBytes(out, &bytes))
            return {};
        return bytes;
    }

    QTemporaryDir dir_;
    int64_t sourceFrames_ = 0;
};

TEST_P(DamagedFiles, RefusedOrReadConsistentlyWithFiniteSamples)
{
    const Format& f = GetParam();
    const QString original = make(f.source);
    ASSERT_FALSE(original.isEmpty()) << f.source.program << " could not make " << f.source.name;
    QByteArray bytes;
    ASSERT_TRUE(kt::readFileBytes(original, &bytes));
    const Read whole = readChecked(original, std::string(f.source.name) + " as made", true, sourceFrames_);
    ASSERT_TRUE(whole.opened) << "the undamaged file does not open: error " << int(whole.error);
    std::vector<float> wholeReference;
    if (f.exactFrames) {
        wholeReference = ffmpegRead(original);
        ASSERT_TRUE(wholeReference == whole.samples) << "the undamaged file reads otherwise than the FFmpeg command line";
    }
    const QByteArray jingle = f.units == Units::AdtsFrames && !f.fieldRuns ? makeJingle(whole.rate) : QByteArray();
    const auto damages = f.fieldRuns ? adtsFieldRuns(bytes, unitsOf(bytes, f.units))
                                     : damagesOf(bytes, f.units, unsigned(bytes.size()), jingle);
    int index = 0, opened = 0;
    for (const Damage& dmg : damages) {
        const std::string what = std::string(f.source.name) + ", " + dmg.what;
        const QString path = dir_.path() + QString("/damaged%1.").arg(index) + f.source.ext;
        ASSERT_TRUE(kt::writeFileBytes(path, dmg.bytes));
        const Read r = readChecked(path, what, true, sourceFrames_);
        opened += r.opened;
        if (index++ % 3 == 0) {
            readChecked(path, what + " (16-bit)", false, sourceFrames_);
        }
        if (f.units == Units::AdtsFrames && r.opened) {
            // The stream's rate and channels are what its frames agree on.
            EXPECT_EQ(r.rate, whole.rate) << what << ": another rate than the whole file's";
            EXPECT_EQ(r.channels, whole.channels) << what << ": other channels than the whole file's";
        }
        if (dmg.beyondReference) {
            EXPECT_TRUE(r.opened) << what << ": refused (error " << int(r.error) << ")";
        }
        if (dmg.whole && r.opened) {
            EXPECT_GE(r.length, whole.length) << what << ": frames of the file not read";
        }
        if (dmg.framesLess >= 0 && r.opened) {
            const int64_t want = whole.length - int64_t(dmg.framesLess) * 1024;
            EXPECT_LE(std::abs(r.length - want), 1024) << what << ": " << r.length << " frames long, " << want << " wanted";
        }
        if (f.exactFrames && dmg.keptFraction == 0) {
            // What the damage left intact reads as in the whole file, and no less of it than
            // the reference reader keeps (asked only where something was lost).
            const int64_t all = int64_t(whole.samples.size()) / (1024 * whole.channels);
            const int64_t lost = r.opened && r.channels == whole.channels ? framesLost(whole.samples, r.samples, r.channels) : all;
            const int64_t lostByReference = lost > 0 ? framesLost(wholeReference, ffmpegRead(path), whole.channels) : 0;
            EXPECT_LE(lost, lostByReference) << what << ": " << lost << " frames of the whole file lost, "
                                             << lostByReference << " by the FFmpeg command line";
            // A first frame too short for its header stops FFmpeg's ADTS reader before it
            // found the stream: then the file opens nowhere.
            if (dmg.maxLost >= 0 && (lostByReference < all || dmg.beyondReference)) {
                EXPECT_LE(lost, dmg.maxLost) << what << ": " << lost << " frames of the whole file lost";
            }
        }
        if (dmg.keptFraction >= 0.5 && f.cutOpens) {
            EXPECT_TRUE(r.opened) << what << ": a file cut short is refused (error " << int(r.error) << ")";
        }
        if (dmg.keptFraction > 0 && r.opened && r.channels == whole.channels) {
            // What is left of a cut file is the whole file's start: the frames it has, as
            // they were, less at most the last packets' worth (an Ogg page of FFmpeg's
            // holds a second) and an encoder's end padding a cut file cannot trim.
            EXPECT_GE(r.length, int64_t(double(whole.length) * dmg.keptFraction) - kRate * 11 / 10) << what;
            const int64_t same = std::min(r.length, whole.length) - 8192;
            for (int64_t i = 0; i < same * r.channels; ++i)
                if (r.samples[size_t(i)] != whole.samples[size_t(i)]) {
                    ADD_FAILURE() << what << ": frame " << i / r.channels << " of " << r.length
                                  << " differs from the whole file's";
                    break;
                }
        }
        QFile::remove(path);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(opened, 0) << "no damaged file opened: the table tests nothing";
    RecordProperty("cases", int(damages.size()));
}

INSTANTIATE_TEST_SUITE_P(Encoders, DamagedFiles, ::testing::ValuesIn(formats()),
                         [](const auto& info) { return std::string(info.param.source.name); });

// Float files holding what no recording holds: NaN, infinities, denormals and huge values.
// Every road (a sequential read, a read after a seek, the 16-bit stream) delivers numbers:
// what is not a number is silence, and every finite sample stays as it is.
TEST(DamagedFiles, NonFiniteSamplesOfFloatFilesAreSilence)
{
    if (!kt::haveTool("sox") || !kt::haveTool("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg missing";
    QTemporaryDir dir;
    const int frames = 3 * kRate;
    std::vector<float> x = kt::musicSignal({double(frames) / kRate, kRate, 2, kt::AudioSignal::Music});
    const float specials[] = {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY, 1e30f, -3e38f, 1e-40f};
    std::mt19937 rng(5);
    for (int i = 0; i < 4000; ++i) x[rng() % x.size()] = specials[rng() % 7];
    for (size_t i = 40000; i < 41000; ++i) x[i] = std::nanf(""); // a stretch of them
    const QString wav = dir.path() + "/nan.wav";
    ASSERT_TRUE(kt::writeTestWav(wav, x, kRate, 2, true));
    const QString aifc = dir.path() + "/nan.aifc", aifcFfmpeg = dir.path() + "/nan-ffmpeg.aifc";
    ASSERT_EQ(kt::runTool("sox", {wav, "-e", "floating-point", "-b", "32", aifc}), 0);
    ASSERT_EQ(kt::runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", wav, "-c:a", "pcm_f32be", "-f", "aiff", aifcFfmpeg}), 0);
    for (const QString& path : {wav, aifcFfmpeg, aifc}) {
        const std::string what = QFileInfo(path).fileName().toStdString();
        const Read r = readChecked(path, what, true, frames);
        ASSERT_TRUE(r.opened) << what;
        ASSERT_EQ(r.length, frames) << what;
        // SoX rounds floats through its 32-bit integers: its file holds other values.
        for (size_t i = 0; i < x.size() && path != aifc; ++i) {
            const float want = std::isfinite(x[i]) ? x[i] : 0.0f;
            if (r.samples[i] != want) {
                ADD_FAILURE() << what << ": sample " << i << " is " << r.samples[i] << ", " << want << " wanted";
                break;
            }
        }
        const Read s = readChecked(path, what + " (16-bit)", false, frames);
        ASSERT_TRUE(s.opened) << what;
    }

    // Doubles, some beyond what a float holds: silence too.
    {
        QByteArray f64;
        auto put16 = [&](uint16_t v) { f64.append(char(v & 0xFF)); f64.append(char(v >> 8)); };
        auto put32 = [&](uint32_t v) { put16(uint16_t(v)); put16(uint16_t(v >> 16)); };
        const int n = kRate;
        f64.append("RIFF");
        put32(uint32_t(36 + n * 16));
        f64.append("WAVEfmt ");
        put32(16); put16(3); put16(2); put32(kRate); put32(kRate * 16); put16(16); put16(64);
        f64.append("data");
        put32(uint32_t(n * 16));
        const double big[] = {1e300, -1e300, 3.5e38, std::nan(""), -INFINITY, 1e-310, 2.0e38};
        std::vector<float> want;
        for (int i = 0; i < n * 2; ++i) {
            const double v = i % 97 == 0 ? big[(i / 97) % 7] : double(x[size_t(i)]) * 1.000001;
            char b[8];
            std::memcpy(b, &v, 8);
            f64.append(b, 8);
            want.push_back(std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : 0.0f);
        }
        const QString path = dir.path() + "/doubles.wav";
        ASSERT_TRUE(kt::writeFileBytes(path, f64));
        const Read r = readChecked(path, "doubles", true, n);
        ASSERT_TRUE(r.opened);
        EXPECT_TRUE(r.samples == want) << "doubles: not every sample a float can hold kept, and only those";
        readChecked(path, "doubles (16-bit)", false, n);
    }

    // 24-bit samples in 4-byte blocks, which FFmpeg decodes as floats of its own (and makes
    // infinities and NaN of): the same through FFmpeg's road, against its command line.
    QByteArray words;
    auto put16 = [&](uint16_t v) { words.append(char(v & 0xFF)); words.append(char(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)); put16(uint16_t(v >> 16)); };
    const uint32_t dataBytes = uint32_t(kRate) * 2 * 4;
    words.append("RIFF");
    put32(36 + dataBytes);
    words.append("WAVEfmt ");
    put32(16); put16(1); put16(2); put32(kRate); put32(kRate * 8); put16(8); put16(24);
    words.append("data");
    put32(dataBytes);
    for (uint32_t i = 0; i < dataBytes / 4; ++i) put32(rng() % 50 == 0 ? 0xFFFFFFFFu : uint32_t(rng()));
    const QString wordsPath = dir.path() + "/words.wav";
    ASSERT_TRUE(kt::writeFileBytes(wordsPath, words));
    QByteArray ref;
    ASSERT_EQ(kt::runTool("ffmpeg", {"-nostdin", "-v", "error", "-i", wordsPath, "-f", "f32le", "-c:a", "pcm_f32le", "-"},
                          60000, &ref), 0);
    std::vector<float> want(size_t(ref.size()) / 4);
    std::memcpy(want.data(), ref.constData(), want.size() * 4);
    size_t notFinite = 0;
    for (float& v : want) {
        notFinite += !std::isfinite(v);
        v = std::isfinite(v) ? v : 0.0f;
    }
    ASSERT_GT(notFinite, 0u) << "FFmpeg makes numbers of every sample: the case tests nothing";
    const Read w = readChecked(wordsPath, "24 bits in 4 bytes", true, kRate);
    ASSERT_TRUE(w.opened);
    EXPECT_TRUE(w.samples == want) << "not FFmpeg's samples with what is not a number made silence";
    readChecked(wordsPath, "24 bits in 4 bytes (16-bit)", false, kRate);
}

} // namespace
