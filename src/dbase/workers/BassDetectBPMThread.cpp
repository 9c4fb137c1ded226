/*
 * Works through a queue of analysis requests, decoding each file once and feeding its blocks to a
 * beat tracker, a key detector and a loudness meter. AnalyzeTracks() copies the head request into
 * members, runs advancedAnalyze() on it and then takes it out of both m_pending and m_order.
 * Callers share the queue and its counters under m_queueMutex, while two atomic flags end work
 * early: m_leaveFile for the file in hand, m_stopRequest for the whole run. The tracker runs on
 * the analysis thread and the other two analysers on a BlockWorker each, which must be finished
 * before their results are read.
 */
#include "dbase/workers/BassDetectBPMThread.h"

#include "app/app_settings.h"
#include "app/sysutils.h"
#include "app/trace.h"
#include "sound/decode/decoder.h"
#include "sound/dsp/beat_tracker.h"
#include "sound/dsp/key_detector.h"
#include "sound/dsp/loudness.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dj {
namespace audio {

namespace {

constexpr float kGainWithoutMeter = -20.5f;

// One decoded block: the decoder's interleaved frames and the same frames per channel.
struct DecodedBlock {
    explicit DecodedBlock(int channels)
        : channels(channels), interleaved(size_t(channels) * BassDetectBPMThread::kBlockFrames)
    {
        // The inputs vector keeps raw pointers into these channel buffers, so planar must not be
        // resized after construction.
        planar.assign(size_t(channels), std::vector<float>(size_t(BassDetectBPMThread::kBlockFrames)));
        for (auto& p : planar)
            inputs.push_back(p.data());
    }
    // Copies the first `frames` frames into the channel buffers; a short block leaves the
    // rest of them 0.
    void split(int frames)
    {
        if (frames < BassDetectBPMThread::kBlockFrames)
            for (auto& p : planar)
                std::fill(p.begin(), p.end(), 0.0f);
        // With two channels, channel 1 of frame 5 comes from interleaved sample 5 * 2 + 1 = 11.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                planar[size_t(c)][size_t(f)] = interleaved[size_t(f) * size_t(channels) + size_t(c)];
    }
    const int channels;
    std::vector<float> interleaved;
    std::vector<std::vector<float>> planar;
    std::vector<const float*> inputs;
};

// Feeds one analyser on a thread of its own with copies of the decoded blocks, so that
// the three analysers of a file work side by side on the one decoding pass. The queue is
// bounded: the decoding waits when an analyser falls behind.
class BlockWorker {
public:
    using Feed = std::function<int(const float* const*, int)>;

    BlockWorker(int channels, Feed feed) : m_channels(channels), m_feed(std::move(feed))
    {
        // Started in the constructor body, when the queue, mutex and conditions declared after
        // m_thread already exist.
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start(QThread::LowestPriority);
    }
    ~BlockWorker() { finish(); }

    // The frame count must not exceed kBlockFrames: each channel has a fixed slot of that size, so
    // channel 1 begins at sample 4096 even in a short block.
    void push(const std::vector<std::vector<float>>& planar, int frames)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // At most eight blocks wait here, 32768 frames or about 0.74 seconds at 44100 Hz.
        m_space.wait(lock, [this] { return m_queue.size() < kDepth; });
        Block b = takeSpare();
        for (int c = 0; c < m_channels; ++c)
            std::copy(planar[size_t(c)].begin(), planar[size_t(c)].begin() + frames,
                      b.data.begin() + ptrdiff_t(c) * BassDetectBPMThread::kBlockFrames);
        b.frames = frames;
        m_queue.push_back(std::move(b));
        m_ready.notify_one();
    }

    // Waits until every block was fed; the first refusal of the analyser, or 0.
    int finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            m_ready.notify_one();
        }
        // The wait is made without the lock, which the worker needs to drain the queue. A second
        // call, such as the destructor's, finds no thread and just returns the status.
        if (m_thread)
            m_thread->wait();
        m_thread.reset();
        return m_status;
    }

