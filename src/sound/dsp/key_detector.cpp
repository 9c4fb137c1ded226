#include "sound/dsp/key_detector.h"

#include "sound/dsp/kit.h"

#include <dsp/keydetection/GetKeyMode.h>
#include <dsp/transforms/FFT.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace snd::dsp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTuningFft = 8192;
// The key is measured on a chromagram tuned to the music: the first seconds are held back
// until the tuning is known, then the chromagram starts at that tuning.
constexpr double kTuningLeadSeconds = 30.0;
// Below this agreement of the spectral peaks (resultant over total weight) the tuning is
// too uncertain to move the chromagram, which then keeps the 440 Hz grid.
constexpr double kTuningAgreement = 0.25;

const char* const kNamesFromA[12] = {"A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab"};

} // namespace

struct KeyDetector::Impl {
    float rate = 44100.f;
    int ch = 2;
    std::unique_ptr<GetKeyMode> keyMode;
    unsigned block = 0, hop = 0;
    std::vector<double> pending;
    size_t pendingStart = 0;
    int blocks = 0;
    double strengths[24] = {};  // summed over blocks, the library's order (C.., minor C..)
    std::vector<double> chroma; // summed over blocks, the library's bins (from C)

    // Tuning: a magnitude-weighted circular mean of the deviation of spectral peaks
    // from the 440 Hz equal-tempered grid.
    std::unique_ptr<FFTReal> fft;
    std::vector<double> window, frame, re, im;
    std::vector<double> tunePending;
    double tuneC = 0, tuneS = 0, tuneW = 0;
    std::vector<double> lead; // the signal held back until the chromagram is made
    size_t leadFrames = 0;

    // The deviation of the music's tuning from 440 Hz in cents, 0 when unknown.
    double tuningCents() const
    {
        if (tuneW <= 0 || (tuneC == 0 && tuneS == 0))
            return 0.0;
        return std::atan2(tuneS, tuneC) * 100.0 / (2 * kPi);
    }

    // Makes the chromagram at the measured tuning and feeds it what was held back.
    void startKeyMode()
    {
        if (keyMode)
            return;
        const double agreement = tuneW > 0 ? std::hypot(tuneC, tuneS) / tuneW : 0.0;
        const double cents = agreement >= kTuningAgreement ? tuningCents() : 0.0;
        const float tuning = float(440.0 * std::pow(2.0, cents / 1200.0));
        keyMode = std::make_unique<GetKeyMode>(int(std::lround(rate)), tuning, 10.0, 10.0);
        block = keyMode->getBlockSize();
        hop = std::max(1u, keyMode->getHopSize());
        chroma.assign(keyMode->getChromaSize(), 0.0);
        pending.insert(pending.end(), lead.begin(), lead.end());
        lead.clear();
        lead.shrink_to_fit();
        keyBlocks();
    }

    void keyBlocks()
    {
        while (pending.size() - pendingStart >= block) {
            keyMode->process(pending.data() + pendingStart);
            const double* s = keyMode->getKeyStrengths();
            for (int k = 0; k < 24; ++k)
                strengths[k] += s[k];
            const double* c = keyMode->getChroma();
            for (size_t k = 0; k < chroma.size(); ++k)
                chroma[k] += c[k];
            ++blocks;
            pendingStart += hop;
        }
        if (pendingStart >= block * 4u) {
            pending.erase(pending.begin(), pending.begin() + long(pendingStart));
            pendingStart = 0;
        }
    }

    void tuningFrames()
    {
        while (tunePending.size() >= size_t(kTuningFft)) {
            for (int i = 0; i < kTuningFft; ++i)
                frame[size_t(i)] = tunePending[size_t(i)] * window[size_t(i)];
            tunePending.erase(tunePending.begin(), tunePending.begin() + kTuningFft);
            fft->forward(frame.data(), re.data(), im.data());
            const int bins = kTuningFft / 2;
            std::vector<double> mag(static_cast<size_t>(bins));
            double top = 0;
            for (int k = 0; k < bins; ++k) {
                mag[size_t(k)] = std::sqrt(re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)]);
                top = std::max(top, mag[size_t(k)]);
            }
            if (top <= 1e-9)
                continue;
            const double binHz = rate / kTuningFft;
            const int lo = std::max(2, int(150.0 / binHz)), hi = std::min(bins - 2, int(5000.0 / binHz));
            for (int k = lo; k <= hi; ++k) {
                const double m = mag[size_t(k)];
                if (m < top * 0.05 || m <= mag[size_t(k - 1)] || m < mag[size_t(k + 1)])
                    continue;
                // parabolic interpolation on the log magnitude
                const double a = std::log(mag[size_t(k - 1)] + 1e-12), b = std::log(m + 1e-12),
                             c = std::log(mag[size_t(k + 1)] + 1e-12);
                const double den = a - 2 * b + c;
                const double off = den != 0 ? 0.5 * (a - c) / den : 0.0;
                const double f = (k + std::clamp(off, -0.5, 0.5)) * binHz;
                const double cents = 1200.0 * std::log2(f / 440.0);
                const double dev = cents - 100.0 * std::round(cents / 100.0);
                const double ang = 2 * kPi * dev / 100.0;
                tuneC += m * std::cos(ang);
                tuneS += m * std::sin(ang);
                tuneW += m;
            }
        }
    }
};

