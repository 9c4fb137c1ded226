// The deck's BPM: the track's own and the one it plays at, matching a target BPM,
// editing the track's BPM, the previous and next beat of a position, and tap tempo.

#include "audio/deck/BassStream.h"

#include "app/sysutils.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// Keeps the track's beat grid and the tempo played from it, both resting on
// m_trackInfo.bpmResults: its bpm gives the beat interval, and the first entry of its beats
// anchors the grid. Analysis results, manual edits and taps write there, and then refresh the beat
// info or report the change through emitProperty. Tap tempo runs from toggleBpmTapListen through
// bpmTap to onTapTimerTimeout, which places the first beat and hands the BPM to setEditBPM. Grid
// times are seconds of the track, while taps are timed with clockSeconds.
constexpr int kTapTimeoutMs = 2000;
} // namespace

// m_clock, when set, stands in for the system clock. bpmTap uses only differences between
// readings, so the zero point doesn't matter.
double BassStream::clockSeconds() const
{
    return m_clock ? m_clock() : Sys::GetSeconds();
}

double BassStream::getOriginalBPM()
{
    // The comparison is false for NaN too, so callers get 0 for a missing, negative or undefined
    // BPM and need to test only for > 0.
    const double bpm = m_trackInfo.bpmResults.bpm;
    return bpm > 0 ? bpm : 0.0;
}

double BassStream::getBPM()
{
    if (!m_proxy.getScratcher())
        return 0.0;
    return getOriginalBPM() * m_proxy.getStrechRatio();
}

bool BassStream::setBPM(double bpm)
{
    const double own = getOriginalBPM();
    // Without a BPM of its own the deck cannot be matched to another.
    if (own > 0) {
        // The pitch is a percentage of the track's own BPM: matching 126 on a 120 track gives (126
        // / 120 - 1) * 100 = 5.
        const double pitch = (bpm / own - 1.0) * 100.0;
        if (setPitch(float(pitch), true)) {
            // Passes on the BPM read back through the stretch ratio, not the one asked for.
            m_tempoProvider.setBPM(float(getBPM()));
            qDebug() << "BPM adjusted: " << getBPM();
            return true;
        }
    }
    qDebug() << "BPM adjusting failed: " << getBPM();
    return false;
}

bool BassStream::setEditBPM(double bpm)
{
    // Written as !(bpm > 0) so that NaN is refused as well; nothing has been changed at this
    // point.
    if (!(bpm > 0) || !std::isfinite(bpm))
        return false;
    m_trackInfo.bpm = float(bpm);
    emitProperty(AUDIO_media_info, QVariant::fromValue(static_cast<dj::AudioMediaInfo>(m_trackInfo)));
    m_trackInfo.bpmResults.bpm = bpm;
    recomputeBeatsList(0);
    updateBeatInfo();
    return true;
}

namespace {
// The first beat and the beat interval of a grid taken as constant (the first beat's
// BPM); false without one. A first beat without a BPM of its own (a track whose BPM is 0)
// gives an interval of 0: the first beat is then its only beat.
bool gridOf(const dj::AUDIOBPMResults& results, double& first, double& interval)
{
    if (results.beats.isEmpty())
        return false;
    first = results.beats.first().position;
    const double bpm = results.beats.first().bpm;
    interval = bpm > 0 && std::isfinite(bpm) ? 60.0 / bpm : 0.0;
    return true;
}
} // namespace

double BassStream::getPreviousBeat(double t)
{
    double first = 0, interval = 0;
    if (!gridOf(m_trackInfo.bpmResults, first, interval))
        return -1.0;
    if (t < first || !(interval > 0))
        return first;
    const double n = std::trunc((t - first) / interval);
    return first + n * interval;
}

double BassStream::getNextBeat(double t)
{
    double first = 0, interval = 0;
    if (!gridOf(m_trackInfo.bpmResults, first, interval))
        return -1.0;
    if (t < first)
        return first;
    // A loop with both bounds: its start is the next beat.
    const double loopStart = GetLoopStart();
    // Returned whatever t is, even if the loop start lies behind it, and tested before the
    // interval so that a grid of one beat honours the loop too.
    if (loopStart >= 0 && GetLoopLengthSeconds() != 0)
        return loopStart;
    if (!(interval > 0))
        return first;
    const double n = std::trunc((t - first) / interval);
    return first + (n + 1.0) * interval;
}

double BassStream::getNextBeat()
{
    return getNextBeat(getOriginalSecPosition());
}