private:
    static constexpr size_t kDepth = 8;
    struct Block {
        std::vector<float> data;
        int frames = 0;
    };

    // Must be called with m_mutex held. A reused block keeps old samples past its frame count, so
    // only the first b.frames of each channel slot count. A new block is made only when none is
    // spare, that is with at most seven queued and one being fed, so a worker never owns more than
    // nine.
    Block takeSpare()
    {
        if (!m_spare.empty()) {
            Block b = std::move(m_spare.back());
            m_spare.pop_back();
            return b;
        }
        Block b;
        b.data.assign(size_t(m_channels) * BassDetectBPMThread::kBlockFrames, 0.0f);
        return b;
    }

    void run()
    {
        std::vector<const float*> ptrs(static_cast<size_t>(m_channels));
        for (;;) {
            Block b;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return m_closed || !m_queue.empty(); });
                // Closing does not drop work: the thread returns only once the queue is empty.
                if (m_queue.empty())
                    return;
                b = std::move(m_queue.front());
                m_queue.pop_front();
                m_space.notify_one();
            }
            for (int c = 0; c < m_channels; ++c)
                ptrs[size_t(c)] = b.data.data() + ptrdiff_t(c) * BassDetectBPMThread::kBlockFrames;
            // The analyser is fed without the lock, so decoding can go on queueing meanwhile.
            // After a refusal the later blocks are still fed, but only the first nonzero status is
            // kept.
            const int status = m_feed(ptrs.data(), b.frames);
            if (status != 0 && m_status == 0) {
                m_status = status;
                qDebug() << "Error: key analysis error" << status;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_spare.push_back(std::move(b));
        }
    }

    const int m_channels;
    Feed m_feed;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_space;
    std::deque<Block> m_queue;
    std::vector<Block> m_spare;
    bool m_closed = false;
    int m_status = 0; // written by the worker, read after it ended
};

// The pointer must lead to at least twelve floats; an array of 24 is printed with two calls.
QString row(const char* head, const float* values)
{
    QString text = QString::fromLatin1(head);
    for (int i = 0; i < 12; ++i)
        text += QLatin1Char('\t') + QString::number(double(values[i]), 'f', 4);
    return text;
}

} // namespace

BassDetectBPMThread::BassDetectBPMThread(QSet<dj::stAnalyzeTracksPriority> requests)
{
    QMutexLocker lock(&m_queueMutex);
    // The set tells whether a request is waiting and the list which one comes next, so both must
    // hold the same requests. The starting order is simply the set's iteration order.
    m_pending.unite(requests);
    m_batchSize = int(m_pending.size());
    for (const dj::stAnalyzeTracksPriority& r : std::as_const(m_pending))
        m_order.append(r);
}

BassDetectBPMThread::~BassDetectBPMThread()
{
    stop();
}

void BassDetectBPMThread::UpdateTracksToAnalyze(dj::stAnalyzeTracksPriority request)
{
    QMutexLocker lock(&m_queueMutex);
    if (m_pending.contains(request))
        return;
    m_pending.insert(request);
    // A newer high-priority request goes ahead of an older one. It can also land in front of the
    // request being analysed, which stays queued until its file is done.
    if (request.priority == dj::enPriorityHigh)
        m_order.prepend(request);
    else
        m_order.append(request);
    m_batchSize = int(m_pending.size());
}

void BassDetectBPMThread::stop()
{
    // The stop flag is raised before the leave flag, while AnalyzeTracks() lowers the leave flag
    // before it looks at the stop flag. However the two threads interleave, the analysis sees one
    // of them.
    m_stopRequest.store(true);
    m_leaveFile.store(true);
    {
        QMutexLocker lock(&m_queueMutex);
        m_pending.clear();
        m_order.clear();
        m_batchSize = 0;
    }
    // The queue must be unlocked by now, because the thread takes the same mutex on its way out.
    wait();
    qDebug() << "BPM Thread " << this << "stopped!";
}

int BassDetectBPMThread::GetCurrentChannel() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_currentChannel;
}

QList<dj::stAnalyzeTracksPriority> BassDetectBPMThread::queued() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_order;
}

// The queue is left alone, so the thread goes on with the next request; the abandoned one is
// removed just like a finished one.
void BassDetectBPMThread::stop_thread_recieved()
{
    // The stream belongs to the analysis; it is freed there, after the block in hand.
    m_leaveFile.store(true);
}

void BassDetectBPMThread::run()
{
    // This is not the buffer struct of the same name, which is private to BlockWorker.
    Block trace("virtual void dj::audio::BassDetectBPMThread::run()");
    {
        QMutexLocker lock(&m_queueMutex);
        m_current = 1;
    }
    AnalyzeTracks();
}

