// Transport, positions, and the deck's loudness on the outputs.

#include "audio/deck/BassStream.h"

#include "app/trace.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/sampler/RecordingCircularBuffer.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
const QString kFile = QStringLiteral("BassStream.cpp");
constexpr int kSeekIntervalMs = 200;
} // namespace

bool BassStream::play()
{
    if (!m_proxy.getScratcher())
        return false;
    if (!m_deviceEnabled)
        return true;
    keepNoticing();
    m_proxy.play();
    setCueing(false);
    setSmartCueing(false);
    emitProperty(AUDIO_play, 0);
    return true;
}

bool BassStream::pause()
{
    if (!m_proxy.getScratcher())
        return false;
    m_proxy.pause();
    emitProperty(AUDIO_pause, 0);
    return true;
}

bool BassStream::stop()
{
    if (!m_proxy.getScratcher())
        return false;
    pause();
    m_proxy.pause();
    setBytesPosition(0, false);
    emitProperty(AUDIO_stop, 0);
    return true;
}

bool BassStream::restart()
{
    if (!stop())
        return false;
    return play();
}

void BassStream::plugToMixer(int)
{
    m_arranger.plugToMixer(1);
    CreateSplitters(m_deckMixer, m_outputMixers ? *m_outputMixers : QVector<AudioMixer*>(),
                    AudioElementType(m_deckNumber + 1));
    Deck* deck = this;
    deck->setVolume(deck->getVolume());
    PlaySplitters();
    if (m_resume)
        play();
    else
        pause();
}

void BassStream::unplugFromMixer(int)
{
    m_arranger.unplugFromMixer(1);
    m_resume = m_proxy.getScratcher() && m_proxy.isPlaying() ? 1 : 0;
    pause();
    DestroySplitters();
}

bool BassStream::setPlayReverse(int reverse)
{
    if (!m_proxy.getScratcher())
        return false;
    m_proxy.setReverse(reverse != 0);
    emitProperty(AUDIO_reverse, reverse != 0 ? 1 : 0);
    return true;
}

bool BassStream::isPlayingReverse()
{
    return m_proxy.getScratcher() ? m_proxy.getReverse() : false;
}

long long BassStream::currentFrame()
{
    Scratcher* s = m_proxy.getScratcher();
    if (!s)
        return 0;
    const double pending = s->pendingSeek();
    if (pending >= 0 && !s->isScratching())
        return (long long)pending;
    return s->getPosition(false);
}

bool BassStream::setBytesPosition(quint64 frame, bool skipLoopCheck)
{
    if (!m_proxy.getScratcher())
        return true;
    m_proxy.setPosition((long long)frame);
    if (skipLoopCheck)
        return true;
    Scratcher* s = m_proxy.getScratcher();
    const bool hadLoop = s && s->loop();
    breakLoopIfSeekOutOfRange(double(currentFrame()) / rate());
    // Removing the loop re-reads the position through the loop (which maps a frame
    // before the loop onto its end); the seek that broke the loop still goes to `frame`.
    if (hadLoop && !s->loop())
        m_proxy.setPosition((long long)frame);
    return true;
}

quint64 BassStream::frameOfSeconds(double seconds)
{
    // Before the start (or not a number) the start, past the end the end: no value that
    // a frame count cannot hold is ever converted.
    const double f = rate() * seconds;
    if (!(f > 0))
        return 0;
    return quint64(std::min(f, double(std::max(0LL, m_proxy.getLengthInSamples()))));
}

bool BassStream::setSecPosition(double seconds, int skipLoopCheck)
{
    if (!m_proxy.getFileBuffer())
        return false;
    const quint64 frame = frameOfSeconds(seconds);
    setBytesPosition(frame, skipLoopCheck != 0);
    if (m_peaksThread)
        emit scan_peaks_thread_seek_send(std::min(seconds >= 0 ? seconds : 0.0, double(frame + 1) / rate()));
    return true;
}

bool BassStream::setPositionFromUIValue(dj::control_value value)
{
    const int u = int(value.number);
    if (m_deckMode == DECK_MODE_EXTERNAL) {
        if (!m_proxy.getFileBuffer() || !m_rollingBuffer)
            return false;
        const double p = UIValue2AudioValue(u, 0, 1);
        const long long bytes = m_rollingBuffer->getPseudoPlaybackPosition(p);
        setBytesPosition(quint64(std::max(0LL, bytes / 8)), false);
        return true;
    }
    const double length = m_proxy.getFileBuffer() ? m_proxy.getLengthInSeconds() : 0.0;
    const double s = UIValue2AudioValue(u, 0, length);
    if (m_proxy.getFileBuffer()) {
        setBytesPosition(frameOfSeconds(s), false);
        if (m_peaksThread)
            emit scan_peaks_thread_seek_send(s);
    }
    return true;
}

