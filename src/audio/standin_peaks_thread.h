#pragma once
// MINIMAL STAND-IN of the track analysis threads a deck starts and stops, to be replaced
// when the analysis subsystem is built. The waveform scan decodes the file and writes,
// per 10 ms block, the left and right peak, their mean and a grey colour into the
// shared buffers, then reports one batch with its progress.

#include "app/bus/audio_enum.h"

#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>

namespace dj::audio {

class BassDetectPeaksThread : public QThread {
    Q_OBJECT
public:
    BassDetectPeaksThread(QString path, int deck, QSharedPointer<float>& peaks,
                          QSharedPointer<float>& means, QSharedPointer<unsigned int>& colours,
                          int blocks, QObject* parent = nullptr);
    ~BassDetectPeaksThread() override;

    void stop();
    bool hasData();

public slots:
    void seek_recieved(double seconds);

signals:
    void peak_detected(AUDIOEnum property, int channel, QVariant value);

protected:
    void run() override;

private:
    QString m_path;
    int m_deck;
    QSharedPointer<float> m_peaks;
    QSharedPointer<float> m_means;
    QSharedPointer<unsigned int> m_colours;
    int m_blocks;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_seek{-1};
    QMutex m_mutex;
    bool m_done = false;
};


} // namespace dj::audio
