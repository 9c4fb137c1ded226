/*
 * Works out peaks and colours for 10 ms blocks on a thread of its own. run() chooses between
 * scan(), which decodes the file, and resend(), which reuses the stored peaks once m_complete is
 * set. Both take a private copy of the shared colour ramp, then pass blocks through blockColour()
 * and addEntry(), and sendBatch() reports the collected entries through peak_detected. A run in
 * progress is steered through the atomics m_stop, m_seek and m_seekSeconds, which its loop polls.
 * stop() and the destructor set the flag and then wait, so nothing the run uses is released under
 * it.
 */
#include "audio/BassDetectPeaksThread.h"

#include "sound/decode/decoder.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <memory>

namespace dj::audio {

namespace {

// 0.01 s in single precision, as the block count has always been computed with it.
constexpr double kBlockSeconds = double(0.01f);
// The scan pauses 1 ms after every tenth block, so that it never competes with playback.
constexpr int kBlocksPerPause = 10;

// The ramp is shared by all instances, and its colours may be changed while scans run, so colours
// and count are read and written together under this mutex.
QMutex rampMutex;
BassDetectPeaksThread::Ramp rampColours = {0xFFD00000u, 0xFFDCFF00u};
int rampCount = 2;

} // namespace

BassDetectPeaksThread::BassDetectPeaksThread(QString path, int channel, QSharedPointer<float>& peakBuffer,
                                             QSharedPointer<float>& midBuffer,
                                             QSharedPointer<unsigned int>& colourBuffer, int capacity)
    : m_path(std::move(path)), m_channel(channel), m_peaks(peakBuffer), m_mids(midBuffer),
      m_colours(colourBuffer), m_capacity(capacity)
{
}

BassDetectPeaksThread::~BassDetectPeaksThread()
{
    // The flag has to be set before the wait, or the wait would last until the whole file is
    // scanned. Destroying a QThread that is still running is a fatal error in Qt.
    m_stop.store(true);
    wait();
}

void BassDetectPeaksThread::stop()
{
    // A stop asked for before the run has begun holds for that run: the flag is cleared
    // only once a run has ended (here, and at the end of the run), for the next start.
    m_stop.store(true);
    wait();
    {
        // The run has ended by now, so the changes of a partial scan can go. Those of a complete
        // scan stay, because resend() needs them to recolour.
        QMutexLocker lock(&m_mutex);
        if (!m_complete)
            std::vector<float>().swap(m_change);
    }
    m_stop.store(false);
    qDebug() << "Peaks Thread " << this << "stopped!";
}

bool BassDetectPeaksThread::hasData()
{
    QMutexLocker lock(&m_mutex);
    return m_complete;
}

void BassDetectPeaksThread::SetWaveformColors(int count, const unsigned int* colours)
{
    if (count < 1 || !colours)
        return; // the ramp keeps its colours
    QMutexLocker lock(&rampMutex);
    // Clears colours left over from a longer ramp. Counts above kMaxColours are cut, which keeps
    // the extra last entry of the array free for blockColour() to read.
    rampColours.fill(0);
    rampCount = std::min(count, kMaxColours);
    std::copy(colours, colours + rampCount, rampColours.begin());
}

QVector<unsigned int> BassDetectPeaksThread::waveformColors()
{
    QMutexLocker lock(&rampMutex);
    return QVector<unsigned int>(rampColours.begin(), rampColours.begin() + rampCount);
}

int BassDetectPeaksThread::copyRamp(Ramp& ramp)
{
    QMutexLocker lock(&rampMutex);
    ramp = rampColours;
    return rampCount;
}

int BassDetectPeaksThread::framesPerBlock(int rate)
{
    return int(float(rate) * 0.01f);
}

int64_t BassDetectPeaksThread::blockStart(int64_t k, int rate)
{
    // Rounds up, so that blockOfFrame(blockStart(k)) gives k again. At 22050 Hz a block is 220.5
    // frames: block 1 starts at frame 221, and frame 220 still belongs to block 0.
    return (k * rate + 99) / 100;
}

int64_t BassDetectPeaksThread::blockOfFrame(int64_t frame, int rate)
{
    return rate > 0 ? frame * 100 / rate : 0;
}

int BassDetectPeaksThread::blockCount(double seconds)
{
    // Written as a negation so that NaN also lands here. There is at least one block, which keeps
    // the index blocks - 1 valid.
    if (!(seconds > 0))
        return 1;
    // The added 1 makes room for a partial last block, and a whole number of blocks gets a spare
    // one: 1.0 s gives 101.
    return int(seconds / kBlockSeconds + 1.0);
}

unsigned int BassDetectPeaksThread::blockColour(float left, float right, float changePerFrame, const Ramp& ramp,
                                                int rampSize)
{
    // The change is taken relative to loudness, so a quiet and a loud passage of the same sound
    // get the same colour. The floor of 0.01 avoids a division by zero in silence.
    const float mid = (left + right) * 0.5f;
    float b = changePerFrame / std::max(mid, 0.01f);
    // The fourth root spreads out small ratios. A change of 0.05 at a mid peak of 0.5 gives 0.1,
    // then about 0.56, then about 0.45 after the next line. Ratios up to about 0.008 end at the
    // first colour, those from about 0.62 at the last.
    b = std::sqrt(std::sqrt(b));
    b = (b - 0.3f) * 1.7f;
    if (!(b == b))
        b = 0.0f;
    b = std::clamp(b, 0.0f, 1.0f);
    const float x = float(std::max(rampSize, 1) - 1) * b;
    // With 16 colours x can reach 15, and the blend below then reads entry 16. That is the spare
    // entry of Ramp, and its weight f is 0 there.
    const int i = std::clamp(int(std::floor(x)), 0, kMaxColours - 1);
    const float f = x - float(i);
    unsigned int out = 0;
    // Blends the four bytes of the colour one by one, alpha included, so that no channel carries
    // into its neighbour.
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float((ramp[size_t(i)] >> shift) & 0xFFu);
        const float c = float((ramp[size_t(i) + 1] >> shift) & 0xFFu);
        const unsigned int v = std::min(255u, unsigned(a * (1.0f - f) + c * f));
        out |= v << shift;
    }
    return out;
}