void BassDetectBPMThread::AnalyzeTracks()
{
    m_leaveFile.store(false);
    if (m_stopRequest.load()) {
        m_leaveFile.store(true);
        QMutexLocker lock(&m_queueMutex);
        leave(lock);
        return;
    }
    for (;;) {
        {
            QMutexLocker lock(&m_queueMutex);
            // The check and the call to leave() share one hold of the lock, so no request can slip
            // in between them.
            if (m_pending.isEmpty() || m_order.isEmpty()) {
                m_current = 1;
                m_batchSize = 0;
                m_leaveFile.store(true);
                leave(lock);
                return;
            }
            // The reference points into the list, which callers may change once the lock is gone,
            // so the fields are copied here.
            const dj::stAnalyzeTracksPriority& head = m_order.first();
            m_currentPath = head.path;
            m_currentChannel = head.channel;
            m_currentFlag = head.overwrite;
            m_currentHint = head.bpm;
        }
        advancedAnalyze();
        {
            QMutexLocker lock(&m_queueMutex);
            // The request is looked up by path because it may no longer be at the head, and after
            // stop() has emptied the queue it is not there at all. In that case the count does not
            // advance.
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->path != m_currentPath)
                    continue;
                ++m_current;
                m_pending.erase(it);
                for (int i = 0; i < m_order.size(); ++i)
                    if (m_order.at(i).path == m_currentPath) {
                        m_order.removeAt(i);
                        break;
                    }
                break;
            }
        }
        // The analysis raises this flag itself at the end of a file, so it is lowered before the
        // next one. The stop flag is tested after that, or a stop that came just before would be
        // lost.
        m_leaveFile.store(false);
        if (m_stopRequest.load())
            break;
    }
    m_leaveFile.store(true);
    QMutexLocker lock(&m_queueMutex);
    leave(lock);
}

void BassDetectBPMThread::sendErrorMessage()
{
    dj::AudioAnalyzeData data{};
    data.kind = 3;
    data.path = m_currentPath;
    data.message.code = DJErrorEnum(4);
    data.message.text = tr("Error analyzing %1 ...").arg(m_currentPath);
    data.message.priority = 50;
    emit analyze_message(AUDIO_analyze_message, m_currentChannel, QVariant::fromValue(data));
}

void BassDetectBPMThread::sendProgress(float percent)
{
    dj::AudioAnalyzeData data{};
    data.kind = 1;
    data.path = m_currentPath;
    // Capped at 99 so that 100 appears only in the finished message, even if the decoder yields
    // more frames than the announced length.
    data.progress = std::min(99.0f, percent);
    {
        // The lock covers only the counters; it is released before the emit, so a directly
        // connected receiver does not run with the queue locked.
        QMutexLocker lock(&m_queueMutex);
        data.current = m_current;
        data.batchSize = m_batchSize;
    }
    emit analyze_message(AUDIO_analyze_message, m_currentChannel, QVariant::fromValue(data));
}

void BassDetectBPMThread::FilterBeats(dj::AUDIOBPMResults& results)
{
    // The grid sent holds one entry per beat of the BPM sent. A tracker that marks every
    // half beat has its list thinned to every second mark, starting on the downbeat's
    // parity, and the downbeat renumbered into the thinned list.
    const qsizetype n = results.beats.size();
    // The negated comparison also turns away a BPM of -1 or one that is not a number.
    if (n < 3 || !(results.bpm > 0))
        return;
    std::vector<double> gaps;
    gaps.reserve(size_t(n - 1));
    for (qsizetype i = 1; i < n; ++i)
        gaps.push_back(results.beats[i].position - results.beats[i - 1].position);
    // The median gap is hardly moved by a few missed or extra marks. At 120 BPM the period is 0.5
    // seconds and the limit 0.375: marks 0.25 apart are thinned, marks 0.5 apart are kept.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const double period = 60.0 / results.bpm;
    if (gaps[gaps.size() / 2] > period * 0.75)
        return;
    // A downbeat at index 5 gives start 1, so marks 1, 3, 5 and so on stay and the downbeat
    // becomes (5 - 1) / 2 = 2. An unknown downbeat of -1 starts at 0 and stays -1.
    const int start = results.downbeatIndex > 0 && results.downbeatIndex % 2 == 1 ? 1 : 0;
    QVector<dj::BeatInfo> thinned;
    thinned.reserve(n / 2 + 1);
    for (qsizetype i = start; i < n; i += 2)
        thinned.append(results.beats[i]);
    results.beats = thinned;
    if (results.downbeatIndex >= 0)
        results.downbeatIndex = (results.downbeatIndex - start) / 2;
}

