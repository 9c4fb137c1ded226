/*
 * Synthesises test audio in memory, encodes it through a WAV writer or command-line programs, and
 * runs an analysis thread while recording what it sends. The generators start from a silent buffer
 * and mix bursts, noise and tones into it by addition; drum loops and chord progressions are
 * turned down as a whole at the end if the sum peaks too high. Compressed formats go through a
 * temporary WAV file beside the target, which the external program reads. For an analysis, the
 * recorder is attached before the thread starts, and its signals are folded into one result after
 * the wait.
 */
#include "analysis_support.h"

#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <random>

namespace at {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Mixes one sample in by addition, so overlapping sounds sum. Frames outside the buffer are
// dropped, which lets callers run a decay past the end. The buffer is interleaved: in stereo,
// frame 3 of channel 1 is index 3 * 2 + 1 = 7. The channel is not checked, and the generators
// write channels 0 and 1, so they need a stereo buffer.
void add(Audio& a, int64_t frame, int channel, double v)
{
    if (frame >= 0 && frame < a.frames())
        a.data[size_t(frame * a.channels + channel)] += float(v);
}

// A decaying burst: tone at `hz` plus some noise, length `ms`, into both channels with gains.
void burst(Audio& a, double at, double hz, double amp, double ms, double left, double right, std::mt19937& rng)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int64_t start = int64_t(std::llround(at * a.rate));
    const int64_t n = int64_t(ms * 0.001 * a.rate);
    for (int64_t i = 0; i < n; ++i) {
        const double t = double(i) / a.rate;
        // The time constant is a quarter of the length: 10 ms gives 2.5 ms, so the burst has
        // decayed to e^-4, about 2 %, where it is cut off.
        const double env = std::exp(-t / (ms * 0.00025));
        // The weights 0.8 and 0.2 add up to 1, so the mix stays within `amp`.
        const double v = amp * env * (0.8 * std::sin(2 * kPi * hz * t) + 0.2 * noise(rng));
        add(a, start + i, 0, v * left);
        add(a, start + i, 1, v * right);
    }
}

// A sine that sweeps from 140 Hz down towards 50 Hz while it decays, equal in both channels.
void kick(Audio& a, double at, double amp)
{
    const int64_t start = int64_t(std::llround(at * a.rate));
    const int64_t n = int64_t(0.25 * a.rate);
    double phase = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double t = double(i) / a.rate;
        const double f = 50.0 + 90.0 * std::exp(-t / 0.03);
        // The frequency changes with every sample, so the phase is summed step by step; sin(2 * pi
        // * f * t) with the current f would bend the pitch of the sweep.
        phase += 2 * kPi * f / a.rate;
        const double v = amp * std::exp(-t / 0.09) * std::sin(phase);
        add(a, start + i, 0, v);
        add(a, start + i, 1, v);
    }
}

void noiseHit(Audio& a, double at, double amp, double decay, double left, double right, bool bright,
              std::mt19937& rng)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int64_t start = int64_t(std::llround(at * a.rate));
    // Six time constants: a decay of 0.05 s lasts 0.3 s and ends at e^-6, about 0.25 % of its
    // level.
    const int64_t n = int64_t(decay * 6 * a.rate);
    double prev = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double t = double(i) / a.rate;
        const double w = noise(rng);
        const double x = bright ? w - prev : w; // a first difference tilts it bright
        prev = w;
        // The difference of two values in -1..1 can reach 2, so the bright variant is halved to
        // stay within `amp`.
        const double v = amp * std::exp(-t / decay) * x * (bright ? 0.5 : 1.0);
        add(a, start + i, 0, v * left);
        add(a, start + i, 1, v * right);
    }
}