void BassDetectPeaksThread::seek_recieved(double seconds)
{
    // The seconds are stored before the flag, so a scan that sees the flag also sees this
    // position. Several seeks between two blocks collapse into one, to the latest position.
    m_seekSeconds.store(seconds);
    m_seek.store(true);
}

void BassDetectPeaksThread::stop_thread_recieved()
{
    // Ends the run under way; a thread that has ended keeps no stop for its next start.
    if (isRunning())
        m_stop.store(true);
}

void BassDetectPeaksThread::run()
{
    bool complete;
    {
        QMutexLocker lock(&m_mutex);
        complete = m_complete;
    }
    if (complete)
        resend();
    else
        scan();
    // The stop that ended this run is spent; the next start runs.
    m_stop.store(false);
}

void BassDetectPeaksThread::addEntry(int index, float left, float right)
{
    const int n = m_batch.count;
    m_batch.times[size_t(n)] = double(index) * 0.01;
    m_batch.left[size_t(n)] = left;
    m_batch.right[size_t(n)] = right;
    m_batch.count = n + 1;
    // Progress only moves up here: filling an earlier gap after a seek does not pull it back.
    if (index > m_batch.progress)
        m_batch.progress = index;
    // Sending as soon as the batch is full keeps the next entry inside the arrays.
    if (m_batch.count >= dj::AudioPeak::kCapacity)
        sendBatch();
}

void BassDetectPeaksThread::sendBatch()
{
    if (m_batch.count <= 0)
        return;
    // The QVariant holds its own copy of the batch, so the count can be reset at once and the
    // arrays refilled.
    emit peak_detected(AUDIO_peak_detected, m_channel, QVariant::fromValue(m_batch));
    m_batch.count = 0;
}