// Lays an even grid from the given first beat to the end of the track. On refusal the existing
// beats stay untouched.
bool BassStream::rebuildBeatsFrom(double first)
{
    dj::AUDIOBPMResults& results = m_trackInfo.bpmResults;
    const double bpm = results.bpm;
    if (!(bpm > 0) || !std::isfinite(first))
        return false;
    const double interval = 60.0 / bpm;
    const double duration = m_trackInfo.length;
    results.beats.clear();
    // Each beat is computed from its index, so rounding errors do not add up. At 120 BPM from 0.3
    // in a 10 s track this gives 20 beats, the last at 9.8; kMaxBeats bounds the list when the
    // interval is tiny.
    for (long long i = 0; i < kMaxBeats; ++i) {
        const double p = first + double(i) * interval;
        if (!(p < duration))
            break;
        results.beats.append(dj::BeatInfo{p, float(bpm), 0});
    }
    updateBeatInfo();
    return true;
}

void BassStream::toggleBpmTapListen()
{
    m_pitchState.tap.listening = !m_pitchState.tap.listening;
    qDebug() << "Listening for BPM taps : " << (m_pitchState.tap.listening ? "true" : "false");
    // A time-out left from the previous listening must not end this one.
    if (m_pitchState.tap.timer)
        m_pitchState.tap.timer->stop();
    // The intervals must go back to 0, because bpmTap takes a zero slot as unused. firstPosition
    // needs no reset: the first tap writes it.
    if (m_pitchState.tap.listening) {
        m_pitchState.tap.started = false;
        m_pitchState.tap.previousTime = 0;
        m_pitchState.tap.lastTime = 0;
        m_pitchState.tap.bpm = 0;
        m_pitchState.tap.count = 0;
        m_pitchState.tap.intervals.fill(0.0);
    }
    emitProperty(AUDIO_bpm_tap_listening, m_pitchState.tap.listening);
}

void BassStream::bpmTap()
{
    if (!m_pitchState.tap.listening)
        return;
    if (!m_pitchState.tap.timer) {
        m_pitchState.tap.timer = new QTimer(this);
        m_pitchState.tap.timer->setInterval(kTapTimeoutMs);
        m_pitchState.tap.timer->setSingleShot(true);
        connect(m_pitchState.tap.timer, &QTimer::timeout, this, &BassStream::onTapTimerTimeout);
    }
    // Restarts the countdown at each tap, so listening ends 2 s after the last one. Taps 2 s or
    // more apart, 30 BPM and slower, therefore run into the time-out.
    m_pitchState.tap.timer->start();

    const double now = clockSeconds();
    // The first tap has no interval to measure; it only fixes the time and the track position that
    // onTapTimerTimeout later turns into the first beat.
    if (!m_pitchState.tap.started) {
        m_pitchState.tap.started = true;
        m_pitchState.tap.previousTime = m_pitchState.tap.lastTime = now;
        m_pitchState.tap.firstPosition = getOriginalSecPosition();
        return;
    }
    m_pitchState.tap.previousTime = m_pitchState.tap.lastTime;
    m_pitchState.tap.lastTime = now;
    // The array is a ring: once it is full, the newest interval overwrites the oldest, and the
    // average follows recent taps.
    m_pitchState.tap.intervals[size_t(m_pitchState.tap.count % int(m_pitchState.tap.intervals.size()))] = m_pitchState.tap.lastTime - m_pitchState.tap.previousTime;

    double sum = 0;
    int used = 0;
    for (double interval : m_pitchState.tap.intervals) {
        sum += interval;
        if (interval != 0)
            ++used;
    }
    // Averages the filled slots only: 0.50, 0.52 and 0.48 sum to 1.5 over 3, an average of 0.5 s
    // and so 120 BPM.
    if (used > 0 && sum > 0)
        m_pitchState.tap.bpm = 60.0 / (sum / used);

    ++m_pitchState.tap.count;
    // The count is of intervals, not taps, so 0 is reported until the third tap.
    emitProperty(AUDIO_tapped_bpm, m_pitchState.tap.count < 2 ? 0.0 : m_pitchState.tap.bpm);
}

