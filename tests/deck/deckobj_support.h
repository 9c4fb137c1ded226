#pragma once
// A deck on the null output device driven by the manual clock: one stereo Master output
// (and optionally a Headphones output on channels 3-4), every report the deck makes
// recorded in order, and helpers to render and to wait for the decoder.

#include "audio/deck/BassStream.h"
#include "testkit/testkit.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <vector>

namespace deckobj {

using namespace dj;

struct Report {
    AUDIOEnum property;
    int channel;
    QVariant value;
};

struct Error {
    DJErrorEnum code;
    int channel;
    QVariant value;
};

class DeckRig {
public:
    explicit DeckRig(bool headphones = false, int deckNumber = 1);
    ~DeckRig();

    dj::audio::BassStream& deck() { return *deck_; }
    // Renders `frames` frames on the manual clock and returns the Master output (stereo).
    std::vector<float> render(int frames);
    // Renders in blocks of 512 frames; pumps events between blocks. Before each block it
    // waits until the decoder has the block's frames (a load waits only for the first
    // ones, which the fast buffer may serve while the decoder still fills the window).
    std::vector<float> renderBlocks(int frames);
    // Pumps events until a report of `property` has come (at most `ms`); false when none came.
    bool waitForReport(AUDIOEnum property, int ms = 10000);
    // Renders in blocks of 2048 frames, letting the decoder stay ahead of the manual clock.
    std::vector<float> renderSteady(int frames);
    // Loads a file with an empty track record and waits until its start is decoded.
    bool load(const QString& path);
    // Waits until the ring buffer can serve `frames` frames at its read position.
    bool waitForData(long long frames = 4096);
    // Moves to `frame`, lets the deck take the seek over and waits for the decoder.
    void seekAndSettle(quint64 frame);
    // Waits until the decoder has filled every block of its window that the file reaches
    // into, so that no read meets a block being committed.
    bool waitForWindow();
    void pump(int ms = 0);

    std::vector<Report> reports;
    std::vector<Error> errors;
    std::vector<AUDIOEnum> values(int channel) const;
    // The reports of one property: how many there are, the last one (null when none),
    // and their values as numbers in order.
    int count(AUDIOEnum property) const;
    const Report* last(AUDIOEnum property) const;
    std::vector<double> numbers(AUDIOEnum property) const;
    void clear() { reports.clear(); errors.clear(); }

    dj::audio::AudioMixer master;
    dj::audio::AudioMixer phones;

private:
    QVector<dj::audio::AudioMixer*> mixers_;
    std::unique_ptr<dj::audio::BassStream> deck_;
    int outChannels_ = 2;
};

// A stereo float WAV at `path` of `frames` frames of a sine of `hz` Hz, both channels
// alike; the path, or an empty string when it cannot be written.
QString writeSineWav(const QString& path, long long frames, double hz, float amplitude = 0.5f, int rate = 44100);

// Frames of leading silence (both channels exactly 0).
long long leadingSilence(const std::vector<float>& stereo);

// Every frame the decoder makes of a file (interleaved stereo).
std::vector<float> decodeFile(const QString& path);

// A float WAV of the test kit's reference signal in a temporary folder, and what the
// decoder makes of it (interleaved stereo).
struct ReferenceFile {
    QTemporaryDir dir;
    QString path;
    std::vector<float> decoded;

    explicit ReferenceFile(double seconds, int rate = 44100);
};

} // namespace deckobj
