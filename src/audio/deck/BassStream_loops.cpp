// The deck's loop: its bounds, the fitting of the bounds to the beat grid, the breaking
// of a loop by a jump, the loop selection and the running-loop mode.
//
// The bounds live in m_loopState.interval, which the active scratcher reads on the mixing
// thread while the deck loops. Every write of the record takes its mutex; this thread is
// the record's only writer, so it reads the bounds without the mutex.

#include "audio/deck/BassStream.h"

#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"

#include <QDebug>
#include <QMutexLocker>

#include <cmath>

namespace dj::audio {

namespace {
constexpr unsigned long long kUnset = LoopInterval::kUnset;
constexpr double kShortestSelection = 1.0 / 32;
constexpr double kLongestSelection = 64;
} // namespace

bool BassStream::loopFrames(double seconds, unsigned long long& frames)
{
    const double f = rate() * seconds;
    // A frame count must be a real, non-negative number below the "not set" mark.
    if (!(f >= 0) || !(f < 9.0e18))
        return false;
    frames = static_cast<unsigned long long>(f);
    return true;
}

double BassStream::loopBoundSeconds(unsigned long long frames)
{
    if (frames == kUnset || !isTrackLoaded())
        return -1.0;
    return double(frames) / rate();
}

double BassStream::GetLoopLengthBeats() { return m_loopState.length.value; }

double BassStream::GetLoopStart() { return loopBoundSeconds(m_loopState.interval.start); }

double BassStream::GetLoopEnd() { return loopBoundSeconds(m_loopState.interval.end); }

double BassStream::GetLoopLengthSeconds()
{
    const unsigned long long start = m_loopState.interval.start, end = m_loopState.interval.end;
    if (start == kUnset || end == kUnset || !isTrackLoaded())
        return 0.0;
    return (double(end) - double(start)) / rate();
}

double BassStream::GetBeatInterval()
{
    const double bpm = getOriginalBPM();
    return bpm < 40 ? 1.5 : 60.0 / bpm;
}

bool BassStream::isLooping()
{
    Scratcher* s = m_proxy.getScratcher();
    return s && s->loop() == &m_loopState.interval;
}

bool BassStream::SetLoopStart(bool resize)
{
    const quint64 position = getMixerBytesPosition(false);
    {
        QMutexLocker lock(&m_loopState.interval.mutex);
        m_loopState.interval.start = position;
    }
    if (resize)
        resizeLoopToBeats();
    return true;
}

bool BassStream::SetLoopStart(double seconds, bool resize)
{
    unsigned long long frames = 0;
    if (!isTrackLoaded() || !loopFrames(seconds, frames))
        return false;
    {
        QMutexLocker lock(&m_loopState.interval.mutex);
        m_loopState.interval.start = frames;
    }
    if (resize)
        resizeLoopToBeats();
    return true;
}

bool BassStream::SetLoopEnd(bool resize)
{
    const quint64 position = getMixerBytesPosition(false);
    {
        QMutexLocker lock(&m_loopState.interval.mutex);
        m_loopState.interval.end = position;
        m_loopState.interval.easyLoop = m_loopState.easyMode;
    }
    if (resize)
        resizeLoopToBeats();
    if (!m_proxy.getScratcher())
        return false;
    return closeLoop();
}

bool BassStream::SetLoopEnd(double seconds, bool resize, bool autoLoop)
{
    unsigned long long frames = 0;
    if (!isTrackLoaded() || !m_proxy.getScratcher() || !loopFrames(seconds, frames))
        return false;
    {
        QMutexLocker lock(&m_loopState.interval.mutex);
        m_loopState.interval.end = frames;
        m_loopState.interval.easyLoop = autoLoop;
    }
    if (resize)
        resizeLoopToBeats();
    return closeLoop();
}

bool BassStream::closeLoop()
{
    // An unset start is the largest value, so an end "after" it does not exist.
    if (!(m_loopState.interval.end > m_loopState.interval.start))
        return false;
    m_proxy.setLoop(&m_loopState.interval);
    m_proxy.setFastBufferStart(m_loopState.interval.start);
    return true;
}

bool BassStream::setLoop(quint64 startFrame, quint64 endFrame)
{
    if (!m_proxy.getScratcher() || !(endFrame > startFrame) || endFrame == kUnset)
        return false;
    {
        QMutexLocker lock(&m_loopState.interval.mutex);
        m_loopState.interval.start = startFrame;
        m_loopState.interval.end = endFrame;
        m_loopState.interval.easyLoop = m_loopState.easyMode;
    }
    closeLoop();
    sendLoopInfo();
    return true;
}

bool BassStream::removeLoop()
{
    if (!m_proxy.getScratcher())
        return false;
    m_proxy.removeLoop();
    clearLoopBounds();
    return true;
}

void BassStream::clearLoopBounds()
{
    QMutexLocker lock(&m_loopState.interval.mutex);
    m_loopState.interval.start = kUnset;
    m_loopState.interval.end = kUnset;
    m_loopState.interval.easyLoop = false;
}

void BassStream::breakLoopIfSeekOutOfRange(double seconds)
{
    if (!isLooping())
        return;
    const double start = GetLoopStart();
    const double end = start + GetLoopLengthSeconds();
    const bool before = seconds < start && rate() * std::fabs(seconds - start) > 2.0;
    if (!before && !(seconds > end))
        return;
    m_proxy.removeLoop();
    clearLoopBounds();
    sendLoopInfo();
}

void BassStream::moveLoopSelection(dj::UIValueEnum kind)
{
    double& selection = m_loopState.selected;
    if (!(selection > 0))
        selection = kShortestSelection;
    // Only the bounds themselves stop a step.
    if (kind == dj::VALUE_decrement) {
        if (selection == kShortestSelection)
            return;
        selection /= 2;
    } else if (kind == dj::VALUE_increment) {
        if (selection == kLongestSelection)
            return;
        selection *= 2;
    }
    emitProperty(AUDIO_loop_selection, isLooping() ? 0.0 : selection);
}

void BassStream::setRunningLoopMode(bool on)
{
    if (isLooping())
        return;
    m_loopState.runningMode.store(on);
    emitProperty(AUDIO_running_loop_mode, on);
}

bool BassStream::SetLoopVolDSP(quint64, quint64)
{
    return true;
}

bool BassStream::RemoveLoopVolDSP()
{
    return true;
}

void BassStream::resizeLoopToBeats()
{
    const QVector<dj::BeatInfo>& beats = m_trackInfo.bpmResults.beats;
    if (!isTrackLoaded() || !m_loopState.easyMode || beats.isEmpty())
        return;
    const dj::BeatInfo& first = beats.first();
    if (first.bpm == 0) {
        qDebug() << "Could not resizeLoopToBeats() BPM is 0";
        return;
    }
    const double fileRate = rate();
    const double F = std::trunc(first.position * fileRate);
    const double B = std::trunc(60.0 / double(first.bpm) * fileRate);
    // A grid that does not advance (a beat shorter than a frame, or a negative tempo)
    // cannot place a bound.
    if (!(B > 0) || !(F >= 0))
        return;

    unsigned long long start = m_loopState.interval.start;
    unsigned long long end = m_loopState.interval.end;
    if (start != kUnset) {
        const double s = double(start);
        double fitted = F;
        if (s >= F) {
            const double n = std::trunc((s - F) / B + 0.5);
            fitted = F + n * B;
        }
        start = static_cast<unsigned long long>(fitted);
    }
    if (end != kUnset) {
        const double e = double(end);
        double fitted = F + B;
        if (e >= F) {
            const double n = std::trunc((e - F + B / 10) / B + 0.5);
            fitted = F + n * B;
        }
        // A loop is at least one beat long; an end before the start stays there.
        if (start != kUnset) {
            const double s = double(start);
            if (fitted >= s && fitted - s < B)
                fitted = s + B;
        }
        end = static_cast<unsigned long long>(fitted);
    }
    {
        QMutexLocker lock(&m_loopState.interval.mutex);
        m_loopState.interval.start = start;
        m_loopState.interval.end = end;
    }
    if (isLooping() && start != kUnset)
        m_proxy.setFastBufferStart(start);
}

} // namespace dj::audio
