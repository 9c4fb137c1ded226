/*
 * Scans an audio file on its own thread and fills the waveform buffers it shares with its creator,
 * one entry per 10 ms. run decodes block by block until the file ends, the buffers are full or the
 * stop flag is set; only a scan that was not stopped sets m_done and emits peak_detected.
 */
#include "audio/standin_peaks_thread.h"

#include "app/bus/deck_reports.h"
#include "sound/core/sound.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dj::audio {

// The buffers must already hold 2 × blocks floats for the peaks and blocks entries each for means
// and colours; the copied pointers keep them alive during the scan.
BassDetectPeaksThread::BassDetectPeaksThread(QString path, int deck, QSharedPointer<float>& peaks,
                                             QSharedPointer<float>& means,
                                             QSharedPointer<unsigned int>& colours, int blocks,
                                             QObject* parent)
    : QThread(parent), m_path(std::move(path)), m_deck(deck), m_peaks(peaks), m_means(means),
      m_colours(colours), m_blocks(blocks)
{
}

BassDetectPeaksThread::~BassDetectPeaksThread()
{
    m_stop.store(true);
    wait();
}

void BassDetectPeaksThread::stop()
{
    m_stop.store(true);
    wait();
    qDebug() << "Peaks Thread " << this << "stopped";
    // Cleared only after the wait, so that run cannot miss the stop and the thread can be started
    // again.
    m_stop.store(false);
}

bool BassDetectPeaksThread::hasData()
{
    QMutexLocker lock(&m_mutex);
    return m_done;
}

void BassDetectPeaksThread::seek_recieved(double seconds)
{
    m_seek.store(seconds);
}

void BassDetectPeaksThread::run()
{
    const snd::Handle file = snd::openFile(m_path.toStdString(), true);
    if (!file)
        return;
    snd::ChannelInfo info;
    snd::channelInfo(file, info);
    const int channels = std::max(1, info.channels);
    // 44100 Hz gives 441 frames per block.
    const int frames = std::max(1, info.rate / 100);
    std::vector<float> block(size_t(frames) * size_t(channels));
    int index = 0;
    while (!m_stop.load() && index < m_blocks) {
        const int64_t got = snd::getData(file, block.data(), frames);
        if (got <= 0)
            break;
        float l = 0, r = 0;
        for (int64_t f = 0; f < got; ++f) {
            l = std::max(l, std::fabs(block[size_t(f * channels)]));
            // Mono uses its one channel for both sides; channels beyond the second are ignored.
            r = std::max(r, std::fabs(block[size_t(f * channels + (channels > 1 ? 1 : 0))]));
        }
        m_peaks.data()[2 * index] = l;
        m_peaks.data()[2 * index + 1] = r;
        m_means.data()[index] = (l + r) / 2;
        // A peak of 0.5 gives grey 127, colour 0xFF7F7F7F; peaks above 1.0 are capped at 255.
        const unsigned int grey = unsigned(std::min(255.0f, 255.0f * std::max(l, r)));
        m_colours.data()[index] = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
        ++index;
    }
    snd::freeChannel(file);
    if (m_stop.load())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_done = true;
    }
    AudioPeak peak;
    // Stays below total when the file ends before the buffers are full.
    peak.progress = index;
    peak.total = m_blocks;
    emit peak_detected(AUDIO_peak_detected, m_deck, QVariant::fromValue(peak));
}

} // namespace dj::audio
