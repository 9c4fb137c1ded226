#pragma once
// The waveform scan of one loaded file: 10 ms blocks with their left and right peak, mid
// peak and a colour from the block's brightness, written straight into three buffers the
// owner shares with the waveform widgets, and announced in batches of up to 2000 blocks.
// A seek moves the scan to the play position; the gaps it leaves are filled afterwards.
// Once the whole file is covered, starting the thread again only recolours the blocks.

#include "app/bus/audio_enum.h"
#include "audio/PeakScanPlan.h"
#include "app/bus/deck_reports.h"

#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QVariant>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace dj::audio {

class BassDetectPeaksThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kMaxColours = 16;
    using Ramp = std::array<unsigned int, kMaxColours + 1>;

    // `capacity` is the number of blocks the buffers hold (0: as many as the file has).
    BassDetectPeaksThread(QString path, int channel, QSharedPointer<float>& peakBuffer,
                          QSharedPointer<float>& midBuffer, QSharedPointer<unsigned int>& colourBuffer,
                          int capacity = 0);
    ~BassDetectPeaksThread() override;

    // Stops the scan and waits for it. An incomplete scan is dropped; the next start scans
    // the file again.
    void stop();
    // True once a scan covered the whole file.
    bool hasData();

    // The colour ramp of every scan from dull to bright blocks (1 to 16 colours, 0xAARRGGBB).
    static void SetWaveformColors(int count, const unsigned int* colours);
    static QVector<unsigned int> waveformColors();

    // Block geometry: block k covers the frames from blockStart(k) on, k × 10 ms into the file.
    static int framesPerBlock(int rate);
    static int64_t blockStart(int64_t k, int rate);
    static int64_t blockOfFrame(int64_t frame, int rate);
    static int blockCount(double seconds);
    // The colour of a block from its peaks and its mean absolute change per frame.
    static unsigned int blockColour(float left, float right, float changePerFrame, const Ramp& ramp,
                                    int rampSize);

public slots:
    void seek_recieved(double seconds);
    void stop_thread_recieved();

signals:
    void peak_detected(dj::AUDIOEnum property, int channel, QVariant value);

protected:
    void run() override;

private:
    void scan();
    void resend();
    void addEntry(int index, float left, float right);
    void sendBatch();
    static int copyRamp(Ramp& ramp);

    QString m_path;
    int m_channel;
    QSharedPointer<float> m_peaks;
    QSharedPointer<float> m_mids;
    QSharedPointer<unsigned int> m_colours;
    int m_capacity;

    dj::AudioPeak m_batch;
    std::vector<float> m_change; // per block: sum of the absolute changes of the mono value
    int m_blockCount = 0;
    int m_framesPerBlock = 0;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_seek{false};
    std::atomic<double> m_seekSeconds{0.0};

    QMutex m_mutex; // guards m_complete
    bool m_complete = false;
};

} // namespace dj::audio
