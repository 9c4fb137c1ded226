#include "sound/dsp/beat_tracker.h"

#include "sound/dsp/beat_tracker_octave.h"
#include "sound/dsp/kit.h"

#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace snd::dsp {

namespace {

// The kick band whose onsets help choose between a tempo and its double: two one-pole
// low-passes at 180 Hz, less what lies below 35 Hz (the input is half-wave rectified, so
// every hit leaves a slow swell of its own).
constexpr double kKickBandTopHz = 180.0;
constexpr double kKickBandFloorHz = 35.0;
constexpr double kPi = 3.14159265358979323846;

// Tempo hints taken: the tempi a period search of 128 onset steps covers, as far as a
// track's tags may claim them.
constexpr float kSlowestHintBpm = 40.f;
constexpr float kFastestHintBpm = 300.f;

constexpr int kDecimation = 16; // the downbeat finder works on a 16x decimated signal
constexpr int kBeatsPerBar = 4;

int nextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

struct BeatTracker::Impl {
    float rate = 44100.f; // the analysis rate: the input's, or a half or quarter of it
    int dec = 1;          // input frames per analysis frame
    double decSum = 0;
    int decCount = 0;
    int ch = 2;
    int step = 512;       // onset-curve step in frames (a multiple of the decimation)
    int frameLen = 1024;  // onset analysis window
    float hint = 0.f;
    bool finished = false;
    bool processed = false;

    std::unique_ptr<DetectionFunction> df;
    std::unique_ptr<DownBeat> downBeat;
    std::vector<double> pending; // mono frames not yet consumed by the framer
    size_t pendingStart = 0;
    std::vector<float> blockF;
    std::vector<double> curve; // the onset curve, one value per step

    // Results: [mode][i]
    std::vector<BeatMark> marks[2];
    float tempo[2] = {0.f, 0.f};
    int firstDown[2] = {-1, -1};
    int beatsPerBar = kBeatsPerBar;

    // How much the beats of the strongest phase of a bar of `bpb` beats change over
    // the mean change of all beats.
    static double contrast(const std::vector<double>& change, int bpb)
    {
        if (change.size() < size_t(bpb) * 4)
            return 0.0;
        double all = 0;
        for (double v : change)
            all += v;
        all /= double(change.size());
        if (all <= 0)
            return 0.0;
        double best = 0;
        for (int phase = 0; phase < bpb; ++phase) {
            double sum = 0;
            int n = 0;
            for (size_t i = size_t(phase); i < change.size(); i += size_t(bpb)) {
                sum += change[i];
                ++n;
            }
            best = std::max(best, n > 0 ? sum / n / all : 0.0);
        }
        return best;
    }

    // The phase of the bar whose beats carry clearly the strongest onsets (an accented
    // click, a louder kick with a crash on the one), or -1 when no phase stands out. Each
    // beat is weighed against the mean of its own bar, so level changes do not count.
    static int accentPhase(const std::vector<double>& d, const std::vector<double>& beats, int bpb)
    {
        const size_t n = beats.size();
        if (n < size_t(bpb) * 4 || d.empty())
            return -1;
        std::vector<double> s(n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            const long at = std::lround(beats[i]);
            for (long j = at - 1; j <= at + 1; ++j)
                if (j >= 0 && j < long(d.size()))
                    s[i] = std::max(s[i], d[size_t(j)]);
        }
        std::vector<double> ratio(size_t(bpb), 0.0);
        for (int p = 0; p < bpb; ++p) {
            double sum = 0;
            int bars = 0;
            for (size_t start = size_t(p); start + size_t(bpb) <= n; start += size_t(bpb)) {
                double mean = 0;
                for (int k = 0; k < bpb; ++k)
                    mean += s[start + size_t(k)];
                mean /= bpb;
                if (mean <= 0)
                    continue;
                sum += s[start] / mean;
                ++bars;
            }
            ratio[size_t(p)] = bars > 0 ? sum / bars : 0.0;
        }
        int best = 0;
        for (int p = 1; p < bpb; ++p)
            if (ratio[size_t(p)] > ratio[size_t(best)])
                best = p;
        double second = 0;
        for (int p = 0; p < bpb; ++p)
            if (p != best)
                second = std::max(second, ratio[size_t(p)]);
        return ratio[size_t(best)] >= 1.25 && ratio[size_t(best)] >= 1.15 * second ? best : -1;
    }