void tone(Audio& a, double at, double seconds, double hz, double amp, double left, double right)
{
    const int64_t start = int64_t(std::llround(at * a.rate));
    const int64_t n = int64_t(seconds * a.rate);
    // The ramps take 20 ms (882 frames at 44100 Hz) or a quarter of a short tone, so fade-in and
    // fade-out cannot overlap. Below four frames the fade is 0, both tests below fail, and nothing
    // is divided by zero.
    const int64_t fade = std::min<int64_t>(n / 4, int64_t(0.02 * a.rate));
    for (int64_t i = 0; i < n; ++i) {
        const double t = double(i) / a.rate;
        double env = 1.0;
        if (i < fade)
            env = double(i) / double(fade);
        if (n - i < fade)
            env = std::min(env, double(n - i) / double(fade));
        double v = 0;
        // A few harmonics, falling off, so that the key shows in more than one octave.
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2 * kPi * hz * h * t) / (h * h);
        // The four harmonics weigh 1, 1/4, 1/9 and 1/16, about 1.42 together, so a tone may rise
        // somewhat above `amp`; callers that stack tones use limit() afterwards.
        v *= amp * env;
        add(a, start + i, 0, v * left);
        add(a, start + i, 1, v * right);
    }
}

Audio blank(double seconds, int channels)
{
    Audio a;
    a.channels = channels;
    // The frame count is cut to an integer before it is multiplied by the channels, so the buffer
    // holds whole frames whatever the length.
    a.data.assign(size_t(int64_t(seconds * kRate)) * size_t(channels), 0.0f);
    return a;
}

// One factor for the whole buffer keeps panning and level differences intact. It only turns down:
// a peak of 1.9 is scaled by 0.5, while a peak of 0.95 or less leaves the audio untouched.
void limit(Audio& a)
{
    float peak = 0;
    for (float v : a.data)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0.95f)
        for (float& v : a.data)
            v *= 0.95f / peak;
}

} // namespace

Rhythm clickTrack(double bpm, double seconds, double first)
{
    Rhythm r;
    r.audio = blank(seconds, 2);
    // A fixed seed gives the same noise on every call, so test results do not vary from run to
    // run.
    std::mt19937 rng(7);
    const double period = 60.0 / bpm;
    int k = 0;
    // Stops 50 ms before the end so that the last burst fits. At 120 bpm, 2 s long and starting at
    // 0.5, the beats fall at 0.5, 1.0 and 1.5, and only the first is a downbeat.
    for (double t = first; t < seconds - 0.05; t += period, ++k) {
        const bool accent = k % 4 == 0;
        const double level = t < seconds / 2 ? 1.0 : 0.25;
        burst(r.audio, t, accent ? 2000.0 : 1000.0, (accent ? 0.9 : 0.5) * level, 10.0, 1.0, 0.8, rng);
        r.beats.push_back(t);
        if (accent)
            r.downbeats.push_back(t);
    }
    return r;
}

Rhythm drumLoop(double bpm, double seconds, double first)
{
    Rhythm r;
    r.audio = blank(seconds, 2);
    std::mt19937 rng(11);
    const double period = 60.0 / bpm;
    // In a 20 s loop the breakdown runs from 8 s to 11 s. The level is picked at the beat's onset
    // and holds for everything started on that beat.
    const double breakFrom = seconds * 0.4, breakTo = seconds * 0.55;
    // Equal-tempered steps of 0, 5, 7 and 2 semitones above 55 Hz: about 55, 73.4, 82.4 and 61.7
    // Hz, one per bar, repeating every four bars.
    static const double bass[4] = {55.0, 55.0 * 1.3348, 55.0 * 1.4983, 55.0 * 1.1225};
    int k = 0;
    // The margin of 0.3 s covers the kick and the snare. A crash, bass note or off-beat hat may
    // still run over the end, where add() drops the surplus.
    for (double t = first; t < seconds - 0.3; t += period, ++k) {
        const int inBar = k % 4;
        const double level = t >= breakFrom && t < breakTo ? 0.32 : 1.0;
        kick(r.audio, t, (inBar == 0 ? 0.75 : 0.55) * level);
        if (inBar == 1 || inBar == 3)
            noiseHit(r.audio, t, 0.35 * level, 0.05, 0.9, 0.5, false, rng);
        noiseHit(r.audio, t + period / 2, 0.25 * level, 0.012, 0.3, 0.9, true, rng);
        if (inBar == 0) {
            noiseHit(r.audio, t, 0.2 * level, 0.25, 0.6, 0.7, true, rng);
            // Three and a half beats leave a gap before the next bar, so each bass note has an
            // onset of its own on the downbeat.
            tone(r.audio, t, period * 3.5, bass[(k / 4) % 4], 0.18 * level, 0.8, 0.8);
            r.downbeats.push_back(t);
        }
        r.beats.push_back(t);
    }
    limit(r.audio);
    return r;
}

