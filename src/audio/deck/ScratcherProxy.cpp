/*
 * Passes a deck's controls to one of two scratchers, play or record, as the mode selects, and
 * reads position, rate and length back from the same pair of scratcher and buffer. Tempo, key and
 * pitch go to both, so they hold across a change of mode. With no scratcher or buffer set,
 * commands do nothing and queries give neutral values.
 */
#include "audio/deck/ScratcherProxy.h"

#include "audio/deck/Scratcher.h"
#include "audio/deck/BassCircularBuffer.h"

#include <QMutexLocker>

#include <algorithm>

namespace dj::audio {

ScratcherProxy::ScratcherProxy(QObject* parent) : QObject(parent) {}

void ScratcherProxy::SetPlayScratcher(Scratcher* scratcher, BassCircularBuffer* buffer)
{
    m_playScratcher = scratcher;
    m_playBuffer = buffer;
}

void ScratcherProxy::SetRecordScratcher(Scratcher* scratcher, BassCircularBuffer* buffer)
{
    m_recordScratcher = scratcher;
    m_recordBuffer = buffer;
}

// Only the choice changes: target speed, reverse, loop and position stay with the scratcher that
// had them.
void ScratcherProxy::setScratchMode(ScratchMode_enum mode)
{
    m_mode = mode;
}

Scratcher* ScratcherProxy::getScratcher() const
{
    return m_mode == ScratchMode_Record ? m_recordScratcher : m_playScratcher;
}

BassCircularBuffer* ScratcherProxy::getFileBuffer() const
{
    return m_mode == ScratchMode_Record ? m_recordBuffer : m_playBuffer;
}

// Tempo and pitch multiply: 1.25 and 0.8 give 1.0.
double ScratcherProxy::getStrechRatio() const
{
    Scratcher* s = getScratcher();
    return s ? s->tempo() * s->pitch() : 1.0;
}

bool ScratcherProxy::isScratching() const
{
    Scratcher* s = getScratcher();
    return s && s->isScratching();
}

// Tells what was asked for, not what sounds: a paused deck being scratched is not playing.
bool ScratcherProxy::isPlaying() const
{
    Scratcher* s = getScratcher();
    return s && s->targetSpeed() != 0.0;
}

// Stopped means paused at frame 0. A deck paused further on is neither playing nor stopped, and
// neither is one without a scratcher.
bool ScratcherProxy::isStopped() const
{
    Scratcher* s = getScratcher();
    return s && s->targetSpeed() == 0.0 && s->getPosition(false) == 0;
}

void ScratcherProxy::play()
{
    if (Scratcher* s = getScratcher())
        s->setTargetSpeed(1.0);
}

void ScratcherProxy::pause()
{
    if (Scratcher* s = getScratcher())
        s->setTargetSpeed(0.0);
}

void ScratcherProxy::setReverse(bool reverse)
{
    if (Scratcher* s = getScratcher())
        s->setReverse(reverse);
}

bool ScratcherProxy::getReverse() const
{
    Scratcher* s = getScratcher();
    return s && s->reverse();
}

long long ScratcherProxy::getPosition(bool logical) const
{
    Scratcher* s = getScratcher();
    return s ? s->getPosition(logical) : 0;
}

void ScratcherProxy::setPosition(long long frames)
{
    if (frames < 0)
        return;
    if (Scratcher* s = getScratcher())
        s->setPendingSeek(frames);
}

// Null drops the loop at once, without the carry-on that removeLoop arranges.
void ScratcherProxy::setLoop(LoopInterval* loop)
{
    if (Scratcher* s = getScratcher())
        s->setLoop(loop);
}

void ScratcherProxy::removeLoop()
{
    Scratcher* s = getScratcher();
    if (!s)
        return;
    if (s->runningLoopOn()) {
        // The track has run on under the loop: playback jumps to where it would be.
        const long long pos = s->getPosition(true);
        // The seek is posted before the loop goes, so a stream call that finds no loop already
        // finds the jump.
        if (pos >= 0)
            s->setPendingSeek(pos);
        s->setLoop(nullptr);
    } else {
        // Playback goes on from where it is heard, without a jump.
        s->leaveLoop();
    }
    // Done in both cases and only after the loop is gone, so that the next loop does not start
    // from this one's anchors.
    s->resetLoopAnchors();
}

void ScratcherProxy::setTempo(float ratio)
{
    for (Scratcher* s : {m_playScratcher, m_recordScratcher})
        if (s)
            s->setTempo(ratio);
}

void ScratcherProxy::setKey(double ratio)
{
    for (Scratcher* s : {m_playScratcher, m_recordScratcher})
        if (s)
            s->setKey(ratio);
}

void ScratcherProxy::setPitch(float factor)
{
    // Limits the factor to two either way: 2.5 becomes 2.0 and -3 becomes -2.
    const double p = std::clamp(double(factor), -2.0, 2.0);
    for (Scratcher* s : {m_playScratcher, m_recordScratcher})
        if (s)
            s->setPitch(p);
}

int ScratcherProxy::getAudioRate() const
{
    BassCircularBuffer* b = getFileBuffer();
    return b ? b->getSampleRate() : 44100;
}

int ScratcherProxy::getAudioChannelCount() const
{
    BassCircularBuffer* b = getFileBuffer();
    return b ? b->getChannels() : 2;
}

long long ScratcherProxy::getLengthInSamples() const
{
    BassCircularBuffer* b = getFileBuffer();
    return b ? b->getFileLength() : 0;
}

double ScratcherProxy::getLengthInSeconds() const
{
    return samples2Seconds(double(getLengthInSamples()));
}

// Counts frames, not single channel values: 441000 at 44100 is 10 seconds whatever the channel
// count.
double ScratcherProxy::samples2Seconds(double frames) const
{
    const int rate = getAudioRate();
    return rate > 0 ? frames / rate : 0.0;
}

// The cast cuts towards zero, so 0.99 of a frame gives 0 and a round trip through seconds may lose
// a frame.
long long ScratcherProxy::seconds2Samples(double seconds) const
{
    return static_cast<long long>(double(getAudioRate()) * seconds);
}

void ScratcherProxy::setFastBufferStart(unsigned long long frames)
{
    if (BassCircularBuffer* b = getFileBuffer())
        b->setFastBufferStart(frames);
}

QString ScratcherProxy::getFile() const
{
    BassCircularBuffer* b = getFileBuffer();
    return b ? b->sourcePath() : QString();
}

} // namespace dj::audio