void BassDetectBPMThread::advancedAnalyze()
{
    snd::Error error = snd::Error::Ok;
    std::unique_ptr<snd::FileDecoder> decoder =
        snd::FileDecoder::open(m_currentPath.toStdString(), snd::FileDecoder::Options{true}, &error);
    // A file that cannot be opened is passed over: nothing is sent for it.
    if (!decoder || decoder->sampleRate() <= 0 || decoder->channels() < 1)
        return;
    const int rate = decoder->sampleRate();
    const int channels = decoder->channels();
    const int64_t length = decoder->lengthFrames();

    // The analysers are declared before the workers that call them, so they are destroyed after
    // those threads have ended.
    std::unique_ptr<snd::dsp::BeatTracker> tracker;
    std::unique_ptr<snd::dsp::KeyDetector> keys;
    std::unique_ptr<snd::dsp::Loudness> loudness;
    // Nor is one for which an analyser cannot be made.
    if (snd::dsp::BeatTracker::create(tracker, float(rate), channels, 1, 30.0f) != 0
        || snd::dsp::KeyDetector::create(keys, float(rate), channels, 0.0f, false) != 0)
        return;
    // Mode 0 is the dynamic tempo and 1 the straight one. It is read once, so tempo, marks, time
    // signature and downbeat all come from the same mode even if the setting changes meanwhile.
    const int mode = dj::global_settings.dynamicTempoNow() ? 0 : 1;
    tracker->setBeatMusicOpt(true);
    if (m_currentHint > 0)
        tracker->setInitialBpmEstimate(m_currentHint);
    // A negative length is raised to 0 first; converted to unsigned, -1 would become an enormous
    // frame count.
    if (snd::dsp::Loudness::create(loudness, float(rate), channels, uint64_t(std::max<int64_t>(0, length)),
                                   kBlockFrames)
        != 0)
        return;

    dj::AUDIOBPMResults bpm;
    // These values stand for nothing found, and the finished message carries the -1 if the tracker
    // fails.
    bpm.bpm = -1.0;
    bpm.bpmOffset = 0;
    bpm.timeSignature = -1;
    bpm.downbeatIndex = -1;
    bpm.path = m_currentPath;
    bpm.flag = false;
    dj::AUDIOKeyResults key;
    key.path = m_currentPath;
    float gain = kGainWithoutMeter;

    DecodedBlock block(channels);

    // The key detector and the loudness meter take their blocks on threads of their own.
    BlockWorker keyWorker(channels, [&keys](const float* const* in, int n) { return keys->process(in, n); });
    std::unique_ptr<BlockWorker> loudnessWorker;
    // The meter's callback returns 0 whatever happens, so this worker cannot make the analysis
    // fail.
    if (loudness)
        loudnessWorker = std::make_unique<BlockWorker>(
            channels, [&loudness](const float* const* in, int n) { loudness->process(in, n); return 0; });

    // Two separate outcomes: sound decides between the error and the finished message, reachedEnd
    // whether results may be sent. A stop leaves sound true and reachedEnd false.
    bool sound = true;
    bool reachedEnd = false; // the whole file was read
    int64_t framesRead = 0;
    double lastProgressTime = -1.0;
    int lastPercent = -1;
    for (;;) {
        // Tested once per block, so a request to leave takes effect within about 93 ms of audio at
        // 44100 Hz. Relaxed order is enough, as the flag guards no other data here.
        if (m_leaveFile.load(std::memory_order_relaxed))
            break;
        const int64_t got = decoder->read(block.interleaved.data(), kBlockFrames);
        if (got < 0) {
            // The end of the stream after a last full block is a normal end.
            if (decoder->lastError() == snd::Error::Ended)
                reachedEnd = true;
            else
                sound = false;
            m_leaveFile.store(true);
            break;
        }
        framesRead += got;
        const int frames = int(got);
        // A short block counts as the last one. The flag ends the loop only at its next turn, so
        // this block is still analysed: 10000 frames arrive as 4096, 4096 and 1808, while 8192 end
        // with a negative read after two full blocks.
        if (frames < kBlockFrames) {
            m_leaveFile.store(true);
            reachedEnd = true;
        }
        block.split(frames);
        if (loudnessWorker)
            loudnessWorker->push(block.planar, frames);
        // An empty last block is kept from the key detector, because any nonzero status from it
        // would turn the whole file into an error.
        if (frames > 0)
            keyWorker.push(block.planar, frames);
        if (tracker->preAnalysis(block.inputs.data(), frames) != 0) {
            sound = false;
            break;
        }
        const double now = Sys::GetSeconds();
        // Progress is looked at no more than about ten times a second and sent only when the whole
        // percent has changed. The starting values of -1 let the first block report at once, even
        // at 0.
        if (lastProgressTime < 0 || now - lastProgressTime > 0.1) {
            lastProgressTime = now;
            // Without a known length there is no share to report.
            const float percent = length > 0 ? float(double(framesRead) / double(length) * 100.0) : 0.0f;
            const int whole = int(percent);
            if (whole != lastPercent) {
                sendProgress(percent);
                lastPercent = whole;
            }
        }
    }
    // The stream is freed here, by the thread that read it.
    decoder.reset();
    // A key detector that refused a block makes the analysis unsound; reading went on.
    if (keyWorker.finish() != 0)
        sound = false;
    // Both queues are drained and both threads ended from here on, so the detector and the meter
    // can be queried without locking.
    if (loudnessWorker)
        loudnessWorker->finish();
    // Results are sent only for a file read to its end: a file left part-way (a stop, a
    // read error, a rejected block) reports no partial tempo, grid or key as its own.
    auto quiet = [&] { return !reachedEnd || m_stopRequest.load(); };

    // The condition is evaluated anew before each send, so a stop that arrives during the long
    // tracker step below still holds back what follows.
    if (!quiet())
        sendProgress(99.0f);

    if (loudness) {
        gain = loudness->programmeLoudness();
        float low = 0, high = 0;
        const float range = loudness->loudnessRange(low, high);
        qDebug() << "Programme loudness:" << gain << "Loudness range:" << range;
        qDebug() << "Min loudness:" << low << "Max range:" << high;
    }

    // The calculations run for an abandoned file too; only the sending is held back.
    tracker->finishPreAnalysis(true);
    if (tracker->process() == 0) {
        qDebug() << "Calc. Overall Tempo (dynamic):" << tracker->overallTempo(0);
        qDebug() << "Calc. Overall Tempo (straight):" << tracker->overallTempo(1);
        bpm.bpm = tracker->overallTempo(mode);
        const int marks = tracker->numBeatMarks(mode);
        qDebug() << marks << "beats detected";
        bpm.beats.reserve(marks);
        for (int i = 0; i < marks; ++i) {
            snd::dsp::BeatTracker::BeatMark mark;
            if (tracker->beatMark(mark, i, mode) != 0)
                continue;
            // Frames become seconds: frame 66150 at 44100 Hz lies at 1.5. The conversion to double
            // avoids an integer division that would drop the fraction.
            bpm.beats.append(dj::BeatInfo{double(mark.frame) / rate, mark.bpm, mark.strength});
        }
        bpm.timeSignature = tracker->timeSignature(mode);
        qDebug() << "Time Signature:" << bpm.timeSignature;
        bpm.downbeatIndex = tracker->firstDownBeatEstimate(0, mode);
        bpm.flag = m_currentFlag;
        // Needs the tempo, the beats and the downbeat filled in above, and must run before the
        // signals so that both carry the thinned grid.
        FilterBeats(bpm);
        if (!quiet())
            emit bpm_results(AUDIO_bpm_results, m_currentChannel, QVariant::fromValue(bpm));
        if (!quiet())
            emit beats_results(AUDIO_bpm_results, m_currentChannel, QVariant::fromValue(bpm));
    }

    snd::dsp::KeyDetector::Result found;
    // Zeroed because the log line below prints them even when the detector gives no result. The
    // first twelve strengths are logged as major, the last twelve as minor.
    float pitches[12] = {};
    float strengths[24] = {};
    if (keys->overallResults(found, pitches, strengths) == 0 && found.key >= 0) {
        qDebug() << "Final key name" << QString::fromStdString(found.name) << "Freq in Hz:" << found.tuningHz;
        key.key = found.key;
        key.score = found.score;
        key.tuning = found.tuningHz;
        key.flag = m_currentFlag;
        if (!quiet())
            emit key_results(AUDIO_key_results, m_currentChannel, QVariant::fromValue(key));
    }
    qDebug().noquote() << QString::asprintf("Pitch: %5.0fHz, Key: %s", double(found.tuningHz), found.name.c_str())
                       << row("Pitches:", pitches) << row("KeyProbMaj:", strengths)
                       << row("KeyProbMin:", strengths + 12);

    if (!sound) {
        sendErrorMessage();
        return;
    }
    // A file left part-way without an error still gets this closing message, but with only its
    // kind and progress set.
    dj::AudioAnalyzeData done{};
    done.kind = 2;
    done.progress = 100;
    if (!quiet()) {
        done.path = m_currentPath;
        done.bpm = float(bpm.bpm);
        done.key = key.key;
        done.flag = m_currentFlag;
        done.gain = gain;
        // The lock lasts to the end of this block, so it is gone before the message is emitted.
        QMutexLocker lock(&m_queueMutex);
        done.current = m_current;
        done.batchSize = m_batchSize;
    }
    emit analyze_message(AUDIO_analyze_message, m_currentChannel, QVariant::fromValue(done));
}