Audio chordProgression(int root, bool minor, double seconds, double a4)
{
    Audio a = blank(seconds, 2);
    // Octave 0 is the one that starts at `a4`: with 440 Hz, (0, -1) gives 220, (0, -3) gives 55
    // and (3, -1) about 261.6.
    auto freq = [a4](int semitonesFromA, int octave) {
        return a4 * std::pow(2.0, double(semitonesFromA) / 12.0 + octave);
    };
    // I IV V I (minor: i iv v i) as roots in semitones above the key's root.
    const int steps[4] = {0, 5, 7, 0};
    const double chord = 2.0;
    int n = 0;
    // The small tolerance keeps a chord that ends exactly at `seconds` despite rounding. A rest
    // shorter than a chord stays silent: 7 s hold three chords and one silent second.
    for (double t = 0; t + chord <= seconds + 1e-9; t += chord, ++n) {
        const int r = root + steps[n % 4];
        // The same third is used on all steps, so in minor the fourth and fifth chords are minor
        // as well.
        const int third = minor ? 3 : 4;
        tone(a, t, chord, freq(r, -1), 0.16, 0.7, 0.9);
        tone(a, t, chord, freq(r + third, -1), 0.12, 0.9, 0.6);
        tone(a, t, chord, freq(r + 7, -1), 0.12, 0.6, 0.9);
        tone(a, t, chord, freq(r, -3), 0.22, 0.8, 0.8);
    }
    limit(a);
    return a;
}

Audio sine(double hz, double dbfs, double seconds, int channels)
{
    Audio a = blank(seconds, channels);
    // 0 dBFS is amplitude 1.0 and -6 dBFS about 0.501. The result is not passed through limit(),
    // which would shift a calibration level above 0.95.
    const double amp = std::pow(10.0, dbfs / 20.0);
    for (int64_t i = 0; i < a.frames(); ++i) {
        const float v = float(amp * std::sin(2 * kPi * hz * double(i) / a.rate));
        for (int c = 0; c < channels; ++c)
            a.data[size_t(i * channels + c)] = v;
    }
    return a;
}

Audio silence(double seconds, int channels)
{
    return blank(seconds, channels);
}

// The suffix is more than cosmetic: several ffmpeg calls in encode() name no format, so ffmpeg
// picks the container from it. Encoders that share a suffix overwrite each other's file when given
// the same name.
QString suffixOf(Encoder e)
{
    switch (e) {
    case Encoder::Wav16:
    case Encoder::WavFloat: return "wav";
    case Encoder::Mp3Lame:
    case Encoder::Mp3Shine: return "mp3";
    case Encoder::OggVorbis:
    case Encoder::OggEnc: return "ogg";
    case Encoder::M4aAac: return "m4a";
    case Encoder::AacAdts: return "aac";
    case Encoder::Wma2:
    case Encoder::Wma1: return "wma";
    case Encoder::AiffFfmpeg:
    case Encoder::AiffSox: return "aiff";
    }
    return "bin";
}

// Differs for every encoder, unlike the suffix: Mp3Lame and Mp3Shine both write "mp3" but are
// called "lame" and "shine" here.
QString nameOf(Encoder e)
{
    switch (e) {
    case Encoder::Wav16: return "wav16";
    case Encoder::WavFloat: return "wavfloat";
    case Encoder::Mp3Lame: return "lame";
    case Encoder::Mp3Shine: return "shine";
    case Encoder::OggVorbis: return "vorbis";
    case Encoder::OggEnc: return "oggenc";
    case Encoder::M4aAac: return "m4a";
    case Encoder::AacAdts: return "adts";
    case Encoder::Wma2: return "wma2";
    case Encoder::Wma1: return "wma1";
    case Encoder::AiffFfmpeg: return "aiff-ffmpeg";
    case Encoder::AiffSox: return "aiff-sox";
    }
    return "unknown";
}

