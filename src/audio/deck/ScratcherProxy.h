#pragma once
// The deck's single handle on its two sources: the play side (the loaded track's ring
// buffer and scratcher) and the record side (the rolling record buffer's). Transport
// and position calls go to the active side; tempo, key and pitch go to both, so that
// switching sides keeps them. The proxy owns nothing.
//
// Operations documented "needs one" must only be called while the active side has that
// object (callers check getScratcher() or getFileBuffer() first); they then return a
// neutral value instead of crashing.

#include <QObject>
#include <QString>

namespace dj::audio {

class BassCircularBuffer;
class Scratcher;
struct LoopInterval;

enum ScratchMode_enum { ScratchMode_Play = 0, ScratchMode_Record = 1 };

class ScratcherProxy : public QObject {
    Q_OBJECT
public:
    explicit ScratcherProxy(QObject* parent = nullptr);

    void SetPlayScratcher(Scratcher* scratcher, BassCircularBuffer* buffer);
    void SetRecordScratcher(Scratcher* scratcher, BassCircularBuffer* buffer);
    void setScratchMode(ScratchMode_enum mode);
    ScratchMode_enum scratchMode() const { return m_mode; }

    Scratcher* getScratcher() const;
    BassCircularBuffer* getFileBuffer() const;
    Scratcher* playScratcher() const { return m_playScratcher; }
    Scratcher* recordScratcher() const { return m_recordScratcher; }

    // The active side's speed ratio: tempo x rate factor (pitch); 1.0 without a scratcher.
    double getStrechRatio() const;
    bool isScratching() const;
    bool isPlaying() const;
    // Play rate 0 and position 0.
    bool isStopped() const;
    void play();  // needs one
    void pause(); // needs one
    void setReverse(bool reverse); // needs one
    bool getReverse() const;       // needs one
    long long getPosition(bool logical) const; // needs one; 0 without
    // Ignored for a negative frame; otherwise a pending jump that re-arms the end mark.
    void setPosition(long long frames); // needs one
    void setLoop(LoopInterval* loop);   // needs one
    void removeLoop();                  // needs one

    void setTempo(float ratio);
    void setKey(double ratio);
    // Limited to -2 .. 2.
    void setPitch(float factor);

    // Sample rate of the active buffer; 44100 without one.
    int getAudioRate() const;
    int getAudioChannelCount() const;       // needs one
    long long getLengthInSamples() const;   // needs one
    double getLengthInSeconds() const;      // needs one
    double samples2Seconds(double frames) const; // needs one
    long long seconds2Samples(double seconds) const; // needs one
    void setFastBufferStart(unsigned long long frames); // needs one
    QString getFile() const; // needs one

private:
    Scratcher* m_playScratcher = nullptr;
    Scratcher* m_recordScratcher = nullptr;
    ScratchMode_enum m_mode = ScratchMode_Play;
    BassCircularBuffer* m_playBuffer = nullptr;
    BassCircularBuffer* m_recordBuffer = nullptr;
};

} // namespace dj::audio