void BassDetectBPMThread::simpleAnalyze()
{
    // The quick form: tempo and key only, every beat mark, no loudness, and a finished
    // message with BPM and key.
    snd::Error error = snd::Error::Ok;
    std::unique_ptr<snd::FileDecoder> decoder =
        snd::FileDecoder::open(m_currentPath.toStdString(), snd::FileDecoder::Options{true}, &error);
    std::unique_ptr<snd::dsp::BeatTracker> tracker;
    std::unique_ptr<snd::dsp::KeyDetector> keys;
    // Unlike the full analysis, this one sends an error message when the file cannot be opened or
    // an analyser cannot be made. Both analysers run on the calling thread, block by block.
    if (!decoder || snd::dsp::BeatTracker::create(tracker, float(decoder->sampleRate()), decoder->channels()) != 0
        || snd::dsp::KeyDetector::create(keys, float(decoder->sampleRate()), decoder->channels()) != 0) {
        sendErrorMessage();
        return;
    }
    const int channels = decoder->channels();
    const int64_t length = decoder->lengthFrames();
    DecodedBlock block(channels);
    int64_t framesRead = 0;
    int lastPercent = -1;
    bool sound = true;
    while (!m_leaveFile.load()) {
        const int64_t got = decoder->read(block.interleaved.data(), kBlockFrames);
        if (got < 0) {
            // A negative read is a failure unless the decoder says the stream has ended.
            sound = decoder->lastError() == snd::Error::Ended;
            break;
        }
        framesRead += got;
        block.split(int(got));
        tracker->preAnalysis(block.inputs.data(), int(got));
        if (got > 0 && keys->process(block.inputs.data(), int(got)) != 0) {
            sound = false;
            break;
        }
        // An unknown length gives 0 throughout, so progress is sent just once.
        const int whole = length > 0 ? int(double(framesRead) * 100.0 / double(length)) : 0;
        if (whole != lastPercent) {
            lastPercent = whole;
            sendProgress(float(whole));
        }
        // Checked after the analysers were fed, so the short last block is included.
        if (got < kBlockFrames)
            break;
    }
    decoder.reset();
    if (!sound) {
        sendErrorMessage();
        return;
    }
    tracker->finishPreAnalysis(true);
    dj::AudioAnalyzeData done{};
    done.kind = 2;
    done.path = m_currentPath;
    done.progress = 100;
    // Takes the straight tempo whatever the setting says; -1 marks a tempo or key that could not
    // be found.
    done.bpm = tracker->process() == 0 ? tracker->overallTempo(1) : -1.0f;
    snd::dsp::KeyDetector::Result found;
    done.key = keys->overallResults(found, nullptr, nullptr) == 0 ? found.key : -1;
    emit analyze_message(AUDIO_analyze_message, m_currentChannel, QVariant::fromValue(done));
}

} // namespace audio
} // namespace dj