// Looks for the program only. An ffmpeg built without a codec such as libshine passes here, and
// encode() then returns false.
bool canEncode(Encoder e)
{
    switch (e) {
    case Encoder::Wav16:
    case Encoder::WavFloat: return true;
    case Encoder::Mp3Lame: return kt::haveTool("lame");
    case Encoder::OggEnc: return kt::haveTool("oggenc");
    case Encoder::AiffSox: return kt::haveTool("sox");
    default: return kt::haveTool("ffmpeg");
    }
}

bool encode(const Audio& audio, Encoder e, const QString& path)
{
    if (e == Encoder::Wav16 || e == Encoder::WavFloat)
        return kt::writeTestWav(path, audio.data, audio.rate, audio.channels, e == Encoder::WavFloat);
    // Named after the target, so encodes to different targets do not share an intermediate file.
    const QString source = path + ".src.wav";
    if (!kt::writeTestWav(source, audio.data, audio.rate, audio.channels, false))
        return false;
    // With -y ffmpeg overwrites an old target instead of asking; -map_metadata -1 keeps the
    // source's global tags out of the result.
    const QStringList ff = {"-hide_banner", "-loglevel", "error", "-y", "-i", source, "-map_metadata", "-1"};
    QString program = "ffmpeg";
    QStringList args;
    switch (e) {
    case Encoder::Mp3Lame: program = "lame"; args = {"--quiet", "-b", "192", source, path}; break;
    case Encoder::Mp3Shine: args = ff + QStringList{"-c:a", "libshine", "-b:a", "192k", "-f", "mp3", path}; break;
    case Encoder::OggVorbis: args = ff + QStringList{"-c:a", "libvorbis", "-q:a", "5", path}; break;
    case Encoder::OggEnc: program = "oggenc"; args = {"--quiet", "-q", "5", "-o", path, source}; break;
    case Encoder::M4aAac: args = ff + QStringList{"-c:a", "aac", "-b:a", "192k", path}; break;
    case Encoder::AacAdts: args = ff + QStringList{"-c:a", "aac", "-b:a", "192k", "-f", "adts", path}; break;
    case Encoder::Wma2: args = ff + QStringList{"-c:a", "wmav2", "-b:a", "192k", path}; break;
    case Encoder::Wma1: args = ff + QStringList{"-c:a", "wmav1", "-b:a", "192k", path}; break;
    case Encoder::AiffFfmpeg: args = ff + QStringList{"-c:a", "pcm_s16be", path}; break;
    case Encoder::AiffSox: program = "sox"; args = {source, "-t", "aiff", path}; break;
    default: return false;
    }
    const int rc = kt::runTool(program, args, 120000);
    // Removed whether or not the program succeeded, so that only the target is left in the folder.
    QFile::remove(source);
    return rc == 0 && QFile::exists(path);
}

QString Files::make(const Audio& audio, Encoder e, const QString& name) const
{
    const QString p = path(name + "." + suffixOf(e));
    return encode(audio, e, p) ? p : QString();
}

WhenLeaving::WhenLeaving(dj::dbase::QueueWorker& worker, std::function<void()> owner) : m_owner(std::move(owner))
{
    // The hook holds a pointer to this object, which must therefore outlive the worker's departure
    // from its queue.
    worker.setLeftQueueHook([this] {
        // exchange() returns the old value, so only the first departure runs the owner; if the
        // owner restarts the worker, later departures pass straight through.
        if (m_once.exchange(true))
            return;
        m_thread = std::thread([this] {
            m_owner();
            m_done = true;
        });
        // An owner that waits for the worker to end cannot return before it: the hold is
        // bounded.
        QElapsedTimer clock;
        clock.start();
        while (!m_done && clock.elapsed() < 300)
            QThread::msleep(1);
    });
}