// Listening ends here even when there are too few taps, in which case the track's grid is left
// alone.
void BassStream::onTapTimerTimeout()
{
    if (!m_pitchState.tap.listening)
        return;
    m_pitchState.tap.listening = false;
    emitProperty(AUDIO_bpm_tap_listening, false);
    if (m_pitchState.tap.count < 2 || !(m_pitchState.tap.bpm > 0))
        return;

    // The first tap, brought back by whole beats to within the first beat.
    const double beat = 60.0 / m_pitchState.tap.bpm;
    double first = m_pitchState.tap.firstPosition;
    // At 120 BPM a first tap at 1.3 s loses (ceil(2.6) - 1) * 0.5 = 1.0 and lands at 0.3. A tap on
    // a whole multiple, such as 1.0, lands at 0.5 rather than 0.
    if (first > beat)
        first -= (std::ceil(first / beat) - 1.0) * beat;

    dj::AUDIOBPMResults& results = m_trackInfo.bpmResults;
    results.bpmOffset = 0;
    results.beats.clear();
    if (isTrackLoaded())
        results.beats.append(dj::BeatInfo{first, float(m_pitchState.tap.bpm), 0});
    setEditBPM(m_pitchState.tap.bpm);
}

// Unlike setEditBPM, leaves m_trackInfo.bpm as it is and reports the BPM results instead of the
// media info.
void BassStream::updateOrigBPM(double bpm)
{
    if (!(bpm > 0) || !std::isfinite(bpm))
        return;
    m_trackInfo.bpmResults.bpm = bpm;
    emitProperty(AUDIO_bpm_results, QVariant::fromValue(m_trackInfo.bpmResults));
    recomputeBeatsList(0);
    updateBeatInfo();
}

void BassStream::sendBeats()
{
    const double bpm = m_trackInfo.bpmResults.bpm;
    if (!(m_trackInfo.bpm > 0) || !(bpm > 0))
        return;
    const double interval = 60.0 / bpm;
    const QVector<dj::BeatInfo>& beats = m_trackInfo.bpmResults.beats;
    // Folds the anchor into the first interval, above 0: at 120 BPM, 1.3 becomes 0.3, -0.2 becomes
    // 0.3 and 0 becomes 0.5.
    double p = std::fmod(beats.isEmpty() ? 0.0 : beats.first().position, interval);
    if (p <= 0)
        p += interval;
    const double length = getOriginalLength();
    m_beatPositions.clear();
    for (long long i = 0;; ++i) {
        const double beat = p + double(i) * interval;
        if (beat > length)
            break;
        m_beatPositions.append(beat);
    }
    emitProperty(AUDIO_beats, QVariant::fromValue(m_beatPositions));
}

void BassStream::bpm_results_received(dj::AUDIOEnum, int, QVariant value)
{
    m_trackInfo.bpmResults = value.value<dj::AUDIOBPMResults>();
    const double bpm = m_trackInfo.bpmResults.bpm;
    // Compared as a float because that is how the BPM is stored: 128.1 as a double differs from
    // its float form, and a repeated result would be reported as a change.
    if (bpm > 0 && float(bpm) != m_trackInfo.bpm) {
        m_trackInfo.bpm = float(bpm);
        emitProperty(AUDIO_media_info, QVariant::fromValue(static_cast<dj::AudioMediaInfo>(m_trackInfo)));
        emitProperty(AUDIO_bpm_results, QVariant::fromValue(m_trackInfo.bpmResults));
    }
}

void BassStream::beats_results_received(dj::AUDIOEnum, int, QVariant value)
{
    m_trackInfo.bpmResults = value.value<dj::AUDIOBPMResults>();
    const QVector<dj::BeatInfo>& beats = m_trackInfo.bpmResults.beats;
    // The results are already replaced here, but an empty beat list leaves m_beatPositions as it
    // was and reports nothing.
    if (beats.isEmpty())
        return;
    m_beatPositions.clear();
    for (const dj::BeatInfo& b : beats)
        m_beatPositions.append(b.position);
    updateBeatInfo();
    emitProperty(AUDIO_beats, QVariant::fromValue(m_beatPositions));
    emitProperty(AUDIO_bpm_results, QVariant::fromValue(m_trackInfo.bpmResults));
}

void BassStream::key_results_received(dj::AUDIOEnum, int, QVariant value)
{
    const dj::AUDIOKeyResults results = value.value<dj::AUDIOKeyResults>();
    m_trackInfo.keyResults.key = results.key;
    m_trackInfo.keyResults.score = results.score;
    m_trackInfo.keyResults.tuning = results.tuning;
    emitProperty(AUDIO_key_results, QVariant::fromValue(results));
}

} // namespace dj::audio
