// MINIMAL STAND-IN of the deck's loops, to be replaced when they are built: a loop is
// one interval handed to the active scratcher.

#include "audio/deck/BassStream.h"

#include "audio/deck/Scratcher.h"
#include "audio/deck/basscircularbuffer.h"

#include <algorithm>
#include <cmath>

namespace dj::audio {

double BassStream::GetLoopStart()
{
    QMutexLocker lock(&m_loopLock);
    return m_looping ? double(m_loopStart) / rate() : -1.0;
}

double BassStream::GetLoopLengthSeconds()
{
    QMutexLocker lock(&m_loopLock);
    return m_looping ? double(m_loopEnd - m_loopStart) / rate() : 0.0;
}

double BassStream::GetLoopLengthBeats() { return m_loopLength.value; }

bool BassStream::setLoop(quint64 startFrame, quint64 endFrame)
{
    if (!m_proxy.getScratcher() || endFrame <= startFrame)
        return false;
    {
        QMutexLocker lock(&m_loopLock);
        m_looping = true;
        m_loopStart = qint64(startFrame);
        m_loopEnd = qint64(endFrame);
    }
    {
        QMutexLocker lock(&m_loopInterval.mutex);
        m_loopInterval.easyLoop = m_easyLoopMode;
        m_loopInterval.start = startFrame;
        m_loopInterval.end = endFrame;
    }
    m_proxy.setFastBufferStart(startFrame);
    m_proxy.setLoop(&m_loopInterval);
    sendLoopInfo();
    return true;
}

bool BassStream::removeLoop()
{
    if (!m_proxy.getScratcher())
        return false;
    m_proxy.removeLoop();
    QMutexLocker lock(&m_loopLock);
    m_looping = false;
    m_loopStart = -1;
    m_loopEnd = -1;
    return true;
}

void BassStream::breakLoopIfSeekOutOfRange(double seconds)
{
    Scratcher* s = m_proxy.getScratcher();
    if (!s || !s->loop())
        return;
    qint64 start, end;
    {
        QMutexLocker lock(&m_loopLock);
        if (!m_looping)
            return;
        start = m_loopStart;
        end = m_loopEnd;
    }
    const double frame = seconds * rate();
    if (frame < double(start) - 2.0 || frame > double(end)) {
        removeLoop();
        sendLoopInfo();
    }
}

} // namespace dj::audio