void BassDetectPeaksThread::scan()
{
    Ramp ramp;
    // Copied once, so the whole scan uses one ramp even if the colours change meanwhile.
    const int rampSize = copyRamp(ramp);

    snd::Error error = snd::Error::Ok;
    std::unique_ptr<snd::FileDecoder> decoder =
        snd::FileDecoder::open(m_path.toStdString(), snd::FileDecoder::Options{true}, &error);
    // A file that cannot be decoded ends the run before the started report, so no finished report
    // follows either.
    if (!decoder || decoder->sampleRate() <= 0 || decoder->channels() < 1)
        return;
    const int rate = decoder->sampleRate();
    const int channels = decoder->channels();
    quint64 length = quint64(std::max<int64_t>(0, decoder->lengthFrames()));

    int blocks = blockCount(double(length) / rate);
    if (m_capacity > 0)
        blocks = std::min(blocks, m_capacity);
    // Kept beyond the scan, as resend() has no decoder to work the count out from.
    m_blockCount = blocks;
    m_batch.total = blocks;
    m_batch.count = 0;

    const int maxFrames = framesPerBlock(rate) + 2;
    std::vector<float> block(size_t(maxFrames) * size_t(channels));
    {
        QMutexLocker lock(&m_mutex);
        m_change.assign(size_t(blocks), 0.0f);
    }
    float* peaks = m_peaks.data();
    float* mids = m_mids.data();
    unsigned int* colours = m_colours.data();

    qDebug() << "***Run" << blocks - 1;
    emit peak_detected(AUDIO_peak_scan_started, m_channel, QVariant::fromValue(unsigned(blocks)));

    m_framesPerBlock = framesPerBlock(rate);
    PeakIntervals scanned;
    PeakInterval current{0, length};
    bool covered = false;
    bool lastPassAtEnd = false;
    int sinceSleep = 0;

    // Ends the stretch being scanned at `end`, files it and moves to the next one from
    // `from`. False when the scan is over (all covered, or the decoder cannot seek).
    auto replan = [&](quint64 end, quint64 from) {
        // A seek or an early end can leave the position before the start of the stretch. The max
        // turns that into an empty interval instead of a reversed one.
        mergePeakInterval(scanned, {current.start, std::max(current.start, end)});
        PeakInterval next;
        if (!planPeakInterval(scanned, std::min(from, length), length, next)) {
            covered = coversWholeFile(scanned, length);
            return false;
        }
        current = next;
        return decoder->seek(int64_t(current.start));
    };

    while (!m_stop.load(std::memory_order_relaxed)) {
        const int64_t pos = decoder->position();
        const int64_t block10ms = blockOfFrame(pos, rate);
        // Frames beyond the expected number of blocks are counted into the last block, so the
        // index stays within the buffers.
        const int index = int(std::min<int64_t>(block10ms, blocks - 1));
        // Reads up to the next block start only, so a read from mid-block falls back into step. At
        // 22050 Hz the first reads are 221 and 220 frames, which the two spare frames in maxFrames
        // allow for.
        const int64_t want = std::clamp<int64_t>(blockStart(block10ms + 1, rate) - pos, 1, maxFrames);
        const int64_t got = decoder->read(block.data(), want);
        if (got < 0 && decoder->lastError() != snd::Error::Ended)
            break; // a read error: the scan stays incomplete

        if (got > 0) {
            // The previous value starts at 0 for each block, so a block's result does not depend
            // on which one was decoded before it, and the order can change with a seek.
            float left = 0.0f, right = 0.0f, change = 0.0f, previous = 0.0f;
            int64_t frames = 0;
            for (; frames < got; ++frames) {
                const float* f = block.data() + frames * channels;
                const float l = std::fabs(f[0]);
                const float r = channels > 1 ? std::fabs(f[1]) : l;
                left = std::max(left, l);
                right = std::max(right, r);
                const float mono = channels > 1 ? (f[0] + f[1]) * 0.5f : f[0];
                change += std::fabs(mono - previous);
                previous = mono;
                if (m_stop.load(std::memory_order_relaxed)) {
                    // Counts the frame just measured, so the division below never sees 0 frames,
                    // even when the stop falls on the first one.
                    ++frames;
                    break;
                }
            }
            const float perFrame = change / float(frames);
            // The sum is stored besides the colour, so that resend() can apply a new ramp without
            // decoding.
            m_change[size_t(index)] = change;
            peaks[2 * index] = left;
            peaks[2 * index + 1] = right;
            mids[index] = (left + right) * 0.5f;
            colours[index] = blockColour(left, right, perFrame, ramp, rampSize);
            addEntry(index, left, right);
        }

        const quint64 now = quint64(decoder->position());
        lastPassAtEnd = got < 0 || now >= length;
        if (got < 0 || now >= length) {
            // The decoder can end before its declared length. With 1000 frames declared and the
            // end met at 900, length becomes 900, and one interval from 0 to 900 then counts as
            // complete.
            length = got < 0 ? std::min<quint64>(length, quint64(pos)) : length;
            if (!replan(std::min(now, length), current.end))
                break;
        } else if (now >= current.end) {
            // The scan has run into a stretch that was covered earlier. Planning from its edge
            // skips that stretch.
            if (!replan(current.end, current.end))
                break;
        }
        if (m_seek.exchange(false)) {
            // Blocks from before the jump go out now instead of waiting for the batch to fill at
            // the new place.
            sendBatch();
            const double seconds = std::max(0.0, m_seekSeconds.load());
            // The target is moved back to the start of its block, so that block is measured whole.
            // At 44100 Hz, 1.234 s is frame 54419 in block 123, and the scan resumes at frame
            // 54243.
            const int64_t target = blockStart(blockOfFrame(int64_t(seconds * rate), rate), rate);
            if (!replan(quint64(decoder->position()), quint64(target)))
                break;
        }
        if (++sinceSleep == kBlocksPerPause) {
            sinceSleep = 0;
            QThread::msleep(1);
        }
    }

    sendBatch();
    // Sent after a stop or a read error as well, so it marks the end of the run and not full
    // coverage; hasData() tells that.
    emit peak_detected(AUDIO_peak_scan_finished, m_channel, QVariant::fromValue(0));
    decoder.reset();
    // Whole when the last pass reached the end of the file and every stretch was scanned
    // (a stop that fell there after a seek leaves the gaps to scan at the next start).
    QMutexLocker lock(&m_mutex);
    m_complete = lastPassAtEnd && covered && !m_stop.load();
}

void BassDetectPeaksThread::resend()
{
    Ramp ramp;
    const int rampSize = copyRamp(ramp);
    const int blocks = m_blockCount;
    qDebug() << "***Run" << blocks - 1;
    m_batch.progress = 0;
    m_batch.count = 0;
    emit peak_detected(AUDIO_peak_scan_started, m_channel, QVariant::fromValue(unsigned(blocks)));
    const float* peaks = m_peaks.data();
    unsigned int* colours = m_colours.data();
    for (int k = 0; k < blocks && !m_stop.load(std::memory_order_relaxed); ++k) {
        const float left = peaks[2 * k];
        const float right = peaks[2 * k + 1];
        // Only the colour is computed anew; the peaks come from the shared buffer. The max keeps
        // the divisor from being 0.
        colours[k] = blockColour(left, right, m_change[size_t(k)] / float(std::max(1, m_framesPerBlock)), ramp, rampSize);
        addEntry(k, left, right);
        if (k % kBlocksPerPause == kBlocksPerPause - 1)
            QThread::msleep(1);
    }
    sendBatch();
    emit peak_detected(AUDIO_peak_scan_finished, m_channel, QVariant::fromValue(0));
}

} // namespace dj::audio