    void consumeFrames()
    {
        while (pending.size() - pendingStart >= size_t(frameLen)) {
            const double* frame = pending.data() + pendingStart;
            curve.push_back(df->processTimeDomain(frame));
            for (int i = 0; i < step; ++i)
                blockF[size_t(i)] = float(frame[i]);
            downBeat->pushAudioBlock(blockF.data());
            pendingStart += size_t(step);
        }
        if (pendingStart > 65536) {
            pending.erase(pending.begin(), pending.begin() + long(pendingStart));
            pendingStart = 0;
        }
    }

    // Frame of a beat given in onset-curve steps (after the two dropped values). The
    // offset puts the mark on the onset itself: measured on click tracks, the curve
    // peaks about one step after the window that first holds the onset.
    int64_t toFrame(double beat) const
    {
        return int64_t(std::llround(((beat + 2.0) * double(step) + double(frameLen) / 2.0 -
                                     double(step)) * double(dec)));
    }

    // Tempo of a list of beats (in onset-curve steps) from the median interval.
    double beatsBpm(const std::vector<double>& beats) const
    {
        const double steps = octave::medianInterval(beats);
        return steps > 0 ? 60.0 * rate / (steps * step) : 0.0;
    }

    // The kick band's onset curve beside the onset curve (`n` values, after the two
    // dropped): the rise of its level from one step to the next. It is taken from the
    // downbeat finder's decimated copy of the audio, a block of it per step, which holds
    // the band at a sixteenth of the cost.
    std::vector<double> kickOnsets(size_t n) const
    {
        std::vector<double> out(n, 0.0);
        size_t len = 0;
        const float* audio = downBeat->getBufferedAudio(len);
        const size_t per = size_t(step / kDecimation);
        if (!audio || per == 0)
            return out;
        const double decimatedRate = double(rate) / kDecimation;
        const double top = 1.0 - std::exp(-2.0 * kPi * kKickBandTopHz / decimatedRate);
        const double floor = 1.0 - std::exp(-2.0 * kPi * kKickBandFloorHz / decimatedRate);
        double low1 = 0, low2 = 0, slow = 0, previous = 0;
        for (size_t block = 0; block < n + 2 && (block + 1) * per <= len; ++block) {
            double energy = 0;
            for (size_t i = block * per; i < (block + 1) * per; ++i) {
                low1 += top * (double(audio[i]) - low1);
                low2 += top * (low1 - low2);
                slow += floor * (low2 - slow);
                energy += (low2 - slow) * (low2 - slow);
            }
            const double level = std::sqrt(energy);
            if (block >= 2)
                out[block - 2] = std::max(0.0, level - previous);
            previous = level;
        }
        return out;
    }