KeyDetector::KeyDetector(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
KeyDetector::~KeyDetector() = default;

int KeyDetector::create(std::unique_ptr<KeyDetector>& out, float sampleRate, int channels, float, bool)
{
    out.reset();
    if (!(sampleRate >= 8000.f) || !std::isfinite(sampleRate) || channels < 1)
        return Refused;
    auto p = std::make_unique<Impl>();
    p->rate = sampleRate;
    p->ch = channels;
    p->leadFrames = size_t(kTuningLeadSeconds * sampleRate);
    p->lead.reserve(p->leadFrames);
    p->fft = std::make_unique<FFTReal>(kTuningFft);
    p->window.resize(kTuningFft);
    for (int i = 0; i < kTuningFft; ++i)
        p->window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * kPi * i / kTuningFft);
    p->frame.resize(kTuningFft);
    p->re.resize(kTuningFft);
    p->im.resize(kTuningFft);
    out.reset(new KeyDetector(std::move(p)));
    return Ok;
}

int KeyDetector::process(const float* const* channels, int frames)
{
    if (frames < 0 || (frames > 0 && !channels))
        return Refused;
    for (int c = 0; c < d->ch && frames > 0; ++c)
        if (!channels[c])
            return Refused;
    const double scale = 1.0 / d->ch;
    for (int i = 0; i < frames; ++i) {
        double s = 0;
        for (int c = 0; c < d->ch; ++c)
            s += channels[c][i];
        s *= scale;
        if (d->keyMode)
            d->pending.push_back(s);
        else
            d->lead.push_back(s);
        d->tunePending.push_back(s);
    }
    d->tuningFrames();
    if (!d->keyMode && d->lead.size() >= d->leadFrames)
        d->startKeyMode();
    else if (d->keyMode)
        d->keyBlocks();
    return Ok;
}

int KeyDetector::overallResults(Result& out, float pitchClasses[12], float keyStrengths[24]) const
{
    out = Result{};
    if (pitchClasses)
        std::fill(pitchClasses, pitchClasses + 12, 0.f);
    if (keyStrengths)
        std::fill(keyStrengths, keyStrengths + 24, 0.f);

    // Tuning, whatever the key.
    if (d->tuneC != 0 || d->tuneS != 0)
        out.tuningHz = float(440.0 * std::pow(2.0, d->tuningCents() / 1200.0));
    // A track shorter than the held-back lead gets its chromagram now.
    d->startKeyMode();
    if (d->blocks == 0)
        return Refused;

    // The library's strengths run from C (majors, then minors); ours from A.
    double total = 0, best = -1e300;
    int bestLib = -1;
    for (int k = 0; k < 24; ++k) {
        total += std::max(0.0, d->strengths[k]);
        if (d->strengths[k] > best) {
            best = d->strengths[k];
            bestLib = k;
        }
    }
    auto fromA = [](int libIndex) {
        const int root = libIndex % 12; // from C
        return (root + 3) % 12 + (libIndex >= 12 ? 12 : 0);
    };
    if (keyStrengths) {
        const double norm = d->blocks > 0 ? 1.0 / d->blocks : 0.0;
        for (int k = 0; k < 24; ++k)
            keyStrengths[fromA(k)] = float(d->strengths[k] * norm);
    }
    if (pitchClasses && !d->chroma.empty()) {
        // `per` bins per semitone, the first `per` of them for C
        const int per = std::max(1, int(d->chroma.size()) / 12);
        double sum[12] = {};
        double top = 0;
        for (int pc = 0; pc < 12; ++pc) {
            for (int j = 0; j < per; ++j)
                sum[pc] += d->chroma[size_t(pc * per + j) % d->chroma.size()];
            top = std::max(top, sum[pc]);
        }
        for (int pc = 0; pc < 12; ++pc)
            pitchClasses[(pc + 3) % 12] = top > 0 ? float(sum[pc] / top) : 0.f;
    }
    if (bestLib < 0 || !(best > 0))
        return Refused;
    out.key = fromA(bestLib);
    out.name = keyName(out.key);
    out.score = total > 0 ? float(best / total) : 0.f;
    return Ok;
}

std::string KeyDetector::keyName(int key)
{
    if (key < 0 || key > 23)
        return {};
    return std::string(kNamesFromA[key % 12]) + (key >= 12 ? " minor" : " major");
}

} // namespace snd::dsp