// Destroying a std::thread that is still joinable ends the program. Joining also makes sure the
// owner has finished with whatever it captured.
WhenLeaving::~WhenLeaving()
{
    if (m_thread.joinable())
        m_thread.join();
}

double nearest(const std::vector<double>& times, double t)
{
    // An empty list returns 1e9, so a check against a tolerance fails instead of passing for lack
    // of data.
    double best = 1e9;
    for (double x : times)
        best = std::min(best, std::fabs(x - t));
    return best;
}

} // namespace at

namespace at {

// The lambdas run in the emitting thread and hold a pointer to this object, so it must stay alive
// as long as the thread can send. The lock covers tests that read while signals arrive. Each
// signal adds one entry to both `channels` and `order`, so the same index in both means the same
// signal.
void Collected::attach(dj::audio::BassDetectBPMThread& thread)
{
    using T = dj::audio::BassDetectBPMThread;
    QObject::connect(&thread, &T::bpm_results, [this](dj::AUDIOEnum, int ch, QVariant v) {
        std::lock_guard<std::mutex> lock(mutex);
        bpm.push_back(v.value<dj::AUDIOBPMResults>());
        channels.push_back(ch);
        order.push_back("bpm");
    });
    QObject::connect(&thread, &T::beats_results, [this](dj::AUDIOEnum, int ch, QVariant v) {
        std::lock_guard<std::mutex> lock(mutex);
        beats.push_back(v.value<dj::AUDIOBPMResults>());
        channels.push_back(ch);
        order.push_back("beats");
    });
    QObject::connect(&thread, &T::key_results, [this](dj::AUDIOEnum, int ch, QVariant v) {
        std::lock_guard<std::mutex> lock(mutex);
        keys.push_back(v.value<dj::AUDIOKeyResults>());
        channels.push_back(ch);
        order.push_back("key");
    });
    QObject::connect(&thread, &T::analyze_message, [this](dj::AUDIOEnum p, int ch, QVariant v) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto d = v.value<dj::AudioAnalyzeData>();
        messages.push_back({p, ch, d});
        channels.push_back(ch);
        // Kind 1 is progress and 2 is finished; every other kind is recorded as an error.
        order.push_back(d.kind == 1 ? "progress" : d.kind == 2 ? "finished" : "error");
    });
}

std::vector<Collected::Message> Collected::messagesOfKind(int kind)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Message> out;
    for (const Message& m : messages)
        if (m.data.kind == kind)
            out.push_back(m);
    return out;
}

// Returns a copy, so the caller can walk it without holding the lock.
std::vector<Collected::Message> Collected::all()
{
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
}

Analysis analyzeFile(const QString& path, float hint, int channel)
{
    dj::stAnalyzeTracksPriority request;
    request.path = path;
    request.priority = dj::enPriorityHigh;
    request.channel = channel;
    request.bpm = hint;
    dj::audio::BassDetectBPMThread thread({request});
    Collected c;
    // Must come before the start, or early signals would be missed.
    c.attach(thread);
    thread.startForWork(QThread::LowestPriority);
    thread.wait(180000);
    Analysis a;
    for (const Collected::Message& m : c.all()) {
        if (m.data.kind == 1)
            a.progress.push_back(m.data);
        // A finished message without a path does not count as finished and leaves `closing` alone.
        if (m.data.kind == 2 && !m.data.path.isEmpty()) {
            a.finished = true;
            a.closing = m.data;
        }
        if (m.data.kind == 3) {
            a.error = true;
            // Shares `closing` with the finished message, so it holds whichever of the two came
            // last.
            a.closing = m.data;
        }
    }
    if (!c.bpm.empty()) {
        a.haveBpm = true;
        // If several results were sent, the last one wins.
        a.bpm = c.bpm.back();
    }
    if (!c.keys.empty()) {
        a.haveKey = true;
        a.key = c.keys.back();
    }
    return a;
}

} // namespace at