    int run()
    {
        if (curve.size() < 3)
            return Refused;
        std::vector<double> d(curve.begin() + 2, curve.end());
        // The period search needs room for its analysis window; too short a track has
        // no tempo to speak of.
        if (d.size() < 64)
            return Refused;
        // Silence (or a constant) has no onsets and no tempo; the tracker would still
        // lay out a grid at its default tempo.
        if (*std::max_element(d.begin(), d.end()) <= 1e-9)
            return Refused;
        std::vector<double> period(d.size(), 0.0), tempi;
        TempoTrackV2 tracker(rate, size_t(step));
        const bool constrained = hint > 0.f;
        tracker.calculateBeatPeriod(d, period, tempi, constrained ? double(hint) : 120.0, constrained);
        std::vector<double> beats;
        tracker.calculateBeats(d, period, beats);
        if (beats.size() < 2)
            return Refused;
        // Without a hint the period search leans towards 120 BPM and may settle on half
        // the tempo of fast music (a 174 BPM track read as 87) or, less often, on double
        // that of a slow groove; the onsets decide between the two, and the tracking runs
        // again at the tempo they choose.
        if (!constrained) {
            const double target = octave::choose(beatsBpm(beats), d, kickOnsets(d.size()), beats);
            if (target > 0) {
                std::vector<double> otherPeriod(d.size(), 0.0), otherTempi, otherBeats;
                TempoTrackV2 other(rate, size_t(step));
                other.calculateBeatPeriod(d, otherPeriod, otherTempi, target, true);
                other.calculateBeats(d, otherPeriod, otherBeats);
                if (otherBeats.size() >= 2 && std::fabs(beatsBpm(otherBeats) - target) <= 0.05 * target) {
                    beats.swap(otherBeats);
                    period.swap(otherPeriod);
                }
            }
        }

        double peak = 0;
        for (double v : d)
            peak = std::max(peak, v);

        // Dynamic: the tracked beats.
        auto& dyn = marks[Dynamic];
        dyn.clear();
        std::vector<double> intervals;
        for (size_t i = 0; i < beats.size(); ++i) {
            BeatMark m;
            m.frame = toFrame(beats[i]);
            size_t idx = std::min(d.size() - 1, size_t(std::max(0.0, std::floor(beats[i]))));
            double bp = period[idx];
            if (i + 1 < beats.size())
                intervals.push_back(beats[i + 1] - beats[i]);
            if (!(bp > 0) && !intervals.empty())
                bp = intervals.back();
            m.bpm = bp > 0 ? float(60.0 * rate / (bp * step)) : 0.f;
            m.strength = peak > 0 ? float(std::clamp(d[idx] / peak, 0.0, 1.0)) : 0.f;
            dyn.push_back(m);
        }
        // The overall tempo of the tracked beats: the mean of the intervals near the
        // median (beats sit on whole onset-curve steps, so a median alone is coarse).
        const double medianSteps = median(intervals);
        double sum = 0;
        int cnt = 0;
        for (double iv : intervals)
            if (std::fabs(iv - medianSteps) <= 0.25 * medianSteps) {
                sum += iv;
                ++cnt;
            }
        const double meanSteps = cnt > 0 ? sum / cnt : medianSteps;
        tempo[Dynamic] = meanSteps > 0 ? float(60.0 * rate / (meanSteps * step)) : 0.f;

        // Straight: one constant period fitted through the beats. Each beat is first
        // numbered from the interval to its predecessor (so that a missed or doubled
        // beat does not shift the count and a slightly wrong period does not add up),
        // then a least-squares line gives the origin and the period.
        auto& str = marks[Straight];
        str.clear();
        if (meanSteps > 0) {
            std::vector<double> num(beats.size(), 0.0);
            for (size_t i = 1; i < beats.size(); ++i)
                num[i] = num[i - 1] + std::max(1.0, std::round((beats[i] - beats[i - 1]) / meanSteps));
            double origin = beats[0], per = meanSteps;
            {
                double sn = 0, sb = 0, snn = 0, snb = 0;
                for (size_t i = 0; i < beats.size(); ++i) {
                    const double n = num[i], b = beats[i];
                    sn += n;
                    sb += b;
                    snn += n * n;
                    snb += n * b;
                }
                const double cnt = double(beats.size());
                const double den = cnt * snn - sn * sn;
                if (den > 0) {
                    per = (cnt * snb - sn * sb) / den;
                    origin = (sb - per * sn) / cnt;
                }
            }
            // Start the grid at the first beat at or after the start of the track.
            while (per > 0 && origin - per >= -2.0)
                origin -= per;
            const double last = beats.back();
            const float bpm = float(60.0 * rate / (per * step));
            for (double b = origin; per > 0 && b <= last + per * 0.5; b += per) {
                BeatMark m;
                m.frame = std::max<int64_t>(0, toFrame(b));
                m.bpm = bpm;
                size_t idx = std::min(d.size() - 1, size_t(std::max(0.0, std::round(b))));
                m.strength = peak > 0 ? float(std::clamp(d[idx] / peak, 0.0, 1.0)) : 0.f;
                str.push_back(m);
            }
            tempo[Straight] = bpm;
        }

        // Bars: the spectral change from one beat to the next is largest where a bar
        // begins. Measure it per beat, pick 3 or 4 beats per bar by how strongly one
        // phase stands out (3 only by a clear margin), then find the first downbeat on
        // the tracked beats and place it on the grid.
        size_t len = 0;
        const float* audio = downBeat->getBufferedAudio(len);
        std::vector<int> downs;
        beatsPerBar = kBeatsPerBar;
        if (audio && len > 0) {
            downBeat->setBeatsPerBar(kBeatsPerBar);
            downBeat->findDownBeats(audio, len, beats, downs);
            std::vector<double> change;
            downBeat->getBeatSD(change);
            // A few bars say little about the meter: below 32 beats it stays at 4.
            if (change.size() >= 32 && contrast(change, 3) > 1.15 * contrast(change, 4)) {
                beatsPerBar = 3;
                downs.clear();
                downBeat->setBeatsPerBar(3);
                downBeat->findDownBeats(audio, len, beats, downs);
            }
        }
        firstDown[Dynamic] = downs.empty() ? -1 : downs.front() % beatsPerBar;
        const int accent = accentPhase(d, beats, beatsPerBar);
        if (accent >= 0)
            firstDown[Dynamic] = accent;
        firstDown[Straight] = -1;
        if (firstDown[Dynamic] >= 0 && !str.empty()) {
            const int64_t at = dyn[size_t(firstDown[Dynamic])].frame;
            size_t best = 0;
            for (size_t i = 1; i < str.size(); ++i)
                if (std::llabs(str[i].frame - at) < std::llabs(str[best].frame - at))
                    best = i;
            firstDown[Straight] = int(best % size_t(beatsPerBar));
        }
        return Ok;
    }
};

BeatTracker::BeatTracker(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
BeatTracker::~BeatTracker() = default;

int BeatTracker::create(std::unique_ptr<BeatTracker>& out, float sampleRate, int channels, int, float)
{
    out.reset();
    if (!(sampleRate > 0.f) || !std::isfinite(sampleRate) || channels < 1)
        return Refused;
    auto p = std::make_unique<Impl>();
    // The tempo tracker is tuned for rates around 44.1 kHz (at 96 kHz it settles on
    // off-beats); higher rates are analysed at a half or a quarter.
    p->dec = sampleRate >= 176000.f ? 4 : sampleRate >= 88000.f ? 2 : 1;
    sampleRate /= float(p->dec);
    p->rate = sampleRate;
    p->ch = channels;
    // about 11.6 ms steps and 23 ms windows, as at 512 / 1024 frames at 44.1 kHz
    p->step = std::max(kDecimation, int(std::lround(sampleRate * 0.011609977 / kDecimation)) * kDecimation);
    p->frameLen = std::max(2 * p->step, nextPowerOfTwo(int(std::lround(sampleRate * 0.0232))));
    DFConfig cfg{};
    cfg.stepSize = unsigned(p->step);
    cfg.frameLength = unsigned(p->frameLen);
    cfg.DFType = DF_COMPLEXSD;
    cfg.dbRise = 3.0;
    cfg.adaptiveWhitening = false;
    cfg.whiteningRelaxCoeff = -1;
    cfg.whiteningFloor = -1;
    p->df = std::make_unique<DetectionFunction>(cfg);
    p->downBeat = std::make_unique<DownBeat>(sampleRate, size_t(kDecimation), size_t(p->step));
    p->blockF.resize(size_t(p->step));
    out.reset(new BeatTracker(std::move(p)));
    return Ok;
}

void BeatTracker::setBeatMusicOpt(bool) {}

void BeatTracker::setInitialBpmEstimate(float bpm)
{
    // A hint comes from a tag: one outside the tempi the period search covers is none.
    d->hint = bpm >= kSlowestHintBpm && bpm <= kFastestHintBpm ? bpm : 0.f;
}

int BeatTracker::preAnalysis(const float* const* channels, int frames)
{
    if (d->finished || frames < 0 || (frames > 0 && !channels))
        return Refused;
    for (int c = 0; c < d->ch && frames > 0; ++c)
        if (!channels[c])
            return Refused;
    const double scale = 1.0 / d->ch;
    for (int i = 0; i < frames; ++i) {
        double s = 0;
        for (int c = 0; c < d->ch; ++c)
            s += channels[c][i];
        d->decSum += s * scale;
        if (++d->decCount == d->dec) {
            d->pending.push_back(d->decSum / d->dec);
            d->decSum = 0;
            d->decCount = 0;
        }
    }
    d->consumeFrames();
    return Ok;
}

void BeatTracker::finishPreAnalysis(bool)
{
    if (d->finished)
        return;
    // Zero-pad so that the last frames fed fall into a window.
    d->pending.insert(d->pending.end(), size_t(d->frameLen), 0.0);
    d->consumeFrames();
    d->finished = true;
}

int BeatTracker::process()
{
    if (!d->finished)
        return Refused;
    int r = d->run();
    d->processed = r == Ok;
    return r;
}

static int modeIndex(int mode) { return mode == BeatTracker::Straight ? 1 : 0; }

float BeatTracker::overallTempo(int mode) const { return d->processed ? d->tempo[modeIndex(mode)] : 0.f; }

int BeatTracker::numBeatMarks(int mode) const
{
    return d->processed ? int(d->marks[modeIndex(mode)].size()) : 0;
}

int BeatTracker::beatMark(BeatMark& out, int index, int mode) const
{
    const auto& v = d->marks[modeIndex(mode)];
    if (!d->processed || index < 0 || size_t(index) >= v.size())
        return Refused;
    out = v[size_t(index)];
    return Ok;
}

int BeatTracker::timeSignature(int) const { return d->processed ? d->beatsPerBar : kBeatsPerBar; }

int BeatTracker::firstDownBeatEstimate(int, int mode) const
{
    return d->processed ? d->firstDown[modeIndex(mode)] : -1;
}

} // namespace snd::dsp
