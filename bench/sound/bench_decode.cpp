// Decoder benchmarks:
//   sound_bench decode FILE      open and decode a whole file to float: frames, a checksum
//                                of the samples (exact integers), times
//   sound_bench seek FILE N      N random seeks, each followed by a 4096-frame read: how
//                                many equal a sequential read bit for bit, and their times
//   sound_bench decode_ratio     60 s stereo mp3, ogg, m4a and wma: our decode time over
//                                "ffmpeg -v quiet -i FILE -f f32le -" in the same run
//   sound_bench seek_exact       6-minute music-like files of every lossy format and WAV:
//                                exact seeks out of 100, mean and worst seek time

#include "bench.h"
#include "sound/decode/decoder.h"
#include "testkit/audio_fixtures.h"

#include <QFile>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Measures the decoder through two shared helpers that both the command-line entries and the
// self-contained suites build on. decodeFile reads a file from start to end and returns a checksum
// and, on request, the samples; seekFile takes those samples as the reference that reads after a
// seek must match bit for bit. The suites first make their own input with external programs, and a
// format that cannot be made or decoded is reported on stderr and skipped. Results leave through
// bench::count and bench::figure.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs a program with stdout and stderr to /dev/null; its exit code, or -1.
int runQuiet(const std::vector<std::string>& args)
{
    // The array only borrows the strings' buffers, so args must outlive the spawn call. The
    // closing null pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Standard input is redirected too, so the child cannot wait on the terminal or take input
    // from it.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // Looks the program up in PATH and returns an error number directly, so any nonzero value
    // means nothing was started.
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    // Blocks until the child ends, so a caller's clock around runQuiet covers the whole process,
    // start-up included. A child ended by a signal has no exit code and gives -1.
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct DecodeResult {
    bool ok = false;
    double openSeconds = 0;
    double totalSeconds = 0;
    int64_t frames = 0;
    int rate = 0;
    uint64_t checksum = 0;
};

// FNV-1a over the bytes of the float samples: equal only for the same samples.
void addToChecksum(uint64_t& h, const float* x, size_t n)
{
    // Hashing bytes rather than values tells 0.0 from -0.0. The state carries over in h, so
    // hashing block by block gives the same result as one pass over all samples.
    const auto* p = reinterpret_cast<const unsigned char*>(x);
    for (size_t i = 0; i < n * sizeof(float); ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

// Without keep, each block is hashed inside the timed loop and then dropped. With keep, blocks are
// appended to it and hashed after the clock has stopped, so the two modes time different work. The
// checksum covers all of keep, which must therefore arrive empty for both modes to agree.
DecodeResult decodeFile(const std::string& path, std::vector<float>* keep = nullptr)
{
    DecodeResult r;
    r.checksum = 14695981039346656037ull;
    const auto t0 = Clock::now();
    snd::Error err;
    auto d = snd::FileDecoder::open(path, {}, &err);
    if (!d) return r;
    // Taken from the same start as totalSeconds, which therefore includes the opening time.
    r.openSeconds = bench::secondsSince(t0);
    std::vector<float> buf(size_t(65536) * d->channels());
    int64_t n;
    // read counts frames, not floats: 65536 stereo frames fill 131072 floats. Zero or a negative
    // value ends the loop, and the length comparison below then decides whether the decode was
    // complete.
    while ((n = d->read(buf.data(), 65536)) > 0) {
        r.frames += n;
        if (keep) keep->insert(keep->end(), buf.begin(), buf.begin() + n * d->channels());
        else addToChecksum(r.checksum, buf.data(), size_t(n) * d->channels());
    }
    r.totalSeconds = bench::secondsSince(t0);
    if (keep) addToChecksum(r.checksum, keep->data(), keep->size());
    r.rate = d->sampleRate();
    r.ok = r.frames == d->lengthFrames();
    return r;
}

int decodeCommand(const std::vector<std::string>& args)
{
    if (args.size() != 1) { std::fprintf(stderr, "usage: sound_bench decode FILE\n"); return 2; }
    const auto r = decodeFile(args[0]);
    if (!r.ok) { std::fprintf(stderr, "cannot decode %s\n", args[0].c_str()); return 1; }
    bench::count("decode_frames", uint64_t(r.frames), "frames");
    bench::count("decode_checksum", r.checksum, "fnv1a64");
    bench::figure("decode_open", r.openSeconds * 1000, "ms");
    bench::figure("decode_total", r.totalSeconds * 1000, "ms");
    // Seconds of audio per second of work: 60 s decoded in 0.5 s gives 120.
    bench::figure("decode_rt", double(r.frames) / r.rate / r.totalSeconds, "x");
    return 0;
}

// ok says that the reference decode and the second open worked, not that the seeks were exact;
// that is what exact out of tried tells.
struct SeekResult {
    bool ok = false;
    int exact = 0;
    int tried = 0;
    double meanMs = 0;
    double worstMs = 0;
};

// `n` random seeks, each followed by a read of 4096 frames compared with the sequential
// read of the whole file.
SeekResult seekFile(const std::string& path, int n)
{
    SeekResult r;
    std::vector<float> all;
    // Holds the whole file as floats: six minutes of 44.1 kHz stereo take about 127 MB.
    if (!decodeFile(path, &all).ok) return r;
    auto d = snd::FileDecoder::open(path, {});
    if (!d) return r;
    const int ch = d->channels();
    const int64_t len = d->lengthFrames();
    // The fixed seed repeats the same positions on every run for a file of the same length.
    std::mt19937 rng(42);
    // Both bounds are inclusive, so the last start still leaves a full block: 10000 frames give 0
    // to 5904. A file shorter than 4096 frames always seeks to 0 and expects its whole length.
    std::uniform_int_distribution<int64_t> pick(0, std::max<int64_t>(0, len - 4096));
    std::vector<float> buf(size_t(4096) * ch);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t t = pick(rng);
        const auto t1 = Clock::now();
        const bool seeked = d->seek(t);
        // A failed seek gives -1, which can never equal want, so it counts as inexact while its
        // time still enters the mean.
        const int64_t got = seeked ? d->read(buf.data(), 4096) : -1;
        const double ms = bench::secondsSince(t1) * 1000;
        sum += ms;
        r.worstMs = std::max(r.worstMs, ms);
        ++r.tried;
        const int64_t want = std::min<int64_t>(4096, len - t);
        // The count is compared first, so a short read never has leftover buffer contents
        // compared.
        if (got == want && std::memcmp(buf.data(), all.data() + t * ch, size_t(want * ch) * sizeof(float)) == 0)
            ++r.exact;
    }
    r.meanMs = sum / std::max(1, n);
    r.ok = true;
    return r;
}

int seekCommand(const std::vector<std::string>& args)
{
    if (args.size() != 2) { std::fprintf(stderr, "usage: sound_bench seek FILE N\n"); return 2; }
    // atoi gives 0 for text that is not a number, which becomes one seek.
    const int n = std::max(1, std::atoi(args[1].c_str()));
    const SeekResult r = seekFile(args[0], n);
    if (!r.ok) { std::fprintf(stderr, "cannot decode %s\n", args[0].c_str()); return 1; }
    bench::count("seek_exact", uint64_t(r.exact), ("of " + std::to_string(r.tried)).c_str());
    bench::figure("seek_mean", r.meanMs, "ms");
    bench::figure("seek_worst", r.worstMs, "ms");
    return 0;
}

void seekExactSuite()
{
    if (!kt::haveAudioFixtureTools()) { std::fprintf(stderr, "seek_exact: ffmpeg, lame, oggenc or sox missing\n"); return; }
    kt::AudioFixtures fixtures(kt::AudioFixtureShape{360.0, 44100, 2, kt::AudioSignal::Music});
    using F = kt::AudioFormat;
    const std::vector<std::pair<F, const char*>> formats = {
        {F::Mp3Cbr, "mp3_cbr"}, {F::Mp3VbrTag, "mp3_vbr"}, {F::Mp3Ffmpeg, "mp3_ffmpeg"},
        {F::Ogg, "ogg_ffmpeg"}, {F::OggEnc, "ogg_oggenc"}, {F::M4a, "m4a"}, {F::AacAdts, "aac_adts"},
        {F::Wma, "wma"}, {F::Wav16, "wav"},
    };
    for (const auto& [format, name] : formats) {
        const QString path = fixtures.path(format);
        if (path.isEmpty()) { std::fprintf(stderr, "seek_exact: cannot make %s\n", name); continue; }
        const SeekResult r = seekFile(path.toStdString(), 100);
        if (!r.ok) { std::fprintf(stderr, "seek_exact: cannot decode %s\n", name); continue; }
        bench::count(std::string("seek_exact_") + name, uint64_t(r.exact), "of 100");
        bench::figure(std::string("seek_ms_mean_") + name, r.meanMs, "ms");
        bench::figure(std::string("seek_ms_worst_") + name, r.worstMs, "ms");
        QFile::remove(path);
    }
}

void decodeRatioSuite()
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/kelvra-decode-bench-XXXXXX";
    if (!mkdtemp(tmpl)) { std::fprintf(stderr, "decode_ratio: no temporary folder\n"); return; }
    const std::string dir = tmpl;
    const std::string source = dir + "/source.wav";
    // 60 s of stereo music-like signal: a slow sweep on the left, a chord on the right.
    if (runQuiet({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                  "aevalsrc=0.4*sin(2*PI*(200+30*t)*t)|0.2*sin(2*PI*440*t)+0.2*sin(2*PI*554.37*t)+0.1*sin(2*PI*659.25*t):s=44100:d=60",
                  "-c:a", "pcm_s16le", source}) != 0) {
        std::fprintf(stderr, "decode_ratio: ffmpeg could not make the source\n");
        return;
    }
    struct Format { const char* name; const char* ext; std::vector<std::string> codec; };
    const std::vector<Format> formats = {
        {"mp3", "mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {"ogg", "ogg", {"-c:a", "libvorbis", "-q:a", "5"}},
        {"m4a", "m4a", {"-c:a", "aac", "-b:a", "192k"}},
        {"wma", "wma", {"-c:a", "wmav2", "-b:a", "192k"}},
    };
    for (const auto& f : formats) {
        const std::string file = dir + "/track." + f.ext;
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-i", source};
        // ffmpeg applies options to the file that follows them, so the codec goes after the input
        // and before the output.
        args.insert(args.end(), f.codec.begin(), f.codec.end());
        args.push_back(file);
        if (runQuiet(args) != 0) { std::fprintf(stderr, "decode_ratio: cannot make %s\n", f.name); continue; }
        // Best of five for each side, alternating, so that both see the same cache state.
        double ours = 1e9, theirs = 1e9, open = 0;
        bool ok = true;
        for (int run = 0; run < 5; ++run) {
            const auto r = decodeFile(file);
            ok = ok && r.ok;
            // The opening time comes from the fastest whole run, not from the fastest opening.
            if (r.totalSeconds < ours) { ours = r.totalSeconds; open = r.openSeconds; }
            const auto t0 = Clock::now();
            // The samples go to standard output, which runQuiet sends to /dev/null.
            if (runQuiet({"ffmpeg", "-v", "quiet", "-i", file, "-f", "f32le", "-"}) != 0) ok = false;
            theirs = std::min(theirs, bench::secondsSince(t0));
        }
        if (!ok) { std::fprintf(stderr, "decode_ratio: %s failed\n", f.name); continue; }
        // Below 1 means this decoder was faster: 100 ms against 200 ms gives 0.5.
        bench::figure(std::string("decode_ratio_") + f.name, ours / theirs, "ratio");
        bench::figure(std::string("decode_ms_") + f.name, ours * 1000, "ms");
        bench::figure(std::string("ffmpeg_ms_") + f.name, theirs * 1000, "ms");
        if (std::string(f.name) == "wma") bench::figure("decode_open_ms_wma", open * 1000, "ms");
        std::remove(file.c_str());
    }
    std::remove(source.c_str());
    // rmdir removes only an empty folder, so the source has to go first.
    rmdir(dir.c_str());
}

} // namespace

BENCH_COMMAND("decode", decodeCommand);
BENCH_COMMAND("seek", seekCommand);
BENCH_SUITE("decode_ratio", decodeRatioSuite);
BENCH_SUITE("seek_exact", seekExactSuite);