double BassStream::getSecPosition()
{
    if (!m_proxy.getScratcher())
        return 0;
    const double ratio = m_proxy.getStrechRatio();
    return double(currentFrame()) / rate() / (ratio != 0 ? ratio : 1.0);
}

double BassStream::getOriginalSecPosition()
{
    QMutexLocker lock(&m_scratcherMutex);
    if (!m_proxy.getScratcher())
        return 0;
    return double(currentFrame()) / rate();
}

bool BassStream::tryOriginalSecPosition(double& seconds)
{
    if (!m_scratcherMutex.tryLock())
        return false;
    seconds = m_proxy.getScratcher() ? double(currentFrame()) / rate() : 0.0;
    m_scratcherMutex.unlock();
    return true;
}

quint64 BassStream::getMixerBytesPosition(bool runningLoop)
{
    if (!m_proxy.getScratcher())
        return 0;
    return quint64(std::max(0LL, m_proxy.getPosition(runningLoop)));
}

quint64 BassStream::getBytesSize()
{
    return m_proxy.getFileBuffer() ? quint64(std::max(0LL, m_proxy.getLengthInSamples())) : 0;
}

int BassStream::getNumChannels()
{
    return m_proxy.getFileBuffer() ? m_proxy.getAudioChannelCount() : 0;
}

bool BassStream::isStereo() { return getNumChannels() == 2; }

void BassStream::seek_timer_start(double step)
{
    if (m_seekTimer)
        return;
    m_seekStep = step;
    m_seekTimer = new QTimer(this);
    connect(m_seekTimer, &QTimer::timeout, this, &BassStream::onTimer_seek);
    onTimer_seek();
    m_seekTimer->start(kSeekIntervalMs);
}

void BassStream::onTimer_seek()
{
    const double target = getOriginalSecPosition() + m_seekStep;
    const double length = m_proxy.getFileBuffer() ? m_proxy.getLengthInSeconds() : 0.0;
    if (target > length) {
        stop();
        return;
    }
    if (!m_proxy.getFileBuffer())
        return;
    if (target < 0) {
        setBytesPosition(0, false);
        if (m_peaksThread)
            emit scan_peaks_thread_seek_send(0.0);
        return;
    }
    setBytesPosition(frameOfSeconds(target), false);
    if (m_peaksThread)
        emit scan_peaks_thread_seek_send(target);
}

void BassStream::seek_timer_stop()
{
    if (!m_seekTimer)
        return;
    m_seekTimer->stop();
    delete m_seekTimer;
    m_seekTimer = nullptr;
}

// ---- volume and fade

float BassStream::getMasterDeckVolume() { return float(m_masterDeckVolume.value); }

float BassStream::getVolume() { return float(m_volume.value); }

float BassStream::getFade() { return m_fade; }

int BassStream::getRealVolume() { return int(GetDeckRealVolume() * 100.0f); }

bool BassStream::setVolume(float volume)
{
    const float v = std::clamp(volume, 0.0f, 100.0f);
    const float value = v / 100.0f * getFade() * getMasterDeckVolume();
    if (!SetVolumeSplitters(value, false)) {
        PrintBassError(QStringLiteral("setVolume"), kFile, __LINE__);
        return false;
    }
    m_volume.value = v;
    emitProperty(AUDIO_deck_volume, audio_prop_variant(m_volume, false, false));
    return true;
}

bool BassStream::applyFade(float fade)
{
    m_fade = fade;
    if (splitterCount() == 0)
        return false;
    const float value = getVolume() / 100.0f * std::clamp(fade, 0.0f, 1.0f) * getMasterDeckVolume();
    if (!SetVolumeSplitters(value, false)) {
        PrintBassError(QStringLiteral("applyFade"), kFile, __LINE__);
        return false;
    }
    return true;
}

bool BassStream::setMasterDeckVolume(float volume)
{
    const float m = std::clamp(volume, 0.0f, 1.0f);
    const float value = getFade() * m * getVolume() / 100.0f;
    const bool ok = SetVolumeSplitters(value, false);
    if (ok)
        m_masterDeckVolume.value = m;
    return ok;
}

quint32 BassStream::getLevel()
{
    const snd::Handle first = GetFirstSplitterHandle();
    if (!first)
        return 0;
    const uint32_t level = snd::channelLevel(first);
    return level == 0xFFFFFFFFu ? 0 : level;
}

void BassStream::receive_scratch_timed_out() { m_scratching = false; }

} // namespace dj::audio
